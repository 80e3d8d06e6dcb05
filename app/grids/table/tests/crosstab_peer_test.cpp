// Peer: a crosstab over a python3-dbf table of sales (regions down, years
// across, the total and the count of the sales, with totals on both axes),
// its values read from the found set over the real engine, equals what
// sqlite3 computes with GROUP BY over the same rows: blank regions and
// sales, a region with no sales in a year, names differing in case; and a
// bar chart of the same rows drawn by our chart engine.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app_state.h"
#include "chart_data.h"
#include "chart_engine_binding.h"
#include "crosstab_values.h"
#include "current_record.h"
#include "document_fields.h"
#include "grid_definition.h"
#include "grid_parts.h"
#include "linked_engine.h"
#include "model/view_records.h"
#include "open_document.h"
#include "platform/display.h"
#include "platform/testing/debian_python.h"
#include "platform/testing/python_session.h"
#include "grid_view.h"
#include "platform/win_gdi.h"
#include "platform/win_metafile.h"
#include "platform/win_module.h"
#include "platform/win_user.h"
#include "platform/win_resources.h"
#include "program_engine.h"
#include "qengine.h"
#include "rec_pos.h"
#include "rows.h"
#include "schema.h"
#include "screen_units.h"
#include "shared_components.h"
#include "table_helpers.h"
#include "table_open.h"
#include "view_context.h"
#include "view_objects.h"

namespace {

namespace fs = std::filesystem;

constexpr char kWriter[] = R"(import dbf, sys
t = dbf.Table(sys.argv[1], 'REGION C(12); YEAR N(4,0); SALES N(6,0)', dbf_type='db3', codepage='cp1252')
t.open(dbf.READ_WRITE)
regions = ['East', 'north', "O'Brien", 'West', 'North']
for i in range(300):
    region = regions[i % 5] if i % 13 else ''
    year = 2020 + i % 3
    if region == 'West' and year == 2022:
        continue
    t.append((region, year, None if i % 7 == 0 else (i * 37) % 500))
t.close()
)";

// The crosstab's lines through sqlite3: per region (case-blind, as the
// grid groups them) and then the total row, for each year and then the
// total column, the sum and the count of the sales ("" where no record
// falls, and a sum of none).
constexpr char kGroupBy[] = R"(import dbf, sqlite3, sys
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
db = sqlite3.connect(':memory:')
db.execute('CREATE TABLE s (region TEXT COLLATE NOCASE, year INTEGER, sales REAL)')
db.executemany('INSERT INTO s VALUES (?, ?, ?)', [(r.region.strip(), int(r.year), r.sales) for r in t])
t.close()
years = [y for (y,) in db.execute('SELECT DISTINCT year FROM s ORDER BY year')]
regions = [g for (g,) in db.execute('SELECT region FROM s GROUP BY region ORDER BY region')]
cells = {}
for g, y, n, total, count in db.execute(
        'SELECT region, year, COUNT(*), SUM(sales), COUNT(sales) FROM s GROUP BY region, year'):
    cells[(g.lower(), y)] = (total, count)
def pair(rows):
    if not rows:
        return ['', '']
    total, count = rows
    return ['' if total is None else '%.15g' % total, '%d' % count]
def line(where, args):
    out = []
    for y in years + [None]:
        clause = where + (' AND year = ?' if y is not None else '')
        n, total, count = db.execute('SELECT COUNT(*), SUM(sales), COUNT(sales) FROM s WHERE ' + clause,
                                     args + ([y] if y is not None else [])).fetchone()
        out += pair((total, count) if n else None)
    return '|'.join(out)
for g in regions:
    print(g.lower() + ':' + line('region = ?', [g]))
print('*:' + line('1 = 1', []))
)";

// Sum(SALES) by REGION through sqlite3, one line per region in the order
// the grid groups them.
constexpr char kSumByRegion[] = R"(import dbf, sqlite3, sys
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
db = sqlite3.connect(':memory:')
db.execute('CREATE TABLE s (region TEXT COLLATE NOCASE, sales REAL)')
db.executemany('INSERT INTO s VALUES (?, ?)', [(r.region.strip(), r.sales) for r in t])
t.close()
for (total,) in db.execute('SELECT SUM(sales) FROM s GROUP BY region ORDER BY region'):
    print('%.15g' % (total or 0))
)";

uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The grid painted as a form's object into a placeable metafile and read by
// wmf2svg: the texts of each line, left to right, joined by "|".
std::vector<std::string> WmfLines(gridview::GridView* grid, int width, int height, const std::string& base) {
    HDC meta = CreateMetaFileA(nullptr);
    gridview::SetTwipsMapping(meta);
    grid->PaintAsObject(meta);
    HMETAFILE mf = CloseMetaFile(meta);
    std::vector<uint8_t> file = platform::PlaceableHeader(RECT{0, 0, width * 15, height * 15}, 1440);
    const UINT size = GetMetaFileBitsEx(mf, 0, nullptr);
    file.resize(22 + size);
    GetMetaFileBitsEx(mf, size, file.data() + 22);
    DeleteMetaFile(mf);
    const std::string wmf = base + ".wmf", svg = base + ".svg";
    std::ofstream(wmf, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                               static_cast<std::streamsize>(file.size()));
    if (std::system(("/usr/bin/wmf2svg -o '" + svg + "' '" + wmf + "' 2>/dev/null").c_str()) != 0)
        return {"wmf2svg failed"};
    std::stringstream read;
    read << std::ifstream(svg).rdbuf();
    const std::string text = read.str();
    const std::regex element(
        "<text[^>]*matrix\\([-0-9.]+ [-0-9.]+ [-0-9.]+ [-0-9.]+ ([-0-9.]+) ([-0-9.]+)\\)\"\\s*>([^<]*)</text>");
    std::map<double, std::map<double, std::string>> lines;  // y, then x
    for (auto it = std::sregex_iterator(text.begin(), text.end(), element); it != std::sregex_iterator(); ++it)
        lines[std::stod((*it)[2].str())][std::stod((*it)[1].str())] = (*it)[3].str();
    std::vector<std::string> out;
    for (const auto& [y, texts] : lines) {
        std::string line;
        for (const auto& [x, t] : texts) line += (line.empty() ? "" : "|") + t;
        out.push_back(line);
    }
    return out;
}

class CrosstabValuesPeer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!debian_python::PythonModuleAvailable("dbf")) GTEST_SKIP() << "python3-dbf missing";
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
        app::ScreenTwipsPerPixel() = 15;
        const char* build = std::getenv("VLMR_BUILD_DIR");
        ASSERT_NE(build, nullptr) << "run through ctest";
        const std::string bundles = std::string(build) + "/lib/vellomar";
        app::App().resources = platform::LoadLanguageBundle(bundles.c_str(), "VLMRES", "EN");
        ASSERT_NE(app::App().resources, nullptr);
        folder_ = schema_test::EngineFolder() + "/crosstab";
        fs::create_directories(folder_);
        std::ofstream(folder_ + "/writer.py") << kWriter;
        std::ofstream(folder_ + "/groupby.py") << kGroupBy;
        std::ofstream(folder_ + "/sums.py") << kSumByRegion;
        python_.emplace();
        started_ = schema_test::StartProgramEngine(&host_, &dbaseType_);
        ASSERT_EQ(started_, 0);
        ASSERT_GE(dbaseType_, 0);
        schema::SetPreferenceReader(&NoPreference);
        savedFields_ = grid::FieldServices();
    }
    void TearDown() override {
        grid::FieldServices() = savedFields_;
        Close();
        if (started_ >= 0) schema_test::StopProgramEngine(started_);
        if (app::App().resources) FreeLibrary(app::App().resources);
        app::App().resources = nullptr;
    }
    std::string Python(const std::vector<std::string>& arguments) {
        int status = -1;
        const std::string out = python_->Run(arguments, &status, true);
        EXPECT_EQ(status, 0) << out;
        return out;
    }
    void Open(const std::string& path) {
        doc_ = schema::DocCreate("sales", 0);
        ASSERT_NE(doc_, nullptr);
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        ASSERT_EQ(XOpenTable(dbaseType_, 0, path.c_str(), &h, &block), 0);
        ASSERT_EQ(docopen::TblAttach(doc_, 1, path.c_str(), h, static_cast<uint32_t>(dbaseType_), nullptr, nullptr,
                                     nullptr, {}, 0),
                  1);
        ASSERT_TRUE(app::DocLayoutRecPosFor(doc_));
        app::CurrentView().document = doc_;
        app::CurrentView().view = &view_;
        rows::InstallRowsServices();
        rows::ViewRowsSetup setup;
        setup.mainTable = 1;
        rows::RowsAttachView(&view_, setup);
        row_ = app::RecPosAllocFor(doc_, 0);
        ASSERT_NE(row_, nullptr);
    }
    void Close() {
        if (!doc_) return;
        rows::RowsDetachView(&view_);
        if (row_) app::RecPosFree(row_);
        row_ = nullptr;
        app::DocFreeRecPos(doc_);
        docopen::DocCloseAndDestroy(doc_);
        doc_ = nullptr;
        app::CurrentView() = app::CurrentViewContext{};
    }

    std::string folder_;
    std::optional<debian_python::PythonSession> python_;
    HostCallbackTable host_{};
    int dbaseType_ = -1;
    int started_ = -1;
    DocumentRecord* doc_ = nullptr;
    views::ViewInstance view_;
    app::RecPosBuffer* row_ = nullptr;
    grid::GridFieldServices savedFields_;
};

