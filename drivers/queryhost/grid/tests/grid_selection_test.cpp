// The grid's cell ranges and its mouse: selection by message in the cells
// unit, ranges that follow inserted and deleted rows, drags with the
// auto-scroll timer and the double-click wait on the test clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "grid_fixture.h"
#include "lbox.h"
#include "platform/win_controls.h"

namespace {

using namespace lbox;
using lbox_grid_test::g_notices;

class GridRangesTest : public lbox_grid_test::GridSelectionTest {
protected:
    void Style(uint32_t style) { Send(LBM_SETSTYLE, 0, reinterpret_cast<const void*>(uintptr_t{style})); }
    LRESULT Block(uint8_t on, uint16_t kind, uint16_t row, uint16_t col, uint16_t rows, uint16_t cols) {
        LboxSelRequest request{on, kind, row, col, rows, cols, nullptr};
        return Send(LBM_SELECTBLOCK, 0, &request);
    }
    template <typename T>
    std::vector<T> Listed(WPARAM what) {
        std::vector<T> out(static_cast<size_t>(std::max<LRESULT>(Count(what), 0)) + 1, T(0xEEEE));
        EXPECT_EQ(Send(LBM_LISTSELECTED, what, out.data()), 1);
        EXPECT_EQ(out.back(), T(0xEEEE)) << "no more than the count is written";
        out.pop_back();
        return out;
    }
    uint32_t Next(uint8_t which, uint16_t mode, uint16_t row, uint16_t col) {
        LboxNextRequest request{which, mode, row, col};
        return static_cast<uint32_t>(Send(LBM_GETNEXTSELECTED, 0, &request));
    }
    // The selected rows of one column, read cell by cell.
    std::vector<uint16_t> ColumnRows(uint16_t col) {
        std::vector<uint16_t> rows;
        for (uint32_t cell : Listed<uint32_t>(2))
            if (cell >> 16 == col) rows.push_back(static_cast<uint16_t>(cell & 0xFFFF));
        return rows;
    }
    // A press, moves and a release at client points of the grid, as the
    // display gives them (the button held while moving).
    void Mouse(platform::display::Event::Kind kind, int x, int y) {
        POINT p{x, y};
        ClientToScreen(grid_, &p);
        RECT frame;
        GetWindowRect(parent_, &frame);
        platform::display::Event e{};
        e.kind = kind;
        e.x = p.x - frame.left;
        e.y = p.y - frame.top;
        e.button = 1;
        Inject(e);
    }
    int RowY(uint16_t row) { return row * RowHeight() + RowHeight() / 2; }
    bool Has(WORD notice) { return std::find(g_notices.begin(), g_notices.end(), notice) != g_notices.end(); }
    uint16_t TopRow() {
        LboxPageMetrics m{};
        Send(LBM_GETPAGEMETRICS, 0, &m);
        return m.topRow;
    }
};

using Event = platform::display::Event;

TEST_F(GridRangesTest, CellBlocksListsAndSearchesReadTheRangesBack) {
    Fill(50, 3, 0x0808);  // extended, cells unit
    ASSERT_EQ(Block(1, 2, 0, 0, 3, 1), 1);
    ASSERT_EQ(Block(1, 2, 40, 1, 2, 1), 1);
    EXPECT_EQ(Count(0), 5) << "rows 0-2 and 40-41 hold selected cells";
    EXPECT_EQ(Count(1), 2);
    EXPECT_EQ(Count(2), 5);
    EXPECT_EQ(Listed<uint16_t>(0), (std::vector<uint16_t>{0, 1, 2, 40, 41}));
    EXPECT_EQ(Listed<uint16_t>(1), (std::vector<uint16_t>{0, 1}));
    EXPECT_EQ(Listed<uint32_t>(2), (std::vector<uint32_t>{0, 1, 2, 0x10028, 0x10029})) << "column by column";

    ASSERT_EQ(Block(1, 2, 10, 0, 2, 1), 1);
    EXPECT_EQ(Next(2, 0, 5, 0), 0xFFFF000Au) << "the second range of column 0";
    EXPECT_EQ(Next(2, 0, 1, 0), 0xFFFF0001u) << "a selected row finds itself";
    EXPECT_EQ(Next(2, 1, 0, 1), 0x0001FFFFu);
    EXPECT_EQ(Next(2, 2, 12, 0), 0x00010028u) << "which 2 walks the columns from the one asked";
    EXPECT_EQ(Next(4, 2, 3, 0), 0x0000000Au) << "which 4 takes the lowest row";
    EXPECT_EQ(Next(2, 0, 42, 0), 0xFFFFFFFFu);

    // Deselecting a cell inside a range splits it; touching ranges merge.
    LboxSelRequest cell{0, 2, 1, 0, 0, 0, nullptr};
    ASSERT_EQ(Send(LBM_SELECTITEM, 0, &cell), 1);
    EXPECT_EQ(ColumnRows(0), (std::vector<uint16_t>{0, 2, 10, 11}));
    EXPECT_EQ(Cursor().row, 1) << "the cursor goes to the cell";
    ASSERT_EQ(Block(1, 2, 1, 0, 9, 1), 1);
    EXPECT_EQ(ColumnRows(0), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));

