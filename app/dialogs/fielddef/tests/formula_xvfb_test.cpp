// The formula dialog on a private Xvfb server: a formula typed with real
// keys through xdotool; OK is enabled only while the text compiles.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/testing/test_paths.h"
#include "xvfb_driver.h"
#include "xvfb_test_server.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

TEST(FormulaOnXvfb, OkFollowsWhetherTheTypedFormulaCompiles) {
    if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_EQ(access("/usr/bin/xdotool", X_OK), 0) << "xdotool is missing (scripts/packages.txt)";
    const char* build = getenv("VLMR_BUILD_DIR");
    ASSERT_NE(build, nullptr) << "run through ctest";
    const fs::path home = fs::temp_directory_path() / ("vlmr-formula-xvfb-" + std::to_string(getpid()));
    fs::create_directories(home);
    XvfbServer server;
    ASSERT_TRUE(server.Start(193, "1024x768x24")) << "Xvfb did not start";
    XSide x;
    ASSERT_TRUE(x.Open(server.Display()));
    DrivenProgram demo;
    ASSERT_TRUE(demo.Start({test_paths::Path("FORMULA_DEMO_PROGRAM"), std::string(build) + "/lib/vellomar"},
                           {"DISPLAY=" + server.Display(), "VELLOMAR_DISPLAY=sdl", "VELLOMAR_CONFIG_DIR=" + home.string(),
                            "TMPDIR=" + home.string()}));
    ASSERT_TRUE(demo.WaitLine("dialog ready")) << "the dialog did not come up";
    ASSERT_TRUE(x.AwaitFocus("Formula")) << "the dialog never got the keyboard";
    auto ok = demo.WaitLine("ok");
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, "ok 0");  // nothing typed yet

    // Each step's text, typed after the previous, and OK's state after it.
    struct Step {
        const char* keys;
        const char* state;
    };
    const Step steps[] = {{"Age", "ok 1"}, {" *", "ok 0"}, {" 3", "ok 1"}, {" + Nowhere", "ok 0"}};
    for (const Step& s : steps) {
        ASSERT_EQ(x.Tool({"type", "--delay", "20", s.keys}), 0);
        ok = demo.WaitLine("ok");
        ASSERT_TRUE(ok) << "no change after " << s.keys;
        EXPECT_EQ(*ok, s.state) << "after " << s.keys;
    }
    // Back to a formula that compiles; Enter takes it.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(x.Key("BackSpace"), 0);
    ok = demo.WaitLine("ok");
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, "ok 1");
    ASSERT_EQ(x.Key("Return"), 0);
    auto result = demo.WaitLine("result");
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "result 1 Age * 3");
    EXPECT_EQ(demo.Exit(std::chrono::seconds(20)), 0);
    std::error_code ignored;
    fs::remove_all(home, ignored);
}

}  // namespace
