// Drawing that field, text and drawing objects share: the background and
// border of an object's box (single, raised, sunken and double lines), text
// with a raised or sunken effect, and the drop-down button of a field.
#pragma once

#include <cstdint>

#include "model/view_records.h"
#include "pane/draw_state.h"
#include "shapes/shape_painter.h"   // the line kinds
#include "platform/win_gdi.h"

namespace views {

// The four frame colours of raised and sunken borders.
inline constexpr COLORREF kFrameLight = 0xC0C0C0;
inline constexpr COLORREF kFrameWhite = 0xFFFFFF;
inline constexpr COLORREF kFrameDark = 0x808080;
inline constexpr COLORREF kFrameBlack = 0x000000;

// Fills `rect` (window logical units) with the style's fill and draws the
// sides the flags word selects (1 top, 2 bottom, 4 left, 8 right) by the
// line kind; `pixel` is one device pixel in logical units, `scale` the
// view's scale (layout units per logical unit times 16).
void ObjDrawBorder(HDC dc, const RECT& rect, const ObjStyleBlock& style, uint16_t flags, int32_t pixel,
                   uint32_t scale);

// The object's background and border for a paint request: the rectangle of
// message 5 with `rectRequest` (0x20 the box with frame), in the slot's style
// and frame sides; printed (wparam 0x20) or in the print look, a field that
// sizes itself or continues reaches down to its printed extent. Nothing for
// an empty rectangle.
void ObjDrawBackground(ObjSlot* slot, WPARAM wparam, uint32_t rectRequest = 0x20);

// ExtTextOut with the effect bits of the font style (0x4000 raised, 0x8000
// sunken): the text, a white and a black pass one pixel apart, the text
// again. The number of passes is returned.
int DrawTextWithEffect(HDC dc, const StyleWithFont& style, int x, int y, UINT options, const RECT* clip,
                       const char* text, int length, int32_t pixel);

// The drop-down button at the top-right of `box` (window units): drawn, or
// with a point, whether the point lies on it.
RECT FldDropButtonRect(const RECT& box, int32_t pixel, int32_t margin);
bool FldObjDrawDropButton(HDC dc, const RECT& box, const POINT* point, int32_t pixel, int32_t margin);

}  // namespace views
