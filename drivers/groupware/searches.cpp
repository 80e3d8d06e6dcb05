// Searches through an index slot's view: where to start (the first entry,
// the last, the entry after the current record, or the first entry at or
// after a key), which entries end the search (compared with a key), and what
// each match gives back (a record, its id and key image, or the key image).
// Also the counts of matches.
#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "document_cache.h"
#include "document_sets.h"
#include "index_views.h"
#include "response_checks.h"
#include "view_entries.h"
#include "item_values.h"
#include "view_tables.h"
#include "vorlo_driver.h"
#include "vorlo_slots.h"
#include "vorlo_utilities.h"

namespace lqvorlo {
namespace {

using namespace vorlo;

constexpr int kErrKindNotServed = -1048;

// Read-mode bits.
enum : uint32_t {
    kModeFirst = 0x1,
    kModeBackwards = 0x2,
    // Goes on after the entry of afterId. Without this bit FetchRecords starts at an end of the
    // view or at the start key.
    kModeNext = 0x4,
    kModeSkipEqual = 0x8,
    kModeStopAtKey = 0x10,
    // Takes effect only together with kModeNext and a distance pointer.
    kModeRelative = 0x20,
    kModeStopAtUnequal = 0x40,
    kModePrefix = 0x80,
    // The last four bits choose the output, and each caller sets one of them. Ids with keys is a
    // bit of its own, not the two single bits together, so the writing code tests for both forms.
    kModeKeys = 0x4000,
    kModeIds = 0x8000,
    kModeRecords = 0x10000,
    kModeIdsAndKeys = 0x20000,
};

// One row per kind, indexed by the kind number. startKey and compareKey say which roles the
// caller's key plays in a first search: where it starts, what ends it, both or neither.
struct KindRule {
    uint32_t bits;  // without first/next and the output
    bool startKey;
    bool compareKey;
};

// The read mode of each kind the driver serves (0 to 7).
constexpr KindRule kRules[] = {
    {kModeStopAtUnequal, true, true},
    {kModeSkipEqual, true, false},
    {0, true, false},
    {kModeStopAtKey, false, true},
    {0, false, true},
    {0, false, false},
    {kModeBackwards, false, false},
    {kModeStopAtUnequal | kModePrefix, true, true},
};

// The kinds that need key order: 0 to 4 and 7. Kinds 5 and 6 run through the whole view, forwards
// and backwards, without a key.
bool Comparing(int kind) { return (kind >= 0 && kind <= 4) || kind == 7; }

// The position of the record id's entry: the slot's current one when it
// holds the id, else found by a walk from the start.
Status LocateId(VorloIndexSlot& slot, uint32_t id, CollectionPosition& position, bool& found) {
    // A missing id is no client error: the function then returns 0 with found still false, so
    // callers must test both.
    found = false;
    position = SlotPosition(slot);
    Chunk chunk;
    // A failed read at the remembered position is not reported; it only leads to the walk from the
    // start.
    if (chunk.Read(slot.collection, position, kNavCurrent, 0, kNavCurrent, 1, kReadId) == 0 && chunk.returned == 1 &&
        bytes::Get32(chunk.bytes) == id) {
        found = true;
        return 0;
    }
    position = StartPosition();
    bool first = true;
    for (;;) {
        // The first read skips nothing, so that the view's first entry is looked at as well. Later
        // reads skip one, the entry the chunk before ended on.
        if (Status s = chunk.Read(slot.collection, position, kNavNext, first ? 0 : 1, kNavNext, kChunkLimit,
                                  kReadId | kReadPosition))
            return s;
        first = false;
        const uint8_t* at = chunk.bytes;
        for (uint32_t i = 0; i < chunk.returned; ++i) {
            CollectionPosition p{};
            const uint32_t entryId = bytes::Get32(at);
            p.level = bytes::Get16(at + 4);
            // The level is the index of the last number, so level 2 has three numbers. The limit
            // of 32 bounds what is stored.
            for (uint32_t l = 0; l <= p.level && l < 32; ++l) p.numbers[l] = bytes::Get32(at + 8 + 4 * l);
            // Four bytes of id, four up to the first number, and level + 1 numbers of four bytes:
            // a level 2 entry takes 12 + 8 = 20 bytes.
            at += 12 + 4 * p.level;
            if (entryId == id) {
                position = p;
                found = true;
                return 0;
            }
        }
        if (chunk.returned < kChunkLimit && !(chunk.signal & kSignalMore)) return 0;
    }
}

// The keys are borrowed and must stay valid during the call. On a first forward read startKey is
// the place to start; with kModeNext it only names the key whose equal entries kModeSkipEqual
// passes over.
struct FetchRequest {
    uint32_t mode = 0;
    const uint8_t* startKey = nullptr;
    const uint8_t* compareKey = nullptr;
    uint32_t afterId = 0;
    int32_t* distance = nullptr;  // with kModeRelative: in the move, out the part made
};

// Reads matching entries into the buffer as the mode asks; `count` is the
// number wanted on entry and the number given on return.
int FetchRecords(VorloTable& t, VorloIndexSlot& slot, const FetchRequest& r, int32_t* count, uint32_t space,
                 uint8_t* out) {
    // The number wanted is saved because count becomes the running tally. On an early return it
    // tells how many results were written.
    const int32_t wanted = *count;
    *count = 0;
    if (wanted <= 0) return kOk;
    const size_t parts = KeyFieldCount(slot);
    const uint32_t keyLength = KeyImageLength(t, slot.keyFields, parts);
    const bool backwards = r.mode & kModeBackwards;
    const uint16_t nav = backwards ? kNavPrevious : kNavNext;
    CollectionPosition position;
    uint32_t skip = 0;
    Status status = 0;
    if (r.mode & kModeNext) {
        bool found = false;
        if ((status = LocateId(slot, r.afterId, position, found))) return MapClientStatus(status, 0);
        if (!found) return kErrGeneral;
        // The entry found was already delivered, so the read begins one past it.
        skip = 1;
        if ((r.mode & kModeRelative) && r.distance) {
            // The read starts on the document the move reached.
            SetSlotPosition(slot, position);
            // MovePosition works on the position stored in the slot, which is why the located one
            // is put there first and the result is fetched back afterwards.
            if (const int moved = MovePosition(slot.collection, slot.position, *r.distance)) return moved;
            position = SlotPosition(slot);
            skip = 0;
        }
    } else if (backwards) {
        // With skip still 0 the last entry itself is the first one looked at.
        if ((status = PositionAtLast(slot.collection, position))) return MapClientStatus(status, 0);
    } else if (r.startKey) {
        if (!PositionAtKey(t, slot, r.startKey, (r.mode & kModePrefix) != 0, position, nullptr, status))
            return MapClientStatus(status, 0);
    } else {
        position = StartPosition();
    }
    // The extra byte keeps the buffer non-empty even when the key length is 0.
    std::vector<uint8_t> key(keyLength + 1);
    // Both this flag and the next are switched off by the first entry that passes their test, and
    // later entries are not tested again.
    bool skippingEqual = (r.mode & kModeSkipEqual) && r.startKey;
    // Only a first forward search has to reach its start key; a following one already stands on a
    // delivered entry.
    bool beforeStart = r.startKey && !(r.mode & (kModeNext | kModeBackwards));
    uint32_t room = space;
    for (;;) {
        // Twice the missing number is asked for, because entries that are not documents are passed
        // over. With 10 wanted and 4 given the read asks for 12, or for kChunkLimit if that is
        // less.
        const uint32_t ask = std::min<uint32_t>(2u * static_cast<uint32_t>(wanted - *count), kChunkLimit);
        Chunk chunk;
        if ((status = chunk.Read(slot.collection, position, nav, skip, nav, ask, kEntryMask)))
            return MapClientStatus(status, 0);
        skip = 1;
        const uint8_t* at = chunk.bytes;
        for (uint32_t i = 0; i < chunk.returned; ++i) {
            Entry e;
            at = ParseEntry(at, e);
            // Moved for passed-over entries too, so that the next chunk goes on behind the last
            // entry parsed and not behind the last one delivered.
            position = e.position;
            if (e.id & kNotADocument) continue;
            KeyImageFromSummary(t, slot.keyFields, parts, e.summary, e.unid, key.data());
            // A key no entry reaches leaves the client on the view's last entry.
            if (beforeStart) {
                // In a prefix search an entry that has the prefix counts as reached even if its
                // whole image compares lower than the key.
                if (CompareKeyImages(t, slot.keyFields, parts, key.data(), r.startKey) < 0 &&
                    !((r.mode & kModePrefix) && KeyImageHasPrefix(t, slot.keyFields, parts, key.data(), r.startKey)))
                    continue;
                beforeStart = false;
            }
            // This makes kind 1 out of a start at the key: with entries 10, 20, 20, 30 and the key
            // 20, both 20s are passed over and 30 is the first result.
            if (skippingEqual) {
                if (CompareKeyImages(t, slot.keyFields, parts, key.data(), r.startKey) == 0) continue;
                skippingEqual = false;
            }
            // With entries 10, 20, 20, 30 and the key 20, kind 0 starts at the first 20 and stops
            // at 30. Kind 3 starts at 10 and stops at the first 20, and kind 4 stops only at 30.
            // Stopping at the first entry outside is right only in an ascending view, which
            // CheckSearch demands for the comparing kinds.
            if (r.compareKey) {
                bool stop;
                const int order = CompareKeyImages(t, slot.keyFields, parts, key.data(), r.compareKey);
                if (r.mode & kModeStopAtUnequal)
                    stop = (r.mode & kModePrefix) ? !KeyImageHasPrefix(t, slot.keyFields, parts, key.data(), r.compareKey)
                                                  : order != 0;
                else if (r.mode & kModeStopAtKey)
                    stop = order >= 0;
                else
                    stop = order > 0;
                // The entry that ends the search is neither delivered nor stored as the slot's
                // position.
                if (stop) return kOk;
            }
            uint32_t used = 0;
            if (r.mode & kModeRecords) {
                // The record is built from the document itself; the entry's summary has served
                // only for the key image.
                const int result = DocumentRecord(t, e.id, out, room);
                // A full buffer is an error only when not even one record fitted.
                if (result == kErrBufferSmall) return *count > 0 ? kOk : result;
                if (result != kOk) return result;
                // A record image begins with its own length, which gives the step to the next one.
                used = bytes::Get32(out);
            } else {
                const bool id = r.mode & (kModeIds | kModeIdsAndKeys), keys = r.mode & (kModeKeys | kModeIdsAndKeys);
                // With a key length of 12 an entry takes 16 bytes for id and key, 4 for the id
                // alone and 12 for the key alone.
                used = (id ? 4 : 0) + (keys ? keyLength : 0);
                if (used > room) return *count > 0 ? kOk : kErrBufferSmall;
                if (id) bytes::Put32(out, e.id);
                if (keys) std::memcpy(out + (id ? 4 : 0), key.data(), keyLength);
            }
            out += used;
            room -= used;
            // Kept for each delivered entry, so that a following search from this id finds it in
            // LocateId at once, without the walk.
            SetSlotPosition(slot, e.position);
            if (++*count >= wanted) return kOk;
        }
        // A short chunk ends the view only if the client does not signal more.
        if (chunk.returned < ask && !(chunk.signal & kSignalMore)) return kOk;
        // An empty chunk ends the read even when more is signalled, since the position would not
        // move and the loop could go on forever.
        if (chunk.returned == 0) return kOk;
    }
}

// The common start: the slot and the kind (18 and 19 as 0); -1026 or -1048.
int CheckSearch(VorloTable* t, SlotWord index, int& kind) {
    // The kind is changed in place, so callers go on with 0 for 18 and 19. Kinds 16 and 17 pass
    // through and are resolved by the caller.
    if (!t) return kErrBadArgument;
    if (const int r = IndexSlotCheck(*t, static_cast<uint32_t>(index))) return r;
    if (kind == 18 || kind == 19) kind = 0;
    if (!(kind >= 0 && kind <= 7) && kind != 16 && kind != 17) return kErrKindNotServed;
    VorloIndexSlot& slot = SlotAt(*t, static_cast<uint32_t>(index));
    // A sorted set is searched through its index view, made here the first time.
    if (SortedDocumentSet(slot))
        if (const int r = MakeIndexReady(*t, slot)) return r;
    if (Comparing(kind) && (slot.state == kIndexView || slot.state == kIndexGroupedSelect) &&
        (slot.flags & kSlotNotAllAscending))
        return kErrKindNotServed;
    // Tested last, so that a sorted set is judged by the state it has after MakeIndexReady.
    if (slot.state != kIndexView) return kErrNotSupported;
    return kOk;
}

// Kind 16 of a first search: the slot's own simple search when it can be
// prepared, else every entry from the first (and no later repeat).
int RepeatKind(VorloTable& t, VorloIndexSlot& slot, const uint8_t*& key) {
    if (MakeIndexReady(t, slot) != kOk) {
        // The mark tells later searches of kind 16 or 17 that this one ran through every entry.
        slot.lastSearchKind = -1;
        key = nullptr;
        return 5;
    }
    key = slot.searchValue;
    return slot.lastSearchKind;
}

int SearchFirst(VorloTable* t, SlotWord index, const uint8_t* key, int kind, uint32_t output, int32_t* count,
                uint32_t space, uint8_t* buffer) {
    if (const int r = CheckSearch(t, index, kind)) return r;
    if (!count) return kErrBadArgument;
    VorloIndexSlot& slot = SlotAt(*t, static_cast<uint32_t>(index));
    // Replaces the caller's key as well as the kind: a repeat uses the value held in the slot.
    if (kind == 16 || kind == 17) kind = RepeatKind(*t, slot, key);
    // The kind from the slot can be negative, so the range is tested again before it indexes the
    // rules.
    if (kind < 0 || kind > 7) return kErrKindNotServed;
    const KindRule& rule = kRules[kind];
    if ((rule.startKey || rule.compareKey) && !key) return kErrBadArgument;
    FetchRequest r;
    r.mode = rule.bits | kModeFirst | output;
    r.startKey = rule.startKey ? key : nullptr;
    r.compareKey = rule.compareKey ? key : nullptr;
    return FetchRecords(*t, slot, r, count, space, buffer);
}

int SearchFollowing(VorloTable* t, SlotWord index, const uint8_t* compareKey, const uint8_t* startKey,
                    const uint32_t* id, int kind, uint32_t output, int32_t* count, uint32_t space, uint8_t* buffer) {
    if (const int r = CheckSearch(t, index, kind)) return r;
    if (!count || !id) return kErrBadArgument;
    VorloIndexSlot& slot = SlotAt(*t, static_cast<uint32_t>(index));
    if (kind == 16 || kind == 17) {
        if (slot.lastSearchKind == -2) return kErrKindNotServed;
        // The first search fell back to every entry, so the following one goes on in the same way.
        if (slot.lastSearchKind == -1) {
            kind = 5;
        } else {
            kind = slot.lastSearchKind;
            compareKey = slot.searchValue;
            // Without a start key a repeated kind 1 simply goes on after the id and passes over no
            // equal entries.
            startKey = nullptr;
        }
    }
    if (kind < 0 || kind > 7) return kErrKindNotServed;
    const KindRule& rule = kRules[kind];
    // Kinds 1 and 2 have no upper end and 5 and 6 no key, so these four alone need a key to stop
    // at.
    const bool comparesNext = kind == 0 || kind == 3 || kind == 4 || kind == 7;
    if (comparesNext && !compareKey) return kErrBadArgument;
    FetchRequest r;
    // The rule's skip bit is taken out and put back only for kind 1 with a start key. The caller
    // can then go on past all entries equal to that key, not only past the entry of the id.
    r.mode = (rule.bits & ~kModeSkipEqual) | (kind == 1 && startKey ? uint32_t{kModeSkipEqual} : 0u) | kModeNext | output;
    r.startKey = startKey;
    r.compareKey = comparesNext ? compareKey : nullptr;
    r.afterId = *id;
    return FetchRecords(*t, slot, r, count, space, buffer);
}

constexpr int kKindGroupedRows = 20;

// The rows of a grouped select (kind 20): from the first, or on from the
// last row read; 1 when the select cannot be prepared.
int GroupedSearch(VorloTable* t, SlotWord index, bool fromStart, int32_t* count, uint8_t* buffer) {
    if (!t) return kErrBadArgument;
    if (const int r = IndexSlotCheck(*t, static_cast<uint32_t>(index))) return r;
    if (!count) return kErrBadArgument;
    VorloIndexSlot& slot = SlotAt(*t, static_cast<uint32_t>(index));
    if (slot.state != kIndexGroupedSelect) return kErrKindNotServed;
    // Only a read from the start prepares the select. A following one needs the collection that an
    // earlier read left open.
    if (fromStart ? MakeSelectReady(*t, slot) != kOk : !slot.collection) return fromStart ? 1 : kErrGeneral;
    // One row takes four bytes and the key image. A negative count is sized as 0.
    const uint32_t each = 4 + slot.keyLength;
    return ReadGroupedRows(*t, slot, fromStart, count, each * static_cast<uint32_t>(std::max(*count, 0)), buffer);
}

// Chooses what the id-and-key searches write. A filtered slot without a key gives ids only, and
// kind 17 on a keyed slot gives key images only. CheckSearch must have run on the kind before, so
// that 18 and 19 arrive as 0 and give both.
uint32_t IdxOutput(const VorloIndexSlot& slot, int kind) {
    if (kind == 16 || kind == 17) {
        if ((slot.flags & kSlotFiltered) && !(slot.flags & kSlotKeyed)) return kModeIds;
        if (kind == 17 && (slot.flags & kSlotKeyed)) return kModeKeys;
    }
    return kModeIdsAndKeys;
}

}  // namespace

// Plain reading in index order: no key is set, so nothing is compared and only the count, the
// buffer or the end of the view stops it. The slot must already be an index view; ReadView
// prepares a sorted set before it calls.
int ReadThroughIndex(VorloTable& t, uint32_t index, bool backwards, bool fromStart, uint32_t after, int32_t* count,
                     uint32_t space, uint8_t* buffer, int32_t* distance) {
    if (const int r = IndexSlotCheck(t, index)) return r;
    VorloIndexSlot& slot = SlotAt(t, index);
    if (slot.state != kIndexView) return kErrNotSupported;
    FetchRequest r;
    r.mode = (fromStart ? kModeFirst : kModeNext) | (backwards ? kModeBackwards : 0u) | kModeRecords;
    r.afterId = after;
    if (distance) {
        r.mode |= kModeRelative;
        r.distance = distance;
    }
    return FetchRecords(t, slot, r, count, space, buffer);
}

// Counts what the slot's own search would match, or all documents of the table's view for index 0.
// The result is -1 when the count cannot be made, which differs from 0 for no matches.
int CountMatches(VorloTable& t, uint32_t index) {
    uint16_t collection = t.collection;
    VorloIndexSlot* slot = nullptr;
    int kind = 5;
    if (index) {
        if (IndexSlotCheck(t, index) != kOk) return -1;
        slot = &SlotAt(t, index);
        // Without a search kind in the slot there is nothing to count by.
        if (slot->lastSearchKind < 0) return -1;
        kind = slot->lastSearchKind;
        collection = slot->collection;
    }
    const uint8_t* value = slot ? slot->searchValue : nullptr;
    // Kinds 5 and 6 count every document, whatever value the slot holds.
    if (kind == 5 || kind == 6) value = nullptr;
    const size_t parts = slot ? KeyFieldCount(*slot) : 0;
    CollectionPosition position = StartPosition();
    const uint16_t nav = kNavNext;
    const uint32_t skip = 0;
    Status status = 0;
    if (value && (kind == 0 || kind == 7)) {
        uint32_t matches = 0;
        // PositionAtKey supplies the number of matches itself, so kinds 0 and 7 need no walk. A
        // false result with a zero status means no match, not a failure.
        if (!PositionAtKey(t, *slot, value, kind == 7, position, &matches, status)) return status ? -1 : 0;
        return static_cast<int>(matches);
    }
    // Greater kinds start at the value; smaller ones count from the first
    // entry up to the value (walking back from it would pass over the
    // entries equal to it after the first one).
    if (value && (kind == 1 || kind == 2)) {
        if (!PositionAtKey(t, *slot, value, false, position, nullptr, status)) return status ? -1 : 0;
    }
    int total = 0;
    std::vector<uint8_t> key(slot ? KeyImageLength(t, slot->keyFields, parts) + 1 : 1);
    for (bool first = true;; first = false) {
        Chunk chunk;
        // Summaries are read only when there is a value to compare with; a plain count needs just
        // the id and the position.
        const uint32_t mask = slot && value ? kEntryMask : (kReadId | kReadPosition);
        if (chunk.Read(collection, position, nav, first ? skip : 1, nav, kChunkLimit, mask)) return -1;
        if (chunk.returned == 0) break;
        const uint8_t* at = chunk.bytes;
        for (uint32_t i = 0; i < chunk.returned; ++i) {
            uint32_t id;
            if (mask == kEntryMask) {
                Entry e;
                at = ParseEntry(at, e);
                id = e.id;
                position = e.position;
                if (id & kNotADocument) continue;
                KeyImageFromSummary(t, slot->keyFields, parts, e.summary, e.unid, key.data());
                const int order = CompareKeyImages(t, slot->keyFields, parts, key.data(), value);
                // With entries 10, 20, 20, 30 and the value 20, kind 1 counts 1, kind 2 counts 3,
                // kind 3 counts 1 and kind 4 counts 3. For kinds 1 and 2 an entry outside is only
                // passed over, since the matches lie behind it.
                const bool in = kind == 1 ? order > 0 : kind == 2 ? order >= 0 : kind == 3 ? order < 0 : order <= 0;
                if (in) ++total;
                else if (kind == 3 || kind == 4) return total;  // past the value
                continue;
            }
            id = bytes::Get32(at);
            CollectionPosition p{};
            p.level = bytes::Get16(at + 4);
            for (uint32_t l = 0; l <= p.level && l < 32; ++l) p.numbers[l] = bytes::Get32(at + 8 + 4 * l);
            at += 12 + 4 * p.level;
            position = p;
            if (!(id & kNotADocument)) ++total;
        }
    }
    return total;
}

}  // namespace lqvorlo

