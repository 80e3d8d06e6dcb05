// Menu bars that wrap onto several lines, and the delay before a cascade
// opens or closes under the mouse.
#include <string>

#include "menu_test_support.h"
#include "platform/win_sysmenu.h"

namespace {

// Drives real menu loops with scripted input and checks item rectangles, command ids and the
// number of open pop-ups. A test fills MenuScript first and then starts the loop, with F10 and a
// message pump or with TrackPopupMenu; Proc hands each idle call to the script. Time comes from
// the fixture's `now`, so hover delays pass only when a step advances it. The call that starts the
// loop returns once the menu has ended, and the results are compared after that.
std::vector<UINT>& Commands() {
    static std::vector<UINT> commands;
    return commands;
}

LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (RunMenuScript(m, wp)) return 0;
    if (m == WM_COMMAND) Commands().push_back(LOWORD(wp));
    return DefWindowProcA(w, m, wp, lp);
}

int OpenPopups() {
    int open = 0;
    EnumWindows(
        [](HWND w, LPARAM count) -> BOOL {
            // GetClassNameA cuts the name to 15 characters plus the terminator, so only a class
            // name of at most 15 can match.
            char cls[16] = {};
            GetClassNameA(w, cls, sizeof cls);
            *reinterpret_cast<int*>(count) += std::string(cls) == MENU_POPUP_CLASS_NAME && IsWindowVisible(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&open));
    return open;
}

class MenuWrapHoverTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = "WrapHover";
        ASSERT_NE(RegisterClassA(&wc), 0);
        Commands().clear();
        // The clock reads the member at each call, so changing `now` inside a step takes effect at
        // once.
        platform::SetMessageClock([this] { return now; });
    }
    void TearDown() override {
        // The script is a static shared by the tests; steps left over from one that ended early
        // hold pointers to this fixture.
        MenuScript().clear();
        WindowTest::TearDown();
    }
    HWND Window(HMENU bar, int width) {
        HWND w = CreateWindowExA(0, "WrapHover", "W", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, width, 300, nullptr,
                                 bar, nullptr, nullptr);
        SetActiveWindow(w);
        SetFocus(w);
        platform::PumpPendingMessages();
        return w;
    }
    uint64_t now = 5000;
};

// Nine items: positions 0 to 7 open pop-ups, and position 8, Help, is a plain command with id 900.
HMENU WideBar() {
    HMENU bar = CreateMenu();
    const char* names[] = {"&File", "&Edit", "&View", "&Insert", "F&ormat", "&Tools", "&Data", "&Window"};
    for (const char* name : names) {
        HMENU popup = CreatePopupMenu();
        AppendMenuA(popup, MF_STRING, 100, "&Item");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), name);
    }
    AppendMenuA(bar, MF_STRING | MF_RIGHTJUSTIFY, 900, "&Help");
    return bar;
}

TEST_F(MenuWrapHoverTest, ANarrowBarWrapsOntoMoreLines) {
    HMENU bar = WideBar();
    HWND w = Window(bar, 180);
    int lineHeight = GetSystemMetrics(SM_CYMENU);
    RECT frame, first;
    GetWindowRect(w, &frame);
    ASSERT_TRUE(GetMenuItemRect(w, bar, 0, &first));
    int lines = 1;
    RECT previous = first;
    for (UINT i = 1; i < static_cast<UINT>(GetMenuItemCount(bar)); ++i) {
        SCOPED_TRACE(i);
        RECT r;
        ASSERT_TRUE(GetMenuItemRect(w, bar, i, &r));
        EXPECT_EQ(r.bottom - r.top, lineHeight);
        EXPECT_LE(r.right, frame.right);
        EXPECT_GE(r.left, frame.left);
        // An equal top means the same line, where items may touch but not overlap.
        if (r.top == previous.top) {
            EXPECT_GE(r.left, previous.right);
        } else {
            EXPECT_EQ(r.top, previous.top + lineHeight);  // the next line, starting at the left
            EXPECT_EQ(r.left, first.left);
            ++lines;
        }
        previous = r;
    }
    EXPECT_GE(lines, 3);
    // The right-justified item ends the last line at the right.
    RECT help;
    GetMenuItemRect(w, bar, 8, &help);
    EXPECT_GE(help.right, frame.right - 8);

    // Widening the window puts every item on one line again.
    SetWindowPos(w, nullptr, 0, 0, 700, 300, SWP_NOMOVE | SWP_NOZORDER);
    DrawMenuBar(w);
    RECT last;
    GetMenuItemRect(w, bar, 8, &last);
    GetMenuItemRect(w, bar, 0, &first);
    EXPECT_EQ(last.top, first.top);
}

