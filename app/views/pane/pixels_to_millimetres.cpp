/*
 * Converts points in place from device pixels at a zoom percentage to whole millimetres, by the
 * DC's resolution on each axis, and returns the same DC.
 */
#include "platform/win_gdi.h"
#include "platform/win_system.h"
#include "pane/draw_state.h"

namespace views {

HDC DrawPixelsToMillimetres(HDC dc, POINT* points, int count, int zoom) {
    const int perInchX = GetDeviceCaps(dc, LOGPIXELSX), perInchY = GetDeviceCaps(dc, LOGPIXELSY);
    if (!points || perInchX <= 0 || perInchY <= 0) return dc;
    for (int i = 0; i < count; ++i) {
        POINT& p = points[i];
        if (zoom != 100 && zoom > 0) {
            p.x = MulDiv(p.x, 100, zoom);
            p.y = MulDiv(p.y, 100, zoom);
        }
        // 96 pixels at 96 per inch give 25.4, rounded to 25.
        p.x = MulDiv(p.x, 254, 10 * perInchX);
        p.y = MulDiv(p.y, 254, 10 * perInchY);
    }
    return dc;
}

}  // namespace views
