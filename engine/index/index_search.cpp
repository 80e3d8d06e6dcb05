// Searching and stepping: descent through the nodes, positions inside the
// leaf chain, and finding a (key, data part) entry.
#include <cstring>

#include "index/block_cache.h"
#include "index/index_internal.h"

namespace qengine {
namespace {

// Shared by all states of the process: a seek on any of them replaces it.
int32_t g_lastSeekLeaf = -1;

// Points into the leaf buffer, so the result lasts only until another block is read into it.
void* DataAt(IndexState* s) {
    return const_cast<uint8_t*>(Leaf(s).Data(static_cast<uint32_t>(s->currentGroup), s->currentData));
}

int Positioned(IndexState* s, uint32_t group, uint32_t data, void** out) {
    s->currentGroup = static_cast<int32_t>(group);
    s->currentData = data;
    if (out) *out = DataAt(s);
    return 0;
}

// The current leaf again, unless the buffer still holds it unchanged: another
// state may share the leaf buffer, or the file may have changed.
int RereadCurrentLeaf(IndexState* s) {
    if (s->currentGroup < 0) return kIndexNoPosition;
    if (LeafStillHeld(s)) return 0;
    // The group and data indexes carry over unchanged to the leaf read again.
    return direadLeaf(s, s->lastBlock);
}

// From group g of the current leaf on, the first group holding data parts,
// following next links; clears the position at the end of the chain.
int ForwardToData(IndexState* s, uint32_t g, void** out) {
    for (;;) {
        const LeafView v = Leaf(s);
        for (; g < v.Count(); ++g)
            if (v.PartCount(g) > 0) return Positioned(s, g, 0, out);
        if (v.Next() == kIndexNoBlock) break;
        // The view reads the leaf buffer itself, so the link is fetched before the read overwrites
        // it. The next round makes a fresh view.
        const int r = direadLeaf(s, static_cast<int32_t>(v.Next()));
        if (r != 0) { ClearPosition(s); return r; }
        g = 0;
    }
    ClearPosition(s);
    return kIndexNoPosition;
}

// Backward from group g (inclusive), g = -1 meaning the previous leaf's end.
int BackwardToData(IndexState* s, int64_t g, void** out) {
    // The index is signed and 64 bits wide, so it can go below zero and still hold any group
    // number.
    for (;;) {
        const LeafView v = Leaf(s);
        for (; g >= 0; --g) {
            const uint32_t n = v.PartCount(static_cast<uint32_t>(g));
            if (n > 0) return Positioned(s, static_cast<uint32_t>(g), n - 1, out);
        }
        if (v.Prev() == kIndexNoBlock) break;
        const int r = direadLeaf(s, static_cast<int32_t>(v.Prev()));
        if (r != 0) { ClearPosition(s); return r; }
        // A leaf without groups gives -1, which skips the scan and goes one leaf further back.
        g = static_cast<int64_t>(Leaf(s).Count()) - 1;
    }
    ClearPosition(s);
    return kIndexNoPosition;
}

// Descends from the root along the first (or last) entries to a leaf.
int DescendEdge(IndexState* s, bool last) {
    int32_t block = s->rootBlock;
    for (;;) {
        int r = direadNode(s, block);
        if (r != 0) return r;
        const NodeView v = Node(s);
        if (v.Count() == 0) return kIndexNoPosition;
        block = static_cast<int32_t>(v.Child(last ? v.Count() - 1 : 0));
        // Level 1 nodes point at leaves, so the child just taken is the leaf to read. The search
        // path is not recorded on this descent.
        if (v.Level() == 1) break;
    }
    return direadLeaf(s, block);
}

int CompareWithCurrent(IndexState* s, const void* key) {
    if (s->currentGroup < 0) return kIndexNoPosition;
    const int r = Compare(s, key, Leaf(s).Key(static_cast<uint32_t>(s->currentGroup)));
    // Uses the codes of Seek: 0 for an equal key, 1 when the current key is greater than the
    // sought one, 2 when it is lower.
    return r == 0 ? 0 : (r < 0 ? 1 : 2);
}

// After an exact dseek: walks the group's data parts, following its
// continuation leaves while their last part still compares lower. Leaves the
// data position on the first part that does not compare lower (the count
// when none) and reports whether that part is equal.
int FindDataPart(IndexState* s, const void* wanted, bool* equal) {
    for (;;) {
        const LeafView v = Leaf(s);
        const uint32_t g = static_cast<uint32_t>(s->currentGroup);
        const uint32_t n = v.PartCount(g);
        // Only a leaf's last group can run on into the next leaf.
        const bool continues = g + 1 == v.Count() && (v.Flags() & kLeafContinuesNext);
        // The parts are in ascending order, so a lower last part rules out the whole leaf. With
        // parts 10, 20, 30 and 35 wanted, the search moves to the next leaf.
        if (continues && (n == 0 || s->compareData(v.Data(g, n - 1), wanted) < 0)) {
            const int r = direadLeaf(s, static_cast<int32_t>(v.Next()));
            if (r != 0) return r;
            // The continuation of a group is group 0 of the next leaf.
            s->currentGroup = 0;
            continue;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const int c = s->compareData(v.Data(g, i), wanted);
            if (c >= 0) {
                s->currentData = i;
                *equal = c == 0;
                return 0;
            }
        }
        // One past the last part is a valid position here: dprev_index steps from it to the last
        // part, and dnext_index to the next group.
        s->currentData = n;
        *equal = false;
        return 0;
    }
}

}  // namespace

int32_t LastSeekLeaf() { return g_lastSeekLeaf; }

// Records the nodes passed, root first, as the search path and positions the state. Returns 0 on
// the key, 1 on the first greater key, 2 when the leaf's keys are all lower.
int Seek(IndexState* s, const void* key, int32_t* leafBlock) {
    ClearPosition(s);
    s->pathDepth = 0;
    int32_t block = s->rootBlock;
    for (bool aboveLeaves = true; aboveLeaves;) {
        int r = ReservePath(s);
        if (r != 0) return r;
        // Kept aside because descend replaces the block with the child, while the path needs the
        // node itself.
        const int32_t at = block;
        bool empty = false;
        // The child to take; a kept node is searched where the cache holds it.
        auto descend = [&](const uint8_t* bytes) {
            const NodeView v{bytes, s->file->nodeSize, s->keyLength, TextKeys(s)};
            empty = v.Count() == 0;
            // An empty node must stop here: BinarySearch starts from count - 1, which would wrap
            // around for 0.
            if (empty) return;
            // Takes the first entry not lower than the key, or the last one when all are lower.
            // With separators 10, 20, 30, key 15 goes to the child of 20 and key 35 to that of 30.
            const SearchHit hit = BinarySearch(s, key, v.Count(), [&](uint32_t i) { return v.Key(i); });
            block = static_cast<int32_t>(v.Child(hit.index));
            aboveLeaves = v.Level() != 1;
        };
        // Block -1 has no place in the file, so it skips the cache and lets direadNode return the
        // error. After a cache hit the node buffer does not hold this node.
        if (block == -1 || !UseCachedBlock(s->file->file, BlockOffset(s, block), s->file->nodeSize, descend)) {
            if ((r = direadNode(s, block)) != 0) return r;
            descend(s->nodeBuffer);
        }
        if (empty) return kIndexNoPosition;
        (*s->searchPath)[s->pathDepth++] = static_cast<uint32_t>(at);
    }
    // Set before the leaf is read and not moved by the continuation walk below, so it names the
    // leaf the nodes led to, even if that read fails.
    g_lastSeekLeaf = block;
    if (leafBlock) *leafBlock = block;
    int r = direadLeaf(s, block);
    if (r != 0) return r;
    LeafView v = Leaf(s);
    if (v.Count() == 0) return kIndexNoPosition;
    const SearchHit hit = BinarySearch(s, key, v.Count(), [&](uint32_t i) { return v.Key(i); });
    if (hit.order <= 0) {
        s->currentGroup = static_cast<int32_t>(hit.index);
        s->currentData = 0;
        return hit.order == 0 ? 0 : 1;
    }
    // Greater than every key here: the last data part of the leaf's last key.
    uint32_t g = hit.index;
    // The last key's parts run on into later leaves, so its last part must be looked for there. A
    // leaf with two or more groups ends the walk: its group 0 finishes this key and group 1 starts
    // another.
    if (v.Flags() & kLeafContinuesNext) {
        do {
            r = direadLeaf(s, static_cast<int32_t>(v.Next()));
            if (r != 0) return r;
            v = Leaf(s);
        } while (v.Count() < 2 && (v.Flags() & kLeafContinuesNext) && v.Next() != kIndexNoBlock);
        g = 0;
    }
    const uint32_t n = v.PartCount(g);
    s->currentGroup = static_cast<int32_t>(g);
    s->currentData = n > 0 ? n - 1 : 0;
    return 2;
}

}  // namespace qengine