    // Whole rows and columns in the cells unit; lists of pairs replace.
    ASSERT_EQ(Block(1, 0, 20, 0, 1, 0), 1);
    EXPECT_EQ(Listed<uint16_t>(1), (std::vector<uint16_t>{0, 1, 2}));
    ASSERT_EQ(Block(0, 1, 0, 0, 0, 1), 1);
    EXPECT_EQ(ColumnRows(0), std::vector<uint16_t>{});
    const uint16_t pairs[] = {7, 2, 3, 1, 99, 0};
    LboxSelRequest list{1, 2, 0, 0, 0, 0, pairs};
    ASSERT_EQ(Send(LBM_SELECTLIST, 3, &list), 1);
    EXPECT_EQ(Listed<uint32_t>(2), (std::vector<uint32_t>{0x10003, 0x20007})) << "the row past the grid is skipped";

    // Refusals: an editable grid without the marker strip edits its cells.
    Style(0x8808);
    EXPECT_EQ(Send(LBM_SELECTITEM, 0, &cell), 0);
    EXPECT_EQ(Block(1, 2, 0, 0, 1, 1), 0);
    EXPECT_EQ(Block(1, 2, 60, 0, 1, 1), 0) << "past the rows";
    Style(0x0808);
    EXPECT_EQ(Send(LBM_SELECTLIST, 0, nullptr), 1);
    EXPECT_EQ(Count(2), 0) << "no entries clear the cells too";
}

TEST_F(GridRangesTest, RangesFollowInsertedAndDeletedRows) {
    Fill(12, 2, 0x0808);
    ASSERT_EQ(Block(1, 2, 2, 1, 4, 1), 1);  // rows 2-5 of column 1
    const char* texts[] = {"new", nullptr};
    LboxRowInsert insert{4, 0, texts};
    ASSERT_EQ(Send(LBM_INSERTROW, 0, &insert), 4);
    EXPECT_EQ(ColumnRows(1), (std::vector<uint16_t>{2, 3, 5, 6})) << "the new row inside the range is not selected";
    ASSERT_EQ(Send(LBM_DELETEROW, 3), 1);
    EXPECT_EQ(ColumnRows(1), (std::vector<uint16_t>{2, 4, 5}));
    ASSERT_EQ(Send(LBM_DELETEROW, 3), 1);
    EXPECT_EQ(ColumnRows(1), (std::vector<uint16_t>{2, 3, 4})) << "the gap's row went and the ranges met";
    LboxSize smaller{4, 2};
    ASSERT_EQ(Send(LBM_SETSIZE, 0, &smaller), 1);
    EXPECT_EQ(ColumnRows(1), (std::vector<uint16_t>{2, 3})) << "rows cut off take their cells with them";
    ASSERT_EQ(Send(LBM_CLEARROWS), 1);
    EXPECT_EQ(Count(2), 0);
}

TEST_F(GridRangesTest, SelectedCellsArePaintedAndClicksSelectThem) {
    Fill(8, 3, 0x0808);
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    const uint32_t selected = ((highlight & 0xFF) << 16) | (highlight & 0xFF00) | ((highlight >> 16) & 0xFF);
    const int h = RowHeight();
    ASSERT_EQ(Block(1, 2, 3, 1, 1, 1), 1);
    Wait(0);  // the change is painted once the queue is idle
    EXPECT_EQ(Pixel(190, 3 * h + h / 2), selected);
    EXPECT_NE(Pixel(190, 4 * h + h / 2), selected);

    // A plain click keeps only its cell; Shift spans the rectangle from the
    // anchor; Ctrl toggles one cell. Each reports 112 once the
    // double-click time has passed.
    struct Step {
        int x;
        uint16_t row;
        int modifier;
        std::vector<uint32_t> cells;
    } steps[] = {
        {50, 1, 0, {0x00001}},
        {250, 2, VK_SHIFT, {0x00001, 0x00002, 0x10001, 0x10002, 0x20001, 0x20002}},
        {150, 1, VK_CONTROL, {0x00001, 0x00002, 0x10002, 0x20001, 0x20002}},
    };
    for (const Step& step : steps) {
        g_notices.clear();
        if (step.modifier) Key(step.modifier, true);
        Mouse(Event::MouseMove, step.x, RowY(step.row));
        Mouse(Event::ButtonDown, step.x, RowY(step.row));
        Mouse(Event::ButtonUp, step.x, RowY(step.row));
        if (step.modifier) Key(step.modifier, false);
        EXPECT_FALSE(Has(GRN_CELLSELECTION)) << "the report waits for a possible double click";
        Wait(GetDoubleClickTime() + 1);
        EXPECT_TRUE(Has(GRN_CELLSELECTION)) << step.x;
        EXPECT_EQ(Listed<uint32_t>(2), step.cells) << step.x;
    }
    Wait(0);
    EXPECT_NE(Pixel(150, h + h / 2), selected) << "the toggled cell is drawn unselected";
    EXPECT_EQ(Pixel(250, h + h / 2), selected);
}

