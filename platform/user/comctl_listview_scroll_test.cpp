// List view scrolling: positions after LVM_ENSUREVISIBLE, LVM_SCROLL, the
// scroll bars and the wheel, in each view.
#include "comctl_listview_test_support.h"

namespace {

// Checks scroll positions by sending a list one message after another and reading back the top
// item, the scroll bar position and item rectangles. The step tables are sequences, not
// independent cases: each expected value builds on where the step before left the list, so
// reordering or removing a row changes those after it. Expected values are worked out from the
// measured page size, row height or client width, which keeps the tests independent of the font.
class ListScrollTest : public ListViewFixture {
protected:
    // The three columns total 600 pixels, wider than the default 300-pixel window, so a report
    // needs a horizontal bar however few items it has.
    HWND Filled(DWORD style, int count, int width = 300, int height = 200) {
        HWND list = Make(style, width, height);
        AddColumn(list, 0, "Name", 200);
        AddColumn(list, 1, "Kind", 200);
        AddColumn(list, 2, "Size", 200);
        for (int i = 0; i < count; ++i) AddItem(list, i, ("entry " + std::to_string(i)).c_str());
        return list;
    }
    static int Top(HWND list) { return static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0)); }
    static int Page(HWND list) { return static_cast<int>(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0)); }
    static bool HasStyle(HWND w, DWORD bit) { return (GetWindowLongA(w, GWL_STYLE) & bit) != 0; }
};

TEST_F(ListScrollTest, ReportScrollsByRows) {
    HWND list = Filled(LVS_REPORT, 100);
    ASSERT_TRUE(HasStyle(list, WS_VSCROLL));
    ASSERT_TRUE(HasStyle(list, WS_HSCROLL));  // three 200-pixel columns in 300 pixels
    int page = Page(list);
    // The wheel steps move three rows a notch and end at page - 3, which must not be negative.
    ASSERT_GT(page, 2);
    // LVM_SCROLL takes pixels in the report view, so the steps need the row height to ask for
    // whole rows.
    int h = ItemRect(list, 0).bottom - ItemRect(list, 0).top;
    RECT header{};
    GetClientRect(reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0)), &header);

    struct Step {
        UINT message;
        WPARAM wp;
        LPARAM lp;
        int top;
    } steps[] = {
        {LVM_ENSUREVISIBLE, 50, FALSE, 50 - page + 1},
        {LVM_ENSUREVISIBLE, 35, FALSE, 35},           // above the view: to the top
        {LVM_ENSUREVISIBLE, 36, FALSE, 35},           // already in view: no move
        {LVM_SCROLL, 0, 3 * h, 38},
        {LVM_SCROLL, 0, h + h / 3, 39},               // rounded to whole rows
        {LVM_SCROLL, 0, -1000 * h, 0},
        {LVM_ENSUREVISIBLE, 99, FALSE, 100 - page},
        {LVM_SCROLL, 0, 1000 * h, 100 - page},        // never past the last row
        {WM_VSCROLL, SB_TOP, 0, 0},
        {WM_VSCROLL, SB_PAGEDOWN, 0, page},
        {WM_VSCROLL, SB_LINEDOWN, 0, page + 1},
        {WM_VSCROLL, SB_LINEUP, 0, page},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0, page + 3},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA * 2), 0, page - 3},
        {WM_VSCROLL, SB_BOTTOM, 0, 100 - page},
    };
    // With a page of 10, showing item 50 from the top puts it on the last row, so the top becomes
    // 50 - 10 + 1 = 41. Item 35 is then above the view and becomes the top itself.
    for (const Step& s : steps) {
        SendMessageA(list, s.message, s.wp, s.lp);
        EXPECT_EQ(Top(list), s.top) << s.message << " " << s.wp << " " << s.lp;
        EXPECT_EQ(GetScrollPos(list, SB_VERT), s.top) << s.message;
        RECT first = ItemRect(list, s.top);
        EXPECT_EQ(first.top, header.bottom) << s.message;
    }
    // The thumb follows a drag.
    SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &info));
    // The scroll range holds row indexes, so its maximum is the last index, 99, and not the count
    // of 100.
    EXPECT_EQ(info.nMax, 99);
    EXPECT_EQ(info.nPage, static_cast<UINT>(page));
    // Index 100 is one past the last item and must be refused.
    EXPECT_TRUE(SendMessageA(list, LVM_ENSUREVISIBLE, 100, FALSE) == FALSE);
}

