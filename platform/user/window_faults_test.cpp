// Faults first met driving the window system with real input, pinned
// headless: an activation change leaves the client area alone, pop-ups that
// never activate, a tap on a caption, combo boxes and their scroll bar
// styles, MDI children raised and clicked, and multi-line edits in dialogs.
#include <map>
#include <vector>

#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_commctrl.h"
#include "platform/win_mdi.h"
#include "user_test_support.h"

namespace {

using Kind = platform::display::Event::Kind;

constexpr COLORREF kMarker = RGB(12, 200, 34);

LRESULT CALLBACK MarkerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        RECT r;
        GetClientRect(w, &r);
        HBRUSH b = CreateSolidBrush(kMarker);
        FillRect(dc, &r, b);
        DeleteObject(b);
        EndPaint(w, &ps);
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

class WindowFaultsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        WNDCLASSA wc{};
        wc.lpfnWndProc = MarkerProc;
        wc.lpszClassName = "Marker";
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
    // The colour of a screen point inside the top-level window `top`.
    uint32_t PixelAt(HWND top, POINT screen) {
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        if (!platform::GetWindowImage(top, pixels, width, height)) return 0xff000000u;
        RECT r;
        GetWindowRect(top, &r);
        long x = screen.x - r.left, y = screen.y - r.top;
        if (x < 0 || y < 0 || x >= width || y >= height) return 0xff000000u;
        return pixels[static_cast<size_t>(y * width + x)];
    }
    static uint32_t Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }
    POINT CentreOf(HWND w) {
        RECT r;
        GetWindowRect(w, &r);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void Mouse(HWND top, Kind kind, POINT screen) {
        RECT frame;
        GetWindowRect(top, &frame);
        platform::display::Event e{};
        e.kind = kind;
        e.button = 1;
        e.x = screen.x - frame.left;
        e.y = screen.y - frame.top;
        e.window = platform::DisplayWindowId(top);
        platform::display::InjectEvent(e);
    }
};

// Deactivating a window (a dialog without WS_CLIPCHILDREN) repaints its
// caption, not its client area: the children keep their pixels.
TEST_F(WindowFaultsTest, DeactivationKeepsTheChildrenDrawn) {
    HWND owner = Top(WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, "Owner");
    HWND marker = CreateWindowExA(0, "Marker", "", WS_CHILD | WS_VISIBLE, 10, 10, 60, 40, owner, nullptr, nullptr, nullptr);
    platform::PumpPendingMessages();
    POINT inside = CentreOf(marker);
    ASSERT_EQ(PixelAt(owner, inside), Rgb(kMarker));
    HWND other = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, "Other");
    ASSERT_EQ(GetActiveWindow(), other);
    platform::PumpPendingMessages();
    EXPECT_EQ(PixelAt(owner, inside), Rgb(kMarker)) << "deactivation erased the child";
    SetActiveWindow(owner);
    platform::PumpPendingMessages();
    EXPECT_EQ(PixelAt(owner, inside), Rgb(kMarker)) << "activation erased the child";
}

// A drop-down list takes neither activation nor the focus, shown or clicked.
TEST_F(WindowFaultsTest, DroppedListsLeaveActivationAndFocusWithTheCombo) {
    HWND top = Top();
    for (DWORD kind : {static_cast<DWORD>(CBS_DROPDOWNLIST), static_cast<DWORD>(CBS_DROPDOWN)}) {
        HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | kind, 10, 10, 120, 100,
                                     top, nullptr, nullptr, nullptr);
        ASSERT_NE(combo, nullptr);
        EXPECT_FALSE(GetWindowLongA(combo, GWL_STYLE) & WS_VSCROLL) << "the scroll bar style belongs to the list";
        for (const char* item : {"Small", "Medium", "Large"})
            SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        // On the button (a drop-down combo's field is its edit).
        RECT face;
        GetWindowRect(combo, &face);
        POINT button{face.right - 5, (face.top + face.bottom) / 2};
        Mouse(top, Kind::ButtonDown, button);
        Mouse(top, Kind::ButtonUp, button);
        platform::PumpPendingMessages();
        ASSERT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0)) << "a click did not drop the list of kind " << kind;
        EXPECT_EQ(GetActiveWindow(), top);
        HWND focus = GetFocus();
        EXPECT_TRUE(focus == combo || IsChild(combo, focus));
        // A click on the second item chooses it and closes the list.
        RECT box;
        SendMessageA(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&box));
        int itemHeight = static_cast<int>(SendMessageA(combo, CB_GETITEMHEIGHT, 0, 0));
        POINT second{face.left + 10, face.bottom + itemHeight + itemHeight / 2};
        HWND list = WindowFromPoint(second);
        ASSERT_NE(list, nullptr);
        ASSERT_NE(GetAncestor(list, GA_ROOT), top);
        Mouse(list, Kind::ButtonDown, second);
        Mouse(list, Kind::ButtonUp, second);
        platform::PumpPendingMessages();
        EXPECT_EQ(GetActiveWindow(), top) << "the list took activation";
        EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
        EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
        DestroyWindow(combo);
    }
}

