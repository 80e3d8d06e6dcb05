// The grid view in a "tvu" window under the headless backend: pane layout
// and scroll bars, the crosstab test, message 2100, the auto-scroll timers,
// and worksheet cells painted into a recording (metafile) context.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <string>
#include <vector>

#include "app_state.h"
#include "cell_ranges.h"
#include "grid_view.h"
#include "grid_view_fixture.h"
#include "header_zones.h"
#include "platform/display.h"
#include "platform/testing/client_pixels.h"
#include "platform/win_gdi.h"
#include "platform/win_metafile.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "screen_units.h"
#include "view_context.h"

using namespace gridview;
using namespace gridview_test;

namespace {

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::string Show(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

TEST(GridGeometryTest, SplitsScrollBarsAndTheSplitterBox) {
    struct Case {
        const char* name;
        int splitX, splitY;
        bool bars;
        RECT body0, body1, body2, hBar0, hBar1, vBar0, vBar1;
    };
    // A 400 x 300 client, a 30-pixel row header, a 20-pixel column header,
    // 16-pixel scroll bars: the usable edges are x 384 and y 284.
    const Case cases[] = {
        {"unsplit", 0, 0, true, {30, 20, 384, 284}, {0, 20, 0, 284}, {30, 0, 384, 0}, {6, 284, 384, 300}, {0, 0, 0, 0},
         {384, 6, 400, 284}, {0, 0, 0, 0}},
        {"split x beyond the edge", 395, 0, true, {30, 20, 384, 284}, {0, 20, 0, 284}, {30, 0, 384, 0},
         {0, 284, 379, 300}, {0, 0, 0, 0}, {384, 6, 400, 284}, {0, 0, 0, 0}},
        {"split both ways", 200, 150, true, {30, 20, 200, 150}, {206, 20, 384, 150}, {30, 156, 200, 284},
         {0, 284, 200, 300}, {206, 284, 384, 300}, {384, 0, 400, 150}, {384, 156, 400, 284}},
        {"no scroll bars", 0, 0, false, {30, 20, 400, 300}, {0, 20, 0, 300}, {30, 0, 400, 0}, {0, 300, 400, 300},
         {0, 0, 0, 0}, {400, 0, 400, 300}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        GridLayoutInput in;
        in.right = 400;
        in.bottom = 300;
        in.headerWidth = 30;
        in.headerHeight = 20;
        in.splitX = c.splitX;
        in.splitY = c.splitY;
        in.scrollBarWidth = in.scrollBarHeight = 16;
        in.scrollBarsShown = c.bars;
        const GridGeometry g = ComputeGridGeometry(in);
        EXPECT_TRUE(Same(g.corner, RECT{0, 0, 30, 20})) << c.name;
        const std::pair<RECT, RECT> checks[] = {{g.bodies[0], c.body0}, {g.bodies[1], c.body1}, {g.bodies[2], c.body2},
                                                {g.scrollBars[0], c.hBar0}, {g.scrollBars[1], c.hBar1},
                                                {g.scrollBars[2], c.vBar0}, {g.scrollBars[3], c.vBar1}};
        int k = 0;
        for (const auto& [got, want] : checks) {
            EXPECT_TRUE(Same(got, want)) << c.name << " #" << k << ": " << Show(got) << " want " << Show(want);
            ++k;
        }
    }
}

TEST_F(GridViewTest, AWorksheetLaysOutItsPanesAndScrollBarsAndFollowsTheWindowSize) {
    auto definition = Worksheet(&source, {1500, 900, 600});
    GridView* view = Host(*definition);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(GridFromWindow(window), view);
    EXPECT_EQ(app::GridHasPaneKind262(view), 0);
    EXPECT_EQ(view->Header(kColumnHeader0)->PaneKind(), 260);
    EXPECT_EQ(view->Header(kRowHeader0)->PaneKind(), 261);
    const int px = view->PixelTwips();
    EXPECT_EQ(px, 15);
    EXPECT_EQ(view->RowHeaderWidth(), 22 * 15) << "a record axis' header is 22 pixels wide";
    const RECT body = view->PaneAt(kBodyTopLeft)->Rect();
    EXPECT_EQ(body.left, 22);
    EXPECT_EQ(body.top, view->ColumnHeaderHeight() / px);
    EXPECT_EQ(body.right, 400 - view->scrollBarWidth);
    EXPECT_EQ(body.bottom, 300 - view->scrollBarHeight);
    for (int i = 0; i < 4; ++i) {
        HWND bar = view->ScrollBar(i);
        ASSERT_NE(bar, nullptr) << i;
        EXPECT_EQ(GetDlgCtrlID(bar), i);
        EXPECT_EQ(IsWindowVisible(bar) != 0, i == 0 || i == 2) << "bars of the empty bands stay hidden: " << i;
    }
    RECT bar{};
    GetWindowRect(view->ScrollBar(0), &bar);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&bar), 2);
    EXPECT_EQ(bar.left, 6) << "room for the splitter box";
    for (int i : {kBodyTopRight, kBodyBottomLeft, kBodyBottomRight})
        EXPECT_TRUE(IsRectEmpty(&view->PaneAt(i)->Rect())) << i;

    SetWindowPos(window, nullptr, 0, 0, 500, 350, SWP_NOZORDER | SWP_NOMOVE);
    platform::PumpPendingMessages();
    EXPECT_EQ(view->PaneAt(kBodyTopLeft)->Rect().right, 500 - view->scrollBarWidth);
    EXPECT_EQ(view->PaneAt(kBodyTopLeft)->Rect().bottom, 350 - view->scrollBarHeight);
    GetWindowRect(view->ScrollBar(2), &bar);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&bar), 2);
    EXPECT_EQ(bar.right, 500);
}

