// Record operations of a keyed table that keep its primary index tree in
// step: add, remove and change a record. The data blocks change through the
// block cache (PxInsertIntoBlock, PxDeleteFromBlock); the tree's entries
// along the search path are then rewritten with the exact first key and
// record count of each child, index blocks split when full (a full root
// grows a new level), and entries of blocks that left the chain are removed
// (a root left with one entry over more levels shrinks the tree).
#pragma once

#include <cstdint>

#include "px_cache.h"
#include "px_tree.h"

namespace lqpdx {

// Adds `record` (table record size bytes): -9 when its key exists, -15 on a
// read-only table, -42 when the auto-increment values are used up. The
// record is placed under the key it will be stored with: a new record of a
// table with an auto-increment column takes the next counter value first;
// with `keepCounter` it keeps the value it holds (a record moving to a new
// key).
int PxInsertKeyed(PxFileContext* index, PxFileContext* table, const uint8_t* record, bool keepCounter = false);
// Removes the record whose primary key is `key`: -5 when there is none.
int PxDeleteKeyed(PxFileContext* index, PxFileContext* table, const uint8_t* key);
// Replaces the record with the same primary key: -5 when there is none.
int PxModifyKeyed(PxFileContext* index, PxFileContext* table, const uint8_t* record);

}  // namespace lqpdx
