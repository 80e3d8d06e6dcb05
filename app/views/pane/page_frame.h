// The page a view shows on its grey surface: the surface right of and below
// the page in the button face, the page itself outlined with a shadow.
#pragma once

#include "model/view_records.h"
#include "objects/pages_across.h"
#include "platform/win_gdi.h"

namespace views {

// Draws the frame of one page (logical units) within the clip rectangle.
// The surface beside the page reaches `surface` (the layout's surface
// extent, logical) unless the page is the last column (`fillRight`) or the
// last row (`fillBottom`) of what is shown: then it reaches the clip's edge.
// A left margin of the first column is grey too. `pixel` is the width of
// one device pixel in logical units.
void ViewDrawPageFrame(HDC dc, const LRect& clip, const LRect& page, POINT surface, bool fillRight, bool fillBottom,
                       int32_t pixel);

}  // namespace views
