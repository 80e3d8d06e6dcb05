// The grid of a worksheet view: made over the view pane from the layout's
// table object, fed from the view's found set, and handed the pane's
// messages while the view shows that layout.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace grid {
class GridSpec;
}
namespace gridview {
class GridView;
}

namespace gridtable {

// The ids a worksheet's columns keep, renumbered with the document (kind 1
// field ids, 2 display formats, 100 the kinds of their fields): the grids
// shown from the stored worksheet `stored` follow it, so that what they
// give back later holds the new numbers.
void RemapShownGrids(const grid::GridSpec* stored, int kind, uint32_t (*mapId)(uint32_t),
                     uint16_t (*mapFormat)(uint16_t));
// The grid a view pane shows; null while it shows none.
gridview::GridView* ViewGridOf(HWND pane);

// The pane's message to the grid of the layout the current view shows;
// nonzero when taken (the answer in *result), 0 when the layout has no grid.
int ViewGridHandleMessage(HWND pane, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
// Puts ViewGridHandleMessage in front of the installed grid services.
void InstallViewGrids();

}  // namespace gridtable
