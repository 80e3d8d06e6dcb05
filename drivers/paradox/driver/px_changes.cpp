// Record changes of a keyed table: insert, change (moving the record when
// its key columns change) and delete, through the engine's keyed operations
// that keep the primary index tree in step. A record's id is its stored key.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine_errors.h"
#include "px_driver_state.h"
#include "px_index_upkeep.h"
#include "px_memo_slots.h"
#include "px_record_write.h"
#include "px_share.h"
#include "px_slots.h"
#include "px_status.h"
#include "px_table.h"
#include "px_tree_update.h"
#include "px_values.h"
#include "px_walk.h"
#include "px_write_safety.h"

namespace lqpdx {
namespace {

// Changes need a writable table whose .PX agrees with it: a stale tree
// would file the record where later finds do not look.
int CheckChangeable(const PxTableHandle* t) {
    if (t->readOnly || t->data->readOnly) return kEngineAccessDenied;
    if (!t->treeUsable || !t->primary) return kErrUnkeyed;
    return 0;
}

// The stored record with primary key `key`; -1013 when there is none.
int ReadStored(PxTableHandle* t, const uint8_t* key, std::vector<uint8_t>* image) {
    PxCursor at;
    int r = PxFindRecord(t, key, &at);
    if (r == kWalkEnd) r = kPxNotFound;
    if (r != 0) return PxMapStatus(r);
    const uint8_t* record = PxAt(t, at);
    if (!record) return PxMapStatus(kPxBadFile);
    image->assign(record, record + t->data->RecordSize());
    return 0;
}

bool SameKey(const PxTableHandle* t, const uint8_t* a, const uint8_t* b) {
    return std::memcmp(a, b, t->RecordIdSize()) == 0;
}

// After a change the walk's remembered position may name another record.
void Changed(PxTableHandle* t) {
    t->changed = true;
    t->cursor = PxCursor{};
}

// Whether a record moving to a new key takes its own copies of its memo
// and picture values. Old-format tables name theirs by .DBQ numbers, which
// move with the record.
bool CopiesMemos(const PxTableHandle* t) { return t->hasMemo && t->memoMode == 2 && !Driver().compatibility; }

// A record under its new key names no memo value until it has its copies:
// its memo and picture fields are blank.
void ClearBlobFields(const PxTableHandle* t, uint8_t* image) {
    for (const PxColumn& c : t->columns)
        if (PxIsBlobType(c.type)) std::memset(image + c.offset, 0, static_cast<size_t>(c.width));
}

// Gives the moved record `image`, stored with blank memo fields, its own
// copy of every value `before` names and writes it: 0, or the first
// failure (the copies made so far stay named by `image` only).
int CopyMemos(PxTableHandle* t, const std::vector<uint8_t>& before, std::vector<uint8_t>* image) {
    for (size_t i = 0; i < t->columns.size(); ++i) {
        if (!PxIsBlobType(t->columns[i].type)) continue;
        if (const int r = PxDuplicateBlob(t, before.data(), image->data(), i)) return r;
    }
    return PxModifyKeyed(t->primary, t->data, image->data());
}

// Takes out the record a move inserted under `image`'s key, then gives back
// the memo copies it was given (the record first: a value is never freed
// while a stored record names it).
void DropMoved(PxTableHandle* t, const std::vector<uint8_t>& image) {
    if (PxDeleteKeyed(t->primary, t->data, image.data()) != 0) return;
    if (CopiesMemos(t)) PxReleaseBlobs(t, image.data());
}

// Moves the record `before` (stored under `oldKey`) to the key `image`
// holds. Memo values are copied for the new record; the old record's own
// are given back by the caller once the whole change went through. When a
// step fails, what the move did so far is undone, so the record never stays
// under both keys and no memo space stays taken.
int Move(PxTableHandle* t, const uint8_t* oldKey, const std::vector<uint8_t>& before, std::vector<uint8_t>* image) {
    const bool copies = CopiesMemos(t);
    if (copies) ClearBlobFields(t, image->data());
    int r = PxInsertKeyed(t->primary, t->data, image->data(), true);
    if (r != 0) return PxMapStatus(r);
    if (copies) r = CopyMemos(t, before, image);
    if (r == 0) r = PxDeleteKeyed(t->primary, t->data, oldKey);
    if (r != 0) {
        DropMoved(t, *image);
        return PxMapStatus(r);
    }
    return 0;
}

// Undoes a move whose later step failed: the record back under its old key
// with its own values (not given back yet), the copies given back.
void MoveBack(PxTableHandle* t, const std::vector<uint8_t>& before, const std::vector<uint8_t>& image) {
    if (PxInsertKeyed(t->primary, t->data, before.data(), true) != 0) return;
    if (PxDeleteKeyed(t->primary, t->data, image.data()) != 0) {
        PxDeleteKeyed(t->primary, t->data, before.data());
        return;
    }
    if (CopiesMemos(t)) PxReleaseBlobs(t, image.data());
}

// The data block that holds the record with key `key` (the hint its index
// entries carry).
uint16_t BlockOf(PxTableHandle* t, const uint8_t* key) {
    PxCursor at;
    return PxFindRecord(t, key, &at) == 0 ? at.block : 0;
}

// Brings the secondary indexes in step with a record that went from
// `before` to `after` (either null for an insert or a delete).
int FollowIndexes(PxTableHandle* t, const uint8_t* before, const uint8_t* after) {
    if (t->secondaries.empty()) return 0;
    const uint16_t block = after ? BlockOf(t, after) : 0;
    if (!before) return PxIndexesAdd(t, after, block);
    if (!after) return PxIndexesRemove(t, before);
    return PxIndexesChange(t, before, after, block);
}

}  // namespace
}  // namespace lqpdx