TEST_F(GridViewTest, WithoutAxesBothHeadersAre22PixelsAndACrosstabAnswersKind262) {
    GridView bare(parent);
    EXPECT_EQ(bare.ColumnHeaderHeight(), 22 * bare.PixelTwips());
    EXPECT_EQ(bare.RowHeaderWidth(), 22 * bare.PixelTwips());
    EXPECT_EQ(bare.Layout(), 0) << "no layout without parts";
    EXPECT_EQ(app::GridHasPaneKind262(&bare), 0);

    grid::CrosstabAxisSpec columns, rows;
    columns.groupFields = {1};
    rows.groupFields = {2};
    auto crosstab = grid::GridSpec::InitCrosstab(columns, rows);
    ASSERT_TRUE(crosstab);
    GridView* view = Host(*crosstab);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(app::GridHasPaneKind262(view), 1);
    EXPECT_TRUE(view->IsCrosstab());
}

// The view's find commands go on to it through the cells' source: all of
// them from a worksheet; from a crosstab, which takes no find requests, those
// that only give it another found set (its values are read again as the
// view is prepared).
TEST_F(GridViewTest, AGridHandsTheFindCommandsToItsViewAndACrosstabThoseThatChangeItsRecords) {
    struct Commands : TableCells {
        std::vector<int> handed;
        bool FindCommand(int command) override {
            handed.push_back(command);
            return true;
        }
    };
    grid::CrosstabAxisSpec columns, rows;
    columns.groupFields = {1};
    rows.groupFields = {2};
    const auto crosstab = grid::GridSpec::InitCrosstab(columns, rows);
    const auto worksheet = Worksheet(&source, {1500});
    ASSERT_TRUE(crosstab && worksheet);
    const std::vector<int> sent{kCommandFind,          kCommandFindAgain, kCommandFindRequest,  kCommandShowAll,
                                kCommandShowAllScript, kCommandRefind,    kCommandRefindScript, kCommandReopen};
    const struct {
        const grid::GridSpec* definition;
        std::vector<int> handed;
    } cases[] = {
        {worksheet.get(), sent},
        {crosstab.get(), {kCommandShowAll, kCommandShowAllScript, kCommandRefind, kCommandRefindScript, kCommandReopen}},
    };
    for (const auto& c : cases) {
        GridView* view = Host(*c.definition);
        ASSERT_NE(view, nullptr);
        Commands cells;
        view->SetCellTextSource(&cells);
        for (const int command : sent) SendMessageA(window, WM_COMMAND, static_cast<WPARAM>(command), 0);
        EXPECT_EQ(cells.handed, c.handed) << (view->IsCrosstab() ? "crosstab" : "worksheet");
        DestroyWindow(window);
    }
}

TEST_F(GridViewTest, SelectionMessagesRepaintTheHeadersOfTheirKind) {
    auto definition = Worksheet(&source, {1500, 900});
    GridView* view = Host(*definition);
    ASSERT_NE(view, nullptr);
    struct Case {
        WPARAM which;
        int columns, rows;
    };
    for (const Case& c : {Case{1, 0, 1}, Case{2, 1, 0}, Case{3, 1, 1}}) {
        for (int i : {kColumnHeader0, kRowHeader0}) view->Header(i)->selectionRepaints = 0;
        view->Body(kBodyTopLeft)->selectionRepaints = 0;
        PaneMessage m{0, c.which, kGridSelectionChanged, window};
        view->Input(m);
        EXPECT_EQ(view->Header(kColumnHeader0)->selectionRepaints, c.columns) << c.which;
        EXPECT_EQ(view->Header(kRowHeader0)->selectionRepaints, c.rows) << c.which;
        EXPECT_EQ(view->Body(kBodyTopLeft)->selectionRepaints, 1) << c.which;
    }
}

// A pane whose axis reports every point as below its visible rows.
class EdgePane : public GridPaneBase {
public:
    using GridPaneBase::GridPaneBase;
    int EdgeTest(POINT) override { return 2; }
    int OnMouseMove(PaneMessage& m) override {
        moves.push_back(static_cast<int16_t>(HIWORD(m.lParam)));
        return 1;
    }
    int IsHeader() const override { return 1; }
    std::vector<int> moves;
};

TEST_F(GridViewTest, AutoScrollWaitsFiftyMillisecondsAndWorksOnlyInTheEdgeZone) {
    uint64_t now = 1000;
    platform::SetMessageClock([&] { return now; });
    auto definition = Worksheet(&source, {1500});
    GridView* view = Host(*definition);
    ASSERT_NE(view, nullptr);
    auto* pane = new EdgePane(view, new RECT{100, 100, 200, 200});
    view->dragState = 0x2;

    PaneMessage start{0, kAutoScrollDelayTimer, WM_TIMER, window};
    EXPECT_EQ(pane->DefaultInput(start), 1);
    auto timerDue = [&] {
        MSG msg{};
        bool seen = false;
        while (PeekMessageA(&msg, window, WM_TIMER, WM_TIMER, PM_REMOVE))
            if (msg.wParam == kAutoScrollTimer) seen = true;
        return seen;
    };
    now += 49;
    EXPECT_FALSE(timerDue());
    now += 1;
    EXPECT_TRUE(timerDue()) << "the scrolling timer runs every 50 ms";

    auto tick = [&](int x, int y) {
        POINT p{x, y};
        ClientToScreen(window, &p);
        SetCursorPos(p.x, p.y);
        PaneMessage m{0, kAutoScrollTimer, WM_TIMER, window};
        return pane->DefaultInput(m);
    };
    EXPECT_EQ(tick(150, 150), 1);
    EXPECT_TRUE(pane->moves.empty()) << "nothing scrolls in the middle of the pane";
    EXPECT_EQ(tick(150, 195), 1);
    EXPECT_EQ(pane->moves, std::vector<int>{99}) << "a move at the pane's bottom row";
    EXPECT_EQ(tick(150, 250), 1);
    EXPECT_EQ(pane->moves.size(), 1u) << "outside the pane nothing scrolls";
    KillTimer(window, kAutoScrollTimer);
}