TEST_F(GridRangesTest, HoldingTheButtonBelowTheLastRowScrollsEvery50Ms) {
    Fill(40, 2, 0x0208);  // extended, rows unit
    LboxPageMetrics metrics{};
    Send(LBM_GETPAGEMETRICS, 0, &metrics);
    const uint16_t bottom = metrics.bottomRow;
    Mouse(Event::MouseMove, 50, RowY(2));
    Mouse(Event::ButtonDown, 50, RowY(2));
    Mouse(Event::MouseMove, 50, RowY(bottom));
    EXPECT_EQ(Count(0), bottom - 1) << "rows 2 to the last shown";
    EXPECT_EQ(GetCapture(), grid_);
    Mouse(Event::MouseMove, 50, 250);  // below the grid
    EXPECT_EQ(Count(0), bottom) << "the first step beyond the edge";
    EXPECT_EQ(TopRow(), 1);
    for (int tick = 1; tick <= 4; ++tick) {
        Wait(49);
        EXPECT_EQ(Count(0), bottom + tick - 1) << "not before 50 ms";
        Wait(1);
        EXPECT_EQ(Count(0), bottom + tick) << tick;
        EXPECT_EQ(TopRow(), 1 + tick);
        EXPECT_EQ(Cursor().row, bottom + 1 + tick);
    }
    g_notices.clear();
    Mouse(Event::ButtonUp, 50, 250);
    EXPECT_EQ(GetCapture(), nullptr);
    Wait(500);
    const uint16_t rows = static_cast<uint16_t>(Count(0));
    Wait(500);
    EXPECT_EQ(Count(0), rows) << "the timer stopped with the release";
    EXPECT_TRUE(Has(GRN_ROWSELECTION));
    EXPECT_TRUE(Has(131)) << "the drag scrolled";
}

TEST_F(GridRangesTest, ACtrlDragRestoresTheRowsItLeaves) {
    Fill(12, 2, 0x0208);
    const uint16_t before[] = {1, 6};
    LboxSelRequest list{1, 0, 0, 0, 0, 0, before};
    ASSERT_EQ(Send(LBM_SELECTLIST, 2, &list), 1);
    Key(VK_CONTROL, true);
    Mouse(Event::MouseMove, 50, RowY(3));
    Mouse(Event::ButtonDown, 50, RowY(3));
    Mouse(Event::MouseMove, 50, RowY(8));
    EXPECT_EQ(Listed<uint16_t>(0), (std::vector<uint16_t>{1, 3, 4, 5, 6, 7, 8})) << "the range takes the anchor's state";
    Mouse(Event::MouseMove, 50, RowY(4));
    Mouse(Event::ButtonUp, 50, RowY(4));
    Key(VK_CONTROL, false);
    EXPECT_EQ(Listed<uint16_t>(0), (std::vector<uint16_t>{1, 3, 4, 6})) << "rows 5-8 have what they had before";

    // Without Ctrl the rows the range leaves lose their selection.
    Wait(GetDoubleClickTime() + 1);
    Mouse(Event::MouseMove, 50, RowY(2));
    Mouse(Event::ButtonDown, 50, RowY(2));
    Mouse(Event::MouseMove, 50, RowY(7));
    Mouse(Event::MouseMove, 50, RowY(5));
    Mouse(Event::ButtonUp, 50, RowY(5));
    EXPECT_EQ(Listed<uint16_t>(0), (std::vector<uint16_t>{2, 3, 4, 5}));
}

TEST_F(GridRangesTest, ADoubleClickReportsTogetherWithTheSelection) {
    Fill(6, 2, 0x0208);
    SetFocus(grid_);
    g_notices.clear();
    for (Event::Kind kind : {Event::MouseMove, Event::ButtonDown, Event::ButtonUp, Event::ButtonDown, Event::ButtonUp})
        Mouse(kind, 50, RowY(2));
    EXPECT_EQ(g_notices, (std::vector<WORD>{GRN_CURSORMOVED, GRN_ROWSELECTION, GRN_DOUBLECLICK}));
    LboxPos last{};
    Send(LBM_GETLASTMOUSE, 0, &last);
    EXPECT_EQ(last.row, 2);
    g_notices.clear();
    Wait(GetDoubleClickTime() + 1);
    EXPECT_EQ(g_notices, std::vector<WORD>{}) << "nothing is reported twice";

    // A right press sends a waiting report first.
    Mouse(Event::ButtonDown, 50, RowY(4));
    Mouse(Event::ButtonUp, 50, RowY(4));
    g_notices.clear();
    SendMessageA(grid_, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(50, RowY(3)));
    EXPECT_EQ(g_notices, (std::vector<WORD>{GRN_ROWSELECTION, GRN_RIGHTBUTTON}));

    // Losing the focus sends it too.
    Mouse(Event::ButtonDown, 50, RowY(1));
    Mouse(Event::ButtonUp, 50, RowY(1));
    g_notices.clear();
    SetFocus(parent_);
    EXPECT_EQ(g_notices, (std::vector<WORD>{GRN_ROWSELECTION, GRN_KILLFOCUS}));
}

TEST_F(GridRangesTest, AnEditingClickClearsTheSelectionAndTheEditLimitIsReported) {
    Fill(6, 2, 0x8208);  // editable, extended, rows unit
    ASSERT_EQ(Block(1, 0, 1, 0, 2, 0), 1);
    g_notices.clear();
    SendMessageA(grid_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, RowY(4)));
    SendMessageA(grid_, WM_LBUTTONUP, 0, MAKELPARAM(50, RowY(4)));
    EXPECT_EQ(Count(0), 0);
    EXPECT_TRUE(Has(GRN_SELECTIONCLEARED));
    g_notices.clear();
    SendMessageA(grid_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, RowY(5)));
    EXPECT_FALSE(Has(GRN_SELECTIONCLEARED)) << "only when something was selected";

    LboxColumnInfo info{};
    ASSERT_EQ(Send(LBM_GETCOLUMNINFO, 0, &info), 1);
    info.textLimit = 3;
    ASSERT_EQ(Send(LBM_SETCOLUMNRUN, 1, &info), 1);
    HWND edit = EditAt(2, 0);
    ASSERT_NE(edit, nullptr);
    SetWindowTextA(edit, "");
    g_notices.clear();
    for (char c : std::string("abcd")) SendMessageA(edit, WM_CHAR, static_cast<WPARAM>(c), 0);
    EXPECT_EQ(std::count(g_notices.begin(), g_notices.end(), GRN_EDITLIMIT), 1) << "the fourth character";
    char text[8] = {};
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "abc");
    g_notices.clear();
    SendMessageA(edit, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(2, 2));
    EXPECT_EQ(g_notices, std::vector<WORD>{GRN_DOUBLECLICK}) << "a double click in the edit control";
    LboxPos last{};
    Send(LBM_GETLASTMOUSE, 0, &last);
    EXPECT_EQ(last.kind, kCell);
    EXPECT_EQ(last.row, 2);
}

