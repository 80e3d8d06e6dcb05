// Moving a related table of a row through the found set's own records of
// that table: the records of one parent record lie together in the table's
// sort file, the parent's image links to the first of them and each names
// its parent's number.
#pragma once

#include <cstdint>

#include "found_set.h"

namespace app {
struct RecPosBufferData;
}

namespace foundsets {

// Whether the found set holds the records of a related table itself (its
// sort file was filled for the set, not made empty to take new records).
bool FoundSetHoldsRelated(const FoundSet* set, uint16_t table);

// Moves `table` of the row to the first (type 0), next (1), previous (2)
// or last (3) of the records that belong to the row's record of the
// table's parent; next and previous go `step` records. A parent without a
// record has the records without a parent from the entry's start position
// on. The row's image and slot (the record's number in the sort file) take
// the record reached. 1 moved, 0 no such record (the row unchanged),
// negative a sort status.
int RowSeekFoundSetTable(app::RecPosBufferData* row, uint16_t table, int type, uint32_t step, FoundSet* set);

}  // namespace foundsets
