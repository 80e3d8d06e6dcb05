// The tool bar on a private Xvfb server with real pointer input (xdotool):
// the pointer resting on a button brings up its bubble (a window of the
// bubble library under the pointer, in the tip colours), a click runs the
// button's command, and dragging the bar by a separator floats it and
// dragging it back docks it. Every step waits for the demo's report of
// the event, never for a fixed time.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/testing/test_paths.h"
#include "xvfb_driver.h"
#include "xvfb_test_server.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

constexpr uint32_t kTipBackground = 0xFFFFE1;  // the platform's COLOR_INFOBK

class BarsOnXvfb : public ::testing::Test {
public:
    void SetUp() override {
        if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_EQ(access("/usr/bin/xdotool", X_OK), 0) << "xdotool is missing (scripts/packages.txt)";
        const char* build = getenv("VLMR_BUILD_DIR");
        ASSERT_NE(build, nullptr) << "run through ctest";
        home = fs::temp_directory_path() / ("vlmr-bars-xvfb-" + std::to_string(getpid()));
        fs::create_directories(home);
        ASSERT_TRUE(server.Start(91, "1024x768x24")) << "Xvfb did not start";
        ASSERT_TRUE(x.Open(server.Display()));
        ASSERT_TRUE(demo.Start({test_paths::Path("BARS_DEMO_PROGRAM"), std::string(build) + "/lib/vellomar"},
                               {"DISPLAY=" + server.Display(), "VELLOMAR_DISPLAY=sdl",
                                "VELLOMAR_CONFIG_DIR=" + home.string(), "TMPDIR=" + home.string()}));
        ASSERT_TRUE(demo.WaitLine("frame ready")) << "the frame did not come up";
        for (const std::string& line : demo.seen()) {
            std::istringstream in(line);
            std::string word;
            in >> word;
            int id = 0;
            if (word == "button" && in >> id) buttons[id] = ParseRect(in);
            if (word == "separator" && separator.width() == 0) separator = ParseRect(in);
        }
        ASSERT_TRUE(x.AwaitFocus("Bars Demo")) << "the frame never became the active window";
    }
    void TearDown() override {
        std::error_code ignored;
        if (!home.empty()) fs::remove_all(home, ignored);
    }
    // The place the demo reports after the bar moved, with its first separator.
    std::optional<ScreenRect> Placed(const std::string& side) {
        auto line = demo.WaitLine("layout " + side);
        if (!line) return std::nullopt;
        std::istringstream in(line->substr(("layout " + side).size()));
        return ParseRect(in);
    }
    // Each step is its own xdotool run, as a hand would do it.
    bool Drag(const ScreenRect& from, long toX, long toY) {
        return x.Tool({"mousemove", std::to_string(from.cx()), std::to_string(from.cy()), "mousedown", "1"}) == 0 &&
               x.MoveTo((from.cx() + toX) / 2, (from.cy() + toY) / 2) == 0 && x.MoveTo(toX, toY) == 0 &&
               x.Tool({"mouseup", "1"}) == 0;
    }

    XvfbServer server;
    XSide x;
    DrivenProgram demo;
    fs::path home;
    std::map<int, ScreenRect> buttons;
    ScreenRect separator;
};

TEST_F(BarsOnXvfb, TheBubbleShowsAClickRunsAndDraggingFloatsAndDocks) {
    ASSERT_EQ(buttons.count(4321), 1u);
    ASSERT_EQ(buttons.count(4403), 1u);
    ASSERT_GT(separator.width(), 0);

    // Rest on the design button: its prompt comes with its bubble.
    const ScreenRect design = buttons[4321];
    ASSERT_EQ(x.MoveTo(design.cx(), design.cy()), 0);
    ASSERT_TRUE(demo.WaitLine("prompt 4321")) << "resting on the button brought no tip";
    ScreenRect bubble;
    ASSERT_TRUE(Await([&] {
        for (const ScreenRect& r : x.Mapped())
            if (r.top > design.cy() && r.left >= design.left - 4 && r.top < design.bottom + 40 &&
                x.Pixel(r.left + 2, r.top + 2) == kTipBackground) {
                bubble = r;
                return true;
            }
        return false;
    })) << "no bubble under the pointer";
    EXPECT_EQ(x.Pixel(bubble.left, bubble.top), 0x000000u) << "the bubble's border";

    // A click on the show-all button runs its command.
    const ScreenRect all = buttons[4403];
    ASSERT_EQ(x.Click(all.cx(), all.cy()), 0);
    ASSERT_TRUE(demo.WaitLine("command 4403")) << "the click ran nothing";

    // Dragged by its separator into the frame's middle, the bar floats.
    ASSERT_TRUE(Drag(separator, 420, 320));
    auto floating = Placed("floating");
    ASSERT_TRUE(floating) << "the bar did not float";
    EXPECT_GT(floating->top, separator.bottom + 100);
    // Dragged back to the frame's top edge, it docks there again.
    ASSERT_TRUE(Drag(*floating, separator.cx(), separator.top + 4));
    auto docked = Placed("top");
    ASSERT_TRUE(docked) << "the bar did not dock again";
    EXPECT_LT(docked->top, floating->top);
}

}  // namespace
