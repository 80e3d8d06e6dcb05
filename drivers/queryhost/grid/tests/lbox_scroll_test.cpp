// Scrolling the grid: the vertical and horizontal bars, the view origin,
// virtual mode with a parent that loads the rows it is asked for, and the
// geometry of grids too small for their rows or title columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lbox.h"
#include "lbox_test_pixels.h"
#include "platform/display.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"
#include "user_test_support.h"

namespace {

using namespace lbox;

// The parent records the notifications and, when it is willing, answers a
// fetch by loading "r<row>c<col>" for the window the grid asked for. Each
// load has texts of its own; those of the load before are freed once the
// grid took the new one, so that a text the grid kept too long is a read
// of freed memory (the sanitizer tree reports it).
struct ScrollParent {
    std::vector<WORD> notices;
    bool loads = true;
    int fetches = 0;
    uint16_t titleRows = 0, titleCols = 0;
    uint16_t request[4] = {};
    std::vector<std::string> texts;
    std::vector<const char*> list;
} g_scrollParent;

void LoadRequested(HWND grid) {
    ScrollParent& p = g_scrollParent;
    SendMessageA(grid, LBM_GETFETCHREQUEST, 0, reinterpret_cast<LPARAM>(p.request));
    // The window comes with the title rows and columns in front.
    const int rows = p.titleRows + p.request[2], cols = p.titleCols + p.request[3];
    std::vector<std::string> texts;
    for (int line = 0; line < rows; ++line)
        for (int index = 0; index < cols; ++index) {
            const int r = line < p.titleRows ? line : p.request[0] + line - p.titleRows;
            const int c = index < p.titleCols ? index : p.request[1] + index - p.titleCols;
            texts.push_back("r" + std::to_string(r) + "c" + std::to_string(c));
        }
    std::vector<const char*> list;
    for (const std::string& t : texts) list.push_back(t.c_str());
    list.push_back(nullptr);
    LboxCellLoad load{p.request[0], p.request[1], static_cast<uint16_t>(rows), static_cast<uint16_t>(cols),
                      list.data()};
    if (!SendMessageA(grid, LBM_LOADCELLS, 1, reinterpret_cast<LPARAM>(&load))) return;
    p.texts.swap(texts);
    p.list.swap(list);
}

LRESULT CALLBACK ScrollParentProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_COMMAND && LOWORD(wp) == 9) {
        g_scrollParent.notices.push_back(HIWORD(wp));
        if (HIWORD(wp) == GRN_FETCH) {
            ++g_scrollParent.fetches;
            if (g_scrollParent.loads) LoadRequested(reinterpret_cast<HWND>(lp));
        }
    }
    return DefWindowProcA(w, m, wp, lp);
}

class LboxScrollTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        WNDCLASSA wc{};
        wc.lpfnWndProc = ScrollParentProc;
        wc.lpszClassName = "LboxScrollParent";
        RegisterClassA(&wc);
        LboxRegister(nullptr, nullptr);
        g_scrollParent = ScrollParent{};
        parent_ = CreateWindowExA(0, "LboxScrollParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 500, 400, nullptr,
                                  nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        DestroyWindow(parent_);
        WindowTest::TearDown();
        platform::display::UseBackend(nullptr);
    }
    void MakeGrid(int width, int height, uint32_t style, bool virtualMode) {
        grid_ = CreateWindowExA(0, "LBOX", "", WS_CHILD | WS_VISIBLE, 0, 0, width, height, parent_,
                                reinterpret_cast<HMENU>(9), nullptr, nullptr);
        ASSERT_NE(grid_, nullptr);
        Ask(LBM_SETVIRTUAL, virtualMode ? 1 : 0);
        Ask(LBM_SETSTYLE, 0, reinterpret_cast<const void*>(static_cast<uintptr_t>(style)));
    }
    LRESULT Ask(UINT m, WPARAM wp = 0, const void* lp = nullptr) {
        return SendMessageA(grid_, m, wp, reinterpret_cast<LPARAM>(lp));
    }
    LRESULT Scroll(UINT message, int code, int argument = 0) {
        const bool own = code >= 9 && code <= 13;
        return SendMessageA(grid_, message, MAKEWPARAM(code, own ? 0 : argument), own ? argument : 0);
    }
    LboxPageMetrics Page() {
        LboxPageMetrics m{};
        Ask(LBM_GETPAGEMETRICS, 0, &m);
        return m;
    }
    LboxOrigin Origin() {
        LboxOrigin o{};
        Ask(LBM_GETVIEWORIGIN, 0, &o);
        return o;
    }
    LboxPos Cursor() {
        LboxPos p{};
        Ask(LBM_GETCURSOR, 0, &p);
        return p;
    }
    std::string Cell(uint16_t r, uint16_t c) {
        char buffer[64] = "";
        LboxCellText cell{r, c, buffer};
        return Ask(LBM_GETCELLTEXT, 0, &cell) ? buffer : "<not held>";
    }
    HWND Bar(int which) {
        HWND children[3] = {};
        Ask(LBM_GETCHILDWINDOWS, 0, children);
        return children[which];
    }
    std::vector<WORD> Take() {
        std::vector<WORD> n;
        n.swap(g_scrollParent.notices);
        return n;
    }
    // rows x cols cells: one title column 40 pixels wide, data columns of 100.
    void TitledColumns(uint16_t rows, uint16_t cols) {
        LboxSize size{rows, cols};
        ASSERT_EQ(Ask(LBM_SETSIZE, 0, &size), 1);
        g_scrollParent.titleCols = 1;
        LboxSize titles{0, 1};
        Ask(LBM_SETTITLECOUNTS, 0, &titles);
        SetWidths(0, 1, 40);
        SetWidths(1, static_cast<uint16_t>(cols - 1), 100);
    }
    void SetWidths(uint16_t first, uint16_t count, uint16_t width) {
        LboxColumnInfo info{first, width, 32, 0x11, kDefaultColor, kDefaultColor, 0x11, kDefaultColor, kDefaultColor};
        ASSERT_EQ(Ask(LBM_SETCOLUMNRUN, count, &info), 1);
    }
    // A pixel of the grid as painted on its parent's image (0xRRGGBB).
    uint32_t GridPixel(int x, int y) {
        UpdateWindow(grid_);
        return LboxClientPixel(parent_, grid_, x, y);
    }
    void ColourColumn(uint16_t col, int32_t bk) {
        LboxColumnInfo info{};
        Ask(LBM_GETCOLUMNINFO, col, &info);
        info.dataBkColor = bk;
        Ask(LBM_SETCOLUMNRUN, 1, &info);
    }
    HWND parent_ = nullptr, grid_ = nullptr;
};

