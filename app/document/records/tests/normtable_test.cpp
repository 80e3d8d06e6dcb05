// NORMTABLE records.
#include <unistd.h>
#include <utime.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "error_report.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/display.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_dialogs.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"

#include "byte_order.h"
#include "doc_fixture.h"
#include "normtable.h"
#include "qengine.h"
#include "schema.h"
#include "vlmrexpr.h"

using namespace docrecords;
using docfile_test::DocFileTest;

namespace {

// Returns the value handed in as the second argument, so the documents built here get their
// default preferences whatever is stored on the machine.
uint32_t NormDefaultPreference(int, uint32_t value) { return value; }

// Holds two documents of the same shape. Tests fill and write doc_ and read back into other_, so a
// value found in other_ must have travelled through the file.
class NormTables : public DocFileTest {
protected:
    // The preference reader goes in before the documents are made. The NORMTABLE section has to
    // exist before a test can open it or write to it.
    void SetUp() override {
        DocFileTest::SetUp();
        schema::SetPreferenceReader(&NormDefaultPreference);
        doc_ = NewDocument();
        other_ = NewDocument();
        ASSERT_EQ(CreateSectionHeader("NORMTABLE"), 0);
    }
    // Releases the temporary blocks of both documents first and clears each pointer, so DocDestroy
    // never meets a freed block. Tables without a block pass null through the same call.
    void TearDown() override {
        for (DocumentRecord* d : {doc_, other_}) {
            for (uint16_t i = 0; i < d->tableCount; ++i) {
                dfreeGFixed(d->tables[i]->temporaryBlock);
                d->tables[i]->temporaryBlock = nullptr;
            }
            schema::DocDestroy(d, 1);
        }
        schema::SetPreferenceReader(nullptr);
        DocFileTest::TearDown();
    }
    // Three tables of 3, 2 and 1 fields; tables 1 and 3 are NORMTABLE tables.
    static DocumentRecord* NewDocument() {
        DocumentRecord* doc = schema::DocCreate("norm", 0);
        // Table 1 comes from DocCreate, so the pointer array grows to three zeroed slots and the
        // loop fills only those for tables 2 and 3.
        doc->tables = static_cast<TableRecord**>(SubReAlloc(doc->tables, sizeof(TableRecord*) * 3, schema::kZeroFill));
        for (uint16_t t = 2; t <= 3; ++t) {
            doc->tables[t - 1] =
                static_cast<TableRecord*>(SubAlloc(schema::kZeroFill, sizeof(TableRecord), doc->segment));
            // Table ids count from 1, so table t sits at index t - 1.
            doc->tables[t - 1]->tableId = t;
        }
        // Raised only after every slot holds a table, as loops over tableCount follow the pointers
        // without a check.
        doc->tableCount = 3;
        const uint16_t fields[] = {3, 2, 1};
        for (uint16_t t = 0; t < 3; ++t) {
            doc->tables[t]->fieldCount = fields[t];
            // The table in the middle stays unflagged, so tests can tell whether it is skipped or
            // wrongly takes the entry meant for table 3.
            doc->tables[t]->tableFlags = t == 1 ? 0 : kTableNormTable;
        }
        return doc;
    }
    // Opens the single NORMTABLE record for reading; false when its stream is empty.
    bool OpenRecord(uint32_t* length, uint16_t* type) {
        // Static, so each call in the process makes a section with a new name: SPARE1, then
        // SPARE2. With that one opened, the read of NORMTABLE does not start from the section a
        // writer left open.
        static int spare = 0;
        const std::string name = "SPARE" + std::to_string(++spare);
        EXPECT_EQ(CreateSectionHeader(name.c_str()), 0);
        EXPECT_EQ(DocOpenSectionStorage(name.c_str()), 0);
        uint16_t count = 0;
        DocDirectoryEntry* entries = nullptr;
        EXPECT_EQ(DocReadSectionDirectory("NORMTABLE", &count, &entries), 0);
        // However many tables are flagged, they share one record, so the directory has a single
        // entry.
        EXPECT_EQ(count, 1);
        const uint32_t id = entries ? entries[0].recordId : 0;
        // The directory array belongs to the caller once it has been read, and its id was copied
        // out above.
        delete[] entries;
        EXPECT_EQ(DocOpenRecordStream(id), 0);
        // Equal ends mean that the stream holds no bytes, so there is no header to read and length
        // and type stay as they were.
        if (DocContext().memStart == DocContext().memEnd) return false;
        return DocReadRecordHeader(length, type) == 0;
    }
    DocumentRecord* doc_ = nullptr;
    DocumentRecord* other_ = nullptr;
};

TEST_F(NormTables, TablesRoundTripInOneRecord) {
    TableRecord* first = doc_->tables[0];
    std::strcpy(first->fileName, "/data/orders.dbf");
    std::strcpy(first->displayName, "Orders");
    first->dataSourceType = 7;
    first->connectionNumber = 2;
    // The extra bits 0x0300 show that the whole flag word is stored, beyond the one bit that
    // selects the table.
    first->tableFlags = 0x0300 | kTableNormTable;
    first->storedEngineWords[0] = 0x11111111;
    first->storedEngineWords[1] = 0x22222222;
    // The block starts with two 16-bit words at offsets 0 and 2. One 32-bit value for each field
    // but the last follows, so 3 fields give values at 4 and 8 and an end at 12.
    auto* block = static_cast<uint8_t*>(dallocGFixed(NormBlockSize(3)));
    bytes::Put16(block, 0xA1);
    bytes::Put16(block + 2, 0xA2);
    bytes::Put32(block + 4, 100);
    bytes::Put32(block + 8, 200);
    first->temporaryBlock = block;
    // Table 3 gets a name but no block, and its two words still count in the record size. The 18
    // fixed bytes of a table are type 4, connection 2, field count 2, flags 2 and engine words 8.
    // The sum is 83 bytes, with nothing for the unflagged table 2.
    std::strcpy(doc_->tables[2]->fileName, "x");

    // Orders: 2 + 16, 2 + 6, 4 x 3 + 18; table 3: 2 + 1, 2, 4 + 18.
    EXPECT_EQ(NormTableRecordSize(doc_), 18u + 8 + 30 + 3 + 2 + 22);
    ASSERT_EQ(NormTableWriteSection(doc_), 0);
    uint32_t length = 0;
    uint16_t type = 0;
    ASSERT_TRUE(OpenRecord(&length, &type));
    EXPECT_EQ(type, kRecNormTable);
    ASSERT_EQ(NormTableRead(other_, length, 0x80000136u), 0);
    EXPECT_EQ(DocCheckRecordComplete(), 0);
    const TableRecord* back = other_->tables[0];
    EXPECT_STREQ(back->fileName, "/data/orders.dbf");
    EXPECT_STREQ(back->displayName, "Orders");
    EXPECT_EQ(back->dataSourceType, 7u);
    EXPECT_EQ(back->connectionNumber, 2);
    EXPECT_EQ(back->tableFlags, 0x0300 | kTableNormTable);
    EXPECT_EQ(back->storedEngineWords[1], 0x22222222u);
    ASSERT_NE(back->temporaryBlock, nullptr);
    EXPECT_EQ(std::memcmp(back->temporaryBlock, block, NormBlockSize(3)), 0);
    // The second entry of the record must land in table 3. A reader that went by position alone
    // would have put it in table 2.
    EXPECT_EQ(other_->tables[1]->temporaryBlock, nullptr);
    EXPECT_STREQ(other_->tables[2]->fileName, "x");
}

// With every flag cleared the writer still succeeds and leaves a directory entry. OpenRecord
// therefore finds its one record and returns false on the empty stream.
TEST_F(NormTables, NoNormTablesLeaveOneEmptyStream) {
    for (uint16_t t = 0; t < 3; ++t) doc_->tables[t]->tableFlags = 0;
    ASSERT_EQ(NormTableWriteSection(doc_), 0);
    uint32_t length = 0;
    uint16_t type = 0;
    EXPECT_FALSE(OpenRecord(&length, &type));
}

TEST_F(NormTables, OldRecordMakesScratchTables) {
    ASSERT_EQ(DocOpenSectionStorage("NORMTABLE"), 0);
    // A record made by hand needs this order: open the section, add the directory entry, begin the
    // record with its exact length, then write the data.
    uint32_t id = 0;
    ASSERT_EQ(DocAddDirEntry(&id, 1), 0);
    // Table 1 (3 fields): words and two values; table 3 (1 field): words only.
    ASSERT_EQ(DocBeginRecord(12 + 4, kRecOldNormTable), 0);
    // The old layout has no names or counts, so the field counts of the document decide how the 16
    // bytes are split. 0x00020001 gives words 1 and 2, then 5 and 6 are values, and 0x00040003
    // gives words 3 and 4 for table 3.
    for (uint32_t v : {0x00020001u, 5u, 6u, 0x00040003u}) ASSERT_EQ(DocWriteU32(v), 0);
    // Set to 1 beforehand so that the reset by the old reader can be seen.
    other_->knownOnDisk = 1;
    uint32_t length = 0;
    uint16_t type = 0;
    ASSERT_TRUE(OpenRecord(&length, &type));
    ASSERT_EQ(NormTableReadOld(other_, length), 0);
    EXPECT_EQ(other_->knownOnDisk, 0);
    // The old reader adds the user-writes and scratch bits to flagged tables, while table 2 keeps
    // its flags at 0.
    EXPECT_EQ(other_->tables[0]->tableFlags, kTableNormTable | kTableUserWrites | kTableScratch);
    EXPECT_EQ(other_->tables[1]->tableFlags, 0);
    const auto* block = static_cast<const uint8_t*>(other_->tables[2]->temporaryBlock);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(bytes::Get16(block + 2), 4u);
    // Offset 8 is the second value of table 1: 4 bytes of words, then 5 at offset 4 and 6 at
    // offset 8.
    EXPECT_EQ(bytes::Get32(static_cast<const uint8_t*>(other_->tables[0]->temporaryBlock) + 8), 6u);
}

// The announced 0x4000 fields would need 4 + 16383 x 4 = 65536 bytes of block, but the 26-byte
// record has only 4 left at that point. The read must fail and leave the table without a block.
TEST_F(NormTables, FieldCountPastTheRecordIsRefused) {
    ASSERT_EQ(DocOpenSectionStorage("NORMTABLE"), 0);
    uint32_t id = 0;
    ASSERT_EQ(DocAddDirEntry(&id, 1), 0);
    // In writing order: file name, source type, connection number, display name, field count,
    // flags, two engine words, block words. An empty string costs just its 2-byte length.
    ASSERT_EQ(DocBeginRecord(2 + 4 + 2 + 2 + 2 + 2 + 8 + 4, kRecNormTable), 0);
    ASSERT_EQ(DocWriteString(""), 0);
    ASSERT_EQ(DocWriteU32(7), 0);
    ASSERT_EQ(DocWriteU16(0), 0);
    ASSERT_EQ(DocWriteString(""), 0);
    ASSERT_EQ(DocWriteU16(0x4000), 0);  // 16383 values announced
    ASSERT_EQ(DocWriteU16(kTableNormTable), 0);
    ASSERT_EQ(DocWriteU32(0), 0);
    ASSERT_EQ(DocWriteU32(0), 0);
    ASSERT_EQ(DocWriteU32(0), 0);
    uint32_t length = 0;
    uint16_t type = 0;
    ASSERT_TRUE(OpenRecord(&length, &type));
    EXPECT_EQ(NormTableRead(other_, length, 0x80000136u), -1);
    EXPECT_EQ(other_->tables[0]->temporaryBlock, nullptr);
}

}  // namespace

