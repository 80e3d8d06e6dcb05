// Indexes served by views and the searches through them, over a form of the
// client stand-in: views reused, saved or made in the temporary database,
// searches of each kind against the same documents filtered by the test,
// counts, relative moves and the limits of the slots.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "byte_order.h"
#include "design_list.h"
#include "document_cache.h"
#include "driver_fixture.h"
#include "index_views.h"
#include "item_values.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "shell_output.h"
#include "vorlo_builder.h"
#include "vorlo_records.h"
#include "vlmrexpr.h"
#include "vorlo_settings.h"

namespace {

using namespace lqvorlo;
using namespace vorlo;

struct Doc {
    std::string city;
    double amount;
};
const std::vector<Doc> kDocs = {{"Oslo", 5},   {"Bergen", 3}, {"oslo", 7},   {"Alta", 1},  {"Bergen", 9},
                                {"Tromso", 2}, {"Oslo", 4},   {"Drammen", 8}, {"Molde", 6}, {"Bodo", 10}};

// An engine key list of field parts, each ascending or not.
std::vector<uint8_t> KeyList(const std::vector<std::pair<uint32_t, bool>>& parts) {
    const size_t codesAt = 14 + 20 * parts.size();
    std::vector<uint8_t> list(codesAt + 10 * parts.size(), 0);
    bytes::Put32(list.data() + 10, static_cast<uint32_t>(parts.size()));
    for (size_t i = 0; i < parts.size(); ++i) {
        uint8_t* d = list.data() + 14 + 20 * i;
        const size_t code = codesAt + 10 * i;
        bytes::Put32(d, static_cast<uint32_t>(code));
        bytes::Put32(d + 16, parts[i].second ? 1 : 0);
        list[code] = 21;
        bytes::Put32(list.data() + code + 2, parts[i].first);  // table word 0
    }
    return list;
}

class IndexSearchTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        StartWithClient();
        path_ = folder_ + "/orders.vkb";
        std::filesystem::remove(path_);
        Builder b(Globals().procedures);
        Handle db = 0;
        uint32_t id = 0;
        ASSERT_EQ(b.CreateDatabase(path_, "Orders", db), 0);
        ASSERT_EQ(b.AddForm(db, "Order", {{"City", kTypeText}, {"Amount", kTypeNumber}}, id), 0);
        for (const Doc& d : kDocs) {
            ASSERT_EQ(b.AddDocument(db, "Order", {{"City", d.city}, {"Amount", d.amount}}, id), 0);
            ids_[id] = d;
        }
        b.CloseDatabase(db);
        char name[300], display[300];
        std::snprintf(name, sizeof name, "%s", path_.c_str());
        ASSERT_EQ(DBLogin(17, 0, 0, name, display, &c_, 0, 0), 0);
        ASSERT_EQ(OpenTable(c_, "Order", &t_, nullptr, 0), 0);
        city_ = Field("City");
        amount_ = Field("Amount");
    }
    void TearDown() override {
        if (t_) CloseTable(t_);
        if (c_) DBLogout(c_);
        WriteSettingNumber(kSettingNeverCreateViews, 0);
        DriverTest::TearDown();
    }
    uint32_t Field(const char* name) const { return FieldOf(t_, name); }
    uint32_t MakeIndex(const std::vector<std::pair<uint32_t, bool>>& parts, SlotWord kind, int expected = 0) {
        const std::vector<uint8_t> list = KeyList(parts);
        uint32_t number = 0;
        EXPECT_EQ(Index(t_, list.data(), &number, kind, 0), expected);
        return number;
    }
    std::vector<uint8_t> CityKey(const std::string& city) const {
        std::vector<uint8_t> key(FieldWidth(t_->head.fields[city_]) + 1, 0);
        std::memcpy(key.data() + 1, city.data(), city.size());
        return key;
    }
    // Ids and cities of a SearchIdx answer (id, then the key image).
    std::vector<std::pair<uint32_t, std::string>> Matches(uint32_t index, const std::vector<uint8_t>& key, int kind,
                                                          int* result = nullptr) {
        const uint32_t each = 4 + FieldWidth(t_->head.fields[city_]) + 1;
        std::vector<uint8_t> buffer(each * 100);
        int32_t count = 100;
        const int r = SearchIdx(t_, index, key.empty() ? nullptr : key.data(), kind, &count, buffer.data());
        if (result) *result = r;
        else EXPECT_EQ(r, 0);
        std::vector<std::pair<uint32_t, std::string>> out;
        for (int32_t i = 0; r == 0 && i < count; ++i) {
            const uint8_t* p = buffer.data() + each * i;
            out.push_back({bytes::Get32(p), (p[4] & 0x80) ? "" : std::string(reinterpret_cast<const char*>(p + 5))});
        }
        return out;
    }
    // A view "By city" of the orders (sorted by city), opened as a table.
    VorloTable* OpenCityView() {
        Builder b(Globals().procedures);
        uint32_t viewId = 0;
        VorloTable* view = nullptr;
        if (b.AddView(c_->database, "By city", "SELECT Form = \"Order\"",
                      {{"City", kTypeText, true}, {"Amount", kTypeNumber}}, viewId) != 0 ||
            RebuildDesignList(*c_, 0) != 0 || OpenTable(c_, "By city", &view, nullptr, 0) != 0)
            return nullptr;
        return view;
    }
    static std::vector<uint32_t> ImageIds(const std::vector<uint8_t>& space, int64_t count) {
        return RecordImageIds(space, count);
    }
    static std::vector<uint32_t> ReadAll(VorloTable* t, uint32_t index) { return ReadAllRecordIds(t, index); }
    std::string path_;
    std::map<uint32_t, Doc> ids_;
    VorloConnection* c_ = nullptr;
    VorloTable* t_ = nullptr;
    uint32_t city_ = 0, amount_ = 0;
};

int Caseless(const std::string& a, const std::string& b) {
    const int r = strcasecmp(a.c_str(), b.c_str());
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Whether a search of the kind for the key takes a document of that city.
bool KindTakes(int kind, const std::string& city, const char* key) {
    const int order = Caseless(city, key);
    switch (kind) {
        case 0: case 18: return order == 0;
        case 1: return order > 0;
        case 2: return order >= 0;
        case 3: return order < 0;
        case 4: return order <= 0;
        case 7: return strncasecmp(city.c_str(), key, std::strlen(key)) == 0;
        default: return true;
    }
}

struct SearchCase {
    int kind;
    const char* key;
};

TEST_F(IndexSearchTest, SearchesGiveWhatAFilteredScanGives) {
    const uint32_t index = MakeIndex({{city_, true}}, 1);
    ASSERT_NE(index, 0u);
    const SearchCase cases[] = {{0, "Oslo"}, {0, "Nowhere"}, {1, "Bergen"}, {2, "Bergen"},
                                {3, "Drammen"}, {4, "Drammen"}, {5, ""},     {7, "B"},
                                {7, "os"},   {18, "alta"},    {2, "Zzz"},    {3, "A"}};
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.key);
        std::set<uint32_t> expected;
        for (const auto& [id, d] : ids_)
            if (KindTakes(c.kind, d.city, c.key)) expected.insert(id);
        const auto found = Matches(index, c.kind == 5 ? std::vector<uint8_t>{} : CityKey(c.key), c.kind);
        std::set<uint32_t> got;
        for (size_t i = 0; i < found.size(); ++i) {
            got.insert(found[i].first);
            EXPECT_EQ(found[i].second, ids_[found[i].first].city);
            if (i) {
                EXPECT_LE(Caseless(found[i - 1].second, found[i].second), 0) << "view order";
            }
        }
        EXPECT_EQ(got, expected);
        EXPECT_EQ(found.size(), expected.size());
    }
    // Whole records through Search: the kind 0 answer as records.
    std::vector<uint8_t> records(64 * 1024);
    int32_t count = 10;
    const std::vector<uint8_t> oslo = CityKey("Oslo");
    ASSERT_EQ(Search(t_, index, oslo.data(), 0, &count, static_cast<SlotWord>(records.size()), records.data()), 0);
    EXPECT_EQ(count, 3);
    // SearchNext kind 0 after the first match gives the other two.
    std::vector<uint8_t> one(64 * 1024);
    count = 1;
    ASSERT_EQ(SearchIdx(t_, index, oslo.data(), 0, &count, one.data()), 0);
    ASSERT_EQ(count, 1);
    const uint32_t firstId = bytes::Get32(one.data());
    count = 10;
    ASSERT_EQ(SearchNextIdx(t_, index, oslo.data(), one.data() + 4, &firstId, 0, &count, one.data()), 0);
    EXPECT_EQ(count, 2);
}

