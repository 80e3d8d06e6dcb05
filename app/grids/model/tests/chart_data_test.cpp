// What a chart shows: the field lists, their stored list block and old
// record (with cut and random records), the lists taken back from a
// crosstab's axes, axis labels, cell values and drill-down terms over
// headings with values of their own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chart_data.h"
#include "grid_env.h"

using namespace grid;

namespace {

// Field n is named "Fn"; field 1 groups by region, field 2 by year.
struct HeadingValueTexts : CrosstabSummaryContext {
    std::vector<std::string> texts;
    // The count is the same whatever the argument, so a heading has as many values as there are
    // texts.
    uint32_t ValueCount(uint16_t) const override { return static_cast<uint32_t>(texts.size()); }
    bool ValueText(uint16_t, int32_t v, uint16_t, std::string* text) const override {
        // A value outside the list is refused, which makes a label or drill term past the end
        // visible as a failure rather than a wrong text.
        if (v < 0 || static_cast<size_t>(v) >= texts.size()) return false;
        *text = texts[static_cast<size_t>(v)];
        return true;
    }
};

// A cell's value: 100 x the category's steps + the series' index.
struct StepCells : ChartValueSource {
    // The two weights differ so that exchanged axes show: row 2 and column 1 give 201, the reverse
    // 102.
    bool CellValue(const CrosstabPosition& column, const CrosstabPosition& row, double* value) override {
        *value = 100.0 * row.Index() + column.Index();
        return true;
    }
};

// The headings of a chart made by RegionsByYear point at `regions` and `years`, so such a chart
// must not outlive the fixture. Charts held as locals of a test body are gone before the fixture
// is.
class ChartData : public ::testing::Test {
protected:
    void SetUp() override {
        // Every field reports type 1 here, so no test depends on differing field types.
        FieldServices().fieldType = [](uint32_t) { return 1; };
        FieldServices().displayName = [](uint32_t id, std::string& name) {
            name = "F" + std::to_string(id);
            return true;
        };
        regions.texts = {"East", "North", "West"};
        years.texts = {"1999", "2000"};
    }
    // The services are shared by the whole process; putting back an empty set keeps these lambdas
    // from reaching other tests.
    void TearDown() override { FieldServices() = GridFieldServices(); }
    // Gives the grouping headings over `field` their values.
    static void GiveValues(CrosstabAxis& axis, uint32_t field, HeadingValueTexts& values) {
        // Only grouping headings over the given field are touched; summary headings keep no values
        // of their own.
        for (int level = 0; level < axis.levelCount; ++level)
            for (GridItem* item : axis.Level(level)->items)
                if (auto* h = dynamic_cast<CrosstabHeading*>(item); h && h->IsGroupHeading() && h->fieldId == field) {
                    h->summaryContext = &values;
                    // The count is set together with the context, because the heading holds it as
                    // a field of its own instead of asking the context.
                    h->valueCount = values.ValueCount(0);
                }
    }
    std::unique_ptr<ChartDataSpec> RegionsByYear(std::vector<uint32_t> dataFields) {
        ChartLists lists;
        lists.rowGroups = {1};
        lists.columnGroups = {2};
        lists.dataFields = std::move(dataFields);
        // The number of codes is read from the list, as the parameter has been moved from by now.
        // Each data field gets code 2.
        auto chart = ChartDataSpec::Make(lists, 10, std::vector<int>(lists.dataFields.size(), 2));
        // The grid's second axis carries the rows (regions, the categories) and its first the
        // columns (years, the series).
        GiveValues(*static_cast<CrosstabAxis*>(chart->Grid().second), 1, regions);
        GiveValues(*static_cast<CrosstabAxis*>(chart->Grid().first), 2, years);
        return chart;
    }
    HeadingValueTexts regions, years;
};

// Consecutive ids: ChartIds(100, 3) gives 100, 101, 102.
std::vector<uint32_t> ChartIds(uint32_t from, size_t count) {
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < count; ++i) ids.push_back(from + static_cast<uint32_t>(i));
    return ids;
}

