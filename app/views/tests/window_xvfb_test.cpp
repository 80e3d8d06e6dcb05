// The program on a private Xvfb server with real X input: "vellomar
// ORDERS.DBF" opens the table in a view window; Ctrl+F4 closes that window
// through the views (the last view: the start-up command goes to the
// frame) and Alt+F4 then ends the program with 0.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/testing/debian_python.h"
#include "xvfb_driver.h"
#include "xvfb_test_server.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

constexpr char kTitle[] = "Quarn Vellomar";
using debian_python::kPython;
constexpr char kWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'ID N(5,0); CUSTOMER C(20)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
for i in range(3):
    t.append((i + 1, 'Customer %d' % (i + 1)))
t.close()
)";

class ViewWindowOnXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_EQ(access("/usr/bin/xdotool", X_OK), 0) << "xdotool is missing (scripts/packages.txt)";
        if (!debian_python::PythonModuleAvailable("dbf"))
            GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
        home = fs::temp_directory_path() / ("vlmr-viewwin-xvfb-" + std::to_string(getpid()));
        fs::create_directories(home / "run");
        fs::create_directories(home / "data");
        chmod((home / "run").c_str(), 0700);
        std::ofstream(home / "writer.py") << kWriter;
        table = (home / "data" / "ORDERS.DBF").string();
        ASSERT_EQ(std::system((std::string(kPython) + " " + (home / "writer.py").string() + " " + table).c_str()), 0);
        ASSERT_TRUE(server.Start(157, "1024x768x24")) << "Xvfb did not start";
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
    bool Uniform(const ScreenRect& r) {
        auto pixels = x.Grab(r);
        for (size_t i = 1; i < pixels.size(); ++i)
            if (pixels[i] != pixels[0]) return false;
        return true;
    }

    fs::path home;
    std::string table;
    XvfbServer server;
    XSide x;
};

TEST_F(ViewWindowOnXvfb, CtrlF4ClosesTheViewWindowAndAltF4EndsTheProgram) {
    DrivenProgram program;
    ASSERT_TRUE(program.Start({VELLOMAR_PROGRAM, "-Q", table}, Environment()));
    auto ready = program.WaitLine("frame ready");
    ASSERT_TRUE(ready) << "the frame did not come up";
    std::istringstream in(ready->substr(std::string("frame ready").size()));
    const ScreenRect frame = ParseRect(in);
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_TRUE(program.WaitLine("document window"));
    ASSERT_TRUE(program.WaitLine("document open"));

    // The view window shows inside the frame's client area, below the menu
    // bar and the tool bar docked at the top.
    const ScreenRect client{frame.left + 10, frame.top + 100, frame.left + 300, frame.top + 200};
    EXPECT_TRUE(Await([&] { return !Uniform(client); })) << "nothing drawn where the view window should be";

    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("ctrl+F4"), 0);
    auto closed = program.WaitLine("view window closed");
    ASSERT_TRUE(closed) << "Ctrl+F4 did not close the view window";
    EXPECT_EQ(*closed, "view window closed, 0 left");
    EXPECT_TRUE(program.WaitLine("document closed"));
    // With the last view gone the start-up dialog comes back; Escape leaves
    // the frame empty.
    ASSERT_TRUE(x.AwaitFocus("Welcome to Vellomar")) << "no start-up dialog after the last view closed";
    ASSERT_EQ(x.Key("Escape"), 0);
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    EXPECT_TRUE(Await([&] { return Uniform(client); })) << "the view window is still drawn";

    // The program stays until Alt+F4.
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

}  // namespace