TEST_F(IndexSearchTest, IndexesAreReusedSavedOrMadeInTheTemporaryDatabase) {
    const size_t designsBefore = DesignCount(c_->designList);
    const uint32_t a = MakeIndex({{city_, true}}, 1);
    EXPECT_EQ(MakeIndex({{city_, true}}, 1), a);  // same fields, same index
    EXPECT_EQ(DesignCount(c_->designList), designsBefore + 1);
    bool hidden = false;
    for (size_t i = 0; i < DesignCount(c_->designList); ++i)
        hidden |= DesignEntryAt(c_->designList, i)->name == "(Vellomar Index)";
    EXPECT_TRUE(hidden);
    EXPECT_EQ(c_->tempDatabase, 0u);

    // After the index is gone, the saved view serves the same keys: nothing new is saved.
    ASSERT_EQ(DeleteIndex(t_, a), 0);
    EXPECT_EQ(DeleteIndex(t_, a), kErrBadIndex);
    const uint32_t again = MakeIndex({{city_, true}}, 1);
    EXPECT_NE(again, 0u);
    EXPECT_EQ(DesignCount(c_->designList), designsBefore + 1);

    // No view fits and none may be made: the engine sorts by itself.
    EXPECT_EQ(MakeIndex({{amount_, true}}, 0, 1), 0u);
    // With NeverCreateViews a view that may be saved goes to the temporary database.
    WriteSettingNumber(kSettingNeverCreateViews, 1);
    const uint32_t byAmount = MakeIndex({{amount_, false}}, 1);
    EXPECT_NE(byAmount, 0u);
    EXPECT_NE(c_->tempDatabase, 0u);
    EXPECT_EQ(DesignCount(c_->designList), designsBefore + 1);
    const std::string tempPath = c_->tempDatabasePath;
    EXPECT_TRUE(std::filesystem::exists(tempPath));

    // GetIndexes marks one-field indexes only.
    const uint32_t pair = MakeIndex({{city_, true}, {amount_, true}}, 3);
    EXPECT_NE(pair, 0u);
    std::vector<uint8_t> marks(t_->head.fieldCount, 9);
    ASSERT_EQ(GetIndexes(t_, marks.data()), 0);
    for (uint32_t f = 0; f < t_->head.fieldCount; ++f)
        EXPECT_EQ(marks[f], f == city_ || f == amount_ ? 1 : 0) << f;
    ASSERT_EQ(DeleteIndex(t_, byAmount), 0);
    ASSERT_EQ(GetIndexes(t_, marks.data()), 0);
    EXPECT_EQ(marks[amount_], 0);
    EXPECT_EQ(marks[city_], 1);

    // A key part that is no single field of the table.
    std::vector<uint8_t> bad = KeyList({{city_, true}});
    bytes::Put32(bad.data() + 14 + 20 + 2, 0x7FFE0001);
    uint32_t number = 7;
    EXPECT_EQ(Index(t_, bad.data(), &number, 1, 0), kErrNotSupported);
    EXPECT_EQ(number, 0u);
    bad = KeyList({{999, true}});
    EXPECT_EQ(Index(t_, bad.data(), &number, 1, 0), kErrNotSupported);

    // The temporary database and its folder go at sign-out.
    ASSERT_EQ(CloseTable(t_), 0);
    t_ = nullptr;
    ASSERT_EQ(DBLogout(c_), 0);
    c_ = nullptr;
    EXPECT_FALSE(std::filesystem::exists(tempPath));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(tempPath).parent_path()));
}

TEST_F(IndexSearchTest, DescendingIndexesCountsAndRepeats) {
    const uint32_t down = MakeIndex({{city_, false}}, 3);
    ASSERT_NE(down, 0u);
    const std::vector<uint8_t> key = CityKey("Oslo");
    for (int kind : {0, 1, 2, 3, 4, 7}) {
        int r = 0;
        Matches(down, key, kind, &r);
        EXPECT_EQ(r, -1048) << kind;
    }
    const auto all = Matches(down, {}, 5);
    ASSERT_EQ(all.size(), kDocs.size());
    for (size_t i = 1; i < all.size(); ++i) EXPECT_GE(Caseless(all[i - 1].second, all[i].second), 0);
    const auto backwards = Matches(down, {}, 6);
    ASSERT_EQ(backwards.size(), kDocs.size());
    EXPECT_EQ(backwards.front().first, all.back().first);
    int r = 0;
    Matches(down, key, 20, &r);
    EXPECT_EQ(r, -1048);
    // Kind 16 on the descending slot: first prepared as kind 6 (all, backwards);
    // the next preparation fails, so it reads everything from the first and
    // the slot can no longer be counted.
    EXPECT_EQ(Matches(down, {}, 16).front().first, backwards.front().first);
    EXPECT_EQ(SlotAt(*t_, down).lastSearchKind, 6);
    const auto fallback = Matches(down, {}, 16);
    ASSERT_EQ(fallback.size(), kDocs.size());
    EXPECT_EQ(fallback.front().first, all.front().first);
    EXPECT_EQ(SlotAt(*t_, down).lastSearchKind, -1);
    // SearchNext kind 16 after that failed preparation reads on from the current record.
    {
        const uint32_t each = 4 + FieldWidth(t_->head.fields[city_]) + 1;
        std::vector<uint8_t> page(each * 100);
        int32_t n = 100;
        ASSERT_EQ(SearchNextIdx(t_, down, nullptr, nullptr, &all[3].first, 16, &n, page.data()), 0);
        ASSERT_EQ(n, static_cast<int32_t>(kDocs.size()) - 4);
        for (int32_t i = 0; i < n; ++i) EXPECT_EQ(bytes::Get32(page.data() + each * i), all[4 + i].first) << i;
    }
    int32_t uncounted = 0;
    EXPECT_EQ(SearchCount(t_, down, &uncounted, 1), 0);
    EXPECT_EQ(uncounted, -1);

    const uint32_t up = MakeIndex({{city_, true}}, 3);
    // SearchCount without the count flag: -1 and nothing read.
    int32_t count = 5;
    EXPECT_EQ(SearchCount(t_, up, &count, 0), 0);
    EXPECT_EQ(count, -1);
    // SearchNext kind 16 before any search of the slot.
    std::vector<uint8_t> buffer(64 * 1024);
    const uint32_t someId = ids_.begin()->first;
    count = 5;
    EXPECT_EQ(SearchNext(t_, up, nullptr, nullptr, &someId, 16, &count, static_cast<SlotWord>(buffer.size()),
                         buffer.data()),
              -1048);
    // Kind 16 on a slot without a simple search reads all, and the slot's kind becomes 5.
    const auto repeated = Matches(up, {}, 16);
    EXPECT_EQ(repeated.size(), kDocs.size());
    EXPECT_EQ(SlotAt(*t_, up).lastSearchKind, 5);
    count = 0;
    EXPECT_EQ(SearchCount(t_, up, &count, 1), 0);
    EXPECT_EQ(count, static_cast<int32_t>(kDocs.size()));
    EXPECT_EQ(SearchCount(t_, 0, &count, 1), kErrBadIndex);
    EXPECT_EQ(SearchCount(t_, 40, &count, 1), kErrBadIndex);

    // Relative moves: +5 from the last-but-two document moves 2; -3 from the first moves none.
    ASSERT_EQ(Matches(up, {}, 5).size(), kDocs.size());
    int32_t move = -2;
    ASSERT_EQ(RelativeMove(*t_, up, move), 0);
    EXPECT_EQ(move, -2);
    move = 5;
    ASSERT_EQ(RelativeMove(*t_, up, move), 0);
    EXPECT_EQ(move, 2);
    move = -(static_cast<int32_t>(kDocs.size()) - 1);
    ASSERT_EQ(RelativeMove(*t_, up, move), 0);
    EXPECT_EQ(move, -(static_cast<int32_t>(kDocs.size()) - 1));
    move = -3;
    ASSERT_EQ(RelativeMove(*t_, up, move), 0);
    EXPECT_EQ(move, 0);
}

// SearchCount over a slot whose last simple search is recorded (as a
// pushed-down search leaves it): each kind counts what a filtered scan finds.
TEST_F(IndexSearchTest, CountsFollowTheSlotsRecordedSearch) {
    const uint32_t index = MakeIndex({{city_, true}}, 3);
    ASSERT_NE(index, 0u);
    VorloIndexSlot& slot = SlotAt(*t_, index);
    const SearchCase cases[] = {{0, "Oslo"},  {0, "Nowhere"}, {1, "Bergen"}, {2, "Bergen"},
                                {3, "Drammen"}, {4, "Drammen"}, {5, "Molde"}, {6, "Molde"},
                                {7, "B"},     {2, "Zzz"},     {3, "A"},      {4, "Zzz"}};
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.key);
        int32_t expected = 0;
        for (const auto& [id, d] : ids_) expected += KindTakes(c.kind, d.city, c.key) ? 1 : 0;
        const std::vector<uint8_t> key = CityKey(c.key);
        FreeBlock(slot.searchValue);
        slot.searchValue = static_cast<uint8_t*>(AllocateBlock(key.size()));
        ASSERT_NE(slot.searchValue, nullptr);
        std::memcpy(slot.searchValue, key.data(), key.size());
        slot.searchValueLength = static_cast<uint16_t>(key.size());
        slot.lastSearchKind = c.kind;
        int32_t count = -7;
        ASSERT_EQ(SearchCount(t_, index, &count, 1), 0);
        EXPECT_EQ(count, expected);
    }
}

TEST_F(IndexSearchTest, TheFiftyFirstIndexFails) {
    uint32_t made = 0;
    for (int n = 1; made < 50; ++n) {
        std::vector<std::pair<uint32_t, bool>> parts;
        for (int k = 0; k < (n + 1) / 2 && k < 32; ++k) parts.push_back({k % 2 ? amount_ : city_, n % 2 == 1});
        if (MakeIndex(parts, 3) != 0) ++made;
    }
    EXPECT_EQ(t_->indexSlotCount, 50);
    const std::vector<uint8_t> list = KeyList({{amount_, true}, {amount_, false}});
    uint32_t number = 0;
    EXPECT_EQ(Index(t_, list.data(), &number, 3, 0), kErrTooManyIndexes);
}

std::string CityOf(const uint8_t* element) {
    return (element[0] & 0x80) ? "<null>" : std::string(reinterpret_cast<const char*>(element + 1));
}

