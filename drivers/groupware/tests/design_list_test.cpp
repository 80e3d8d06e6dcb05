// The design list read from the client stand-in: forms, views and shared
// fields with their hidden flags, refreshes that keep what did not change,
// field definitions from "$Body" (shared fields included), damaged bodies and
// the names of index views.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "byte_order.h"
#include "design_list.h"
#include "driver_fixture.h"
#include "value_codec.h"
#include "vorlo_builder.h"

namespace {

using namespace lqvorlo;
using namespace vorlo;

// A field description record (type 0xFF8A) with the given flags and formulas.
std::vector<uint8_t> FieldBody(const std::string& name, uint16_t flags, uint16_t type,
                               const std::string& defaultFormula = "", uint8_t selector = 0) {
    // The fixed part is 32 bytes, followed by the default formula and then the name, each without
    // an end byte. For "Name" with the three-character formula "x" in quotes, offset 18 holds 3,
    // offset 26 holds 4, the name starts at 35 and the body is 39 bytes long.
    std::vector<uint8_t> body(32, 0);  // after the 4-byte record header
    bytes::Put16(body.data(), flags);
    bytes::Put16(body.data() + 2, type);
    body[13] = selector;
    bytes::Put16(body.data() + 18, static_cast<uint32_t>(defaultFormula.size()));
    bytes::Put16(body.data() + 26, static_cast<uint32_t>(name.size()));
    body.insert(body.end(), defaultFormula.begin(), defaultFormula.end());
    body.insert(body.end(), name.begin(), name.end());
    return body;
}

// Gives each test a new database and a connection that has only its database set. Tests write
// design documents with AddDesign, call RebuildDesignList to read them, and look at the outcome
// through Entries.
class DesignListTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        StartWithClient();
        // A fatal assertion in a called function ends only that function, so this stops SetUp from
        // going on without a client.
        if (HasFatalFailure()) return;
        table_ = Globals().procedures;
        ASSERT_NE(table_, nullptr);
        Builder b(table_);
        // The running number gives every test in the process its own database file.
        ASSERT_EQ(b.CreateDatabase(folder_ + "/design-" + std::to_string(++made_) + ".vkb", "Design", db_), 0);
        connection_.database = db_;
    }
    void TearDown() override {
        // Tests that work on a local list never fill the connection's, so this also runs with a
        // null list.
        FreeDesignList(connection_.designList);
        DriverTest::TearDown();
    }
    uint32_t AddDesign(uint16_t noteClass, const std::string& title, const std::vector<BuilderItem>& items = {}) {
        Builder b(table_);
        Handle doc = 0;
        // EXPECT is used because ASSERT macros need a function returning void, and this one
        // returns the id.
        EXPECT_EQ(Entry<DocCreateFn>(table_, kSlotDocCreate)(db_, &doc), 0);
        Entry<DocSetHeaderFn>(table_, kSlotDocSetHeader)(doc, kHeaderClass, &noteClass);
        // The title goes in before the caller's items, so a "$TITLE" among those items becomes a
        // second one behind it.
        b.AppendItem(doc, {"$TITLE", title});
        for (const BuilderItem& item : items) b.AppendItem(doc, item);
        EXPECT_EQ(Entry<DocSaveFn>(table_, kSlotDocSave)(doc, 0), 0);
        // The id is read between save and close: a new document has its id once saved, and the
        // handle is gone after the close.
        uint32_t id = 0;
        Entry<DocGetHeaderFn>(table_, kSlotDocGetHeader)(doc, kHeaderId, &id);
        Entry<DocCloseFn>(table_, kSlotDocClose)(doc);
        return id;
    }
    static Composite Body(const std::vector<std::vector<uint8_t>>& fields) {
        Composite c;
        for (const auto& f : fields) AppendCompositeRecord(c.records, 0xFF8A, f.data(), f.size());
        return c;
    }
    // The entries still belong to the list, so a new map is taken after each rebuild. Entries of
    // equal name would collapse into one, and indexing the map with an absent name yields a null
    // pointer.
    std::map<std::string, const VorloDesignEntry*> Entries() {
        std::map<std::string, const VorloDesignEntry*> m;
        for (size_t i = 0; i < DesignCount(connection_.designList); ++i) {
            const VorloDesignEntry* e = DesignEntryAt(connection_.designList, i);
            m[e->name] = e;
        }
        return m;
    }

    const ProcedureTable* table_ = nullptr;
    Handle db_ = 0;
    VorloConnection connection_{};
    static inline int made_ = 0;
};

