// Collections of views through the procedure table: view order, categories,
// positions and navigation, chunked reads, find by key, refresh and damaged
// view designs.
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "byte_order.h"
#include "client_fixture.h"

namespace {

using namespace vorlo;

// One entry as Read parses it from the returned buffer. A category row has kCategoryBit in its id
// and no "Name" value, so its name is the city in brackets, such as "[Lyon]", and its number stays
// empty. position.level counts from 0, so level 1 means that two numbers are filled.
struct Entry {
    uint32_t id;
    CollectionPosition position;
    std::string name;    // the "Name" column of the summary
    std::string number;  // the "$Vlm" column, when the view has one
};

// Gives each test a fresh database with one form and six documents, four of them with the form
// "Contact". The tests add a view, open it as a collection and go through it with Read, which
// moves the caller's position along. The expected texts depend on these rows, so a changed name,
// city or visit count changes the results of several tests.
class CollectionTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        Builder b(table_);
        // A new number for each test keeps its database apart from those of earlier tests in the
        // same process.
        const std::string path = Path("view-" + std::to_string(++made_) + ".vkb");
        ASSERT_EQ(b.CreateDatabase(path, "Views", db_), 0);
        uint32_t id = 0;
        ASSERT_EQ(b.AddForm(db_, "Contact", {{"Name", kTypeText}, {"City", kTypeText}, {"Visits", kTypeNumber}}, id),
                  0);
        struct Row {
            const char* form;
            const char* name;
            const char* city;
            double visits;
        };
        const Row rows[] = {{"Contact", "delta", "Porto", 4}, {"Contact", "Alpha", "Lyon", 1},
                            {"Other", "Aardvark", "Lyon", 9}, {"Contact", "charlie", "Porto", 3},
                            {"Contact", "Bravo", "Lyon", 2},  {"A\"B", "Quoted", "Gent", 0}};
        for (const Row& r : rows) {
            ASSERT_EQ(
                b.AddDocument(db_, r.form,
                              {{"Name", std::string(r.name)}, {"City", std::string(r.city)}, {"Visits", r.visits}}, id),
                0);
            // The tests look documents up by name, so the names must stay unique; a repeated one
            // would overwrite the earlier id.
            ids_[r.name] = id;
        }
    }
    void TearDown() override { Builder(table_).CloseDatabase(db_); }

    // This uses EXPECT because ASSERT returns without a value and so compiles only in void
    // functions. A failure is recorded and the test goes on with whatever id the call left. The
    // same holds for Open and Read.
    uint32_t AddView(const std::string& selection, const std::vector<ViewColumnDef>& columns) {
        uint32_t id = 0;
        EXPECT_EQ(Builder(table_).AddView(db_, "V", selection, columns, id), 0);
        return id;
    }
    Handle Open(uint32_t view) {
        Handle c = 0;
        EXPECT_EQ(
            E<CollectionOpenFn>(kSlotCollectionOpen)(db_, db_, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), 0);
        return c;
    }
    // One read: parses id, position and summary of each entry returned.
    std::vector<Entry> Read(Handle c, CollectionPosition& pos, uint16_t skipNav, uint32_t skip, uint16_t nav,
                            uint32_t count, uint16_t* signal = nullptr) {
        Handle buffer = 0;
        uint32_t returned = 0;
        uint16_t flags = 0;
        // pos goes in as the starting place and comes back changed, so successive calls continue
        // one another. The skip steps are taken first, in the direction of skipNav, and then up to
        // count entries are read with nav as the step between them. With skip 0 the entry at pos
        // itself is read first.
        EXPECT_EQ(E<ReadEntriesFn>(kSlotReadEntries)(c, &pos, skipNav, skip, nav, count,
                                                     kReadId | kReadPosition | kReadSummary, &buffer, nullptr, nullptr,
                                                     &returned, &flags),
                  0);
        if (signal) *signal = flags;
        std::vector<Entry> out;
        auto* p = static_cast<const uint8_t*>(E<MemLockFn>(kSlotMemLock)(buffer));
        for (uint32_t i = 0; i < returned; ++i) {
            Entry e{};
            // The flags asked for set the layout: id at 0, level at 4, numbers from 8, then the
            // summary. Asking for another part would shift these offsets. At level 1 the summary
            // starts at 8 + 4 * 2 = 16.
            e.id = bytes::Get32(p);
            e.position.level = bytes::Get16(p + 4);
            for (size_t l = 0; l <= e.position.level; ++l) e.position.numbers[l] = bytes::Get32(p + 8 + 4 * l);
            p += 8 + 4 * (e.position.level + 1u);
            const uint8_t* value = nullptr;
            uint16_t type = 0, length = 0;
            if (E<SummaryValueFn>(kSlotSummaryValue)(p, "Name", &value, &type, &length) == 0)
                e.name.assign(reinterpret_cast<const char*>(value), length);
            else if (E<SummaryValueFn>(kSlotSummaryValue)(p, "City", &value, &type, &length) == 0)
                e.name = "[" + std::string(reinterpret_cast<const char*>(value), length) + "]";
            if (E<SummaryValueFn>(kSlotSummaryValue)(p, "$Vlm", &value, &type, &length) == 0)
                e.number.assign(reinterpret_cast<const char*>(value), length);
            // A summary starts with its own total length, which leads to the next entry.
            p += bytes::Get16(p);
            out.push_back(e);
        }
        E<MemUnlockFn>(kSlotMemUnlock)(buffer);
        E<MemFreeFn>(kSlotMemFree)(buffer);
        return out;
    }
    static std::vector<std::string> Names(const std::vector<Entry>& entries) {
        std::vector<std::string> names;
        for (const Entry& e : entries) names.push_back(e.name);
        return names;
    }
    // The first top-level entry: the zeroed struct gives level 0, and numbers count from 1. Tests
    // go back to it before a fresh read because the previous read has moved pos.
    static CollectionPosition First() {
        CollectionPosition p{};
        p.numbers[0] = 1;
        return p;
    }

    Handle db_ = 0;
    std::map<std::string, uint32_t> ids_;
    // Static because the test framework builds a new fixture object for each test, which would
    // restart a plain member at 0.
    static inline int made_ = 0;
};

