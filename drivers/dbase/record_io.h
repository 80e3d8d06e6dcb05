// Reading and writing single records of the current table, and the pieces
// of the table file the writes touch (end mark, header count).
#pragma once

#include <cstdint>

#include "dbf_table.h"
#include "table_password.h"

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

// The size of an open file; 0 when it cannot be had.
uint64_t FileSizeOf(HANDLE file);

// Writes size bytes at offset; true when all were written.
bool WriteAt(HANDLE file, uint64_t offset, const void* bytes, uint32_t size);

// The per-table byte transform of a password-protected table (none otherwise).
inline ScrambleKey TransformOf(const DbfTable* t) { return ScrambleKey{t->passwordTransform[0], t->passwordTransform[1]}; }
inline bool HasTransform(const DbfTable* t) { return t->passwordTransform[1] != 0; }
// Record images as read from the file: undoes the transform in place.
inline void RecordsFromFile(const DbfTable* t, uint8_t* bytes, size_t size) { Unscramble(TransformOf(t), bytes, size); }
// A deletion flag as read from the file.
inline uint8_t FlagFromFile(const DbfTable* t, uint8_t stored) {
    Unscramble(TransformOf(t), &stored, 1);
    return stored;
}
// Writes plain record images (and, past `recordBytes`, bytes written as they
// are, such as the end mark) with the table's transform applied on the way.
bool WriteRecordBytes(const DbfTable* t, uint64_t offset, const uint8_t* bytes, uint32_t recordBytes, uint32_t size);

// Memo and picture fields keep their values in the memo file.
inline bool IsMemoField(const DbfField& f) { return f.valueType == kValMemo || f.valueType == kValPicture; }
// Most bytes of records read or written in one file call.
inline constexpr uint32_t kChunkBytes = 0xFFFE;

}  // namespace lqdbf
