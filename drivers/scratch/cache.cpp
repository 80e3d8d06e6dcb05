// Scratch tables as caches of a source table: fetching on demand, restarting
// the source read, searches at the source, transactions with a held copy,
// and the operations passed on to the source.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "expr_types.h"
#include "index_keys.h"
#include "reads.h"
#include "scratch_table.h"
#include "slots.h"
#include "vlmrexpr.h"

namespace lqzdb {
namespace {

// The engine's XFlush has the name of an Xlib call, and Xlib comes into the
// process with the window system ahead of the engine, so a plain call would
// reach Xlib. The engine's entry is taken from the engine's own handle.
int EngineFlush(TableHandle* table, int mode) {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&XCloseTable), &info) || !info.dli_fname) return -3001;
    void* engine = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (!engine) return -3001;
    const auto flush = reinterpret_cast<decltype(&XFlush)>(dlsym(engine, "XFlush"));
    const int r = flush ? flush(table, mode) : -3001;
    dlclose(engine);
    return r;
}


void ForgetContents(ScratchTable* t) {
    CloseSourceRead(t);
    ResetStorage(t);
    t->exhausted = false;
    t->lastFullRead = 0;
}

int StartRead(ScratchTable* t, int32_t index, int32_t wanted) {
    ForgetContents(t);
    int32_t count = wanted > 0 && wanted < kBatchBuffers ? wanted : -1;
    int r = XSeqReadStart(t->source, AsWord(&t->readCursor), index, AsWord(&count), t->sourceBufferSize,
                          AsWord(t->sourceBuffers.data()));
    if (r != 0 && r != kEngineCancelled) return r;
    t->readOpen = true;
    t->lastFullRead = index == 0 ? -1 : index;
    if (count <= 0) {
        t->exhausted = true;
        return r;
    }
    const int s = InsertFromSource(t, t, count, nullptr);
    return s != 0 ? s : r;
}

}  // namespace

// Stores `count` source buffers of `from` (back to back at their used
// lengths) as local records of `target`; `positions` receives where each went.
int InsertFromSource(ScratchTable* target, const ScratchTable* from, int32_t count, std::vector<uint32_t>* positions) {
    ScratchTable* t = target;
    std::vector<uint8_t> work(t->head.recordSize + 64);
    auto* dest = reinterpret_cast<RecordBuffer*>(work.data());
    const uint8_t* at = from->sourceBuffers.data();
    const bool copying = t->copyingIn;
    t->copyingIn = true;
    int r = 0;
    for (int32_t i = 0; i < count && r == 0; ++i) {
        const auto* src = reinterpret_cast<const RecordBuffer*>(at);
        DataBuffCopyBuff(t->sourceIdSize, src, t->head.recordIdSize, static_cast<uint32_t>(work.size()), dest);
        // The copy leaves the record id empty: the source's id leads ours.
        std::memcpy(BufferRecordId(t, dest), at + 8 + 4 * t->head.fieldCount + 1, t->sourceIdSize);
        r = InsertLocal(t, dest);
        if (r == 0 && positions) positions->push_back(IdPosition(t, BufferRecordId(t, dest)));
        at += BufferUsedBytes(src);
    }
    t->copyingIn = copying;
    return r;
}

// After a roll back over a cache that had not read its whole source, the
// copy is dropped: the source, rolled back too, is read again on demand.
void ForgetContentsAfterRollback(ScratchTable* t) { ForgetContents(t); }

bool CanFetch(const ScratchTable* t) {
    if (t->exhausted) return false;
    return Attached(t) || (CallbackSource(t) && t->block.words[5] != 0);
}

void CloseSourceRead(ScratchTable* t) {
    if (t->readOpen && t->source) XSeqClose(t->source, t->readCursor);
    t->readOpen = false;
    t->readCursor = 0;
}

void CloseSourceSearch(ScratchTable* t) {
    if (t->searchOpen && t->source) XSeqClose(t->source, t->searchCursor);
    t->searchOpen = false;
    t->searchCursor = 0;
}

