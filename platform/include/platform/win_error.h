// Per-thread last-error value and the mapping from errno to Win32 error numbers.
#pragma once

#include "platform/win_types.h"

extern "C" {
PLATFORM_API DWORD GetLastError(void);
PLATFORM_API void SetLastError(DWORD code);
}

namespace platform {
// Win32 error number for a POSIX errno value (ENOENT -> 2, EACCES -> 5, ...).
PLATFORM_API DWORD Win32ErrorFromErrno(int err);
// Sets the last error from errno and returns it.
PLATFORM_API DWORD SetLastErrorFromErrno(int err);
}  // namespace platform
