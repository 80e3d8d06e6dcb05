// Drag lists: what the parent hears during a drag, refusals, and the item
// under a screen point.
#include <vector>

#include "platform/win_controls.h"
#include "platform/win_draglist.h"
#include "user_test_support.h"

namespace {

// Drives real list boxes with sent mouse and key messages and checks what the parent window hears.
// ParentProc stores each drag notification in the state behind Parent() and answers from the
// settings there, which the tests change to refuse a drag or pick a cursor. SetUp resets that
// state before it builds the parent and a filled list, so no test sees another's notifications.
struct Heard {
    UINT code;
    WPARAM id;
    HWND list;
    POINT cursor;
};

struct ParentState {
    std::vector<Heard> heard;
    BOOL allowDrag = TRUE;
    LRESULT draggingAnswer = DL_MOVECURSOR;
};
ParentState& Parent() {
    static ParentState state;
    return state;
}

// The result matters for two codes: for DL_BEGINDRAG it allows or refuses the drag, and for
// DL_DRAGGING it picks the cursor. Other drag codes are just recorded and get 0.
LRESULT CALLBACK ParentProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == RegisterWindowMessageA(DRAGLISTMSGSTRING)) {
        auto* info = reinterpret_cast<DRAGLISTINFO*>(lp);
        Parent().heard.push_back(Heard{info->uNotification, wp, info->hWnd, info->ptCursor});
        if (info->uNotification == DL_BEGINDRAG) return Parent().allowDrag;
        if (info->uNotification == DL_DRAGGING) return Parent().draggingAnswer;
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

class DragListTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        Parent() = {};
        WNDCLASSA wc{};
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = "DragParent";
        ASSERT_TRUE(RegisterClassA(&wc));
        parent_ = CreateWindowExA(0, "DragParent", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 300, nullptr,
                                  nullptr, nullptr, nullptr);
        list_ = List(0);
        // Scrolling needs more items than fit: at 13 pixels each, thirty would take 390 in a list
        // 100 high.
        for (int i = 0; i < 30; ++i) SendMessageA(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("item"));
        itemHeight_ = static_cast<int>(SendMessageA(list_, LB_GETITEMHEIGHT, 0, 0));
        ASSERT_GT(itemHeight_, 0);
    }
    HWND List(DWORD style) {
        // The ID 77 comes back as wParam in the notifications, where the drop test checks it.
        return CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY | style, 10, 10, 120, 100, parent_,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(77)), nullptr, nullptr);
    }
    // Client point of item `index` (counted from the top item shown).
    POINT ItemPoint(int row) { return POINT{5, row * itemHeight_ + itemHeight_ / 2}; }
    POINT Screen(POINT client) {
        ClientToScreen(list_, &client);
        return client;
    }
    // Moves the real cursor as well as sending the message, because the notification takes its
    // point from GetCursorPos, while the list box reads the client point in lParam.
    void Mouse(UINT message, POINT client) {
        POINT s = Screen(client);
        SetCursorPos(s.x, s.y);
        SendMessageA(list_, message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(client.x, client.y));
    }
    std::vector<UINT> Codes() {
        std::vector<UINT> out;
        for (const Heard& h : Parent().heard) out.push_back(h.code);
        return out;
    }
    HWND parent_ = nullptr, list_ = nullptr;
    int itemHeight_ = 0;
};

TEST_F(DragListTest, OnlySingleSelectionListsBecomeDragLists) {
    EXPECT_TRUE(MakeDragList(list_));
    // The first call already installed the drag procedure, so a second one is refused.
    EXPECT_FALSE(MakeDragList(list_));
    EXPECT_FALSE(MakeDragList(List(LBS_MULTIPLESEL)));
    EXPECT_FALSE(MakeDragList(List(LBS_EXTENDEDSEL)));
    HWND gone = List(0);
    DestroyWindow(gone);
    EXPECT_FALSE(MakeDragList(gone));
}

