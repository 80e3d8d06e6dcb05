// The sort commands of a view: the sort dialog, sorting on given fields
// (the browse-mode column commands) and sorting in summary order. Each
// re-sorts the records of the current found set through the found sets'
// run and is recorded as a macro step.
#pragma once

#include <cstdint>

namespace sorts {

// Flag of the summary-part argument's high byte: a first field that is a
// summary evaluated in a summary part is sorted by its placed instance.
inline constexpr uint16_t kSortByPlacedSummary = 0x0100;

// Runs the sort dialog on the view's main table, starting from the found
// set's sort; 1 when the records were sorted.
int SortCurrentView();
// Sorts on the fields (each key in the given direction); `summaryPart`'s
// low byte names the part the caller works in, its high byte holds flags.
// The caller's array is as it was on return. 1 when sorted; 0 when the sort
// cannot be built (no fields, a field that cannot be a key) or the run
// failed.
int SortViewByFields(uint32_t* fieldIds, uint32_t count, uint32_t direction, uint16_t summaryPart, int flags);
// Re-sorts by the view's summary order keys; 0 when the view has none.
int SortViewBySummaryOrder();

}  // namespace sorts