// One more batch from the source: 0 when records came, 1 at the end.
int FetchMore(ScratchTable* t) {
    if (!CanFetch(t)) return 1;
    if (CallbackSource(t)) return FetchFromCallback(t);
    if (!t->readOpen) {
        // What the cache holds is not the beginning of the source's order.
        if (t->st->count > 0) return 1;
        const int r = StartRead(t, 0, -1);
        if (r < 0 && r != kEngineCancelled) return r;
        return t->exhausted ? 1 : r;
    }
    int32_t count = -1;
    int r = XSeqReadMore(t->source, t->readCursor, AsWord(&count), t->sourceBufferSize, AsWord(t->sourceBuffers.data()));
    if (r != 0 && r != kEngineCancelled) return r;
    if (count <= 0) {
        t->exhausted = true;
        return 1;
    }
    const int s = InsertFromSource(t, t, count, nullptr);
    return s != 0 ? s : r;
}

int FillCache(ScratchTable* t) {
    if (Attached(t) && !t->readOpen && !t->exhausted) {
        const int r = StartRead(t, 0, -1);
        if (r < 0 && r != kEngineCancelled) return r;
    }
    int status = 0;
    for (;;) {
        const int r = FetchMore(t);
        if (r > 0) return status;
        if (r == kEngineCancelled) status = r;
        else if (r < 0) return r;
    }
}

}  // namespace lqzdb

using namespace lqzdb;

