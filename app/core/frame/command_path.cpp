/*
 * Gives commands a handler before any other is installed: the default path turns the exit command
 * into a close of the frame, and Commands() picks the installed path or that default.
 */
#include "command_path.h"

#include "platform/win_user.h"
#include "VLMRES_ids.h"

namespace app {

bool CommandPath::DispatchCommand(HWND frame, WPARAM wParam, LPARAM, LRESULT* result) {
    if (LOWORD(wParam) != CMD_FILE_EXIT) return false;
    // Posted, not sent, so the close starts after this command has returned.
    PostMessageA(frame, WM_CLOSE, 0, 0);
    *result = 0;
    return true;
}

namespace {
CommandPath* installed = nullptr;
CommandPath& Default() {
    static CommandPath path;
    return path;
}
}  // namespace

CommandPath& Commands() { return installed ? *installed : Default(); }
void InstallCommandPath(CommandPath* path) { installed = path; }

}  // namespace app