// Nine designs go in and six come out. The view flagged G, the form with U among its flags and the
// view without a title are left out.
TEST_F(DesignListTest, ListsFormsViewsAndSharedFieldsWithTheirHiddenFlags) {
    const uint32_t form = AddDesign(kClassForm, "Contact");
    AddDesign(kClassView, "(Lookup)");
    AddDesign(kClassView, "contact");  // differs from the form only in case
    AddDesign(kClassDesign, "Address");
    AddDesign(kClassView, "Grouped", {{"$Flags", std::string("G")}});
    AddDesign(kClassForm, "Unlisted", {{"$Flags", std::string("xU")}});
    AddDesign(kClassForm, "Keeps G", {{"$Flags", std::string("G")}});  // G only hides views
    // Of two "$TITLE" items the first one counts, so "(Several" is listed and "ignored" is not.
    AddDesign(kClassForm, "(Several", {{"$TITLE", std::string("ignored")}});
    AddDesign(kClassView, "", {});
    ASSERT_EQ(RebuildDesignList(connection_, 0), 0);
    auto m = Entries();
    std::vector<std::string> names;
    for (auto& [name, e] : m) names.push_back(name);
    // The map sorts by byte value: the parenthesis comes before letters, and capitals before small
    // letters, which puts "contact" last.
    EXPECT_EQ(names, (std::vector<std::string>{"(Lookup)", "(Several", "Address", "Contact", "Keeps G", "contact"}));
    EXPECT_EQ(m["Contact"]->id, form);
    EXPECT_EQ(m["Contact"]->hidden, 0);
    EXPECT_EQ(m["(Lookup)"]->hidden, 1);
    EXPECT_EQ(m["Address"]->hidden, 1);
    EXPECT_NE(std::memcmp(m["Contact"]->modified, "\0\0\0\0\0\0\0\0", 8), 0);
    // Lookup is by exact case: both spellings are found as separate entries, while "CONTACT",
    // which nobody added, is not.
    EXPECT_EQ(DesignNumberByName(connection_.designList, "contact") >= 0, true);
    EXPECT_NE(DesignNumberByName(connection_.designList, "contact"),
              DesignNumberByName(connection_.designList, "Contact"));
    EXPECT_EQ(DesignNumberByName(connection_.designList, "CONTACT"), -1);
    // Four bytes are too few for any name listed here, so it does not matter which entry has
    // number 0. The length starts at 9 to show that a failure resets it to 0.
    char small[4];
    size_t length = 9;
    EXPECT_EQ(DesignName(connection_.designList, 0, small, sizeof small, length), -1);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(DesignEntryAt(connection_.designList, DesignCount(connection_.designList)), nullptr);
}

TEST_F(DesignListTest, TitleListsGiveTheirLastEntry) {
    AddDesign(kClassView, "x", {});
    Builder b(table_);
    // A hidden view with an alias: "(All" and "by date)" give "(by date)".
    const uint32_t id = AddDesign(kClassView, "placeholder");
    Handle doc = 0;
    ASSERT_EQ(Entry<DocOpenFn>(table_, kSlotDocOpen)(db_, id, 0, &doc), 0);
    // AddDesign has already written a plain title, and the first title counts, so it must go
    // before the list is appended.
    Entry<ItemDeleteFn>(table_, kSlotItemDelete)(doc, "$TITLE", 6);
    b.AppendItem(doc, {"$TITLE", TextList{{"(All", "by date)"}}});
    Entry<DocSaveFn>(table_, kSlotDocSave)(doc, 0);
    Entry<DocCloseFn>(table_, kSlotDocClose)(doc);
    ASSERT_EQ(RebuildDesignList(connection_, 0), 0);
    auto m = Entries();
    ASSERT_EQ(m.count("(by date)"), 1u);
    EXPECT_EQ(m["(by date)"]->hidden, 1);
}

