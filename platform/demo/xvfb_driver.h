// Driving a program on a private Xvfb server the way a user does: real X
// input through xdotool, the program's --layout lines read from a pipe, and
// the screen read back through Xlib to compare what it shows. Every wait
// polls with a bound and ends as soon as its condition holds.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace platform::testing {

using Clock = std::chrono::steady_clock;
// Generous: a loaded machine can take seconds to start a program on X.
constexpr auto kXWait = std::chrono::seconds(20);

inline pid_t SpawnProgram(const std::vector<std::string>& args, const std::vector<std::string>& env, int stdoutFd = -1) {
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

inline std::optional<int> WaitExit(pid_t pid, std::chrono::milliseconds limit) {
    auto end = Clock::now() + limit;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (Clock::now() > end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Polls `done` until it holds or the time is up.
inline bool Await(const std::function<bool()>& done, std::chrono::milliseconds limit = kXWait) {
    for (auto end = Clock::now() + limit;;) {
        if (done()) return true;
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

struct ScreenRect {
    long left = 0, top = 0, right = 0, bottom = 0;
    long cx() const { return (left + right) / 2; }
    long cy() const { return (top + bottom) / 2; }
    long width() const { return right - left; }
    long height() const { return bottom - top; }
    bool Contains(long x, long y) const { return x >= left && x < right && y >= top && y < bottom; }
};

inline ScreenRect ParseRect(std::istringstream& in) {
    ScreenRect r;
    in >> r.left >> r.top >> r.right >> r.bottom;
    return r;
}

// A program with its stdout on a pipe, read line by line. A reader thread
// empties the pipe all the time: a program that traces much while the test
// takes a screenshot or waits on the screen would otherwise fill the pipe's
// 64 KB and stall in its next write, seeing no more input.
class DrivenProgram {
public:
    bool Start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        pid_ = SpawnProgram(args, env, fds[1]);
        close(fds[1]);
        out_ = fds[0];
        if (pid_ <= 0) return false;
        reader_ = std::jthread([this](std::stop_token stop) { ReadUntilEnd(stop); });
        return true;
    }
    // The next line that starts with `prefix`; the lines before it are kept in seen().
    std::optional<std::string> WaitLine(const std::string& prefix, std::chrono::milliseconds limit = kXWait) {
        const auto end = Clock::now() + limit;
        std::unique_lock lock(mutex_);
        for (;;) {
            while (!arrived_.empty()) {
                std::string line = std::move(arrived_.front());
                arrived_.pop_front();
                seen_.push_back(line);
                if (line.starts_with(prefix)) return line;
            }
            if (ended_) return std::nullopt;
            if (!lineArrived_.wait_until(lock, end, [this] { return !arrived_.empty() || ended_; })) return std::nullopt;
        }
    }
    // Takes in what has arrived so far without waiting.
    void Drain() { WaitLine("\x01", std::chrono::milliseconds(1)); }
    // Takes in lines until none has come for `quiet` (at most `limit`): a
    // command the program is still carrying out (a switch of mode that
    // repaints and refreshes its bars) has ended, so the next key reaches
    // the state the command left.
    void WaitQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        size_t before = seen_.size();
        do {
            WaitLine("\x01", quiet);
            if (seen_.size() == before) return;
            before = seen_.size();
        } while (Clock::now() < end);
    }
    const std::vector<std::string>& seen() const { return seen_; }
    std::optional<int> Exit(std::chrono::milliseconds limit) {
        auto code = WaitExit(pid_, limit);
        if (code) pid_ = -1;
        return code;
    }
    ~DrivenProgram() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (reader_.joinable()) {
            reader_.request_stop();
            reader_.join();
        }
        if (out_ >= 0) close(out_);
    }

private:
    // Polls with a short bound so a stop request is seen even when a child
    // of the program still holds the pipe's write end open.
    void ReadUntilEnd(std::stop_token stop) {
        std::string partial;
        while (!stop.stop_requested()) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char chunk[4096];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) break;
            partial.append(chunk, static_cast<size_t>(n));
            std::lock_guard lock(mutex_);
            for (size_t at; (at = partial.find('\n')) != std::string::npos; partial.erase(0, at + 1))
                arrived_.push_back(partial.substr(0, at));
            lineArrived_.notify_all();
        }
        std::lock_guard lock(mutex_);
        ended_ = true;
        lineArrived_.notify_all();
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::vector<std::string> seen_;
    std::mutex mutex_;
    std::condition_variable lineArrived_;
    std::deque<std::string> arrived_;
    bool ended_ = false;
    std::jthread reader_;
};

// The X side: input through xdotool, windows, focus and pixels through Xlib.
class XSide {
    static int IgnoreVanishedWindow(Display*, XErrorEvent*) { return 0; }

public:
    bool Open(const std::string& display) {
        display_ = display;
        // A top-level window listed by XQueryTree may be gone (a closed
        // popup) before it is asked about; Xlib's default handler would
        // end the test process there, leaving its program waiting. The
        // callers check each request's result instead.
        XSetErrorHandler(&IgnoreVanishedWindow);
        x_ = XOpenDisplay(display.c_str());
        return x_ != nullptr;
    }
    ~XSide() {
        if (x_) XCloseDisplay(x_);
    }

    int Tool(std::vector<std::string> args) {
        args.insert(args.begin(), "/usr/bin/xdotool");
        int quiet = open("/dev/null", O_WRONLY);
        pid_t pid = SpawnProgram(args, {"DISPLAY=" + display_}, quiet);
        close(quiet);
        auto code = WaitExit(pid, kXWait);
        if (!code) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        return code.value_or(-1);
    }
    int Key(const std::string& key) { return Tool({"key", key}); }
    int Click(long x, long y) { return Tool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}); }
    int MoveTo(long x, long y) { return Tool({"mousemove", std::to_string(x), std::to_string(y)}); }

    // The mapped top-level window of that exact title; 0 when none.
    Window Named(const std::string& title) {
        Window root = DefaultRootWindow(x_), parent, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (!XQueryTree(x_, root, &root, &parent, &children, &count)) return 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(x_, children[i], &a) || a.map_state != IsViewable) continue;
            char* name = nullptr;
            if (XFetchName(x_, children[i], &name) && name) {
                if (title == name) found = children[i];
                XFree(name);
            }
        }
        if (children) XFree(children);
        return found;
    }
    // Titles of the mapped top-level windows, bottom first.
    std::vector<std::string> MappedTitles() {
        Window root = DefaultRootWindow(x_), parent, *children = nullptr;
        unsigned count = 0;
        std::vector<std::string> out;
        if (!XQueryTree(x_, root, &root, &parent, &children, &count)) return out;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            char* name = nullptr;
            if (XGetWindowAttributes(x_, children[i], &a) && a.map_state == IsViewable &&
                XFetchName(x_, children[i], &name) && name) {
                out.push_back(name);
                XFree(name);
            }
        }
        if (children) XFree(children);
        return out;
    }
    // Rectangles of the mapped top-level windows, bottom first.
    std::vector<ScreenRect> Mapped() {
        std::vector<ScreenRect> out;
        Window root = DefaultRootWindow(x_), parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(x_, root, &root, &parent, &children, &count)) return out;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(x_, children[i], &a) && a.map_state == IsViewable && a.width > 1)
                out.push_back(ScreenRect{a.x, a.y, a.x + a.width, a.y + a.height});
        }
        if (children) XFree(children);
        return out;
    }
    // The screen rectangle of the mapped top-level window of that title.
    std::optional<ScreenRect> WindowRect(const std::string& title) {
        Window w = Named(title);
        XWindowAttributes a;
        if (!w || !XGetWindowAttributes(x_, w, &a)) return std::nullopt;
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(x_, w, DefaultRootWindow(x_), 0, 0, &x, &y, &child);
        return ScreenRect{x, y, x + a.width, y + a.height};
    }
    // True when the keyboard goes to the window of that title.
    bool FocusOn(const std::string& title) {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(x_, &focus, &revert);
        Window named = Named(title);
        return named && focus == named;
    }
    bool AwaitFocus(const std::string& title) { return Await([&] { return FocusOn(title); }); }

    // The screen's pixels in a rectangle, 0x00RRGGBB, row by row.
    std::vector<uint32_t> Grab(const ScreenRect& r) {
        std::vector<uint32_t> out;
        XImage* image = XGetImage(x_, DefaultRootWindow(x_), static_cast<int>(r.left), static_cast<int>(r.top),
                                  static_cast<unsigned>(r.width()), static_cast<unsigned>(r.height()), AllPlanes, ZPixmap);
        if (!image) return out;
        out.reserve(static_cast<size_t>(r.width() * r.height()));
        for (long y = 0; y < r.height(); ++y)
            for (long x = 0; x < r.width(); ++x)
                out.push_back(static_cast<uint32_t>(XGetPixel(image, static_cast<int>(x), static_cast<int>(y)) & 0xffffff));
        XDestroyImage(image);
        return out;
    }
    uint32_t Pixel(long x, long y) {
        auto p = Grab(ScreenRect{x, y, x + 1, y + 1});
        return p.empty() ? 0xff000000u : p[0];
    }

private:
    std::string display_;
    Display* x_ = nullptr;
};

// Pixels of `a` and `b` (same rectangle `r`) that differ outside the
// rectangles in `skip`.
inline long DifferingPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const ScreenRect& r,
                            const std::vector<ScreenRect>& skip = {}) {
    if (a.size() != b.size()) return -1;
    long differing = 0;
    for (long y = 0; y < r.height(); ++y)
        for (long x = 0; x < r.width(); ++x) {
            size_t i = static_cast<size_t>(y * r.width() + x);
            if (a[i] == b[i]) continue;
            bool skipped = false;
            for (const ScreenRect& s : skip) skipped = skipped || s.Contains(r.left + x, r.top + y);
            if (!skipped) ++differing;
        }
    return differing;
}

}  // namespace platform::testing
