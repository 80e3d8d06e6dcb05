// The index numbers and search types the reading slots accept.
#pragma once

#include "driver_interface.h"
#include "px_table.h"

namespace lqpdx {

enum PxSearchKind : int {
    kSearchEqual = 0, kSearchGreater = 1, kSearchGreaterEqual = 2, kSearchLess = 3, kSearchLessEqual = 4,
    kSearchFirst = 5, kSearchLast = 6, kSearchBegins = 7,
};

// 0 for the primary order and for the entries of the handle's index map;
// -1026 for any other number or an unused map entry.
int PxCheckIndexNumber(const PxTableHandle* t, SlotWord index);
// The search type a slot works with: 18 and 19 read as 0, 0 to 6 as
// themselves, 7 (begins with) only where `entries` (the index-entry slots);
// anything else -1048.
int PxSearchType(SlotWord type, bool entries);

}  // namespace lqpdx
