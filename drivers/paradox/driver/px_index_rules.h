// The index numbers and search types the reading slots accept.
#pragma once

#include "driver_interface.h"
#include "px_table.h"

struct RecordBuffer;

namespace lqpdx {

enum PxSearchKind : int {
    kSearchEqual = 0, kSearchGreater = 1, kSearchGreaterEqual = 2, kSearchLess = 3, kSearchLessEqual = 4,
    kSearchFirst = 5, kSearchLast = 6, kSearchBegins = 7,
};

// 0 for the primary order and for the entries of the handle's index map;
// -1026 for any other number or an unused map entry.
int PxCheckIndexNumber(const PxTableHandle* t, SlotWord index);
// The open index an entry of the handle's index map names, or null.
PxSecondary* PxSlotIndex(const PxTableHandle* t, SlotWord index);

// Reading in the order of the secondary index of map entry `index` (not 0):
// from the first (step +1) or last (-1) entry, or on from the caller's
// current index key and record id (either may be null).
int PxIndexRead(PxTableHandle* t, SlotWord index, int step, bool resume, const void* key, const uint8_t* id,
                int32_t* count, SlotWord space, RecordBuffer* buffers);
// Search and SearchNext on a secondary index for the comparing types 0 to
// 4; `current` and `id` (SearchNext) name the record to continue after.
int PxIndexSearch(PxTableHandle* t, SlotWord index, const void* key, int kind, const void* current,
                  const uint8_t* id, int32_t* count, SlotWord space, RecordBuffer* buffers);

// RelativeRead on a secondary index: `distance` entries from the caller's
// current one (or from the first or last), the distance moved told back.
int PxIndexRelative(PxTableHandle* t, SlotWord index, const void* key, const uint8_t* id, int32_t* distance,
                    int32_t* count, SlotWord space, RecordBuffer* buffers);

// SearchIdx and SearchNextIdx: index entries (record id, then each index
// column as a search-key part) instead of records, for types 0 to 7.
int PxIndexSearchEntries(PxTableHandle* t, SlotWord index, const void* key, int kind, const void* current,
                         const uint8_t* id, int32_t* count, uint8_t* buffer);

// List and ListNext on a secondary index: the distinct values of its last
// column in index order (after `last`; among the entries whose other
// columns equal `leading`).
int PxIndexList(PxTableHandle* t, SlotWord index, const void* leading, const void* last, int32_t* count,
                uint8_t* buffer);

// The search type a slot works with: 18 and 19 read as 0, 0 to 6 as
// themselves, 7 (begins with) only where `entries` (the index-entry slots);
// anything else -1048.
int PxSearchType(SlotWord type, bool entries);

}  // namespace lqpdx
