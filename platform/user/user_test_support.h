// A headless window manager for tests, with a window class that logs the
// messages it receives.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/win_error.h"
#include "platform/win_user.h"

struct Logged {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// One log is shared by the whole test program. Parameters are stored as raw values, so an lParam
// that pointed to data may be stale by the time a test reads it.
inline std::vector<Logged>& Log() {
    static std::vector<Logged> log;
    return log;
}

// Messages a test cares about; the rest (hit tests, cursor, painting) are
// left out of sequences.
inline bool Interesting(UINT m) {
    switch (m) {
    case WM_NCHITTEST: case WM_SETCURSOR: case WM_NCPAINT: case WM_ERASEBKGND: case WM_PAINT: case WM_GETTEXT:
    case WM_CTLCOLORSTATIC: case WM_NCMOUSEMOVE: case WM_MOUSEMOVE:
        return false;
    default: return true;
    }
}

inline LRESULT CALLBACK LoggingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // Logged before the default handling, so messages that handling sends to the window come later
    // in the log.
    if (Interesting(m)) Log().push_back(Logged{w, m, wp, lp});
    return DefWindowProcA(w, m, wp, lp);
}

inline std::vector<std::pair<HWND, UINT>> Pairs() {
    std::vector<std::pair<HWND, UINT>> out;
    for (const Logged& l : Log()) out.push_back({l.window, l.message});
    return out;
}

inline std::vector<UINT> Messages(HWND only = nullptr) {
    std::vector<UINT> out;
    for (const Logged& l : Log())
        if (!only || l.window == only) out.push_back(l.message);
    return out;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        // The headless display must be in place before windows are made. The log is cleared last,
        // so a test starts with an empty one.
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = LoggingProc;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = "TestWindow";
        ASSERT_NE(RegisterClassA(&wc), 0);
        Log().clear();
    }
    void TearDown() override {
        // Reset comes before clearing, so that anything logged during it is dropped too.
        platform::ResetWindowManager();
        Log().clear();
    }
    HWND Top(DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, const char* title = "Test") {
        return CreateWindowExA(0, "TestWindow", title, style, 10, 20, 300, 200, nullptr, nullptr, nullptr, nullptr);
    }
    HWND Child(HWND parent, int id, int x = 0, int y = 0, int w = 50, int h = 30, DWORD style = WS_CHILD | WS_VISIBLE) {
        // For a child window the menu argument carries the child id.
        return CreateWindowExA(0, "TestWindow", "", style, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    }
    // Sends a display event into the queue and runs the queue.
    void Inject(platform::display::Event e, HWND top) {
        // The event's window field is overwritten with the display id of top, which must be a
        // top-level window. The queue has been run by the time this returns, so tests can check
        // results at once.
        e.window = platform::DisplayWindowId(top);
        platform::display::InjectEvent(e);
        platform::PumpPendingMessages();
    }
};