using Texts = std::vector<std::string>;

TEST_F(CollectionTest, SortedViewReadsSelectedDocumentsInOrderInChunks) {
    const Handle c = Open(AddView("SELECT Form = \"Contact\"", {{"Name", kTypeText, true}, {"City"}}));
    CollectionPosition pos = First();
    uint16_t signal = 0;
    auto chunk = Read(c, pos, kNavNext, 0, kNavNext, 2, &signal);
    EXPECT_EQ(Names(chunk), (Texts{"Alpha", "Bravo"}));  // without regard to case
    EXPECT_EQ(chunk[0].id, ids_["Alpha"]);
    EXPECT_EQ(signal, kSignalMore);
    EXPECT_EQ(pos.numbers[0], 2u);  // the position ends on the last entry returned
    // pos is on entry 2, which was already returned, so one skip step starts this chunk at entry
    // 3. Fewer than 10 entries remain, so the signal for more is gone.
    chunk = Read(c, pos, kNavNext, 1, kNavNext, 10, &signal);
    EXPECT_EQ(Names(chunk), (Texts{"charlie", "delta"}));
    EXPECT_EQ(signal, 0);
    // The last read ended on entry 4; the skip step goes back to 3, and reading stops at entry 1,
    // short of the 10 asked for.
    chunk = Read(c, pos, kNavPrevious, 1, kNavPrevious, 10);
    EXPECT_EQ(Names(chunk), (Texts{"charlie", "Bravo", "Alpha"}));
    // Past the end nothing is returned and the position stays.
    pos.numbers[0] = 4;
    EXPECT_TRUE(Read(c, pos, kNavNext, 1, kNavNext, 5).empty());
    EXPECT_EQ(pos.numbers[0], 4u);
    EXPECT_EQ(E<CollectionCloseFn>(kSlotCollectionClose)(c), 0);
    EXPECT_EQ(E<CollectionCloseFn>(kSlotCollectionClose)(c), kStatusBadHandle);
}

