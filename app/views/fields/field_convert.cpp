/*
 * Turns a field object into the other of two kinds, field or picture-plus, while keeping its slot.
 * The new object is created in a temporary slot first, so a failed creation leaves the old one as
 * it was.
 */
#include <cstdlib>
#include <cstring>

#include "document_records.h"
#include "fields/field_objects.h"
#include "model/view_records.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"

namespace views {

intptr_t FldObjConvertKind(ObjSlot* s, uint16_t newType) {
    if (!s || (newType != kObjField && newType != kObjPictPlus) || !ObjTypeRegistered(newType)) return 0;
    const uint16_t oldType = static_cast<uint16_t>(ObjSend(s, OM_GETTYPE));
    if (oldType == newType || (oldType != kObjField && oldType != kObjPictPlus)) return 0;
    // Stays kNoFieldId if the object does not fill in a field.
    uint32_t field = kNoFieldId;
    ObjSend(s, OM_GETFIELD, kOmQuery, reinterpret_cast<LPARAM>(&field));

    ObjSlot made;
    ObjInitSlot(&made);
    ObjGetProc(newType, &made);
    intptr_t created = 0;
    if (newType == kObjPictPlus) {
        PictPlusCreateParams p;
        p.base.rect = s->rect;
        p.field = field;
        created = ObjSend(&made, OM_CREATE, 0, reinterpret_cast<LPARAM>(&p));
    } else {
        FldCreateParams p;
        p.base.rect = s->rect;
        p.field = field;
        p.noLabel = true;
        p.flags = 0;
        created = ObjSend(&made, OM_CREATE, 0, reinterpret_cast<LPARAM>(&p));
    }
    if (!created) {
        if (made.typeData) ObjSend(&made, OM_DESTROY);
        return 0;
    }
    // The old type data goes with a copy of the slot that owns nothing else
    // (the name, style and links stay with the object).
    ObjSlot old = *s;
    old.name = nullptr;
    ObjSend(&old, OM_DESTROY);
    // These three belong together: the procedure must match the data and flags its own OM_CREATE
    // produced.
    s->proc = made.proc;
    s->typeData = made.typeData;
    s->flags = made.flags;
    // The object keeps its own name, so one given to the temporary slot would have no owner.
    std::free(made.name);
    return 1;
}

}  // namespace views
