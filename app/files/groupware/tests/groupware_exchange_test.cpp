// A served document's properties carried both ways through groupware notes
// of the client stand-in: exported into a new note (read back with sqlite3
// once saved) and imported from a pushed exchange block.
#include <string>
#include <vector>

#include "load_fixture.h"

#include "app_state.h"
#include "byte_order.h"
#include "doc_info.h"
#include "doc_minutes.h"
#include "field_info.h"
#include "field_values.h"
#include "formulas.h"
#include "groupware_exchange.h"
#include "groupware_files.h"
#include "groupware_items.h"
#include "mail_message.h"
#include "neighbour_objects.h"
#include "neighbours.h"
#include "platform/display.h"
#include "platform/win_user.h"
#include "view_context.h"
#include "platform/testing/build_bundle.h"
#include "platform/testing/command_output.h"
#include "platform/vorlo_client.h"
#include "platform/win_memory.h"
#include "platform/win_module.h"
#include "table_helpers.h"
#include "vlmrexpr.h"

using namespace load_test;

namespace {

std::string Sql(const std::string& file, const std::string& query) {
    // Error output is merged in, so a failing sqlite3 run shows its message in the failed
    // comparison instead of an empty string.
    std::string out = test_pictures::CommandOutput("sqlite3 '" + file + "' \"" + query + "\" 2>&1");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Owns everything a test opens. Notes, documents and blocks are collected in vectors as they are
// made, so a test that stops at a failed ASSERT still releases them.
class GroupwareExchange : public LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        setenv("VELLOMAR_CONFIG_DIR", dir_.c_str(), 1);
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        ASSERT_EQ(files::DocInfoGroupwareBind(), 1) << "client stand-in not loadable";
        ASSERT_EQ(files::DocInfoGroupwareVersion(), 2);
        // The procedure table belongs to the loaded client, so it is fetched only after the bind
        // and goes stale when the client is unloaded.
        t_ = docfile::VorloTable();
        store_ = (dir_ / "exchange.vkb").string();
        ASSERT_EQ(vorlo::Entry<vorlo::DbCreateFn>(t_, vorlo::kSlotDbCreate)(store_.c_str(), 1, 0), 0);
        ASSERT_EQ(vorlo::Entry<vorlo::DbOpenFn>(t_, vorlo::kSlotDbOpen)(store_.c_str(), &db_), 0);
    }
    void TearDown() override {
        // Notes are closed before their database, and the database before the unbind, because both
        // closes go through the client's table.
        for (vorlo::Handle note : notes_) vorlo::Entry<vorlo::DocCloseFn>(t_, vorlo::kSlotDocClose)(note);
        if (db_) vorlo::Entry<vorlo::DbCloseFn>(t_, vorlo::kSlotDbClose)(db_);
        files::DocInfoGroupwareUnbind();
        for (DocumentRecord* d : docs_) files::DocInfoFree(d);
        FreeLibrary(app::App().resources);
        app::App().resources = nullptr;
        LoadTest::TearDown();
    }

    // A failed creation is reported with EXPECT because ASSERT cannot be used in a function that
    // returns a value. The note is closed by TearDown, so a test must not close it itself.
    vorlo::Handle NewNote() {
        vorlo::Handle note = 0;
        EXPECT_EQ(vorlo::Entry<vorlo::DocCreateFn>(t_, vorlo::kSlotDocCreate)(db_, &note), 0);
        notes_.push_back(note);
        return note;
    }

