// Menu bars driven from the keyboard and the mouse, cascading pop-ups,
// owner-drawn bar items, and menus that go with their window.
#include <algorithm>
#include <string>

#include "menu_test_support.h"
#include "platform/win_controls.h"
#include "platform/win_sysmenu.h"

namespace {

// A menu message with the detail that tells its instances apart.
struct Note {
    UINT message;
    // What Detail picks from the parameters. It is zero for messages told apart by their number
    // alone.
    UINT detail;
    // Lets a whole list of notes be compared with the expected one.
    bool operator==(const Note&) const = default;
};

// Hexadecimal, as message numbers are usually written: Command(10) prints as 111:a.
std::ostream& operator<<(std::ostream& out, const Note& n) { return out << std::hex << n.message << ":" << n.detail; }

constexpr UINT kClosed = 0xFFFF;    // WM_MENUSELECT's close notification
constexpr UINT kSystemFlag = 0x100;  // WM_INITMENUPOPUP for a system menu

// Shared by the window procedure, which adds, and the tests, which compare; Reset empties it.
// DrawnItems and Measured work the same way.
std::vector<Note>& Notes() {
    static std::vector<Note> notes;
    return notes;
}

bool MenuMessage(UINT m) {
    switch (m) {
    case WM_SYSCOMMAND: case WM_ENTERMENULOOP: case WM_EXITMENULOOP: case WM_INITMENU: case WM_INITMENUPOPUP:
    case WM_MENUSELECT: case WM_MENUCHAR: case WM_COMMAND: case WM_NCLBUTTONDBLCLK:
        return true;
    default: return false;
    }
}

UINT Detail(UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    // The low four bits of a system command are used by the system itself, so they are masked off
    // before the comparison.
    case WM_SYSCOMMAND: return static_cast<UINT>(wp & 0xFFF0);
    case WM_INITMENUPOPUP: return LOWORD(lp) | (HIWORD(lp) ? kSystemFlag : 0);
    // A high word of 0xFFFF with no menu handle announces the closing. Otherwise the low word is
    // an item's id or, for an item that opens a pop-up, its position: Select(10) is Open,
    // Select(0) is File.
    case WM_MENUSELECT: return HIWORD(wp) == 0xFFFF && !lp ? kClosed : LOWORD(wp);
    case WM_COMMAND: case WM_MENUCHAR: return LOWORD(wp);
    case WM_NCLBUTTONDBLCLK: return static_cast<UINT>(wp);
    default: return 0;
    }
}

// A copy of what the owner was asked to draw, since the structure sent with the message is gone
// once the message returns.
struct Drawn {
    UINT id;
    ULONG_PTR data;
    UINT state;
    RECT rect;
    HWND menu;
};

std::vector<Drawn>& DrawnItems() {
    static std::vector<Drawn> drawn;
    return drawn;
}

std::vector<ULONG_PTR>& Measured() {
    static std::vector<ULONG_PTR> measured;
    return measured;
}

// Owner-drawn items are 40 pixels plus their data wide, and paint
// themselves red, or blue while selected.
LRESULT CALLBACK BarProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // The script looks at each message first; one that it claims is neither noted nor passed on.
    if (RunMenuScript(m, wp)) return 0;
    // Noted before DefWindowProcA runs, so that the messages a system command leads to are listed
    // after it.
    if (MenuMessage(m)) Notes().push_back(Note{m, Detail(m, wp, lp)});
    if (m == WM_MEASUREITEM) {
        auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
        if (mi->CtlType != ODT_MENU) return FALSE;
        Measured().push_back(mi->itemData);
        // Item data of 7 gives a width of 47, so the tests can tell from an item's width which
        // data reached the owner.
        mi->itemWidth = 40 + static_cast<UINT>(mi->itemData);
        mi->itemHeight = 18;
        return TRUE;
    }
    if (m == WM_DRAWITEM) {
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        if (di->CtlType != ODT_MENU) return FALSE;
        DrawnItems().push_back(Drawn{di->itemID, di->itemData, di->itemState, di->rcItem, di->hwndItem});
        // The colour shows in the window's image whether the item was drawn selected, without
        // looking at the messages.
        HBRUSH brush = CreateSolidBrush(di->itemState & ODS_SELECTED ? RGB(0, 0, 255) : RGB(255, 0, 0));
        FillRect(di->hDC, &di->rcItem, brush);
        DeleteObject(brush);
        return TRUE;
    }
    return DefWindowProcA(w, m, wp, lp);
}

