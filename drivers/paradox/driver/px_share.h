// Shared tables: the paths every operation takes when the driver is logged
// in to a network directory. A shared table registers in its directory's
// lock file; each read holds the table's lock file and first drops what
// another user's changes outdated; each change holds it, checks the other
// users' locks, writes and flushes its unit of work and shifts their record
// numbers before it lets go. Locks bind only programs that take them.
#pragma once

#include <cstdint>
#include <string>

#include "driver_interface.h"
#include "platform/win_types.h"
#include "px_lock_dir.h"
#include "px_lock_image.h"
#include "px_table.h"

namespace lqpdx {

struct PxTableHandle;

struct PxShareState {
    PxTableLockState locks;
    PxHeldBlock held;             // new form: the held lock block
    HANDLE oldFile = nullptr;     // old form: the lock file opened exclusively
    int depth = 0;                // nested holds of this table's image
    bool joined = false;          // the directory entry is placed
    uint32_t changeRecord = 0;    // the record number a delete or change concerns
    // Reads in a row the engine holds the table for: the lock block stays
    // held between them (`kept`) for a short while, and a read that takes
    // the kept hold up again (`resumed`) needs no refresh, as nobody else
    // can have changed the table meanwhile.
    bool readHold = false;
    bool kept = false;
    bool resumed = false;
    int64_t keptSinceMs = 0;
};

// Before the open: the directory entry of the table's directory.
int PxShareJoin(PxTableHandle* t);
// The open's reading of the table family, under the table's lock file so
// that no other user's change is half seen; then the table's open entry.
int PxShareAttach(PxTableHandle* t, SlotWord* block);
// At the close: the own entries in the table's lock file, then the directory entry.
void PxShareLeave(PxTableHandle* t);

int PxShareHold(PxTableHandle* t);
int PxShareRelease(PxTableHandle* t);
// Keeps (1) or stops keeping (0) the lock block held between the reads of a
// shared table; stopping lets a kept hold go at once.
int PxShareSetReadHold(PxTableHandle* t, bool on);
// With the image held: drops what another user's changes outdated.
int PxShareRefresh(PxTableHandle* t);

// What a read does with the login's position entry on the table: a walk
// adds the entry at its first record and restarts it at every step; a read
// by key restarts an entry that exists; other reads leave it alone.
enum class PxPositionUse { kNone, kRead, kWalk };

// A read or walk of a shared table: holds the image and refreshes for the
// duration of the slot; nothing for an unshared table. A positioning read
// first checks the position entry (-3 when another user changed the current
// record and the table holds no open entry but the open's own; the retry
// reads on) and at its end restarts the entry at the record it left the
// table on.
class PxSharedRead {
public:
    explicit PxSharedRead(PxTableHandle* t, PxPositionUse use = PxPositionUse::kNone);
    ~PxSharedRead();
    PxSharedRead(const PxSharedRead&) = delete;
    PxSharedRead& operator=(const PxSharedRead&) = delete;
    int status = 0;
    // The record number of the record under `at`, where the read learnt it
    // (0: not known); the position entry restarted on that record at the
    // end takes it instead of searching the tree again.
    void KnowNumber(const PxCursor& at, uint32_t number) {
        knownAt_ = at;
        knownNumber_ = number;
    }

private:
    PxTableHandle* t_ = nullptr;
    PxPositionUse use_ = PxPositionUse::kNone;
    PxCursor knownAt_;
    uint32_t knownNumber_ = 0;
};

// A change of a shared table: mode 1 insert, 2 delete, 3 change of the
// record with key `key`. Begin holds, refreshes and checks other users'
// locks (-3 when they forbid it); End flushes the unit of work, shifts the
// other users' record numbers and releases. A change that moved the record
// to another key names it in `movedTo`. End returns the first failure.
int PxShareBeginChange(PxTableHandle* t, int mode, const uint8_t* key);
int PxShareEndChange(PxTableHandle* t, int mode, int status, const uint8_t* key, const uint8_t* movedTo = nullptr);

// Between Begin and End of a change in place: the lock this user's locking
// read holds on the record is let go, as a change of the record ends it
// (the handle still counts it held until UnlockRecord, which then has
// nothing to release).
void PxShareDropOwnLock(PxTableHandle* t, const uint8_t* key);

// Record locks of a locking read: 0, -3 when another user holds the record
// or forbids changes.
int PxShareLockRecord(PxTableHandle* t, const uint8_t* key);
void PxShareUnlockRecord(PxTableHandle* t, const uint8_t* key);

// A table lock of kind 1, 2, 4, 8 or 12 on an open shared table (action 1
// place, 2 release): 0, -3 on a conflict, or the mapped status.
int PxShareTableLock(PxTableHandle* t, int action, int kind);

// The record number (1-based position in key order) of the record with key
// `key`, or 0: from the primary index's counts, else by a walk.
uint32_t PxRecordNumberOf(PxTableHandle* t, const uint8_t* key);

}  // namespace lqpdx
