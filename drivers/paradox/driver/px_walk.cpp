// Positions in a keyed table through the data chain and the index tree.
#include "px_walk.h"

#include <vector>

#include "px_files.h"
#include "px_status.h"
#include "px_tree.h"

namespace lqpdx {
namespace {

int Load(PxTableHandle* t, uint16_t block, const PxBlockDesc** desc) {
    const int r = PxReadDataBlock(t->data, kOrdinalUnknown, block, 0);
    if (r != 0) return r;
    *desc = PxCurrentDesc(t->data);
    if (!*desc) return kPxBadFile;
    // A block of a table with records that lies past the end of the file
    // reads empty: the chain that names it is damaged.
    if ((*desc)->count == 0 && t->data->h.recordCount > 0) {
        const int64_t size = PxFileSize(t->data->file);
        if (size >= 0 && t->data->h.BlockOffset(block) >= size) return kPxBadFile;
    }
    return 0;
}

// Along a keyed table's chain every record's key is above the one before:
// a link that leads back to lower keys (a chain that loops) is damage.
bool InKeyOrder(PxTableHandle* t, const uint8_t* before, const uint8_t* after, int step) {
    if (!before || !after) return true;
    const int cmp = t->order.Compare(before, after);
    return step > 0 ? cmp < 0 : cmp > 0;
}

// The first record not below `key`, walking the chain from the start.
int ScanForKey(PxTableHandle* t, const uint8_t* key, PxCursor* c) {
    PxCursor at;
    for (int64_t seen = 0; seen <= t->data->h.recordCount; ++seen) {
        const int r = PxStep(t, &at, 1);
        if (r != 0) return r;
        const uint8_t* record = PxAt(t, at);
        if (!record) return kPxBadFile;
        const int cmp = t->order.Compare(key, record);
        if (cmp <= 0) {
            *c = at;
            return cmp == 0 ? 0 : kPxNotFound;
        }
    }
    return kPxBadFile;
}

int TreeFind(PxTableHandle* t, const uint8_t* key, PxCursor* c, uint32_t* number) {
    uint16_t block = 0;
    int64_t counted = 0;
    int r = PxSearchIndex(t->primary, t->data, t->order, key, true, &block, &counted);
    if (r != 0) return r;
    const PxBlockDesc* d = nullptr;
    if ((r = Load(t, block, &d)) != 0) return r;
    int slot = d->count - 1;
    int cmp = -1;
    while (slot >= 0 && (cmp = t->order.Compare(key, t->data->Record(*d, slot))) < 0) --slot;
    if (slot >= 0 && cmp == 0) {
        *c = PxCursor{block, slot};
        // The records up to the end of the block, less those after it there.
        const int64_t n = counted - (d->count - 1 - slot);
        if (number && n >= 1 && n <= t->data->h.recordCount) *number = static_cast<uint32_t>(n);
        return 0;
    }
    PxCursor at{block, slot + 1};
    if (slot + 1 >= d->count) {
        // Above every record of the block: the next record of the chain.
        at = PxCursor{block, slot};
        if ((r = PxStep(t, &at, 1)) != 0) return r;
    }
    // A tree that led to the wrong block shows here: the position must be
    // the first record above the key.
    const uint8_t* above = PxAt(t, at);
    if (!above || t->order.Compare(key, above) >= 0) return kPxBadFile;
    PxCursor before = at;
    r = PxStep(t, &before, -1);
    const uint8_t* below = r == 0 ? PxAt(t, before) : nullptr;
    if (r == 0 && (!below || t->order.Compare(key, below) <= 0)) return kPxBadFile;
    if (r < 0) return r;
    *c = at;
    return kPxNotFound;
}

}  // namespace

int PxStep(PxTableHandle* t, PxCursor* c, int step) {
    const PxHeader& h = t->data->h;
    const PxBlockDesc* d = nullptr;
    if (c->block == 0) {
        c->block = step > 0 ? h.firstBlock : h.lastBlock;
        if (h.recordCount == 0 || c->block == 0) {
            *c = PxCursor{};
            return kWalkEnd;
        }
        const int r = Load(t, c->block, &d);
        if (r != 0) return r;
        c->slot = step > 0 ? -1 : d->count;
    } else {
        const int r = Load(t, c->block, &d);
        if (r != 0) return r;
    }
    for (uint32_t hops = 0;; ++hops) {
        const int slot = c->slot + step;
        if (slot >= 0 && slot < d->count) {
            c->slot = slot;
            return 0;
        }
        if (hops > h.totalBlocks) return kPxBadFile;
        const PxBlockHead head = PxReadBlockHead(d->buffer);
        const uint16_t next = step > 0 ? head.next : head.prev;
        if (next == 0) return kWalkEnd;
        // The record the step leaves, kept to test the order across the link.
        std::vector<uint8_t> left;
        if (d->count > 0) {
            const uint8_t* edge = t->data->Record(*d, step > 0 ? d->count - 1 : 0);
            left.assign(edge, edge + h.recordSize);
        }
        const int r = Load(t, next, &d);
        if (r != 0) return r;
        if (d->count > 0 && !left.empty() &&
            !InKeyOrder(t, left.data(), t->data->Record(*d, step > 0 ? 0 : d->count - 1), step))
            return kPxBadFile;
        c->block = next;
        c->slot = step > 0 ? -1 : d->count;
    }
}

const uint8_t* PxAt(PxTableHandle* t, const PxCursor& c) {
    const PxBlockDesc* d = nullptr;
    if (c.block == 0 || Load(t, c.block, &d) != 0 || c.slot < 0 || c.slot >= d->count) return nullptr;
    return t->data->Record(*d, c.slot);
}

int PxFindRecord(PxTableHandle* t, const uint8_t* key, PxCursor* c, uint32_t* number) {
    if (number) *number = 0;
    if (t->data->h.recordCount == 0) return kWalkEnd;
    // A walk continues from the record the last batch ended on.
    if (const uint8_t* last = PxAt(t, t->cursor); last && t->order.Compare(key, last) == 0) {
        *c = t->cursor;
        return 0;
    }
    if (t->treeUsable) {
        const int r = TreeFind(t, key, c, number);
        if (r != kPxBadFile) return r;
        // A damaged tree is not trusted again; the chain still answers.
        t->treeUsable = false;
    }
    const int r = ScanForKey(t, key, c);
    return r == kWalkEnd ? kWalkEnd : r;
}

}  // namespace lqpdx
