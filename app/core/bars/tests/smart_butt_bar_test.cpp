// The program tool bar on the headless window system with the bundle's
// layouts: reading layouts (and damaged ones), labels widening the cells,
// the remembered place, the mode buttons and the commands it posts.
#include <gtest/gtest.h>

#include "bar_fixture.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/afx/afxwin.h"
#include "platform/display.h"
#include "platform/win_commctrl.h"
#include "platform/win_gdi.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "app_state.h"
#include "find_combo.h"
#include "neighbours.h"
#include "preferences.h"
#include "smart_butt_bar.h"
#include "view_context.h"
#include "VLMRES_ids.h"

namespace {

using app::ASmartButtBar;

// The bar without tips: these tests drive it by messages alone.
class SmartBarTest : public bars_test::BarFixture {
protected:
    DWORD BarStyle() const override { return WS_CHILD | WS_VISIBLE | CBRS_TOP; }
};

TEST_F(SmartBarTest, LayoutsAreReadUpToTheirEndEntryAndAMissingOneIsRefused) {
    std::vector<app::ToolBarResourceEntry> entries;
    ASSERT_TRUE(app::ReadToolBarLayout(VBAR_LAYOUT_BROWSE, entries));
    ASSERT_EQ(entries.size(), 9u) << "five buttons, three separators and the find combo's slot";
    int buttons = 0, separators = 0, controls = 0;
    for (const app::ToolBarResourceEntry& e : entries) {
        EXPECT_NE(e.command, -1) << "the end entry is not an entry";
        buttons += e.kind == app::kEntryButton;
        separators += e.kind == app::kEntrySeparator;
        controls += e.kind == app::kEntryControl;
    }
    EXPECT_EQ(buttons, 5);
    EXPECT_EQ(separators, 3);
    EXPECT_EQ(controls, 1);

    EXPECT_FALSE(app::ReadToolBarLayout(4242, entries));
    EXPECT_TRUE(entries.empty());
}

TEST_F(SmartBarTest, TheModesLayoutGetsLabelledCellsAndLoadingItAgainChangesNothing) {
    struct Case {
        uint32_t mode;
        UINT layout;
    } cases[] = {{0x2, VBAR_LAYOUT_BROWSE}, {0x8, VBAR_LAYOUT_DESIGN}, {0x4, VBAR_LAYOUT_FIND},
                 {0x14, VBAR_LAYOUT_FIND_RUN}};
    for (const Case& c : cases) EXPECT_EQ(app::ToolBarLayoutForMode(c.mode), c.layout) << c.mode;
    Load(0x2);
    EXPECT_EQ(bar.CurrentLayout(), VBAR_LAYOUT_BROWSE);
    EXPECT_EQ(bar.GetCount(), 9) << "five buttons, three separators and the find combo's slot";
    ASSERT_NE(bar.FindCombo(), nullptr);
    EXPECT_EQ(::GetDlgItem(bar.m_hWnd, VBAR_FIND_COMBO), bar.FindCombo()->m_hWnd);
    // Labels beside 16-pixel pictures make the cells wider than a picture.
    const CSize button = bar.ButtonSize();
    EXPECT_GT(button.cx, 16 + 4 + 10);
    EXPECT_EQ(button.cy, 15 + 6);
    int width = 0, height = 0, stride = 0;
    ASSERT_TRUE(platform::BitmapPixels(bar.ImageWell(), &width, &height, &stride));
    EXPECT_EQ(width, (button.cx - 4) * 5) << "five buttons, one cell each";
    EXPECT_EQ(height, 15);
    HBITMAP well = bar.ImageWell();
    EXPECT_TRUE(bar.LoadLayout(VBAR_LAYOUT_BROWSE));
    EXPECT_EQ(bar.ImageWell(), well) << "the loaded layout is not rebuilt";
    // A system colour change rebuilds the same layout.
    bar.SendMessage(WM_SYSCOLORCHANGE);
    EXPECT_EQ(bar.CurrentLayout(), VBAR_LAYOUT_BROWSE);
    EXPECT_EQ(bar.GetCount(), 9);
    EXPECT_EQ(::GetDlgItem(bar.m_hWnd, VBAR_FIND_COMBO), bar.FindCombo()->m_hWnd) << "the box is kept, not made again";
    EXPECT_FALSE(bar.LoadLayout(12345)) << "no such layout";
    EXPECT_EQ(bar.CurrentLayout(), VBAR_LAYOUT_BROWSE);
}

TEST_F(SmartBarTest, TheSavedSideDocksTheBarAndAnythingElseFloatsItAt100_100) {
    struct Case {
        const char* side;
        DWORD align;  // 0: floating
    } cases[] = {{"TOP", CBRS_ALIGN_TOP}, {"LEFT", CBRS_ALIGN_LEFT}, {"RIGHT", CBRS_ALIGN_RIGHT},
                 {"BOTTOM", CBRS_ALIGN_BOTTOM}, {"FLOAT", 0}, {"sideways", 0}};
    for (const Case& c : cases) {
        app::PrefSetString(VBAR_STR_PREF_SHOWN, "1");
        app::PrefSetString(VBAR_STR_PREF_SIDE, c.side);
        bar.RestorePosition();
        platform::PumpPendingMessages();
        if (c.align) {
            EXPECT_FALSE(bar.IsFloating()) << c.side;
            EXPECT_TRUE(bar.GetBarStyle() & c.align) << c.side;
        } else {
            EXPECT_TRUE(bar.IsFloating()) << c.side;
            CRect r;
            bar.GetParentFrame()->GetWindowRect(r);
            EXPECT_EQ(r.TopLeft(), CPoint(100, 100)) << c.side;
        }
        bar.SavePosition();
        char saved[16] = {};
        app::PrefGetString(VBAR_STR_PREF_SIDE, "", saved, sizeof saved);
        EXPECT_STREQ(saved, c.align ? c.side : "FLOAT");
    }
}

TEST_F(SmartBarTest, TheHideRequestActsOnlyWithACurrentDocument) {
    app::PrefSetString(VBAR_STR_PREF_SHOWN, "0");
    bar.RestorePosition();
    platform::PumpPendingMessages();
    EXPECT_TRUE(bar.IsWindowVisible()) << "no document: the bar stays";
    DocumentRecord* someDocument = reinterpret_cast<DocumentRecord*>(&bar);  // only tested for presence
    app::CurrentView().document = someDocument;
    bar.RestorePosition();
    platform::PumpPendingMessages();
    EXPECT_FALSE(bar.IsWindowVisible());
    char shown[4] = {};
    app::PrefGetString(VBAR_STR_PREF_SHOWN, "", shown, sizeof shown);
    EXPECT_STREQ(shown, "0");
    bar.SendMessage(WM_CLOSE);
    EXPECT_TRUE(bar.IsWindowVisible()) << "closing toggles it back";
}

// Shown or hidden for a view, docked or floating: the docking side gives
// its room back and takes it again; the user's choice for the next session
// stays what it was.
TEST_F(SmartBarTest, ShowingOrHidingTheBarLaysTheFrameOutAndKeepsTheSavedChoice) {
    Load(0x2);
    app::PrefSetString(VBAR_STR_PREF_SHOWN, "1");
    // The side the bar is docked at: the bar's parent window.
    HWND top = ::GetParent(bar.m_hWnd);
    ASSERT_NE(top, frame->m_hWnd);
    auto height = [&] {
        RECT r{};
        ::GetWindowRect(top, &r);
        return ::IsWindowVisible(top) ? r.bottom - r.top : 0;
    };
    const int docked = height();
    ASSERT_GT(docked, 0);
    bar.SetShown(false);
    EXPECT_FALSE(bar.IsWindowVisible());
    EXPECT_EQ(height(), 0) << "the top side gives its room back";
    bar.SetShown(true);
    EXPECT_TRUE(bar.IsWindowVisible());
    EXPECT_EQ(height(), docked);

    app::PrefSetString(VBAR_STR_PREF_SIDE, "FLOAT");
    bar.RestorePosition();
    platform::PumpPendingMessages();
    ASSERT_TRUE(bar.IsFloating());
    CWnd* floating = bar.GetParentFrame();
    bar.SetShown(false);
    EXPECT_FALSE(bar.IsWindowVisible());
    EXPECT_FALSE(floating->IsWindowVisible()) << "the floating frame goes with it";
    bar.SetShown(true);
    EXPECT_TRUE(floating->IsWindowVisible());
    char shown[4] = {};
    app::PrefGetString(VBAR_STR_PREF_SHOWN, "", shown, sizeof shown);
    EXPECT_STREQ(shown, "1");
}

// The hook a view's tool-bar option drives: the main bar is shown or hidden,
// the user's saved choice stays, and the icon bars' states are queued for the
// next idle turn every time.
TEST_F(SmartBarTest, TheMainBarsShowHookQueuesTheIconBarsRefreshAndKeepsTheSavedChoice) {
    Load(0x2);
    app::PrefSetString(VBAR_STR_PREF_SHOWN, "1");
    app::SetMainToolBar(&bar);
    EXPECT_EQ(app::MainToolBarWindow(), bar.m_hWnd);
    for (const bool shown : {false, false, true}) {
        SCOPED_TRACE(shown);
        app::App().idle.iconBarButtons = app::App().idle.iconBarContext = false;
        app::ShowMainToolBar(shown);
        EXPECT_EQ(bar.IsWindowVisible() != FALSE, shown);
        EXPECT_TRUE(app::App().idle.iconBarButtons) << "the Button Bar's check follows at idle time";
        EXPECT_TRUE(app::App().idle.iconBarContext);
    }
    char saved[4] = {};
    app::PrefGetString(VBAR_STR_PREF_SHOWN, "", saved, sizeof saved);
    EXPECT_STREQ(saved, "1");
    app::App().idle.iconBarButtons = app::App().idle.iconBarContext = false;
    app::SetMainToolBar(nullptr);
    EXPECT_EQ(app::MainToolBarWindow(), nullptr);
}

TEST_F(SmartBarTest, CommandsArePostedTheFindRequestButtonAsFindAndTheAssistantThenEscapes) {
    Load(0x14);
    struct Case {
        UINT button;
        std::vector<UINT> sentAtOnce, afterPump;
    } cases[] = {
        {4435, {}, {4401}},
        {4445, {3408}, {3408, 4445}},
        {4403, {}, {4403}},
    };
    for (const Case& c : cases) {
        frame->commands.clear();
        const int i = IndexOf(c.button);
        ASSERT_GE(i, 0) << c.button;
        const CPoint at = Centre(i);
        bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
        bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
        EXPECT_EQ(frame->commands, c.sentAtOnce) << c.button;
        platform::PumpPendingMessages();
        EXPECT_EQ(frame->commands, c.afterPump) << c.button;
    }
}

// In find mode 4401 adds a request row ("or"); Browse and Enter run the
// find. The button posting 4401 must say so, or a user who typed a request
// and clicked it would be shown an empty second request.
TEST_F(SmartBarTest, TheFindRequestButtonIsLabelledForTheRequestItAdds) {
    for (UINT layout : {VBAR_LAYOUT_FIND, VBAR_LAYOUT_FIND_RUN}) {
        std::vector<app::ToolBarResourceEntry> entries;
        ASSERT_TRUE(app::ReadToolBarLayout(layout, entries)) << layout;
        int found = 0;
        for (const app::ToolBarResourceEntry& e : entries) {
            if (e.command != 4435) continue;
            char text[64] = {};
            ASSERT_GT(::LoadStringA(bundle, e.label, text, sizeof text), 0) << layout;
            EXPECT_STREQ(text, "New Request") << layout;
            ++found;
        }
        EXPECT_EQ(found, 1) << layout;
    }
}

TEST_F(SmartBarTest, ModeButtonsAreFoundForTheAnimation) {
    Load(0x2);
    struct Case {
        int mode, result;
        UINT button;
    } cases[] = {{1, 0, 4321}, {3, 0, 4401}, {4, 0, 4403}, {0, 4, 0}, {2, 4, 0}};
    for (const Case& c : cases) {
        app::ModeAnimation record{c.mode, {}, nullptr};
        EXPECT_EQ(bar.GetModeButtonRect(&record), c.result) << c.mode;
        if (c.result) continue;
        CRect r;
        bar.GetItemRect(IndexOf(c.button), r);
        EXPECT_EQ(CRect(record.rect), r) << c.mode;
        EXPECT_EQ(record.bar, bar.m_hWnd);
    }
}

// The caption help the docking menu shows.
class RecordingDialogs : public app::DialogKitServices {
public:
    std::vector<std::pair<int, std::string>> help;
    int StatusShowCommandHelp(int id, const char* text) override {
        help.emplace_back(id, text ? text : "");
        return 1;
    }
};

// A right click beside the buttons opens the docking menu (its help in the
// caption; keys queued for it choose "Dock Left"); on a button it opens
// nothing and the keys stay queued.
TEST_F(SmartBarTest, ARightClickBesideTheButtonsOpensTheDockingMenuButNotOnAButton) {
    Load(0x2);
    RecordingDialogs dialogs;
    app::Neighbours n{};
    n.dialogs = &dialogs;
    app::InstallNeighbours(n);
    auto queueLeft = [&] {
        for (WPARAM key : {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}) bar.PostMessage(WM_KEYDOWN, key, 1);
    };
    const CPoint onButton = Centre(IndexOf(4321));
    queueLeft();
    bar.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(onButton.x, onButton.y));
    EXPECT_TRUE(dialogs.help.empty()) << "no menu on a button";
    MSG queued;
    int keys = 0;
    while (::PeekMessageA(&queued, bar.m_hWnd, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) ++keys;
    EXPECT_EQ(keys, 4) << "no menu took the keys";
    EXPECT_TRUE(bar.GetBarStyle() & CBRS_ALIGN_TOP);

    CRect last;
    bar.GetItemRect(bar.GetCount() - 1, last);
    queueLeft();
    bar.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(last.right + 20, last.CenterPoint().y));
    platform::PumpPendingMessages();
    ASSERT_EQ(dialogs.help.size(), 1u);
    EXPECT_EQ(dialogs.help[0], (std::pair<int, std::string>{2, "Action Bar Docking Menu"}));
    EXPECT_TRUE(bar.GetBarStyle() & CBRS_ALIGN_LEFT) << "the menu's Dock Left";
    app::InstallNeighbours(app::Neighbours{});
}

TEST_F(SmartBarTest, TheTipTextIsTheStringWithTheCommandsId) {
    struct Case {
        UINT id;
        const char* text;
    } cases[] = {{4321, "Design"}, {4403, "Show All Records"}, {4999, ""}};
    for (const Case& c : cases) {
        NMTTDISPINFOA request{};
        std::strcpy(request.szText, "stale");
        request.hdr.hwndFrom = bar.m_hWnd;
        request.hdr.idFrom = c.id;
        request.hdr.code = static_cast<UINT>(TTN_NEEDTEXTA);
        bar.SendMessage(WM_NOTIFY, c.id, reinterpret_cast<LPARAM>(&request));
        EXPECT_STREQ(request.lpszText, c.text) << c.id;
    }
}

}  // namespace
