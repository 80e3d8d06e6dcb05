// The program paints a saved form on a private Xvfb server as the headless
// display paints it, and its vertical scroll arrow moves the view one step.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "orders_on_xvfb.h"
#include "platform/testing/test_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace views_xvfb;

constexpr uint32_t kRed = 0xFF0000;

// The box of red pixels inside r (empty when none).
ScreenRect RedBox(XSide& x, const ScreenRect& r) {
    const std::vector<uint32_t> pixels = x.Grab(r);
    ScreenRect box{r.right, r.bottom, r.left - 1, r.top - 1};
    for (long y = 0; y < r.height(); ++y)
        for (long c = 0; c < r.width(); ++c)
            if (pixels[static_cast<size_t>(y * r.width() + c)] == kRed) {
                box.left = std::min(box.left, r.left + c), box.top = std::min(box.top, r.top + y);
                box.right = std::max(box.right, r.left + c + 1), box.bottom = std::max(box.bottom, r.top + y + 1);
            }
    if (box.right < box.left) return ScreenRect{};
    return box;
}

class PaneOnXvfb : public OrdersOnXvfb {
protected:
    PaneOnXvfb() : OrdersOnXvfb("pane", 158) {}

    void SetUp() override {
        OrdersOnXvfb::SetUp();
        if (SetUpStopped()) return;
        const std::string write = test_paths::Path("WRITE_DOCUMENT") + " " + table + " > /dev/null";
        ASSERT_EQ(std::system(write.c_str()), 0) << "the document was not written";
        document = (home / "data" / "ORDERS.VLM").string();
        ASSERT_TRUE(fs::exists(document));
        const std::string add =
            test_paths::Path("ADD_FORM") + " " + document + " " + (home / "headless.txt").string() + FormArguments();
        ASSERT_EQ(std::system(add.c_str()), 0) << "the form was not added";
    }
    // The frame stored at 640 x 480: the program started once without a
    // document, its frame sized by the window manager's request and closed.
    // The zoom's centre then lies where this test's geometry expects it,
    // whatever size a first frame takes.
    void StoreSmallFrame() {
        DrivenProgram program;
        ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", "-S"}, Environment()));
        ASSERT_TRUE(program.WaitLine("start-up handled")) << "the frame did not come up";
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        const Window frame = x.Named(kTitle);
        ASSERT_NE(frame, 0u);
        ASSERT_EQ(x.Tool({"windowsize", std::to_string(frame), "640", "480"}), 0);
        ASSERT_TRUE(Await([&] {
            auto r = x.WindowRect(kTitle);
            return r && r->width() == 640 && r->height() == 480;
        })) << "the frame was not sized";
        ASSERT_EQ(x.Key("alt+F4"), 0);
        auto placement = program.WaitLine("placement");
        ASSERT_TRUE(placement) << "the frame did not store its placement";
        EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    }
    // Further arguments of the form writer.
    virtual std::string FormArguments() const { return ""; }

    // The program started on the document, its pane painted and the red
    // object found there; the picture around it (8 pixels) must be the
    // headless display's, pixel for pixel.
    struct Shown {
        ScreenRect pane, box, crop;
        std::vector<uint32_t> pixels;
        std::string paneRest;   // the pane's line after its rectangle
    };
    void ShowForm(DrivenProgram& program, Shown* shown) {
        const Picture headless = ReadPicture(home / "headless.txt");
        ASSERT_GT(headless.width, 16);
        ASSERT_EQ(static_cast<long>(headless.pixels.size()), headless.width * headless.height);
        ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), document}, Environment()));
        ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        auto painted = program.WaitLine("view pane painted");
        ASSERT_TRUE(painted) << "the view pane did not paint";
        std::istringstream paneLine(painted->substr(std::string("view pane painted").size()));
        shown->pane = ParseRect(paneLine);
        std::getline(paneLine, shown->paneRest);
        // The idle task places the view tab bar over the pane after its first
        // paint: the object has its place once two looks agree.
        ScreenRect before;
        ASSERT_TRUE(Await([&] {
            before = shown->box;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            shown->box = RedBox(x, shown->pane);
            return shown->box.width() > 0 && shown->box.top == before.top && shown->box.left == before.left;
        })) << "no red object in the pane " << shown->pane.left << "," << shown->pane.top;
        const ScreenRect& box = shown->box;
        shown->crop = ScreenRect{box.left - 8, box.top - 8, box.right + 8, box.bottom + 8};
        ASSERT_EQ(shown->crop.width(), headless.width);
        ASSERT_EQ(shown->crop.height(), headless.height);
        shown->pixels = x.Grab(shown->crop);
        EXPECT_EQ(shown->pixels, headless.pixels);
    }

    std::string document;
};

