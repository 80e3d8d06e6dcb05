// Blocks of the memory-pool kit: allocation, resizing, freeing and owner
// lookup through the header in front of each block.
#include "pool_record.h"

#include <cstdlib>
#include <cstring>
#include <new>

using platform::detail::DataOf;
using platform::detail::HeaderOf;
using platform::detail::kPoolBlockLive;
using platform::detail::LockedBlock;
using platform::detail::PoolBlockHeader;

namespace {

// Refused before malloc sees it: a size this large is a wrapped computation.
constexpr size_t kMaxBlockBytes = size_t{1} << 36;

// Reads the header in front of a pointer that may not be a block of ours; the
// pool's own set of live blocks confirms the answer before anything is used.
__attribute__((no_sanitize("address"))) MEM_POOL PeekOwner(void* block)
{
    auto header = static_cast<const volatile PoolBlockHeader*>(HeaderOf(block));
    if (header->magic != kPoolBlockLive)
        return nullptr;
    return header->pool;
}

bool Track(MemPoolRecord& pool, PoolBlockHeader* header)
{
    try {
        pool.live.insert(header);
    } catch (const std::bad_alloc&) {
        return false;
    }
    pool.liveBytes += header->size;
    return true;
}

void Untrack(MemPoolRecord& pool, PoolBlockHeader* header)
{
    pool.live.erase(header);
    pool.liveBytes -= header->size;
}

PoolBlockHeader* NewGeneralBlock(MemPoolRecord& pool, size_t size, bool zero)
{
    if (size > kMaxBlockBytes)
        return nullptr;
    size_t total = sizeof(PoolBlockHeader) + size;
    void* raw = zero ? std::calloc(1, total) : std::malloc(total);
    if (!raw)
        return nullptr;
    return new (raw) PoolBlockHeader{&pool, nullptr, size, kPoolBlockLive, 0};
}

PoolBlockHeader* NewBlock(MemPoolRecord& pool, size_t size, bool zero)
{
    if (pool.fixedSize == 0)
        return NewGeneralBlock(pool, size, zero);
    if (size > pool.fixedSize)
        return nullptr;
    PoolBlockHeader* header = platform::detail::TakeFixedBlock(pool);
    if (!header)
        return nullptr;
    header->size = size;
    if (zero)
        std::memset(DataOf(header), 0, size);
    return header;
}

void DropBlock(MemPoolRecord& pool, PoolBlockHeader* header)
{
    if (pool.fixedSize != 0) {
        platform::detail::ReturnFixedBlock(pool, header);
    } else {
        header->magic = platform::detail::kPoolBlockDead;
        std::free(header);
    }
}

// Grows or shrinks a block; its header stays at the front of the new memory.
PoolBlockHeader* ResizeBlock(MemPoolRecord& pool, PoolBlockHeader* header, size_t size)
{
    if (pool.fixedSize != 0)
        return size <= pool.fixedSize ? header : nullptr;
    if (size > kMaxBlockBytes)
        return nullptr;
    return static_cast<PoolBlockHeader*>(std::realloc(header, sizeof(PoolBlockHeader) + size));
}

}  // namespace

namespace platform::detail {

bool LockBlock(void* block, LockedBlock& out)
{
    if (!block || reinterpret_cast<uintptr_t>(block) % alignof(PoolBlockHeader) != 0)
        return false;
    MEM_POOL pool = PeekOwner(block);
    auto lock = LockPool(pool);
    if (!lock || !pool->live.contains(HeaderOf(block)))
        return false;
    out = LockedBlock{std::move(lock), pool, HeaderOf(block)};
    return true;
}

}  // namespace platform::detail

namespace {

void* AllocLocked(MemPoolRecord& pool, size_t size, unsigned flags)
{
    PoolBlockHeader* header = NewBlock(pool, size, flags & MEM_ZEROINIT);
    if (!header)
        return nullptr;
    if (!Track(pool, header)) {
        DropBlock(pool, header);
        return nullptr;
    }
    return DataOf(header);
}

}  // namespace

extern "C" void* MemAllocPtr(MEM_POOL pool, size_t size, unsigned flags)
{
    auto lock = platform::detail::LockPool(pool);
    return lock ? AllocLocked(*pool, size, flags) : nullptr;
}

extern "C" void* MemAllocFS(MEM_POOL pool)
{
    auto lock = platform::detail::LockPool(pool);
    if (!lock || pool->fixedSize == 0)
        return nullptr;
    return AllocLocked(*pool, pool->fixedSize, 0);
}

extern "C" void* MemReAllocPtr(void* block, size_t size, unsigned flags)
{
    LockedBlock locked;
    if (!platform::detail::LockBlock(block, locked))
        return nullptr;
    MemPoolRecord& pool = *locked.pool;
    PoolBlockHeader* header = locked.header;
    size_t oldSize = header->size;
    // The set's node is taken out and put back, so a failure here cannot
    // come from the set itself and the old block stays as it was.
    auto node = pool.live.extract(header);
    PoolBlockHeader* resized = ResizeBlock(pool, header, size);
    node.value() = resized ? resized : header;
    pool.live.insert(std::move(node));
    if (!resized)
        return nullptr;
    resized->size = size;
    pool.liveBytes = pool.liveBytes - oldSize + size;
    if ((flags & MEM_ZEROINIT) && size > oldSize)
        std::memset(static_cast<std::byte*>(DataOf(resized)) + oldSize, 0, size - oldSize);
    return DataOf(resized);
}

extern "C" BOOL MemFreePtr(void* block)
{
    LockedBlock locked;
    if (!platform::detail::LockBlock(block, locked))
        return FALSE;
    Untrack(*locked.pool, locked.header);
    DropBlock(*locked.pool, locked.header);
    return TRUE;
}

extern "C" size_t MemSizePtr(void* block)
{
    LockedBlock locked;
    if (!platform::detail::LockBlock(block, locked))
        return MEM_ERROR_RET;
    return locked.header->size;
}

extern "C" MEM_POOL MemPoolOfPtr(void* block)
{
    LockedBlock locked;
    if (!platform::detail::LockBlock(block, locked))
        return nullptr;
    return locked.pool;
}
