// Test support: a full disk on demand. Off by default.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace platform {

// From now on WriteFile writes `bytes` more bytes in all; the write that
// reaches the limit writes what fits and fails with ERROR_DISK_FULL, and so
// does every write after it, until the limit is switched off with a negative
// value (the default).
PLATFORM_API void SetWriteFaultAfter(int64_t bytes);

// Test support: one failing file operation. File operations (CreateFileA,
// WriteFile, DeleteFileA, MoveFileExA and MoveFileA) are counted from this
// call on; the one numbered `n` (from 0) fails once with ERROR_ACCESS_DENIED,
// the others go on as usual. A negative `n` only counts.
PLATFORM_API void SetFileOpFaultAt(int64_t n);
// Like SetFileOpFaultAt, but the operation numbered `n` and every one after
// it fail, as if the process had died there, until SetFileOpFaultAt is called.
PLATFORM_API void SetFileOpsFailFrom(int64_t n);
// File operations counted since the last SetFileOpFaultAt or SetFileOpsFailFrom.
PLATFORM_API int64_t FileOpsCounted();

namespace detail {
// How many of `wanted` bytes may be written; takes them from the limit.
uint64_t WriteAllowance(uint64_t wanted);
// Counts one file operation; true when it is the one that must fail.
bool FileOpFails();
}  // namespace detail

}  // namespace platform
