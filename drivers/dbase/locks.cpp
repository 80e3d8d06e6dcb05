/*
 * Locks byte ranges of the table file so that several programs can share a table, and reads the
 * header's record count under such locks. RecordRange and RangesOf turn the table's lock scheme
 * into byte ranges, and LockRange and UnlockRange apply them with a limited wait. The functions
 * for records, file, edits, appends, indexes and sequences build on these and work on the driver's
 * current table, which must be set beforehand. The table's lockFlags and allIndexesLocked record
 * what is held, so each lock needs its matching unlock. Refusals reach the caller as
 * kEngineLocked.
 */
#include "locks.h"

#include <algorithm>

#include "byte_order.h"
#include "diag_log.h"
#include "driver_state.h"
#include "own_index.h"
#include "platform/win_files.h"
#include "platform/win_system.h"
#include "qengine_index.h"
#include "record_io.h"

namespace lqdbf {
namespace {

// Win32 takes 64-bit offsets and lengths as two 32-bit halves.
DWORD Low(uint64_t v) { return static_cast<DWORD>(v & 0xFFFFFFFFu); }
DWORD High(uint64_t v) { return static_cast<DWORD>(v >> 32); }

// LockFile asks for an exclusive lock and returns at once instead of waiting. The range may lie
// beyond the end of the file, which lets the schemes use high offsets as mere markers.
bool TryLock(HANDLE file, ByteRange r) { return LockFile(file, Low(r.offset), High(r.offset), Low(r.length), High(r.length)); }

// Milliseconds since `start`; a wrapped tick counter counts as time up.
bool Elapsed(DWORD start, uint32_t ms) {
    const DWORD now = GetTickCount();
    return now < start || now - start >= ms;
}

// Logs only locks of the table file, with the last byte included: offset 0x100 and length 0x10
// give 0x100-0x10F.
void LogRange(DbfTable* t, HANDLE file, const char* verb, ByteRange r) {
    if (file == t->file)
        LogWrite(t, kLogLockLower, "%s 0x%lX-0x%lX", verb, static_cast<unsigned long>(r.offset),
                 static_cast<unsigned long>(r.offset + r.length - 1));
}

DbfTable* Current() { return Driver().current; }

// Folds every Win32 error into kEngineLocked, so the cause is lost to the caller.
int Granted(int r) { return r == 0 ? 0 : kEngineLocked; }

// The areas lie one after another, and LockAllIndexes covers them all in one range; it therefore
// collides with a lock on any single index.
ByteRange IndexArea(uint32_t index) { return {kAllIndexesOffset + kIndexLockBytes * index, kIndexLockBytes}; }

// Before a lock of the index file's area was taken, another program may have
// changed the file: leaves the engine holds are read again unless the file's
// change count shows it was not.
void IndexLockTaken(DbfTable* t, bool writing) { IdxKeptBlocksAtLock(t, writing); }

}  // namespace

// Records count from 1. With header length h = 97, record length r = 50 and n = 3, the record
// starts at 97 + 2 * 50 = 197. Two schemes lock the record's own length, at its place or shifted
// up by 0x40000000; the other two lock one byte per record, counted downwards, so in kSchemeDbase4
// record 1 is 0xEFFFFFFD. An unknown scheme gives an empty range, which LockRange grants without
// locking.
ByteRange RecordRange(uint32_t scheme, uint32_t h, uint32_t r, uint32_t n) {
    const uint64_t at = static_cast<uint64_t>(h) + static_cast<uint64_t>(n - 1) * r;
    switch (scheme) {
        case kSchemeDbase3: return {at, r};
        case kSchemeDbase4: return {0xEFFFFFFEull - n, 1};
        case kSchemeFox: return {0x40000000ull + at, r};
        case kSchemeFoxCdx: return {0x7FFFFFFEull - n, 1};
        default: return {};
    }
}

SchemeRanges RangesOf(uint32_t scheme, uint32_t h, uint32_t r) {
    switch (scheme) {
        case kSchemeDbase3:
            // File, edit and append locks are the same byte here. The range over the records
            // starts after the header and ends just below that byte.
            return {{0x0FFFFFFF, 1}, {0x0FFFFFFF, 1}, {0x0FFFFFFF, 1}, {h, 0x0FFFFFFFull - h}};
        case kSchemeDbase4:
            // The two-byte file lock covers the edit and the append byte. The last range is
            // 1,000,000,000 bytes long and ends at 0xEFFFFFFD, the byte of record 1, so it covers
            // records 1 to 1,000,000,000 without touching the edit byte.
            return {{0xEFFFFFFE, 2}, {0xEFFFFFFE, 1}, {0xEFFFFFFF, 1}, {0xB46535FE, 1000000000}};
        case kSchemeFox:
            return {{0x40000000, 0x3FFFFFFF}, {}, {0x40000000, 1}, {}};
        case kSchemeFoxCdx: {
            // Each record needs r bytes of data and one lock byte below 0x7FFFFFFF; m is how many
            // fit after the header. The file lock takes the top m bytes: the append byte
            // 0x7FFFFFFE and the record bytes under it.
            const uint64_t m = (0x7FFFFFFFull - h) / (static_cast<uint64_t>(r) + 1);
            return {{0x7FFFFFFFull - m, m}, {}, {0x7FFFFFFE, 1}, {}};
        }
        default: return {};
    }
}

void SleepMs(uint32_t ms) { Sleep(ms); }

// Returns 0 or the Win32 error, with ERROR_LOCK_VIOLATION when time runs out. Only that error is
// waited for; others are returned at once. The clock starts after the first pause, so a refused
// lock is tried at least twice.
int LockRange(DbfTable* t, HANDLE file, ByteRange range) {
    if (range.length == 0) return 0;
    bool locked = TryLock(file, range);
    if (!locked) {
        if (GetLastError() != ERROR_LOCK_VIOLATION) return static_cast<int>(GetLastError());
        SleepMs(kLockRetryPauseMs);
        const DWORD start = GetTickCount();
        for (;;) {
            if ((locked = TryLock(file, range))) break;
            if (GetLastError() != ERROR_LOCK_VIOLATION) return static_cast<int>(GetLastError());
            SleepMs(kLockRetryPauseMs);
            if (Elapsed(start, kLockWaitMs)) return ERROR_LOCK_VIOLATION;
        }
    }
    if (t) LogRange(t, file, "lock", range);
    return 0;
}

// Windows unlocks only a range that matches a locked one exactly, so callers must compute it from
// the same scheme, lengths and number as at the lock.
int UnlockRange(DbfTable* t, HANDLE file, ByteRange range) {
    if (range.length == 0) return 0;
    if (!UnlockFile(file, Low(range.offset), High(range.offset), Low(range.length), High(range.length)))
        return static_cast<int>(GetLastError());
    if (t) LogRange(t, file, "unlock", range);
    return 0;
}

// Takes the record's range first, then tests the edit byte by locking it and letting it go at
// once. If someone else holds that byte, the record's lock is given back and the call fails with
// nothing held.
int dlockRec(uint32_t n) {
    DbfTable* t = Current();
    if (!t) return kStatusNoTable;
    const ByteRange range = RecordRange(t->lockScheme, t->headerLength, t->recordLength, n);
    if (LockRange(t, t->file, range) != 0) {
        LogWrite(t, kLogLockUpper, "dlockRec: Rec lock on %lu failed", static_cast<unsigned long>(n));
        return kEngineLocked;
    }
    LogWrite(t, kLogLockUpper, "dlockRec: Record %lu locked", static_cast<unsigned long>(n));
    // Skipped when this table holds the edit or append lock itself: its own exclusive lock would
    // refuse the test, and the unlock after it could give that lock away.
    const bool checkEdit = (t->lockScheme == kSchemeDbase3 || t->lockScheme == kSchemeDbase4) &&
                           (t->lockFlags & (kEditLockHeld | kAppendLockHeld)) == 0;
    if (checkEdit) {
        const ByteRange edit = RangesOf(t->lockScheme, t->headerLength, t->recordLength).edit;
        if (LockRange(t, t->file, edit) != 0) {
            LogWrite(t, kLogLockUpper, "dlockRec: Edit lock failed");
            UnlockRange(t, t->file, range);
            return kEngineLocked;
        }
        LogWrite(t, kLogLockUpper, "dlockRec: Edit locked");
        UnlockRange(t, t->file, edit);
        LogWrite(t, kLogLockUpper, "dlockRec: Edit unlocked");
    }
    // Holds one number only, the record locked last.
    t->lockedRecord = n;
    return 0;
}

int dunlockRec(uint32_t n) {
    DbfTable* t = Current();
    if (!t) return kStatusNoTable;
    const ByteRange range = RecordRange(t->lockScheme, t->headerLength, t->recordLength, n);
    if (UnlockRange(t, t->file, range) != 0) {
        LogWrite(t, kLogLockUpper, "dunlockRec: Record %lu unlock failed", static_cast<unsigned long>(n));
        return kEngineLocked;
    }
    LogWrite(t, kLogLockUpper, "dunlockRec: Record %lu unlocked", static_cast<unsigned long>(n));
    // Unlocking some other record leaves the note of the last one in place.
    if (t->lockedRecord == n) t->lockedRecord = 0;
    return 0;
}

namespace {

// One try at the all-records range and `target` together: 0 with both
// taken and the range let go again, else the refusal's error with nothing
// held (*allRefused: the range was the one refused).
int TryWithCheck(DbfTable* t, ByteRange all, ByteRange target, const char* who, const char* lockedText,
                 bool* allRefused) {
    *allRefused = !TryLock(t->file, all);
    if (*allRefused) return static_cast<int>(GetLastError());
    LogRange(t, t->file, "lock", all);
    LogWrite(t, kLogLockUpper, "%s: All recs successfully locked", who);
    const bool taken = TryLock(t->file, target);
    // Fetched before the unlock and the logging below, as later Win32 calls may overwrite the
    // thread's last error.
    const int r = taken ? 0 : static_cast<int>(GetLastError());
    if (taken) {
        LogRange(t, t->file, "lock", target);
        LogWrite(t, kLogLockUpper, "%s: %s", who, lockedText);
    }
    // The range is let go whether or not the target was taken; it only proves that no record was
    // locked at that moment.
    if (UnlockRange(t, t->file, all) == 0) LogWrite(t, kLogLockUpper, "%s: All recs successfully unlocked", who);
    return r;
}

// Locks `target` after making sure no other process holds a record lock
// (schemes 0 and 1 with the check): the all-records range is held meanwhile.
// Neither is waited for while the other is held: an appender holds the
// target's byte (dBASE III+ locks it for edits and appends alike) while it
// waits for its record's lock, so waiting here with the range held would
// make each wait for the other, and two processes retrying in step would
// hold each other off for good. A refused try lets both go and tries again
// after the usual pause, for the usual time.
int LockWithCheck(DbfTable* t, ByteRange target, bool check, const char* who, const char* lockedText,
                  const char* failedText) {
    // Without the check, or in a scheme with no such range, only one lock is involved, so
    // LockRange may wait for it in the ordinary way.
    const ByteRange all = check ? RangesOf(t->lockScheme, t->headerLength, t->recordLength).allRecords : ByteRange{};
    if (all.length == 0) {
        const int r = LockRange(t, t->file, target);
        LogWrite(t, kLogLockUpper, "%s: %s", who, r == 0 ? lockedText : failedText);
        return Granted(r);
    }
    DWORD start = 0;
    bool allRefused = false;
    for (bool waiting = false;;) {
        const int r = TryWithCheck(t, all, target, who, lockedText, &allRefused);
        if (r == 0) return 0;
        // The first refusal is always followed by another try, because the clock is not running
        // yet. An error other than a lock violation ends the loop at once.
        if (r != ERROR_LOCK_VIOLATION || (waiting && Elapsed(start, kLockWaitMs))) break;
        SleepMs(kLockRetryPauseMs);
        if (!waiting) start = GetTickCount();
        waiting = true;
    }
    // Reports what the last try failed on; earlier tries may have failed on the other range.
    if (allRefused) LogWrite(t, kLogLockUpper, "%s: All recs could not be locked", who);
    else LogWrite(t, kLogLockUpper, "%s: %s", who, failedText);
    return kEngineLocked;
}

}  // namespace

int dlockDB(bool check) {
    DbfTable* t = Current();
    if (!t) return kStatusNoTable;
    const ByteRange file = RangesOf(t->lockScheme, t->headerLength, t->recordLength).file;
    const int r = LockWithCheck(t, file, check, "dlockDB", "File locked", "File lock failed");
    // The file lock stands for both others, so dlockEdit and dlkappend then return 0 without
    // asking Windows for bytes already held.
    if (r == 0) t->lockFlags |= kEditLockHeld | kAppendLockHeld;
    return r;
}

int dunlockDB() {
    DbfTable* t = Current();
    if (!t) return kStatusNoTable;
    const ByteRange file = RangesOf(t->lockScheme, t->headerLength, t->recordLength).file;
    const int r = UnlockRange(t, t->file, file);
    LogWrite(t, kLogLockUpper, r == 0 ? "dunlockDB: File unlocked" : "dunlockDB: File unlock failed");
    // Both flags are cleared even if the unlock fails.
    t->lockFlags &= ~(kEditLockHeld | kAppendLockHeld);
    return Granted(r);
}

int dlockEdit(bool check) {
    DbfTable* t = Current();
    if (!t) return kStatusNoTable;
    // The other schemes have no edit lock, so there is nothing to take and the call succeeds.
    if (t->lockScheme != kSchemeDbase3 && t->lockScheme != kSchemeDbase4) return 0;
    if (t->lockFlags & kEditLockHeld) return 0;
    if (t->lockScheme == kSchemeDbase3 && (t->lockFlags & kAppendLockHeld)) return 0;
    const ByteRange edit = RangesOf(t->lockScheme, t->headerLength, t->recordLength).edit;
    const int r = LockWithCheck(t, edit, check, "dlockEdit", "Edit locked", "Edit lock failed");
    if (r == 0) t->lockFlags |= kEditLockHeld;
    return r;
}

int dunlockEdit() {
    DbfTable* t = Current();
    if (!t) return kStatusNoTable;
    if (!(t->lockFlags & kEditLockHeld)) return 0;
    // Cleared before the test below, which may keep the byte locked for the append lock. With both
    // flags set in kSchemeDbase3, this call drops only the flag, and dulkappend later frees the
    // byte.
    t->lockFlags &= ~kEditLockHeld;
    // In dBASE III+ locking the append lock shares the edit byte.
    if (t->lockScheme == kSchemeDbase3 && (t->lockFlags & kAppendLockHeld)) return 0;
    const ByteRange edit = RangesOf(t->lockScheme, t->headerLength, t->recordLength).edit;
    const int r = UnlockRange(t, t->file, edit);
    LogWrite(t, kLogLockUpper, r == 0 ? "dunlockEdit: Edit unlocked" : "dunlockEdit: Edit unlock failed");
    return Granted(r);
}

int dlkappend() {
    DbfTable* t = Current();
    if (!t) return kStatusNoTable;
    if (t->lockFlags & kAppendLockHeld) return 0;
    // The edit lock already holds the shared byte, and a second exclusive lock on it would be
    // refused, so only the flag is set.
    if (t->lockScheme == kSchemeDbase3 && (t->lockFlags & kEditLockHeld)) {
        t->lockFlags |= kAppendLockHeld;
        return 0;
    }
    const ByteRange append = RangesOf(t->lockScheme, t->headerLength, t->recordLength).append;
    const int r = LockRange(t, t->file, append);
    LogWrite(t, kLogLockUpper, r == 0 ? "dlkappend: Append locked" : "dlkappend: Append lock failed");
    if (r == 0) t->lockFlags |= kAppendLockHeld;
    return Granted(r);
}

int dulkappend() {
    DbfTable* t = Current();
    if (!t) return kStatusNoTable;
    if (!(t->lockFlags & kAppendLockHeld)) return 0;
    t->lockFlags &= ~kAppendLockHeld;
    // The byte still serves the edit lock and stays locked until dunlockEdit.
    if (t->lockScheme == kSchemeDbase3 && (t->lockFlags & kEditLockHeld)) return 0;
    const ByteRange append = RangesOf(t->lockScheme, t->headerLength, t->recordLength).append;
    const int r = UnlockRange(t, t->file, append);
    LogWrite(t, kLogLockUpper, r == 0 ? "dulkappend: Append unlocked" : "dulkappend: Append unlock failed");
    return Granted(r);
}

int LockAllIndexes(bool writing) {
    DbfTable* t = Current();
    if (!t) return kStatusNoTable;
    // Lets go of the index locks a search hold may keep in this range, since they would refuse the
    // lock asked for here.
    SuspendSearchHold(t);
    const int r = LockRange(t, t->file, {kAllIndexesOffset, kIndexLockBytes * kMaxIndexes});
    LogWrite(t, kLogLockUpper, r == 0 ? "all indexes locked" : "index lock all error");
    if (r == 0) {
        t->allIndexesLocked = true;
        // Runs only once the lock is granted: from then on no other program that honours the lock
        // can change the file, so a judgement on the kept blocks stays true.
        IndexLockTaken(t, writing);
        IdxNoteCheckHold(t, !writing);
    }
    return Granted(r);
}

int UnlockAllIndexes() {
    DbfTable* t = Current();
    if (!t) return kStatusNoTable;
    // The check hold and the shared cache end before the unlock, while the file cannot yet change
    // under them.
    IdxEndCheckHold(t);
    IndexCacheKeepShared(t->indexFile, 0);  // other programs may change the file from now on
    const int r = UnlockRange(t, t->file, {kAllIndexesOffset, kIndexLockBytes * kMaxIndexes});
    LogWrite(t, kLogLockUpper, r == 0 ? "all indexes unlocked" : "index unlock all error");
    t->allIndexesLocked = false;
    return Granted(r);
}

// A writer locks the index's whole area, a reader any one free byte of it, so readers share the
// index and a writer waits for them all. *slot tells UnlockIndex what was taken: -1 for the whole
// area, byte number plus one for a reader, so byte 5 gives 6. It is not set on failure.
int LockIndex(uint32_t index, bool exclusive, int* slot) {
    DbfTable* t = Current();
    if (!t) return kStatusNoTable;
    const ByteRange area = IndexArea(index);
    if (exclusive) {
        SuspendSearchHold(t);
        const int r = LockRange(t, t->file, area);
        LogWrite(t, kLogLockUpper, r == 0 ? "index #%u locked" : "index #%u lock error", index);
        if (r == 0) {
            *slot = -1;
            IndexLockTaken(t, true);
        }
        return Granted(r);
    }
    const DWORD start = GetTickCount();
    do {
        // Starting at a byte that depends on the tick count spreads the readers over the area, so
        // they seldom try the same bytes in turn. The modulo below wraps the search, and every
        // byte is tried once per round.
        const uint32_t first = GetTickCount() & 31;
        for (uint32_t k = 0; k < kIndexLockBytes; ++k) {
            const uint32_t s = (first + k) % kIndexLockBytes;
            if (TryLock(t->file, {area.offset + s, 1})) {
                *slot = static_cast<int>(s) + 1;
                IndexLockTaken(t, false);
                LogRange(t, t->file, "lock", {area.offset + s, 1});
                LogWrite(t, kLogLockUpper, "index #%u read lock(%u)", index, s);
                return 0;
            }
            // Only a byte held by someone else is a reason to try the next one.
            if (GetLastError() != ERROR_LOCK_VIOLATION) {
                LogWrite(t, kLogLockUpper, "index #%u read lock error (%ld)", index,
                         static_cast<long>(GetLastError()));
                return kEngineLocked;
            }
        }
        // A full round without a free byte means a writer holds the area or readers fill it; a new
        // round follows until the wait time is over.
        SleepMs(1);
    } while (!Elapsed(start, kLockWaitMs));
    LogWrite(t, kLogLockUpper, "index #%u read lock timeout", index);
    return kEngineLocked;
}

int UnlockIndex(uint32_t index, int slot) {
    DbfTable* t = Current();
    // Slot 0 stands for no lock, so a caller that starts its slot at 0 may call this after a
    // failed LockIndex.
    if (!t || slot == 0) return t ? 0 : kStatusNoTable;
    const ByteRange area = IndexArea(index);
    IndexCacheKeepShared(t->indexFile, 0);  // other programs may change the file from now on
    if (slot < 0) {
        const int r = UnlockRange(t, t->file, area);
        LogWrite(t, kLogLockUpper, r == 0 ? "index #%u unlocked" : "index #%u unlock failed", index);
        return Granted(r);
    }
    // Reverses the plus one of LockIndex to find the reader's byte again.
    const uint32_t s = static_cast<uint32_t>(slot - 1);
    const int r = UnlockRange(t, t->file, {area.offset + s, 1});
    LogWrite(t, kLogLockUpper, r == 0 ? "index #%u read lock %u unlocked" : "index #%u read lock %u unlock failed",
             index, s);
    return Granted(r);
}

// One byte serves the sequences of all the table's fields, so work on one field's sequence also
// holds off the others.
int LockSequence() {
    DbfTable* t = Current();
    if (!t) return kStatusNoTable;
    const int r = LockRange(t, t->file, {kSequenceOffset, 1});
    LogWrite(t, kLogLockUpper, r == 0 ? "sequence lock" : "sequence lock error");
    return Granted(r);
}

int UnlockSequence() {
    DbfTable* t = Current();
    if (!t) return kStatusNoTable;
    const int r = UnlockRange(t, t->file, {kSequenceOffset, 1});
    LogWrite(t, kLogLockUpper, r == 0 ? "sequence unlock" : "sequence unlock error");
    return Granted(r);
}

// Waits out ranges that other programs have locked, pausing 1 ms between tries. Reading past the
// end is a short read, not a failure: *read gives the bytes that arrived. On kStatusNoNetRead and
// kEngineLocked *read is left untouched.
int ReadWithRetry(HANDLE file, uint64_t offset, void* buffer, uint32_t size, uint32_t* read) {
    DWORD start = 0;
    bool waiting = false;
    for (;;) {
        // Carries the offset with the call, so the read does not depend on where the file pointer
        // stands.
        OVERLAPPED at{};
        at.Offset = Low(offset);
        at.OffsetHigh = High(offset);
        DWORD got = 0;
        if (ReadFile(file, buffer, size, &got, &at)) {
            *read = got;
            return got < size ? kShortRead : 0;
        }
        if (GetLastError() == ERROR_HANDLE_EOF) {
            *read = 0;
            return size == 0 ? 0 : kShortRead;
        }
        if (GetLastError() != ERROR_LOCK_VIOLATION) return kStatusNoNetRead;
        if (!waiting) {
            waiting = true;
            start = GetTickCount();
        } else if (Elapsed(start, kLockWaitMs)) {
            return kEngineLocked;
        }
        SleepMs(1);
    }
}

// Reads the 4-byte count at offset 4 of the header. When the wait for a lock runs out, the host
// may ask for another round; without that, or on any other error, the result is -1. The 64-bit
// type keeps -1 apart from every 32-bit count.
int64_t ReadStatedCount(DbfTable* t) {
    uint8_t bytes[4];
    for (;;) {
        uint32_t got = 0;
        const int r = ReadWithRetry(t->file, 4, bytes, 4, &got);
        if (r == 0) break;
        const auto ask = Driver().host.askRetryLocked;
        if (r != kEngineLocked || !ask || !ask(t->head.tableName)) return -1;
    }
    // The local array does not hide the namespace here, since a name before :: is never looked up
    // as a variable.
    return bytes::Get32(bytes);
}

uint32_t RecordsTheFileHolds(const DbfTable* t, uint32_t stated) {
    const uint64_t size = FileSizeOf(t->file);
    if (size < t->headerLength || t->recordLength == 0) return stated;   // no size to go by
    // A partly written last record is not counted. With a header of 100, records of 50 and a size
    // of 1130 there are 1030 / 50 = 20 whole records; a stated 25 then becomes 20, while a stated
    // 15 stays 15.
    const uint64_t whole = (size - t->headerLength) / t->recordLength;
    return static_cast<uint32_t>(std::min<uint64_t>(whole, stated));
}

int64_t ReadRecordCount(DbfTable* t) {
    // Nobody else can append to a table that is not shared, so the first count stays good. A
    // negative recordCount means it has not been read yet.
    if (t->recordCount >= 0 && !t->shared && !t->sharedAtOpen) return t->recordCount;
    if (t->bulkAppendCached && t->recordCount >= 0) return t->recordCount;
    const int64_t stated = ReadStatedCount(t);
    // A failed read leaves the count known so far unchanged.
    if (stated < 0) return -1;
    // A header that counts records its file lacks is taken at open for what
    // the file holds, and so is that same count read again later. A table
    // cut by another program while it is open keeps its stated count: its
    // lost records read as damage where they are asked for.
    if (t->recordCount < 0) {
        // With 25 stated and 20 held, the count becomes 20 and statedBeyondFile 25. Reading 25
        // again measures the file anew, while a stated 26 is taken as it stands.
        const uint32_t held = RecordsTheFileHolds(t, static_cast<uint32_t>(stated));
        if (held < stated) t->statedBeyondFile = stated;
        t->recordCount = held;
    } else if (stated == t->statedBeyondFile) {
        t->recordCount = RecordsTheFileHolds(t, static_cast<uint32_t>(stated));
    } else {
        t->recordCount = stated;
    }
    return t->recordCount;
}

}  // namespace lqdbf
