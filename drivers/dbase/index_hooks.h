// The own index file's share in record writes: record checksum, the counts it
// keeps, and the index entries. A table without an open own index file has
// none of them, and every hook answers at once.
#pragma once

#include <cstdint>

#include "dbf_table.h"

namespace lqdbf {

bool HasUsableIndexes(const DbfTable* t);

// Before a write: opens the own index file when the table has one (a missing
// file is accepted) and, on a shared table, takes LockAllIndexes.
int IndexesBeginWrite(DbfTable* t);
// After a write: releases LockAllIndexes on a shared table.
void IndexesEndWrite(DbfTable* t);

// A new record n with this image: checksum, record count, index entries.
int IndexesNoteAppend(DbfTable* t, uint32_t n, const uint8_t* image);
// Record n changes from `before` to `after`.
int IndexesNoteRewrite(DbfTable* t, uint32_t n, const uint8_t* before, const uint8_t* after);
// Records appended by a bulk insert, added to the count the index file keeps.
void IndexesNoteBulkAppend(DbfTable* t, uint32_t records);
// The index file and its slot are given up (end of a shared bulk insert).
void IndexesClose(DbfTable* t);

}  // namespace lqdbf
