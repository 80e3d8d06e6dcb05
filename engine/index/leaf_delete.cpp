// Deleting the data part at the current position: groups and leaves go away
// when they empty, neighbours' continuation bits and parent entries follow.
#include <vector>

#include "index/index_internal.h"

namespace qengine {
namespace {

// Reads a neighbour leaf without disturbing the state's leaf buffer.
int ReadOther(IndexState* s, uint32_t block, LeafImage& leaf) {
    std::vector<uint8_t> bytes(s->file->leafSize);
    if (!ReadBytesAt(s, static_cast<uint64_t>(block) * s->file->nodeSize, bytes.data(), s->file->leafSize))
        return kIndexIoFailed;
    leaf = DecodeLeaf({bytes.data(), s->file->leafSize, s->dataLength});
    return 0;
}

int ClearFlag(IndexState* s, uint32_t block, uint16_t bit) {
    LeafImage leaf;
    int r = ReadOther(s, block, leaf);
    if (r != 0) return r;
    leaf.flags = static_cast<uint16_t>(leaf.flags & ~bit);
    return WriteLeafImage(s, leaf, block);
}

// Joins the released leaf's neighbours to each other. A neighbour keeps its continuation bit just
// when the released leaf carried the group onwards: with one group over leaves 3, 5 and 8,
// releasing 5 leaves 3 and 8 marked, while releasing 8 clears the mark in 5.
int Relink(IndexState* s, const LeafImage& released) {
    if (released.prev != kIndexNoBlock) {
        LeafImage prev;
        int r = ReadOther(s, released.prev, prev);
        if (r != 0) return r;
        prev.next = released.next;
        if (!(released.flags & kLeafContinuesNext)) prev.flags &= static_cast<uint16_t>(~kLeafContinuesNext);
        if ((r = WriteLeafImage(s, prev, released.prev)) != 0) return r;
    }
    if (released.next != kIndexNoBlock) {
        LeafImage next;
        int r = ReadOther(s, released.next, next);
        if (r != 0) return r;
        next.prev = released.prev;
        if (!(released.flags & kLeafContinuesPrev)) next.flags &= static_cast<uint16_t>(~kLeafContinuesPrev);
        if ((r = WriteLeafImage(s, next, released.next)) != 0) return r;
    }
    return 0;
}

// Such a leaf has no parent entry: the key belongs to the leaf where the group starts.
bool HoldsOnlyContinuation(const LeafImage& leaf) {
    return leaf.groups.size() == 1 && (leaf.flags & kLeafContinuesPrev);
}

void NoPosition(IndexState* s, uint32_t nextLeaf) {
    ClearPosition(s);
    s->lastBlock = static_cast<int32_t>(nextLeaf);
}

// The leaf's only data part goes: the leaf is released.
int ReleaseLeaf(IndexState* s, uint32_t block, const LeafImage& leaf) {
    int r = s->freeBlocks(s, block, 1, kIndexKindLeaf);
    if (r != 0) return r;
    if (!(leaf.flags & kLeafContinuesPrev)) {
        LeafImage next;
        bool nextTakesOver = false;
        if ((leaf.flags & kLeafContinuesNext) && leaf.next != kIndexNoBlock) {
            if ((r = ReadOther(s, leaf.next, next)) != 0) return r;
            // A next leaf holding nothing but the rest of this group had no entry, so it inherits
            // this leaf's under the same key. A next leaf with more groups has its own, and this
            // one is dropped.
            nextTakesOver = next.groups.size() == 1;
        }
        r = nextTakesOver ? ReplaceSeparator(s, leaf.groups[0].key, block, leaf.next, 0) : RemoveParentEntry(s, block, 0);
        // kIndexNoDepth reports that there is no parent at this depth, which is no failure here.
        if (r != 0 && r != kIndexNoDepth) return r;
    }
    if ((r = Relink(s, leaf)) != 0) return r;
    NoPosition(s, leaf.next);
    return 0;
}

// A group's last data part goes from a leaf with other groups.
int RemoveGroup(IndexState* s, uint32_t block, LeafImage leaf, uint32_t g) {
    const bool wasLast = g + 1 == leaf.groups.size();
    const bool continuedNext = wasLast && (leaf.flags & kLeafContinuesNext);
    const std::vector<uint8_t> removedKey = leaf.groups[g].key;
    leaf.groups.erase(leaf.groups.begin() + g);
    bool clearPrevNeighbour = false;
    if (wasLast && continuedNext) leaf.flags &= static_cast<uint16_t>(~kLeafContinuesNext);
    // The group that ran on from the previous leaf is gone from here, so both leaves drop the
    // mark; the neighbour's is cleared after this leaf is written.
    if (!wasLast && g == 0 && (leaf.flags & kLeafContinuesPrev)) {
        leaf.flags &= static_cast<uint16_t>(~kLeafContinuesPrev);
        clearPrevNeighbour = true;
    }
    int r = WriteLeafImage(s, leaf, block);
    if (r != 0) return r;
    if (clearPrevNeighbour && leaf.prev != kIndexNoBlock && (r = ClearFlag(s, leaf.prev, kLeafContinuesNext)) != 0)
        return r;
    if (!wasLast) {
        // What followed the removed group now has index g, so the position moves to its first data
        // part.
        r = direadLeaf(s, static_cast<int32_t>(block));
        s->currentGroup = static_cast<int32_t>(g);
        s->currentData = 0;
        return r;
    }
    // The leaf's largest key changed.
    LeafImage next;
    if (continuedNext) {
        if ((r = ReadOther(s, leaf.next, next)) != 0) return r;
        next.flags &= static_cast<uint16_t>(~kLeafContinuesPrev);
        if ((r = WriteLeafImage(s, next, leaf.next)) != 0) return r;
    }
    const bool nextAlone = continuedNext && next.groups.size() == 1;
    // Losing the last group can leave just a continuation, which keeps no entry: the entry passes
    // to a next leaf that has none, or goes.
    if (HoldsOnlyContinuation(leaf)) {
        r = nextAlone ? ReplaceSeparator(s, removedKey, block, leaf.next, 0) : RemoveParentEntry(s, block, 0);
    } else {
        // With groups A and B here and B running on alone in the next leaf, this entry changes
        // from B to A, and the next leaf then gets an entry B right after it.
        r = ReplaceSeparator(s, leaf.groups.back().key, block, block, 0);
        if (r == 0 && nextAlone) r = InsertNodeEntry(s, next.groups[0].key, leaf.next, 0, block, true);
    }
    if (r != 0 && r != kIndexNoDepth) return r;
    NoPosition(s, leaf.next);
    return 0;
}

}  // namespace
}  // namespace qengine