TEST_F(GridViewTest, CellsArePaintedAtTheirColumnsAndRowsAndZeroWidthColumnsTakeNoSpace) {
    auto definition = Worksheet(&source, {1500, 0, 900});
    auto* numbers = static_cast<grid::GridListPart*>(definition->first)->ItemAtIndex(2);
    static_cast<grid::FieldColumnItem*>(numbers)->SetFieldId(3);
    // The second column's format: right-aligned text, its own alignment.
    GridView* view = Host(*definition, 400, 120);
    ASSERT_NE(view, nullptr);
    TableCells cells;
    view->SetCellTextSource(&cells);
    HDC mf = CreateMetaFileA(nullptr);
    ASSERT_NE(mf, nullptr);
    SetTwipsMapping(mf);
    view->PaintAsObject(mf);
    EXPECT_EQ(view->state & kStateForm, 0) << "painting as an object ends rendering for a form";
    HMETAFILE picture = CloseMetaFile(mf);
    ASSERT_NE(picture, nullptr);
    const std::vector<TextRecord> texts = TextsOf(picture);
    DeleteMetaFile(picture);

    const int rowHeight = static_cast<int>(view->RowAxis()->ItemAt(*view->Header(kRowHeader0)->FirstVisible())->GetExtent());
    ASSERT_GT(rowHeight, 0);
    std::map<std::string, TextRecord> at;
    for (const TextRecord& t : texts) at.emplace(t.text, t);
    ASSERT_TRUE(at.count("1:0")) << texts.size();
    ASSERT_TRUE(at.count("3:0"));
    ASSERT_TRUE(at.count("1:1"));
    EXPECT_FALSE(at.count("2:0")) << "a column of width 0 draws nothing";
    const int left = 22 * 15;  // the row header
    EXPECT_EQ(at["1:0"].x, left + 3 * 15) << "left-aligned text 3 pixels in";
    EXPECT_GT(at["3:0"].x, left + 1500) << "the third column starts right after the first";
    EXPECT_LT(at["3:0"].x, left + 1500 + 900);
    EXPECT_EQ(at["1:1"].y - at["1:0"].y, rowHeight) << "rows one row height apart";
    // Only the rows that fit are drawn.
    const int visibleRows = static_cast<int>(view->PaneAt(kBodyTopLeft)->Rect().bottom -
                                             view->PaneAt(kBodyTopLeft)->Rect().top) * 15 / rowHeight;
    EXPECT_FALSE(at.count("1:" + std::to_string(visibleRows + 2)));
}

// Column titles are drawn in the heading format's font (twips, as every
// font of the grid: the context's own font is a few twips high there), and
// a column made over a number field is right-aligned even when the cell
// source does not say so.
TEST_F(GridViewTest, TitlesTakeTheHeadingFontAndNumberColumnsAlignRight) {
    auto definition = Worksheet(&source, {1500, 900});
    definition->first->headingFormat.fontHeight = 240;
    static_cast<grid::GridListPart*>(definition->first)->ItemAtIndex(1)->flags |= grid::kItemKindNumber;
    GridView* view = Host(*definition, 400, 120);
    ASSERT_NE(view, nullptr);
    TableCells cells;
    view->SetCellTextSource(&cells);
    HDC mf = CreateMetaFileA(nullptr);
    ASSERT_NE(mf, nullptr);
    SetTwipsMapping(mf);
    view->PaintAsObject(mf);
    HMETAFILE picture = CloseMetaFile(mf);
    ASSERT_NE(picture, nullptr);
    std::map<std::string, TextRecord> at;
    for (const TextRecord& t : TextsOf(picture)) at.emplace(t.text, t);
    DeleteMetaFile(picture);

    const int left = 22 * 15, headerHeight = view->ColumnHeaderHeight();
    for (const char* title : {"F1", "F2"}) {
        SCOPED_TRACE(title);
        ASSERT_TRUE(at.count(title)) << "no title drawn";
        EXPECT_EQ(std::abs(at[title].fontHeight), 240) << "the heading font";
        EXPECT_GE(at[title].y, 0);
        EXPECT_LT(at[title].y, headerHeight) << "inside the column header";
    }
    EXPECT_EQ(at["F1"].x, left + 3 * 15) << "titles start 3 pixels in";
    EXPECT_EQ(at["F2"].x, left + 1500 + 3 * 15);
    ASSERT_TRUE(at.count("2:0"));
    ASSERT_TRUE(at.count("1:0"));
    EXPECT_EQ(at["1:0"].x, left + 3 * 15) << "text left-aligned";
    EXPECT_GT(at["2:0"].x, left + 1500 + 3 * 15) << "a number column is right-aligned";
    EXPECT_EQ(std::abs(at["1:0"].fontHeight), 160) << "cells keep the body format's font";
}