TEST_F(ListScrollTest, ReportScrollsSidewaysWithTheHeader) {
    HWND list = Filled(LVS_REPORT, 5);
    HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    RECT client{};
    GetClientRect(list, &client);
    // The furthest offset lines up the right edge of the 600 pixels of columns with the client
    // edge. The step of 10000 must stop there, and the step of -10000 at 0.
    int most = 600 - client.right;
    struct Step {
        int dx, x;
    } steps[] = {{150, 150}, {-50, 100}, {10000, most}, {-10000, 0}};
    for (const Step& s : steps) {
        SendMessageA(list, LVM_SCROLL, static_cast<WPARAM>(s.dx), 0);
        EXPECT_EQ(GetScrollPos(list, SB_HORZ), s.x) << s.dx;
        EXPECT_EQ(ItemRect(list, 0).left, -s.x) << s.dx;
        RECT h{};
        GetWindowRect(header, &h);
        POINT origin{0, 0};
        ClientToScreen(list, &origin);
        // The header window itself slides left by the offset.
        EXPECT_EQ(h.left - origin.x, -s.x) << s.dx;
        // The column captions stay over their columns.
        RECT caption{};
        SendMessageA(header, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&caption));
        RECT cell{};
        // LVM_GETSUBITEMRECT takes its input in the rectangle: the sub-item in `top` and the
        // wanted part in `left`.
        cell.top = 1;
        cell.left = LVIR_BOUNDS;
        SendMessageA(list, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&cell));
        // Caption rectangles are relative to the header, so the header's own shift is added before
        // comparing with the cell.
        EXPECT_EQ(caption.left + h.left - origin.x, cell.left) << s.dx;
    }
    // Five rows fit: no vertical bar.
    EXPECT_FALSE(HasStyle(list, WS_VSCROLL));
    HWND fixed = Filled(LVS_REPORT | LVS_NOSCROLL, 100);
    EXPECT_FALSE(HasStyle(fixed, WS_VSCROLL));
    EXPECT_FALSE(HasStyle(fixed, WS_HSCROLL));
}

TEST_F(ListScrollTest, ListScrollsByColumnsAndIconsByRows) {
    HWND list = Filled(LVS_LIST, 200);
    EXPECT_TRUE(HasStyle(list, WS_HSCROLL));
    EXPECT_FALSE(HasStyle(list, WS_VSCROLL));
    // Count how many items share the first item's left edge; that is the number of rows in one
    // column.
    int rows = 1;
    while (rows < 200 && ItemRect(list, rows).left == ItemRect(list, 0).left) ++rows;
    ASSERT_GT(rows, 1);
    struct Step {
        UINT message;
        WPARAM wp;
        LPARAM lp;
        int topColumn;
    } steps[] = {
        {LVM_SCROLL, 2, 0, 2},  // list view: dx counts columns
        {LVM_SCROLL, static_cast<WPARAM>(-1), 0, 1},
        {LVM_ENSUREVISIBLE, 0, FALSE, 0},
        {WM_HSCROLL, SB_LINEDOWN, 0, 1},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0, 2},
    };
    for (const Step& s : steps) {
        SendMessageA(list, s.message, s.wp, s.lp);
        // Scrolling goes by whole columns, so the top item is a multiple of `rows`: with 10 rows,
        // column 2 starts at item 20.
        EXPECT_EQ(Top(list), s.topColumn * rows) << s.message;
        EXPECT_EQ(GetScrollPos(list, SB_HORZ), s.topColumn) << s.message;
        EXPECT_EQ(ItemRect(list, s.topColumn * rows).left, 0) << s.message;
    }
    SendMessageA(list, LVM_ENSUREVISIBLE, 199, FALSE);
    RECT last = ItemRect(list, 199), client{};
    GetClientRect(list, &client);
    EXPECT_GE(last.left, 0);
    EXPECT_LE(last.right, client.right);

    HWND icons = Filled(LVS_ICON, 60);
    EXPECT_TRUE(HasStyle(icons, WS_VSCROLL));
    EXPECT_FALSE(HasStyle(icons, WS_HSCROLL));
    RECT cell = ItemRect(icons, 0);
    SendMessageA(icons, LVM_ENSUREVISIBLE, 59, FALSE);
    RECT end = ItemRect(icons, 59);
    GetClientRect(icons, &client);
    EXPECT_LE(end.bottom, client.bottom);
    EXPECT_GE(end.top, 0);
    EXPECT_GT(GetScrollPos(icons, SB_VERT), 0);
    // The icon view takes dy in pixels; a thousand cell heights upwards must stop at 0.
    SendMessageA(icons, LVM_SCROLL, 0, -(cell.bottom - cell.top) * 1000);
    EXPECT_EQ(GetScrollPos(icons, SB_VERT), 0);
    EXPECT_EQ(ItemRect(icons, 0).top, 0);
}

}  // namespace
