// Reading and writing index blocks, and the search path array.
#include <cstdlib>
#include <vector>

#include "index/block_cache.h"
#include "index/index_internal.h"
#include "platform/overlapped_at.h"
#include "platform/win_files.h"

namespace qengine {
namespace {

int ReadBlock(IndexState* s, int32_t block, uint8_t* buffer, uint32_t length) {
    if (block == -1) return kIndexNoPosition;
    if (!ReadBytesAt(s, BlockOffset(s, block), buffer, length)) return kIndexIoFailed;
    // Node and leaf reads both set this, so it names the current leaf only while a leaf was the
    // last block read. Stepping rereads the leaf by this number.
    s->lastBlock = block;
    return 0;
}

int WriteBlock(IndexState* s, const void* buffer, int32_t block, uint32_t length) {
    if (block == -1) return kIndexNoPosition;
    return WriteBytesAt(s, BlockOffset(s, block), buffer, length) ? 0 : kIndexIoFailed;
}

constexpr uint32_t kPathGrowth = 5;

}  // namespace

bool ReadBytesAt(IndexState* s, uint64_t offset, void* buffer, uint32_t length) {
    HANDLE file = s->file->file;
    if (CachedRead(file, offset, buffer, length)) return true;
    OVERLAPPED o = platform::OverlappedAt(offset);
    DWORD done = 0;
    // A short read counts as a failure and is not cached, so the cache gets only complete blocks.
    if (!ReadFile(file, buffer, length, &done, &o) || done != length) return false;
    CacheRead(file, offset, buffer, length);
    return true;
}

bool WriteBytesAt(IndexState* s, uint64_t offset, const void* buffer, uint32_t length) {
    OVERLAPPED o = platform::OverlappedAt(offset);
    DWORD done = 0;
    const bool written = WriteFile(s->file->file, buffer, length, &done, &o) && done == length;
    // The cache is told of failures too, since a partial write may have changed the file under its
    // kept bytes.
    CacheWrite(s->file->file, offset, buffer, length, written);
    return written;
}

bool WriteWordAt(IndexState* s, uint64_t offset, uint32_t value) {
    uint8_t bytes[4];
    Put32(bytes, value);
    return WriteBytesAt(s, offset, bytes, 4);
}

int ReservePath(IndexState* s) {
    // The capacity alone is not enough: the array may not have been allocated yet.
    if (s->pathDepth < *s->pathCapacity && *s->searchPath) return 0;
    const uint32_t capacity = s->pathDepth + kPathGrowth;
    // The array and its capacity are reached through pointers and change together. If realloc
    // fails, the old array is still valid and both stay unchanged.
    void* grown = std::realloc(*s->searchPath, capacity * sizeof(uint32_t));
    if (!grown) return -1000;
    *s->searchPath = static_cast<uint32_t*>(grown);
    *s->pathCapacity = capacity;
    return 0;
}

uint32_t PathBlock(const IndexState* s, uint32_t depth) {
    if (depth >= s->pathDepth) return kIndexNoBlock;
    // The path is stored root first, while depth counts up from the leaf. With 3 entries, depth 0
    // is index 2 and depth 2 is the root at index 0.
    return (*s->searchPath)[s->pathDepth - 1 - depth];
}

void SetPathBlock(IndexState* s, uint32_t depth, uint32_t block) {
    if (depth < s->pathDepth) (*s->searchPath)[s->pathDepth - 1 - depth] = block;
}

int PushPathFront(IndexState* s, uint32_t block) {
    const int r = ReservePath(s);
    if (r != 0) return r;
    uint32_t* path = *s->searchPath;
    // Moves entries from the end down, so each is copied before its slot is overwritten. Depths
    // counted from the leaf keep their meaning.
    for (uint32_t i = s->pathDepth; i > 0; --i) path[i] = path[i - 1];
    path[0] = block;
    ++s->pathDepth;
    return 0;
}

int WriteLeafImage(IndexState* s, const LeafImage& leaf, uint32_t block) {
    std::vector<uint8_t> bytes(s->file->leafSize);
    // Encoding goes to a temporary block, so the state's leaf buffer keeps its previous bytes.
    EncodeLeaf(leaf, s->file->leafSize, s->dataLength, bytes.data());
    return diwriteLeaf(s, bytes.data(), static_cast<int32_t>(block));
}

int ReadLeafImage(IndexState* s, uint32_t block, LeafImage& leaf) {
    // The read goes through the state's leaf buffer and so replaces the leaf held there.
    const int r = direadLeaf(s, static_cast<int32_t>(block));
    if (r != 0) return r;
    leaf = DecodeLeaf(Leaf(s));
    return 0;
}

}  // namespace qengine

using namespace qengine;

VLMR_EXPORT int direadNode(IndexState* state, int32_t block) {
    if (!state) return kIndexNoState;
    // With one buffer for both uses, a node read destroys the held leaf. This is noted before the
    // read because even a failed one may overwrite part of it.
    if (state->nodeBuffer == state->leafBuffer) NoteLeafRead(state, -1, 0);
    return ReadBlock(state, block, state->nodeBuffer, state->file->nodeSize);
}

VLMR_EXPORT int direadLeaf(IndexState* state, int32_t block) {
    if (!state) return kIndexNoState;
    // Taken before the read, so that a change made during it leaves the note out of date and
    // forces a new read later.
    const uint64_t generation = IndexGeneration();
    const int r = ReadBlock(state, block, state->leafBuffer, state->file->leafSize);
    NoteLeafRead(state, r == 0 ? block : -1, generation);
    return r;
}

VLMR_EXPORT int diwriteNode(IndexState* state, const void* buffer, int32_t block) {
    if (!state) return kIndexNoState;
    return WriteBlock(state, buffer, block, state->file->nodeSize);
}

VLMR_EXPORT int diwriteLeaf(IndexState* state, const void* buffer, int32_t block) {
    if (!state) return kIndexNoState;
    return WriteBlock(state, buffer, block, state->file->leafSize);
}

VLMR_EXPORT int dcmpIdxVal(IndexState* state, const void* a, const void* b) {
    if (!state) return kIndexNoState;
    return Compare(state, a, b);
}
