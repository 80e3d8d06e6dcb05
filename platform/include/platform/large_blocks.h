// Big, short-lived work buffers (sort runs and the like) taken straight from
// the system in whole pages.
#pragma once

#include <cstddef>

#include "platform/win_types.h"

namespace platform {

// A block of at least `bytes` bytes, zero-filled, or null when the system
// has no memory for it. Blocks of 2 MB and more are placed and advised so
// that the system may back them with large pages: far fewer page faults
// when a block is filled for the first time.
PLATFORM_API void* AllocateLargeBlock(size_t bytes);

// Gives back a block of AllocateLargeBlock; `bytes` is the size asked for.
PLATFORM_API void FreeLargeBlock(void* block, size_t bytes);

}  // namespace platform
