// Round trips of written records and memos: tables filled through the engine
// are read by python3-dbf, dbfread and pgdbf; memos python3-dbf writes are
// read through the engine.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "dbf_fixture.h"
#include "peer_run.h"
#include "engine_walk.h"

namespace {

constexpr const char* kPython = kPeerPython;

// 74 bytes in all: 30 + 1 + 30 before the line break, 2 for CR LF and 11 after it. The break
// inside the text shows whether both bytes survive the trip; readers that print with repr show it
// as a written-out \r\n.
const std::string kLongNote = std::string(30, 'x') + " " + std::string(30, 'y') + "\r\nsecond line";

// Reads a table with python3-dbf: one line per record, deleted ones marked.
constexpr char kReader[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1]); t.open(dbf.READ_ONLY)
for r in t:
    if dbf.is_deleted(r):
        print('*' + repr(r[0].strip()))  # only its name: the peers differ on a deleted record's memo
        continue
    print(' ' + '|'.join(repr(v.strip() if isinstance(v, str) else v) for v in r))
)";

// The raw string passes \r\n on as typed, and Python turns it into the two bytes. The second memo
// is 19 + 700 = 719 bytes, more than one 512-byte block of a dBASE III memo file, so reading it
// back has to continue past the first block.
constexpr char kMemoWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[2], 'NAME C(10); NOTE M', dbf_type=sys.argv[1], codepage='cp437')
t.open(dbf.READ_WRITE)
t.append(('one', 'a memo from python'))
t.append(('two', 'line one\r\nline two ' + 'z' * 700))
t.close()
)";

// Fill creates a table through the engine and closes it, and the tests then hand its path to other
// programs. The last test goes the other way and uses only the sandbox and the folder.
class PeerWrite : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(box_.Start(&host_), 0);
        // A skip in SetUp leaves out the test body too, so this condition holds for every test of
        // the fixture, including the one that reads with dbfread and pgdbf.
        if (!PeerPythonHas("dbf")) GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
    }

    // A table with a text, number, date, logical and memo field and three
    // records (the second deleted), written through the engine.
    std::string Fill(uint32_t type, const std::string& name = "") {
        // The type number in the default name keeps tables apart when one test fills several:
        // types 1, 7 and 9 give made1.dbf, made7.dbf and made9.dbf. The pgdbf check builds the
        // memo file's name from the same pattern.
        const std::string path = folder_.File(name.empty() ? "made" + std::to_string(type) + ".dbf" : name);
        FieldDescriptor fields[5] = {};
        fields[0] = FieldDescriptor{1, 10, 0, "Name", 0, 0, 0, 0, 0};
        fields[1] = FieldDescriptor{0, 6, 2, "Amount", 1, 1, 0, 0, 0};
        fields[2] = FieldDescriptor{2, 8, 0, "Due", 2, 2, 0, 0, 0};
        fields[3] = FieldDescriptor{5, 1, 0, "Paid", 3, 3, 0, 0, 0};
        fields[4] = FieldDescriptor{4, 10, 0, "Note", 4, 4, 0, 0, 0};
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        // EXPECT is used because gtest's ASSERT macros need a function returning void. The null
        // check below does the stopping instead.
        EXPECT_EQ(box_.Get<decltype(&XCreateTable)>("XCreateTable")(box_.TypeIndex(type), 0, path.c_str(), 5,
                                                                    reinterpret_cast<SlotWord>(fields), &h, &block), 0);
        if (!h) return path;
        auto init = box_.Get<decltype(&DataBuffInit)>("DataBuffInit");
        auto set = box_.Get<decltype(&DataBuffSetValue)>("DataBuffSetValue");
        // Looked up in the process's global symbols and not through the sandbox, so the library
        // that defines it must already be loaded there. SetUp has started the engine by this
        // point.
        auto toDate = reinterpret_cast<uint32_t (*)(int, int, int)>(dlsym(RTLD_DEFAULT, "toDate"));
        auto insert = box_.Get<decltype(&XInsertRecord)>("XInsertRecord");
        auto writeMemo = box_.Get<decltype(&XWriteMemo)>("XWriteMemo");
        const char* names[3] = {"Alice", "Gone", "Zed"};
        const double amounts[3] = {12.5, 1, -3.25};
        const int16_t paid[3] = {1, 0, 0};
        for (int i = 0; i < 3; ++i) {
            // A new zeroed buffer for each record keeps values of the previous one out, which
            // matters for the date that only the first record sets.
            std::vector<uint8_t> b(h->recordSize + 64, 0);
            auto* rb = reinterpret_cast<RecordBuffer*>(b.data());
            // Has to run before any value is set, as it prepares the buffer for the table's field
            // count.
            init(h->fieldCount, 4, rb);
            const uint32_t cap = static_cast<uint32_t>(b.size());
            set(&h->fields[0], rb, cap, names[i]);
            set(&h->fields[1], rb, cap, &amounts[i]);
            const uint32_t day = toDate(2024, 2, 29);
            // Only Alice gets a date. The other two stay without one, and python3-dbf shows Zed's
            // as None.
            if (i == 0) set(&h->fields[2], rb, cap, &day);
            set(&h->fields[3], rb, cap, &paid[i]);
            // The record goes in before its memo, because the memo call names its record by id.
            // Ids follow insertion order: i = 0 is record 1.
            EXPECT_EQ(insert(h, reinterpret_cast<SlotWord>(rb), 0), 0);
            uint8_t reference[5] = {};
            const std::string note = i == 0 ? kLongNote : "note " + std::to_string(i);
            const uint32_t id = static_cast<uint32_t>(i + 1);  // the slots take a record id by its address
            // The length is passed separately and leaves out the terminator, so "note 2" is
            // written as 6 bytes.
            EXPECT_EQ(writeMemo(h, reinterpret_cast<SlotWord>(&id), 4, reinterpret_cast<SlotWord>(reference),
                                static_cast<SlotWord>(note.size()), reinterpret_cast<SlotWord>(note.data())), 0);
        }
        // Record 2 is 'Gone'. It is deleted after all inserts and memo writes, so the loop can
        // count ids as i + 1.
        const uint32_t gone = 2;
        EXPECT_EQ(box_.Get<decltype(&XDeleteRecord)>("XDeleteRecord")(h, 1, reinterpret_cast<SlotWord>(&gone)), 0);
        box_.Get<decltype(&XCloseTable)>("XCloseTable")(h);
        return path;
    }

    DbfEngineSandbox box_;
    HostCallbackTable host_{};
    TempFolder folder_;
};

}  // namespace

