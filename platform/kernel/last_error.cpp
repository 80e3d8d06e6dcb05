/*
 * Keeps the Win32 last-error code and translates errno values into such codes.
 * SetLastErrorFromErrno joins the two: it maps the value, stores the code and returns it.
 */
#include "platform/win_error.h"

#include <cerrno>

namespace {
// One value per thread, starting at ERROR_SUCCESS, so a failure in one thread does not overwrite
// the code another is about to read.
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

extern "C" DWORD GetLastError(void) { return t_lastError; }

extern "C" void SetLastError(DWORD code) { t_lastError = code; }

namespace platform {

DWORD Win32ErrorFromErrno(int err)
{
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    // Kept apart from ENOENT so that callers can tell a bad folder from a missing file.
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EAGAIN: return ERROR_LOCK_VIOLATION;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ESTALE: return ERROR_NETWORK_ACCESS_DENIED;
    // An unlisted errno still yields an error code, not success.
    default: return ERROR_INVALID_FUNCTION;
    }
}

DWORD SetLastErrorFromErrno(int err)
{
    DWORD code = Win32ErrorFromErrno(err);
    SetLastError(code);
    return code;
}

}  // namespace platform
