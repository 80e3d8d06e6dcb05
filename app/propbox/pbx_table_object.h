// Table objects (a grid of columns on a layout) in the Propbox. The target
// flags (object message 92) tell which part of the grid is selected: a
// column or a cell answers through the table object's own handlers, the
// grid as a whole through the worksheet and crosstab view handlers.
#pragma once

#include "pbx_target.h"

namespace pbx {

// Target flag bits of a table object.
inline constexpr uint32_t kTableColumn = 0x1, kTableHeading = 0x2, kTableRow = 0x4, kTableCell = 0x8,
                          kTableWhole = 0x10, kTableAllParts = 0x1F;

// Whether the table object's own handlers answer for the current target
// (else the view's do).
bool PbxTableAnswersItself();

int PbxGetTableProperty(Request& request);
int PbxSetTableProperty(Request& request);
int PbxTableChoices(Request& request);

}  // namespace pbx
