// Memory pools: blocks are taken from a pool, any block tells which pool owns
// it, and a whole pool with every block in it is freed in one call. Every pool
// has its own lock, so pools may be shared between threads.
//
// A general pool serves blocks of any size; a fixed-size pool (MemPoolInitFS)
// serves blocks of one size from chunks it keeps, for many small objects of a
// kind.
#pragma once

#include "platform/win_types.h"

typedef struct MemPoolRecord* MEM_POOL;

// Pool flags: recorded, no behaviour depends on them (every pool is
// serialised; MEM_POOL_SERIALIZE is what the callers pass for that).
#define MEM_POOL_DEFAULT 0x0000u
#define MEM_POOL_SERIALIZE 0x8000u

// Block flags: MEM_ZEROINIT zero-fills a new block and the grown part of a
// reallocated one. Other bits are accepted and ignored.
#define MEM_ZEROINIT 0x0001u

// Size results for a bad pool or a pointer that is not a block of a pool.
#define MEM_ERROR_RET (static_cast<size_t>(-1))

extern "C" {
// NULL when out of memory.
PLATFORM_API MEM_POOL MemPoolInit(unsigned flags);
// Blocks of blockSize bytes; blockCount blocks are made at once and the pool
// grows by as many whenever it runs out.
PLATFORM_API MEM_POOL MemPoolInitFS(size_t blockSize, size_t blockCount, unsigned flags);
// Frees the pool and every block in it. FALSE for a pool that is not live.
PLATFORM_API BOOL MemPoolFree(MEM_POOL pool);
// Gives the pool's unused memory back; returns the bytes the pool still holds
// (blocks in use plus their bookkeeping), MEM_ERROR_RET for a bad pool.
PLATFORM_API size_t MemPoolShrink(MEM_POOL pool);
// Bytes asked for by the live blocks of the pool; MEM_ERROR_RET for a bad pool.
PLATFORM_API size_t MemPoolSize(MEM_POOL pool);
// Live blocks of the pool; MEM_ERROR_RET for a bad pool.
PLATFORM_API size_t MemPoolCount(MEM_POOL pool);

// NULL when out of memory or for a bad pool. A fixed-size pool serves sizes
// up to its block size.
PLATFORM_API void* MemAllocPtr(MEM_POOL pool, size_t size, unsigned flags);
// One block of a fixed-size pool (not zero-filled); NULL for a general pool.
PLATFORM_API void* MemAllocFS(MEM_POOL pool);
// Resizes within the block's own pool; the block may move. NULL (and the old
// block untouched) on failure or for a pointer that is not a live block.
PLATFORM_API void* MemReAllocPtr(void* block, size_t size, unsigned flags);
// FALSE for NULL or a pointer that is not a live block of a live pool.
PLATFORM_API BOOL MemFreePtr(void* block);
// The size asked for; MEM_ERROR_RET for a pointer that is not a live block.
PLATFORM_API size_t MemSizePtr(void* block);
// The pool that owns the block, NULL when it is not a live block of a pool.
// The pointer must be one the program got from an allocator (the check reads
// the bytes in front of it).
PLATFORM_API MEM_POOL MemPoolOfPtr(void* block);

// The process's default pool (NULL until someone sets one). Freeing the pool
// clears the setting. MemSetDefaultPool returns the previous default.
PLATFORM_API MEM_POOL MemDefaultPool(void);
PLATFORM_API MEM_POOL MemSetDefaultPool(MEM_POOL pool);
}