TEST_F(IndexSearchTest, DistinctValueLists) {
    const uint32_t byCity = MakeIndex({{city_, true}}, 3);
    ASSERT_NE(byCity, 0u);
    const uint32_t width = FieldWidth(t_->head.fields[city_]) + 1;
    std::vector<uint8_t> out(width * 20);
    auto cities = [&](uint32_t n) {
        std::vector<std::string> v;
        for (uint32_t i = 0; i < n; ++i) v.push_back(CityOf(out.data() + width * i));
        return v;
    };
    // A complete list: every value once, in key order ("Oslo" and "oslo" are one value).
    uint32_t count = 20;
    ASSERT_EQ(List(t_, byCity, nullptr, &count, out.data()), 0);
    EXPECT_EQ(cities(count),
              (std::vector<std::string>{"Alta", "Bergen", "Bodo", "Drammen", "Molde", "Oslo", "Tromso"}));
    // Pages: the first two values in view order, then the next ones after the last.
    count = 2;
    ASSERT_EQ(List(t_, byCity, nullptr, &count, out.data()), 0);
    ASSERT_EQ(cities(count), (std::vector<std::string>{"Alta", "Bergen"}));
    const std::vector<uint8_t> bergen(out.begin() + width, out.begin() + 2 * width);
    count = 2;
    ASSERT_EQ(ListNext(t_, byCity, nullptr, bergen.data(), &count, out.data()), 0);
    EXPECT_EQ(cities(count), (std::vector<std::string>{"Bodo", "Drammen"}));

    // The data changed under the position: the last value is found again.
    count = 2;
    ASSERT_EQ(List(t_, byCity, nullptr, &count, out.data()), 0);
    Builder b(Globals().procedures);
    uint32_t id = 0;
    ASSERT_EQ(b.AddDocument(c_->database, "Order", {{"City", std::string("Aaa")}, {"Amount", 1.0}}, id), 0);
    ASSERT_EQ(b.AddDocument(c_->database, "Order", {{"Amount", 2.0}}, id), 0);  // no city: null
    ASSERT_EQ(ClientEntry<CollectionRefreshFn>(kSlotCollectionRefresh)(SlotAt(*t_, byCity).collection), 0);
    count = 3;
    ASSERT_EQ(ListNext(t_, byCity, nullptr, bergen.data(), &count, out.data()), 0);
    EXPECT_EQ(cities(count), (std::vector<std::string>{"Bodo", "Drammen", "Molde"}));
    // Nulls list first in a sorted list.
    count = 20;
    ASSERT_EQ(List(t_, byCity, nullptr, &count, out.data()), 0);
    ASSERT_EQ(count, 9u);
    EXPECT_EQ(CityOf(out.data()), "<null>");
    EXPECT_EQ(CityOf(out.data() + width), "Aaa");

    // A start key on the first of two key fields lists the second field's values under it.
    const uint32_t pair = MakeIndex({{city_, true}, {amount_, true}}, 3);
    ASSERT_NE(pair, 0u);
    const uint32_t keyLength = width + FieldWidth(t_->head.fields[amount_]) + 1;
    std::vector<uint8_t> start(keyLength, 0);
    std::memcpy(start.data() + 1, "Oslo", 4);
    std::vector<uint8_t> amounts(16 * 9);
    count = 10;
    ASSERT_EQ(List(t_, pair, start.data(), &count, amounts.data()), 0);
    ASSERT_EQ(count, 3u);
    std::vector<double> got;
    for (uint32_t i = 0; i < count; ++i) {
        double d;
        std::memcpy(&d, amounts.data() + 9 * i + 1, 8);
        got.push_back(d);
    }
    EXPECT_EQ(got, (std::vector<double>{4, 5, 7}));
    // A start key needs two key fields; a descending index lists nothing.
    count = 5;
    EXPECT_EQ(List(t_, byCity, start.data(), &count, out.data()), kErrNotSupported);
    const uint32_t down = MakeIndex({{city_, false}}, 3);
    EXPECT_EQ(List(t_, down, nullptr, &count, out.data()), kErrNotSupported);
    EXPECT_EQ(List(t_, 44, nullptr, &count, out.data()), kErrBadIndex);
}

// Views whose design is damaged are passed over when an index looks for a
// view to reuse: the index gets a view of its own.
TEST_F(IndexSearchTest, DamagedViewsAreNeverReused) {
    Builder b(Globals().procedures);
    const std::vector<ViewColumnDef> columns = {{"City", kTypeText, true}};
    auto addView = [&](const char* title, std::vector<uint8_t> format, std::vector<uint8_t> collation) {
        Handle doc = 0;
        ASSERT_EQ(ClientEntry<DocCreateFn>(kSlotDocCreate)(c_->database, &doc), 0);
        const uint16_t viewClass = kClassView;
        ClientEntry<DocSetHeaderFn>(kSlotDocSetHeader)(doc, kHeaderClass, &viewClass);
        b.AppendItem(doc, {"$TITLE", std::string(title)});
        const std::string selection = "SELECT Form = \"Order\"";
        auto append = ClientEntry<ItemAppendFn>(kSlotItemAppend);
        ASSERT_EQ(append(doc, 4, "$Formula", 8, kTypeFormula, selection.data(), static_cast<uint32_t>(selection.size())),
                  0);
        ASSERT_EQ(append(doc, 4, "$ViewFormat", 11, kTypeViewFormat, format.data(), static_cast<uint32_t>(format.size())),
                  0);
        ASSERT_EQ(append(doc, 4, "$Collation", 10, kTypeCollation, collation.data(),
                         static_cast<uint32_t>(collation.size())),
                  0);
        ASSERT_EQ(ClientEntry<DocSaveFn>(kSlotDocSave)(doc, 0), 0);
        ClientEntry<DocCloseFn>(kSlotDocClose)(doc);
    };
    std::vector<uint8_t> format = ViewFormat(columns), collation = Collation(columns);
    std::vector<uint8_t> tooManyColumns = format;
    bytes::Put16(tooManyColumns.data() + 2, 40);
    std::vector<uint8_t> namePastEnd = collation;
    bytes::Put16(namePastEnd.data() + 6 + 5, 400);
    addView("Broken format", tooManyColumns, collation);
    addView("Broken collation", format, namePastEnd);
    ASSERT_EQ(RebuildDesignList(*c_, 0), 0);
    const size_t before = DesignCount(c_->designList);
    ASSERT_NE(MakeIndex({{city_, true}}, 1), 0u);
    EXPECT_EQ(DesignCount(c_->designList), before + 1);  // a view of its own was saved
    // The same sound view is reused.
    addView("Sound", format, collation);
    ASSERT_EQ(RebuildDesignList(*c_, 0), 0);
    const size_t withSound = DesignCount(c_->designList);
    ASSERT_EQ(DeleteIndex(t_, 0), 0);
    ASSERT_NE(MakeIndex({{city_, true}}, 1), 0u);
    EXPECT_EQ(DesignCount(c_->designList), withSound);
}

// A view table's index takes the view's own selection; the view itself,
// which already sorts by the key, serves it and nothing is saved.
TEST_F(IndexSearchTest, AViewSortingByTheKeyServesItsOwnIndex) {
    VorloTable* view = OpenCityView();
    ASSERT_NE(view, nullptr);
    const size_t before = DesignCount(c_->designList);
    uint32_t cityField = 0;
    for (uint32_t f = 0; f < view->head.fieldCount; ++f)
        if (std::strcmp(view->head.fields[f].name, "City") == 0) cityField = f;
    ASSERT_NE(cityField, 0u);
    const std::vector<uint8_t> list = KeyList({{cityField, true}});
    uint32_t number = 0;
    ASSERT_EQ(Index(view, list.data(), &number, 1, 0), 0);
    ASSERT_NE(number, 0u);
    EXPECT_EQ(DesignCount(c_->designList), before);
    const uint32_t each = 4 + FieldWidth(view->head.fields[cityField]) + 1;
    std::vector<uint8_t> out(each * 20);
    int32_t count = 20;
    ASSERT_EQ(SearchIdx(view, number, nullptr, 5, &count, out.data()), 0);
    EXPECT_EQ(count, static_cast<int32_t>(kDocs.size()));
    ASSERT_EQ(CloseTable(view), 0);
}

// The record reads take an index: the documents in its view's order, both ways.
TEST_F(IndexSearchTest, RecordReadsFollowAnIndex) {
    const uint32_t index = MakeIndex({{amount_, true}}, 3);
    ASSERT_NE(index, 0u);
    std::vector<uint32_t> byAmount;
    for (const auto& [id, d] : ids_) byAmount.push_back(id);
    std::sort(byAmount.begin(), byAmount.end(), [&](uint32_t a, uint32_t b) { return ids_[a].amount < ids_[b].amount; });
    std::vector<uint8_t> space(64 * 1024);
    auto idsOf = [&](int32_t count) { return ImageIds(space, count); };
    int32_t count = 4;
    ASSERT_EQ(ReadFirst(&t_->head, index, &count, static_cast<SlotWord>(space.size()),
                        reinterpret_cast<RecordBuffer*>(space.data())),
              0);
    std::vector<uint32_t> read = idsOf(count);
    while (count > 0) {
        const uint32_t last = read.back();
        count = 4;
        ASSERT_EQ(ReadNext(&t_->head, index, nullptr, &last, &count, static_cast<SlotWord>(space.size()),
                           reinterpret_cast<RecordBuffer*>(space.data())),
                  0);
        for (uint32_t id : idsOf(count)) read.push_back(id);
    }
    EXPECT_EQ(read, byAmount);
    count = 2;
    ASSERT_EQ(ReadLast(&t_->head, index, &count, static_cast<SlotWord>(space.size()),
                       reinterpret_cast<RecordBuffer*>(space.data())),
              0);
    EXPECT_EQ(idsOf(count), (std::vector<uint32_t>{byAmount[9], byAmount[8]}));
    const uint32_t fifth = byAmount[4];
    count = 3;
    ASSERT_EQ(ReadPrev(&t_->head, index, nullptr, &fifth, &count, static_cast<SlotWord>(space.size()),
                       reinterpret_cast<RecordBuffer*>(space.data())),
              0);
    EXPECT_EQ(idsOf(count), (std::vector<uint32_t>{byAmount[3], byAmount[2], byAmount[1]}));
    count = 1;
    EXPECT_EQ(ReadFirst(&t_->head, 33, &count, static_cast<SlotWord>(space.size()),
                        reinterpret_cast<RecordBuffer*>(space.data())),
              kErrBadIndex);
}

