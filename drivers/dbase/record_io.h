// Reading and writing single records of the current table, and the pieces
// of the table file the writes touch (end mark, header count).
#pragma once

#include <cstdint>

#include "dbf_table.h"

struct RecordBuffer;

namespace lqdbf {

// Reads record n into the image (through the bulk cache while one runs).
int ReadDbfRecord(DbfTable* t, uint32_t n, bool lockWanted, bool lockHeld);

// Fills the image from a record buffer; memo and picture fields keep the
// bytes the image has. `keepUnchanged` (the image holds the stored record):
// fields whose value did not change keep their stored bytes.
void BufferToRecordImage(DbfTable* t, RecordBuffer* buffer, bool keepUnchanged);

// Appends the image as record count + 1; *n gets its number.
int AppendDbfRecord(DbfTable* t, uint32_t* n);
// Rewrites record n from the image. `lockHeld`: the caller holds record n's
// lock; `keepLock`: leave it held afterwards.
int WriteDbfRecord(DbfTable* t, uint32_t n, bool lockHeld, bool keepLock);
// Frees record n's memo values and marks it deleted.
int DeleteDbfRecord(DbfTable* t, uint32_t n, bool lockHeld);

// Writes `count` at offset 4 of the header: 0 or -1007.
int WriteHeaderCount(DbfTable* t, uint32_t count);
// Takes the table file back to `count` records followed by the end mark,
// after a write that grew it failed.
void RestoreTableEnd(DbfTable* t, uint32_t count);

inline uint64_t RecordOffset(const DbfTable* t, uint32_t n) {
    return t->headerLength + static_cast<uint64_t>(n - 1) * t->recordLength;
}

// Writes size bytes at offset; true when all were written.
bool WriteAt(HANDLE file, uint64_t offset, const void* bytes, uint32_t size);

}  // namespace lqdbf
