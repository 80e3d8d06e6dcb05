/*
 * Asks the launcher's window to close, lets pending messages run and looks again, pausing between
 * tries until the window is gone or the tries are used up.
 */
#include "launcher.h"

#include "platform/win_system.h"
#include "platform/win_user.h"

namespace install {
namespace {

int maxTries = 100;
int pauseMs = 50;

}  // namespace

void CloseLauncher()
{
    for (int tries = 0; tries < maxTries; ++tries) {
        HWND launcher = FindWindowA(kLauncherClass, nullptr);
        if (!launcher)
            return;
        SendMessageA(launcher, WM_CLOSE, 0, 0);
        platform::PumpPendingMessages();  // a launcher may close by a posted message
        // Looking again before the pause lets a launcher that closed at once cost no waiting.
        if (!FindWindowA(kLauncherClass, nullptr))
            return;
        Sleep(static_cast<DWORD>(pauseMs));
    }
}

void SetLauncherPatience(int tries, int pauseMilliseconds)
{
    maxTries = tries;
    pauseMs = pauseMilliseconds;
}

}  // namespace install