// Press and release on a caption, both queued before the press is handled:
// the move loop ends at once and later mouse moves move nothing.
TEST_F(WindowFaultsTest, AQuickTapOnACaptionStartsNoMove) {
    HWND top = Top();
    platform::PumpPendingMessages();
    RECT before;
    GetWindowRect(top, &before);
    POINT caption{before.left + 60, before.top + 10};
    ASSERT_EQ(SendMessageA(top, WM_NCHITTEST, 0, MAKELPARAM(caption.x, caption.y)), HTCAPTION);
    Mouse(top, Kind::ButtonDown, caption);
    Mouse(top, Kind::ButtonUp, caption);
    platform::PumpPendingMessages();
    EXPECT_EQ(GetCapture(), nullptr);
    Mouse(top, Kind::MouseMove, POINT{caption.x + 50, caption.y + 40});
    platform::PumpPendingMessages();
    RECT after;
    GetWindowRect(top, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
}

// In a dialog a multi-line edit leaves Tab, Shift+Tab and Escape (and Enter
// without ES_WANTRETURN) to the dialog and keeps the keys that edit text.
TEST_F(WindowFaultsTest, MultiLineEditsLeaveDialogKeysToTheDialog) {
    HWND top = Top();
    HWND memo = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 100, 60, top, nullptr,
                                nullptr, nullptr);
    HWND wantsReturn = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN, 0, 70,
                                       100, 60, top, nullptr, nullptr, nullptr);
    auto code = [](HWND edit, UINT message, WPARAM key) {
        MSG msg{edit, message, key, 0, 0, {0, 0}};
        return SendMessageA(edit, WM_GETDLGCODE, key, reinterpret_cast<LPARAM>(&msg)) & DLGC_WANTALLKEYS;
    };
    struct Case {
        UINT message;
        WPARAM key;
        bool memoWants, wantsReturnWants;
    } cases[] = {
        {WM_KEYDOWN, VK_TAB, false, false},   {WM_CHAR, '\t', false, false},     {WM_KEYDOWN, VK_ESCAPE, false, false},
        {WM_CHAR, 27, false, false},          {WM_KEYDOWN, VK_RETURN, false, true}, {WM_CHAR, '\r', false, true},
        {WM_KEYDOWN, 'A', true, true},        {WM_CHAR, 'a', true, true},        {WM_KEYDOWN, VK_DELETE, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(code(memo, c.message, c.key) != 0, c.memoWants) << c.message << " " << c.key;
        EXPECT_EQ(code(wantsReturn, c.message, c.key) != 0, c.wantsReturnWants) << c.message << " " << c.key;
    }
    // Without a message the edit still asks for every key (as callers expect).
    EXPECT_TRUE(SendMessageA(memo, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS);
}

// Bringing an MDI child up repaints the parts its siblings covered.
TEST_F(WindowFaultsTest, ARaisedChildRepaintsWhatWasCovered) {
    HWND top = Top(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, "Frame");
    HWND lower = CreateWindowExA(0, "Marker", "", WS_CHILD | WS_CLIPSIBLINGS | WS_VISIBLE, 10, 10, 100, 80, top,
                                 nullptr, nullptr, nullptr);
    HWND upper = CreateWindowExA(0, "TestWindow", "", WS_CHILD | WS_CLIPSIBLINGS | WS_VISIBLE, 40, 30, 100, 80, top,
                                 nullptr, nullptr, nullptr);
    SetWindowPos(upper, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    platform::PumpPendingMessages();
    RECT r;
    GetWindowRect(upper, &r);
    POINT covered{r.left + 20, r.top + 20};
    ASSERT_NE(PixelAt(top, covered), Rgb(kMarker));
    SetWindowPos(lower, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    platform::PumpPendingMessages();
    EXPECT_EQ(PixelAt(top, covered), Rgb(kMarker)) << "the raised child was not repainted";
}

// A child reaching past its parent's client area shows only inside it: the
// parent's scroll bars are drawn whole over the child's rectangle, and a
// click there is the parent's (an MDI client with a child dragged partly out).
TEST_F(WindowFaultsTest, ChildrenStayOffTheParentsScrollBars) {
    HWND top = Top(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, "Frame");
    HWND host = CreateWindowExA(WS_EX_CLIENTEDGE, "TestWindow", "",
                                WS_CHILD | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE, 10, 10, 200, 150, top,
                                nullptr, nullptr, nullptr);
    HWND child = CreateWindowExA(0, "Marker", "", WS_CHILD | WS_CLIPSIBLINGS | WS_VISIBLE, 100, 60, 300, 300, host,
                                 nullptr, nullptr, nullptr);
    ASSERT_TRUE(host && child);
    platform::PumpPendingMessages();
    RECT frame, client;
    GetWindowRect(host, &frame);
    GetClientRect(host, &client);
    POINT origin{0, 0};
    ClientToScreen(host, &origin);
    const LONG barX = origin.x + client.right + GetSystemMetrics(SM_CXVSCROLL) / 2;
    const LONG barY = origin.y + client.bottom + GetSystemMetrics(SM_CYHSCROLL) / 2;
    ASSERT_LT(barX, frame.right);
    // Inside the client area the child shows.
    ASSERT_EQ(PixelAt(top, POINT{origin.x + client.right - 4, origin.y + 80}), Rgb(kMarker));
    // On the bars, under the child's rectangle: the bars, as where no child is.
    EXPECT_EQ(PixelAt(top, POINT{barX, origin.y + 90}), PixelAt(top, POINT{barX, origin.y + 40}));
    EXPECT_NE(PixelAt(top, POINT{barX, origin.y + 90}), Rgb(kMarker));
    EXPECT_EQ(PixelAt(top, POINT{origin.x + 150, barY}), PixelAt(top, POINT{origin.x + 60, barY}));
    EXPECT_NE(PixelAt(top, POINT{origin.x + 150, barY}), Rgb(kMarker));
    EXPECT_EQ(WindowFromPoint(POINT{barX, origin.y + 90}), host);
    EXPECT_EQ(WindowFromPoint(POINT{origin.x + client.right - 4, origin.y + 80}), child);
}

// Captions show minimize and maximize buttons beside the close button when
// the window has either box style (the one it lacks does nothing); a click
// on them minimizes, maximizes and restores.
TEST_F(WindowFaultsTest, CaptionButtonsMinimizeMaximizeAndRestore) {
    // The hit codes along the caption's middle row, right to left, once each.
    auto buttons = [](HWND w) {
        RECT r;
        GetWindowRect(w, &r);
        const LONG y = r.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
        std::vector<LRESULT> codes;
        for (LONG x = r.right - 1; x > r.left; --x) {
            LRESULT hit = SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(x, y));
            if (hit != HTCAPTION && hit != HTBORDER && hit != HTRIGHT && hit != HTTOPRIGHT && hit != HTTOPLEFT && hit != HTLEFT &&
                hit != HTSYSMENU &&
                (codes.empty() || codes.back() != hit))
                codes.push_back(hit);
        }
        return codes;
    };
    HWND full = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, "Full");
    EXPECT_EQ(buttons(full), (std::vector<LRESULT>{HTCLOSE, HTMAXBUTTON, HTMINBUTTON}));
    HWND plain = Top(WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, "Plain");
    EXPECT_EQ(buttons(plain), (std::vector<LRESULT>{HTCLOSE}));
    HWND tool = CreateWindowExA(WS_EX_TOOLWINDOW, "TestWindow", "Tool", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200,
                                120, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(buttons(tool), (std::vector<LRESULT>{HTCLOSE}));

    // Clicks, through real button events on the display.
    auto centreOfHit = [&](HWND w, LRESULT code) {
        RECT r;
        GetWindowRect(w, &r);
        const LONG y = r.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
        LONG first = -1, last = -1;
        for (LONG x = r.left; x < r.right; ++x)
            if (SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == code) {
                if (first < 0) first = x;
                last = x;
            }
        return POINT{(first + last) / 2, y};
    };
    auto click = [&](HWND w, LRESULT code) {
        POINT at = centreOfHit(w, code);
        Mouse(w, Kind::ButtonDown, at);
        Mouse(w, Kind::ButtonUp, at);
        platform::PumpPendingMessages();
    };
    click(full, HTMAXBUTTON);
    EXPECT_TRUE(IsZoomed(full));
    click(full, HTMAXBUTTON);  // now the restore button
    EXPECT_FALSE(IsZoomed(full));
    click(full, HTMINBUTTON);
    EXPECT_TRUE(IsIconic(full));
    ShowWindow(full, SW_RESTORE);

    HWND minOnly = Top(WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE, "Min");
    EXPECT_EQ(buttons(minOnly), (std::vector<LRESULT>{HTCLOSE, HTMAXBUTTON, HTMINBUTTON}));
    click(minOnly, HTMAXBUTTON);
    EXPECT_FALSE(IsZoomed(minOnly)) << "a greyed maximize button maximized";
    DestroyWindow(tool);
}

// A focused scroll bar control and a focused empty list view show a focus
// cue, and lose it with the focus.
TEST_F(WindowFaultsTest, FocusedScrollBarsAndEmptyListsShowACue) {
    InitCommonControls();
    HWND top = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, "Cues");
    HWND other = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 200, 10, 60, 20, top, nullptr, nullptr, nullptr);
    HWND bar = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | SBS_HORZ, 10, 10, 160, 17, top,
                               nullptr, nullptr, nullptr);
    HWND list = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 10, 40, 160, 80,
                                top, nullptr, nullptr, nullptr);
    ASSERT_TRUE(other && bar && list);
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = 100;
    column.pszText = const_cast<char*>("Name");
    SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    SetScrollRange(bar, SB_CTL, 0, 10, TRUE);
    auto image = [&](HWND w) {
        platform::PumpPendingMessages();
        RECT r, frame;
        GetWindowRect(w, &r);
        GetWindowRect(top, &frame);
        std::vector<uint32_t> pixels, out;
        int width = 0, height = 0;
        if (!platform::GetWindowImage(top, pixels, width, height)) return out;
        for (LONG y = r.top - frame.top; y < r.bottom - frame.top; ++y)
            for (LONG x = r.left - frame.left; x < r.right - frame.left; ++x)
                out.push_back(pixels[static_cast<size_t>(y * width + x)]);
        return out;
    };
    SetFocus(other);
    const std::vector<uint32_t> barPlain = image(bar), listPlain = image(list);
    SetFocus(bar);
    EXPECT_NE(image(bar), barPlain) << "a focused scroll bar shows no cue";
    SetFocus(list);
    EXPECT_NE(image(list), listPlain) << "a focused empty list view shows no cue";
    EXPECT_EQ(image(bar), barPlain) << "the scroll bar kept its cue";
    SetFocus(other);
    EXPECT_EQ(image(list), listPlain) << "the list view kept its cue";
}

