// Inserting into leaves: the first entry of an empty index, entries at a
// found position, and leaf splits that keep the leaf chain and the parent
// entries in order.
#include <cstring>
#include <vector>

#include "index/index_internal.h"

namespace qengine {
namespace {

// An insert position with its own decoded leaf. Splits move it freely; the state learns of it in
// Settle.
struct Cursor {
    uint32_t block;
    LeafImage leaf;
    uint32_t group;
    uint32_t data;
};

uint32_t GroupBytes(const LeafGroup& g) { return static_cast<uint32_t>(g.key.size() + g.data.size()); }

// How a full leaf divides: whole groups to the left, possibly with the
// first data parts of the next group under a copy of its key.
struct SplitPlan {
    size_t leftGroups;     // whole groups that go left
    bool divided;
    uint32_t leftParts;    // data parts of the divided group that go left
};

// Aims at half the used bytes on each side. The walk stops at the group that crosses the middle,
// which goes left, goes right or is divided.
SplitPlan PlanSplit(const LeafImage& leaf, uint32_t dataLength) {
    const size_t g = leaf.groups.size();
    const uint32_t used = LeafUsedBytes(leaf);
    uint32_t total = 0, before = 0;
    size_t i = 0;
    for (; i < g; ++i) {
        before = total;
        total += GroupBytes(leaf.groups[i]) + kLeafDirEntry;
        if (total >= used / 2) break;
    }
    if (i == g) i = g - 1;
    const LeafGroup& group = leaf.groups[i];
    const uint32_t h = static_cast<uint32_t>(group.key.size());
    SplitPlan plan{i + 1, false, 0};
    if (group.count > 1) {
        // The left share of that group, counting the key copy and directory entry a division adds.
        // If directory entries took 8 bytes, a lone group with a 10-byte key and 20 parts of 8
        // would use 178 bytes: l = (178 + 18) / 2 = 98, and (98 - 18) / 8 = 10 parts go left.
        const int64_t l = static_cast<int64_t>((used + h + kLeafDirEntry) / 2) - before;
        // Not even the key and one part would fit, so the group goes right whole. The next test
        // rules out taking every part, so a division leaves at least one on both sides.
        if (l < static_cast<int64_t>(h + dataLength + kLeafDirEntry)) {
            plan.leftGroups = i;
        } else if (l < static_cast<int64_t>(GroupBytes(group) + kLeafDirEntry)) {
            plan = {i, true, static_cast<uint32_t>((l - h - kLeafDirEntry) / dataLength)};
        }
    }
    // Whole groups only: each side keeps at least one.
    if (!plan.divided) {
        if (plan.leftGroups < 1) plan.leftGroups = 1;
        if (plan.leftGroups > g - 1) plan.leftGroups = g - 1;
    }
    return plan;
}

int RewriteNextLink(IndexState* s, uint32_t leafBlock, uint32_t next) {
    if (leafBlock == kIndexNoBlock) return 0;
    const uint64_t offset = static_cast<uint64_t>(leafBlock) * s->file->nodeSize + 8;
    return WriteWordAt(s, offset, next) ? 0 : kIndexFreeRunWrite;
}

// Splits the cursor's leaf; the cursor follows its position.
int SplitLeaf(IndexState* s, Cursor& c) {
    const LeafImage old = c.leaf;
    // A single data part cannot be divided; the error also ends the caller's loop.
    if (old.groups.size() < 2 && (old.groups.empty() || old.groups[0].count < 2)) return kIndexNoPosition;
    const uint32_t D = s->dataLength;
    const SplitPlan plan = PlanSplit(old, D);
    LeafImage left, right;
    left.groups.assign(old.groups.begin(), old.groups.begin() + static_cast<long>(plan.leftGroups));
    right.groups.assign(old.groups.begin() + static_cast<long>(plan.leftGroups), old.groups.end());
    if (plan.divided) {
        LeafGroup& rest = right.groups.front();
        LeafGroup head{rest.key, {rest.data.begin(), rest.data.begin() + plan.leftParts * D}, plan.leftParts};
        rest.data.erase(rest.data.begin(), rest.data.begin() + plan.leftParts * D);
        rest.count -= plan.leftParts;
        left.groups.push_back(std::move(head));
    }
    uint32_t leftBlock = kIndexNoBlock;
    int r = s->allocBlock(s, &leftBlock, kIndexKindLeaf);
    if (r != 0) return r;
    // The old marks go to the outer ends, and a divided group marks the new inner border on both
    // sides.
    left.flags = static_cast<uint16_t>((old.flags & kLeafContinuesPrev) | (plan.divided ? kLeafContinuesNext : 0));
    left.prev = old.prev;
    left.next = c.block;
    right.flags = static_cast<uint16_t>((old.flags & kLeafContinuesNext) | (plan.divided ? kLeafContinuesPrev : 0));
    right.prev = leftBlock;
    right.next = old.next;

    // Where the position goes.
    const uint32_t w = static_cast<uint32_t>(left.groups.size());
    Cursor next{leftBlock, left, c.group, c.data};
    // With two whole groups and 10 parts of the third on the left, w is 3: group 2, data 14
    // becomes group 0, data 4 on the right, and group 4 becomes group 2, as the divided group
    // counts on both sides.
    if (plan.divided && c.group == w - 1) {
        if (c.data >= plan.leftParts) next = {c.block, right, 0, c.data - plan.leftParts};
    } else if (c.group >= w) {
        next = {c.block, right, c.group - (plan.divided ? w - 1 : w), c.data};
    }
    // Set before the parents change, so a node split keeps the path on the leaf with the position.
    SetTrackedLeaf(next.block);

    if ((r = WriteLeafImage(s, left, leftBlock)) != 0) return r;
    if ((r = WriteLeafImage(s, right, c.block)) != 0) return r;
    if ((r = RewriteNextLink(s, left.prev, leftBlock)) != 0) return r;

    const bool oldWasContinuationOnly = old.groups.size() == 1 && (old.flags & kLeafContinuesPrev);
    const bool leftIsContinuationOnly = left.groups.size() == 1 && (left.flags & kLeafContinuesPrev);
    if (oldWasContinuationOnly) {
        // Neither part has an entry of its own.
    } else if (plan.divided && right.groups.size() == 1) {
        // The right leaf holds just the rest of the divided group, so the existing entry moves to
        // the left leaf, where that group starts.
        r = ReplaceSeparator(s, left.groups.back().key, c.block, leftBlock, 0);
    } else if (!leftIsContinuationOnly) {
        // The left leaf gets its own entry ahead of the old block's, which keeps the larger keys.
        r = InsertNodeEntry(s, left.groups.back().key, leftBlock, 0, c.block, false);
    }
    if (r != 0) return r;
    c = std::move(next);
    return 0;
}

bool LeafHasRoom(const IndexState* s, const LeafImage& leaf, uint32_t need) {
    return LeafUsedBytes(leaf) + kLeafHead + need <= s->file->leafSize;
}

void InsertGroup(LeafImage& leaf, uint32_t at, const uint8_t* key, uint32_t keyBytes, const uint8_t* data,
                 uint32_t D) {
    LeafGroup g{{key, key + keyBytes}, {data, data + D}, 1};
    leaf.groups.insert(leaf.groups.begin() + at, std::move(g));
}

// Makes the cursor the state's current position and leaf buffer.
int Settle(IndexState* s, const Cursor& c) {
    int r = WriteLeafImage(s, c.leaf, c.block);
    if (r != 0) return r;
    EncodeLeaf(c.leaf, s->file->leafSize, s->dataLength, s->leafBuffer);
    s->lastBlock = static_cast<int32_t>(c.block);
    s->currentGroup = static_cast<int32_t>(c.group);
    s->currentData = c.data;
    return 0;
}

}  // namespace
}  // namespace qengine

