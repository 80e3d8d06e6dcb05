// The OVERLAPPED of a positioned read or write at a 64-bit file offset.
#pragma once

#include <cstdint>

#include "platform/win_files.h"

namespace platform {

inline OVERLAPPED OverlappedAt(uint64_t offset) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(offset);
    o.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return o;
}

}  // namespace platform
