// The class-library sample on a private Xvfb server: it starts with
// everything drawn (MDI client, sheets, tool bar pictures, status bar), and
// a click on the inactive sheet's caption activates that sheet; Alt+F4 ends it.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/testing/test_paths.h"
#include "xvfb_driver.h"
#include "xvfb_test_server.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

TEST(SampleOnXvfb, StartsFullyDrawnAndActivatesASheetOnAClick) {
    if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_EQ(access("/usr/bin/xdotool", X_OK), 0) << "xdotool is missing (scripts/packages.txt)";
    fs::path home = fs::temp_directory_path() / ("vlmr-sample-xvfb-" + std::to_string(getpid()));
    fs::create_directories(home);
    XvfbServer server;
    ASSERT_TRUE(server.Start(141, "1024x768x24")) << "Xvfb did not start";
    XSide x;
    ASSERT_TRUE(x.Open(server.Display()));
    DrivenProgram sample;
    ASSERT_TRUE(sample.Start({test_paths::Path("SAMPLE_PROGRAM")},
                             {"DISPLAY=" + server.Display(), "VELLOMAR_DISPLAY=sdl",
                              "VELLOMAR_CONFIG_DIR=" + home.string(), "TMPDIR=" + home.string()}));
    ASSERT_TRUE(x.AwaitFocus("MDI Sample - Sheet 2")) << "the frame did not come up with its second sheet active";
    ScreenRect frame = *x.WindowRect("MDI Sample - Sheet 2");
    auto at = [&](long dx, long dy) { return x.Pixel(frame.left + dx, frame.top + dy); };
    auto shows = [&](long dx, long dy, uint32_t colour) { return Await([&] { return at(dx, dy) == colour; }); };
    // Places in the frame's first layout: the tool bar's first picture (red),
    // the MDI client's grey, the status bar's face, the active sheet's
    // caption and the inactive one's.
    EXPECT_TRUE(shows(21, 53, 0xff0000)) << "the tool bar has no pictures";
    EXPECT_TRUE(shows(560, 260, 0x808080)) << "the MDI client is not drawn";
    EXPECT_TRUE(shows(260, 467, 0xc0c0c0)) << "the status bar is not drawn";
    EXPECT_TRUE(shows(260, 101, 0x000080)) << "the active sheet's caption is not drawn";
    ASSERT_TRUE(shows(160, 79, 0x808080)) << "the inactive sheet's caption is not drawn";

    // A tool tip over the tool bar takes neither the keyboard nor any
    // pixel of the frame outside the tool bar and the tip.
    ScreenRect body{frame.left, frame.top + 66, frame.right, frame.bottom - 30};  // the status bar shows the prompt
    std::vector<uint32_t> before = x.Grab(body);
    size_t windows = x.Mapped().size();
    ASSERT_EQ(x.MoveTo(frame.left + 21, frame.top + 53), 0);
    ASSERT_TRUE(Await([&] { return x.Mapped().size() > windows; })) << "no tool tip showed";
    ScreenRect tip = x.Mapped().back();
    EXPECT_TRUE(x.FocusOn("MDI Sample - Sheet 2")) << "the tool tip took the keyboard";
    EXPECT_EQ(DifferingPixels(before, x.Grab(body), body, {tip}), 0) << "the frame changed under the tool tip";

    ASSERT_EQ(x.Click(frame.left + 160, frame.top + 79), 0);
    EXPECT_TRUE(x.AwaitFocus("MDI Sample - Sheet 1")) << "a click on its caption did not activate the sheet";
    EXPECT_TRUE(shows(160, 79, 0x000080)) << "the activated sheet's caption is not drawn active";

    // Alt+F4 with the keyboard in a sheet closes the whole frame and ends
    // the program.
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(sample.Exit(kXWait), std::optional<int>(0)) << "Alt+F4 did not end the program";
    std::error_code ignored;
    fs::remove_all(home, ignored);
}

}  // namespace
