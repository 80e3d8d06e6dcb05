// The record-changing slots and memo slots, with the cache's write-through
// step in front of the local work.
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "cache_callbacks.h"
#include "scratch_table.h"
#include "slots.h"

namespace lqzdb {
namespace {

using namespace cache_source;

// The change is refused, passed to the source table or to the select's
// callback, or kept local.
enum class Route { kRefuse, kSource, kCallback, kLocal };

// The order of the tests matters. copyingIn comes before readOnly, so a read-only cache can still
// be filled, while readOnly comes before detached, so detaching does not make it writable. For a
// detached cache with a source, sourceEvenDetached decides: an insert stays local, but a modify or
// delete still goes to the source. Without a source, an attached cache needs the callback word to
// be set, or the change is refused.
Route ChangeRoute(const ScratchTable* t, bool sourceEvenDetached, Word callback) {
    if (!t->cache || t->copyingIn) return Route::kLocal;
    if (t->readOnly) return Route::kRefuse;
    if (t->source) return (sourceEvenDetached || !t->detached) ? Route::kSource : Route::kLocal;
    if (t->detached) return Route::kLocal;
    return t->block.words[callback] ? Route::kCallback : Route::kRefuse;
}

SlotWord Context(const ScratchTable* t) { return t->block.words[kContext]; }

// Fills in the source part of an id made from an index entry.
int ResolveRecordId(ScratchTable* t, uint8_t* id) {
    const uint32_t position = IdPosition(t, id);
    if (!t->cache || (position & kUnresolvedBits) != kUnresolvedBits) return 0;
    const int r = ReadStoredRecord(t, position & kPositionMask, 0, false);
    // kEngineCancelled does not end the work here: the image is used just as after a plain
    // success. The memo functions below treat it the same way.
    if (r != 0 && r != kEngineCancelled) return r;
    std::memcpy(id, ImageSourceId(t), t->sourceIdSize);
    bytes::Put32(id + t->sourceIdSize, position & kPositionMask);
    return 0;
}

}  // namespace
}  // namespace lqzdb

using namespace lqzdb;

// The source or callback goes first, and the local copy is made only after it has accepted the
// record. A refusal or error therefore leaves the local table without the new record.
VLMR_EXPORT int InsertRecord(TableHandle* h, RecordBuffer* buffer, SlotWord size) {
    ScratchTable* t = AsTable(h);
    switch (ChangeRoute(t, false, kInsert)) {
        case Route::kRefuse: return kEngineAccessDenied;
        case Route::kSource: {
            const int r = XInsertRecord(t->source, reinterpret_cast<SlotWord>(buffer), size);
            if (r != 0) return r;
            break;
        }
        case Route::kCallback: {
            const int r = Callback<InsertFn>(t->block, kInsert)(h, Context(t), buffer);
            if (r != 0) return r;
            break;
        }
        case Route::kLocal: break;
    }
    return InsertLocal(t, buffer);
}

VLMR_EXPORT int ModifyRecord(TableHandle* h, RecordBuffer* buffer, SlotWord size) {
    ScratchTable* t = AsTable(h);
    uint8_t* id = BufferRecordId(t, buffer);
    if (t->companion && IsCompanionId(IdPosition(t, id))) {
        // A record of the companion table: it changes there (and at the source).
        bytes::Put32(id + t->sourceIdSize, IdPosition(t, id) & ~kCompanionBit);
        const int r = ModifyRecord(&t->companion->head, buffer, size);
        bytes::Put32(id + t->sourceIdSize, IdPosition(t, id) | kCompanionBit);
        return r;
    }
    // Taken before ResolveRecordId, which overwrites the position and with it the high bits.
    const uint32_t flags = IdPosition(t, id) & ~kPositionMask;
    int r = ResolveRecordId(t, id);
    if (r != 0) return r;
    // The source and the callback are handed the whole buffer, id included, so the id the record
    // had before the change is saved now for UpdateSiblingCopies.
    const std::vector<uint8_t> oldSourceId(id, id + t->sourceIdSize);
    switch (ChangeRoute(t, true, kModify)) {
        case Route::kRefuse: return kEngineAccessDenied;
        case Route::kSource:
            r = XModifyRecord(t->source, reinterpret_cast<SlotWord>(buffer), size);
            if (r != 0) return r;
            break;
        case Route::kCallback:
            r = Callback<ModifyFn>(t->block, kModify)(h, Context(t), buffer, size);
            if (r != 0) return r;
            break;
        case Route::kLocal: break;
    }
    // The local work gets the bare position. Afterwards only the companion bit is put back; other
    // high bits stay cleared.
    bytes::Put32(id + t->sourceIdSize, IdPosition(t, id) & kPositionMask);
    r = ModifyLocal(t, buffer, t->memosReread && t->copyingIn);
    if (r == 0) r = UpdateSiblingCopies(t, oldSourceId.data(), buffer);
    bytes::Put32(id + t->sourceIdSize, IdPosition(t, id) | (flags & kCompanionBit));
    return r;
}

