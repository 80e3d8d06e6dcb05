// A found set rebuilt from a saved row: when a view comes back to a layout
// whose main table hangs below the main table of the row it showed, the
// layout shows the records of its main table that belong to that row's
// records (the orders of the customer the row showed, say).
#pragma once

#include <cstdint>

#include "view_data_state.h"

namespace foundsets {

// Builds, for a layout whose main table is `layoutMain`, a found set of
// the records of that table that belong to the records the previous-layout
// state's saved row shows along the join path from the view's main table
// (the table the saved row's view shows as its main table, which the
// current view must still show). Each table of the path gets a sort file:
// per record of the layout's main table, in the order the rows walk them,
// its image and the images of the path's records, each linked to the
// record before it. The set's count is the layout main table's count.
// 0 with the set in *out, 33008 when the row's records have no such
// records (nothing kept), or a status (the set is freed).
int FoundSetFromSavedRow(ViewDataState* state, const PreviousLayoutState* previous, uint16_t layoutMain,
                         FoundSet** out);

// The view moves from the layout `layout` to one whose main table
// `layoutMain` lies on a join path with the main table of the found set
// the binding keeps for `layout` (`kept`, the data state's main table while
// this runs). A previous-layout state of kind 1 refers to the kept set (the
// binding owns it) and takes a copy of `row` and the view's record tree; a
// state the view had is dropped first. *made is the set of the records of
// `layoutMain` that belong to the row's records (the caller installs it).
// 0, 33008 when the row's records have none (no state then), or a status.
int FoundSetKeepRowForLayout(ViewDataState* state, FoundSet* kept, const Row* row, uint16_t layoutMain,
                             HGLOBAL layout, FoundSet** made);

// Keeps a kind-1 state in step with the binding: when the binding frees
// the set it kept (`freed`; null when it frees none) the state that refers
// to it goes too; when the binding put that set back as the view's, the
// view is back on the layout the state was made for: its record tree and
// applied find come back and the state is dropped.
void PreviousLayoutSettleKept(ViewDataState* state, const FoundSet* freed);

// Whether a refresh of the view (`FindRunForView` with the restore flag)
// restores its previous-layout state: one with a found set, of kind 1 or
// 2, or of kind 3 while the tables the set read did not change.
bool PreviousLayoutRestores(const PreviousLayoutState* previous);

// Restores the view's previous-layout state (`FindRunForView` with the
// restore flag): the previous layout's find and sort run again over its
// main table with that layout current, then by kind:
// - 1 (a view that shows the records of a saved row): the saved row's
//   records are found again in the new set table by table, and the view's
//   found set is built again from them; when they are gone the state is
//   dropped and the view has no found set (33008);
// - 2: the find of the set the view showed runs again with that set's sort
//   over the new set; 3: the same as a search; when that fails the state
//   is dropped and the view has no found set.
// `sort`, when given, is applied afterwards. A failed first run keeps the
// view as it was. A set the binding keeps is replaced there by the new set.
int FoundSetRestorePrevious(ViewDataState* state, const ExpressionList* sort, int flags,
                            const uint8_t* perTableFlags);

}  // namespace foundsets