// An entry is carried over by more than its name: "Replaced" is deleted and added again under the
// same name, gets a new id, and must not inherit the old document handle.
TEST_F(DesignListTest, RefreshKeepsTheDocumentOfAnUnchangedViewOnly) {
    AddDesign(kClassView, "Kept");
    const uint32_t replaced = AddDesign(kClassView, "Replaced");
    ASSERT_EQ(RebuildDesignList(connection_, 0), 0);
    ASSERT_EQ(OpenViewDocuments(*connection_.designList), 0);
    const uint32_t keptDoc = Entries()["Kept"]->openDocument;
    // Without this check the later comparison could pass with both handles 0.
    ASSERT_NE(keptDoc, 0u);
    ASSERT_EQ(Entry<DocDeleteFn>(table_, kSlotDocDelete)(db_, replaced, 0), 0);
    const uint32_t newId = AddDesign(kClassView, "Replaced");
    ASSERT_EQ(RebuildDesignList(connection_, 0), 0);
    auto m = Entries();
    EXPECT_EQ(m["Kept"]->openDocument, keptDoc);
    EXPECT_EQ(m["Replaced"]->openDocument, 0u);
    EXPECT_EQ(m["Replaced"]->id, newId);
}

// Six body records give four fields. "Hidden" drops out through flag 0x20, and "NotShared" because
// the design of that name is a view. "Street" carries 0x800 and is replaced by the definition in
// the shared field's body, where the record of the same name is chosen although "Other" comes
// first.
TEST_F(DesignListTest, FormFieldsComeFromTheBodyAndSharedFields) {
    AddDesign(kClassDesign, "Street",
              {{"$Body", Body({FieldBody("Other", 2, kTypeText), FieldBody("Street", 0x108, kTypeTextList)})}});
    AddDesign(kClassView, "NotShared");
    AddDesign(kClassForm, "Contact",
              {{"$Body", Body({FieldBody("Name", 2, kTypeText, "\"x\"", 2), FieldBody("Hidden", 0x20, kTypeText),
                               FieldBody("Street", 0x800, kTypeText), FieldBody("NotShared", 0x800, kTypeText),
                               FieldBody("Readers", 0x5, kTypeText), FieldBody("Who", 0, 1792)})}});
    AddDesign(kClassForm, "Empty");
    ASSERT_EQ(RebuildDesignList(connection_, 0), 0);
    ASSERT_EQ(ReadFormFields(connection_), 0);
    auto m = Entries();
    const auto& fields = m["Contact"]->fields;
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0].name, "Name");
    EXPECT_EQ(fields[0].flags, kDefinitionEditable);
    EXPECT_EQ(fields[0].defaultFormula, "\"x\"");
    EXPECT_EQ(fields[0].dateTimeSelector, 2);
    EXPECT_EQ(fields[1].name, "Street");  // the shared field's own definition
    EXPECT_EQ(fields[1].itemType, kTypeTextList);
    // The shared definition's 0x108 arrives as these two flags; nothing of the form's own 0x800
    // remains.
    EXPECT_EQ(fields[1].flags, kDefinitionFlag100 | kDefinitionFlag8);
    EXPECT_EQ(fields[2].flags, kDefinitionNames);
    EXPECT_EQ(fields[3].flags, kDefinitionNames);
    // A form without a body still counts as read, which tells it apart from one whose body could
    // not be read.
    EXPECT_TRUE(m["Empty"]->fieldsRead);
    EXPECT_TRUE(m["Empty"]->fields.empty());
}