TEST_F(LboxScrollTest, FortyThousandVirtualRowsOnAHalvedBar) {
    MakeGrid(300, 200, 0x2821, true);
    LboxSize size{40000, 2};
    ASSERT_EQ(Ask(LBM_SETSIZE, 0, &size), 1);
    const LboxPageMetrics m = Page();
    ASSERT_GT(m.pageRows, 2);
    EXPECT_EQ(g_scrollParent.fetches, 1) << "the first layout asks for the rows it shows";
    EXPECT_EQ(g_scrollParent.request[0], 0);
    EXPECT_EQ(g_scrollParent.request[2], 2 * m.visibleRows) << "twice the visible rows are held";
    EXPECT_EQ(Cell(0, 1), "r0c1");
    EXPECT_EQ(Cell(30000, 0), "<not held>");
    // Texts for a row or column outside the held window are not kept.
    const char* texts[] = {"a", "b", nullptr};
    EXPECT_EQ(Ask(LBM_SETROWTEXTS, 30000, texts), 1);
    EXPECT_EQ(Ask(LBM_SETCOLUMNTEXTS, 1, texts), 1);
    EXPECT_EQ(Cell(30000, 0), "<not held>");
    EXPECT_EQ(Cell(0, 1), "a") << "the held rows of the column take the list from row 0";
    EXPECT_EQ(Cell(1, 1), "b");
    int low = -1, high = -1;
    GetScrollRange(Bar(1), SB_CTL, &low, &high);
    EXPECT_EQ(high, (40000 - m.pageRows) / 2) << "past 32,767 rows the range is halved";

    // Page down keeps one row of the page in view; paging down past the
    // held rows asks the parent once.
    Take();
    EXPECT_EQ(Scroll(WM_VSCROLL, SB_PAGEDOWN), 1);
    EXPECT_EQ(Page().topRow, m.pageRows - 1);
    EXPECT_EQ(Take(), std::vector<WORD>{GRN_SCROLLED});
    const int before = g_scrollParent.fetches;
    Scroll(WM_VSCROLL, SB_PAGEDOWN);
    Scroll(WM_VSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(g_scrollParent.fetches, before + 1);
    EXPECT_EQ(Page().topRow, 3 * (m.pageRows - 1));
    Scroll(WM_VSCROLL, SB_PAGEUP);
    EXPECT_EQ(Page().topRow, 2 * (m.pageRows - 1)) << "page up overlaps by one row as well";

    // The thumb at its end shows the last page, whose rows are fetched.
    Take();
    Scroll(WM_VSCROLL, SB_THUMBPOSITION, high);
    EXPECT_EQ(Page().bottomRow, 39999);
    EXPECT_EQ(Cell(39999, 1), "r39999c1");
    EXPECT_EQ(Take(), (std::vector<WORD>{GRN_FETCH, GRN_SCROLLED, GRN_ATLASTPAGE, GRN_VSCROLLEND}));
    EXPECT_EQ(GetScrollPos(Bar(1), SB_CTL), high);
    uint16_t track[6] = {};
    Ask(LBM_GETSCROLLTRACK, 0, track);
    EXPECT_EQ(track[0], 2 * (m.pageRows - 1)) << "the top row before the request";
    EXPECT_EQ(track[2], 40000 - m.pageRows) << "and after it";
    EXPECT_EQ(track[4], m.visibleRows);

    // The thumb tracked to where the view is moves nothing and says nothing;
    // released there it ends the scroll.
    Scroll(WM_VSCROLL, SB_THUMBTRACK, high);
    EXPECT_TRUE(Take().empty());
    Scroll(WM_VSCROLL, SB_THUMBPOSITION, high);
    EXPECT_EQ(Take(), std::vector<WORD>{GRN_VSCROLLEND});

    // A parent that does not load keeps the view where it is.
    g_scrollParent.loads = false;
    EXPECT_EQ(Scroll(WM_VSCROLL, SB_THUMBPOSITION, 5000), 0);
    EXPECT_EQ(Page().topRow, 40000 - m.pageRows);
    EXPECT_EQ(Take(), (std::vector<WORD>{GRN_FETCH, GRN_VSCROLLEND}));
    EXPECT_EQ(GetScrollPos(Bar(1), SB_CTL), high) << "the thumb goes back";
    g_scrollParent.loads = true;

    Scroll(WM_VSCROLL, SB_TOP);
    EXPECT_EQ(Take(), (std::vector<WORD>{GRN_FETCH, GRN_SCROLLED, GRN_ATFIRSTROW}));
    Scroll(WM_VSCROLL, SB_LINEUP);
    EXPECT_TRUE(Take().empty()) << "nothing above the first row";
    Scroll(WM_VSCROLL, SB_LINEDOWN);
    Scroll(WM_VSCROLL, SB_LINEUP);
    EXPECT_EQ(Take(), (std::vector<WORD>{GRN_SCROLLED, GRN_SCROLLED, GRN_ATFIRSTROW}));
}

TEST_F(LboxScrollTest, RefreshAsksAgainAndLoadsAreChecked) {
    MakeGrid(300, 200, 0x2821, true);
    LboxSize size{500, 3};
    ASSERT_EQ(Ask(LBM_SETSIZE, 0, &size), 1);
    const int fetched = g_scrollParent.fetches;
    EXPECT_EQ(Ask(LBM_REFRESH, 0, nullptr), 1);
    EXPECT_EQ(g_scrollParent.fetches, fetched + 1) << "a refresh asks for the held window again";
    const LboxRefreshRequest kinds[] = {{1, 1, 1}, {0x20, 2, 0}, {0x40, 0, 2}, {0xFF, 0, 0}};
    for (const LboxRefreshRequest& k : kinds) EXPECT_EQ(Ask(LBM_REFRESH, 0, &k), 1) << k.kind;
    const LboxRefreshRequest bad{7, 0, 0};
    EXPECT_EQ(Ask(LBM_REFRESH, 0, &bad), 0);

    // Loads naming title rows, passing the counts or the capacity are refused.
    const char* texts[] = {"x", nullptr};
    const LboxCellLoad refused[] = {{0, 0, 600, 3, texts}, {100, 0, 10, 4, texts}, {0, 0, 4000, 3, texts},
                                    {0, 0, 2, 3, nullptr}};
    for (const LboxCellLoad& load : refused) EXPECT_EQ(Ask(LBM_LOADCELLS, 1, &load), 0) << load.rows;
    const LboxCellLoad shortList{100, 0, 2, 3, texts};
    EXPECT_EQ(Ask(LBM_LOADCELLS, 1, &shortList), 1);
    EXPECT_EQ(Cell(100, 0), "x");
    EXPECT_EQ(Cell(100, 1), "") << "cells after the list's end are empty";
    EXPECT_EQ(Cell(0, 0), "<not held>");
    LboxCellText outside{0, 0, const_cast<char*>("y")};
    EXPECT_EQ(Ask(LBM_SETCELLTEXT, 0, &outside), 1) << "a cell not held keeps nothing";
    EXPECT_EQ(Cell(0, 0), "<not held>");

    // Without virtual mode every row is held: nothing is fetched.
    HWND plain = grid_;
    MakeGrid(300, 200, 0x2821, false);
    ASSERT_NE(plain, grid_);
    LboxSize small{20, 2};
    Ask(LBM_SETSIZE, 0, &small);
    EXPECT_EQ(Ask(LBM_REFRESH, 0, nullptr), 0);
    EXPECT_EQ(Ask(LBM_LOADCELLS, 1, &shortList), 0);
}

TEST_F(LboxScrollTest, VirtualRowsInsertedAndDeletedKeepTheHeldTexts) {
    MakeGrid(300, 200, 0x2821, true);
    LboxSize size{1000, 2};
    ASSERT_EQ(Ask(LBM_SETSIZE, 0, &size), 1);
    LboxOrigin middle{1, 500, 0, 0, 0};
    ASSERT_EQ(Ask(LBM_SETVIEWORIGIN, 0, &middle), 1);
    const uint16_t first = g_scrollParent.request[0], rows = g_scrollParent.request[2];
    ASSERT_EQ(first, 500);
    EXPECT_EQ(Cell(501, 1), "r501c1");

    // A row inserted inside the held rows takes a line of the cell window;
    // the held rows below it move down with their texts.
    const char* texts[] = {"new0", "new1", nullptr};
    LboxRowInsert inside{502, 0, texts};
    ASSERT_EQ(Ask(LBM_INSERTROW, 0, &inside), 502);
    EXPECT_EQ(Cell(501, 1), "r501c1");
    EXPECT_EQ(Cell(502, 1), "new1");
    EXPECT_EQ(Cell(503, 1), "r502c1");
    EXPECT_EQ(Cell(first + rows, 1), "r" + std::to_string(first + rows - 1) + "c1") << "the last held row moved too";
    // One inserted above them moves the whole held window down a row.
    LboxRowInsert above{10, 0, texts};
    ASSERT_EQ(Ask(LBM_INSERTROW, 0, &above), 10);
    EXPECT_EQ(Cell(10, 0), "<not held>");
    EXPECT_EQ(Cell(502, 1), "r501c1");
    EXPECT_EQ(Cell(503, 1), "new1");
    EXPECT_EQ(Origin().row, 501) << "the view stays on the same rows";

    ASSERT_EQ(Ask(LBM_DELETEROW, 503), 1);
    EXPECT_EQ(Cell(503, 1), "r502c1");
    const int fetches = g_scrollParent.fetches;
    ASSERT_EQ(Ask(LBM_DELETEROW, 20), 1);
    EXPECT_EQ(Cell(501, 1), "r501c1");
    EXPECT_EQ(Cell(502, 1), "r502c1");
    EXPECT_EQ(Origin().row, 500);
    EXPECT_EQ(g_scrollParent.fetches, fetches) << "the held rows moved up with the view: nothing to fetch";
    LboxSize counts{};
    Ask(LBM_GETSIZE, 0, &counts);
    EXPECT_EQ(counts.rows, 1000);
}

// The cell window is laid out by the title counts. Changed in virtual mode,
// they drop the held rows; until the parent loads again each title cell
// shows what the grid held of that very cell, never the text of another
// cell or of a load the parent has since freed.
TEST_F(LboxScrollTest, ChangedTitleCountsShowNoTextOfAnotherCellOrAnOldLoad) {
    MakeGrid(300, 200, 0x2821, true);
    LboxSize size{500, 6};
    ASSERT_EQ(Ask(LBM_SETSIZE, 0, &size), 1);
    const uint16_t viewCols = g_scrollParent.request[3];
    ASSERT_EQ(g_scrollParent.request[1], 0);
    ASSERT_LT(viewCols, 6) << "only the columns in view are held";
    EXPECT_EQ(Cell(1, 0), "r1c0");

    g_scrollParent.loads = false;
    LboxSize oneTitleRow{1, 0};
    ASSERT_EQ(Ask(LBM_SETTITLECOUNTS, 0, &oneTitleRow), 1);
    EXPECT_EQ(Cell(0, 0), "r0c0") << "a cell held before keeps its own text";
    EXPECT_EQ(Cell(0, viewCols), "") << "a column never loaded is empty";
    EXPECT_EQ(Cell(1, 0), "<not held>");

    // The parent loads its title row with the rows, then the window moves
    // to a single row and the parent frees its earlier texts.
    g_scrollParent.loads = true;
    g_scrollParent.titleRows = 1;
    ASSERT_EQ(Ask(LBM_REFRESH, 0, nullptr), 1);
    EXPECT_EQ(Cell(2, 1), "r2c1");
    const char* one[] = {"t0", "t1", "t2", "d0", "d1", "d2", nullptr};
    const LboxCellLoad single{100, 0, 2, 3, one};
    ASSERT_EQ(Ask(LBM_LOADCELLS, 1, &single), 1);
    std::vector<std::string>().swap(g_scrollParent.texts);
    std::vector<const char*>().swap(g_scrollParent.list);
    EXPECT_EQ(Cell(2, 1), "<not held>");
    EXPECT_EQ(Cell(100, 2), "d2");

    g_scrollParent.loads = false;
    LboxSize threeTitleRows{3, 0};
    ASSERT_EQ(Ask(LBM_SETTITLECOUNTS, 0, &threeTitleRows), 1);
    for (uint16_t r = 0; r < 3; ++r)
        for (uint16_t c = 0; c < 6; ++c)
            EXPECT_EQ(Cell(r, c), r == 0 && c < 3 ? "t" + std::to_string(c) : "") << r << "," << c;

    // The next load brings the title rows.
    g_scrollParent.loads = true;
    g_scrollParent.titleRows = 3;
    ASSERT_EQ(Ask(LBM_REFRESH, 0, nullptr), 1);
    EXPECT_EQ(Cell(2, 1), "r2c1");
    EXPECT_EQ(Cell(3, 0), "r3c0");
}

// Loads and cell texts the parent sets reach the edit control only while
// the user has not changed its text: typing is never lost to a fetch, and
// is committed when the cursor leaves the cell.
TEST_F(LboxScrollTest, ATypedTextOutlivesLoadsAndScrollingUntilItsCommit) {
    MakeGrid(300, 200, 0xA821, true);  // editable cells with row headers
    LboxSize size{500, 2};
    ASSERT_EQ(Ask(LBM_SETSIZE, 0, &size), 1);
    SetFocus(grid_);
    LboxPos cell{kCell, 1, 1};
    ASSERT_EQ(Ask(LBM_SETCURSOR, 0, &cell), 1);
    HWND edit = Bar(0);
    ASSERT_NE(edit, nullptr);
    const auto shown = [&] {
        char text[32] = {};
        GetWindowTextA(edit, text, sizeof text);
        return std::string(text);
    };
    EXPECT_EQ(shown(), "r1c1");
    LboxCellText other{1, 1, const_cast<char*>("other")};
    ASSERT_EQ(Ask(LBM_SETCELLTEXT, 0, &other), 1);
    EXPECT_EQ(shown(), "other") << "an unchanged edit shows the cell's new text";
    SetWindowTextA(edit, "typed");
    ASSERT_EQ(Ask(LBM_REFRESH, 0, nullptr), 1);
    EXPECT_EQ(shown(), "typed") << "a load";
    ASSERT_EQ(Ask(LBM_SETCELLTEXT, 0, &other), 1);
    EXPECT_EQ(shown(), "typed") << "a text the parent sets";
    ASSERT_EQ(Scroll(WM_VSCROLL, SB_THUMBPOSITION, 400), 1);
    ASSERT_EQ(Cell(1, 0), "<not held>");
    EXPECT_EQ(shown(), "typed") << "the cell scrolled out of the held rows";
    Take();
    LboxPos next{kCell, 401, 1};
    ASSERT_EQ(Ask(LBM_SETCURSOR, 0, &next), 1);
    const std::vector<WORD> notices = Take();
    EXPECT_NE(std::find(notices.begin(), notices.end(), GRN_EDITCOMMIT), notices.end());
}

// Leaving virtual mode the held window's cells take their places among all
// the cells; the others are empty until the parent sets them.
TEST_F(LboxScrollTest, LeavingVirtualModeKeepsEachHeldTextOnItsCell) {
    MakeGrid(300, 200, 0x2821, true);
    LboxSize size{100, 6};
    ASSERT_EQ(Ask(LBM_SETSIZE, 0, &size), 1);
    const uint16_t heldRows = g_scrollParent.request[2], heldCols = g_scrollParent.request[3];
    ASSERT_LT(heldCols, 6);
    ASSERT_LT(heldRows, 100);
    ASSERT_EQ(Ask(LBM_SETVIRTUAL, 0), 1);
    EXPECT_EQ(Cell(1, 1), "r1c1");
    EXPECT_EQ(Cell(heldRows - 1, heldCols - 1),
              "r" + std::to_string(heldRows - 1) + "c" + std::to_string(heldCols - 1));
    EXPECT_EQ(Cell(0, heldCols), "");
    EXPECT_EQ(Cell(1, heldCols), "");
    EXPECT_EQ(Cell(heldRows, 0), "");
    EXPECT_EQ(Cell(99, 5), "");
    LboxCellText set{99, 5, const_cast<char*>("last")};
    ASSERT_EQ(Ask(LBM_SETCELLTEXT, 0, &set), 1);
    EXPECT_EQ(Cell(99, 5), "last") << "every cell is held again";
}

TEST_F(LboxScrollTest, VirtualColumnsAreFetchedWhenTheViewLeavesThem) {
    MakeGrid(300, 200, 0x2803, true);
    TitledColumns(200, 60);
    const LboxPageMetrics m = Page();
    // The area is 234 pixels: columns 1 to 3 are in view.
    ASSERT_EQ(m.rightCol, 3);
    EXPECT_EQ(g_scrollParent.request[1], 1);
    EXPECT_EQ(Cell(0, 2), "r0c2");
    EXPECT_EQ(Cell(0, 0), "r0c0") << "title columns are always held";
    EXPECT_EQ(Cell(0, 30), "<not held>");
    int low = -1, high = -1;
    GetScrollRange(Bar(2), SB_CTL, &low, &high);
    EXPECT_EQ(high, 5900 - 234) << "the range covers every column, held or not";

    // Within the held columns a line needs nothing from the parent.
    int fetches = g_scrollParent.fetches;
    Scroll(WM_HSCROLL, SB_LINERIGHT);
    EXPECT_EQ(g_scrollParent.fetches, fetches);
    EXPECT_EQ(Origin().pixels, 16);

    // The right end fetches the window of the last column.
    Take();
    Scroll(WM_HSCROLL, SB_RIGHT);
    EXPECT_EQ(Page().rightCol, 59);
    EXPECT_EQ(Cell(0, 59), "r0c59");
    EXPECT_EQ(GetScrollPos(Bar(2), SB_CTL), high);
    EXPECT_EQ(Take(), (std::vector<WORD>{GRN_FETCH, GRN_HSCROLLED, GRN_ATRIGHTEND}));

    // The thumb in the middle: the columns from the one at its position.
    Scroll(WM_HSCROLL, SB_THUMBPOSITION, 2950);
    EXPECT_EQ(Page().leftCol, 30);
    EXPECT_EQ(Origin().pixels, 50);
    EXPECT_EQ(g_scrollParent.request[1], 30);
    EXPECT_EQ(Cell(5, 31), "r5c31");
    // Lines to the left past the held columns fetch the window ending at
    // the right column; the view moves on by the line.
    for (int i = 0; i < 4; ++i) Scroll(WM_HSCROLL, SB_LINELEFT);
    EXPECT_EQ(Page().leftCol, 29);
    EXPECT_EQ(Origin().pixels, 100 - 14);
    EXPECT_EQ(Cell(5, 29), "r5c29");

    // A parent that does not load: the view stays, the thumb returns.
    g_scrollParent.loads = false;
    Take();
    EXPECT_EQ(Scroll(WM_HSCROLL, SB_THUMBPOSITION, 100), 0);
    EXPECT_EQ(Page().leftCol, 29);
    EXPECT_EQ(Take(), (std::vector<WORD>{GRN_FETCH, GRN_HSCROLLEND}));
    EXPECT_EQ(GetScrollPos(Bar(2), SB_CTL), 2800 + 86);
    g_scrollParent.loads = true;
    Scroll(WM_HSCROLL, SB_LEFT);
    EXPECT_EQ(Cell(0, 1), "r0c1");
    EXPECT_EQ(Page().leftCol, 1);

    // The view origin fetches the rows and then the columns it needs.
    LboxOrigin far{1, 100, 45, 0, 10};
    ASSERT_EQ(Ask(LBM_SETVIEWORIGIN, 0, &far), 1);
    EXPECT_EQ(Cell(101, 46), "r101c46");
    EXPECT_EQ(Origin().col, 45);
    EXPECT_EQ(Origin().pixels, 10);
    EXPECT_EQ(Origin().row, 100);
    LboxOrigin back{1, 0, 1, 0, 0};
    ASSERT_EQ(Ask(LBM_SETVIEWORIGIN, 0, &back), 1);

    // Vertical scrolling fetches rows with the columns in view.
    Scroll(WM_VSCROLL, SB_BOTTOM);
    EXPECT_EQ(g_scrollParent.request[1], 1);
    EXPECT_EQ(g_scrollParent.request[3], 3);
    EXPECT_EQ(Cell(199, 3), "r199c3");
}

// Columns going in or out left of the view keep the view on the columns it
// shows, as rows do; in virtual mode too, where the held columns are
// dropped and fetched again.
TEST_F(LboxScrollTest, ColumnsGoingInOrOutKeepTheViewOnItsColumns) {
    for (const bool virtualMode : {false, true}) {
        MakeGrid(300, 200, 0x2803, virtualMode);
        TitledColumns(40, 40);
        LboxOrigin at{1, 0, 20, 0, 30};
        ASSERT_EQ(Ask(LBM_SETVIEWORIGIN, 0, &at), 1);
        ASSERT_EQ(Origin().col, 20);
        ASSERT_EQ(Origin().pixels, 30);
        const LboxColumnInfo info{0, 60, 32, 0x11, kDefaultColor, kDefaultColor, 0x11, kDefaultColor, kDefaultColor};
        struct Step {
            int deleted, inserted;
            uint16_t col;
        } steps[] = {{35, -1, 20}, {5, -1, 19}, {-1, 3, 20}, {-1, 30, 20}, {20, -1, 20}};  // the last: its own column
        for (const Step& step : steps) {
            if (step.deleted >= 0) {
                ASSERT_EQ(Ask(LBM_DELETECOLUMN, static_cast<WPARAM>(step.deleted)), 1);
            } else {
                const LboxColumnInsert insert{static_cast<uint16_t>(step.inserted), 0, nullptr, &info};
                ASSERT_EQ(Ask(LBM_INSERTCOLUMN, 0, &insert), step.inserted);
            }
            EXPECT_EQ(Origin().col, step.col) << virtualMode << " " << step.deleted << " " << step.inserted;
            EXPECT_EQ(Origin().pixels, 30) << virtualMode << " " << step.deleted << " " << step.inserted;
        }
        if (virtualMode) {
            EXPECT_EQ(Cell(0, 21), "r0c21") << "the columns in view were fetched again";
        }

        // So do title columns added or taken away: a column that becomes a
        // title column no longer scrolls.
        g_scrollParent.titleCols = 2;
        LboxSize twoTitleColumns{0, 2};
        ASSERT_EQ(Ask(LBM_SETTITLECOUNTS, 0, &twoTitleColumns), 1);
        EXPECT_EQ(Origin().col, 20) << virtualMode;
        EXPECT_EQ(Origin().pixels, 30) << virtualMode;
        g_scrollParent.titleCols = 0;
        LboxSize none{0, 0};
        ASSERT_EQ(Ask(LBM_SETTITLECOUNTS, 0, &none), 1);
        EXPECT_EQ(Origin().col, 20) << virtualMode;
        EXPECT_EQ(Origin().pixels, 30) << virtualMode;
        if (virtualMode) {
            EXPECT_EQ(Cell(0, 21), "r0c21");
        }
    }
}

TEST_F(LboxScrollTest, ColumnsScrollByPixelsUnderAHorizontalBar) {
    MakeGrid(300, 200, 0x2803, false);
    TitledColumns(10, 8);
    HWND bar = Bar(2);
    ASSERT_NE(bar, nullptr) << "style 0x2 makes the horizontal bar";
    RECT client, place;
    GetClientRect(grid_, &client);
    GetWindowRect(bar, &place);
    const int area = client.right - GetSystemMetrics(SM_CXVSCROLL) - 10 - 40;  // less row headers and title
    EXPECT_EQ(place.right - place.left, area) << "the bar runs under the data columns only";
    int low = -1, high = -1;
    GetScrollRange(bar, SB_CTL, &low, &high);
    EXPECT_EQ(high, 700 - area);

    // A press on the bar's right arrow scrolls a line; its release ends the scroll.
    Take();
    RECT inBar;
    GetClientRect(bar, &inBar);
    const LPARAM arrow = MAKELPARAM(inBar.right - 3, inBar.bottom / 2);
    SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, arrow);
    SendMessageA(bar, WM_LBUTTONUP, 0, arrow);
    EXPECT_EQ(Origin().pixels, 16) << "a line is 16 pixels by default";
    EXPECT_EQ(Take(), (std::vector<WORD>{GRN_HSCROLLED, GRN_HSCROLLEND}));
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 16);
    Scroll(WM_HSCROLL, SB_LINELEFT);
    EXPECT_EQ(Take(), (std::vector<WORD>{GRN_HSCROLLED, GRN_ATLEFTEND}));

    // Column lines: the next column comes to the left edge.
    Ask(LBM_SETSTYLE, 0, reinterpret_cast<const void*>(uintptr_t{0x22803}));
    Scroll(WM_HSCROLL, SB_LINERIGHT);
    EXPECT_EQ(Page().leftCol, 2);
    EXPECT_EQ(Origin().pixels, 0);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 100);

    // Code 9 puts a column's right edge at the area's right edge.
    Scroll(WM_HSCROLL, 9, 5);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 500 - area);
    EXPECT_EQ(Page().rightCol, 5);

    Take();
    Scroll(WM_HSCROLL, SB_RIGHT);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), high);
    EXPECT_EQ(Page().rightCol, 7);
    EXPECT_EQ(Take(), (std::vector<WORD>{GRN_HSCROLLED, GRN_ATRIGHTEND}));
    Scroll(WM_HSCROLL, SB_RIGHT);
    EXPECT_TRUE(Take().empty()) << "nothing past the right end";
    Scroll(WM_HSCROLL, SB_THUMBPOSITION, 50);
    EXPECT_EQ(Take(), (std::vector<WORD>{GRN_HSCROLLED, GRN_HSCROLLEND}));
    EXPECT_EQ(Page().leftCol, 1);
    EXPECT_EQ(Origin().pixels, 50);
    uint16_t track[6] = {};
    Ask(LBM_GETSCROLLTRACK, 0, track);
    EXPECT_EQ(track[1], 5) << "the left column before";
    EXPECT_EQ(track[3], 1) << "and after";

    // The title column stays where it is; the data column scrolled in part
    // starts right of it.
    LboxPos hit{};
    SendMessageA(grid_, WM_LBUTTONDOWN, 0, MAKELPARAM(55, 30));
    SendMessageA(grid_, WM_LBUTTONUP, 0, MAKELPARAM(55, 30));
    Ask(LBM_GETLASTMOUSE, 0, &hit);
    EXPECT_EQ(hit.col, 1);
    SendMessageA(grid_, WM_LBUTTONDOWN, 0, MAKELPARAM(20, 30));
    SendMessageA(grid_, WM_LBUTTONUP, 0, MAKELPARAM(20, 30));
    Ask(LBM_GETLASTMOUSE, 0, &hit);
    EXPECT_EQ(hit.col, 0);
    EXPECT_EQ(Origin().pixels, 0) << "the click on column 1, cut at the left, brought it into view";
    Scroll(WM_HSCROLL, SB_THUMBPOSITION, 250);
    Take();
    Scroll(WM_HSCROLL, SB_LEFT);
    EXPECT_EQ(Take(), (std::vector<WORD>{GRN_HSCROLLED, GRN_ATLEFTEND}));
}