namespace {

// Local noon of a day, in seconds since 1970.
int64_t LocalNoon(int year, int month, int day) {
    struct tm parts {};
    // struct tm counts years from 1900 and months from 0, so May 1998 becomes 98 and 4.
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = 12;
    // A negative value lets mktime work out whether daylight saving applies on that day.
    parts.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&parts));
}

// a.dbf 3 May 1998, b.dbf 7 Jan 1999, c.dbf 6 Jun 2005; "lost" cannot be read.
bool FileTimes(const char* path, int64_t* seconds, void*) {
    if (std::strcmp(path, "a.dbf") == 0) {
        *seconds = LocalNoon(1998, 5, 3);
    } else if (std::strcmp(path, "b.dbf") == 0) {
        *seconds = LocalNoon(1999, 1, 7);
    } else if (std::strcmp(path, "c.dbf") == 0) {
        *seconds = LocalNoon(2005, 6, 6);
    } else {
        // Returns without touching *seconds, so the caller has to go by the result alone.
        return false;
    }
    return true;
}

TEST_F(NormTables, OldestTableDate) {
    struct Case {
        const char* name;
        const char* files[3];
        uint16_t flags[3];
        const char* date;
    };
    // The order of files matters: b.dbf comes first in the first case, so taking the first table's
    // date would give 1/7/99. The name "x" has no time either, so asking for an unflagged table's
    // file would turn the result into "<unknown>". One unreadable file among the flagged tables
    // outweighs the dates that are known.
    const std::vector<Case> cases = {
        {"oldest of two", {"b.dbf", "x", "a.dbf"}, {kTableNormTable, 0, kTableNormTable}, "5/3/98"},
        {"two-digit year", {"c.dbf", "x", "x"}, {kTableNormTable, 0, 0}, "6/6/05"},
        {"scratch tables do not count", {"a.dbf", "x", "c.dbf"}, {kTableNormTable | kTableScratch, 0, kTableNormTable},
         "6/6/05"},
        {"a file without a time", {"a.dbf", "x", "lost"}, {kTableNormTable, 0, kTableNormTable}, "<unknown>"},
        {"no NORMTABLE tables", {"a.dbf", "b.dbf", "c.dbf"}, {0, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint16_t t = 0; t < 3; ++t) {
            std::strcpy(doc_->tables[t]->fileName, c.files[t]);
            // Names and flags are both set for all three tables, since the cases share one
            // document.
            doc_->tables[t]->tableFlags = c.flags[t];
        }
        EXPECT_EQ(NormTableOldestDate(doc_, &FileTimes, nullptr), c.date);
    }
}

}  // namespace

