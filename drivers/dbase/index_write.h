// The own index file's share in the table's record writes and its checks
// at the first use after an open.
#pragma once

#include <cstdint>

#include "dbf_table.h"

namespace lqdbf {

// Opens (or makes) the own index file; the first call after the table's open
// also runs the open-time checks (language, field list).
int IndexesAtUse(DbfTable* t);
// Whether an index file lies beside the table (nothing is opened or made).
bool IndexFileOnDisk(DbfTable* t);

int IdxBeginWrite(DbfTable* t);
void IdxEndWrite(DbfTable* t);
int IdxNoteAppend(DbfTable* t, uint32_t n, const uint8_t* image);
int IdxNoteRewrite(DbfTable* t, uint32_t n, const uint8_t* before, const uint8_t* after);
void IdxNoteBulkAppend(DbfTable* t, uint32_t records);

}  // namespace lqdbf
