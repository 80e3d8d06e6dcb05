// A view whose summary map runs over the orders' customers: sorting its
// found records again re-reads them as a summary stage, and every record
// keeps its customer's run (the totals and counts sqlite3 gives per
// customer) with the runs marked where the new order changes customer.
#include <cstdio>
#include <map>

#include "found_sets_fixture.h"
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
    // Per customer: the total of the amounts and the number of orders.
    static std::map<int, std::pair<double, int>> SqliteTotals() {
        std::map<int, std::pair<double, int>> totals;
        FILE* p = popen(("cd " + folder_ + " && sqlite3 rows.db \"SELECT CUSTNO, SUM(AMOUNT), COUNT(*) FROM orders "
                                           "GROUP BY CUSTNO\"")
                            .c_str(),
                        "r");
        if (!p) return totals;
        int customer = 0, count = 0;
        double total = 0;
        while (std::fscanf(p, "%d|%lf|%d", &customer, &total, &count) == 3) totals[customer] = {total, count};
        pclose(p);
        return totals;
    }
    summaries::OffsetArray Array() {
        return foundsets::FoundSetOffsetArray(foundsets::FoundSetEntryOf(state_->foundSet, kOrdersTable));
    }
    static constexpr uint32_t kTotal = 1, kCount = 2;
};

TEST_F(SummaryStage, ASortOfTheFoundRecordsKeepsEachRecordInItsRun) {
    const auto totals = SqliteTotals();
    ASSERT_EQ(totals.size(), 40u);
    ExpressionList* sort = SortOn({{"CUSTNO", true}, {"ORDNO", true}});
    ASSERT_EQ(foundsets::FindRunForView(0, sort, 0, nullptr), 0);
    exprDelS(sort);

    // The map: runs of one customer, with the total of their amounts and
    // their count, accumulated over the found set in its order.
    state_->summaryMaps = new SummaryMaps;
    SummaryMaps* maps = state_->summaryMaps;
    SummaryGroup group;
    group.kind = kGroupBreak;
    group.table = kOrdersTable;
    group.breakField = Id(kOrdersTable, "CUSTNO");
    const uint16_t number = SumGroupAdd(maps, group, kPlacedTrailing);
    SummaryMap* map = SumMapBuild(maps, number, {{kTotal, 0, 0, 0, kSumTotal}, {kCount, 0, 0, 0, kSumFoundCount}}, 1);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(foundsets::ViewOpenFoundSet(), 0);
    ASSERT_NE(foundsets::FoundSetEntryOf(state_->foundSet, kOrdersTable)->recordCache, nullptr);
    uint32_t k = 0;
    for (int ok = rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveFirst); ok == 1;
         ok = rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveNext)) {
        const double customer = Value("CUSTNO"), amount = Value("AMOUNT");
        const BreakValue v{reinterpret_cast<const uint8_t*>(&customer), sizeof customer, false, false};
        ASSERT_EQ(SumAccumulate(map, *SumGroupAt(maps, number), Array(), ++k, v, {&amount, &amount}), 0);
    }
    SumFinish(map, *SumGroupAt(maps, number), Array());
    ASSERT_EQ(k, static_cast<uint32_t>(kOrders));

    const struct {
        const char* name;
        std::initializer_list<std::pair<const char*, bool>> sort;
        const char* order;
    } cases[] = {
        {"customers descending: whole runs", {{"CUSTNO", false}, {"ORDNO", false}}, "CUSTNO DESC, ORDNO DESC"},
        {"order numbers: runs split", {{"ORDNO", true}}, "ORDNO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sort = SortOn(c.sort);
        ASSERT_EQ(foundsets::FindRunForView(finds::kCurrentFind, sort, 0, nullptr), 0);
        exprDelS(sort);
        const std::vector<int> want = SqliteOrdered(std::string("SELECT ORDNO FROM orders ORDER BY ") + c.order);
        const std::vector<int> customers =
            SqliteOrdered(std::string("SELECT CUSTNO FROM orders ORDER BY ") + c.order);
        ASSERT_EQ(Walk(), want);
        const OffsetArray a = Array();
        const uint32_t columns = *a.stride / 4u;
        for (uint32_t n = 1; n <= want.size(); ++n) {
            const int customer = customers[n - 1];
            double total = 0, count = 0;
            ASSERT_EQ(SumItemResult(*map, *SumGroupAt(maps, number), a, kTotal, n, &total), 1) << n;
            ASSERT_EQ(SumItemResult(*map, *SumGroupAt(maps, number), a, kCount, n, &count), 1) << n;
            EXPECT_NEAR(total, totals.at(customer).first, 1e-6) << n;
            EXPECT_EQ(count, totals.at(customer).second) << n;
            const uint32_t cell = (*a.cells)[(n - 1) * columns + SumGroupAt(maps, number)->offsetSlot];
            EXPECT_EQ((cell & kFirstOfGroup) != 0, n == 1 || customers[n - 2] != customer) << n;
            EXPECT_EQ((cell & kLastOfGroup) != 0, n == want.size() || customers[n] != customer) << n;
        }
    }
    EXPECT_TRUE(reported_.empty());
}

}  // namespace
}  // namespace findtest