// Ctrl+Space while editing runs the selection step on the cell's strip
// (an editable cell's step clears an extended selection) and puts the
// cursor there; without strips the key stays with the edit control.
TEST_F(GridRangesTest, CtrlSpaceInTheEditControlStepsOnTheStrip) {
    for (const bool strips : {true, false}) {
        Fill(6, 2, strips ? 0xC208 : 0x8208);  // editable, extended, rows unit
        HWND edit = EditAt(3, 0);  // a cursor set in the editable grid clears the selection
        ASSERT_NE(edit, nullptr);
        ASSERT_EQ(Block(1, 0, 1, 0, 2, 0), 1);
        g_notices.clear();
        Key(VK_CONTROL, true);
        SendMessageA(edit, WM_KEYDOWN, VK_SPACE, 0);
        Key(VK_CONTROL, false);
        const LboxPos at = Cursor();
        EXPECT_EQ(Count(0), strips ? 0 : 2) << strips;
        EXPECT_EQ(Has(GRN_SELECTIONCLEARED), strips);
        EXPECT_EQ(std::vector<int>({at.kind, at.row, at.col}), std::vector<int>({strips ? kMarker : kCell, 3, 0}));
    }
}

TEST_F(GridRangesTest, KeysSelectAsTheyMoveAndAddModeWaitsForSpace) {
    Fill(10, 3, 0x0208);  // extended, rows unit
    const auto press = [&](WPARAM key, int modifier) {
        if (modifier) Key(modifier, true);
        SendMessageA(grid_, WM_KEYDOWN, key, 0);
        if (modifier) Key(modifier, false);
    };
    LboxPos start{kCell, 2, 0};
    ASSERT_EQ(Send(LBM_SETCURSOR, 0, &start), 1);
    struct Step {
        WPARAM key;
        int modifier;
        std::vector<uint16_t> rows;
        bool reported;
    } steps[] = {
        {VK_DOWN, 0, {3}, true},                     // a plain move selects its row alone
        {VK_DOWN, VK_SHIFT, {3, 4}, true},           // Shift extends from the anchor
        {VK_DOWN, VK_SHIFT, {3, 4, 5}, true},
        {VK_UP, VK_SHIFT, {3, 4}, true},             // and gives back what the range leaves
        {VK_F8, VK_SHIFT, {3, 4}, false},            // add mode on
        {VK_DOWN, 0, {3, 4}, false},                 // moves without selecting
        {VK_DOWN, 0, {3, 4}, false},
        {VK_SPACE, 0, {3, 4, 6}, true},              // Space toggles and anchors
        {VK_DOWN, 0, {3, 4, 6}, false},
        {VK_DOWN, 0, {3, 4, 6}, false},
        {VK_SPACE, VK_SHIFT, {3, 4, 6, 7, 8}, true}, // Shift+Space: the range like the anchor
        {VK_SPACE, 0, {3, 4, 6, 7}, true},
    };
    for (const Step& step : steps) {
        g_notices.clear();
        press(step.key, step.modifier);
        EXPECT_EQ(Listed<uint16_t>(0), step.rows) << step.key << " at row " << Cursor().row;
        EXPECT_EQ(Has(GRN_ROWSELECTION), step.reported) << step.key << " at row " << Cursor().row;
    }

    // Cells: Shift with the arrows spans the rectangle from the anchor cell.
    Fill(6, 4, 0x0808);
    LboxPos cell{kCell, 1, 1};
    ASSERT_EQ(Send(LBM_SETCURSOR, 0, &cell), 1);
    press(VK_RIGHT, 0);
    press(VK_LEFT, 0);
    press(VK_RIGHT, VK_SHIFT);
    press(VK_DOWN, VK_SHIFT);
    EXPECT_EQ(Listed<uint32_t>(2), (std::vector<uint32_t>{0x10001, 0x10002, 0x20001, 0x20002}));
    press(VK_RIGHT, 0);
    EXPECT_EQ(Listed<uint32_t>(2), (std::vector<uint32_t>{0x30002}));
}