// A relative read moves from a record by a distance and reads on from the
// document reached, in a form's id order, an index's order, a view's own
// order and a pushed-down set's; the distance comes back as the part of the
// move made.
TEST_F(IndexSearchTest, RelativeReadsMoveThenReadOn) {
    const uint32_t byAmount = MakeIndex({{amount_, true}}, 3);
    ASSERT_NE(byAmount, 0u);
    VorloTable* view = OpenCityView();
    ASSERT_NE(view, nullptr);
    uint32_t pushed = 0;  // a pushed-down set of the form's documents
    ASSERT_EQ(ExtCreate(t_, nullptr, &pushed, nullptr, nullptr), 0);
    struct Source {
        VorloTable* table;
        uint32_t index;
    } sources[] = {{t_, 0}, {t_, byAmount}, {view, 0}, {t_, pushed}};
    struct Case {
        size_t from;
        int32_t distance, moved;
        size_t landing;
    } cases[] = {{1, 5, 5, 6}, {7, 5, 2, 9}, {5, -3, -3, 2}, {2, -4, -2, 0}, {4, 0, 0, 4}, {9, 1, 0, 9}};
    std::vector<uint8_t> space(64 * 1024);
    for (const Source& src : sources) {
        const std::vector<uint32_t> order = ReadAll(src.table, src.index);
        ASSERT_EQ(order.size(), kDocs.size());
        if (src.index == pushed) {
            EXPECT_EQ(order, ReadAll(t_, 0));
        }
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << "index " << src.index << " from " << k.from << " by " << k.distance);
            int32_t distance = k.distance, count = 2;
            ASSERT_EQ(RelativeRead(&src.table->head, src.index, nullptr, &order[k.from], &distance, &count,
                                   static_cast<SlotWord>(space.size()), reinterpret_cast<RecordBuffer*>(space.data())),
                      0);
            EXPECT_EQ(distance, k.moved);
            std::vector<uint32_t> expected(order.begin() + k.landing,
                                           order.begin() + std::min(k.landing + 2, order.size()));
            EXPECT_EQ(ImageIds(space, count), expected);
        }
        // A record the table does not hold cannot be moved from.
        const uint32_t absent = 0x00FFFFFF;
        int32_t distance = 1, count = 1;
        EXPECT_EQ(RelativeRead(&src.table->head, src.index, nullptr, &absent, &distance, &count,
                               static_cast<SlotWord>(space.size()), reinterpret_cast<RecordBuffer*>(space.data())),
                  kErrGeneral);
        EXPECT_EQ(count, 0);
    }
    ASSERT_EQ(CloseTable(view), 0);
}

// Reading records by id: the listed documents in list order, a full buffer
// ending the call early, and the truncation prompt only when asked for.
TEST_F(IndexSearchTest, RecordsAreReadByTheirIds) {
    std::vector<uint32_t> all;
    for (const auto& [id, d] : ids_) all.push_back(id);
    const std::vector<uint32_t> wanted = {all[7], all[0], all[3], all[7]};
    std::vector<uint8_t> space(64 * 1024);
    auto read = [&](const std::vector<uint32_t>& ids, size_t room, SlotWord check, uint32_t& count) {
        count = static_cast<uint32_t>(ids.size());
        return ReadRecord(&t_->head, &count, ids.data(), static_cast<SlotWord>(room),
                          reinterpret_cast<RecordBuffer*>(space.data()), check);
    };
    uint32_t count = 0;
    ASSERT_EQ(read(wanted, space.size(), 1, count), 0);
    ASSERT_EQ(count, wanted.size());
    EXPECT_EQ(ImageIds(space, count), wanted);
    const uint32_t one = bytes::Get32(space.data());
    EXPECT_EQ(read(wanted, one + one / 2, 1, count), 0);  // room for one image only
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(read(wanted, 8, 1, count), kErrBufferSmall);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(read({}, space.size(), 1, count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_LT(read({all[0], 0x00FFFFFF}, space.size(), 1, count), 0);
    EXPECT_EQ(count, 1u);

    // With texts cut at 6 characters, "Drammen" is too long for its field.
    CloseTable(t_);
    t_ = nullptr;
    ASSERT_TRUE(WriteSettingNumber(kSettingTextFieldWidth, 6));
    ASSERT_EQ(OpenTable(c_, "Order", &t_, nullptr, 0), 0);
    WriteSettingNumber(kSettingTextFieldWidth, 254);
    uint32_t drammen = 0, oslo = 0;
    for (const auto& [id, d] : ids_) {
        if (d.city == "Drammen") drammen = id;
        if (d.city == "Oslo" && !oslo) oslo = id;
    }
    platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {platform::DialogStep::Press(IDNO)});
    EXPECT_EQ(read({oslo, drammen, oslo}, space.size(), 1, count), kErrCancelled);
    EXPECT_EQ(count, 1u);  // the image before the refusal stays
    platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {platform::DialogStep::Press(IDYES)});
    ASSERT_EQ(read({drammen, oslo}, space.size(), 1, count), 0);
    EXPECT_EQ(count, 2u);
    uint32_t offset = bytes::Get32(space.data() + 8 + 4 * city_);
    EXPECT_STREQ(reinterpret_cast<const char*>(space.data() + offset), "Dramme");
    platform::ClearDialogAnswers();
    ASSERT_EQ(read({drammen}, space.size(), 0, count), 0);  // no check: cut without asking
    EXPECT_EQ(count, 1u);
    offset = bytes::Get32(space.data() + 8 + 4 * city_);
    EXPECT_STREQ(reinterpret_cast<const char*>(space.data() + offset), "Dramme");
}

// The engine's field ids in the grouped-select tests: 100 + the field number.
int MapEngineField(uint32_t id, TableHandle**, uint32_t* field, void*) {
    if (id < 100) return -1;
    *field = id - 100;
    return 0;
}

// An engine summary list: a plain field reference for function 0, else a
// summary marker (a skipped block with the field, then the function).
std::vector<uint8_t> SummaryList(const std::vector<std::pair<uint32_t, int>>& parts) {
    const size_t codesAt = 14 + 20 * parts.size();
    std::vector<uint8_t> list(codesAt + 20 * parts.size(), 0);
    bytes::Put32(list.data() + 10, static_cast<uint32_t>(parts.size()));
    for (size_t i = 0; i < parts.size(); ++i) {
        uint8_t* code = list.data() + codesAt + 20 * i;
        bytes::Put32(list.data() + 14 + 20 * i, static_cast<uint32_t>(codesAt + 20 * i));
        if (parts[i].second) {
            code[0] = 22;
            bytes::Put16(code + 1, 8);
            code += 3;
        }
        code[0] = 21;
        bytes::Put32(code + 2, parts[i].first);
        if (parts[i].second) {
            code[8] = 15;
            bytes::Put16(code + 9, static_cast<uint16_t>(parts[i].second));
        }
    }
    return list;
}

