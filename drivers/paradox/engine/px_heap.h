// Tables read record by record in the order of their data chain (entry order
// for a table without primary index), the way a keyed copy visits its
// source. Shared (logged in), every call holds the table's lock file, drops
// what another user's change outdated and keeps the login's position entry
// on the record it read: other users' inserts and deletes shift that entry,
// so the next record is found again under its new number.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_types.h"
#include "px_cache.h"
#include "px_lock_dir.h"
#include "px_lock_entries.h"
#include "px_lock_image.h"

namespace lqpdx {

inline constexpr int32_t kHeapAfterEnd = -8;  // current record: after the last one

struct PxHeapTable {
    PxFileContext* data = nullptr;
    std::string path;           // the table file
    bool joined = false;        // the directory entry is placed
    bool quickScan = false;     // next records by stepping along the chain
    PxTableLockState locks;
    int32_t current = 0;        // current record number; 0 none, kHeapAfterEnd
    bool readBefore = false;    // the current record was read (a step may follow it)
    uint16_t block = 0;         // where the current record was read
    int slot = 0;
    uint32_t blocksStepped = 0; // since the seek: more than the file has means the links loop
    // The held lock file.
    PxLockImage image;
    PxHeldBlock held;
    HANDLE oldFile = nullptr;
    bool holding = false;
    bool changed = false;       // the hold's refresh found another user's change

    bool Shared() const { return data != nullptr && data->shared; }
};

// Opens a table file (with or without primary index) for reading in chain
// order; shared when `options.shared`, which needs a login (-12) and places
// the directory entry. 0 or a negative status.
int PxOpenHeapTable(const std::string& path, const PxOpenOptions& options, PxHeapTable** out);
// Removes the login's position entry from the table's lock file and the
// directory entry, then closes. The first failure is returned. Table locks
// on the table are placed and released by name (px_lock_byname.h): its
// record locks and table entries, which a table handle of this login may
// hold, stay.
int PxCloseHeapTable(PxHeapTable* t);

// Holds the shared table's lock file and drops what another user's change
// outdated; the release writes the image back when it changed and returns
// `status` unless the write-back failed. A change made under the hold shifts
// the other users' entries (PxShiftLocks) before the release.
int PxHeapHold(PxHeapTable* t);
int PxHeapRelease(PxHeapTable* t, int status);

// Positions: mode 0 at record count + 1, mode 1 count records from the
// current one, mode 2 at record (records - count). The record number, -4
// when it lies outside 1 to the record count, -12 for another mode.
int PxHeapSeek(PxHeapTable* t, int32_t count, int mode);
// Reads the current record: 0, -8 after the end, -5 when another user
// deleted it (the record that took its place is read instead).
int PxHeapRead(PxHeapTable* t, uint8_t* record, uint32_t* number);
// Moves to the next record and reads it: 0, -8 after the end.
int PxHeapNext(PxHeapTable* t, uint8_t* record, uint32_t* number);

// Reads record n of a shared table through the login's position entry:
// mode bit 1 positions only (no copy), bit 4 makes a number below 1 the
// first record (else -7), bit 8 a number above the count the last (else -8).
// 0 or -5 (the record n stood for was deleted: the one after it is read)
// with the number read; -4 an empty table, -21 another user holds the table
// exclusively (its name to `owner`).
int PxReadRecordShared(PxHeapTable* t, int mode, int32_t n, uint8_t* record, uint32_t* number, char* owner);

// The block and slot of record n (1 to the record count) of a table file,
// walked along the chain without an index: from `from` (a record's known
// place: its number, block and offset) when given and sound, else from the
// nearest block whose first record number the cache knows, else from the
// nearer end. -4 for a number outside the table, -3 for a damaged chain.
int PxLocateOrdinal(PxFileContext* ctx, uint32_t n, const PxPosition* from, uint16_t* block, int* slot);

}  // namespace lqpdx
