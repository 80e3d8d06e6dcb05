// Blocks that carry their own handle: the 4 bytes in front of the address the
// caller gets hold the 32-bit memory handle, so any deliverable of the process
// can free or resize a block knowing only its address. The header in front is
// a full alignment unit, so the records built in these blocks (with pointers
// and doubles) are aligned as the compiler expects.
#include <cstring>

#include "platform/win_memory.h"
#include "vlmrexpr.h"

namespace {

constexpr size_t kPrefix = kFixedBlockHeaderSize;
constexpr size_t kHandleBytes = sizeof(uint32_t);

void* StoreHandle(void* raw, HGLOBAL handle) {
    uint32_t id = HandleToU32(handle);
    char* block = static_cast<char*>(raw) + kPrefix;
    std::memcpy(block - kHandleBytes, &id, kHandleBytes);
    return block;
}

HGLOBAL HandleOf(const void* block) {
    uint32_t id;
    std::memcpy(&id, static_cast<const char*>(block) - kHandleBytes, kHandleBytes);
    return U32ToHandle(id);
}

void* AllocateWithPrefix(UINT flags, uint32_t size, bool global) {
    SIZE_T bytes = static_cast<SIZE_T>(size) + kPrefix;
    HGLOBAL handle = global ? GlobalAlloc(flags, bytes) : LocalAlloc(flags, bytes);
    if (!handle) return nullptr;
    void* raw = global ? GlobalLock(handle) : LocalLock(handle);
    if (!raw) {
        global ? GlobalFree(handle) : LocalFree(handle);
        return nullptr;
    }
    return StoreHandle(raw, handle);
}

}  // namespace

VLMR_EXPORT void* dallocGFixed(uint32_t size) { return AllocateWithPrefix(GHND, size, true); }

VLMR_EXPORT void* dfreeGFixed(void* block) {
    if (!block) return nullptr;
    HGLOBAL handle = HandleOf(block);
    GlobalUnlock(handle);
    GlobalFree(handle);
    return nullptr;
}

VLMR_EXPORT int dreallocGFixed(void** block, uint32_t size) {
    if (!block) return kExprOutOfMemory;
    if (!*block) {  // nothing to grow yet: a fresh block serves
        if (size == 0) return kExprOk;
        *block = dallocGFixed(size);
        return *block ? kExprOk : kExprOutOfMemory;
    }
    HGLOBAL handle = HandleOf(*block);
    GlobalUnlock(handle);
    if (size == 0) {
        GlobalFree(handle);
        *block = nullptr;
        return kExprOk;
    }
    HGLOBAL resized = GlobalReAlloc(handle, static_cast<SIZE_T>(size) + kPrefix, GMEM_MOVEABLE | GMEM_ZEROINIT);
    void* raw = resized ? GlobalLock(resized) : nullptr;
    if (!raw) {
        *block = static_cast<char*>(GlobalLock(handle)) + kPrefix;
        return kExprOutOfMemory;
    }
    *block = StoreHandle(raw, resized);
    return kExprOk;
}

VLMR_EXPORT uint32_t dsizeGFixed(const void* block) {
    if (!block) return 0;
    const SIZE_T bytes = GlobalSize(HandleOf(block));
    return bytes > kPrefix ? static_cast<uint32_t>(bytes - kPrefix) : 0;
}

VLMR_EXPORT void* dallocFixed(uint32_t size) { return AllocateWithPrefix(LMEM_FIXED, size, false); }

VLMR_EXPORT void* dfreeFixed(void* block) {
    if (!block) return nullptr;
    LocalFree(HandleOf(block));
    return nullptr;
}

VLMR_EXPORT int dallocG(HGLOBAL* handle, void** pointer, uint32_t size) {
    *handle = GlobalAlloc(GHND, size);
    if (!*handle) return kExprOutOfMemory;
    *pointer = GlobalLock(*handle);
    if (!*pointer) {
        GlobalFree(*handle);
        return kExprOutOfMemory;
    }
    return kExprOk;
}

VLMR_EXPORT int dfreeG(HGLOBAL handle) {
    if (handle) {
        GlobalUnlock(handle);
        GlobalFree(handle);
    }
    return kExprOk;
}

VLMR_EXPORT int dalloc(HLOCAL* handle, void** pointer, uint32_t size) {
    *handle = LocalAlloc(LMEM_FIXED, size);
    if (!*handle) return kExprOutOfMemory;
    *pointer = LocalLock(*handle);
    if (!*pointer) {
        LocalFree(*handle);
        return kExprOutOfMemory;
    }
    return kExprOk;
}

VLMR_EXPORT int dfree(HLOCAL handle) {
    if (handle) {
        LocalUnlock(handle);
        LocalFree(handle);
    }
    return kExprOk;
}