using namespace qengine;

VLMR_EXPORT int32_t dlastSeekLeaf(void) { return LastSeekLeaf(); }

VLMR_EXPORT int dseek(IndexState* state, const void* key, void** dataPart) {
    if (!state) return kIndexNoState;
    const int r = Seek(state, key, nullptr);
    // Results 1 and 2 also hand out a data part, that of the neighbouring key, so callers must
    // check the code before using it.
    if (r >= 0 && dataPart) *dataPart = DataAt(state);
    return r;
}

VLMR_EXPORT int dcmp_index(IndexState* state, const void* key) {
    if (!state) return kIndexNoState;
    // Compares with the leaf buffer as it stands, without reading the leaf again.
    return CompareWithCurrent(state, key);
}

VLMR_EXPORT int dnext_index(IndexState* state, void** dataPart) {
    if (!state) return kIndexNoState;
    int r = RereadCurrentLeaf(state);
    if (r != 0) return r;
    const uint32_t g = static_cast<uint32_t>(state->currentGroup);
    // With 3 parts, index 1 steps to 2 within the group; from 2 the search goes on at the next
    // group.
    if (state->currentData + 1 < Leaf(state).PartCount(g)) return Positioned(state, g, state->currentData + 1, dataPart);
    return ForwardToData(state, g + 1, dataPart);
}

