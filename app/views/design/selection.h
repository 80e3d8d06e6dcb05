// The selection of the design surface: selecting by press, clearing it, and
// making room for the handles the selected objects show (the rubber band,
// the handles themselves and the hit tests go through the paint walk, as
// every row shows its copy: pane/view_queries.h).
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
// The number of selected objects of the current page.
int SelCount(const LayoutRecord* layout);
// Draws the handles of every selected object once, on the current drawing
// DC (the blank layout shows each object once).
void DesignShowHandles(LayoutRecord* layout);
// The selected chart of the current page, else its first chart, which is
// then selected alone; 0 when the page has none.
uint16_t SelFindChart(LayoutRecord* layout);
// Invalidates the object with room for its handles.
void ObjInvalidateWithHandles(const ObjSlot* slot);

}  // namespace views
