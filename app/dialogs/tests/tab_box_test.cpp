// The tab box and the auto-repeat arrow button: texts, selection and its
// keyboard, disabled tabs, words, the arrow button's life, scrolling,
// clicks and drags, and the painted row.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "auto_repeat_button.h"
#include "dialog_fixture.h"
#include "tab_box.h"

namespace {

// The window procedure is a free function with no access to the fixture, so it reaches the current
// test's list through this pointer. It is null outside a test, and commands are then dropped.
std::vector<std::pair<WPARAM, LPARAM>>* commands = nullptr;

LRESULT CALLBACK ParentProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // Both parameters are kept: wParam carries the control id and notification code, and the drop
    // test also reads the x position from lParam.
    if (m == WM_COMMAND && commands) commands->push_back({wp, lp});
    return DefWindowProcA(w, m, wp, lp);
}

// A fake clock for the arrow button's timer: records every (re)start.
struct FakeTimers {
    std::vector<UINT> started;
    std::vector<UINT_PTR> ids;  // of the started timers
    int killed = 0;
    std::vector<UINT_PTR> killedIds;
};
// The timer hooks receive no context argument, so they find the current test's record here. They
// do not check for null, so it must be set while they are installed.
FakeTimers* fakeTimers = nullptr;
// Returns the nonzero id, as a successful SetTimer would for a window. No WM_TIMER follows from
// it; the tests send the ticks themselves, which keeps them independent of real time.
UINT_PTR FakeSet(HWND, UINT_PTR id, UINT elapse) {
    fakeTimers->started.push_back(elapse);
    fakeTimers->ids.push_back(id);
    return id;
}
BOOL FakeKill(HWND, UINT_PTR id) {
    ++fakeTimers->killed;
    fakeTimers->killedIds.push_back(id);
    return TRUE;
}