// TrackMouseEvent: the window is told once when the mouse leaves its
// client area; a query names it while the watch runs; cancel ends it.
std::map<HWND, int>& LeaveCounts() {
    static std::map<HWND, int> counts;
    return counts;
}

LRESULT CALLBACK LeaveCounterProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_MOUSELEAVE) ++LeaveCounts()[w];
    return DefWindowProcA(w, m, wp, lp);
}

TEST_F(WindowFaultsTest, MouseLeaveIsToldOnceToTheWindowThatAsked) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = LeaveCounterProc;
    wc.lpszClassName = "LeaveCounter";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND top = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, "Leave");
    HWND a = CreateWindowExA(0, "LeaveCounter", "", WS_CHILD | WS_VISIBLE, 10, 10, 60, 40, top, nullptr, nullptr, nullptr);
    HWND b = CreateWindowExA(0, "LeaveCounter", "", WS_CHILD | WS_VISIBLE, 100, 10, 60, 40, top, nullptr, nullptr, nullptr);
    platform::PumpPendingMessages();
    // WM_MOUSELEAVE seen by each window since the last look.
    auto leaves = [](HWND w) {
        platform::PumpPendingMessages();
        int n = LeaveCounts()[w];
        LeaveCounts()[w] = 0;
        return n;
    };
    auto move = [&](POINT at) {
        Mouse(top, Kind::MouseMove, at);
        platform::PumpPendingMessages();
    };
    move(CentreOf(a));
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, a, 0};
    ASSERT_TRUE(TrackMouseEvent(&track));
    TRACKMOUSEEVENT query{sizeof(TRACKMOUSEEVENT), TME_QUERY, nullptr, 0};
    ASSERT_TRUE(TrackMouseEvent(&query));
    EXPECT_EQ(query.hwndTrack, a);
    EXPECT_EQ(query.dwFlags, static_cast<DWORD>(TME_LEAVE));
    POINT inside = CentreOf(a);
    inside.x += 5;
    move(inside);
    EXPECT_EQ(leaves(a), 0) << "told while still inside";
    move(CentreOf(b));
    move(CentreOf(a));
    move(CentreOf(b));
    EXPECT_EQ(leaves(a), 1);
    EXPECT_EQ(leaves(b), 0);

    ASSERT_TRUE(TrackMouseEvent(&track));  // the mouse is already elsewhere: told at once
    EXPECT_EQ(leaves(a), 1);
    move(CentreOf(a));
    ASSERT_TRUE(TrackMouseEvent(&track));
    TRACKMOUSEEVENT cancel{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_CANCEL, a, 0};
    ASSERT_TRUE(TrackMouseEvent(&cancel));
    move(CentreOf(b));
    EXPECT_EQ(leaves(a), 0) << "told after cancelling";
    TRACKMOUSEEVENT bad{0, TME_LEAVE, a, 0};
    EXPECT_FALSE(TrackMouseEvent(&bad));

    // Leaving the program's windows altogether, as the desktop reports it.
    move(CentreOf(a));
    ASSERT_TRUE(TrackMouseEvent(&track));
    Mouse(top, Kind::MouseLeft, POINT{0, 0});
    EXPECT_EQ(leaves(a), 1) << "not told when the pointer left the program";
    SetCapture(b);
    move(CentreOf(b));
    TRACKMOUSEEVENT trackB{sizeof(TRACKMOUSEEVENT), TME_LEAVE, b, 0};
    ASSERT_TRUE(TrackMouseEvent(&trackB));
    Mouse(top, Kind::MouseLeft, POINT{0, 0});
    EXPECT_EQ(leaves(b), 0) << "told while the window holds the capture";
    ReleaseCapture();
}