// The header's empty area carries a groove (a highlight and a shadow line
// along it); the column headings cover it.
TEST_F(GridViewTest, HeadingsCoverTheEmptyAreasGroove) {
    auto definition = Worksheet(&source, {1500, 900});
    GridView* view = Host(*definition, 400, 200);
    ASSERT_NE(view, nullptr);
    TableCells cells;
    view->SetCellTextSource(&cells);
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    platform::testing::ClientPixels image;
    ASSERT_TRUE(image.Capture(parent, window));
    const uint32_t light = GetSysColor(COLOR_BTNHIGHLIGHT) & 0xFFFFFFu;
    // Highlight pixels in a rectangle of the grid window (pixels, either
    // byte order).
    auto lights = [&](const RECT& r) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const uint32_t p = image.At(x, y);
                const uint32_t swapped = (p & 0xFF) << 16 | (p & 0xFF00) | p >> 16;
                n += p == light || swapped == light;
            }
        return n;
    };
    const RECT columns = view->PaneAt(kColumnHeader0)->Rect();
    const int headings = (1500 + 900) / 15;
    ASSERT_GT(columns.right, columns.left + headings + 20);
    // Inside each heading (its raised left and top edges are light, the
    // groove would cross the middle).
    EXPECT_EQ(lights(RECT{columns.left + 2, columns.top + 2, columns.left + 1500 / 15 - 2, columns.bottom}), 0)
        << "the first heading";
    EXPECT_EQ(lights(RECT{columns.left + 1500 / 15 + 2, columns.top + 2, columns.left + headings - 2, columns.bottom}), 0)
        << "the second heading";
    EXPECT_GT(lights(RECT{columns.left + headings + 1, columns.top, columns.right, columns.bottom}), 0) << "the empty area";
}

// A column whose heading has a format of its own is painted in it: its
// fill covers its heading, the other heading keeps the header's.
TEST_F(GridViewTest, AHeadingIsPaintedInItsOwnFormat) {
    auto definition = Worksheet(&source, {1500, 900});
    GridView* view = Host(*definition, 400, 200);
    ASSERT_NE(view, nullptr);
    TableCells cells;
    view->SetCellTextSource(&cells);
    auto* columns = static_cast<grid::GridListPart*>(view->ColumnAxis());
    constexpr uint32_t kRed = 0x0000FF;
    columns->items.front()->headingFormat = std::make_unique<grid::CellFormat>(columns->headingFormat);
    columns->items.front()->headingFormat->fillColour = kRed;
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    platform::testing::ClientPixels image;
    ASSERT_TRUE(image.Capture(parent, window));
    auto reds = [&](const RECT& r) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const uint32_t p = image.At(x, y);
                n += p == 0xFF0000u || p == 0x0000FFu;
            }
        return n;
    };
    const RECT header = view->PaneAt(kColumnHeader0)->Rect();
    const int first = 1500 / 15;
    EXPECT_GT(reds(RECT{header.left, header.top, header.left + first, header.bottom}), first * 5) << "the red heading";
    EXPECT_EQ(reds(RECT{header.left + first + 1, header.top, header.left + first + 900 / 15, header.bottom}), 0)
        << "the other heading";
}

// A grid window painting itself (its own WM_PAINT, pixels coming in and
// twips going out) draws every pane: the row header's row edges and the
// body's cell texts, not only the column header in the top-left corner.
TEST_F(GridViewTest, AGridWindowPaintsItsRowHeaderAndBodyToo) {
    auto definition = Worksheet(&source, {1500, 900});
    GridView* view = Host(*definition, 400, 200);
    ASSERT_NE(view, nullptr);
    TableCells cells;
    view->SetCellTextSource(&cells);
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    platform::testing::ClientPixels image;
    ASSERT_TRUE(image.Capture(parent, window));
    // Pixels of a grid-window rectangle (pixels) of either byte order of
    // `colour`, or darker than mid-grey when `colour` is none.
    auto count = [&](const RECT& r, std::optional<uint32_t> colour) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const uint32_t p = image.At(x, y);
                const uint32_t swapped = (p & 0xFF) << 16 | (p & 0xFF00) | p >> 16;
                if (colour) n += p == *colour || swapped == *colour;
                else n += (p & 0xFF) + (p >> 8 & 0xFF) + (p >> 16) < 3 * 0x60;
            }
        return n;
    };
    const RECT rows = view->PaneAt(kRowHeader0)->Rect();
    const RECT body = view->PaneAt(kBodyTopLeft)->Rect();
    ASSERT_GT(rows.bottom, rows.top + 60);
    ASSERT_GT(body.bottom, body.top + 60);
    const int rowPixels = static_cast<int>(view->RowAxis()->ItemAt(*view->Header(kRowHeader0)->FirstVisible())->GetExtent()) / 15;
    ASSERT_GT(rowPixels, 4);
    const uint32_t shadow = GetSysColor(COLOR_BTNSHADOW) & 0xFFFFFFu;
    // The row header's edges below its rows, far down the window too.
    const RECT lowRows{rows.left, rows.bottom - 3 * rowPixels, rows.right - 2, rows.bottom};
    EXPECT_GE(count(lowRows, shadow), rows.right - rows.left - 4) << "no row edges at the header's foot";
    // The first and a low row of the body hold their texts.
    EXPECT_GT(count(RECT{body.left, body.top, body.left + 100, body.top + rowPixels}, std::nullopt), 0)
        << "the first cell is empty";
    const int low = (body.bottom - body.top) / rowPixels - 1;
    EXPECT_GT(count(RECT{body.left, body.top + low * rowPixels, body.left + 100, body.top + (low + 1) * rowPixels},
                    std::nullopt),
              0)
        << "row " << low << " is empty";
}

