// The window manager's calls into the hook chains, and the cursor clip
// applied to pointer input.
#include <string>
#include <vector>

#include "platform/win_cursor_clip.h"
#include "platform/win_dialogs.h"
#include "platform/win_hook_types.h"
#include "platform/win_menus.h"
#include "user_test_support.h"

namespace {

// Keeps a call after the hook has returned. The lParam is left out because what it points to
// belongs to the call; Cbt copies the title and fMouse from it while they can still be read.
struct CbtCall {
    int code;
    WPARAM wParam;
};

// What the hooks saw, and what they answer.
struct HookScript {
    std::vector<CbtCall> cbt;
    // Hook codes start at 0, so -1 matches none of them and the default script refuses nothing.
    int refuseCbtCode = -1;
    std::string createdTitle;
    // Starts as neither TRUE nor FALSE: an EXPECT_FALSE on it also fails when no activation was
    // heard.
    BOOL activatedByMouse = -1;
    std::vector<int> filterCodes;
    WPARAM dropKey = 0;
    std::vector<POINT> mousePoints;
    UINT dropMouse = 0;
    std::vector<WPARAM> keys;
};
// Global because a hook procedure receives no context pointer; the fixture resets it before a
// test.
HookScript script;

// Records the call first, so refused operations are in the list too, then answers 1 for the
// scripted code and 0 for the others.
LRESULT CALLBACK Cbt(int code, WPARAM wp, LPARAM lp) {
    script.cbt.push_back({code, wp});
    if (code == HCBT_CREATEWND) {
        const char* title = reinterpret_cast<CBT_CREATEWNDA*>(lp)->lpcs->lpszName;
        // A window may be created without a title, and a std::string must not be assigned from a
        // null pointer.
        script.createdTitle = title ? title : "";
    }
    if (code == HCBT_ACTIVATE) script.activatedByMouse = reinterpret_cast<CBTACTIVATESTRUCT*>(lp)->fMouse;
    return code == script.refuseCbtCode;
}

// Turns every posted WM_APP into WM_APP + 1 with a doubled wParam.
LRESULT CALLBACK Rewrite(int, WPARAM, LPARAM lp) {
    MSG* msg = reinterpret_cast<MSG*>(lp);
    if (msg->message == WM_APP) {
        msg->message = WM_APP + 1;
        msg->wParam *= 2;
    }
    return 0;
}

// Notes the code even for messages it lets through, which shows that the modal loop asked at all.
// A nonzero answer makes the loop skip the message.
LRESULT CALLBACK Filter(int code, WPARAM, LPARAM lp) {
    script.filterCodes.push_back(code);
    const MSG* msg = reinterpret_cast<const MSG*>(lp);
    return msg->message == WM_KEYDOWN && msg->wParam == script.dropKey;
}

// Hears releases as well as presses, so one full keystroke adds two entries to keys.
LRESULT CALLBACK Keyboard(int, WPARAM wp, LPARAM) {
    script.keys.push_back(wp);
    return wp == script.dropKey;
}

// Here wParam is the mouse message, such as WM_RBUTTONDOWN, and the point is the one the window
// manager hands to hooks.
LRESULT CALLBACK Mouse(int, WPARAM wp, LPARAM lp) {
    script.mousePoints.push_back(reinterpret_cast<MOUSEHOOKSTRUCT*>(lp)->pt);
    return wp == script.dropMouse;
}

// Owns the hooks a test installs and the cursor clip, both of which would otherwise outlast the
// test.
class HookWiringTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        script = HookScript{};
    }
    void TearDown() override {
        // Unhook before the base class tears down, so that its clean-up neither calls the
        // procedures nor gets refused by them.
        for (HHOOK h : hooks) UnhookWindowsHookEx(h);
        ClipCursor(nullptr);
        WindowTest::TearDown();
    }
    void Hook(int type, HOOKPROC proc) {
        // A null module with the current thread's id makes a thread hook whose procedure lives in
        // this program. A failed ASSERT_NE leaves Hook, not the test that called it.
        HHOOK h = SetWindowsHookExA(type, proc, nullptr, GetCurrentThreadId());
        ASSERT_NE(h, nullptr);
        hooks.push_back(h);
    }
    std::vector<HHOOK> hooks;
};

