// Reading a view table's documents as records in the view's order: first,
// last, next and previous, with the reading position and the two before it
// kept so that a read after another move finds its place again.
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "document_cache.h"
#include "document_sets.h"
#include "index_views.h"
#include "response_checks.h"
#include "view_entries.h"
#include "view_tables.h"
#include "vorlo_driver.h"
#include "vorlo_slots.h"
#include "vorlo_utilities.h"

namespace lqvorlo {
namespace {

using namespace vorlo;

constexpr uint32_t kNotADocumentMark = 0x40000000u;

// The table keeps its positions as bytes: they are copied in and out.
CollectionPosition Remembered(const VorloTable& t, int k) {
    CollectionPosition p;
    std::memcpy(&p, t.position.positions[k].bytes, sizeof p);
    return p;
}
void SetCurrent(VorloTable& t, const CollectionPosition& p) {
    std::memcpy(t.position.positions[0].bytes, &p, sizeof p);
}
static_assert(sizeof(CollectionPosition) == sizeof(VorloCollectionPosition));

void ResetPosition(CollectionPosition& p) {
    std::memset(&p, 0, sizeof p);
    p.numbers[0] = 1;
}

// The two older positions move down one place; the current one stays.
void PushHistory(VorloTable& t) {
    std::memmove(&t.position.positions[1], &t.position.positions[0], 2 * sizeof(VorloCollectionPosition));
}

bool Empty(const CollectionPosition& p) { return p.level == 0 && p.numbers[0] == 0; }

struct LockedChunk {
    Handle buffer = 0;
    uint32_t returned = 0;
    uint16_t signal = 0;
    const uint8_t* bytes = nullptr;
};

Status ReadChunk(uint16_t collection, CollectionPosition& position, uint16_t skipNav, uint32_t skipCount,
                 uint16_t returnNav, uint32_t count, uint32_t mask, LockedChunk& chunk) {
    const Status s =
        ClientEntry<ReadEntriesFn>(kSlotReadEntries)(collection, &position, skipNav, skipCount, returnNav, count, mask,
                                                     &chunk.buffer, nullptr, nullptr, &chunk.returned, &chunk.signal);
    if (s == 0) chunk.bytes = static_cast<const uint8_t*>(ClientEntry<MemLockFn>(kSlotMemLock)(chunk.buffer));
    return s;
}

void ReleaseChunk(LockedChunk& chunk) {
    if (!chunk.buffer) return;
    ClientEntry<MemUnlockFn>(kSlotMemUnlock)(chunk.buffer);
    ClientEntry<MemFreeFn>(kSlotMemFree)(chunk.buffer);
    chunk = {};
}

// One entry of a chunk read with kEntryMask (or without the universal id and summary).
struct MaskedEntry {
    uint32_t id;
    const uint8_t* unid;
    CollectionPosition position;
    const uint8_t* summary;
};

const uint8_t* ParseMaskedEntry(const uint8_t* p, uint32_t mask, MaskedEntry& e) {
    e = {};
    e.id = bytes::Get32(p);
    p += 4;
    if (mask & kReadUnid) {
        e.unid = p;
        p += 16;
    }
    if (mask & kReadPosition) {
        e.position.level = bytes::Get16(p);
        for (uint32_t l = 0; l <= e.position.level && l < 32; ++l) e.position.numbers[l] = bytes::Get32(p + 4 + 4 * l);
        p += 8 + 4 * e.position.level;
    }
    if (mask & kReadSummary) {
        e.summary = p;
        p += bytes::Get16(p);
    }
    return p;
}

// The last entry of the view: the last of each level, down to the bottom.
int WalkToLast(VorloTable& t, CollectionPosition& position) {
    ResetPosition(position);
    for (;;) {
        LockedChunk chunk;
        if (Status s = ReadChunk(t.collection, position, kNavLastPeer, 1, kNavCurrent, 1, kReadId, chunk))
            return MapClientStatus(s, 0);
        ReleaseChunk(chunk);
        CollectionPosition below = position;
        if (Status s = ReadChunk(t.collection, below, kNavFirstChild, 1, kNavCurrent, 1, kReadId, chunk))
            return MapClientStatus(s, 0);
        const bool more = chunk.returned > 0;
        ReleaseChunk(chunk);
        if (!more) return kOk;
        position = below;
    }
}

// Puts the current position on the entry of the record id.
int LocatePosition(VorloTable& t, uint32_t id) {
    for (int k = 0; k < 3; ++k) {
        CollectionPosition p = Remembered(t, k);
        if (Empty(p)) continue;
        LockedChunk chunk;
        if (ReadChunk(t.collection, p, kNavCurrent, 0, kNavCurrent, 1, kReadId, chunk) != 0) continue;
        const bool found = chunk.returned == 1 && bytes::Get32(chunk.bytes) == id;
        ReleaseChunk(chunk);
        if (!found) continue;
        if (k) {
            const VorloCollectionPosition chosen = t.position.positions[k];
            std::memmove(&t.position.positions[1], &t.position.positions[0], k * sizeof(VorloCollectionPosition));
            t.position.positions[0] = chosen;
        }
        return kOk;
    }
    PushHistory(t);
    CollectionPosition p;
    ResetPosition(p);
    bool first = true;
    for (;;) {
        LockedChunk chunk;
        if (Status s = ReadChunk(t.collection, p, kNavNext, first ? 0 : 1, kNavNext, kChunkLimit,
                                 kReadId | kReadPosition, chunk))
            return MapClientStatus(s, 0);
        first = false;
        const uint8_t* at = chunk.bytes;
        for (uint32_t i = 0; i < chunk.returned; ++i) {
            MaskedEntry e;
            at = ParseMaskedEntry(at, kReadId | kReadPosition, e);
            if (e.id == id) {
                SetCurrent(t, e.position);
                ReleaseChunk(chunk);
                return kOk;
            }
        }
        const bool more = chunk.returned == kChunkLimit || (chunk.signal & kSignalMore);
        ReleaseChunk(chunk);
        if (!more) return kErrGeneral;
    }
}

// Reads up to *count records into the buffers, forwards or backwards, either
// from the start (or end) of the view or after the record `after`.
// With `distance` the read starts on the document that many places from
// `after` and `distance` becomes the part of the move made.
int FetchView(VorloTable& t, bool backwards, bool fromStart, uint32_t after, int32_t* count, SlotWord space,
              RecordBuffer* buffers, int32_t* distance = nullptr) {
    const int32_t wanted = *count;
    *count = 0;
    if (!t.collection) return kErrGeneral;
    if (wanted <= 0) return kOk;
    const uint16_t nav = backwards ? kNavPrevious : kNavNext;
    CollectionPosition position;
    uint32_t skip = 0;
    if (fromStart) {
        // A first read shows the view as it is now: its count is taken anew.
        if (Status s = ClientEntry<CollectionRefreshFn>(kSlotCollectionRefresh)(t.collection))
            return MapClientStatus(s, 0);
        t.countStale = 1;
        PushHistory(t);
        if (backwards) {
            if (const int r = WalkToLast(t, position)) return r;
        } else {
            ResetPosition(position);
        }
    } else {
        if (const int r = LocatePosition(t, after)) return r;
        skip = 1;
        if (distance) {
            if (const int r = RelativeMove(t, 0, *distance)) return r;
            skip = 0;
        }
        position = Remembered(t, 0);
    }
    auto* out = reinterpret_cast<uint8_t*>(buffers);
    uint32_t room = static_cast<uint32_t>(space);
    for (;;) {
        const uint32_t ask = std::min<uint32_t>(2 * static_cast<uint32_t>(wanted - *count), kChunkLimit);
        LockedChunk chunk;
        if (Status s = ReadChunk(t.collection, position, nav, skip, nav, ask, kEntryMask, chunk))
            return MapClientStatus(s, 0);
        skip = 1;
        const uint8_t* at = chunk.bytes;
        int result = kOk;
        for (uint32_t i = 0; i < chunk.returned && *count < wanted; ++i) {
            MaskedEntry e;
            at = ParseMaskedEntry(at, kEntryMask, e);
            if (e.id >= kNotADocumentMark) continue;
            result = BuildRecordFromSummary(t, e.id, e.unid, e.summary, out, room);
            if (result != kOk) break;
            const uint32_t used = bytes::Get32(out);
            out += used;
            room -= used;
            ++*count;
            SetCurrent(t, e.position);
        }
        const bool more = chunk.returned == ask || (chunk.signal & kSignalMore);
        ReleaseChunk(chunk);
        // A full buffer after at least one record is a shorter read, not a failure.
        if (result == kErrBufferSmall) return *count > 0 ? kOk : result;
        if (result != kOk) return result;
        if (*count >= wanted || !more) return kOk;
    }
}

}  // namespace

// The document of the id through the table's document cache.
int CachedDocument(VorloTable& t, uint32_t id, uint32_t& document) {
    if (t.cachedDocumentHandle && t.cachedDocumentId == id) {
        document = t.cachedDocumentHandle;
        return kOk;
    }
    Handle opened = 0;
    if (Status s = ClientEntry<DocOpenFn>(kSlotDocOpen)(t.connection->database, id, 0, &opened))
        return MapClientStatus(s, 0);
    // A sealed document is unsealed by the client for a user who may read it.
    uint16_t signedFlag = 0, sealed = 0;
    if (ClientEntry<SealInfoFn>(kSlotSealInfo)(opened, &signedFlag, &sealed) == 1 && sealed == 1)
        if (Status s = ClientEntry<UnsealFn>(kSlotUnseal)(opened, 0, 0)) {
            ClientEntry<DocCloseFn>(kSlotDocClose)(opened);
            return MapClientStatus(s, 0);
        }
    if (t.cachedDocumentHandle) ClientEntry<DocCloseFn>(kSlotDocClose)(t.cachedDocumentHandle);
    t.cachedDocumentHandle = opened;
    t.cachedDocumentId = id;
    document = opened;
    return kOk;
}

void DropCachedDocument(VorloTable& t) {
    if (t.cachedDocumentHandle) ClientEntry<DocCloseFn>(kSlotDocClose)(t.cachedDocumentHandle);
    t.cachedDocumentHandle = 0;
    t.cachedDocumentId = 0;
}

// One record of a document, asking the user once per field whose text is
// longer than the field: No ends the read with -999.
int DocumentRecord(VorloTable& t, uint32_t id, uint8_t* out, uint32_t room) {
    return DocumentRecord(t, id, out, room, (t.flags & kTableIgnoreTruncation) == 0);
}

int DocumentRecord(VorloTable& t, uint32_t id, uint8_t* out, uint32_t room, bool check) {
    uint32_t document = 0;
    if (const int r = CachedDocument(t, id, document)) return r;
    int32_t unchecked = -1;
    for (;;) {
        int32_t truncated = -1;
        const int r = BuildRecordFromDocument(t, id, document, check, unchecked, out, room, truncated);
        if (r != -4) return r;
        if (!AskYesNo()) return kErrCancelled;
        unchecked = truncated;
        if (!check) return r;
    }
}

namespace {

// The record image of a document at `out`, which then moves past it.
int AppendDocumentRecord(VorloTable& t, uint32_t id, bool check, uint8_t*& out, uint32_t& room) {
    const int r = DocumentRecord(t, id, out, room, check);
    if (r != kOk) return r;
    const uint32_t used = bytes::Get32(out);
    out += used;
    room -= used;
    return kOk;
}

// True when the id is one of the set's.
bool InSet(VorloDocumentSet& set, uint32_t id) {
    uint32_t probe = id;
    NextId(set, false, probe);
    return probe != 0;
}

// Reads the documents of a set: the form table's own, or a pushed-down one.
int FetchSet(VorloTable& t, VorloDocumentSet* set, bool backwards, bool fromStart, uint32_t after, int32_t* count,
             SlotWord space, RecordBuffer* buffers, int32_t* distance = nullptr) {
    const int32_t wanted = *count;
    *count = 0;
    if (!set) return kErrGeneral;
    if (wanted <= 0) return kOk;
    if (fromStart)
        if (const int r = FillDocumentSet(t, set)) return r;
    auto* out = reinterpret_cast<uint8_t*>(buffers);
    uint32_t room = static_cast<uint32_t>(space);
    uint32_t id = after;
    bool first = fromStart;
    // A relative read delivers the document the move reached first.
    bool onTarget = false;
    const bool checkParents = ReadsCheckParents(t, *set);
    if (distance) {
        if (!InSet(*set, after)) return kErrGeneral;
        int32_t n = *distance + 1;  // the set's move counts the start as one
        RelativeMove(*set, n, id);
        *distance = n;
        onTarget = true;
    }
    while (*count < wanted) {
        if (!onTarget) {
            const int step = backwards ? PreviousId(*set, first, id) : NextId(*set, first, id);
            first = false;
            if (step != kOk) return fromStart || *count > 0 || id != 0 ? kOk : kErrGeneral;
        }
        onTarget = false;
        if (checkParents) {
            uint32_t document = 0;
            if (const int r = CachedDocument(t, id, document)) return r;
            if (DocumentResponseLeftOut(t, *set, document)) continue;
        }
        const int r = AppendDocumentRecord(t, id, (t.flags & kTableIgnoreTruncation) == 0, out, room);
        if (r == kErrBufferSmall) return *count > 0 ? kOk : r;
        if (r != kOk) return r;
        ++*count;
    }
    return kOk;
}

int ReadView(TableHandle* h, SlotWord index, bool backwards, bool fromStart, const uint32_t* id, int32_t* count,
             SlotWord space, RecordBuffer* buffers, int32_t* distance = nullptr) {
    auto* t = reinterpret_cast<VorloTable*>(h);
    if (!t || !count) return kErrBadArgument;
    if (!fromStart && !id) return kErrBadArgument;
    if (index != 0 && IndexSlotCheck(*t, static_cast<uint32_t>(index)) == kOk &&
        SlotAt(*t, static_cast<uint32_t>(index)).state == kIndexSortedSet) {
        VorloIndexSlot& slot = SlotAt(*t, static_cast<uint32_t>(index));
        if (!SortedDocumentSet(slot))
            return FetchSet(*t, static_cast<VorloDocumentSet*>(slot.documentSet), backwards, fromStart, id ? *id : 0,
                            count, space, buffers, distance);
        if (const int r = MakeIndexReady(*t, slot)) return r;
    }
    if (index != 0)
        return ReadThroughIndex(*t, static_cast<uint32_t>(index), backwards, fromStart, id ? *id : 0, count,
                                static_cast<uint32_t>(space), reinterpret_cast<uint8_t*>(buffers), distance);
    if (t->designClass == kClassForm)
        return FetchSet(*t, t->documentSet, backwards, fromStart, id ? *id : 0, count, space, buffers, distance);
    return FetchView(*t, backwards, fromStart, id ? *id : 0, count, space, buffers, distance);
}

}  // namespace
}  // namespace lqvorlo