TEST_F(CrosstabValuesPeer, TheCellsAndTotalsAreSqlitesGroupBy) {
    const std::string path = folder_ + "/SALES.DBF";
    Python({folder_ + "/writer.py", path});
    const std::string expected = Python({folder_ + "/groupby.py", path});
    ASSERT_NE(expected.find("*:"), std::string::npos) << expected;
    Open(path);
    grid::InstallDocumentFieldServices();
    const uint32_t region = MakeFieldId(1, 1), year = MakeFieldId(1, 2), sales = MakeFieldId(1, 3);
    grid::CrosstabAxisSpec columns, rows;
    columns.groupFields = {year};
    columns.summaryFields = {sales, sales};
    columns.summaryCodes = {2, 1};  // total, count
    columns.totals = true;
    columns.totalTitle = "*";
    rows.groupFields = {region};
    rows.totals = true;
    rows.totalTitle = "*";
    std::unique_ptr<grid::GridSpec> definition = grid::GridSpec::InitCrosstab(columns, rows);
    ASSERT_TRUE(definition && definition->IsCrosstab());

    gridtable::CrosstabValues values;
    ASSERT_EQ(values.Build(doc_, row_, 1, *definition), 0);
    values.MeasureHeadings(*definition);
    ASSERT_EQ(values.GroupFields(), (std::vector<uint32_t>{year, region}));
    // Three years, and five regions with the blank one ("north" and
    // "North" are one).
    EXPECT_EQ(values.ValueCount(0), 3u);
    EXPECT_EQ(values.ValueCount(1), 5u);

    auto* across = static_cast<grid::CrosstabAxis*>(definition->first);
    auto* down = static_cast<grid::CrosstabAxis*>(definition->second);
    grid::CrosstabPosition column(across), row(down);
    std::string shown;
    row.GoFirst();
    for (int r = 0; r < 16 && !row.AtEnd(); ++r, row.Next()) {
        const grid::CrosstabHeading* heading = row.HeadingAt(0);
        ASSERT_NE(heading, nullptr);
        std::string caption = "*";
        if (heading->IsGroupHeading()) values.ValueText(1, static_cast<int32_t>(row.levels[0].steps), 0, &caption);
        shown += Lower(caption) + ":";
        column.GoFirst();
        for (int c = 0; c < 16 && !column.AtEnd(); ++c, column.Next()) {
            std::string cell;
            values.CellText(column, row, &cell);
            shown += (c ? "|" : "") + cell;
        }
        shown += "\n";
    }
    EXPECT_EQ(shown, expected);

    // Painted: the years (and the total) over their two summaries, then
    // each region's caption and its cells, as the lines above give them.
    if (access("/usr/bin/wmf2svg", X_OK) != 0) return;
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "CrosstabPeerParent";
    RegisterClassA(&wc);
    HWND parent = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 900, 400, nullptr, nullptr, nullptr,
                                  nullptr);
    gridview::GridView* painted = gridview::GridHostCreate(parent, *definition);
    ASSERT_NE(painted, nullptr);
    painted->SetCrosstabCells(&values);
    SetWindowPos(painted->HostWindow(), nullptr, 0, 0, 900, 400, SWP_NOZORDER | SWP_NOMOVE);
    ShowWindow(painted->HostWindow(), SW_SHOW);
    platform::PumpPendingMessages();
    std::vector<std::string> wanted{"2020|2020|2021|2021|2022|2022|*|*"};
    std::stringstream lines(expected);
    for (std::string line; std::getline(lines, line);) {
        std::string cells;
        std::stringstream parts(line.replace(line.find(':'), 1, "|"));
        for (std::string part; std::getline(parts, part, '|');)
            if (!part.empty()) cells += (cells.empty() ? "" : "|") + part;
        wanted.push_back(cells);
    }
    std::vector<std::string> read = WmfLines(painted, 900, 400, folder_ + "/painted");
    for (std::string& line : read) line = Lower(line);
    EXPECT_EQ(read, wanted);
    DestroyWindow(painted->HostWindow());
    DestroyWindow(parent);
}

