// The sdl backend on a private Xvfb server: SIGTERM and SIGINT close a
// program's windows the normal way, X errors about closed windows go by
// while others end the program, a program whose server goes away ends, and
// activating a window gives it the X keyboard focus with no window manager
// running.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/display.h"
#include "platform/win_user.h"
#include "xvfb_test_server.h"

// Last: Xlib's macros (None, Status) clash with the names above.
#include <X11/Xlib.h>

namespace {

using Clock = std::chrono::steady_clock;

// SeveralWindows: a main window and three shown pop-ups, as a program with a
// document and its palettes open.
enum class Program { ClosesOnRequest, RefusesToClose, NoWindow, SeveralWindows };
constexpr int kCleanExit = 7;

// The waits below end on their event (a byte from the child, its exit); the
// limits only bound a run that has already gone wrong, and are generous so
// that a loaded machine does not make one.
constexpr auto kEventLimit = std::chrono::seconds(30);

bool refuseClose = false;
int reportFd = -1;  // the child tells the test "r" (its loop runs) and "c" (a close was refused)

LRESULT CALLBACK MainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_CLOSE && refuseClose) {
        if (write(reportFd, "c", 1) != 1) _exit(92);
        return 0;
    }
    if (m == WM_DESTROY) PostQuitMessage(kCleanExit);
    return DefWindowProcA(w, m, wp, lp);
}

// The child: an sdl program with a main window (or none) in its message loop.
[[noreturn]] void RunProgram(Program program, int reports) {
    auto sdl = platform::display::MakeSdlBackend();
    if (!sdl) _exit(90);
    platform::display::UseBackend(std::move(sdl));
    refuseClose = program == Program::RefusesToClose;
    reportFd = reports;
    if (program != Program::NoWindow) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = MainProc;
        wc.lpszClassName = "Main";
        RegisterClassA(&wc);
        CreateWindowExA(0, "Main", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 120, nullptr, nullptr,
                        nullptr, nullptr);
        for (int i = 0; program == Program::SeveralWindows && i < 3; ++i)
            CreateWindowExA(0, "Main", "Other", WS_POPUP | WS_VISIBLE, 240, 10 + 50 * i, 100, 40, nullptr, nullptr,
                            nullptr, nullptr);
    }
    platform::PumpPendingMessages();
    if (write(reportFd, "r", 1) != 1) _exit(91);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    _exit(static_cast<int>(msg.wParam));
}

// The exit status, or 128 + the signal that ended it; nothing while it runs
// on after `limit`.
std::optional<int> WaitFor(pid_t pid, std::chrono::milliseconds limit) {
    const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));  // readable once it has ended
    if (ended >= 0) {
        pollfd p{ended, POLLIN, 0};
        while (poll(&p, 1, static_cast<int>(limit.count())) < 0 && errno == EINTR) {
        }
        close(ended);
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return std::nullopt;
}

// Ends a child the test gave up on.
void Kill(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The next byte the child reports; 0 once it has ended (or after the limit).
char NextReport(int reports) {
    pollfd p{reports, POLLIN, 0};
    char c = 0;
    return poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kEventLimit).count())) == 1 &&
                   read(reports, &c, 1) == 1
               ? c
               : 0;
}

struct Child {
    pid_t pid = -1;
    int reports = -1;  // the child's reports (kept open: the refusal comes later)
    ~Child() {
        if (reports >= 0) close(reports);
    }
};

class SdlOnXvfb : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new platform::testing::XvfbServer;
        if (platform::testing::XvfbInstalled() && server->Start(67, "640x480x24")) {
            setenv("DISPLAY", server->Display().c_str(), 1);
            setenv("VELLOMAR_DISPLAY", "sdl", 1);
        }
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (!platform::testing::XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_FALSE(server->Display().empty()) << "Xvfb did not start";
    }
    // Starts the program and waits until its loop runs (pid -1 when it
    // ended first).
    static void Start(Program program, Child& child) {
        int fds[2];
        if (pipe(fds) != 0) return;
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            RunProgram(program, fds[1]);
        }
        close(fds[1]);
        child.reports = fds[0];
        if (pid > 0 && NextReport(child.reports) != 'r') {
            Kill(pid);
            return;
        }
        child.pid = pid;
    }
    static platform::testing::XvfbServer* server;
};
platform::testing::XvfbServer* SdlOnXvfb::server = nullptr;

TEST_F(SdlOnXvfb, SignalsCloseTheWindowsOrTakeTheDefaultAction) {
    const struct {
        Program program;
        int signal;
        int expected;
    } cases[] = {
        {Program::ClosesOnRequest, SIGTERM, kCleanExit},
        {Program::ClosesOnRequest, SIGINT, kCleanExit},
        {Program::NoWindow, SIGTERM, 128 + SIGTERM},
        {Program::NoWindow, SIGINT, 128 + SIGINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "signal " << c.signal << ", program " << static_cast<int>(c.program));
        Child child;
        Start(c.program, child);
        ASSERT_GT(child.pid, 0) << "the program did not start";
        kill(child.pid, c.signal);
        auto status = WaitFor(child.pid, kEventLimit);
        if (!status) Kill(child.pid);
        EXPECT_EQ(status, std::optional<int>(c.expected));
    }
}

