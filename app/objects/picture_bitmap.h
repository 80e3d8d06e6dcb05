// Pictures as device bitmaps (for printing and the clipboard) and device
// bitmaps drawn into an object's frame.
#pragma once

#include "model/view_records.h"
#include "platform/win_gdi.h"

namespace objects {

// A device bitmap of the picture: a file kind decoded by its filter, a
// metafile played at the object's size (a drawing only when the object
// allows drawing; a composite's overlay played over it). Null when
// unreadable. The caller deletes it.
HBITMAP PictToBitmap(HGLOBAL value, const views::ObjSlot* slot);
// Draws a device bitmap into the frame (logical units of the drawing DC):
// unscaled when its size matches the frame in device pixels or `exact`,
// else stretched.
void BitmapDraw(HBITMAP bitmap, HDC dc, const RECT& frame, bool exact);

}  // namespace objects
