// Peer: a crosstab over a python3-dbf table of sales (regions down, years
// across, the total in a display format and the count of the sales, with
// totals on both axes),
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
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "chart_data.h"
#include "chart_engine_binding.h"
#include "crosstab_values.h"
#include "display_format.h"
#include "document_fields.h"
#include "engine_table_fixture.h"
#include "format_list.h"
#include "grid_definition.h"
#include "grid_parts.h"
#include "grid_view.h"
#include "platform/testing/debian_python.h"
#include "platform/win_gdi.h"
#include "platform/win_metafile.h"
#include "platform/win_user.h"
#include "schema.h"
#include "shared_components.h"

namespace {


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
// total column, the sum (with thousands separators and two decimals) and
// the count of the sales ("" where no record falls, and a sum of none).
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
    return ['' if total is None else '{:,.2f}'.format(total), '%d' % count]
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

// The same rows with the years moved down beside the regions: per year,
// per region (case-blind) and then the year's total, the sum and the count
// of the sales ("" where no record falls).
constexpr char kPivoted[] = R"(import dbf, sqlite3, sys
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
db = sqlite3.connect(':memory:')
db.execute('CREATE TABLE s (region TEXT COLLATE NOCASE, year INTEGER, sales REAL)')
db.executemany('INSERT INTO s VALUES (?, ?, ?)', [(r.region.strip(), int(r.year), r.sales) for r in t])
t.close()
years = [y for (y,) in db.execute('SELECT DISTINCT year FROM s ORDER BY year')]
regions = [g for (g,) in db.execute('SELECT region FROM s GROUP BY region ORDER BY region')]
def cells(where, args):
    n, total, count = db.execute('SELECT COUNT(*), SUM(sales), COUNT(sales) FROM s WHERE ' + where, args).fetchone()
    if not n:
        return '|'
    return ('' if total is None else '%.15g' % total) + '|%d' % count
for y in years:
    for g in regions:
        print('%d/%s:%s' % (y, g.lower(), cells('year = ? AND region = ?', [y, g])))
    print('%d/*:%s' % (y, cells('year = ?', [y])))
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

class CrosstabValuesPeer : public gridtest::EngineTableTest {
protected:
    void SetUp() override {
        if (!debian_python::PythonModuleAvailable("dbf")) GTEST_SKIP() << "python3-dbf missing";
        StartEngine("crosstab", {{"writer.py", kWriter}, {"groupby.py", kGroupBy}, {"pivoted.py", kPivoted},
                                 {"sums.py", kSumByRegion}});
        savedFields_ = grid::FieldServices();
    }
    void TearDown() override {
        grid::FieldServices() = savedFields_;
        StopEngine();
    }

