// The sdl backend on a private Xvfb server: keys still held when a window
// hands the keyboard to another reach the other one as held, not pressed
// anew.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/display.h"
#include "platform/win_user.h"
#include "xvfb_test_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// Bounds only a run that has already gone wrong.
constexpr auto kEventLimit = std::chrono::seconds(30);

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

// Runs the queue until the focus settles on `name`.
std::string FocusAfterPumping(const std::string& display, const std::string& name) {
    std::string focused;
    for (auto end = Clock::now() + kEventLimit; Clock::now() < end;) {
        platform::PumpPendingMessages();
        if ((focused = FocusedWindowName(display)) == name) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return focused;
}

// A window that hides itself on Alt+E and hands the keyboard to another
// while Alt is still held (a dialog button that gives the frame back):
// where Alt is let go it ends that same press. Read as Alt pressed and let
// go alone, it would select the other window's menu bar, whose loop then
// swallows the next click.
struct HeldAltLog {
    HWND hides = nullptr, other = nullptr;
    bool altE = false;
    bool plainKey = false;
    int menuKeys = 0;  // SC_KEYMENU that reached the other window
} heldAlt;

LRESULT CALLBACK HeldAltProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_SYSKEYDOWN && wp == 'E' && w == heldAlt.hides) heldAlt.altE = true;
    if (m == WM_KEYDOWN && wp == 'X' && w == heldAlt.other) heldAlt.plainKey = true;
    if (m == WM_SYSCOMMAND && (wp & 0xFFF0) == SC_KEYMENU) {
        if (w == heldAlt.other) ++heldAlt.menuKeys;
        return 0;  // no menu loop here: it would wait for input
    }
    return DefWindowProcA(w, m, wp, lp);
}

bool PumpUntil(const bool& done) {
    for (auto end = Clock::now() + kEventLimit; Clock::now() < end && !done;) {
        platform::PumpPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done;
}

int Xdotool(const std::string& display, const std::string& arguments) {
    return std::system(("DISPLAY=" + display + " /usr/bin/xdotool " + arguments).c_str());
}

TEST(SdlHeldKeys, AltHeldWhileTheKeyboardMovesOnIsNoMenuKeyWhereItIsLetGo) {
    if (!platform::testing::XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
    platform::testing::XvfbServer server;
    ASSERT_TRUE(server.Start(463, "640x480x24")) << "Xvfb did not start";
    setenv("DISPLAY", server.Display().c_str(), 1);
    setenv("VELLOMAR_DISPLAY", "sdl", 1);
    auto sdl = platform::display::MakeSdlBackend();
    ASSERT_NE(sdl, nullptr);
    platform::display::UseBackend(std::move(sdl));
    WNDCLASSA wc{};
    wc.lpfnWndProc = HeldAltProc;
    wc.lpszClassName = "HeldAlt";
    RegisterClassA(&wc);
    auto open = [](const char* title, int x) {
        return CreateWindowExA(0, "HeldAlt", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, 10, 200, 120, nullptr,
                               nullptr, nullptr, nullptr);
    };
    heldAlt = HeldAltLog{};
    heldAlt.other = open("Frame", 10);
    heldAlt.hides = open("Dialog", 300);
    const std::string display = server.Display();
    ASSERT_EQ(FocusAfterPumping(display, "Dialog"), "Dialog");
    ASSERT_EQ(Xdotool(display, "keydown alt key e"), 0);
    ASSERT_TRUE(PumpUntil(heldAlt.altE)) << "Alt+E did not reach the window";
    ShowWindow(heldAlt.hides, SW_HIDE);
    SetActiveWindow(heldAlt.other);
    ASSERT_EQ(FocusAfterPumping(display, "Frame"), "Frame");
    ASSERT_EQ(Xdotool(display, "keyup alt key x"), 0);
    // X comes after Alt's release: once it is in, the release was handled.
    ASSERT_TRUE(PumpUntil(heldAlt.plainKey)) << "the keys after the move did not reach the other window";
    EXPECT_EQ(heldAlt.menuKeys, 0) << "Alt let go after the move selected the menu bar";
    DestroyWindow(heldAlt.hides);
    DestroyWindow(heldAlt.other);
    platform::ResetWindowManager();
    platform::display::UseBackend(nullptr);
}

}  // namespace