TEST_F(PeerWrite, RecordsAndMemosWrittenThroughTheEngineReadInPythonDbf) {
    folder_.WriteText("reader.py", kReader);
    for (uint32_t type : {1u, 9u}) {   // python3-dbf has no dBASE IV memo tables
        SCOPED_TRACE(type);
        const std::string path = Fill(type);
        int status = 0;
        const std::string out = RunPeer(std::string(kPython) + " " + folder_.File("reader.py") + " " + path, &status);
        ASSERT_EQ(status, 0) << out;
        // The doubled backslashes match what repr prints, a visible \r\n and not the bytes
        // themselves. The star marks the deleted record, of which the reader prints only the name.
        const std::string want = " 'Alice'|12.5|datetime.date(2024, 2, 29)|True|" + std::string("'") + std::string(30, 'x') +
                                 " " + std::string(30, 'y') + "\\r\\nsecond line'\n"
                                 "*'Gone'\n"
                                 " 'Zed'|-3.25|None|False|'note 2'\n";
        EXPECT_EQ(out, want);
    }
}

// Other dBASE programs look for the memo file in the case of the table's
// extension; a name typed in capitals keeps them.
TEST_F(PeerWrite, TableNamedInCapitalsKeepsItsNameAndItsMemoFollows) {
    folder_.WriteText("reader.py", kReader);
    const std::string path = Fill(1, "UPPER.DBF");
    EXPECT_TRUE(std::filesystem::exists(folder_.File("UPPER.DBF")));
    EXPECT_TRUE(std::filesystem::exists(folder_.File("UPPER.DBT")));
    // These two checks rely on a file system that tells case apart; they show that no second file
    // with a small extension was made beside the first.
    EXPECT_FALSE(std::filesystem::exists(folder_.File("UPPER.dbf")));
    EXPECT_FALSE(std::filesystem::exists(folder_.File("UPPER.dbt")));
    int status = 0;
    const std::string out = RunPeer(std::string(kPython) + " " + folder_.File("reader.py") + " " + path, &status);
    ASSERT_EQ(status, 0) << out;
    // Finding 'note 2' in Zed's row shows that python3-dbf located the memo file by its capital
    // extension and read from it.
    EXPECT_NE(out.find(" 'Zed'|-3.25|None|False|'note 2'"), std::string::npos) << out;
}

