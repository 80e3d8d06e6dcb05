// Reading records in the order of a maintained secondary index: the index's
// entries name their records by primary key, which the primary index finds.
// A walk resumes after the caller's current record by seeking its index key
// followed by its record id, so equal index keys continue in primary-key
// order and a record deleted meanwhile is simply passed.
#include <cstring>
#include <functional>
#include <limits>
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
    // Begins with (single text column): the key's text, or blank.
    std::string text;
    bool blank = false, noCase = false;
    size_t width = 0;

    bool Begins(const uint8_t* entry) const {
        const std::string value(reinterpret_cast<const char*>(entry), strnlen(reinterpret_cast<const char*>(entry), width));
        if (blank || value.empty()) return blank && value.empty();
        if (value.size() < text.size()) return false;
        for (size_t i = 0; i < text.size(); ++i) {
            char a = value[i], b = text[i];
            if (noCase) {
                if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
                if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
            }
            if (a != b) return false;
        }
        return true;
    }

    bool Holds(const PxSecondary& s, const uint8_t* entry) const {
        if (kind == kSearchBegins) return Begins(entry);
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

// Output of a walk: true while there is room for the entry's output.
using Emit = std::function<bool(const uint8_t* entry, int* status)>;

// Hands the entries from `pos` on (with `includeStart` the entry at `pos`
// first) to `emit` while the rule holds and `emit` has room.
int Walk(PxSecondary* s, PxIndexPos pos, bool includeStart, int step, const StopRule& rule, int32_t* count,
         const Emit& emit) {
    const int32_t wanted = *count;
    *count = 0;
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
        int status = 0;
        if (!emit(entry, &status)) return status;
        ++*count;
    }
    return 0;
}

// Appends the records the entries name as RecordBuffers.
int Deliver(PxTableHandle* t, PxSecondary* s, PxIndexPos pos, bool includeStart, int step, const StopRule& rule,
            int32_t* count, SlotWord space, RecordBuffer* buffers) {
    auto* out = reinterpret_cast<uint8_t*>(buffers);
    uint32_t room = static_cast<uint32_t>(space);
    return Walk(s, pos, includeStart, step, rule, count, [&](const uint8_t* entry, int* status) {
        const uint8_t* record = RecordOf(t, *s, entry);
        if (!record) return *status = kErrBadFile, false;
        if (!PxRecordToBuffer(*t, record, room, out)) return false;
        uint32_t used;
        std::memcpy(&used, out, 4);
        out += used;
        room -= used;
        return true;
    });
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

// Writes an entry's output: the record id, then each index column as a
// search-key part (flag byte and packed value).
bool EmitEntry(const PxTableHandle& t, const PxSecondary& s, const uint8_t* entry, uint8_t** out) {
    std::vector<uint8_t> image(static_cast<size_t>(t.data->RecordSize()), 0);
    size_t at = 0;
    for (int f : s.fields) {
        const PxColumn& c = t.columns[static_cast<size_t>(f)];
        std::memcpy(image.data() + c.offset, entry + at, static_cast<size_t>(c.width));
        at += static_cast<size_t>(c.width);
    }
    std::memcpy(*out, entry + at, t.RecordIdSize());
    *out += t.RecordIdSize();
    for (int f : s.fields) *out += PxPackColumn(t, static_cast<size_t>(f), image.data(), *out);
    return true;
}

// Packs index column `i` of an entry as a search-key part.
uint32_t PackEntryColumn(const PxTableHandle& t, const PxSecondary& s, const uint8_t* entry, size_t i, uint8_t* out) {
    std::vector<uint8_t> image(static_cast<size_t>(t.data->RecordSize()), 0);
    size_t at = PxIndexPrefixLength(s, i);
    const PxColumn& c = t.columns[static_cast<size_t>(s.fields[i])];
    std::memcpy(image.data() + c.offset, entry + at, static_cast<size_t>(c.width));
    return PxPackColumn(t, static_cast<size_t>(s.fields[i]), image.data(), out);
}

// The rule of a search type over `stored` (the key's stored form); type 7
// needs an index of one text column.
int RuleFor(const PxTableHandle& t, const PxSecondary& s, int kind, const uint8_t* key, const std::vector<uint8_t>& stored,
            StopRule* rule) {
    *rule = StopRule{};
    rule->key = stored.data();
    rule->columns = s.fields.size();
    if (kind == kSearchEqual || kind == kSearchLess || kind == kSearchLessEqual) rule->kind = kind;
    if (kind != kSearchBegins) return 0;
    const size_t f = static_cast<size_t>(s.fields[0]);
    if (s.fields.size() != 1 || t.columns[f].type != kTypeAlpha) return kErrIndexKind;
    rule->kind = kind;
    rule->blank = (key[0] & 0x80) != 0;
    // The text as stored (upper-cased in a case-insensitive index).
    rule->width = static_cast<size_t>(t.columns[f].width);
    rule->text.assign(reinterpret_cast<const char*>(stored.data()), strnlen(reinterpret_cast<const char*>(stored.data()), rule->width));
    rule->noCase = t.caseInsensitive;
    return 0;
}

}  // namespace