std::vector<int> WiredHookCodes() {
    std::vector<int> out;
    for (const CbtCall& c : script.cbt) out.push_back(c.code);
    return out;
}

// The hook goes in before the first window so that its creation is heard. SetFocus on a child of
// an inactive window asks about the child first, then activates the parent, which brings the last
// two calls before the destruction.
TEST_F(HookWiringTest, CbtHookHearsCreateActivateFocusDestroyInOrder) {
    Hook(WH_CBT, Cbt);
    HWND top = Top(WS_OVERLAPPEDWINDOW, "Hooked");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(script.createdTitle, "Hooked");
    HWND child = Child(top, 1);
    SetFocus(child);
    DestroyWindow(top);
    struct Expected {
        int code;
        HWND window;
    } expected[] = {
        {HCBT_CREATEWND, top}, {HCBT_CREATEWND, child}, {HCBT_SETFOCUS, child},
        {HCBT_ACTIVATE, top},  {HCBT_SETFOCUS, top},  // the activated window takes the focus first
        {HCBT_DESTROYWND, top},
    };
    // Guards the indexing below. Calls after the expected ones are allowed and not compared.
    ASSERT_GE(script.cbt.size(), std::size(expected)) << ::testing::PrintToString(WiredHookCodes());
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(script.cbt[i].code, expected[i].code) << i;
        EXPECT_EQ(reinterpret_cast<HWND>(script.cbt[i].wParam), expected[i].window) << i;
    }
    // The activation came from SetFocus, not from a click.
    EXPECT_FALSE(script.activatedByMouse);
}

// The windows exist and other is active before the hook goes in, so each refusal below starts from
// a known state.
TEST_F(HookWiringTest, NonzeroCbtAnswerRefusesTheOperation) {
    HWND top = Top();
    HWND child = Child(top, 1);
    HWND other = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, "Other");
    SetActiveWindow(other);
    Hook(WH_CBT, Cbt);

    // A refused creation returns null and leaves no window that a search could find.
    script.refuseCbtCode = HCBT_CREATEWND;
    EXPECT_EQ(Top(WS_OVERLAPPEDWINDOW, "Refused"), nullptr);
    EXPECT_EQ(FindWindowA("TestWindow", "Refused"), nullptr);

    script.refuseCbtCode = HCBT_ACTIVATE;
    EXPECT_EQ(SetActiveWindow(top), nullptr);
    EXPECT_EQ(GetActiveWindow(), other);

    script.refuseCbtCode = HCBT_SETFOCUS;
    HWND focusBefore = GetFocus();
    // Emptied so that a message to the child can only come from the refused SetFocus.
    Log().clear();
    EXPECT_EQ(SetFocus(child), nullptr);
    EXPECT_EQ(GetFocus(), focusBefore);
    EXPECT_TRUE(Messages(child).empty());

    script.refuseCbtCode = HCBT_DESTROYWND;
    EXPECT_FALSE(DestroyWindow(other));
    EXPECT_TRUE(IsWindow(other));

    // With nothing refused the same SetFocus succeeds and activates top, so the failures above
    // were the hook's doing.
    script.refuseCbtCode = -1;
    SetFocus(child);
    EXPECT_EQ(GetFocus(), child);
    EXPECT_EQ(GetActiveWindow(), top);
}

TEST_F(HookWiringTest, GetMessageHookRewritesTheMessageHandedOut) {
    HWND top = Top();
    Hook(WH_GETMESSAGE, Rewrite);
    MSG msg;
    PostMessageA(top, WM_APP, 21, 0);
    // The range is matched against the message as posted: the caller asks for WM_APP alone and
    // still receives WM_APP + 1, with 21 doubled to 42.
    ASSERT_TRUE(PeekMessageA(&msg, top, WM_APP, WM_APP, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP + 1));
    EXPECT_EQ(msg.wParam, 42u);

    PostMessageA(top, WM_APP, 5, 0);
    ASSERT_TRUE(PeekMessageA(&msg, top, WM_APP, WM_APP, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP));  // only messages taken out pass the hook
    ASSERT_TRUE(GetMessageA(&msg, top, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP + 1));
    // 5 was doubled once, to 10, so the earlier peek left the queued message as it was.
    EXPECT_EQ(msg.wParam, 10u);
}

