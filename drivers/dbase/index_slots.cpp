#include "index_slots.h"

#include <cstring>
#include <new>

#include "bulk_insert.h"
#include "direct_access.h"
#include "driver_state.h"
#include "field_values.h"
#include "index_search.h"
#include "index_write.h"
#include "locks.h"
#include "own_index.h"
#include "sequences.h"

using namespace lqdbf;

namespace {

// Opens the index file and runs the checks every index use starts with.
int Prepare(DbfTable* t) {
    int r = IndexesAtUse(t);
    if (r != 0) return r;
    if (t->shared && (r = LockAllIndexes(false)) != 0) return r;
    r = didxChk(t);
    if (t->shared) UnlockAllIndexes();
    return r;
}

// A search validates the index it reads under its own locks (didxValidate
// checks the directory entry's id), so on a shared table it does without
// the header check of Prepare and its lock pair, which every search of a
// join or range would pay again. The check still runs where the time check
// is on (it compares times at every check), when the table file was
// written since the last check (another program may have changed values in
// place: the check then compares the records' checksum), and, before a
// second try, when the index turned out unusable: another user's change of
// the directory is then loaded as at any other index use.
template <typename Run>
int SearchRun(DbfTable* t, uint32_t index, int32_t* count, Run run) {
    if (SearchHeld(t, index)) return run();  // checked by the hold's first search
    const bool light = t->shared && !t->indexTimeCheck && !TableWrittenSinceChk(t);
    int r = light ? IndexesAtUse(t) : Prepare(t);
    if (r != 0) return r;
    const int32_t wanted = *count;
    r = run();
    if (r != kStatusIndexUnusable || !light || *count != 0) return r;
    if ((r = Prepare(t)) != 0) return r;
    *count = wanted;
    return run();
}

}  // namespace

VLMR_EXPORT int Index(TableHandle* h, const ExpressionList* key, int32_t* indexNumber, SlotWord kind, SlotWord) {
    DbfTable* t = SelectTable(h);
    int r = Prepare(t);
    if (r != 0) return r;
    int32_t position = -1;
    r = CreateIndex(t, key, static_cast<uint32_t>(kind), &position, nullptr);
    if (r == 0 && indexNumber) *indexNumber = position + 1;
    return r;
}

VLMR_EXPORT int GetIndexes(TableHandle* h, uint8_t* kinds) {
    DbfTable* t = SelectTable(h);
    std::memset(kinds, 0, t->fields.size());
    // Asking leaves no index file behind where none was.
    if (t->indexFile == INVALID_HANDLE_VALUE && !IndexFileOnDisk(t)) return 0;
    const int r = Prepare(t);
    if (r == kStatusNoIndexFile) return 0;
    if (r != 0) return r;
    for (const OwnIndex& s : IndexesOf(t).states)
        if (s.status == kIdxValid && s.field >= 0) kinds[s.field] = static_cast<uint8_t>(s.kind);
    return 0;
}

VLMR_EXPORT int DeleteIndex(TableHandle* h, SlotWord indexNumber) {
    DbfTable* t = SelectTable(h);
    int r = Prepare(t);
    if (r != 0) return r;
    TableIndexes& ti = IndexesOf(t);
    if (indexNumber < 0 || static_cast<size_t>(indexNumber) > ti.states.size()) return kStatusIndexUnusable;
    if (t->indexReadOnly) return kIdxReadOnly;
    if (indexNumber == 0) {
        if (t->shared && (r = LockAllIndexes()) != 0) return r;
        r = IdxDelAll(t);
        if (t->shared) UnlockAllIndexes();
        return r;
    }
    OwnIndex& s = ti.states[static_cast<size_t>(indexNumber - 1)];
    if (s.status != kIdxValid) return 0;
    return didxDrop(t, &s);
}

VLMR_EXPORT int List(TableHandle* h, SlotWord index, const void* leading, int32_t* count, uint8_t* buffer) {
    DbfTable* t = SelectTable(h);
    if (*count <= 0) return 0;
    const int r = Prepare(t);
    if (r != 0) return r;
    return ListValues(t, static_cast<uint32_t>(index), leading, nullptr, count, buffer);
}

VLMR_EXPORT int ListNext(TableHandle* h, SlotWord index, const void* leading, const void* last, int32_t* count,
                         uint8_t* buffer) {
    DbfTable* t = SelectTable(h);
    if (*count <= 0) return 0;
    const int r = Prepare(t);
    if (r != 0) return r;
    return ListValues(t, static_cast<uint32_t>(index), leading, last, count, buffer);
}

VLMR_EXPORT int WriteSequence(TableHandle* h, uint32_t* outField, SlotWord field, SlotWord next, SlotWord upper,
                              SlotWord lower, SlotWord step, SlotWord wrap) {
    DbfTable* t = SelectTable(h);
    SequenceEntry e;
    e.next = static_cast<int32_t>(next);
    e.upper = static_cast<int32_t>(upper);
    e.lower = static_cast<int32_t>(lower);
    e.step = static_cast<int32_t>(step);
    e.wrap = wrap ? 1 : 0;
    const int r = SequenceWrite(t, static_cast<uint32_t>(field), e);
    if (r == 0 && outField) *outField = static_cast<uint32_t>(field);
    return r;
}