TEST_F(CollectionTest, DescendingNumbersAndSelectionOfAQuotedFormName) {
    Handle c = Open(AddView("SELECT @All", {{"Visits", kTypeNumber, true, true}, {"Name"}}));
    CollectionPosition pos = First();
    EXPECT_EQ(Names(Read(c, pos, 0, 0, kNavNext, 10)),
              (Texts{"Aardvark", "delta", "charlie", "Bravo", "Alpha", "Quoted"}));
    // Once C++ has taken its escapes away the formula holds "A\"B", and the formula's own escape
    // turns that into the form name A"B of the last row.
    c = Open(AddView("SELECT Form = \"A\\\"B\" | Form = \"Other\"", {{"Name", kTypeText, true}}));
    pos = First();
    EXPECT_EQ(Names(Read(c, pos, 0, 0, kNavNext, 10)), (Texts{"Aardvark", "Quoted"}));
}

// A column whose formula is not its own item shows the formula's value;
// @DocNumber is the entry's place in the view.
TEST_F(CollectionTest, ComputedColumnsShowTheirFormulasAtTheEntrysPlace) {
    // After name and type the flags are sorted, descending and category, and then comes the
    // formula. The documents have no "$Vlm" item, so its value can only come from the formula.
    const std::vector<ViewColumnDef> columns = {{"City", kTypeText, true, false, true},
                                                {"Name", kTypeText, true},
                                                {"$Vlm", kTypeText, false, false, false, "@DocNumber"}};
    Handle c = Open(AddView("SELECT Form = \"Contact\"", columns));
    CollectionPosition pos = First();
    auto all = Read(c, pos, 0, 0, kNavNext, 100);
    std::vector<std::string> numbers;
    for (const Entry& e : all) numbers.push_back(e.name + "=" + e.number);
    // Lyon is entry 1 and Porto entry 2, so charlie, the first name under Porto, gets 2.1.
    EXPECT_EQ(numbers, (Texts{"[Lyon]=", "Alpha=1.1", "Bravo=1.2", "[Porto]=", "charlie=2.1", "delta=2.2"}));
    c = Open(AddView("SELECT Form = \"Contact\"",
                     {{"Name", kTypeText, true, true}, {"$Vlm", kTypeText, false, false, false, "@UpperCase(City)"}}));
    pos = First();
    all = Read(c, pos, 0, 0, kNavNext, 2);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name + "=" + all[0].number, "delta=PORTO");
    EXPECT_EQ(all[1].name + "=" + all[1].number, "charlie=PORTO");
}

TEST_F(CollectionTest, CategoriesHoldTheirDocumentsOneLevelDown) {
    const Handle c =
        Open(AddView("SELECT Form = \"Contact\"", {{"City", kTypeText, true, false, true}, {"Name", kTypeText, true}}));
    CollectionPosition pos = First();
    const auto all = Read(c, pos, 0, 0, kNavNext, 100);
    EXPECT_EQ(Names(all), (Texts{"[Lyon]", "Alpha", "Bravo", "[Porto]", "charlie", "delta"}));
    EXPECT_NE(all[0].id & kCategoryBit, 0u);
    EXPECT_EQ(all[0].position.level, 0);
    EXPECT_EQ(all[4].position.level, 1);
    EXPECT_EQ(all[4].position.numbers[0], 2u);
    EXPECT_EQ(all[4].position.numbers[1], 1u);
    // Peers: the categories only.
    pos = First();
    EXPECT_EQ(Names(Read(c, pos, 0, 0, kNavNextPeer, 10)), (Texts{"[Lyon]", "[Porto]"}));
    // The last entry: last peer, then first child and its last peer.
    pos = First();
    // Each call goes on from where the last one left pos: from [Lyon] to its last peer [Porto],
    // down to charlie at 2.1, across to delta at 2.2. delta has no child, so the next read returns
    // nothing and pos stays on it, and its parent is [Porto] again.
    ASSERT_EQ(Read(c, pos, kNavLastPeer, 1, 0, 1).size(), 1u);
    ASSERT_EQ(Read(c, pos, kNavFirstChild, 1, 0, 1).size(), 1u);
    const auto last = Read(c, pos, kNavLastPeer, 1, 0, 1);
    EXPECT_EQ(Names(last), (Texts{"delta"}));
    EXPECT_TRUE(Read(c, pos, kNavFirstChild, 1, 0, 1).empty());
    EXPECT_EQ(Names(Read(c, pos, kNavParent, 1, 0, 1)), (Texts{"[Porto]"}));
}

