// What several dialog controls share: the bundle their pictures come from
// and a one-pixel pen line.
#pragma once

#include "platform/win_gdi.h"

namespace dlgctl {

// The language bundle, or the program's own resources before one is loaded.
HINSTANCE ControlResources();

// A one-pixel line in `colour` from (x0, y0) to (x1, y1), the end point left
// out; the device context keeps its pen.
void PenLine(HDC dc, COLORREF colour, int x0, int y0, int x1, int y1);

}  // namespace dlgctl
