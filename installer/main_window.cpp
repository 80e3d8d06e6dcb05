/*
 * Runs the whole installer from the messages of one minimised window. Creation reads the
 * destination path and posts the wizard command; that command runs the wizard and then posts
 * WM_DESTROY, whose handler ends the message loop. SetResources must have been called first,
 * because the class and the window take their instance from Resources.
 */
#include "main_window.h"

#include "INSTALL_ids.h"
#include "install_state.h"
#include "platform/win_gdi.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "wizard.h"

namespace install {
namespace {

// Once the window has been placed, nothing moves, sizes, orders, shows or
// hides it again.
constexpr UINT kLockedPosition = SWP_NOSIZE | SWP_NOMOVE | SWP_NOREDRAW | SWP_NOOWNERZORDER;
// Set by the first WM_WINDOWPOSCHANGING, which passes unchanged; later ones have their flags
// replaced.
bool positionLocked = false;

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        ReadDestinationPath();
        // Posted rather than run here, so CreateWindowExA can return and the message loop start
        // before the wizard takes over.
        PostMessageA(window, WM_COMMAND, kRunWizardCommand, 0);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) != kRunWizardCommand)
            break;
        RunWizard(window);
        PostMessageA(window, WM_DESTROY, 0, 0);
        return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_WINDOWPOSCHANGING:
        // The flags are assigned, not added to, so a request to show or hide the window is dropped
        // as well.
        if (positionLocked)
            reinterpret_cast<WINDOWPOS*>(lParam)->flags = kLockedPosition;
        positionLocked = true;
        return 0;
    default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

bool RegisterMainClass()
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = MainProc;
    wc.hInstance = Resources();
    wc.hIcon = LoadIconA(Resources(), MAKEINTRESOURCE(IDI_INSTALL));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kMainClass;
    return RegisterClassA(&wc) != 0;
}

HWND CreateMainWindow()
{
    // A new window needs its own first placement, even when an earlier one in this process left
    // the lock set.
    positionLocked = false;
    // The class's name in another case: class names match without regard to it.
    HWND window = CreateWindowExA(0, "QuarnPlumerwClass", "Quarn Install", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, Resources(), nullptr);
    if (window)
        ShowWindow(window, SW_SHOWMINIMIZED);
    return window;
}

int RunInstaller()
{
    if (!RegisterMainClass())
        return 0;
    if (!CreateMainWindow())
        return 0;
    MSG msg;
    // GetMessageA gives 0 for WM_QUIT and -1 for an error; testing for more than 0 ends the loop
    // on both.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // For WM_QUIT this is the value given to PostQuitMessage, here 0.
    return static_cast<int>(msg.wParam);
}

}  // namespace install
