// A rollback journal over the files of one table family. From the first
// write after the family was last completely on disk, every write to a
// guarded file first saves what it overwrites (once per range, synced
// before the write) and the file's size at its first write; the journal
// file exists only while such a unit of writes is open. A completed unit
// (everything written and synced) deletes it; a failed write leaves it, and
// applying it (now, or at the next open after a crash) puts every guarded
// file back as it was when the unit began.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_types.h"

namespace lqpdx {

struct PxJournal;

// A journal kept at `path` (the file appears at the first guarded write).
PxJournal* PxJournalCreate(const std::string& path);
// Forgets the journal (its file stays when a unit is open).
void PxJournalDestroy(PxJournal* journal);
// Writes through `file` (whose name is `path`) are journaled from now on.
// A failed write to a `soft` file (one whose writer survives its own
// failures, as the memo file's does) does not fail the unit; it is still
// rolled back with the others.
void PxJournalGuard(PxJournal* journal, HANDLE file, const std::string& path, bool soft = false);
// Whether a write to a guarded file that is not soft (or saving what a
// write would overwrite) failed since the unit began: the files may then be
// half written.
bool PxJournalFailed(const PxJournal* journal);
// Ends the unit: the guarded files synced, the journal file deleted.
int PxJournalCommit(PxJournal* journal);

// Syncs put off. The order of a unit's writes is what a crashed writer's
// rollback needs (what a write overwrites is in the journal before the
// write, the journal goes only after the unit's last write), and a process
// sees every write another made before it in that order, synced or not.
// Syncs add safety against the machine itself stopping: while deferred, a
// unit's syncs (of the journal before its writes, of the files before the
// journal goes) are not made; the files written wait for
// PxJournalSyncPending, which the driver calls where the caller's work ends
// (the engine's end of a command, the table's close).
void PxJournalDeferSyncs(PxJournal* journal, bool defer);
bool PxJournalDefersSyncs(const PxJournal* journal);
int PxJournalSyncPending(PxJournal* journal);
// Syncs a file after its writes, or (guarded by a journal that defers
// syncs) marks it for PxJournalSyncPending.
int PxJournalSyncFile(HANDLE file);
// Applies and deletes the journal file at `path` when there is one: 0 when
// there was none or every file is back, else a negative status (the file
// stays for a later attempt).
int PxJournalRecover(const std::string& path);
// Whether a journal file at `path` holds a unit to roll back (more than its
// mark): one look-up.
bool PxJournalHoldsUnit(const std::string& path);

// A kept journal file (tables shared with other users, who change them one
// unit at a time under the table's lock): the file stays open, shared with
// the other users' journals of the table, from the first unit to the
// journal's end; a completed unit cuts it back to its mark instead of
// deleting it, which spares making and deleting a file at every change. The
// last user's close deletes it.
void PxJournalKeepFile(PxJournal* journal, bool keep);

// Saves what a coming write will overwrite without syncing the journal yet,
// and syncs it once for all such saves: a flush of many blocks pays one
// sync. Both are 0 for an unguarded file.
int PxJournalPrepare(HANDLE file, int64_t offset, uint32_t size);
int PxJournalSync(HANDLE file);

// Hooks of the engine's positioned writes (px_files.cpp).
int PxJournalBeforeWrite(HANDLE file, int64_t offset, uint32_t size);
void PxJournalWriteFailed(HANDLE file);
// A guarded file is being closed: it leaves every journal.
void PxJournalForget(HANDLE file);

}  // namespace lqpdx
