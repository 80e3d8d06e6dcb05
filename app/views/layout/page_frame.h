// The page frame of a view while it paints: the design surface beside and
// below the page, the page's outline and its shadow.
#pragma once

#include "model/view_records.h"
#include "platform/win_types.h"

namespace views {

// Paints the current view's page frame into its drawing DC within `clip`
// (window logical units): the surface right of the page and below it in the
// button-face colour, up to the surface extent or, with `fillRight` and
// `fillBottom`, to the clip's edges; then the page's outline one pixel wide
// and its shadow, `shadow` logical units to the right and below (one pixel
// where a coordinate is 0).
void ViewDrawPageFrame(const LRect& clip, POINT shadow, bool fillRight, bool fillBottom);

}  // namespace views