TEST_F(MenuWrapHoverTest, LeftAndRightWalkAcrossTheLines) {
    HMENU bar = WideBar();
    HWND w = Window(bar, 180);
    // F10 selects the first item; three Rights cross onto the second line and
    // four Lefts come back past the first item to Help, the last.
    std::vector<int> keys{VK_RIGHT, VK_RIGHT, VK_RIGHT, VK_LEFT, VK_LEFT, VK_LEFT, VK_LEFT};
    // The hot index goes 1, 2, 3, then 2, 1, 0 and wraps to 8, so Enter picks Help and its id 900.
    for (int vk : keys) MenuScript().push_back([vk] { QueuePress(vk); });
    MenuScript().push_back([] { QueuePress(VK_RETURN); });
    QueuePress(VK_F10);
    // The whole menu loop runs inside this call, which then also delivers the posted WM_COMMAND.
    platform::PumpPendingMessages();
    EXPECT_EQ(Commands(), std::vector<UINT>{900});

    // Down on the second line's item opens its menu below that item.
    RECT item{}, popup{}, first;
    GetMenuItemRect(w, bar, 0, &first);
    // Ends as the index of the first item on the second line, which is also the number of Rights
    // needed to get there from item 0.
    UINT second = 1;
    while (GetMenuItemRect(w, bar, second, &item) && item.top == first.top) ++second;
    for (UINT i = 0; i < second; ++i) MenuScript().push_back([] { QueuePress(VK_RIGHT); });
    MenuScript().push_back([] { QueuePress(VK_DOWN); });
    MenuScript().push_back([&] {
        // Both rectangles are taken while the menu is open, since the pop-up window is gone once
        // the pump returns.
        GetMenuItemRect(w, bar, second, &item);
        HWND shown = FindWindowA(MENU_POPUP_CLASS_NAME, nullptr);
        if (shown) GetWindowRect(shown, &popup);
        QueuePress(VK_ESCAPE);
        QueuePress(VK_ESCAPE);
    });
    QueuePress(VK_F10);
    platform::PumpPendingMessages();
    EXPECT_GT(item.top, first.top);
    EXPECT_EQ(popup.top, item.bottom);
    EXPECT_EQ(popup.left, item.left);
}