TEST_F(DesignListTest, ABodyRecordWhoseLengthsPassItsEndLeavesThatFormWithoutFields) {
    std::vector<uint8_t> damaged = FieldBody("Name", 2, kTypeText);
    // Offset 26 is the name length: 400 is claimed where only the four bytes of "Name" follow the
    // fixed part.
    bytes::Put16(damaged.data() + 26, 400);
    AddDesign(kClassForm, "Broken", {{"$Body", Body({damaged})}});
    AddDesign(kClassForm, "Sound", {{"$Body", Body({FieldBody("Name", 2, kTypeText)})}});
    ASSERT_EQ(RebuildDesignList(connection_, 0), 0);
    // The damaged form makes the whole call report an error, yet reading goes on with the other
    // forms.
    EXPECT_EQ(ReadFormFields(connection_), kErrGeneral);
    EXPECT_FALSE(Entries()["Broken"]->fieldsRead);
    EXPECT_TRUE(Entries()["Sound"]->fieldsRead);  // read all the same
    EXPECT_EQ(Entries()["Sound"]->fields.size(), 1u);
}

TEST_F(DesignListTest, IndexViewNamesTakeTheSmallestFreeNumber) {
    VorloDesignList list;
    const uint8_t none[8] = {};
    char name[32];
    // Three unrelated views show that the number comes from the names taken and not from the
    // number of entries.
    for (const char* n : {"A", "B", "C"}) ASSERT_EQ(AddDesignEntry(list, n, 1, kClassView, none), 0);
    ASSERT_EQ(NewIndexViewName(list, name, sizeof name), 1);
    EXPECT_STREQ(name, "(Vellomar Index)");
    ASSERT_EQ(AddDesignEntry(list, "(Vellomar Index)", 2, kClassView, none), 0);
    ASSERT_EQ(AddDesignEntry(list, "(Vellomar Index2)", 3, kClassView, none), 0);
    // The plain name and number 2 are taken, so the gap at 1 is filled before 3 is considered.
    ASSERT_EQ(NewIndexViewName(list, name, sizeof name), 1);
    EXPECT_STREQ(name, "(Vellomar Index1)");
    // The name needs 18 bytes with its end byte, so a room of 10 fails.
    EXPECT_EQ(NewIndexViewName(list, name, 10), -1);
}

// The names share 200 characters and differ only in their last digits, so a shortened or prefix
// comparison would find the wrong entry. Each id is the loop number plus one and shows which entry
// was found.
TEST_F(DesignListTest, FullBlocksStartNewOnesAndEveryBlockIsSearched) {
    VorloDesignList list;
    const uint8_t none[8] = {};
    const std::string pad(200, 'x');
    for (int i = 0; i < 200; ++i) ASSERT_EQ(AddDesignEntry(list, pad + std::to_string(i), i + 1, kClassForm, none), 0);
    EXPECT_GT(list.blocks.size(), 1u);
    for (const VorloDesignBlock& b : list.blocks) EXPECT_LE(b.used, kDesignBlockSize);
    for (int i = 0; i < 200; ++i) {
        const int n = DesignNumberByName(&list, pad + std::to_string(i));
        ASSERT_GE(n, 0);
        EXPECT_EQ(DesignEntryAt(&list, static_cast<size_t>(n))->id, static_cast<uint32_t>(i + 1));
    }
    // This name had id 8. Adding it again replaces the id and leaves the count at 200, even with
    // the list spread over several blocks.
    ASSERT_EQ(AddDesignEntry(list, pad + "7", 999, kClassView, none), 0);  // updated in place
    EXPECT_EQ(DesignCount(&list), 200u);
    EXPECT_EQ(DesignEntryAt(&list, static_cast<size_t>(DesignNumberByName(&list, pad + "7")))->id, 999u);
}

}  // namespace
