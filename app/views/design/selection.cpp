/*
 * Keeps the selected flags of the current page's objects and the layout's selectedCount in step,
 * and invalidates the objects whose flag changes. Objects are linked by slot index, where 0 ends
 * the list, so the walks go from firstObject along next or from lastObject along previous.
 * ObjSelect() clears the others through ObjDeselectAll() before it marks its own object, and
 * SelFindChart() selects through ObjSelect().
 */
#include "design/selection.h"

#include "design/columns.h"
#include "design/drag_tracking.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace views {
namespace {

// The selection handles reach this far past an object's corners (window
// units): the handle template's half size and a pixel.
constexpr int32_t kHandleReach = 40 + 30;

// Null for index 0, for an index at or past capacity and for a slot without a proc, so a caller
// needs only one test.
ObjSlot* SlotAt(LayoutRecord* l, uint16_t i) {
    return l && l->current.objects && i && i < l->current.capacity && l->current.objects[i].proc ? &l->current.objects[i]
                                                                                                : nullptr;
}

bool KeepsOwnSelection(const LayoutRecord* l) { return (l->kind & (kKindGrid | kKindCrosstabBit)) != 0; }

}  // namespace

int SelCount(const LayoutRecord* l) {
    if (!l || !l->current.objects) return 0;
    int n = 0;
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
        if (l->current.objects[i].selected) ++n;
    return n;
}

void ObjInvalidateWithHandles(const ObjSlot* s) {
    HWND window = app::CurrentView().window;
    if (!s || !window) return;
    LRect r{};
    ObjSend(const_cast<ObjSlot*>(s), OM_GETRECT, 1, reinterpret_cast<LPARAM>(&r));
    const ViewInstance* v = ObjCurrentView();
    // Without a view, or with a scale of 0, a scale of 16 stands in: the margin is then 70 * 16 =
    // 1120 layout units on each side.
    const int32_t reach = kHandleReach * static_cast<int32_t>(v && v->scale ? v->scale : 16);
    r.left -= reach, r.top -= reach, r.right += reach, r.bottom += reach;
    const RECT device = DesignLayoutToDevice(r);
    InvalidateRect(window, &device, TRUE);
}

int ObjSelect(LayoutRecord* l, uint16_t index, uint32_t keys) {
    ObjSlot* s = SlotAt(l, index);
    if (!s) return 0;
    // Columns are selected as wholes (a band's objects stay alone).
    const ViewInstance* v = ObjCurrentView();
    if (v && (v->options & kViewOptColumnar) && !PartCodeIsBand(s->part.code) && ColumnMember(s))
        return ColumnSelect(l, index, keys);
    const bool was = s->selected != 0;
    bool now = true;
    if (keys & (MK_SHIFT | MK_CONTROL)) {
        now = !was;
    } else {
        if (was && SelCount(l) == 1) return 1;   // already the only one: nothing changes
        ObjDeselectAll(l);
    }
    // The flag can still be set here when the layout keeps its own selection and ObjDeselectAll()
    // did nothing; returning now keeps selectedCount from counting the object twice.
    if (now == (s->selected != 0)) return now ? 1 : 0;
    s->selected = now ? 1 : 0;
    l->selectedCount = static_cast<int16_t>(l->selectedCount + (now ? 1 : -1));
    ObjInvalidateWithHandles(s);
    return now ? 1 : 0;
}

void ObjDeselectAll(LayoutRecord* l) {
    if (!l || KeepsOwnSelection(l) || !l->current.objects) return;
    for (uint16_t i = l->current.lastObject; i && i < l->current.capacity; i = l->current.objects[i].previous) {
        ObjSlot& s = l->current.objects[i];
        if (!s.selected) continue;
        ObjInvalidateWithHandles(&s);
        s.selected = 0;
    }
    l->selectedCount = 0;
}

void DesignShowHandles(LayoutRecord* l) {
    if (!l || !l->current.objects || !app::CurrentView().drawDC) return;
    for (uint16_t i = l->current.lastObject; i && i < l->current.capacity; i = l->current.objects[i].previous) {
        ObjSlot& s = l->current.objects[i];
        if (s.selected && s.proc) ObjSend(&s, OM_HANDLES, 1);
    }
}

uint16_t SelFindChart(LayoutRecord* l) {
    if (!l || !l->current.objects) return 0;
    LayoutPageEntry& page = l->current;
    uint16_t first = 0;
    for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next) {
        ObjSlot& s = page.objects[i];
        if (!s.proc || ObjSend(&s, OM_GETTYPE) != kObjChart) continue;
        if (s.selected) return i;
        // Only remembered, as a selected chart later in the list still wins: with charts 3 and 7
        // and only 7 selected, 7 is returned and the selection stays as it is.
        if (!first) first = i;
    }
    if (first) ObjSelect(l, first, 0);
    return first;
}

}  // namespace views