VLMR_EXPORT int ReadSequence(TableHandle* h, SlotWord field, int32_t* next, int32_t* upper, int32_t* lower,
                             int32_t* step, int32_t* wrap, uint32_t* exhausted) {
    SequenceEntry e;
    const int r = SequenceRead(SelectTable(h), static_cast<uint32_t>(field), &e);
    if (r != 0) return r;
    if (next) *next = e.next;
    if (upper) *upper = e.upper;
    if (lower) *lower = e.lower;
    if (step) *step = e.step;
    if (wrap) *wrap = e.wrap;
    if (exhausted) *exhausted = e.exhausted;
    return 0;
}

VLMR_EXPORT int GetSequence(TableHandle* h, SlotWord field, int32_t* value) {
    return SequenceGet(SelectTable(h), static_cast<uint32_t>(field), value);
}

VLMR_EXPORT int DeleteSequence(TableHandle* h, SlotWord field) {
    return SequenceDelete(SelectTable(h), static_cast<uint32_t>(field));
}

VLMR_EXPORT int FieldSequence(TableHandle* h, SlotWord field, uint32_t* outField) {
    SequenceEntry e;
    const int r = SequenceRead(SelectTable(h), static_cast<uint32_t>(field), &e);
    if (r == 0 && outField) *outField = e.field;
    return r;
}

VLMR_EXPORT int DirectInit(TableHandle* h, void* state) {
    DbfTable* t = SelectTable(h);
    // The scan reads the file itself: records still held by a running bulk
    // insert go there first.
    if (const int r = CacheFlush(t); r != 0) return r;
    auto* s = new (std::nothrow) DirectState;
    if (!s) return kIdxOutOfMemory;
    const int r = DirectInitState(t, s);
    if (r != 0) {
        delete s;
        return r;
    }
    *static_cast<DirectState**>(state) = s;
    return 0;
}

VLMR_EXPORT int DirectClose(TableHandle*, void* state) {
    auto** s = static_cast<DirectState**>(state);
    delete *s;
    *s = nullptr;
    return 0;
}

VLMR_EXPORT int DirectInc(TableHandle* h, void* state, const uint8_t** record, uint32_t* recordNumber) {
    return DirectNext(SelectTable(h), *static_cast<DirectState**>(state), record, recordNumber);
}

// The engine describes the field by its own length, which for a number
// with decimals is shorter than the stored width (width = length +
// decimals + 1); the first argument is the table's handle (null: text is
// taken as stored, in the ANSI set).
VLMR_EXPORT int DirectConvFld(SlotWord table, SlotWord xField, SlotWord valueType, SlotWord length, SlotWord decimals,
                              const uint8_t* bytes, void* value, uint32_t* blank) {
    DbfField f;
    f.valueType = static_cast<uint32_t>(valueType);
    f.typeChar = xField ? 'X' : 0;
    f.decimals = static_cast<uint8_t>(decimals);
    uint32_t width = static_cast<uint32_t>(length);
    if (!xField && f.valueType == kValNumber && f.decimals > 0) width += f.decimals + 1u;
    f.width = static_cast<uint8_t>(width);
    f.storedWidth = xField ? 8 : width;
    const auto* h = reinterpret_cast<const DbfTable*>(table);
    FieldScratch scratch;
    const void* v = DbfFieldValuePointer(f, bytes, h ? TextCodePage(*h) : 0, &scratch);
    *blank = v ? 0 : 1;
    if (!v) return 0;
    size_t size = 4;
    switch (f.valueType) {
        case kValNumber: size = 8; break;
        case kValText: size = std::strlen(static_cast<const char*>(v)) + 1; break;
        case kValRaw: size = width; break;
        case kValBoolean: size = 2; break;
        default: break;
    }
    std::memcpy(value, v, size);
    return 0;
}

VLMR_EXPORT int SearchIdx(TableHandle* h, SlotWord index, const void* key, SlotWord mode, int32_t* count,
                          uint8_t* buffer) {
    DbfTable* t = SelectTable(h);
    if (*count <= 0) return 0;
    return SearchRun(t, static_cast<uint32_t>(index), count, [&] {
        IdSink sink(buffer);
        return didxSearch(t, static_cast<uint32_t>(index), key, static_cast<int>(mode), count, sink);
    });
}

VLMR_EXPORT int SearchNextIdx(TableHandle* h, SlotWord index, const void* key, const void* lastKey,
                              const uint32_t* lastRecord, SlotWord mode, int32_t* count, uint8_t* buffer) {
    DbfTable* t = SelectTable(h);
    if (*count <= 0) return 0;
    return SearchRun(t, static_cast<uint32_t>(index), count, [&] {
        IdSink sink(buffer);
        return didxSearchNext(t, static_cast<uint32_t>(index), key, lastKey, lastRecord ? *lastRecord : 0,
                              static_cast<int>(mode), count, sink);
    });
}
