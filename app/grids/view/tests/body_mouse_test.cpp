// The mouse on a worksheet's body and the scroll messages of its bars,
// under the headless backend: presses make the cell under them current,
// double clicks edit it, Shift and dragging select blocks (scrolling at the
// pane's edges), and the bars page, step and jump through columns and rows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "grid_definition.h"
#include "grid_parts.h"
#include "grid_view.h"
#include "grid_view_fixture.h"
#include "panes.h"

using namespace gridview;
using namespace gridview_test;

namespace {

// Cells that may be edited (nothing is stored); the records entered are
// noted with the command that moved there.
struct EditableCells : TableCells {
    // No field or record is refused, so in these tests a double click can open an editor on
    // whichever cell it hits.
    bool PrepareChange(uint32_t, const grid::GridRow&, int) override { return true; }
    // Each entry is written as command/record: moving to record 3 by kCommandNextRecord gives
    // "4409/3". Entries pile up until a test clears the list.
    void RecordChanged(int command, const grid::GridRow& record) override {
        entered.push_back(std::to_string(command) + "/" + std::to_string(record.record));
    }
    std::vector<std::string> entered;
};

class BodyMouseTest : public GridViewTest {
protected:
    // Widths are in twips, and 1500 of them make 100 pixels here. Sheet only returns the view and
    // leaves view_ alone, so a test that calls Bar must assign the result to view_ itself.
    GridView* Sheet(std::vector<uint32_t> widths) {
        definition_ = Worksheet(&source, std::move(widths));
        GridView* view = Host(*definition_);
        if (view) view->SetCellTextSource(&cells);
        return view;
    }
    // The window point at (dx, dy) pixels inside the cell of column c and
    // row r of the top-left body, counting from its first visible entries.
    POINT CellPoint(GridView* view, const std::vector<int>& widths, int c, int r, int dx = 5, int dy = 3) {
        // The point is worked out from the widths passed in, in pixels, not from the view's own
        // layout. With three widths of 100, column 2 and row 3 give left + 200 + 5 and top + 3
        // rows + 3. The loop reads widths up to c - 1, so c may equal the number of widths; that
        // gives a point just past the last column. Rows count from the top of the pane, so after
        // scrolling r is no longer the record's index.
        GridBodyPane* pane = view->Body(kBodyTopLeft);
        const RECT at = pane->RectOffsetByParents();
        int x = at.left;
        for (int i = 0; i < c; ++i) x += widths[static_cast<size_t>(i)];
        return POINT{x + dx, at.top + r * RowPixels(view) + dy};
    }
    // The row extent is in twips and is divided down to whole pixels. The cast holds only where
    // the row axis is a record part, as on a worksheet.
    static int RowPixels(GridView* view) {
        auto* records = static_cast<grid::GridRecordPart*>(view->RowAxis());
        return static_cast<int>(records->RowExtent()) / view->PixelTwips();
    }
    // SendMessageA returns after the window has handled the message, so a test can check the
    // result on the next line. Held keys and buttons are not implied: a drag has to pass
    // MK_LBUTTON and a Shift press MK_SHIFT.
    void Mouse(UINT message, POINT p, WPARAM keys = 0) {
        SendMessageA(window, message, keys, MAKELPARAM(p.x, p.y));
    }
    // Gives column first, then row. Both must be set, as neither pointer is checked.
    static std::pair<uint32_t, uint32_t> Current(GridView* view) {
        grid::GridBody* body = view->GridBodyPart();
        return {body->CurrentColumn()->Index(), body->CurrentRow()->Index()};
    }
    // The corners come as start column, start row, end column, end row, so {0, 1, 2, 4} is the
    // block from cell (0, 1) to cell (2, 4). All four must be set, since each is dereferenced.
    static std::vector<uint32_t> Selection(GridView* view) {
        grid::GridBody* body = view->GridBodyPart();
        std::vector<uint32_t> corners;
        for (int i = 0; i < 4; ++i) corners.push_back(static_cast<const grid::VPos*>(body->selection[i])->Index());
        return corners;
    }
    // The bar's own handle goes in the LPARAM, as a scroll bar control sends it. The tests use bar
    // 0 for columns and bar 2 for rows. The result is 1 when the view scrolled and 0 when it could
    // not.
    LRESULT Bar(UINT message, int code, int thumb, int bar) {
        return SendMessageA(window, message, MAKEWPARAM(code, thumb), reinterpret_cast<LPARAM>(view_->ScrollBar(bar)));
    }

