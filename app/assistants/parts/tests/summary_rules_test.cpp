/*
 * Checks the rules that place summary bands, size them, choose their keys and functions, and turn
 * a summary page's choices into a part, then how chart parts answer for their fields and values.
 * Several tests loop over a table of inputs and expected results, and the values streamed into a
 * check help to identify the failing row. Field ids hold the table in the upper 16 bits and the
 * field in the lower ones. The tests share no state, but inside a test order matters where one
 * object is reused, as with the page state, the checkbox memory and the id buffers.
 */
#include "summary_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "chart_parts.h"

namespace {

using namespace asst;

TEST(SummaryRules, BandsGoBesideTheFieldAreaAndTheSecondOnTheOtherSide) {
    const RECT area{1000, 1000, 5000, 3000};
    struct Case {
        RECT part;
        uint32_t group;
        uint32_t calc;
    };
    // The expected values are bit sets: the last hex digit is the kind (2 keyed, 4 summary), 0x40
    // is the trailing bit, and the leading digit is the side (1 above, 2 below, 4 right, 8 left).
    // The second row's part starts at x 6000, past the area's right edge 5000, and at y 2000,
    // under its top 1000, so it gives 0x400 + 0x40 + 2 = 0x442. The last row ends at 1500, inside
    // the area, and is the one row where group and calculation take different sides.
    const Case cases[] = {
        {{6000, 0, 9000, 800}, 0x402, 0x404},        // right of the area, starting above it
        {{6000, 2000, 9000, 2800}, 0x442, 0x444},    // right of it, starting below its top
        {{0, 2000, 900, 2800}, 0x842, 0x844},        // left
        {{1000, 4000, 5000, 4800}, 0x242, 0x244},    // below
        {{1000, 0, 5000, 800}, 0x102, 0x104},        // above, ending before the area
        {{1000, 500, 5000, 1500}, 0x102, 0x204},     // overlapping the area's top: the calculation goes below
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AsstBandPlacement(&area, c.part, kBandKindKeyed, kBandAbove), c.group) << c.part.left << "," << c.part.top;
        EXPECT_EQ(AsstCalcBandPlacement(&area, c.part), c.calc) << c.part.left << "," << c.part.top;
    }
    const RECT any{0, 0, 10, 10};
    // With no area there is nothing to compare the part with, so the caller's fallback side is
    // joined to the kind: above and keyed give 0x102, below, trailing and summary give 0x244. The
    // calculation band takes no fallback argument and has 0x244 built in.
    EXPECT_EQ(AsstBandPlacement(nullptr, any, kBandKindKeyed, kBandAbove), 0x102u);
    EXPECT_EQ(AsstBandPlacement(nullptr, any, kBandKindSummary, kBandBelow | kBandTrailing), 0x244u);
    EXPECT_EQ(AsstCalcBandPlacement(nullptr, any), 0x244u);

    // The opposite band: above and below swap with the trailing bit, a side
    // band only toggles it.
    EXPECT_EQ(AsstOppositeBand(0x242), 0x102u);
    // The swap undoes the line before it, and the last digit, the kind, passes through unchanged.
    EXPECT_EQ(AsstOppositeBand(0x102), 0x242u);
    EXPECT_EQ(AsstOppositeBand(0x442), 0x402u);
    EXPECT_EQ(AsstOppositeBand(0x802), 0x842u);
}

// The needed size is the object's extent plus 160, and the bump applies only when that end,
// measured from the origin, falls exactly on a grid line. With an origin of 100 the distance is
// 1820, which is no multiple of 1920, so the size stays 1920.
TEST(SummaryRules, ABandGrowsToItsObjectWithTheGridBump) {
    // 1760 + 160 lands on the grid line 1920: one step more.
    EXPECT_EQ(AsstBandSizeFor(0, 1760, 0, 1920), 3840);
    // A band never shrinks: 1000 + 160 = 1160 replaces a size of 0, but a band that is already
    // 5000 keeps its size.
    EXPECT_EQ(AsstBandSizeFor(0, 1000, 0, 1920), 1160);
    EXPECT_EQ(AsstBandSizeFor(5000, 1000, 0, 1920), 5000);
    // Judged from an origin that is not 0.
    EXPECT_EQ(AsstBandSizeFor(0, 1760, 100, 1920), 1920);
}

