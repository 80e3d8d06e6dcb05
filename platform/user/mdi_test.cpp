// Multiple-document windows: the client, its children, the frame's menus.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/win_mdi.h"
#include "platform/win_sysmenu.h"
#include "user_test_support.h"

namespace {

// Drives a real frame, MDI client and children through window messages and checks the message
// order, the active child, the menus and the captions. The fixture builds a frame with a File and
// a Window menu, puts an MDICLIENT inside it and then empties the log, so a test starts from
// silence. FrameProc and DocProc append tracked messages to the shared Log() and hand them to the
// MDI default procedures, which do the work being tested. Tests make children with Doc, act
// through the client or the frame, and compare Sequence, Activations, Active and WindowList with
// what they expect.
constexpr UINT kFirstChild = 0xFF00;
// The client's control id. It lies below kFirstChild, so it cannot collide with the ids of the
// children, which count up from there.
constexpr int kClientId = 0xE900;
// FrameProc needs the client for DefFrameProcA but cannot reach the fixture, so the handle is kept
// here as well. It is still null while the frame itself is being created.
HWND gClient = nullptr;

// The messages the sequences below are made of.
bool Tracked(UINT m) {
    // The tests compare whole sequences exactly, so a message added here has to be added to the
    // expectations wherever it is sent. Painting, mouse and command messages stay out of the log.
    switch (m) {
    case WM_NCCREATE: case WM_CREATE: case WM_SHOWWINDOW: case WM_SIZE: case WM_MDIACTIVATE: case WM_NCACTIVATE:
    case WM_SETFOCUS: case WM_KILLFOCUS: case WM_CHILDACTIVATE: case WM_CLOSE: case WM_DESTROY: case WM_NCDESTROY:
    case WM_SYSCOMMAND:
        return true;
    default: return false;
    }
}

LRESULT CALLBACK FrameProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // Logged before the default procedure runs, so the messages it sends in turn stand after the
    // one that caused them.
    if (Tracked(m)) Log().push_back(Logged{w, m, wp, lp});
    // The frame's default procedure takes the client as well: it sizes the client on WM_SIZE and
    // turns window-list commands into activations.
    return DefFrameProcA(w, gClient, m, wp, lp);
}

LRESULT CALLBACK DocProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // Same order as in FrameProc: a restore command shows up as WM_SYSCOMMAND followed by the
    // WM_SIZE it leads to.
    if (Tracked(m)) Log().push_back(Logged{w, m, wp, lp});
    // An MDI child has to end here and not in DefWindowProcA, which knows nothing of the client's
    // active and maximized child.
    return DefMDIChildProcA(w, m, wp, lp);
}

