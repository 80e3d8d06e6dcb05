#include "index_hooks.h"

#include "file_slot_pool.h"
#include "locks.h"

namespace lqdbf {

bool HasUsableIndexes(const DbfTable* t) {
    return t->indexCount > 0 && t->indexFile != INVALID_HANDLE_VALUE && !t->indexUnusable;
}

int IndexesBeginWrite(DbfTable* t) {
    if (!t->shared) return 0;
    return LockAllIndexes();
}

void IndexesEndWrite(DbfTable* t) {
    if (t->shared && t->allIndexesLocked) UnlockAllIndexes();
}

int IndexesNoteAppend(DbfTable* t, uint32_t, const uint8_t*) { return HasUsableIndexes(t) ? kStatusIndexUnusable : 0; }

int IndexesNoteRewrite(DbfTable* t, uint32_t, const uint8_t*, const uint8_t*) {
    return HasUsableIndexes(t) ? kStatusIndexUnusable : 0;
}

void IndexesNoteBulkAppend(DbfTable*, uint32_t) {}

void IndexesClose(DbfTable* t) {
    if (t->indexSlot >= 0) Pool().Release(t->indexSlot);
}

}  // namespace lqdbf
