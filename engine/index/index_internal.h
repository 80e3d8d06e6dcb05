// Helpers shared by the index operations.
#pragma once

#include <cstdint>

#include "index/index_layout.h"
#include "index/key_compare.h"
#include "qengine_index.h"

namespace qengine {

inline bool TextKeys(const IndexState* s) { return s->keyType == kIndexKeyText; }
inline LeafView Leaf(const IndexState* s) { return {s->leafBuffer, s->file->leafSize, s->dataLength}; }
inline NodeView Node(const IndexState* s) { return {s->nodeBuffer, s->file->nodeSize, s->keyLength, TextKeys(s)}; }
inline uint32_t KeyBytes(const IndexState* s, const void* key) {
    return StoredKeyLength(s->keyType, s->keyLength, key);
}
inline int Compare(const IndexState* s, const void* a, const void* b) {
    return CompareKeys(s->keyType, s->keyLength, s->keyList, a, b);
}
// Where a block starts in the file (blocks are counted in node sizes).
inline uint64_t BlockOffset(const IndexState* s, int32_t block) {
    return static_cast<uint64_t>(static_cast<uint32_t>(block)) * s->file->nodeSize;
}
inline void ClearPosition(IndexState* s) { s->currentGroup = -1; s->currentData = 0; }

// Writes 4 bytes at a byte offset of the file; false on failure.
bool WriteWordAt(IndexState* s, uint64_t offset, uint32_t value);
bool ReadBytesAt(IndexState* s, uint64_t offset, void* buffer, uint32_t length);
bool WriteBytesAt(IndexState* s, uint64_t offset, const void* buffer, uint32_t length);

// Makes room for one more path entry; -1000 when the array cannot grow.
int ReservePath(IndexState* s);
// The node block at a depth counted from the leaf's end (0 = parent of the
// leaf); kIndexNoBlock past the root.
uint32_t PathBlock(const IndexState* s, uint32_t depth);
void SetPathBlock(IndexState* s, uint32_t depth, uint32_t block);
int PushPathFront(IndexState* s, uint32_t block);

// Binary search of a sorted key sequence: the index taken and the order of
// the sought key against the key there (-1, 0, +1).
struct SearchHit {
    uint32_t index;
    int order;
};
template <typename KeyAt>
SearchHit BinarySearch(const IndexState* s, const void* key, uint32_t count, KeyAt keyAt) {
    uint32_t lo = 0, hi = count - 1;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        const int r = Compare(s, key, keyAt(mid));
        if (r == 0) return {mid, 0};
        if (r < 0) hi = mid;
        else lo = mid + 1;
    }
    const int r = Compare(s, key, keyAt(lo));
    if (r > 0 && lo + 1 < count) return {lo + 1, -1};
    return {lo, r < 0 ? -1 : (r > 0 ? 1 : 0)};
}

// Replaces the key of a child's entry at a depth, climbing while it is the
// node's last; removes a child's entry; inserts an entry before (or after)
// the entry of a reference child, splitting nodes and growing the root.
int ReplaceSeparator(IndexState* s, const std::vector<uint8_t>& key, uint32_t oldChild, uint32_t newChild,
                     uint32_t depth);
int RemoveParentEntry(IndexState* s, uint32_t child, uint32_t depth);
int InsertNodeEntry(IndexState* s, const std::vector<uint8_t>& key, uint32_t child, uint32_t depth,
                    uint32_t refChild, bool after);

// The current leaf, whose parent entry node splits keep on the search path.
void SetTrackedLeaf(uint32_t block);

int WriteLeafImage(IndexState* s, const LeafImage& leaf, uint32_t block);
int ReadLeafImage(IndexState* s, uint32_t block, LeafImage& leaf);

}  // namespace qengine