// A checked box shows a check mark (down then up), not a filled square;
// its focus cue hugs the text rather than the whole control.
TEST_F(WindowFaultsTest, CheckedBoxesShowACheckMark) {
    HWND top = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, "Checks");
    HWND box = CreateWindowExA(0, "BUTTON", "Check", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 10, 10, 200, 17, top,
                               nullptr, nullptr, nullptr);
    SendMessageA(box, BM_SETCHECK, BST_CHECKED, 0);
    SetFocus(box);
    platform::PumpPendingMessages();
    RECT r;
    GetWindowRect(box, &r);
    const LONG left = r.left, top13 = r.top + (17 - 13) / 2;
    auto at = [&](LONG dx, LONG dy) { return PixelAt(top, POINT{left + dx, top13 + dy}); };
    const uint32_t ink = Rgb(GetSysColor(COLOR_WINDOWTEXT)), field = Rgb(GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(at(3, 5), ink);   // the mark's left end
    EXPECT_EQ(at(5, 9), ink);   // its lowest point
    EXPECT_EQ(at(9, 3), ink);   // its right end, high up
    EXPECT_EQ(at(4, 4), field) << "a filled square, not a check mark";
    EXPECT_EQ(at(8, 9), field);
    // The right part of the control, far past the text, has no focus dots.
    int dots = 0;
    const uint32_t face = Rgb(GetSysColor(COLOR_BTNFACE));
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.right - 60; x < r.right; ++x) dots += PixelAt(top, POINT{x, y}) != face;
    EXPECT_EQ(dots, 0) << "the focus cue spans the whole control";
}