// A response ("$REF" naming its parent) is shown one level below its parent,
// and only where the parent is shown.
TEST_F(CollectionTest, ResponsesFollowTheirParentsOneLevelDown) {
    Builder b(table_);
    uint32_t id = 0;
    // The parent must already be in ids_, since operator[] would add a missing name with id 0. The
    // lambda returns nothing, as ASSERT_EQ needs. Each response has the city Lyon, which matters
    // for the category view at the end of this test.
    auto respond = [&](const char* parent, const char* name, const char* form = "Contact") {
        ASSERT_EQ(b.AddResponse(db_, form, ids_[parent], {{"Name", std::string(name)}, {"City", std::string("Lyon")}}, id),
                  0);
        ids_[name] = id;
    };
    respond("Alpha", "zz re Alpha");
    respond("Alpha", "mm re Alpha");
    respond("mm re Alpha", "re re Alpha");
    respond("charlie", "re charlie");
    respond("Aardvark", "orphan");          // its parent is not selected
    respond("re charlie", "unselected", "Other");  // not selected itself
    respond("unselected", "below unselected");
    // A reference to no document.
    NoteRef nowhere{};
    nowhere.unid.fill(0xAB);
    // AddResponse takes the id of a parent, and there is none here, so the reference is stored as
    // an ordinary item.
    ASSERT_EQ(b.AddDocument(db_, "Contact", {{"Name", std::string("lost")}, {"$REF", nowhere}}, id), 0);
    const std::vector<ViewColumnDef> columns = {{"Name", kTypeText, true},
                                                {"$Vlm", kTypeText, false, false, false, "@DocNumber"}};
    Handle c = Open(AddView("SELECT Form = \"Contact\"", columns));
    CollectionPosition pos = First();
    auto all = Read(c, pos, 0, 0, kNavNext, 100);
    Texts numbers;
    for (const Entry& e : all) numbers.push_back(e.name + "=" + e.number + "@" + std::to_string(e.position.level));
    // Siblings are sorted by name, so "mm" comes before "zz" though it was added later. Of eleven
    // "Contact" documents eight are shown: "orphan", "below unselected" and "lost" have the right
    // form but no shown parent, and they do not move up to the top level instead.
    EXPECT_EQ(numbers, (Texts{"Alpha=1@0", "mm re Alpha=1.1@1", "re re Alpha=1.1.1@2", "zz re Alpha=1.2@1",
                              "Bravo=2@0", "charlie=3@0", "re charlie=3.1@1", "delta=4@0"}));
    EXPECT_EQ(all[2].id, ids_["re re Alpha"]);
    EXPECT_EQ(all[2].position.numbers[2], 1u);
    // Top-level peers skip the responses; a response's parent is its document.
    pos = First();
    EXPECT_EQ(Names(Read(c, pos, 0, 0, kNavNextPeer, 10)), (Texts{"Alpha", "Bravo", "charlie", "delta"}));
    pos = First();
    EXPECT_EQ(Names(Read(c, pos, kNavFirstChild, 1, kNavNextPeer, 10)), (Texts{"mm re Alpha", "zz re Alpha"}));
    // From 1.1.1 the skip step goes up to 1.1 and the next step to 1, which has no parent, so two
    // of the five entries asked for come back.
    pos = all[2].position;
    EXPECT_EQ(Names(Read(c, pos, kNavParent, 1, kNavParent, 5)), (Texts{"mm re Alpha", "Alpha"}));

    // Under categories a response stays with its parent, below the category's level.
    c = Open(AddView("SELECT Form = \"Contact\"",
                     {{"City", kTypeText, true, false, true}, {"Name", kTypeText, true}, columns[1]}));
    pos = First();
    all = Read(c, pos, 0, 0, kNavNext, 100);
    numbers.clear();
    for (const Entry& e : all) numbers.push_back(e.name + "=" + e.number);
    // "re charlie" has the city Lyon but is shown at 2.1.1 under [Porto], since it follows charlie
    // and its own city is not used. The category adds one number in front of each place: "re re
    // Alpha" goes from 1.1.1 to 1.1.1.1.
    EXPECT_EQ(numbers, (Texts{"[Lyon]=", "Alpha=1.1", "mm re Alpha=1.1.1", "re re Alpha=1.1.1.1", "zz re Alpha=1.1.2",
                              "Bravo=1.2", "[Porto]=", "charlie=2.1", "re charlie=2.1.1", "delta=2.2"}));
}

