// Caches fed by callbacks (a select's rows) instead of a source table: rows
// fetched one at a time, their memo values stored at once, and the count,
// re-read and unlock callbacks.
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "cache_callbacks.h"
#include "scratch_table.h"
#include "slots.h"

namespace lqzdb {

using namespace cache_source;

// Feeds a cache row by row through callbacks when it has no source table and is not detached.
// FetchFromCallback reads one row into the source buffer, stores it with InsertLocal and then
// copies its memo values; once the rows end it sets exhausted, and later calls ask for nothing
// more. The re-read, count, unlock and close functions each look up one callback, pass it the
// context word and report its absence in their own way.
bool CallbackSource(const ScratchTable* t) { return t->cache && !t->source && !t->detached; }

bool HasCallback(const ScratchTable* t, int word) { return CallbackSource(t) && t->block.words[word] != 0; }

int CopyMemosFromBuffer(ScratchTable* t, RecordBuffer* b) {
    const uint8_t* id = BufferRecordId(t, b);
    const bool copying = t->copyingIn;
    // The earlier value is put back at the end, not false, because FetchFromCallback calls this
    // with the flag already set.
    t->copyingIn = true;
    int r = 0;
    for (size_t i = 0; i < t->fields.size() && r == 0; ++i) {
        if (!IsMemoType(t->fields[i].valueType)) continue;
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        if (!GetMemoValue(&t->fields[i], b, &data, &length)) continue;
        uint8_t reference[5];
        r = WriteMemo(&t->head, id, static_cast<SlotWord>(i), reference, length, data);
    }
    t->copyingIn = copying;
    return r;
}

int FetchFromCallback(ScratchTable* t) {
    const auto readNext = Callback<ReadNextFn>(t->block, kReadNext);
    if (!readNext || t->exhausted) {
        t->exhausted = true;
        return 1;
    }
    auto* b = reinterpret_cast<RecordBuffer*>(t->sourceBuffers.data());
    DataBuffInit(t->head.fieldCount, t->head.recordIdSize, b);
    const int r = readNext(&t->head, t->block.words[kContext], t->sourceBufferSize, b);
    // A positive result means there are no more rows. A negative one is an error and leaves
    // exhausted unset, so a later call asks again.
    if (r > 0) {
        t->exhausted = true;
        return 1;
    }
    if (r < 0) return r;
    const bool copying = t->copyingIn;
    t->copyingIn = true;
    int s = InsertLocal(t, b);
    if (s == 0) s = CopyMemosFromBuffer(t, b);
    t->copyingIn = copying;
    return s;
}

int CallbackReRead(ScratchTable* t, const uint8_t* id, bool refetch, uint32_t space, RecordBuffer* buffer,
                   bool* delivered) {
    *delivered = false;
    const auto readDirect = Callback<ReadDirectFn>(t->block, kReadDirect);
    // Without a callback the result is 0 but *delivered stays false, so the caller has to test
    // both.
    if (!readDirect) return 0;
    const int r = readDirect(&t->head, t->block.words[kContext], id, refetch ? 1 : 0, space, buffer);
    if (r != 0) return r;
    *delivered = true;
    return 0;
}

int CallbackCount(ScratchTable* t, int32_t* count, SlotWord exact) {
    const auto countFn = Callback<CountFn>(t->block, kCount);
    // RecordCount takes this code to mean that there is no count callback.
    if (!countFn) return kEngineBadArgument;
    return countFn(&t->head, t->block.words[kContext], count, exact);
}

int CallbackUnlock(ScratchTable* t) {
    const auto unlock = Callback<UnlockFn>(t->block, kUnlock);
    return unlock ? unlock(t->block.words[kContext]) : 0;
}

bool CallbackClose(ScratchTable* t) {
    const auto close = Callback<CloseFn>(t->block, kClose);
    if (!close) return false;
    close(&t->head, t->block.words[kContext]);
    return true;
}

}  // namespace lqzdb
