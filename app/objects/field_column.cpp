/*
 * Clears the column's value list pointer before a destroy message goes on to FieldObjProc, which
 * then finds no list there.
 */
#include "field_column.h"

#include "fields/field_object_data.h"
#include "fields/field_objects.h"

namespace objects {

intptr_t FieldColumnObjProc(views::ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    if ((message & 0xFFFF) == views::OM_DESTROY)
        if (views::FldObjData* d = views::FldData(s)) d->valueList = nullptr;
    return views::FieldObjProc(s, message, w, l);
}

}  // namespace objects