TEST_F(CollectionTest, FindByKeyGivesTheFirstMatchAndTheCount) {
    // City is a plain sorted column here, so there are no category rows. The order is Gent once,
    // Lyon three times, then Porto twice, with names sorted inside each city.
    const Handle c = Open(AddView("SELECT @All", {{"City", kTypeText, true}, {"Name", kTypeText, true}}));
    // Builds a key table with one value: the total size at 0, a count of 1 at 2, the value's
    // length at 6, then the value, which is a u16 type and the text. For "lyon" the total is 14
    // and the value's length 6. The calls below pass data() of a temporary, which works because a
    // temporary lives until the end of the full expression.
    auto key = [](const std::string& text) {
        std::vector<uint8_t> table(8);
        bytes::Put16(table.data(), static_cast<uint32_t>(8 + 2 + text.size()));
        bytes::Put16(table.data() + 2, 1);
        bytes::Put16(table.data() + 4, 0);
        bytes::Put16(table.data() + 6, static_cast<uint32_t>(2 + text.size()));
        table.push_back(kTypeText & 0xFF);
        table.push_back(kTypeText >> 8);
        table.insert(table.end(), text.begin(), text.end());
        return table;
    };
    auto find = E<CollectionFindFn>(kSlotCollectionFind);
    CollectionPosition pos{};
    uint32_t count = 0;
    // The lower-case key finds all three Lyon documents, and pos lands on Aardvark, the first of
    // them by name.
    ASSERT_EQ(find(c, key("lyon").data(), 0, &pos, &count), 0);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(Names(Read(c, pos, 0, 0, kNavNext, 1)), (Texts{"Aardvark"}));
    // With flag 1 the key may be just the start of the value, so "Po" finds both Porto entries.
    // With 0 the whole value has to match, and the same key is not found.
    ASSERT_EQ(find(c, key("Po").data(), 1, &pos, &count), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(find(c, key("Po").data(), 0, &pos, &count), kStatusKeyNotFound);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Names(Read(c, pos, 0, 0, kNavNext, 1)), (Texts{"charlie"}));  // the first entry after the key
    std::vector<uint8_t> damaged = key("Lyon");
    // The value now claims 200 bytes in a table of 14, so the length has to be checked against the
    // total.
    bytes::Put16(damaged.data() + 6, 200);
    EXPECT_EQ(find(c, damaged.data(), 0, &pos, &count), kStatusBadValue);
}

