// Positions in a keyed table: stepping along the data chain (which is in key
// order) and finding a record by its key through the primary index tree.
#pragma once

#include <cstdint>

#include "px_table.h"

namespace lqpdx {

// Step results besides 0 and negative statuses.
inline constexpr int kWalkEnd = 1;   // ran off an end of the chain

// Moves `c` one record forward (+1) or backward (-1); from the empty cursor
// onto the first or last record. kWalkEnd at an end; -3 for a chain that
// runs longer than the file's blocks.
int PxStep(PxTableHandle* t, PxCursor* c, int step);
// The stored record under the cursor, or null.
const uint8_t* PxAt(PxTableHandle* t, const PxCursor& c);

// Finds the record whose primary key is `key` (record-id size bytes):
// 0 with the cursor on it; kPxNotFound with the cursor on the first record
// above the key; kWalkEnd when every record is below it. Uses the primary
// index tree while it agrees with the table, else the data chain. With
// `number`, a record found through the tree also gets its record number
// (1-based position in key order) from the tree's counts on the same
// descent; 0 where it was found otherwise.
int PxFindRecord(PxTableHandle* t, const uint8_t* key, PxCursor* c, uint32_t* number = nullptr);

}  // namespace lqpdx
