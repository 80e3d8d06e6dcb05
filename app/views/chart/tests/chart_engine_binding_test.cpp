// The chart engine bound as the program binds it (shared component 10 from
// the build's component folder) and driven through the program's callback:
// a chart over the data of sums by region painted into a metafile that
// libwmf's wmf2svg reads back, the callback's own answers, and a module
// without the engine's entries refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "chart_data.h"
#include "chart_engine_binding.h"
#include "grid_env.h"
#include "platform/win_gdi.h"
#include "platform/win_metafile.h"
#include "platform/win_module.h"
#include "shared_components.h"

using namespace views;

namespace {

// Value order must match RegionSums: 0 is East with 120, 1 is North with 40, 2 is West with 80.
// The bar checks rely on it.
struct RegionNames : grid::CrosstabSummaryContext {
    std::vector<std::string> texts{"East", "North", "West"};
    uint32_t ValueCount(uint16_t) const override { return 3; }
    bool ValueText(uint16_t, int32_t v, uint16_t, std::string* text) const override {
        if (v < 0 || v > 2) return false;
        *text = texts[static_cast<size_t>(v)];
        return true;
    }
};

// Sum(Amount) by Region.
struct RegionSums : grid::ChartValueSource {
    std::vector<double> sums{120, 40, 80};
    bool CellValue(const grid::CrosstabPosition&, const grid::CrosstabPosition& row, double* value) override {
        if (row.Index() >= sums.size()) return false;
        *value = sums[row.Index()];
        return true;
    }
};

// Sets the component folder, the field services and the engine's hooks for one test. They are
// global state, so TearDown puts them back.
class ChartEngineBinding : public ::testing::Test {
protected:
    void SetUp() override {
        const char* build = std::getenv("VLMR_BUILD_DIR");
        // A missing variable ends SetUp here, before a null pointer could reach std::string; gtest
        // then leaves out the test body but still runs TearDown.
        ASSERT_TRUE(build);
        folder_ = std::string(build) + "/lib/vellomar";
        // folder_ is a member, so the text behind this pointer lives until TearDown sets the
        // folder back to null.
        app::SetSharedComponentFolder(folder_.c_str());
        grid::FieldServices().fieldType = [](uint32_t) { return 1; };
        grid::FieldServices().displayName = [](uint32_t id, std::string& name) {
            name = id == 2 ? "Amount" : "Region";
            return true;
        };
        // A message is kept as its id, a space and its text. The lambda holds this, so the hook
        // must be replaced before the fixture goes away.
        ChartEngine().hooks.message = [this](int id, int, const std::string& text) {
            messages_.push_back(std::to_string(id) + " " + text);
        };
        ChartEngine().hooks.internalError = [] {};
    }
    void TearDown() override {
        // The engine is unloaded while the hooks are still set; the hooks that point into this
        // fixture are dropped after it.
        ChartEngineUnload();
        ChartEngine().hooks = ChartDataHooks();
        app::SetSharedComponentFolder(nullptr);
        grid::FieldServices() = grid::GridFieldServices();
    }
    std::string folder_;
    std::vector<std::string> messages_;
};

TEST_F(ChartEngineBinding, ABarChartOfSumsByRegionReachesAMetafile) {
    if (access("/usr/bin/wmf2svg", X_OK) != 0) GTEST_SKIP() << "wmf2svg (libwmf-bin) is not installed";
    ASSERT_TRUE(ChartEngineLoad());
    EXPECT_TRUE(ChartEngineLoad());  // once per run
    grid::ChartLists lists;
    // Field 1 groups the rows and field 2 is summed; without a column group this gives one series
    // over three categories.
    lists.rowGroups = {1};
    lists.dataFields = {2};
    auto chartData = grid::ChartDataSpec::Make(lists, 10, {2});
    ASSERT_TRUE(chartData);
    RegionNames names;
    RegionSums sums;
    for (grid::GridItem* item : static_cast<grid::CrosstabAxis*>(chartData->Grid().second)->Level(0)->items) {
        auto* heading = static_cast<grid::CrosstabHeading*>(item);
        heading->summaryContext = &names;
        heading->valueCount = 3;
    }
    chartData->SetValueSource(&sums);

    const ChartEngineEntries& e = ChartEngine().entries;
    ChartEngineChart* chart = e.create(ChartEngine().instance, e.classByName(ChartEngine().instance, kChartClassName));
    ASSERT_TRUE(chart);
    ChartDataState state;
    state.chartData = chartData.get();
    ChartEngineAttach(chart, &state);
    ASSERT_EQ(e.realize(chart), 1);
    HDC meta = CreateMetaFile(nullptr);
    // The window of 400 by 300 units matches box, and the anisotropic mode lets a player scale the
    // picture to its own size.
    SetMapMode(meta, MM_ANISOTROPIC);
    SetWindowOrgEx(meta, 0, 0, nullptr);
    SetWindowExtEx(meta, 400, 300, nullptr);
    const RECT box{0, 0, 400, 300};
    EXPECT_TRUE(ChartEnginePaint(chart, meta, box));
    HMETAFILE mf = CloseMetaFile(meta);
    // Painting must leave nothing open: no cursor is live and the record buffer flag is down
    // again.
    EXPECT_EQ(ChartEngine().cursors.Live(), 0u);
    EXPECT_FALSE(state.recordBufferLive);
    // state is a local, so its link to the chart is cut before the chart is destroyed and before
    // state goes out of scope.
    ChartEngineAttach(chart, nullptr);
    e.destroy(chart);

    std::vector<uint8_t> file = platform::PlaceableHeader(box, 96);
    // A null buffer asks for the size alone. The header takes the first 22 bytes of the file, so
    // the metafile bits go in from offset 22.
    const UINT size = GetMetaFileBitsEx(mf, 0, nullptr);
    file.resize(22 + size);
    GetMetaFileBitsEx(mf, size, file.data() + 22);
    DeleteMetaFile(mf);
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vlmr-chartbind-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern, wmf = dir + "/chart.wmf", svg = dir + "/chart.svg";
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before wmf2svg opens it.
    std::ofstream(wmf, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                               static_cast<std::streamsize>(file.size()));
    ASSERT_EQ(std::system(("/usr/bin/wmf2svg -o '" + svg + "' '" + wmf + "' 2>/dev/null").c_str()), 0);
    std::stringstream text;
    text << std::ifstream(svg).rdbuf();
    const std::string out = text.str();
    // The drawing is already in out, so the folder goes before the checks on it and is removed
    // even when one of them fails.
    std::filesystem::remove_all(dir);
    std::vector<double> heights;
    const std::regex bar("<rect[^>]*height=\"([0-9.]+)\"[^>]*fill:steelblue;");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), bar); it != std::sregex_iterator(); ++it)
        heights.push_back(std::atof((*it)[1].str().c_str()));
    ASSERT_EQ(heights.size(), 3u) << out;
    // Heights depend on the plot's size, so they are compared as ratios to North: 120 / 40 = 3 and
    // 80 / 40 = 2.
    EXPECT_NEAR(heights[0] / heights[1], 3.0, 0.05);
    EXPECT_NEAR(heights[2] / heights[1], 2.0, 0.05);
    for (const char* region : {"East", "North", "West"}) EXPECT_NE(out.find(region), std::string::npos) << region;
    EXPECT_TRUE(messages_.empty());
}