namespace {

// Reads the local copies at `positions` into the caller's buffers.
int DeliverPositions(ScratchTable* t, const std::vector<uint32_t>& positions, int32_t* count, SlotWord space,
                     RecordBuffer* buffers) {
    std::vector<uint8_t> ids(positions.size() * t->head.recordIdSize, 0);
    for (size_t i = 0; i < positions.size(); ++i) SetIdPlace(t, ids.data() + i * t->head.recordIdSize, positions[i], 0);
    int32_t n = static_cast<int32_t>(positions.size());
    if (n > *count) n = *count;
    const int r = ReadRecord(&t->head, &n, ids.data(), space, buffers, 0);
    *count = r == 0 ? n : 0;
    return r;
}

// The fetched buffers handed over as they are, without local copies (their
// ids name no local record).
int DeliverUnstored(ScratchTable* t, int32_t fetched, int32_t* count, SlotWord space, RecordBuffer* buffers) {
    const uint8_t* from = t->sourceBuffers.data();
    auto* to = reinterpret_cast<uint8_t*>(buffers);
    uint32_t left = static_cast<uint32_t>(space);
    int32_t n = 0;
    for (; n < fetched && n < *count; ++n) {
        auto* dest = reinterpret_cast<RecordBuffer*>(to);
        if (DataBuffCopyBuff(t->sourceIdSize, reinterpret_cast<const RecordBuffer*>(from), t->head.recordIdSize, left,
                             dest) != 0)
            break;
        uint8_t* id = BufferRecordId(t, dest);
        std::memcpy(id, from + 8 + 4 * t->head.fieldCount + 1, t->sourceIdSize);
        SetIdPlace(t, id, kNone, 0);
        const uint32_t used = BufferUsedBytes(dest);
        to += used;
        left -= used;
        from += BufferUsedBytes(reinterpret_cast<const RecordBuffer*>(from));
    }
    *count = n;
    return 0;
}

int SearchAtSource(ScratchTable* t, SlotWord index, const void* key, SlotWord type, int32_t* count, SlotWord space,
                   RecordBuffer* buffers, bool more) {
    if (type == 18 || type == 21) {
        if (more) return SearchLocalRecords(t, index, key, 18, count, space, buffers, nullptr, nullptr);
        ScratchTable* c = nullptr;
        int32_t local = 0;
        const int r = CompanionSearch(t, static_cast<int32_t>(index), key, type == 21, &c, &local);
        if (r == 1000) {
            *count = 0;
            return 0;
        }
        if (r != 0) return r;
        const int s = SearchLocalRecords(c, local, key, 18, count, space, buffers, nullptr, nullptr);
        // The found records live in the companion table.
        uint8_t* at = reinterpret_cast<uint8_t*>(buffers);
        for (int32_t i = 0; s == 0 && i < *count; ++i) {
            uint8_t* id = BufferRecordId(t, reinterpret_cast<RecordBuffer*>(at));
            bytes::Put32(id + t->sourceIdSize, IdPosition(t, id) | kCompanionBit);
            at += BufferUsedBytes(reinterpret_cast<RecordBuffer*>(at));
        }
        return s;
    }
    if (type == 19 && more) return kEngineBadArgument;
    int32_t n = type == 19 ? 1 : (*count > 0 && *count < kBatchBuffers ? *count : -1);
    int r;
    if (!more) {
        CloseSourceSearch(t);
        r = XSeqSearchStart(t->source, AsWord(&t->searchCursor), index, AsWord(key), type, AsWord(&n), t->sourceBufferSize,
                            AsWord(t->sourceBuffers.data()));
        t->searchOpen = r == 0 || r == kEngineCancelled;
    } else {
        if (!t->searchOpen) {
            *count = 0;
            return 0;
        }
        r = XSeqReadMore(t->source, t->searchCursor, AsWord(&n), t->sourceBufferSize, AsWord(t->sourceBuffers.data()));
    }
    if (type == 19 || (r != 0 && r != kEngineCancelled) || n <= 0) CloseSourceSearch(t);
    if (r != 0 && r != kEngineCancelled) return r;
    if (n <= 0) {
        *count = 0;
        return 0;
    }
    // The search that ends a print run hands its records over unstored.
    if (!more && doneprint != 0) return DeliverUnstored(t, n, count, space, buffers);
    // The local copies no longer follow the source's order: the next full
    // read starts again.
    CloseSourceRead(t);
    t->lastFullRead = 0;
    std::vector<uint32_t> positions;
    const int s = InsertFromSource(t, t, n, &positions);
    if (s != 0) return s;
    return DeliverPositions(t, positions, count, space, buffers);
}

// Part count and the key-buffer length of part i of an expression list
// (the list's fixed layout).
uint32_t PartCount(const ExpressionList* list) { return bytes::Get32(reinterpret_cast<const uint8_t*>(list) + 10); }
uint32_t PartLength(const ExpressionList* list, uint32_t i) {
    return bytes::Get32(reinterpret_cast<const uint8_t*>(list) + 22 + 20 * i);
}

// The distinct values of the last part of a multi-part index among the
// entries whose leading parts equal those of `key`, from the first such
// entry or after the value `last`. Values stand last-part length + 1 apart.
int ListLastParts(IndexSlot* s, const void* key, const void* last, int32_t* count, uint8_t* out) {
    const ExpressionList* list = s->expr;
    const uint32_t parts = PartCount(list);
    const uint32_t valueLength = PartLength(list, parts - 1) + 1;
    const uint32_t keyLength = s->bt.keyLength;
    if (valueLength > keyLength) return kEngineBadArgument;
    // The leading parts compare under a copy of the list with one part fewer.
    const uint32_t listSize = bytes::Get32(reinterpret_cast<const uint8_t*>(list) + 4);
    std::vector<uint8_t> leading(reinterpret_cast<const uint8_t*>(list),
                                 reinterpret_cast<const uint8_t*>(list) + listSize);
    bytes::Put32(leading.data() + 10, parts - 1);
    const auto* lead = reinterpret_cast<const ExpressionList*>(leading.data());
    std::vector<uint8_t> wanted(static_cast<const uint8_t*>(key), static_cast<const uint8_t*>(key) + keyLength);
    uint8_t* tail = wanted.data() + keyLength - valueLength;
    if (last) {
        std::memcpy(tail, last, valueLength);
    } else {
        std::memset(tail, 0, valueLength);
        tail[0] = kValueBlankFlag;
    }
    void* data = nullptr;
    int r = dseek(&s->bt, wanted.data(), &data);
    if (last) {
        while (r == 0 || r == 2) r = dseek_next(&s->bt, wanted.data(), &data);
    } else {
        while (r == 2) r = dseek_next(&s->bt, wanted.data(), &data);
    }
    const int32_t limit = *count;
    *count = 0;
    while (r >= 0 && *count < limit) {
        const auto* current = static_cast<const uint8_t*>(dgetCurKeyPtr(&s->bt));
        if (!current || exprCmpValS(current, wanted.data(), lead) != 0) break;
        std::memcpy(out, current + keyLength - valueLength, valueLength);
        out += valueLength;
        ++*count;
        r = dnextUniq_index(&s->bt, &data);
    }
    return r < 0 && r != kStatusEnd ? r : 0;
}

// The distinct keys of a local index, whole keys one after another (key
// length apart), from the start or after `last`. With a key, an index of
// several parts lists the last parts under the key's leading parts.
int ListLocal(ScratchTable* t, SlotWord index, const void* key, const void* last, int32_t* count, uint8_t* out) {
    IndexSlot* s = nullptr;
    int r = MakeIndexCurrent(t, static_cast<int32_t>(index), true, &s);
    if (r != 0) return r;
    if (key && s->bt.keySource == -1 && s->expr && PartCount(s->expr) > 1)
        return ListLastParts(s, key, last, count, out);
    const int32_t wanted = *count;
    *count = 0;
    void* data = nullptr;
    if (last) {
        r = dseek(&s->bt, last, &data);
        while (r == 0 || r == 2) r = dnextUniq_index(&s->bt, &data) == 0 ? dcmp_index(&s->bt, last) : kStatusEnd;
    } else {
        r = dtop_index(&s->bt, &data);
    }
    while (r >= 0 && *count < wanted) {
        std::memset(out, 0, s->bt.keyLength);
        dgetCurKey(&s->bt, out);
        out += s->bt.keyLength;
        ++*count;
        r = dnextUniq_index(&s->bt, &data);
    }
    return r < 0 && r != kStatusEnd ? r : 0;
}

}  // namespace

