// List view extent and origin: LVM_GETVIEWRECT bounds every item in each
// view and moves as the view scrolls; LVM_GETORIGIN answers in the icon views.
#include "comctl_listview_test_support.h"

namespace {

// Checks the view rectangle and origin a list reports against the item rectangles it reports, so
// no pixel sizes are fixed in the tests. Filled builds a small list with two columns and numbered
// items, ViewRect asks for the extent, and AllItems computes the same extent independently from
// the item bounds. Both tests then scroll and compare the positions before and after.
class ListViewRectTest : public ListViewFixture {
protected:
    HWND Filled(DWORD style, int count) {
        HWND list = Make(style, 300, 200);
        AddColumn(list, 0, "Name", 120);
        AddColumn(list, 1, "Kind", 90);
        for (int i = 0; i < count; ++i) AddItem(list, i, ("entry " + std::to_string(i)).c_str());
        return list;
    }
    static RECT ViewRect(HWND list) {
        // Starts at -1 so that a call which succeeds without writing cannot pass for the empty
        // rectangle expected of an empty list.
        RECT r{-1, -1, -1, -1};
        EXPECT_TRUE(SendMessageA(list, LVM_GETVIEWRECT, 0, reinterpret_cast<LPARAM>(&r)));
        return r;
    }
    // The union of every item's bounds.
    static RECT AllItems(HWND list) {
        RECT all{0, 0, 0, 0};
        int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            RECT r = ItemRect(list, i);
            // UnionRect ignores empty rectangles, so the zero start does not pull the union
            // towards (0, 0), and a list without items yields all zeros.
            UnionRect(&all, &all, &r);
        }
        return all;
    }
};

TEST_F(ListViewRectTest, ViewRectBoundsAllItemsInEachViewAndScrolls) {
    for (DWORD view : {LVS_REPORT, LVS_LIST, LVS_ICON, LVS_SMALLICON}) {
        for (int count : {0, 1, 7, 60}) {
            HWND list = Filled(view, count);
            RECT got = ViewRect(list), want = AllItems(list);
            EXPECT_TRUE(EqualRect(&got, &want)) << view << " with " << count << ": " << got.left << "," << got.top << ","
                                                << got.right << "," << got.bottom;
            DestroyWindow(list);
        }
    }
    HWND list = Filled(LVS_REPORT, 60);
    RECT before = ViewRect(list);
    // The distance is in pixels, hence five times the row height.
    SendMessageA(list, LVM_SCROLL, 0, 5 * (ItemRect(list, 0).bottom - ItemRect(list, 0).top));
    RECT after = ViewRect(list);
    EXPECT_LT(after.top, before.top);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
    // Without a rectangle to fill, the message must answer FALSE.
    EXPECT_FALSE(SendMessageA(list, LVM_GETVIEWRECT, 0, 0));
}

TEST_F(ListViewRectTest, OriginOnlyInIconViews) {
    struct Case {
        DWORD view;
        BOOL result;
    } cases[] = {{LVS_ICON, TRUE}, {LVS_SMALLICON, TRUE}, {LVS_REPORT, FALSE}, {LVS_LIST, FALSE}};
    for (const Case& c : cases) {
        // With 200 items the content is taller than the 200 pixel window, so the scroll below has
        // room to move.
        HWND list = Filled(c.view, 200);
        POINT origin{-1, -1};
        EXPECT_EQ(SendMessageA(list, LVM_GETORIGIN, 0, reinterpret_cast<LPARAM>(&origin)), c.result) << c.view;
        // Holds for the refusing views too: origin starts at -1, so the list must write zeros even
        // when it returns FALSE.
        EXPECT_EQ(origin.x, 0);
        EXPECT_EQ(origin.y, 0);
        if (c.result) {
            // Scrolled down, the origin is where the client's top now lies.
            RECT first = ItemRect(list, 0);
            SendMessageA(list, WM_VSCROLL, SB_LINEDOWN, 0);
            RECT moved = ItemRect(list, 0);
            SendMessageA(list, LVM_GETORIGIN, 0, reinterpret_cast<LPARAM>(&origin));
            EXPECT_GT(origin.y, 0) << c.view;
            // Items move up by as much as the origin moves down: a first item going from top 2 to
            // -14 means an origin of 16.
            EXPECT_EQ(origin.y, first.top - moved.top) << c.view;
        }
        DestroyWindow(list);
    }
}

}  // namespace
