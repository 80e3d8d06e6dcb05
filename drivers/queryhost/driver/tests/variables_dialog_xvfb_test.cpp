// The variables dialog on a private Xvfb server with real X input: a click
// on the value cell, typed text and Enter confirm the dialog with the text.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/testing/test_paths.h"
#include "xvfb_driver.h"
#include "xvfb_test_server.h"

namespace {

using namespace platform::testing;

TEST(VariablesDialogOnXvfb, TypedValueAndEnterConfirm) {
    if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_EQ(access("/usr/bin/xdotool", X_OK), 0) << "xdotool is missing (scripts/packages.txt)";
    XvfbServer server;
    ASSERT_TRUE(server.Start(185, "1024x768x24")) << "Xvfb did not start";
    XSide x;
    ASSERT_TRUE(x.Open(server.Display()));
    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("DEMO_PROGRAM")},
                              {"DISPLAY=" + server.Display(), "VELLOMAR_DISPLAY=sdl", "TMPDIR=" + ::testing::TempDir()}));
    auto ready = program.WaitLine("dialog ready");
    ASSERT_TRUE(ready) << "the dialog did not show";
    std::istringstream in(ready->substr(std::string("dialog ready").size()));
    long dx = 0, dy = 0;
    in >> dx >> dy;
    ASSERT_TRUE(x.AwaitFocus("Host Variables"));
    const auto dialog = x.WindowRect("Host Variables");
    ASSERT_TRUE(dialog);
    ASSERT_EQ(x.Click(dialog->left + dx, dialog->top + dy), 0);
    ASSERT_EQ(x.Tool({"type", "--delay", "20", "new42"}), 0);
    ASSERT_EQ(x.Key("ctrl+a"), 0);
    ASSERT_EQ(x.Tool({"type", "--delay", "20", "42"}), 0);
    ASSERT_EQ(x.Key("Return"), 0);
    auto result = program.WaitLine("result");
    ASSERT_TRUE(result) << "Enter did not end the dialog";
    EXPECT_EQ(*result, "result 1 A=42");
    EXPECT_EQ(program.Exit(kXWait), std::optional<int>(0));
}

}  // namespace
