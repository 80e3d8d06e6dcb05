// Reading records in the order of a maintained secondary index: the index's
// entries name their records by primary key, which the primary index finds.
// A walk resumes after the caller's current record by seeking its index key
// followed by its record id, so equal index keys continue in primary-key
// order and a record deleted meanwhile is simply passed.
#include <cstring>
#include <vector>

#include "px_driver_state.h"
#include "px_index_rules.h"
#include "px_record_write.h"
#include "px_secondary.h"
#include "px_slots.h"
#include "px_status.h"
#include "px_table.h"
#include "px_walk.h"

namespace lqpdx {
namespace {

constexpr int kEnd = 1;

// The stored form of a search key over the first `columns` index columns:
// the start of an index entry (upper-cased for a case-insensitive index).
int StoredKey(const PxTableHandle& t, const PxSecondary& s, const uint8_t* packed, size_t columns,
              std::vector<uint8_t>* entry) {
    std::vector<uint8_t> image(static_cast<size_t>(t.data->RecordSize()), 0);
    for (size_t i = 0; i < columns && i < s.fields.size(); ++i) {
        const size_t f = static_cast<size_t>(s.fields[i]);
        const bool blank = (packed[0] & 0x80) != 0;
        if (const int r = PxEncodeColumn(t, f, blank ? nullptr : packed + 1, image.data())) return r;
        packed += 1 + PxValueSize(t.fields[f]);
    }
    entry->assign(static_cast<size_t>(s.data->RecordSize()), 0);
    PxMakeIndexEntry(t.data->h, s, image.data(), 0, entry->data());
    return 0;
}

// The record an entry names, or null for an entry without record.
const uint8_t* RecordOf(PxTableHandle* t, const PxSecondary& s, const uint8_t* entry) {
    const uint8_t* id = entry + PxIndexPrefixLength(s, s.fields.size());
    PxCursor at;
    if (PxFindRecord(t, id, &at) != 0) return nullptr;
    t->cursor = at;
    return PxAt(t, at);
}

// What a delivered entry must satisfy; a failing entry ends the batch.
struct StopRule {
    int kind = -1;  // -1: none; else the search type
    const uint8_t* key = nullptr;
    size_t columns = 0;

