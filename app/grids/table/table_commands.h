// Which commands a table object's live grid enables.
#pragma once

#include <cstdint>

#include "model/view_records.h"
#include "platform/win_types.h"

namespace gridview {
class GridView;
}

namespace gridtable {

// Message 39: 1 when the command is enabled (4212 answers 2 for a picture
// field that may hold a value), 0 when not or without a live grid with
// both axes and a body.
intptr_t TableCommandEnabled(views::ObjSlot* slot, WPARAM command);
// The same answer for any grid: a table object's or a view pane's.
intptr_t GridCommandEnabled(gridview::GridView* grid, WPARAM command);

}  // namespace gridtable