// The selected tab stands two pixels above the others and opens into the
// pane: no pane edge runs under it.
TEST_F(WindowFaultsTest, TheSelectedTabIsRaisedAndOpen) {
    InitCommonControls();
    HWND top = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, "Tabs");
    HWND tabs = CreateWindowExA(0, WC_TABCONTROLA, "", WS_CHILD | WS_VISIBLE, 10, 10, 300, 100, top, nullptr, nullptr,
                                nullptr);
    for (const char* name : {"General", "Layout", "Data"}) {
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<char*>(name);
        SendMessageA(tabs, TCM_INSERTITEMA, 99, reinterpret_cast<LPARAM>(&item));
    }
    SendMessageA(tabs, TCM_SETCURSEL, 1, 0);
    platform::PumpPendingMessages();
    RECT chosen, other;
    SendMessageA(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&chosen));
    SendMessageA(tabs, TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&other));
    POINT origin{0, 0};
    ClientToScreen(tabs, &origin);
    auto at = [&](LONG x, LONG y) { return PixelAt(top, POINT{origin.x + x, origin.y + y}); };
    const uint32_t face = Rgb(GetSysColor(COLOR_BTNFACE));
    const LONG chosenX = (chosen.left + chosen.right) / 2, otherX = (other.left + other.right) / 2;
    EXPECT_NE(at(chosenX, chosen.top - 2), face) << "the selected tab is not raised";
    EXPECT_EQ(at(otherX, chosen.top - 2), face);
    int edgeUnderChosen = 0, edgeUnderOther = 0;
    for (LONG y = chosen.bottom - 1; y <= chosen.bottom + 2; ++y) {
        edgeUnderChosen += at(chosenX, y) != face;
        edgeUnderOther += at(otherX, y) != face;
    }
    EXPECT_EQ(edgeUnderChosen, 0) << "the pane's edge runs under the selected tab";
    EXPECT_GT(edgeUnderOther, 0);
}