// Boxes and buttons live in a parent that records their WM_COMMANDs, with fake timers installed
// for the length of the test. Time and notifications are therefore fully under the test's control.
class TabBoxTest : public DialogKitTest {
protected:
    void SetUp() override {
        DialogKitTest::SetUp();
        AfxSetResourceHandle(app::App().resources);
        WNDCLASSA wc{};
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = "TabTestParent";
        // The result is ignored: if an earlier test's class is still registered this call fails,
        // and the existing class has the same window procedure.
        RegisterClassA(&wc);
        parent = CreateWindowExA(0, "TabTestParent", "Tabs", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 700, 200,
                                 nullptr, nullptr, nullptr, nullptr);
        commands = &seen;
        savedTimers = AutoRepeatTimerCalls();
        fakeTimers = &timers;
        // AutoRepeatTimerCalls returns a reference to the shared hooks, so this assignment
        // redirects them for the whole process until TearDown restores the saved pair.
        AutoRepeatTimerCalls() = RepeatTimerCalls{&FakeSet, &FakeKill};
    }
    void TearDown() override {
        // The real hooks go back before fakeTimers becomes null. In the other order, a timer call
        // made while windows are being torn down would dereference null.
        AutoRepeatTimerCalls() = savedTimers;
        commands = nullptr;
        fakeTimers = nullptr;
        DialogKitTest::TearDown();
    }
    HWND Make(DWORD style, int width = 600) {
        // Every box gets control id 77, which Notifications filters on. Two boxes in one test
        // therefore cannot be told apart by their notifications.
        return CreateWindowExA(0, TABBOX_CLASS_NAME, "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY | style, 10, 10, width, 30,
                               parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(77)), nullptr, nullptr);
    }
    LRESULT Add(HWND box, const char* text) {
        return SendMessageA(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    // Reduces the recorded commands to the notification codes sent by tab boxes, in order of
    // arrival. Commands from other control ids, such as the arrow button 900, are left out.
    std::vector<int> Notifications() const {
        std::vector<int> codes;
        for (const auto& c : seen)
            if (LOWORD(c.first) == 77) codes.push_back(HIWORD(c.first));
        return codes;
    }
    // Asks the box for its dialog code as the dialog manager does for a key.
    LRESULT DialogKey(HWND box, WPARAM key) {
        // The dialog manager passes the key message in lParam of WM_GETDLGCODE. The box acts on
        // the key during this query, so the selection may already have moved when it returns.
        MSG query{box, WM_KEYDOWN, key, 0, 0, {}};
        return SendMessageA(box, WM_GETDLGCODE, key, reinterpret_cast<LPARAM>(&query));
    }
    HWND parent = nullptr;
    std::vector<std::pair<WPARAM, LPARAM>> seen;
    FakeTimers timers;
    RepeatTimerCalls savedTimers;
};

TEST_F(TabBoxTest, TextsUpTo89CharactersAndTheirRecords) {
    HWND box = Make(0);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(TabBoxGetRowHeight(box), 0);
    EXPECT_EQ(TabBoxGetFirstTab(box), -1);
    EXPECT_EQ(TabBoxGetCurrentTab(box), -1);
    const std::string longest(89, 'x'), tooLong(90, 'x');
    EXPECT_EQ(Add(box, longest.c_str()), 0);
    // The refused text takes up no index: the next tab added becomes number 1, and the count ends
    // at 2.
    EXPECT_EQ(Add(box, tooLong.c_str()), LB_ERR);
    EXPECT_EQ(Add(box, "Second"), 1);
    EXPECT_EQ(SendMessageA(box, LB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(TabBoxGetFirstTab(box), 0);
    const SIZE edge = TabBoxGetEdgeMetrics(box, nullptr);
    EXPECT_GT(edge.cx, 0);
    EXPECT_GE(TabBoxGetRowHeight(box), edge.cy);
    // In this box LB_GETITEMHEIGHT returns a tab's width, not a height. The rectangle check at the
    // end relies on it too: tab 1 starts at the width of tab 0.
    const LRESULT width = SendMessageA(box, LB_GETITEMHEIGHT, 1, 0);
    EXPECT_GT(width, 2 * edge.cx);
    // Item data lives in the tab's record; the text can change in place.
    EXPECT_EQ(SendMessageA(box, LB_SETITEMDATA, 1, 4711), 0);
    // The tab is disabled before it is renamed, so the later checks show that the new text leaves
    // both the enabled flag and the item data untouched.
    SendMessageA(box, TBXM_ENABLETAB, 1, 0);
    EXPECT_EQ(SendMessageA(box, TBXM_SETTABTEXT, 1, reinterpret_cast<LPARAM>("Renamed")), 0);
    char text[32] = {};
    SendMessageA(box, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Renamed");
    EXPECT_EQ(SendMessageA(box, LB_GETITEMDATA, 1, 0), 4711);
    EXPECT_EQ(SendMessageA(box, TBXM_ISTABENABLED, 1, 0), 0);
    EXPECT_EQ(SendMessageA(box, LB_GETITEMHEIGHT, 1, 0), width);  // measured size kept
    // Indexes outside the tabs and the refused list-box messages.
    for (UINT m : {UINT(LB_GETITEMDATA), UINT(LB_SETITEMDATA), UINT(LB_GETITEMHEIGHT), UINT(LB_DELETESTRING),
                   UINT(LB_SETTOPINDEX)})
        EXPECT_EQ(SendMessageA(box, m, 5, 0), LB_ERR) << m;
    // These are refused as such, not for a bad index: 0 is a valid tab here.
    for (UINT m : {UINT(LB_SETSEL), UINT(LB_SELECTSTRING), UINT(LB_DIR), UINT(LB_GETSELCOUNT), UINT(LB_GETSELITEMS),
                   UINT(LB_SETCOLUMNWIDTH), UINT(LB_SELITEMRANGE), UINT(LB_SETCARETINDEX), UINT(LB_GETCARETINDEX)})
        EXPECT_EQ(SendMessageA(box, m, 0, 0), LB_ERR) << m;
    RECT r{};
    EXPECT_EQ(SendMessageA(box, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r)), 0);
    EXPECT_EQ(r.left, SendMessageA(box, LB_GETITEMHEIGHT, 0, 0));
    EXPECT_EQ(r.bottom, TabBoxGetRowHeight(box));
}

TEST_F(TabBoxTest, SelectionByMessageAndItsEdges) {
    HWND box = Make(0);
    for (const char* t : {"A", "B", "C"}) Add(box, t);
    EXPECT_EQ(SendMessageA(box, LB_SETCURSEL, 1, 0), 0);
    EXPECT_EQ(SendMessageA(box, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendMessageA(box, LB_SETCURSEL, 1, 0), 0);  // the current one: nothing changes
    EXPECT_EQ(SendMessageA(box, LB_GETSEL, 1, 0), 1);
    EXPECT_EQ(SendMessageA(box, LB_SETCURSEL, 7, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(box, LB_GETCURSEL, 0, 0), 1);
    // Index -1 clears the selection and still returns LB_ERR, as a standard list box does. The
    // return value alone therefore does not tell it apart from the refused index 7, which left tab
    // 1 selected.
    EXPECT_EQ(SendMessageA(box, LB_SETCURSEL, static_cast<WPARAM>(-1), 0), LB_ERR);
    EXPECT_EQ(SendMessageA(box, LB_GETCURSEL, 0, 0), -1);
    EXPECT_TRUE(Notifications().empty());  // messages never notify
    // Deleting the current last tab moves the selection back.
    SendMessageA(box, LB_SETCURSEL, 2, 0);
    // Tabs 0 and 1 remain, so the old selection 2 would point past the end and becomes 1.
    EXPECT_EQ(SendMessageA(box, LB_DELETESTRING, 2, 0), 0);
    EXPECT_EQ(SendMessageA(box, LB_GETCURSEL, 0, 0), 1);
}

// One keyboard case. The length of enabled also sets how many tabs the box gets, and notified says
// whether exactly one TBXN_SELCHANGE is expected.
struct KeyRow {
    const char* name;
    std::vector<bool> enabled;
    int current;
    WPARAM key;
    bool ctrl, shift;
    int expected;
    bool notified;
};

TEST_F(TabBoxTest, KeyboardStepsWrapAndSkipDisabledTabs) {
    // Skipping and wrapping combine: with tab 0 disabled, Left from tab 1 passes 0, wraps to the
    // end and lands on 2. With two tabs and the first disabled, Right from 1 finds no other
    // enabled tab, so the selection stays and no notification is sent.
    const KeyRow rows[] = {
        {"Right", {true, true, true}, 0, VK_RIGHT, false, false, 1, true},
        {"Down", {true, true, true}, 1, VK_DOWN, false, false, 2, true},
        {"Right wraps to the first", {true, true, true}, 2, VK_RIGHT, false, false, 0, true},
        {"Left wraps to the last", {true, true, true}, 0, VK_LEFT, false, false, 2, true},
        {"Right wraps onto a disabled first tab", {false, true}, 1, VK_RIGHT, false, false, 1, false},
        {"Left skips a disabled neighbour", {false, true, true}, 1, VK_LEFT, false, false, 2, true},
        {"Right skips a disabled tab", {true, false, true}, 0, VK_RIGHT, false, false, 2, true},
        {"Ctrl+Tab", {true, true, true}, 0, VK_TAB, true, false, 1, true},
        {"Ctrl+Shift+Tab", {true, true, true}, 0, VK_TAB, true, true, 2, true},
        {"Tab alone", {true, true, true}, 0, VK_TAB, false, false, 0, false},
        {"A single tab stays", {true}, 0, VK_RIGHT, false, false, 0, false},
    };
    for (const KeyRow& r : rows) {
        SCOPED_TRACE(r.name);
        HWND box = Make(0);
        for (size_t i = 0; i < r.enabled.size(); ++i) {
            Add(box, ("Tab " + std::to_string(i)).c_str());
            if (!r.enabled[i]) SendMessageA(box, TBXM_ENABLETAB, i, 0);
        }
        SendMessageA(box, LB_SETCURSEL, static_cast<WPARAM>(r.current), 0);
        seen.clear();
        // Modifiers are held just around the query and released before the checks, so a row cannot
        // pass its Ctrl or Shift on to the next one.
        if (r.ctrl) Modifier(VK_LCONTROL, true, parent);
        if (r.shift) Modifier(VK_LSHIFT, true, parent);
        const LRESULT code = DialogKey(box, r.key);
        if (r.shift) Modifier(VK_LSHIFT, false, parent);
        if (r.ctrl) Modifier(VK_LCONTROL, false, parent);
        EXPECT_EQ(SendMessageA(box, LB_GETCURSEL, 0, 0), r.expected);
        EXPECT_EQ(Notifications() == std::vector<int>{TBXN_SELCHANGE}, r.notified);
        // The box asks for Tab only together with Ctrl. A plain Tab stays with the dialog manager,
        // which uses it to move the focus between controls.
        EXPECT_EQ(code, r.ctrl && r.key == VK_TAB ? DLGC_WANTARROWS | DLGC_WANTTAB : DLGC_WANTARROWS);
        DestroyWindow(box);
    }
}

TEST_F(TabBoxTest, CharactersOutsideDialogsStopAtADisabledTab) {
    HWND box = Make(0);
    for (const char* t : {"A", "B", "C"}) Add(box, t);
    SendMessageA(box, TBXM_ENABLETAB, 2, 0);
    SendMessageA(box, LB_SETCURSEL, 1, 0);
    seen.clear();
    // Code 39 tries to step from tab 1 to tab 2 and gives up there instead of looking for another
    // enabled tab. Code 37 below steps the other way, from 1 to 0.
    EXPECT_EQ(SendMessageA(box, WM_CHAR, 39, 0), 0);  // onto the disabled tab: no change
    EXPECT_EQ(SendMessageA(box, LB_GETCURSEL, 0, 0), 1);
    SendMessageA(box, WM_CHAR, 37, 0);
    EXPECT_EQ(SendMessageA(box, LB_GETCURSEL, 0, 0), 0);
    // The single entry belongs to the step to tab 0; the blocked step sent nothing.
    EXPECT_EQ(Notifications(), std::vector<int>{TBXN_SELCHANGE});
}

TEST_F(TabBoxTest, RowHeightFollowsTheTallestTabAndDropsWhenEmpty) {
    HWND box = Make(0);
    Add(box, "Small");
    const int small = TabBoxGetRowHeight(box);
    HFONT big = CreateFontA(-30, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    SendMessageA(box, WM_SETFONT, reinterpret_cast<WPARAM>(big), FALSE);
    // Added after the font change, so this tab is measured with the 30-pixel font and raises the
    // row.
    Add(box, "Large");
    const int large = TabBoxGetRowHeight(box);
    EXPECT_GT(large, small);
    SendMessageA(box, LB_DELETESTRING, 1, 0);
    EXPECT_EQ(TabBoxGetRowHeight(box), large);  // never shrinks while tabs remain
    SendMessageA(box, LB_DELETESTRING, 0, 0);
    EXPECT_EQ(TabBoxGetRowHeight(box), 0);
    EXPECT_EQ(TabBoxGetFirstTab(box), -1);
    EXPECT_EQ(TabBoxGetCurrentTab(box), -1);
    // The box still uses the font, so it has to be destroyed before the font is deleted.
    DestroyWindow(box);
    DeleteObject(big);
}

TEST_F(TabBoxTest, AutoArrowsComeAndGoWithTheWidth) {
    // At 150 pixels one tab fits without arrows, while four do not.
    HWND box = Make(TBXS_AUTOARROWS, 150);
    Add(box, "First tab");
    EXPECT_EQ(TabBoxGetArrowButton(box), nullptr);
    for (const char* t : {"Second tab", "Third tab", "Fourth tab"}) Add(box, t);
    AAutoRepeatButton* button = TabBoxGetArrowButton(box);
    ASSERT_NE(button, nullptr);
    RECT r{};
    GetWindowRect(button->m_hWnd, &r);
    EXPECT_EQ(r.right - r.left, TabBoxGetRowHeight(box) - 1);
    // At 650 pixels the tabs fit again and the box gives up its button, so the pointer fetched
    // above must not be used from here on.
    MoveWindow(box, 10, 10, 650, 30, TRUE);
    EXPECT_EQ(TabBoxGetArrowButton(box), nullptr);
    // With this style the button is there even for one tab in a box 600 pixels wide.
    HWND always = Make(TBXS_ALWAYSARROWS);
    Add(always, "One");
    EXPECT_NE(TabBoxGetArrowButton(always), nullptr);
}

TEST_F(TabBoxTest, ScrollingStopsAtBothEnds) {
    HWND box = Make(TBXS_AUTOARROWS, 200);
    for (const char* t : {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"}) Add(box, t);
    ASSERT_NE(TabBoxGetArrowButton(box), nullptr);
    RECT client{};
    GetClientRect(box, &client);
    // The width left for tabs: the client width less 1 and less the button, which is one pixel
    // narrower than the row is high. With a client width of 200 and a row height of 20 that is 200
    // - 1 - 19 = 180.
    const int area = client.right - 1 - (TabBoxGetRowHeight(box) - 1);
    int steps = 0;
    for (; steps < 1000; ++steps) {
        // Packs the first tab and its offset into one number to compare positions: tab 2 at offset
        // 35 gives 2035. This works while offsets stay below 1000.
        const int before = TabBoxGetFirstTab(box) * 1000 + TabBoxGetScrollOffset(box);
        // In this box LB_SETTABSTOPS scrolls the row by a signed number of pixels; positive values
        // move towards the last tab.
        SendMessageA(box, LB_SETTABSTOPS, 10, 0);
        // An unchanged position means the end is reached. The limit of 1000 steps keeps a row that
        // never stops from hanging the test.
        if (TabBoxGetFirstTab(box) * 1000 + TabBoxGetScrollOffset(box) == before) break;
    }
    EXPECT_LT(steps, 1000);
    RECT last{};
    TabBoxGetTabRect(box, 5, &last);
    EXPECT_LE(last.right, area);       // the last tab's right edge is visible
    // The row moves 10 pixels at a time, so the last edge can end up at most 9 pixels short of the
    // limit: for an area of 180, between 171 and 180.
    EXPECT_GT(last.right, area - 10);  // and it stopped as soon as it was
    // A distance far beyond the start is cut off at tab 0 with offset 0.
    SendMessageA(box, LB_SETTABSTOPS, static_cast<WPARAM>(-100000), 0);
    EXPECT_EQ(TabBoxGetFirstTab(box), 0);
    EXPECT_EQ(TabBoxGetScrollOffset(box), 0);
    HWND empty = Make(0);
    EXPECT_EQ(SendMessageA(empty, LB_SETTABSTOPS, 10, 0), -1);
}

TEST_F(TabBoxTest, HoldingTheLeftArrowScrollsTenPixelsPerRepeat) {
    HWND box = Make(TBXS_AUTOARROWS, 200);
    for (const char* t : {"Alpha", "Bravo", "Charlie", "Delta", "Echo"}) Add(box, t);
    AAutoRepeatButton* button = TabBoxGetArrowButton(box);
    ASSERT_NE(button, nullptr);
    SendMessageA(box, LB_SETTABSTOPS, 35, 0);
    const int start = TabBoxGetFirstTab(box) * 100000 + TabBoxGetScrollOffset(box);
    // Measures the scroll as the distance of tab 0 from the left edge. It stays one plain pixel
    // count even when another tab has become the first visible one.
    auto position = [&] {
        RECT first{};
        TabBoxGetTabRect(box, 0, &first);
        return -first.left;
    };
    const int before = position();
    EXPECT_EQ(before, 35);
    (void)start;
    // Pressing does not scroll by itself. From 35 the two ticks lead to 25 and 15, and the click
    // on release to 5.
    SendMessageA(button->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0, 0));
    EXPECT_EQ(SpinButtonGetState(button), static_cast<UINT>(IDB_TABBOX_SCROLL_LEFT));
    SendMessageA(button->m_hWnd, WM_TIMER, 1, 0);
    EXPECT_EQ(position(), 25);
    SendMessageA(button->m_hWnd, WM_TIMER, 1, 0);
    EXPECT_EQ(position(), 15);
    SendMessageA(button->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(0, 0));
    // The release's own click is one more repeat.
    EXPECT_EQ(position(), 5);
}

TEST_F(TabBoxTest, ClicksSelectAndDragsReportDrops) {
    HWND box = Make(TBXS_DRAGTABS);
    for (const char* t : {"One", "Two", "Three"}) Add(box, t);
    SendMessageA(box, LB_SETCURSEL, 0, 0);
    RECT two{}, three{};
    TabBoxGetTabRect(box, 1, &two);
    TabBoxGetTabRect(box, 2, &three);
    const LPARAM onTwo = MAKELPARAM((two.left + two.right) / 2, 5);
    seen.clear();
    SendMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, onTwo);  // not current: selects, no drag
    EXPECT_EQ(SendMessageA(box, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(Notifications(), std::vector<int>{TBXN_SELCHANGE});
    // A drag of the current tab released outside: no notification.
    seen.clear();
    // Tab 1 is now the current one, so the same press captures the mouse and begins a drag instead
    // of selecting.
    SendMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, onTwo);
    EXPECT_EQ(GetCapture(), box);
    SendMessageA(box, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(three.left + 2, 5));
    // The box is 30 pixels high, so y = 200 lies below it. The capture must end even though no
    // drop is reported.
    SendMessageA(box, WM_LBUTTONUP, 0, MAKELPARAM(5, 200));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(Notifications().empty());
    // Released inside: 111 with the release point's x.
    SendMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, onTwo);
    SendMessageA(box, WM_LBUTTONUP, 0, MAKELPARAM(three.left + 3, 5));
    ASSERT_EQ(Notifications(), std::vector<int>{TBXN_TABDROPPED});
    // For a drop, lParam holds the x position in its low word and the code in its high word, so
    // the parent can work out the target tab from it.
    EXPECT_EQ(seen.back().second, MAKELPARAM(three.left + 3, TBXN_TABDROPPED));
    // Disabled tabs and the space beside the tabs take no click; a right
    // click anywhere and a double click on a tab notify.
    SendMessageA(box, TBXM_ENABLETAB, 2, 0);
    seen.clear();
    SendMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(three.left + 3, 5));
    // 590 is still inside the box, which is 600 pixels wide, but to the right of the third tab.
    SendMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(590, 5));
    EXPECT_EQ(SendMessageA(box, LB_GETCURSEL, 0, 0), 1);
    SendMessageA(box, WM_RBUTTONDOWN, 0, MAKELPARAM(590, 5));
    SendMessageA(box, WM_LBUTTONDBLCLK, 0, onTwo);
    EXPECT_EQ(Notifications(), (std::vector<int>{TBXN_RBUTTONDOWN, TBXN_DBLCLK}));
}

TEST_F(TabBoxTest, DraggingNearAnEdgeScrollsTheRowOnItsTimer) {
    HWND box = Make(TBXS_DRAGTABS | TBXS_AUTOARROWS, 200);
    for (const char* t : {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"}) Add(box, t);
    SendMessageA(box, LB_SETTABSTOPS, 35, 0);
    auto position = [&] {
        RECT first{};
        TabBoxGetTabRect(box, 0, &first);
        return -first.left;
    };
    ASSERT_EQ(position(), 35);
    SendMessageA(box, LB_SETCURSEL, 1, 0);
    RECT current{};
    TabBoxGetTabRect(box, 1, &current);
    SendMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((current.left + current.right) / 2, 5));
    ASSERT_EQ(GetCapture(), box);
    RECT client{};
    GetClientRect(box, &client);
    // The box's edge timers use the same hooks as the arrow button. Clearing the record here
    // limits the lists below to this drag.
    timers = FakeTimers{};
    seen.clear();

    // Within 15 pixels of the left edge: timer 1 after 250 ms, then each
    // tick scrolls 10 pixels towards the first tab and comes again in 50.
    SendMessageA(box, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(3, 5));
    SendMessageA(box, WM_TIMER, 1, 0);
    EXPECT_EQ(position(), 25);
    // Timer 1 is the one running, so a tick with id 2 neither scrolls nor restarts anything.
    SendMessageA(box, WM_TIMER, 2, 0);  // not the running direction
    EXPECT_EQ(position(), 25);
    // Back in the middle the timer stops; a late tick does nothing.
    SendMessageA(box, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(client.right / 2, 5));
    // KillTimer does not remove a WM_TIMER that is already in the queue, so a tick can arrive
    // after the stop and must be ignored.
    SendMessageA(box, WM_TIMER, 1, 0);
    EXPECT_EQ(position(), 25);
    // Near the right edge: timer 2 scrolls the other way.
    SendMessageA(box, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(client.right - 3, 5));
    SendMessageA(box, WM_TIMER, 2, 0);
    EXPECT_EQ(position(), 35);
    // Beside the row (below it) no timer starts; the release stops none.
    SendMessageA(box, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(3, client.bottom + 20));
    SendMessageA(box, WM_LBUTTONUP, 0, MAKELPARAM(3, client.bottom + 20));
    EXPECT_EQ(GetCapture(), nullptr);
    // 250 starts each direction and 50 follows its one accepted tick. The two ignored ticks add no
    // entry.
    EXPECT_EQ(timers.started, (std::vector<UINT>{250, 50, 250, 50}));
    EXPECT_EQ(timers.ids, (std::vector<UINT_PTR>{1, 1, 2, 2}));
    // Moving to the middle stopped timer 1 and moving below the row stopped timer 2, so the
    // release found nothing left to stop.
    EXPECT_EQ(timers.killedIds, (std::vector<UINT_PTR>{1, 2})) << "each direction's timer stopped once";
    EXPECT_TRUE(Notifications().empty()) << "released outside the control";

    // A drag released while a timer runs stops it.
    SendMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((current.left + current.right) / 2, 5));
    timers = FakeTimers{};
    SendMessageA(box, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(3, 5));
    SendMessageA(box, WM_LBUTTONUP, 0, MAKELPARAM(3, 5));
    EXPECT_EQ(timers.ids, (std::vector<UINT_PTR>{1}));
    EXPECT_EQ(timers.killedIds, (std::vector<UINT_PTR>{1}));
    SendMessageA(box, WM_TIMER, 1, 0);
    EXPECT_EQ(position(), 35) << "no drag: the tick is ignored";
}

TEST_F(TabBoxTest, ThePaintedRowShowsTheSelectedTabRaised) {
    HWND box = Make(0, 400);
    for (const char* t : {"Left", "Middle", "Right"}) Add(box, t);
    SendMessageA(box, LB_SETCURSEL, 1, 0);
    InvalidateRect(box, nullptr, TRUE);
    // The parent paints before the box, so its background cannot cover the tabs in the image.
    UpdateWindow(parent);
    UpdateWindow(box);
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(platform::GetWindowImage(parent, pixels, width, height));
    POINT origin{0, 0};
    MapWindowPoints(box, parent, &origin, 1);
    RECT client{};
    GetClientRect(parent, &client);
    POINT clientOrigin{0, 0};
    ClientToScreen(parent, &clientOrigin);
    RECT frame{};
    GetWindowRect(parent, &frame);
    // The image starts at the corner of the parent's window frame, so box coordinates need the
    // frame's thickness plus the box's place in the client area. With a frame of 8 and the box at
    // 10, dx is 18.
    const int dx = clientOrigin.x - frame.left + origin.x, dy = clientOrigin.y - frame.top + origin.y;
    // The pixels are stored row by row. The mask drops the top byte, so only the colour is
    // compared.
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>((dy + y) * width + dx + x)] & 0xFFFFFF; };
    const int row = TabBoxGetRowHeight(box);
    const int half = TabBoxGetEdgeMetrics(box, nullptr).cx / 2;
    RECT left{}, middle{};
    TabBoxGetTabRect(box, 0, &left);
    TabBoxGetTabRect(box, 1, &middle);
    const int mid = (middle.left + middle.right) / 2;
    (void)half;
    // The selected tab's top line at y = 1, an unselected tab's at y = 2
    // with its bottom line at row - 2.
    EXPECT_EQ(at(mid, 1), 0xFFFFFFu);
    EXPECT_EQ(at((left.left + left.right) / 2, 2), 0xFFFFFFu);
    EXPECT_EQ(at((left.left + left.right) / 2, row - 2), 0xFFFFFFu);
    EXPECT_NE(at(mid, row - 2), 0xFFFFFFu);  // the selected tab is open at the bottom
    // Some text ink inside each tab.
    auto ink = [&](const RECT& r) {
        // Skips 3 rows and 8 columns at each side so that the tab's edge lines are not taken for
        // text. One pure black pixel is enough.
        for (int y = 3; y < row - 3; ++y)
            for (int x = r.left + 8; x < r.right - 8; ++x)
                if (at(x, y) == 0) return true;
        return false;
    };
    EXPECT_TRUE(ink(left));
    EXPECT_TRUE(ink(middle));
}

// ---- the arrow button on its own

TEST_F(TabBoxTest, ArrowButtonHalvesAndRepeatSchedule) {
    AAutoRepeatButton* button = AutoRepeatButtonCreate(RECT{0, 0, 20, 20}, parent, 900, IDB_TABBOX_ARROWS_IDLE,
                                                       IDB_TABBOX_SCROLL_LEFT, IDB_TABBOX_SCROLL_RIGHT);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(SpinButtonGetState(button), 0u);
    EXPECT_EQ(SpinButtonGetState(nullptr), 0u);
    // The corners and the two sides of the middle: in a button 20 pixels wide, x = 10 still counts
    // as left and x = 11 as right.
    struct {
        int x, y;
        UINT half;
    } presses[] = {{0, 0, IDB_TABBOX_SCROLL_LEFT}, {19, 19, IDB_TABBOX_SCROLL_RIGHT}, {10, 10, IDB_TABBOX_SCROLL_LEFT},
                   {11, 10, IDB_TABBOX_SCROLL_RIGHT}};
    for (const auto& p : presses) {
        SendMessageA(button->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        EXPECT_EQ(button->m_nShownBitmap, p.half) << p.x;
        SendMessageA(button->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
        // The bitmap returns to idle on release but the state keeps the last half. The tab box
        // depends on this, as the click sent on release still has to scroll in the pressed
        // direction.
        EXPECT_EQ(SpinButtonGetState(button), p.half) << p.x;  // kept after the release
        EXPECT_EQ(button->m_nShownBitmap, static_cast<UINT>(IDB_TABBOX_ARROWS_IDLE));
    }
    // Held for a while: the intervals shrink by 50 ms down to 50 ms.
    timers = FakeTimers{};
    seen.clear();
    SendMessageA(button->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0, 0));
    for (int tick = 0; tick < 8; ++tick) SendMessageA(button->m_hWnd, WM_TIMER, 1, 0);
    // Eight ticks cause just six starts: once the interval reaches 50 the timer keeps running and
    // is not set again.
    EXPECT_EQ(timers.started, (std::vector<UINT>{300, 250, 200, 150, 100, 50}));
    std::vector<int> elapsed;
    int clock = 0;
    for (size_t i = 0; i < 8; ++i) {
        // Adds up when each tick would come. Ticks beyond the sixth reuse the last interval, so
        // 1050 is followed by 1100 and 1150.
        clock += static_cast<int>(timers.started[std::min(i, timers.started.size() - 1)]);
        elapsed.push_back(clock);
    }
    EXPECT_EQ(elapsed, (std::vector<int>{300, 550, 750, 900, 1000, 1050, 1100, 1150}));
    size_t repeats = 0;
    for (const auto& c : seen) repeats += LOWORD(c.first) == 900;
    // One command per tick and none for the press; the count is taken before the release, whose
    // click would add another.
    EXPECT_EQ(repeats, 8u);
    SendMessageA(button->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(0, 0));
    // The shorter intervals were set without stopping the timer first, so the release makes the
    // one kill.
    EXPECT_EQ(timers.killed, 1);
    EXPECT_EQ(button->m_nTimer, 0u);
    // The creator owns this button, so the test deletes it itself while the parent window still
    // exists.
    delete button;
    // Missing glyphs: no button.
    EXPECT_EQ(AutoRepeatButtonCreate(RECT{0, 0, 20, 20}, parent, 901, 1, 2, 3), nullptr);
    // The idle bitmap exists here, but the two arrow bitmaps are 0 and the parent has no control
    // 902, so null comes back as well.
    EXPECT_EQ(AutoRepeatButtonSubclass(902, parent, IDB_TABBOX_ARROWS_IDLE, 0, 0), nullptr);
}

}  // namespace
