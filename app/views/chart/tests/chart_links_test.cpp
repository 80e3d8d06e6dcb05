// The chart engine's data protocol as the engine drives it: links defined,
// ranged, freed and reset; AM_QUERYDATA with the 30-series cap; cursors
// read over a chart's data, refused when the registry is full; the engine
// data stream at its bounds; the texts the engine asks for; drill-down
// conditions.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chart_data.h"
#include "chart_drill.h"
#include "chart_links.h"
#include "grid_env.h"

using namespace views;

namespace {

// Category texts for the row headings. The count follows the vector, and an index outside it
// answers false without touching the text.
struct RegionTexts : grid::CrosstabSummaryContext {
    std::vector<std::string> texts{"East", "North", "West"};
    uint32_t ValueCount(uint16_t) const override { return static_cast<uint32_t>(texts.size()); }
    bool ValueText(uint16_t, int32_t v, uint16_t, std::string* text) const override {
        if (v < 0 || static_cast<size_t>(v) >= texts.size()) return false;
        *text = texts[static_cast<size_t>(v)];
        return true;
    }
};

// 10 x (category + 1) + series.
struct Sums : grid::ChartValueSource {
    // The tens give the category and the units the series, so a wrong cell shows in the number:
    // category 1 of series 1 reads 10 x 2 + 1 = 21.
    bool CellValue(const grid::CrosstabPosition& column, const grid::CrosstabPosition& row, double* value) override {
        *value = 10.0 * (row.Index() + 1) + column.Index();
        return true;
    }
};

// What the hooks were called with, kept per test so that a request's side effects can be counted.
struct Recorded {
    std::vector<std::pair<int, std::string>> messages;
    int internalErrors = 0;
    int pendingKept = 0;
};

// Sends requests straight to ChartDataRequest, with no engine loaded. The chart state, the cursor
// registry and the hooks are members, so they carry over from one request to the next within a
// test.
class ChartLinks : public ::testing::Test {
protected:
    void SetUp() override {
        grid::FieldServices().fieldType = [](uint32_t) { return 1; };
        // A field is named by its id, so the series of data field 100 is labelled "F100".
        grid::FieldServices().displayName = [](uint32_t id, std::string& name) {
            name = "F" + std::to_string(id);
            return true;
        };
        hooks.message = [this](int id, int, const std::string& text) { recorded.messages.emplace_back(id, text); };
        hooks.internalError = [this] { ++recorded.internalErrors; };
        hooks.keepPendingUpdate = [this] { ++recorded.pendingKept; };
    }
    void TearDown() override { grid::FieldServices() = grid::GridFieldServices(); }

