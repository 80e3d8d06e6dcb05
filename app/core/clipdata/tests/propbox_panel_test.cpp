// The Propbox window's enabled state around modal work, with and without
// a Propbox window.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "neighbours.h"
#include "platform/display.h"
#include "platform/win_user.h"
#include "propbox_panel.h"

namespace {

struct Panels : app::PropertyPanelServices {
    HWND window = nullptr;
    HWND PbxGetWindow() override { return window; }
};

TEST(PropboxEnablePanel, SavesAndRestoresTheWindowsState) {
    setenv("VELLOMAR_DISPLAY", "headless", 1);
    platform::display::UseBackend(platform::display::MakeHeadlessBackend(640, 480));
    Panels panels;
    app::Neighbours n = app::Neighbour();
    n.panels = &panels;
    app::InstallNeighbours(n);

    // Without a Propbox: 1, and a restore with it changes nothing.
    EXPECT_EQ(app::PropboxEnablePanel(0), 1);
    EXPECT_EQ(app::PropboxEnablePanel(1), 1);

    panels.window = CreateWindowExA(0, "Static", "Propbox", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                                    nullptr, nullptr);
    const int saved = app::PropboxEnablePanel(0);
    EXPECT_EQ(saved, 1);
    EXPECT_FALSE(IsWindowEnabled(panels.window));
    EXPECT_EQ(app::PropboxEnablePanel(0), 0);  // nested modal work sees it disabled
    EXPECT_EQ(app::PropboxEnablePanel(saved), 0);
    EXPECT_TRUE(IsWindowEnabled(panels.window));

    // A window already disabled stays disabled after the restore.
    EnableWindow(panels.window, FALSE);
    EXPECT_EQ(app::PropboxEnablePanel(app::PropboxEnablePanel(0)), 0);
    EXPECT_FALSE(IsWindowEnabled(panels.window));
    DestroyWindow(panels.window);
    app::InstallNeighbours({});
    platform::ResetWindowManager();
}

}  // namespace
