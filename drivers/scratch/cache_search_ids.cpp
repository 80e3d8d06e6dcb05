// Searches on a cache of a source table that deliver record ids followed by
// keys (SearchIdx, SearchNextIdx): related records from the companion table,
// existence checks, record ids delivered by the source itself, and any other
// search run at the source and stored locally.
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "index_keys.h"
#include "reads.h"
#include "scratch_table.h"
#include "slots.h"

namespace lqzdb {
namespace {


constexpr int kTypeIdsOnly = 17, kTypeRelated = 18, kTypeExists = 19, kTypeIdsToRows = 20, kTypeRelatedFirst = 21;

const KeyEntry* EntryOf(const ScratchTable* t, int32_t index) {
    for (const KeyEntry& k : t->keys)
        if (k.number == index) return &k;
    return nullptr;
}

uint32_t SourceIdAt(const ScratchTable* t) { return 8 + 4 * t->head.fieldCount + 1; }

// Writes, for `count` source buffers (source layout, back to back), the
// record id (the source's id; place filled in by `place`) and the key of
// the index's expression, or a key of 0x80 bytes when it cannot be made.
template <typename Place>
uint8_t* CopyIdsAndKeys(ScratchTable* t, int32_t index, int type, int32_t count, uint8_t* out, Place place) {
    const KeyEntry* entry = type == kTypeIdsOnly ? nullptr : EntryOf(t, index);
    const ExpressionList* expr = entry ? entry->expr : nullptr;
    const uint32_t keyLength = ExpressionKeyLength(expr);
    std::vector<uint8_t> work(t->head.recordSize + 64);
    auto* b = reinterpret_cast<RecordBuffer*>(work.data());
    const uint8_t* at = t->sourceBuffers.data();
    for (int32_t i = 0; i < count; ++i) {
        std::memset(out, 0, t->head.recordIdSize);
        std::memcpy(out, at + SourceIdAt(t), t->sourceIdSize);
        place(i, out);
        if (expr) {
            DataBuffCopyBuff(t->sourceIdSize, reinterpret_cast<const RecordBuffer*>(at), t->head.recordIdSize,
                             static_cast<uint32_t>(work.size()), b);
            if (BufferKey(t, expr, b, out + t->head.recordIdSize) != 0)
                std::memset(out + t->head.recordIdSize, 0x80, keyLength);
        }
        out += t->head.recordIdSize + keyLength;
        at += bytes::Get32(at);
    }
    return out;
}

int RelatedIds(ScratchTable* t, SlotWord index, const void* key, int type, int32_t* count, uint8_t* out, bool more,
               const uint8_t* current, const void* currentKey) {
    ScratchTable* c = t->companion;
    int32_t local = 0;
    if (!more) {
        const int r = CompanionSearch(t, static_cast<int32_t>(index), key, type == kTypeRelatedFirst, &c, &local);
        if (r == 1000) {
            *count = 0;
            return 0;
        }
        if (r != 0) return r;
    } else {
        const KeyEntry* e = EntryOf(t, static_cast<int32_t>(index));
        local = e ? e->local : 0;
        if (!c || local == 0 || !current) {
            *count = 0;
            return 0;
        }
    }
    std::vector<uint8_t> own;
    if (current) {
        own.assign(current, current + t->head.recordIdSize);
        bytes::Put32(own.data() + t->sourceIdSize, IdPosition(t, current) & kPositionMask);
    }
    IndexSlot* s = SlotOf(c, local);
    if (!s) return kStatusNoIndex;
    const uint32_t localStride = c->head.recordIdSize + s->bt.keyLength;
    std::vector<uint8_t> ids(static_cast<size_t>(*count) * localStride);
    std::vector<uint8_t> ownKey;
    if (current && !currentKey) {
        // The continuation starts after the current record's key.
        int k = ReadStoredRecord(c, IdPosition(t, own.data()), 0, false);
        if (k == 0) k = RecordKey(c, s, c->image.data(), &ownKey);
        if (k != 0 && k != kEngineCancelled) return k;
        currentKey = ownKey.data();
    }
    int r = SearchLocalIds(c, local, key, kTypeRelated, count, ids.data(), current ? own.data() : nullptr, currentKey);
    if (r != 0) return r;
    // The ids name records of the companion table, with their source part;
    // the keys are the source index's, as every other search gives them.
    const KeyEntry* entry = EntryOf(t, static_cast<int32_t>(index));
    const ExpressionList* expr = entry ? entry->expr : nullptr;
    const uint32_t keyLength = ExpressionKeyLength(expr);
    std::vector<uint8_t> work(t->head.recordSize + 64);
    auto* b = reinterpret_cast<RecordBuffer*>(work.data());
    const int32_t one = 1;
    for (int32_t i = 0; i < *count; ++i) {
        const uint8_t* found = ids.data() + static_cast<size_t>(i) * localStride;
        uint8_t* id = out + static_cast<size_t>(i) * (t->head.recordIdSize + keyLength);
        const uint32_t position = IdPosition(t, found) & kPositionMask;
        r = ReadRecord(&c->head, &one, found, static_cast<SlotWord>(work.size()), b, 0);
        if (r != 0) return r;
        std::memcpy(id, BufferRecordId(t, b), t->head.recordIdSize);
        bytes::Put32(id + t->sourceIdSize, position | kCompanionBit);
        if (expr && BufferKey(t, expr, b, id + t->head.recordIdSize) != 0)
            std::memset(id + t->head.recordIdSize, 0x80, keyLength);
    }
    return 0;
}

int ExistingIds(ScratchTable* t, SlotWord index, const void* key, int32_t* count, uint8_t* out) {
    SlotWord cursor = 0;
    int32_t n = *count > 0 && *count < kBatchBuffers ? *count : -1;
    int r = XSeqSearchStart(t->source, AsWord(&cursor), index, AsWord(key), kTypeExists, AsWord(&n), t->sourceBufferSize,
                            AsWord(t->sourceBuffers.data()));
    if (r != 0 && r != kEngineCancelled) return r;
    if (n > *count) n = *count;
    CopyIdsAndKeys(t, static_cast<int32_t>(index), kTypeExists, n, out, [](int32_t, uint8_t*) {});
    XSeqClose(t->source, cursor);
    const uint32_t stride = t->head.recordIdSize + ExpressionKeyLength(
        EntryOf(t, static_cast<int32_t>(index)) ? EntryOf(t, static_cast<int32_t>(index))->expr : nullptr);
    // Records already cached get their local place; the others none.
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* id = out + static_cast<size_t>(i) * stride;
        uint32_t position = kNone, length = 0;
        const int f = FindBySourceId(t, id, &position, &length);
        if (f != 0 && f != kStatusNoRecord) return f;
        SetIdPlace(t, id, f == 0 ? position : kNone, f == 0 ? length : 0);
    }
    *count = n;
    return r;
}

// Entries of record ids the source delivered for a type-20 search become
// reference rows, then full records, and each entry names its local copy.
int StoreDeliveredIds(ScratchTable* t, int32_t count, uint8_t* out) {
    if (count <= 0 || t->sourceIdSize == 0) return 0;
    uint32_t stride = bytes::Get32(out + t->sourceIdSize);
    bytes::Put32(out + t->sourceIdSize, 0);
    if (stride < t->head.recordIdSize) stride = t->head.recordIdSize;
    const bool copying = t->copyingIn;
    t->copyingIn = true;
    int r = 0;
    for (int32_t i = 0; i < count && r == 0; ++i) {
        uint8_t* id = out + static_cast<size_t>(i) * stride;
        uint32_t position = 0, length = 0;
        r = InsertRow(t, id, &position, &length);
        if (r == 0) SetIdPlace(t, id, position, length);
    }
    t->copyingIn = copying;
    // The local copies no longer follow the source's order.
    CloseSourceRead(t);
    t->lastFullRead = 0;
    return r == 0 ? CompleteRowsAt(t, out, count, stride) : r;
}

int DeliveredIds(ScratchTable* t, SlotWord index, const void* key, int type, int32_t* count, uint8_t* out,
                 bool more) {
    ScratchTable::IdSearch* entry = nullptr;
    for (auto& e : t->idSearches)
        if (e.index == static_cast<int32_t>(index) && index != 0) entry = &e;
    int r;
    if (!more) {
        if (entry) {
            XSeqClose(t->source, entry->cursor);
            entry->index = 0;
        }
        entry = nullptr;
        for (auto& e : t->idSearches)
            if (e.index == 0) entry = &e;
        if (!entry) entry = &t->idSearches.emplace_back();
        entry->cursor = 0;
        r = XSeqSearchIdx(t->source, AsWord(key), AsWord(count), AsWord(out), AsWord(&entry->cursor), t->head.recordIdSize);
        entry->index = static_cast<int32_t>(index);
    } else {
        if (!entry) {
            *count = 0;
            return 0;
        }
        r = XSeqMoreIdx(t->source, entry->cursor, AsWord(count), AsWord(out), 0xFFFFFFFF);
    }
    if ((r != 0 && r != kEngineCancelled) || *count <= 0) {
        entry->index = 0;  // the source has let the cursor go
        entry->cursor = 0;
        if (r != 0 && r != kEngineCancelled) return r;
        *count = 0;
        return 0;
    }
    if (type == kTypeIdsToRows) {
        SlotWord convert = 0;
        if (XGetTableProperty(t->source, 13, AsWord(&convert)) == 0 && convert == 1) {
            const int s = StoreDeliveredIds(t, *count, out);
            if (s != 0) return s;
        }
    }
    return r;
}

// Fills the caller's request from as many source batches as it takes: the
// engine reads a batch shorter than it asked for as the end of the search.
// Each batch asks for no more rows than are still wanted (and than the
// source buffer holds), since the source's cursor goes on after the last row
// it delivered and a row read but not handed on would be lost.
int SearchedIds(ScratchTable* t, SlotWord index, const void* key, int type, int32_t* count, uint8_t* out, bool more) {
    const int32_t wanted = *count;
    int32_t delivered = 0;
    int r = 0;
    bool start = !more;
    for (;;) {
        int32_t n = wanted > 0 ? std::min<int32_t>(wanted - delivered, kBatchBuffers) : -1;
        if (start) {
            start = false;
            CloseSourceSearch(t);
            r = XSeqSearchStart(t->source, AsWord(&t->searchCursor), index, AsWord(key), type, AsWord(&n), t->sourceBufferSize,
                                AsWord(t->sourceBuffers.data()));
            t->searchOpen = r == 0 || r == kEngineCancelled;
        } else {
            if (!t->searchOpen) break;
            r = XSeqReadMore(t->source, t->searchCursor, AsWord(&n), t->sourceBufferSize, AsWord(t->sourceBuffers.data()));
        }
        if ((r != 0 && r != kEngineCancelled) || n <= 0) CloseSourceSearch(t);
        if (r != 0 && r != kEngineCancelled) return r;
        if (n <= 0) break;
        CloseSourceRead(t);
        t->lastFullRead = 0;
        std::vector<uint32_t> positions;
        const int s = InsertFromSource(t, t, n, &positions);
        if (s != 0) return s;
        if (wanted > 0 && n > wanted - delivered) n = wanted - delivered;
        out = CopyIdsAndKeys(t, static_cast<int32_t>(index), type, n, out, [&](int32_t i, uint8_t* id) {
            SetIdPlace(t, id, positions[static_cast<size_t>(i)], 0);
        });
        delivered += n;
        // A count of its own choosing (negative) takes one batch.
        if (wanted <= 0 || delivered >= wanted || r == kEngineCancelled) break;
    }
    *count = delivered;
    return r;
}

}  // namespace

int SearchIdsAtSource(ScratchTable* t, SlotWord index, const void* key, SlotWord type, int32_t* count, uint8_t* out,
                      bool more, const uint8_t* current, const void* currentKey) {
    if (*count == 0) return 0;
    switch (static_cast<int>(type)) {
        case kTypeRelated: case kTypeRelatedFirst:
            return RelatedIds(t, index, key, static_cast<int>(type), count, out, more, current, currentKey);
        case kTypeExists:
            if (more) return kEngineBadArgument;
            return ExistingIds(t, index, key, count, out);
        case kTypeIdsOnly: case kTypeIdsToRows:
            return DeliveredIds(t, index, key, static_cast<int>(type), count, out, more);
        default:
            return SearchedIds(t, index, key, static_cast<int>(type), count, out, more);
    }
}

void CloseIdSearches(ScratchTable* t) {
    for (auto& e : t->idSearches)
        if (e.index != 0 && t->source) XSeqClose(t->source, e.cursor);
    t->idSearches.clear();
}

}  // namespace lqzdb