TEST_F(GridRangesTest, HeaderPressesMarkRowsAndTheCornerToggles) {
    Fill(10, 2, 0x403208);  // extended, rows unit, row and column headers, the corner
    LboxHeaderMetrics header{20, 16, kDefaultColor};
    Send(LBM_SETHEADERMETRICS, 0, &header);
    const int h = RowHeight();
    const auto rowY = [&](uint16_t row) { return 20 + row * h + h / 2; };
    const auto click = [&](int x, int y, int modifier) {
        g_notices.clear();
        if (modifier) Key(modifier, true);
        Mouse(Event::MouseMove, x, y);
        Mouse(Event::ButtonDown, x, y);
        Mouse(Event::ButtonUp, x, y);
        if (modifier) Key(modifier, false);
        Wait(GetDoubleClickTime() + 1);
    };
    click(5, rowY(2), 0);
    EXPECT_EQ(Listed<uint16_t>(3), (std::vector<uint16_t>{2}));
    EXPECT_TRUE(Has(GRN_ROWMARKS));
    EXPECT_EQ(Cursor().kind, kRowHeader);
    click(5, rowY(5), VK_SHIFT);
    EXPECT_EQ(Listed<uint16_t>(3), (std::vector<uint16_t>{2, 3, 4, 5})) << "Shift marks the run from the anchor";
    click(50, rowY(7), 0);
    EXPECT_EQ(Listed<uint16_t>(0), (std::vector<uint16_t>{7}));
    click(5, rowY(1), VK_SHIFT);
    EXPECT_EQ(Listed<uint16_t>(3), (std::vector<uint16_t>{2, 3, 4, 5})) << "after a press on a cell Shift does nothing";
    EXPECT_EQ(g_notices, std::vector<WORD>{});

    // A drag down the row headers marks the rows it passes.
    Mouse(Event::MouseMove, 5, rowY(1));
    Mouse(Event::ButtonDown, 5, rowY(1));
    Mouse(Event::MouseMove, 5, rowY(3));
    Mouse(Event::ButtonUp, 5, rowY(3));
    EXPECT_EQ(Listed<uint16_t>(3), (std::vector<uint16_t>{1, 2, 3}));
    Wait(GetDoubleClickTime() + 1);

    click(5, 5, 0);
    EXPECT_EQ(Count(5), 1);
    EXPECT_TRUE(Has(GRN_CORNER));
    g_notices.clear();
    for (Event::Kind kind : {Event::ButtonDown, Event::ButtonUp, Event::ButtonDown, Event::ButtonUp}) Mouse(kind, 5, 5);
    EXPECT_EQ(g_notices, std::vector<WORD>{GRN_DOUBLECLICK}) << "a double click on the corner does not report the toggle";
    EXPECT_EQ(Count(5), 0);
}

TEST_F(GridRangesTest, TheCursorMessageSelectsAndBordersThatCannotResizeShowTheArrow) {
    Fill(6, 2, 0x0240);  // single selection, rows unit
    LboxPos pos{kCell, 3, 1};
    ASSERT_EQ(Send(LBM_SETCURSOR, 0, &pos), 1);
    EXPECT_EQ(Listed<uint16_t>(0), (std::vector<uint16_t>{3})) << "single selection selects where the cursor goes";
    Style(0x8208);  // editable, extended
    ASSERT_EQ(Block(1, 0, 1, 0, 2, 0), 1);
    g_notices.clear();
    pos = {kCell, 4, 0};
    ASSERT_EQ(Send(LBM_SETCURSOR, 0, &pos), 1);
    EXPECT_EQ(Count(0), 0);
    EXPECT_TRUE(Has(GRN_SELECTIONCLEARED));

    Fill(3, 3, 0x801000);  // column headers, resizable: borders at 99, 199 and 299; the last one has no next column
    const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW), size = LoadCursorA(nullptr, IDC_SIZEWE);
    struct Case {
        int x;
        WPARAM keys;
        HCURSOR shape;
    } cases[] = {{99, 0, size}, {99, MK_CONTROL, size}, {299, MK_CONTROL, arrow}, {299, 0, size}};
    for (const Case& c : cases) {
        SendMessageA(grid_, WM_MOUSEMOVE, c.keys, MAKELPARAM(c.x, 5));
        EXPECT_EQ(GetCursor(), c.shape) << c.x << " " << c.keys;
    }
    Key(VK_CONTROL, true);
    SendMessageA(grid_, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(299, 5));
    Key(VK_CONTROL, false);
    EXPECT_EQ(GetCapture(), nullptr) << "no resize starts where the arrow shows";
    SendMessageA(grid_, WM_LBUTTONUP, 0, MAKELPARAM(299, 5));
}

TEST_F(GridRangesTest, HeaderKeysMarkAndUpFromTheFirstRowHeaderReachesTheCorner) {
    Fill(8, 2, 0x403208);  // extended, rows unit, both headers, the corner
    const auto press = [&](WPARAM key, int modifier) {
        g_notices.clear();
        if (modifier) Key(modifier, true);
        SendMessageA(grid_, WM_KEYDOWN, key, 0);
        if (modifier) Key(modifier, false);
    };
    LboxPos header{kRowHeader, 2, 0};
    ASSERT_EQ(Send(LBM_SETCURSOR, 0, &header), 1);
    press(VK_DOWN, 0);
    EXPECT_EQ(Listed<uint16_t>(3), (std::vector<uint16_t>{3}));
    EXPECT_TRUE(Has(GRN_ROWMARKS));
    EXPECT_EQ(Cursor().kind, kRowHeader);
    press(VK_DOWN, VK_SHIFT);
    EXPECT_EQ(Listed<uint16_t>(3), (std::vector<uint16_t>{3, 4}));
    for (int n = 0; n < 4; ++n) press(VK_UP, VK_SHIFT);
    EXPECT_EQ(Listed<uint16_t>(3), (std::vector<uint16_t>{0, 1, 2, 3}));
    press(VK_UP, 0);
    EXPECT_EQ(Cursor().kind, kCorner);
    EXPECT_EQ(Count(3), 0) << "the corner drops every mark";
    EXPECT_TRUE(Has(GRN_SELECTIONCLEARED));
    press(VK_SPACE, 0);
    EXPECT_EQ(Count(5), 1);
    EXPECT_TRUE(Has(GRN_CORNER));

    // In add mode the marks stay.
    ASSERT_EQ(Send(LBM_SETCURSOR, 0, &header), 1);
    press(VK_F8, VK_SHIFT);
    press(VK_SPACE, 0);
    ASSERT_EQ(Count(3), 1);
    press(VK_UP, 0);
    press(VK_UP, 0);
    press(VK_UP, 0);
    EXPECT_EQ(Cursor().kind, kCorner);
    EXPECT_EQ(Count(3), 1);
    EXPECT_FALSE(Has(GRN_SELECTIONCLEARED));
}