namespace {

// The question shown for real (headless) with the program's language bundle.
class TableDatesQuestion : public NormTables {
protected:
    // The display backend and the resources must be in place before a dialog can be shown. Answers
    // left over from earlier use are cleared last.
    void SetUp() override {
        NormTables::SetUp();
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1600, 1200));
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        platform::ClearDialogAnswers();
    }
    // Also runs when SetUp stopped at its assertion, hence the check for null resources. The base
    // fixture is torn down last.
    void TearDown() override {
        platform::ClearDialogAnswers();
        if (app::App().resources) FreeLibrary(app::App().resources);
        app::App().resources = nullptr;
        NormTables::TearDown();
    }
};

TEST_F(TableDatesQuestion, TheFirstAnswerStartsTheTablesAfresh) {
    struct Case {
        const char* name;
        uint16_t flags[3];
        int button;                 // pressed, 0 when no question is expected
        std::vector<int32_t> counts;  // record counts afterwards
    };
    // The first answer sets the record count to 0 in the flagged tables only, so table 2 keeps its
    // 40. The second answer changes nothing.
    const std::vector<Case> cases = {
        {"first answer", {kTableNormTable, 0, kTableNormTable}, IDC_THREE_FIRST, {0, 40, 0}},
        {"second answer", {kTableNormTable, 0, kTableNormTable}, IDC_THREE_SECOND, {40, 40, 40}},
        {"no NORMTABLE tables: no question", {0, 0, 0}, 0, {40, 40, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint16_t t = 0; t < 3; ++t) {
            std::strcpy(doc_->tables[t]->fileName, t == 0 ? "b.dbf" : "a.dbf");
            doc_->tables[t]->tableFlags = c.flags[t];
            // Put back to 40 in each case, because the first one leaves zeros behind.
            doc_->tables[t]->recordCount = 40;
        }
        std::string text;
        // Answers are queued before the call that shows the dialog. The first step copies the text
        // while the window still exists, and the second presses the button that ends it.
        if (c.button)
            platform::AnswerDialog(IDD_MSGBOX_THREE_BUTTONS,
                                   {platform::DialogStep::Run([&](HWND d) {
                                        char buffer[512] = {};
                                        GetDlgItemTextA(d, IDC_MSGBOX_TEXT, buffer, sizeof buffer);
                                        text = buffer;
                                    }),
                                    platform::DialogStep::Press(c.button)});
        // The result is 1 for either answer and also when nothing is asked, so the effect has to
        // be read from the record counts.
        EXPECT_EQ(DocAskTableDates(doc_, &FileTimes, nullptr), 1);
        std::vector<int32_t> counts;
        for (uint16_t t = 0; t < 3; ++t) counts.push_back(doc_->tables[t]->recordCount);
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(platform::DialogsShown().size(), c.button ? 1u : 0u);
        // Cleared after the count of dialogs is checked, so that the next case starts again from
        // none.
        platform::ClearDialogAnswers();
        if (c.button) {
            // Table 3 has a.dbf of 3 May 1998, older than b.dbf in table 1, so its date is the one
            // quoted.
            EXPECT_NE(text.find("5/3/98"), std::string::npos) << text;
        }
    }
}

TEST_F(TableDatesQuestion, FileTimesComeFromTheFileSystem) {
    // The process id keeps runs that share the temp folder apart.
    const std::string path = std::filesystem::temp_directory_path().string() + "/vlm-dates-" +
                             std::to_string(getpid()) + ".dbf";
    // The unnamed stream is closed at the end of this statement. A later flush would overwrite the
    // time that utime sets below.
    std::ofstream(path) << "x";
    struct tm when {};
    when.tm_year = 98;
    when.tm_mon = 4;
    when.tm_mday = 3;
    when.tm_hour = 12;
    when.tm_isdst = -1;
    const time_t seconds = mktime(&when);
    const struct utimbuf times{seconds, seconds};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
    int64_t read = 0;
    EXPECT_TRUE(NormTableFileLastWrite(path.c_str(), &read, nullptr));
    EXPECT_EQ(read, static_cast<int64_t>(seconds));
    EXPECT_FALSE(NormTableFileLastWrite((path + ".missing").c_str(), &read, nullptr));
    std::strcpy(doc_->tables[0]->fileName, path.c_str());
    doc_->tables[0]->tableFlags = kTableNormTable;
    // Table 3 is unflagged here, which leaves the real file as the only one that counts.
    doc_->tables[2]->tableFlags = 0;
    EXPECT_EQ(NormTableOldestDate(doc_, &NormTableFileLastWrite, nullptr), "5/3/98");
    std::filesystem::remove(path);
}

}  // namespace

