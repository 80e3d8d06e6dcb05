// Summary maps over plain record values: runs of a break value, of every N
// records and of each record of a table, the offset arrays' cells with
// their first and last bits, and the items' results per run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "summary_map.h"

namespace summaries {
namespace {

// Records are fed one at a time through SumAccumulate, which writes one cell per record and group,
// and SumFinish ends the last run. The cells lie in one array shared by the groups of a table,
// each group having its own column, and hold a position in the map's value area together with the
// first and last bits. SumItemResult goes from a record's ordinal through its cell to the results
// of its run. Build must come before Texts, because adding a group widens the stride with which
// the cells are laid out.
class Maps : public ::testing::Test {
protected:
    void TearDown() override { std::free(cells_); }
    // Passes the addresses of pointer, size and stride, so that growth inside a call lands in the
    // fixture and is freed in TearDown.
    OffsetArray Array() { return OffsetArray{&cells_, &size_, &stride_}; }
    // Builds one group over table 1 and its map with the items.
    SummaryMap* Build(SummaryGroup g, const std::vector<SummaryItem>& items = {}) {
        g.table = 1;
        const uint16_t n = SumGroupAdd(&maps_, g, kPlacedTrailing);
        SummaryMap* map = SumMapBuild(&maps_, n, items, 1);
        stride_ = static_cast<uint16_t>(4 * maps_.columns[1]);
        return map;
    }
    // Group numbers count from 1; SumGroupAdd gives 0 for a refused group.
    const SummaryGroup& Group(const SummaryMap* map) { return *SumGroupAt(&maps_, map->group); }
    // Accumulates text break values, one record each, and finishes.
    void Texts(SummaryMap* map, const std::vector<std::string>& texts, const std::vector<double>& numbers = {}) {
        for (size_t k = 0; k < texts.size(); ++k) {
            // The value points into the caller's text, and an empty text counts as blank.
            BreakValue v{reinterpret_cast<const uint8_t*>(texts[k].data()), static_cast<uint32_t>(texts[k].size()),
                         texts[k].empty(), true};
            std::vector<const double*> values;
            // Each item gets the same number. Without one the list stays empty and the items see
            // blanks.
            if (k < numbers.size()) values.assign(map->items.size(), &numbers[k]);
            // Ordinals start at 1 on every call, so a second call on the same map writes over the
            // cells of the first records.
            ASSERT_EQ(SumAccumulate(map, Group(map), Array(), static_cast<uint32_t>(k + 1), v, values), 0);
        }
        // No later break closes the last run, so its last bit is set only here.
        SumFinish(map, Group(map), Array());
    }
    // "F" first of a run, "L" last, "FL" both, "-" neither, per record.
    std::string Bits(const SummaryMap* map, uint32_t records) {
        std::string out;
        const uint32_t columns = stride_ / 4u;
        for (uint32_t k = 1; k <= records; ++k) {
            // Cells lie record by record: with two columns, record 3 in slot 1 is cell 2 * 2 + 1 =
            // 5.
            const uint32_t cell = cells_[(k - 1) * columns + Group(map).offsetSlot];
            std::string one = std::string(cell & kFirstOfGroup ? "F" : "") + (cell & kLastOfGroup ? "L" : "");
            out += (one.empty() ? "-" : one) + (k < records ? " " : "");
        }
        return out;
    }

