// Summaries the data source computes: the list it is given (each
// expression once, an item's entries by code), what cannot be left to it,
// which placed fields it can serve and the question before its figures are
// dropped, and the placements of a moved or deleted part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_summaries.h"

namespace summaries {
namespace {

// Field descriptions held in a plain vector stand behind the Describe callback, through which
// SumBuildEngineList learns each item's expression. The tests build maps for parts, make the list,
// and then look at the entry numbers written into the items, at which placed fields can be served,
// and at what a Yes or No does to the list. Parts are represented by the addresses of local ints,
// as only their identity matters. Availability depends on the entries, so the list has to be built
// before it is asked for. The placement test stands apart and works on a bare vector.
struct Described {
    // The formula is listed as it stands; the argument is what a built expression wraps, as \"a\"
    // becomes Sum((a)*(a)).
    std::string formula, argument;
    bool mainTable = true;
};

// Items described by field id (field id - 1 indexes the table).
bool Describe(const SummaryItem& item, EngineItemText* text, void* user) {
    const auto& all = *static_cast<std::vector<Described>*>(user);
    // Ids start at 1, so 0 would index before the first element.
    if (item.fieldId == 0 || item.fieldId > all.size()) return false;
    const Described& d = all[item.fieldId - 1];
    text->formula = d.formula;
    text->argument = d.argument;
    text->mainTable = d.mainTable;
    return true;
}

// The trailing underscore keeps the fixture apart from the EngineList type it holds.
class EngineList_ : public ::testing::Test {
protected:
    SummaryMap* Add(const void* part, std::vector<SummaryItem> items) {
        SummaryGroup g;
        g.kind = kGroupBreak;
        g.part = part;
        g.table = 1;
        // The number of groups so far serves as the break field, so each call gets a new group
        // instead of sharing an earlier one.
        g.breakField = static_cast<uint32_t>(maps_.groups.size());
        return SumMapBuild(&maps_, SumGroupAdd(&maps_, g, kPlacedTrailing), items, 1);
    }
    static SummaryItem Item(uint32_t id, uint16_t code) {
        SummaryItem i;
        i.fieldId = id;
        i.code = code;
        return i;
    }
    SummaryMaps maps_;
    EngineList list_;
    std::vector<Described> fields_;
};

TEST_F(EngineList_, EachCodeGetsItsEntriesAndEachExpressionIsListedOnce) {
    fields_ = {{"Average(a)", "a"}, {"Count(a)", "a"}, {"Sum(a)", "a"}, {"Min(b)", "b"},
               {"Deviation(a)", "a"}, {"", ""}, {"Max(c)", "c", false}};
    const int part = 0;
    SummaryMap* map = Add(&part, {Item(1, kSumAverage), Item(2, kSumCount), Item(3, kSumTotal), Item(4, kSumMinimum),
                                  Item(5, kSumDeviation), Item(6, kSumFoundCount), Item(7, kSumMaximum)});
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(SumBuildEngineList(&maps_, Describe, &fields_, EngineFunctionNames{}, &list_), 1);
    // The average needs Sum(a) and Count(a), entries 0 and 1, which the count and total items then
    // reuse. The average's own formula is not listed. The deviation adds only the squares, and the
    // found count adds Count(1).
    EXPECT_EQ(list_.texts,
              (std::vector<std::string>{"Sum(a)", "Count(a)", "Min(b)", "Sum((a)*(a))", "Count(1)"}));
    const struct {
        size_t item;
        // Entry numbers in the order the item uses them; for the deviation 0, 3, 1 are sum,
        // squares and count.
        uint16_t e0, e1, e2;
    } wanted[] = {{0, 0, 1, kNoEngineEntry}, {1, 1, kNoEngineEntry, kNoEngineEntry},
                  {2, 0, kNoEngineEntry, kNoEngineEntry}, {3, 2, kNoEngineEntry, kNoEngineEntry},
                  {4, 0, 3, 1}, {5, 4, kNoEngineEntry, kNoEngineEntry},
                  // another table's field is left to the record walk
                  {6, kNoEngineEntry, kNoEngineEntry, kNoEngineEntry}};
    for (const auto& w : wanted) {
        const SummaryItem& i = map->items[w.item];
        EXPECT_EQ(i.engine[0], w.e0) << w.item;
        EXPECT_EQ(i.engine[1], w.e1) << w.item;
        EXPECT_EQ(i.engine[2], w.e2) << w.item;
    }
}

TEST_F(EngineList_, ASummaryTheSourceCannotComputeAbandonsTheWholeList) {
    fields_ = {{"Sum(a)", "a"}, {"Value(a)", "a"}, {"Sum(b)", "b"}};
    SummaryItem formulaItem = Item(3, kSumTotal);
    const uint8_t code = 0;
    // The copy in `cases` keeps this pointer, so `code` has to outlive the loop.
    formulaItem.formula = &code;
    const struct {
        const char* name;
        SummaryItem second;
    } cases[] = {{"not computable", Item(2, kSumNotComputable)}, {"a formula's own state", formulaItem}};
    for (const auto& c : cases) {
        // Starting from empty maps keeps the previous case's items out of the list.
        maps_ = SummaryMaps{};
        const int part = 0;
        SummaryMap* map = Add(&part, {Item(1, kSumTotal), c.second});
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(SumBuildEngineList(&maps_, Describe, &fields_, EngineFunctionNames{}, &list_), 0) << c.name;
        EXPECT_TRUE(list_.texts.empty()) << c.name;
        // The first item could be served by itself and is met before the one that cannot, so an
        // entry given to it must not survive the failure.
        EXPECT_EQ(map->items[0].engine[0], kNoEngineEntry) << c.name << ": the first item keeps no entry";
    }
}

bool Answer(int message, void* user) {
    auto* asked = static_cast<std::vector<int>*>(user);
    asked->push_back(message);
    // The message is appended before front() is read, so even an empty vector has an element to
    // look at.
    return asked->front() == -1;   // a leading -1 answers Yes
}

TEST_F(EngineList_, AFieldTheSourceCannotServeAsksBeforeItsFiguresAreDropped) {
    fields_ = {{"Sum(a)", "a"}, {"Sum(b)", "b", false}};
    // Two separate ints with equal values: the parts are told apart by address.
    const int header = 0, footer = 0;
    Add(&header, {Item(1, kSumTotal)});
    Add(&footer, {Item(2, kSumTotal)});
    ASSERT_EQ(SumBuildEngineList(&maps_, Describe, &fields_, EngineFunctionNames{}, &list_), 1);

    EXPECT_TRUE(SumFieldAvailable(&maps_, 1, &header));
    EXPECT_FALSE(SumFieldAvailable(&maps_, 1, &footer)) << "another part's group";
    EXPECT_FALSE(SumFieldAvailable(&maps_, 2, &footer)) << "computed by the record walk";

    std::vector<int> asked;
    // Only the header's field is placed, so the unserved second field does not matter even though
    // its map exists.
    EXPECT_EQ(SumCheckEngineSummaries(&maps_, &list_, {{1, &header}}, Answer, &asked), 1);
    EXPECT_TRUE(asked.empty()) << "every placed field is served: nothing asked";

    // The seed stays in front, so Answer returns false and the list is kept with its entries.
    asked = {0};   // No: the source keeps computing
    EXPECT_EQ(SumCheckEngineSummaries(&maps_, &list_, {{1, &header}, {2, &footer}}, Answer, &asked), 1);
    EXPECT_EQ(asked, (std::vector<int>{0, kMsgDropEngineSummaries}));
    EXPECT_FALSE(list_.texts.empty());

    asked = {-1};  // Yes: every summary is computed here
    EXPECT_EQ(SumCheckEngineSummaries(&maps_, &list_, {{1, &header}, {2, &footer}}, Answer, &asked), 0);
    EXPECT_EQ(asked, (std::vector<int>{-1, kMsgDropEngineSummaries}));
    EXPECT_TRUE(list_.texts.empty());
    // Yes drops the figures for the whole set, so even the field that was served a moment ago is
    // no longer available.
    EXPECT_FALSE(SumFieldAvailable(&maps_, 1, &header));
}

TEST(SummaryPlacements, AMovedPartTakesItsPlacementsAndADeletedOneFreesThem) {
    const int a = 0, b = 0, c = 0;
    std::vector<PlacedSummary> placed{{1, &a}, {2, &b}, {3, &a}, {4, nullptr}};
    EXPECT_EQ(SumPlacedRemap(&placed, &a, &c), 2u);
    EXPECT_EQ(placed[0].part, &c);
    EXPECT_EQ(placed[2].part, &c);
    EXPECT_EQ(placed[1].part, &b);
    // A null target removes the entries instead of storing null in them. It has to name c, since
    // the first call already moved a's placements there.
    EXPECT_EQ(SumPlacedRemap(&placed, &c, nullptr), 2u);
    ASSERT_EQ(placed.size(), 2u) << "a table's placement (no part) stays";
    EXPECT_EQ(placed[0].fieldId, 2u);
    EXPECT_EQ(placed[1].fieldId, 4u);
    // Nothing refers to a any more, so no entry changes.
    EXPECT_EQ(SumPlacedRemap(&placed, &a, nullptr), 0u);
}

}  // namespace
}  // namespace summaries
