// The kit demo's three-page super dialog on a private Xvfb server, driven
// by real keys through xdotool: Shift+Tab, Tab, Alt+C, Ctrl+Tab and Escape
// in the first run, Enter in the second. Each key is sent once and its
// effect (focus, selected tab, the painted tab row, the result) awaited.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "dlgkit_ids.h"
#include "platform/testing/test_paths.h"
#include "xvfb_driver.h"
#include "xvfb_test_server.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

class KitOnXvfb : public ::testing::Test {
public:
    void SetUp() override {
        if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_EQ(access("/usr/bin/xdotool", X_OK), 0) << "xdotool is missing (scripts/packages.txt)";
        home = fs::temp_directory_path() / ("vlmr-kit-xvfb-" + std::to_string(getpid()));
        fs::create_directories(home);
        ASSERT_TRUE(server.Start(71, "1024x768x24")) << "Xvfb did not start";
        ASSERT_TRUE(x.Open(server.Display()));
    }
    void TearDown() override {
        std::error_code ignored;
        if (!home.empty()) fs::remove_all(home, ignored);
    }
    std::map<int, ScreenRect> TabRects() {
        std::map<int, ScreenRect> tabs;
        for (const std::string& line : demo.seen()) {
            std::istringstream in(line);
            std::string word;
            int index = 0;
            if (in >> word && word == "tabrect" && in >> index) tabs[index] = ParseRect(in);
        }
        return tabs;
    }
    bool Focus(int page, int id) {
        return demo.WaitLine("focus " + std::to_string(page) + " " + std::to_string(id)).has_value();
    }

    XvfbServer server;
    XSide x;
    DrivenProgram demo;
    fs::path home;
};

TEST_F(KitOnXvfb, RealKeysTravelThePagesAndEndTheDialog) {
    const char* build = getenv("VLMR_BUILD_DIR");
    ASSERT_NE(build, nullptr) << "run through ctest";
    ASSERT_TRUE(demo.Start({test_paths::Path("KIT_DEMO_PROGRAM"), std::string(build) + "/lib/vellomar",
                            test_paths::Path("DLGKIT_TESTDATA_DIR")},
                           {"DISPLAY=" + server.Display(), "VELLOMAR_DISPLAY=sdl",
                            "VELLOMAR_CONFIG_DIR=" + home.string(), "TMPDIR=" + home.string()}));
    ASSERT_TRUE(demo.WaitLine("dialog ready")) << "the dialog did not come up";
    ASSERT_TRUE(x.AwaitFocus("Three pages")) << "the dialog never got the keyboard";
    std::map<int, ScreenRect> tabs = TabRects();
    ASSERT_EQ(tabs.size(), 3u);

    ASSERT_EQ(x.Key("shift+Tab"), 0);
    ASSERT_TRUE(Focus(0, IDC_ONE_APPLY)) << "Shift+Tab did not wrap to the page's last stop";
    ASSERT_EQ(x.Key("Tab"), 0);
    ASSERT_TRUE(Focus(-1, IDC_TABS)) << "Tab did not wrap to the tab box";
    ASSERT_EQ(x.Key("alt+c"), 0);
    ASSERT_TRUE(Focus(0, IDC_ONE_EDIT)) << "Alt+C did not reach the control after the label";

    // The first tab is raised before Ctrl+Tab, the second after it.
    const ScreenRect first = tabs[0], second = tabs[1];
    const uint32_t white = 0xFFFFFF;
    ASSERT_TRUE(Await([&] { return x.Pixel(first.cx(), first.top + 1) == white; }));
    EXPECT_NE(x.Pixel(second.cx(), second.top + 1), white);
    ASSERT_EQ(x.Key("ctrl+Tab"), 0);
    ASSERT_TRUE(demo.WaitLine("tab 1")) << "Ctrl+Tab did not select the next tab";
    EXPECT_TRUE(Await([&] { return x.Pixel(second.cx(), second.top + 1) == white; }))
        << "the second tab is not drawn raised";
    EXPECT_NE(x.Pixel(first.cx(), first.top + 1), white);

    ASSERT_EQ(x.Key("Escape"), 0);
    auto result = demo.WaitLine("result");
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "result 2");

    // Second run: Enter on the tab box clicks the dialog's default button.
    ASSERT_TRUE(demo.WaitLine("dialog ready"));
    ASSERT_TRUE(x.AwaitFocus("Three pages"));
    ASSERT_EQ(x.Key("Return"), 0);
    result = demo.WaitLine("result");
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "result 1");

    // Third run: a panel frame with three panels. Tab leaves the strip for
    // the panel, Shift+Tab comes back; Right arrow, Alt+N and Alt+B move
    // between the panels.
    ASSERT_TRUE(demo.WaitLine("panels ready"));
    ASSERT_TRUE(x.AwaitFocus("Panels"));
    ASSERT_EQ(x.Key("Tab"), 0);
    ASSERT_TRUE(demo.WaitLine("focus -3 " + std::to_string(IDC_PANEL_A_EDIT))) << "Tab did not reach the panel";
    ASSERT_EQ(x.Key("shift+Tab"), 0);
    ASSERT_TRUE(demo.WaitLine("focus -3 500")) << "Shift+Tab did not come back to the strip";
    ASSERT_EQ(x.Key("Right"), 0);
    ASSERT_TRUE(demo.WaitLine("panel 1")) << "Right arrow did not select the second panel";
    ASSERT_EQ(x.Key("alt+n"), 0);
    ASSERT_TRUE(demo.WaitLine("panel 2")) << "Alt+N did not go to the next panel";
    ASSERT_EQ(x.Key("alt+b"), 0);
    ASSERT_TRUE(demo.WaitLine("panel 1")) << "Alt+B did not go back";
    ASSERT_EQ(x.Key("Escape"), 0);
    result = demo.WaitLine("result");
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "result 2");
    EXPECT_EQ(demo.Exit(std::chrono::seconds(20)), 0);
}

}  // namespace
