// Making a window the drawing window of the current view context: its DC
// becomes the paint and drawing DC, the previous window's DC is released,
// and the printer's reference DC is made when there is none.
#pragma once

#include "platform/win_types.h"

namespace objects {

// 0 when `window` already is the drawing window (nothing changes), else 1.
// Null only releases the previous window's DC.
int ViewSetDrawWindow(HWND window);

}  // namespace objects
