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

}  // namespace foundsets
