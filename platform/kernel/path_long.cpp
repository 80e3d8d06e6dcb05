// GetLongPathNameA: the full path of an existing file.
#include <cstring>
#include <string>

#include "platform/win_error.h"
#include "platform/win_files.h"

PLATFORM_API DWORD GetLongPathNameA(LPCSTR shortPath, LPSTR longPath, DWORD size) {
    if (!shortPath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // GetFullPathNameA does not look at the disk, so existence has to be tested here.
    if (GetFileAttributesA(shortPath) == INVALID_FILE_ATTRIBUTES) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    char full[1024];
    const DWORD n = GetFullPathNameA(shortPath, sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full) return 0;
    // n leaves out the terminator, so size must exceed it; otherwise the answer is the size
    // needed, terminator included.
    if (!longPath || size <= n) return n + 1;
    std::memmove(longPath, full, n + 1);
    return n;
}
