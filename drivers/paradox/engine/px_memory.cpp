#include "px_memory.h"

#include "byte_order.h"
#include "platform/win_memory.h"

namespace lqpdx {

namespace {
// The handle word in front; the next four bytes keep the buffer 8-aligned.
constexpr size_t kFront = 8;
}

uint8_t* PxAlloc(size_t size) {
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size + kFront);
    if (mem == nullptr) return nullptr;
    auto* base = static_cast<uint8_t*>(GlobalLock(mem));
    if (base == nullptr) {
        GlobalFree(mem);
        return nullptr;
    }
    bytes::Put32(base, HandleToU32(mem));
    return base + kFront;
}

void PxFree(uint8_t* p) {
    if (p == nullptr) return;
    HGLOBAL mem = U32ToHandle(bytes::Get32(p - kFront));
    GlobalUnlock(mem);
    GlobalFree(mem);
}

}  // namespace lqpdx