// Cell ranges as twips rectangles of a body pane: walked from the first
// visible column and row, clipped to the pane unless whole, growing no wider
// than 16382 twips, reversed ends put in order only when retried.
TEST_F(GridViewTest, RangesBecomeRectanglesOfTheirColumnsAndRows) {
    auto definition = Worksheet(&source, {1500, 0, 900, 6000, 6000, 6000});
    GridView* view = Host(*definition, 400, 200);
    ASSERT_NE(view, nullptr);
    auto* body = static_cast<GridBodyPane*>(view->PaneAt(kBodyTopLeft));
    std::vector<std::unique_ptr<grid::VPos>> c, r;
    for (auto [header, list, n] : {std::tuple{body->ColumnHeader(), &c, 6}, std::tuple{body->RowHeader(), &r, 3}}) {
        ASSERT_NE(header->FirstVisible(), nullptr);
        list->push_back(header->FirstVisible()->Clone());
        for (int i = 1; i < n; ++i) {
            list->push_back(list->back()->Clone());
            list->back()->Next();
        }
    }
    const int row = static_cast<int>(view->RowAxis()->ItemAt(*r[0])->GetExtent());
    const int paneWidth = (body->Rect().right - body->Rect().left) * 15;
    ASSERT_GT(row, 0);
    ASSERT_LT(paneWidth, 2400 + 6000) << "the fourth column passes the pane's edge";
    struct Case {
        const char* name;
        int cf, rf, ct, rt;
        bool whole, retry, found;
        RECT want;
    } cases[] = {
        {"two columns, two rows", 0, 0, 2, 1, false, false, true, {0, 0, 2400, 2 * row}},
        {"from a column of width 0", 1, 1, 2, 1, false, false, true, {1500, row, 2400, 2 * row}},
        {"clipped at the pane's edge", 3, 0, 3, 0, false, false, true, {2400, 0, paneWidth, row}},
        {"whole, no wider than 16382", 3, 0, 5, 0, true, false, true, {2400, 0, 2400 + 12000, row}},
        {"reversed, retried", 2, 1, 0, 0, true, true, true, {0, 0, 2400, 2 * row}},
        {"reversed, not retried", 2, 1, 0, 0, true, false, false, {0, 0, 0, 0}},
        {"starting past the pane", 5, 0, 5, 0, false, true, false, {0, 0, 0, 0}},
    };
    HDC dc = GetDC(window);
    SetTwipsMapping(dc);
    for (const Case& k : cases) {
        const CellRange range{c[static_cast<size_t>(k.cf)].get(), r[static_cast<size_t>(k.rf)].get(),
                              c[static_cast<size_t>(k.ct)].get(), r[static_cast<size_t>(k.rt)].get()};
        RECT got{1, 1, 1, 1};
        EXPECT_EQ(RangeRect(*view, *body, dc, range, &got, k.whole, k.retry), k.found) << k.name;
        EXPECT_TRUE(Same(got, k.want)) << k.name << ": " << Show(got) << " want " << Show(k.want);
    }
    ReleaseDC(window, dc);
}

// The focus frame inverts what lies under it, one pixel outside the range's
// left and top: drawn twice it leaves the picture as it was.
TEST(GridFocusFrame, DrawnTwiceItIsGone) {
    platform::display::UseBackend(platform::display::MakeHeadlessBackend(1024, 768));
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 80, 80);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT all{0, 0, 80, 80};
    FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const RECT stripe{0, 30, 80, 40};
    FillRect(dc, &stripe, reinterpret_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    auto picture = [&] {
        std::vector<COLORREF> p;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x) p.push_back(GetPixel(dc, x, y));
        return p;
    };
    const std::vector<COLORREF> before = picture();
    DrawFocusFrame(dc, RECT{20, 20, 60, 60});
    EXPECT_EQ(GetPixel(dc, 19, 25) & 0xFFFFFF, 0u) << "the left edge, one pixel out";
    EXPECT_EQ(GetPixel(dc, 25, 19) & 0xFFFFFF, 0u) << "the top edge, one pixel out";
    EXPECT_EQ(GetPixel(dc, 40, 40) & 0xFFFFFF, 0xFFFFFFu) << "the inside stays";
    EXPECT_NE(GetPixel(dc, 19, 35), before[35 * 80 + 19]) << "the grey under the frame is inverted";
    DrawFocusFrame(dc, RECT{20, 20, 60, 60});
    EXPECT_EQ(picture(), before);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    platform::ResetWindowManager();
}

