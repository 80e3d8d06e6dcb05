#include "design/mouse/field_drop.h"

#include <algorithm>

#include "app_state.h"
#include "design/design_undo.h"
#include "design/columns.h"
#include "design/drag_tracking.h"
#include "design/parts.h"
#include "design/selection.h"
#include "design/mouse/design_mouse.h"
#include "message_box.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace views {
namespace {

constexpr COLORREF kDropOutline = 0x0000FF;   // red
constexpr int kDropOutlineWidth = 10;         // layout units
// The layout's option bit that says fields are being placed.
constexpr uint32_t kLayoutOptPlacingFields = 0x8;

// The outline around the part the fields would drop into and, in a
// columnar panel, the column slot they would take (layout units).
struct DropFeedback {
    bool shown = false;
    LRect part;
    bool haveSlot = false;
    LRect slot;
};

DropFeedback& DropShown() {
    static DropFeedback feedback;
    return feedback;
}

// Draws the feedback by inversion: drawn again, it is gone.
void DrawFeedback(const DropFeedback& f) {
    if (!f.shown) return;
    FeedbackDC feedback;
    HDC dc = feedback.dc();
    if (!dc) return;
    HPEN pen = CreatePen(PS_SOLID, kDropOutlineWidth, kDropOutline);
    HGDIOBJ old = SelectObject(dc, pen);
    RectDrawCallback(f.part, nullptr);
    if (f.haveSlot) RectDrawCallback(f.slot, nullptr);
    SelectObject(dc, old);
    DeleteObject(pen);
}

void EraseFeedback() {
    DrawFeedback(DropShown());
    DropShown() = DropFeedback{};
}

bool ColumnarPanel(const PartRef& ref) {
    return ref.part && (ref.code == kPartPanel || ref.code == kPartRepeatBlock) &&
           (ref.part->kind & kPanelKindColumnar);
}

// The part a drop at a layout point goes into: any but the page and a
// panel's repeated rows. False when the fields may not drop there.
bool DropPart(LayoutRecord* l, POINT at, PartRef* ref) {
    return LayoutPartFromPoint(l, ObjCurrentView(), at.x, at.y, ref) && ref->code != kPartPage &&
           ref->code != kPartRepeatBlock;
}

// The column slot at x in a columnar panel, a pixel wide each side.
LRect SlotAt(LayoutRecord* l, const PartRef& ref, int32_t x) {
    LRect slot = ColumnDropPosition(l, ColumnBuildList(l, true), x, ref);
    const POINT origin = DesignDeviceToLayout(0, 0), one = DesignDeviceToLayout(1, 1);
    const int32_t pixel = std::max(1, static_cast<int>(one.x - origin.x));
    slot.left -= pixel;
    slot.right += pixel;
    return slot;
}

void ShowFeedbackAt(LayoutRecord* l, const PartRef& ref, POINT at) {
    DropFeedback wanted;
    wanted.shown = true;
    wanted.part = LayoutGetPartRefRect(l, ref);
    if (ColumnarPanel(ref)) {
        wanted.haveSlot = true;
        wanted.slot = SlotAt(l, ref, at.x);
    }
    const DropFeedback& now = DropShown();
    const auto same = [](const LRect& a, const LRect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    if (now.shown && same(now.part, wanted.part) && now.haveSlot == wanted.haveSlot &&
        (!now.haveSlot || same(now.slot, wanted.slot)))
        return;
    EraseFeedback();
    DropShown() = wanted;
    DrawFeedback(wanted);
}

// One field object made at a layout point of a part, as a press and
// release of the field tool with the field given would make it; 0 when
// the object would end below its part (nothing is made then).
uint16_t PlaceField(LayoutRecord* l, uint32_t field, POINT at, const PartRef& part, const LRect& partRect) {
    ObjSlot templ;
    ObjInitSlot(&templ);
    ObjGetProc(kObjField, &templ);
    if (!templ.proc) return 0;
    DesignDragReset();   // no tracking: the tool takes the record's rectangle
    DragTrack track;
    track.rect = LRect{at.x, at.y, at.x, at.y};
    track.part = part;
    track.field = field;
    uint16_t made = 0;
    if (ObjSend(&templ, OM_DRAG, kTrackEnd | kTrackFieldGiven, reinterpret_cast<LPARAM>(&track)) && templ.proc) {
        if (ObjGetDrawRect(&templ).bottom <= partRect.bottom) made = ObjCreateFromTemplate(l, &templ, 0, part);
    }
    if (!made && templ.proc && templ.typeData) ObjSend(&templ, OM_DESTROY, 0, 0);
    return made;
}

// Places the dragged fields from the drop point down (across in a columnar
// panel) while they fit; the number placed.
uint32_t PlaceDroppedFields(HWND pane, LayoutRecord* l, const FieldDragRecord& drag) {
    POINT at = DesignDeviceToLayout(drag.x, drag.y);
    PartRef ref;
    if (!DropPart(l, at, &ref)) return 0;
    const LRect partRect = LayoutGetPartRefRect(l, ref);
    at = ViewSnapToGrid(&partRect, at);
    const bool columnar = ColumnarPanel(ref);
    const ViewInstance* v = ObjCurrentView();
    ObjDeselectAll(l);
    uint32_t placed = 0;
    int32_t firstHeight = 0;
    for (uint32_t k = 0; k < drag.count && drag.fields; ++k) {
        const uint16_t i = PlaceField(l, drag.fields[k], at, ref, partRect);
        if (!i) break;
        ObjSlot* s = ObjCurrentSlot(i);
        if (columnar && v && (v->options & kViewOptColumnar)) ColumnUpdate(l, kColumnPlaced, i, ObjGetDrawRect(s));
        const LRect r = ObjGetDrawRect(s);
        ObjSelect(l, i, MK_SHIFT);
        if (!placed) firstHeight = r.bottom - r.top;
        ++placed;
        if (columnar) at.x = r.right;
        else at.y = r.bottom + firstHeight / 4;
    }
    if (placed) {
        // Undo removes the placed fields (the selection); a columnar place
        // shifts its neighbours, which no record covers.
        if (columnar && v && (v->options & kViewOptColumnar)) ViewClearUndo();
        else ViewSetUndo(nullptr, kUndoNoData);
        LayoutMarkChanged(l);
        if (pane) InvalidateRect(pane, nullptr, TRUE);
    }
    return placed;
}

}  // namespace

void DesignClearDropFeedback() { DropShown() = DropFeedback{}; }

bool DesignDropFeedback(LRect* out) {
    if (!DropShown().shown) return false;
    if (out) *out = DropShown().part;
    return true;
}

int DesignFieldDrop(HWND pane, int step, const FieldDragRecord* drag, int* accept) {
    if (accept) *accept = 0;
    LayoutRecord* l = ObjCurrentLayout();
    const ViewInstance* v = ObjCurrentView();
    if (step == kFieldDragLeave || !drag || !l || !v || !(v->mode & kViewModeDesign) ||
        DesignDrag().state != kDragNone) {
        EraseFeedback();
        return 1;
    }
    const POINT at = DesignDeviceToLayout(drag->x, drag->y);
    PartRef ref;
    if (step != kFieldDragDrop) {
        if (!DropPart(l, at, &ref)) {
            EraseFeedback();
            return 1;
        }
        ShowFeedbackAt(l, ref, at);
        if (accept) *accept = 1;
        return 1;
    }
    EraseFeedback();
    DesignSetTool(kObjSelectTool);
    l->options &= ~kLayoutOptPlacingFields;
    const uint32_t placed = PlaceDroppedFields(pane, l, *drag);
    if (placed < drag->count)
        app::ShowMessageId(kMsgDroppedFieldsNotPlaced, MB_ICONEXCLAMATION, {app::MsgArg(static_cast<int>(placed))});
    if (accept) *accept = placed ? 1 : 0;
    return 1;
}

}  // namespace views