    // Regions (3 categories) by `dataFields` data fields, each under
    // `seriesValues` values of a series field when given (the series).
    std::unique_ptr<grid::ChartDataSpec> ChartData(size_t dataFields, uint32_t seriesValues = 0) {
        // Field 1 gives the categories, field 2 the optional series values, and the data fields
        // count up from 100: two of them are 100 and 101.
        grid::ChartLists lists;
        lists.rowGroups = {1};
        if (seriesValues) lists.columnGroups = {2};
        for (size_t i = 0; i < dataFields; ++i) lists.dataFields.push_back(100 + static_cast<uint32_t>(i));
        auto chartData = grid::ChartDataSpec::Make(lists, 10, std::vector<int>(dataFields, 2));
        auto* rows = static_cast<grid::CrosstabAxis*>(chartData->Grid().second);
        for (grid::GridItem* item : rows->Level(0)->items) {
            auto* heading = static_cast<grid::CrosstabHeading*>(item);
            heading->summaryContext = &regions;
            heading->valueCount = 3;
        }
        auto* columns = static_cast<grid::CrosstabAxis*>(chartData->Grid().first);
        // The value count of this heading sets how many series one data field spreads into; 31
        // values make 31 series, one more than the cap.
        if (seriesValues) static_cast<grid::CrosstabHeading*>(columns->Level(1)->items.front())->valueCount = seriesValues;
        // Passes the address of a fixture member, as the headings do with regions; both outlive
        // chart data held by a test body.
        chartData->SetValueSource(&sums);
        return chartData;
    }
    // Checks that the request was recognized at all, since an answer of 0 can also be a proper
    // refusal.
    intptr_t Ask(uint16_t request, void* p1 = nullptr, uintptr_t p2 = 0) {
        bool handled = false;
        const intptr_t answer = ChartDataRequest(chart, cursors, hooks, request, p1, p2, &handled);
        EXPECT_TRUE(handled) << std::hex << request;
        return answer;
    }
    // Packs two ids into one argument: Ids(5, 1) is 0x10005. A define reads it as data id 5 with
    // label kind 1; a range reads it as source id and new id.
    static uintptr_t Ids(uint16_t low, uint16_t high) { return low | static_cast<uintptr_t>(high) << 16; }
    std::vector<intptr_t> Query(std::vector<uint16_t> properties) {
        std::vector<ChartQueryProperty> list;
        for (uint16_t p : properties) list.push_back(ChartQueryProperty{p, 0, 0, -1});
        // The request is given no length, so an entry with property 0 closes the list; the loop
        // below leaves it out of the answers.
        list.push_back(ChartQueryProperty{0, 0, 0, 0});
        EXPECT_EQ(Ask(kChartReqQueryData, list.data()), 1);
        std::vector<intptr_t> answers;
        // Entries start at status -1 and count as answered at status 2. For the others -99 is
        // returned, which keeps an unanswered property apart from an answer of 0.
        for (size_t i = 0; i + 1 < list.size(); ++i) answers.push_back(list[i].status == 2 ? list[i].value : -99);
        return answers;
    }
    // Reads a cursor to its end: numbers as text, labels as they are.
    std::vector<std::string> ReadAll(ChartDataCursor* cursor) {
        std::vector<std::string> out;
        // The guard ends the loop after 50 reads in case a cursor never reports its end.
        for (int guard = 0; guard < 50; ++guard) {
            // The second field asks for the value; a reply with 0 there moves through the read
            // without one.
            ChartReadReply reply{0, 1, 0, nullptr};
            // The cursor's address travels as the second argument. An answer other than 1 is the
            // end of the data or a refusal.
            if (Ask(kChartReqRead, &reply, reinterpret_cast<uintptr_t>(cursor)) != 1) break;
            out.push_back(reply.kind == 1 ? std::string(static_cast<const char*>(reply.value))
                                          : std::to_string(static_cast<int>(*static_cast<const double*>(reply.value))));
        }
        return out;
    }
    ChartDataCursor* Locate(uint16_t id) {
        return reinterpret_cast<ChartDataCursor*>(Ask(kChartReqLocate, nullptr, id));
    }

