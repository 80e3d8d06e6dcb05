// Peer: a table written by python3-dbf (text, number, memo, date and
// logical fields, one memo longer than the 256 characters of a formatted
// value) shown in a worksheet through the program's found-set cells over the
// real engine:
// every cell's text, record by record, equals python3-dbfread's value, and
// a typed value is stored into its record.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app_state.h"
#include "editing.h"
#include "found_set_cells.h"
#include "found_set_source.h"
#include "grid_definition.h"
#include "grid_parts.h"
#include "grid_view.h"
#include "linked_engine.h"
#include "open_document.h"
#include "platform/display.h"
#include "platform/testing/debian_python.h"
#include "platform/testing/python_session.h"
#include "platform/win_metafile.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"
#include "program_engine.h"
#include "qengine.h"
#include "rec_pos.h"
#include "rows.h"
#include "schema.h"
#include "screen_units.h"
#include "table_helpers.h"
#include "table_open.h"
#include "view_context.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 200;
constexpr int kLongMemoRecord = 7;  // 1-based

constexpr char kWriter[] = R"(import datetime, dbf, sys
t = dbf.Table(sys.argv[1], 'NAME C(20); QTY N(6,0); NOTES M; DUE D; PAID L', dbf_type='db3', codepage='cp1252')
t.open(dbf.READ_WRITE)
for i in range(1, int(sys.argv[2]) + 1):
    notes = ' '.join('word%d' % w for w in range(60)) if i == int(sys.argv[3]) else 'note %d' % i
    t.append(('Name %d' % i, i * 3, notes, datetime.date(2024, 1 + i % 12, 1 + i % 28), i % 3 == 0))
t.close()
)";

// The values as the columns' default formats show them: dates month/day/year
// without leading zeros, logicals Yes and No.
constexpr char kReader[] = R"(import dbfread, sys
for r in dbfread.DBF(sys.argv[1], encoding='cp1252'):
    d = r['DUE']
    print('%s|%s|%s|%d/%d/%d|%s' % (r['NAME'].rstrip(), r['QTY'], r['NOTES'], d.month, d.day, d.year,
                                    'Yes' if r['PAID'] else 'No'))
)";

uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }

// The first `rows` lines of the painted grid as dbfread's values give them:
// the titles, then name, quantity, date and logical of each record.
std::vector<std::string> Expected(const std::vector<std::string>& values, int rows) {
    std::vector<std::string> lines{"NAME|QTY|DUE|PAID"};
    for (int r = 0; r < rows; ++r) {
        std::vector<std::string> fields;
        std::stringstream in(values[static_cast<size_t>(r)]);
        for (std::string f; std::getline(in, f, '|');) fields.push_back(f);
        lines.push_back(fields[0] + "|" + fields[1] + "|" + fields[3] + "|" + fields[4]);
    }
    return lines;
}

// The grid painted through PaintAsObject into a placeable metafile and read
// by wmf2svg: the texts of its first `rows` + 1 lines, each line's texts
// left to right joined by "|".
std::vector<std::string> WmfRows(gridview::GridView* grid, int width, int height, int rows) {
    HDC meta = CreateMetaFileA(nullptr);
    gridview::SetTwipsMapping(meta);
    grid->PaintAsObject(meta);
    HMETAFILE mf = CloseMetaFile(meta);
    std::vector<uint8_t> file = platform::PlaceableHeader(RECT{0, 0, width * 15, height * 15}, 1440);
    const UINT size = GetMetaFileBitsEx(mf, 0, nullptr);
    file.resize(22 + size);
    GetMetaFileBitsEx(mf, size, file.data() + 22);
    DeleteMetaFile(mf);
    const std::string base = ::testing::TempDir() + "cells-" + std::to_string(getpid());
    const std::string wmf = base + ".wmf", svg = base + ".svg";
    std::ofstream(wmf, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                               static_cast<std::streamsize>(file.size()));
    const int status = std::system(("/usr/bin/wmf2svg -o '" + svg + "' '" + wmf + "' 2>/dev/null").c_str());
    std::stringstream read;
    read << std::ifstream(svg).rdbuf();
    std::remove(wmf.c_str());
    std::remove(svg.c_str());
    if (status != 0) return {"wmf2svg failed"};
    const std::string text = read.str();
    const std::regex element(
        "<text[^>]*matrix\\([-0-9.]+ [-0-9.]+ [-0-9.]+ [-0-9.]+ ([-0-9.]+) ([-0-9.]+)\\)\"\\s*>([^<]*)</text>");
    std::map<double, std::map<double, std::string>> lines;  // y, then x
    for (auto it = std::sregex_iterator(text.begin(), text.end(), element); it != std::sregex_iterator(); ++it)
        lines[std::stod((*it)[2].str())][std::stod((*it)[1].str())] = (*it)[3].str();
    std::vector<std::string> out;
    for (const auto& [y, texts] : lines) {
        if (static_cast<int>(out.size()) > rows) break;
        std::string line;
        for (const auto& [x, t] : texts) line += (line.empty() ? "" : "|") + t;
        out.push_back(line);
    }
    return out;
}

