// The sdl backend on a private Xvfb server without a window manager: topmost
// windows stay in front of the others in the X stacking order when those are
// shown or activated, keep the order they were raised in, and never take the
// keyboard from the window that was activated; a window's own pop-ups stay
// in front of it when it is activated.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/display.h"
#include "platform/win_user.h"
#include "xvfb_test_server.h"

// Last: Xlib's macros (None, Bool) would clash with the declarations above.
#include <X11/Xlib.h>

namespace {

using Names = std::vector<std::string>;

// The titles of the mapped top-level X windows among `names`, bottom first.
Names Stacking(Display* x, const Names& names) {
    Names out;
    ::Window root = DefaultRootWindow(x), parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, root, &root, &parent, &children, &count)) return out;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        char* name = nullptr;
        if (!XGetWindowAttributes(x, children[i], &a) || a.map_state != IsViewable) continue;
        if (XFetchName(x, children[i], &name) && name) {
            for (const std::string& n : names)
                if (n == name) out.push_back(n);
            XFree(name);
        }
    }
    if (children) XFree(children);
    return out;
}

// The title of the X window that has the keyboard ("" for none or another).
std::string KeyboardOwner(Display* x) {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    char* name = nullptr;
    std::string out;
    if (focus > 1 && XFetchName(x, focus, &name) && name) {
        out = name;
        XFree(name);
    }
    return out;
}

// Pumps our messages until `done` holds; false after five seconds.
bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        platform::PumpPendingMessages();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

HWND Open(DWORD exStyle, const char* title, DWORD style, int x, int y, HWND owner = nullptr) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "Stacked";
    RegisterClassA(&wc);
    return CreateWindowExA(exStyle, "Stacked", title, style, x, y, 240, 160, owner, nullptr, nullptr, nullptr);
}