TEST_F(PeerWrite, DbfreadAndPgdbfReadTheSameValues) {
    const bool haveDbfread = PeerPythonHas("dbfread"), havePgdbf = std::filesystem::exists("/usr/bin/pgdbf");
    if (!haveDbfread && !havePgdbf) GTEST_SKIP() << "neither python3-dbfread nor pgdbf is installed";
    for (uint32_t type : {1u, 7u, 9u}) {
        SCOPED_TRACE(type);
        const std::string path = Fill(type);
        int status = 0;
        // dbfread takes a dBASE IV length as the text's alone and reads 8 bytes
        // past it (zeros here); those are stripped.
        if (haveDbfread) {
            // The script stands in double quotes for the shell, so its Python strings use single
            // quotes, and chr(0) avoids a backslash escape. By default dbfread leaves deleted
            // records out, hence two rows and no 'Gone'.
            const std::string out = RunPeer(std::string(kPython) + " -c \"import dbfread; print([(r['NAME'], r['AMOUNT'], r['NOTE'].rstrip(chr(0))) for r in dbfread.DBF('" +
                                                   path + "')])\"", &status);
            ASSERT_EQ(status, 0) << out;
            EXPECT_EQ(out, "[('Alice', 12.5, '" + std::string(30, 'x') + " " + std::string(30, 'y') +
                               "\\r\\nsecond line'), ('Zed', -3.25, 'note 2')]\n");
        }
        if (havePgdbf && type != 7) {
            // pgdbf is told the memo file by name, so the extension must fit the type: made9.fpt
            // for type 9, made1.dbt for type 1.
            const std::string memo = folder_.File("made" + std::to_string(type) + (type == 9 ? ".fpt" : ".dbt"));
            const std::string out = RunPeer("/usr/bin/pgdbf -m " + memo + " " + path, &status);
            ASSERT_EQ(status, 0) << out;
            EXPECT_NE(out.find("note 2"), std::string::npos) << out;
            // pgdbf writes line breaks inside a value as backslash escapes, so the search is for
            // the escaped text and not for CR LF bytes.
            EXPECT_NE(out.find(std::string(30, 'y') + "\\r\\nsecond line"), std::string::npos) << out;
            EXPECT_EQ(out.find("Gone"), std::string::npos) << out;
        }
    }
}

TEST_F(PeerWrite, MemosWrittenByPythonDbfReadThroughTheEngine) {
    folder_.WriteText("writer.py", kMemoWriter);
    for (const char* kind : {"db3", "fp"}) {
        SCOPED_TRACE(kind);
        const std::string path = folder_.File(std::string("py_") + kind + ".dbf");
        int status = 0;
        const std::string out = RunPeer(std::string(kPython) + " " + folder_.File("writer.py") + " " + kind + " " + path, &status);
        ASSERT_EQ(status, 0) << out;
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        ASSERT_EQ(box_.Get<decltype(&XOpenTable)>("XOpenTable")(box_.TypeIndex(1), 0, path.c_str(), &h, &block), 0);
        auto readMemo = box_.Get<decltype(&XReadMemo)>("XReadMemo");
        const std::vector<std::string> rows = WalkRows(box_, h);
        // Fatal, because the loop below indexes rows by id - 1.
        ASSERT_EQ(rows.size(), 2u);
        const std::string want[2] = {"a memo from python", "line one\r\nline two " + std::string(700, 'z')};
        for (uint32_t id = 1; id <= 2; ++id) {
            // The walk shows a memo field as '#' and its block number, so a row ending in "#1"
            // gives 1. The first '#' is the right one as neither name contains that sign. This
            // block hides the outer parameter block of the same name.
            const uint32_t block = std::stoul(rows[id - 1].substr(rows[id - 1].find('#') + 1));
            uint8_t reference[5] = {0, 0, 0, 0, 0};
            // The number fills bytes 1 to 4 of the reference in the machine's own byte order, and
            // byte 0 stays zero. On a little-endian machine block 2 gives 0, 2, 0, 0, 0.
            std::memcpy(reference + 1, &block, 4);
            std::vector<char> text(2000);
            // The length goes in as the room in the buffer, 2000 bytes, well above the longest
            // memo of 719.
            uint32_t length = static_cast<uint32_t>(text.size()), needed = 0;
            ASSERT_EQ(readMemo(h, reinterpret_cast<SlotWord>(&id), 1, reinterpret_cast<SlotWord>(reference),
                               reinterpret_cast<SlotWord>(&length),
                               reinterpret_cast<SlotWord>(text.data()), reinterpret_cast<SlotWord>(&needed), 0), 0);
            // The string ends at the first zero byte. The buffer starts out all zeros, so a memo
            // shorter than the buffer is terminated even if the call adds no zero itself.
            EXPECT_EQ(std::string(text.data()), want[id - 1]);
        }
        box_.Get<decltype(&XCloseTable)>("XCloseTable")(h);
    }
}
