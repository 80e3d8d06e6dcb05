// The demo program on a private Xvfb server, driven with real X input
// (xdotool) and checked on the screen itself (Xlib): pop-ups that must not
// take activation or erase their owner, drop-down lists by mouse and
// keyboard, MDI children that repaint what they uncover and activate on a
// click, quick caption taps, and Tab through a dialog with a filled memo.
// Each key or click is sent once; its effect is awaited before the next.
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
using std::chrono::milliseconds;

constexpr uint32_t kWindowWhite = 0xffffff;

class DemoInput : public ::testing::Test {
public:
    void SetUp() override {
        if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_EQ(access("/usr/bin/xdotool", X_OK), 0) << "xdotool is missing (scripts/packages.txt)";
        home = fs::temp_directory_path() / ("vlmr-demo-input-" + std::to_string(getpid()));
        fs::create_directories(home);
        ASSERT_TRUE(server.Start(81, "1024x768x24")) << "Xvfb did not start";
        ASSERT_TRUE(x.Open(server.Display()));
        ASSERT_TRUE(demo.Start({test_paths::Path("DEMO_PROGRAM"), "--report", "--layout"},
                               {"DISPLAY=" + server.Display(), "VELLOMAR_DISPLAY=sdl",
                                "VELLOMAR_CONFIG_DIR=" + home.string(), "TMPDIR=" + home.string()}));
        auto frameLine = demo.WaitLine("frame ready");
        ASSERT_TRUE(frameLine) << "the frame did not come up";
        std::istringstream in(frameLine->substr(std::string("frame ready").size()));
        frame = ParseRect(in);
        ASSERT_TRUE(x.AwaitFocus("Platform Demo")) << "the frame never got the keyboard";
    }
    void TearDown() override {
        std::error_code ignored;
        if (!home.empty()) fs::remove_all(home, ignored);
    }

    // The screen in `r` once three reads in a row agree (painting has settled).
    std::vector<uint32_t> Settled(const ScreenRect& r) {
        std::vector<uint32_t> last = x.Grab(r), now;
        int same = 0;
        Await([&] {
            std::this_thread::sleep_for(milliseconds(50));
            now = x.Grab(r);
            same = now == last ? same + 1 : 0;
            last = now;
            return same >= 2;
        });
        return last;
    }

