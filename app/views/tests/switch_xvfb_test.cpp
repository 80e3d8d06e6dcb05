// The program on a private Xvfb server with real X input: "vellomar
// ORDERS.DBF" opens the table in a view window whose Views menu lists the
// window's view; choosing it shows that view through the view switch.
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

class ViewsMenuOnXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_EQ(access("/usr/bin/xdotool", X_OK), 0) << "xdotool is missing (scripts/packages.txt)";
        if (!debian_python::PythonModuleAvailable("dbf"))
            GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
        home = fs::temp_directory_path() / ("vlmr-viewsmenu-xvfb-" + std::to_string(getpid()));
        fs::create_directories(home / "run");
        fs::create_directories(home / "data");
        chmod((home / "run").c_str(), 0700);
        std::ofstream(home / "writer.py") << kWriter;
        table = (home / "data" / "ORDERS.DBF").string();
        ASSERT_EQ(std::system((std::string(kPython) + " " + (home / "writer.py").string() + " " + table).c_str()), 0);
        ASSERT_TRUE(server.Start(153, "1024x768x24")) << "Xvfb did not start";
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
    std::string table;
    XvfbServer server;
    XSide x;
};

TEST_F(ViewsMenuOnXvfb, TheViewsMenuListsTheWindowsViewAndShowsIt) {
    DrivenProgram program;
    ASSERT_TRUE(program.Start({VELLOMAR_PROGRAM, "-Q", table}, Environment()));
    ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
    ASSERT_TRUE(program.WaitLine("document open"));
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    // Alt+W drops the Views menu; its first entry is the window's view.
    ASSERT_EQ(x.Key("alt+w"), 0);
    ASSERT_EQ(x.Key("Down"), 0);
    ASSERT_EQ(x.Key("Return"), 0);
    auto shown = program.WaitLine("view command");
    ASSERT_TRUE(shown) << "the Views menu offered no view";
    EXPECT_EQ(shown->rfind("view command 4701 shows ", 0), 0u) << *shown;
    EXPECT_GT(shown->size(), std::string("view command 4701 shows ").size()) << "a view without a name";
    // The switched view is painted again and the program goes on.
    EXPECT_TRUE(program.WaitLine("view pane painted"));
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

}  // namespace
