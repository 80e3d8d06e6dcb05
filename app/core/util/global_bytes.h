// Bytes in and out of moveable global blocks, the form clipboard data and
// kept dialog settings take.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/win_memory.h"

namespace app {

// A new moveable block holding the bytes; null for none or out of memory.
inline HGLOBAL GlobalBlockOf(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    void* p = block ? GlobalLock(block) : nullptr;
    if (!p) {
        if (block) GlobalFree(block);
        return nullptr;
    }
    std::memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

// The bytes of a global block; empty for none.
inline std::vector<uint8_t> GlobalBlockBytes(HGLOBAL block) {
    std::vector<uint8_t> bytes;
    if (!block) return bytes;
    const SIZE_T size = GlobalSize(block);
    if (const void* p = GlobalLock(block)) {
        bytes.assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + size);
        GlobalUnlock(block);
    }
    return bytes;
}

}  // namespace app