VLMR_EXPORT int ReadFirst(TableHandle* h, SlotWord index, int32_t* count, SlotWord space, RecordBuffer* buffers) {
    ScratchTable* t = AsTable(h);
    if (*count == 0) return 0;
    if (Attached(t)) {
        const int32_t wanted = index == 0 ? -1 : static_cast<int32_t>(index);
        if (t->lastFullRead != wanted) {
            const int r = StartRead(t, static_cast<int32_t>(index), *count);
            if (r < 0 && r != kEngineCancelled) {
                *count = 0;  // a read that failed delivers no record
                return r;
            }
        }
        // The chain holds the source's order.
        return ReadFirstLocal(t, 0, count, space, buffers);
    }
    return ReadFirstLocal(t, index, count, space, buffers);
}

VLMR_EXPORT int Search(TableHandle* h, SlotWord index, const void* key, SlotWord type, int32_t* count, SlotWord space,
                       RecordBuffer* buffers) {
    ScratchTable* t = AsTable(h);
    if (Attached(t)) return SearchAtSource(t, index, key, type, count, space, buffers, false);
    return SearchLocalRecords(t, index, key, type, count, space, buffers, nullptr, nullptr);
}

VLMR_EXPORT int SearchNext(TableHandle* h, SlotWord index, const void* key, const void* currentKey,
                           const uint8_t* current, SlotWord type, int32_t* count, SlotWord space,
                           RecordBuffer* buffers) {
    ScratchTable* t = AsTable(h);
    if (type == 19) return kEngineBadArgument;
    if (Attached(t)) return SearchAtSource(t, index, key, type, count, space, buffers, true);
    return SearchLocalRecords(t, index, key, type, count, space, buffers, current, currentKey);
}

VLMR_EXPORT int SearchIdx(TableHandle* h, SlotWord index, const void* key, SlotWord type, int32_t* count,
                          uint8_t* out) {
    ScratchTable* t = AsTable(h);
    if (Attached(t)) return SearchIdsAtSource(t, index, key, type, count, out, false, nullptr, nullptr);
    return SearchLocalIds(t, index, key, type, count, out, nullptr, nullptr);
}

VLMR_EXPORT int SearchNextIdx(TableHandle* h, SlotWord index, const void* key, const void* currentKey,
                              const uint8_t* current, SlotWord type, int32_t* count, uint8_t* out) {
    ScratchTable* t = AsTable(h);
    if (type == 19) return kEngineBadArgument;
    if (Attached(t)) return SearchIdsAtSource(t, index, key, type, count, out, true, current, currentKey);
    return SearchLocalIds(t, index, key, type, count, out, current, currentKey);
}