    RegionTexts regions;
    Sums sums;
    ChartDataState chart;
    ChartCursorRegistry cursors;
    ChartDataHooks hooks;
    Recorded recorded;
};

TEST_F(ChartLinks, RangesTakeTheirLinksLabelKindAndShape) {
    ASSERT_EQ(Ask(kChartReqDefine, nullptr, Ids(5, 1)), 1);
    ChartDataRange row{{4, 2, 0, 1, 2}};     // r4 = r1: along row 2 from 1 to 4
    ChartDataRange column{{3, 6, 0, 3, 0}};  // r3 = r0: down column 3 from 0 to 6
    // Neither r0 equals r3 (1 and 3) nor r1 equals r4 (2 and 4), so it is no single row or column
    // and becomes a whole link with its bounds at 0.
    ChartDataRange other{{1, 2, 0, 3, 4}};
    // Makes link 6 as a range of link 5, from which it takes label kind 1.
    EXPECT_EQ(Ask(kChartReqRange, &row, Ids(5, 6)), 1);
    EXPECT_EQ(Ask(kChartReqRange, &column, Ids(5, 7)), 1);
    EXPECT_EQ(Ask(kChartReqRange, &other, Ids(5, 8)), 1);
    struct Case {
        uint16_t id;
        int32_t first, last, orientation, fixed;
    } cases[] = {{6, 1, 4, kLinkRow, 2}, {7, 0, 6, kLinkColumn, 3}, {8, 0, 0, kLinkWhole, 0}};
    for (const Case& c : cases) {
        const ChartDataLink* link = chart.Find(c.id);
        ASSERT_TRUE(link) << c.id;
        EXPECT_EQ(link->first, c.first);
        EXPECT_EQ(link->last, c.last);
        EXPECT_EQ(link->orientation, c.orientation);
        EXPECT_EQ(link->fixedIndex, c.fixed);
        EXPECT_EQ(link->labelKind, 1);
    }
    EXPECT_TRUE(chart.Find(5));
    // A range of a data id without a link.
    EXPECT_EQ(Ask(kChartReqRange, &row, Ids(9, 10)), 0);
    // The refused range is reported through the hook and leaves no link 10 behind.
    EXPECT_EQ(recorded.internalErrors, 1);
    EXPECT_FALSE(chart.Find(10));
}

TEST_F(ChartLinks, ValueLinksResetTheTableAndAFullTableIsReported) {
    Ask(kChartReqDefine, nullptr, Ids(1, 2));
    // Label kind 0 makes a value link, and defining one empties the table first, so link 1 is
    // gone.
    Ask(kChartReqDefine, nullptr, Ids(2, 0));
    EXPECT_FALSE(chart.Find(1));
    // Link 2 already holds one place, so kChartLinkCount more links are one too many.
    for (uint16_t id = 10; id < 10 + kChartLinkCount; ++id) Ask(kChartReqDefine, nullptr, Ids(id, 1));
    EXPECT_EQ(recorded.internalErrors, 1);  // the 250th label link found no room
    EXPECT_EQ(Ask(kChartReqFreeData, nullptr, 10), 1);
    EXPECT_EQ(Ask(kChartReqFreeData, nullptr, 10), 0);
    // Advise and unadvise answer 0 even when they work; the link's advised field shows the effect.
    EXPECT_EQ(Ask(kChartReqAdvise, nullptr, 11), 0);
    EXPECT_EQ(chart.Find(11)->advised, 1);
    EXPECT_EQ(Ask(kChartReqUnadvise, nullptr, 11), 0);
    EXPECT_EQ(chart.Find(11)->advised, 0);
}

TEST_F(ChartLinks, DataId255IsMadeOnDemandAndResetsTheOtherLinks) {
    Ask(kChartReqDefine, nullptr, Ids(3, 1));
    Ask(kChartReqDefine, nullptr, Ids(4, 2));
    EXPECT_EQ(Ask(kChartReqHasLink, nullptr, 4), 1);
    // Asking for an ordinary id creates nothing. The whole-data id below is made by the question
    // itself, as a value link, which is why links 3 and 4 disappear.
    EXPECT_EQ(Ask(kChartReqHasLink, nullptr, 7), 0);
    EXPECT_EQ(Ask(kChartReqHasLink, nullptr, kChartWholeDataId), 1);
    EXPECT_FALSE(chart.Find(3));
    EXPECT_FALSE(chart.Find(4));
    ASSERT_TRUE(chart.Find(kChartWholeDataId));
    EXPECT_EQ(chart.Find(kChartWholeDataId)->labelKind, 0);
}

TEST_F(ChartLinks, QueryDataCapsTheSeriesAtThirtyWarningOncePerRise) {
    // With no chart data set, the first three properties answer 1 and the fourth 0; property 9 is
    // not answered.
    EXPECT_EQ(Query({1, 2, 3, 4, 9}), (std::vector<intptr_t>{1, 1, 1, 0, -99}));
    const std::vector<intptr_t> named = Query({7});
    EXPECT_STREQ(reinterpret_cast<const char*>(named[0]), "Data String");

    auto many = ChartData(1, 31);
    auto few = ChartData(2);
    struct Step {
        const grid::ChartDataSpec* chartData;
        intptr_t series;
        // Warnings so far, not per step. 31 series are cut to 30 with a warning, the repeat stays
        // quiet, and the drop to 2 makes the next 31 a new rise that warns again.
        size_t warnings;
    } steps[] = {{many.get(), 30, 1}, {many.get(), 30, 1}, {few.get(), 2, 1}, {many.get(), 30, 2}};
    for (const Step& s : steps) {
        chart.chartData = s.chartData;
        EXPECT_EQ(Query({1, 2}), (std::vector<intptr_t>{3, s.series}));
        EXPECT_EQ(chart.seriesCount, s.series);
        EXPECT_EQ(recorded.messages.size(), s.warnings);
    }
    EXPECT_EQ(recorded.messages[0].first, kMsgChartTooManySeries);
    // The pending update is kept once for each of the two warnings.
    EXPECT_EQ(recorded.pendingKept, 2);
}

TEST_F(ChartLinks, CursorsReadValuesAndLabelsOnlyWhileTheChartPaints) {
    auto chartData = ChartData(2);
    chart.chartData = chartData.get();
    Query({1, 2});
    // The value link has to come first: defined after links 20 and 21 it would clear them from the
    // table.
    Ask(kChartReqDefine, nullptr, Ids(kChartWholeDataId, 0));
    // Label kind 1 reads the category texts and kind 2 the series names, as the cases below show.
    Ask(kChartReqDefine, nullptr, Ids(20, 1));
    Ask(kChartReqDefine, nullptr, Ids(21, 2));
    // A row of the engine's sheet is a series through the categories, a
    // column a category through the series.
    ChartDataRange row1{{2, 0, 0, 0, 0}};     // series 0, categories 0..2
    ChartDataRange column1{{1, 1, 0, 1, 0}};  // category 1, series 0..1
    Ask(kChartReqRange, &row1, Ids(kChartWholeDataId, 30));
    Ask(kChartReqRange, &column1, Ids(kChartWholeDataId, 31));

    // Outside painting: 0 and the cursor is gone.
    ChartDataCursor* early = Locate(30);
    ASSERT_TRUE(early);
    ChartReadReply reply{0, 1, 0, nullptr};
    EXPECT_EQ(Ask(kChartReqRead, &reply, reinterpret_cast<uintptr_t>(early)), 0);
    // Even a refused read points value at a readable 0.0, so the caller can use it without
    // checking the answer.
    EXPECT_EQ(*static_cast<const double*>(reply.value), 0.0);
    EXPECT_EQ(cursors.Live(), 0u);

    // The read takes this flag as the sign that the chart is painting; here the test raises it by
    // hand.
    chart.recordBufferLive = true;
    // Link 30 runs through the categories of series 0: 10, 20, 30. Link 31 stays on category 1 and
    // runs through the series: 20, 21.
    struct Case {
        uint16_t id;
        std::vector<std::string> values;
    } cases[] = {
        {30, {"10", "20", "30"}},
        {31, {"20", "21"}},
        {20, {"East", "North", "West"}},
        {21, {"F100", "F101"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(ReadAll(Locate(c.id)), c.values);
        EXPECT_EQ(cursors.Live(), 0u);  // read to its end, the cursor is freed
    }
    // A read that wants no value, and cursors the registry does not hold.
    ChartDataCursor* held = Locate(30);
    ChartReadReply noValue{0, 0, 0, nullptr};
    // A read without a value succeeds and keeps the cursor live, so it has to be freed by request.
    // The next read passes the stale pointer and is refused, because the registry no longer holds
    // it.
    EXPECT_EQ(Ask(kChartReqRead, &noValue, reinterpret_cast<uintptr_t>(held)), 1);
    EXPECT_EQ(Ask(kChartReqFreeCursor, nullptr, reinterpret_cast<uintptr_t>(held)), 0);
    EXPECT_EQ(Ask(kChartReqRead, &reply, reinterpret_cast<uintptr_t>(held)), 0);
    EXPECT_EQ(Ask(kChartReqRead, &reply, 0), 0);
    EXPECT_FALSE(Locate(99));
}

TEST_F(ChartLinks, ACursorBeyondTheHundredSlotsIsRefused) {
    Ask(kChartReqDefine, nullptr, Ids(kChartWholeDataId, 0));
    // None of these cursors is read to its end, so each keeps its slot until the registry is full.
    for (size_t i = 0; i < kChartCursorSlots; ++i) ASSERT_TRUE(Locate(kChartWholeDataId));
    EXPECT_FALSE(Locate(kChartWholeDataId));
    EXPECT_EQ(cursors.Live(), kChartCursorSlots);
}

TEST_F(ChartLinks, TheEngineDataStreamStaysWithinItsBytes) {
    uint8_t room[8] = {};
    // With no buffer and the counting field set, a write stores nothing and only moves the end,
    // which gives the size needed.
    ChartEngineStream counting{nullptr, nullptr, 1, 0, 0, 0, 0};
    EXPECT_EQ(ChartStreamWrite(nullptr, &counting, "abcdefghijkl", 12), 12);
    EXPECT_EQ(counting.end, 12u);

    ChartEngineStream s{room, room, 0, 0, 0, 0, sizeof room};
    EXPECT_EQ(ChartStreamWrite(nullptr, &s, "abcdef", 6), 6);
    // Six bytes are in and three more would make nine in a room of eight. Nothing is written in
    // part, and position and end stay at 6.
    EXPECT_EQ(ChartStreamWrite(nullptr, &s, "ghi", 3), 0);  // past the room: refused
    EXPECT_EQ(s.position, 6u);
    EXPECT_EQ(s.end, 6u);
    struct Seek {
        int32_t offset, origin;
        uint32_t position;
    } seeks[] = {{2, 0, 2}, {3, 1, 5}, {-1, 2, 5}, {-2, 2, 4}, {4, 7, 4}, {-9, 1, 4}};
    for (const Seek& k : seeks) EXPECT_EQ(ChartStreamSeek(nullptr, &s, k.offset, k.origin), static_cast<int32_t>(k.position));

    ChartEngineStream data{room, room, 0, 6, 0, 0, 6};
    char out[8];
    // Filled with x so that the zeros found after "ef" are known to come from the read, which
    // clears the part of the request it cannot fill.
    std::memset(out, 'x', sizeof out);
    ChartStreamSeek(nullptr, &data, 4, 0);
    EXPECT_EQ(ChartStreamRead(nullptr, &data, out, 5), 2);  // stops at the data's end
    EXPECT_EQ(std::string(out, 5), std::string("ef\0\0\0", 5));
    EXPECT_EQ(ChartStreamRead(nullptr, &data, out, 1), 0);
    ChartStreamRewind(nullptr, &data, nullptr);
    EXPECT_EQ(ChartStreamRead(nullptr, &data, out, 3), 3);
    EXPECT_EQ(std::string(out, 3), "abc");
}

TEST_F(ChartLinks, TextsForTheEngineFitItsBuffers) {
    // Parts absent from the entry come back empty, while an empty or null entry describes the
    // screen in all three.
    struct Device {
        const char* entry;
        const char* device;
        const char* driver;
        const char* port;
    } devices[] = {
        {"Laser,pscript,LPT1:", "Laser", "pscript", "LPT1:"},
        {"Laser,pscript", "Laser", "pscript", ""},
        {"Laser", "Laser", "", ""},
        {"", "Screen", "Screen", "Screen"},
        {nullptr, "Screen", "Screen", "Screen"},
    };
    for (const Device& d : devices) {
        const ChartPrinterDescription p = ChartPrinterFromDeviceEntry(d.entry);
        EXPECT_STREQ(p.device, d.device);
        EXPECT_STREQ(p.driver, d.driver);
        EXPECT_STREQ(p.port, d.port);
    }
    // A device name of 40 letters is cut to 31.
    const std::string longName(40, 'd');
    EXPECT_EQ(std::string(ChartPrinterFromDeviceEntry((longName + ",x,y").c_str()).device), std::string(31, 'd'));

    char small[9];
    ChartTextBuffer buffer{small, sizeof small};
    EXPECT_EQ(ChartCopyText(&buffer, "Vellomar"), 1);
    EXPECT_STREQ(small, "Vellomar");
    // Nine letters and the terminator need ten bytes, one more than the buffer has, so the copy is
    // refused.
    EXPECT_EQ(ChartCopyText(&buffer, "Vellomar!"), 0);

    ChartShowEngineText(hooks, std::string(80, 'e').c_str());
    ASSERT_EQ(recorded.messages.size(), 1u);
    // An engine text of 80 letters reaches the message hook cut to 51.
    EXPECT_EQ(recorded.messages[0], std::make_pair(kMsgChartEngineText, std::string(51, 'e')));
}

// Holds what the recorder was given. The recorder lambda captures nothing, so its results go to
// this static, which a test must clear before use.
std::vector<std::pair<uint32_t, std::string>>& SetConditions() {
    static std::vector<std::pair<uint32_t, std::string>> set;
    return set;
}

TEST_F(ChartLinks, DrillTermsBecomeQuotedConditions) {
    SetConditions().clear();
    auto record = [](uint32_t field, const char* text) {
        SetConditions().emplace_back(field, text);
        return 1;
    };
    // A quote inside a value is doubled, so O'Neil becomes ='O''Neil', and an empty value becomes
    // a bare equals sign without quotes.
    EXPECT_EQ(ChartSetDrillConditions({{1, "O'Neil"}, {2, ""}, {3, "East"}}, record), 1);
    EXPECT_EQ(SetConditions(), (std::vector<std::pair<uint32_t, std::string>>{
                                   {1, "='O''Neil'"}, {2, "="}, {3, "='East'"}}));
    // Having no terms answers 0, and so does a setter that refuses its condition.
    EXPECT_EQ(ChartSetDrillConditions({}, record), 0);
    EXPECT_EQ(ChartSetDrillConditions({{1, "x"}}, [](uint32_t, const char*) { return 0; }), 0);
}

}  // namespace