TEST_F(SdlOnXvfb, ASecondSignalEndsAProgramThatKeepsItsWindow) {
    Child child;
    Start(Program::RefusesToClose, child);
    ASSERT_GT(child.pid, 0) << "the program did not start";
    // The second signal goes once the first has been taken (its close
    // refused): sent sooner, both could be taken as one.
    kill(child.pid, SIGTERM);
    EXPECT_EQ(NextReport(child.reports), 'c') << "the first signal asked no window to close";
    EXPECT_EQ(WaitFor(child.pid, std::chrono::milliseconds(0)), std::nullopt) << "the refused close ended the program";
    kill(child.pid, SIGTERM);
    auto status = WaitFor(child.pid, kEventLimit);
    if (!status) Kill(child.pid);
    EXPECT_EQ(status, std::optional<int>(128 + SIGTERM));
}

// Xlib ends a program whose X server has gone away (exit status 1) from the
// call that finds the connection broken; the exit must not wait on that
// connection. Whether closing a window there waits depends on a value SDL
// takes from the failed request for its state (whatever the stack held):
// several windows and rounds make a wait all but certain.
TEST_F(SdlOnXvfb, AProgramWhoseServerGoesAwayEnds) {
    const std::string shared = server->Display();
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        platform::testing::XvfbServer own;
        ASSERT_TRUE(own.Start(67, "640x480x24")) << "a second Xvfb did not start";  // the suite's number is taken
        setenv("DISPLAY", own.Display().c_str(), 1);
        Child child;
        Start(Program::SeveralWindows, child);
        setenv("DISPLAY", shared.c_str(), 1);
        ASSERT_GT(child.pid, 0) << "the program did not start";
        own.Stop();
        auto status = WaitFor(child.pid, kEventLimit);
        if (!status) Kill(child.pid);
        ASSERT_EQ(status, std::optional<int>(1));
    }
}

// The child: an sdl program that makes one bad request on a connection of
// its own and then ends with kCleanExit.
[[noreturn]] void MakeXError(bool aboutAWindow) {
    auto sdl = platform::display::MakeSdlBackend();
    if (!sdl) _exit(90);
    platform::display::UseBackend(std::move(sdl));
    Display* display = XOpenDisplay(nullptr);
    if (!display) _exit(94);
    constexpr XID kNoSuchThing = 0x1FFFFF;
    if (aboutAWindow)
        XDestroyWindow(display, kNoSuchThing);
    else
        XFreePixmap(display, kNoSuchThing);
    XSync(display, False);
    _exit(kCleanExit);
}

// An error about a window that no longer exists goes by; any other ends the
// program as Xlib's handler does (and is not passed for ever between SDL's
// handler and ours, each handing errors to the one it found).
TEST_F(SdlOnXvfb, XErrorsAboutClosedWindowsGoByOthersEndTheProgram) {
    const struct {
        bool aboutAWindow;
        int expected;
    } cases[] = {{true, kCleanExit}, {false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aboutAWindow ? "a window" : "a pixmap");
        const pid_t pid = fork();
        if (pid == 0) MakeXError(c.aboutAWindow);
        ASSERT_GT(pid, 0);
        auto status = WaitFor(pid, kEventLimit);
        if (!status) Kill(pid);
        EXPECT_EQ(status, std::optional<int>(c.expected));
    }
}

// The name of the window that has the X keyboard focus.
std::string FocusedWindowName(const std::string& display) {
    std::string command = "DISPLAY=" + display + " /usr/bin/xdotool getwindowfocus getwindowname 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    char line[256] = {};
    std::string name = std::fgets(line, sizeof line, pipe) ? line : "";
    pclose(pipe);
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

// Runs the queue until the focus settles on `name`. The X server tells no
// one when the focus moves: its answer is asked for again and again.
std::string FocusAfterPumping(const std::string& display, const std::string& name) {
    std::string focused;
    for (auto end = Clock::now() + kEventLimit; Clock::now() < end;) {
        platform::PumpPendingMessages();
        if ((focused = FocusedWindowName(display)) == name) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return focused;
}

// In this process (the signal tests run theirs in children): last.
TEST_F(SdlOnXvfb, ActivationMovesTheKeyboardFocus) {
    if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
    auto sdl = platform::display::MakeSdlBackend();
    ASSERT_NE(sdl, nullptr);
    platform::display::UseBackend(std::move(sdl));
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "Plain";
    RegisterClassA(&wc);
    auto open = [](const char* title, int x) {
        return CreateWindowExA(0, "Plain", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, 10, 200, 120, nullptr, nullptr,
                               nullptr, nullptr);
    };
    HWND first = open("First", 10);
    HWND second = open("Second", 300);
    const std::string display = server->Display();
    EXPECT_EQ(FocusAfterPumping(display, "Second"), "Second");
    SetActiveWindow(first);
    EXPECT_EQ(FocusAfterPumping(display, "First"), "First");
    // Hiding the active window hands the focus to the other one.
    ShowWindow(first, SW_HIDE);
    EXPECT_EQ(FocusAfterPumping(display, "Second"), "Second");
    DestroyWindow(first);
    DestroyWindow(second);
    platform::ResetWindowManager();
    platform::display::UseBackend(nullptr);
}

}  // namespace