namespace {

// Field ids of an engine query count fields from 1; the local records count
// from 0.
int MoveFieldDown(uint8_t* operands, void*) {
    const uint32_t id = bytes::Get32(operands + 1);
    if ((id & 0xFFFF) == 0) return kEngineBadArgument;
    bytes::Put32(operands + 1, id - 1);
    return 0;
}

// exprFindFldS also takes each part's type and length from its code again,
// where the caller's list may give a text part one byte more than its
// field's width (the NUL). The entries the caller reads are sized by its own
// list, so the copy keeps the caller's types and lengths.
void KeepValueLengths(const ExpressionList* from, ExpressionList* to) {
    const auto* source = reinterpret_cast<const uint8_t*>(from);
    auto* target = reinterpret_cast<uint8_t*>(to);
    const uint32_t parts = bytes::Get32(source + kListCountOffset);
    for (uint32_t i = 0; i < parts; ++i) {
        const uint32_t at = kListPartsOffset + i * kListPartSize + 4;  // type, then value length
        std::memcpy(target + at, source + at, 8);
    }
}

// Remembers the key expression of an index number the source gave out.
int KeepKeyEntry(ScratchTable* t, int32_t number, const ExpressionList* key, bool moveFieldsDown) {
    uint8_t* compact = SortExprToSortExpr3(key);
    ExpressionList* copy = compact ? exprConvertS_From302(compact) : nullptr;
    dfreeGFixed(compact);
    if (copy && moveFieldsDown && exprFindFldS(copy, MoveFieldDown, nullptr) != 0) {
        exprDelS(copy);
        copy = nullptr;
    }
    if (copy && moveFieldsDown) KeepValueLengths(key, copy);
    for (KeyEntry& k : t->keys)
        if (k.number == number) {
            if (k.expr) exprDelS(k.expr);
            k.expr = copy;
            k.local = 0;
            return 0;
        }
    t->keys.push_back({number, 0, copy});
    return 0;
}

}  // namespace

VLMR_EXPORT int Index(TableHandle* h, const ExpressionList* key, int32_t* indexNumber, SlotWord keep, SlotWord a4) {
    ScratchTable* t = AsTable(h);
    if (Attached(t)) {
        const int r = XIndex(t->source, AsWord(key), AsWord(indexNumber), keep, a4);
        if (r != 0) return r;
        return KeepKeyEntry(t, *indexNumber, key, false);
    }
    if (CanFetch(t)) {
        const int r = FillCache(t);
        if (r != 0 && r != kEngineCancelled) return r;
    }
    return BuildIndex(t, key, static_cast<int>(keep), indexNumber);
}

VLMR_EXPORT int DeleteIndex(TableHandle* h, SlotWord indexNumber) {
    ScratchTable* t = AsTable(h);
    if (Attached(t)) {
        const int r = XDeleteIndex(t->source, indexNumber);
        if (r != 0) return r;
        if (indexNumber == 0 && t->companion) DeleteIndex(&t->companion->head, 0);
        for (auto it = t->keys.begin(); it != t->keys.end();) {
            if (indexNumber == 0 || it->number == indexNumber) {
                if (it->expr) exprDelS(it->expr);
                it = t->keys.erase(it);
            } else {
                ++it;
            }
        }
        return 0;
    }
    Storage* st = t->st.get();
    if (indexNumber == 0) {
        ResetIndexFile(t);
        FreeIndexSlots(st);
        return 0;
    }
    IndexSlot* s = SlotOf(t, static_cast<int32_t>(indexNumber));
    if (!s) return kStatusNoIndex;
    // The slot's nodes stay in the file until the file is reset.
    if (s->state == IndexSlot::kValid) s->state = IndexSlot::kRebuild;
    return 0;
}