// Colour of the window's image at a screen point.
COLORREF PixelAt(HWND top, POINT screen) {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (!platform::GetWindowImage(top, pixels, width, height)) return CLR_INVALID;
    RECT frame;
    GetWindowRect(top, &frame);
    // The image is stored row by row from the window's corner. For a window at 10, 20 that is 400
    // wide, the screen point 15, 22 is pixel 2 * 400 + 5 = 805.
    uint32_t p = pixels[static_cast<size_t>((screen.y - frame.top) * width + screen.x - frame.left)];
    // The image holds red in the high byte and COLORREF in the low one, so the channels are put in
    // place one by one.
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

// A window with File, Edit and Help on its bar. Help is a plain command with no pop-up, and Recent
// is a cascade inside File.
class MenuBarTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        WNDCLASSA wc{};
        wc.lpfnWndProc = BarProc;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = "BarTest";
        ASSERT_NE(RegisterClassA(&wc), 0);
        bar = CreateMenu();
        file = CreatePopupMenu();
        recent = CreatePopupMenu();
        edit = CreatePopupMenu();
        AppendMenuA(recent, MF_STRING, 31, "&One");
        AppendMenuA(recent, MF_STRING, 32, "&Two");
        AppendMenuA(file, MF_STRING, 10, "&Open");
        AppendMenuA(file, MF_STRING, 11, "&Save");
        // Recent opens a pop-up, so WM_MENUSELECT names it by its position: the tests expect
        // Select(2) and not an id.
        AppendMenuA(file, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), "&Recent");
        AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(file, MF_STRING, 13, "E&xit");
        AppendMenuA(edit, MF_STRING, 20, "Cu&t");
        AppendMenuA(edit, MF_STRING, 21, "&Copy");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), "&Edit");
        AppendMenuA(bar, MF_STRING, 40, "&Help");
        top = CreateWindowExA(0, "BarTest", "Bar", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 400, 300, nullptr, bar,
                              nullptr, nullptr);
        ASSERT_NE(top, nullptr);
        SetActiveWindow(top);
        SetFocus(top);
        platform::PumpPendingMessages();
        // Drops what creating and activating the window noted, after those messages have run.
        Reset();
    }
    void TearDown() override {
        // Steps left by a failed test refer to that test's fixture and locals, so they must be
        // gone before anything else can run them.
        MenuScript().clear();
        Reset();
        WindowTest::TearDown();
    }
    void Reset() {
        Notes().clear();
        DrawnItems().clear();
        Measured().clear();
    }
    // Keys delivered one at a time, each with its messages run.
    void Keys(std::initializer_list<std::pair<int, bool>> keys) {
        for (auto [vk, down] : keys) {
            QueueKey(vk, down, top);
            platform::PumpPendingMessages();
        }
    }
    // Each step presses its keys while the menu loop waits; kText plus a
    // character is that character typed as text.
    static constexpr int kText = 0x10000;
    // Adds one script step for each inner list. Nothing is pressed here; the keys are queued when
    // the menu loop runs the step, so the lists are copied into it.
    void ScriptKeys(const std::vector<std::vector<int>>& steps) {
        for (const std::vector<int>& keys : steps)
            MenuScript().push_back([keys, this] {
                for (int vk : keys) {
                    // Virtual-key codes are far below kText, so a single number can stand for
                    // either a key or a typed character.
                    if (vk < kText) {
                        QueuePress(vk);
                        continue;
                    }
                    platform::display::Event e;
                    e.kind = platform::display::Event::Text;
                    e.window = platform::DisplayWindowId(top);
                    e.text = std::string(1, static_cast<char>(vk - kText));
                    platform::display::InjectEvent(e);
                }
            });
    }
    HWND top = nullptr;
    HMENU bar = nullptr, file = nullptr, recent = nullptr, edit = nullptr;
};

using Notes_ = std::vector<Note>;
// The frame of nearly every expected list: kKeyMenu, kEnter and kInit come before the selections,
// kDone and kExit after them. A chosen command follows kExit, once the loop has ended.
const Note kKeyMenu{WM_SYSCOMMAND, SC_KEYMENU}, kEnter{WM_ENTERMENULOOP, 0}, kInit{WM_INITMENU, 0},
    kDone{WM_MENUSELECT, kClosed}, kExit{WM_EXITMENULOOP, 0};
Note Select(UINT item) { return {WM_MENUSELECT, item}; }
Note Popup(UINT index) { return {WM_INITMENUPOPUP, index}; }
Note Command(UINT id) { return {WM_COMMAND, id}; }

