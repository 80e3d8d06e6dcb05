// A program of the tree driven on a private Xvfb server with real X input:
// the fixture checks the tools the test needs, gives the program a home of
// its own (settings, temporary files and the runtime folder SDL wants, with
// a data/ folder for the test's files), starts the server and opens the X
// side that types and clicks. Tests derive from it, call its SetUp first
// and write their data after it.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/debian_python.h"
#include "xvfb_driver.h"
#include "xvfb_test_server.h"

namespace platform::testing {

// A picture a headless test program wrote as text: width, height, then one
// 0xRRGGBB value a pixel, row by row.
struct Picture {
    long width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

inline Picture ReadPicture(const std::filesystem::path& path) {
    Picture p;
    std::ifstream in(path);
    in >> p.width >> p.height;
    uint32_t v = 0;
    while (in >> v) p.pixels.push_back(v);
    return p;
}

// Writes pixels (0xRRGGBB, row by row) as a binary PPM, for tesseract,
// ImageMagick or a person looking at a test's screens.
inline void WritePpm(const std::filesystem::path& path, const std::vector<uint32_t>& pixels, long width, long height) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (uint32_t p : pixels) {
        const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
        out.write(rgb, 3);
    }
}

class ProgramOnXvfb : public ::testing::Test {
protected:
    // `name` names the home folder; `display` is the first display number
    // the server tries; `pythonModules` are the modules (", " between them)
    // the test's data needs from /usr/bin/python3, skipped when missing;
    // `clipboard`: the test reads the desktop clipboard with xclip.
    ProgramOnXvfb(std::string name, int display, std::string pythonModules = "", bool clipboard = false)
        : name_(std::move(name)), display_(display), pythonModules_(std::move(pythonModules)),
          clipboard_(clipboard) {}

    void SetUp() override {
        if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_EQ(access("/usr/bin/xdotool", X_OK), 0) << "xdotool is missing (scripts/packages.txt)";
        if (clipboard_) {
            ASSERT_EQ(access("/usr/bin/xclip", X_OK), 0) << "xclip is missing (scripts/packages.txt)";
        }
        if (!pythonModules_.empty() && !debian_python::PythonModuleAvailable(pythonModules_.c_str()))
            GTEST_SKIP() << "python3 module(s) " << pythonModules_ << " not installed for /usr/bin/python3";
        home = std::filesystem::temp_directory_path() / ("vlmr-" + name_ + "-xvfb-" + std::to_string(getpid()));
        std::filesystem::create_directories(home / "run");
        std::filesystem::create_directories(home / "data");
        chmod((home / "run").c_str(), 0700);
        ASSERT_TRUE(server.Start(display_, "1024x768x24")) << "Xvfb did not start";
        ASSERT_TRUE(x.Open(server.Display()));
    }
    void TearDown() override {
        std::error_code ignored;
        if (!home.empty()) std::filesystem::remove_all(home, ignored);
    }
    // True when SetUp of a derived fixture should stop after this one's.
    bool SetUpStopped() const { return IsSkipped() || HasFatalFailure(); }

    // The program's environment: the server, the sdl backend, the home
    // folder for settings and temporary files, and its trace lines on.
    std::vector<std::string> Environment() const {
        return {"DISPLAY=" + server.Display(), "VELLOMAR_DISPLAY=sdl", "VELLOMAR_CONFIG_DIR=" + home.string(),
                "TMPDIR=" + home.string(), "XDG_RUNTIME_DIR=" + (home / "run").string(), "VELLOMAR_TRACE=1"};
    }
    // Writes `script` to home/<file> and runs it with /usr/bin/python3 and
    // `arguments`; the shell's status.
    int RunPython(const std::string& file, const char* script, const std::string& arguments) const {
        std::ofstream(home / file) << script;
        return std::system((std::string(debian_python::kPython) + " " + (home / file).string() + " " + arguments).c_str());
    }
    // What a command prints on its standard output; "<failed>" when it
    // ends with a non-zero status.
    std::string Run(const std::string& command) const {
        const std::filesystem::path out = home / "out.txt";
        if (std::system((command + " > " + out.string() + " 2>/dev/null").c_str()) != 0) return "<failed>";
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path home;
    XvfbServer server;
    XSide x;

private:
    std::string name_;
    int display_;
    std::string pythonModules_;
    bool clipboard_;
};

}  // namespace platform::testing