int PxIndexSearchEntries(PxTableHandle* t, SlotWord index, const void* key, int kind, const void* current,
                         const uint8_t* id, int32_t* count, uint8_t* buffer) {
    PxSecondary* s = PxSlotIndex(t, index);
    if (!s) return *count = 0, kErrBadIndex;
    if (*count <= 0) return *count = 0, 0;
    // Begins-with needs an index of one text column; its key is that one.
    if (kind == kSearchBegins &&
        (s->fields.size() != 1 || t->columns[static_cast<size_t>(s->fields[0])].type != kTypeAlpha))
        return *count = 0, kErrIndexKind;
    std::vector<uint8_t> stored;
    StopRule rule;
    if (kind != kSearchFirst && kind != kSearchLast) {
        if (!key) return *count = 0, kEngineBadArgument;
        if (const int r = StoredKey(*t, *s, static_cast<const uint8_t*>(key), s->fields.size(), &stored)) return *count = 0, r;
        if (const int r = RuleFor(*t, *s, kind, static_cast<const uint8_t*>(key), stored, &rule)) return *count = 0, r;
    }
    uint8_t* out = buffer;
    const Emit emit = [&](const uint8_t* entry, int*) { return EmitEntry(*t, *s, entry, &out); };
    const int step = kind == kSearchLast ? -1 : 1;
    PxIndexPos pos;
    if (current || id) {
        bool exact = false;
        const int r = Resume(t, s, current, id, &pos, &exact);
        if (r == kEnd) {
            if (step > 0) return *count = 0, 0;
            return Walk(s, PxIndexPos{}, false, -1, rule, count, emit);
        }
        if (r != 0) return *count = 0, r;
        if (step < 0) return Walk(s, pos, false, -1, rule, count, emit);
        return Walk(s, pos, !exact, 1, rule, count, emit);
    }
    if (kind == kSearchFirst || kind == kSearchLast || kind == kSearchLess || kind == kSearchLessEqual)
        return Walk(s, PxIndexPos{}, false, step, rule, count, emit);
    int r = PxIndexSeek(s, stored.data(), s->fields.size(), false, &pos);
    if (r == kEnd) return *count = 0, 0;
    if (r != 0) return *count = 0, PxMapStatus(r);
    if (kind == kSearchGreater) {
        while (const uint8_t* e = PxIndexAt(s, pos)) {
            if (PxIndexCompare(*s, e, stored.data(), s->fields.size()) != 0) break;
            r = PxIndexStep(s, &pos, 1);
            if (r == kEnd) return *count = 0, 0;
            if (r != 0) return *count = 0, PxMapStatus(r);
        }
    }
    return Walk(s, pos, true, 1, rule, count, emit);
}

