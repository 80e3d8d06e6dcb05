// Which fields of the current layout's main table are placed on the layout:
// the fields Replace Field Contents can fill. Its count decides whether the
// command is offered; the fill dialog lists the placed fields.
#pragma once

#include <cstdint>

// Marks (mark 1, the field's remap id) the fields of the current layout's
// main table that are not placed on the layout and counts the others: the
// fields the command can fill. 0 without a current layout or document.
int FldMarkUsedOnLayout();

// The mark FldMarkUsedOnLayout leaves on a field that is not placed.
inline constexpr uint32_t kFieldNotPlacedMark = 1;