TEST_F(PaneOnXvfb, TheSavedFormLooksAsOnTheHeadlessDisplayAndScrolls) {
    DrivenProgram program;
    Shown shown;
    ShowForm(program, &shown);
    if (HasFatalFailure()) return;
    const ScreenRect& pane = shown.pane;
    const ScreenRect& box = shown.box;
    std::istringstream rest(shown.paneRest);
    std::string word;
    int scrollWidth = 0, scrollHeight = 0;
    rest >> word >> scrollWidth >> scrollHeight;
    ASSERT_EQ(word, "scroll");

    // One click on the down arrow of the vertical scroll bar: one line, a
    // sixth of the window's height (on a whole pixel), up. The window is the
    // one painted after the click (the tab bar may have taken room since).
    ASSERT_GT(scrollWidth, 0);
    ASSERT_EQ(x.Click(pane.right - scrollWidth / 2 - 1, pane.bottom - scrollHeight - scrollWidth / 2 - 1), 0);
    int scrolled = 0, height = 0;
    while (auto line = program.WaitLine("view pane painted", std::chrono::seconds(10))) {
        const std::string text = line->substr(line->find("origin"));
        if (std::sscanf(text.c_str(), "origin %d client %*d %d", &scrolled, &height) == 2 && scrolled > 0) break;
    }
    ASSERT_GT(height, 60) << "no paint after the click";
    const int sixth = height * 240 / 6;
    EXPECT_EQ(scrolled, (sixth + 120) / 240 * 240) << "a line is a sixth of the window " << height;
    const int moved = scrolled / 240;
    EXPECT_TRUE(Await([&] { return std::abs(RedBox(x, pane).top - (box.top - moved)) <= 1; }))
        << "the object did not move one line of " << moved << ": top " << RedBox(x, pane).top << " was " << box.top;

    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

// View > Zoom In (command 4326) doubles the object's extent on screen, and
// the document saved under a new name from the menu (File > Save As) opens
// with the headless display's picture.
TEST_F(PaneOnXvfb, ZoomInDoublesTheObjectAndTheSavedDocumentReopensAlike) {
    const std::string copy = (home / "data" / "COPY.VLM").string();
    StoreSmallFrame();
    if (HasFatalFailure()) return;
    {
        DrivenProgram program;
        Shown shown;
        ShowForm(program, &shown);
        if (HasFatalFailure()) return;
        // Zooming is for Print Preview (and design): View > Print Preview,
        // then View > Zoom In. The zoom keeps the window's centre, which
        // lies below the object's middle: its height stays on screen.
        const auto viewMenu = [&](const char* key) {
            ASSERT_TRUE(x.AwaitFocus(kTitle));
            ASSERT_EQ(x.Key("alt+v"), 0);
            ASSERT_EQ(x.Key(key), 0);
        };
        viewMenu("v");
        ASSERT_TRUE(program.WaitLine("browse command 4349")) << "no Print Preview";
        long height = 0;
        ASSERT_TRUE(Await([&] {
            const long before = height;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            height = RedBox(x, shown.pane).height();
            return height > 0 && height == before;
        }));
        EXPECT_EQ(height, shown.box.height()) << "the preview shows the object at its size";
        viewMenu("i");
        // The frame is one pixel wide at every scale: the red face inside
        // it grows to twice the object less that pixel.
        long zoomed = 0;
        EXPECT_TRUE(Await([&] {
            zoomed = RedBox(x, shown.pane).height();
            return std::abs(zoomed - 2 * height) <= 2;
        })) << "zoomed height " << zoomed << " against " << height;
        viewMenu("v");
        ASSERT_TRUE(program.WaitLine("browse command 4349")) << "Print Preview stayed on";
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        ASSERT_EQ(x.Key("alt+f"), 0);
        ASSERT_TRUE(program.WaitLine("file menu")) << "the File menu did not drop";
        ASSERT_EQ(x.Key("a"), 0);
        ASSERT_TRUE(x.AwaitFocus("Save Document")) << "no save dialog";
        // The file name field, which has the focus as the dialog opens, emptied.
        EXPECT_EQ(x.Key("End"), 0);
        EXPECT_EQ(x.Key("shift+Home"), 0);
        EXPECT_EQ(x.Key("Delete"), 0);
        EXPECT_EQ(x.Tool({"type", "--delay", "5", copy}), 0);
        EXPECT_EQ(x.Key("Return"), 0);
        EXPECT_TRUE(Await([&] { return fs::exists(copy) && fs::file_size(copy) > 0; })) << "File > Save As wrote nothing";
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        ASSERT_EQ(x.Key("alt+F4"), 0);
        EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    }
    document = copy;
    DrivenProgram again;
    Shown shown;
    ShowForm(again, &shown);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(again.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

// The form's red object is a rectangle with a raised frame and a shadow
// that holds an ellipse, a double line and a check box.
class DrawnObjectsOnXvfb : public PaneOnXvfb {
protected:
    std::string FormArguments() const override { return " drawn"; }
};

TEST_F(DrawnObjectsOnXvfb, DrawnObjectsLookAsOnTheHeadlessDisplay) {
    DrivenProgram program;
    Shown shown;
    ShowForm(program, &shown);
    if (HasFatalFailure()) return;
    const ScreenRect& crop = shown.crop;
    // The white ellipse and the check box inside the red face, the frame's
    // white top edge outside it.
    const auto at = [&](long cx, long cy) { return shown.pixels[static_cast<size_t>(cy * crop.width() + cx)]; };
    EXPECT_EQ(at(8 + 30 - 1, 8 + 30 - 1), 0xFFFFFFu) << "the ellipse's middle";
    EXPECT_EQ(at(8 + 60, 8 - 1), 0xFFFFFFu) << "the raised frame's outer top edge, one pixel above the face";
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

}  // namespace
