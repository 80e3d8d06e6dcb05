// Companion tables: the records of related-record searches (types 18 and
// 21) fetched from the source into a second, detached scratch table with a
// local index for each source index searched.
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "index_keys.h"
#include "scratch_table.h"
#include "slots.h"

namespace lqzdb {
namespace {


// Keeps the records of related-record searches in a second scratch table, made on first use with
// the same fields and source but marked detached, so that closing it leaves the shared source
// open. CompanionSearch maps the source index to a local one, building it if needed, tries the key
// there, and reads from the source only when the key is not found. Batches pass through the main
// table's source buffers into the companion.
int MakeCompanion(ScratchTable* t) {
    TableHandle* h = nullptr;
    CacheSourceBlock block = t->block;
    SlotWord params[5] = {kOpenCacheOfSource, AsWord(&block), 0, 0, 0};
    const int r = CreateTable(0, nullptr, static_cast<SlotWord>(t->fields.size()), t->fields.data(), &h, params,
                              t->head.engineModule);
    if (r != 0) return r;
    ScratchTable* c = AsTable(h);
    c->detached = true;
    c->head.driverRow = t->head.driverRow;
    t->companion = c;
    return 0;
}

}  // namespace

// CloseTable and FreeTable both call this for the same member; the null test and the cleared
// pointer make the second call do nothing.
void CloseCompanion(ScratchTable** companion) {
    if (!*companion) return;
    CloseTable(&(*companion)->head);
    *companion = nullptr;
}

void ClearLocalKeys(ScratchTable* t) {
    for (KeyEntry& k : t->keys) k.local = 0;
}

int CompanionSearch(ScratchTable* t, int32_t index, const void* key, bool firstBatchOnly, ScratchTable** companion,
                    int32_t* localIndex) {
    KeyEntry* entry = nullptr;
    for (KeyEntry& k : t->keys)
        if (k.number == index) entry = &k;
    if (!entry || !entry->expr) return kEngineGeneralFailure;
    int r = 0;
    if (!t->companion && (r = MakeCompanion(t)) != 0) return r;
    ScratchTable* c = t->companion;
    // Local number 0 means no index has been built yet. A failed build puts 0 back, so the next
    // search tries again.
    if (entry->local == 0) {
        r = BuildIndex(c, entry->expr, 1, &entry->local);
        if (r != 0) {
            entry->local = 0;
            return r;
        }
    }
    IndexSlot* slot = nullptr;
    r = MakeIndexCurrent(c, entry->local, true, &slot);
    if (r != 0) return r;
    *companion = c;
    *localIndex = entry->local;
    void* data = nullptr;
    if (dseek(&slot->bt, key, &data) == 0) return 0;  // fetched before

    repeatingPanelExists = -1;
    SlotWord cursor = 0;
    int32_t n = -1;
    r = XSeqSearchStart(t->source, AsWord(&cursor), index, AsWord(key), 18, AsWord(&n), t->sourceBufferSize,
                        AsWord(t->sourceBuffers.data()));
    int32_t total = 0;
    // A cancelled result is treated like success here, so the n records that came with it are
    // still stored.
    while ((r == 0 || r == kEngineCancelled) && n > 0) {
        total += n;
        r = InsertFromSource(c, t, n, nullptr);
        if (r != 0 || firstBatchOnly) break;
        n = -1;
        r = XSeqReadMore(t->source, cursor, AsWord(&n), t->sourceBufferSize, AsWord(t->sourceBuffers.data()));
    }
    XSeqClose(t->source, cursor);
    if (r != 0 && r != kEngineCancelled) return r;
    // 1000 reports that the source had no record for the key.
    return total == 0 ? 1000 : 0;
}

}  // namespace lqzdb