    // Three tables; variable fields Counter (number), Note (text), Due
    // (date) and Done (truth), all exchanged, none holding a value yet.
    DocumentRecord* MakeDocument() {
        DocumentRecord* doc = schema::DocCreate(path_.c_str(), 0);
        docs_.push_back(doc);
        std::strcpy(doc->tables[0]->displayName, "Customers");
        std::strcpy(schema::DocAppendTable(doc)->displayName, "Orders");
        std::strcpy(schema::DocAppendTable(doc)->displayName, "Items");
        FieldRecord* f = NewFields(doc->variableTable, 4);
        Name(f[0], "Counter", schema::kTypeNumber, 8);
        // The width of 40 is what the import test relies on when it checks where a longer text is
        // cut.
        Name(f[1], "Note", schema::kTypeText, 40);
        Name(f[2], "Due", schema::kTypeDate, 4);
        Name(f[3], "Done", schema::kTypeBoolean, 2);
        for (int i = 0; i < 4; ++i) f[i].flags = schema::kFieldVariableStored;
        // The values live in the variable table's record buffer, so it is allocated after the
        // fields are laid out and before the first Set.
        EXPECT_EQ(schema::TblAllocRecordBuffer(doc->variableTable), 1);
        for (int i = 1; i <= 4; ++i) Set(doc, i, {schema::kValueEmpty});
        return doc;
    }
    // Variables are numbered from 1 while the field array starts at 0: Var(1) is Counter, held in
    // f[0].
    static uint32_t Var(int n) { return MakeFieldId(kTableVariable, static_cast<uint16_t>(n)); }
    static void Set(DocumentRecord* doc, int n, std::vector<uint8_t> value) {
        // VarFieldSetValue gets a bare pointer without a length, so the value is padded with zeros
        // to the full capacity first.
        value.resize(schema::kValueCapacity, 0);
        EXPECT_EQ(schema::VarFieldSetValue(doc, Var(n), value.data()), 0) << n;
    }
    template <typename T>
    static std::vector<uint8_t> Value(T v) {
        // A stored value is one state byte followed by the raw bytes. The zero state byte means a
        // value is present, so Value(uint16_t{7}) yields three bytes, the first of them 0, while
        // {kValueEmpty} alone stands for no value.
        std::vector<uint8_t> out(1 + sizeof v, 0);
        std::memcpy(out.data() + 1, &v, sizeof v);
        return out;
    }
    // The variable's value as its own type; empty when it has none.
    static std::vector<uint8_t> Get(DocumentRecord* doc, int n, uint32_t type, size_t size) {
        uint8_t buffer[schema::kValueCapacity] = {};
        // A failed read and a value marked empty both give an empty vector, so callers check the
        // size before copying bytes out.
        if (schema::DocGetVariableValue(doc, Var(n), buffer, type) || (buffer[0] & schema::kValueEmpty)) return {};
        return std::vector<uint8_t>(buffer + 1, buffer + 1 + size);
    }

    // The document's exchange area as a pushed block names `source` and `note`.
    void Bind(DocumentRecord* doc, vorlo::Handle source, vorlo::Handle note) {
        // Ensure creates the record if the document has none yet. Only the two handles are
        // written, and the rest of the area stays as it was.
        files::DocInfoRecord* info = files::DocInfoEnsure(doc);
        bytes::Put32(info->exchange + files::kSourceHandleV2, source);
        bytes::Put32(info->exchange + files::kNoteHandleV2, note);
    }
    // Builds a block that the import takes at its default size, the smallest one accepted. Both
    // handles name the same note, and the first byte is a marker that shows whether the block was
    // copied into the document. A smaller block stays all zero, since the handles might not fit.
    // The fixture keeps the block and frees it.
    HGLOBAL Pushed(vorlo::Handle source, size_t size = files::kExchangeCopyV2) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
        auto* p = static_cast<uint8_t*>(GlobalLock(block));
        if (size >= files::kExchangeCopyV2) {
            bytes::Put32(p + files::kSourceHandleV2, source);
            bytes::Put32(p + files::kNoteHandleV2, source);
            p[0] = 0x5A;
        }
        GlobalUnlock(block);
        blocks_.push_back(block);
        return block;
    }
    // Fills the routing list with numbered recipients, allocated with the program's own allocator
    // because the list becomes part of the document's record.
    static void Recipients(files::DocInfoRecord* info, uint16_t count) {
        files::MailAddressList& list = info->routing.recipients;
        list.entries = static_cast<files::MailAddress*>(app::MemAllocZeroed(sizeof(files::MailAddress) * count));
        list.count = count;
        list.present = 1;
        for (uint16_t i = 0; i < count; ++i) {
            const std::string address = "r" + std::to_string(i + 1) + "@example.org";
            // The extra zeroed byte is the terminator, which the copy below leaves out.
            list.entries[i].address = static_cast<char*>(app::MemAllocZeroed(address.size() + 1));
            std::memcpy(list.entries[i].address, address.c_str(), address.size());
        }
    }
    // A missing item also reads as an empty string, so a test that cares about the difference asks
    // Has first.
    std::string Text(vorlo::Handle note, const char* name) {
        char text[300] = {};
        files::VorloGetItemText(note, name, text, sizeof text);
        return text;
    }
    // Returns the entries of a list item joined by commas, in their stored order.
    std::string List(vorlo::Handle note, const char* name) {
        char text[300] = {};
        files::VorloGetItemTextList(note, name, text, sizeof text);
        return text;
    }
    // Asks the client directly whether the item exists, whatever its type or value. A result of 0
    // means found.
    bool Has(vorlo::Handle note, const char* name) {
        uint32_t item = 0;
        return vorlo::Entry<vorlo::ItemFindFn>(t_, vorlo::kSlotItemFind)(note, name, static_cast<uint16_t>(std::strlen(name)),
                                                                        &item, nullptr, nullptr, nullptr) == 0;
    }

    const vorlo::ProcedureTable* t_ = nullptr;
    std::string store_;
    vorlo::Handle db_ = 0;
    std::vector<vorlo::Handle> notes_;
    std::vector<HGLOBAL> blocks_;