// For each case the trigger keys open the menus, the steps run inside the menu loop, and the notes
// are compared as a whole.
TEST_F(MenuBarTest, KeyboardSelectsTheBarAndOpensItsMenus) {
    const int kAlt = VK_LMENU;
    struct Case {
        const char* name;
        // Each pair is a key and whether it goes down. These are queued from outside, before the
        // menu loop starts.
        std::vector<std::pair<int, bool>> trigger;
        // Each inner list is pressed in one go when the loop waits. It is empty where the trigger
        // alone ends the menus, as with Alt+H.
        std::vector<std::vector<int>> steps;
        // For F10, Down, Enter: File is selected on the bar by position 0, its pop-up opens, Open
        // is selected by id 10, the menus close, and command 10 arrives last.
        Notes_ expected;
    } cases[] = {
        {"Alt alone, Esc", {{kAlt, true}, {kAlt, false}}, {{VK_ESCAPE}},
         {kKeyMenu, kEnter, kInit, Select(0), kDone, kExit}},
        {"F10, Down, Enter", {{VK_F10, true}, {VK_F10, false}}, {{VK_DOWN}, {VK_RETURN}},
         {kKeyMenu, kEnter, kInit, Select(0), Popup(0), Select(10), kDone, kExit, Command(10)}},
        {"Alt+E opens Edit, Enter", {{kAlt, true}, {'E', true}, {'E', false}, {kAlt, false}}, {{VK_RETURN}},
         {kKeyMenu, kEnter, kInit, Select(1), Popup(1), Select(20), kDone, kExit, Command(20)}},
        {"Alt+F's own text does not count again", {{kAlt, true}, {'F', true}, {'F', false}, {kAlt, false}},
         {{kText + 'f', VK_ESCAPE}, {VK_ESCAPE}},
         {kKeyMenu, kEnter, kInit, Select(0), Popup(0), Select(10), Select(0), kDone, kExit}},
        {"typed text picks by mnemonic", {{VK_F10, true}, {VK_F10, false}}, {{VK_DOWN, kText + 'S'}},
         {kKeyMenu, kEnter, kInit, Select(0), Popup(0), Select(10), Select(11), kDone, kExit, Command(11)}},
        {"Alt+H is a command on the bar", {{kAlt, true}, {'H', true}, {'H', false}, {kAlt, false}}, {},
         {kKeyMenu, kEnter, kInit, Select(40), kDone, kExit, Command(40)}},
        {"Alt+Z matches nothing", {{kAlt, true}, {'Z', true}, {'Z', false}, {kAlt, false}}, {},
         {kKeyMenu, kEnter, kInit, {WM_MENUCHAR, 'z'}, kDone, kExit}},
        {"arrows move between items and open menus; Esc twice leaves",
         {{VK_F10, true}, {VK_F10, false}},
         {{VK_RIGHT}, {VK_DOWN}, {VK_LEFT}, {VK_ESCAPE}, {VK_ESCAPE}},
         {kKeyMenu, kEnter, kInit, Select(0), Select(1), Popup(1), Select(20), Select(0), Popup(0), Select(10),
          Select(0), kDone, kExit}},
        {"Right from the last item wraps; Alt leaves", {{VK_F10, true}, {VK_F10, false}},
         {{VK_LEFT}, {VK_RIGHT}, {kAlt}},
         {kKeyMenu, kEnter, kInit, Select(0), Select(40), Select(0), kDone, kExit}},
    };
    for (const Case& c : cases) {
        Reset();
        // Queued before the trigger, because the pump that delivers the trigger returns only after
        // the menu loop has ended.
        ScriptKeys(c.steps);
        for (auto [vk, down] : c.trigger) {
            QueueKey(vk, down, top);
            platform::PumpPendingMessages();
        }
        EXPECT_EQ(Notes(), c.expected) << c.name;
        // An empty script shows that the loop lasted long enough to run each step.
        EXPECT_TRUE(MenuScript().empty()) << c.name;
        EXPECT_EQ(FindWindowA(MENU_POPUP_CLASS_NAME, nullptr), nullptr) << c.name;
        // A step left over from a failed case must not run in the next one.
        MenuScript().clear();
    }
    // Ctrl held with Alt is a combination, not the menu key.
    Reset();
    Keys({{VK_LCONTROL, true}, {kAlt, true}, {kAlt, false}, {VK_LCONTROL, false}});
    EXPECT_EQ(Notes(), Notes_{});
    // An Alt given again as held (the window that had the keyboard closed
    // during Alt+F4), then let go, is no menu key either.
    Reset();
    // The last argument marks the key as already held, so this Alt is a repeat and not a fresh
    // press.
    QueueKey(kAlt, true, top, true);
    platform::PumpPendingMessages();
    Keys({{kAlt, false}});
    EXPECT_EQ(Notes(), Notes_{});
}