// The up arrow points up in the upper half, the down arrow down.
TEST_F(WindowFaultsTest, UpDownArrowsPointTheirWay) {
    InitCommonControls();
    HWND top = Top();
    HWND spin = CreateWindowExA(0, UPDOWN_CLASSA, "", WS_CHILD | WS_VISIBLE, 20, 20, 16, 40, top, nullptr, nullptr,
                                nullptr);
    ASSERT_NE(spin, nullptr);
    platform::PumpPendingMessages();
    RECT r;
    GetWindowRect(spin, &r);
    auto blackIn = [&](long y) {
        int n = 0;
        for (long x = r.left; x < r.right; ++x) n += PixelAt(top, POINT{static_cast<LONG>(x), static_cast<LONG>(y)}) == 0;
        return n;
    };
    long upMiddle = r.top + 10, downMiddle = r.top + 30;
    EXPECT_LT(blackIn(upMiddle - 1), blackIn(upMiddle + 1)) << "the up arrow points down";
    EXPECT_GT(blackIn(downMiddle - 1), blackIn(downMiddle + 1)) << "the down arrow points up";
}

// The desktop's rectangle is the screen's: dialogs pulled back within it
// (the stop dialog's stored place) once landed left of and above the
// screen, as against an empty desktop.
TEST_F(WindowFaultsTest, TheDesktopWindowHasTheScreensRectangle) {
    RECT desktop{};
    ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &desktop));
    EXPECT_EQ(desktop.left, 0);
    EXPECT_EQ(desktop.top, 0);
    EXPECT_EQ(desktop.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(desktop.bottom, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_GT(desktop.right, 0);
    EXPECT_GT(desktop.bottom, 0);
    EXPECT_FALSE(GetWindowRect(GetDesktopWindow(), nullptr));
}

// A dialog its frame owns stays in front of the frame for the mouse when
// the frame is activated again: a click on the dialog's button finds the
// button, not the frame beneath (a macro's Stop button did nothing).
TEST_F(WindowFaultsTest, AnOwnedDialogKeepsTheMouseWhenItsOwnerIsActivated) {
    HWND frame = CreateWindowExA(0, "STATIC", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    HWND dialog = CreateWindowExA(0, "STATIC", "Dialog", WS_POPUP | WS_CAPTION | WS_VISIBLE, 50, 50, 200, 120, frame,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    HWND button = CreateWindowExA(0, "BUTTON", "Stop", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 60, 50, 80, 24, dialog,
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(IDCANCEL)), nullptr, nullptr);
    ASSERT_NE(button, nullptr);
    RECT r{};
    ASSERT_TRUE(GetWindowRect(button, &r));
    const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    EXPECT_EQ(WindowFromPoint(centre), button);
    EnableWindow(frame, FALSE);
    SetActiveWindow(frame);
    EXPECT_EQ(WindowFromPoint(centre), button);
    EnableWindow(frame, TRUE);
    DestroyWindow(frame);
    EXPECT_FALSE(IsWindow(dialog)) << "an owned window goes with its owner";
}

}  // namespace
