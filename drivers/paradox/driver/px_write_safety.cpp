#include "px_write_safety.h"

#include <fcntl.h>
#include <unistd.h>

#include "px_driver_state.h"
#include "px_files.h"
#include "px_index_upkeep.h"
#include "px_journal.h"
#include "px_memo_slots.h"
#include "px_secondary.h"
#include "px_status.h"
#include "px_table_family.h"

namespace lqpdx {
namespace {

constexpr int kErrWriteFailed = -5;

// Drops every change the caches hold, closes the table, rolls its files
// back and opens it again: read-only while the rollback cannot be written.
int Abandon(PxTableHandle* t) {
    if (t->data) PxDropCache(t->data);
    if (t->primary) PxDropCache(t->primary);
    for (PxSecondary* s : t->secondaries) {
        PxDropCache(s->data);
        PxDropCache(s->tree);
    }
    PxDetachTable(t);
    t->indexSlots.clear();
    const int recovered = PxRecoverFamily(t->head.tableName);
    t->rollbackPending = recovered != 0;
    PxAttachTable(t, nullptr);
    return kErrWriteFailed;
}

}  // namespace

std::string PxJournalPath(const std::string& tablePath) { return PxTableStem(tablePath) + ".VLJ"; }

bool PxJournalPossible(const std::string& tablePath) {
    const size_t slash = tablePath.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : tablePath.substr(0, slash);
    return faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

int PxRecoverFamily(const std::string& tablePath) {
    return PxJournalRecover(PxJournalPath(tablePath)) == 0 ? 0 : kErrWriteFailed;
}

void PxGuardTable(PxTableHandle* t) {
    PxUnguardTable(t);
    if (t->readOnly || !t->data || t->data->readOnly) return;
    t->journal = PxJournalCreate(PxJournalPath(t->head.tableName));
    // The users of a shared table change it one unit at a time, each ended
    // at once: their journal file is kept rather than made at every change.
    PxJournalKeepFile(t->journal, t->shared);
    PxGuardFile(t, t->data->file, t->data->path);
    if (t->primary) PxGuardFile(t, t->primary->file, t->primary->path);
    for (PxSecondary* s : t->secondaries) {
        PxGuardFile(t, s->data->file, s->data->path);
        PxGuardFile(t, s->tree->file, s->tree->path);
    }
    if (t->memo && !t->memo->readOnly) PxJournalGuard(t->journal, t->memo->file, t->memo->path, true);
}

void PxGuardFile(PxTableHandle* t, HANDLE file, const std::string& path) {
    if (t->journal) PxJournalGuard(t->journal, file, path);
}

void PxUnguardTable(PxTableHandle* t) {
    PxJournalDestroy(t->journal);
    t->journal = nullptr;
}

int PxSettleTable(PxTableHandle* t) {
    if (!t->data) return 0;
    int r = 0;
    if (!t->data->readOnly) r = PxFlushTable(t->data);
    if (r == 0 && t->primary && !t->primary->readOnly) r = PxFlushTable(t->primary);
    if (r == 0) r = PxFlushIndexes(t);
    if (PxJournalFailed(t->journal)) return Abandon(t);
    if (r == 0 && t->journal) r = PxJournalCommit(t->journal);
    // Outside a deferral the files written by earlier units are synced too.
    if (r == 0 && !PxJournalDefersSyncs(t->journal)) r = PxJournalSyncPending(t->journal);
    return r == 0 ? 0 : PxMapStatus(r);
}

int PxRetryRollback(PxTableHandle* t) {
    if (!t->rollbackPending) return 0;
    PxDetachTable(t);
    PxAttachTable(t, nullptr);
    return t->rollbackPending ? kErrWriteFailed : 0;
}

int PxCheckWrites(PxTableHandle* t, int status) {
    if (!PxJournalFailed(t->journal)) return status;
    Abandon(t);
    return status != 0 ? status : kErrWriteFailed;
}

}  // namespace lqpdx