using namespace lqpdx;

static int InsertBody(TableHandle* h, RecordBuffer* buffer) {
    PxTableHandle* t = AsPx(h);
    if (const int r = CheckChangeable(t)) return r;
    if (!buffer) return kEngineBadArgument;
    auto* b = reinterpret_cast<uint8_t*>(buffer);
    std::vector<uint8_t> image(static_cast<size_t>(t->data->RecordSize()), 0);
    if (const int r = PxBufferToRecord(*t, b, image.data())) return r;
    // A new record names no memo yet: its memo columns stay blank, and an
    // old-format table's memo numbers leave the caller's buffer too.
    if (t->memoMode == 1)
        for (const FieldDescriptor& d : t->fields)
            if (PxIsMemoColumn(d)) PxClearBufferValue(d, b);
    if (const int r = PxInsertKeyed(t->primary, t->data, image.data())) return PxMapStatus(r);
    Changed(t);
    // The stored key, with the counter an auto-increment key was given.
    if (t->data->h.autoIncField >= 0) {
        const int at = t->data->h.fields[static_cast<size_t>(t->data->h.autoIncField)].offset;
        PutKeyInt32(t->data->lastAutoInc, image.data() + at);
    }
    if (const int r = FollowIndexes(t, nullptr, image.data())) {
        // An index that cannot take the record takes the record back out.
        PxDeleteKeyed(t->primary, t->data, image.data());
        return PxMapStatus(r);
    }
    std::memcpy(b + PxBufferIdOffset(*t), image.data(), t->RecordIdSize());
    return 0;
}

static int ModifyBody(TableHandle* h, RecordBuffer* buffer) {
    PxTableHandle* t = AsPx(h);
    if (const int r = CheckChangeable(t)) return r;
    if (!buffer) return kEngineBadArgument;
    auto* b = reinterpret_cast<uint8_t*>(buffer);
    uint8_t* id = b + PxBufferIdOffset(*t);
    const std::vector<uint8_t> oldKey(id, id + t->RecordIdSize());
    // The stored record supplies what the buffer does not carry: memo
    // references and the counter.
    std::vector<uint8_t> image;
    if (const int r = ReadStored(t, oldKey.data(), &image)) return r;
    const std::vector<uint8_t> before = image;
    if (const int r = PxBufferToRecord(*t, b, image.data())) return r;
    const bool moved = !SameKey(t, image.data(), oldKey.data());
    if (!moved) {
        if (const int r = PxModifyKeyed(t->primary, t->data, image.data())) return PxMapStatus(r);
    } else {
        if (const int r = Move(t, oldKey.data(), before, &image)) return r;
    }
    Changed(t);
    if (const int r = FollowIndexes(t, before.data(), image.data())) {
        // The indexes stayed as they were: so does the record.
        if (!moved) PxModifyKeyed(t->primary, t->data, before.data());
        else MoveBack(t, before, image);
        return PxMapStatus(r);
    }
    if (!moved) return 0;
    // The old record is gone; its values go after it (a failure here loses
    // memo space, never a value still in use).
    if (CopiesMemos(t)) PxReleaseBlobs(t, before.data());
    std::memcpy(id, image.data(), t->RecordIdSize());
    return 0;
}

