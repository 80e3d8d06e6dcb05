// Caption menu help: the help id of menu selections, painting into the
// caption, custom menus, recent files and clearing.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_state.h"
#include "caption_help.h"
#include "platform/display.h"
#include "platform/win_gdi.h"
#include "platform/win_menus.h"
#include "platform/win_resources.h"
#include "preferences.h"
#include "status_source.h"
#include "platform/testing/build_bundle.h"

namespace fs = std::filesystem;

namespace {

using namespace status;

// Tests the help shown in the main window's caption for menu selections, commands and icon-bar
// hints. MenuView stands in for the active view and answers what a test sets. The fixture installs
// it as the status source, makes a visible main window with a three-title menu bar on a headless
// display and puts the process-wide state back afterwards. The tests then ask for help ids and
// texts, or show help and read a caption pixel to see whether it was painted.
class MenuView : public StatusViewSource {
public:
    bool HasView() override { return hasView; }
    std::string LayoutMenuName() override { return menuName; }
    bool hasView = false;
    std::string menuName;
};

// The application state, the status source and the window manager are process-wide, so SetUp and
// TearDown have to mirror each other or one test would see the leavings of the last.
class CaptionHelpTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "caption-XXXXXX").string();
        // mkdtemp writes the folder's real name over the X's, so the pattern is copied to root_
        // after the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        setenv("VELLOMAR_CONFIG_DIR", root_.c_str(), 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1024, 768));
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        // A failed assertion in SetUp skips the test's body, but TearDown still runs.
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        InstallStatusSource(&view);
        StatusCaptionHelpReset();
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "CaptionMain";
        RegisterClassA(&wc);
        bar_ = CreateMenu();
        for (const char* title : {"&File", "&Edit", "&View"}) {
            HMENU popup = CreatePopupMenu();
            AppendMenuA(popup, MF_STRING, 1014, "&Close");
            AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
            AppendMenuA(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), title);
        }
        main_ = CreateWindowExA(0, "CaptionMain", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 700, 400, nullptr,
                                bar_, nullptr, nullptr);
        ASSERT_NE(main_, nullptr);
        app::App().mainWindow = main_;
    }
    void TearDown() override {
        StatusCaptionHelpReset();
        // The installed pointer leads to a member of this fixture and must be gone before the
        // fixture is.
        InstallStatusSource(nullptr);
        platform::ResetWindowManager();
        app::AppSettingsClose();
        app::App() = app::AppState{};
        std::error_code ignored;
        // The overload with an error code doesn't throw if the folder can't be removed.
        fs::remove_all(root_, ignored);
    }
    // The caption lies outside the client area, so a window DC is needed. The sampled point is 14
    // pixels from the right end of the caption rectangle, at half its height.
    COLORREF CaptionPixel() {
        const RECT r = StatusCaptionRect(main_);
        HDC dc = GetWindowDC(main_);
        const COLORREF c = GetPixel(dc, r.right - 14, (r.top + r.bottom) / 2);
        ReleaseDC(main_, dc);
        return c;
    }

    MenuView view;
    std::string root_;
    HWND main_ = nullptr;
    HMENU bar_ = nullptr;
};

TEST_F(CaptionHelpTest, HelpIdsOfMenuSelections) {
    // For MF_POPUP the item is a position, not a command id. onBar chooses the menu passed along:
    // position 1 on the bar gives 8011, while a popup within a popup gives 0.
    struct Case {
        UINT item, flags;
        bool onBar;
        int id;
    } const cases[] = {
        {1014, 0, false, 1014},                    // a command: its own id
        {0, MF_SEPARATOR, false, 0},               // a separator
        {1, MF_POPUP, true, 8011},                 // the second title of the menu bar
        {2, MF_POPUP, true, 8012},
        {0, MF_POPUP, false, 0},                   // a popup inside a popup
        {SC_SIZE, MF_SYSMENU, false, 8000},
        {SC_MINIMIZE, MF_SYSMENU, false, 8002},
        {SC_CLOSE, MF_SYSMENU, false, 8005},       // the main window's system menu
        {SC_RESTORE, MF_SYSMENU, false, 8006},
        {0xF130, MF_SYSMENU, false, 8007},
        {SC_KEYMENU, MF_SYSMENU, false, 0},
    };
    HMENU popup = GetSubMenu(bar_, 0);
    for (const Case& c : cases)
        EXPECT_EQ(StatusMenuHelpId(c.item, c.flags, c.onBar ? bar_ : popup), c.id) << c.item << " " << c.flags;
}