// The selection's marks over a grid window's cells: a selection wider than
// the current cell is inverted (inset), the current cell framed; the
// current cell alone only gets its frame.
TEST_F(GridViewTest, TheSelectionIsInvertedAndTheCurrentCellFramed) {
    auto definition = Worksheet(&source, {1500, 1500});
    GridView* view = Host(*definition, 400, 200);
    ASSERT_NE(view, nullptr);
    TableCells cells;
    view->SetCellTextSource(&cells);
    auto* pane = static_cast<GridBodyPane*>(view->PaneAt(kBodyTopLeft));
    const RECT body = pane->Rect();
    const int row = static_cast<int>(view->RowAxis()->ItemAt(*pane->RowHeader()->FirstVisible())->GetExtent()) / 15;
    ASSERT_GT(row, 6);
    // The body's pixels (grid-window pixels), 0xRRGGBB.
    auto paint = [&](bool marks) {
        view->frameDrawing = marks;
        InvalidateRect(window, nullptr, TRUE);
        UpdateWindow(window);
        platform::testing::ClientPixels image;
        EXPECT_TRUE(image.Capture(parent, window));
        std::vector<uint32_t> out;
        for (int y = body.top; y < body.bottom; ++y)
            for (int x = body.left; x < body.right; ++x)
                out.push_back(image.At(x, y));
        return out;
    };
    const int bodyWidth = body.right - body.left;
    auto at = [&](const std::vector<uint32_t>& p, int x, int y) { return p[static_cast<size_t>(y * bodyWidth + x)]; };
    const std::vector<uint32_t> plain = paint(false);
    // A pixel of the grid window (window pixels, 0xRRGGBB) as painted now.
    auto windowPixel = [&](int x, int y) {
        platform::testing::ClientPixels image;
        EXPECT_TRUE(image.Capture(parent, window));
        return image.At(x, y);
    };
    const RECT columns = view->PaneAt(kColumnHeader0)->Rect(), rows = view->PaneAt(kRowHeader0)->Rect();
    const int midColumns = (columns.top + columns.bottom) / 2;
    // Header points: inside the second column's heading and the third and
    // fourth rows' (left of the groove), none on a line or a title.
    const POINT secondColumn{body.left + 100 + 90, midColumns - 3}, thirdRow{rows.left + 4, body.top + 2 * row + row / 2},
        fourthRow{rows.left + 4, body.top + 3 * row + row / 2}, thirdColumn{body.left + 250, midColumns};
    const std::map<const char*, uint32_t> plainHeaders{
        {"second column", windowPixel(secondColumn.x, secondColumn.y)}, {"third row", windowPixel(thirdRow.x, thirdRow.y)},
        {"fourth row", windowPixel(fourthRow.x, fourthRow.y)}, {"third column", windowPixel(thirdColumn.x, thirdColumn.y)}};

    // The current cell alone: its frame one pixel outside its left and top.
    const std::vector<uint32_t> single = paint(true);
    EXPECT_NE(at(single, 100 - 1, row / 2), at(plain, 100 - 1, row / 2)) << "the frame's right edge";
    EXPECT_NE(at(single, 50, row - 1), at(plain, 50, row - 1)) << "the frame's bottom edge";
    EXPECT_EQ(at(single, 150, row + row / 2), at(plain, 150, row + row / 2)) << "other cells stay";

    // Columns 1-2, rows 1-3 selected, the current cell still the first.
    std::unique_ptr<grid::VPos> lastColumn = pane->ColumnHeader()->FirstVisible()->Clone();
    lastColumn->Next();
    std::unique_ptr<grid::VPos> lastRow = pane->RowHeader()->FirstVisible()->Clone();
    lastRow->Next();
    lastRow->Next();
    view->GridBodyPart()->SetSelection(pane->ColumnHeader()->FirstVisible(), pane->RowHeader()->FirstVisible(),
                                       lastColumn.get(), lastRow.get());
    const std::vector<uint32_t> wide = paint(true);
    int inverted = 0, checked = 0;
    for (int y = row + 4; y < 3 * row - 4; ++y)
        for (int x = 100 + 4; x < 200 - 4; ++x, ++checked) inverted += at(wide, x, y) == (at(plain, x, y) ^ 0xFFFFFFu);
    EXPECT_EQ(inverted, checked) << "the second column's cells of rows 2 and 3 are inverted";
    EXPECT_EQ(at(wide, 150, 3 * row + row / 2), at(plain, 150, 3 * row + row / 2)) << "the fourth row is not";
    EXPECT_EQ(at(wide, 250, row), at(plain, 250, row)) << "right of the last column nothing changes";
    // The headers mark the selection's columns and rows, inverted.
    EXPECT_EQ(windowPixel(secondColumn.x, secondColumn.y), plainHeaders.at("second column") ^ 0xFFFFFFu);
    EXPECT_EQ(windowPixel(thirdRow.x, thirdRow.y), plainHeaders.at("third row") ^ 0xFFFFFFu);
    EXPECT_EQ(windowPixel(fourthRow.x, fourthRow.y), plainHeaders.at("fourth row")) << "past the selected rows";
    EXPECT_EQ(windowPixel(thirdColumn.x, thirdColumn.y), plainHeaders.at("third column")) << "past the columns";
    EXPECT_TRUE(view->ColumnAxis()->selection.Empty() && view->RowAxis()->selection.Empty())
        << "painting the marks picks no whole column or row";

    // A pane painted alone leaves the marks of the others as they are, and
    // the body painted alone gets its marks again (the frame's right edge,
    // on the column line, may fall one pixel apart: those pixels are not
    // compared).
    auto bodyNow = [&] {
        platform::testing::ClientPixels image;
        EXPECT_TRUE(image.Capture(parent, window));
        std::vector<uint32_t> out;
        for (int y = body.top; y < body.bottom; ++y)
            for (int x = body.left; x < body.right; ++x)
                out.push_back(image.At(x, y));
        return out;
    };
    for (int alone : {kRowHeader0, kColumnHeader0, kBodyTopLeft}) {
        const RECT r = view->PaneAt(alone)->Rect();
        InvalidateRect(window, &r, TRUE);
        UpdateWindow(window);
        const std::vector<uint32_t> now = bodyNow();
        int differ = 0;
        for (size_t i = 0; i < now.size(); ++i) {
            const int x = static_cast<int>(i) % bodyWidth;
            if ((x < 97 || x > 101) && now[i] != wide[i]) ++differ;
        }
        EXPECT_EQ(differ, 0) << "pane " << alone << " painted alone";
        EXPECT_EQ(windowPixel(thirdRow.x, thirdRow.y), plainHeaders.at("third row") ^ 0xFFFFFFu)
            << "pane " << alone << " painted alone";
        EXPECT_EQ(windowPixel(secondColumn.x, secondColumn.y), plainHeaders.at("second column") ^ 0xFFFFFFu)
            << "pane " << alone << " painted alone";
    }
}

TEST_F(GridViewTest, RowsOfHeightZeroEndThePaintInsteadOfWalkingEveryRecord) {
    source.n = 100000;
    auto definition = Worksheet(&source, {1500});
    static_cast<grid::GridRecordPart*>(definition->second)->rowItem.SetExtent(0);
    GridView* view = Host(*definition, 300, 200);
    ASSERT_NE(view, nullptr);
    TableCells cells;
    view->SetCellTextSource(&cells);
    source.nexts = 0;
    HDC mf = CreateMetaFileA(nullptr);
    SetTwipsMapping(mf);
    view->PaintAsObject(mf);
    DeleteMetaFile(CloseMetaFile(mf));
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    EXPECT_LT(source.nexts, 10) << "the painters stop at a row that takes no room";
}