// Looks the item up by position, because a pop-up entry on a bar has no command id to ask for.
// Text beyond 63 characters is cut.
std::string MenuText(HMENU menu, int position) {
    char text[64] = {};
    GetMenuStringA(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
    return text;
}

// For the frame this is the merged caption, such as "Frame - [Doc B]" while a child is maximized.
// Up to 127 characters fit.
std::string Title(HWND w) {
    char text[128] = {};
    GetWindowTextA(w, text, sizeof text);
    return text;
}

// One frame with its client for each test. The member client and the global gClient name the same
// window while a test runs; code that replaced one would have to replace the other.
class MdiTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        WNDCLASSA wc{};
        wc.lpfnWndProc = FrameProc;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = "MdiTestFrame";
        ASSERT_NE(RegisterClassA(&wc), 0);
        // The structure is used again with another procedure and name, so both classes share the
        // remaining settings.
        wc.lpfnWndProc = DocProc;
        wc.lpszClassName = "MdiTestDoc";
        ASSERT_NE(RegisterClassA(&wc), 0);
        bar = CreateMenu();
        HMENU file = CreatePopupMenu();
        AppendMenuA(file, MF_STRING, 100, "&New");
        // The ids 200 and 201 lie below kFirstChild, which is how WindowList tells these commands
        // from the entries of the children.
        windowMenu = CreatePopupMenu();
        AppendMenuA(windowMenu, MF_STRING, 200, "&Cascade");
        AppendMenuA(windowMenu, MF_STRING, 201, "&Tile");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(windowMenu), "&Window");
        frame = CreateWindowExA(0, "MdiTestFrame", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                                bar, nullptr, nullptr);
        ASSERT_NE(frame, nullptr);
        // Tells the client which menu receives the list of children and which id the first child
        // gets; the later ones follow as kFirstChild + 1 and so on.
        CLIENTCREATESTRUCT ccs{windowMenu, kFirstChild};
        // Created with no size at all; the WM_SIZE sent below makes the frame stretch it.
        gClient = CreateWindowExA(WS_EX_CLIENTEDGE, MDICLIENT_CLASS_NAME, nullptr,
                                  WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, 0, 0, frame,
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(kClientId)), nullptr, &ccs);
        ASSERT_NE(gClient, nullptr);
        client = gClient;
        RECT r;
        GetClientRect(frame, &r);
        // The frame got its size before the client existed, so the message is repeated with the
        // current client area. Without it the client would stay empty, and the maximize and tile
        // tests would have no area to measure against.
        SendMessageA(frame, WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.right, r.bottom));
        // Gives the frame the focus, which is why the first child's creation is expected to send
        // the frame a WM_KILLFOCUS.
        SetActiveWindow(frame);
        platform::PumpPendingMessages();
        // Cleared only after the pending messages have run, or those of the set-up would turn up
        // in the first Sequence.
        Log().clear();
    }
    void TearDown() override {
        // Cleared first, so whatever FrameProc still handles during the base tear-down goes to
        // DefFrameProcA without a client, and the next test starts from null.
        gClient = nullptr;
        WindowTest::TearDown();
    }
    // Creates a child through the client, which makes it the active one. Position and size are
    // left to the client; passing WS_MAXIMIZE as the style opens it maximized.
    HWND Doc(const char* title, DWORD style = 0) {
        return CreateMDIWindowA("MdiTestDoc", title, style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, client, nullptr, 0);
    }
    // Asks the client and not the test's own records. The maximized flag is written through the
    // pointer when one is given; the result is null once no child is left.
    HWND Active(BOOL* maximized = nullptr) {
        return reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(maximized)));
    }
    // Modifiers have to travel as display events, because the message handed to
    // TranslateMDISysAccel names only the key and says nothing of Ctrl, Shift or Alt.
    void Key(int vk, bool down) {
        platform::display::Event e{};
        e.kind = down ? platform::display::Event::KeyDown : platform::display::Event::KeyUp;
        e.virtualKey = vk;
        Inject(e, frame);
    }
    std::vector<std::string> WindowList() {
        std::vector<std::string> out;
        for (int i = 0; i < GetMenuItemCount(windowMenu); ++i) {
            UINT id = GetMenuItemID(windowMenu, i);
            // Skips the menu's own commands and the separator, leaving one entry for each child.
            if (id < kFirstChild) continue;
            bool checked = GetMenuState(windowMenu, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED;
            // A trailing asterisk stands for the check mark of the active child: "&2 Doc B*" is
            // the second entry, checked.
            out.push_back(MenuText(windowMenu, i) + (checked ? "*" : ""));
        }
        return out;
    }
    // The tracked messages of the frame, the client and the named children, as
    // indexes: 0 the frame, 1 the client, 2.. the children.
    std::vector<std::pair<int, UINT>> Sequence(std::initializer_list<HWND> children) {
        std::vector<std::pair<int, UINT>> out;
        for (const Logged& l : Log()) {
            // A window that is neither the frame, the client nor a named child keeps -1 and is
            // dropped below, so a test can leave out children it does not care about.
            int who = l.window == frame ? 0 : l.window == client ? 1 : -1;
            int i = 2;
            for (HWND c : children) {
                // Children are numbered in the order of the call: with {a, b, c} a message to c is
                // recorded under 4.
                if (l.window == c) who = i;
                ++i;
            }
            if (who >= 0) out.push_back({who, l.message});
        }
        return out;
    }
    // The (old, new) pairs WM_MDIACTIVATE carried, in order.
    std::vector<std::pair<HWND, HWND>> Activations() {
        // A switch tells both the child that loses and the one that gains, with the same pair, so
        // it yields two equal entries. The first child ever activated yields one, with null as the
        // old window.
        std::vector<std::pair<HWND, HWND>> out;
        for (const Logged& l : Log())
            if (l.message == WM_MDIACTIVATE)
                out.push_back({reinterpret_cast<HWND>(l.wParam), reinterpret_cast<HWND>(l.lParam)});
        return out;
    }
    HWND frame = nullptr, client = nullptr;
    HMENU bar = nullptr, windowMenu = nullptr;
};

