// A field object for tests: type 13, bound to the field id held in its
// first type word (0xAAAAAAAA: none), hit by clicks in browse mode, the
// default behaviour otherwise.
#pragma once

#include "model/view_records.h"
#include "objects/obj_default.h"

namespace fieldedit_test {

inline intptr_t FieldProc(views::ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    switch (m & 0xFFFF) {
        case views::OM_GETTYPE:
            return views::kObjField;
        case views::OM_INERT:
            return 1;   // takes clicks in browse mode
        case views::OM_GETFIELD:
            if (l) *reinterpret_cast<uint32_t*>(l) = s->typeWords[0];
            return 1;
        default:
            return views::ObjDefaultProc(s, m, w, l);
    }
}

}  // namespace fieldedit_test
