// The demo program on a private Xvfb server with the sdl backend, driven by
// real X input through xdotool: an accelerator opens the dialog, clicks,
// typing and Tab fill it, Enter presses OK, the menu bar opens it again by
// keyboard, and the program reports what was entered and exits cleanly on
// its Exit accelerator. Each key is sent once and its effect awaited.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "PDEMO_ids.h"
#include "platform/testing/test_paths.h"
#include "xvfb_driver.h"
#include "xvfb_test_server.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

class DemoOnXvfb : public ::testing::Test {
public:
    void SetUp() override {
        if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_EQ(access("/usr/bin/xdotool", X_OK), 0) << "xdotool is missing (scripts/packages.txt)";
        home = fs::temp_directory_path() / ("vlmr-demo-xvfb-" + std::to_string(getpid()));
        fs::create_directories(home);
        ASSERT_TRUE(server.Start(61, "1024x768x24")) << "Xvfb did not start";
        ASSERT_TRUE(x.Open(server.Display()));
    }
    void TearDown() override {
        std::error_code ignored;
        if (!home.empty()) fs::remove_all(home, ignored);
    }
    std::map<int, ScreenRect> Controls() {
        std::map<int, ScreenRect> controls;
        for (const std::string& line : demo.seen()) {
            std::istringstream in(line);
            std::string word;
            int id = 0;
            if (in >> word && word == "control" && in >> id) controls[id] = ParseRect(in);
        }
        return controls;
    }
    bool AwaitFocusLine(int id) { return demo.WaitLine("focus " + std::to_string(id)).has_value(); }

    XvfbServer server;
    XSide x;
    DrivenProgram demo;
    fs::path home;
};

TEST_F(DemoOnXvfb, RealKeysAndClicksFillTheDialogAndExitCleanly) {
    ASSERT_TRUE(demo.Start({test_paths::Path("DEMO_PROGRAM"), "--report", "--layout"},
                           {"DISPLAY=" + server.Display(), "VELLOMAR_DISPLAY=sdl",
                            "VELLOMAR_CONFIG_DIR=" + home.string(), "TMPDIR=" + home.string()}));
    auto frameLine = demo.WaitLine("frame ready");
    ASSERT_TRUE(frameLine) << "the frame did not come up";
    std::istringstream in(frameLine->substr(std::string("frame ready").size()));
    const ScreenRect frame = ParseRect(in);
    ASSERT_TRUE(x.AwaitFocus("Platform Demo")) << "the frame never got the keyboard";

    ASSERT_EQ(x.Key("ctrl+d"), 0);
    ASSERT_TRUE(demo.WaitLine("dialog ready")) << "the accelerator did not open the dialog";
    ASSERT_TRUE(x.AwaitFocus("Every control"));
    std::map<int, ScreenRect> controls = Controls();
    ASSERT_TRUE(controls.count(IDC_DEMO_NAME) && controls.count(IDC_DEMO_CHECK));

    const ScreenRect name = controls[IDC_DEMO_NAME];
    ASSERT_EQ(x.Click(name.cx(), name.cy()), 0);
    ASSERT_EQ(x.Tool({"type", "--delay", "5", "Hello Xvfb"}), 0);
    ASSERT_EQ(x.Key("Tab"), 0);
    ASSERT_TRUE(AwaitFocusLine(IDC_DEMO_NOTES)) << "Tab did not move to the notes";
    ASSERT_EQ(x.Tool({"type", "--delay", "5", "typed notes"}), 0);
    const ScreenRect check = controls[IDC_DEMO_CHECK];
    ASSERT_EQ(x.Click(check.left + 6, check.cy()), 0);
    ASSERT_TRUE(AwaitFocusLine(IDC_DEMO_CHECK)) << "the click did not reach the check box";
    ASSERT_EQ(x.Key("Return"), 0);

    auto report = demo.WaitLine("dialog ok:");
    ASSERT_TRUE(report) << "no report after Enter";
    EXPECT_NE(report->find("name=\"Hello Xvfb\""), std::string::npos) << *report;
    EXPECT_NE(report->find("notes=\"typed notes\""), std::string::npos) << *report;
    EXPECT_NE(report->find("check=1"), std::string::npos) << *report;

    // Through the menu bar by keyboard this time: Alt+F opens File (it
    // drops over the client area's top left), D its "Open dialog" item;
    // Escape cancels the dialog.
    ASSERT_TRUE(x.AwaitFocus("Platform Demo")) << "the frame did not get the keyboard back";
    const ScreenRect menuArea{frame.left + 4, frame.top + 44, frame.left + 120, frame.top + 120};
    const std::vector<uint32_t> plain = x.Grab(menuArea);
    ASSERT_EQ(x.Key("alt+f"), 0);
    ASSERT_TRUE(Await([&] { return DifferingPixels(plain, x.Grab(menuArea), menuArea) > 200; }))
        << "Alt+F did not open the File menu";
    ASSERT_EQ(x.Key("d"), 0);
    ASSERT_TRUE(demo.WaitLine("dialog ready")) << "the menu did not open the dialog";
    ASSERT_TRUE(x.AwaitFocus("Every control"));
    ASSERT_EQ(x.Key("Escape"), 0);
    ASSERT_TRUE(demo.WaitLine("dialog cancelled"));

    // The frame takes the keys again once the dialog is gone: no window
    // manager runs here, the program hands the focus back itself.
    ASSERT_TRUE(x.AwaitFocus("Platform Demo"));
    ASSERT_EQ(x.Key("ctrl+q"), 0);
    EXPECT_EQ(demo.Exit(kXWait), std::optional<int>(0)) << "the program did not exit cleanly";
}

}  // namespace
