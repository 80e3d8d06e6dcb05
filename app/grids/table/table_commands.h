// Which commands a table object's live grid enables.
#pragma once

#include <cstdint>

#include "model/view_records.h"

namespace gridtable {

// Message 39: 1 when the command is enabled (4212 answers 2 for a picture
// field that may hold a value), 0 when not or without a live grid with
// both axes and a body.
intptr_t TableCommandEnabled(views::ObjSlot* slot, WPARAM command);

}  // namespace gridtable