using namespace lqvorlo;

VLMR_EXPORT int Search(VorloTable* t, SlotWord index, const uint8_t* key, SlotWord kind, int32_t* count,
                       SlotWord space, uint8_t* buffer) {
    return SearchFirst(t, index, key, static_cast<int>(kind), kModeRecords, count, static_cast<uint32_t>(space),
                       buffer);
}

VLMR_EXPORT int SearchNext(VorloTable* t, SlotWord index, const uint8_t* compareKey, const uint8_t* startKey,
                           const uint32_t* id, SlotWord kind, int32_t* count, SlotWord space, uint8_t* buffer) {
    return SearchFollowing(t, index, compareKey, startKey, id, static_cast<int>(kind), kModeRecords, count,
                           static_cast<uint32_t>(space), buffer);
}

// The id-and-key searches have no buffer size: the engine's buffer holds
// `count` ids and key images.
VLMR_EXPORT int SearchIdx(VorloTable* t, SlotWord index, const uint8_t* key, SlotWord kind, int32_t* count,
                          uint8_t* buffer) {
    int k = static_cast<int>(kind);
    if (k == kKindGroupedRows) return GroupedSearch(t, index, true, count, buffer);
    // Checked here as well as in SearchFirst, because the slot is needed before that call to
    // choose the output and size the buffer.
    if (const int r = CheckSearch(t, index, k)) return r;
    if (!count) return kErrBadArgument;
    const VorloIndexSlot& slot = SlotAt(*t, static_cast<uint32_t>(index));
    const uint32_t output = IdxOutput(slot, k);
    const uint32_t each = 4 + slot.keyLength;
    return SearchFirst(t, index, key, k, output, count, each * static_cast<uint32_t>(std::max(*count, 0)), buffer);
}