VLMR_EXPORT int GetIndexes(TableHandle* h, uint8_t* out) {
    ScratchTable* t = AsTable(h);
    if (Attached(t)) return XGetIndexes(t->source, AsWord(out));
    std::memset(out, 0, t->fields.size());
    for (const auto& s : t->st->slots)
        if (s->state == IndexSlot::kValid && s->bt.keySource >= 0)
            out[s->bt.keySource] = static_cast<uint8_t>(s->keep);
    return 0;
}

VLMR_EXPORT int List(TableHandle* h, SlotWord index, const void* key, int32_t* count, uint8_t* out) {
    ScratchTable* t = AsTable(h);
    if (t->cache && t->source) return XList(t->source, index, AsWord(key), AsWord(count), AsWord(out));
    return ListLocal(t, index, key, nullptr, count, out);
}

VLMR_EXPORT int ListNext(TableHandle* h, SlotWord index, const void* key, const void* last, int32_t* count,
                         uint8_t* out) {
    ScratchTable* t = AsTable(h);
    if (t->cache && t->source) return XListNext(t->source, index, AsWord(key), AsWord(last), AsWord(count), AsWord(out));
    return ListLocal(t, index, key, last, count, out);
}

VLMR_EXPORT int Hold(TableHandle* h, SlotWord mode) {
    ScratchTable* t = AsTable(h);
    if (!Attached(t)) return 0;
    if (mode == 2) {
        Flush(h, 5);
        t->pendingCompanion = t->companion;
        t->companion = nullptr;
        ClearLocalKeys(t);
        return 0;
    }
    if (mode != 1) return kEngineBadArgument;
    Flush(h, 4);
    std::unique_ptr<Storage> fresh;
    int r = NewStorage(t, &fresh);
    if (r != 0) return r;
    const bool exhausted = t->exhausted;
    const int32_t lastFullRead = t->lastFullRead;
    CloseSourceRead(t);
    t->held = std::move(t->st);
    t->st = std::move(fresh);
    t->holding = true;
    t->exhausted = false;
    t->lastFullRead = 0;
    std::snprintf(t->head.tableName, sizeof t->head.tableName, "%s", t->st->path.c_str());
    r = XHold(t->source, 1);
    if (r != 0) {
        CloseStorage(t->st.get(), true);
        t->st = std::move(t->held);
        t->holding = false;
        t->exhausted = exhausted;
        t->lastFullRead = lastFullRead == -1 && !exhausted ? 0 : lastFullRead;
        std::snprintf(t->head.tableName, sizeof t->head.tableName, "%s", t->st->path.c_str());
        if (!exhausted) ForgetContentsAfterRollback(t);
        return r;
    }
    t->heldExhausted = exhausted;
    t->heldLastFullRead = lastFullRead;
    return 0;
}

VLMR_EXPORT int Flush(TableHandle* h, SlotWord mode) {
    ScratchTable* t = AsTable(h);
    if (mode < 2 || mode > 5) return kEngineBadArgument;
    if (!Attached(t)) return 0;
    if (mode == 3) {
        if (!t->pendingCompanion) return 0;
        CloseCompanion(&t->companion);
        t->companion = t->pendingCompanion;
        t->pendingCompanion = nullptr;
        ClearLocalKeys(t);
        return 0;
    }
    if (mode == 5) {
        CloseCompanion(&t->pendingCompanion);
        return 0;
    }
    if (!t->holding) return 0;
    if (mode == 2) {
        const int r = EngineFlush(t->source, 2);
        if (r != 0) return r;
        CloseSourceRead(t);
        CloseStorage(t->st.get(), true);
        t->st = std::move(t->held);
        t->holding = false;
        std::snprintf(t->head.tableName, sizeof t->head.tableName, "%s", t->st->path.c_str());
        t->exhausted = t->heldExhausted;
        t->lastFullRead = t->exhausted ? t->heldLastFullRead : 0;
        if (!t->exhausted) ForgetContentsAfterRollback(t);
        return 0;
    }
    if (mode == 4) {
        const int r = EngineFlush(t->source, 4);
        if (r != 0) return r;
        CloseStorage(t->held.get(), true);
        t->held.reset();
        t->holding = false;
    }
    return 0;
}