using namespace lqvorlo;

VLMR_EXPORT int ReadFirst(TableHandle* h, SlotWord index, int32_t* count, SlotWord space, RecordBuffer* buffers) {
    return ReadView(h, index, false, true, nullptr, count, space, buffers);
}

VLMR_EXPORT int ReadLast(TableHandle* h, SlotWord index, int32_t* count, SlotWord space, RecordBuffer* buffers) {
    return ReadView(h, index, true, true, nullptr, count, space, buffers);
}

VLMR_EXPORT int ReadNext(TableHandle* h, SlotWord index, const void*, const uint32_t* id, int32_t* count,
                         SlotWord space, RecordBuffer* buffers) {
    return ReadView(h, index, false, false, id, count, space, buffers);
}

VLMR_EXPORT int ReadPrev(TableHandle* h, SlotWord index, const void*, const uint32_t* id, int32_t* count,
                         SlotWord space, RecordBuffer* buffers) {
    return ReadView(h, index, true, false, id, count, space, buffers);
}

// Moves `distance` documents from the record `id` (negative backwards) and
// reads forwards from the document reached; `distance` becomes the part of
// the move made.
VLMR_EXPORT int RelativeRead(TableHandle* h, SlotWord index, const void*, const uint32_t* id, int32_t* distance,
                             int32_t* count, SlotWord space, RecordBuffer* buffers) {
    if (!distance) return kErrBadArgument;
    int32_t moved = *distance;
    const int r = ReadView(h, index, false, false, id, count, space, buffers, &moved);
    if (r == kOk) *distance = moved;
    return r;
}

// The documents of the listed ids, in list order, one record image after the
// other; `count` becomes the number of images written.
VLMR_EXPORT int ReadRecord(TableHandle* h, uint32_t* count, const uint32_t* ids, SlotWord space,
                           RecordBuffer* buffers, SlotWord truncationCheck) {
    auto* t = reinterpret_cast<VorloTable*>(h);
    if (!t || !count) return kErrBadArgument;
    const uint32_t wanted = *count;
    *count = 0;
    if (wanted == 0) return kOk;
    if (!ids) return kErrBadArgument;
    DropCachedDocument(*t);
    const bool check = truncationCheck != 0 && (t->flags & kTableIgnoreTruncation) == 0;
    auto* out = reinterpret_cast<uint8_t*>(buffers);
    uint32_t room = static_cast<uint32_t>(space);
    for (uint32_t i = 0; i < wanted; ++i) {
        const int r = AppendDocumentRecord(*t, ids[i], check, out, room);
        // A full buffer after at least one image is a shorter read.
        if (r == kErrBufferSmall && *count > 0) return kOk;
        if (r != kOk) return r;
        ++*count;
    }
    return kOk;
}