// The reduced bar has fewer titles, in other places: each still gets the
// help of its name (Records: 8015, not the help of the third title); a
// title of another name, that of its place.
TEST_F(CaptionHelpTest, TitlesFindTheirHelpByNameOnABarWithFewerTitles) {
    HMENU reduced = CreateMenu();
    for (const char* title : {"&File", "&Edit", "&Records", "Orders", "&Help"}) {
        HMENU popup = CreatePopupMenu();
        AppendMenuA(popup, MF_STRING, 1014, "&Close");
        AppendMenuA(reduced, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), title);
    }
    SetMenu(main_, reduced);
    std::vector<int> ids;
    for (UINT p = 0; p < 5; ++p) ids.push_back(StatusMenuHelpId(p, MF_POPUP, reduced));
    // "Orders" matches no known title and falls back to its position: 8010 + 3 = 8013. "&Help" at
    // position 4 is found by name and gives 8019, not 8014.
    EXPECT_EQ(ids, (std::vector<int>{8010, 8011, 8015, 8013, 8019}));
    EXPECT_EQ(StatusCommandHelpText(ids[2], nullptr), "Moves through, finds and sorts records");
    // The window gets its own bar back before the reduced one is destroyed, so it never holds a
    // dead handle.
    SetMenu(main_, bar_);
    DestroyMenu(reduced);
}

// The items a user meets first (File, Edit, Records, Window) each have a
// prompt: a highlighted item never shows a blank bar over the title.
TEST_F(CaptionHelpTest, TheCommonMenuCommandsHavePrompts) {
    constexpr int kCommands[] = {
        1002, 1001, 1005, 1034, 1014, 942, 1003, 1004, 1011, 1016, 941, 1017, 1012, 1013,   // File
        4201, 4202, 4203, 4204, 4212, 4206, 4211, 4205, 4216, 4415, 4609, 4614, 4613,      // Edit
        4322, 4321, 4324, 4326, 4328, 4325, 4323, 4626, 4625, 1543, 1538, 1530, 1529,      // View
        4405, 4416, 4406, 4407, 3403, 4413, 4411, 4410, 4409, 4412, 4401, 4414, 4403,      // Records
        4419, 4404, 4399, 4398, 4408, 4417,
        1901, 2015, 2016,                                                                  // Window
        4701, 4702, 4799,                                                                  // Views
        4650, 4651, 4689,                                                                  // exchange flows
    };
    for (int id : kCommands) {
        const std::string prompt = StatusCommandHelpText(id, nullptr);
        // A missing string comes back as a single blank, so a test for an empty text would not
        // catch it.
        EXPECT_GT(prompt.size(), 3u) << "command " << id << ": \"" << prompt << "\"";
    }
}

TEST_F(CaptionHelpTest, HelpIsPaintedIntoTheCaptionUntilCleared) {
    const COLORREF before = CaptionPixel();
    EXPECT_EQ(StatusShowCommandHelp(8010, nullptr), 1);
    EXPECT_TRUE(StatusCaptionHelpShown());
    EXPECT_EQ(CaptionPixel(), RGB(0x40, 0x40, 0x40));
    EXPECT_EQ(StatusCaptionHelpClear(), 1);
    EXPECT_FALSE(StatusCaptionHelpShown());
    // RDW_UPDATENOW repaints the frame before the call returns, so the next pixel read sees the
    // result.
    RedrawWindow(main_, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(CaptionPixel(), before) << "the caption is the platform's again";
    EXPECT_EQ(StatusShowCommandHelp(-1, nullptr), 0);
    EXPECT_FALSE(StatusCaptionHelpShown());
}

TEST_F(CaptionHelpTest, CustomMenusShowNoHelp) {
    view.hasView = true;
    view.menuName = "Order entry";
    EXPECT_EQ(StatusShowCommandHelp(8010, nullptr), 0);
    EXPECT_FALSE(StatusCaptionHelpShown());
    char standard[64] = {};
    // The standard menu's name is read from the bundle, so the test doesn't depend on its wording.
    LoadStringA(app::App().resources, 309, standard, sizeof standard);
    view.menuName = standard;
    EXPECT_EQ(StatusShowCommandHelp(8010, nullptr), 1);
}

TEST_F(CaptionHelpTest, TextsOfRecentFilesCommandsAndMissingStrings) {
    // Setting 449 belongs to command 1052, whose prompt is built around the stored file name.
    app::PrefSetString(447 + 2, "orders.vlm");  // the third recent file
    EXPECT_EQ(StatusCommandHelpText(1052, nullptr), "Opens orders.vlm");
    EXPECT_EQ(StatusCommandHelpText(8001, nullptr), "Moves the window");
    EXPECT_EQ(StatusCommandHelpText(8001, "Given"), "Given");
    EXPECT_EQ(StatusCommandHelpText(64999, nullptr), " ") << "a missing string shows a blank line";
}

TEST_F(CaptionHelpTest, AnIconBarHintOfTheShownCommandOnlyRestartsItsTimer) {
    StatusShowHelpTimed(4322, "Browse");
    EXPECT_TRUE(StatusCaptionHelpShown());
    StatusShowHelpTimed(4322, "Browse");
    EXPECT_TRUE(StatusCaptionHelpShown());
    ShowWindow(main_, SW_MINIMIZE);
    // Cleared first, so that the id found shown at the end comes from the call made while
    // minimized.
    StatusCaptionHelpClear();
    EXPECT_EQ(StatusShowCommandHelp(8010, nullptr), 0) << "nothing painted while minimized";
    EXPECT_TRUE(StatusCaptionHelpShown()) << "yet the id counts as shown";
}

}  // namespace