public:
    // Runs after TearDown, so the pushed blocks outlive the documents and the client binding.
    ~GroupwareExchange() override {
        for (HGLOBAL b : blocks_) GlobalFree(b);
    }
};

TEST_F(GroupwareExchange, ADocumentGoesOutAsANoteAndComesBackTheSame) {
    DocumentRecord* out = MakeDocument();
    const uint32_t due = toDate(2026, 3, 17);
    // Note, the second variable, is left empty on purpose: it is the one that must be reported as
    // having no value.
    Set(out, 1, Value(41.5));
    Set(out, 3, Value(due));
    // A truth value other than 1 is used to show that the export writes it as 1.
    Set(out, 4, Value(uint16_t{7}));
    files::DocInfoRecord* info = files::DocInfoEnsure(out);
    info->subject.Assign("Quarterly");
    info->categories.Assign("finance,north");
    // The stamp is kept in minutes, so a time with zero seconds can be compared exactly after the
    // round trip.
    info->modified = files::DateTimeToMinutes(static_cast<int32_t>(toDate(2026, 2, 1)), toTime(9, 30, 0, 0));
    info->saves = 12;
    Recipients(info, 2);
    info->routingPosition = 1;
    info->routingText.Assign("Please sign");
    const vorlo::Handle source = NewNote();
    // An export needs a note handle in the exchange area even when it makes a new note; without
    // one it returns null.
    Bind(out, source, source);

    // Request 1 writes into a new note and returns a block that starts with its handle. Request 0,
    // used further down, writes into the bound note and returns null.
    HGLOBAL block = files::DocInfoExportGroupware(out, 1);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 16u);
    vorlo::Handle note = 0;
    {
        const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
        note = bytes::Get32(p);
        GlobalUnlock(block);
    }
    GlobalFree(block);
    ASSERT_NE(note, 0u);
    // The exported note is still open in the client, so it joins the notes that TearDown closes.
    notes_.push_back(note);
    EXPECT_EQ(Text(note, "Subject"), "Quarterly");
    EXPECT_EQ(List(note, "Categories"), "finance,north");
    EXPECT_EQ(List(note, "VXTables"), "Customers,Orders,Items");
    EXPECT_EQ(files::VorloGetItemInt(note, "VXRecipientCount"), 2);
    EXPECT_EQ(Text(note, "VXRecipient2"), "r2@example.org");
    EXPECT_EQ(Text(note, "VXRouteText"), "Please sign");
    EXPECT_EQ(Text(note, "Note"), "");
    std::vector<double> present;
    ASSERT_EQ(files::VorloGetItemNumberList(note, "VXValuePresent", present), 0u);
    // The list has one entry per variable in field order, and despite its name 1 marks a variable
    // without a value: {0, 1, 0, 0} says only the second, Note, has none.
    EXPECT_EQ(present, (std::vector<double>{0, 1, 0, 0})) << "the text field has no value";
    EXPECT_EQ(files::VorloGetItemInt(note, "Done"), 1);

    // Saved, the note's items are in the client's file as sqlite3 reads it.
    ASSERT_EQ(vorlo::Entry<vorlo::DocSaveFn>(t_, vorlo::kSlotDocSave)(note, 0), 0);
    EXPECT_EQ(Sql(store_, "SELECT count(*) FROM items WHERE name IN ('Subject','Categories','LastRevisionDate',"
                          "'NumberOfEdits','SizeInPages','Counter','Note','Due','Done','VXValuePresent','VXTables',"
                          "'VXViews','VXMacros','SizeInWords','SizeInCharacters','SizeInK')"),
              "16");
    // The cast makes sqlite3 print the stored value as text, so it can be compared with a plain
    // string.
    EXPECT_EQ(Sql(store_, "SELECT CAST(value AS TEXT) FROM items WHERE name = 'Subject'"), "Quarterly");
    EXPECT_EQ(Sql(store_, "SELECT type FROM items WHERE name = 'LastRevisionDate'"), "1024");

    // The note pushed back into a document without values.
    DocumentRecord* in = MakeDocument();
    // The note carries a revision date, which is what lets the subject, categories, counters and
    // routing be taken along with the variables.
    files::DocInfoImportGroupware(in, Pushed(note));
    const files::DocInfoRecord* read = files::DocInfoOf(in);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->exchange[0], 0x5A) << "the block's head is kept";
    EXPECT_STREQ(read->subject.Text(), "Quarterly");
    EXPECT_STREQ(read->categories.Text(), "finance,north");
    EXPECT_EQ(read->modified, info->modified);
    EXPECT_EQ(read->saves, 12u);
    // Only the count is compared here; entries that an import adds carry no address, as the
    // recipient count test below shows.
    EXPECT_EQ(read->routing.recipients.count, 2);
    const std::vector<uint8_t> counter = Get(in, 1, schema::kTypeNumber, 8);
    ASSERT_EQ(counter.size(), 8u);
    double number = 0;
    std::memcpy(&number, counter.data(), 8);
    EXPECT_EQ(number, 41.5);
    EXPECT_TRUE(Get(in, 2, schema::kTypeText, 1).empty()) << "an empty text comes back without a value";
    std::vector<uint8_t> dueBack = Get(in, 3, schema::kTypeDate, 4);
    ASSERT_EQ(dueBack.size(), 4u);
    uint32_t serial = 0;
    std::memcpy(&serial, dueBack.data(), 4);
    EXPECT_EQ(serial, due) << "a date goes out and comes back as the same serial";
    EXPECT_NE(in->changedFlags & 2, 0);
}

