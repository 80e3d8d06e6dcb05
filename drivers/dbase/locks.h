// Byte-range locks on the table file in the layouts of the three lock
// schemes, and reads that wait out another process's lock.
#pragma once

#include <cstdint>

#include "dbf_table.h"
#include "platform/win_types.h"

namespace lqdbf {

struct ByteRange {
    uint64_t offset = 0;
    uint64_t length = 0;   // 0: the scheme has no such lock
};

struct SchemeRanges {
    ByteRange file, edit, append, allRecords;
};

inline constexpr uint64_t kAllIndexesOffset = 0xF1000000;
inline constexpr uint64_t kIndexLockBytes = 32;
inline constexpr uint64_t kMaxIndexes = 256;
inline constexpr uint64_t kSequenceOffset = 0xF2000000;
inline constexpr uint32_t kLockWaitMs = 500;
inline constexpr uint32_t kLockRetryPauseMs = 300;

ByteRange RecordRange(uint32_t scheme, uint32_t headerLength, uint32_t recordLength, uint32_t record);
SchemeRanges RangesOf(uint32_t scheme, uint32_t headerLength, uint32_t recordLength);

// 0, or the system error (33 after the wait for a range another holds).
int LockRange(DbfTable* t, HANDLE file, ByteRange range);
int UnlockRange(DbfTable* t, HANDLE file, ByteRange range);
void SleepMs(uint32_t ms);

// Lock kinds on the current table: 0 or -3.
int dlockRec(uint32_t record);
int dunlockRec(uint32_t record);
int dlockDB(bool checkAllRecords);
int dunlockDB();
int dlockEdit(bool checkAllRecords);
int dunlockEdit();
int dlkappend();
int dulkappend();
// `writing` false: a hold that only checks the indexes (the index file's
// change count then moves at its end only if the hold wrote to the file).
int LockAllIndexes(bool writing = true);
int UnlockAllIndexes();
// Index k (from 0): exclusive, or a read lock that takes one of 32 slots;
// *slot gets slot + 1, or -1 for the exclusive lock.
int LockIndex(uint32_t index, bool exclusive, int* slot);
int UnlockIndex(uint32_t index, int slot);
int LockSequence();
int UnlockSequence();

// Reads size bytes at offset: 0, 1000 with *read short, -3 after 500 ms of
// another's lock, -5 for any other failure.
int ReadWithRetry(HANDLE file, uint64_t offset, void* buffer, uint32_t size, uint32_t* read);

// The record count the header states (asking the host on a lock conflict), or -1.
int64_t ReadStatedCount(DbfTable* t);

// `stated` records, or fewer when the file ends before them: the whole
// records it holds. A file cut short (a copy broken off, a program that
// stopped between its header and its records) counts records it lacks.
uint32_t RecordsTheFileHolds(const DbfTable* t, uint32_t stated);

// The records of the table: the header's count, no more than the file holds
// (-1 when the header cannot be read).
int64_t ReadRecordCount(DbfTable* t);

}  // namespace lqdbf
