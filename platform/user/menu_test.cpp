// Menus built in code and from bundles; accelerators.
#include "platform/testing/test_paths.h"
#include "platform/win_menus.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "user_test_support.h"

namespace {

// Tests menus through the public calls: building and editing them in code, loading them and their
// accelerators from a language bundle, and running a pop-up from the keyboard. The bundle tests
// use a fixture that loads the bundle before each test and frees it afterwards. The keyboard test
// posts its keys before it calls TrackPopupMenu, so the loop finds them waiting in the queue and
// ends by itself. Expected messages are read from a shared log, which is cleared just before the
// call under test.
std::string ItemText(HMENU menu, UINT item, UINT flags) {
    char text[64];
    GetMenuStringA(menu, item, text, sizeof text, flags);
    return text;
}

class MenuTest : public WindowTest {};

TEST_F(MenuTest, BuildingAndEditingMenus) {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    ASSERT_TRUE(AppendMenuA(file, MF_STRING, 10, "&Open"));
    ASSERT_TRUE(AppendMenuA(file, MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(AppendMenuA(file, MF_STRING, 12, "E&xit"));
    ASSERT_TRUE(AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File"));
    // 12345 is no menu handle, so the item is refused and the bar still has one item.
    EXPECT_FALSE(AppendMenuA(bar, MF_POPUP, 12345, "bad"));
    // By command the search goes into pop-ups and inserts before the item.
    ASSERT_TRUE(InsertMenuA(bar, 12, MF_BYCOMMAND, 11, "&Save"));
    ASSERT_TRUE(InsertMenuA(file, 0, MF_BYPOSITION, 9, "&New"));
    // 99 is past the end, so the item is appended.
    ASSERT_TRUE(InsertMenuA(file, 99, MF_BYPOSITION, 13, "&Last"));
    std::vector<UINT> ids;
    for (int i = 0; i < GetMenuItemCount(file); ++i) ids.push_back(GetMenuItemID(file, i));
    // 9 went to the front, 11 before 12 and 13 to the end; the 0 is the separator's id.
    EXPECT_EQ(ids, (std::vector<UINT>{9, 10, 0, 11, 12, 13}));
    // A pop-up item has no command to report.
    EXPECT_EQ(GetMenuItemID(bar, 0), static_cast<UINT>(-1));
    EXPECT_EQ(GetSubMenu(bar, 0), file);
    EXPECT_EQ(ItemText(bar, 11, MF_BYCOMMAND), "&Save");
    EXPECT_EQ(ItemText(bar, 0, MF_BYPOSITION), "&File");
    ASSERT_TRUE(ModifyMenuA(bar, 11, MF_BYCOMMAND | MF_GRAYED, 21, "Save &As"));
    // The new flags replace the old ones, and MF_BYCOMMAND is 0, so only MF_GRAYED remains.
    EXPECT_EQ(GetMenuState(bar, 21, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
    // The pop-up now has six items, and that count is in the second byte.
    EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION), static_cast<UINT>(MF_POPUP | (6 << 8)));
    EXPECT_FALSE(InsertMenuA(bar, 777, MF_BYCOMMAND, 1, "x"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MENU_ITEM_NOT_FOUND));
    // Removing keeps the pop-up; deleting destroys it.
    ASSERT_TRUE(RemoveMenu(bar, 0, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(file));
    // Attached again so that DeleteMenu has a pop-up to destroy.
    ASSERT_TRUE(AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File"));
    ASSERT_TRUE(DeleteMenu(bar, 0, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(file));
    EXPECT_EQ(GetMenuItemCount(bar), 0);
    EXPECT_TRUE(DestroyMenu(bar));
    EXPECT_FALSE(IsMenu(bar));
    // A destroyed menu gives -1, unlike the empty bar above, which gives 0.
    EXPECT_EQ(GetMenuItemCount(bar), -1);
}

TEST_F(MenuTest, EnableAndCheckReturnThePreviousState) {
    HMENU menu = CreatePopupMenu();
    for (UINT id : {1u, 2u, 3u, 4u}) AppendMenuA(menu, MF_STRING, id, "item");
    // The rows run in order on one menu, each starting from the state the last one left. The first
    // greys command 1; the second reaches the same item as position 0 and so gets MF_GRAYED back
    // as the previous state. The last two name items that do not exist, by command and by
    // position.
    struct Case {
        UINT item, flags;
        bool check;
        DWORD previous;
        UINT state;
    } cases[] = {
        {1, MF_BYCOMMAND | MF_GRAYED, false, MF_ENABLED, MF_GRAYED},
        {0, MF_BYPOSITION | MF_DISABLED, false, MF_GRAYED, MF_DISABLED},
        {1, MF_BYCOMMAND | MF_ENABLED, false, MF_DISABLED, MF_ENABLED},
        {2, MF_BYCOMMAND | MF_CHECKED, true, MF_UNCHECKED, MF_CHECKED},
        {1, MF_BYPOSITION | MF_UNCHECKED, true, MF_CHECKED, MF_UNCHECKED},
        {9, MF_BYCOMMAND | MF_CHECKED, true, static_cast<DWORD>(-1), static_cast<UINT>(-1)},
        {9, MF_BYPOSITION | MF_GRAYED, false, static_cast<DWORD>(-1), static_cast<UINT>(-1)},
    };
    for (const Case& c : cases) {
        DWORD previous = c.check ? CheckMenuItem(menu, c.item, c.flags) : static_cast<DWORD>(EnableMenuItem(menu, c.item, c.flags));
        EXPECT_EQ(previous, c.previous) << c.item << " " << c.flags;
        // Only the lookup bit is passed on; the state bits in the flags were for the call before.
        EXPECT_EQ(GetMenuState(menu, c.item, c.flags & MF_BYPOSITION), c.state) << c.item << " " << c.flags;
    }
    // The range covers commands 2 to 4, and of these only 3 may end up checked.
    EXPECT_TRUE(CheckMenuRadioItem(menu, 2, 4, 3, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuState(menu, 2, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_EQ(GetMenuState(menu, 3, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
    DestroyMenu(menu);
}

class BundleMenuTest : public MenuTest {
protected:
    // The base fixture is set up first and torn down last, so the bundle is released while the
    // rest of the fixture still stands.
    void SetUp() override {
        MenuTest::SetUp();
        bundle = platform::LoadLanguageBundle(test_paths::Path("DIALOG_TESTDATA_DIR").c_str(), "DLGTEST", "EN");
        ASSERT_NE(bundle, nullptr);
    }
    void TearDown() override {
        FreeLibrary(bundle);
        MenuTest::TearDown();
    }
    // Presses or releases a key as an input event from the display, then clears the log so that
    // the key's own messages do not count in the test.
    void Key(HWND top, int vk, bool down) {
        platform::display::Event e;
        e.kind = down ? platform::display::Event::KeyDown : platform::display::Event::KeyUp;
        e.virtualKey = vk;
        Inject(e, top);
        Log().clear();
    }
    HMODULE bundle = nullptr;
};

TEST_F(BundleMenuTest, MenuFromABundleOnAWindow) {
    HMENU menu = LoadMenuA(bundle, MAKEINTRESOURCE(500));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 2);
    HMENU file = GetSubMenu(menu, 0);
    EXPECT_EQ(GetMenuItemCount(file), 3);
    // The lookup starts at the bar, so finding 601 also shows that the search goes into pop-ups.
    // The text keeps its '&' and its tab.
    EXPECT_EQ(ItemText(menu, 601, MF_BYCOMMAND), "&Open...\tCtrl+O");
    EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION), static_cast<UINT>(MF_SEPARATOR));
    EXPECT_EQ(GetMenuState(menu, 602, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
    EXPECT_EQ(GetMenuState(menu, 603, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED));
    HWND top = Top();
    RECT before, after;
    GetClientRect(top, &before);
    ASSERT_TRUE(SetMenu(top, menu));
    EXPECT_EQ(GetMenu(top), menu);
    GetClientRect(top, &after);
    // Both items fit on one line, so the client area loses exactly one bar height.
    EXPECT_EQ(after.bottom, before.bottom - GetSystemMetrics(SM_CYMENU));
    ASSERT_TRUE(SetMenu(top, nullptr));
    GetClientRect(top, &after);
    EXPECT_EQ(after.bottom, before.bottom);
    // SetMenu with null only detached the menu, so the test still has to destroy it.
    DestroyMenu(menu);
    // The bundle has no menu 599, and the load must fail with null.
    EXPECT_EQ(LoadMenuA(bundle, MAKEINTRESOURCE(599)), nullptr);
}

TEST_F(BundleMenuTest, AcceleratorsBecomeCommandsUnlessTheItemIsDisabled) {
    HACCEL table = LoadAcceleratorsA(bundle, MAKEINTRESOURCE(501));
    ASSERT_NE(table, nullptr);
    // With no buffer the call returns the number of entries.
    EXPECT_EQ(CopyAcceleratorTableA(table, nullptr, 0), 4);
    HWND top = Top();
    HMENU menu = LoadMenuA(bundle, MAKEINTRESOURCE(500));
    SetMenu(top, menu);
    // Letters given as characters depend on case: 'f' is translated and 'F' is not. 'O' as a key
    // needs Ctrl, and neither no modifier nor Shift will do. A character entry does not answer to
    // WM_SYSCHAR.
    struct Case {
        int modifier;  // held while the message arrives, 0 for none
        UINT message;
        WPARAM key;
        int translated;
        int command;  // 0: no WM_COMMAND
    } cases[] = {
        {VK_LCONTROL, WM_KEYDOWN, 'O', 1, 601},
        {0, WM_KEYDOWN, 'O', 0, 0},
        {VK_LSHIFT, WM_KEYDOWN, 'O', 0, 0},
        {0, WM_SYSKEYDOWN, VK_F4, 1, 0},  // Exit is greyed: eaten, not sent
        {0, WM_CHAR, 3, 1, 603},
        {0, WM_CHAR, 'f', 1, 604},
        {0, WM_CHAR, 'F', 0, 0},
        {0, WM_SYSCHAR, 'f', 0, 0},
    };
    for (const Case& c : cases) {
        // The modifier is not part of the message, so it has to be down in the keyboard state
        // while the message is translated. It is released at the end of the turn, or it would
        // affect the next row.
        if (c.modifier) Key(top, c.modifier, true);
        MSG msg{top, c.message, c.key, 1, 0, {}};
        Log().clear();
        EXPECT_EQ(TranslateAcceleratorA(top, table, &msg), c.translated) << c.key;
        std::vector<int> commands;
        bool initMenu = false;
        for (const Logged& l : Log()) {
            if (l.message == WM_COMMAND) {
                commands.push_back(LOWORD(l.wParam));
                // A high word of 1 marks a command that came from an accelerator; one from a menu
                // has 0 there.
                EXPECT_EQ(HIWORD(l.wParam), 1);
            }
            initMenu |= l.message == WM_INITMENU;
        }
        EXPECT_EQ(commands, c.command ? std::vector<int>{c.command} : std::vector<int>{}) << c.key;
        // WM_INITMENU is expected for each translated key, including the one whose item is greyed,
        // and for no other.
        EXPECT_EQ(initMenu, c.translated == 1) << c.key;
        if (c.modifier) Key(top, c.modifier, false);
    }
    EXPECT_TRUE(DestroyAcceleratorTable(table));
    // 'f' was translated above, so the 0 below comes from the destroyed table and not from the
    // key.
    MSG msg{top, WM_CHAR, 'f', 1, 0, {}};
    EXPECT_EQ(TranslateAcceleratorA(top, table, &msg), 0);
}

}  // namespace

namespace {

TEST_F(MenuTest, PopupMenuRunsFromTheKeyboard) {
    HWND owner = Top();
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 1, "&Open\tCtrl+O");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING | MF_GRAYED, 3, "E&xit");
    AppendMenuA(menu, MF_STRING | MF_CHECKED, 4, "&Find");
    // The keys steer the loop from no selection at all. Three times down passes items 1 and 3 and
    // reaches 4, so the greyed item can be selected, but Return on it gives 0. The character 'f'
    // picks "&Find" by its mnemonic without Return.
    struct Case {
        std::vector<WPARAM> keys;  // virtual keys, or a character when above 0xFF
        BOOL chosen;
    } cases[] = {
        {{VK_DOWN, VK_RETURN}, 1},
        {{VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, 4},  // the separator is skipped
        {{VK_UP, VK_RETURN}, 4},                      // from nothing up wraps to the last item
        {{VK_ESCAPE}, 0},
        {{0x100 + 'f'}, 4},
        {{VK_DOWN, VK_DOWN, VK_RETURN}, 0},  // greyed: no command
    };
    for (const Case& c : cases) {
        // 0x100 is added to characters in the table to tell them from virtual keys and is taken
        // off again here.
        for (WPARAM k : c.keys)
            PostMessageA(owner, k > 0xFF ? WM_CHAR : WM_KEYDOWN, k > 0xFF ? k - 0x100 : k, 1);
        Log().clear();
        EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 50, 60, 0, owner, nullptr), c.chosen) << c.keys.size();
        std::vector<UINT> seen = Messages(owner);
        // The owner hears of the loop first, then of the pop-up about to open, and of the end of
        // the loop last. This holds for Escape and for the greyed item too.
        EXPECT_EQ(seen.front(), static_cast<UINT>(WM_ENTERMENULOOP));
        EXPECT_EQ(seen[1], static_cast<UINT>(WM_INITMENUPOPUP));
        EXPECT_EQ(seen.back(), static_cast<UINT>(WM_EXITMENULOOP));
        // No pop-up window may outlive the loop.
        EXPECT_EQ(FindWindowA(MENU_POPUP_CLASS_NAME, nullptr), nullptr);
    }
    // Without TPM_RETURNCMD the choice arrives as a command.
    PostMessageA(owner, WM_KEYDOWN, VK_DOWN, 1);
    PostMessageA(owner, WM_KEYDOWN, VK_RETURN, 1);
    Log().clear();
    EXPECT_TRUE(TrackPopupMenu(menu, 0, 50, 60, 0, owner, nullptr));
    // The command is posted, so it reaches the log only once the queue has been pumped.
    platform::PumpPendingMessages();
    std::vector<int> commands;
    bool selected = false;
    for (const Logged& l : Log()) {
        if (l.message == WM_COMMAND) commands.push_back(LOWORD(l.wParam));
        // The owner must also have been told that item 1 was highlighted on the way to the choice.
        selected |= l.message == WM_MENUSELECT && LOWORD(l.wParam) == 1 && (HIWORD(l.wParam) & MF_HILITE);
    }
    EXPECT_EQ(commands, std::vector<int>{1});
    EXPECT_TRUE(selected);
    DestroyMenu(menu);
}

}  // namespace
