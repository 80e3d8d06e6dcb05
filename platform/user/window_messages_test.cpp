// Message sequences of creation, destruction, activation, focus and sizing,
// and the window tree and window data.
#include <cstring>
#include <iterator>

#include "user_test_support.h"

namespace {
using MessageSeq = std::vector<UINT>;

// Pins the exact order of messages for a visible top-level window, a visible child and a hidden
// window. Only the visible top-level one is activated and focused on the way, between the two
// position messages.
TEST_F(WindowTest, CreationSequences) {
    HWND top = Top();
    ASSERT_NE(top, nullptr);
    MessageSeq topSeq = {WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SHOWWINDOW, WM_WINDOWPOSCHANGING,
                  WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE};
    EXPECT_EQ(Messages(top), topSeq);
    EXPECT_EQ(GetActiveWindow(), top);
    EXPECT_EQ(GetFocus(), top);
    // Emptied so that the indexes into the log below count from the child's creation.
    Log().clear();
    HWND child = Child(top, 7);
    MessageSeq childSeq = {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW, WM_WINDOWPOSCHANGING,
                    WM_WINDOWPOSCHANGED};
    EXPECT_EQ(Messages(child), childSeq);
    EXPECT_EQ(Messages(top), MessageSeq{WM_PARENTNOTIFY});
    // Entries 0 to 4 are the child's WM_NCCREATE to WM_MOVE, so entry 5 is the parent's notice;
    // its low word names the event.
    EXPECT_EQ(LOWORD(Log()[5].wParam), WM_CREATE);
    // A hidden top-level window gets its first WM_SIZE/WM_MOVE when shown.
    Log().clear();
    HWND hidden = Top(WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(Messages(hidden), (MessageSeq{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE}));
    EXPECT_FALSE(IsWindowVisible(hidden));
}

// Answers -1 to WM_CREATE, which makes CreateWindowExA give up. The call to LoggingProc is there
// for the log; its result is dropped.
LRESULT CALLBACK RefuseCreate(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    LoggingProc(w, m, wp, lp);
    if (m == WM_CREATE) return -1;
    return DefWindowProcA(w, m, wp, lp);
}

TEST_F(WindowTest, FailedCreationDestroysTheWindow) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = RefuseCreate;
    wc.lpszClassName = "Refuse";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "Refuse", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(w, nullptr);
    // Read without a window, since the failed creation returned no handle to filter by.
    MessageSeq seq = Messages();
    // Makes the index size() - 2 valid.
    ASSERT_GE(seq.size(), 3u);
    EXPECT_EQ(seq[seq.size() - 2], static_cast<UINT>(WM_DESTROY));
    EXPECT_EQ(seq.back(), static_cast<UINT>(WM_NCDESTROY));
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
    // A WS_CHILD window cannot be made without a parent.
    EXPECT_EQ(CreateWindowExA(0, "TestWindow", "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

// WM_DESTROY runs from the parent down, WM_NCDESTROY from the children up. Here a1 sits under a,
// so the first pass is top, a, a1, b and the second a1, a, b, top.
TEST_F(WindowTest, DestructionOrderParentFirstThenChildrenFirst) {
    HWND top = Top();
    HWND a = Child(top, 1), b = Child(top, 2);
    HWND a1 = Child(a, 11);
    Log().clear();
    ASSERT_TRUE(DestroyWindow(top));
    std::vector<std::pair<HWND, UINT>> got;
    for (const Logged& l : Log())
        if (l.message == WM_DESTROY || l.message == WM_NCDESTROY) got.push_back({l.window, l.message});
    std::vector<std::pair<HWND, UINT>> want = {{top, WM_DESTROY},   {a, WM_DESTROY},    {a1, WM_DESTROY},
                                               {b, WM_DESTROY},     {a1, WM_NCDESTROY}, {a, WM_NCDESTROY},
                                               {b, WM_NCDESTROY},   {top, WM_NCDESTROY}};
    EXPECT_EQ(got, want);
    for (HWND h : {top, a, b, a1}) EXPECT_FALSE(IsWindow(h));
    // Neither the active window nor the focus may still name a destroyed window.
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
}

// Both windows are visible, so the later one, second, starts out active. Moving the focus inside
// it sends focus messages alone; activating first sends the activation messages to both windows
// before the focus moves.
TEST_F(WindowTest, ActivationAndFocusSequences) {
    HWND first = Top(), second = Top();
    HWND edit = Child(second, 3);
    EXPECT_EQ(GetActiveWindow(), second);
    Log().clear();
    SetFocus(edit);
    std::vector<std::pair<HWND, UINT>> focusSeq = {{second, WM_KILLFOCUS}, {edit, WM_SETFOCUS}};
    EXPECT_EQ(Pairs(), focusSeq);
    Log().clear();
    SetActiveWindow(first);
    std::vector<std::pair<HWND, UINT>> got = Pairs();
    std::vector<std::pair<HWND, UINT>> want = {{second, WM_NCACTIVATE}, {second, WM_ACTIVATE}, {first, WM_NCACTIVATE},
                                               {first, WM_ACTIVATE},    {edit, WM_KILLFOCUS},  {first, WM_SETFOCUS}};
    EXPECT_EQ(got, want);
    // Entry 1 is second's WM_ACTIVATE: the low word says it loses activation and lParam names the
    // window that gains it.
    EXPECT_EQ(LOWORD(Log()[1].wParam), WA_INACTIVE);
    EXPECT_EQ(reinterpret_cast<HWND>(Log()[1].lParam), first);
    // Activation also brings the window to the front of the z-order.
    EXPECT_EQ(GetTopWindow(nullptr), first);
    // Disabling the focus window takes the focus away.
    SetFocus(Child(first, 4));
    HWND focus = GetFocus();
    EnableWindow(focus, FALSE);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_FALSE(IsWindowEnabled(focus));
}

// The child has no border, so its client size equals its window size and the 60 by 70 asked for
// comes back in WM_SIZE. WM_MOVE gives the client corner in the parent's client coordinates.
TEST_F(WindowTest, SizingSendsChangingChangedSizeMove) {
    HWND top = Top();
    HWND child = Child(top, 1, 5, 5, 40, 40);
    Log().clear();
    MoveWindow(child, 10, 12, 60, 70, TRUE);
    EXPECT_EQ(Messages(child), (MessageSeq{WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE}));
    EXPECT_EQ(Log()[3].lParam, MAKELPARAM(60, 70));
    EXPECT_EQ(Log()[4].lParam, MAKELPARAM(10, 12));
    Log().clear();
    // With the size kept, neither WM_NCCALCSIZE nor WM_SIZE is sent.
    SetWindowPos(child, nullptr, 30, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(Messages(child), (MessageSeq{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE}));
    RECT r;
    GetWindowRect(child, &r);
    POINT origin{0, 0};
    ClientToScreen(top, &origin);
    // The child's position counts from the parent's client corner, so 30 has to be added to that
    // corner on the screen.
    EXPECT_EQ(r.left, origin.x + 30);
    EXPECT_EQ(r.right - r.left, 60);
    // The frame takes its share of a top-level window: caption and borders.
    RECT client;
    GetClientRect(top, &client);
    // The sizing frame takes 4 pixels on either side of the 300 by 200 window; the height also
    // loses the caption.
    EXPECT_EQ(client.right, 300 - 2 * 4);
    EXPECT_EQ(client.bottom, 200 - 2 * 4 - GetSystemMetrics(SM_CYCAPTION));
    RECT adjusted = client;
    // Undoes the step above: from the client size it must arrive back at 300 by 200.
    AdjustWindowRect(&adjusted, WS_OVERLAPPEDWINDOW, FALSE);
    EXPECT_EQ(adjusted.right - adjusted.left, 300);
    EXPECT_EQ(adjusted.bottom - adjusted.top, 200);
    Log().clear();
    ShowWindow(child, SW_HIDE);
    EXPECT_EQ(Messages(child), (MessageSeq{WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}));
    EXPECT_FALSE(IsWindowVisible(child));
}

// HWND_TOPMOST and HWND_NOTOPMOST set and clear a top-level window's
// topmost mark; without a z-order change, or on a child, it stays as it is.
TEST_F(WindowTest, TheTopmostMarkFollowsSetWindowPos) {
    HWND top = Top();
    HWND child = Child(top, 1);
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    // The steps build on each other. The mark set in step 0 survives HWND_TOP and the SWP_NOZORDER
    // call, step 3 clears it, and step 4 must not set it again.
    const struct {
        HWND* window;
        HWND after;
        UINT flags;
        bool topmost;
    } steps[] = {
        {&top, HWND_TOPMOST, keep, true},
        {&top, HWND_TOP, keep, true},
        {&top, HWND_NOTOPMOST, keep | SWP_NOZORDER, true},
        {&top, HWND_NOTOPMOST, keep, false},
        {&top, HWND_TOPMOST, keep | SWP_NOZORDER, false},
        {&child, HWND_TOPMOST, keep, false},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SetWindowPos(*steps[i].window, steps[i].after, 0, 0, 0, 0, steps[i].flags);
        EXPECT_EQ((GetWindowLongA(*steps[i].window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, steps[i].topmost) << "step " << i;
    }
}

TEST_F(WindowTest, TreeQueriesAndLookup) {
    HWND top = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, "Main");
    HWND a = Child(top, 10), b = Child(top, 20);
    // Names the child a as its owner, but the ownership goes to a's top-level window, as GetParent
    // shows below.
    HWND popup = CreateWindowExA(0, "TestWindow", "Pop", WS_POPUP, 0, 0, 10, 10, a, nullptr, nullptr, nullptr);
    EXPECT_EQ(GetDlgItem(top, 20), b);
    EXPECT_EQ(GetDlgCtrlID(a), 10);
    EXPECT_EQ(GetParent(a), top);
    EXPECT_EQ(GetParent(popup), top);  // a popup's parent is its owner, the top-level window
    EXPECT_EQ(GetParent(top), nullptr);
    EXPECT_EQ(GetWindow(top, GW_CHILD), a);  // creation order is z-order for children
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    EXPECT_TRUE(IsChild(top, b));
    EXPECT_FALSE(IsChild(top, popup));
    EXPECT_EQ(FindWindowA("TestWindow", "Main"), top);
    // Class names compare without regard to case, and a window that was not shown is found as
    // well.
    EXPECT_EQ(FindWindowA("testwindow", "Pop"), popup);
    std::vector<HWND> seen;
    // A lambda without captures converts to the callback type, so the result vector travels
    // through the LPARAM.
    EnumChildWindows(top, [](HWND h, LPARAM p) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return TRUE;
    }, reinterpret_cast<LPARAM>(&seen));
    // The popup is missing because it is owned by top and not its child.
    EXPECT_EQ(seen, (std::vector<HWND>{a, b}));
    char name[32];
    GetClassNameA(a, name, sizeof name);
    EXPECT_STREQ(name, "TestWindow");
    POINT p{5, 5};
    MapWindowPoints(b, top, &p, 1);
    EXPECT_EQ(p.x, 5);
    // Destroying the owner destroys what it owns.
    DestroyWindow(top);
    EXPECT_FALSE(IsWindow(popup));
}

// Finds the procedure it replaced in a window property, so it works for several windows without a
// global. Adding 42 shows that the call passed through both procedures.
LRESULT CALLBACK Subclass(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    auto old = reinterpret_cast<WNDPROC>(GetPropA(w, "OldProc"));
    if (m == WM_USER + 5) return 42 + CallWindowProcA(old, w, m, wp, lp);
    return CallWindowProcA(old, w, m, wp, lp);
}

LRESULT CALLBACK Base(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_USER + 5) return 100;
    return DefWindowProcA(w, m, wp, lp);
}

TEST_F(WindowTest, SubclassingSuperclassingWordsAndProperties) {
    WNDCLASSA base{};
    base.lpfnWndProc = Base;
    // Together with the 4 bytes the superclass adds this makes 18: a 32-bit value at offset 14
    // fills bytes 14 to 17 exactly, while one at 15 would run past the end.
    base.cbWndExtra = 14;
    base.lpszClassName = "Base";
    RegisterClassA(&base);
    // A superclass copies the base class and keeps its procedure to call.
    WNDCLASSA super;
    ASSERT_TRUE(GetClassInfoA(nullptr, "Base", &super));
    EXPECT_EQ(super.cbWndExtra, 14);
    // Name and extra bytes change while the window procedure stays Base, which is why the message
    // below still answers 100.
    super.lpszClassName = "Super";
    super.cbWndExtra += 4;
    ASSERT_NE(RegisterClassA(&super), 0);
    EXPECT_EQ(RegisterClassA(&super), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
    HWND w = CreateWindowExA(0, "Super", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(SendMessageA(w, WM_USER + 5, 0, 0), 100);
    LONG_PTR old = SetWindowLongA(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(Subclass));
    EXPECT_EQ(reinterpret_cast<WNDPROC>(old), Base);
    // Must be in place before the next message, because Subclass looks it up for whatever arrives.
    SetPropA(w, "OldProc", reinterpret_cast<HANDLE>(old));
    // 100 from Base plus 42 from Subclass.
    EXPECT_EQ(SendMessageA(w, WM_USER + 5, 0, 0), 142);
    // Extra words hold 32-bit memory handles; the last word fits exactly.
    EXPECT_EQ(SetWindowLongA(w, 14, 0x12345678), 0);
    EXPECT_EQ(GetWindowLongA(w, 14), 0x12345678);
    // The low half of 0x12345678, read at the same offset.
    EXPECT_EQ(GetWindowWord(w, 14), 0x5678);
    EXPECT_EQ(GetWindowLongA(w, 15), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    SetWindowLongPtrA(w, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&old));
    EXPECT_EQ(GetWindowLongPtrA(w, GWL_USERDATA), reinterpret_cast<LONG_PTR>(&old));
    // Properties by string and by integer atom.
    ATOM atom = GlobalAddAtomA("TestProperty");
    // String atoms start at 0xC000; lower values are integer atoms that stand for themselves, as
    // "#300" does below.
    EXPECT_GE(atom, 0xC000);
    EXPECT_EQ(GlobalFindAtomA("testproperty"), atom);
    SetPropA(w, MAKEINTATOM(atom), reinterpret_cast<HANDLE>(7));
    EXPECT_EQ(GetPropA(w, "TestProperty"), reinterpret_cast<HANDLE>(7));
    EXPECT_EQ(RemovePropA(w, MAKEINTATOM(atom)), reinterpret_cast<HANDLE>(7));
    EXPECT_EQ(GetPropA(w, "TestProperty"), nullptr);
    char buffer[32];
    // The length leaves out the terminating null.
    EXPECT_EQ(GlobalGetAtomNameA(atom, buffer, sizeof buffer), 12u);
    EXPECT_STREQ(buffer, "TestProperty");
    EXPECT_EQ(FindAtomA("#300"), 300);
    // Window text through its messages.
    SetWindowTextA(w, "Caption text");
    EXPECT_EQ(GetWindowTextLengthA(w), 12);
    char text[6];
    // Six bytes hold five characters and the null, so the text is cut and 5 is returned.
    EXPECT_EQ(GetWindowTextA(w, text, sizeof text), 5);
    EXPECT_STREQ(text, "Capti");
    UINT registered = RegisterWindowMessageA("VellomarTestMessage");
    EXPECT_GE(registered, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageA("vellomartestmessage"), registered);
    // A class cannot be unregistered while a window of it exists; once w is destroyed the same
    // call succeeds.
    EXPECT_FALSE(UnregisterClassA("Super", nullptr));
    DestroyWindow(w);
    EXPECT_TRUE(UnregisterClassA("Super", nullptr));
}
}  // namespace