// A note without LastRevisionDate must leave the document information alone, although the note
// holds a subject and an edit count. Variables are read regardless, and the document is still
// marked as changed.
TEST_F(GroupwareExchange, WithoutARevisionDateOnlyVariablesAndTheMarkChange) {
    DocumentRecord* doc = MakeDocument();
    files::DocInfoRecord* info = files::DocInfoEnsure(doc);
    info->subject.Assign("Kept");
    info->modified = 777;
    info->saves = 3;
    const vorlo::Handle note = NewNote();
    ASSERT_EQ(files::VorloSetItemText(note, "Subject", "Ignored"), 0);
    ASSERT_EQ(files::VorloSetItemUInt(note, "NumberOfEdits", 99), 0);
    ASSERT_EQ(files::VorloSetItemNumber(note, "Counter", 8), 0);
    ASSERT_EQ(files::VorloSetItemText(note, "Note", "from the note, longer than the forty characters it holds"), 0);
    files::DocInfoImportGroupware(doc, Pushed(note));
    // The pointer was taken before the import, so this also requires the import to update the
    // existing record rather than replace it.
    EXPECT_STREQ(info->subject.Text(), "Kept");
    EXPECT_EQ(info->modified, 777u);
    EXPECT_EQ(info->saves, 3u);
    std::vector<uint8_t> counter = Get(doc, 1, schema::kTypeNumber, 8);
    ASSERT_EQ(counter.size(), 8u);
    double number = 0;
    std::memcpy(&number, counter.data(), 8);
    EXPECT_EQ(number, 8.0);
    // Reads 41 bytes, the 40 characters of the field and the terminator. The expected literal has
    // exactly 40 characters, so its own closing zero is the 41st byte and the comparison covers
    // the terminator too.
    std::vector<uint8_t> text = Get(doc, 2, schema::kTypeText, 41);
    EXPECT_EQ(std::string(text.begin(), text.end()),
              std::string("from the note, longer than the forty cha", 41)) << "cut to the field's width";
    EXPECT_TRUE(Get(doc, 3, schema::kTypeDate, 4).empty()) << "no item: no value";
    // Without a value-present list a truth field is present, read as 0.
    EXPECT_EQ(Get(doc, 4, schema::kTypeBoolean, 2), (std::vector<uint8_t>{0, 0}));
    EXPECT_NE(doc->changedFlags & 2, 0);
}