// One paint pass steps through each record it shows once: the row header
// and the selection's marks go through the rows the body walked. The header
// still ends at the last record, and a header painted alone walks the
// records itself.
TEST_F(GridViewTest, APaintStepsThroughEachShownRecordOnce) {
    TableCells cells;
    for (int records : {3, 40}) {
        SCOPED_TRACE(records);
        source.n = records;
        auto definition = Worksheet(&source, {1500, 1500});
        GridView* view = Host(*definition, 400, 300);
        ASSERT_NE(view, nullptr);
        view->SetCellTextSource(&cells);
        auto* pane = static_cast<GridBodyPane*>(view->PaneAt(kBodyTopLeft));
        // Rows 1-3 of both columns selected, the current cell the first.
        std::unique_ptr<grid::VPos> lastColumn = pane->ColumnHeader()->FirstVisible()->Clone();
        lastColumn->Next();
        std::unique_ptr<grid::VPos> lastRow = pane->RowHeader()->FirstVisible()->Clone();
        lastRow->Next();
        lastRow->Next();
        view->GridBodyPart()->SetSelection(pane->ColumnHeader()->FirstVisible(), pane->RowHeader()->FirstVisible(),
                                           lastColumn.get(), lastRow.get());
        const RECT rows = view->PaneAt(kRowHeader0)->Rect();
        const int row = static_cast<int>(view->RowAxis()->ItemAt(*pane->RowHeader()->FirstVisible())->GetExtent()) / 15;
        ASSERT_GT(row, 4);
        const int fit = (rows.bottom - rows.top) / row;
        ASSERT_GT(fit, 3);
        ASSERT_LT(fit, 40);
        // Row edges down the row header's left margin (left of its groove).
        const uint32_t shadow = GetSysColor(COLOR_BTNSHADOW) & 0xFFFFFFu;
        auto edges = [&] {
            platform::testing::ClientPixels image;
            EXPECT_TRUE(image.Capture(parent, window));
            int n = 0;
            for (int y = rows.top; y < rows.bottom; ++y) {
                const uint32_t p = image.At(rows.left + 4, y);
                n += p == shadow || ((p & 0xFF) << 16 | (p & 0xFF00) | p >> 16) == shadow;
            }
            return n;
        };
        const int shown = std::min(records, fit);

        source.nexts = 0;
        InvalidateRect(window, nullptr, TRUE);
        UpdateWindow(window);
        // Each shown row is stepped from once, the last to find the end or
        // the next row below the pane.
        EXPECT_LE(source.nexts, std::min(records, fit + 1));
        EXPECT_EQ(edges(), shown) << "the row header ends at the last record";

        source.nexts = 0;
        InvalidateRect(window, &rows, TRUE);
        UpdateWindow(window);
        EXPECT_GE(source.nexts, shown - 1) << "painted alone, the header walks the records itself";
        EXPECT_EQ(edges(), shown);
        DestroyWindow(window);
    }
}

// A shared edge shows the border of the format whose borders changed last:
// a cell takes its left edge from the cell before it and its top edge from
// the cell above when their line stamps are greater than its own.
TEST(CellEdgesTest, TheNewerStampDecidesASharedEdge) {
    constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00;
    auto format = [](uint16_t stamp, uint16_t sides, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
        grid::StampedCellFormat f;
        f.flags = sides;
        f.borders = {grid::CellBorder{1, left}, grid::CellBorder{1, top}, grid::CellBorder{1, right},
                     grid::CellBorder{1, bottom}};
        f.stamps[grid::kStampLine] = stamp;
        return f;
    };
    struct Case {
        const char* name;
        grid::StampedCellFormat first, second;
        bool below;  // the second cell stands below the first, else after it
        bool paintPass;
        uint32_t left, top;  // colours the second cell's left and top edges take
        uint16_t sides;
    } cases[] = {
        {"newer right edge before it", format(7, kSideRight, 0, 0, kRed, 0), format(3, kSideLeft, kBlue, kBlue, 0, 0),
         false, true, kRed, kBlue, kSideLeft},
        {"its own left edge newer", format(3, kSideRight, 0, 0, kRed, 0), format(7, kSideLeft, kBlue, kBlue, 0, 0), false,
         true, kBlue, kBlue, kSideLeft},
        {"a newer edge without its side bit", format(7, 0, 0, 0, kRed, 0), format(3, kThickLeft, kBlue, kBlue, 0, 0),
         false, true, kRed, kBlue, 0},
        {"unstamped formats keep their own", format(0, kSideRight, 0, 0, kRed, 0), format(0, 0, kBlue, kBlue, 0, 0),
         false, true, kBlue, kBlue, 0},
        {"newer bottom edge above it", format(5, kSideBottom, 0, 0, 0, kGreen), format(0, kSideLeft, kBlue, kBlue, 0, 0),
         true, true, kBlue, kGreen, kSideTop | kSideLeft},
        {"its own top edge newer than the one above", format(1, kSideBottom, 0, 0, 0, kGreen),
         format(4, kThickTop, kBlue, kBlue, 0, 0), true, true, kBlue, kBlue, kThickTop},
        {"outside a paint pass its own", format(7, kSideRight, 0, 0, kRed, 0), format(3, kSideLeft, kBlue, kBlue, 0, 0),
         false, false, kBlue, kBlue, kSideLeft},
    };
    for (const Case& c : cases) {
        CellEdges edges;
        edges.BeginPass();
        edges.BeginRow();
        TrackCellBorders(edges, c.first, true);
        if (c.below) {
            edges.BeginRow();
        } else {
            ++edges.column;
        }
        TrackCellBorders(edges, c.second, c.paintPass);
        EXPECT_EQ(edges.left.colour, c.left) << c.name;
        EXPECT_EQ(edges.top.colour, c.top) << c.name;
        EXPECT_EQ(edges.sides, c.sides) << c.name;
    }
}