// A grouped select's rows are the groups sqlite3 finds over the stored
// documents: one per city (caseless, as the view groups), or per city and
// amount, each with its first document's id; read whole or in pages.
TEST_F(IndexSearchTest, GroupedSelectRowsAreTheGroupsSqliteFinds) {
    const uint32_t cityWidth = FieldWidth(t_->head.fields[city_]) + 1;
    auto rowsOf = [&](uint32_t index, bool withAmount, int32_t page) {
        std::string text;
        const uint32_t each = 4 + cityWidth + (withAmount ? 9 : 0);
        std::vector<uint8_t> buffer(each * 100);
        int32_t count = page;
        int r = SearchIdx(t_, index, nullptr, 20, &count, buffer.data());
        for (;;) {
            EXPECT_EQ(r, 0);
            if (r != 0 || count == 0) break;
            for (int32_t i = 0; i < count; ++i) {
                const uint8_t* p = buffer.data() + each * i;
                std::string city(reinterpret_cast<const char*>(p + 5));
                for (char& c : city) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                text += city + "|";
                if (withAmount) {
                    double amount = 0;
                    std::memcpy(&amount, p + 4 + cityWidth + 1, 8);
                    text += std::to_string(static_cast<int>(amount)) + "|";
                }
                text += std::to_string(bytes::Get32(p)) + "\n";
            }
            const uint32_t last = bytes::Get32(buffer.data() + each * (count - 1));
            count = page;
            r = SearchNextIdx(t_, index, nullptr, nullptr, &last, 20, &count, buffer.data());
        }
        return text;
    };
    const std::string byForm = " FROM items c JOIN items f ON f.note = c.note AND f.name = 'Form' AND "
                               "CAST(f.value AS TEXT) = 'Order' ";
    const std::string cities = ShellOutput("sqlite3 '" + path_ + "' \"SELECT lower(CAST(c.value AS TEXT)), min(c.note)" +
                                     byForm + "WHERE c.name = 'City' GROUP BY 1 ORDER BY 1;\"");
    ASSERT_EQ(std::count(cities.begin(), cities.end(), '\n'), 7);  // Oslo and oslo are one group

    uint32_t set = 0;
    ASSERT_EQ(ExtCreate(t_, nullptr, &set, &MapEngineField, nullptr), 0);
    ASSERT_NE(set, 0u);
    const std::vector<uint8_t> byCity = KeyList({{100 + city_, true}});
    ASSERT_EQ(ExtAddGroupBy(t_, set, byCity.data(), &MapEngineField, nullptr), 0);
    EXPECT_EQ(rowsOf(set, false, 100), cities);
    EXPECT_EQ(rowsOf(set, false, 3), cities);  // in pages, each going on after the last row
    int32_t count = 5;
    EXPECT_EQ(SearchCount(t_, set, &count, 1), kErrNotSupported);

    uint32_t pairs = 0;
    ASSERT_EQ(ExtCreate(t_, nullptr, &pairs, &MapEngineField, nullptr), 0);
    const std::vector<uint8_t> byCityAmount = KeyList({{100 + city_, true}, {100 + amount_, false}});
    ASSERT_EQ(ExtAddGroupBy(t_, pairs, byCityAmount.data(), &MapEngineField, nullptr), 0);
    const std::string both =
        ShellOutput("sqlite3 '" + path_ + "' \"SELECT lower(CAST(c.value AS TEXT)), CAST(a.value AS TEXT), min(c.note)" +
              byForm + "JOIN items a ON a.note = c.note AND a.name = 'Amount' WHERE c.name = 'City' GROUP BY 1, 2;\"");
    // sqlite3 cannot read the stored doubles as numbers: the amounts come from
    // the test's own documents, in the order the select gives (city up,
    // amount down).
    std::vector<std::tuple<std::string, int, uint32_t>> expected;
    for (const auto& [id, d] : ids_) {
        std::string city = d.city;
        for (char& c : city) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        expected.emplace_back(city, static_cast<int>(d.amount), id);
    }
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
        if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) < std::get<0>(b);
        return std::get<1>(a) > std::get<1>(b);
    });
    std::string pairsText;
    for (const auto& [city, amount, id] : expected)
        pairsText += city + "|" + std::to_string(amount) + "|" + std::to_string(id) + "\n";
    EXPECT_EQ(std::count(both.begin(), both.end(), '\n'), static_cast<long>(expected.size()));
    EXPECT_EQ(rowsOf(pairs, true, 4), pairsText);

    // Summaries per city: sqlite3 counts the documents, the test's own data
    // gives the sums, least and greatest amounts (sqlite3 cannot read the
    // stored doubles as numbers).
    uint32_t sums = 0;
    ASSERT_EQ(ExtCreate(t_, nullptr, &sums, &MapEngineField, nullptr), 0);
    ASSERT_EQ(ExtAddGroupBy(t_, sums, byCity.data(), &MapEngineField, nullptr), 0);
    const std::vector<uint8_t> summaries =
        SummaryList({{city_, 0}, {city_, 62}, {amount_, 63}, {amount_, 64}, {amount_, 65}});
    ASSERT_EQ(ExtAddSummary(t_, sums, summaries.data(), 0, 0), 0);
    std::map<std::string, std::vector<double>> groups;
    for (const auto& [id, d] : ids_) {
        std::string city = d.city;
        for (char& c : city) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        groups[city].push_back(d.amount);
    }
    const std::string counted = ShellOutput("sqlite3 '" + path_ + "' \"SELECT lower(CAST(c.value AS TEXT)), count(*)" +
                                      byForm + "WHERE c.name = 'City' GROUP BY 1 ORDER BY 1;\"");
    std::string expectedSums, sqliteCounts;
    for (const auto& [city, amounts] : groups) {
        const double sum = std::accumulate(amounts.begin(), amounts.end(), 0.0);
        expectedSums += city + "|" + std::to_string(amounts.size()) + "|" + std::to_string(sum) + "|" +
                        std::to_string(*std::min_element(amounts.begin(), amounts.end())) + "|" +
                        std::to_string(*std::max_element(amounts.begin(), amounts.end())) + "\n";
    }
    const uint32_t each = 4 + cityWidth + 4 * 9;
    for (int32_t page : {100, 2}) {
        std::vector<uint8_t> rows(each * 100);
        std::string got, gotCounts;
        int32_t n = page;
        int r = SearchIdx(t_, sums, nullptr, 20, &n, rows.data());
        while (r == 0 && n > 0) {
            for (int32_t i = 0; i < n; ++i) {
                const uint8_t* p = rows.data() + each * i;
                std::string city(reinterpret_cast<const char*>(p + 5));
                for (char& c : city) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                double v[4];
                for (int k = 0; k < 4; ++k) {
                    EXPECT_EQ(p[4 + cityWidth + 9 * k], 0) << city << " summary " << k;
                    std::memcpy(&v[k], p + 4 + cityWidth + 9 * k + 1, 8);
                }
                got += city + "|" + std::to_string(static_cast<int>(v[0])) + "|" + std::to_string(v[1]) + "|" +
                       std::to_string(v[2]) + "|" + std::to_string(v[3]) + "\n";
                gotCounts += city + "|" + std::to_string(static_cast<int>(v[0])) + "\n";
            }
            const uint32_t last = bytes::Get32(rows.data() + each * (n - 1));
            n = page;
            r = SearchNextIdx(t_, sums, nullptr, nullptr, &last, 20, &n, rows.data());
        }
        EXPECT_EQ(r, 0);
        EXPECT_EQ(got, expectedSums) << "pages of " << page;
        EXPECT_EQ(gotCounts, counted) << "pages of " << page;
    }
    // The same summaries again find their view (with its totals) in the
    // temporary database: nothing new is made.
    const std::string views = "sqlite3 '" + std::string(c_->tempDatabasePath) +
                              "' \"SELECT count(*) FROM notes WHERE class = 8;\"";
    const std::string tempViews = ShellOutput(views);
    ASSERT_FALSE(tempViews.empty());
    uint32_t again = 0;
    ASSERT_EQ(ExtCreate(t_, nullptr, &again, &MapEngineField, nullptr), 0);
    ASSERT_EQ(ExtAddGroupBy(t_, again, byCity.data(), &MapEngineField, nullptr), 0);
    ASSERT_EQ(ExtAddSummary(t_, again, summaries.data(), 0, 0), 0);
    count = 1;
    std::vector<uint8_t> one(each);
    ASSERT_EQ(SearchIdx(t_, again, nullptr, 20, &count, one.data()), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ShellOutput(views), tempViews);

    // A sum needs numbers; a count takes any field.
    EXPECT_EQ(ExtAddSummary(t_, sums, SummaryList({{city_, 63}}).data(), 0, 0), kErrNotSupported);
    EXPECT_EQ(ExtAddSummary(t_, sums, SummaryList({{city_, 64}}).data(), 0, 0), kErrNotSupported);

    // Kind 20 needs a grouped select; the other pushed-down requests that are
    // not served say so.
    const uint32_t view = MakeIndex({{city_, true}}, 3);
    count = 5;
    std::vector<uint8_t> buffer(4096);
    EXPECT_EQ(SearchIdx(t_, view, nullptr, 20, &count, buffer.data()), -1048);
    uint32_t unused = 0;
    EXPECT_EQ(ExtCreate(t_, KeyList({{city_, true}}).data(), &unused, &MapEngineField, nullptr), kErrNotSupported);
    EXPECT_EQ(unused, 0u);
    uint32_t plain = 0;
    ASSERT_EQ(ExtCreate(t_, nullptr, &plain, &MapEngineField, nullptr), 0);
    const std::vector<uint8_t> unknown = KeyList({{city_, true}});  // no engine id the callback knows
    EXPECT_EQ(ExtAddGroupBy(t_, plain, unknown.data(), &MapEngineField, nullptr), kErrNotSupported);
    EXPECT_EQ(SearchIdx(t_, plain, nullptr, 20, &count, buffer.data()), -1048);
    // Counting searches the set; a set already searched no longer serves a
    // grouped select (the engine then groups by itself).
    ASSERT_EQ(SearchCount(t_, plain, &count, 1), 0);
    EXPECT_EQ(count, static_cast<int32_t>(kDocs.size()));
    ASSERT_EQ(ExtAddGroupBy(t_, plain, byCity.data(), &MapEngineField, nullptr), 0);
    count = 5;
    EXPECT_EQ(SearchIdx(t_, plain, nullptr, 20, &count, buffer.data()), 1);
    ASSERT_EQ(DeleteIndex(t_, set), 0);
    EXPECT_EQ(SearchIdx(t_, set, nullptr, 20, &count, buffer.data()), kErrBadIndex);
}

// A pushed-down set with a sort list comes back in its keys' order, counted,
// searched page by page and read as records: the cities in sqlite3's order
// of the same documents, each city's amounts as the sort asks.
TEST_F(IndexSearchTest, SortedSetsComeBackInTheirKeysOrder) {
    const std::string byForm = " FROM items c JOIN items f ON f.note = c.note AND f.name = 'Form' AND "
                               "CAST(f.value AS TEXT) = 'Order' WHERE c.name = 'City' ";
    auto lower = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    struct Case {
        bool cityUp, amountUp;
    } cases[] = {{true, false}, {false, true}, {true, true}, {false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cityUp ? "city up" : "city down") + (c.amountUp ? ", amount up" : ", amount down"));
        const std::vector<uint8_t> sort = KeyList({{100 + city_, c.cityUp}, {100 + amount_, c.amountUp}});
        uint32_t set = 0;
        ASSERT_EQ(ExtCreate(t_, sort.data(), &set, &MapEngineField, nullptr), 0);
        ASSERT_NE(set, 0u);
        int32_t count = 0;
        ASSERT_EQ(SearchCount(t_, set, &count, 1), 0);
        EXPECT_EQ(count, static_cast<int32_t>(kDocs.size()));

        // Kind 16 in pages of three, each going on after the last id read.
        const uint32_t each = 4 + SlotAt(*t_, set).keyLength;
        std::vector<uint8_t> page(each * 3);
        std::vector<uint32_t> searched;
        count = 3;
        int r = SearchIdx(t_, set, nullptr, 16, &count, page.data());
        while (r == 0 && count > 0) {
            for (int32_t i = 0; i < count; ++i) searched.push_back(bytes::Get32(page.data() + each * i));
            const uint32_t last = searched.back();
            count = 3;
            r = SearchNextIdx(t_, set, nullptr, nullptr, &last, 16, &count, page.data());
        }
        EXPECT_EQ(r, 0);

        const std::string order = c.cityUp ? "1" : "1 DESC";
        const std::string expectedCities = ShellOutput("sqlite3 '" + path_ + "' \"SELECT lower(CAST(c.value AS TEXT))" +
                                                 byForm + "ORDER BY " + order + ";\"");
        std::string gotCities;
        ASSERT_EQ(searched.size(), kDocs.size());
        for (size_t i = 0; i < searched.size(); ++i) {
            ASSERT_TRUE(ids_.count(searched[i])) << searched[i];
            gotCities += lower(ids_[searched[i]].city) + "\n";
            if (i > 0 && lower(ids_[searched[i]].city) == lower(ids_[searched[i - 1]].city)) {
                const double before = ids_[searched[i - 1]].amount, now = ids_[searched[i]].amount;
                EXPECT_TRUE(c.amountUp ? before <= now : before >= now) << before << " then " << now;
            }
        }
        EXPECT_EQ(gotCities, expectedCities);
        const std::set<uint32_t> distinct(searched.begin(), searched.end());
        EXPECT_EQ(distinct.size(), kDocs.size());
        // Kind 17 on the keyed set: key images only, the cities in the same order.
        {
            const uint32_t keyLength = SlotAt(*t_, set).keyLength;
            std::vector<uint8_t> keys(keyLength * 20, 0xEE);
            int32_t n = 20;
            ASSERT_EQ(SearchIdx(t_, set, nullptr, 17, &n, keys.data()), 0);
            ASSERT_EQ(n, static_cast<int32_t>(kDocs.size()));
            std::string keyCities;
            for (int32_t i = 0; i < n; ++i)
                keyCities += lower(reinterpret_cast<const char*>(keys.data() + keyLength * i + 1)) + "\n";
            EXPECT_EQ(keyCities, expectedCities);
            EXPECT_EQ(keys[keyLength * n], 0xEE) << "nothing past the last key image";
        }
        // Read as records through the slot: the same order, also when a
        // new set is read before anything searched or counted it.
        EXPECT_EQ(ReadAll(t_, set), searched);
        ASSERT_EQ(DeleteIndex(t_, set), 0);
        uint32_t unsearched = 0;
        ASSERT_EQ(ExtCreate(t_, sort.data(), &unsearched, &MapEngineField, nullptr), 0);
        EXPECT_EQ(ReadAll(t_, unsearched), searched);
        ASSERT_EQ(DeleteIndex(t_, unsearched), 0);
    }

    // The same sort again finds its view in the temporary database.
    const std::string views = "sqlite3 '" + std::string(c_->tempDatabasePath) +
                              "' \"SELECT count(*) FROM notes WHERE class = 8;\"";
    const std::string before = ShellOutput(views);
    const std::vector<uint8_t> again = KeyList({{100 + city_, true}, {100 + amount_, true}});
    uint32_t set = 0;
    ASSERT_EQ(ExtCreate(t_, again.data(), &set, &MapEngineField, nullptr), 0);
    int32_t count = 0;
    ASSERT_EQ(SearchCount(t_, set, &count, 1), 0);
    EXPECT_EQ(count, static_cast<int32_t>(kDocs.size()));
    EXPECT_EQ(ShellOutput(views), before);
    ASSERT_EQ(DeleteIndex(t_, set), 0);

    // A list field cannot be a sort key; nothing is left behind.
    Builder b(Globals().procedures);
    uint32_t id = 0;
    ASSERT_EQ(b.AddForm(c_->database, "Tagged", {{"Tags", kTypeTextList}}, id), 0);
    ASSERT_EQ(RebuildDesignList(*c_, 0), 0);
    VorloTable* tagged = nullptr;
    ASSERT_EQ(OpenTable(c_, "Tagged", &tagged, nullptr, 0), 0);
    uint32_t tags = 0;
    for (uint32_t i = 0; i < tagged->head.fieldCount; ++i)
        if (std::strcmp(tagged->head.fields[i].name, "Tags") == 0) tags = i;
    uint32_t refused = 7;
    EXPECT_EQ(ExtCreate(tagged, KeyList({{100 + tags, true}}).data(), &refused, &MapEngineField, nullptr),
              kErrListField);
    EXPECT_EQ(refused, 0u);
    EXPECT_EQ(tagged->indexSlotCount, 0u);
    CloseTable(tagged);
}

