// The maintained secondary indexes of an open table: opened with it (and
// rebuilt when they no longer match it), kept in step with every record
// change, written out with the table and closed with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "px_secondary.h"
#include "px_table.h"

namespace lqpdx {

// The index numbers whose .X files lie beside the table file `tablePath`.
std::vector<int> PxIndexNumbersBeside(const std::string& tablePath);
// The password the table's files are protected under ("" when they are not).
std::string PxTablePassword(const PxTableHandle* t);

// Opens every maintained index beside the table. One that cannot be opened
// or does not hold one entry per record is rebuilt when the table is
// writable and its fields are known; plain indexes (kinds 3 and 6) and
// unreadable composite ones are left as they are.
void PxOpenIndexes(PxTableHandle* t);
// Writes out (flush) or closes every open index: the first failure.
int PxFlushIndexes(PxTableHandle* t);
int PxCloseIndexes(PxTableHandle* t);
PxSecondary* PxFindSecondary(const PxTableHandle* t, int number);

// The entry changes of one record change, each undone when a later index
// refuses its part: on failure every index is as before. `block` is the
// data block holding the new record (its hint).
int PxIndexesAdd(PxTableHandle* t, const uint8_t* record, uint16_t block);
int PxIndexesRemove(PxTableHandle* t, const uint8_t* record);
int PxIndexesChange(PxTableHandle* t, const uint8_t* before, const uint8_t* after, uint16_t block);

// Creates and fills index `number` on `fields`, opened and kept in the
// table's list; on failure its files are gone.
int PxBuildIndex(PxTableHandle* t, int number, const std::vector<int>& fields, bool caseInsensitive,
                 const std::string& name);

}  // namespace lqpdx