    ScreenRect LastRect(const std::string& prefix) {
        ScreenRect r;
        for (const std::string& line : demo.seen())
            if (line.starts_with(prefix)) {
                std::istringstream in(line.substr(prefix.size()));
                r = ParseRect(in);
            }
        return r;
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

    // Opens the controls dialog with its accelerator; its rectangle.
    ScreenRect OpenDialog() {
        EXPECT_EQ(x.Key("ctrl+d"), 0);
        EXPECT_TRUE(demo.WaitLine("dialog ready")) << "Ctrl+D did not open the dialog";
        EXPECT_TRUE(x.AwaitFocus("Every control")) << "the dialog did not get the keyboard";
        return LastRect("dialog at ");
    }

    bool AwaitFocusLine(int id) { return demo.WaitLine("focus " + std::to_string(id)).has_value(); }

    XvfbServer server;
    XSide x;
    DrivenProgram demo;
    fs::path home;
    ScreenRect frame;
};

// A drop-down list opened over a dialog neither deactivates nor erases it,
// and the dialog looks as before once the list is gone. Drop-down lists
// open by mouse, F4 and Alt+Down, and Escape closes them.
TEST_F(DemoInput, DropDownListsOpenWithoutTakingActivationOrErasingTheDialog) {
    ScreenRect dialog = OpenDialog();
    ASSERT_GT(dialog.width(), 0);
    std::map<int, ScreenRect> controls = Controls();
    ASSERT_TRUE(controls.count(IDC_DEMO_DROPDOWN) && controls.count(IDC_DEMO_DROPLIST));
    // The tab control under the combo boxes is drawn last of what the test looks at.
    const ScreenRect tabs = controls[IDC_DEMO_TAB];
    ASSERT_TRUE(Await([&] { return x.Pixel(tabs.left + 4, tabs.cy()) != kWindowWhite; })) << "the dialog was not drawn";
    std::vector<uint32_t> before = Settled(dialog);
    // The name field holds the focus (and its caret) at first.
    const ScreenRect name = controls[IDC_DEMO_NAME];

    const ScreenRect combo = controls[IDC_DEMO_DROPDOWN];
    const long probeX = combo.left + 6, probeY = combo.bottom + 8;
    const uint32_t under = x.Pixel(probeX, probeY);
    ASSERT_NE(under, kWindowWhite);
    ASSERT_EQ(x.Click(combo.right - 6, combo.cy()), 0);
    ASSERT_TRUE(Await([&] { return x.Pixel(probeX, probeY) == kWindowWhite; })) << "the drop-down list did not show";
    EXPECT_TRUE(x.FocusOn("Every control")) << "the list took the keyboard";
    ScreenRect listArea{combo.left, combo.top, combo.right + 40, combo.bottom + 200};
    std::vector<uint32_t> open = Settled(dialog);
    EXPECT_EQ(DifferingPixels(before, open, dialog, {listArea, name}), 0) << "the dialog changed while the list was open";

    ASSERT_EQ(x.Key("Escape"), 0);
    ASSERT_TRUE(Await([&] { return x.Pixel(probeX, probeY) == under; })) << "Escape did not close the list";
    EXPECT_TRUE(x.FocusOn("Every control"));
    std::vector<uint32_t> closed = Settled(dialog);
    EXPECT_EQ(DifferingPixels(before, closed, dialog, {combo, name}), 0) << "parts of the dialog stayed erased";

    // The drop-down list combo: by mouse, then F4 and Alt+Down.
    const ScreenRect drop = controls[IDC_DEMO_DROPLIST];
    // The strip below the field: covered by the list while it is down.
    const ScreenRect below{drop.left, drop.bottom + 2, drop.right, drop.bottom + 30};
    const std::vector<uint32_t> bare = x.Grab(below);
    auto covered = [&] { return DifferingPixels(bare, x.Grab(below), below) > below.width() * below.height() / 4; };
    auto shown = [&] { return Await(covered); };
    auto gone = [&] { return Await([&] { return DifferingPixels(bare, x.Grab(below), below) == 0; }); };
    ASSERT_EQ(x.Click(drop.cx(), drop.cy()), 0);
    ASSERT_TRUE(shown()) << "a click did not drop the list";
    ASSERT_TRUE(AwaitFocusLine(IDC_DEMO_DROPLIST));
    ASSERT_EQ(x.Key("Escape"), 0);
    ASSERT_TRUE(gone()) << "Escape did not close the list";
    ASSERT_EQ(x.Key("F4"), 0);
    ASSERT_TRUE(shown()) << "F4 did not drop the list";
    ASSERT_EQ(x.Key("Escape"), 0);
    ASSERT_TRUE(gone());
    ASSERT_EQ(x.Key("alt+Down"), 0);
    ASSERT_TRUE(shown()) << "Alt+Down did not drop the list";
    EXPECT_TRUE(x.FocusOn("Every control"));
    // An arrow key moves in the open list and leaves it open; Enter closes
    // the list only.
    std::vector<uint32_t> face = x.Grab(drop);
    ASSERT_EQ(x.Key("Down"), 0);
    ASSERT_TRUE(Await([&] { return x.Grab(drop) != face; })) << "Down did not move in the list";
    EXPECT_TRUE(covered()) << "Down closed the list";
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(gone()) << "Enter did not close the list";
    EXPECT_TRUE(x.FocusOn("Every control")) << "Enter closed the dialog";
    ASSERT_EQ(x.Key("F4"), 0);
    ASSERT_TRUE(shown());
    ASSERT_EQ(x.Key("Escape"), 0);
    ASSERT_TRUE(gone());
    std::vector<uint32_t> after = Settled(dialog);
    EXPECT_EQ(DifferingPixels(before, after, dialog, {combo, drop, name}), 0) << "parts of the dialog stayed erased";

    ASSERT_EQ(x.Key("Escape"), 0);
    auto end = demo.WaitLine("dialog ");
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, "dialog cancelled");
}