// Peer: a bar chart of Sum(SALES) by REGION drawn by our chart engine from
// the found set into a metafile: wmf2svg reads one bar per region, their
// heights in the ratios of sqlite3's sums.
TEST_F(CrosstabValuesPeer, ABarChartOfSumsByRegionFollowsSqlite) {
    if (access("/usr/bin/wmf2svg", X_OK) != 0) GTEST_SKIP() << "wmf2svg (libwmf-bin) is not installed";
    const std::string path = folder_ + "/SALES.DBF";
    Python({folder_ + "/writer.py", path});
    std::vector<double> sums;
    std::stringstream lines(Python({folder_ + "/sums.py", path}));
    for (std::string line; std::getline(lines, line);) sums.push_back(std::stod(line));
    ASSERT_EQ(sums.size(), 5u);
    Open(path);
    grid::InstallDocumentFieldServices();
    grid::ChartLists lists;
    lists.rowGroups = {MakeFieldId(1, 1)};
    lists.dataFields = {MakeFieldId(1, 3)};
    auto spec = grid::ChartDataSpec::Make(lists, 10, {2});
    ASSERT_TRUE(spec);
    gridtable::CrosstabValues values;
    ASSERT_EQ(values.Build(doc_, row_, 1, spec->Grid()), 0);
    values.MeasureHeadings(spec->Grid());
    spec->SetValueSource(&values);

    app::SetSharedComponentFolder((std::string(std::getenv("VLMR_BUILD_DIR")) + "/lib/vellomar").c_str());
    std::vector<int> messages;
    views::ChartEngine().hooks.message = [&](int id, int, const std::string&) { messages.push_back(id); };
    ASSERT_TRUE(views::ChartEngineLoad());
    const views::ChartEngineEntries& e = views::ChartEngine().entries;
    ChartEngineChart* chart =
        e.create(views::ChartEngine().instance, e.classByName(views::ChartEngine().instance, views::kChartClassName));
    ASSERT_TRUE(chart);
    views::ChartDataState state;
    state.spec = spec.get();
    views::ChartEngineAttach(chart, &state);
    ASSERT_EQ(e.realize(chart), 1);
    HDC meta = CreateMetaFileA(nullptr);
    SetMapMode(meta, MM_ANISOTROPIC);
    SetWindowOrgEx(meta, 0, 0, nullptr);
    SetWindowExtEx(meta, 600, 400, nullptr);
    const RECT box{0, 0, 600, 400};
    EXPECT_TRUE(views::ChartEnginePaint(chart, meta, box));
    HMETAFILE mf = CloseMetaFile(meta);
    views::ChartEngineAttach(chart, nullptr);
    e.destroy(chart);
    views::ChartEngineUnload();
    views::ChartEngine().hooks = views::ChartDataHooks();
    app::SetSharedComponentFolder(nullptr);
    EXPECT_TRUE(messages.empty());

    std::vector<uint8_t> file = platform::PlaceableHeader(box, 96);
    const UINT size = GetMetaFileBitsEx(mf, 0, nullptr);
    file.resize(22 + size);
    GetMetaFileBitsEx(mf, size, file.data() + 22);
    DeleteMetaFile(mf);
    const std::string wmf = folder_ + "/chart.wmf", svg = folder_ + "/chart.svg";
    std::ofstream(wmf, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                               static_cast<std::streamsize>(file.size()));
    ASSERT_EQ(std::system(("/usr/bin/wmf2svg -o '" + svg + "' '" + wmf + "' 2>/dev/null").c_str()), 0);
    std::stringstream read;
    read << std::ifstream(svg).rdbuf();
    const std::string text = read.str();
    std::vector<double> heights;
    const std::regex bar("<rect[^>]*height=\"([0-9.]+)\"[^>]*fill:steelblue;");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), bar); it != std::sregex_iterator(); ++it)
        heights.push_back(std::atof((*it)[1].str().c_str()));
    ASSERT_EQ(heights.size(), sums.size()) << text;
    const double top = *std::max_element(heights.begin(), heights.end());
    const double most = *std::max_element(sums.begin(), sums.end());
    for (size_t i = 0; i < sums.size(); ++i)
        EXPECT_NEAR(heights[i] / top, sums[i] / most, 0.02) << "region " << i;
}

}  // namespace
