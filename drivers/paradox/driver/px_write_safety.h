// Write safety of an open table: its files (table, primary and secondary
// indexes, memo file) are guarded by a rollback journal beside the table
// from the first write after they were last completely on disk. A failed
// write to the memo file alone fails only that memo change (the memo
// writer never spoils a value a record names); the memo file still goes
// back with the rest, so a rolled-back delete names its values again. A write
// that fails rolls the whole family back to that state and the handle
// re-reads it; the journal is applied at the next open when the rollback
// itself could not be written.
#pragma once

#include <string>

#include "px_table.h"

namespace lqpdx {

// The journal's file beside the table file `tablePath`.
std::string PxJournalPath(const std::string& tablePath);
// Whether the journal of the table file `tablePath` can be made: its folder
// takes new files. A table whose folder does not is served read-only (a
// change there could not be undone when one of its writes failed).
bool PxJournalPossible(const std::string& tablePath);
// Applies a journal left by a failed or interrupted change: 0 when the
// family is whole (or there was none), else -5 (the files stay as they
// are and the journal waits).
int PxRecoverFamily(const std::string& tablePath);
// Starts guarding the attached table's files (a writable table only).
void PxGuardTable(PxTableHandle* t);
void PxGuardFile(PxTableHandle* t, HANDLE file, const std::string& path);
// Ends guarding (the journal file stays when a unit is open).
void PxUnguardTable(PxTableHandle* t);
// Writes everything the table holds to disk and ends the unit: 0, or a
// failure after which the table is back as it was before the unit.
int PxSettleTable(PxTableHandle* t);
// A table whose rollback could not be written yet tries again (and is
// writable again once it worked): 0, or -5 while it still fails.
int PxRetryRollback(PxTableHandle* t);
// After a change: when one of its writes failed, the table goes back as
// it was before the unit and `status` (or -5) is answered.
int PxCheckWrites(PxTableHandle* t, int status);

}  // namespace lqpdx
