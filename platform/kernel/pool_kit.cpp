// Pool lifetime: the registry of live pools, creating, shrinking and freeing.
#include "pool_record.h"

#include <atomic>
#include <cstdlib>
#include <new>

using platform::detail::PoolBlockHeader;

namespace {

// Live pools. Lock order: registry, then a pool.
struct PoolRegistry {
    std::mutex mutex;
    std::unordered_set<MEM_POOL> pools;
};

PoolRegistry& Registry()
{
    static PoolRegistry* registry = new PoolRegistry;  // outlives static destructors
    return *registry;
}

// Atomic because it is read and exchanged without the registry lock.
std::atomic<MEM_POOL> g_defaultPool{nullptr};

// Turns an allocation failure into null, so no exception leaves through the C entry points.
MEM_POOL Register(MemPoolRecord* pool)
{
    PoolRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    try {
        registry.pools.insert(pool);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return pool;
}

// General blocks are separate allocations and are freed singly; fixed-size ones lie inside chunks
// and go with them. The set holds bare pointers, so clearing it afterwards does not touch the
// freed headers.
void FreeBlocks(MemPoolRecord& pool)
{
    if (pool.fixedSize == 0) {
        for (PoolBlockHeader* header : pool.live) {
            header->magic = platform::detail::kPoolBlockDead;
            std::free(header);
        }
    }
    platform::detail::ReleaseAllChunks(pool);
    pool.live.clear();
    pool.liveBytes = 0;
}

// A fixed-size pool counts whole chunks, used or not. A general pool counts the bytes asked for
// plus one header per block: with 32-byte headers, three blocks totalling 100 bytes give 196.
size_t HeldBytes(const MemPoolRecord& pool)
{
    if (pool.fixedSize != 0)
        return pool.chunks.size() * pool.chunkBlocks * pool.stride;
    return pool.liveBytes + pool.live.size() * sizeof(PoolBlockHeader);
}

}  // namespace

namespace platform::detail {

// The pointer is looked up before it is dereferenced, so a stale one is only compared. The
// registry stays locked until the pool's mutex is held; otherwise MemPoolFree could delete the
// pool in between.
std::unique_lock<std::mutex> LockPool(MEM_POOL pool)
{
    PoolRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    if (!pool || !registry.pools.contains(pool))
        return {};
    return std::unique_lock(pool->mutex);
}

}  // namespace platform::detail

extern "C" MEM_POOL MemPoolInit(unsigned flags)
{
    auto pool = new (std::nothrow) MemPoolRecord;
    if (!pool)
        return nullptr;
    pool->flags = flags;
    if (!Register(pool)) {
        delete pool;
        return nullptr;
    }
    return pool;
}

extern "C" MEM_POOL MemPoolInitFS(size_t blockSize, size_t blockCount, unsigned flags)
{
    auto pool = new (std::nothrow) MemPoolRecord;
    if (!pool)
        return nullptr;
    pool->flags = flags;
    // Registration comes last, so other threads can find the pool only once its first chunk is
    // ready. The cleanup serves both failures, since releasing no chunks does nothing.
    if (!platform::detail::SetUpFixedPool(*pool, blockSize, blockCount) || !Register(pool)) {
        platform::detail::ReleaseAllChunks(*pool);
        delete pool;
        return nullptr;
    }
    return pool;
}

extern "C" BOOL MemPoolFree(MEM_POOL pool)
{
    PoolRegistry& registry = Registry();
    {
        std::lock_guard lock(registry.mutex);
        if (!pool || registry.pools.erase(pool) == 0)
            return FALSE;
        // Wait for any call still working inside the pool; no new one can
        // find it now.
        std::lock_guard poolLock(pool->mutex);
    }
    // A copy is needed because a failed exchange overwrites it with the current default, while
    // pool is still used below. The default is cleared only if it is this pool.
    MEM_POOL expected = pool;
    g_defaultPool.compare_exchange_strong(expected, nullptr);
    FreeBlocks(*pool);
    delete pool;
    return TRUE;
}

extern "C" size_t MemPoolShrink(MEM_POOL pool)
{
    auto lock = platform::detail::LockPool(pool);
    if (!lock)
        return MEM_ERROR_RET;
    if (pool->fixedSize != 0)
        platform::detail::ReleaseEmptyChunks(*pool);
    else
        pool->live.rehash(0);  // blocks go back to malloc when freed; only the index shrinks
    // Returns what the pool still holds after shrinking, not the amount released.
    return HeldBytes(*pool);
}

// Counts the bytes callers asked for, without headers, rounding or free blocks, so it can be far
// below what MemPoolShrink reports.
extern "C" size_t MemPoolSize(MEM_POOL pool)
{
    auto lock = platform::detail::LockPool(pool);
    return lock ? pool->liveBytes : MEM_ERROR_RET;
}

extern "C" size_t MemPoolCount(MEM_POOL pool)
{
    auto lock = platform::detail::LockPool(pool);
    return lock ? pool->live.size() : MEM_ERROR_RET;
}

extern "C" MEM_POOL MemDefaultPool(void) { return g_defaultPool.load(); }

// Swaps in one atomic step and returns the previous default, which lets a caller restore it later.
extern "C" MEM_POOL MemSetDefaultPool(MEM_POOL pool) { return g_defaultPool.exchange(pool); }