TEST_F(CollectionTest, RefreshSeesNewDocuments) {
    const Handle c = Open(AddView("SELECT Form = \"Contact\"", {{"Name", kTypeText, true}}));
    uint32_t id = 0;
    ASSERT_EQ(Builder(table_).AddDocument(db_, "Contact", {{"Name", std::string("Echo")}}, id), 0);
    CollectionPosition pos = First();
    // The open collection keeps the entries it had when it was opened, so the fifth document stays
    // out until the refresh.
    EXPECT_EQ(Read(c, pos, 0, 0, kNavNext, 10).size(), 4u);
    ASSERT_EQ(E<CollectionRefreshFn>(kSlotCollectionRefresh)(c), 0);
    pos = First();
    // Echo after delta shows that case is ignored: by byte value 'E' (69) would come before 'c'
    // (99).
    EXPECT_EQ(Names(Read(c, pos, 0, 0, kNavNext, 10)), (Texts{"Alpha", "Bravo", "charlie", "delta", "Echo"}));
}

TEST_F(CollectionTest, DesignCollectionListsFormsAndViewsWithClassAndTitle) {
    const uint32_t view = AddView("SELECT @All", {{"Name", kTypeText, true}});
    Handle c = 0;
    // kDesignCollection takes the place of a view's id. The six documents are not listed, just the
    // fixture's form and the view added above.
    ASSERT_EQ(E<CollectionOpenFn>(kSlotCollectionOpen)(db_, db_, kDesignCollection, 0, 0, &c, nullptr, nullptr, nullptr,
                                                       nullptr),
              0);
    CollectionPosition pos = First();
    Handle buffer = 0;
    uint32_t returned = 0;
    uint16_t signal = 0;
    ASSERT_EQ(E<ReadEntriesFn>(kSlotReadEntries)(c, &pos, 0, 0, kNavNext, 1000, kReadId | kReadClass | kReadSummary,
                                                 &buffer, nullptr, nullptr, &returned, &signal),
              0);
    ASSERT_EQ(returned, 2u);
    auto* p = static_cast<const uint8_t*>(E<MemLockFn>(kSlotMemLock)(buffer));
    std::vector<std::pair<uint16_t, std::string>> seen;
    for (uint32_t i = 0; i < returned; ++i) {
        // No position was asked for, so the class is at 4 and the summary at 6, unlike the layout
        // that Read parses.
        const uint16_t noteClass = bytes::Get16(p + 4);
        const uint8_t* value = nullptr;
        uint16_t type = 0, length = 0;
        EXPECT_EQ(E<SummaryValueFn>(kSlotSummaryValue)(p + 6, "$TITLE", &value, &type, &length), 0);
        seen.emplace_back(noteClass, std::string(reinterpret_cast<const char*>(value), length));
        EXPECT_EQ(E<SummaryValueFn>(kSlotSummaryValue)(p + 6, "$Modified", &value, &type, &length), 0);
        EXPECT_EQ(type, kTypeTime);
        if (i == 1) {
            EXPECT_EQ(bytes::Get32(p), view);
        }
        p += 6 + bytes::Get16(p + 6);
    }
    E<MemFreeFn>(kSlotMemFree)(buffer);
    EXPECT_EQ(seen, (std::vector<std::pair<uint16_t, std::string>>{{kClassForm, "Contact"}, {kClassView, "V"}}));
}

