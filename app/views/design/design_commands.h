// Design commands of a view that act on the current page's objects.
#pragma once

#include <cstdint>

#include "model/view_records.h"

namespace views {

// Select All in design: drops the selection, then selects every object of
// the current page or, when `tool` is a drawing tool (not the selection
// tool), every object of that tool's type; the undo record goes. The number
// of objects selected.
int ViewSelectAll(LayoutRecord* layout, uint16_t tool);

}  // namespace views