// With 500 recipients the routing is dropped as a whole instead of being cut to the limit: the
// count is written as 0, and neither recipients nor the position appear. The rest of the export
// still goes through, as the table list shows.
TEST_F(GroupwareExchange, RoutingsPastTheLimitExportACountOfZero) {
    DocumentRecord* doc = MakeDocument();
    Recipients(files::DocInfoEnsure(doc), 500);
    const vorlo::Handle note = NewNote();
    Bind(doc, note, note);
    EXPECT_EQ(files::DocInfoExportGroupware(doc, 0), nullptr) << "request 0 writes the exchange's note";
    // Checked before the number is read, because a missing item also reads as 0.
    EXPECT_TRUE(Has(note, "VXRecipientCount"));
    EXPECT_EQ(files::VorloGetItemInt(note, "VXRecipientCount"), 0);
    EXPECT_FALSE(Has(note, "VXRecipient1"));
    EXPECT_FALSE(Has(note, "VXRecipient500"));
    EXPECT_FALSE(Has(note, "VXRoutePosition"));
    EXPECT_EQ(List(note, "VXTables"), "Customers,Orders,Items");
}

TEST_F(GroupwareExchange, ABindingOutlivesTheClientBeingUnloadedByACommand) {
    // A database command ends by unloading the client the exchange shares.
    docfile::VorloUnloadClient();
    // The unload made these handles worthless. They are dropped here so that TearDown does not
    // pass them to the newly loaded client.
    db_ = 0;
    notes_.clear();
    ASSERT_EQ(files::DocInfoGroupwareBind(), 1);
    ASSERT_NE(docfile::VorloTable(), nullptr) << "bound again, with the client loaded";
    // The old table pointer belonged to the unloaded client, so it is fetched again before the
    // first call through it.
    t_ = docfile::VorloTable();
    ASSERT_EQ(vorlo::Entry<vorlo::DbOpenFn>(t_, vorlo::kSlotDbOpen)(store_.c_str(), &db_), 0);
    DocumentRecord* doc = MakeDocument();
    const vorlo::Handle note = NewNote();
    Bind(doc, note, note);
    EXPECT_EQ(files::DocInfoExportGroupware(doc, 0), nullptr);
    EXPECT_EQ(List(note, "VXTables"), "Customers,Orders,Items");
}

TEST_F(GroupwareExchange, ShortBlocksAndMissingNotesAreRefused) {
    DocumentRecord* doc = MakeDocument();
    const vorlo::Handle note = NewNote();
    ASSERT_EQ(files::VorloSetItemText(note, "Subject", "Never"), 0);
    files::DocInfoImportGroupware(doc, Pushed(note, 10));
    // One byte short of the accepted size, to pin down the boundary.
    files::DocInfoImportGroupware(doc, Pushed(note, files::kExchangeCopyV2 - 1));
    const files::DocInfoRecord* info = files::DocInfoOf(doc);
    ASSERT_NE(info, nullptr) << "the record is made before the block is looked at";
    EXPECT_EQ(info->exchange[0], 0);
    EXPECT_STREQ(info->subject.Text(), "");
    // Even a refused block leaves the document marked as changed.
    EXPECT_NE(doc->changedFlags & 2, 0);
    // A null block has to be tolerated; nothing is checked afterwards because returning at all is
    // the result.
    files::DocInfoImportGroupware(doc, nullptr);
    // No note handle in the area: nothing is exported.
    EXPECT_EQ(files::DocInfoExportGroupware(doc, 1), nullptr);
    EXPECT_EQ(files::DocInfoExportGroupware(nullptr, 1), nullptr);
}