namespace lqzdb {

// Reads a record again from the source (a source table, or the read-direct
// callback with the refetch flag) into `buffer`; with `store` the local copy
// is rewritten with what came. The caller's id is left as it was given.
int ReReadRecord(ScratchTable* t, uint8_t* id, uint32_t space, RecordBuffer* buffer, bool store, bool refetch) {
    std::vector<uint8_t> saved(id, id + t->head.recordIdSize);
    const uint32_t position = IdPosition(t, id);
    if ((position & kUnresolvedBits) == kUnresolvedBits) {
        const int r = ReadStoredRecord(t, position & kPositionMask, 0, false);
        if (r != 0 && r != kEngineCancelled) return r;
        std::memcpy(id, ImageSourceId(t), t->sourceIdSize);
    }
    int r = 0;
    if (Attached(t)) {
        // The source fills a buffer of its own layout; ours has the longer id.
        std::vector<uint8_t> fetched(t->head.recordSize + 64);
        int32_t count = 1;
        // The last word of a source's record read is its lock flag: a re-read takes no lock.
        r = XReadRecord(t->source, AsWord(&count), AsWord(id), static_cast<SlotWord>(fetched.size()), AsWord(fetched.data()), 0);
        if (r == 0 && count == 0) r = kStatusNoRecord;  // the source has no such record
        if (r == 0 && DataBuffCopyBuff(t->sourceIdSize, reinterpret_cast<RecordBuffer*>(fetched.data()),
                                       t->head.recordIdSize, space, buffer) != 0)
            r = kStatusBufferSmall;
    } else {
        bool delivered = false;
        r = CallbackReRead(t, id, refetch, space, buffer, &delivered);
        if (r == 0 && !delivered) {
            std::memcpy(id, saved.data(), saved.size());
            return 0;
        }
    }
    if (r != 0) {
        std::memcpy(id, saved.data(), saved.size());
        return r;
    }
    uint8_t* bufferId = BufferRecordId(t, buffer);
    std::memcpy(bufferId, id, t->sourceIdSize);
    SetIdPlace(t, bufferId, IdPosition(t, saved.data()) & kPositionMask, IdLength(t, saved.data()));
    if (store) {
        const bool copying = t->copyingIn;
        t->copyingIn = true;
        t->memosReread = t->hasMemos && Attached(t);
        r = ModifyRecord(&t->head, buffer, space);
        t->memosReread = false;
        if (r == 0 && !Attached(t)) r = CopyMemosFromBuffer(t, buffer);
        t->copyingIn = copying;
    }
    // Without a store the buffer names the record as the caller did; a
    // rewritten copy may have moved and the buffer keeps its new place.
    if (!store) std::memcpy(bufferId + t->sourceIdSize, saved.data() + t->sourceIdSize, 8);
    std::memcpy(id, saved.data(), saved.size());
    return r;
}

}  // namespace lqzdb

VLMR_EXPORT int ReadDirect(TableHandle* h, uint8_t* id, SlotWord space, RecordBuffer* buffer, SlotWord store) {
    ScratchTable* t = AsTable(h);
    if (!Attached(t) && !HasCallback(t, 6)) return 0;
    return ReReadRecord(t, id, static_cast<uint32_t>(space), buffer, store != 0, false);
}

VLMR_EXPORT int UnlockRecord(TableHandle* h) {
    ScratchTable* t = AsTable(h);
    if (Attached(t)) return XUnlockRecord(t->source);
    return CallbackSource(t) ? CallbackUnlock(t) : 0;
}

VLMR_EXPORT int DeleteTable(TableHandle* h) {
    ScratchTable* t = AsTable(h);
    if (!Attached(t)) return kEngineNotSupported;
    Flush(h, 4);
    Flush(h, 5);
    CloseSourceRead(t);
    const int r = XDeleteTable(t->source);
    t->detached = true;
    const int c = XCloseTable(h);
    return r != 0 ? r : c;
}

