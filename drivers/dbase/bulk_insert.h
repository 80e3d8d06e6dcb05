// The bulk-insert cache: appends between BeginInsert and EndInsert go into
// one block of records that is written back when it fills or moves.
#pragma once

#include <cstdint>

#include "dbf_table.h"

namespace lqdbf {

bool CacheRunning(const DbfTable* t);
// Copies the image in as record n (the new last record).
int CacheAppend(DbfTable* t, uint32_t n);
// Copies the image over record n.
int CacheRewrite(DbfTable* t, uint32_t n);
// Copies record n into the image when the block holds it.
bool CacheRead(DbfTable* t, uint32_t n);
// Writes a written block back.
int CacheFlush(DbfTable* t);
// EndInsert's work: write back, free the cache, counts, flags and locks.
int FinishBulkInsert(DbfTable* t);

}  // namespace lqdbf