// Open, Recent > (One, Two), Exit in a pop-up at the window.
class HoverTest : public MenuWrapHoverTest {
protected:
    void SetUp() override {
        MenuWrapHoverTest::SetUp();
        // Built first because the parent entry needs its handle. Positions in `menu` are Open 0,
        // Recent 1 and Exit 2.
        recent = CreatePopupMenu();
        AppendMenuA(recent, MF_STRING, 31, "&One");
        AppendMenuA(recent, MF_STRING, 32, "&Two");
        menu = CreatePopupMenu();
        AppendMenuA(menu, MF_STRING, 10, "&Open");
        AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), "&Recent");
        AppendMenuA(menu, MF_STRING, 13, "E&xit");
        window = Window(nullptr, 300);
    }
    // Each step first notes how many pop-ups are open, then acts.
    void Step(std::function<void()> act) {
        MenuScript().push_back([this, act] {
            open.push_back(OpenPopups());
            act();
        });
    }
    void MoveTo(HMENU m, UINT item) {
        // The item's centre is worked out when the step runs, because a pop-up item has a
        // rectangle only while its pop-up is open.
        Step([this, m, item] { QueueMouse(platform::display::Event::MouseMove, MenuItemCenter(window, m, item)); });
    }
    void Wait(uint64_t ms) {
        // This queues no input. RunMenuScript goes straight on to the next step unless the new
        // time makes a message available, which the loop then handles first.
        Step([this, ms] { now += ms; });
    }
    UINT Run() {
        // An empty last step records the count left by the final action, so a script that runs to
        // its end notes one more count than it has actions.
        Step([] {});
        RECT r;
        GetWindowRect(window, &r);
        // TPM_RETURNCMD makes the call return the chosen id instead of posting WM_COMMAND; a
        // dismissed menu returns 0.
        return static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD, r.left + 20, r.top + 40, 0, window, nullptr));
    }
    HWND window = nullptr;
    HMENU menu = nullptr, recent = nullptr;
    std::vector<int> open;
};

TEST_F(HoverTest, ACascadeOpensAndClosesAfterTheMouseRests) {
    MoveTo(menu, 1);
    Wait(MENU_HOVER_DELAY_MS - 1);
    Wait(1);
    MoveTo(menu, 0);
    Wait(MENU_HOVER_DELAY_MS);
    Run();
    // The third count is still 1, one millisecond short of the delay; the next is 2. After the
    // move to Open it stays 2 until the full delay has passed.
    EXPECT_EQ(open, (std::vector<int>{1, 1, 1, 2, 2, 1}));
}

TEST_F(HoverTest, ReturningIntoTheCascadeKeepsItOpen) {
    MoveTo(menu, 1);
    Wait(MENU_HOVER_DELAY_MS);
    MoveTo(menu, 2);
    Step([this] { QueueMouse(platform::display::Event::MouseMove, MenuItemCenter(window, recent, 1)); });
    Wait(MENU_HOVER_DELAY_MS);
    Step([this] { QueueClick(MenuItemCenter(window, recent, 1)); });
    EXPECT_EQ(Run(), 32u);
    // Six counts for six actions: the click on Two ends the loop before Run's empty step gets its
    // turn.
    EXPECT_EQ(open, (std::vector<int>{1, 1, 2, 2, 2, 2}));
}

// The display reports the pointer again when a window appears under it
// without it moving: the keys' choice stays; a real move still selects.
TEST_F(HoverTest, APointerThatDidNotMoveLeavesTheKeysChoice) {
    const struct {
        bool movedAfterKeys;
        UINT chosen;
    } cases[] = {{false, 13u}, {true, 10u}};
    for (const auto& c : cases) {
        MoveTo(menu, 0);
        Step([] { QueuePress(VK_DOWN); });
        Step([] { QueuePress(VK_DOWN); });
        Step([this, c] {
            POINT at = MenuItemCenter(window, menu, 0);
            if (c.movedAfterKeys) {
                QueueMouse(platform::display::Event::MouseMove, POINT{at.x + 1, at.y});
            } else {
                QueueMouse(platform::display::Event::MouseMove, at);
            }
        });
        Step([] { QueuePress(VK_RETURN); });
        EXPECT_EQ(Run(), c.chosen) << (c.movedAfterKeys ? "moved" : "resting");
        // Enter ended the loop with Run's empty step still queued; it would otherwise come first
        // in the next case.
        MenuScript().clear();
    }
}

TEST_F(HoverTest, AClickOpensTheCascadeAtOnce) {
    Step([this] { QueueClick(MenuItemCenter(window, menu, 1)); });
    Run();
    // `now` never changes in this test, so the second pop-up cannot have come from the hover
    // delay.
    EXPECT_EQ(open, (std::vector<int>{1, 2}));
}

}  // namespace