// Escape closes the File menu and leaves the bar selected; Alt pressed
// then leaves the menus at once, so the F4 pressed with it closes the
// window (it was swallowed by the menu loop before).
TEST_F(MenuBarTest, AltF4WithTheBarStillSelectedClosesTheWindow) {
    const int kAlt = VK_LMENU;
    // Alt+F opens the menu; F and Alt are let go, then Escape.
    MenuScript().push_back([this] {
        QueueKey('F', false, top);
        QueueKey(kAlt, false, top);
        QueuePress(VK_ESCAPE);
    });
    // Runs once Escape has brought the selection back to the bar. All four key events are queued
    // together, so F4 is already waiting when Alt ends the loop.
    MenuScript().push_back([this] {
        QueueKey(kAlt, true, top);
        QueueKey(VK_F4, true, top);
        QueueKey(VK_F4, false, top);
        QueueKey(kAlt, false, top);
    });
    // Only the presses are sent from here; the first script step lets both keys go.
    Keys({{kAlt, true}, {'F', true}});
    platform::PumpPendingMessages();
    // Select(0) after Select(10) is the return to the bar. SC_CLOSE stands after kExit, so the
    // loop had ended before F4 was handled.
    EXPECT_EQ(Notes(), (Notes_{kKeyMenu, kEnter, kInit, Select(0), Popup(0), Select(10), Select(0), kDone, kExit,
                               Note{WM_SYSCOMMAND, SC_CLOSE}}));
    EXPECT_FALSE(IsWindow(top)) << "Alt+F4 did not close the window";
    EXPECT_TRUE(MenuScript().empty());
}

// A busy program reads Alt+E and the item's letter typed after it in one
// go: Alt+E's character still comes first and opens the menu, and the
// letter then picks its item.
TEST_F(MenuBarTest, AMenuKeyAndTheItemTypedAfterItReadInOneGo) {
    // Queued without pumping in between, unlike Keys, so the whole input is waiting when the first
    // message is read.
    for (auto [vk, down] : std::initializer_list<std::pair<int, bool>>{
             {VK_LMENU, true}, {'E', true}, {'E', false}, {VK_LMENU, false}, {'C', true}})
        QueueKey(vk, down, top);
    // The character comes as an event of its own, between the press and the release of its key.
    platform::display::Event text;
    text.kind = platform::display::Event::Text;
    text.window = platform::DisplayWindowId(top);
    text.text = "c";
    platform::display::InjectEvent(text);
    QueueKey('C', false, top);
    platform::PumpPendingMessages();
    // Edit opens with Cut selected, id 20; the c then moves to Copy, id 21, and chooses it.
    EXPECT_EQ(Notes(), (Notes_{kKeyMenu, kEnter, kInit, Select(1), Popup(1), Select(20), Select(21), kDone, kExit,
                               Command(21)}));
    EXPECT_EQ(FindWindowA(MENU_POPUP_CLASS_NAME, nullptr), nullptr);
}