// A dialog that posts Escape then Enter to itself and ends with the command.
INT_PTR CALLBACK KeysProc(HWND d, UINT m, WPARAM wp, LPARAM) {
    if (m == WM_INITDIALOG) {
        HWND ok = GetDlgItem(d, IDOK);
        SetFocus(ok);
        // Posted, not sent: both keys wait until the modal loop reads them, which is where the
        // filter hook is asked. Escape comes first and decides the result unless it is skipped.
        PostMessageA(ok, WM_KEYDOWN, VK_ESCAPE, 1);
        PostMessageA(ok, WM_KEYDOWN, VK_RETURN, 1);
        // FALSE tells the dialog manager to leave the focus where this procedure put it.
        return FALSE;
    }
    if (m == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
        EndDialog(d, LOWORD(wp));
        return TRUE;
    }
    return FALSE;
}

// Builds a small dialog in memory. OK is the default button, so Enter ends the dialog with IDOK
// and Escape with IDCANCEL.
platform::DialogTemplate OkCancel() {
    platform::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_VISIBLE;
    t.cx = 120, t.cy = 40;
    t.caption = "Keys";
    for (auto [id, text, style] : {std::tuple{IDOK, "OK", BS_DEFPUSHBUTTON}, std::tuple{IDCANCEL, "Cancel", BS_PUSHBUTTON}}) {
        platform::DialogControl c;
        c.className = platform::TemplateRef::Name("BUTTON");
        c.text = platform::TemplateRef::Name(text);
        c.id = id;
        c.style = static_cast<DWORD>(style) | WS_VISIBLE | WS_TABSTOP;
        c.x = static_cast<short>(id == IDOK ? 5 : 60), c.y = 10, c.cx = 50, c.cy = 14;
        t.controls.push_back(c);
    }
    return t;
}

TEST_F(HookWiringTest, MsgFilterHookSkipsMessagesInTheModalDialogLoop) {
    struct Case {
        bool hooked;
        INT_PTR result;
    } cases[] = {{false, IDCANCEL}, {true, IDOK}};
    // The unhooked case has to run first, since a hook stays installed until TearDown.
    for (const Case& c : cases) {
        if (c.hooked) Hook(WH_MSGFILTER, Filter);
        script.dropKey = VK_ESCAPE;
        script.filterCodes.clear();
        EXPECT_EQ(platform::RunDialogFromTemplate(OkCancel(), nullptr, nullptr, KeysProc, 0, ""), c.result) << c.hooked;
        if (c.hooked) {
            ASSERT_FALSE(script.filterCodes.empty());
            for (int code : script.filterCodes) EXPECT_EQ(code, MSGF_DIALOGBOX);
        }
    }
}

// Unhooked, Escape ends the menu and the result is 0. Hooked, Escape is skipped, Down selects the
// first item and Enter returns its id, 1.
TEST_F(HookWiringTest, MsgFilterHookSkipsMessagesInTheMenuLoop) {
    HWND owner = Top();
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 1, "&Open");
    AppendMenuA(menu, MF_STRING, 2, "&Save");
    struct Case {
        bool hooked;
        BOOL chosen;
    } cases[] = {{false, 0}, {true, 1}};  // Escape closes the menu unless the hook skips it
    for (const Case& c : cases) {
        if (c.hooked) Hook(WH_MSGFILTER, Filter);
        script.dropKey = VK_ESCAPE;
        script.filterCodes.clear();
        // The keys are queued beforehand because TrackPopupMenu does not return until its own loop
        // ends.
        for (WPARAM k : {VK_ESCAPE, VK_DOWN, VK_RETURN}) PostMessageA(owner, WM_KEYDOWN, k, 1);
        EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 50, 60, 0, owner, nullptr), c.chosen) << c.hooked;
        if (c.hooked) {
            ASSERT_FALSE(script.filterCodes.empty());
            for (int code : script.filterCodes) EXPECT_EQ(code, MSGF_MENU);
        }
        // In the unhooked run Down and Enter stay queued. Left there, they would choose item 1 in
        // the next run before its Escape was read.
        MSG rest;
        while (PeekMessageA(&rest, owner, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) {}  // what Escape left unread
    }
    DestroyMenu(menu);
}

