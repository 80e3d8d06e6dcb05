/*
 * Passes the record writer's notices on to the index code, so that the writer depends on these few
 * functions instead of the index internals. HasUsableIndexes lets it ask first whether there is
 * anything to maintain.
 */
#include "index_hooks.h"

#include "file_slot_pool.h"
#include "index_write.h"
#include "locks.h"

namespace lqdbf {

bool HasUsableIndexes(const DbfTable* t) {
    return t->indexCount > 0 && t->indexFile != INVALID_HANDLE_VALUE && !t->indexUnusable;
}

int IndexesBeginWrite(DbfTable* t) { return IdxBeginWrite(t); }

void IndexesEndWrite(DbfTable* t) { IdxEndWrite(t); }

int IndexesNoteAppend(DbfTable* t, uint32_t n, const uint8_t* image) { return IdxNoteAppend(t, n, image); }

int IndexesNoteRewrite(DbfTable* t, uint32_t n, const uint8_t* before, const uint8_t* after) {
    return IdxNoteRewrite(t, n, before, after);
}

void IndexesNoteBulkAppend(DbfTable* t, uint32_t records) { IdxNoteBulkAppend(t, records); }

void IndexesClose(DbfTable* t) {
    // A negative slot number means that no slot is held.
    if (t->indexSlot >= 0) Pool().Release(t->indexSlot);
}

}  // namespace lqdbf