    bool Holds(const PxSecondary& s, const uint8_t* entry) const {
        if (kind < 0) return true;
        const int c = PxIndexCompare(s, entry, key, columns);
        switch (kind) {
            case kSearchEqual: return c == 0;
            case kSearchLess: return c < 0;
            case kSearchLessEqual: return c <= 0;
            default: return true;
        }
    }
};

// Appends the records of the entries from `pos` on (with `includeStart`
// the entry at `pos` first) while they fit and the rule holds.
int Deliver(PxTableHandle* t, PxSecondary* s, PxIndexPos pos, bool includeStart, int step, const StopRule& rule,
            int32_t* count, SlotWord space, RecordBuffer* buffers) {
    const int32_t wanted = *count;
    *count = 0;
    auto* out = reinterpret_cast<uint8_t*>(buffers);
    uint32_t room = static_cast<uint32_t>(space);
    bool first = true;
    while (*count < wanted) {
        if (!(first && includeStart)) {
            const int r = PxIndexStep(s, &pos, step);
            if (r == kEnd) break;
            if (r != 0) return PxMapStatus(r);
        }
        first = false;
        const uint8_t* entry = PxIndexAt(s, pos);
        if (!entry) return PxMapStatus(kPxBadFile);
        if (!rule.Holds(*s, entry)) break;
        const uint8_t* record = RecordOf(t, *s, entry);
        if (!record) return kErrBadFile;
        if (!PxRecordToBuffer(*t, record, room, out)) break;
        uint32_t used;
        std::memcpy(&used, out, 4);
        out += used;
        room -= used;
        ++*count;
    }
    return 0;
}

// The position of the first entry not below the caller's current index key
// and record id; *exact when that entry is the current record's.
int Resume(PxTableHandle* t, PxSecondary* s, const void* key, const uint8_t* id, PxIndexPos* pos, bool* exact) {
    *exact = false;
    std::vector<uint8_t> seek;
    const size_t prefix = PxIndexPrefixLength(*s, s->fields.size());
    if (key) {
        if (const int r = StoredKey(*t, *s, static_cast<const uint8_t*>(key), s->fields.size(), &seek)) return r;
        if (id) std::memcpy(seek.data() + prefix, id, t->RecordIdSize());
    } else {
        PxCursor at;
        const int found = PxFindRecord(t, id, &at);
        const uint8_t* record = found == 0 ? PxAt(t, at) : nullptr;
        if (!record) return kErrRecordGone;
        seek.assign(static_cast<size_t>(s->data->RecordSize()), 0);
        PxMakeIndexEntry(t->data->h, *s, record, 0, seek.data());
    }
    const bool whole = id != nullptr;
    const int r = PxIndexSeek(s, seek.data(), s->fields.size(), whole, pos);
    if (r == kEnd) {
        *pos = PxIndexPos{};
        return kEnd;
    }
    if (r != 0) return PxMapStatus(r);
    const uint8_t* e = PxIndexAt(s, *pos);
    *exact = whole && e && s->order.Compare(e, seek.data()) == 0;
    return 0;
}

}  // namespace

int PxIndexRead(PxTableHandle* t, SlotWord index, int step, bool resume, const void* key, const uint8_t* id,
                int32_t* count, SlotWord space, RecordBuffer* buffers) {
    PxSecondary* s = PxSlotIndex(t, index);
    if (!s) return kErrBadIndex;
    if (*count <= 0) return *count = 0, 0;
    if (!resume || (!key && !id)) return Deliver(t, s, PxIndexPos{}, false, step, StopRule{}, count, space, buffers);
    PxIndexPos pos;
    bool exact = false;
    const int r = Resume(t, s, key, id, &pos, &exact);
    if (r == kEnd) {
        // Every entry lies below: nothing follows, the last precedes.
        if (step > 0) return *count = 0, 0;
        return Deliver(t, s, PxIndexPos{}, false, -1, StopRule{}, count, space, buffers);
    }
    if (r != 0) return *count = 0, r;
    if (step > 0) return Deliver(t, s, pos, !exact, 1, StopRule{}, count, space, buffers);
    return Deliver(t, s, pos, false, -1, StopRule{}, count, space, buffers);
}

int PxIndexSearch(PxTableHandle* t, SlotWord index, const void* key, int kind, const void* current,
                  const uint8_t* id, int32_t* count, SlotWord space, RecordBuffer* buffers) {
    PxSecondary* s = PxSlotIndex(t, index);
    if (!s) return kErrBadIndex;
    if (*count <= 0) return *count = 0, 0;
    if (!key) return *count = 0, kEngineBadArgument;
    std::vector<uint8_t> stored;
    const size_t columns = s->fields.size();
    if (const int r = StoredKey(*t, *s, static_cast<const uint8_t*>(key), columns, &stored)) return *count = 0, r;
    StopRule rule{kind == kSearchEqual || kind == kSearchLess || kind == kSearchLessEqual ? kind : -1, stored.data(),
                  columns};
    PxIndexPos pos;
    if (current || id) {
        bool exact = false;
        const int r = Resume(t, s, current, id, &pos, &exact);
        if (r == kEnd) return *count = 0, 0;
        if (r != 0) return *count = 0, r;
        return Deliver(t, s, pos, !exact, 1, rule, count, space, buffers);
    }
    if (kind == kSearchLess || kind == kSearchLessEqual)
        return Deliver(t, s, PxIndexPos{}, false, 1, rule, count, space, buffers);
    int r = PxIndexSeek(s, stored.data(), columns, false, &pos);
    if (r == kEnd) return *count = 0, 0;
    if (r != 0) return *count = 0, PxMapStatus(r);
    if (kind == kSearchGreater) {
        // Past the entries equal to the key.
        while (const uint8_t* e = PxIndexAt(s, pos)) {
            if (PxIndexCompare(*s, e, stored.data(), columns) != 0) break;
            r = PxIndexStep(s, &pos, 1);
            if (r == kEnd) return *count = 0, 0;
            if (r != 0) return *count = 0, PxMapStatus(r);
        }
    }
    return Deliver(t, s, pos, true, 1, rule, count, space, buffers);
}

}  // namespace lqpdx
