// Multiple-document extras: "More Windows...", the client's scroll bars,
// and the maximised child's controls on the frame's menu bar.
#include <string>

#include "menu_test_support.h"
#include "platform/win_dialogs.h"
#include "platform/win_mdi.h"

namespace {

// Drives a real frame, client and documents through queued input and sent messages, then checks
// menus, scroll bars and window state. The two window procedures record selected messages in one
// shared list before the default procedures act on them. SetUp builds the frame and its menus, but
// each test must call MakeClient before Doc, because the client's style differs between tests.
// Menu scripts and dialog answers have to be queued before the input that opens the menu or
// dialog.
constexpr UINT kMoreFirstChild = 0xFF00;
// Null until MakeClient has created the client; DefFrameProcA then treats the frame as an ordinary
// window.
HWND gMoreClient = nullptr;

struct MoreSeen {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

std::vector<MoreSeen>& Seens() {
    static std::vector<MoreSeen> seen;
    return seen;
}

LRESULT CALLBACK MoreFrameProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // Script messages end here, so they are neither recorded nor seen by DefFrameProcA.
    if (RunMenuScript(m, wp)) return 0;
    if (m == WM_INITMENUPOPUP || m == WM_COMMAND) Seens().push_back(MoreSeen{w, m, wp, lp});
    return DefFrameProcA(w, gMoreClient, m, wp, lp);
}

LRESULT CALLBACK MoreDocProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // Recorded before the default procedure runs, since SC_CLOSE can destroy the window during
    // that call.
    if (m == WM_SYSCOMMAND) Seens().push_back(MoreSeen{w, m, wp, lp});
    return DefMDIChildProcA(w, m, wp, lp);
}

class MdiMoreTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        WNDCLASSA wc{};
        wc.lpfnWndProc = MoreFrameProc;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = "MoreFrame";
        ASSERT_NE(RegisterClassA(&wc), 0);
        wc.lpfnWndProc = MoreDocProc;
        wc.lpszClassName = "MoreDoc";
        ASSERT_NE(RegisterClassA(&wc), 0);
        bar = CreateMenu();
        windowMenu = CreatePopupMenu();
        AppendMenuA(windowMenu, MF_STRING, 200, "&Cascade");
        HMENU file = CreatePopupMenu();
        AppendMenuA(file, MF_STRING, 100, "&New");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(windowMenu), "&Window");
        frame = CreateWindowExA(0, "MoreFrame", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr, bar,
                                nullptr, nullptr);
        ASSERT_NE(frame, nullptr);
        SetActiveWindow(frame);
        platform::ClearDialogAnswers();
    }
    void MakeClient(DWORD extraStyle = 0) {
        CLIENTCREATESTRUCT ccs{windowMenu, kMoreFirstChild};
        gMoreClient = client = CreateWindowExA(WS_EX_CLIENTEDGE, MDICLIENT_CLASS_NAME, nullptr,
                                           WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE | extraStyle, 0, 0, 0, 0, frame,
                                           reinterpret_cast<HMENU>(static_cast<intptr_t>(0xE900)), nullptr, &ccs);
        ASSERT_NE(client, nullptr);
        RECT r;
        GetClientRect(frame, &r);
        // The client is created with no size, and the frame's own first WM_SIZE came before there
        // was a client. This one makes DefFrameProcA stretch the client over the frame.
        SendMessageA(frame, WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.right, r.bottom));
        platform::PumpPendingMessages();
        // Drops what setup recorded, so a test sees only messages it caused.
        Seens().clear();
    }
    void TearDown() override {
        MenuScript().clear();
        platform::ClearDialogAnswers();
        // Cleared before the base class tears down, so later frame messages do not use an old
        // client handle.
        gMoreClient = nullptr;
        Seens().clear();
        WindowTest::TearDown();
    }
    // Needs MakeClient first. Coordinates are relative to the client, and omitted ones leave the
    // placement to it.
    HWND Doc(const std::string& title, int x = CW_USEDEFAULT, int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT,
             int cy = CW_USEDEFAULT) {
        return CreateMDIWindowA("MoreDoc", title.c_str(), 0, x, y, cx, cy, client, nullptr, 0);
    }
    HWND Active() { return reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0)); }
    // The window menu's entries after its own commands; a checked one ends in '*'.
    std::vector<std::string> WindowList() {
        std::vector<std::string> out;
        // Position 0 is Cascade, the menu's own command; a separator has no text and is skipped
        // below.
        for (int i = 1; i < GetMenuItemCount(windowMenu); ++i) {
            char text[64] = {};
            GetMenuStringA(windowMenu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            if (!*text) continue;
            bool checked = GetMenuState(windowMenu, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED;
            out.push_back(std::string(text) + (checked ? "*" : ""));
        }
        return out;
    }
    // Chooses the window menu's last item with the keyboard.
    void ChooseLastWindowItem() {
        // F10 puts the keyboard on File, the first bar item. Right moves to Window, Down opens it,
        // End goes to its last entry and Return chooses that.
        MenuScript().push_back([] {
            for (int vk : {VK_RIGHT, VK_DOWN, VK_END, VK_RETURN}) QueuePress(vk);
        });
        // F10 enters the menu bar on its release, so both the press and the release are queued and
        // pumped.
        for (bool down : {true, false}) {
            QueueKey(VK_F10, down, frame);
            platform::PumpPendingMessages();
        }
    }
    HWND frame = nullptr, client = nullptr;
    HMENU bar = nullptr, windowMenu = nullptr;
};

TEST_F(MdiMoreTest, MoreWindowsListsEveryChild) {
    MakeClient();
    std::vector<HWND> docs;
    for (int i = 1; i <= 11; ++i) docs.push_back(Doc("Doc " + std::to_string(i)));
    // Nine are listed; the active eleventh takes the ninth place.
    std::vector<std::string> expected;
    for (int i = 1; i <= 8; ++i) expected.push_back("&" + std::to_string(i) + " Doc " + std::to_string(i));
    expected.push_back("&9 Doc 11*");
    expected.push_back("More Windows...");
    EXPECT_EQ(WindowList(), expected);
    // Nine children use 0xFF00 to 0xFF08, so the extra item gets 0xFF09.
    EXPECT_EQ(GetMenuItemID(windowMenu, GetMenuItemCount(windowMenu) - 1), kMoreFirstChild + 9);

    // The dialog lists all eleven with the active one selected; choose the tenth.
    int listed = 0, selected = -1;
    // The step runs later, while the dialog is open, and writes to these locals by reference. A
    // selected of -1 would mean that it never ran, 0 that the wrong row was selected.
    platform::AnswerDialog(MDI_MORE_WINDOWS_DIALOG,
                           {platform::DialogStep::Run([&](HWND d) {
                                HWND list = GetDlgItem(d, MDI_IDC_LISTBOX);
                                listed = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
                                char text[32] = {};
                                SendMessageA(list, LB_GETTEXT, SendMessageA(list, LB_GETCURSEL, 0, 0),
                                             reinterpret_cast<LPARAM>(text));
                                selected = std::string(text) == "Doc 11";
                                // A start of -1 searches the whole list from the top.
                                LRESULT tenth = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                             reinterpret_cast<LPARAM>("Doc 10"));
                                SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(tenth), 0);
                            }),
                            platform::DialogStep::Press(IDOK)});
    ChooseLastWindowItem();
    EXPECT_EQ(platform::DialogsShown(), std::vector<std::string>{MDI_MORE_WINDOWS_DIALOG});
    EXPECT_EQ(listed, 11);
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(Active(), docs[9]);
    // Index 9 is Doc 10. Being active but beyond the ninth place, it takes over the ninth entry
    // and with it the ID 0xFF08.
    EXPECT_EQ(GetDlgCtrlID(docs[9]), static_cast<int>(kMoreFirstChild + 8));
    EXPECT_EQ(WindowList()[8], "&9 Doc 10*");
    EXPECT_EQ(WindowList().size(), 10u);

    // Cancel changes nothing; with nine children left the item goes.
    platform::AnswerDialog(MDI_MORE_WINDOWS_DIALOG, {platform::DialogStep::Press(IDCANCEL)});
    // Sent straight to the frame without opening the menu; the high word is zero, so DefFrameProcA
    // offers it to the client.
    SendMessageA(frame, WM_COMMAND, kMoreFirstChild + 9, 0);
    EXPECT_EQ(Active(), docs[9]);
    SendMessageA(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(docs[0]), 0);
    SendMessageA(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(docs[1]), 0);
    // Eleven less two leaves nine, which fit without the extra item.
    EXPECT_EQ(WindowList().size(), 9u);
    // Doc 10 held the ninth place, and two entries before it are gone, so it is now seventh.
    EXPECT_EQ(WindowList()[6], "&7 Doc 10*");
}