using Seq = std::vector<std::pair<int, UINT>>;
// Indexes as Sequence assigns them. A and B are the first and second child named in the call, so a
// third one is written as a bare 4.
constexpr int F = 0, C = 1, A = 2, B = 3;

// Compares the first activation, which has no child to take over from, with the second, where the
// older child has to be deactivated first.
TEST_F(MdiTest, CreationActivatesTheNewChildAndListsIt) {
    HWND a = Doc("Doc A");
    ASSERT_NE(a, nullptr);
    // The child is sized before it is shown, and activated before the focus leaves the frame for
    // it.
    EXPECT_EQ(Sequence({a}), (Seq{{A, WM_NCCREATE}, {A, WM_CREATE}, {A, WM_SIZE}, {A, WM_SHOWWINDOW},
                                  {A, WM_NCACTIVATE}, {A, WM_MDIACTIVATE}, {F, WM_KILLFOCUS}, {A, WM_SETFOCUS}}));
    EXPECT_EQ(Activations(), (std::vector<std::pair<HWND, HWND>>{{nullptr, a}}));
    Log().clear();
    HWND b = Doc("Doc B");
    // A hears of its deactivation before B is activated, and the focus moves only after both have
    // been told.
    EXPECT_EQ(Sequence({a, b}), (Seq{{B, WM_NCCREATE}, {B, WM_CREATE}, {B, WM_SIZE}, {B, WM_SHOWWINDOW},
                                     {A, WM_NCACTIVATE}, {A, WM_MDIACTIVATE}, {B, WM_NCACTIVATE},
                                     {B, WM_MDIACTIVATE}, {A, WM_KILLFOCUS}, {B, WM_SETFOCUS}}));
    EXPECT_EQ(Activations(), (std::vector<std::pair<HWND, HWND>>{{a, b}, {a, b}}));
    EXPECT_EQ(GetParent(b), client);
    // Ids count up in order of creation: 0xFF00 for the first child, 0xFF01 for the second.
    EXPECT_EQ(GetDlgCtrlID(a), static_cast<int>(kFirstChild));
    EXPECT_EQ(GetDlgCtrlID(b), static_cast<int>(kFirstChild + 1));
    EXPECT_TRUE(GetWindowLongA(b, GWL_EXSTYLE) & WS_EX_MDICHILD);
    EXPECT_EQ(Active(), b);
    EXPECT_EQ(GetFocus(), b);
    // GW_CHILD gives the top of the z-order, where the active child has to be.
    EXPECT_EQ(GetWindow(client, GW_CHILD), b);
    EXPECT_EQ(WindowList(), (std::vector<std::string>{"&1 Doc A", "&2 Doc B*"}));
    EXPECT_EQ(GetMenuItemCount(windowMenu), 5);  // two commands, a separator, two children
    // Renaming a child that is not active must update its entry without moving the check mark.
    SetWindowTextA(a, "Renamed");
    EXPECT_EQ(WindowList(), (std::vector<std::string>{"&1 Renamed", "&2 Doc B*"}));
}

