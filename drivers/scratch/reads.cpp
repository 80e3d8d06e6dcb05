// Reading in chain or index order, by record id, relative moves, and the
// index searches.
#include <cstring>

#include "byte_order.h"
#include "expr_types.h"
#include "index_keys.h"
#include "reads.h"
#include "scratch_table.h"
#include "slots.h"
#include "vlmrexpr.h"

namespace lqzdb {
namespace {

// Reads batches of records in chain order or index order and carries out the index searches. The
// entry points first find a starting cursor, from an end, a current record or a search key, and
// then ReadBatch or ReadFound delivers from there, one record per step. Deliver loads each record
// into the table's image, completes reference rows and unpacks into the caller's buffers. Chain
// steps may fetch more rows from the source, while index steps depend on the position held inside
// the slot's tree, so positioning and stepping must follow each other on the same slot. Attached
// tables ignore the index number in ordered reads.
constexpr int kSearchEqual = 0, kSearchGreater = 1, kSearchGreaterEqual = 2, kSearchLess = 3,
              kSearchLessEqual = 4, kSearchAll = 5, kSearchAllDescending = 6, kSearchBeginsWith = 7;

// The length is 0 when it is not known, as after a chain step; index entries supply it.
struct Cursor {
    uint32_t position = kNone, length = 0;
};

Cursor FromData(const void* dataPart) {
    const auto* d = static_cast<const uint8_t*>(dataPart);
    return {bytes::Get32(d) & kPositionMask, bytes::Get32(d + 4)};
}

// Output of a batch: record buffers one after another.
struct Output {
    uint8_t* at;
    uint32_t left;
};

// Reads the stored record at `c` into the next buffer; kStatusBufferSmall
// when it does not fit.
int Deliver(ScratchTable* t, Cursor& c, Output* out, uint32_t flags = 0) {
    int r = ReadStoredRecord(t, c.position, c.length, false);
    // A cancelled fetch does not spoil the record at hand: it is still delivered and the status is
    // returned at the end.
    if (r != 0 && r != kEngineCancelled) return r;
    if (ImageIsRow(t)) {
        // A reference row is completed from the source on its first read
        // (it may move); the rows after it come along in the same read.
        const int s = CompleteRowsFrom(t, c.position, &c.position, &c.length);
        if (s != 0) return s;
        r = ReadStoredRecord(t, c.position, c.length, false);
        if (r != 0 && r != kEngineCancelled) return r;
    }
    auto* buffer = reinterpret_cast<RecordBuffer*>(out->at);
    const int u = UnpackRecord(t, buffer, out->left);
    if (u != 0) return u;
    // The id in the buffer gets the final position and length, which may differ from those the
    // read started with.
    SetIdPlace(t, BufferRecordId(t, buffer), c.position | flags, ImageLength(t));
    const uint32_t used = BufferUsedBytes(buffer);
    out->at += used;
    out->left -= used;
    return r;
}

// The chain neighbour of the record at `position`; a cache fetches more
// when the chain ends there.
int ChainStep(ScratchTable* t, uint32_t position, bool forward, Cursor* next, uint32_t knownLink = kNone) {
    uint32_t n = knownLink;
    // Going forward, a link that says "end" is read again from the store, as rows may have been
    // appended since it was taken.
    if (n == kNone || (forward && IsChainEnd(t, n))) {
        const int r = ReadStoredRecord(t, position, 0, true);
        if (r != 0 && r != kEngineCancelled) return r;
        n = forward ? ImageNext(t) : ImagePrev(t);
    }
    int r = 0;
    // A fetch changes the stored link of the last record, so the record is read again after each
    // one. The loop ends when a real successor shows up or nothing more can be fetched.
    while (forward && IsChainEnd(t, n) && CanFetch(t)) {
        r = FetchMore(t);
        if (r < 0 && r != kEngineCancelled) return r;
        if (r > 0) break;
        const int h = ReadStoredRecord(t, position, 0, true);
        if (h != 0 && h != kEngineCancelled) return h;
        n = ImageNext(t);
    }
    if (IsChainEnd(t, n)) return kStatusNoRecord;
    *next = {n, 0};
    return 0;
}

// Moves from the tree's own current entry, not from a cursor; next is set only on success.
int IndexStep(IndexSlot* s, bool forward, Cursor* next) {
    void* data = nullptr;
    const int r = forward ? dnext_index(&s->bt, &data) : dprev_index(&s->bt, &data);
    if (r != 0) return r;
    *next = FromData(data);
    return 0;
}

bool IsEnd(int r) { return r == kStatusNoRecord || r == kStatusEnd; }

// A null slot means chain order. On return count holds the records delivered, also when an error
// ends the batch.
int ReadBatch(ScratchTable* t, IndexSlot* s, Cursor start, bool forward, int32_t* count, uint32_t space,
              RecordBuffer* buffers) {
    const int32_t wanted = *count;
    int32_t filled = 0;
    Output out{reinterpret_cast<uint8_t*>(buffers), space};
    Cursor c = start;
    int status = 0;
    while (filled < wanted && c.position != kNone) {
        int r = Deliver(t, c, &out);
        // Cancellation is remembered as the result while the batch goes on with the records
        // already stored.
        if (r == kEngineCancelled) status = r;
        else if (r == kStatusBufferSmall || IsEnd(r)) break;
        else if (r != 0) {
            *count = filled;
            return r;
        }
        ++filled;
        // Leaving before the step avoids fetching rows nobody asked for.
        if (filled == wanted) break;
        // The delivered record's image is still at hand: its link leads on.
        const uint32_t link = forward ? ImageNext(t) : ImagePrev(t);
        r = s ? IndexStep(s, forward, &c) : ChainStep(t, c.position, forward, &c, link);
        if (IsEnd(r)) break;
        if (r < 0 && r != kEngineCancelled) {
            *count = filled;
            return r;
        }
    }
    *count = filled;
    return status;
}

// Positions the index on the entry after (or before) the record at
// `currentPosition` whose key is `key`.
int PositionAfter(ScratchTable*, IndexSlot* s, const void* key, uint32_t currentPosition, bool forward, Cursor* c) {
    void* data = nullptr;
    int r = dseek(&s->bt, key, &data);
    while (r >= 0) {
        const Cursor e = FromData(data);
        // With entries (A,10), (B,20), (B,30) and current record (B,20), forward stops at (B,30).
        // Backward stops at (B,20) itself, and the step back below then gives (A,10).
        const bool past = r == 1 || (r == 0 && (forward ? e.position > currentPosition : e.position >= currentPosition));
        if (past) break;
        r = dnext_index(&s->bt, &data);
        if (r == 0) r = dcmp_index(&s->bt, key);
    }
    if (forward) {
        if (r < 0) return r;
        *c = FromData(data);
        return 0;
    }
    // Running off the end going backward means that all entries lie before the current one, so the
    // last entry is the answer.
    if (r == kStatusEnd) r = dbottom_index(&s->bt, &data);
    else if (r >= 0) r = dprev_index(&s->bt, &data);
    if (r != 0) return r;
    *c = FromData(data);
    return 0;
}

// The key of a stored record in an index.
int KeyOfRecord(ScratchTable* t, IndexSlot* s, uint32_t position, std::vector<uint8_t>* key) {
    const int r = ReadStoredRecord(t, position, 0, false);
    if (r != 0 && r != kEngineCancelled) return r;
    return RecordKey(t, s, t->image.data(), key);
}

// A read that failed before its first record: it delivers none.
int NoRecords(int32_t* count, int status) {
    *count = 0;
    return status;
}

// Continues next to the current record, which is identified by the position in its id. Reaching
// either end is success with a count of 0.
int ReadFrom(ScratchTable* t, SlotWord index, const uint8_t* current, bool forward, int32_t* count, uint32_t space,
             RecordBuffer* buffers) {
    if (*count == 0) return 0;
    const uint32_t position = IdPosition(t, current) & kPositionMask;
    Cursor c;
    IndexSlot* s = nullptr;
    int r;
    // The current record's key is computed from its stored image, then its entry is located among
    // those with the same key.
    if (index != 0 && !Attached(t)) {
        r = MakeIndexCurrent(t, static_cast<int32_t>(index), true, &s);
        if (r != 0) return NoRecords(count, r);
        std::vector<uint8_t> key;
        r = KeyOfRecord(t, s, position, &key);
        if (r == 0) r = PositionAfter(t, s, key.data(), position, forward, &c);
    } else {
        r = ChainStep(t, position, forward, &c);
    }
    if (IsEnd(r)) return NoRecords(count, 0);
    if (r != 0) return NoRecords(count, r);
    return ReadBatch(t, s, c, forward, count, space, buffers);
}

// Expects two text keys with the flag byte in front. A blank search matches blank keys only, and a
// blank key matches nothing else.
bool BeginsWith(const uint8_t* key, const uint8_t* search) {
    const bool keyBlank = key[0] & kValueBlankFlag;
    const bool searchBlank = search[0] & kValueBlankFlag;
    if (searchBlank || keyBlank) return searchBlank && keyBlank;
    const char* k = reinterpret_cast<const char*>(key + 1);
    const char* p = reinterpret_cast<const char*>(search + 1);
    const size_t n = std::strlen(p);
    // The length test comes first: a search for "Smith" fails on the key "Sm" before any
    // characters are compared.
    return std::strlen(k) >= n && CmpPrefix(p, 0, k, 0, 0, 0) == 1;
}

// Positions for a search; the result is the comparison of the entry reached.
int PositionSearch(IndexSlot* s, const void* key, int type, void** data) {
    int r;
    switch (type) {
        case kSearchEqual: return dseek(&s->bt, key, data);
        case kSearchGreater:
            // Entries equal to the key are stepped over one by one until the first one above it.
            r = dseek(&s->bt, key, data);
            while (r >= 0 && r != 1) r = dseek_next(&s->bt, key, data);
            return r;
        case kSearchGreaterEqual: case kSearchBeginsWith:
            r = dseek(&s->bt, key, data);
            while (r == 2) r = dseek_next(&s->bt, key, data);
            return r;
        case kSearchAll: r = dtop_index(&s->bt, data); return r;
        case kSearchAllDescending: r = dbottom_index(&s->bt, data); return r;
        // These searches start at the lowest entry and run upward to the limit, so their results
        // come in ascending order.
        case kSearchLess: case kSearchLessEqual:
            r = dtop_index(&s->bt, data);
            return r < 0 ? r : dcmp_index(&s->bt, key);
        default: return kEngineBadArgument;
    }
}

// Decides whether the search still covers the current entry. For the types under default the
// starting place is already right and everything after it qualifies.
bool Accepts(IndexSlot* s, int type, int cmp, const void* key) {
    switch (type) {
        case kSearchEqual: return cmp == 0;
        case kSearchLess: return cmp == 2;
        case kSearchLessEqual: return cmp != 1;
        case kSearchBeginsWith: {
            const auto* k = static_cast<const uint8_t*>(dgetCurKeyPtr(&s->bt));
            return k && BeginsWith(k, static_cast<const uint8_t*>(key));
        }
        default: return true;
    }
}

// Equal and less searches need a fresh comparison at each entry to know where to stop, so they use
// dseek_next; the others just move.
int Step(IndexSlot* s, int type, const void* key, void** data) {
    switch (type) {
        case kSearchEqual: case kSearchLess: case kSearchLessEqual: return dseek_next(&s->bt, key, data);
        case kSearchAllDescending: return dprev_index(&s->bt, data);
        default: {
            int r = dnext_index(&s->bt, data);
            return r;
        }
    }
}

// Delivers the found entries as whole records or as ids followed by keys.
int ReadFound(ScratchTable* t, IndexSlot* s, int type, const void* key, int result, void* data, int32_t* count,
              uint8_t* out, uint32_t space, bool idsWithKeys) {
    const int32_t wanted = *count;
    int32_t filled = 0;
    Output o{out, space};
    int r = result;
    while (r >= 0 && filled < wanted) {
        if (!Accepts(s, type, r, key)) break;
        Cursor c = FromData(data);
        if (idsWithKeys) {
            // The source id part stays zero, because the record itself is not read here.
            std::memset(o.at, 0, t->head.recordIdSize);
            SetIdPlace(t, o.at, c.position | kUnresolvedBits, c.length);
            dgetCurKey(&s->bt, o.at + t->head.recordIdSize);
            o.at += t->head.recordIdSize + s->bt.keyLength;
        } else {
            const int d = Deliver(t, c, &o);
            if (d == kStatusBufferSmall) break;
            if (d != 0 && d != kEngineCancelled) {
                *count = filled;
                return d;
            }
        }
        ++filled;
        if (filled == wanted) break;
        r = Step(s, type, key, &data);
        // A plain step returns 0 for "moved", not for "equal", so it is turned into 1 for the
        // types that do not compare.
        if (r == 0 && type != kSearchEqual && type != kSearchLess && type != kSearchLessEqual) r = 1;
    }
    *count = filled;
    // Once something has been delivered, an error in a later step is not reported; the caller gets
    // the shorter count.
    return (r < 0 && r != kStatusEnd && filled == 0) ? r : 0;
}

// Positions, optionally skips up to a current record, and delivers. Finding nothing is success
// with a count of 0.
int SearchLocal(ScratchTable* t, SlotWord index, const void* key, SlotWord type, int32_t* count, uint8_t* out,
                uint32_t space, bool idsWithKeys, const uint8_t* current, const void* currentKey) {
    if (*count == 0) return 0;
    int32_t kind = static_cast<int32_t>(type);
    if (kind == 18 || kind == 19) kind = kSearchEqual;
    if (kind < 0 || kind > kSearchBeginsWith) return kEngineBadArgument;
    IndexSlot* s = nullptr;
    int r = MakeIndexCurrent(t, static_cast<int32_t>(index), true, &s);
    if (r != 0) return r;
    // The prefix test reads the key as flag byte plus text, a layout that only an index on a
    // single text field has.
    if (kind == kSearchBeginsWith && s->bt.keyType != kText) return kEngineBadArgument;
    void* data = nullptr;
    r = PositionSearch(s, key, kind, &data);
    // Reaching any entry is enough for these types, so the result is set to the neutral "not
    // equal" value that ReadFound also uses.
    if (r >= 0 && (kind == kSearchAll || kind == kSearchAllDescending)) r = 1;
    if (r >= 0 && (kind == kSearchGreaterEqual || kind == kSearchBeginsWith || kind == kSearchGreater)) r = 1;
    if (current && currentKey) {
        // Continue after the current record: pass the accepted entries up to it.
        const uint32_t position = IdPosition(t, current) & kPositionMask;
        const bool descending = kind == kSearchAllDescending;
        while (r >= 0 && Accepts(s, kind, r, key)) {
            const int cmp = dcmp_index(&s->bt, currentKey);
            const uint32_t at = FromData(data).position;
            // Ties in the key are settled by position, the order of the tree. With current (10,
            // position 5), the entry (10, 5) is passed and (10, 9) ends the skip; descending order
            // mirrors both tests.
            const bool before = descending ? (cmp == 1 || (cmp == 0 && at >= position))
                                           : (cmp == 2 || (cmp == 0 && at <= position));
            if (!before) break;
            r = Step(s, kind, key, &data);
            if (r == 0 && kind != kSearchEqual && kind != kSearchLess && kind != kSearchLessEqual) r = 1;
        }
    }
    if (r == kStatusEnd || r == kStatusNoRecord) {
        *count = 0;
        return 0;
    }
    if (r < 0) return r;
    return ReadFound(t, s, kind, key, r, data, count, out, space, idsWithKeys);
}

}  // namespace

// The flag chooses the end and the direction at once: from the last record the batch runs
// backward, so its buffers are in descending order.
int FirstOrLast(ScratchTable* t, SlotWord index, bool first, int32_t* count, uint32_t space, RecordBuffer* buffers) {
    if (*count == 0) return 0;
    if (index != 0 && !Attached(t)) {
        IndexSlot* s = nullptr;
        int r = MakeIndexCurrent(t, static_cast<int32_t>(index), true, &s);
        if (r != 0) return NoRecords(count, r);
        void* data = nullptr;
        r = first ? dtop_index(&s->bt, &data) : dbottom_index(&s->bt, &data);
        if (IsEnd(r)) return NoRecords(count, 0);
        if (r != 0) return NoRecords(count, r);
        return ReadBatch(t, s, FromData(data), first, count, space, buffers);
    }
    Storage* st = t->st.get();
    // The true last record is known only when the source has been read to its end, so the cache is
    // filled first.
    if (!first && CanFetch(t)) {
        const int r = FillCache(t);
        if (r != 0 && r != kEngineCancelled) return NoRecords(count, r);
    }
    // For the first record a fetch is needed only while nothing is stored yet.
    if (first && st->first == kNone && CanFetch(t)) {
        const int r = FetchMore(t);
        if (r < 0 && r != kEngineCancelled) return NoRecords(count, r);
    }
    const uint32_t start = first ? st->first : st->last;
    if (start == kNone) {
        *count = 0;
        return 0;
    }
    return ReadBatch(t, nullptr, {start, first ? st->firstLength : st->lastLength}, first, count, space, buffers);
}

}  // namespace lqzdb

