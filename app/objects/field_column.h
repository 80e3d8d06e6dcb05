// The field column of a table object (type 105): a field object whose
// value list belongs to its table object.
#pragma once

#include <cstdint>

#include "model/view_records.h"

namespace objects {

// As FieldObjProc, except that destroying the column leaves the value list
// it shares with its table object alone.
intptr_t FieldColumnObjProc(views::ObjSlot* slot, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace objects