// A document with two texts longer than their fields asks once for each:
// Yes to both reads the record with both texts cut.
TEST_F(IndexSearchTest, EachTooLongTextIsAskedForOnce) {
    Builder b(Globals().procedures);
    uint32_t id = 0;
    ASSERT_EQ(b.AddForm(c_->database, "Pair", {{"First", kTypeText}, {"Second", kTypeText}}, id), 0);
    ASSERT_EQ(b.AddDocument(c_->database, "Pair", {{"First", std::string("abcdefgh")}, {"Second", std::string("ijklmnop")}},
                            id),
              0);
    ASSERT_EQ(RebuildDesignList(*c_, 0), 0);
    ASSERT_TRUE(WriteSettingNumber(kSettingTextFieldWidth, 4));
    VorloTable* pair = nullptr;
    ASSERT_EQ(OpenTable(c_, "Pair", &pair, nullptr, 0), 0);
    WriteSettingNumber(kSettingTextFieldWidth, 254);
    int asked = 0;
    platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {platform::DialogStep::Run([&](HWND box) {
                               // Yes twice; a third question is one too many.
                               PostMessageA(box, WM_COMMAND, ++asked <= 2 ? IDYES : IDNO, 0);
                           })});
    std::vector<uint8_t> space(4096);
    uint32_t count = 1;
    EXPECT_EQ(ReadRecord(&pair->head, &count, &id, static_cast<SlotWord>(space.size()),
                         reinterpret_cast<RecordBuffer*>(space.data()), 1),
              0);
    platform::ClearDialogAnswers();
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(count, 1u);
    for (uint32_t f = 0; f < pair->head.fieldCount; ++f) {
        const std::string name = pair->head.fields[f].name;
        if (name != "First" && name != "Second") continue;
        const uint32_t offset = bytes::Get32(space.data() + 8 + 4 * f);
        EXPECT_STREQ(reinterpret_cast<const char*>(space.data() + offset), name == "First" ? "abcd" : "ijkl");
    }
    ASSERT_EQ(CloseTable(pair), 0);
}

// One entry of a multi-value field, of the document named by its universal
// id: list entries by index, a single value at index 0 only, a missing item
// blank, and the errors for a field or document that is not there.
TEST_F(IndexSearchTest, ListEntriesAreReadOneByOne) {
    Builder b(Globals().procedures);
    uint32_t id = 0;
    ASSERT_EQ(b.AddForm(c_->database, "Tagged",
                        {{"Tags", kTypeTextList}, {"Label", kTypeText}, {"Score", kTypeNumber}, {"Note", kTypeText}}, id),
              0);
    ASSERT_EQ(b.AddDocument(c_->database, "Tagged",
                            {{"Tags", TextList{{"red", "green", "blue"}}}, {"Label", std::string("one")}, {"Score", 4.5}},
                            id),
              0);
    ASSERT_EQ(RebuildDesignList(*c_, 0), 0);
    VorloTable* tagged = nullptr;
    ASSERT_EQ(OpenTable(c_, "Tagged", &tagged, nullptr, 0), 0);
    auto fieldOf = [&](const char* name) {
        for (uint32_t f = 0; f < tagged->head.fieldCount; ++f)
            if (std::strcmp(tagged->head.fields[f].name, name) == 0) return f;
        ADD_FAILURE() << name;
        return 0u;
    };
    // The document's universal id as the key field gives it.
    std::vector<uint8_t> space(4096);
    int32_t count = 1;
    ASSERT_EQ(ReadFirst(&tagged->head, 0, &count, static_cast<SlotWord>(space.size()),
                        reinterpret_cast<RecordBuffer*>(space.data())),
              0);
    ASSERT_EQ(count, 1);
    const uint32_t keyField = fieldOf("VR_key_name");
    const std::string unid(reinterpret_cast<const char*>(space.data() + bytes::Get32(space.data() + 8 + 4 * keyField)));
    ASSERT_EQ(unid.size(), 32u);
    DropCachedDocument(*tagged);  // the first read opens the document by its universal id

    struct Case {
        const char* field;
        uint32_t index;
        const char* text;  // null: blank
    } cases[] = {{"Tags", 0, "red"},     {"Tags", 2, "blue"},  {"Tags", 3, nullptr}, {"Label", 0, "one"},
                 {"Label", 1, nullptr},  {"Note", 0, nullptr}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.field << " " << k.index);
        std::vector<uint8_t> value(300, 0x55);
        ASSERT_EQ(ReadRecGetListItem(tagged, unid.c_str(), fieldOf(k.field), k.index, value.data()), 0);
        if (!k.text) {
            EXPECT_EQ(value[0], kBlankValue);
        } else {
            EXPECT_EQ(value[0], 0);
            EXPECT_STREQ(reinterpret_cast<const char*>(value.data() + 1), k.text);
        }
    }
    uint8_t number[9] = {};
    ASSERT_EQ(ReadRecGetListItem(tagged, unid.c_str(), fieldOf("Score"), 0, number), 0);
    double score = 0;
    std::memcpy(&score, number + 1, 8);
    EXPECT_EQ(number[0], 0);
    EXPECT_EQ(score, 4.5);
    EXPECT_EQ(ReadRecGetListItem(tagged, unid.c_str(), 999, 0, number), kErrGeneral);
    EXPECT_EQ(ReadRecGetListItem(tagged, "not a universal id", fieldOf("Label"), 0, number), kErrBadArgument);
    ASSERT_EQ(CloseTable(tagged), 0);
}

}  // namespace

namespace {

// The field ids of pushed-down conditions: 100 + the field number, each a
// field of the table given as the callback's data.
int MapConditionField(uint32_t id, TableHandle** table, uint32_t* field, void* context) {
    if (id < 100 || id >= 0x10000) return -1;
    *table = static_cast<TableHandle*>(context);
    *field = id - 100;
    return 0;
}

// An engine condition list of `parts` parts, each the same byte code.
std::vector<uint8_t> ConditionList(const std::vector<uint8_t>& code, uint32_t parts = 1) {
    const size_t codesAt = 14 + 20 * parts;
    std::vector<uint8_t> list(codesAt + code.size() * parts, 0);
    bytes::Put32(list.data() + 10, parts);
    for (uint32_t i = 0; i < parts; ++i) {
        bytes::Put32(list.data() + 14 + 20 * i, static_cast<uint32_t>(codesAt + code.size() * i));
        bytes::Put32(list.data() + 14 + 20 * i + 12, static_cast<uint32_t>(code.size()));
        std::memcpy(list.data() + codesAt + code.size() * i, code.data(), code.size());
    }
    return list;
}

void AddFieldCode(std::vector<uint8_t>& code, uint8_t type, uint32_t id) {
    code.insert(code.end(), {21, type, 0, 0, 0, 0, 0, 0});
    bytes::Put32(code.data() + code.size() - 6, id);
}
void AddNumberCode(std::vector<uint8_t>& code, double v) {
    code.push_back(16);
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    code.insert(code.end(), p, p + 8);
}
void AddTextCode(std::vector<uint8_t>& code, const std::string& text) {
    code.push_back(17);
    code.push_back(static_cast<uint8_t>(text.size()));
    code.insert(code.end(), text.begin(), text.end());
    code.push_back(0);
}

}  // namespace

