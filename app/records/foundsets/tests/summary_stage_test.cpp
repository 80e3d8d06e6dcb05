// A view whose summary map runs over the orders' items: sorting its found
// records again re-reads them as a summary stage, and every record keeps
// its item's run (the totals and counts sqlite3 gives per item) with the
// runs marked where the new order changes item.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "found_sets_fixture.h"
#include "sort_services.h"
#include "summary_caches.h"
#include "summary_map.h"

namespace findtest {
namespace {

using namespace summaries;

class SummaryStage : public FoundSets {
protected:
    double Value(const char* field) {
        const void* value = rows::RowFieldValue(row_, Id(kOrdersTable, field));
        double number = 0;
        if (value) std::memcpy(&number, value, sizeof number);
        return number;
    }
    std::string Item() {
        const auto* value = static_cast<const char*>(rows::RowFieldValue(row_, Id(kOrdersTable, "ITEM")));
        return value ? std::string(value, strnlen(value, 10)) : std::string();
    }
    // Per item: the total of the amounts and the number of orders.
    static std::map<std::string, std::pair<double, int>> SqliteTotals() {
        std::map<std::string, std::pair<double, int>> totals;
        for (const std::string& line : SqliteLines("SELECT ITEM, SUM(AMOUNT), COUNT(*) FROM orders GROUP BY ITEM")) {
            const size_t a = line.find('|'), b = line.rfind('|');
            if (a == std::string::npos || b == a) continue;
            totals[line.substr(0, a)] = {std::atof(line.substr(a + 1, b - a - 1).c_str()), std::atoi(line.c_str() + b + 1)};
        }
        return totals;
    }
    summaries::OffsetArray Array() {
        return foundsets::FoundSetOffsetArray(foundsets::FoundSetEntryOf(state_->foundSet, kOrdersTable));
    }
    static constexpr uint32_t kTotal = 1, kCount = 2;
};

TEST_F(SummaryStage, ASortOfTheFoundRecordsKeepsEachRecordInItsRun) {
    const auto totals = SqliteTotals();
    ASSERT_EQ(totals.size(), 5u);
    ExpressionList* sort = SortOn({{"ITEM", true}, {"ORDNO", true}});
    ASSERT_EQ(foundsets::FindRunForView(0, sort, 0, nullptr), 0);
    exprDelS(sort);

    // The map: runs of one item, with the total of their amounts and their
    // count, accumulated over the found set in its order.
    state_->summaryMaps = new SummaryMaps;
    SummaryMaps* maps = state_->summaryMaps;
    SummaryGroup group;
    group.kind = kGroupBreak;
    group.table = kOrdersTable;
    group.breakField = Id(kOrdersTable, "ITEM");
    group.caseFlag = kCaseSensitive;
    const uint16_t number = SumGroupAdd(maps, group, kPlacedTrailing);
    SummaryMap* map = SumMapBuild(maps, number, {{kTotal, 0, 0, 0, kSumTotal}, {kCount, 0, 0, 0, kSumFoundCount}}, 1);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(foundsets::ViewOpenFoundSet(), 0);
    ASSERT_NE(foundsets::FoundSetEntryOf(state_->foundSet, kOrdersTable)->recordCache, nullptr);
    uint32_t k = 0;
    for (int ok = rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveFirst); ok == 1;
         ok = rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveNext)) {
        const std::string item = Item();
        const double amount = Value("AMOUNT");
        const BreakValue v{reinterpret_cast<const uint8_t*>(item.data()), static_cast<uint32_t>(item.size()),
                           item.empty(), true};
        ASSERT_EQ(SumAccumulate(map, *SumGroupAt(maps, number), Array(), ++k, v, {&amount, &amount}), 0);
    }
    SumFinish(map, *SumGroupAt(maps, number), Array());
    ASSERT_EQ(k, static_cast<uint32_t>(kOrders));