VLMR_EXPORT int dprev_index(IndexState* state, void** dataPart) {
    if (!state) return kIndexNoState;
    int r = RereadCurrentLeaf(state);
    if (r != 0) return r;
    const uint32_t g = static_cast<uint32_t>(state->currentGroup);
    // An index equal to the count is accepted, as FindDataPart leaves it there when all parts are
    // lower. A larger one no longer fits the group, so the step goes to the group before.
    if (state->currentData > 0 && state->currentData <= Leaf(state).PartCount(g))
        return Positioned(state, g, state->currentData - 1, dataPart);
    return BackwardToData(state, static_cast<int64_t>(g) - 1, dataPart);
}

VLMR_EXPORT int dnextUniq_index(IndexState* state, void** dataPart) {
    if (!state) return kIndexNoState;
    int r = RereadCurrentLeaf(state);
    if (r != 0) return r;
    uint32_t g = static_cast<uint32_t>(state->currentGroup);
    bool inCurrentKey = true;  // a continuation met next still belongs to the key left
    for (;;) {
        const LeafView v = Leaf(state);
        if (++g >= v.Count()) {
            if (v.Next() == kIndexNoBlock) { ClearPosition(state); return kIndexNoPosition; }
            // Read before the next leaf replaces this one in the buffer.
            const bool continued = (v.Flags() & kLeafContinuesNext) != 0;
            r = direadLeaf(state, static_cast<int32_t>(v.Next()));
            if (r != 0) { ClearPosition(state); return r; }
            g = 0;
            // The increment at the loop's top then passes over group 0. If that was the leaf's
            // only group, the walk goes on through the next leaf with the flag still set.
            if (inCurrentKey && continued) continue;  // group 0 is the key's continuation
        }
        inCurrentKey = false;
        if (Leaf(state).PartCount(g) > 0) return Positioned(state, g, 0, dataPart);
    }
}