VLMR_EXPORT int SearchNextIdx(VorloTable* t, SlotWord index, const uint8_t* compareKey, const uint8_t* startKey,
                              const uint32_t* id, SlotWord kind, int32_t* count, uint8_t* buffer) {
    int k = static_cast<int>(kind);
    if (k == kKindGroupedRows) return GroupedSearch(t, index, false, count, buffer);
    if (const int r = CheckSearch(t, index, k)) return r;
    if (!count) return kErrBadArgument;
    const VorloIndexSlot& slot = SlotAt(*t, static_cast<uint32_t>(index));
    const uint32_t each = 4 + slot.keyLength;
    return SearchFollowing(t, index, compareKey, startKey, id, k, IdxOutput(slot, k), count,
                           each * static_cast<uint32_t>(std::max(*count, 0)), buffer);
}

VLMR_EXPORT int SearchCount(VorloTable* t, SlotWord index, int32_t* count, SlotWord countFlag) {
    if (!t || !count) return kErrBadArgument;
    if (const int r = IndexSlotCheck(*t, static_cast<uint32_t>(index))) return r;
    *count = -1;
    // Without the flag the caller gets -1 as the count and nothing is prepared.
    if (!countFlag) return kOk;
    VorloIndexSlot& slot = SlotAt(*t, static_cast<uint32_t>(index));
    if (slot.state == kIndexGroupedSelect) return kErrNotSupported;
    // The mark makes CountMatches return -1, so a search that could not be prepared gives an
    // unknown count rather than an error.
    if (MakeIndexReady(*t, slot) != kOk) slot.lastSearchKind = -1;
    if (slot.state == kIndexSortedSet) {
        // A pushed-down set counts its documents once it has been searched.
        auto* set = static_cast<VorloDocumentSet*>(slot.documentSet);
        // The order matters: the set is filled first, then loses the responses whose parent fails,
        // and only then are its ids counted.
        if (const int r = FillDocumentSet(*t, set)) return r;
        if (const int r = CheckResponses(*t, *set)) return r;
        *count = static_cast<int32_t>(CountIds(*set));
        return kOk;
    }
    if (slot.state != kIndexView) return kErrGeneral;
    // A slot without an open collection keeps the count at -1, and the call still succeeds.
    if (slot.collection) *count = CountMatches(*t, static_cast<uint32_t>(index));
    return kOk;
}