TEST(SdlStackingOnXvfb, TopmostWindowsStayInFrontWithoutTakingTheKeyboard) {
    if (!platform::testing::XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    platform::testing::XvfbServer server;
    ASSERT_TRUE(server.Start(213, "800x600x24")) << "Xvfb did not start";
    setenv("DISPLAY", server.Display().c_str(), 1);
    setenv("VELLOMAR_DISPLAY", "sdl", 1);
    auto sdl = platform::display::MakeSdlBackend();
    ASSERT_NE(sdl, nullptr);
    platform::display::UseBackend(std::move(sdl));
    Display* x = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(x, nullptr);
    const Names all{"Frame", "Other", "Splash", "Tip"};

    // A topmost splash first, as the program starts; its frame comes later,
    // is activated and raised, and still lies beneath it.
    HWND splash = Open(WS_EX_TOPMOST, "Splash", WS_POPUP | WS_VISIBLE, 200, 150);
    ASSERT_TRUE(PumpUntil([&] { return Stacking(x, all) == Names{"Splash"}; }));
    HWND frame = Open(0, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100);
    EXPECT_TRUE(PumpUntil([&] { return Stacking(x, all) == Names({"Frame", "Splash"}); }))
        << "the frame went above the topmost splash";
    EXPECT_EQ(GetActiveWindow(), frame);
    EXPECT_TRUE(PumpUntil([&] { return KeyboardOwner(x) == "Frame"; })) << "the keyboard stayed with the splash";

    struct Step {
        const char* what;
        std::function<void()> act;
        Names stacking;
        const char* keyboard;
    };
    HWND tip = nullptr, other = nullptr;
    const Step steps[] = {
        // Made topmost after it was created: it goes to the top of the
        // topmost ones; the frame takes the keyboard back.
        {"a second topmost window shown",
         [&] {
             tip = Open(0, "Tip", WS_POPUP | WS_VISIBLE, 300, 200);
             SetWindowPos(tip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
             EXPECT_TRUE(GetWindowLongA(tip, GWL_EXSTYLE) & WS_EX_TOPMOST);
             SetActiveWindow(frame);
         },
         {"Frame", "Splash", "Tip"}, "Frame"},
        {"a second normal window shown and activated",
         [&] { other = Open(0, "Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 60); },
         {"Frame", "Other", "Splash", "Tip"}, "Other"},
        {"the frame activated again", [&] { SetActiveWindow(frame); }, {"Other", "Frame", "Splash", "Tip"}, "Frame"},
        {"the splash raised over the other topmost one",
         [&] { SetWindowPos(splash, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); },
         {"Other", "Frame", "Tip", "Splash"}, "Frame"},
        {"the tip no longer topmost, then the other window activated",
         [&] {
             SetWindowPos(tip, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
             SetActiveWindow(other);
         },
         {"Frame", "Tip", "Other", "Splash"}, "Other"},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_TRUE(PumpUntil([&] { return Stacking(x, all) == step.stacking; }))
            << step.what << ": stacked as " << ::testing::PrintToString(Stacking(x, all));
        EXPECT_TRUE(PumpUntil([&] { return KeyboardOwner(x) == step.keyboard; }))
            << step.what << ": the keyboard is with \"" << KeyboardOwner(x) << "\"";
    }
    EXPECT_FALSE(GetWindowLongA(tip, GWL_EXSTYLE) & WS_EX_TOPMOST);

    // Closing a topmost window forgets it: the next activation raises only
    // the windows that are left.
    DestroyWindow(splash);
    SetActiveWindow(frame);
    EXPECT_TRUE(PumpUntil([&] { return Stacking(x, all) == Names({"Tip", "Other", "Frame"}); }))
        << ::testing::PrintToString(Stacking(x, all));

    platform::ResetWindowManager();
    platform::display::UseBackend(nullptr);
    XCloseDisplay(x);
    unsetenv("DISPLAY");
    unsetenv("VELLOMAR_DISPLAY");
}

// A pop-up its frame owns (a macro's stop dialog over the disabled frame)
// stays above the frame when the frame is activated again, and the
// keyboard stays with the frame.
TEST(SdlStackingOnXvfb, OwnedPopUpsStayInFrontOfTheirOwner) {
    if (!platform::testing::XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    platform::testing::XvfbServer server;
    ASSERT_TRUE(server.Start(223, "800x600x24")) << "Xvfb did not start";
    setenv("DISPLAY", server.Display().c_str(), 1);
    setenv("VELLOMAR_DISPLAY", "sdl", 1);
    auto sdl = platform::display::MakeSdlBackend();
    ASSERT_NE(sdl, nullptr);
    platform::display::UseBackend(std::move(sdl));
    Display* x = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(x, nullptr);
    const Names all{"Frame", "Owned", "Other"};

    HWND frame = Open(0, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100);
    ASSERT_TRUE(PumpUntil([&] { return Stacking(x, all) == Names{"Frame"}; }));
    HWND owned = Open(0, "Owned", WS_POPUP | WS_CAPTION | WS_VISIBLE, 150, 150, frame);
    ASSERT_NE(owned, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return Stacking(x, all) == Names({"Frame", "Owned"}); }))
        << ::testing::PrintToString(Stacking(x, all));
    HWND other = Open(0, "Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 60);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return Stacking(x, all).back() == "Other"; }))
        << ::testing::PrintToString(Stacking(x, all));
    SetActiveWindow(frame);
    EXPECT_TRUE(PumpUntil([&] { return Stacking(x, all) == Names({"Other", "Frame", "Owned"}); }))
        << "stacked as " << ::testing::PrintToString(Stacking(x, all));
    EXPECT_TRUE(PumpUntil([&] { return KeyboardOwner(x) == "Frame"; }))
        << "the keyboard is with \"" << KeyboardOwner(x) << "\"";

    platform::ResetWindowManager();
    platform::display::UseBackend(nullptr);
    XCloseDisplay(x);
    unsetenv("DISPLAY");
    unsetenv("VELLOMAR_DISPLAY");
}

}  // namespace
