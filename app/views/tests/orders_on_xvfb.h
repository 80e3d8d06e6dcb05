// The program on a private Xvfb server with real X input, over a small
// ORDERS.DBF written by python3-dbf: three orders, ID and CUSTOMER.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/debian_python.h"
#include "xvfb_driver.h"
#include "xvfb_test_server.h"

namespace views_xvfb {

namespace fs = std::filesystem;
using namespace platform::testing;

inline constexpr char kTitle[] = "Quarn Vellomar";
inline constexpr char kOrdersWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'ID N(5,0); CUSTOMER C(20)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
for i in range(3):
    t.append((i + 1, 'Customer %d' % (i + 1)))
t.close()
)";

class OrdersOnXvfb : public ::testing::Test {
protected:
    // `name` names the test's folder; `display` is its own Xvfb display.
    OrdersOnXvfb(const char* name, int display) : name_(name), display_(display) {}

    void SetUp() override {
        if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_EQ(access("/usr/bin/xdotool", X_OK), 0) << "xdotool is missing (scripts/packages.txt)";
        if (!debian_python::PythonModuleAvailable("dbf"))
            GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
        home = fs::temp_directory_path() / ("vlmr-" + name_ + "-xvfb-" + std::to_string(getpid()));
        fs::create_directories(home / "run");
        fs::create_directories(home / "data");
        chmod((home / "run").c_str(), 0700);
        std::ofstream(home / "writer.py") << kOrdersWriter;
        table = (home / "data" / "ORDERS.DBF").string();
        const std::string write =
            std::string(debian_python::kPython) + " " + (home / "writer.py").string() + " " + table;
        ASSERT_EQ(std::system(write.c_str()), 0);
        ASSERT_TRUE(server.Start(display_, "1024x768x24")) << "Xvfb did not start";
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

private:
    std::string name_;
    int display_;
};

}  // namespace views_xvfb