TEST_F(LboxScrollTest, ScrolledColumnsArePaintedRightOfTheTitleColumn) {
    MakeGrid(300, 200, 0xA803, false);
    TitledColumns(10, 6);
    // Colours are BGR in, RGB on the image.
    ColourColumn(0, 0xFF0000);
    ColourColumn(1, 0x0000FF);
    ColourColumn(2, 0x00FF00);
    const int y = 30, dataLeft = 10 + 40;
    EXPECT_EQ(GridPixel(dataLeft + 95, y), 0xFF0000u);
    EXPECT_EQ(GridPixel(dataLeft + 105, y), 0x00FF00u);
    Scroll(WM_HSCROLL, SB_LINERIGHT);
    EXPECT_EQ(GridPixel(dataLeft - 5, y), 0x0000FFu) << "the title column stays";
    EXPECT_EQ(GridPixel(dataLeft + 2, y), 0xFF0000u) << "column 1 scrolled in part starts right of it";
    EXPECT_EQ(GridPixel(dataLeft + 100 - 16 - 5, y), 0xFF0000u);
    EXPECT_EQ(GridPixel(dataLeft + 100 - 16 + 5, y), 0x00FF00u) << "column 2 moved 16 pixels left";
    const LboxRefreshRequest all{0xFF, 0, 0};
    Ask(LBM_REFRESH, 0, &all);
    EXPECT_EQ(GridPixel(dataLeft - 5, y), 0x0000FFu) << "painted whole, the title column is not drawn over";
    EXPECT_EQ(GridPixel(dataLeft + 2, y), 0xFF0000u);
    // A move smaller than the area shifts the drawn pixels and paints the
    // strip it uncovers: here the start of column 4 at the right edge.
    ColourColumn(4, 0xFFFF00);
    Scroll(WM_HSCROLL, SB_THUMBPOSITION, 70);
    const int areaRight = 300 - GetSystemMetrics(SM_CXVSCROLL);
    EXPECT_EQ(GridPixel(areaRight - 2, y), 0x00FFFFu);
    EXPECT_EQ(GridPixel(dataLeft + 200 - 70 - 5, y), 0x00FF00u) << "column 2 moved 70 pixels left";

    // The cursor moved right past the view brings its column in with the
    // least scroll; its edit control follows, and hides while its cell is
    // scrolled out of view.
    LboxPos start{kCell, 2, 2};
    ASSERT_EQ(Ask(LBM_SETCURSOR, 0, &start), 1);
    HWND edit = nullptr;
    HWND children[3] = {};
    Ask(LBM_GETCHILDWINDOWS, 0, children);
    edit = children[0];
    ASSERT_NE(edit, nullptr);
    for (int i = 0; i < 3; ++i) SendMessageA(grid_, WM_KEYDOWN, VK_RIGHT, 0);
    RECT client;
    GetClientRect(grid_, &client);
    const int area = client.right - GetSystemMetrics(SM_CXVSCROLL) - 10 - 40;
    ASSERT_EQ(Cursor().col, 5);
    EXPECT_EQ(Page().rightCol, 5);
    EXPECT_EQ(Origin().col * 100 - 100 + Origin().pixels, 500 - area) << "column 5 ends at the right edge";
    Ask(LBM_GETCHILDWINDOWS, 0, children);
    ASSERT_NE(children[0], nullptr);
    EXPECT_TRUE(IsWindowVisible(children[0]));
    Scroll(WM_HSCROLL, SB_LEFT);
    EXPECT_FALSE(IsWindowVisible(children[0])) << "the edited cell is out of view";
    Scroll(WM_HSCROLL, SB_RIGHT);
    EXPECT_TRUE(IsWindowVisible(children[0]));
}