// A condition pushed down into a set selects in the groupware what the
// stored documents hold: the cities sqlite3 finds in the store, narrowed by
// the amounts the test wrote. Refused conditions leave the set as it was.
TEST_F(IndexSearchTest, PushedDownConditionsSelectWhatTheStoreHolds) {
    auto condition = [&](const std::string& city, double above, uint32_t cityId) {
        std::vector<uint8_t> code;
        AddFieldCode(code, 0, 100 + amount_);
        AddNumberCode(code, above);
        code.push_back(2);  // >
        AddFieldCode(code, 1, cityId);
        AddTextCode(code, city);
        code.push_back(8);  // =
        code.push_back(6);  // and
        code.push_back(0);
        return code;
    };
    auto pushed = [&](const std::vector<uint8_t>& list, int expected) {
        uint32_t set = 0;
        EXPECT_EQ(ExtCreate(t_, nullptr, &set, &MapConditionField, &t_->head), 0);
        EXPECT_EQ(ExtAddExpr(t_, set, list.data()), expected);
        std::vector<uint32_t> ids = ReadAll(t_, set);
        std::sort(ids.begin(), ids.end());
        DeleteIndex(t_, set);
        return ids;
    };
    const std::string oslo = ShellOutput("sqlite3 '" + path_ +
                                   "' \"SELECT note FROM items WHERE name = 'City' AND "
                                   "lower(CAST(value AS TEXT)) = 'oslo' ORDER BY note;\"");
    std::vector<uint32_t> expected;
    for (size_t at = 0; at < oslo.size();) {
        const size_t end = oslo.find('\n', at);
        const uint32_t id = static_cast<uint32_t>(std::stoul(oslo.substr(at, end - at)));
        if (ids_.at(id).amount > 4) expected.push_back(id);
        at = end == std::string::npos ? oslo.size() : end + 1;
    }
    ASSERT_EQ(expected.size(), 2u);  // Oslo 5 and oslo 7, not Oslo 4
    EXPECT_EQ(pushed(ConditionList(condition("oslo", 4, 100 + city_)), 0), expected);

    std::vector<uint32_t> all;
    for (const auto& [id, doc] : ids_) all.push_back(id);
    // A text that tries to close its quotes selects nothing rather than everything.
    EXPECT_EQ(pushed(ConditionList(condition("x\") | @True | @UpperCase(\"", -1, 100 + city_)), 0), std::vector<uint32_t>{});
    // Two parts are not taken; a calculated field is left to the engine.
    EXPECT_EQ(pushed(ConditionList(condition("oslo", 4, 100 + city_), 2), 1), all);
    EXPECT_EQ(pushed(ConditionList(condition("oslo", 4, 0x7FFD0001u)), -2003), all);

    // A set already searched takes no condition.
    uint32_t set = 0;
    ASSERT_EQ(ExtCreate(t_, nullptr, &set, &MapConditionField, &t_->head), 0);
    EXPECT_EQ(ReadAll(t_, set).size(), kDocs.size());
    EXPECT_EQ(ExtAddExpr(t_, set, ConditionList(condition("oslo", 4, 100 + city_)).data()), -1);
    EXPECT_EQ(ReadAll(t_, set).size(), kDocs.size());
    DeleteIndex(t_, set);
}

namespace {

// A category's own value of a totalled column is the sum of the column over
// its documents, as the view's totals give it; the total of all documents
// that closes the view is no row of the select.
TEST_F(IndexSearchTest, OwnValuesOfCategoriesAreTheirColumnTotals) {
    uint32_t set = 0;
    ASSERT_EQ(ExtCreate(t_, nullptr, &set, &MapEngineField, nullptr), 0);
    ASSERT_EQ(ExtAddGroupBy(t_, set, KeyList({{100 + city_, true}}).data(), &MapEngineField, nullptr), 0);
    ASSERT_EQ(ExtAddSummary(t_, set, SummaryList({{city_, 0}, {amount_, 61}, {amount_, 63}}).data(), 0, 0), 0);
    std::map<std::string, double> sums;
    for (const auto& [id, d] : ids_) {
        std::string city = d.city;
        for (char& c : city) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        sums[city] += d.amount;
    }
    const uint32_t cityWidth = FieldWidth(t_->head.fields[city_]) + 1;
    const uint32_t each = 4 + cityWidth + 2 * 9;
    std::vector<uint8_t> rows(each * 100);
    int32_t n = 100;
    ASSERT_EQ(SearchIdx(t_, set, nullptr, 20, &n, rows.data()), 0);
    std::map<std::string, double> own, summed;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* p = rows.data() + each * i;
        EXPECT_NE(bytes::Get32(p), 0u) << "a total row";
        std::string city(reinterpret_cast<const char*>(p + 5));
        for (char& c : city) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(p[4 + cityWidth], 0) << city << ": no own value";
        std::memcpy(&own[city], p + 4 + cityWidth + 1, 8);
        std::memcpy(&summed[city], p + 4 + cityWidth + 10, 8);
    }
    EXPECT_EQ(own, sums);
    EXPECT_EQ(summed, sums);
}

}  // namespace

namespace {

uint32_t g_summaryCity = 0, g_summaryAmount = 0;

// City and Amount as the engine's ids of the summary expressions.
int ResolveSummaryField(const char* qualifier, const char* name, uint32_t* id, uint32_t* type, uint32_t* length,
                        uint32_t* caseSensitive, void*) {
    if (qualifier) return 1;
    *caseSensitive = 0;
    if (std::strcmp(name, "Amount") == 0) {
        *id = 100 + g_summaryAmount, *type = 0, *length = 8;
        return 0;
    }
    if (std::strcmp(name, "City") == 0) {
        *id = 100 + g_summaryCity, *type = 1, *length = 20;
        return 0;
    }
    return 1;
}

// A summary list: the grouping field, then each text parsed by exprParse.
std::vector<uint8_t> ParsedSummaries(uint32_t groupField, const std::vector<std::string>& texts) {
    std::vector<std::vector<uint8_t>> codes;
    codes.push_back({21, 0, 0, 0, 0, 0, 0, 0, 0});
    std::memcpy(codes.back().data() + 2, &groupField, 4);
    for (const std::string& text : texts) {
        std::vector<uint8_t> code(4096);
        uint32_t length = static_cast<uint32_t>(code.size()), summary = 0, error = 0;
        EXPECT_EQ(exprParse(text.c_str(), &length, code.data(), &ResolveSummaryField, &summary, &error, nullptr), 0)
            << text;
        code.resize(length);
        codes.push_back(code);
    }
    std::vector<uint8_t> list(14 + 20 * codes.size(), 0);
    bytes::Put32(list.data() + 10, static_cast<uint32_t>(codes.size()));
    for (size_t i = 0; i < codes.size(); ++i) {
        bytes::Put32(list.data() + 14 + 20 * i, static_cast<uint32_t>(list.size()));
        bytes::Put32(list.data() + 14 + 20 * i + 12, static_cast<uint32_t>(codes[i].size()));
        list.insert(list.end(), codes[i].begin(), codes[i].end());
    }
    return list;
}

}  // namespace

// Summaries over expressions become columns "$Vlm<position>" of the grouped
// view, computed by the groupware from each document: per city the sum of
// twice the amount, the greatest amount less one and the count.
TEST_F(IndexSearchTest, SummariesOverExpressionsAreAddedViewColumns) {
    ASSERT_EQ(ExprInit(LoadLibraryA("QENGRSEN.DLL"), nullptr, nullptr, 0, "EN"), 0);
    g_summaryCity = city_;
    g_summaryAmount = amount_;
    uint32_t set = 0;
    ASSERT_EQ(ExtCreate(t_, nullptr, &set, &MapConditionField, &t_->head), 0);
    ASSERT_EQ(ExtAddGroupBy(t_, set, ::KeyList({{100 + city_, true}}).data(), &MapEngineField, nullptr), 0);
    ASSERT_EQ(ExtAddSummary(t_, set,
                            ParsedSummaries(city_, {"Sum(Amount * 2)", "Max(Amount - 1)", "Count(Amount + 1)"}).data(),
                            0, 0),
              0);
    std::map<std::string, std::vector<double>> groups;
    for (const auto& [id, d] : ids_) {
        std::string city = d.city;
        for (char& c : city) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        groups[city].push_back(d.amount);
    }
    std::string expected;
    for (const auto& [city, amounts] : groups)
        expected += city + "|" + std::to_string(2 * std::accumulate(amounts.begin(), amounts.end(), 0.0)) + "|" +
                    std::to_string(*std::max_element(amounts.begin(), amounts.end()) - 1) + "|" +
                    std::to_string(amounts.size()) + "\n";
    const uint32_t cityWidth = FieldWidth(t_->head.fields[city_]) + 1;
    const uint32_t each = 4 + cityWidth + 3 * 9;
    std::vector<uint8_t> rows(each * 100);
    int32_t n = 100;
    ASSERT_EQ(SearchIdx(t_, set, nullptr, 20, &n, rows.data()), 0);
    std::string got;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* p = rows.data() + each * i;
        std::string city(reinterpret_cast<const char*>(p + 5));
        for (char& c : city) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        double v[3];
        for (int k = 0; k < 3; ++k) std::memcpy(&v[k], p + 4 + cityWidth + 9 * k + 1, 8);
        got += city + "|" + std::to_string(v[0]) + "|" + std::to_string(v[1]) + "|" +
               std::to_string(static_cast<size_t>(v[2])) + "\n";
    }
    EXPECT_EQ(got, expected);
    // The view names its added columns by their key positions.
    const std::string columns = ShellOutput("sqlite3 '" + std::string(c_->tempDatabasePath) +
                                      "' \"SELECT count(*) FROM items WHERE name = '\\$ViewFormat' AND "
                                      "instr(CAST(value AS BLOB), CAST('\\$Vlm1' AS BLOB)) > 0;\"");
    EXPECT_NE(columns, "0\n");
    // A sum over a text expression is refused; a plain expression is stepped over.
    uint32_t other = 0;
    ASSERT_EQ(ExtCreate(t_, nullptr, &other, &MapConditionField, &t_->head), 0);
    ASSERT_EQ(ExtAddGroupBy(t_, other, ::KeyList({{100 + city_, true}}).data(), &MapEngineField, nullptr), 0);
    EXPECT_EQ(ExtAddSummary(t_, other, ParsedSummaries(city_, {"Amount * 2"}).data(), 0, 0), 0);
    EXPECT_EQ(SlotAt(*t_, other).keyFields[1], -1);
}

