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
#include <string>
#include <vector>

#include "app_state.h"
#include "grid_view.h"
#include "platform/display.h"
#include "platform/win_gdi.h"
#include "platform/win_metafile.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "screen_units.h"
#include "view_context.h"

using namespace gridview;

namespace {

// Records 0..n-1 in order.
struct TableSource : grid::GridRecordSource {
    int32_t n = 0;
    bool MoveFirst(grid::GridRow* r) override {
        if (n == 0) return false;
        r->record = 0;
        return true;
    }
    int nexts = 0;
    bool MoveNext(grid::GridRow* r) override {
        ++nexts;
        if (static_cast<int32_t>(r->record) + 1 >= n) return false;
        ++r->record;
        return true;
    }
    bool MovePrev(grid::GridRow* r) override {
        if (r->record == 0) return false;
        --r->record;
        return true;
    }
    bool MoveLast(grid::GridRow* r) override {
        if (n == 0) return false;
        r->record = static_cast<uint64_t>(n - 1);
        return true;
    }
    int32_t Skip(grid::GridRow* r, int32_t k) override {
        const int64_t to = std::clamp<int64_t>(static_cast<int64_t>(r->record) + k, 0, n - 1);
        const int32_t done = static_cast<int32_t>(to - static_cast<int64_t>(r->record));
        r->record = static_cast<uint64_t>(to);
        return done;
    }
    int CompareMain(const grid::GridRow& later, const grid::GridRow& earlier) override {
        return static_cast<int>(static_cast<int64_t>(later.record) - static_cast<int64_t>(earlier.record));
    }
    bool IsGroupBoundary(const grid::GridRow&, uint32_t) override { return false; }
    int32_t KnownCount() override { return n; }
};

// Field f of record r reads "f:r"; field 3 holds numbers.
struct TableCells : CellTextSource {
    bool CellText(uint32_t field, const grid::GridRow& record, std::string* text) override {
        *text = std::to_string(field) + ":" + std::to_string(record.record);
        return true;
    }
    bool IsNumberField(uint32_t field) override { return field == 3; }
};

struct TextRecord {
    int x, y;
    std::string text;
    int fontHeight;  // of the font created last before the text
};

// The ExtTextOut records of a memory metafile, in order, at their place in
// the picture (the window origin the records moved taken off).
std::vector<TextRecord> TextsOf(HMETAFILE mf) {
    std::vector<uint8_t> bytes(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, static_cast<UINT>(bytes.size()), bytes.data());
    auto word = [&](size_t at) { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); };
    std::vector<TextRecord> texts;
    int originX = 0, originY = 0, fontHeight = 0;
    size_t at = 18;
    while (at + 6 <= bytes.size()) {
        const uint32_t size = word(at) | static_cast<uint32_t>(word(at + 2)) << 16;
        const uint16_t function = word(at + 4);
        if (size < 3) break;
        if (function == META_SETWINDOWORG || function == 0x020F) {
            const int y = static_cast<int16_t>(word(at + 6)), x = static_cast<int16_t>(word(at + 8));
            originX = function == META_SETWINDOWORG ? x : originX + x;  // 0x020F offsets it
            originY = function == META_SETWINDOWORG ? y : originY + y;
        }
        if (function == META_CREATEFONTINDIRECT) fontHeight = static_cast<int16_t>(word(at + 6));
        if (function == META_EXTTEXTOUT) {
            const size_t p = at + 6;
            const int y = static_cast<int16_t>(word(p)), x = static_cast<int16_t>(word(p + 2));
            const uint16_t count = word(p + 4), options = word(p + 6);
            const size_t text = p + 8 + ((options & (ETO_CLIPPED | ETO_OPAQUE)) ? 8 : 0);
            if (count)
                texts.push_back({x - originX, y - originY, std::string(reinterpret_cast<const char*>(&bytes[text]), count),
                                 fontHeight});
        }
        at += size * 2;
    }
    return texts;
}

std::unique_ptr<grid::GridSpec> Worksheet(TableSource* source, std::vector<uint32_t> widths) {
    std::vector<std::pair<uint32_t, std::string>> columns;
    for (size_t i = 0; i < widths.size(); ++i) columns.emplace_back(static_cast<uint32_t>(i + 1), "F" + std::to_string(i + 1));
    grid::ColumnMeasure measure;
    auto spec = std::make_unique<grid::GridSpec>(columns, measure, source);
    auto* list = static_cast<grid::GridListPart*>(spec->first);
    size_t i = 0;
    for (grid::GridItem* item : list->items) item->SetExtent(widths[i++]);
    return spec;
}

class GridViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1024, 768));
        savedTwips_ = app::ScreenTwipsPerPixel();
        app::ScreenTwipsPerPixel() = 15;
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "GridViewTestParent";
        RegisterClassA(&wc);
        parent = CreateWindowExA(0, "GridViewTestParent", "grid", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 500,
                                 nullptr, nullptr, nullptr, nullptr);
        source.n = 40;
        // The grids read their preferences by names in the language bundle.
        const char* build = std::getenv("VLMR_BUILD_DIR");
        const std::string folder = std::string(build ? build : "..") + "/lib/vellomar";
        savedResources_ = app::App().resources;
        app::App().resources = platform::LoadLanguageBundle(folder.c_str(), "VLMRES", "EN");
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
    }
    void TearDown() override {
        if (app::App().resources) FreeLibrary(app::App().resources);
        app::App().resources = savedResources_;
        platform::SetMessageClock(nullptr);
        platform::ResetWindowManager();
        app::ScreenTwipsPerPixel() = savedTwips_;
    }
    // A grid window of the given client size showing `spec`.
    GridView* Host(const grid::GridSpec& spec, int width = 400, int height = 300) {
        GridView* view = GridHostCreate(parent, spec);
        if (!view) return nullptr;
        window = view->HostWindow();
        SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
        ShowWindow(window, SW_SHOW);
        platform::PumpPendingMessages();
        return view;
    }
    static RECT R(int l, int t, int r, int b) { return RECT{l, t, r, b}; }

    HWND parent = nullptr, window = nullptr;
    TableSource source;
    int savedTwips_ = 15;
    HINSTANCE savedResources_ = nullptr;
};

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
    auto spec = Worksheet(&source, {1500, 900, 600});
    GridView* view = Host(*spec);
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

TEST_F(GridViewTest, SelectionMessagesRepaintTheHeadersOfTheirKind) {
    auto spec = Worksheet(&source, {1500, 900});
    GridView* view = Host(*spec);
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
    auto spec = Worksheet(&source, {1500});
    GridView* view = Host(*spec);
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
    auto spec = Worksheet(&source, {1500, 0, 900});
    auto* numbers = static_cast<grid::GridListPart*>(spec->first)->ItemAtIndex(2);
    static_cast<grid::FieldColumnItem*>(numbers)->SetFieldId(3);
    // The second column's format: right-aligned text, its own alignment.
    GridView* view = Host(*spec, 400, 120);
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
    auto spec = Worksheet(&source, {1500, 900});
    spec->first->headingFormat.fontHeight = 240;
    static_cast<grid::GridListPart*>(spec->first)->ItemAtIndex(1)->flags |= grid::kItemKindNumber;
    GridView* view = Host(*spec, 400, 120);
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
    auto spec = Worksheet(&source, {1500, 900});
    GridView* view = Host(*spec, 400, 200);
    ASSERT_NE(view, nullptr);
    TableCells cells;
    view->SetCellTextSource(&cells);
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(platform::GetWindowImage(parent, pixels, width, height));
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    RECT frame{};
    GetWindowRect(parent, &frame);
    const uint32_t light = GetSysColor(COLOR_BTNHIGHLIGHT) & 0xFFFFFFu;
    // Highlight pixels in a rectangle of the grid window (pixels, either
    // byte order).
    auto lights = [&](const RECT& r) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const uint32_t p =
                    pixels[static_cast<size_t>((y + origin.y - frame.top) * width + x + origin.x - frame.left)] & 0xFFFFFFu;
                const uint32_t swapped = (p & 0xFF) << 16 | (p & 0xFF00) | p >> 16;
                n += p == light || swapped == light;
            }
        return n;
    };
    const RECT columns = view->PaneAt(kColumnHeader0)->Rect();
    const int headings = (1500 + 900) / 15;
    ASSERT_GT(columns.right, columns.left + headings + 20);
    EXPECT_EQ(lights(RECT{columns.left, columns.top, columns.left + headings, columns.bottom}), 0) << "the headings";
    EXPECT_GT(lights(RECT{columns.left + headings + 1, columns.top, columns.right, columns.bottom}), 0) << "the empty area";
}

TEST_F(GridViewTest, RowsOfHeightZeroEndThePaintInsteadOfWalkingEveryRecord) {
    source.n = 100000;
    auto spec = Worksheet(&source, {1500});
    static_cast<grid::GridRecordPart*>(spec->second)->rowItem.SetExtent(0);
    GridView* view = Host(*spec, 300, 200);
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

}  // namespace