// For each index the order is row group, row summary, column group, data field, and a list that
// has run out is passed over. In the first case index 0 gives 11 and 41, index 1 gives 12.
TEST_F(ChartData, CollectFieldsInterleavesTheListsByIndex) {
    struct Case {
        ChartLists lists;
        std::vector<uint32_t> expected;
    } cases[] = {
        {{{11, 12}, {}, {}, {41}}, {11, 41, 12}},
        {{{11}, {21}, {31}, {41, 42}}, {11, 21, 31, 41, 42}},
        {{{}, {}, {31, 32}, {41}}, {31, 41, 32}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        auto chart = ChartDataSpec::Make(c.lists, 10, {});
        ASSERT_TRUE(chart);
        EXPECT_EQ(chart->CollectFields(), c.expected);
    }
}

// One field more than the limit goes in, with a code and a title for each, so all three lists must
// be cut to the same 30.
TEST_F(ChartData, ListsStopAtThirtyFieldsAndTitlesAtTwentyFourCharacters) {
    ChartLists lists;
    lists.rowGroups = {1};
    lists.dataFields = ChartIds(100, 31);
    auto chart = ChartDataSpec::Make(lists, 10, std::vector<int>(31, 3),
                                     std::vector<ChartTitle>(31, ChartTitle{3, std::string(30, 'x')}));
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->Lists().dataFields.size(), 30u);
    EXPECT_EQ(chart->SummaryCodes().size(), 30u);
    ASSERT_EQ(chart->Titles().size(), 30u);
    EXPECT_EQ(chart->Titles()[0].text, std::string(24, 'x'));
    EXPECT_EQ(chart->FirstDataTitle(100), std::string(24, 'x'));
    // The maximum counts the closing zero, so 5 leaves four characters. Unlike an axis label, a
    // title that is too long is shortened.
    EXPECT_EQ(chart->FirstDataTitle(5), "xxxx");
}

// A crosstab made elsewhere (31 data fields, one of code 9, titles) gives
// its lists back from its axes.
TEST_F(ChartData, ListsComeBackFromACrosstabsAxes) {
    CrosstabAxisSpec columns, rows;
    columns.groupFields = {2};
    columns.summaryFields = ChartIds(100, 31);
    columns.summaryCodes = std::vector<int>(31, 2);
    // A code the chart does not keep as it is; it must come back as kChartStoredHighCode in both
    // the title and the code list.
    columns.summaryCodes[1] = 9;
    columns.totals = true;
    columns.totalTitle = "All";
    rows.groupFields = {1, 3};
    rows.summaryFields = {7};
    auto grid = GridSpec::InitCrosstab(columns, rows);
    auto* columnAxis = static_cast<CrosstabAxis*>(grid->first);
    // Level 0 of the column axis holds the summary headings, so its first item belongs to data
    // field 100. The title has 29 characters, and the first 24 end just after "field".
    static_cast<CrosstabHeading*>(columnAxis->Level(0)->items.front())->title = "Sum of a very long field name";
    // The chart takes the grid over; `grid` is empty from here on.
    auto chart = ChartDataSpec::FromGrid(std::move(grid), 16);
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->ChartType(), 16);
    EXPECT_EQ(chart->Lists().rowGroups, (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(chart->Lists().rowSummaries, (std::vector<uint32_t>{7}));
    EXPECT_EQ(chart->Lists().columnGroups, (std::vector<uint32_t>{2}));  // the total heading is skipped
    EXPECT_EQ(chart->Lists().dataFields, ChartIds(100, 30));
    ASSERT_EQ(chart->Titles().size(), 30u);
    EXPECT_EQ(chart->Titles()[0], (ChartTitle{2, "Sum of a very long field"}));
    EXPECT_EQ(chart->Titles()[1].code, kChartStoredHighCode);
    EXPECT_EQ(chart->SummaryCodes()[1], kChartStoredHighCode);
    // A grid without crosstab axes gives no chart.
    EXPECT_FALSE(ChartDataSpec::FromGrid(std::make_unique<GridSpec>(), 10));
}

TEST_F(ChartData, TheListBlockKeepsItsOffsetsAndRefusesBadCounts) {
    ChartLists lists;
    lists.rowGroups = {11, 12};
    lists.rowSummaries = {21};
    lists.columnGroups = {31};
    lists.dataFields = {41, 42};
    auto chart = ChartDataSpec::Make(lists, 13, {4, 62});
    const auto block = chart->ListBlock();
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, block.data() + at, 4);
        return v;
    };
    // Four 32-bit counts fill bytes 0 to 15, then four lists of 30 slots take 120 bytes each,
    // starting at 16, 136, 256 and 376. The second row group is therefore at 20 and the second
    // data field at 380. The chart type follows at 496 and the codes from 500.
    EXPECT_EQ(u32(0), 2u);
    EXPECT_EQ(u32(12), 2u);
    EXPECT_EQ(u32(20), 12u);
    EXPECT_EQ(u32(136), 21u);
    EXPECT_EQ(u32(256), 31u);
    EXPECT_EQ(u32(380), 42u);
    EXPECT_EQ(u32(496), 13u);
    EXPECT_EQ(u32(504), 62u);
    // The slot after the last code in use is zero.
    EXPECT_EQ(u32(508), 0u);

    ChartLists back;
    int type = 0;
    std::vector<int> codes;
    ASSERT_TRUE(ChartDataSpec::ReadListBlock(block.data(), block.size(), &back, &type, &codes));
    EXPECT_EQ(back.rowGroups, lists.rowGroups);
    EXPECT_EQ(back.rowSummaries, lists.rowSummaries);
    EXPECT_EQ(back.columnGroups, lists.columnGroups);
    EXPECT_EQ(back.dataFields, lists.dataFields);
    EXPECT_EQ(type, 13);
    EXPECT_EQ(codes, (std::vector<int>{4, 62}));

    // One byte short of the full block is refused, although the lists in use would fit.
    EXPECT_FALSE(ChartDataSpec::ReadListBlock(block.data(), block.size() - 1, &back, &type, &codes));
    auto bad = block;
    // Byte 8 is the low byte of the third count, that of the column groups; 31 is one more than a
    // list holds.
    bad[8] = 31;
    EXPECT_FALSE(ChartDataSpec::ReadListBlock(bad.data(), bad.size(), &back, &type, &codes));
}

