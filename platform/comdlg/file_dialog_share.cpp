// Sharing checks of the file dialogs: whether a chosen file is held open by
// another handle that shares it with no one.
#include "comdlg_internal.h"
#include "platform/win_error.h"
#include "platform/win_files.h"

namespace platform::comdlg {

bool HeldWithoutSharing(const std::string& path) {
    DWORD saved = GetLastError();
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool held = h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    SetLastError(saved);
    return held;
}

}  // namespace platform::comdlg
