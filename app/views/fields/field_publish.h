// The field object's side of publishing (message 119): its label and its
// value become publishing items of the page being written.
#pragma once

#include "objects/obj_default.h"

namespace views {

// Adds the field's label (wparam with 0x400: the label's rectangle, text,
// font and colour) or its value for the record in lparam (the value box,
// the formatted value, the object's font and text colour). Returns 0.
intptr_t PublishAddFieldItem(ObjSlot* slot, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace views