// The ids belong to the caller and are const, so both paths work on copies. The first id decides
// for the whole batch whether it goes to the companion, so a batch must hold records of one table
// only.
VLMR_EXPORT int DeleteRecord(TableHandle* h, SlotWord count, const uint8_t* ids) {
    ScratchTable* t = AsTable(h);
    const uint32_t idSize = t->head.recordIdSize;
    if (count > 0 && t->companion && IsCompanionId(IdPosition(t, ids))) {
        std::vector<uint8_t> own(ids, ids + static_cast<size_t>(count) * idSize);
        for (SlotWord i = 0; i < count; ++i) {
            uint8_t* id = own.data() + i * idSize;
            bytes::Put32(id + t->sourceIdSize, IdPosition(t, id) & ~kCompanionBit);
        }
        return DeleteRecord(&t->companion->head, count, own.data());
    }
    std::vector<uint8_t> resolved(ids, ids + static_cast<size_t>(count) * idSize);
    // All ids are resolved before the first deletion, so an id that cannot be resolved ends the
    // call with nothing deleted.
    for (SlotWord i = 0; i < count; ++i) {
        const int r = ResolveRecordId(t, resolved.data() + i * idSize);
        if (r != 0) return r;
    }
    switch (ChangeRoute(t, true, kDelete)) {
        case Route::kRefuse: return kEngineAccessDenied;
        case Route::kCallback: {
            const int r = Callback<DeleteFn>(t->block, kDelete)(h, Context(t), count, resolved.data());
            if (r != 0) return r;
            break;
        }
        case Route::kSource: {
            // The source expects its own ids back to back, without position and length. Three
            // records with a sourceIdSize of 6 give 18 bytes.
            std::vector<uint8_t> sourceIds;
            for (SlotWord i = 0; i < count; ++i)
                sourceIds.insert(sourceIds.end(), resolved.begin() + i * idSize,
                                 resolved.begin() + i * idSize + t->sourceIdSize);
            const int r = XDeleteRecord(t->source, count, reinterpret_cast<SlotWord>(sourceIds.data()));
            if (r != 0) return r;
            break;
        }
        case Route::kLocal: break;
    }
    // The local records go only after the source or callback has agreed. An error here ends the
    // loop, with the earlier records of the batch already deleted.
    for (SlotWord i = 0; i < count; ++i) {
        const uint8_t* id = resolved.data() + i * idSize;
        const int r = DeleteStoredRecord(t, IdPosition(t, id), IdLength(t, id));
        if (r != 0) return r;
    }
    return DropSiblingCopies(t, count, resolved.data(), idSize);
}

// Writes the memo data first and then, if its block changed, the record that points to it. The new
// place is handed back in reference, five bytes long: a flag byte, 0x80 for blank, and a 32-bit
// block number.
VLMR_EXPORT int WriteMemo(TableHandle* h, const uint8_t* id, SlotWord field, uint8_t* reference, SlotWord length,
                          const uint8_t* data) {
    ScratchTable* t = AsTable(h);
    if (field < 0 || static_cast<size_t>(field) >= t->fields.size() || !IsMemoType(t->fields[field].valueType))
        return kEngineBadArgument;
    if (t->companion && IsCompanionId(IdPosition(t, id))) {
        std::vector<uint8_t> own(id, id + t->head.recordIdSize);
        bytes::Put32(own.data() + t->sourceIdSize, IdPosition(t, id) & ~kCompanionBit);
        return WriteMemo(&t->companion->head, own.data(), field, reference, length, data);
    }
    std::vector<uint8_t> ownId(id, id + t->head.recordIdSize);
    int r = ResolveRecordId(t, ownId.data());
    if (r != 0) return r;
    switch (ChangeRoute(t, false, kWriteMemo)) {
        case Route::kRefuse: return kEngineAccessDenied;
        case Route::kCallback:
            r = Callback<WriteMemoFn>(t->block, kWriteMemo)(h, Context(t), ownId.data(), field, data, length);
            if (r != 0) return r;
            break;
        case Route::kSource:
            r = XWriteMemo(t->source, reinterpret_cast<SlotWord>(ownId.data()), field,
                           reinterpret_cast<SlotWord>(reference), length, reinterpret_cast<SlotWord>(data));
            if (r != 0) return r;
            break;
        case Route::kLocal: break;
    }
    const uint32_t position = IdPosition(t, ownId.data()) & kPositionMask;
    r = ReadStoredRecord(t, position, 0, false);
    if (r != 0 && r != kEngineCancelled) return r;
    const uint32_t before = MemoWord(t, static_cast<uint32_t>(field));
    // kMemoAtSource is a marker and not a local block, so such a memo is written as if it had none
    // yet.
    uint32_t block = before == kMemoAtSource ? kNoMemo : before;
    // The stored length is kept now, since RewriteRecord needs it after the image has been loaded
    // again.
    const uint32_t stored = ImageLength(t);
    r = WriteMemoData(t, &block, static_cast<uint32_t>(length), data, t->fields[field].valueType == kPicture);
    if (r != 0) return r;
    reference[0] = block == kNoMemo ? 0x80 : 0;
    bytes::Put32(reference + 1, block == kNoMemo ? 0 : block);
    // Compared with the word found in the record, not with the starting value of block. A memo
    // that goes from kMemoAtSource to kNoMemo is thus rewritten too, and is not fetched from the
    // source again.
    if (block != before) {
        // Loads the record afresh after WriteMemoData, so that the new word is set in this
        // record's image and the other fields are written back unchanged.
        r = ReadStoredRecord(t, position, 0, false);
        if (r != 0 && r != kEngineCancelled) return r;
        SetMemoWord(t, static_cast<uint32_t>(field), block);
        bytes::Put32(ownId.data() + t->sourceIdSize, position);
        bytes::Put32(ownId.data() + t->sourceIdSize + 4, stored);
        r = RewriteRecord(t, ownId.data(), stored);
    }
    return r;
}

