#include "platform/mempool.h"
#include "platform/win_memory.h"

#include <cstring>

// Frees a block made by TestLibAllocCarrying knowing only its address.
extern "C" PLATFORM_API BOOL TestLibFreeCarrying(void* block)
{
    uint32_t id = 0;
    std::memcpy(&id, static_cast<BYTE*>(block) - 4, sizeof id);
    HGLOBAL mem = U32ToHandle(id);
    GlobalUnlock(mem);
    return GlobalFree(mem) == nullptr;
}

extern "C" PLATFORM_API BOOL TestLibFreeInPool(void* block) { return MemFreePtr(block); }
