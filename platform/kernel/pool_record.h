// Pool and block layout of the memory-pool kit (internal).
#pragma once

#include "platform/mempool.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace platform::detail {

struct PoolChunk;

// In front of every block: the owner is read from here.
struct alignas(16) PoolBlockHeader {
    MemPoolRecord* pool;
    PoolChunk* chunk;  // fixed-size pools only
    size_t size;       // bytes asked for
    uint32_t magic;
    uint32_t reserved;
};

constexpr uint32_t kPoolBlockLive = 0x504C4B31;
constexpr uint32_t kPoolBlockDead = 0x504C4B30;

inline void* DataOf(PoolBlockHeader* header) { return header + 1; }
inline PoolBlockHeader* HeaderOf(void* data) { return static_cast<PoolBlockHeader*>(data) - 1; }

// A run of fixed-size blocks made at once.
struct PoolChunk {
    std::byte* memory;
    size_t used;
};

}  // namespace platform::detail

struct MemPoolRecord {
    std::mutex mutex;
    unsigned flags = 0;
    size_t fixedSize = 0;    // 0: a general pool
    size_t stride = 0;       // fixed-size pools: header + rounded block size
    size_t chunkBlocks = 0;  // fixed-size pools: blocks per chunk
    std::unordered_set<platform::detail::PoolBlockHeader*> live;
    size_t liveBytes = 0;
    std::vector<platform::detail::PoolChunk*> chunks;
    platform::detail::PoolBlockHeader* freeList = nullptr;  // fixed-size pools
};

namespace platform::detail {

// The pool locked, when it is live; an empty lock otherwise.
std::unique_lock<std::mutex> LockPool(MEM_POOL pool);

// A live block with its pool locked.
struct LockedBlock {
    std::unique_lock<std::mutex> lock;
    MemPoolRecord* pool = nullptr;
    PoolBlockHeader* header = nullptr;
};
bool LockBlock(void* block, LockedBlock& out);

// Fixed-size pools; the caller holds the pool's lock.
bool SetUpFixedPool(MemPoolRecord& pool, size_t blockSize, size_t blockCount);
PoolBlockHeader* TakeFixedBlock(MemPoolRecord& pool);
void ReturnFixedBlock(MemPoolRecord& pool, PoolBlockHeader* header);
void ReleaseEmptyChunks(MemPoolRecord& pool);
void ReleaseAllChunks(MemPoolRecord& pool);

}  // namespace platform::detail