    grid::GridFieldServices savedFields_;
};

TEST_F(CrosstabValuesPeer, TheCellsAndTotalsAreSqlitesGroupBy) {
    const std::string path = folder_ + "/SALES.DBF";
    Python({folder_ + "/writer.py", path});
    const std::string expected = Python({folder_ + "/groupby.py", path});
    ASSERT_NE(expected.find("*:"), std::string::npos) << expected;
    Open(path, "sales");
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
    // The totals in a display format of the document; the counts plain.
    std::vector<uint8_t> money(records::kFormatBlobMax);
    ASSERT_GT(records::FmtCompileFormula("FormatNumber(Value, '#,##0.00')", money.data()), records::kFormatHeaderSize);
    const uint16_t moneyFormat = records::FmtFindOrAdd(doc_, money.data());
    ASSERT_NE(moneyFormat, 0);
    auto* totals = static_cast<grid::CrosstabHeading*>(
        static_cast<grid::CrosstabAxis*>(definition->first)->Level(0)->items.front());
    ASSERT_EQ(totals->baseField, sales);
    totals->bodyFormat = std::make_unique<grid::CellFormat>();
    totals->bodyFormat->displayFormat = moneyFormat;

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

    // The find a cell makes: an exact condition per group heading over it,
    // quotes in a value doubled; totals narrow nothing.
    struct Case {
        int row, column;  // entries from the first
        std::vector<std::pair<uint32_t, std::string>> conditions;
    } cases[] = {
        {1, 0, {{region, "='East'"}, {year, "='2020'"}}},
        {3, 3, {{region, "='O''Brien'"}, {year, "='2021'"}}},
        {0, 0, {{region, "="}, {year, "='2020'"}}},  // the blank region
        {5, 2, {{year, "='2021'"}}},                 // the total row
        {2, 6, {{region, "='north'"}}},              // the total column: the first record's text
        {5, 7, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "/" + std::to_string(c.column));
        row.GoFirst();
        for (int r = 0; r < c.row; ++r) row.Next();
        column.GoFirst();
        for (int k = 0; k < c.column; ++k) column.Next();
        std::vector<gridtable::CrosstabValues::Condition> conditions;
        ASSERT_TRUE(values.CellConditions(column, row, &conditions));
        std::vector<std::pair<uint32_t, std::string>> made;
        for (const auto& condition : conditions) made.emplace_back(condition.field, condition.text);
        EXPECT_EQ(made, c.conditions);
    }

    // Painted: the years (and the total), each once across its two
    // summaries, then each region's caption and its cells, as the lines
    // above give them.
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
    std::vector<std::string> wanted{"2020|2021|2022|*"};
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

// The years moved from the columns to the rows (beside the regions, with
// the year's total going with its heading): every cell, read again, is
// sqlite3's GROUP BY of the year and region.
TEST_F(CrosstabValuesPeer, APivotMovesTheYearsDownAndTheCellsFollow) {
    const std::string path = folder_ + "/PIVOT.DBF";
    Python({folder_ + "/writer.py", path});
    const std::string expected = Python({folder_ + "/pivoted.py", path});
    Open(path, "sales");
    grid::InstallDocumentFieldServices();
    const uint32_t region = MakeFieldId(1, 1), year = MakeFieldId(1, 2), sales = MakeFieldId(1, 3);
    grid::CrosstabAxisSpec columns, rows;
    columns.groupFields = {year};
    columns.summaryFields = {sales, sales};
    columns.summaryCodes = {2, 1};
    columns.totals = true;
    columns.totalTitle = "*";
    rows.groupFields = {region};
    rows.totals = true;
    rows.totalTitle = "*";
    std::unique_ptr<grid::GridSpec> definition = grid::GridSpec::InitCrosstab(columns, rows);
    ASSERT_TRUE(definition);
    auto* across = static_cast<grid::CrosstabAxis*>(definition->first);
    auto* down = static_cast<grid::CrosstabAxis*>(definition->second);
    ASSERT_EQ(across->levelCount, 2);
    grid::CrosstabPosition onYear(across);
    onYear.GoFirst();
    onYear.depth = 2;  // the years' level, outside the summaries
    ASSERT_TRUE(across->MoveHeadingTo(onYear, *down));
    EXPECT_EQ(across->levelCount, 1) << "the summaries alone";
    EXPECT_EQ(down->levelCount, 2) << "the years outside the regions";
    EXPECT_FALSE(across->MoveHeadingTo(onYear, *down)) << "a summary is no group heading";

    gridtable::CrosstabValues values;
    ASSERT_EQ(values.Build(doc_, row_, 1, *definition), 0);
    values.MeasureHeadings(*definition);
    grid::CrosstabPosition column(across), row(down);
    std::string shown;
    row.GoFirst();
    for (int r = 0; r < 40 && !row.AtEnd(); ++r, row.Next()) {
        std::string line;
        for (int level : {1, 0}) {
            const grid::CrosstabHeading* heading = row.HeadingAt(level);
            ASSERT_NE(heading, nullptr);
            std::string caption = "*";
            const std::vector<uint32_t>& groups = values.GroupFields();
            const auto dimension = std::find(groups.begin(), groups.end(), heading->fieldId) - groups.begin();
            if (heading->IsGroupHeading())
                values.ValueText(static_cast<uint16_t>(dimension), static_cast<int32_t>(row.levels[static_cast<size_t>(level)].steps), 0, &caption);
            line += (level ? "" : "/") + Lower(caption);
        }
        line += ":";
        column.GoFirst();
        for (int c = 0; c < 4 && !column.AtEnd(); ++c, column.Next()) {
            std::string cell;
            values.CellText(column, row, &cell);
            line += (c ? "|" : "") + cell;
        }
        shown += line + "\n";
    }
    EXPECT_EQ(shown, expected);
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
    Open(path, "sales");
    grid::InstallDocumentFieldServices();
    grid::ChartLists lists;
    lists.rowGroups = {MakeFieldId(1, 1)};
    lists.dataFields = {MakeFieldId(1, 3)};
    auto chartData = grid::ChartDataSpec::Make(lists, 10, {2});
    ASSERT_TRUE(chartData);
    gridtable::CrosstabValues values;
    ASSERT_EQ(values.Build(doc_, row_, 1, chartData->Grid()), 0);
    values.MeasureHeadings(chartData->Grid());
    chartData->SetValueSource(&values);

    app::SetSharedComponentFolder((std::string(std::getenv("VLMR_BUILD_DIR")) + "/lib/vellomar").c_str());
    std::vector<int> messages;
    views::ChartEngine().hooks.message = [&](int id, int, const std::string&) { messages.push_back(id); };
    ASSERT_TRUE(views::ChartEngineLoad());
    const views::ChartEngineEntries& e = views::ChartEngine().entries;
    ChartEngineChart* chart =
        e.create(views::ChartEngine().instance, e.classByName(views::ChartEngine().instance, views::kChartClassName));
    ASSERT_TRUE(chart);
    views::ChartDataState state;
    state.chartData = chartData.get();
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