TEST_F(LboxScrollTest, TheViewOriginMovesTopRowLeftColumnAndPixels) {
    MakeGrid(300, 200, 0x2801, false);
    LboxSize size{60, 8};
    ASSERT_EQ(Ask(LBM_SETSIZE, 0, &size), 1);
    SetWidths(0, 8, 80);
    const LboxPageMetrics m = Page();
    LboxOrigin to{1, 20, 3, 0, 30};
    EXPECT_EQ(Ask(LBM_SETVIEWORIGIN, 0, &to), 1);
    LboxOrigin now = Origin();
    EXPECT_EQ(now.row, 20);
    EXPECT_EQ(now.col, 3);
    EXPECT_EQ(now.pixels, 30);
    // Same row and column: nothing changes whatever the pixels.
    LboxOrigin same{1, 20, 3, 0, 5};
    EXPECT_EQ(Ask(LBM_SETVIEWORIGIN, 0, &same), 1);
    EXPECT_EQ(Origin().pixels, 30);
    // The last column alone does not fill the area (274 pixels): the origin
    // moves left until the columns from it do.
    LboxOrigin last{1, 59, 7, 0, 0};
    EXPECT_EQ(Ask(LBM_SETVIEWORIGIN, 0, &last), 1);
    now = Origin();
    EXPECT_EQ(now.col, 4);
    EXPECT_EQ(now.pixels, 0);
    EXPECT_EQ(Page().rightCol, 7);
    EXPECT_EQ(now.row, 60 - m.pageRows) << "the row is lowered to the last page";
    // Narrow last columns behind wide ones: from the last column the origin
    // steps left over the narrow ones into the wide one before them.
    SetWidths(0, 4, 300);
    SetWidths(4, 4, 40);
    LboxOrigin home{1, 0, 0, 0, 0}, narrow{1, 0, 7, 0, 0};
    ASSERT_EQ(Ask(LBM_SETVIEWORIGIN, 0, &home), 1);
    ASSERT_EQ(Ask(LBM_SETVIEWORIGIN, 0, &narrow), 1);
    EXPECT_EQ(Origin().col, 3);
    EXPECT_EQ(Origin().pixels, 0) << "shown from its left edge";
    const LboxOrigin outside[] = {{1, 60, 0, 0, 0}, {1, 0, 8, 0, 0}};
    for (const LboxOrigin& o : outside) EXPECT_EQ(Ask(LBM_SETVIEWORIGIN, 0, &o), 0);
}