TEST_F(MdiMoreTest, ClientScrollBarsCoverChildrenOutside) {
    MakeClient(WS_HSCROLL | WS_VSCROLL);
    // Reads the bars now shown: the style bit is set only while a bar is visible, even though the
    // client was created asking for both.
    auto bars = [&] { return static_cast<DWORD>(GetWindowLongA(client, GWL_STYLE)) & (WS_HSCROLL | WS_VSCROLL); };
    HWND doc = Doc("Doc", 10, 10, 100, 80);
    // The child spans 10 to 110 across and 10 to 90 down, inside the client.
    EXPECT_EQ(bars(), 0u);
    RECT area;
    GetClientRect(client, &area);
    auto range = [&](int bar) {
        SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
        GetScrollInfo(client, bar, &info);
        return std::vector<int>{info.nMin, info.nMax, static_cast<int>(info.nPage), info.nPos};
    };
    // Left edge of the document in client coordinates, which is what scrolling changes.
    auto left = [&] {
        RECT r;
        GetWindowRect(doc, &r);
        MapWindowPoints(nullptr, client, reinterpret_cast<POINT*>(&r), 2);
        return r.left;
    };
    // Beyond the right edge: a horizontal bar over the whole extent.
    MoveWindow(doc, area.right + 50, 10, 100, 80, TRUE);
    EXPECT_EQ(bars(), static_cast<DWORD>(WS_HSCROLL));
    // The child ends at area.right + 150, so the last unit is area.right + 149. With a page of
    // area.right, the furthest position is 150.
    EXPECT_EQ(range(SB_HORZ), (std::vector<int>{0, area.right + 149, area.right, 0}));
    // Scrolling moves the child and keeps the range.
    struct Case {
        WPARAM request;
        int position;
    } cases[] = {
        {MAKEWPARAM(SB_THUMBPOSITION, 100), 100},
        {MAKEWPARAM(SB_LINEUP, 0), 84},
        {MAKEWPARAM(SB_BOTTOM, 0), 150},
        {MAKEWPARAM(SB_PAGEDOWN, 0), 150},
        {MAKEWPARAM(SB_TOP, 0), 0},
    };
    // The order matters, as each request starts from the position the last one left: 100, then one
    // line of 16 back to 84, then the end at 150. A page further is clamped to 150, and the top
    // returns to 0 for the checks that follow.
    for (const Case& c : cases) {
        SendMessageA(client, WM_HSCROLL, c.request, 0);
        EXPECT_EQ(range(SB_HORZ), (std::vector<int>{0, area.right + 149, area.right, c.position})) << c.request;
        EXPECT_EQ(left(), area.right + 50 - c.position) << c.request;
    }
    // Above the top: a vertical bar whose position is how far the view is down.
    MoveWindow(doc, 10, -40, 100, 80, TRUE);
    EXPECT_EQ(bars(), static_cast<DWORD>(WS_VSCROLL));
    RECT narrowed;
    GetClientRect(client, &narrowed);
    // The extent runs from -40 to the bottom edge, so its length is bottom + 40, its last unit
    // bottom + 39 and the view's position 40.
    EXPECT_EQ(range(SB_VERT), (std::vector<int>{0, narrowed.bottom + 39, narrowed.bottom, 40}));
    // Back inside, or maximised: no bars.
    MoveWindow(doc, 10, 10, 100, 80, TRUE);
    EXPECT_EQ(bars(), 0u);
    MoveWindow(doc, area.right + 50, 10, 100, 80, TRUE);
    // The child still lies past the right edge here; when one is maximized, only the client area
    // itself is measured.
    SendMessageA(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(doc), 0);
    EXPECT_EQ(bars(), 0u);
}

