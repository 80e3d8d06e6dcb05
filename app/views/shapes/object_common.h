// What the shape, button, check-box and text procedures share: the current
// view's scale and mode, the default paint skip rules, rectangles in window
// coordinates, the tab highlight, and the type-data blocks of the
// document's engine segment.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/view_records.h"
#include "platform/win_gdi.h"

namespace views {

uint32_t ShapeScale();
uint16_t ShapeViewMode();
bool ShapeDataOutsideDesign();
// The default paint's skip rules (page-hidden under wparam 0x20, hidden
// while data shows outside design).
bool ShapePaintSkipped(ObjSlot* slot, WPARAM w);
// Message 5 with `which` (0x40 added) as a RECT.
RECT ShapeWindowRect(ObjSlot* slot, WPARAM which = 0);
// The slot's index in the current page, 0 when it is not there.
uint16_t ShapeSlotIndex(const ObjSlot* slot);
// Message 37 when the slot is the view's current object and in the tab order.
void ShapeTabHighlight(ObjSlot* slot);
bool ShapeOnPrinter(HDC dc);

// Type data blocks: from the current document's engine segment when there
// is one, else from the views' own pool; MemSizePtr tells their size.
void* TypeDataAlloc(size_t size);
void* TypeDataReAlloc(void* block, size_t size);
void TypeDataFree(void* block);
size_t TypeDataSize(const void* block);

}  // namespace views