    EditableCells cells;
    std::unique_ptr<grid::GridSpec> definition_;
    GridView* view_ = nullptr;
};

TEST_F(BodyMouseTest, APressMakesTheCellUnderItCurrentAndADoubleClickEditsIt) {
    struct Case {
        int c, r;
        uint32_t toC, toR;
        bool hideMiddle;
    };
    // Widths in pixels: 100, 100 (or 0), 100.
    const Case cases[] = {
        {0, 0, 0, 0, false},
        {2, 3, 2, 3, false},
        {1, 5, 1, 5, false},
        {1, 4, 2, 4, true},  // with the middle column hidden the second span shows the third
    };
    // Each case hosts a fresh sheet and destroys its window at the end, so no current cell or
    // selection carries over. In the hidden case the widths are 100, 0, 100, so the press lands at
    // x = 100 + 0 + 5, where the second span begins; the expected index is still 2 because the
    // hidden column keeps its place in the count.
    for (const Case& c : cases) {
        GridView* view = Sheet({1500, c.hideMiddle ? 0u : 1500u, 1500});
        ASSERT_NE(view, nullptr);
        const std::vector<int> widths{100, c.hideMiddle ? 0 : 100, 100};
        const POINT p = CellPoint(view, widths, c.hideMiddle ? 2 : c.c, c.r);
        Mouse(WM_LBUTTONDOWN, p);
        Mouse(WM_LBUTTONUP, p);
        EXPECT_EQ(Current(view), std::make_pair(c.toC, c.toR)) << c.c << "," << c.r;
        EXPECT_EQ(view->ActiveEditor(), nullptr) << "a single click only selects";
        EXPECT_EQ(Selection(view), (std::vector<uint32_t>{c.toC, c.toR, c.toC, c.toR}));
        // Sent messages are not turned into double clicks by the system, so the test sends this
        // one itself after the first press and release, in the order a real double click arrives.
        Mouse(WM_LBUTTONDBLCLK, p);
        Mouse(WM_LBUTTONUP, p);
        ASSERT_NE(view->ActiveEditor(), nullptr) << "a double click edits the cell";
        EXPECT_TRUE(view->EndCellEdit(true));
        DestroyWindow(window);
    }
}

TEST_F(BodyMouseTest, APressBeyondTheLastColumnOrRowChangesNothing) {
    source.n = 3;
    GridView* view = Sheet({1500, 1500});
    ASSERT_NE(view, nullptr);
    const std::vector<int> widths{100, 100};
    // Cell (1, 1) is made current first, so that a press wrongly falling back to the first cell
    // would show.
    Mouse(WM_LBUTTONDOWN, CellPoint(view, widths, 1, 1));
    Mouse(WM_LBUTTONUP, CellPoint(view, widths, 1, 1));
    ASSERT_EQ(Current(view), std::make_pair(1u, 1u));
    // The first point is 220 pixels in, past two columns of 100; the second is on row 5, past the
    // last record.
    for (const POINT p : {CellPoint(view, widths, 2, 0, 20), CellPoint(view, widths, 0, 5)}) {
        Mouse(WM_LBUTTONDOWN, p);
        Mouse(WM_LBUTTONUP, p);
        EXPECT_EQ(Current(view), std::make_pair(1u, 1u)) << p.x << "," << p.y;
        EXPECT_EQ(CapturePane(), nullptr);
    }
}

TEST_F(BodyMouseTest, ShiftAndDraggingSelectABlockFromTheCurrentCell) {
    GridView* view = Sheet({1500, 1500, 1500});
    ASSERT_NE(view, nullptr);
    const std::vector<int> widths{100, 100, 100};
    Mouse(WM_LBUTTONDOWN, CellPoint(view, widths, 2, 4));
    Mouse(WM_LBUTTONUP, CellPoint(view, widths, 2, 4));
    Mouse(WM_LBUTTONDOWN, CellPoint(view, widths, 0, 1), MK_SHIFT);
    Mouse(WM_LBUTTONUP, CellPoint(view, widths, 0, 1), MK_SHIFT);
    EXPECT_EQ(Current(view), std::make_pair(2u, 4u)) << "Shift keeps the current cell";
    // The anchor (2, 4) lies below and to the right of the pressed cell (0, 1), so the two swap
    // places in the selection.
    EXPECT_EQ(Selection(view), (std::vector<uint32_t>{0, 1, 2, 4})) << "put in order";

    // A drag from (1, 2) to (2, 3) and back over (0, 2).
    Mouse(WM_LBUTTONDOWN, CellPoint(view, widths, 1, 2));
    EXPECT_EQ(CapturePane(), view->Body(kBodyTopLeft)) << "the pane follows the drag";
    Mouse(WM_MOUSEMOVE, CellPoint(view, widths, 2, 3), MK_LBUTTON);
    EXPECT_EQ(Selection(view), (std::vector<uint32_t>{1, 2, 2, 3}));
    Mouse(WM_MOUSEMOVE, CellPoint(view, widths, 0, 2), MK_LBUTTON);
    // The block is rebuilt from the anchor (1, 2) on each move, not grown: row 3 from the move
    // before drops out, and column 1 is now the end.
    EXPECT_EQ(Selection(view), (std::vector<uint32_t>{0, 2, 1, 2}));
    // A cancelled mode ends the drag as a release would.
    SendMessageA(window, WM_CANCELMODE, 0, 0);
    platform::PumpPendingMessages();
    EXPECT_EQ(CapturePane(), nullptr);
    EXPECT_EQ(Current(view), std::make_pair(1u, 2u));
    // Moves after the release select nothing more.
    Mouse(WM_MOUSEMOVE, CellPoint(view, widths, 2, 5));
    EXPECT_EQ(Selection(view), (std::vector<uint32_t>{0, 2, 1, 2}));
}

TEST_F(BodyMouseTest, DraggingIntoTheBottomBandScrollsTheRows) {
    GridView* view = Sheet({1500, 1500});
    ASSERT_NE(view, nullptr);
    GridBodyPane* pane = view->Body(kBodyTopLeft);
    const std::vector<int> widths{100, 100};
    const RECT at = pane->RectOffsetByParents();
    Mouse(WM_LBUTTONDOWN, CellPoint(view, widths, 0, 0));
    const POINT band{at.left + 50, at.bottom - 3};
    // The pointer stays on one spot, 3 pixels above the pane's bottom. Each move message scrolls
    // by itself, so five of them bring row 5 to the top.
    for (int i = 0; i < 5; ++i) Mouse(WM_MOUSEMOVE, band, MK_LBUTTON);
    EXPECT_EQ(pane->RowHeader()->FirstVisible()->Index(), 5u) << "one line per move inside the band";
    // Index 3 is the end row of the block.
    const uint32_t lastShown = Selection(view)[3];
    EXPECT_GT(lastShown, 5u) << "the block reaches the rows scrolled in";
    EXPECT_EQ(Current(view), std::make_pair(0u, 0u));
    const POINT middle{at.left + 50, (at.top + at.bottom) / 2};
    Mouse(WM_MOUSEMOVE, middle, MK_LBUTTON);
    EXPECT_EQ(pane->RowHeader()->FirstVisible()->Index(), 5u) << "no scrolling away from the edges";
    Mouse(WM_LBUTTONUP, middle);
}

TEST_F(BodyMouseTest, TheBarsStepPageAndJumpThroughTheAxes) {
    source.n = 200;
    view_ = Sheet({3000, 3000, 3000, 3000, 3000, 3000});  // 200 pixels each
    ASSERT_NE(view_, nullptr);
    GridBodyPane* pane = view_->Body(kBodyTopLeft);
    auto firstRow = [&] { return pane->RowHeader()->FirstVisible()->Index(); };
    auto firstColumn = [&] { return pane->ColumnHeader()->FirstVisible()->Index(); };
    // Counts whole rows only. A row cut off at the bottom is left out, and so becomes the top row
    // after paging down.
    const uint32_t page =
        static_cast<uint32_t>((pane->Rect().bottom - pane->Rect().top - 1) / RowPixels(view_));

    EXPECT_EQ(Bar(WM_VSCROLL, SB_LINEUP, 0, 2), 0) << "nothing before the first row";
    EXPECT_EQ(Bar(WM_VSCROLL, SB_LINEDOWN, 0, 2), 1);
    EXPECT_EQ(firstRow(), 1u);
    Bar(WM_VSCROLL, SB_PAGEDOWN, 0, 2);
    EXPECT_EQ(firstRow(), 1u + page) << "a page of whole rows (the part shown comes back)";
    Bar(WM_VSCROLL, SB_PAGEUP, 0, 2);
    EXPECT_LE(firstRow(), 1u);
    Bar(WM_VSCROLL, SB_THUMBTRACK, 50, 2);
    EXPECT_LE(firstRow(), 1u) << "tracking the thumb moves nothing yet";
    // The thumb runs from 0 to 100 whatever the number of records: 50 of 200 records leads to row
    // 100, and 100 is held to the last index, 199.
    Bar(WM_VSCROLL, SB_THUMBPOSITION, 50, 2);
    EXPECT_EQ(firstRow(), 100u);
    Bar(WM_VSCROLL, SB_THUMBPOSITION, 100, 2);
    EXPECT_EQ(firstRow(), 199u) << "the thumb at the end shows the last record";
    EXPECT_EQ(Bar(WM_VSCROLL, SB_LINEDOWN, 0, 2), 0) << "nothing past the last record";

    // SB_LINEDOWN and SB_PAGEDOWN have the same values as SB_LINERIGHT and SB_PAGERIGHT, so the
    // same codes serve the horizontal bar.
    Bar(WM_HSCROLL, SB_LINEDOWN, 0, 0);
    EXPECT_EQ(firstColumn(), 1u);
    Bar(WM_HSCROLL, SB_PAGEDOWN, 0, 0);
    EXPECT_EQ(firstColumn(), 2u) << "a page of one whole column";
    Bar(WM_HSCROLL, SB_THUMBPOSITION, 0, 0);
    EXPECT_EQ(firstColumn(), 0u);
    EXPECT_EQ(Bar(WM_HSCROLL, SB_LINEDOWN, 0, 2), 0) << "a vertical bar does not scroll columns";
}

TEST_F(BodyMouseTest, AnOpenEditorFollowsItsCellWhenTheBarScrolls) {
    view_ = Sheet({1500, 1500});
    ASSERT_NE(view_, nullptr);
    const std::vector<int> widths{100, 100};
    const POINT p = CellPoint(view_, widths, 0, 2);
    Mouse(WM_LBUTTONDBLCLK, p);
    Mouse(WM_LBUTTONUP, p);
    ASSERT_NE(view_->ActiveEditor(), nullptr);
    HWND editor = view_->cellEditor;
    ASSERT_NE(editor, nullptr);
    RECT before{}, after{};
    GetWindowRect(editor, &before);
    Bar(WM_VSCROLL, SB_LINEDOWN, 0, 2);
    GetWindowRect(editor, &after);
    // Both rectangles are in screen coordinates, so their difference is the scroll distance alone:
    // one row up.
    EXPECT_EQ(after.top, before.top - RowPixels(view_));
    EXPECT_TRUE(view_->EndCellEdit(true));
}

TEST_F(BodyMouseTest, RecordCommandsMoveTheCurrentRowAndSelectAllTakesEveryCell) {
    source.n = 200;
    view_ = Sheet({1500, 1500, 1500});
    ASSERT_NE(view_, nullptr);
    GridBodyPane* pane = view_->Body(kBodyTopLeft);
    const std::vector<int> widths{100, 100, 100};
    Mouse(WM_LBUTTONDOWN, CellPoint(view_, widths, 1, 2));
    Mouse(WM_LBUTTONUP, CellPoint(view_, widths, 1, 2));
    auto command = [&](int id) { return SendMessageA(window, WM_COMMAND, static_cast<WPARAM>(id), 0); };
    // Drops what the opening click entered, so that only the moves below are compared.
    cells.entered.clear();
    EXPECT_EQ(command(kCommandNextRecord), 1);
    EXPECT_EQ(Current(view_), std::make_pair(1u, 3u));
    command(kCommandPreviousRecord);
    command(kCommandPreviousRecord);
    EXPECT_EQ(Current(view_), std::make_pair(1u, 1u));
    // These two presses stay on record 1, already current, and change only the column, so they
    // must add no entry.
    Mouse(WM_LBUTTONDOWN, CellPoint(view_, widths, 2, 1));
    Mouse(WM_LBUTTONUP, CellPoint(view_, widths, 2, 1));
    Mouse(WM_LBUTTONDOWN, CellPoint(view_, widths, 1, 1));
    Mouse(WM_LBUTTONUP, CellPoint(view_, widths, 1, 1));
    command(kCommandLastRecord);
    EXPECT_EQ(cells.entered, (std::vector<std::string>{"4409/3", "4410/2", "4410/1", "4412/199"}))
        << "each record entered once, with its command; moves along the row enter none";
    EXPECT_EQ(Current(view_), std::make_pair(1u, 199u)) << "the column stays";
    const uint32_t page = static_cast<uint32_t>((pane->Rect().bottom - pane->Rect().top) / RowPixels(view_));
    // The product is taken before the division: a page of 10 rows gives 30 / 4 = 7, so row 192
    // would be at the top.
    EXPECT_EQ(pane->RowHeader()->FirstVisible()->Index(), 199u - page * 3 / 4)
        << "the last record three quarters of a page down";
    command(kCommandFirstRecord);
    EXPECT_EQ(Current(view_), std::make_pair(1u, 0u));
    EXPECT_EQ(pane->RowHeader()->FirstVisible()->Index(), 0u);
    // Moves off the first row, so that the check after selecting all proves the current cell was
    // set back to (0, 0).
    command(kCommandNextRecord);
    command(kCommandSelectAll);
    EXPECT_EQ(Current(view_), std::make_pair(0u, 0u));
    EXPECT_EQ(Selection(view_), (std::vector<uint32_t>{0, 0, 2, 199}));
    // Next record drops the block and moves from the current cell.
    command(kCommandNextRecord);
    EXPECT_EQ(Current(view_), std::make_pair(0u, 1u));
    EXPECT_EQ(Selection(view_), (std::vector<uint32_t>{0, 1, 0, 1}));
}

}  // namespace