VLMR_EXPORT int AlterTable(TableHandle** handleVar, SlotWord fieldCount, SlotWord fields) {
    ScratchTable* t = AsTable(*handleVar);
    if (!Attached(t)) return kEngineNotSupported;
    // The source changes inside a transaction of the cache, which ends with
    // a commit when the change succeeded and a roll back when it failed.
    int r = XHold(&t->head, 1);
    if (r != 0) return r;
    TableHandle* source = t->source;
    const int altered = XAlterTable(&source, fieldCount, fields);
    r = EngineFlush(&t->head, altered == 0 ? 4 : 2);
    if (r != 0) return r;
    t->source = source;
    // The copies have the old fields: a new cache takes the cache's place.
    CacheSourceBlock block{};
    block.words[1] = source->recordIdSize;
    block.words[2] = t->readOnly ? 1 : 0;
    block.words[3] = 1;
    block.words[4] = reinterpret_cast<SlotWord>(source);
    TableHandle* fresh = nullptr;
    r = XCreateCache(source->fieldCount, source->fields, &block, &fresh, nullptr);
    if (r != 0) {
        XCloseTable(&t->head);
        *handleVar = nullptr;
        return r;
    }
    // The old cache goes without its source, which the new one now holds.
    CloseSourceRead(t);
    CloseSourceSearch(t);
    CloseIdSearches(t);
    t->detached = true;
    t->openCount = 1;
    CloseTable(&t->head);
    *handleVar = fresh;
    return altered;
}

VLMR_EXPORT int IsKeyField(TableHandle* h, SlotWord field) {
    ScratchTable* t = AsTable(h);
    return Attached(t) ? XIsKeyField(t->source, field) : kEngineNotSupported;
}

VLMR_EXPORT int SearchCount(TableHandle* h, SlotWord a1, SlotWord a2, SlotWord a3) {
    ScratchTable* t = AsTable(h);
    return Attached(t) ? XSearchCount(t->source, a1, a2, a3) : kEngineNotSupported;
}

// (sort list or null, out index handle, field-to-table callback, ...)
VLMR_EXPORT int ExtCreate(TableHandle* h, SlotWord a1, SlotWord a2, SlotWord a3, SlotWord a4) {
    ScratchTable* t = AsTable(h);
    if (!Attached(t)) return kEngineNotSupported;
    const int r = XExtCreate(t->source, a1, a2, a3, a4);
    if (r != 0 || !a1 || !a2) return r;
    return KeepKeyEntry(t, *reinterpret_cast<int32_t*>(a2), reinterpret_cast<const ExpressionList*>(a1), true);
}

VLMR_EXPORT int ExtAddExpr(TableHandle* h, SlotWord a1, SlotWord a2) {
    ScratchTable* t = AsTable(h);
    return Attached(t) ? XExtAddExpr(t->source, a1, a2) : kEngineNotSupported;
}

VLMR_EXPORT int ExtAddJoin(TableHandle* h, SlotWord a1, SlotWord a2, SlotWord a3, SlotWord a4, SlotWord a5) {
    ScratchTable* t = AsTable(h);
    return Attached(t) ? XExtAddJoin(t->source, a1, a2, a3, a4, a5) : kEngineNotSupported;
}

VLMR_EXPORT int ExtJoinTrue(TableHandle* h, TableHandle* other) {
    ScratchTable* t = AsTable(h);
    ScratchTable* o = AsTable(other);
    if (!Attached(t) || !Attached(o)) return 0;
    return XExtJoinTrue(t->source, o->source);
}

VLMR_EXPORT int ExtCombine(TableHandle* h, SlotWord a1, SlotWord a2) {
    ScratchTable* t = AsTable(h);
    return Attached(t) ? XExtCombine(t->source, a1, a2) : kEngineNotSupported;
}

VLMR_EXPORT int ExtAddGroupBy(TableHandle* h, SlotWord a1, SlotWord a2, SlotWord a3, SlotWord a4) {
    ScratchTable* t = AsTable(h);
    return Attached(t) ? XExtAddGroupBy(t->source, a1, a2, a3, a4) : kEngineNotSupported;
}

VLMR_EXPORT int ExtAddSummary(TableHandle* h, SlotWord a1, SlotWord a2, SlotWord a3, SlotWord a4) {
    ScratchTable* t = AsTable(h);
    return Attached(t) ? XExtAddSummary(t->source, a1, a2, a3, a4) : kEngineNotSupported;
}
