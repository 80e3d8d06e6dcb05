// Internal: helpers shared by the file functions.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/win_error.h"
#include "platform/win_types.h"

namespace platform::detail {

// Sets the Win32 error and answers FALSE, as a failed file call does.
inline BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

// Sets the Win32 error for a failed file-system call on `hostPath`: a missing
// folder on the way gives ERROR_PATH_NOT_FOUND, a missing last component
// ERROR_FILE_NOT_FOUND; everything else as the general errno mapping.
void SetFileError(int err, const std::string& hostPath);

// HostPath with a null-name check; false with the error set.
bool ToHostPath(const char* systemPath, std::string& hostPath);

// Copies a 1252 text into a caller's buffer the Win32 way: the length without
// the terminator when it fits, else the size needed including it.
DWORD CopyToBuffer(const std::string& text, DWORD bufferLength, char* buffer);

FILETIME ToFileTime(const struct timespec& ts);
struct timespec FromFileTime(const FILETIME& ft);

// Win32 attributes of a stat result (directory, read-only, hidden for dot names).
DWORD AttributesOf(const struct stat& st, const std::string& name);

}  // namespace platform::detail