TEST(WorksheetCellsPeer, EachCellsTextEqualsDbfreadsValue) {
    if (!debian_python::PythonModuleAvailable("dbf") || !debian_python::PythonModuleAvailable("dbfread"))
        GTEST_SKIP() << "python3-dbf or python3-dbfread missing";
    setenv("VELLOMAR_DISPLAY", "headless", 1);
    platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
    app::ScreenTwipsPerPixel() = 15;
    const char* build = std::getenv("VLMR_BUILD_DIR");
    ASSERT_NE(build, nullptr) << "run through ctest";
    const std::string bundles = std::string(build) + "/lib/vellomar";
    app::App().resources = platform::LoadLanguageBundle(bundles.c_str(), "VLMRES", "EN");
    ASSERT_NE(app::App().resources, nullptr);

    const std::string folder = schema_test::EngineFolder() + "/cells";
    fs::create_directories(folder);
    const std::string path = folder + "/NOTES.DBF";
    std::ofstream(folder + "/writer.py") << kWriter;
    std::ofstream(folder + "/reader.py") << kReader;
    debian_python::PythonSession python;
    int status = -1;
    const std::string written = python.Run({folder + "/writer.py", path, std::to_string(kRecords),
                                            std::to_string(kLongMemoRecord)}, &status, true);
    ASSERT_EQ(status, 0) << written;
    const std::vector<std::string> wanted =
        debian_python::CheckerLines(python, {folder + "/reader.py", path}, &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(wanted.size(), static_cast<size_t>(kRecords));
    ASSERT_GT(wanted[kLongMemoRecord - 1].size(), 300u) << "the long memo";

    HostCallbackTable host{};
    int dbaseType = -1;
    const int started = schema_test::StartProgramEngine(&host, &dbaseType);
    ASSERT_EQ(started, 0);
    ASSERT_GE(dbaseType, 0);
    schema::SetPreferenceReader(&NoPreference);
    DocumentRecord* doc = schema::DocCreate("notes", 0);
    ASSERT_NE(doc, nullptr);
    OpenParameterBlock block{};
    TableHandle* h = nullptr;
    ASSERT_EQ(XOpenTable(dbaseType, 0, path.c_str(), &h, &block), 0);
    ASSERT_EQ(docopen::TblAttach(doc, 1, path.c_str(), h, static_cast<uint32_t>(dbaseType), nullptr, nullptr, nullptr,
                                 {}, 0),
              1);
    ASSERT_TRUE(app::DocLayoutRecPosFor(doc));
    int view = 0;
    app::CurrentView().document = doc;
    app::CurrentView().view = &view;
    rows::InstallRowsServices();
    rows::ViewRowsSetup setup;
    setup.mainTable = 1;
    rows::RowsAttachView(&view, setup);
    app::RecPosBuffer* row = app::RecPosAllocFor(doc, 0);
    ASSERT_NE(row, nullptr);
    {
        grid::FoundSetRecordSource source(row, 1);
        gridtable::FoundSetCells cells(doc, &source, row);
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "CellsPeerParent";
        RegisterClassA(&wc);
        HWND parent = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr,
                                      nullptr);
        const std::vector<std::pair<uint32_t, std::string>> columns{
            {MakeFieldId(1, 1), "NAME"}, {MakeFieldId(1, 2), "QTY"}, {MakeFieldId(1, 3), "NOTES"},
            {MakeFieldId(1, 4), "DUE"}, {MakeFieldId(1, 5), "PAID"}};
        grid::GridSpec definition(columns, grid::ColumnMeasure{}, &source);
        gridview::GridView* grid = gridview::GridHostCreate(parent, definition);
        ASSERT_NE(grid, nullptr);
        grid->SetCellTextSource(&cells);

        std::unique_ptr<grid::VPos> record = grid->RowAxis()->First()->Clone();
        for (int r = 0; r < kRecords; ++r, record->Next()) {
            ASSERT_FALSE(record->AtEnd()) << "record " << r + 1;
            std::string line;
            std::unique_ptr<grid::VPos> column = grid->ColumnAxis()->First()->Clone();
            for (int c = 0; c < 5; ++c, column->Next()) {
                std::string text;
                ASSERT_TRUE(grid->CellText(*column, *record, &text)) << r + 1 << "/" << c;
                line += (c ? "|" : "") + text;
            }
            EXPECT_EQ(line, wanted[static_cast<size_t>(r)]) << "record " << r + 1;
        }
        record->Next();
        EXPECT_TRUE(record->AtEnd()) << "no record after the last";

        // The grid painted as a form's object into a metafile and drawn by
        // libwmf: its texts, row by row, are the titles, then the values.
        if (access("/usr/bin/wmf2svg", X_OK) == 0) {
            const std::vector<std::pair<uint32_t, std::string>> shown{
                {MakeFieldId(1, 1), "NAME"}, {MakeFieldId(1, 2), "QTY"}, {MakeFieldId(1, 4), "DUE"},
                {MakeFieldId(1, 5), "PAID"}};
            grid::GridSpec sheet(shown, grid::ColumnMeasure{}, &source);
            const uint32_t widths[] = {1800, 900, 1500, 900};
            size_t i = 0;
            for (grid::GridItem* item : static_cast<grid::GridListPart*>(sheet.first)->items)
                item->SetExtent(widths[i++]);
            gridview::GridView* painted = gridview::GridHostCreate(parent, sheet);
            ASSERT_NE(painted, nullptr);
            painted->SetCellTextSource(&cells);
            constexpr int kWidth = 400, kHeight = 400;
            SetWindowPos(painted->HostWindow(), nullptr, 0, 0, kWidth, kHeight, SWP_NOZORDER | SWP_NOMOVE);
            ShowWindow(painted->HostWindow(), SW_SHOW);
            platform::PumpPendingMessages();
            EXPECT_EQ(WmfRows(painted, kWidth, kHeight, 12), Expected(wanted, 12));
            DestroyWindow(painted->HostWindow());
        }

        // A typed quantity is stored into record 5's field and shown there;
        // an editor of its name starts with the name.
        std::unique_ptr<grid::VPos> fifth = grid->RowAxis()->First()->Clone();
        for (int r = 1; r < 5; ++r) fifth->Next();
        std::unique_ptr<grid::VPos> name = grid->ColumnAxis()->First()->Clone();
        std::unique_ptr<grid::VPos> qty = name->Clone();
        qty->Next();
        std::string text;
        EXPECT_TRUE(grid->CellEditText(*name, *fifth, 3, &text));
        EXPECT_EQ(text, "Name 5");
        EXPECT_TRUE(grid->StoreCellText(*qty, *fifth, "42"));
        ASSERT_TRUE(grid->CellText(*qty, *fifth, &text));
        EXPECT_EQ(text, "42");
        uint16_t flags = 0;
        editing::RowCancelEdit(row, &flags);
        DestroyWindow(grid->HostWindow());
        DestroyWindow(parent);
    }
    rows::RowsDetachView(&view);
    app::RecPosFree(row);
    app::DocFreeRecPos(doc);
    docopen::DocCloseAndDestroy(doc);
    app::CurrentView() = app::CurrentViewContext{};
    schema_test::StopProgramEngine(started);
    FreeLibrary(app::App().resources);
    app::App().resources = nullptr;
}

}  // namespace