TEST_F(MenuBarTest, MouseOpensSwitchesAndChooses) {
    // Taken while no menu is open; the bar's items stay where they are, so the points can be used
    // inside the steps too.
    POINT fileItem = MenuItemCenter(top, bar, 0), editItem = MenuItemCenter(top, bar, 1);
    EXPECT_EQ(SendMessageA(top, WM_NCHITTEST, 0, MAKELPARAM(fileItem.x, fileItem.y)), HTMENU);
    MenuScript().push_back([&] {
        QueueMouse(platform::display::Event::ButtonUp, fileItem);  // letting go on the bar keeps the menu open
        QueueMouse(platform::display::Event::MouseMove, editItem);
    });
    COLORREF highlighted = CLR_INVALID;
    // Runs while the Edit menu is open, the only time its item on the bar is highlighted. The
    // point lies near the item's corner, beside the text, so it shows the background.
    MenuScript().push_back([&] {
        RECT item;
        GetMenuItemRect(top, bar, 1, &item);
        highlighted = PixelAt(top, POINT{item.left + 2, item.top + 3});
        QueueClick(MenuItemCenter(top, edit, 1));
    });
    QueueMouse(platform::display::Event::ButtonDown, fileItem);
    platform::PumpPendingMessages();
    // Moving the pointer from File to Edit notes Select(1) and Popup(1) with no closing in
    // between: the loop stays the same one.
    EXPECT_EQ(Notes(), (Notes_{{WM_SYSCOMMAND, SC_MOUSEMENU}, kEnter, kInit, Select(0), Popup(0), Select(1), Popup(1),
                               Select(21), kDone, kExit, Command(21)}));
    EXPECT_EQ(highlighted, GetSysColor(COLOR_HIGHLIGHT));
    RECT item;
    GetMenuItemRect(top, bar, 1, &item);
    EXPECT_EQ(PixelAt(top, POINT{item.left + 2, item.top + 3}), GetSysColor(COLOR_MENU));  // no longer highlighted

    // A click outside dismisses; a click on the open item closes it.
    struct Case {
        // Where the second click goes. The point 5, 5 is outside the window, whose corner is at
        // 10, 20.
        POINT second;
        Notes_ expected;
    } cases[] = {
        {POINT{5, 5}, {{WM_SYSCOMMAND, SC_MOUSEMENU}, kEnter, kInit, Select(0), Popup(0), kDone, kExit}},
        // The second click comes quickly: a double click, which the window hears of.
        {fileItem,
         {{WM_SYSCOMMAND, SC_MOUSEMENU}, kEnter, kInit, Select(0), Popup(0), kDone, kExit, {WM_NCLBUTTONDBLCLK, HTMENU}}},
    };
    for (const Case& c : cases) {
        Reset();
        // The first release belongs to the press that opened the menu; only the click after it is
        // the one being tested.
        MenuScript().push_back([&] {
            QueueMouse(platform::display::Event::ButtonUp, fileItem);
            QueueClick(c.second);
        });
        QueueMouse(platform::display::Event::ButtonDown, fileItem);
        platform::PumpPendingMessages();
        EXPECT_EQ(Notes(), c.expected);
        EXPECT_TRUE(MenuScript().empty());
    }
}