using namespace qengine;

VLMR_EXPORT int dadd_first(IndexState* state, const void* key, const void* dataPart) {
    if (!state) return kIndexNoState;
    uint32_t block = kIndexNoBlock;
    int r = state->allocBlock(state, &block, kIndexKindLeaf);
    if (r != 0) return r;
    const auto* k = static_cast<const uint8_t*>(key);
    const uint32_t keyBytes = KeyBytes(state, key);
    Cursor c{block, {}, 0, 0};
    InsertGroup(c.leaf, 0, k, keyBytes, static_cast<const uint8_t*>(dataPart), state->dataLength);
    // An empty path makes InsertNodeEntry build a root; the reference child is then not used.
    state->pathDepth = 0;
    SetTrackedLeaf(block);
    r = Settle(state, c);
    if (r == 0) r = InsertNodeEntry(state, {k, k + keyBytes}, block, 0, kIndexNoBlock, false);
    state->lastBlock = static_cast<int32_t>(block);
    if (r != 0) {
        state->freeBlocks(state, block, 1, kIndexKindLeaf);
        ClearPosition(state);
    }
    return r;
}

// Mode 0 adds a data part to the current group, mode 1 puts a new group before it, other modes put
// one after it. ownerLeafBlock matters just for a leaf without a parent entry: its first entry
// goes behind that leaf's.
VLMR_EXPORT int dadd_index(IndexState* state, const void* key, const void* dataPart, int mode,
                           int32_t ownerLeafBlock) {
    if (!state) return kIndexNoState;
    if (state->currentGroup < 0) return kIndexNoPosition;
    Cursor c{static_cast<uint32_t>(state->lastBlock), {}, static_cast<uint32_t>(state->currentGroup),
             state->currentData};
    int r = ReadLeafImage(state, c.block, c.leaf);
    if (r != 0) return r;
    const auto* k = static_cast<const uint8_t*>(key);
    const auto* d = static_cast<const uint8_t*>(dataPart);
    const uint32_t D = state->dataLength;
    const uint32_t keyBytes = KeyBytes(state, key);
    const uint32_t need = mode == 0 ? D : keyBytes + D + kLeafDirEntry;
    SetTrackedLeaf(c.block);
    // One split may not free enough, so it repeats with the leaf the cursor moved to.
    while (!LeafHasRoom(state, c.leaf, need))
        if ((r = SplitLeaf(state, c)) != 0) return r;

    if (mode == 0) {
        LeafGroup& g = c.leaf.groups[c.group];
        if (c.data > g.count) c.data = g.count;
        g.data.insert(g.data.begin() + c.data * D, d, d + D);
        ++g.count;
        return Settle(state, c);
    }
    const bool atLastGroup = c.group + 1 == c.leaf.groups.size();
    // Unless the new key becomes the leaf's largest, the parent entries stay as they are.
    if (mode == 1 || !atLastGroup) {
        if (mode != 1) ++c.group;
        InsertGroup(c.leaf, c.group, k, keyBytes, d, D);
        c.data = 0;
        return Settle(state, c);
    }
    // A new largest key of the leaf.
    const bool hadNoEntry = c.leaf.groups.size() == 1 && (c.leaf.flags & kLeafContinuesPrev);
    ++c.group;
    c.data = 0;
    InsertGroup(c.leaf, c.group, k, keyBytes, d, D);
    if ((r = Settle(state, c)) != 0) return r;
    const std::vector<uint8_t> newKey(k, k + keyBytes);
    r = hadNoEntry ? InsertNodeEntry(state, newKey, c.block, 0, static_cast<uint32_t>(ownerLeafBlock), true)
                   : ReplaceSeparator(state, newKey, c.block, c.block, 0);
    state->lastBlock = static_cast<int32_t>(c.block);  // node reads in between do not move the position
    return r;
}