// With an id, the memo word in the stored record decides and the block in reference is not used;
// without one, the block comes from reference. A reference flagged 0x80 gives an empty memo at
// once, before any record is read.
VLMR_EXPORT int ReadMemo(TableHandle* h, const uint8_t* id, SlotWord field, const uint8_t* reference, uint32_t* size,
                         uint8_t* buffer, uint32_t* length, uint8_t* extra) {
    ScratchTable* t = AsTable(h);
    if (field < 0 || static_cast<size_t>(field) >= t->fields.size()) return kEngineBadArgument;
    if (id && t->companion && IsCompanionId(IdPosition(t, id))) {
        std::vector<uint8_t> own(id, id + t->head.recordIdSize);
        bytes::Put32(own.data() + t->sourceIdSize, IdPosition(t, id) & ~kCompanionBit);
        return ReadMemo(&t->companion->head, own.data(), field, reference, size, buffer, length, extra);
    }
    const bool picture = t->fields[field].valueType == kPicture;
    if (reference && reference[0] == 0x80) {
        *size = 0;
        *length = 0;
        return 0;
    }
    uint32_t block = reference ? bytes::Get32(reference + 1) : kNoMemo;
    std::vector<uint8_t> ownId;
    if (id) {
        ownId.assign(id, id + t->head.recordIdSize);
        int r = ResolveRecordId(t, ownId.data());
        if (r != 0) return r;
        r = ReadStoredRecord(t, IdPosition(t, ownId.data()) & kPositionMask, 0, false);
        if (r != 0 && r != kEngineCancelled) return r;
        block = MemoWord(t, static_cast<uint32_t>(field));
    }
    if (block == kMemoAtSource && id && t->source && !t->detached) {
        // First read of a memo that is still at the source: fetch and keep it.
        std::vector<uint8_t> value(std::max<uint32_t>(*size, 1024));
        uint32_t got = 0;
        for (;;) {
            uint32_t room = static_cast<uint32_t>(value.size());
            uint8_t ref[5] = {0};
            bytes::Put32(ref + 1, kMemoAtSource);
            const int r = XReadMemo(t->source, reinterpret_cast<SlotWord>(ownId.data()), field,
                                    reinterpret_cast<SlotWord>(ref), reinterpret_cast<SlotWord>(&room),
                                    reinterpret_cast<SlotWord>(value.data()), reinterpret_cast<SlotWord>(&got),
                                    reinterpret_cast<SlotWord>(nullptr));
            if (r != 0) return r;
            // A room of 0 together with a non-zero got asks for another pass with a larger buffer:
            // a got of 5000 gives 6024 bytes. An empty memo ends the loop with got at 0.
            if (room != 0 || got == 0) break;
            value.resize(got + 1024);
        }
        const bool copying = t->copyingIn, detached = t->detached;
        // With copyingIn set, ChangeRoute answers kLocal, so the nested WriteMemo stores the value
        // here instead of sending it back to the source. Both flags get their old values back
        // before w is checked, so an error cannot leave them set.
        t->copyingIn = t->detached = true;
        uint8_t newRef[5];
        const int w = WriteMemo(h, ownId.data(), field, newRef, got, value.data());
        t->copyingIn = copying;
        t->detached = detached;
        if (w != 0) return w;
        block = newRef[0] == 0x80 ? kNoMemo : bytes::Get32(newRef + 1);
    }
    // Still at the source means it could not be fetched, because there is no id, no source or the
    // table is detached. The marker must not reach ReadMemoData as a block number.
    if (block == kMemoAtSource) block = kNoMemo;
    return ReadMemoData(t, block, size, buffer, length, picture, extra);
}
