// The mailing-label setup on a private Xvfb server, driven by real keys and
// clicks through xdotool: a new count across typed into the label page and
// Enter store one repeat column less; a label too narrow keeps the dialog
// open with its message, and Escape then changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>

#include "platform/testing/test_paths.h"
#include "xvfb_driver.h"
#include "xvfb_test_server.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

class LabelSetupOnXvfb : public ::testing::Test {
public:
    void SetUp() override {
        if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_EQ(access("/usr/bin/xdotool", X_OK), 0) << "xdotool is missing (scripts/packages.txt)";
        home = fs::temp_directory_path() / ("vlmr-label-setup-xvfb-" + std::to_string(getpid()));
        fs::create_directories(home);
        ASSERT_TRUE(server.Start(347, "1024x768x24")) << "Xvfb did not start";
        ASSERT_TRUE(x.Open(server.Display()));
    }
    void TearDown() override {
        std::error_code ignored;
        if (!home.empty()) fs::remove_all(home, ignored);
    }
    std::optional<ScreenRect> Control(int id) {
        const auto line = demo.WaitLine("control " + std::to_string(id) + " ");
        if (!line) return std::nullopt;
        std::istringstream in(line->substr(line->find(' ', 8) + 1));
        return ParseRect(in);
    }
    // Clicks into an edit and replaces its text with `text`, key by key.
    void Retype(const ScreenRect& edit, const std::string& text) {
        ASSERT_EQ(x.Click(edit.cx(), edit.cy()), 0);
        ASSERT_EQ(x.Key("End"), 0);
        for (int i = 0; i < 12; ++i) ASSERT_EQ(x.Key("BackSpace"), 0);
        for (char c : text) ASSERT_EQ(x.Key(c == '.' ? "period" : std::string(1, c)), 0);
    }

    XvfbServer server;
    XSide x;
    DrivenProgram demo;
    fs::path home;
};

TEST_F(LabelSetupOnXvfb, TypedCountsAreStoredAndALabelThatDoesNotFitIsRefused) {
    const char* build = getenv("VLMR_BUILD_DIR");
    ASSERT_NE(build, nullptr) << "run through ctest";
    ASSERT_TRUE(demo.Start({test_paths::Path("LABEL_SETUP_DEMO"), std::string(build) + "/lib/vellomar"},
                           {"DISPLAY=" + server.Display(), "VELLOMAR_DISPLAY=sdl",
                            "VELLOMAR_CONFIG_DIR=" + home.string(), "TMPDIR=" + home.string()}));
    auto across = Control(340);
    ASSERT_TRUE(across) << "the setup did not come up";
    ASSERT_TRUE(demo.WaitLine("dialog ready"));
    ASSERT_TRUE(x.AwaitFocus("Label Setup")) << "the dialog never got the keyboard";
    Retype(*across, "2");
    ASSERT_EQ(x.Key("Return"), 0);
    auto result = demo.WaitLine("result");
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "result 1 columns 1 width 60480") << "two across: one repeat column";

    // Second run: a label of 0.05 in is refused with its message; the
    // dialog stays until Escape, which leaves the layout as it was.
    across = Control(340);
    auto width = Control(366);
    ASSERT_TRUE(width);
    ASSERT_TRUE(demo.WaitLine("dialog ready"));
    ASSERT_TRUE(x.AwaitFocus("Label Setup"));
    Retype(*width, "0.05");
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(demo.WaitLine("message 32792")) << "no message for a label too narrow";
    ASSERT_EQ(x.Key("Return"), 0);  // the message's OK
    ASSERT_TRUE(x.AwaitFocus("Label Setup")) << "the setup did not stay open";
    ASSERT_EQ(x.Key("Escape"), 0);
    result = demo.WaitLine("result");
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "result 2 columns 1 width 60480");
    EXPECT_EQ(demo.Exit(std::chrono::seconds(20)), 0);
}

}  // namespace
