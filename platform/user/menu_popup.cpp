// Pop-up menu windows and TrackPopupMenu.
#include <algorithm>

#include "menu_internal.h"
#include "platform/win_error.h"

namespace platform::user {

// Creates the windows that show pop-up menus, handles their messages and offers TrackPopupMenu.
// That call checks its handles, leaves the loop to RunPopupMenu and then returns or posts the
// command chosen; while the loop runs, each window paints its level through PaintTrackedPopup.
HWND CreateMenuWindow(HWND owner, POINT at, SIZE size, const RECT* avoid) {
    const int border = 3;  // a raised 3D frame, as dialogs and buttons have
    int cx = size.cx + 2 * border, cy = size.cy + 2 * border;
    int screenCx = GetSystemMetrics(SM_CXSCREEN), screenCy = GetSystemMetrics(SM_CYSCREEN);
    // On a screen 800 wide, a cascade 160 wide at 700 would end at 860; with `avoid` starting at
    // 500 it moves to 340.
    if (avoid && at.x + cx > screenCx) at.x = avoid->left - cx;
    // The max keeps the upper bound from falling below 0, which std::clamp does not allow.
    at.x = std::clamp(static_cast<int>(at.x), 0, std::max(0, screenCx - cx));
    at.y = std::clamp(static_cast<int>(at.y), 0, std::max(0, screenCy - cy));
    return CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, MENU_POPUP_CLASS_NAME, "", WS_POPUP | WS_DLGFRAME, at.x, at.y,
                           cx, cy, owner, nullptr, nullptr, nullptr);
}

LRESULT CALLBACK MenuPopupProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        RECT r;
        GetClientRect(w, &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_MENU));
        PaintTrackedPopup(w, dc);
        EndPaint(w, &ps);
        return 0;
    }
    // A click on the menu must not take activation from the owner.
    if (message == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
    return DefWindowProcA(w, message, wParam, lParam);
}

}  // namespace platform::user

using namespace platform::user;

extern "C" PLATFORM_API BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    if (!FindMenu(menu) || !IsWindow(owner)) {
        SetLastError(!FindMenu(menu) ? ERROR_INVALID_MENU_HANDLE : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    PopupChoice choice = RunPopupMenu(owner, menu, POINT{x, y}, flags);
    if (!choice.ran) return FALSE;
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(choice.command);
    if (choice.command && !(flags & TPM_NONOTIFY)) {
        // Posted and not sent, so the command is handled after this call has returned.
        if (choice.systemTarget) PostMessageA(choice.systemTarget, WM_SYSCOMMAND, choice.command, 0);
        else PostMessageA(owner, WM_COMMAND, MAKEWPARAM(choice.command, 0), 0);
    }
    return TRUE;
}