TEST_F(GridRangesTest, DragsAcrossColumnsSelectAndMarkColumns) {
    const auto drag = [&](std::vector<int> xs, int y) {
        Mouse(Event::MouseMove, xs.front(), y);
        Mouse(Event::ButtonDown, xs.front(), y);
        for (size_t n = 1; n < xs.size(); ++n) Mouse(Event::MouseMove, xs[n], y);
        Mouse(Event::ButtonUp, xs.back(), y);
        Wait(GetDoubleClickTime() + 1);
    };
    Fill(4, 3, 0x0408);  // extended, columns unit; columns at 0, 100 and 200
    g_notices.clear();
    drag({50, 150, 250, 150}, RowY(1));
    EXPECT_EQ(Listed<uint16_t>(1), (std::vector<uint16_t>{0, 1})) << "the column the range left lost its selection";
    EXPECT_TRUE(Has(GRN_COLUMNSELECTION));
    EXPECT_EQ(Cursor().col, 1);

    Fill(4, 3, 0x1408);  // with column headers
    LboxHeaderMetrics header{20, 10, kDefaultColor};
    Send(LBM_SETHEADERMETRICS, 0, &header);
    g_notices.clear();
    drag({250, 150, 50}, 5);
    EXPECT_EQ(Listed<uint16_t>(4), (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_TRUE(Has(GRN_COLUMNMARKS));
    EXPECT_EQ(Cursor().kind, kColHeader);
}

// Cell selections against a plain set of (column, row) pairs through a
// seeded run of selections, row and column insertions and deletions and
// size changes.
TEST_F(GridRangesTest, ARandomSequenceKeepsTheCellRangesEqualToAModel) {
    Fill(20, 4, 0x0818);  // multiple selection, cells unit
    std::set<std::pair<uint16_t, uint16_t>> model;
    uint16_t rows = 20, cols = 4;
    std::mt19937 random(112);
    const auto shift = [&](bool byRow, uint16_t at, int by) {
        std::set<std::pair<uint16_t, uint16_t>> moved;
        for (auto [c, r] : model) {
            uint16_t& v = byRow ? r : c;
            if (by < 0 && v == at) continue;
            if (v >= at + (by < 0 ? 1 : 0)) v = static_cast<uint16_t>(v + by);
            moved.insert({c, r});
        }
        model.swap(moved);
    };
    const char* texts[] = {"t", nullptr};
    LboxColumnInfo info{0, 40, 8, 0x11, kDefaultColor, kDefaultColor, 0x11, kDefaultColor, kDefaultColor};
    for (int step = 0; step < 600; ++step) {
        const auto r = static_cast<uint16_t>(random() % 34), c = static_cast<uint16_t>(random() % 7);
        const auto m = static_cast<uint16_t>(random() % 6), k = static_cast<uint16_t>(random() % 3);
        const bool on = random() % 3 != 0;
        switch (random() % 7) {
        case 0:
        case 1:
            Block(on ? 1 : 0, 2, r, c, m, k);
            if (r < rows && c < cols)
                for (uint32_t y = r; y < std::min<uint32_t>(r + m, rows); ++y)
                    for (uint32_t x = c; x < std::min<uint32_t>(c + k, cols); ++x)
                        on ? (void)model.insert({x, y}) : (void)model.erase({x, y});
            break;
        case 2: {
            LboxRowInsert insert{r, 0, texts};
            if (Send(LBM_INSERTROW, 0, &insert) >= 0) shift(true, r, 1), ++rows;
            break;
        }
        case 3:
            if (Send(LBM_DELETEROW, r)) shift(true, r, -1), --rows;
            break;
        case 4: {
            LboxColumnInsert insert{c, 0, texts, &info};
            if (cols < 6 && Send(LBM_INSERTCOLUMN, 0, &insert) >= 0) shift(false, c, 1), ++cols;
            break;
        }
        case 5:
            if (Send(LBM_DELETECOLUMN, c)) shift(false, c, -1), --cols;
            break;
        default: {
            LboxSize size{static_cast<uint16_t>(std::max<int>(r, 1)), static_cast<uint16_t>(std::max<int>(c, 1))};
            if (Send(LBM_SETSIZE, 0, &size)) {
                rows = size.rows, cols = size.cols;
                std::erase_if(model, [&](const auto& cell) { return cell.first >= cols || cell.second >= rows; });
            }
        }
        }
        std::vector<uint32_t> expected;
        for (auto [x, y] : model) expected.push_back(static_cast<uint32_t>(x) << 16 | y);
        ASSERT_EQ(Listed<uint32_t>(2), expected) << "step " << step;
        std::set<uint16_t> heldRows;
        for (auto [x, y] : model) heldRows.insert(y);
        ASSERT_EQ(Count(0), static_cast<LRESULT>(heldRows.size())) << "step " << step;
    }
}

TEST_F(GridRangesTest, ShiftAndCtrlShiftClicksExtendFromTheAnchor) {
    Fill(16, 2, 0x0208);  // extended, rows unit
    const auto click = [&](uint16_t row, std::vector<int> modifiers) {
        for (int m : modifiers) Key(m, true);
        Mouse(Event::MouseMove, 50, RowY(row));
        Mouse(Event::ButtonDown, 50, RowY(row));
        Mouse(Event::ButtonUp, 50, RowY(row));
        for (int m : modifiers) Key(m, false);
        Wait(GetDoubleClickTime() + 1);
    };
    click(3, {});
    click(6, {VK_SHIFT});
    EXPECT_EQ(Listed<uint16_t>(0), (std::vector<uint16_t>{3, 4, 5, 6}));
    click(9, {VK_CONTROL, VK_SHIFT});
    EXPECT_EQ(Listed<uint16_t>(0), (std::vector<uint16_t>{3, 4, 5, 6, 7, 8, 9})) << "the range takes the anchor's state";
    click(1, {VK_CONTROL});
    click(1, {VK_CONTROL});
    click(7, {VK_CONTROL, VK_SHIFT});
    EXPECT_EQ(Listed<uint16_t>(0), (std::vector<uint16_t>{8, 9}))
        << "the anchor, row 1, is no longer selected: rows 1 to 7 are cleared, the rest keep their state";
}

TEST_F(GridRangesTest, APressOnATitleCellSelectsItsColumnButLeavesTheCursor) {
    Fill(6, 3, 0x0408);  // extended, columns unit
    LboxSize titles{1, 0};
    ASSERT_EQ(Send(LBM_SETTITLECOUNTS, 0, &titles), 1);
    LboxPos start{kCell, 3, 0};
    ASSERT_EQ(Send(LBM_SETCURSOR, 0, &start), 1);
    SendMessageA(grid_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, RowY(0)));
    SendMessageA(grid_, WM_LBUTTONUP, 0, MAKELPARAM(150, RowY(0)));
    EXPECT_EQ(Listed<uint16_t>(1), (std::vector<uint16_t>{1}));
    EXPECT_EQ(Cursor().row, 3) << "title rows do not take the cursor";
    EXPECT_EQ(Cursor().col, 0);
    Style(0x0208);  // rows unit: a title row cannot be selected either
    SendMessageA(grid_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, RowY(0)));
    SendMessageA(grid_, WM_LBUTTONUP, 0, MAKELPARAM(150, RowY(0)));
    EXPECT_EQ(Count(0), 0);
    EXPECT_EQ(Cursor().row, 3);
}

