// The program paints a saved form on a private Xvfb server as the headless
// display paints it, and its vertical scroll arrow moves the view one step.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "xvfb_driver.h"
#include "xvfb_test_server.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

constexpr char kTitle[] = "Quarn Vellomar";
constexpr char kPython[] = "/usr/bin/python3";
constexpr char kWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'ID N(5,0); CUSTOMER C(20)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
for i in range(3):
    t.append((i + 1, 'Customer %d' % (i + 1)))
t.close()
)";
constexpr uint32_t kRed = 0xFF0000;

struct Picture {
    long width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

Picture ReadPicture(const fs::path& path) {
    Picture p;
    std::ifstream in(path);
    in >> p.width >> p.height;
    uint32_t v = 0;
    while (in >> v) p.pixels.push_back(v);
    return p;
}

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

class PaneOnXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_EQ(access("/usr/bin/xdotool", X_OK), 0) << "xdotool is missing (scripts/packages.txt)";
        if (std::system((std::string(kPython) + " -c 'import dbf' 2>/dev/null").c_str()) != 0)
            GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
        home = fs::temp_directory_path() / ("vlmr-pane-xvfb-" + std::to_string(getpid()));
        fs::create_directories(home / "run");
        fs::create_directories(home / "data");
        chmod((home / "run").c_str(), 0700);
        std::ofstream(home / "writer.py") << kWriter;
        const std::string table = (home / "data" / "ORDERS.DBF").string();
        ASSERT_EQ(std::system((std::string(kPython) + " " + (home / "writer.py").string() + " " + table).c_str()), 0);
        const std::string write = std::string(WRITE_DOCUMENT) + " " + table + " > /dev/null";
        ASSERT_EQ(std::system(write.c_str()), 0) << "the document was not written";
        document = (home / "data" / "ORDERS.VLM").string();
        ASSERT_TRUE(fs::exists(document));
        const std::string add = std::string(ADD_FORM) + " " + document + " " + (home / "headless.txt").string();
        ASSERT_EQ(std::system(add.c_str()), 0) << "the form was not added";
        ASSERT_TRUE(server.Start(158, "1024x768x24")) << "Xvfb did not start";
        ASSERT_TRUE(x.Open(server.Display()));
    }
    void TearDown() override {
        std::error_code ignored;
        if (!home.empty()) fs::remove_all(home, ignored);
    }
    std::vector<std::string> Environment() const {
        return {"DISPLAY=" + server.Display(), "VELLOMAR_DISPLAY=sdl", "VELLOMAR_CONFIG_DIR=" + home.string(),
                "TMPDIR=" + home.string(), "XDG_RUNTIME_DIR=" + (home / "run").string(), "VELLOMAR_TRACE=1"};
    }

    fs::path home;
    std::string document;
    XvfbServer server;
    XSide x;
};

TEST_F(PaneOnXvfb, TheSavedFormLooksAsOnTheHeadlessDisplayAndScrolls) {
    const Picture headless = ReadPicture(home / "headless.txt");
    ASSERT_GT(headless.width, 16);
    ASSERT_EQ(static_cast<long>(headless.pixels.size()), headless.width * headless.height);

    DrivenProgram program;
    ASSERT_TRUE(program.Start({VELLOMAR_PROGRAM, document}, Environment()));
    auto ready = program.WaitLine("frame ready");
    ASSERT_TRUE(ready) << "the frame did not come up";
    std::istringstream in(ready->substr(std::string("frame ready").size()));
    const ScreenRect frame = ParseRect(in);
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    auto painted = program.WaitLine("view pane painted");
    ASSERT_TRUE(painted) << "the view pane did not paint";
    std::istringstream paneLine(painted->substr(std::string("view pane painted").size()));
    const ScreenRect pane = ParseRect(paneLine);
    std::string word;
    int scrollWidth = 0, scrollHeight = 0;
    paneLine >> word >> scrollWidth >> scrollHeight;
    ASSERT_EQ(word, "scroll");

    // The red object as the headless display drew it, pixel for pixel.
    // The idle task places the view tab bar over the pane after its first
    // paint: the object has its place once two looks agree.
    ScreenRect box, before;
    ASSERT_TRUE(Await([&] {
        before = box;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        box = RedBox(x, pane);
        return box.width() > 0 && box.top == before.top && box.left == before.left;
    })) << "no red object in the pane " << pane.left << "," << pane.top;
    const ScreenRect crop{box.left - 8, box.top - 8, box.right + 8, box.bottom + 8};
    ASSERT_EQ(crop.width(), headless.width);
    ASSERT_EQ(crop.height(), headless.height);
    EXPECT_EQ(x.Grab(crop), headless.pixels);
    (void)frame;

    // One click on the down arrow of the vertical scroll bar: one step (18
    // points: 24 pixels at 96 dpi) up.
    ASSERT_GT(scrollWidth, 0);
    ASSERT_EQ(x.Click(pane.right - scrollWidth / 2 - 1, pane.bottom - scrollHeight - scrollWidth / 2 - 1), 0);
    EXPECT_TRUE(Await([&] { return RedBox(x, pane).top == box.top - 24; }))
        << "the object did not move one step: top " << RedBox(x, pane).top << " was " << box.top;

    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

}  // namespace