TEST_F(CollectionTest, DamagedDesignsAndFormulasAreRefused) {
    const std::vector<ViewColumnDef> columns = {{"Name", kTypeText, true}};
    struct Case {
        const char* what;
        std::vector<uint8_t> format, collation;
        std::string formula;
        Status expected;
    };
    // Each damaged item starts as a good one and is then changed in one place, so the refusal can
    // be put down to that change. The count of 40 and the lengths of 5000 and 300 are more than
    // the items have bytes for.
    std::vector<uint8_t> tooManyColumns = ViewFormat(columns);
    bytes::Put16(tooManyColumns.data() + 2, 40);
    std::vector<uint8_t> nameOverrun = ViewFormat(columns);
    bytes::Put16(nameOverrun.data() + 10 + 4, 5000);
    std::vector<uint8_t> shortCollation = Collation(columns);
    shortCollation.resize(8);
    std::vector<uint8_t> tinyTotal = Collation(columns);
    bytes::Put16(tinyTotal.data(), 2);  // a total below the header's own size
    std::vector<uint8_t> collationName = Collation(columns);
    bytes::Put16(collationName.data() + 6 + 5, 300);
    const Case cases[] = {
        {"column count past the item", tooManyColumns, Collation(columns), "SELECT @All", kStatusBadDesign},
        {"column name past the item", nameOverrun, Collation(columns), "SELECT @All", kStatusBadDesign},
        {"short collation", ViewFormat(columns), shortCollation, "SELECT @All", kStatusBadDesign},
        {"collation total below its header", ViewFormat(columns), tinyTotal, "SELECT @All", kStatusBadDesign},
        {"collation name past the item", ViewFormat(columns), collationName, "SELECT @All", kStatusBadDesign},
        {"unknown function", ViewFormat(columns), Collation(columns), "SELECT @Nonsense", kStatusBadFormula},
        {"open quote", ViewFormat(columns), Collation(columns), "SELECT Form = \"x", kStatusBadFormula},
    };
    for (const Case& k : cases) {
        // The view is written item by item so that damaged bytes can be stored. Saving succeeds,
        // and the refusal comes when the note is opened as a collection. The number after each
        // item name is the name's length, such as 11 for "$ViewFormat".
        Handle doc = 0;
        ASSERT_EQ(E<DocCreateFn>(kSlotDocCreate)(db_, &doc), 0);
        const uint16_t viewClass = kClassView;
        E<DocSetHeaderFn>(kSlotDocSetHeader)(doc, kHeaderClass, &viewClass);
        auto append = E<ItemAppendFn>(kSlotItemAppend);
        append(doc, 4, "$Formula", 8, kTypeFormula, k.formula.data(), static_cast<uint32_t>(k.formula.size()));
        append(doc, 4, "$ViewFormat", 11, kTypeViewFormat, k.format.data(), static_cast<uint32_t>(k.format.size()));
        append(doc, 4, "$Collation", 10, kTypeCollation, k.collation.data(), static_cast<uint32_t>(k.collation.size()));
        ASSERT_EQ(E<DocSaveFn>(kSlotDocSave)(doc, 0), 0);
        uint32_t id = 0;
        E<DocGetHeaderFn>(kSlotDocGetHeader)(doc, kHeaderId, &id);
        E<DocCloseFn>(kSlotDocClose)(doc);
        Handle c = 0;
        EXPECT_EQ(E<CollectionOpenFn>(kSlotCollectionOpen)(db_, db_, id, 0, 0, &c, nullptr, nullptr, nullptr, nullptr),
                  k.expected)
            << k.what;
    }
    Handle c = 0;
    EXPECT_EQ(
        E<CollectionOpenFn>(kSlotCollectionOpen)(db_, db_, ids_["Alpha"], 0, 0, &c, nullptr, nullptr, nullptr, nullptr),
        kStatusBadDesign);  // not a view
}

}  // namespace

namespace {

// Collection handles stay 16-bit, however many other handles were given out
// before (the driver keeps them in 16 bits, as the client's are).
TEST_F(CollectionTest, CollectionHandlesFitSixteenBits) {
    const uint32_t view = AddView("SELECT Form = \"Contact\"", {{"Name", kTypeText, true}});
    Handle doc = 0;
    // Each document is closed at once, so the handle numbers climb without many handles being open
    // together. 70,000 rounds go past 65,535, and the check after the loop confirms that they did
    // before the collection is opened.
    for (int i = 0; i < 70'000; ++i) {
        ASSERT_EQ(E<DocCreateFn>(kSlotDocCreate)(db_, &doc), 0);
        E<DocCloseFn>(kSlotDocClose)(doc);
    }
    EXPECT_GT(doc, 0xFFFFu);
    const Handle c = Open(view);
    EXPECT_NE(c, 0u);
    EXPECT_LE(c, 0xFFFFu);
    CollectionPosition pos = First();
    EXPECT_EQ(Read(c, pos, kNavNext, 0, kNavNext, 1).size(), 1u);
    EXPECT_EQ(E<CollectionCloseFn>(kSlotCollectionClose)(c), 0);
}

}  // namespace