TEST_F(GridRangesTest, AMoveWithTheReleaseAlreadyQueuedDoesNotDrag) {
    Fill(12, 2, 0x0208);  // extended, rows unit
    SendMessageA(grid_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, RowY(3)));
    PostMessageA(grid_, WM_LBUTTONUP, 0, MAKELPARAM(50, RowY(3)));
    SendMessageA(grid_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50, RowY(7)));
    EXPECT_EQ(Listed<uint16_t>(0), (std::vector<uint16_t>{3})) << "the button is already up";
    platform::PumpPendingMessages();
    Wait(GetDoubleClickTime() + 1);

    // The same move with nothing queued drags.
    SendMessageA(grid_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, RowY(2)));
    SendMessageA(grid_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50, RowY(5)));
    SendMessageA(grid_, WM_LBUTTONUP, 0, MAKELPARAM(50, RowY(5)));
    EXPECT_EQ(Listed<uint16_t>(0), (std::vector<uint16_t>{2, 3, 4, 5}));
}

// Column 1's title cell and column 0's data cells cannot be selected
// (format 0x200): Shift does not extend onto them, and a marker strip there
// hands the cursor to its cell.
TEST_F(GridRangesTest, ShiftRefusesUnselectableTargetsAndStripsBecomeCells) {
    Fill(6, 3, 0x44808);  // extended cells, marker strips, title rows take the cursor
    LboxSize titles{1, 0};
    ASSERT_EQ(Send(LBM_SETTITLECOUNTS, 0, &titles), 1);
    LboxColumnInfo info{};
    ASSERT_EQ(Send(LBM_GETCOLUMNINFO, 0, &info), 1);
    LboxColumnInfo title = info, data = info;
    title.column = 1, title.titleFormat |= 0x200;
    data.column = 0, data.dataFormat |= 0x200;
    ASSERT_EQ(Send(LBM_SETCOLUMNRUN, 1, &title), 1);
    ASSERT_EQ(Send(LBM_SETCOLUMNRUN, 1, &data), 1);
    struct Case {
        LboxPos start;
        WPARAM key;
        int modifier;
        LboxPos end;
    } cases[] = {
        {{kMarker, 1, 1}, VK_UP, VK_SHIFT, {kMarker, 1, 1}},  // refused: the title strip cannot be selected
        {{kMarker, 1, 1}, VK_UP, 0, {kCell, 0, 1}},           // the strip turns into its cell
        {{kMarker, 1, 2}, VK_DOWN, VK_SHIFT, {kMarker, 2, 2}},
        {{kCell, 2, 1}, VK_LEFT, VK_SHIFT, {kCell, 2, 1}},    // refused: column 0's cells cannot be selected
        {{kCell, 2, 1}, VK_LEFT, 0, {kMarker, 2, 1}},         // a plain Left goes onto the cell's own strip
        {{kMarker, 2, 1}, VK_LEFT, 0, {kCell, 2, 0}},         // and from a strip to the cell on the left
        {{kCell, 2, 0}, VK_LEFT, 0, {kMarker, 1, 2}},         // no strip to take here: the wrap lands on a strip
        {{kCell, 2, 1}, VK_RIGHT, 0, {kMarker, 2, 2}},        // a plain Right lands on the strip
        {{kMarker, 2, 2}, VK_RIGHT, 0, {kCell, 2, 2}},        // from a strip, on its own cell
        {{kMarker, 2, 1}, VK_RIGHT, VK_SHIFT, {kMarker, 2, 2}},  // Shift keeps the kind
        {{kCell, 2, 2}, VK_RIGHT, 0, {kCell, 3, 0}},          // the wrap's strip cannot hold the cursor: its cell
        {{kMarker, 2, 1}, VK_TAB, 0, {kMarker, 2, 2}},        // Tab keeps the kind
        {{kCell, 2, 1}, VK_TAB, VK_SHIFT, {kCell, 2, 0}},     // Shift+Tab makes no test
        {{kMarker, 0, 1}, VK_SPACE, 0, {kCell, 0, 1}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Send(LBM_SETCURSOR, 0, &c.start), 1);
        if (c.modifier) Key(c.modifier, true);
        SendMessageA(grid_, WM_KEYDOWN, c.key, 0);
        if (c.modifier) Key(c.modifier, false);
        const LboxPos at = Cursor();
        EXPECT_EQ(std::vector<int>({at.kind, at.row, at.col}), std::vector<int>({c.end.kind, c.end.row, c.end.col}))
            << "key " << c.key << " from " << c.start.row << "," << c.start.col;
    }
}