VLMR_EXPORT int dtop_index(IndexState* state, void** dataPart) {
    if (!state) return kIndexNoState;
    ClearPosition(state);
    if (state->rootBlock == -1) return kIndexNoPosition;
    const int r = DescendEdge(state, false);
    if (r != 0) return r;
    // The first leaf may hold no data parts, so the first entry can lie further along the chain.
    return ForwardToData(state, 0, dataPart);
}

VLMR_EXPORT int dbottom_index(IndexState* state, void** dataPart) {
    if (!state) return kIndexNoState;
    ClearPosition(state);
    if (state->rootBlock == -1) return kIndexNoPosition;
    int r = DescendEdge(state, true);
    // The last node entry leads to the leaf where the last key begins; its continuations are
    // reached only through the next links.
    while (r == 0 && (Leaf(state).Flags() & kLeafContinuesNext) && Leaf(state).Next() != kIndexNoBlock)
        r = direadLeaf(state, static_cast<int32_t>(Leaf(state).Next()));
    if (r != 0) return r;
    return BackwardToData(state, static_cast<int64_t>(Leaf(state).Count()) - 1, dataPart);
}

VLMR_EXPORT int dseek_next(IndexState* state, const void* key, void** dataPart) {
    const int r = dnext_index(state, dataPart);
    // A step that succeeds has the current leaf in the buffer, so the comparison needs no read of
    // its own.
    return r != 0 ? r : CompareWithCurrent(state, key);
}

VLMR_EXPORT int dseek_prev(IndexState* state, const void* key, void** dataPart) {
    const int r = dprev_index(state, dataPart);
    return r != 0 ? r : CompareWithCurrent(state, key);
}

VLMR_EXPORT int dfindExact(IndexState* state, const void* key, const void* dataPart) {
    if (!state) return kIndexNoState;
    int r = Seek(state, key, nullptr);
    if (r < 0) return r;
    // A neighbouring key is not a match, though the state stays positioned on it.
    if (r != 0) return kIndexNoPosition;
    bool equal = false;
    r = FindDataPart(state, dataPart, &equal);
    if (r != 0) return r;
    // When the part is missing, the position stays where it would belong in the order.
    return equal ? 0 : kIndexNoPosition;
}

VLMR_EXPORT int dfindLast(IndexState* state, const void* key, const void* dataPart, int32_t* leafBlock) {
    if (!state) return kIndexNoState;
    const int r = Seek(state, key, leafBlock);
    if (r != 0) return r;
    bool equal = false;
    // Returns 0 once the key is found, whether or not the part is equal. The current leaf may then
    // be a continuation and differ from the block in leafBlock.
    return FindDataPart(state, dataPart, &equal);
}

VLMR_EXPORT int dgetCurKey(IndexState* state, void* buffer) {
    if (!state) return kIndexNoState;
    if (state->currentGroup < 0) return kIndexNoPosition;
    const LeafView v = Leaf(state);
    const uint32_t g = static_cast<uint32_t>(state->currentGroup);
    // The buffer must have room for the stored key; its length is not reported and no terminator
    // is added.
    std::memcpy(buffer, v.Key(g), v.KeyLength(g));
    return 0;
}

VLMR_EXPORT void* dgetCurKeyPtr(IndexState* state) {
    if (!state || state->currentGroup < 0) return nullptr;
    // The key is not copied: the pointer lasts only until the leaf buffer is read into again.
    return const_cast<uint8_t*>(Leaf(state).Key(static_cast<uint32_t>(state->currentGroup)));
}