TEST_F(ChartData, TitleRecordsRoundTripAndStopAtTheirEnd) {
    ChartLists lists;
    lists.dataFields = {41, 42};
    auto chart = ChartDataSpec::Make(lists, 10, {2, 62}, {{2, "Total"}, {62, "Average amount"}});
    const std::vector<uint8_t> bytes = chart->TitleRecords();
    ASSERT_EQ(bytes.size(), 2 * kChartTitleRecordSize);
    EXPECT_EQ(ChartDataSpec::ReadTitleRecords(bytes.data(), bytes.size(), 2), chart->Titles());
    // A second record lacking its last byte is dropped, while the complete first one is still
    // read.
    EXPECT_EQ(ChartDataSpec::ReadTitleRecords(bytes.data(), bytes.size() - 1, 2).size(), 1u);
}

// An old record: counts, lists, type, codes, engine data, titles.
struct OldChartBytes {
    std::vector<uint8_t> bytes;
    // Low byte first: 0x0102 is stored as 02 01.
    void U16(uint32_t v) { bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8)}); }
    void U32(uint32_t v) { bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
    // Titles take a fixed room filled up with zeros, so the text must be shorter than
    // kChartTitleRoom.
    void Title(const char* text) {
        uint8_t room[kChartTitleRoom] = {};
        std::memcpy(room, text, std::strlen(text));
        bytes.insert(bytes.end(), room, room + sizeof room);
    }
};

OldChartBytes MakeOldChartBytes(uint32_t version, uint32_t sharedCode) {
    OldChartBytes r;
    // One row group, no row summary, one column group and two data fields; the ids that follow
    // stand in the same order.
    for (uint32_t count : {1, 0, 1, 2}) r.U16(count);
    for (uint32_t id : {11, 31, 41, 42}) r.U32(id);
    r.U16(13);
    // Newer records hold one code per data field, older ones a single code for all of them, in
    // which case `sharedCode` is used.
    if (version >= kChartVersionCodeEach) {
        r.U16(3);
        r.U16(9);
    } else {
        r.U16(sharedCode);
    }
    // The engine data is preceded by its length in bytes.
    r.U32(3);
    r.bytes.insert(r.bytes.end(), {0xAA, 0xBB, 0xCC});
    if (version >= kChartVersionTitles) {
        r.U16(1);
        // The title's code is 32 bits wide in the stored-record form and 16 bits before it, so
        // reading with the wrong version shifts the text by two bytes.
        version >= kChartVersionTitleRecords ? r.U32(5) : r.U16(5);
        r.Title("Sales");
    }
    return r;
}

