/*
 * Finds the first object on the current page of a view, or of the current view when none is given,
 * whose name matches exactly, and reports its device rectangle and window.
 */
#include "design/named_objects.h"

#include <cstring>

#include "design/drag_tracking.h"
#include "objects/obj_slots.h"
#include "view_context.h"

namespace views {

bool ViewLocateNamedObject(HWND view, const char* name, RECT* rect, HWND* window) {
    if (!name || !rect || !window) return false;
    if (view) app::ViewMakeCurrent(view);
    auto* l = static_cast<LayoutRecord*>(app::CurrentView().layout);
    if (!l || !l->current.objects) return false;
    LayoutPageEntry& page = l->current;
    // Objects are chained by index and 0 ends the chain. Without a match the outputs stay
    // untouched.
    for (uint16_t i = page.firstObject; i; i = page.objects[i].next) {
        const auto* own = reinterpret_cast<const char*>(ObjSend(&page.objects[i], OM_NAME, 0, 0));
        if (!own || std::strcmp(own, name) != 0) continue;
        *rect = DesignLayoutToDevice(page.objects[i].rect);
        *window = app::CurrentView().window;
        return true;
    }
    return false;
}

}  // namespace views