TEST_F(DragListTest, ParentFollowsADragFromPressToDrop) {
    ASSERT_TRUE(MakeDragList(list_));
    Mouse(WM_LBUTTONDOWN, ItemPoint(2));
    EXPECT_EQ(SendMessageA(list_, LB_GETCURSEL, 0, 0), 2);  // the list still selects
    EXPECT_EQ(GetCapture(), list_);
    Parent().draggingAnswer = DL_STOPCURSOR;
    Mouse(WM_MOUSEMOVE, ItemPoint(4));
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_NO));
    EXPECT_EQ(SendMessageA(list_, LB_GETCURSEL, 0, 0), 2);  // moves do not reselect while dragging
    Mouse(WM_LBUTTONUP, ItemPoint(4));
    EXPECT_EQ(GetCapture(), nullptr);
    // The drag is over, so this move must add no code to the list checked below.
    Mouse(WM_MOUSEMOVE, ItemPoint(5));

    // An assertion that stops the test, since back() on an empty vector would be undefined.
    ASSERT_EQ(Codes(), (std::vector<UINT>{DL_BEGINDRAG, DL_DRAGGING, DL_DROPPED}));
    const Heard& drop = Parent().heard.back();
    EXPECT_EQ(drop.id, 77u);
    EXPECT_EQ(drop.list, list_);
    POINT at = Screen(ItemPoint(4));
    EXPECT_EQ(drop.cursor.x, at.x);
    EXPECT_EQ(drop.cursor.y, at.y);
    // The list has not scrolled, so row 4 is also item 4.
    EXPECT_EQ(LBItemFromPt(list_, drop.cursor, FALSE), 4);
}

TEST_F(DragListTest, RefusedOrCancelledDrags) {
    ASSERT_TRUE(MakeDragList(list_));
    Parent().allowDrag = FALSE;
    Mouse(WM_LBUTTONDOWN, ItemPoint(1));
    // After the refusal no drag is running, so neither this move nor the release reaches the
    // parent.
    Mouse(WM_MOUSEMOVE, ItemPoint(3));
    Mouse(WM_LBUTTONUP, ItemPoint(3));
    EXPECT_EQ(Codes(), (std::vector<UINT>{DL_BEGINDRAG}));

    // Empties the record and brings back the default that allows drags.
    Parent() = {};
    Mouse(WM_LBUTTONDOWN, ItemPoint(1));
    SendMessageA(list_, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(GetCapture(), nullptr);
    Mouse(WM_LBUTTONDOWN, ItemPoint(1));
    // The list gets WM_CAPTURECHANGED and cancels; the release that follows finds no drag and must
    // not add a DL_DROPPED.
    SetCapture(parent_);  // another window takes the mouse
    Mouse(WM_LBUTTONUP, ItemPoint(1));
    EXPECT_EQ(Codes(), (std::vector<UINT>{DL_BEGINDRAG, DL_CANCELDRAG, DL_BEGINDRAG, DL_CANCELDRAG}));
    // The parent still holds the capture taken above.
    ReleaseCapture();
}

TEST_F(DragListTest, ItemFromScreenPointAndAutoScroll) {
    SendMessageA(list_, LB_SETTOPINDEX, 5, 0);
    RECT client;
    GetClientRect(list_, &client);
    // The cases run in order on one list, so each starts from the top item the one before left.
    // Row 2 with item 5 on top is item 7; the scroll up leaves 4 on top, and the scroll down
    // brings back 5.
    struct Case {
        POINT client;
        BOOL autoScroll;
        int item;
        LRESULT topAfter;
    } cases[] = {
        {ItemPoint(0), FALSE, 5, 5},
        {ItemPoint(2), TRUE, 7, 5},
        {POINT{-3, ItemPoint(1).y}, TRUE, -1, 5},       // left of the list
        {POINT{5, -4}, FALSE, -1, 5},                   // above, no scrolling
        {POINT{5, -4}, TRUE, -1, 4},                    // above: one line up
        {POINT{5, client.bottom + 2}, TRUE, -1, 5},     // below: one line down
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LBItemFromPt(list_, Screen(c.client), c.autoScroll), c.item) << c.client.x << "," << c.client.y;
        EXPECT_EQ(SendMessageA(list_, LB_GETTOPINDEX, 0, 0), c.topAfter) << c.client.x << "," << c.client.y;
    }
}

}  // namespace
