// Marked records of a view: toggled by Shift or Ctrl clicks, all at once by
// select all; deleting or reverting walks them.
#pragma once

#include <cstdint>

#include "browse_state.h"

namespace browse {

// Toggles a record's mark (mark-all set: every record marked); 1 when done,
// 0 for the current record of the same panel or when the list cannot grow.
int MarkToggleRecord(const Row* record, bool markAll, int panel);
// Whether a record is marked.
bool MarkIsMarked(const Row* record);
// The marked records' count: -1 with mark-all while the found set is not
// counted.
int32_t MarkCount();
// The i-th marked record into `record` (in/out: with mark-all the walk
// goes on from it); i + 1, or 0 at the end.
int MarkNext(Row* record, int i);
// The 1-based place of a record in the list, 0 when not in it.
int MarkFind(const Row* record);
// Whether any record is marked; drops every mark.
bool MarksAny();
void MarksClear();

}  // namespace browse
