// ReadFirst, ReadLast, ReadNext and ReadPrev in primary-key order: the data
// blocks of a keyed table are chained in key order, so the walk follows the
// chain through the block cache and fills as many records per call as the
// caller asked for and the space holds.
#include <cstring>

#include "px_driver_state.h"
#include "px_slots.h"
#include "px_status.h"
#include "px_table.h"

namespace lqpdx {
namespace {

// Makes `block` current; its record count through `count`.
int Load(PxTableHandle* t, uint16_t block, const PxBlockDesc** desc) {
    const int r = PxReadDataBlock(t->data, kOrdinalUnknown, block, 0);
    if (r != 0) return r;
    *desc = PxCurrentDesc(t->data);
    return *desc ? 0 : kPxBadFile;
}

// Moves the cursor one record in `step` direction (+1 or -1), across empty
// blocks; 1 at the end of the chain. A chain longer than the file's blocks
// is damaged (-3), never walked for ever.
int Step(PxTableHandle* t, PxCursor* c, int step) {
    const PxHeader& h = t->data->h;
    const PxBlockDesc* d = nullptr;
    if (c->block == 0) {
        // Before the first or after the last record.
        c->block = step > 0 ? h.firstBlock : h.lastBlock;
        if (h.recordCount == 0 || c->block == 0) return 1;
        int r = Load(t, c->block, &d);
        if (r != 0) return r;
        c->slot = step > 0 ? -1 : d->count;
    } else {
        int r = Load(t, c->block, &d);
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
        if (next == 0) return 1;
        const int r = Load(t, next, &d);
        if (r != 0) return r;
        c->block = next;
        c->slot = step > 0 ? -1 : d->count;
    }
}

const uint8_t* At(PxTableHandle* t, const PxCursor& c) {
    const PxBlockDesc* d = nullptr;
    if (c.block == 0 || Load(t, c.block, &d) != 0 || c.slot < 0 || c.slot >= d->count) return nullptr;
    return t->data->Record(*d, c.slot);
}

// The cursor of the record whose key is `id`: the last read record when it
// still holds that key, else found along the chain. 1 when no record has it.
int Locate(PxTableHandle* t, const uint8_t* id, PxCursor* out) {
    const uint32_t n = t->RecordIdSize();
    if (const uint8_t* r = At(t, t->cursor); r && std::memcmp(r, id, n) == 0) {
        *out = t->cursor;
        return 0;
    }
    PxCursor c;
    for (int32_t seen = 0; seen <= t->data->h.recordCount; ++seen) {
        const int r = Step(t, &c, 1);
        if (r != 0) return r;
        if (std::memcmp(At(t, c), id, n) == 0) {
            *out = c;
            return 0;
        }
    }
    return kPxBadFile;
}

int Fill(PxTableHandle* t, PxCursor c, int step, int32_t* count, SlotWord space, RecordBuffer* buffers) {
    const int32_t wanted = *count;
    *count = 0;
    if (wanted <= 0) return 0;
    auto* out = reinterpret_cast<uint8_t*>(buffers);
    uint32_t room = static_cast<uint32_t>(space);
    int32_t filled = 0;
    while (filled < wanted) {
        PxCursor next = c;
        const int r = Step(t, &next, step);
        if (r == 1) break;
        if (r != 0) {
            *count = filled;
            return PxMapStatus(r == kPxBadFile ? kPxBadFile : r);
        }
        const uint8_t* record = At(t, next);
        if (!record || !PxRecordToBuffer(*t, record, room, out)) break;
        uint32_t used;
        std::memcpy(&used, out, 4);
        out += used;
        room -= used;
        ++filled;
        c = next;
        t->cursor = c;
    }
    *count = filled;
    return 0;
}

int FromKey(TableHandle* h, SlotWord index, const uint8_t* id, int step, int32_t* count, SlotWord space,
            RecordBuffer* buffers) {
    PxTableHandle* t = AsPx(h);
    if (index != 0) return kErrNotSupported;
    if (!id) return Fill(t, PxCursor{}, step, count, space, buffers);
    PxCursor at;
    const int r = Locate(t, id, &at);
    if (r == 1) {
        *count = 0;
        return kErrNoMoreRecords;
    }
    if (r != 0) return PxMapStatus(r);
    return Fill(t, at, step, count, space, buffers);
}

}  // namespace
}  // namespace lqpdx

using namespace lqpdx;

VLMR_EXPORT int ReadFirst(TableHandle* h, SlotWord index, int32_t* count, SlotWord space, RecordBuffer* buffers) {
    if (index != 0) return kErrNotSupported;
    return Fill(AsPx(h), PxCursor{}, 1, count, space, buffers);
}

VLMR_EXPORT int ReadLast(TableHandle* h, SlotWord index, int32_t* count, SlotWord space, RecordBuffer* buffers) {
    if (index != 0) return kErrNotSupported;
    return Fill(AsPx(h), PxCursor{}, -1, count, space, buffers);
}

VLMR_EXPORT int ReadNext(TableHandle* h, SlotWord index, const void*, const uint8_t* id, int32_t* count,
                         SlotWord space, RecordBuffer* buffers) {
    return FromKey(h, index, id, 1, count, space, buffers);
}

VLMR_EXPORT int ReadPrev(TableHandle* h, SlotWord index, const void*, const uint8_t* id, int32_t* count,
                         SlotWord space, RecordBuffer* buffers) {
    return FromKey(h, index, id, -1, count, space, buffers);
}
