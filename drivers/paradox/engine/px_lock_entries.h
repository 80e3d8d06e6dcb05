// Operations on the entries of a held lock image: conflicts with other live
// users, record locks, table locks of an open table, locks by name and the
// clean-up of a closing table.
#pragma once

#include <cstdint>

#include "px_lock_image.h"

namespace lqpdx {

// The conflict status an entry of a live user answers: 1 (code 0), 2 ('w'),
// 4 ('g'), 8 ('S'), 12 ('C'), 16 (a record lock).
int PxConflictStatus(const PxLockImage& image, PxEntryRef entry);
// The entry code of lock kind 1, 2, 4, 8 or 12, or -1.
int PxCodeOfKind(int kind);

// Record lock of record n: mode 1 place, 2 release, 4 test. 0, a conflict
// status with the owner's name, -28 (already locked by this login), -4 (a
// 33rd lock), -5 (releasing a lock not held), or a liveness error.
int PxRecordLockInImage(PxLockImage* image, PxTableLockState* table, int mode, uint32_t record, char* owner);

// Before this user changes (mode 0) or inserts (mode 1) record n: 0, or -21,
// -23, -25, -26 with the owner's name.
int PxCheckRecordChange(const PxLockImage& image, int mode, uint32_t record, char* owner);
// 1 when another live user holds an exclusive "DB" entry.
int PxFindExclusiveHolder(const PxLockImage& image, char* owner);

// Table locks of an open table (kinds 1, 2, 4, 8, 12) on its "DB" entries.
int PxPlaceTableLock(PxLockImage* image, PxTableLockState* table, int kind, char* owner);
int PxReleaseTableLock(PxLockImage* image, PxTableLockState* table, int kind);

// Locks by name of a member file's target (the extension, "DB" for the table).
int PxPlaceNamedLock(PxLockImage* image, int kind, const char* target, char* owner);
int PxReleaseNamedLock(PxLockImage* image, int kind, const char* target);

// Removes the login's record locks, position entries and "DB" entries of the
// kinds held; true when anything changed.
bool PxRemoveOwnEntries(PxLockImage* image, PxTableLockState* table);

// Removes every entry of another user whose program is gone (its liveness
// byte can be locked); true when anything changed. The entries of a user
// that ended without leaving thus do not keep a lock file alive.
bool PxRemoveGoneUsersEntries(PxLockImage* image);

// Position entries: the window of the own entry follows other users' inserts
// (mode 1), deletes (2) and changes (3).
struct PxPosition {
    uint32_t record = 0;
    uint16_t block = 0, offset = 0;
};
int PxFindOwnPosition(const PxLockImage& image, uint32_t* at);
// The place the entry at `at` keeps: a record's number, block and offset in
// the block (the owner's, or that of the last user whose change shifted it).
PxPosition PxSavedPosition(const PxLockImage& image, uint32_t at);
void PxSetPosition(PxLockImage* image, uint32_t at, const PxPosition& position);
int PxShiftLocks(PxLockImage* image, int mode, const PxPosition& changed);
// The own entry's translation of record n: -5 no current record, -4 outside
// the window, else 0, 8 (changed) or 16 (deleted) and the translated number.
int PxLookupPosition(const PxLockImage& image, uint32_t at, uint32_t record, uint32_t* translated);
// After a read or step: restarts the own position entry at `position`,
// adding the entry first when `add` is set and there is none. 0, or -4 when
// there is none and none was added (not asked, or no room in the image).
// The image is marked changed only when its bytes changed.
int PxTouchPosition(PxLockImage* image, PxTableLockState* table, const PxPosition& position, bool add);
// Before a read: unless the table holds an open entry (kind 2 asked for, or
// the one a record lock placed; not the one the open keeps for the table's
// life), -21 when another user changed the record the own
// position entry stands on; the entry then restarts there, so that the
// read that follows the report goes on. 0 otherwise.
int PxCheckPositionChanged(PxLockImage* image, PxTableLockState* table);

}  // namespace lqpdx