// Runs three imports on one document that starts with a single recipient. A count of 3 grows the
// list with entries that have no address, 1 shrinks it back to the held entry, and 0 releases the
// array. The count and the array must agree after each step.
TEST_F(GroupwareExchange, AnImportedRecipientCountNeverPassesTheEntriesHeld) {
    DocumentRecord* doc = MakeDocument();
    Recipients(files::DocInfoEnsure(doc), 1);
    for (const int count : {3, 1, 0}) {
        const vorlo::Handle note = NewNote();
        // Noon on 1 January 2026, a Thursday. The date matters only by being there, since the
        // routing is not read without it.
        const files::TimeValues when{0, 0, 12, 1, 1, 126, 5};
        ASSERT_EQ(files::VorloSetItemTime(note, "LastRevisionDate", when), 0);
        ASSERT_EQ(files::VorloSetItemUInt(note, "VXRecipientCount", static_cast<uint32_t>(count)), 0);
        files::DocInfoImportGroupware(doc, Pushed(note));
        const files::MailAddressList& list = files::DocInfoOf(doc)->routing.recipients;
        EXPECT_EQ(list.count, count);
        if (count > 0) {
            ASSERT_NE(list.entries, nullptr);
            EXPECT_STREQ(list.entries[0].address, "r1@example.org") << "the entries held stay";
            EXPECT_EQ(list.entries[count - 1].address, count > 1 ? nullptr : list.entries[0].address);
        } else {
            EXPECT_EQ(list.entries, nullptr);
        }
    }
}

// The document's macros: "Report" and "VXUpdate"; what is queued is recorded.
class RecordingMacros : public app::MacroServices {
public:
    // Returning false past the last index ends a search through the macros. VXUpdate has index 1,
    // the number the test expects to see queued.
    bool MacListEntry(DocumentRecord*, int index, std::string* name, int* key, uint16_t* flags) override {
        static const char* const names[] = {"Report", "VXUpdate"};
        if (index < 0 || index > 1) return false;
        *name = names[index];
        *key = 0;
        *flags = 0;
        return true;
    }
    // The two ways of queuing are recorded apart, so a test can tell a run the user asked for from
    // code the document starts itself.
    void MacQueueRun(DocumentRecord*, int macro, void*) override { asked.push_back(macro); }
    void MacQueueDocumentCode(DocumentRecord*, int macro) override { documentCode.push_back(macro); }
    std::vector<int> asked, documentCode;
};

TEST_F(GroupwareExchange, AnImportQueuesTheUpdateMacroAsTheDocumentsOwnCode) {
    RecordingMacros macros;
    // The services are copied, changed in one member and put back before the checks, because the
    // recorder is a local object that must not stay installed after the test.
    const app::Neighbours previous = app::Neighbour();
    app::Neighbours n = previous;
    n.macros = &macros;
    app::InstallNeighbours(n);
    DocumentRecord* doc = MakeDocument();
    files::DocInfoImportGroupware(doc, Pushed(NewNote()));
    // This block is too short to be taken, so the single entry expected below comes from the first
    // import.
    files::DocInfoImportGroupware(doc, Pushed(NewNote(), 10));
    app::InstallNeighbours(previous);
    // Queued after a taken block only, and under the gate of code the user did not ask for.
    EXPECT_EQ(macros.documentCode, (std::vector<int>{1}));
    EXPECT_TRUE(macros.asked.empty());
}

// The document-exchange side as the script host gives it: one served item
// whose exchange block names the client's flow entries.
class ServedItem : public app::ScriptHostServices {
public:
    // The host hands itself out as the item, which lets the next call recognise it. Other
    // documents and items get null.
    void* ServerItemOf(DocumentRecord* document) override { return document == served ? this : nullptr; }
    HGLOBAL ServerItemExchangeBlock(void* item) override { return item == this ? block : nullptr; }
    DocumentRecord* served = nullptr;
    HGLOBAL block = nullptr;
};