int PxIndexList(PxTableHandle* t, SlotWord index, const void* leading, const void* last, int32_t* count,
                uint8_t* buffer) {
    PxSecondary* s = PxSlotIndex(t, index);
    if (!s) return *count = 0, kErrBadIndex;
    if (*count <= 0) return *count = 0, 0;
    const size_t columns = s->fields.size();
    // A leading key names the columns before the listed one.
    const bool lead = leading && columns > 1;
    if (leading && t->memoMode != 2) return *count = 0, kErrIndexKind;
    std::vector<uint8_t> leadKey;
    if (lead) {
        std::vector<uint8_t> packed(static_cast<const uint8_t*>(leading),
                                    static_cast<const uint8_t*>(leading) + [&] {
                                        size_t n = 0;
                                        for (size_t i = 0; i + 1 < columns; ++i)
                                            n += 1 + PxValueSize(t->fields[static_cast<size_t>(s->fields[i])]);
                                        return n;
                                    }());
        packed.push_back(0x80);  // the listed column blank: below every value
        packed.resize(packed.size() + PxValueSize(t->fields[static_cast<size_t>(s->fields.back())]), 0);
        if (const int r = StoredKey(*t, *s, packed.data(), columns, &leadKey)) return *count = 0, r;
    }
    PxIndexPos pos;
    bool includeStart = false;
    std::vector<uint8_t> previous;
    if (last) {
        if (const int r = StoredKey(*t, *s, static_cast<const uint8_t*>(last), columns, &previous)) return *count = 0, r;
    }
    const std::vector<uint8_t>* seek = last ? &previous : lead ? &leadKey : nullptr;
    if (seek) {
        const int r = PxIndexSeek(s, seek->data(), columns, false, &pos);
        if (r == kEnd) return *count = 0, 0;
        if (r != 0) return *count = 0, PxMapStatus(r);
        includeStart = true;
    }
    StopRule rule;
    if (lead) {
        rule.kind = kSearchEqual;
        rule.key = leadKey.data();
        rule.columns = columns - 1;
    }
    // Each distinct key of the index gives one value of its last column.
    uint8_t* out = buffer;
    const int32_t wanted = *count;
    int32_t written = 0;
    int32_t budget = std::numeric_limits<int32_t>::max();
    const int r = Walk(s, pos, includeStart, 1, rule, &budget, [&](const uint8_t* entry, int*) {
        if (!previous.empty() && PxIndexCompare(*s, entry, previous.data(), columns) == 0) return true;
        previous.assign(entry, entry + PxIndexPrefixLength(*s, columns));
        out += PackEntryColumn(*t, *s, entry, columns - 1, out);
        return ++written < wanted;
    });
    *count = written;
    return r;
}

int PxIndexRelative(PxTableHandle* t, SlotWord index, const void* key, const uint8_t* id, int32_t* distance,
                    int32_t* count, SlotWord space, RecordBuffer* buffers) {
    PxSecondary* s = PxSlotIndex(t, index);
    if (!s) return kErrBadIndex;
    if (*count <= 0) return *count = 0, 0;
    const int32_t wanted = *distance;
    const int step = wanted < 0 ? -1 : 1;
    const int32_t goal = wanted < 0 ? -wanted : wanted;
    PxIndexPos pos;
    int32_t reached = 0;
    bool ranOff = false;
    int r = 0;
    if (!key && !id) {
        r = PxIndexStep(s, &pos, step);
    } else {
        bool exact = false;
        r = Resume(t, s, key, id, &pos, &exact);
        if (r != 0 && r != kEnd) return *count = 0, r;  // already the slot's status
        if (r == kEnd) {
            // Every entry lies below the current one: forward runs off at
            // once onto the last, backward the last is one step away.
            pos = PxIndexPos{};
            r = PxIndexStep(s, &pos, -1);
            ranOff = step > 0;
            reached = step > 0 ? 0 : 1;
        } else if (r == 0 && !exact) {
            // On the entry after the vanished one: one step forward, and
            // the one before it is one step backward.
            reached = 1;
            if (step < 0) r = PxIndexStep(s, &pos, -1);
        }
    }
    if (r == kEnd) return *count = 0, *distance = 0, 0;
    if (r != 0) return *count = 0, PxMapStatus(r);
    while (!ranOff && reached < goal) {
        PxIndexPos next = pos;
        r = PxIndexStep(s, &next, step);
        if (r == kEnd) {
            ranOff = true;
            break;
        }
        if (r != 0) return *count = 0, PxMapStatus(r);
        pos = next;
        ++reached;
    }
    const int32_t moved = ranOff ? reached + 1 : reached;
    *distance = wanted < 0 ? -moved : moved;
    return Deliver(t, s, pos, true, 1, StopRule{}, count, space, buffers);
}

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
    StopRule rule;
    rule.kind = kind == kSearchEqual || kind == kSearchLess || kind == kSearchLessEqual ? kind : -1;
    rule.key = stored.data();
    rule.columns = columns;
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