// Tab and Shift+Tab leave a multi-line edit in a dialog; a filled memo
// keeps its text when Tab passes through it again; Escape reaches the dialog.
TEST_F(DemoInput, TabMovesThroughAFilledMemoWithoutLosingIt) {
    OpenDialog();
    std::map<int, ScreenRect> controls = Controls();
    ASSERT_TRUE(controls.count(IDC_DEMO_NOTES));
    ASSERT_EQ(x.Click(controls[IDC_DEMO_NOTES].cx(), controls[IDC_DEMO_NOTES].cy()), 0);
    ASSERT_TRUE(AwaitFocusLine(IDC_DEMO_NOTES));
    ASSERT_EQ(x.Tool({"type", "--delay", "5", "memo text"}), 0);
    ASSERT_EQ(x.Key("shift+Tab"), 0);
    ASSERT_TRUE(AwaitFocusLine(IDC_DEMO_NAME)) << "Shift+Tab stayed in the memo";
    ASSERT_EQ(x.Key("Tab"), 0);
    ASSERT_TRUE(AwaitFocusLine(IDC_DEMO_NOTES));
    ASSERT_EQ(x.Key("Tab"), 0);
    ASSERT_TRUE(AwaitFocusLine(IDC_DEMO_CHECK)) << "Tab stayed in the memo";
    ASSERT_EQ(x.Key("Return"), 0);
    auto report = demo.WaitLine("dialog ok:");
    ASSERT_TRUE(report) << "Enter did not press OK";
    EXPECT_NE(report->find("notes=\"memo text\""), std::string::npos) << *report;

    // Escape from inside the memo cancels the dialog.
    OpenDialog();
    controls = Controls();
    ASSERT_EQ(x.Click(controls[IDC_DEMO_NOTES].cx(), controls[IDC_DEMO_NOTES].cy()), 0);
    ASSERT_TRUE(AwaitFocusLine(IDC_DEMO_NOTES));
    ASSERT_EQ(x.Key("Escape"), 0);
    EXPECT_TRUE(demo.WaitLine("dialog cancelled")) << "Escape did not reach the dialog";
}