    const struct {
        const char* name;
        std::initializer_list<std::pair<const char*, bool>> sort;
        const char* order;
    } cases[] = {
        {"items descending: whole runs", {{"ITEM", false}, {"ORDNO", false}}, "ITEM DESC, ORDNO DESC"},
        {"order numbers: runs split", {{"ORDNO", true}}, "ORDNO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sort = SortOn(c.sort);
        ASSERT_EQ(foundsets::FindRunForView(finds::kCurrentFind, sort, 0, nullptr), 0);
        exprDelS(sort);
        const std::vector<int> want = SqliteOrdered(std::string("SELECT ORDNO FROM orders ORDER BY ") + c.order);
        const std::vector<std::string> items = SqliteLines(std::string("SELECT ITEM FROM orders ORDER BY ") + c.order);
        ASSERT_EQ(Walk(), want);
        const OffsetArray a = Array();
        const uint32_t columns = *a.stride / 4u;
        for (uint32_t n = 1; n <= want.size(); ++n) {
            const std::string& item = items[n - 1];
            double total = 0, count = 0;
            ASSERT_EQ(SumItemResult(*map, *SumGroupAt(maps, number), a, kTotal, n, &total), 1) << n;
            ASSERT_EQ(SumItemResult(*map, *SumGroupAt(maps, number), a, kCount, n, &count), 1) << n;
            EXPECT_NEAR(total, totals.at(item).first, 1e-6) << n;
            EXPECT_EQ(count, totals.at(item).second) << n;
            const uint32_t cell = (*a.cells)[(n - 1) * columns + SumGroupAt(maps, number)->offsetSlot];
            EXPECT_EQ((cell & kFirstOfGroup) != 0, n == 1 || items[n - 2] != item) << n;
            EXPECT_EQ((cell & kLastOfGroup) != 0, n == want.size() || items[n] != item) << n;
        }
    }
    EXPECT_TRUE(reported_.empty());
}

// The view's summary order, as the views give it.
class SummaryOrderView : public sorts::SortServices {
public:
    const ExpressionList* keys = nullptr;
    bool CurrentView(sorts::SortView* out) override {
        if (!sorts::SortServices::CurrentView(out)) return false;
        out->summaryOrderKeys = keys;
        return true;
    }
};

// Opening a view shown in summary order runs its find in that order when
// its found set has none; a set made in an order of its own keeps it.
TEST_F(SummaryStage, AViewInSummaryOrderRunsItsFindInThatOrder) {
    SummaryOrderView order;
    order.keys = SortOn({{"ITEM", false}, {"ORDNO", true}});
    sorts::InstallServices(&order);
    const uint16_t find = TypeFind({{{kOrdersTable, "AMOUNT", ">500"}}});
    ASSERT_EQ(foundsets::FindRunForView(find, nullptr, 0, nullptr), 0);
    EXPECT_EQ(state_->foundSet->sort, nullptr);
    ASSERT_EQ(foundsets::ViewOpenFoundSet(), 0);
    EXPECT_EQ(Walk(), SqliteOrdered("SELECT ORDNO FROM orders WHERE AMOUNT > 500 ORDER BY ITEM DESC, ORDNO"));
    EXPECT_EQ(state_->foundSet->findIndex, find);

    ExpressionList* own = SortOn({{"AMOUNT", true}, {"ORDNO", true}});
    ASSERT_EQ(foundsets::FindRunForView(find, own, 0, nullptr), 0);
    exprDelS(own);
    ASSERT_EQ(foundsets::ViewOpenFoundSet(), 0);
    EXPECT_EQ(Walk(), SqliteOrdered("SELECT ORDNO FROM orders WHERE AMOUNT > 500 ORDER BY AMOUNT, ORDNO"));
    sorts::InstallServices(nullptr);
    exprDelS(const_cast<ExpressionList*>(order.keys));
    FindRelease(doc_, find);
    EXPECT_TRUE(reported_.empty());
}

}  // namespace
}  // namespace findtest
