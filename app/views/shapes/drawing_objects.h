// The plain drawn objects of forms and reports: rectangles (type 7),
// ellipses (8), rounded rectangles (9) and lines (10).
#pragma once

#include "model/view_records.h"
#include "objects/obj_default.h"

namespace views {

intptr_t RectObjProc(ObjSlot* slot, UINT message, WPARAM wparam, LPARAM lparam);
intptr_t EllipseObjProc(ObjSlot* slot, UINT message, WPARAM wparam, LPARAM lparam);
intptr_t RoundRectObjProc(ObjSlot* slot, UINT message, WPARAM wparam, LPARAM lparam);
intptr_t LineObjProc(ObjSlot* slot, UINT message, WPARAM wparam, LPARAM lparam);

// Flags-word bit of a line drawn from the top-right to the bottom-left
// corner (clear: top-left to bottom-right).
inline constexpr uint16_t kLineRising = 0x2;

}  // namespace views