// A column whose body format has a line colour draws its cells' top edges
// thick in the colour of its top border, in a grid without grid lines (a
// host window's) too; the other column draws no edge.
TEST_F(GridViewTest, ALinedColumnDrawsThickTopEdges) {
    auto definition = Worksheet(&source, {1500, 1500});
    auto* list = static_cast<grid::GridListPart*>(definition->first);
    auto lined = std::make_unique<grid::CellFormat>();
    lined->lineColour = 0x0000FF;
    lined->borders[1] = grid::CellBorder{1, 0x0000FF};
    list->items.front()->bodyFormat = std::move(lined);
    GridView* view = Host(*definition, 400, 200);
    ASSERT_NE(view, nullptr);
    TableCells cells;
    view->SetCellTextSource(&cells);
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    platform::testing::ClientPixels image;
    ASSERT_TRUE(image.Capture(parent, window));
    const RECT body = view->PaneAt(kBodyTopLeft)->Rect();
    auto pixel = [&](int x, int y) { return image.At(body.left + x, body.top + y); };
    auto red = [](uint32_t p) { return p == 0x0000FFu || p == 0xFF0000u; };  // either byte order
    const int row = static_cast<int>(view->RowAxis()->ItemAt(*view->Header(kRowHeader0)->FirstVisible())->GetExtent()) / 15;
    for (int r : {1, 2}) {
        EXPECT_TRUE(red(pixel(50, r * row))) << "row " << r << ": the first row pixel of the lined column";
        EXPECT_TRUE(red(pixel(50, r * row + 1))) << "row " << r << ": two pixels high";
        EXPECT_FALSE(red(pixel(50, r * row + 2))) << "row " << r << ": no more";
        EXPECT_EQ(pixel(150, r * row), 0xFFFFFFu) << "row " << r << ": the other column";
    }
}

// Points over the headers: on an item, within 5 pixels of its end (sizing),
// after the last item, the outer third and the first edge (adding a column);
// the cursor each shows, and the one a mouse move puts on the pane.
TEST_F(GridViewTest, HeaderZonesAndTheirCursors) {
    auto definition = Worksheet(&source, {1500, 900});
    GridView* view = Host(*definition, 400, 300);
    ASSERT_NE(view, nullptr);
    GridHeaderPane* columns = view->Header(kColumnHeader0);
    GridHeaderPane* rows = view->Header(kRowHeader0);
    const int depth = (columns->Rect().bottom - columns->Rect().top) * 15;
    const int rowTwips = static_cast<int>(view->RowAxis()->ItemAt(*rows->FirstVisible())->GetExtent());
    const int lower = depth - 15;  // below the outer third
    const int rowsWidth = (rows->Rect().right - rows->Rect().left) * 15;
    ASSERT_GT(rowsWidth, 90);
    struct Case {
        const char* name;
        GridHeaderPane* header;
        POINT at;  // twips in the pane
        int zone, cursor;
    } cases[] = {
        {"inside the first column", columns, {700, lower}, kZoneItem, kCursorArrow},
        {"4 pixels before its end", columns, {1500 - 4 * 15, lower}, kZoneBoundary, kCursorColumnSize},
        {"6 pixels before its end", columns, {1500 - 6 * 15, lower}, kZoneItem, kCursorArrow},
        {"after the last column", columns, {2400 + 300, lower}, kZoneAfterLast, 0},
        {"a column in the outer third", columns, {700, 15}, kZoneOuterThird | kZoneItem, kCursorArrow},
        {"the first edge in the outer third", columns, {30, 15}, kZoneFirstEdge, kCursorColumnAdd},
        {"on a row", rows, {rowsWidth - 30, rowTwips / 2}, kZoneItem, kCursorRowSelect},
        {"a row in the outer third", rows, {15, rowTwips + rowTwips / 2}, kZoneOuterThird | kZoneItem,
         kCursorRowSelect},
        {"a row's lower edge", rows, {rowsWidth - 30, rowTwips - 15}, kZoneBoundary, kCursorRowSize},
    };
    for (const Case& c : cases) {
        const int zone = c.header->ZoneTest(c.at);
        EXPECT_EQ(zone, c.zone) << c.name;
        EXPECT_EQ(HeaderCursorForZone(zone, c.header->Orientation(), c.header == rows, false), c.cursor) << c.name;
    }
    // Inside the selected range: a list's items may be moved, a record
    // axis keeps the arrow.
    EXPECT_EQ(HeaderCursorForZone(kZoneItem, 1, false, true), kCursorMove);
    EXPECT_EQ(HeaderCursorForZone(kZoneItem, 0, true, true), kCursorArrow);

    // A move over the first column's end: the pane shows the sizing cursor
    // of the program's resources.
    const RECT pane = columns->Rect();
    PaneMessage move{MAKELPARAM(pane.left + 100 - 2, pane.bottom - 2), 0, WM_MOUSEMOVE, window};
    view->Input(move);
    ASSERT_NE(columns->Cursor(), nullptr);
    EXPECT_EQ(columns->Cursor(), LoadCursorA(app::App().resources, MAKEINTRESOURCE(kCursorColumnSize)));
}

}  // namespace
