// Redrawing one object of the current view: its drawing message delivered
// where the paint walk reaches it, so that objects overlapping it are drawn
// again in their order.
#pragma once

#include "model/view_records.h"

namespace views {

// Sends a drawing message (3 paint, 10 invalidate, 11 handles) to an
// object of the current page. In the blank layout and in grid mode, and for
// a slot that is not on the page, the object procedure gets it directly;
// otherwise the walk over the client rectangle hands it to the object (on
// every row it is shown on), to each member of a group for message 10. The
// layout's object mark is off for the walk. Answers 1 after a walk, else
// what the object procedure answered.
intptr_t ObjRedrawMessage(ObjSlot* slot, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace views