// The anchor of a Shift extension may name a row the parent has since cut
// off: the extension then starts afresh instead of reaching past the rows.
TEST_F(GridRangesTest, AnAnchorOnARowCutOffIsForgotten) {
    const auto click = [&](uint16_t row, int modifier) {
        if (modifier) Key(modifier, true);
        Mouse(Event::MouseMove, 50, RowY(row));
        Mouse(Event::ButtonDown, 50, RowY(row));
        Mouse(Event::ButtonUp, 50, RowY(row));
        if (modifier) Key(modifier, false);
        Wait(GetDoubleClickTime() + 1);
    };
    const auto press = [&](WPARAM key, int modifier) {
        if (modifier) Key(modifier, true);
        SendMessageA(grid_, WM_KEYDOWN, key, 0);
        if (modifier) Key(modifier, false);
    };
    LboxSize four{4, 2};
    Fill(16, 2, 0x0208);  // extended, rows unit
    click(9, 0);
    ASSERT_EQ(Listed<uint16_t>(0), (std::vector<uint16_t>{9}));
    ASSERT_EQ(Send(LBM_SETSIZE, 0, &four), 1);
    click(1, VK_SHIFT);
    EXPECT_EQ(Count(0), 1) << "a Shift click with no anchor left selects its row alone";
    EXPECT_EQ(Listed<uint16_t>(0), (std::vector<uint16_t>{1}));

    Fill(16, 2, 0x0208);
    LboxPos start{kCell, 9, 0};
    ASSERT_EQ(Send(LBM_SETCURSOR, 0, &start), 1);
    press(VK_DOWN, 0);
    ASSERT_EQ(Listed<uint16_t>(0), (std::vector<uint16_t>{10}));
    ASSERT_EQ(Send(LBM_SETSIZE, 0, &four), 1);
    press(VK_DOWN, VK_SHIFT);
    EXPECT_EQ(Count(0), 0) << "the range from the new anchor, unselected, stays unselected";
    EXPECT_TRUE(Listed<uint16_t>(0).empty());
}

// The parent may take rows away while the button is held (on a notification
// of the drag): the drag goes on over the rows left, and neither it nor the
// release puts the cursor on a row that is gone.
TEST_F(GridRangesTest, RowsTakenAwayDuringADragLeaveNoCursorPastTheLast) {
    const auto drag = [&](uint16_t from, uint16_t to) {
        Mouse(Event::MouseMove, 50, RowY(from));
        Mouse(Event::ButtonDown, 50, RowY(from));
        Mouse(Event::MouseMove, 50, RowY(to));
        ASSERT_EQ(Cursor().row, to);
    };
    // Single selection in an editable grid: the release itself moves the
    // cursor to the drag's end.
    Fill(8, 2, 0x8240);
    drag(1, 6);
    for (uint16_t row : {7, 6, 5}) ASSERT_EQ(Send(LBM_DELETEROW, row), 1);
    Mouse(Event::ButtonUp, 50, RowY(6));
    EXPECT_EQ(Cursor().row, 4);
    EXPECT_EQ(Cursor().kind, kCell);
    Wait(GetDoubleClickTime() + 1);

    for (const uint32_t style : {0x0208u, 0x0808u}) {  // extended, rows or cells unit
        Fill(8, 2, style);
        drag(1, 3);
        ASSERT_EQ(Send(LBM_CLEARROWS), 1);
        Mouse(Event::MouseMove, 50, RowY(0));
        Wait(50);  // the auto-scroll timer's step
        Mouse(Event::ButtonUp, 50, RowY(0));
        EXPECT_EQ(Cursor().kind, kNoPosition) << style;
        EXPECT_EQ(Count(0), 0);
        Wait(GetDoubleClickTime() + 1);
    }
}

}  // namespace
