#include "design/design_commands.h"

#include "design/design_undo.h"
#include "design/selection.h"
#include "objects/obj_slots.h"

namespace views {

int ViewSelectAll(LayoutRecord* l, uint16_t tool) {
    if (!l || !l->current.objects) return 0;
    ObjDeselectAll(l);
    LayoutPageEntry& page = l->current;
    int selected = 0;
    for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next) {
        ObjSlot* s = &page.objects[i];
        if (!s->proc) continue;
        if (tool != kObjSelectTool && static_cast<uint16_t>(ObjSend(s, OM_GETTYPE)) != tool) continue;
        s->selected = 1;
        ObjInvalidateWithHandles(s);
        ++selected;
    }
    l->selectedCount = static_cast<int16_t>(selected);
    ViewClearUndo();
    return selected;
}

}  // namespace views