// MDI children: what a new child, Ctrl+F6 and closing a child uncover is
// repainted; a click on an inactive child activates it; a tap on a caption
// with no delay between press and release starts no move.
TEST_F(DemoInput, MdiChildrenRepaintActivateOnClickAndTakeQuickTaps) {
    // The first child is made before the frame is announced.
    ScreenRect first = LastRect("child active 1");
    ASSERT_GT(first.width(), 0);
    std::vector<uint32_t> alone = Settled(first);

    ASSERT_EQ(x.Key("ctrl+n"), 0);
    ASSERT_TRUE(demo.WaitLine("child active 2")) << "Ctrl+N made no child";
    ScreenRect second = LastRect("child active 2");
    ASSERT_GT(second.left, first.left);

    // Ctrl+F6 brings the first child up again, all of it repainted.
    ASSERT_EQ(x.Key("ctrl+F6"), 0);
    ASSERT_TRUE(demo.WaitLine("child active 1")) << "Ctrl+F6 did not activate the other child";
    EXPECT_EQ(DifferingPixels(alone, Settled(first), first), 0) << "the raised child was not repainted";

    // A click in the second child's client area (the part the first leaves
    // uncovered) activates it.
    ASSERT_EQ(x.Click(second.right - 20, second.bottom - 20), 0);
    ASSERT_TRUE(demo.WaitLine("child active 2")) << "a click did not activate the inactive child";

    // A tap on the first child's caption (no time between press and
    // release) activates it and moves nothing, however the mouse goes on.
    const long tapX = first.left + 40, tapY = first.top + 10;
    ASSERT_EQ(x.Tool({"mousemove", std::to_string(tapX), std::to_string(tapY), "mousedown", "1", "mouseup", "1"}), 0);
    ASSERT_TRUE(demo.WaitLine("child active 1")) << "a caption tap did not activate the child";
    ASSERT_EQ(x.MoveTo(tapX + 120, tapY + 90), 0);
    ASSERT_EQ(x.Key("ctrl+n"), 0);
    ASSERT_TRUE(demo.WaitLine("child active 3")) << "the keyboard was lost to a move loop";
    for (const std::string& line : demo.seen()) EXPECT_FALSE(line.starts_with("child moved 1")) << line;

    // Closing the new child uncovers the first one: repainted as it was.
    ASSERT_EQ(x.Key("ctrl+F4"), 0);
    auto active = demo.WaitLine("child active");
    ASSERT_TRUE(active) << "Ctrl+F4 did not close the child";
    if (active->starts_with("child active 2")) {  // the next in line: bring the first up by clicking it
        ASSERT_EQ(x.Click(first.left + 10, first.bottom - 10), 0);
        ASSERT_TRUE(demo.WaitLine("child active 1"));
    }
    EXPECT_EQ(DifferingPixels(alone, Settled(first), first), 0) << "the uncovered child was not repainted";

}

// Escape during a caption drag puts the child back where it was, and the
// drag is over: moving the mouse afterwards moves nothing.
TEST_F(DemoInput, EscapeDuringACaptionDragPutsTheChildBack) {
    const std::string start = "child active 1 ";
    ScreenRect first = LastRect(start);
    ASSERT_GT(first.width(), 0);
    std::ostringstream origin;
    origin << "child moved 1 " << first.left << ' ' << first.top << ' ' << first.right << ' ' << first.bottom;
    const ScreenRect client{frame.left + 4, first.top, frame.right - 4, frame.bottom - 30};
    std::vector<uint32_t> before = Settled(client);

    const long grabX = first.left + 40, grabY = first.top + 10;
    ASSERT_EQ(x.Tool({"mousemove", std::to_string(grabX), std::to_string(grabY), "mousedown", "1"}), 0);
    ASSERT_EQ(x.MoveTo(grabX + 60, grabY + 50), 0);
    auto moved = demo.WaitLine("child moved 1");
    ASSERT_TRUE(moved) << "dragging the caption did not move the child";
    ASSERT_NE(*moved, origin.str());
    ASSERT_EQ(x.Key("Escape"), 0);
    ASSERT_TRUE(demo.WaitLine(origin.str())) << "Escape did not put the child back";
    ASSERT_EQ(x.Tool({"mouseup", "1"}), 0);
    ASSERT_EQ(x.MoveTo(grabX + 120, grabY + 90), 0);
    // The keyboard is the frame's again: Ctrl+N makes a child, and nothing
    // moved the first one since Escape.
    ASSERT_EQ(x.Key("ctrl+n"), 0);
    ASSERT_TRUE(demo.WaitLine("child active 2")) << "the keyboard was lost to the move loop";
    bool back = false;
    for (const std::string& line : demo.seen()) {
        if (line == origin.str()) {
            back = true;
        } else if (back) {
            EXPECT_FALSE(line.starts_with("child moved 1")) << "the child moved after Escape: " << line;
        }
    }
    ASSERT_EQ(x.Key("ctrl+F4"), 0);
    ASSERT_TRUE(demo.WaitLine("child active 1"));
    EXPECT_TRUE(Await([&] { return DifferingPixels(before, x.Grab(client), client) == 0; }))
        << "the client area does not look as before the drag";
}