TEST(SummaryRules, ThreeBreakFieldsBelowTheAreaTakeTheirColumns) {
    // With a grid every column is a multiple of 1920 (2, 10 and 18 steps), so the spacing is
    // 15360; without one the columns are 14720 apart.
    EXPECT_EQ(AsstBreakColumns(3, 0, 0, 1920), (std::vector<int32_t>{3840, 19200, 34560}));
    EXPECT_TRUE(AsstBreakColumns(0, 0, 0, 1920).empty());
    // Without a grid each column is 3200 in, then half an inch on.
    EXPECT_EQ(AsstBreakColumns(2, 0, 0, 0), (std::vector<int32_t>{3200, 17920}));
}

TEST(SummaryRules, TheSummaryBandsKindAndKey) {
    const uint32_t amount = 0x00030002u;  // field 2 of table 3
    const uint32_t region = 0x00030005u;
    struct Case {
        int partType;
        uint32_t breakField;
        uint32_t summarised;
        bool grand;
        uint32_t kind;
        uint32_t key;
    };
    // A real break field is itself the key of a keyed band. A grand total, or a break that is one
    // of the no-field values, is keyed by the summarised field's table instead, so 0x00030002
    // gives 3. Part type 31 takes the break passed as the last argument, which is why its own
    // 0xFFFFFFFF does not matter.
    const Case cases[] = {
        {29, region, amount, false, 0x2, region},
        {29, region, amount, true, 0x14, 3},
        {29, 0xFFFFFFFFu, amount, false, 0x4, 3},
        {29, 0xAAAAAAAAu, amount, false, 0x4, 3},
        {29, 0, 0x7, false, 0x4, 0},                  // not a real field: no table key
        {31, 0xFFFFFFFFu, amount, false, 0x2, 0x00030009u},  // the owner's summary line's break
    };
    for (const Case& c : cases) {
        const SummaryBandKey key = AsstSummaryBandKey(c.partType, c.breakField, c.summarised, c.grand, 0x00030009u);
        EXPECT_EQ(key.kind, c.kind) << c.partType << " " << c.breakField;
        EXPECT_EQ(key.key, c.key) << c.partType << " " << c.breakField;
    }
    // The summary line's commands name the calculated fields' functions.
    const struct {
        // Commands 8701 to 8707 map to codes by subtracting 4276, so 8703 gives 4427. The
        // neighbours 8700 and 8708 check both ends of the range, and anything outside it gives 0.
        int command, code;
    } codes[] = {{8700, 0}, {8701, 4425}, {8703, 4427}, {8707, 4431}, {8708, 0}, {4277, 0}};
    for (const auto& c : codes) EXPECT_EQ(AsstSummaryFunctionCode(c.command), c.code) << c.command;
    // The index counts from 0 at code 4425, so index 2 gives the same 4427 as command 8703.
    EXPECT_EQ(AsstCalcFunctionCode(2), 4427);
    EXPECT_EQ(AsstCalcFunctionCode(-1), 0);
}