// Calls the callback directly, without loading the engine; a state attached under a key is enough
// for it to answer.
TEST_F(ChartEngineBinding, TheCallbackAnswersItsOwnRequests) {
    ChartDataState state;
    auto* chart = reinterpret_cast<ChartEngineChart*>(&state);  // any key the engine would use
    ChartEngineAttach(chart, &state);
    // This request uses its pointer as a switch: non-null raises the flag, null lowers it, and
    // both answer 1.
    EXPECT_EQ(ChartEngineCallback(7, chart, 0xFD07, reinterpret_cast<void*>(1), 0), 1);
    EXPECT_TRUE(state.valuesFlag);
    EXPECT_EQ(ChartEngineCallback(7, chart, 0xFD07, nullptr, 0), 1);
    EXPECT_FALSE(state.valuesFlag);
    EXPECT_EQ(ChartEngineCallback(7, nullptr, 0xFD07, nullptr, 0), 0);  // no such chart
    // The low word of 0x1FFCE is 0xFFCE, and that is the request answered.
    EXPECT_EQ(ChartEngineCallback(0, chart, 0x1FFCE, nullptr, 0), 768);  // only the low word counts
    // Room for the eight letters of "Vellomar" and the terminator, with nothing to spare.
    char name[9];
    ChartTextBuffer buffer{name, sizeof name};
    EXPECT_EQ(ChartEngineCallback(0, chart, kChartReqProgramName, &buffer, 0), 1);
    EXPECT_STREQ(name, "Vellomar");
    EXPECT_EQ(ChartEngineCallback(0, chart, kChartReqRegistryKey, &buffer, 0), 0);  // does not fit
    EXPECT_EQ(ChartEngineCallback(0, chart, kChartReqErrorText, const_cast<char*>("Bad axis"), 0), 1);
    EXPECT_EQ(messages_, (std::vector<std::string>{"38001 Bad axis"}));
    // Data requests reach the chart's links.
    EXPECT_EQ(ChartEngineCallback(0, chart, kChartReqHasLink, nullptr, kChartWholeDataId), 1);
    EXPECT_TRUE(state.Find(kChartWholeDataId));
    ChartEngineAttach(chart, nullptr);
    // After the detach the key leads to no state, so the request that answered 1 above gets 0.
    EXPECT_EQ(ChartEngineCallback(0, chart, kChartReqHasLink, nullptr, kChartWholeDataId), 0);
}