TEST_F(HookWiringTest, KeyboardAndMouseHooksDropInput) {
    HWND top = Top();
    HWND child = Child(top, 1, 10, 10, 100, 80);
    SetActiveWindow(top);
    SetFocus(child);
    Hook(WH_KEYBOARD, Keyboard);
    Hook(WH_MOUSE, Mouse);
    using platform::display::Event;
    RECT frame, inner;
    GetWindowRect(top, &frame);
    GetWindowRect(child, &inner);
    // Injected events count from the window's corner, not the screen's. Twenty pixels in lies well
    // inside the 100 by 80 child.
    POINT inChild{inner.left - frame.left + 20, inner.top - frame.top + 20};  // relative to the frame

    struct Case {
        Event::Kind kind;
        int key;  // or the button
        UINT dropped;  // what the hooks refuse
        UINT expected;  // what reaches the child; 0 none
    } cases[] = {
        {Event::KeyDown, 'A', 0, WM_KEYDOWN},
        {Event::KeyDown, 'B', 'B', 0},
        {Event::ButtonDown, 1, 0, WM_LBUTTONDOWN},
        {Event::ButtonDown, 3, WM_RBUTTONDOWN, 0},
    };
    for (const Case& c : cases) {
        // Just the hook that matches the event's kind gets something to refuse.
        script.dropKey = c.kind == Event::KeyDown ? c.dropped : 0;
        script.dropMouse = c.kind == Event::ButtonDown ? c.dropped : 0;
        Event e;
        e.kind = c.kind;
        e.virtualKey = c.key;
        e.button = c.key;
        e.x = inChild.x, e.y = inChild.y;
        Log().clear();
        Inject(e, top);
        std::vector<UINT> got = Messages(child);
        bool arrived = c.expected && std::find(got.begin(), got.end(), c.expected) != got.end();
        EXPECT_EQ(arrived, c.expected != 0) << c.kind << " " << c.dropped;
        if (!c.expected) {
            EXPECT_TRUE(got.empty()) << ::testing::PrintToString(got);
        }
        // The release goes through with nothing dropped, so no key or button is still down when
        // the next case starts.
        Event release = e;
        release.kind = c.kind == Event::KeyDown ? Event::KeyUp : Event::ButtonUp;
        script.dropKey = script.dropMouse = 0;
        Inject(release, top);
    }
    // 'A' and 'B', down and up, make four; the dropped 'B' counts because the hook hears it before
    // refusing.
    EXPECT_EQ(script.keys.size(), 4u);  // both downs and both ups were offered
}

// The right and bottom edges of a clip rectangle lie outside it, so a move to 500,400 ends at
// 199,149. A coordinate already inside is kept: 150,10 becomes 150,100.
TEST_F(HookWiringTest, ClippedCursorStaysInsideOnMoves) {
    HWND top = Top();
    Hook(WH_MOUSE, Mouse);
    RECT clip{100, 100, 200, 150};
    ClipCursor(&clip);
    RECT frame;
    GetWindowRect(top, &frame);
    using platform::display::Event;
    struct Case {
        POINT screen, expected;
    } cases[] = {
        {{150, 120}, {150, 120}},
        {{20, 30}, {100, 100}},
        {{500, 400}, {199, 149}},
        {{150, 10}, {150, 100}},
    };
    for (const Case& c : cases) {
        Event move;
        move.kind = Event::MouseMove;
        move.x = c.screen.x - frame.left, move.y = c.screen.y - frame.top;
        script.mousePoints.clear();
        Inject(move, top);
        POINT at;
        GetCursorPos(&at);
        EXPECT_EQ(at.x, c.expected.x) << c.screen.x << "," << c.screen.y;
        EXPECT_EQ(at.y, c.expected.y) << c.screen.x << "," << c.screen.y;
        ASSERT_FALSE(script.mousePoints.empty());
        // The hook is given the clipped point too, not the raw one.
        EXPECT_EQ(script.mousePoints.back().x, c.expected.x);

        // Setting the position from the program is held to the same rectangle as pointer input.
        SetCursorPos(c.screen.x, c.screen.y);
        GetCursorPos(&at);
        EXPECT_EQ(at.x, c.expected.x);
        EXPECT_EQ(at.y, c.expected.y);
    }
}

}  // namespace