// The four versions cover each layout branch. A shared code is repeated for both data fields, with
// 8 turned into 2, while codes stored per field come back as they are, 9 included.
TEST_F(ChartData, OldRecordsOfEveryVersion) {
    struct Case {
        uint32_t version;
        uint32_t sharedCode;
        std::vector<int> codes;
        size_t titles;
    } cases[] = {
        {0x80000050, 8, {2, 2}, 0},   // before titles; a shared code above 7 is a sum
        {0x80000054, 4, {4, 4}, 1},   // titles with a short code
        {0x80000100, 7, {7, 7}, 1},   // titles as stored records
        {0x80000122, 0, {3, 9}, 1},   // a code per data field
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        OldChartBytes r = MakeOldChartBytes(c.version, c.sharedCode);
        // The extra byte shows that reading stops at the record's own end: `used` must be one less
        // than the buffer.
        r.bytes.push_back(0x77);  // what follows the record
        ChartOldRecord out;
        size_t used = 0;
        ASSERT_TRUE(ChartReadOldRecord(r.bytes.data(), r.bytes.size(), c.version, &out, &used));
        EXPECT_EQ(used, r.bytes.size() - 1);
        EXPECT_EQ(out.lists.rowGroups, (std::vector<uint32_t>{11}));
        EXPECT_EQ(out.lists.columnGroups, (std::vector<uint32_t>{31}));
        EXPECT_EQ(out.lists.dataFields, (std::vector<uint32_t>{41, 42}));
        EXPECT_EQ(out.chartType, 13);
        EXPECT_EQ(out.summaryCodes, c.codes);
        EXPECT_EQ(out.engineData, (std::vector<uint8_t>{0xAA, 0xBB, 0xCC}));
        ASSERT_EQ(out.titles.size(), c.titles);
        if (c.titles) {
            EXPECT_EQ(out.titles[0], (ChartTitle{5, "Sales"}));
        }
        // Cut anywhere, the record fails.
        for (size_t cut = 0; cut < used; ++cut)
            EXPECT_FALSE(ChartReadOldRecord(r.bytes.data(), cut, c.version, &out, &used)) << cut;
    }
}

TEST_F(ChartData, OldRecordsWithCountsOrSizesPastTheirBytesFail) {
    OldChartBytes many;
    for (uint32_t count : {31, 0, 0, 0}) many.U16(count);
    // Enough bytes for all 31 ids and more, so the count itself must cause the refusal, not a lack
    // of data.
    many.bytes.resize(many.bytes.size() + 31 * 4 + 64);
    ChartOldRecord out;
    EXPECT_FALSE(ChartReadOldRecord(many.bytes.data(), many.bytes.size(), 0x80000122, &out, nullptr));

    OldChartBytes r = MakeOldChartBytes(0x80000122, 0);
    // Engine data claiming more than the record holds.
    const size_t sizeAt = 4 * 2 + 4 * 4 + 2 + 2 * 2;
    // The size field starts at byte 8 + 16 + 2 + 4 = 30. Its highest byte turns the length 3 into
    // 0x7F000003, far past the end of the record.
    r.bytes[sizeAt + 3] = 0x7F;
    EXPECT_FALSE(ChartReadOldRecord(r.bytes.data(), r.bytes.size(), 0x80000122, &out, nullptr));
}

TEST_F(ChartData, RandomOldRecordsNeverReadPastTheirEnd) {
    // The fixed seed repeats the same 2000 records on each run.
    std::mt19937 random(1127);
    const OldChartBytes base = MakeOldChartBytes(0x80000122, 0);
    for (int run = 0; run < 2000; ++run) {
        std::vector<uint8_t> bytes = base.bytes;
        // One to four bytes are overwritten, and the record is then cut to any length from zero to
        // its full size.
        for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips)
            bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        bytes.resize(random() % (bytes.size() + 1));
        // Exactly sized heap copy: the sanitizers see any read past it.
        auto copy = std::make_unique<uint8_t[]>(bytes.size() + 1);
        std::memcpy(copy.get(), bytes.data(), bytes.size());
        ChartOldRecord out;
        size_t used = 0;
        // Damaged bytes may still form a valid record, so both answers are accepted; on success
        // the size used and the list limits must hold.
        if (ChartReadOldRecord(copy.get(), bytes.size(), 0x80000122, &out, &used)) {
            EXPECT_LE(used, bytes.size());
            EXPECT_LE(out.lists.dataFields.size(), 30u);
            EXPECT_LE(out.titles.size(), 30u);
        }
    }
}

