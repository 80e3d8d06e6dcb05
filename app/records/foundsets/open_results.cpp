/*
 * Pulls the remaining records of a find out of the engine, batch by batch, into a table's entry.
 * The reads go through FoundSetReadMore, which the other functions repeat until enough records are
 * there. The entry's open pointer is the shared state: while it is set the count may still grow,
 * and closing the result frees and clears it.
 */
#include "open_results.h"

#include <limits>

#include "find_run.h"
#include "qengine_find.h"

namespace foundsets {

namespace {

// The engine has delivered everything: the count is final.
void Close(FoundSet* set, uint16_t table) {
    FoundSetEntry* e = FoundSetEntryOf(set, table);
    OpenResultFree(e->open);
    e->open = nullptr;
    FoundSetNoteCounted(set, table);
}

}  // namespace

void OpenResultFree(OpenResult* open) {
    if (!open) return;
    if (open->find) FndFree(open->find);
    delete open;
}

int FoundSetReadMore(FoundSet* set, uint16_t table) {
    FoundSetEntry* e = FoundSetEntryOf(set, table);
    if (!e || !e->open) return 0;
    OpenResult* open = e->open;
    const uint32_t before = open->counter;
    open->status = 0;
    int status = FndExecMore(e->result, &FindRecordCallback, open, nullptr, 0, nullptr, open->doc);
    // A failure noted by the callback takes the place of the engine's status.
    if (open->status != 0) status = open->status;
    e->count = e->shown = open->counter;
    if (status == 0) return 1;
    // Close frees open, so the counts are copied out of it first. If 300 records were read and the
    // last batch brings 20, this call answers 1 and the next one 0, because open is null by then.
    Close(set, table);
    if (status == kFindMoreDone) return e->count > before ? 1 : 0;
    return status < 0 ? status : -status;
}

int FoundSetReadTo(FoundSet* set, uint16_t table, uint32_t n) {
    // A result that closes midway ends the loop even when fewer than n records came.
    for (FoundSetEntry* e = FoundSetEntryOf(set, table); e && e->open && e->count < n;)
        if (const int r = FoundSetReadMore(set, table); r < 0) return r;
    return 0;
}

int FoundSetComplete(FoundSet* set, uint16_t table) {
    return FoundSetReadTo(set, table, std::numeric_limits<uint32_t>::max());
}

int32_t FoundSetCountAll(FoundSet* set) {
    if (!set) return -1;
    if (set->recordCount < 0 && FoundSetIsOpen(set, set->mainTable)) FoundSetComplete(set, set->mainTable);
    return set->recordCount;
}

void FoundSetSettleOpen(FoundSet* set, uint16_t table) {
    FoundSetEntry* e = FoundSetEntryOf(set, table);
    if (!e || !e->open) return;
    // A failure has closed the result already; the records read stay.
    FoundSetComplete(set, table);
    if (e->open) Close(set, table);
    if (e->result) FndResultFree(e->result);
    e->result = nullptr;
}

bool FoundSetIsOpen(FoundSet* set, uint16_t table) {
    const FoundSetEntry* e = FoundSetEntryOf(set, table);
    return e && e->open;
}

}  // namespace foundsets