// A condition pushed down into a sorted set narrows what the set reads, in
// the set's order: only Oslo's amounts above 4, greatest first.
TEST_F(IndexSearchTest, ConditionsPushedIntoSortedSetsNarrowThem) {
    std::vector<uint8_t> code;
    AddFieldCode(code, 0, 100 + amount_);
    AddNumberCode(code, 4);
    code.push_back(2);  // >
    AddFieldCode(code, 1, 100 + city_);
    AddTextCode(code, "oslo");
    code.push_back(8);  // =
    code.push_back(6);  // and
    code.push_back(0);
    uint32_t set = 0;
    std::vector<uint8_t> byAmountDown = ::KeyList({{100 + amount_, false}});
    ASSERT_EQ(ExtCreate(t_, byAmountDown.data(), &set, &MapConditionField, &t_->head), 0);
    ASSERT_EQ(ExtAddExpr(t_, set, ConditionList(code).data()), 0);
    std::vector<double> amounts;
    for (uint32_t id : ReadAll(t_, set)) amounts.push_back(ids_.at(id).amount);
    EXPECT_EQ(amounts, (std::vector<double>{7, 5}));

    // Grouped after the condition: one city, two documents.
    uint32_t grouped = 0;
    ASSERT_EQ(ExtCreate(t_, nullptr, &grouped, &MapConditionField, &t_->head), 0);
    ASSERT_EQ(ExtAddExpr(t_, grouped, ConditionList(code).data()), 0);
    ASSERT_EQ(ExtAddGroupBy(t_, grouped, ::KeyList({{100 + city_, true}}).data(), &MapEngineField, nullptr), 0);
    ASSERT_EQ(ExtAddSummary(t_, grouped, SummaryList({{city_, 0}, {city_, 62}}).data(), 0, 0), 0);
    const uint32_t cityWidth = FieldWidth(t_->head.fields[city_]) + 1;
    std::vector<uint8_t> rows((4 + cityWidth + 9) * 20);
    int32_t n = 20;
    ASSERT_EQ(SearchIdx(t_, grouped, nullptr, 20, &n, rows.data()), 0);
    ASSERT_EQ(n, 1);
    double documents = 0;
    std::memcpy(&documents, rows.data() + 4 + cityWidth + 1, 8);
    EXPECT_EQ(documents, 2);
}

// The simple-condition recogniser over damaged or foreign byte code: the set
// keeps no simple search (kind -1) and never reads past the code's length;
// a whole simple condition records its kind and value image.
TEST_F(IndexSearchTest, SimpleConditionsOnlyFromWholeSimpleCode) {
    auto recorded = [&](const std::vector<uint8_t>& code, size_t cut = 0) {
        uint32_t set = 0;
        EXPECT_EQ(ExtCreate(t_, ::KeyList({{100 + amount_, true}}).data(), &set, &MapConditionField, &t_->head), 0);
        std::vector<uint8_t> list = ConditionList(code);
        bytes::Put32(list.data() + 14 + 12, static_cast<uint32_t>(code.size() - cut));
        ExtAddExpr(t_, set, list.data());
        const VorloIndexSlot& slot = SlotAt(*t_, set);
        std::vector<uint8_t> value;
        if (slot.searchValue) value.assign(slot.searchValue, slot.searchValue + slot.searchValueLength);
        const int kind = slot.lastSearchKind;
        DeleteIndex(t_, set);
        return std::make_pair(kind, value);
    };
    auto amountAbove = [&](double above, bool literalFirst = false) {
        std::vector<uint8_t> code;
        if (literalFirst) AddNumberCode(code, above);
        AddFieldCode(code, 0, 100 + amount_);
        if (!literalFirst) AddNumberCode(code, above);
        code.push_back(literalFirst ? 1 : 2);  // "4 < Amount" or "Amount > 4"
        code.push_back(0);
        return code;
    };
    std::vector<uint8_t> four(9, 0);
    const double value = 4;
    std::memcpy(four.data() + 1, &value, 8);
    EXPECT_EQ(recorded(amountAbove(4)), std::make_pair(1, four));
    EXPECT_EQ(recorded(amountAbove(4, true)), std::make_pair(1, four));
    EXPECT_EQ(recorded(amountAbove(4), 1).first, -1);  // no end inside the length
    EXPECT_EQ(recorded(amountAbove(4), 3).first, -1);  // the literal cut short
    std::vector<uint8_t> unknown = amountAbove(4);
    unknown.insert(unknown.end() - 1, 0x63);
    EXPECT_EQ(recorded(unknown).first, -1);
    std::vector<uint8_t> calculated = amountAbove(4);
    bytes::Put32(calculated.data() + 2, 0x7FFD0001u);
    EXPECT_EQ(recorded(calculated).first, -1);
    std::vector<uint8_t> joinedFirst = amountAbove(4);
    joinedFirst.insert(joinedFirst.begin(), 6);
    EXPECT_EQ(recorded(joinedFirst).first, -1);
    // A text literal whose length byte reaches past the code.
    std::vector<uint8_t> longText;
    AddFieldCode(longText, 0, 100 + amount_);
    longText.insert(longText.end(), {17, 200, '4', 0, 2, 0});
    EXPECT_EQ(recorded(longText).first, -1);
}

// Date and time fields: a literal compared with one becomes the day number
// or the hundredths the field's key images hold, read as the translated
// formula reads it, so the set counts at once what its formula selects.
// A literal that is no date leaves the set without a simple search.
TEST_F(IndexSearchTest, SimpleConditionsOnDatesAndTimes) {
    struct Trip {
        int month, day, hour, minute;
    };
    const Trip trips[] = {{3, 1, 8, 15}, {3, 5, 13, 30}, {3, 9, 17, 0}, {2, 28, 6, 45}, {3, 5, 9, 0}, {4, 2, 22, 10}};
    const std::string path = folder_ + "/trips.vkb";
    std::filesystem::remove(path);
    Builder b(Globals().procedures);
    Handle db = 0;
    uint32_t id = 0;
    ASSERT_EQ(b.CreateDatabase(path, "Trips", db), 0);
    ASSERT_EQ(b.AddForm(db, "Trip", {{"Due", kTypeTime, 2, "", "", "", 0}, {"At", kTypeTime, 2, "", "", "", 1}}, id), 0);
    std::map<uint32_t, Trip> stored;
    for (const Trip& trip : trips) {
        const uint64_t day = static_cast<uint32_t>(DayNumber(2024, trip.month, trip.day));
        const uint64_t time = static_cast<uint32_t>(TimeValue(trip.hour, trip.minute, 0, 0));
        ASSERT_EQ(b.AddDocument(db, "Trip", {{"Due", TimeStamp{day << 32 | kNoPart}}, {"At", TimeStamp{uint64_t{kNoPart} << 32 | time}}},
                                id),
                  0);
        stored[id] = trip;
    }
    b.CloseDatabase(db);
    char name[300], display[300];
    std::snprintf(name, sizeof name, "%s", path.c_str());
    VorloConnection* c = nullptr;
    ASSERT_EQ(DBLogin(17, 0, 0, name, display, &c, 0, 0), 0);
    VorloTable* t = nullptr;
    ASSERT_EQ(OpenTable(c, "Trip", &t, nullptr, 0), 0);
    const uint32_t due = FieldOf(t, "Due"), at = FieldOf(t, "At");
    ASSERT_EQ(t->head.fields[due].valueType, kFieldDate);
    ASSERT_EQ(t->head.fields[at].valueType, kFieldTime);

    struct Case {
        const char* label;
        uint32_t field;
        bool textLiteral;
        std::string text;
        double number;
        uint8_t op;  // byte code of the comparison
        int kind;
        uint32_t image;  // the day number or hundredths searched from
        bool (*wanted)(const Trip&);
    };
    const Case cases[] = {
        {"Due > '3/5/2024'", due, true, "3/5/2024", 0, 2, 1, static_cast<uint32_t>(DayNumber(2024, 3, 5)),
         [](const Trip& x) { return x.month * 100 + x.day > 305; }},
        {"Due = '03/05/2024'", due, true, "03/05/2024", 0, 8, 0, static_cast<uint32_t>(DayNumber(2024, 3, 5)),
         [](const Trip& x) { return x.month * 100 + x.day == 305; }},
        {"Due <= day number", due, false, "", static_cast<double>(DayNumber(2024, 3, 1)), 3, 4,
         static_cast<uint32_t>(DayNumber(2024, 3, 1)), [](const Trip& x) { return x.month * 100 + x.day <= 301; }},
        {"At < '1:30 PM'", at, true, "1:30 PM", 0, 1, 3, static_cast<uint32_t>(TimeValue(13, 30, 0, 0)),
         [](const Trip& x) { return x.hour * 100 + x.minute < 1330; }},
        {"At >= '17:00'", at, true, "17:00", 0, 4, 2, static_cast<uint32_t>(TimeValue(17, 0, 0, 0)),
         [](const Trip& x) { return x.hour * 100 + x.minute >= 1700; }},
        // No date or time of day: the formula alone narrows the set.
        {"Due > '13/45/2024'", due, true, "13/45/2024", 0, 2, -1, 0, nullptr},
        {"At > '10:75'", at, true, "10:75", 0, 2, -1, 0, nullptr},
        {"Due > -1", due, false, "", -1, 2, -1, 0, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        std::vector<uint8_t> code;
        AddFieldCode(code, k.field == due ? 2 : 3, 100 + k.field);  // the engine's date or time type
        if (k.textLiteral) AddTextCode(code, k.text);
        else AddNumberCode(code, k.number);
        code.push_back(k.op);
        code.push_back(0);
        uint32_t set = 0;
        ASSERT_EQ(ExtCreate(t, ::KeyList({{100 + k.field, true}}).data(), &set, &MapConditionField, &t->head), 0);
        // A date literal is translated into the set's formula; a bare number
        // is left to the engine, yet still names the day searched from.
        const int added = ExtAddExpr(t, set, ConditionList(code).data());
        if (k.kind >= 0) {
            EXPECT_EQ(added == 0, k.textLiteral);
        }
        const VorloIndexSlot& slot = SlotAt(*t, set);
        EXPECT_EQ(slot.lastSearchKind, k.kind);
        if (k.kind >= 0) {
            std::vector<uint8_t> image(FieldWidth(t->head.fields[k.field]) + 1, 0);
            bytes::Put32(image.data() + 1, k.image);
            ASSERT_NE(slot.searchValue, nullptr);
            EXPECT_EQ(std::vector<uint8_t>(slot.searchValue, slot.searchValue + slot.searchValueLength), image);
            std::vector<uint32_t> expected;
            for (const auto& [doc, trip] : stored)
                if (k.wanted(trip)) expected.push_back(doc);
            ASSERT_FALSE(expected.empty());
            int32_t count = -7;
            ASSERT_EQ(SearchCount(t, set, &count, 1), 0);
            EXPECT_EQ(count, static_cast<int32_t>(expected.size()));
            if (added == 0) {
                std::vector<uint32_t> read = ReadAll(t, set);
                std::sort(read.begin(), read.end());
                EXPECT_EQ(read, expected);
            }
        }
        DeleteIndex(t, set);
    }
    CloseTable(t);
    DBLogout(c);
}
