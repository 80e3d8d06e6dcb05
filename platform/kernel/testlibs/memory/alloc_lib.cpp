#include "platform/mempool.h"
#include "platform/win_memory.h"

#include <cstring>

// A zero-filled moveable block, kept locked, whose first 4 bytes hold its own
// handle; the caller gets the address behind them.
extern "C" PLATFORM_API void* TestLibAllocCarrying(size_t size)
{
    HGLOBAL mem = GlobalAlloc(GHND, size + 4);
    auto bytes = static_cast<BYTE*>(GlobalLock(mem));
    if (!bytes) {
        GlobalFree(mem);
        return nullptr;
    }
    uint32_t id = HandleToU32(mem);
    std::memcpy(bytes, &id, sizeof id);
    return bytes + 4;
}

extern "C" PLATFORM_API void* TestLibAllocInPool(MEM_POOL pool, size_t size)
{
    return MemAllocPtr(pool, size, MEM_ZEROINIT);
}
