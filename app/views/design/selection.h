// The selection of the design surface: selecting by press, by rectangle,
// clearing it, and the handles the selected objects show.
#pragma once

#include <cstdint>

#include "model/view_records.h"

namespace views {

// Selects object `index` of the current page by a press with `keys`
// (MK_SHIFT or MK_CONTROL toggle it; without them it becomes the only
// selected object). 1 when it ends selected.
int ObjSelect(LayoutRecord* layout, uint16_t index, uint32_t keys);
// Clears the selection of the current page (worksheets keep theirs).
void ObjDeselectAll(LayoutRecord* layout);
// Toggles every object lying wholly inside the rectangle (drawing
// coordinates) into the selection.
void SelectInRect(LayoutRecord* layout, const LRect& rect);
// The number of selected objects of the current page.
int SelCount(const LayoutRecord* layout);
// The selected object whose handle lies under a window point, and the
// handle (1-4) in *handle; 0 when none.
uint16_t HandleUnderPoint(LayoutRecord* layout, int32_t x, int32_t y, int* handle);
// Invalidates the object with room for its handles.
void ObjInvalidateWithHandles(const ObjSlot* slot);
// Draws the handles of every selected object on the current drawing DC.
void DesignShowHandles(LayoutRecord* layout);

}  // namespace views