TEST_F(LboxScrollTest, GridsTooSmallForARowOrForTheirTitleColumns) {
    MakeGrid(200, 8, 0x2821, false);
    LboxSize size{5, 3};
    ASSERT_EQ(Ask(LBM_SETSIZE, 0, &size), 1);
    LboxPageMetrics m = Page();
    EXPECT_EQ(m.visibleRows, 0);
    EXPECT_EQ(m.pageRows, 0);
    SendMessageA(grid_, WM_LBUTTONDOWN, 0, MAKELPARAM(50, 2));
    LboxPos hit{};
    Ask(LBM_GETLASTMOUSE, 0, &hit);
    EXPECT_EQ(hit.kind & 0xFF, 0) << "a click misses every row";
    EXPECT_EQ(Scroll(WM_VSCROLL, SB_PAGEDOWN), 1);
    EXPECT_EQ(Page().topRow, 0);

    MakeGrid(200, 150, 0x2803, false);
    ASSERT_EQ(Ask(LBM_SETSIZE, 0, &size), 1);
    LboxSize titles{0, 2};
    Ask(LBM_SETTITLECOUNTS, 0, &titles);
    SetWidths(0, 2, 150);
    m = Page();
    EXPECT_EQ(m.pageCols, 0) << "the title columns take the whole area";
    RECT place;
    GetWindowRect(Bar(2), &place);
    EXPECT_EQ(place.right - place.left, 0);
    hit = LboxPos{};
    SendMessageA(grid_, WM_LBUTTONDOWN, 0, MAKELPARAM(170, 40));
    Ask(LBM_GETLASTMOUSE, 0, &hit);
    EXPECT_EQ(hit.col, 1) << "the second title column, cut by the area's edge";
}

TEST_F(LboxScrollTest, TheViewOriginOfAGridWithOnlyTitleColumnsMovesItsRows) {
    MakeGrid(300, 200, 0x2801, false);
    LboxSize size{60, 2};
    ASSERT_EQ(Ask(LBM_SETSIZE, 0, &size), 1);
    LboxSize titles{0, 2};
    ASSERT_EQ(Ask(LBM_SETTITLECOUNTS, 0, &titles), 1);
    SetWidths(0, 2, 60);
    LboxOrigin to{1, 20, 0, 0, 5};
    EXPECT_EQ(Ask(LBM_SETVIEWORIGIN, 0, &to), 1);
    EXPECT_EQ(Page().topRow, 20);
    EXPECT_EQ(Origin().pixels, 0) << "no data column to move into";
}

}  // namespace
