// The grid of a worksheet view: made over the view pane from the layout's
// table object, fed from the view's found set, and handed the pane's
// messages while the view shows that layout.
#pragma once

#include "platform/win_types.h"

namespace gridview {
class GridView;
}

namespace gridtable {

// The grid a view pane shows; null while it shows none.
gridview::GridView* ViewGridOf(HWND pane);

// The pane's message to the grid of the layout the current view shows;
// nonzero when taken (the answer in *result), 0 when the layout has no grid.
int ViewGridHandleMessage(HWND pane, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
// Puts ViewGridHandleMessage in front of the installed grid services.
void InstallViewGrids();

}  // namespace gridtable