using namespace qengine;

// Deletes one data part and leaves the state on the part that followed it in this leaf, or with no
// position when none did.
VLMR_EXPORT int ddel_index(IndexState* state) {
    if (!state) return kIndexNoState;
    if (state->currentGroup < 0) return kIndexNoPosition;
    const uint32_t block = static_cast<uint32_t>(state->lastBlock);
    LeafImage leaf;
    int r = ReadLeafImage(state, block, leaf);
    if (r != 0) return r;
    const uint32_t g = static_cast<uint32_t>(state->currentGroup);
    if (g >= leaf.groups.size() || state->currentData >= leaf.groups[g].count) return kIndexNoPosition;
    LeafGroup& group = leaf.groups[g];
    const uint32_t D = state->dataLength;
    // Must precede the parent changes: when a node splits, the search path is steered to the half
    // holding this leaf.
    SetTrackedLeaf(block);

    if (group.count > 1 || state->pathDepth == 0) {
        group.data.erase(group.data.begin() + state->currentData * D, group.data.begin() + (state->currentData + 1) * D);
        --group.count;
        if ((r = WriteLeafImage(state, leaf, block)) != 0) return r;
        if ((r = direadLeaf(state, static_cast<int32_t>(block))) != 0) return r;
        // currentData now names the part that moved up: deleting part 1 of 3 stays at 1, deleting
        // part 2 goes on to the next group.
        if (state->currentData < group.count) return 0;
        if (g + 1 < leaf.groups.size()) {
            state->currentGroup = static_cast<int32_t>(g + 1);
            state->currentData = 0;
            return 0;
        }
        NoPosition(state, leaf.next);
        return 0;
    }
    if (leaf.groups.size() > 1) return RemoveGroup(state, block, std::move(leaf), g);
    return ReleaseLeaf(state, block, leaf);
}