using namespace lqzdb;

int ReadFirstLocal(ScratchTable* t, SlotWord index, int32_t* count, SlotWord space, RecordBuffer* buffers) {
    return FirstOrLast(t, index, true, count, static_cast<uint32_t>(space), buffers);
}

VLMR_EXPORT int ReadLast(TableHandle* h, SlotWord index, int32_t* count, SlotWord space, RecordBuffer* buffers) {
    return FirstOrLast(AsTable(h), index, false, count, static_cast<uint32_t>(space), buffers);
}

// The unnamed pointer is not used; the place comes from the current record's id alone.
VLMR_EXPORT int ReadNext(TableHandle* h, SlotWord index, const void*, const uint8_t* current, int32_t* count,
                         SlotWord space, RecordBuffer* buffers) {
    return ReadFrom(AsTable(h), index, current, true, count, static_cast<uint32_t>(space), buffers);
}

VLMR_EXPORT int ReadPrev(TableHandle* h, SlotWord index, const void*, const uint8_t* current, int32_t* count,
                         SlotWord space, RecordBuffer* buffers) {
    return ReadFrom(AsTable(h), index, current, false, count, static_cast<uint32_t>(space), buffers);
}

// Moves by a signed number of steps and then reads forward from the place reached, whatever the
// direction of the move. Zero steps read from the current record itself.
VLMR_EXPORT int RelativeRead(TableHandle* h, SlotWord index, const void*, const uint8_t* current, int32_t* steps,
                             int32_t* count, SlotWord space, RecordBuffer* buffers) {
    ScratchTable* t = AsTable(h);
    IndexSlot* s = nullptr;
    Cursor c;
    int r;
    const bool forward = *steps > 0;
    const bool indexed = index != 0 && !Attached(t);
    if (indexed) {
        r = MakeIndexCurrent(t, static_cast<int32_t>(index), true, &s);
        if (r != 0) return r;
        void* data = nullptr;
        if (current) {
            const uint32_t position = IdPosition(t, current) & kPositionMask;
            std::vector<uint8_t> key;
            r = KeyOfRecord(t, s, position, &key);
            if (r == 0) r = dseek(&s->bt, key.data(), &data);
            // Unlike PositionAfter this stops on the current record's own entry, so that the first
            // step leads to its neighbour.
            while (r >= 0 && !(r == 1 || (r == 0 && FromData(data).position >= position))) {
                r = dnext_index(&s->bt, &data);
                if (r == 0) r = dcmp_index(&s->bt, key.data());
            }
        } else {
            r = dtop_index(&s->bt, &data);
        }
        if (r < 0) {
            *count = 0;
            return IsEnd(r) ? 0 : r;
        }
        c = FromData(data);
    } else {
        // Without a current record counting begins on the first one, so 2 steps land on the third
        // record.
        c = current ? Cursor{IdPosition(t, current) & kPositionMask, 0} : Cursor{t->st->first, 0};
        if (c.position == kNone) {
            *count = 0;
            return 0;
        }
    }
    const int32_t wanted = forward ? *steps : -*steps;
    int32_t made = 0;
    while (made < wanted) {
        Cursor n;
        r = indexed ? IndexStep(s, forward, &n) : ChainStep(t, c.position, forward, &n);
        if (IsEnd(r)) break;
        if (r != 0) return r;
        c = n;
        ++made;
    }
    // Not a single step was possible, so nothing is read; steps keeps the requested number.
    if (made == 0 && wanted > 0) {
        *count = 0;
        return 0;
    }
    // Reports the distance really covered: asking -5 with three records before the current one
    // gives -3 and a batch starting at the first record.
    if (made < wanted) *steps = forward ? made : -made;
    return ReadBatch(t, s, c, true, count, static_cast<uint32_t>(space), buffers);
}