// A double click on the window's icon opens its system menu with the first
// click and closes the window with the second.
TEST_F(MenuBarTest, ADoubleClickOnTheSystemIconClosesTheWindow) {
    // The fixture's class has no icon, so the test registers one that has.
    WNDCLASSA wc{};
    wc.lpfnWndProc = BarProc;
    wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    wc.lpszClassName = "IconTest";
    ASSERT_NE(RegisterClassA(&wc), 0);
    // The bar is destroyed along with its window, so the menu handles of the fixture must not be
    // used from here on.
    DestroyWindow(top);
    top = CreateWindowExA(0, "IconTest", "Icon", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 400, 300, nullptr, nullptr,
                          nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    SetActiveWindow(top);
    platform::PumpPendingMessages();
    RECT frame{};
    GetWindowRect(top, &frame);
    // Negative until a point is found, which both ends the outer loop and lets the assertion below
    // report a missing icon.
    POINT icon{-1, -1};
    // The icon's place depends on the system's metrics, so the window's top left corner is
    // searched by hit testing. The point taken lies two pixels inside the first hit.
    for (int y = frame.top; y < frame.top + 30 && icon.x < 0; ++y)
        for (int x = frame.left; x < frame.left + 40; ++x)
            if (SendMessageA(top, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTSYSMENU) {
                icon = POINT{x + 2, y + 2};
                break;
            }
    ASSERT_GE(icon.x, 0) << "no system-menu icon";
    // The press below opens the system menu. This step releases it and clicks again at the same
    // point while the menu is open.
    MenuScript().push_back([&] {
        QueueMouse(platform::display::Event::ButtonUp, icon);
        QueueClick(icon);
    });
    QueueMouse(platform::display::Event::ButtonDown, icon);
    platform::PumpPendingMessages();
    EXPECT_FALSE(IsWindow(top)) << "the window is still there";
    EXPECT_EQ(FindWindowA(MENU_POPUP_CLASS_NAME, nullptr), nullptr);
    // The window is gone by now, as a class can be removed only when none of its windows is left.
    UnregisterClassA("IconTest", nullptr);
}

TEST_F(MenuBarTest, CascadesOpenBesideTheirItem) {
    // Keyboard: Right opens the cascade, Left closes it, Enter chooses inside.
    RECT recentItem{}, cascade{};
    int popupsOpen = 0;
    // The first Down opens File on Open; two more reach Save and Recent, and Right opens the
    // cascade on One.
    ScriptKeys({{VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT}});
    MenuScript().push_back([&] {
        GetMenuItemRect(top, file, 2, &recentItem);
        GetMenuItemRect(top, recent, 0, &cascade);
        // Walks on through the siblings from the first pop-up found, comparing class names, since
        // other top-level windows may lie between.
        for (HWND w = FindWindowA(MENU_POPUP_CLASS_NAME, nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
            char cls[16] = {};
            GetClassNameA(w, cls, sizeof cls);
            popupsOpen += std::string(cls) == MENU_POPUP_CLASS_NAME && IsWindowVisible(w);
        }
    });
    // Left closes the cascade without a note of its own. Right opens it again, hence the second
    // Popup(2) and Select(31) in the list.
    ScriptKeys({{VK_LEFT}, {VK_RIGHT}, {VK_DOWN}, {VK_RETURN}});
    Keys({{VK_F10, true}, {VK_F10, false}});
    EXPECT_EQ(Notes(), (Notes_{kKeyMenu, kEnter, kInit, Select(0), Popup(0), Select(10), Select(11), Select(2),
                               Popup(2), Select(31), Popup(2), Select(31), Select(32), kDone, kExit, Command(32)}));
    EXPECT_EQ(popupsOpen, 2);
    // The cascade may overlap its item by up to two pixels.
    EXPECT_GE(cascade.left, recentItem.right - 2);  // beside the item, level with it
    EXPECT_LE(std::abs(cascade.top - recentItem.top), 2);
}

TEST_F(MenuBarTest, MouseHoverOpensCascades) {
    uint64_t now = 1000;
    // The hover delay is measured on this clock, so the test moves time forward itself and does
    // not have to wait.
    platform::SetMessageClock([&] { return now; });
    MenuScript().push_back([&] { QueueMouse(platform::display::Event::MouseMove, MenuItemCenter(top, file, 2)); });
    // No input in this step: the pointer rests on Recent and only time passes, just enough for the
    // cascade to open.
    MenuScript().push_back([&] { now += MENU_HOVER_DELAY_MS; });
    MenuScript().push_back([&] { QueueClick(MenuItemCenter(top, recent, 1)); });
    QueueMouse(platform::display::Event::ButtonDown, MenuItemCenter(top, bar, 0));
    platform::PumpPendingMessages();
    // Recent is selected by position 2 and opens without a click; the click then chooses Two, id
    // 32.
    EXPECT_EQ(Notes(), (Notes_{{WM_SYSCOMMAND, SC_MOUSEMENU}, kEnter, kInit, Select(0), Popup(0), Select(2), Popup(2),
                               Select(32), kDone, kExit, Command(32)}));
}

// One and Two form the first column, Three the second and Four the third.
TEST_F(MenuBarTest, BreaksMakeColumns) {
    HMENU columns = CreatePopupMenu();
    AppendMenuA(columns, MF_STRING, 1, "One");
    AppendMenuA(columns, MF_STRING, 2, "Two");
    AppendMenuA(columns, MF_STRING | MF_MENUBREAK, 3, "Three");
    AppendMenuA(columns, MF_STRING | MF_MENUBARBREAK, 4, "Four");
    RECT r[4]{};
    // The rectangles are read while the pop-up is open; Escape then ends TrackPopupMenu without a
    // choice.
    MenuScript().push_back([&] {
        for (UINT i = 0; i < 4; ++i) GetMenuItemRect(top, columns, i, &r[i]);
        QueuePress(VK_ESCAPE);
    });
    TrackPopupMenu(columns, TPM_RETURNCMD, 100, 100, 0, top, nullptr);
    // Two stands below One, while Three and Four start again at the top, further to the right.
    EXPECT_EQ(r[1].top, r[0].bottom);
    EXPECT_EQ(r[2].top, r[0].top);
    EXPECT_GE(r[2].left, r[0].right);
    EXPECT_EQ(r[3].top, r[0].top);
    EXPECT_GT(r[3].left, r[2].right);  // room for the bar between
    // Down steps through the columns in order.
    MenuScript().push_back([] {
        for (int k = 0; k < 3; ++k) QueuePress(VK_DOWN);
        QueuePress(VK_RETURN);
    });
    // Nothing is selected at first, so three Downs reach One, Two and then Three at the top of the
    // next column. TPM_RETURNCMD makes the call return the chosen id.
    EXPECT_EQ(TrackPopupMenu(columns, TPM_RETURNCMD, 100, 100, 0, top, nullptr), 3);
    // Right and Left move between columns, keeping the height.
    struct Case {
        std::vector<int> keys;
        // The id that Enter picks after the keys. Down, Right, Right, Left, Left goes through One,
        // Three, Four and Three back to One, so 1.
        BOOL chosen;
    } cases[] = {
        {{VK_DOWN, VK_DOWN, VK_RIGHT}, 3},            // from Two (second row) to the top of the next column
        {{VK_DOWN, VK_RIGHT, VK_RIGHT}, 4},
        {{VK_DOWN, VK_RIGHT, VK_RIGHT, VK_LEFT, VK_LEFT}, 1},
        {{VK_DOWN, VK_RIGHT, VK_RIGHT, VK_RIGHT}, 4},  // the last column: nowhere further
    };
    for (const Case& c : cases) {
        MenuScript().push_back([keys = c.keys] {
            for (int vk : keys) QueuePress(vk);
            QueuePress(VK_RETURN);
        });
        EXPECT_EQ(TrackPopupMenu(columns, TPM_RETURNCMD, 100, 100, 0, top, nullptr), c.chosen) << c.keys.size();
    }
    DestroyMenu(columns);
}

TEST_F(MenuBarTest, OwnerDrawnBarItemsAreMeasuredAndDrawn) {
    HMENU drawnBar = CreateMenu();
    // For an owner-drawn item the text parameter carries the item data, here 7, which BarProc
    // turns into a width of 47.
    AppendMenuA(drawnBar, MF_OWNERDRAW, 50, reinterpret_cast<LPCSTR>(7));
    AppendMenuA(drawnBar, MF_OWNERDRAW | MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), reinterpret_cast<LPCSTR>(20));
    AppendMenuA(GetSubMenu(drawnBar, 1), MF_STRING, 51, "&Inside");
    AppendMenuA(GetSubMenu(drawnBar, 1), MF_OWNERDRAW, 52, reinterpret_cast<LPCSTR>(9));
    ASSERT_TRUE(SetMenu(top, drawnBar));
    platform::PumpPendingMessages();
    // One measurement for each bar item, although both the painting and the rectangles read
    // afterwards depend on it.
    EXPECT_EQ(Measured(), (std::vector<ULONG_PTR>{7, 20}));
    ASSERT_EQ(DrawnItems().size(), 2u);
    RECT first, second;
    ASSERT_TRUE(GetMenuItemRect(top, drawnBar, 0, &first));
    ASSERT_TRUE(GetMenuItemRect(top, drawnBar, 1, &second));
    EXPECT_EQ(first.right - first.left, 47);
    EXPECT_EQ(second.right - second.left, 60);
    EXPECT_EQ(second.left, first.right);
    EXPECT_EQ(DrawnItems()[0].id, 50u);
    // For menus the window field of DRAWITEMSTRUCT holds the menu's handle.
    EXPECT_EQ(DrawnItems()[0].menu, reinterpret_cast<HWND>(drawnBar));
    EXPECT_EQ(DrawnItems()[1].data, 20u);
    EXPECT_EQ(PixelAt(top, CenterOf(first)), RGB(255, 0, 0));
    // Opened, the item draws selected; the pop-up's own owner-drawn item too is
    // measured and drawn.
    COLORREF open = CLR_INVALID;
    bool insideDrawn = false;
    MenuScript().push_back([&] {
        open = PixelAt(top, CenterOf(second));
        // Makes the pop-up paint at once, so that its item has been drawn before this step looks
        // for it.
        UpdateWindow(FindWindowA(MENU_POPUP_CLASS_NAME, nullptr));
        // The item inside has data 9, so it is at least 40 + 9 = 49 wide, and as high as the 18
        // that BarProc asked for.
        for (const Drawn& d : DrawnItems())
            insideDrawn |= d.id == 52 && d.data == 9 && d.rect.right - d.rect.left >= 49 && d.rect.bottom - d.rect.top == 18;
        QueueMouse(platform::display::Event::ButtonUp, CenterOf(second));
        // The first Escape closes the pop-up, the second leaves the bar.
        QueuePress(VK_ESCAPE);
        QueuePress(VK_ESCAPE);
    });
    QueueMouse(platform::display::Event::ButtonDown, CenterOf(second));
    platform::PumpPendingMessages();
    EXPECT_EQ(open, RGB(0, 0, 255));
    EXPECT_TRUE(insideDrawn);
    // The first three notes are the system command, the loop's start and WM_INITMENU, so the
    // selection is the fourth.
    EXPECT_EQ(Notes()[3], Select(1));
    EXPECT_EQ(Notes()[4], Popup(1));
    EXPECT_EQ(PixelAt(top, CenterOf(second)), RGB(255, 0, 0));
    EXPECT_NE(std::find(Measured().begin(), Measured().end(), 9u), Measured().end());
    // Measured once per DrawMenuBar.
    Measured().clear();
    // With nothing changed, pumping must not measure the items again.
    platform::PumpPendingMessages();
    EXPECT_TRUE(Measured().empty());
    DrawMenuBar(top);
    platform::PumpPendingMessages();
    EXPECT_EQ(Measured().size(), 2u);
}

TEST_F(MenuBarTest, MenusGoWithTheirWindow) {
    struct Case {
        // Whether the window's menu is exchanged by SetMenu before the window is destroyed.
        bool replace;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases) {
        HMENU first = CreateMenu(), second = CreateMenu();
        HMENU inner = CreatePopupMenu();
        AppendMenuA(first, MF_POPUP, reinterpret_cast<UINT_PTR>(inner), "&A");
        AppendMenuA(second, MF_STRING, 1, "&B");
        HWND w = CreateWindowExA(0, "BarTest", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, first, nullptr, nullptr);
        if (c.replace) SetMenu(w, second);
        DestroyWindow(w);
        // The replaced menu is its caller's; the one shown goes with the window.
        EXPECT_EQ(IsMenu(first), c.replace) << c.replace;
        // The pop-up shares the fate of the menu that contains it.
        EXPECT_EQ(IsMenu(inner), c.replace) << c.replace;
        EXPECT_EQ(IsMenu(second), !c.replace) << c.replace;
        DestroyMenu(first);
        DestroyMenu(second);
    }
    // A child's id that happens to equal a menu handle is left alone.
    HMENU menu = CreateMenu();
    // The same parameter is a menu for a top-level window and an id for a child, so destroying the
    // child must leave the menu alive.
    HWND child = CreateWindowExA(0, "BarTest", "", WS_CHILD, 0, 0, 10, 10, top, menu, nullptr, nullptr);
    DestroyWindow(child);
    EXPECT_TRUE(IsMenu(menu));
    DestroyMenu(menu);
    LONG check = GetMenuCheckMarkDimensions();
    EXPECT_GT(LOWORD(check), 0);
    EXPECT_GT(HIWORD(check), 0);
}

// Locks one window, invalidates it, its child and an unrelated window, and checks which of them
// get WM_PAINT before and after the lock ends.
TEST_F(MenuBarTest, LockWindowUpdateHoldsPaintingOfOneWindow) {
    HWND child = Child(top, 5, 10, 10, 50, 30);
    HWND other = Top();
    platform::PumpPendingMessages();
    Log().clear();
    ASSERT_TRUE(LockWindowUpdate(top));
    EXPECT_FALSE(LockWindowUpdate(other));  // one at a time
    InvalidateRect(child, nullptr, TRUE);
    InvalidateRect(other, nullptr, TRUE);
    InvalidateRect(top, nullptr, TRUE);
    std::vector<HWND> painted;
    auto paints = [&] {
        painted.clear();
        MSG msg;
        // Takes only paint messages and dispatches each one, so that painting validates the window
        // and the loop comes to an end.
        while (PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) {
            painted.push_back(msg.hwnd);
            DispatchMessageA(&msg);
        }
        return painted;
    };
    // The child is held back together with its locked parent; only the other window paints.
    EXPECT_EQ(paints(), std::vector<HWND>{other});
    RECT update;
    // While the lock lasts, the child does not report an update area although it was invalidated.
    EXPECT_FALSE(GetUpdateRect(child, &update, FALSE));
    // A null window ends the lock, after which the painting that was held back takes place.
    ASSERT_TRUE(LockWindowUpdate(nullptr));
    std::vector<HWND> after = paints();
    // The order in which the two windows paint is not part of the test, so both lists are sorted.
    std::sort(after.begin(), after.end());
    std::vector<HWND> expected{top, child};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(after, expected);
    // The window refused earlier can be locked now that no other lock is in force.
    EXPECT_TRUE(LockWindowUpdate(other));
    EXPECT_TRUE(LockWindowUpdate(nullptr));
}

}  // namespace