static int DeleteBody(TableHandle* h, SlotWord count, const uint8_t* ids) {
    PxTableHandle* t = AsPx(h);
    if (const int r = CheckChangeable(t)) return r;
    if (!ids && count > 0) return kEngineBadArgument;
    const uint32_t size = t->RecordIdSize();
    const bool memos = t->hasMemo;
    const bool indexed = !t->secondaries.empty();
    std::vector<uint8_t> image;
    for (SlotWord i = 0; i < count; ++i) {
        const uint8_t* id = ids + static_cast<size_t>(i) * size;
        if (memos || indexed) {
            if (const int r = ReadStored(t, id, &image)) return r;
        }
        const int r = PxDeleteKeyed(t->primary, t->data, id);
        if (r != 0) return PxMapStatus(r);
        // Deletes end their unit of work at ExecEnd like every other change.
        Changed(t);
        if (const int x = indexed ? FollowIndexes(t, image.data(), nullptr) : 0) {
            PxInsertKeyed(t->primary, t->data, image.data(), true);
            return PxMapStatus(x);
        }
        // The record is gone; its memo values go after it (a failure here
        // loses memo space, never a value still in use).
        if (memos) PxReleaseBlobs(t, image.data());
    }
    return 0;
}

// A change one of whose writes failed leaves the table as it was before
// its unit of writes (see px_write_safety.h).
// A shared table's change holds its lock file from the check of the other
// users' locks to the end of its unit of work (see px_share.h).
VLMR_EXPORT int InsertRecord(TableHandle* h, RecordBuffer* buffer, SlotWord) {
    PxTableHandle* t = AsPx(h);
    if (const int r = PxRetryRollback(t)) return r;
    if (!t->shared || !t->share) return PxCheckWrites(t, InsertBody(h, buffer));
    if (const int r = PxShareBeginChange(t, 1, nullptr)) return r;
    const int r = PxCheckWrites(t, InsertBody(h, buffer));
    const uint8_t* key = buffer ? reinterpret_cast<uint8_t*>(buffer) + PxBufferIdOffset(*t) : nullptr;
    return PxShareEndChange(t, 1, r, key);
}

VLMR_EXPORT int ModifyRecord(TableHandle* h, RecordBuffer* buffer, SlotWord) {
    PxTableHandle* t = AsPx(h);
    if (const int r = PxRetryRollback(t)) return r;
    if (!t->shared || !t->share) return PxCheckWrites(t, ModifyBody(h, buffer));
    if (!buffer) return kEngineBadArgument;
    const uint8_t* id = reinterpret_cast<uint8_t*>(buffer) + PxBufferIdOffset(*t);
    const std::vector<uint8_t> key(id, id + t->RecordIdSize());
    if (const int r = PxShareBeginChange(t, 3, key.data())) return r;
    const int r = PxCheckWrites(t, ModifyBody(h, buffer));
    // A moved record's new key is in the buffer now.
    const bool moved = r == 0 && !std::equal(key.begin(), key.end(), id);
    if (r == 0 && !moved) PxShareDropOwnLock(t, key.data());
    return PxShareEndChange(t, 3, r, key.data(), moved ? id : nullptr);
}

VLMR_EXPORT int DeleteRecord(TableHandle* h, SlotWord count, const uint8_t* ids) {
    PxTableHandle* t = AsPx(h);
    if (const int r = PxRetryRollback(t)) return r;
    if (!t->shared || !t->share) return PxCheckWrites(t, DeleteBody(h, count, ids));
    if (!ids && count > 0) return kEngineBadArgument;
    // One record at a time: each delete is its own unit for the other users.
    for (SlotWord i = 0; i < count; ++i) {
        const uint8_t* id = ids + static_cast<size_t>(i) * t->RecordIdSize();
        if (const int r = PxShareBeginChange(t, 2, id)) return r;
        const int r = PxCheckWrites(t, DeleteBody(h, 1, id));
        if (const int e = PxShareEndChange(t, 2, r, id)) return e;
    }
    return 0;
}