// The count comes by address, as every driver's record read takes it; it is
// read only (the records asked for are all delivered or the read fails).
VLMR_EXPORT int ReadRecord(TableHandle* h, const int32_t* countBlock, const uint8_t* ids, SlotWord space,
                           RecordBuffer* buffers, SlotWord refetch) {
    ScratchTable* t = AsTable(h);
    const int32_t count = countBlock ? *countBlock : 0;
    if (count <= 0) return 0;
    // The first id decides for the whole call, so the ids of one call must all belong to the same
    // table.
    if (t->companion && IsCompanionId(IdPosition(t, ids))) {
        // Records of the companion table keep the flag in their ids.
        std::vector<uint8_t> own(ids, ids + static_cast<size_t>(count) * t->head.recordIdSize);
        for (int32_t i = 0; i < count; ++i) {
            uint8_t* id = own.data() + i * t->head.recordIdSize;
            // The flag is removed in a private copy, since the companion knows its records by
            // plain position and the caller's ids are read only.
            bytes::Put32(id + t->sourceIdSize, IdPosition(t, id) & ~kCompanionBit);
        }
        const int r = ReadRecord(&t->companion->head, &count, own.data(), space, buffers, refetch);
        uint8_t* at = reinterpret_cast<uint8_t*>(buffers);
        // The flag goes back into each delivered id, so that a later read with it is led to the
        // companion again. After a failure the buffers are left alone.
        for (int32_t i = 0; r == 0 && i < count; ++i) {
            uint8_t* id = BufferRecordId(t, reinterpret_cast<RecordBuffer*>(at));
            bytes::Put32(id + t->sourceIdSize, IdPosition(t, id) | kCompanionBit);
            at += BufferUsedBytes(reinterpret_cast<RecordBuffer*>(at));
        }
        return r;
    }
    Output out{reinterpret_cast<uint8_t*>(buffers), static_cast<uint32_t>(space)};
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* id = ids + i * t->head.recordIdSize;
        auto* buffer = reinterpret_cast<RecordBuffer*>(out.at);
        // Refetching goes to the source where the table can do so; otherwise the stored copy is
        // read as in a plain call.
        if (refetch && (Attached(t) || HasCallback(t, 6))) {
            int r = ReReadRecord(t, const_cast<uint8_t*>(id), out.left, buffer, true, true);
            if (r != 0) return r;
        } else {
            uint32_t position = IdPosition(t, id) & kPositionMask;
            uint32_t length = IdLength(t, id);
            int r = ReadStoredRecord(t, position, length, false);
            if (r != 0 && r != kEngineCancelled) return r;
            if (ImageIsRow(t)) {
                r = CompleteRowsFrom(t, position, &position, &length);
                if (r == 0) r = ReadStoredRecord(t, position, length, false);
                if (r != 0 && r != kEngineCancelled) return r;
            }
            // A length that no longer agrees means that the id is older than the stored record,
            // which then counts as gone. Length 0 in the id skips the test, and a row completed
            // above brings its new length.
            if (length != 0 && length != ImageLength(t)) return kStatusNoRecord;
            const int u = UnpackRecord(t, buffer, out.left);
            if (u != 0) return u;
            SetIdPlace(t, BufferRecordId(t, buffer), position, ImageLength(t));
        }
        const uint32_t used = BufferUsedBytes(buffer);
        // All records share one space, so each takes its share from what the next may use.
        out.at += used;
        out.left -= used;
    }
    return 0;
}

int SearchLocalRecords(ScratchTable* t, SlotWord index, const void* key, SlotWord type, int32_t* count,
                       SlotWord space, RecordBuffer* buffers, const uint8_t* current, const void* currentKey) {
    return SearchLocal(t, index, key, type, count, reinterpret_cast<uint8_t*>(buffers), static_cast<uint32_t>(space),
                       false, current, currentKey);
}

// No size is passed in, so the caller provides room for count entries of id plus key.
int SearchLocalIds(ScratchTable* t, SlotWord index, const void* key, SlotWord type, int32_t* count, uint8_t* out,
                   const uint8_t* current, const void* currentKey) {
    return SearchLocal(t, index, key, type, count, out, 0xFFFFFFFFu, true, current, currentKey);
}
