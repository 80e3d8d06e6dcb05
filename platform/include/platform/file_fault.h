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

namespace detail {
// How many of `wanted` bytes may be written; takes them from the limit.
uint64_t WriteAllowance(uint64_t wanted);
}  // namespace detail

}  // namespace platform