namespace {

// The table creation of the records subsystem, recorded.
class CreateDouble : public app::RecordsServices {
public:
    std::vector<std::pair<DocumentRecord*, uint16_t>> created;
    int status = 0;
    // Records the call before returning the status, so a refused creation is counted as well. No
    // file is made here.
    int TblCreateFile(DocumentRecord* doc, uint16_t table) override {
        created.push_back({doc, table});
        return status;
    }
};

TEST_F(NormTables, ScratchTableFilesAreNewFilesInTheTempFolder) {
    char pattern[] = "/tmp/vlm-undk-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    // The old value is copied into a string because setenv may invalidate the pointer. Afterwards
    // the pointer only tells whether TEMP was set at all.
    const char* savedTemp = getenv("TEMP");
    const std::string saved = savedTemp ? savedTemp : "";
    setenv("TEMP", (folder + "/").c_str(), 1);  // a trailing separator is dropped
    DataSourceTypeRecord types[2] = {};
    types[0].typeCode = 3;
    // The scratch type sits at index 1, so a typeIndex left at 0 would show up below.
    types[1].typeCode = kTypeCodeScratchDbase;
    app::Engine().types = types;
    app::Engine().typeCount = 2;
    CreateDouble records;
    app::Neighbours n{};
    n.records = &records;
    app::InstallNeighbours(n);

    // A non-zero start value, to show that making the table resets the connection number to 0.
    doc_->tables[1]->connectionNumber = 4;
    ASSERT_EQ(TblCreateTempTable(doc_, 2), 0);
    ASSERT_EQ(TblCreateTempTable(doc_, 3), 0);
    records.status = -1005;
    EXPECT_EQ(TblCreateTempTable(doc_, 1), -1005);  // the creation's status
    EXPECT_EQ(TblCreateTempTable(doc_, 4), -1);     // no such table
    // Three calls arrived, the refused one among them. Table 4 was turned down before any creation
    // was tried.
    ASSERT_EQ(records.created.size(), 3u);
    EXPECT_EQ(records.created[0].second, 2);
    EXPECT_EQ(records.created[1].second, 3);
    const std::string a = doc_->tables[1]->fileName, b = doc_->tables[2]->fileName;
    for (const std::string& path : {a, b}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(path.rfind(folder + "/UNDK", 0), 0u);
        EXPECT_EQ(path.substr(path.size() - 4), ".DBF");
        // The double writes nothing, so the file on disk must come from TblCreateTempTable
        // claiming the name. That also keeps the second name different from the first.
        EXPECT_TRUE(std::filesystem::exists(path));  // claimed on disk
    }
    EXPECT_NE(a, b);
    // Tables made are the document's own scratch tables; the one the
    // creation refused is not, and its claimed file is gone.
    EXPECT_EQ(doc_->tables[1]->tableFlags & (kTableNormTable | kTableScratch), kTableNormTable | kTableScratch);
    EXPECT_EQ(doc_->tables[2]->tableFlags & (kTableNormTable | kTableScratch), kTableNormTable | kTableScratch);
    EXPECT_EQ(doc_->tables[0]->tableFlags & kTableScratch, 0);
    // The refused table keeps the generated name, although its file is gone and the scratch flag
    // was not set.
    EXPECT_EQ(std::string(doc_->tables[0]->fileName).rfind(folder + "/UNDK", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(doc_->tables[0]->fileName));
    EXPECT_EQ(doc_->tables[1]->dataSourceType, kTypeCodeScratchDbase);
    EXPECT_EQ(doc_->tables[1]->typeIndex, 1u);
    EXPECT_EQ(doc_->tables[1]->connectionNumber, 0);

    // The services and the type table are locals of this test, so both links are reset before they
    // go out of scope.
    app::InstallNeighbours(app::Neighbours{});
    app::Engine() = app::EngineLink{};
    if (savedTemp) setenv("TEMP", saved.c_str(), 1);
    else unsetenv("TEMP");
    std::filesystem::remove_all(folder);
}

}  // namespace
