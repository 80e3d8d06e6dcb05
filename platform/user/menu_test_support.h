// Driving a menu loop from a test: display input is queued, and scripted
// steps run one by one whenever the loop waits for input (WM_ENTERIDLE).
// When the steps run out the loop is ended, so a test cannot hang in it.
#pragma once

#include <deque>
#include <functional>

#include "platform/win_menus.h"
#include "user_test_support.h"

using MenuStep = std::function<void()>;

inline std::deque<MenuStep>& MenuScript() {
    static std::deque<MenuStep> steps;
    return steps;
}

// For window procedures: true when the message was the loop's idle call.
inline bool RunMenuScript(UINT message, WPARAM wParam) {
    if (message != WM_ENTERIDLE || wParam != MSGF_MENU) return false;
    while (!MenuScript().empty()) {
        MenuStep step = std::move(MenuScript().front());
        MenuScript().pop_front();
        step();
        MSG pending;
        if (PeekMessageA(&pending, nullptr, 0, 0, PM_NOREMOVE)) return true;
    }
    EndMenu();
    return true;
}

// Input as the display would give it, not yet delivered; `held`: a key
// given again to a window that just got the keyboard.
inline void QueueKey(int vk, bool down, HWND top = GetActiveWindow(), bool held = false) {
    platform::display::Event e;
    e.kind = down ? platform::display::Event::KeyDown : platform::display::Event::KeyUp;
    e.virtualKey = vk;
    e.held = held;
    e.window = platform::DisplayWindowId(top);
    platform::display::InjectEvent(e);
}

inline void QueuePress(int vk) {
    QueueKey(vk, true);
    QueueKey(vk, false);
}

// A mouse event at a screen point, to the top-level window under it.
inline void QueueMouse(platform::display::Event::Kind kind, POINT screen) {
    HWND under = WindowFromPoint(screen);
    HWND top = under ? GetAncestor(under, GA_ROOT) : GetActiveWindow();
    RECT r;
    GetWindowRect(top, &r);
    platform::display::Event e;
    e.kind = kind;
    e.window = platform::DisplayWindowId(top);
    e.x = screen.x - r.left;
    e.y = screen.y - r.top;
    e.button = 1;
    platform::display::InjectEvent(e);
}

inline POINT CenterOf(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

inline POINT MenuItemCenter(HWND window, HMENU menu, UINT item) {
    RECT r{};
    EXPECT_TRUE(GetMenuItemRect(window, menu, item, &r)) << item;
    return CenterOf(r);
}

inline void QueueClick(POINT screen) {
    QueueMouse(platform::display::Event::ButtonDown, screen);
    QueueMouse(platform::display::Event::ButtonUp, screen);
}
