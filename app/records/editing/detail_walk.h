// Walking the related records below a table of a row: every child table of
// the view's join tree the filter accepts, each related record after its own
// related records, the action called with the row on the record and a
// second row on the following one (null for the last).
#pragma once

#include <cstdint>

#include "editing.h"

namespace editing {

using DetailFilter = int (*)(uint16_t table, uint16_t parent, void* context);
using DetailAction = int (*)(Row* row, Row* following, uint16_t table, void* context);

// 1 when every record was walked; the action's 0 stops the walk and is returned.
int RowForEachDetailRecord(Row* row, uint16_t table, DetailFilter filter, DetailAction action, void* context);
// Accepts a table without a parent or whose join from its parent deletes related records.
int RowCascadeFilter(uint16_t table, uint16_t parent, void* context);

}  // namespace editing