    SummaryMaps maps_;
    uint32_t* cells_ = nullptr;
    uint32_t size_ = 0;
    uint16_t stride_ = 4;
};

TEST_F(Maps, BandFlagsGiveTheGroupKinds) {
    const struct {
        uint16_t flags, kind;
    } cases[] = {{1, kGroupEveryN}, {2, kGroupBreak}, {4, kGroupRecords}, {0x41, kGroupEveryN}, {0, 0}, {3, 0}};
    // Just the low three bits choose the kind, so 0x41 is the same as 1. No bit, or two at once as
    // in 3, gives no kind.
    for (const auto& c : cases) EXPECT_EQ(SumGroupKindOfBand(c.flags), c.kind) << c.flags;
}

// A leading and a trailing part on the same break field share one group.
TEST_F(Maps, LeadingAndTrailingPartsOnOneFieldShareAGroup) {
    int part = 0;
    SummaryGroup g;
    g.kind = kGroupBreak;
    g.part = &part;
    g.breakField = 0x00010002;
    const uint16_t leading = SumGroupAdd(&maps_, g, kPlacedLeading);
    const uint16_t trailing = SumGroupAdd(&maps_, g, kPlacedTrailing);
    // A new break field is enough for a new group, even under the same part.
    g.breakField = 0x00010003;
    const uint16_t other = SumGroupAdd(&maps_, g, kPlacedTrailing);
    EXPECT_EQ(leading, 1);
    EXPECT_EQ(trailing, 1);
    EXPECT_EQ(other, 2);
    // The shared group collects the placements of both parts as bits.
    EXPECT_EQ(SumGroupAt(&maps_, 1)->placement, kPlacedLeading | kPlacedTrailing);
    g.kind = 9;
    // An unknown kind is refused with 0, which is no valid group number.
    EXPECT_EQ(SumGroupAdd(&maps_, g, kPlacedLeading), 0);
}

TEST_F(Maps, ValueAreasStartAtTheirCapacityAndColumnsFollowTheTable) {
    SummaryGroup g;
    g.kind = kGroupBreak;
    SummaryMap* none = Build(g);
    // Without another break field the second map would fall into the first one's group and get no
    // column of its own.
    g.breakField = 7;
    SummaryMap* three = Build(g, {{1, 0, 0, 0, kSumTotal}, {2, 0, 0, 0, kSumCount}, {3, 0, 0, 0, kSumAverage}});
    ASSERT_NE(none, nullptr);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(none->capacity, 4u);
    EXPECT_EQ(three->instanceSize, 75u);
    EXPECT_EQ(three->capacity, 128u);
    // The area holds 384, three times the capacity of 128, and writing starts one capacity in.
    EXPECT_EQ(three->values.size(), 384u);
    EXPECT_EQ(three->writePosition, 128u);
    EXPECT_EQ(Group(none).offsetSlot, 0);
    EXPECT_EQ(Group(three).offsetSlot, 1);
    EXPECT_EQ(maps_.accumulationList, none);
    // Maps are linked in the order they were built.
    EXPECT_EQ(none->nextAccumulated, three);
}

TEST_F(Maps, CellsGrowInSteps) {
    SummaryGroup g;
    g.kind = kGroupBreak;
    Build(g);
    // The second group makes a record 8 bytes wide, which the step sizes below rely on.
    g.breakField = 1;
    SummaryMap* map = Build(g);
    const OffsetArray a = Array();
    // With no cell to read, the answer is where the next run would be written.
    EXPECT_EQ(SumGroupOffset(a, 1, 5, *map), map->writePosition) << "before any record: the write position";
    ASSERT_EQ(SumSetGroupOffset(a, 1, 1, 40, kFirstOfGroup), 0);
    EXPECT_EQ(size_, 1024u);
    // The first step of 1024 bytes holds 128 records of 8 bytes; record 129 ends at byte 1032.
    ASSERT_EQ(SumSetGroupOffset(a, 1, 129, 80, 0), 0) << "record 129 of 8-byte records needs a second step";
    EXPECT_EQ(size_, 2048u);
    // The result carries the flag bits along with the position, so callers have to mask them to
    // get the bare offset.
    EXPECT_EQ(SumGroupOffset(a, 1, 1, *map), 40u | kFirstOfGroup);
    EXPECT_EQ(SumGroupOffset(a, 1, 100, *map), 40u | kFirstOfGroup) << "a record without a cell: the earlier one";
    // The array ends at record 256, and going back from there the nearest filled cell is that of
    // record 129.
    EXPECT_EQ(SumGroupOffset(a, 1, 5000, *map), 80u) << "past the array: the last cell";
    EXPECT_EQ(SumGroupOffset(a, 0, 100, *map), map->writePosition) << "the other column is empty";
    // Columns count from 0, so two groups have only 0 and 1.
    EXPECT_EQ(SumSetGroupOffset(a, 2, 1, 4, 0), -1) << "no such column";
    EXPECT_EQ(SumSetGroupOffset(a, 1, 0, 4, 0), -1) << "no record 0";
}

TEST_F(Maps, EveryFiveRecordsBreakAfterFiveAndTen) {
    SummaryGroup g;
    g.kind = kGroupEveryN;
    g.everyN = 5;
    SummaryMap* map = Build(g, {{9, 0, 0, 0, kSumFoundCount}});
    // The value never changes, so the breaks come from the record count alone.
    Texts(map, std::vector<std::string>(12, "x"));
    EXPECT_EQ(Bits(map, 12), "F - - - L F - - - L F L");
    double count = 0;
    // Record 3 lies inside the first run, yet gives the finished count of 5, as the records of a
    // run share one result.
    EXPECT_EQ(SumItemResult(*map, Group(map), Array(), 9, 3, &count), 1);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(SumItemResult(*map, Group(map), Array(), 9, 12, &count), 1);
    // Records 11 and 12 form a short last run.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(SumItemResult(*map, Group(map), Array(), 8, 12, &count), -1) << "no such item";
}

// Text break values that differ only in case start a run only when the
// group compares case-sensitively; blank values make a run of their own.
TEST_F(Maps, TextBreaksFollowTheGroupsCase) {
    // Ignoring case, the first three form one run. The two blanks separate \"food\" from \"Food\",
    // which therefore do not join in either case.
    const std::vector<std::string> texts = {"toy", "Toy", "TOY", "food", "", "", "Food"};
    const struct {
        uint16_t caseFlag;
        const char* bits;
    } cases[] = {
        {kCaseBlind, "F - L FL F L FL"},
        {kCaseSensitive, "FL FL FL FL F L FL"},
    };
    for (const auto& c : cases) {
        SummaryMaps fresh;
        maps_ = std::move(fresh);
        std::free(cells_);
        // Cleared so that no cell of the previous case is read and TearDown does not free the old
        // block again.
        cells_ = nullptr;
        size_ = 0;
        SummaryGroup g;
        g.kind = kGroupBreak;
        g.caseFlag = c.caseFlag;
        SummaryMap* map = Build(g);
        Texts(map, texts);
        EXPECT_EQ(Bits(map, 7), c.bits) << c.caseFlag;
    }
}

// Each run keeps its own results: totals, counts of values, averages,
// least and greatest, blank values left out; the area grows as runs come.
TEST_F(Maps, ItemsKeepTheirResultsPerRun) {
    SummaryGroup g;
    g.kind = kGroupBreak;
    SummaryMap* map = Build(g, {{1, 0, 0, 0, kSumTotal},
                                {2, 0, 0, 0, kSumCount},
                                {3, 0, 0, 0, kSumAverage},
                                {4, 0, 0, 0, kSumMinimum},
                                {5, 0, 0, 0, kSumMaximum}});
    std::vector<std::string> keys;
    std::vector<double> numbers;
    // Runs have 1, 2 or 3 records in turn; run 2 holds 2, 12 and 22.
    for (int run = 0; run < 40; ++run)
        for (int k = 0; k <= run % 3; ++k) {
            keys.push_back("k" + std::to_string(run));
            numbers.push_back(run + k * 10);
        }
    Texts(map, keys, numbers);
    // More than the initial 384 shows that the area grew, so the results below also prove that
    // earlier runs survived the growth.
    EXPECT_GT(map->values.size(), 384u);
    uint32_t ordinal = 0;
    for (int run = 0; run < 40; ++run) {
        const int n = run % 3 + 1;
        // Now the ordinal of the run's last record.
        ordinal += static_cast<uint32_t>(n);
        double total = 0, count = 0, average = 0, least = 0, most = 0;
        ASSERT_EQ(SumItemResult(*map, Group(map), Array(), 1, ordinal, &total), 1);
        ASSERT_EQ(SumItemResult(*map, Group(map), Array(), 2, ordinal, &count), 1);
        ASSERT_EQ(SumItemResult(*map, Group(map), Array(), 3, ordinal, &average), 1);
        ASSERT_EQ(SumItemResult(*map, Group(map), Array(), 4, ordinal, &least), 1);
        ASSERT_EQ(SumItemResult(*map, Group(map), Array(), 5, ordinal, &most), 1);
        // For run 2, n is 3: 3 * 2 + 10 * 3 = 36, which is 2 + 12 + 22.
        const double want = n * run + 10.0 * (n * (n - 1) / 2);
        EXPECT_EQ(total, want) << run;
        EXPECT_EQ(count, n) << run;
        EXPECT_DOUBLE_EQ(average, want / n) << run;
        EXPECT_EQ(least, run) << run;
        EXPECT_EQ(most, run + 10 * (n - 1)) << run;
    }
    // A run whose values were all blank has no average.
    SummaryMaps fresh;
    maps_ = std::move(fresh);
    std::free(cells_);
    cells_ = nullptr;
    size_ = 0;
    map = Build(g, {{3, 0, 0, 0, kSumAverage}});
    Texts(map, {"a", "a"});
    double average = 0;
    // 0 means a known item without a value, unlike the -1 for an unknown item.
    EXPECT_EQ(SumItemResult(*map, Group(map), Array(), 3, 2, &average), 0);
}

// The deviation measures over the whole run (population): 2, 4, 4, 4, 5,
// 5, 7, 9 have deviation 2 and variance 4; a run of blanks has neither.
TEST_F(Maps, DeviationsKeepSumsSquaresAndCounts) {
    SummaryGroup g;
    g.kind = kGroupBreak;
    SummaryMap* map = Build(g, {{1, 0, 0, 0, kSumDeviation}, {2, 0, 0, 0, kSumVariance}});
    // The sum is 40 and the squares add up to 232, so the variance is 232/8 - 5² = 4.
    Texts(map, std::vector<std::string>(8, "a"), {2, 4, 4, 4, 5, 5, 7, 9});
    double deviation = 0, variance = 0;
    ASSERT_EQ(SumItemResult(*map, Group(map), Array(), 1, 8, &deviation), 1);
    ASSERT_EQ(SumItemResult(*map, Group(map), Array(), 2, 8, &variance), 1);
    EXPECT_DOUBLE_EQ(deviation, 2.0);
    EXPECT_DOUBLE_EQ(variance, 4.0);
    // The same map is fed again from record 1, now without numbers.
    Texts(map, {"b", "b"});
    EXPECT_EQ(SumItemResult(*map, Group(map), Array(), 1, 2, &deviation), 0) << "records 1 and 2 now hold blanks";
}

}  // namespace
}  // namespace summaries