// A step counts entries along the axis from 0. The maximum includes the closing zero: "North" fits
// in 6 but not in 5, and is then left out whole.
TEST_F(ChartData, AxisLabelsReadTheHeadingsFromTheOutermostLevel) {
    auto one = RegionsByYear({41});
    struct Case {
        const ChartDataSpec* chart;
        bool columnAxis;
        uint32_t steps;
        int maximum;
        const char* expected;
    } cases[] = {
        {one.get(), false, 0, 100, "East"},
        {one.get(), false, 2, 100, "West"},
        {one.get(), true, 1, 100, "2000"},
        {one.get(), false, 1, 6, "North"},
        {one.get(), false, 1, 5, ""},  // a text that does not fit is left out
        {one.get(), false, 3, 100, ""},  // past the last category
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.steps) + " " + c.expected);
        EXPECT_EQ(c.chart->AxisLabel(c.columnAxis, c.steps, c.maximum), c.expected);
    }
    // With two data fields the series labels take the field's heading too.
    auto two = RegionsByYear({41, 42});
    // The data field runs fastest: step 0 is the first year with F41, and step 3 = 1 x 2 + 1 is
    // the second year with the second field.
    EXPECT_EQ(two->AxisLabel(true, 0), "1999 F41");
    EXPECT_EQ(two->AxisLabel(true, 3), "2000 F42");
    // Two years times two data fields make four series; the three categories do not depend on the
    // data fields.
    EXPECT_EQ(two->EntryCount(true), 4u);
    EXPECT_EQ(two->EntryCount(false), 3u);
}

// Without column groups the single data field still makes one series, but there is no grouping
// heading to name it.
TEST_F(ChartData, AnAxisWithOnlyASummaryLevelHasEmptyLabels) {
    ChartLists lists;
    lists.rowGroups = {1};
    lists.dataFields = {41};
    auto chart = ChartDataSpec::Make(lists, 10, {2});
    EXPECT_EQ(chart->EntryCount(true), 1u);
    EXPECT_EQ(chart->AxisLabel(true, 0), "");
}

TEST_F(ChartData, CellValuesComeFromTheSourceAtBothPositions) {
    auto chart = RegionsByYear({41});
    EXPECT_EQ(chart->CellValue(2, 1), 0.0);  // no source
    StepCells cells;
    chart->SetValueSource(&cells);
    // The category comes first and the series second, so this reads row 2, column 1.
    EXPECT_EQ(chart->CellValue(2, 1), 201.0);
    EXPECT_EQ(chart->CellValue(0, 0), 0.0);
    EXPECT_EQ(chart->CellValue(1, 0), 100.0);
    // The source would answer 300 here and 2 on the next line, so the zeros show that the chart
    // checks the range before asking it.
    EXPECT_EQ(chart->CellValue(3, 0), 0.0);  // past the last category
    EXPECT_EQ(chart->CellValue(0, 2), 0.0);
}

TEST_F(ChartData, DrillTermsNameEachGroupingHeadingWithItsText) {
    auto chart = RegionsByYear({41});
    using Terms = std::vector<ChartDrillTerm>;
    // Arguments are series, then category, and the terms follow that order. The summary heading
    // over field 41 adds no term.
    EXPECT_EQ(chart->DrillPoint(1, 2), (Terms{{2, "2000"}, {1, "West"}}));
    // A category of -1 leaves the category out, so only the year is named.
    EXPECT_EQ(chart->DrillPoint(0, -1), (Terms{{2, "1999"}}));
    // Here the category comes first, in the arguments as in the terms.
    EXPECT_EQ(chart->DrillSeriesEntry(1, 0), (Terms{{1, "North"}, {2, "1999"}}));
    EXPECT_EQ(chart->DrillSeriesEntry(0, -1), (Terms{{1, "East"}}));
    // Series 5 lies past the two years, and the result is an empty list rather than a partial one.
    EXPECT_TRUE(chart->DrillPoint(5, -1).empty());
}

}  // namespace
