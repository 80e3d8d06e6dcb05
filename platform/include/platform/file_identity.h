// Which open of a file a handle is, for caches of file contents.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace platform {

// A number unique to this open of a file for the life of the process, when
// the handle was opened sharing neither reading nor writing, so that no other
// handle can change the file while it stays open; 0 for any other handle and
// for what is not a file handle. A cache keyed on it never serves one open's
// bytes to another open that happens to get the same handle value.
PLATFORM_API uint64_t ExclusiveOpenSerial(HANDLE file);

// True when two system paths name the same existing file or folder (the
// same device and file number), also when reached through different folder
// names or links; false when either does not exist.
PLATFORM_API bool SameFileIdentity(const char* pathA, const char* pathB);

}  // namespace platform
