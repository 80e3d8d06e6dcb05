// The view tab bar of a document window on the headless window system:
// its height, hiding by the document's option, scrolling to the current
// tab, and the scroll amounts as a table.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "app_state.h"
#include "dialog_kit.h"
#include "document_records.h"
#include "platform/afx/afxwin.h"
#include "platform/display.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_controls.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "tab_box.h"
#include "view_context.h"
#include "view_tabs.h"

namespace {

using tabbar::ViewTabsScrollAmount;

// The rectangles already include the present scroll position, so the result is a further shift,
// not an absolute position. The span from first.left to last.right is weighed against the width
// first: -90 to 200 is 290, which fits in 300 and gives nullopt. Only a wider span looks at the
// current tab, where 500 - 300 gives 200. Nullopt (go back to the start) and 0 (stay put) are
// different answers.
TEST(ViewTabsScrollAmount, ScrollsJustEnoughToShowTheCurrentTab) {
    struct Case {
        int width;
        RECT first, last, current;
        std::optional<int> amount;
    } const cases[] = {
        {300, {0, 0, 60, 20}, {120, 0, 180, 20}, {60, 0, 120, 20}, std::nullopt},   // all fit: back to the start
        {300, {-90, 0, -30, 20}, {90, 0, 200, 20}, {0, 0, 60, 20}, std::nullopt},   // scrolled, yet all would fit
        {300, {0, 0, 100, 20}, {400, 0, 500, 20}, {400, 0, 500, 20}, 200},          // cut at the right: right - width
        {300, {-250, 0, -150, 20}, {150, 0, 250, 20}, {-50, 0, 50, 20}, -50},       // cut at the left
        {300, {0, 0, 100, 20}, {400, 0, 500, 20}, {100, 0, 200, 20}, 0},            // fully visible: stays
        {300, {0, 0, 100, 20}, {300, 0, 400, 20}, {200, 0, 300, 20}, 0},            // right edge on the border
    };
    for (const Case& c : cases)
        EXPECT_EQ(ViewTabsScrollAmount(c.width, c.first, c.last, c.current), c.amount)
            << "current " << c.current.left << ".." << c.current.right;
}

// Each test gets a fresh fixture with a frame, a pane filling it and a hidden tab bar, all reached
// through the global current view. The tests fill the strip themselves and then call the layout.
class ViewTabsTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        // The backend has to be in place before the first window is created below.
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1024, 768));
        // The reset comes before the bundle is loaded, since a later one would wipe the resources
        // handle.
        app::App() = app::AppState{};
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        AfxSetResourceHandle(app::App().resources);
        ASSERT_TRUE(DlgRegisterClasses(nullptr));
        ASSERT_EQ(tabbar::ViewTabsRegisterClass(GetModuleHandleA(nullptr)), 1);
        ASSERT_EQ(tabbar::ViewTabsRegisterClass(GetModuleHandleA(nullptr)), 1);  // once more: no failure
        // WS_POPUP without a border makes the client area the full 400 by 300, the numbers the
        // tests compare with.
        frame = CreateWindowExA(0, "Static", "document", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                                nullptr, nullptr);
        pane = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, frame,
                               reinterpret_cast<HMENU>(666), nullptr, nullptr);
        SetPropA(pane, "RARERizo", frame);
        app::CurrentView().window = pane;
        app::CurrentView().document = &doc;
        app::CurrentView().layout = &doc;  // any layout
        bar = tabbar::ViewTabsCreate(frame);
        ASSERT_NE(bar, nullptr);
        strip = GetDlgItem(bar, tabbar::kTabStripId);
        ASSERT_NE(strip, nullptr);
    }
    // GoogleTest runs this even when an ASSERT in SetUp fails, hence the check on frame. The view
    // context goes first because it points at the pane and at doc. Destroying the frame takes its
    // child windows along, and the bundle is freed before the state holding its handle is reset.
    void TearDown() override {
        app::CurrentView() = app::CurrentViewContext{};
        if (frame) DestroyWindow(frame);
        CWnd::DeleteTempMap();
        platform::ResetWindowManager();
        AfxSetResourceHandle(nullptr);
        FreeLibrary(app::App().resources);
        app::App() = app::AppState{};
    }
    void AddTabs(int count) {
        for (int i = 0; i < count; ++i) {
            const std::string name = "View number " + std::to_string(i + 1);
            SendMessageA(strip, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        }
    }
    // GetWindowRect answers in screen coordinates. Mapping the RECT as two points turns both
    // corners into frame coordinates, so top is the pane's distance from the frame's upper edge.
    RECT PaneRect() const {
        RECT r{};
        GetWindowRect(pane, &r);
        MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    DocumentRecord doc{};
    HWND frame = nullptr, pane = nullptr, bar = nullptr, strip = nullptr;
};

TEST_F(ViewTabsTest, TheBarShowsAboveThePaneUnlessTheDocumentHidesIt) {
    EXPECT_EQ(GetDlgCtrlID(bar), tabbar::kTabBarId);
    EXPECT_FALSE(IsWindowVisible(bar));  // made hidden, shown by the layout
    AddTabs(2);
    const int height = tabbar::ViewTabsGetHeight();
    // The taller need wins: with a 16 pixel scroll bar and a 20 pixel row, 22 against 23 gives 23.
    EXPECT_EQ(height, std::max(GetSystemMetrics(SM_CYHSCROLL) + 6, TabBoxGetRowHeight(strip) + 3));
    tabbar::ViewTabsLayout(true);
    EXPECT_TRUE(IsWindowVisible(bar));
    RECT r{};
    GetClientRect(bar, &r);
    EXPECT_EQ(r.right, 400);
    EXPECT_EQ(r.bottom, height);
    EXPECT_EQ(PaneRect().top, height);

    doc.optionBits |= tabbar::kDocHideViewTabs;
    EXPECT_EQ(tabbar::ViewTabsGetHeight(), 0);
    tabbar::ViewTabsLayout(true);
    EXPECT_FALSE(IsWindowVisible(bar));
    EXPECT_EQ(PaneRect().top, 0);
    // The pane has to grow back to its full height, not just move up.
    EXPECT_EQ(PaneRect().bottom, 300);

    // Without a current document and layout the option is not read.
    app::CurrentView().layout = nullptr;
    // The hide bit is still set here, yet the full height is returned.
    EXPECT_EQ(tabbar::ViewTabsGetHeight(), height);
}

TEST_F(ViewTabsTest, TheFrameSwitchHidesAndShowsTheBars) {
    AddTabs(2);
    tabbar::ViewTabsLayout(true);
    const int height = tabbar::ViewTabsGetHeight();
    ASSERT_TRUE(IsWindowVisible(bar));
    // Values other than 0 and 1 also return 1 but leave the bar as it was.
    for (int ignored : {2, -1}) {
        EXPECT_EQ(tabbar::FrameShowViewTabBar(ignored), 1);
        EXPECT_TRUE(IsWindowVisible(bar)) << ignored;
    }
    EXPECT_EQ(tabbar::FrameShowViewTabBar(0), 1);
    EXPECT_FALSE(IsWindowVisible(bar));
    // No layout call stands between the switch and this check, so the switch must lay the pane out
    // itself.
    EXPECT_EQ(PaneRect().top, 0) << "the pane takes the bar's place at once";
    EXPECT_EQ(tabbar::ViewTabsGetHeight(), 0);
    tabbar::ViewTabsLayout(true);
    EXPECT_FALSE(IsWindowVisible(bar)) << "a later layout keeps it hidden";
    EXPECT_EQ(tabbar::FrameShowViewTabBar(1), 1);
    EXPECT_TRUE(IsWindowVisible(bar));
    EXPECT_EQ(PaneRect().top, height);
}

TEST_F(ViewTabsTest, TheStripScrollsToTheCurrentTab) {
    // Twelve tabs have to be wider than the 400 pixel frame, or the strip would stay at its start
    // and the right edge check would fail.
    AddTabs(12);
    tabbar::ViewTabsLayout(true);
    ASSERT_TRUE(IsWindowVisible(bar));
    const int last = 11;
    SendMessageA(strip, LB_SETCURSEL, last, 0);
    tabbar::ViewTabsScrollToCurrent();
    RECT client{}, tab{};
    GetClientRect(strip, &client);
    HWND arrows = GetDlgItem(strip, IDC_TABBOX_ARROWS);
    // Visible arrows cover the right end of the strip, so their width is taken off what a tab can
    // use.
    const int visible = client.right - (arrows && IsWindowVisible(arrows) ? GetSystemMetrics(SM_CXVSCROLL) : 0);
    SendMessageA(strip, LB_GETITEMRECT, last, reinterpret_cast<LPARAM>(&tab));
    EXPECT_EQ(tab.right, visible) << "the last tab's right edge meets the visible width";

    // Back to the first: its left edge comes to 0.
    SendMessageA(strip, LB_SETCURSEL, 0, 0);
    tabbar::ViewTabsScrollToCurrent();
    SendMessageA(strip, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&tab));
    EXPECT_EQ(tab.left, 0);
}

