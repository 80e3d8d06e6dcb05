#include "pane/object_redraw.h"

#include <algorithm>
#include <vector>

#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pane/view_paint.h"

namespace views {

namespace {

// The message being redelivered and the objects that are to get it.
struct PendingRedraw {
    UINT message = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
    std::vector<uint16_t> targets;
};

PendingRedraw& Pending() {
    static PendingRedraw pending;
    return pending;
}

int DeliverToTargets(uint16_t object, const PaintFrame&) {
    const PendingRedraw& p = Pending();
    LayoutRecord* l = ObjCurrentLayout();
    if (!l || !l->current.objects || object >= l->current.capacity) return 1;
    if (std::find(p.targets.begin(), p.targets.end(), object) != p.targets.end())
        ObjSend(&l->current.objects[object], p.message, p.wparam, p.lparam);
    return 1;
}

// The slot's index on the current page; 0 when it is not one of its slots.
uint16_t PageIndexOf(const LayoutRecord* l, const ObjSlot* slot) {
    const LayoutPageEntry& page = l->current;
    if (!page.objects || slot <= page.objects || slot >= page.objects + page.capacity) return 0;
    return static_cast<uint16_t>(slot - page.objects);
}

}  // namespace

intptr_t ObjRedrawMessage(ObjSlot* slot, UINT message, WPARAM wparam, LPARAM lparam) {
    if (!slot) return 0;
    const ViewInstance* v = ObjCurrentView();
    LayoutRecord* l = ObjCurrentLayout();
    const uint16_t index = l ? PageIndexOf(l, slot) : 0;
    // Without the overlap-aware repaint the object draws itself at once.
    if (!v || !l || !index || (v->options & kViewOptBlankLayout) || (v->mode & kViewModeGrid))
        return ObjSend(slot, message, wparam, lparam);
    PendingRedraw redraw{message, wparam, lparam, {}};
    if (message == OM_INVALIDATE && ObjIsGroup(slot))
        ObjForGroupMembers(l, index, [&](uint16_t member) { redraw.targets.push_back(member); });
    else
        redraw.targets.push_back(index);
    // An object may redraw another from inside its own message.
    PendingRedraw outer = std::move(Pending());
    Pending() = std::move(redraw);
    const bool marked = (l->kind & kKindObjectsMarked) != 0;
    l->kind &= static_cast<uint16_t>(~kKindObjectsMarked);
    ViewPaint(ViewClientLogical(), &DeliverToTargets, message == OM_HANDLES ? kPaintNoPageView : kPaintRedraw, false);
    if (marked) l->kind |= kKindObjectsMarked;
    Pending() = std::move(outer);
    return 1;
}

}  // namespace views