TEST_F(MdiTest, ActivationGoesBetweenChildren) {
    HWND a = Doc("Doc A"), b = Doc("Doc B");
    Log().clear();
    SendMessageA(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(a), 0);
    EXPECT_EQ(Sequence({a, b}), (Seq{{B, WM_NCACTIVATE}, {B, WM_MDIACTIVATE}, {A, WM_NCACTIVATE},
                                     {A, WM_MDIACTIVATE}, {B, WM_KILLFOCUS}, {A, WM_SETFOCUS}}));
    EXPECT_EQ(Activations(), (std::vector<std::pair<HWND, HWND>>{{b, a}, {b, a}}));
    // The first message logged is B's WM_NCACTIVATE; FALSE means that its caption is to be drawn
    // inactive.
    EXPECT_EQ(Log()[0].wParam, static_cast<WPARAM>(FALSE));
    EXPECT_EQ(Active(), a);
    EXPECT_EQ(GetWindow(client, GW_CHILD), a);
    // The check mark moves but the numbers do not: the list keeps the order of creation although
    // the z-order has changed.
    EXPECT_EQ(WindowList(), (std::vector<std::string>{"&1 Doc A*", "&2 Doc B"}));
    Log().clear();
    SendMessageA(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(a), 0);  // already active: nothing
    EXPECT_EQ(Sequence({a, b}), Seq{});
    // A window-list command from the frame's menu activates that child.
    SendMessageA(frame, WM_COMMAND, kFirstChild + 1, 0);
    EXPECT_EQ(Active(), b);
    // A click in a child activates it.
    SendMessageA(a, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(frame), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
    EXPECT_EQ(Active(), a);
}

TEST_F(MdiTest, NextAndPreviousFollowTheZOrder) {
    HWND a = Doc("Doc A"), b = Doc("Doc B"), c = Doc("Doc C");
    struct Case {
        WPARAM from;
        // Zero asks for the next child, anything else for the previous one. A zero in from means
        // starting at the active child.
        LPARAM previous;
        HWND* expected;
    };
    HWND* pa = &a;
    HWND* pb = &b;
    HWND* pc = &c;
    // z-order starts C, B, A.
    const Case cases[] = {
        {0, 0, pb},  // C goes to the bottom: B, A, C
        {0, 0, pa},  // A, C, B
        {0, 1, pb},  // the bottom one comes up: B, A, C
        {0, 1, pc},
        {0, 0, pb},
    };
    // The cases share one set of windows, so each starts from the z-order the last one left. After
    // the third it is B, A, C; the fourth brings C up, giving C, B, A, and the last sends C down
    // again so that B is active.
    for (const Case& k : cases) {
        SendMessageA(client, WM_MDINEXT, k.from, k.previous);
        EXPECT_EQ(Active(), *k.expected) << Title(Active());
    }
}

TEST_F(MdiTest, MaximizedChildMergesIntoTheFrame) {
    HWND a = Doc("Doc A"), b = Doc("Doc B");
    // Counts the frame's own items before anything is merged; the later bar counts are measured
    // against it.
    int barItems = GetMenuItemCount(bar);
    Log().clear();
    SendMessageA(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(b), 0);
    // B is already the active child, so maximizing it brings a size message and no activation.
    EXPECT_EQ(Sequence({a, b}), (Seq{{B, WM_SIZE}}));
    EXPECT_EQ(Log().back().wParam, static_cast<WPARAM>(SIZE_MAXIMIZED));
    BOOL maximized = FALSE;
    EXPECT_EQ(Active(&maximized), b);
    EXPECT_TRUE(maximized);
    EXPECT_TRUE(IsZoomed(b));
    RECT area, inside;
    GetClientRect(client, &area);
    GetClientRect(b, &inside);
    // The child's client area equals the whole area of the MDI client, so its borders and caption
    // lie outside what can be seen. The origin check below pins the position as well.
    EXPECT_EQ(inside.right, area.right);
    EXPECT_EQ(inside.bottom, area.bottom);
    POINT origin{0, 0};
    MapWindowPoints(b, client, &origin, 1);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    // The child's system menu at position 0, its buttons at the right, its title in the caption.
    ASSERT_EQ(GetMenuItemCount(bar), barItems + 4);
    HMENU system = GetSubMenu(bar, 0);
    ASSERT_NE(system, nullptr);
    // GetMenuState returns -1 for a command that is not in the menu, so this shows that the pop-up
    // is a system menu holding Close.
    EXPECT_NE(GetMenuState(system, SC_CLOSE, MF_BYCOMMAND), static_cast<UINT>(-1));
    // The system menu in front moves the frame's own items up by one. With two of them the buttons
    // therefore stand at positions 3, 4 and 5.
    EXPECT_EQ(GetMenuItemID(bar, barItems + 1), static_cast<UINT>(SC_MINIMIZE));
    EXPECT_EQ(GetMenuItemID(bar, barItems + 2), static_cast<UINT>(SC_RESTORE));
    EXPECT_EQ(GetMenuItemID(bar, barItems + 3), static_cast<UINT>(SC_CLOSE));
    EXPECT_EQ(Title(frame), "Frame - [Doc B]");
    // Setting the frame's text changes only its own part; the child's title in brackets is put
    // back after it.
    SetWindowTextA(frame, "Other");
    EXPECT_EQ(Title(frame), "Other - [Doc B]");
    SetWindowTextA(b, "Doc B2");
    EXPECT_EQ(Title(frame), "Other - [Doc B2]");

    // Activating another child carries the maximised state over.
    Log().clear();
    SendMessageA(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(a), 0);
    // A is sized up before B is sized down, and both happen between B's deactivation and A's
    // activation.
    EXPECT_EQ(Sequence({a, b}), (Seq{{B, WM_NCACTIVATE}, {B, WM_MDIACTIVATE}, {A, WM_SIZE}, {B, WM_SIZE},
                                     {A, WM_NCACTIVATE}, {A, WM_MDIACTIVATE}, {B, WM_KILLFOCUS}, {A, WM_SETFOCUS}}));
    EXPECT_TRUE(IsZoomed(a));
    EXPECT_FALSE(IsZoomed(b));
    EXPECT_EQ(Title(frame), "Other - [Doc A]");
    // The merged items now belong to A; they are exchanged and not added a second time.
    EXPECT_EQ(GetMenuItemCount(bar), barItems + 4);

    // The merged restore button sends the command to the child.
    Log().clear();
    // The merged button's id is the system command itself. It arrives at the frame as WM_COMMAND
    // and must reach the active child as WM_SYSCOMMAND.
    SendMessageA(frame, WM_COMMAND, SC_RESTORE, 0);
    EXPECT_EQ(Sequence({a, b}), (Seq{{A, WM_SYSCOMMAND}, {A, WM_SIZE}}));
    EXPECT_EQ(Log().back().wParam, static_cast<WPARAM>(SIZE_RESTORED));
    EXPECT_FALSE(IsZoomed(a));
    EXPECT_EQ(GetMenuItemCount(bar), barItems);
    EXPECT_EQ(MenuText(bar, 0), "&File");
    EXPECT_EQ(Title(frame), "Other");
    EXPECT_EQ(Active(&maximized), a);
    EXPECT_FALSE(maximized);
}

// The merged system-menu item on the frame's bar shows the maximized
// child's own icon.
TEST_F(MdiTest, MaximizedChildsIconShowsOnTheBar) {
    HWND doc = Doc("Doc");
    SendMessageA(doc, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(LoadIconA(nullptr, IDI_EXCLAMATION)));
    SendMessageA(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(doc), 0);
    // The bar has to be painted before the window's image is read.
    platform::PumpPendingMessages();
    RECT item, frameRect;
    ASSERT_TRUE(GetMenuItemRect(frame, bar, 0, &item));
    GetWindowRect(frame, &frameRect);
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(platform::GetWindowImage(frame, pixels, width, height));
    int yellow = 0;
    // The item's rectangle is in screen coordinates while the image starts at the frame's corner,
    // so that corner is subtracted from both.
    for (LONG y = item.top; y < item.bottom; ++y)
        for (LONG x = item.left; x < item.right; ++x)
            yellow += pixels[static_cast<size_t>((y - frameRect.top) * width + (x - frameRect.left))] == 0xffff00;
    EXPECT_GT(yellow, 20) << "the bar's system-menu item does not show the child's icon";
}

TEST_F(MdiTest, MaximizedStateFollowsNewChildrenAndTheFrameSize) {
    HWND a = Doc("Doc A", WS_MAXIMIZE);
    EXPECT_TRUE(IsZoomed(a));
    EXPECT_EQ(Title(frame), "Frame - [Doc A]");
    // Created without WS_MAXIMIZE, yet it takes the maximized state over from the active child,
    // which is restored.
    HWND b = Doc("Doc B");
    BOOL maximized = FALSE;
    EXPECT_EQ(Active(&maximized), b);
    EXPECT_TRUE(maximized);
    EXPECT_TRUE(IsZoomed(b));
    EXPECT_FALSE(IsZoomed(a));
    EXPECT_EQ(Title(frame), "Frame - [Doc B]");
    // The new size has to pass from the frame to the client and from there to the maximized child.
    MoveWindow(frame, 0, 0, 700, 520, TRUE);
    RECT area, inside;
    GetClientRect(client, &area);
    GetClientRect(b, &inside);
    RECT frameArea, outer;
    GetClientRect(frame, &frameArea);
    GetWindowRect(client, &outer);
    // The client's outer rectangle is compared with the frame, since its sunken edge makes its
    // inner area smaller; the child is compared with that inner area.
    EXPECT_EQ(outer.right - outer.left, frameArea.right);  // the client fills the frame
    EXPECT_EQ(outer.bottom - outer.top, frameArea.bottom);
    EXPECT_EQ(inside.right, area.right);
    EXPECT_EQ(inside.bottom, area.bottom);
    // Ctrl+F6's system command also works through the merged menu's commands.
    SendMessageA(frame, WM_COMMAND, SC_NEXTWINDOW, 0);
    EXPECT_EQ(Active(&maximized), a);
    EXPECT_TRUE(maximized);
}

TEST_F(MdiTest, DestroyingTheActiveChildActivatesTheNext) {
    HWND a = Doc("Doc A"), b = Doc("Doc B"), c = Doc("Doc C");
    SendMessageA(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(b), 0);  // z-order B, C, A
    Log().clear();
    SendMessageA(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(b), 0);
    // C, written as 4, is activated and focused while B still exists; only then is B destroyed.
    EXPECT_EQ(Sequence({a, b, c}), (Seq{{B, WM_NCACTIVATE}, {B, WM_MDIACTIVATE}, {4, WM_NCACTIVATE},
                                        {4, WM_MDIACTIVATE}, {B, WM_KILLFOCUS}, {4, WM_SETFOCUS},
                                        {B, WM_DESTROY}, {B, WM_NCDESTROY}}));
    EXPECT_FALSE(IsWindow(b));
    EXPECT_EQ(Active(), c);
    EXPECT_EQ(GetDlgCtrlID(c), static_cast<int>(kFirstChild + 1));  // ids close up
    EXPECT_EQ(WindowList(), (std::vector<std::string>{"&1 Doc A", "&2 Doc C*"}));
    // A maximised child that closes leaves the next one maximised.
    SendMessageA(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(c), 0);
    // Counted with the merged items in place. It must not change when A takes over from the closed
    // child.
    int merged = GetMenuItemCount(bar);
    SendMessageA(c, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(c));
    BOOL maximized = FALSE;
    EXPECT_EQ(Active(&maximized), a);
    EXPECT_TRUE(maximized);
    EXPECT_EQ(GetMenuItemCount(bar), merged);
    EXPECT_EQ(Title(frame), "Frame - [Doc A]");
    DestroyWindow(a);  // directly, not through the client
    EXPECT_EQ(Active(), nullptr);
    EXPECT_EQ(GetMenuItemCount(bar), merged - 4);
    EXPECT_EQ(Title(frame), "Frame");
    // The separator goes with the last child, leaving Cascade and Tile.
    EXPECT_EQ(GetMenuItemCount(windowMenu), 2);
}

TEST_F(MdiTest, SysAcceleratorsCloseAndCycle) {
    HWND a = Doc("Doc A"), b = Doc("Doc B");
    struct Case {
        // Zero means no modifier. They are held as injected keys while the accelerator is
        // translated.
        int modifier, modifier2;
        WPARAM key;
        BOOL translated;
        int activeAfter;  // 0 a, 1 b, -1 none left
    } cases[] = {
        {0, 0, VK_F6, FALSE, 1},
        {VK_LCONTROL, 0, 'A', FALSE, 1},
        {VK_LCONTROL, 0, VK_F6, TRUE, 0},
        {VK_LCONTROL, VK_LSHIFT, VK_F6, TRUE, 1},
        {VK_LCONTROL, 0, VK_TAB, TRUE, 0},
        {VK_LCONTROL, VK_LMENU, VK_F4, FALSE, 0},
        {VK_LCONTROL, 0, VK_F4, TRUE, 1},
        {VK_LCONTROL, 0, VK_F4, TRUE, -1},
        {VK_LCONTROL, 0, VK_F6, FALSE, -1},
    };
    HWND docs[] = {a, b};
    // The rows build on each other. Ctrl+F6 goes from b to a, Ctrl+Shift+F6 back to b and Ctrl+Tab
    // to a; Ctrl+Alt+F4 is refused. The two Ctrl+F4 close a and then b, so the last Ctrl+F6 has no
    // child to move to and is not translated.
    for (const Case& k : cases) {
        if (k.modifier) Key(k.modifier, true);
        if (k.modifier2) Key(k.modifier2, true);
        MSG msg{Active(), WM_KEYDOWN, k.key, 1, 0, {}};
        EXPECT_EQ(TranslateMDISysAccel(client, &msg), k.translated) << k.key;
        EXPECT_EQ(Active(), k.activeAfter < 0 ? nullptr : docs[k.activeAfter]) << k.key;
        // Both modifiers are let go before the next row, which would otherwise see them as held.
        if (k.modifier2) Key(k.modifier2, false);
        if (k.modifier) Key(k.modifier, false);
    }
    EXPECT_FALSE(IsWindow(a));
    EXPECT_FALSE(IsWindow(b));
}

TEST_F(MdiTest, SetMenuMovesTheWindowList) {
    HWND a = Doc("Doc A");
    HMENU other = CreateMenu();
    HMENU otherWindows = CreatePopupMenu();
    AppendMenuA(other, MF_POPUP, reinterpret_cast<UINT_PTR>(otherWindows), "&Windows");
    EXPECT_EQ(reinterpret_cast<HMENU>(SendMessageA(client, WM_MDISETMENU, reinterpret_cast<WPARAM>(other),
                                                   reinterpret_cast<LPARAM>(otherWindows))),
              bar);
    EXPECT_EQ(GetMenu(frame), other);
    EXPECT_EQ(GetMenuItemCount(windowMenu), 2);  // the list left the old menu
    ASSERT_EQ(GetMenuItemCount(otherWindows), 1);  // no separator in an empty menu
    EXPECT_EQ(GetMenuItemID(otherWindows, 0), kFirstChild);
    EXPECT_EQ(MenuText(otherWindows, 0), "&1 Doc A");
    // A refresh reports the current frame menu and must not list the children twice.
    EXPECT_EQ(reinterpret_cast<HMENU>(SendMessageA(client, WM_MDIREFRESHMENU, 0, 0)), other);
    EXPECT_EQ(GetMenuItemCount(otherWindows), 1);
    // With a maximised child the merged items move to the new bar.
    SendMessageA(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(a), 0);
    // One item of its own and four merged ones.
    EXPECT_EQ(GetMenuItemCount(other), 5);
    // A null window menu is passed here. The bar ends with its own two items and the four merged
    // ones, six in all.
    SendMessageA(client, WM_MDISETMENU, reinterpret_cast<WPARAM>(bar), 0);
    EXPECT_EQ(GetMenuItemCount(other), 1);
    EXPECT_EQ(GetMenuItemCount(bar), 6);
    // The frame has to show bar before other is destroyed, so that it is not left with a dead menu
    // handle.
    SetMenu(frame, bar);
    DestroyMenu(other);
}

TEST_F(MdiTest, TileAndCascadeArrangeTheChildren) {
    HWND a = Doc("Doc A"), b = Doc("Doc B");
    RECT area;
    GetClientRect(client, &area);
    auto place = [&](HWND w) {
        RECT r;
        GetWindowRect(w, &r);
        // A RECT is read as two points, so both corners are turned from screen into client
        // coordinates.
        MapWindowPoints(nullptr, client, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    struct Case {
        UINT message;
        WPARAM how;
        RECT first, second;  // of B (the top of the z-order), then A
    };
    int w = area.right, h = area.bottom;
    int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CXFRAME);
    // A cascaded window takes two thirds of the area plus a fixed amount, but must still fit when
    // moved by one step. With w = 600 and step = 25 that is the smaller of 575 and 500, so 500.
    int cx = std::min(w - step, 2 * w / 3 + 100), cy = std::min(h - step, 2 * h / 3 + 60);
    // B is on top of the z-order and gets the first tile. In the cascade it gets the last place,
    // one step in, so that A's caption stays visible behind it.
    const Case cases[] = {
        {WM_MDITILE, MDITILE_VERTICAL, {0, 0, w / 2, h}, {w / 2, 0, w, h}},
        {WM_MDITILE, MDITILE_HORIZONTAL, {0, 0, w, h / 2}, {0, h / 2, w, h}},
        {WM_MDICASCADE, 0, {step, step, step + cx, step + cy}, {0, 0, cx, cy}},
    };
    for (const Case& k : cases) {
        EXPECT_TRUE(SendMessageA(client, k.message, k.how, 0));
        RECT rb = place(b), ra = place(a);
        // Compared as lists of numbers, since RECT has no equality of its own and a failure then
        // prints the four edges.
        EXPECT_EQ(std::vector<LONG>({rb.left, rb.top, rb.right, rb.bottom}),
                  std::vector<LONG>({k.first.left, k.first.top, k.first.right, k.first.bottom}))
            << k.message << " " << k.how;
        EXPECT_EQ(std::vector<LONG>({ra.left, ra.top, ra.right, ra.bottom}),
                  std::vector<LONG>({k.second.left, k.second.top, k.second.right, k.second.bottom}))
            << k.message << " " << k.how;
    }
    // Disabled children stay where they are when asked to.
    RECT before = place(a);
    EnableWindow(a, FALSE);
    SendMessageA(client, WM_MDITILE, MDITILE_SKIPDISABLED, 0);
    RECT after = place(a), rb = place(b);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.right, before.right);
    // With A left out, B is the only window to tile and takes the full width.
    EXPECT_EQ(rb.right - rb.left, w);
    // Minimised children line up along the bottom.
    ShowWindow(a, SW_MINIMIZE);
    ShowWindow(b, SW_MINIMIZE);
    SendMessageA(client, WM_MDIICONARRANGE, 0, 0);
    // Both icons rest on the client's bottom edge, and different left edges show that they do not
    // lie on top of each other.
    EXPECT_EQ(place(a).bottom, h);
    EXPECT_EQ(place(b).bottom, h);
    EXPECT_NE(place(a).left, place(b).left);
}

}  // namespace