TEST_F(ViewTabsTest, FewTabsAlwaysStartAtTheFirst) {
    AddTabs(2);
    tabbar::ViewTabsLayout(true);
    SendMessageA(strip, LB_SETTABSTOPS, 30, 0);  // scrolled by hand
    // The second tab is made current so that a return to the start can't come from the selection.
    SendMessageA(strip, LB_SETCURSEL, 1, 0);
    tabbar::ViewTabsScrollToCurrent();
    EXPECT_EQ(SendMessageA(strip, LB_GETTOPINDEX, 0, 0), 0);
    EXPECT_EQ(SendMessageA(strip, LB_GETHORIZONTALEXTENT, 0, 0), 0);
    RECT tab{};
    SendMessageA(strip, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&tab));
    EXPECT_EQ(tab.left, 0);
}

TEST_F(ViewTabsTest, TheFontComesFromTheBundleAndGoesWithTheBar) {
    // The bar keeps its font handle in its window extra bytes at offset 0.
    EXPECT_NE(GetWindowLongPtrA(bar, 0), 0);
    DestroyWindow(bar);
    // Without the face string the strip keeps its own font and none is kept.
    FreeLibrary(app::App().resources);
    // Clearing the handle keeps TearDown from freeing the same bundle twice.
    app::App().resources = nullptr;
    HWND plain = tabbar::ViewTabsCreate(frame);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(GetWindowLongPtrA(plain, 0), 0);
}

}  // namespace
