// Fixed-size pools: chunks of equal blocks with a free list threaded through
// the unused blocks' data.
#include "pool_record.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace platform::detail {

namespace {

// A chunk this large comes from a wrapped size computation, not a real need.
constexpr size_t kMaxChunkBytes = size_t{1} << 36;

// The link occupies the first data bytes, so it is valid only while the block is free; the owner's
// data overwrites it afterwards.
PoolBlockHeader*& NextFree(PoolBlockHeader* header) { return *static_cast<PoolBlockHeader**>(DataOf(header)); }

PoolBlockHeader* BlockAt(const MemPoolRecord& pool, const PoolChunk& chunk, size_t i)
{
    return reinterpret_cast<PoolBlockHeader*>(chunk.memory + i * pool.stride);
}

// On success every block of the new chunk is on the free list, marked dead.
bool AddChunk(MemPoolRecord& pool)
{
    // Dividing the limit avoids the overflow that multiplying the two sizes could cause.
    if (pool.chunkBlocks > kMaxChunkBytes / pool.stride)
        return false;
    auto memory = static_cast<std::byte*>(std::aligned_alloc(alignof(PoolBlockHeader), pool.chunkBlocks * pool.stride));
    if (!memory)
        return false;
    auto chunk = new (std::nothrow) PoolChunk{memory, 0};
    if (!chunk) {
        std::free(memory);
        return false;
    }
    pool.chunks.push_back(chunk);
    // Pushing from last to first leaves the lowest address at the head, so blocks are handed out
    // in ascending order.
    for (size_t i = pool.chunkBlocks; i-- > 0;) {
        PoolBlockHeader* header = BlockAt(pool, *chunk, i);
        *header = PoolBlockHeader{&pool, chunk, 0, kPoolBlockDead, 0};
        NextFree(header) = pool.freeList;
        pool.freeList = header;
    }
    return true;
}

}  // namespace

bool SetUpFixedPool(MemPoolRecord& pool, size_t blockSize, size_t blockCount)
{
    constexpr size_t kAlign = alignof(PoolBlockHeader);
    size_t rounded = std::max(blockSize, sizeof(PoolBlockHeader*));
    // Tested before rounding, so the addition below cannot wrap.
    if (rounded > kMaxChunkBytes)
        return false;
    // With an alignment of 16, a block size of 20 becomes 32. This keeps each following header
    // aligned, while fixedSize retains the 20 as the limit for requests.
    rounded = (rounded + kAlign - 1) / kAlign * kAlign;
    pool.fixedSize = blockSize;
    pool.stride = sizeof(PoolBlockHeader) + rounded;
    pool.chunkBlocks = std::max<size_t>(blockCount, 1);
    return AddChunk(pool);
}

PoolBlockHeader* TakeFixedBlock(MemPoolRecord& pool)
{
    if (!pool.freeList && !AddChunk(pool))
        return nullptr;
    PoolBlockHeader* header = pool.freeList;
    // The link must be read before the block is handed out, as the caller may zero or fill those
    // bytes.
    pool.freeList = NextFree(header);
    ++header->chunk->used;
    header->magic = kPoolBlockLive;
    return header;
}

// Clears the size, so the caller must have taken the block out of the pool's accounts first. The
// block goes to the head of the list and is the next one reused.
void ReturnFixedBlock(MemPoolRecord& pool, PoolBlockHeader* header)
{
    header->magic = kPoolBlockDead;
    header->size = 0;
    --header->chunk->used;
    NextFree(header) = pool.freeList;
    pool.freeList = header;
}

// Free-list links may run through chunks about to be freed, so the list is built anew from the
// kept chunks, using each header's magic to tell free blocks from live ones.
void ReleaseEmptyChunks(MemPoolRecord& pool)
{
    auto isEmpty = [](const PoolChunk* chunk) { return chunk->used == 0; };
    if (std::none_of(pool.chunks.begin(), pool.chunks.end(), isEmpty))
        return;
    // Rebuild the free list from the chunks that stay.
    pool.freeList = nullptr;
    std::vector<PoolChunk*> kept;
    for (PoolChunk* chunk : pool.chunks) {
        if (isEmpty(chunk)) {
            std::free(chunk->memory);
            delete chunk;
            continue;
        }
        kept.push_back(chunk);
        for (size_t i = pool.chunkBlocks; i-- > 0;) {
            PoolBlockHeader* header = BlockAt(pool, *chunk, i);
            if (header->magic != kPoolBlockLive) {
                NextFree(header) = pool.freeList;
                pool.freeList = header;
            }
        }
    }
    pool.chunks = std::move(kept);
}

// Frees live blocks along with the free ones but leaves the pool's live set alone; the caller
// clears that.
void ReleaseAllChunks(MemPoolRecord& pool)
{
    for (PoolChunk* chunk : pool.chunks) {
        std::free(chunk->memory);
        delete chunk;
    }
    pool.chunks.clear();
    pool.freeList = nullptr;
}

}  // namespace platform::detail