TEST_F(GroupwareExchange, TheChosenFlowEntryIsHandedOverOnce) {
    setenv("VELLOMAR_DISPLAY", "headless", 1);
    platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
    DocumentRecord* doc = MakeDocument();
    doc->flags |= 0x1000;
    // Two flow entries in the client's memory, valued 0x1111 and 0x2222.
    vorlo::Handle entries = 0;
    // A header of 6 bytes and two entries of 138 bytes make 282 in all, so the entries start at
    // offsets 6 and 144. Each begins with its four-byte value.
    ASSERT_EQ(vorlo::Entry<vorlo::MemAllocFn>(t_, vorlo::kSlotMemAlloc)(0, 6 + 2 * 138, &entries), 0);
    auto* list = static_cast<uint8_t*>(vorlo::Entry<vorlo::MemLockFn>(t_, vorlo::kSlotMemLock)(entries));
    bytes::Put32(list + 6, 0x1111);
    bytes::Put32(list + 6 + 138, 0x2222);
    vorlo::Entry<vorlo::MemUnlockFn>(t_, vorlo::kSlotMemUnlock)(entries);
    ServedItem host;
    host.served = doc;
    host.block = Pushed(0);
    auto* head = static_cast<uint8_t*>(GlobalLock(host.block));
    // The exchange block gives the number of entries at 316 and the client's memory handle for
    // them at 318.
    bytes::Put16(head + 316, 2);
    bytes::Put32(head + 318, entries);
    GlobalUnlock(host.block);
    const app::Neighbours previous = app::Neighbour();
    app::Neighbours n = previous;
    n.script = &host;
    app::InstallNeighbours(n);

    HWND view = CreateWindowExA(0, "STATIC", "view", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HWND chooser = CreateWindowExA(0, "STATIC", "chooser", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(view && chooser);
    app::CurrentView().window = view;
    // The choice is found in two steps: a property of the current view names the chooser window,
    // and a property of the chooser holds the chosen index.
    SetPropA(view, files::kFlowWindowProperty, chooser);
    // The index itself is stored as the property's handle value, so index 0 is a null handle and
    // looks like a property that was never set.
    auto choose = [&](uintptr_t index) { SetPropA(chooser, files::kFlowProperty, reinterpret_cast<HANDLE>(index)); };
    auto valueOf = [](HGLOBAL block) {
        const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
        const uint32_t v = bytes::Get32(p);
        GlobalUnlock(block);
        return v;
    };

    // The index counts from 0, so 1 picks the second entry and the value 0x2222.
    choose(1);
    HGLOBAL flow = files::DocInfoFlowData(doc);
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(GlobalSize(flow), 20u);
    EXPECT_EQ(valueOf(flow), 0x2222u);
    GlobalFree(flow);
    EXPECT_EQ(GetPropA(chooser, files::kFlowProperty), nullptr) << "the choice is handed over once";
    EXPECT_EQ(files::DocInfoFlowData(doc), nullptr);
    choose(2);  // as many as the entries: none
    EXPECT_EQ(files::DocInfoFlowData(doc), nullptr);
    // An index out of range is not consumed; the property is removed only when an entry is handed
    // over.
    EXPECT_NE(GetPropA(chooser, files::kFlowProperty), nullptr);
    choose(0);  // the first entry cannot be told from no choice
    EXPECT_EQ(files::DocInfoFlowData(doc), nullptr);

    // The view, the windows and the installed host are local to this test, so all references to
    // them are cleared before it ends. The client's memory is freed while the client is still
    // bound.
    app::CurrentView().window = nullptr;
    RemovePropA(view, files::kFlowWindowProperty);
    RemovePropA(chooser, files::kFlowProperty);
    DestroyWindow(view);
    DestroyWindow(chooser);
    app::InstallNeighbours(previous);
    vorlo::Entry<vorlo::MemFreeFn>(t_, vorlo::kSlotMemFree)(entries);
    platform::ResetWindowManager();
}

}  // namespace
