// The demo program on a private Xvfb server with the sdl backend, driven by
// real X input through xdotool: an accelerator opens the dialog, clicks,
// typing and Tab fill it, Enter presses OK, and the program reports what was
// entered and exits cleanly on its Exit accelerator.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PDEMO_ids.h"
#include "xvfb_test_server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// Generous: a loaded machine can take seconds to start a program on X; waits
// end as soon as the awaited line arrives.
constexpr auto kWait = std::chrono::seconds(20);

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int stdoutFd = -1) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    if (stdoutFd >= 0) dup2(stdoutFd, STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// Waits for a child up to `limit`; its exit status, or nothing when it is still running.
std::optional<int> WaitFor(pid_t pid, std::chrono::milliseconds limit) {
    auto end = Clock::now() + limit;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (Clock::now() > end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The demo program with its stdout on a pipe, read line by line.
class Demo {
public:
    bool Start(const std::string& display, const fs::path& home) {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid_ = Spawn({DEMO_PROGRAM, "--report", "--layout"},
                     {"DISPLAY=" + display, "VELLOMAR_DISPLAY=sdl", "VELLOMAR_CONFIG_DIR=" + home.string(),
                      "TMPDIR=" + home.string()},
                     fds[1]);
        close(fds[1]);
        out_ = fds[0];
        return pid_ > 0;
    }
    // The next line that starts with `prefix` (earlier lines are kept in seen()).
    std::optional<std::string> WaitLine(const std::string& prefix, std::chrono::milliseconds limit) {
        auto end = Clock::now() + limit;
        for (;;) {
            for (size_t at; (at = buffer_.find('\n')) != std::string::npos;) {
                std::string line = buffer_.substr(0, at);
                buffer_.erase(0, at + 1);
                seen_.push_back(line);
                if (line.starts_with(prefix)) return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) return std::nullopt;
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char chunk[4096];
            ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    const std::vector<std::string>& seen() const { return seen_; }
    std::optional<int> Exit(std::chrono::milliseconds limit) {
        auto code = WaitFor(pid_, limit);
        if (code) pid_ = -1;
        return code;
    }
    ~Demo() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
    std::vector<std::string> seen_;
};

struct Rect {
    long left = 0, top = 0, right = 0, bottom = 0;
    long cx() const { return (left + right) / 2; }
    long cy() const { return (top + bottom) / 2; }
};

class DemoOnXvfb : public ::testing::Test {
public:
    void SetUp() override {
        if (!platform::testing::XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_EQ(access("/usr/bin/xdotool", X_OK), 0) << "xdotool is missing (scripts/packages.txt)";
        home = fs::temp_directory_path() / ("vlmr-demo-xvfb-" + std::to_string(getpid()));
        fs::create_directories(home);
        ASSERT_TRUE(server.Start(61, "1024x768x24")) << "Xvfb did not start";
    }
    void TearDown() override {
        std::error_code ignored;
        if (!home.empty()) fs::remove_all(home, ignored);
    }
    int Tool(std::vector<std::string> args) {
        args.insert(args.begin(), "/usr/bin/xdotool");
        int quiet = open("/dev/null", O_WRONLY);  // search prints the ids it finds
        pid_t pid = Spawn(args, {"DISPLAY=" + server.Display()}, quiet);
        close(quiet);
        auto code = WaitFor(pid, kWait);
        if (!code) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        return code.value_or(-1);
    }
    // Waits until a window of that exact title is mapped.
    bool WaitVisible(const std::string& title) {
        auto end = Clock::now() + kWait;
        while (Clock::now() < end) {
            if (Tool({"search", "--onlyvisible", "--name", "^" + title + "$"}) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    int Click(long x, long y) { return Tool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}); }

    platform::testing::XvfbServer server;
    fs::path home;
};

Rect ParseRect(std::istringstream& in) {
    Rect r;
    in >> r.left >> r.top >> r.right >> r.bottom;
    return r;
}

// The keys may come before the program has seen the focus arrive: they are
// pressed again until the line shows (each press is harmless when repeated).
bool PressUntil(DemoOnXvfb& t, Demo& demo, const std::vector<std::string>& keys, const std::string& line) {
    for (auto end = Clock::now() + 2 * kWait; Clock::now() < end;) {
        std::vector<std::string> args{"key", "--delay", "20"};
        args.insert(args.end(), keys.begin(), keys.end());
        if (t.Tool(args) != 0) return false;
        // Long enough for a slow (sanitizer) build to answer, so a repeat
        // does not land on a dialog that is still opening.
        if (demo.WaitLine(line, std::chrono::seconds(4))) return true;
    }
    return false;
}

std::map<int, Rect> ControlRects(const std::vector<std::string>& lines) {
    std::map<int, Rect> controls;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string word;
        int id = 0;
        if (in >> word && word == "control" && in >> id) controls[id] = ParseRect(in);
    }
    return controls;
}

TEST_F(DemoOnXvfb, RealKeysAndClicksFillTheDialogAndExitCleanly) {
    Demo demo;
    ASSERT_TRUE(demo.Start(server.Display(), home));
    ASSERT_TRUE(demo.WaitLine("frame ready", kWait)) << "the frame did not come up";
    ASSERT_TRUE(WaitVisible("Platform Demo"));
    ASSERT_TRUE(PressUntil(*this, demo, {"ctrl+d"}, "dialog ready")) << "the accelerator did not open the dialog";
    std::map<int, Rect> controls = ControlRects(demo.seen());
    ASSERT_TRUE(controls.count(IDC_DEMO_NAME) && controls.count(IDC_DEMO_CHECK));
    ASSERT_TRUE(WaitVisible("Every control"));

    const Rect& name = controls[IDC_DEMO_NAME];
    ASSERT_EQ(Click(name.cx(), name.cy()), 0);
    ASSERT_EQ(Tool({"type", "--delay", "5", "Hello Xvfb"}), 0);
    ASSERT_EQ(Tool({"key", "Tab"}), 0);
    ASSERT_EQ(Tool({"type", "--delay", "5", "typed notes"}), 0);
    const Rect& check = controls[IDC_DEMO_CHECK];
    ASSERT_EQ(Click(check.left + 6, check.cy()), 0);
    ASSERT_EQ(Tool({"key", "Return"}), 0);

    auto report = demo.WaitLine("dialog ok:", kWait);
    ASSERT_TRUE(report) << "no report after Enter";
    EXPECT_NE(report->find("name=\"Hello Xvfb\""), std::string::npos) << *report;
    EXPECT_NE(report->find("notes=\"typed notes\""), std::string::npos) << *report;
    EXPECT_NE(report->find("check=1"), std::string::npos) << *report;

    // Through the menu bar by keyboard this time: Alt+F opens File, D its
    // "Open dialog" item; Escape cancels the dialog. A repeat starts with
    // Escape to close a menu the first try may have left open.
    ASSERT_TRUE(PressUntil(*this, demo, {"Escape", "alt+f", "d"}, "dialog ready")) << "the menu did not open the dialog";
    ASSERT_TRUE(WaitVisible("Every control"));
    ASSERT_TRUE(PressUntil(*this, demo, {"Escape"}, "dialog cancelled"));

    // The frame takes the keys again once the dialog is gone: no window
    // manager runs here, the program hands the focus back itself.
    std::optional<int> code;
    for (auto end = Clock::now() + 2 * kWait; Clock::now() < end && !code;) {
        ASSERT_EQ(Tool({"key", "ctrl+q"}), 0);
        code = demo.Exit(std::chrono::seconds(1));
    }
    EXPECT_EQ(code, std::optional<int>(0)) << "the program did not exit cleanly";
}

}  // namespace
