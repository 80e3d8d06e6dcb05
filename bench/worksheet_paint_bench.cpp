// One 1024 x 768 screen of a worksheet over a 100,000-record dBASE table
// (ID, CUSTOMER, AMOUNT), painted at the first record, in the middle and at
// the end: the grid window paints its panes, its rows read from the found set
// through a row and formatted as the view formats them. Beside it, in this
// process, sqlite3 fetches the same rows (LIMIT/OFFSET), formats them and
// cairo draws them as text with grid lines on an image of the same size. Min
// and median of each side, their ratios, and per painted row the record moves
// of the grid's record source and the read system calls of our side are
// printed. --small for CI. Runs under the tests' engine starter (the program
// starts itself again with a private copy of the engine).
#include <cairo.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app_state.h"
#include "bench_runs.h"
#include "dbf_head.h"
#include "engine_start.h"
#include "field_text_objects.h"
#include "field_values.h"
#include "found_set_source.h"
#include "grid_definition.h"
#include "grid_parts.h"
#include "grid_view.h"
#include "linked_engine.h"
#include "open_document.h"
#include "platform/display.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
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

// Not a constant, because --small lowers it to 5,000. Both tables, the scroll places and the way
// back in ScrollTo read it, so it must be final before the first table is written.
uint32_t g_records = 100'000;
constexpr int kWidth = 1024, kHeight = 768;