TEST_F(MdiMoreTest, MaximizedChildControlsOnTheBarWork) {
    MakeClient();
    HWND a = Doc("Doc A"), b = Doc("Doc B");
    SendMessageA(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(b), 0);
    platform::PumpPendingMessages();
    int count = GetMenuItemCount(bar);
    // File and Window plus four items added by maximizing. The checks below use position 0 as the
    // icon, 4 as restore and 5 as close.
    ASSERT_EQ(count, 6);
    RECT close;
    ASSERT_TRUE(GetMenuItemRect(frame, bar, static_cast<UINT>(count - 1), &close));
    RECT frameRect;
    GetWindowRect(frame, &frameRect);
    EXPECT_GT(close.left, (frameRect.left + frameRect.right) / 2);  // the buttons sit at the right end
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(platform::GetWindowImage(frame, pixels, width, height));
    POINT mid = CenterOf(close);
    // The item's rectangle is in screen coordinates while the image starts at the frame's corner,
    // so that corner is subtracted.
    uint32_t p = pixels[static_cast<size_t>((mid.y - frameRect.top) * width + mid.x - frameRect.left)];
    // Image pixels hold red in the high byte and a COLORREF holds it in the low one: 0x112233
    // becomes 0x332211 before the comparison.
    EXPECT_EQ(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF), GetSysColor(COLOR_BTNTEXT));  // the cross

    // Restore, then close, each by a click on its button.
    QueueClick(MenuItemCenter(frame, bar, static_cast<UINT>(count - 2)));
    platform::PumpPendingMessages();
    EXPECT_FALSE(IsZoomed(b));
    // Restoring takes the four added items away again.
    EXPECT_EQ(GetMenuItemCount(bar), 2);
    SendMessageA(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(b), 0);
    // The old count still applies, because maximizing again brings back the same six items.
    QueueClick(MenuItemCenter(frame, bar, static_cast<UINT>(count - 1)));
    platform::PumpPendingMessages();
    EXPECT_FALSE(IsWindow(b));
    // Closing the maximized child passes its maximized state to the one activated next.
    EXPECT_TRUE(IsZoomed(a));

    // The icon opens the child's system menu, marked as one; its Close goes
    // to the child as a system command.
    HMENU system = GetSubMenu(bar, 0);
    ASSERT_NE(system, nullptr);
    Seens().clear();
    // Must be in place before the button press, because an open menu runs its own message loop.
    // The release over the icon leaves the menu open, and a click on Close follows.
    MenuScript().push_back([&] {
        QueueMouse(platform::display::Event::ButtonUp, MenuItemCenter(frame, bar, 0));
        for (int i = 0; i < GetMenuItemCount(system); ++i)
            if (GetMenuItemID(system, i) == SC_CLOSE) QueueClick(MenuItemCenter(frame, system, static_cast<UINT>(i)));
    });
    QueueMouse(platform::display::Event::ButtonDown, MenuItemCenter(frame, bar, 0));
    platform::PumpPendingMessages();
    ASSERT_GE(Seens().size(), 2u);
    EXPECT_EQ(Seens()[0].message, static_cast<UINT>(WM_INITMENUPOPUP));
    EXPECT_EQ(Seens()[0].wParam, reinterpret_cast<WPARAM>(system));
    // The low word is the item's position, 0; a nonzero high word marks a system menu.
    EXPECT_EQ(Seens()[0].lParam, MAKELPARAM(0, TRUE));
    EXPECT_EQ(Seens()[1].window, a);
    EXPECT_EQ(Seens()[1].message, static_cast<UINT>(WM_SYSCOMMAND));
    EXPECT_EQ(Seens()[1].wParam, static_cast<WPARAM>(SC_CLOSE));
    // DefMDIChildProcA turned the command into WM_CLOSE and then into WM_MDIDESTROY to the client.
    EXPECT_FALSE(IsWindow(a));
    // No child is left to be maximized, so only File and Window remain.
    EXPECT_EQ(GetMenuItemCount(bar), 2);
}

}  // namespace