TEST_F(ChartEngineBinding, AChartsBytesMakeTheSameChartAndCutBytesNone) {
    ASSERT_TRUE(ChartEngineLoad());
    const ChartEngineEntries& e = ChartEngine().entries;
    ChartEngineInstance* instance = ChartEngine().instance;
    ChartEngineChart* chart = e.create(instance, e.classByName(instance, kChartClassName));
    ASSERT_TRUE(chart);
    ChartAttribute pie{kChartAttrType, 0, 0, 13};
    e.setAttribute(chart, &pie);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ChartEngineSaveBytes(chart, &bytes));
    ASSERT_FALSE(bytes.empty());
    // The first chart goes before the second is made, so the type found below can come from the
    // bytes alone.
    e.destroy(chart);

    ChartEngineChart* again = ChartEngineChartFromBytes(bytes);
    ASSERT_TRUE(again);
    ChartAttribute asked{kChartAttrType, 0, 0, 0}, answer{};
    EXPECT_EQ(e.getAttribute(&answer, again, &asked), 1);
    EXPECT_EQ(answer.value, 13);
    e.destroy(again);
    // Shorter than they claim, or of something else: no chart.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(ChartEngineChartFromBytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut))) << cut;
    std::vector<uint8_t> other = bytes;
    // Exclusive or with 0xFF flips all eight bits, so the byte differs whatever it was.
    other[0] ^= 0xFF;
    EXPECT_FALSE(ChartEngineChartFromBytes(other));
}

TEST_F(ChartEngineBinding, AModuleWithoutTheEnginesEntriesIsNotBound) {
    // This component does load, so the refusal below comes from its entries and not from a failed
    // load.
    HMODULE other = LoadLibraryA((folder_ + "/qrnbc70.dll").c_str());
    ASSERT_TRUE(other);
    ChartEngineEntries entries;
    EXPECT_FALSE(ChartEngineBind(other, &entries));
    FreeLibrary(other);
    EXPECT_FALSE(ChartEngineBind(nullptr, &entries));
}

}  // namespace