// Made from the record number alone, so the dBASE file and the sqlite3 table hold the same names
// without sharing data. Record 13 gives 13 * 7919 = 102947, so "Customer 2947". The longest name
// has 14 characters and fits the 20 of the column.
std::string Customer(uint32_t i) { return "Customer " + std::to_string(i * 7919u % 100'000u); }
// At most 999.99, which fits the 10 characters of AMOUNT: record 3000 gives 111000 % 100000 =
// 11000, so 110.00.
double Amount(uint32_t i) { return (i * 37u % 100'000u) / 100.0; }

void WriteTable(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << bench::DbfHead({{"ID", 'N', 8, 0}, {"CUSTOMER", 'C', 20, 0}, {"AMOUNT", 'N', 10, 2}}, g_records);
    char text[64];
    for (uint32_t i = 1; i <= g_records; ++i) {
        // The leading space is the dBASE mark of a record that is not deleted. The widths must
        // match the header's fields, since records have no separators: 1 + 8 + 20 + 10 = 39 bytes,
        // which leaves room in the 64 for the closing zero.
        std::snprintf(text, sizeof text, " %8u%-20s%10.2f", i, Customer(i).c_str(), Amount(i));
        out.write(text, 1 + 8 + 20 + 10);
    }
    // dBASE's end-of-file byte follows the last record.
    out.put(0x1A);
}

// The table lives in memory, so the peer's fetches read no file. Rows go into an empty table in ID
// order, so rowid follows ID and OFFSET n starts at ID n + 1. Null when the database does not
// open; the caller closes it.
sqlite3* SqliteTable() {
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) return nullptr;
    sqlite3_exec(db, "CREATE TABLE orders (ID INTEGER, CUSTOMER TEXT, AMOUNT REAL); BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO orders VALUES (?, ?, ?)", -1, &s, nullptr);
    for (uint32_t i = 1; i <= g_records; ++i) {
        sqlite3_bind_int(s, 1, static_cast<int>(i));
        // SQLITE_TRANSIENT makes sqlite3 copy the text, needed because the string from Customer is
        // gone at the end of this statement.
        sqlite3_bind_text(s, 2, Customer(i).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(s, 3, Amount(i));
        sqlite3_step(s);
        // A stepped statement has to be reset before it takes new bindings for the next row.
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return db;
}

// Answers each preference with its default, so the figures do not hang on stored settings.
uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }

// The found set's records through a row, each move counted.
class CountingSource : public grid::FoundSetRecordSource {
public:
    using grid::FoundSetRecordSource::FoundSetRecordSource;
    bool MoveFirst(grid::GridRow* r) override { return ++moves, FoundSetRecordSource::MoveFirst(r); }
    bool MoveNext(grid::GridRow* r) override { return ++moves, FoundSetRecordSource::MoveNext(r); }
    bool MovePrev(grid::GridRow* r) override { return ++moves, FoundSetRecordSource::MovePrev(r); }
    bool MoveLast(grid::GridRow* r) override { return ++moves, FoundSetRecordSource::MoveLast(r); }
    // A skip adds one for the call itself, whatever the distance n.
    int32_t Skip(grid::GridRow* r, int32_t n) override { return ++moves, FoundSetRecordSource::Skip(r, n); }
    // Runs on for the life of the source and is raised by Cells::CellText too; a reader takes the
    // difference of two values.
    uint64_t moves = 0;
};

// The cells' texts as the view formats them; the records they came from.
class Cells : public gridview::CellTextSource {
public:
    // Borrows all three pointers. The row must be the one the source moves, because the source
    // places it on a record and the text is then read from it.
    Cells(DocumentRecord* doc, CountingSource* source, app::RecPosBuffer* row) : doc_(doc), source_(source), row_(row) {}
    bool CellText(uint32_t field, const grid::GridRow& record, std::string* text) override {
        // A cell of a record the row is not on moves the row there.
        if (!source_->Shows(record)) ++source_->moves;
        // The text comes from row_, not from the record passed in, so the row has to be on that
        // record first. If it cannot be put there, the cell has no text and the record is not
        // noted as painted.
        if (!source_->Show(record)) return false;
        char buffer[257] = {};
        const int n = rows::FldGetValueText(buffer, sizeof buffer, field, 0, row_);
        // A length of zero or less gives an empty text.
        text->assign(buffer, static_cast<size_t>(n > 0 ? n : 0));
        // The cell of one chosen column stands for the whole row; noting all three columns would
        // triple the row count.
        if (field == first) rowsPainted.push_back(static_cast<int64_t>(record.record));
        return true;
    }
    bool IsNumberField(uint32_t field) override { return schema::FldGetType(doc_, field) == schema::kTypeNumber; }
    // Field whose cells mark a row as painted; Worksheet::Open sets it to the ID column.
    uint32_t first = 0;
    std::vector<int64_t> rowsPainted;

private:
    DocumentRecord* doc_;
    CountingSource* source_;
    app::RecPosBuffer* row_;
};

class Worksheet {
public:
    // Builds from the bottom up: engine, document, table, row, record source, cell texts, then the
    // windows. A failed step returns false and leaves what was made so far to the destructor.
    bool Open(const std::string& path) {
        const bench::StartedEngine engine = bench::StartEngineForDbase(&host_);
        // Kept before the check, so that the destructor calls XExit just for an engine that did
        // start.
        started_ = engine.started;
        if (!started_) return false;
        schema::SetPreferenceReader(&NoPreference);
        doc_ = schema::DocCreate("sheet", 0);
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        if (!doc_ || XOpenTable(engine.dbaseType, 0, path.c_str(), &h, &block) != 0) return false;
        // The table is attached as number 1, the number the MakeFieldId(1, n) calls below use for
        // its fields.
        if (docopen::TblAttach(doc_, 1, path.c_str(), h, static_cast<uint32_t>(engine.dbaseType), nullptr, nullptr,
                               nullptr, {}, 0) != 1 ||
            !app::DocLayoutRecPosFor(doc_))
            return false;
        app::CurrentView().document = doc_;
        // view_ holds no data of use here; its address is what names the view, here, in
        // RowsAttachView and in RowsDetachView.
        app::CurrentView().view = &view_;
        rows::InstallRowsServices();
        rows::ViewRowsSetup setup;
        setup.mainTable = 1;
        rows::RowsAttachView(&view_, setup);
        row_ = app::RecPosAllocFor(doc_, 0);
        if (!row_) return false;
        source_ = std::make_unique<CountingSource>(row_, 1);
        cells_ = std::make_unique<Cells>(doc_, source_.get(), row_);
        cells_->first = MakeFieldId(1, 1);

        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "WorksheetBenchParent";
        RegisterClassA(&wc);
        // A popup window without a frame, so its client area is the full 1024 x 768.
        parent_ = CreateWindowExA(0, wc.lpszClassName, "sheet", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr,
                                  nullptr, nullptr, nullptr);
        std::vector<std::pair<uint32_t, std::string>> columns{
            {MakeFieldId(1, 1), "ID"}, {MakeFieldId(1, 2), "CUSTOMER"}, {MakeFieldId(1, 3), "AMOUNT"}};
        grid::GridSpec definition(columns, grid::ColumnMeasure{}, source_.get());
        // In twips. At the 15 twips per pixel the test sets, these are 80, 200 and 100 pixels, the
        // same column widths SqlitePaint draws.
        const uint32_t widths[] = {1200, 3000, 1500};
        size_t i = 0;
        // Hands out the widths in item order; the list must hold no more items than there are
        // widths.
        for (grid::GridItem* item : static_cast<grid::GridListPart*>(definition.first)->items) item->SetExtent(widths[i++]);
        view_grid_ = gridview::GridHostCreate(parent_, definition);
        if (!view_grid_) return false;
        window_ = view_grid_->HostWindow();
        // Set before the window is shown, so that its first paint already finds the texts.
        view_grid_->SetCellTextSource(cells_.get());
        SetWindowPos(window_, nullptr, 0, 0, kWidth, kHeight, SWP_NOZORDER | SWP_NOMOVE);
        ShowWindow(window_, SW_SHOW);
        // Handles the messages left from creating, sizing and showing the windows now, so they do
        // not fall into a timed paint.
        platform::PumpPendingMessages();
        return true;
    }
    // Takes things down against the order of Open. The windows go first because the grid reads
    // through the cells and the source, which use the row; the engine goes last, after the
    // document with its table is closed. The checks let it run after an Open that stopped halfway.
    ~Worksheet() {
        if (window_ && IsWindow(window_)) DestroyWindow(window_);
        if (parent_ && IsWindow(parent_)) DestroyWindow(parent_);
        rows::RowsDetachView(&view_);
        if (row_) app::RecPosFree(row_);
        if (doc_) {
            app::DocFreeRecPos(doc_);
            docopen::DocCloseAndDestroy(doc_);
        }
        if (started_) XExit();
    }
    // Puts record `first` (0-based) at the top of the screen.
    void ScrollTo(uint32_t first) {
        grid::VPos* top = view_grid_->Header(gridview::kRowHeader0)->FirstVisible();
        // A skip back by the whole record count reaches the start from any earlier place, so the
        // skip forward counts from record 0.
        top->SkipBack(g_records);
        top->SkipForward(first);
    }
    // One screen painted; the records it showed.
    std::vector<int64_t> Paint() {
        // Emptied first, so the result holds the rows of this paint alone.
        cells_->rowsPainted.clear();
        InvalidateRect(window_, nullptr, TRUE);
        // UpdateWindow sends the paint message directly instead of leaving it in the queue, so the
        // cells have been asked for when it returns. That lets the caller time the call and read
        // rowsPainted.
        UpdateWindow(window_);
        return cells_->rowsPainted;
    }
    uint64_t Moves() const { return source_->moves; }

private:
    HostCallbackTable host_{};
    bool started_ = false;
    DocumentRecord* doc_ = nullptr;
    app::RecPosBuffer* row_ = nullptr;
    int view_ = 0;
    std::unique_ptr<CountingSource> source_;
    std::unique_ptr<Cells> cells_;
    HWND parent_ = nullptr, window_ = nullptr;
    gridview::GridView* view_grid_ = nullptr;
};

// The peer: the same rows fetched, formatted and drawn as text in cells.
int64_t SqlitePaint(sqlite3* db, cairo_t* cr, uint32_t first, int rowsShown, double rowPixels) {
    sqlite3_stmt* s = nullptr;
    // Prepared anew for each screen, so compiling the query is part of the measured time. sqlite3
    // steps over the OFFSET rows one by one, so a screen near the end costs the peer more than the
    // first one.
    sqlite3_prepare_v2(db, "SELECT ID, CUSTOMER, AMOUNT FROM orders ORDER BY rowid LIMIT ? OFFSET ?", -1, &s, nullptr);
    sqlite3_bind_int(s, 1, rowsShown);
    sqlite3_bind_int(s, 2, static_cast<int>(first));
    cairo_set_source_rgb(cr, 1, 1, 1);
    // Fills the image with white, wiping the screen drawn before.
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // Left edges of the three columns and the right edge of the last, after 22 pixels for the row
    // headers: steps of 80, 200 and 100.
    const double columns[] = {22, 102, 302, 402};
    char text[64];
    int64_t drawn = 0;
    // y is the bottom edge of the current row; the 20 pixels above the first row stand for the
    // column titles. The loop ends when the query has no more rows.
    for (double y = 20 + rowPixels; sqlite3_step(s) == SQLITE_ROW; y += rowPixels) {
        std::snprintf(text, sizeof text, "%d", sqlite3_column_int(s, 0));
        cairo_move_to(cr, columns[1] - 3, y - 4);
        cairo_show_text(cr, text);
        cairo_move_to(cr, columns[1] + 3, y - 4);
        cairo_show_text(cr, reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
        std::snprintf(text, sizeof text, "%.2f", sqlite3_column_double(s, 2));
        cairo_move_to(cr, columns[2] + 3, y - 4);
        cairo_show_text(cr, text);
        // Adds this row's pieces of the vertical lines to the path; nothing of them is drawn until
        // the stroke after the loop.
        for (double x : columns) {
            cairo_move_to(cr, x, y - rowPixels);
            cairo_line_to(cr, x, y);
        }
        cairo_move_to(cr, columns[0], y);
        cairo_line_to(cr, columns[3], y);
        ++drawn;
    }
    // One stroke draws the grid lines of all rows together.
    cairo_stroke(cr);
    // Completes any drawing still pending, so that it counts in the caller's time.
    cairo_surface_flush(cairo_get_target(cr));
    sqlite3_finalize(s);
    return drawn;
}

TEST(WorksheetPaintBench, AScreenOfRecordsAtTheStartMiddleAndEndBesideSqliteAndCairo) {
    int runs = 5;
    // Has to run before the tables are written, since it changes their size.
    for (const std::string& a : ::testing::internal::GetArgvs()) {
        if (a == "--small") {
            g_records = 5'000;
            runs = 2;
        }
    }
    setenv("VELLOMAR_DISPLAY", "headless", 1);
    platform::display::UseBackend(platform::display::MakeHeadlessBackend(kWidth, kHeight));
    // Must be set before the worksheet is built, as its column widths are given in twips.
    app::ScreenTwipsPerPixel() = 15;
    const char* build = std::getenv("VLMR_BUILD_DIR");
    const std::string bundles = std::string(build ? build : "..") + "/lib/vellomar";
    app::App().resources = platform::LoadLanguageBundle(bundles.c_str(), "VLMRES", "EN");
    ASSERT_NE(app::App().resources, nullptr) << "run through ctest, or set VLMR_BUILD_DIR";

    const std::string folder = schema_test::EngineFolder() + "/bench";
    fs::create_directories(folder);
    const std::string path = folder + "/ORDERS.DBF";
    WriteTable(path);
    sqlite3* db = SqliteTable();
    ASSERT_NE(db, nullptr);
    // As large as the grid window, so both sides fill the same number of pixels.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "Arial", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);
    cairo_set_line_width(cr, 1);
    {
        // Lives in a block of its own, so the engine is shut down before the peer's objects are
        // freed.
        Worksheet sheet;
        ASSERT_TRUE(sheet.Open(path));
        // An untimed first paint finds out how many rows fit, which sets the peer's row height and
        // the last place.
        const std::vector<int64_t> shown = sheet.Paint();
        ASSERT_GT(shown.size(), 20u) << "a screen holds more than 20 rows";
        const int rowsShown = static_cast<int>(shown.size());
        // Leaves 40 of the 768 pixels free of rows: with 40 rows each would be 728 / 40 = 18.2
        // pixels high.
        const double rowPixels = (kHeight - 40.0) / rowsShown;
        std::printf("%u records, %d rows on a %d x %d screen\n", g_records, rowsShown, kWidth, kHeight);
        // The last place is one screen before the end so that it is still full: 100,000 records
        // and 40 rows give 99,960.
        const std::pair<const char*, uint32_t> places[] = {
            {"first", 0}, {"middle", g_records / 2}, {"last", g_records - static_cast<uint32_t>(rowsShown)}};
        for (const auto& place : places) {
            const char* name = place.first;
            const uint32_t first = place.second;
            sheet.ScrollTo(first);
            // Paints once outside the timing to check the place. Its row count is also what the
            // peer is asked to draw.
            const std::vector<int64_t> check = sheet.Paint();
            ASSERT_FALSE(check.empty()) << name;
            EXPECT_EQ(check.front(), static_cast<int64_t>(first)) << name << ": the screen starts at its record";
            // Taken after the scroll and the check paint, so neither counts in the figures per
            // row.
            const uint64_t movesBefore = sheet.Moves();
            const bench::SystemCalls callsBefore = bench::CountSystemCalls();
            uint64_t painted = 0;
            int64_t drawn = 0;
            const auto [ours, theirs] = bench::RepeatInTurn(
                runs,
                [&] {
                    const auto start = std::chrono::steady_clock::now();
                    // Adds up over the runs, as the moves and system calls do, so the divisions
                    // below match. drawn is overwritten each time and holds the rows of the last
                    // run.
                    painted += sheet.Paint().size();
                    return bench::Seconds(start);
                },
                [&] {
                    const auto start = std::chrono::steady_clock::now();
                    drawn = SqlitePaint(db, cr, first, static_cast<int>(check.size()), rowPixels);
                    return bench::Seconds(start);
                });
            EXPECT_EQ(drawn, static_cast<int64_t>(check.size())) << name << ": both sides draw the same rows";
            const std::string ourName = std::string("worksheet screen, ") + name;
            bench::PrintLine(ourName.c_str(), ours, "sqlite3 + cairo", theirs);
            std::printf("  record moves per painted row: %.2f\n",
                        painted ? static_cast<double>(sheet.Moves() - movesBefore) / static_cast<double>(painted) : 0.0);
            bench::PrintCallsPer("the worksheet's paints", callsBefore, bench::CountSystemCalls(), painted,
                                 "painted row");
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    sqlite3_close(db);
}

}  // namespace