TEST(SummaryRules, TheSummaryPageHandsItsPartTheFieldsInUse) {
    SummaryPageState page;
    page.summarised = 0x00030002u;
    page.breakField = 0x00030005u;
    page.function = 4279;
    // Each style word is 100 plus its index, so an expected style of 108 below shows that word 8
    // was read.
    for (int k = 0; k < 35; ++k) page.styles.words[static_cast<size_t>(k)] = 100 + k;
    const RECT rect{0, 0, 100, 100};

    struct Case {
        int partType;
        bool hasChecks;
        bool summaryChecked;
        bool breakChecked;
        uint32_t summarised;
        uint32_t breakField;
        int grand;
        int style;
        int summaryStyle;
    };
    // The checked flags count only when the page has the checks: the first row has both flags
    // false and still passes both fields on. Types 9 and 12 come out as grand totals and 29 does
    // not, without any flag on the page. Type 12 reads style word 11 and has no summary style,
    // which is -1.
    const Case cases[] = {
        {29, false, false, false, 0x00030002u, 0x00030005u, 0, 108, 109},
        {29, true, true, true, 0x00030002u, 0x00030005u, 0, 108, 109},
        {29, true, false, true, 0xFFFFFFFFu, 0x00030005u, 0, 108, 109},  // 251 unchecked: no summarised field
        {29, true, true, false, 0x00030002u, 0xFFFFFFFFu, 0, 108, 109},  // 252 unchecked: no break
        {9, false, false, false, 0x00030002u, 0x00030005u, 1, 108, 109},
        {12, true, false, true, 0xFFFFFFFFu, 0x00030005u, 1, 111, -1},  // another type: its own word
    };
    for (const Case& c : cases) {
        page.partType = c.partType;
        page.hasSummaryCheck = page.hasBreakCheck = c.hasChecks;
        page.summaryChecked = c.summaryChecked;
        page.breakChecked = c.breakChecked;
        const auto part = AsstSummaryPartFromPage(page, nullptr, rect);
        // An ASSERT rather than an EXPECT, because the lines after it dereference the part.
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->PartType(), c.partType);
        EXPECT_EQ(part->SummarisedField(), c.summarised) << c.partType;
        EXPECT_EQ(part->GetKeyField(), c.breakField) << c.partType;
        EXPECT_EQ(part->IsGrand(), c.grand != 0) << c.partType;
        EXPECT_EQ(part->Style(), c.style);
        EXPECT_EQ(part->SummaryStyle(), c.summaryStyle);
        EXPECT_EQ(part->HeaderStyle(), 107);
        EXPECT_EQ(part->FooterStyle(), -1);
        EXPECT_EQ(part->GetKind(), 4279);
    }

    // The fields in use: the break field first.
    page.hasSummaryCheck = page.hasBreakCheck = true;
    page.summaryChecked = page.breakChecked = true;
    EXPECT_EQ(AsstSummaryFieldsInUse(page), (std::vector<uint32_t>{0x00030005u, 0x00030002u}));
    page.breakChecked = false;
    // An unchecked field is left out of the list altogether, not replaced by a no-field value.
    EXPECT_EQ(AsstSummaryFieldsInUse(page), (std::vector<uint32_t>{0x00030002u}));
}

TEST(SummaryRules, ASummaryAnswersTheBreakFieldThenTheSummarisedOne) {
    const ASummaryPartAssistant part(29, nullptr, RECT{0, 0, 1, 1}, 0x00030002u, 0x00030005u, 4277, 0, 1, 2, 3, 4);
    uint32_t ids[3] = {7, 7, 7};
    // A summary gives both ids or none: room for one of its two fields returns 0 and leaves the
    // buffer alone. The 7s are markers that show which entries were written.
    EXPECT_EQ(part.GetFieldIds(ids, 1), 0);
    EXPECT_EQ(ids[0], 7u);
    EXPECT_EQ(part.GetFieldIds(ids, 3), 2);
    EXPECT_EQ(ids[0], 0x00030005u);
    EXPECT_EQ(ids[1], 0x00030002u);
    EXPECT_EQ(ids[2], 7u);

    // A clone keeps every field.
    const auto copy = part.Clone();
    // Clone returns a base pointer, so the cast also proves that the copy kept its derived type.
    const auto* summary = dynamic_cast<const ASummaryPartAssistant*>(copy.get());
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->GetKind(), 4277);
    EXPECT_EQ(summary->GetKeyField(), 0x00030005u);
    EXPECT_EQ(summary->SummarisedField(), 0x00030002u);
    EXPECT_EQ(summary->ValueStyle(), 3);
    EXPECT_EQ(summary->HeaderStyle(), 4);
}

TEST(SummaryRules, PagesLimitBreakFieldsAndFollowTheFieldsType) {
    // The two counts are added and compared with the limit, 15 normally and 4 in a crosstab: 1 +
    // 14 passes, while 3 + 13 = 16 does not.
    EXPECT_TRUE(AsstCanAddBreakFields(1, 14, false));
    EXPECT_FALSE(AsstCanAddBreakFields(1, 15, false));  // a sixteenth
    EXPECT_FALSE(AsstCanAddBreakFields(3, 13, false));
    EXPECT_TRUE(AsstCanAddBreakFields(1, 3, true));
    EXPECT_FALSE(AsstCanAddBreakFields(1, 4, true));    // a fifth in a crosstab
    EXPECT_EQ(AsstDefaultCalcFunction(true), 3);
    EXPECT_EQ(AsstDefaultCalcFunction(false), 2);
    EXPECT_TRUE(AsstIsNoField(0));
    EXPECT_TRUE(AsstIsNoField(0xFFFFFFFFu));
    EXPECT_TRUE(AsstIsNoField(0xAAAAAAAAu));
    EXPECT_FALSE(AsstIsNoField(0x00030002u));
}

