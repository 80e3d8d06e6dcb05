// Byte-range locks kept as signals between programs that agree on them.
#pragma once

#include "platform/win_types.h"

namespace platform {

// From now on reads and writes through `file` no longer test whether another
// handle holds a lock on the bytes they touch (the test costs a system call
// each). LockFile's ranges stay exclusive among the handles that take them.
// For files whose programs all lock bytes only as agreed signals and read and
// write a range only while they hold the lock that guards it, or bytes no one
// locks. FALSE (ERROR_INVALID_HANDLE) for what is not a file handle.
PLATFORM_API BOOL KeepLocksAsSignals(HANDLE file);

}  // namespace platform