// The maximize button on a child's caption maximizes it: the child fills
// the client area and the frame's title names it.
TEST_F(DemoInput, TheMaximizeButtonMaximizesAChild) {
    ScreenRect first = LastRect("child active 1 ");
    ASSERT_GT(first.width(), 0);
    // Right to left on the caption: close, then maximize, 16 pixels each.
    ASSERT_EQ(x.Click(first.right - 28, first.top + 11), 0);
    auto moved = demo.WaitLine("child moved 1");
    ASSERT_TRUE(moved) << "the maximize button did nothing";
    std::istringstream in(moved->substr(std::string("child moved 1").size()));
    ScreenRect maximized = ParseRect(in);
    EXPECT_GT(maximized.width(), first.width());
    EXPECT_TRUE(Await([&] { return x.Named("Platform Demo - [Child 1]") != 0; })) << "the frame's title does not name the child";
}

// A modal dialog over the frame takes activation, and the frame keeps
// every pixel outside its caption; once the dialog goes the frame looks
// exactly as before.
TEST_F(DemoInput, ANestedDialogLeavesItsOwnerDrawn) {
    std::vector<uint32_t> before = Settled(frame);
    ASSERT_EQ(x.Key("ctrl+o"), 0);
    ASSERT_TRUE(x.AwaitFocus("Open")) << "Ctrl+O did not open the file dialog";
    auto dialog = x.WindowRect("Open");
    ASSERT_TRUE(dialog);
    ScreenRect caption{frame.left, frame.top, frame.right, frame.top + 24};
    std::vector<uint32_t> under = Settled(frame);
    EXPECT_EQ(DifferingPixels(before, under, frame, {*dialog, caption}), 0) << "the owner was erased";
    ASSERT_EQ(x.Key("Escape"), 0);
    ASSERT_TRUE(demo.WaitLine("file cancelled"));
    ASSERT_TRUE(x.AwaitFocus("Platform Demo"));
    EXPECT_TRUE(Await([&] { return DifferingPixels(before, x.Grab(frame), frame) == 0; }))
        << "the owner was not drawn as before";
}

// Alt+letter opens its menu every time, and Alt+Space the system menu.
TEST_F(DemoInput, MenuKeysWorkEveryTime) {
    // The menus drop over the top left of the frame's client area.
    ScreenRect area{frame.left + 4, frame.top + 44, frame.left + 120, frame.top + 120};
    std::vector<uint32_t> plain = Settled(area);
    auto opened = [&] { return Await([&] { return DifferingPixels(plain, x.Grab(area), area) > 200; }); };
    auto closed = [&] { return Await([&] { return DifferingPixels(plain, x.Grab(area), area) == 0; }); };
    for (int round = 1; round <= 2; ++round) {
        ASSERT_EQ(x.Key("alt+f"), 0);
        ASSERT_TRUE(opened()) << "Alt+F did not open the File menu, round " << round;
        ASSERT_EQ(x.Key("Escape"), 0);
        ASSERT_TRUE(closed()) << "Escape did not close the menu, round " << round;
        ASSERT_EQ(x.Key("Escape"), 0);  // leaves the menu bar (the next Alt+F shows it did)
    }
    ScreenRect corner{frame.left + 4, frame.top + 24, frame.left + 120, frame.top + 120};
    std::vector<uint32_t> before = Settled(corner);
    ASSERT_EQ(x.Key("alt+space"), 0);
    ASSERT_TRUE(Await([&] { return DifferingPixels(before, x.Grab(corner), corner) > 200; }))
        << "Alt+Space did not open the system menu";
    ASSERT_EQ(x.Key("Escape"), 0);
    ASSERT_TRUE(Await([&] { return DifferingPixels(before, x.Grab(corner), corner) == 0; }));
    ASSERT_EQ(x.Key("Escape"), 0);
    ASSERT_EQ(x.Key("ctrl+q"), 0);
    EXPECT_EQ(demo.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

}  // namespace
