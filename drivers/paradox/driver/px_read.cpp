// Reading records in primary-key order: first, last, next and previous with
// counts, by record id, by a relative distance, and the searches whose types
// the primary order serves. The data chain of a keyed table is in key order,
// so a batch follows the chain through the block cache; the caller's current
// record is found again through the primary index tree.
#include <cstring>

#include "px_driver_state.h"
#include "px_index_rules.h"
#include "px_slots.h"
#include "px_status.h"
#include "px_share.h"
#include "px_table.h"
#include "px_walk.h"
#include "px_write_safety.h"

namespace lqpdx {
namespace {

// Appends records from `c` on (with `includeStart` the record under `c`
// first, else the one after it) until the count is reached, an end is met
// or the next buffer does not fit: all three end with 0 and the count
// delivered; a damaged chain gives its mapped status.
int Fill(PxTableHandle* t, PxCursor c, bool includeStart, int step, int32_t* count, SlotWord space,
         RecordBuffer* buffers) {
    const int32_t wanted = *count;
    *count = 0;
    if (wanted <= 0) return 0;
    auto* out = reinterpret_cast<uint8_t*>(buffers);
    uint32_t room = static_cast<uint32_t>(space);
    int32_t filled = 0;
    bool first = true;
    while (filled < wanted) {
        PxCursor next = c;
        if (!(first && includeStart)) {
            const int r = PxStep(t, &next, step);
            if (r == kWalkEnd) break;
            if (r != 0) {
                *count = filled;
                return PxMapStatus(r);
            }
        }
        first = false;
        const uint8_t* record = PxAt(t, next);
        if (!record) {
            *count = filled;
            return PxMapStatus(kPxBadFile);
        }
        if (!PxRecordToBuffer(*t, record, room, out)) break;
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

// Continues after (step +1) or before (step -1) the record `id`; a vanished
// record continues with the one that followed it (forward) or the one
// before that (backward).
int FromRecord(PxTableHandle* t, const uint8_t* id, int step, int32_t* count, SlotWord space, RecordBuffer* buffers) {
    if (*count <= 0) return *count = 0, 0;
    if (!id) return Fill(t, PxCursor{}, false, step, count, space, buffers);
    PxCursor at;
    const int r = PxFindRecord(t, id, &at);
    if (r == kWalkEnd) {
        // Every record is below the id: nothing follows, the last precedes.
        if (step > 0) return *count = 0, 0;
        return Fill(t, PxCursor{}, false, -1, count, space, buffers);
    }
    if (r == kPxNotFound) return Fill(t, at, step > 0, step, count, space, buffers);
    if (r != 0) return *count = 0, PxMapStatus(r);
    return Fill(t, at, false, step, count, space, buffers);
}

}  // namespace
}  // namespace lqpdx

using namespace lqpdx;

// The ids stand one after another, record-id size apart; a locking read
// takes the first alone. A shared table is held once for the whole run: one
// refresh before the first record, the position entry moved once after the
// last. A buffer that does not fit ends the run with what was delivered (the
// first not fitting: -2000); an id without a record ends it with its status
// and the count delivered before it.
VLMR_EXPORT int ReadRecord(TableHandle* h, int32_t* count, const uint8_t* id, SlotWord space, RecordBuffer* buffers,
                           SlotWord lock) {
    PxTableHandle* t = AsPx(h);
    if (*count <= 0) return *count = 0, 0;
    const int32_t wanted = lock ? 1 : *count;
    *count = 0;
    PxSharedRead shared(t, PxPositionUse::kRead);
    if (shared.status != 0) return shared.status;
    // Record locks live in the lock file of a shared table; an unshared
    // table is this user's alone, so a locking read only notes the key.
    if (lock && t->shared) UnlockRecord(h);
    auto* out = reinterpret_cast<uint8_t*>(buffers);
    uint32_t room = static_cast<uint32_t>(space);
    const uint32_t idSize = t->RecordIdSize();
    for (int32_t i = 0; i < wanted; ++i, id += idSize) {
        PxCursor at;
        uint32_t number = 0;
        const int r = PxFindRecord(t, id, &at, t->shared ? &number : nullptr);
        if (r != 0) {
            t->cursor = PxCursor{};
            return PxMapStatus(r == kWalkEnd ? kPxNotFound : r);
        }
        shared.KnowNumber(at, number);
        if (lock && t->shared) {
            // Another user's lock on the record, or on the whole table, refuses the read.
            if (const int l = PxShareLockRecord(t, id); l != 0) return l;
            t->lockedKey.assign(id, id + idSize);
            t->recordLocked = true;
        }
        // The table stays on the last record delivered.
        if (!PxRecordToBuffer(*t, PxAt(t, at), room, out)) {
            if (i > 0) return 0;
            t->cursor = at;
            return kErrBufferFull;
        }
        t->cursor = at;
        uint32_t used;
        std::memcpy(&used, out, 4);
        out += used;
        room -= used;
        *count = i + 1;
    }
    return 0;
}

VLMR_EXPORT int UnlockRecord(TableHandle* h) {
    PxTableHandle* t = AsPx(h);
    if (t->shared && t->share && t->recordLocked) PxShareUnlockRecord(t, t->lockedKey.data());
    t->recordLocked = false;
    t->lockedKey.clear();
    return 0;
}

VLMR_EXPORT int ReadFirst(TableHandle* h, SlotWord index, int32_t* count, SlotWord space, RecordBuffer* buffers) {
    PxSharedRead shared(AsPx(h), PxPositionUse::kWalk);
    if (shared.status != 0) return shared.status;
    // A walk starts on the table as it was before a failed change.
    PxRetryRollback(AsPx(h));
    if (const int r = PxCheckIndexNumber(AsPx(h), index)) return r;
    if (index != 0) return PxIndexRead(AsPx(h), index, 1, false, nullptr, nullptr, count, space, buffers);
    return Fill(AsPx(h), PxCursor{}, false, 1, count, space, buffers);
}

VLMR_EXPORT int ReadLast(TableHandle* h, SlotWord index, int32_t* count, SlotWord space, RecordBuffer* buffers) {
    PxSharedRead shared(AsPx(h), PxPositionUse::kWalk);
    if (shared.status != 0) return shared.status;
    PxRetryRollback(AsPx(h));
    if (const int r = PxCheckIndexNumber(AsPx(h), index)) return r;
    if (index != 0) return PxIndexRead(AsPx(h), index, -1, false, nullptr, nullptr, count, space, buffers);
    return Fill(AsPx(h), PxCursor{}, false, -1, count, space, buffers);
}

VLMR_EXPORT int ReadNext(TableHandle* h, SlotWord index, const void* key, const uint8_t* id, int32_t* count,
                         SlotWord space, RecordBuffer* buffers) {
    PxSharedRead shared(AsPx(h), PxPositionUse::kWalk);
    if (shared.status != 0) return shared.status;
    if (const int r = PxCheckIndexNumber(AsPx(h), index)) return r;
    if (index != 0) return PxIndexRead(AsPx(h), index, 1, true, key, id, count, space, buffers);
    return FromRecord(AsPx(h), id, 1, count, space, buffers);
}

VLMR_EXPORT int ReadPrev(TableHandle* h, SlotWord index, const void* key, const uint8_t* id, int32_t* count,
                         SlotWord space, RecordBuffer* buffers) {
    PxSharedRead shared(AsPx(h), PxPositionUse::kWalk);
    if (shared.status != 0) return shared.status;
    if (const int r = PxCheckIndexNumber(AsPx(h), index)) return r;
    if (index != 0) return PxIndexRead(AsPx(h), index, -1, true, key, id, count, space, buffers);
    return FromRecord(AsPx(h), id, -1, count, space, buffers);
}

VLMR_EXPORT int RelativeRead(TableHandle* h, SlotWord index, const void* key, const uint8_t* id, int32_t* distance,
                             int32_t* count, SlotWord space, RecordBuffer* buffers) {
    PxSharedRead shared(AsPx(h), PxPositionUse::kWalk);
    if (shared.status != 0) return shared.status;
    PxTableHandle* t = AsPx(h);
    if (const int r = PxCheckIndexNumber(t, index)) return r;
    if (index != 0) return PxIndexRelative(t, index, key, id, distance, count, space, buffers);
    if (*count <= 0) return *count = 0, 0;
    const int32_t wanted = *distance;
    const int step = wanted < 0 ? -1 : 1;
    const int32_t goal = wanted < 0 ? -wanted : wanted;
    PxCursor at;
    int32_t reached = 0;
    bool ranOff = false;
    int r = 0;
    if (!id) {
        r = PxStep(t, &at, step);
    } else {
        r = PxFindRecord(t, id, &at);
        if (r == kPxNotFound) {
            // On the record that followed the vanished one: one step forward,
            // and backward the record before it is one step away too.
            reached = 1;
            r = step < 0 ? PxStep(t, &at, -1) : 0;
        } else if (r == kWalkEnd) {
            // Every record lies below the id: forward runs off at once onto
            // the last record, backward the last record is one step away.
            at = PxCursor{};
            r = PxStep(t, &at, -1);
            ranOff = step > 0;
            reached = step > 0 ? 0 : 1;
        }
    }
    if (r == kWalkEnd) return *count = 0, *distance = 0, 0;
    if (r != 0) return *count = 0, PxMapStatus(r);
    while (!ranOff && reached < goal) {
        PxCursor next = at;
        r = PxStep(t, &next, step);
        if (r == kWalkEnd) {
            ranOff = true;
            break;
        }
        if (r != 0) return *count = 0, PxMapStatus(r);
        at = next;
        ++reached;
    }
    const int32_t moved = ranOff ? reached + 1 : reached;
    *distance = wanted < 0 ? -moved : moved;
    return Fill(t, at, true, 1, count, space, buffers);
}

VLMR_EXPORT int Search(TableHandle* h, SlotWord index, const void* key, SlotWord type, int32_t* count, SlotWord space,
                       RecordBuffer* buffers) {
    PxSharedRead shared(AsPx(h), PxPositionUse::kWalk);
    if (shared.status != 0) return shared.status;
    if (*count <= 0) return *count = 0, 0;
    if (const int r = PxCheckIndexNumber(AsPx(h), index)) return r;
    const int kind = PxSearchType(type, false);
    if (kind < 0) return kind;
    if (kind == kSearchFirst) return ReadFirst(h, index, count, space, buffers);
    if (kind == kSearchLast) return ReadLast(h, index, count, space, buffers);
    // The comparing types need a secondary index; index 0 is refused.
    if (index == 0) return kErrBadIndex;
    return PxIndexSearch(AsPx(h), index, key, kind, nullptr, nullptr, count, space, buffers);
}

VLMR_EXPORT int SearchNext(TableHandle* h, SlotWord index, const void* key, const void* current, const uint8_t* id,
                           SlotWord type, int32_t* count, SlotWord space, RecordBuffer* buffers) {
    PxSharedRead shared(AsPx(h), PxPositionUse::kWalk);
    if (shared.status != 0) return shared.status;
    if (*count <= 0) return *count = 0, 0;
    if (const int r = PxCheckIndexNumber(AsPx(h), index)) return r;
    const int kind = PxSearchType(type, false);
    if (kind < 0) return kind;
    if (kind == kSearchGreater || kind == kSearchGreaterEqual || kind == kSearchFirst)
        return ReadNext(h, index, current, id, count, space, buffers);
    if (kind == kSearchLast) return ReadPrev(h, index, current, id, count, space, buffers);
    // The comparing types need a secondary index; index 0 is refused.
    if (index == 0) return kErrBadIndex;
    return PxIndexSearch(AsPx(h), index, key, kind, current, id, count, space, buffers);
}