TEST(SummaryRules, TheFunctionFollowsTheFieldUntilTouchedAndA251UncheckRestores) {
    // The touched flag is tested first and overrides the other two. Otherwise a missing field
    // clears the choice, and a present one gets the default for its type, 3 for a number and 2 for
    // anything else.
    const struct {
        bool touched, hasField, number;
        int shown;
    } cases[] = {
        {false, true, true, 3},
        {false, true, false, 2},
        {false, false, true, kClearFunction},
        {true, true, true, kKeepFunction},   // the user's pick stays
        {true, false, false, kKeepFunction},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AsstCalcFunctionToShow(c.touched, c.hasField, c.number), c.shown) << c.touched << c.hasField << c.number;

    // Toggle takes the new check state and the current selection, and returns the selection to
    // show. Unchecking stores the current one, so the later 7 replaces the remembered 4.
    ACheckedSelection box;
    EXPECT_EQ(box.Toggle(false, 4), -1);   // unchecked: cleared
    EXPECT_EQ(box.Toggle(true, -1), 4);    // checked: restored
    EXPECT_EQ(box.Toggle(false, 7), -1);
    EXPECT_EQ(box.Toggle(true, -1), 7);
    ACheckedSelection fresh;
    EXPECT_EQ(fresh.Toggle(true, -1), -1);  // nothing remembered yet
}

}  // namespace


// The chart parts keep their fields for the chart build: a series without a
// field gives none but still its value; max 0 gives nothing from any part;
// five y-axis fields asked for three give the first three with their values.
TEST(ChartParts, FieldsAndValuesAsTheChartBuildAsksForThem) {
    const RECT rect{0, 0, 100, 100};
    ASeriesPartAssistant series(19, nullptr, rect, 0xFFFFFFFFu, kSeriesKindField, 7);
    uint32_t ids[8] = {};
    int32_t values[8] = {};
    // Ids and values are counted separately, so a caller cannot assume that the two results have
    // the same length.
    EXPECT_EQ(series.GetFieldIds(ids, 8), 0);
    EXPECT_EQ(series.GetFieldValues(values, 8), 1);
    EXPECT_EQ(values[0], 7);
    EXPECT_EQ(series.GetKind(), kSeriesKindField);
    EXPECT_EQ(series.GetKeyField(), 0xFFFFFFFFu);

    AXAxisPartAssistant axis(16, nullptr, rect, 0x00010002u, kSeriesKindField, 3);
    const std::unique_ptr<APartAssistant> copy = axis.Clone();
    ASSERT_NE(dynamic_cast<AXAxisPartAssistant*>(copy.get()), nullptr);
    EXPECT_EQ(copy->GetFieldIds(ids, 8), 1);
    EXPECT_EQ(ids[0], 0x00010002u);
    EXPECT_EQ(copy->GetFieldValues(values, 8), 1);
    EXPECT_EQ(values[0], 3);

    AMultiSeriesPartAssistant yAxis(17, nullptr, rect, {{0x10001, 1}, {0x10002, 2}, {0x10003, 3}, {0x10004, 4}, {0x10005, 5}});
    // Unlike a summary, this part fills whatever room it is given and returns the number written.
    EXPECT_EQ(yAxis.GetFieldIds(ids, 3), 3);
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + 3), (std::vector<uint32_t>{0x10001, 0x10002, 0x10003}));
    EXPECT_EQ(yAxis.GetFieldValues(values, 3), 3);
    EXPECT_EQ(std::vector<int32_t>(values, values + 3), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(yAxis.GetKind(), -1);
    // A max above the number of fields returns the five held, not the max.
    EXPECT_EQ(yAxis.GetFieldIds(ids, 30), 5);

    ASummaryPartAssistant pie(18, nullptr, rect, 0x10002, 0x10001, 2, 0, -1, -1, -1, -1);
    const APartAssistant* parts[] = {&series, &axis, &yAxis, &pie};
    for (const APartAssistant* part : parts) EXPECT_EQ(part->GetFieldIds(ids, 0), 0) << part->PartType();
}
