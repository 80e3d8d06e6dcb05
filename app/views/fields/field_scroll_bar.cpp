/*
 * Gives a field of several lines a vertical scroll bar as a child window of the view pane and
 * keeps the two in step. The bar carries its slot's index as a window property and the field's
 * data holds the bar's handle; FldScrollBarObject accepts a bar only when both agree. The bar's
 * position is the first text line shown. An edit window linked by a pair of properties is scrolled
 * along with it; without one the value box is repainted from that line.
 */
#include "fields/field_scroll_bar.h"

#include <algorithm>

#include "app_state.h"
#include "view_context.h"
#include "design/drag_tracking.h"
#include "fields/field_objects.h"
#include "layout/view_instance.h"
#include "objects/obj_slots.h"
#include "pane/view_pane.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "prop_atoms.h"
#include "validation.h"

namespace views {
namespace {

// The properties linking a bar and the edit window it scrolls.
constexpr char kLinkedEditProp[] = "EC";
constexpr char kLinkedBarProp[] = "SB";

bool HasLookup(uint32_t word) { return word != kNoFieldId && word != 0; }

// The handle is checked with IsWindow because the stored value can outlast the window.
HWND LiveBar(const FldObjData* d) { return d && d->scrollBar && IsWindow(d->scrollBar) ? d->scrollBar : nullptr; }

// Lines of the text that stand below the box: the range's top.
int RangeTop(const FldObjData* d, uintptr_t lines) {
    // A count of 13 and a box of 5 lines give 13 - 1 - 5 = 7 as the range's top. The cap comes
    // before the conversion so that a huge count cannot turn negative.
    const int total = static_cast<int>(std::min<uintptr_t>(lines, 0x7FFF)) - 1;
    return std::max(0, total - static_cast<int>(d->lineCount));
}

RECT ScreenToParent(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

ObjSlot* SlotOf(uint16_t index) {
    LayoutRecord* l = ObjCurrentLayout();
    // Index 0 means no object, which also covers a bar without the index property.
    if (!l || !l->current.objects || !index || index >= l->current.capacity) return nullptr;
    return &l->current.objects[index];
}

}  // namespace

bool FldObjHasList(ObjSlot* s) {
    const FldObjData* d = FldData(s);
    if (!d || !(s->flags & kFldListMask)) return false;
    if (d->valueList || HasLookup(d->lookup[0])) return true;
    const schema::ValidationRecord* v = schema::ValidationGet(FldObjField(s));
    return v && ((v->members && v->members->count) || HasLookup(v->lookupField));
}

RECT FldScrollBarPlace(ObjSlot* s) {
    LRect box{};
    ObjSend(s, OM_GETRECT, 2, reinterpret_cast<LPARAM>(&box));
    RECT r = DesignLayoutToDevice(box);
    InflateRect(&r, kFldScrollBarInflate, kFldScrollBarInflate);
    // The bar stands against the right edge of the inflated box and has its height.
    return RECT{r.right, r.top, r.right + kFldScrollBarWidth, r.bottom};
}

intptr_t FldObjScrollBarCreate(ObjSlot* s, uintptr_t lines) {
    FldObjData* d = FldData(s);
    if (!d || d->lineCount <= 1 || FldObjHasList(s)) return 0;
    if (LiveBar(d)) return ObjSend(s, kFldMsgPlaceAux, kFldAuxShow, static_cast<LPARAM>(lines));
    HWND pane = app::CurrentView().window;
    const uint16_t index = ObjSlotIndex(s);
    if (!pane || !index) return 0;
    const RECT r = FldScrollBarPlace(s);
    d->scrollBar = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_VERT, r.left, r.top,
                                   r.right - r.left, r.bottom - r.top, pane, nullptr, nullptr, nullptr);
    if (!d->scrollBar) return 0;
    SetPropA(d->scrollBar, app::PropName(kAtomScrollBarObject), reinterpret_cast<HANDLE>(static_cast<uintptr_t>(index)));
    // No redraw is asked for here, since setting the position next draws the bar.
    SetScrollRange(d->scrollBar, SB_CTL, 0, RangeTop(d, lines), FALSE);
    SetScrollPos(d->scrollBar, SB_CTL, 0, TRUE);
    return 0;
}

intptr_t FldObjScrollBarTrack(ObjSlot* s, uintptr_t w, uintptr_t lines) {
    FldObjData* d = FldData(s);
    HWND bar = LiveBar(d);
    if (!bar || !(IsWindowVisible(bar) || (w & kFldAuxShow))) return 0;
    const RECT old = ScreenToParent(bar);
    const RECT r = FldScrollBarPlace(s);
    if (!SameRect(old, r)) {
        const bool shown = IsWindowVisible(bar) != 0;
        MoveWindow(bar, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
        // The rectangle read before the move is invalidated so that the pane paints what the bar
        // uncovered.
        if (shown) InvalidateRect(GetParent(bar), &old, TRUE);
    }
    // Without a line count (the view moved or resized) the range stays.
    if (lines) {
        int low = 0, high = 0;
        GetScrollRange(bar, SB_CTL, &low, &high);
        const int top = RangeTop(d, lines);
        if (low != 0 || high != top) SetScrollRange(bar, SB_CTL, 0, top, TRUE);
    }
    if ((w & kFldAuxShow) && !IsWindowVisible(bar)) ShowWindow(bar, SW_SHOW);
    return 0;
}

uint16_t FldScrollBarObject(HWND bar) {
    if (!bar || !IsWindow(bar)) return 0;
    const auto index = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(GetPropA(bar, app::PropName(kAtomScrollBarObject))));
    ObjSlot* s = SlotOf(index);
    if (!s || ObjSend(s, OM_GETTYPE) != kObjField) return 0;
    const FldObjData* d = FldData(s);
    return d && d->scrollBar == bar ? index : 0;
}

bool FldScrollBarScroll(HWND bar, int code, int thumb) {
    ObjSlot* s = SlotOf(FldScrollBarObject(bar));
    if (!s) return false;
    int low = 0, high = 0;
    GetScrollRange(bar, SB_CTL, &low, &high);
    const int before = GetScrollPos(bar, SB_CTL);
    const int shown = FldData(s)->lineCount;
    // A page step is one line less than the box shows: with 5 lines it moves 4, and one line stays
    // in view.
    const int target = ScrollCodeTarget(code, before, 1, std::max(1, shown - 1), high, thumb);
    if (target == before) return true;
    // The position is set before the repaint below because FldObjPaint reads it to know how many
    // lines to skip.
    SetScrollPos(bar, SB_CTL, target, TRUE);
    if (auto edit = static_cast<HWND>(GetPropA(bar, kLinkedEditProp)); edit && IsWindow(edit)) {
        // The edit window scrolls by the difference: from 3 to 7 moves it 4 lines down, and a
        // negative difference moves it up.
        SendMessageA(edit, EM_LINESCROLL, 0, target - before);
        return true;
    }
    // The value box painted again from the bar's line.
    LRect box{};
    ObjSend(s, OM_GETRECT, 2, reinterpret_cast<LPARAM>(&box));
    const RECT r = DesignLayoutToDevice(box);
    if (HWND pane = GetParent(bar)) {
        InvalidateRect(pane, &r, TRUE);
        UpdateWindow(pane);
    }
    return true;
}

void FldScrollBarLinkEdit(ObjSlot* s, HWND edit) {
    HWND bar = LiveBar(FldData(s));
    if (!bar) return;
    if (!edit) {
        // Both properties are taken off, the edit window's only if that window still exists.
        if (auto linked = static_cast<HWND>(RemovePropA(bar, kLinkedEditProp)); linked && IsWindow(linked))
            RemovePropA(linked, kLinkedBarProp);
        return;
    }
    SetPropA(bar, kLinkedEditProp, edit);
    SetPropA(edit, kLinkedBarProp, bar);
    FldEditScrollSync(edit);
}

void FldEditScrollSync(HWND edit) {
    auto bar = edit ? static_cast<HWND>(GetPropA(edit, kLinkedBarProp)) : nullptr;
    // A link counts only when it holds both ways, so an edit window whose bar has since been
    // linked to another one does not move that bar.
    if (!bar || !IsWindow(bar) || GetPropA(bar, kLinkedEditProp) != edit) return;
    const auto first = static_cast<int>(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0));
    if (first != GetScrollPos(bar, SB_CTL)) SetScrollPos(bar, SB_CTL, first, TRUE);
}

}  // namespace views
