#include "design/mouse/design_mouse.h"

#include <algorithm>
#include <vector>

#include "app_services.h"
#include "app_state.h"
#include "design/columns.h"
#include "design/design_commands.h"
#include "design/design_undo.h"
#include "design/drag_tracking.h"
#include "design/mouse/design_clipboard.h"
#include "design/mouse/design_insert.h"
#include "design/mouse/design_paint.h"
#include "design/mouse/field_drop.h"
#include "design/mouse/format_painter.h"
#include "design/mouse/form_pages.h"
#include "design/mouse/part_edges.h"
#include "design/mouse/rulers.h"
#include "design/mouse/summary_commands.h"
#include "design/part_geometry.h"
#include "design/parts.h"
#include "design/selection.h"
#include "design/selection_attributes.h"
#include "layout/units.h"
#include "layout/view_instance.h"
#include "layout/views_services.h"
#include "neighbour_records.h"
#include "neighbours.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "objects/pages_across.h"
#include "pane/view_paint.h"
#include "pane/view_queries.h"
#include "pane/view_pane.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"
#include "trace.h"
#include "view_list.h"
#include "view_context.h"
#include "VLMRES_ids.h"

namespace views {
namespace {

constexpr COLORREF kGroupOutline = 0xFF0000;   // blue
constexpr uint32_t kCreateGrouped = 4096;
// What a right double click on a part asks for: the band's command, the
// child panel's properties (to the view) and the part's properties (to the
// frame).
constexpr UINT kCmdBandDoubleClick = 4507;
constexpr UINT kCmdChildPanelProperties = 4509;
constexpr UINT kCmdPartProperties = 1504;
// Edit > Clear deletes the selection.
constexpr UINT kCmdClear = 4211;
constexpr UINT kCmdUndo = 4201;
constexpr UINT kCmdSelectAll = 4205;
constexpr UINT kCmdCut = 4202, kCmdCopy = 4203, kCmdPaste = 4204;
constexpr UINT kCmdBringToFront = 4601;
constexpr UINT kCmdSendToBack = 4602;
constexpr UINT kCmdBringForward = 4603;
constexpr UINT kCmdSendBackward = 4604;
constexpr UINT kCmdGroup = 4605;
constexpr UINT kCmdUngroup = 4606;
constexpr UINT kCmdShowHeader = 4510;
// View > Grid shows or hides the design grid (4336 from the tool bar).
constexpr UINT kCmdGrid = 4335, kCmdGridToo = 4336;
constexpr UINT kCmdShowFooter = 4511;
constexpr WORD kNotifyNudged = 0xFFFF;
// While a drag lasts the view's timer scrolls the surface.
constexpr UINT_PTR kDragTimer = 1234;
constexpr UINT kDragTimerMs = 100;

// What a press started: the drag state lives in the drag record; this keeps
// the tracking record the trackers read, the drawing tool's template and the
// part it draws into.
struct PressState {
    DragTrack track;
    ObjSlot templ;
    PartRef part;
    uint16_t tool = kObjSelectTool;
    bool busy = false;
    // The drawing offset before a drag took the one of the copy pressed.
    POINT savedOffset{0, 0};
    bool offsetTaken = false;
    // The pointer's last place (device units) and the layout point of the
    // last press.
    POINT lastMouse{0, 0};
    POINT lastPress{0, 0};
    bool havePress = false;
};

PressState& Press() {
    static PressState state;
    return state;
}

LayoutRecord* Layout() { return ObjCurrentLayout(); }

// Whether columns are edited as wholes.
bool Columnar() {
    const ViewInstance* v = ObjCurrentView();
    return v && (v->options & kViewOptColumnar);
}

uint16_t SlotIndex(const LayoutRecord* l, const ObjSlot* s) {
    return static_cast<uint16_t>(s - l->current.objects);
}

// A device point in the window units objects answer hit tests in.
POINT DeviceToWindow(HWND pane, int32_t x, int32_t y) {
    POINT p{x, y};
    if (HDC dc = GetDC(pane)) {
        p.x = x * kTwipsPerInch / std::max(1, GetDeviceCaps(dc, LOGPIXELSX));
        p.y = y * kTwipsPerInch / std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
        ReleaseDC(pane, dc);
    }
    return p;
}

void SetTrack(int32_t x, int32_t y, uint32_t keys) {
    DragTrack& t = Press().track;
    t.x = x, t.y = y, t.keys = keys;
}

// The rectangle around every selected object (drawing coordinates).
bool SelectionBounds(LayoutRecord* l, LRect* out) {
    bool any = false;
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next) {
        const ObjSlot& s = l->current.objects[i];
        if (!s.selected || !s.proc) continue;
        const LRect r = ObjGetDrawRect(&s);
        if (!any) *out = r;
        else *out = LRect{std::min(out->left, r.left), std::min(out->top, r.top), std::max(out->right, r.right),
                          std::max(out->bottom, r.bottom)};
        any = true;
    }
    return any;
}

// The status bar's position panes show a rectangle (layout units).
void ShowBounds(const LRect& r) {
    const PaneServices& services = InstalledPaneServices();
    if (!services.showObjectBounds) return;
    const RECT shown{r.left, r.top, r.right, r.bottom};
    services.showObjectBounds(&shown);
}

// The group move's outline: one blue pixel, drawn by inversion.
void DrawGroupOutline(const LRect& r) {
    FeedbackDC feedback;
    HDC dc = feedback.dc();
    if (!dc) return;
    HPEN pen = CreatePen(PS_SOLID, 0, kGroupOutline);
    HGDIOBJ old = SelectObject(dc, pen);
    RectDrawCallback(r, nullptr);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// The rubber band: a dashed line one pixel wide, drawn by inversion.
void DrawDashedBand(const LRect& r, void*) {
    HDC dc = app::CurrentView().drawDC;
    if (!dc) return;
    SetBkMode(dc, TRANSPARENT);
    HPEN pen = CreatePen(PS_DASH, 0, 0x000000);
    HGDIOBJ old = SelectObject(dc, pen);
    RectDrawCallback(r, nullptr);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// Moves an object by an offset and puts it into the part it now lies in.
void MoveObjectBy(LayoutRecord* l, ObjSlot* s, int32_t dx, int32_t dy) {
    ObjInvalidateWithHandles(s);
    int32_t offset[2] = {dx, dy};
    ObjSend(s, OM_MOVEBY, 0, reinterpret_cast<LPARAM>(offset));
    PartRef ref;
    ObjSend(s, OM_REHOME, 0, reinterpret_cast<LPARAM>(&ref));
    ObjInvalidateWithHandles(s);
    LayoutMarkChanged(l);
}

bool HorizontalBand(const BandEntry& b) { return (b.flags & (kBandTop | kBandBottom)) != 0; }

int BandAt(const PartRecord* panel, uint16_t code) {
    for (int i = 0; panel && i < panel->bandCount; ++i)
        if (panel->bands[i].code == code) return i;
    return -1;
}

// A horizontal band trades places with its neighbour on the same side of
// the body (direction -1 up, 1 down); the objects of both go with their
// bands. False when there is no such neighbour.
bool MoveBandOnePlace(LayoutRecord* l, const PartRef& ref, int direction) {
    PartRecord* panel = ref.part;
    const int i = BandAt(panel, ref.code);
    if (i < 0 || !HorizontalBand(panel->bands[i])) return false;
    // The neighbour in the table on the same side that lies that way (the
    // table's order runs outward from the body, not down the page).
    const LRect mine = LayoutGetPartRefRect(l, ref);
    int j = -1;
    for (const int k : {i - 1, i + 1}) {
        if (k < 0 || k >= panel->bandCount) continue;
        if ((panel->bands[k].flags & kBandLevelMask) != (panel->bands[i].flags & kBandLevelMask)) continue;
        const LRect r = LayoutGetPartRefRect(l, PartRef{panel->bands[k].code, panel});
        if (direction < 0 ? r.top < mine.top : r.top > mine.top) j = k;
    }
    if (j < 0) return false;
    const PartRef other{panel->bands[j].code, panel};
    const LRect before[2] = {mine, LayoutGetPartRefRect(l, other)};
    std::vector<uint16_t> members[2];
    for (uint16_t k = l->current.firstObject; k && k < l->current.capacity; k = l->current.objects[k].next) {
        const ObjSlot& s = l->current.objects[k];
        if (s.proc && s.part == ref) members[0].push_back(k);
        else if (s.proc && s.part == other) members[1].push_back(k);
    }
    std::swap(panel->bands[i], panel->bands[j]);
    const ViewInstance* v = ObjCurrentView();
    LayoutRecalcParts(l, v ? v->mode : 0);
    const LRect after[2] = {LayoutGetPartRefRect(l, ref), LayoutGetPartRefRect(l, other)};
    for (int side = 0; side < 2; ++side)
        for (const uint16_t k : members[side])
            MoveObjectBy(l, &l->current.objects[k], 0, after[side].top - before[side].top);
    LayoutMarkChanged(l);
    return true;
}

// With nothing selected the part under a point becomes the active one
// (never the page, nor a form's body, which is active when none is).
void ActivatePartAt(HWND pane, LayoutRecord* l, POINT at) {
    PartRef ref;
    const int entry = LayoutPartFromPoint(l, ObjCurrentView(), at.x, at.y, &ref);
    if (!entry || ref.code == kPartPage || ((l->kind & kKindFormLike) && ref.part == l->root)) return;
    if (l->activePart == entry) return;
    LayoutSetActivePart(l, entry - 1, true);
    InvalidateRect(pane, nullptr, TRUE);
}

// A drag works on the copy of the object that was pressed: a list view or a
// repeating panel shows the object on every row.
void TakeHitCopyOffset() {
    PressState& press = Press();
    if (press.offsetTaken) return;
    press.savedOffset = ObjDrawing().offset;
    press.offsetTaken = true;
    ObjDrawing().offset = ViewQuery().origin;
}

void RestoreOffset() {
    PressState& press = Press();
    if (!press.offsetTaken) return;
    ObjDrawing().offset = press.savedOffset;
    press.offsetTaken = false;
}

void StartPartMove(HWND pane, LayoutRecord* l, const PartRef& ref, POINT at);
bool BeginMovablePartPress(HWND pane, LayoutRecord* l, POINT at);

// A part that follows the pointer when dragged: a child panel (or its
// repeated rows) or a band across the panel.
bool PartMovable(const PartRef& ref) {
    if (!ref.part) return false;
    if (ref.code == kPartPanel || ref.code == kPartRepeatBlock) return ref.part->parent != nullptr;
    const int band = PartCodeIsBand(ref.code) ? BandAt(ref.part, ref.code) : -1;
    return band >= 0 && HorizontalBand(ref.part->bands[band]);
}

// A press on the empty surface: the part under it moves when it may;
// otherwise a form's body becomes the active part when none is, and a
// rubber band starts, unless Shift keeps the selection.
void BeginEmptySurfacePress(HWND pane, LayoutRecord* l, POINT layoutPoint, uint32_t keys) {
    DesignDragRecord& d = DesignDrag();
    DragTrack& t = Press().track;
    if (!DesignPainterStyle(pane, ObjCurrentView()) && BeginMovablePartPress(pane, l, layoutPoint)) return;
    if (l->kind & kKindFormLike) {
        const uint16_t before = l->activePart;
        LayoutEnsureActivePart(l, nullptr, true);
        if (before != l->activePart) InvalidateRect(pane, nullptr, TRUE);
    }
    if (PartRef ref; LayoutPartFromPoint(l, ObjCurrentView(), layoutPoint.x, layoutPoint.y, &ref) && ref.code != kPartPage)
        DesignPainterPaintPart(pane, ref);
    if (keys & MK_SHIFT) return;
    ObjDeselectAll(l);
    d.state = kDragRubberBand;
    t.rect = l->page;
    ObjTrackDrag(&DrawDashedBand, nullptr, nullptr, &t, kTrackBegin);
    SetCapture(pane);
}

// The part labels of a report show on the surface (the paint draws them).
bool PartLabelsShown(const LayoutRecord* l) {
    const ViewInstance* v = ObjCurrentView();
    return v && (v->options & kViewOptPartLabels) && !(v->options & kViewOptHideFrames) &&
           (l->kind & kLayoutKindMask) == kKindReport;
}

void BeginSelectionPress(HWND pane, LayoutRecord* l, POINT layoutPoint, POINT windowPoint, uint32_t keys) {
    DesignDragRecord& d = DesignDrag();
    DragTrack& t = Press().track;
    // A part's label: that part becomes the active one, even under an
    // object, and the press goes on as one on its empty surface.
    if (PartRef labelled; PartLabelsShown(l) && DesignDrawPartLabels(ViewClientLogical(), &windowPoint, &labelled)) {
        ObjDeselectAll(l);
        if (const int index = LayoutPartIndexOf(l, labelled); index >= 0 && l->activePart != index + 1) {
            LayoutSetActivePart(l, index, true);
            InvalidateRect(pane, nullptr, TRUE);
        }
        BeginEmptySurfacePress(pane, l, layoutPoint, keys);
        return;
    }
    // An edge bar of the active part: the part's edge follows the pointer.
    if (const int edge = PartEdgeAtPoint(l, layoutPoint); edge && PartEdgeBegin(l, edge, layoutPoint)) {
        SetCapture(pane);
        return;
    }
    int handle = 0;
    if (const uint16_t i = ViewHandleAt(windowPoint, &handle)) {
        TakeHitCopyOffset();
        d.state = kDragResizeObject;
        d.object = ObjCurrentSlot(i);
        d.handle = handle;
        ObjSend(d.object, OM_DRAGHANDLE, kTrackBegin, reinterpret_cast<LPARAM>(&t));
        SetCapture(pane);
        return;
    }
    if (const uint16_t i = ViewObjectAt(windowPoint.x, windowPoint.y)) {
        // With the painter on a press paints instead of selecting.
        if (DesignPainterPaintObject(pane, i)) return;
        if (Columnar() && ColumnMember(ObjCurrentSlot(i))) {
            // A column is selected and dragged as a whole by the pressed member.
            ColumnSelect(l, i, keys);
            TakeHitCopyOffset();
            d.bounds = l->page;
            d.haveBounds = true;
            d.state = kDragMoveObject;
            d.object = ObjCurrentSlot(i);
            ObjSend(d.object, OM_MOUSE, kTrackBegin, reinterpret_cast<LPARAM>(&t));
            SetCapture(pane);
            return;
        }
        if (!ObjSelect(l, i, keys)) return;   // toggled off: nothing to drag
        d.bounds = l->page;
        d.haveBounds = true;
        if (SelCount(l) < 2) {
            TakeHitCopyOffset();
            d.state = kDragMoveObject;
            d.object = ObjCurrentSlot(i);
            ObjSend(d.object, OM_MOUSE, kTrackBegin, reinterpret_cast<LPARAM>(&t));
        } else {
            d.state = kDragMoveGroup;
            SelectionBounds(l, &d.original);
            d.hit = d.original;
            d.start = d.anchor = layoutPoint;
            d.tracking = 1;
        }
        SetCapture(pane);
        return;
    }
    BeginEmptySurfacePress(pane, l, layoutPoint, keys);
}

// A press with Control works on parts, never on objects: an edge bar of
// the active part starts its edge drag; otherwise the part under the
// pointer becomes the active one (not the page, nor a form's body) and a
// child panel follows the pointer from there. False when the press met
// no part.
bool BeginPartPress(HWND pane, LayoutRecord* l, POINT at) {
    Press().tool = kObjSelectTool;
    if (const int edge = PartEdgeAtPoint(l, at); edge && PartEdgeBegin(l, edge, at)) {
        SetCapture(pane);
        return true;
    }
    PartRef ref;
    const int entry = LayoutPartFromPoint(l, ObjCurrentView(), at.x, at.y, &ref);
    if (!entry || ref.code == kPartPage || ((l->kind & kKindFormLike) && ref.part == l->root)) return false;
    ObjDeselectAll(l);
    LayoutSetActivePart(l, entry - 1, true);
    InvalidateRect(pane, nullptr, TRUE);
    if (PartMovable(ref)) StartPartMove(pane, l, ref, at);
    return true;
}

// Where a press with the selection tool on no object moves a part: the
// repeated rows of a repeating panel (below its first row), and the active
// child panel or band; a part that is not active is left to the rubber
// band, whose release activates it. The part's entry, 0 elsewhere.
int MovablePartAt(LayoutRecord* l, POINT at, PartRef* ref) {
    const int entry = LayoutPartFromPoint(l, ObjCurrentView(), at.x, at.y, ref);
    if (!entry || !ref->part) return 0;
    if (ref->code == kPartRepeatBlock) return ref->part->parent ? entry : 0;
    return l->activePart && PartMovable(*ref) && LayoutGetActivePart(l) == *ref ? entry : 0;
}

bool BeginMovablePartPress(HWND pane, LayoutRecord* l, POINT at) {
    PartRef ref;
    const int entry = MovablePartAt(l, at, &ref);
    if (!entry) return false;
    if (!(LayoutGetActivePart(l) == ref)) {
        ObjDeselectAll(l);
        LayoutSetActivePart(l, entry - 1, true);
        InvalidateRect(pane, nullptr, TRUE);
    }
    StartPartMove(pane, l, ref, at);
    return true;
}

void StartPartMove(HWND pane, LayoutRecord* l, const PartRef& ref, POINT at) {
    DesignDragRecord& d = DesignDrag();
    Press().part = ref;
    d.state = kDragMovePart;
    d.original = d.hit = LayoutGetPartRefRect(l, ref);
    d.bounds = PartRefDragLimits(l, ref);
    d.haveBounds = true;
    d.start = d.anchor = at;
    d.tracking = 1;
    SetCapture(pane);
}

void BeginToolPress(HWND pane, LayoutRecord* l, POINT layoutPoint) {
    PressState& press = Press();
    ObjDeselectAll(l);
    PartRef ref;
    if (!LayoutPartFromPoint(l, ObjCurrentView(), layoutPoint.x, layoutPoint.y, &ref) || ref.code == kPartPage ||
        ref.code == kPartRepeatBlock)
        return;   // nothing is drawn on the page itself or a repeated block
    press.part = ref;
    ObjInitSlot(&press.templ);
    ObjGetProc(press.tool, &press.templ);
    press.track.rect = LayoutGetPartRefRect(l, ref);
    press.track.part = ref;
    press.track.field = 0xAAAAAAAA;
    DesignDrag().state = press.tool;
    SetCapture(pane);
    ObjSend(&press.templ, OM_DRAG, kTrackBegin, reinterpret_cast<LPARAM>(&press.track));
}

void EndToolDrag(LayoutRecord* l) {
    PressState& press = Press();
    const intptr_t made = ObjSend(&press.templ, OM_DRAG, kTrackEnd, reinterpret_cast<LPARAM>(&press.track));
    if (made && press.templ.proc) {
        const uint32_t flags = press.tool == kObjCheckBox || press.tool == kObjRadio ? kCreateGrouped : 0;
        if (const uint16_t i = ObjCreateFromTemplate(l, &press.templ, flags, press.part)) {
            ObjSelect(l, i, 0);
            ObjInvalidateWithHandles(ObjCurrentSlot(i));
            LayoutMarkChanged(l);
            ViewSetUndo(nullptr, kUndoNoData);
        }
    } else if (press.templ.proc && press.templ.typeData) {
        ObjSend(&press.templ, OM_DESTROY, 0, 0);
    }
    ObjInitSlot(&press.templ);
    press.tool = kObjSelectTool;
}

// A press on the surface (the editor takes its own) or another tool ends
// the edit of the object in edit.
void EndObjectEdit() {
    const ViewInstance* v = ObjCurrentView();
    if (v && v->fieldInEdit)
        if (const auto end = InstalledPaneServices().endObjectEdit) end();
}

// The text tool pressed on a text object opens it for editing in place
// instead of drawing; the selection tool is current again.
bool OpenTextUnderPoint(HWND pane, int32_t x, int32_t y) {
    const auto begin = InstalledPaneServices().beginObjectEdit;
    const POINT at = DeviceToWindow(pane, x, y);
    const uint16_t i = ViewObjectAt(at.x, at.y);
    if (!begin || !i || ObjSend(ObjCurrentSlot(i), OM_GETTYPE) != kObjText) return false;
    Press().tool = kObjSelectTool;
    if (!begin(i)) return false;
    // The press goes on to the editor, which puts the caret where it was;
    // the release with it, so that the editor does not keep the mouse and
    // the next press outside reaches the surface and ends the edit.
    const ViewInstance* v = ObjCurrentView();
    if (HWND editor = v ? v->editWindow : nullptr; editor && IsWindow(editor)) {
        POINT at{x, y};
        MapWindowPoints(pane, editor, &at, 1);
        SendMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
        SendMessageA(editor, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
        if (GetCapture() == editor) ReleaseCapture();
    }
    return true;
}

// The editing commands of the Edit menu while an object is edited in
// place: the clipboard commands and Clear go to the object as editing
// commands, Select All as its own command.
bool EditorCommand(UINT id) {
    static constexpr struct {
        UINT command;
        WPARAM editing;
    } kEditing[] = {{4202, 0x300}, {4203, 0x301}, {4204, 0x302}, {4211, 0x303}};
    const ViewInstance* v = ObjCurrentView();
    if (!v || !v->fieldInEdit || !v->editWindow) return false;
    ObjSlot* s = ObjCurrentSlot(v->fieldInEdit);
    if (!s) return false;
    if (id == 4205) {
        ObjSend(s, 24, id);
        return true;
    }
    for (const auto& e : kEditing)
        if (e.command == id) {
            ObjSend(s, OM_EDITCMD, e.editing);
            return true;
        }
    return false;
}

// The tool commands: the tool buttons (3410 the selection tool) and the
// Tools menu's entries, which stand for buttons.
bool ToolCommand(UINT id) {
    static constexpr UINT kMenuTools[] = {3415, 3411, 3413, 3412, 3414, 3416, 3425, 3417, 3419, 3418};
    if (id >= 4240 && id <= 4249) id = kMenuTools[id - 4240];
    if (!((id >= 3410 && id <= 3419) || id == 3425)) return false;
    EndObjectEdit();
    const ViewInstance* v = ObjCurrentView();
    DesignSetTool(DesignToolObjType(static_cast<int>(id), v && (v->mode & kViewModeGrid)));
    return true;
}

}  // namespace

uint16_t DesignCurrentTool() { return Press().tool; }
void DesignSetTool(uint16_t type) { Press().tool = type ? type : kObjSelectTool; }

void DesignMouseDown(HWND pane, int32_t x, int32_t y, uint32_t keys) {
    LayoutRecord* l = Layout();
    if (!l || Press().busy || DesignDrag().state != kDragNone) return;
    // The surface takes the keys from here on: the arrows nudge and Delete
    // removes what the press selected.
    if (pane && GetFocus() != pane) SetFocus(pane);
    EndObjectEdit();
    if (Press().tool == kObjText && OpenTextUnderPoint(pane, x, y)) return;
    DesignDragRecord& d = DesignDrag();
    d = DesignDragRecord{};
    SetTrack(x, y, keys);
    const POINT layoutPoint = DesignDeviceToLayout(x, y);
    Press().lastPress = layoutPoint;
    Press().havePress = true;
    SetTimer(pane, kDragTimer, kDragTimerMs, nullptr);
    if ((keys & MK_CONTROL) && !(l->kind & (kKindGrid | kKindCrosstabBit)))
        BeginPartPress(pane, l, layoutPoint);
    else if (Press().tool == kObjSelectTool || (l->kind & (kKindGrid | kKindCrosstabBit)))
        BeginSelectionPress(pane, l, layoutPoint, DeviceToWindow(pane, x, y), keys);
    else
        BeginToolPress(pane, l, layoutPoint);
}

void DesignMouseMove(HWND, int32_t x, int32_t y, uint32_t keys) {
    DesignDragRecord& d = DesignDrag();
    if (d.state == kDragNone) {
        LRect bounds{};
        if (DesignSelectionBounds(&bounds)) ShowBounds(bounds);
        const POINT p = DesignDeviceToLayout(x, y);
        RulerDrawMarks(p.x, p.y, p.x, p.y);
        return;
    }
    SetTrack(x, y, keys);
    DragTrack* track = &Press().track;
    switch (d.state) {
        case kDragMoveObject:
            ObjSend(d.object, OM_MOUSE, kTrackMove, reinterpret_cast<LPARAM>(track));
            break;
        case kDragResizeObject:
            ObjSend(d.object, OM_DRAGHANDLE, kTrackMove, reinterpret_cast<LPARAM>(track));
            break;
        case kDragRubberBand:
            ObjTrackDrag(&DrawDashedBand, nullptr, nullptr, track, kTrackMove);
            break;
        case kDragPartEdge:
            PartEdgeMove(Layout(), DesignDeviceToLayout(x, y));
            break;
        case kDragMoveGroup:
        case kDragMovePart:
            if (d.tracking == 2) DrawGroupOutline(d.hit);
            d.hit = DesignDragMovedRect(DesignDeviceToLayout(x, y), keys);
            DrawGroupOutline(d.hit);
            d.tracking = 2;
            break;
        default:
            ObjSend(&Press().templ, OM_DRAG, kTrackMove, reinterpret_cast<LPARAM>(track));
            break;
    }
    // The rectangle being dragged, as the status bar shows it and the
    // rulers mark it.
    const LRect hit = DesignDrag().hit;
    ShowBounds(hit);
    RulerDrawMarks(hit.left, hit.top, hit.right, hit.bottom);
}

void DesignMouseUp(HWND pane, int32_t x, int32_t y, uint32_t keys) {
    KillTimer(pane, kDragTimer);
    DesignDragRecord& d = DesignDrag();
    LayoutRecord* l = Layout();
    if (d.state == kDragNone || !l) {
        Press().tool = kObjSelectTool;
        return;
    }
    Press().busy = true;
    SetTrack(x, y, keys);
    DragTrack* track = &Press().track;
    switch (d.state) {
        case kDragMoveObject: {
            const LRect before = d.original;
            if (const auto* moved = reinterpret_cast<const LRect*>(
                    ObjSend(d.object, OM_MOUSE, kTrackEnd, reinterpret_cast<LPARAM>(track)))) {
                // A column moves as a whole, the others making room; its
                // members are read where the layout keeps them, not where
                // the pressed copy shows them.
                if (Columnar() && ColumnMember(d.object)) {
                    const POINT offset = ObjDrawing().offset;
                    const LRect r{moved->left - offset.x, moved->top - offset.y, moved->right - offset.x,
                                  moved->bottom - offset.y};
                    RestoreOffset();
                    // A column move shifts its neighbours too: no undo for it.
                    ViewClearUndo();
                    ColumnUpdate(l, kColumnMoved, SlotIndex(l, d.object), r);
                } else if (moved->left != before.left || moved->top != before.top) {
                    ViewRecordSelection(l);
                    MoveObjectBy(l, d.object, moved->left - before.left, moved->top - before.top);
                }
            }
            break;
        }
        case kDragResizeObject: {
            if (const auto* sized = reinterpret_cast<const LRect*>(
                    ObjSend(d.object, OM_DRAGHANDLE, kTrackEnd, reinterpret_cast<LPARAM>(track)))) {
                ObjInvalidateWithHandles(d.object);
                const POINT offset = ObjDrawing().offset;
                LRect r{sized->left - offset.x, sized->top - offset.y, sized->right - offset.x, sized->bottom - offset.y};
                if (Columnar() && ColumnMember(d.object)) {
                    RestoreOffset();
                    ViewClearUndo();
                    ColumnUpdate(l, kColumnResized, SlotIndex(l, d.object), r);
                } else {
                    ViewRecordSelection(l);
                    ObjSend(d.object, OM_SETRECT, 0x108, reinterpret_cast<LPARAM>(&r));
                }
                ObjInvalidateWithHandles(d.object);
                LayoutMarkChanged(l);
            }
            break;
        }
        case kDragRubberBand: {
            const LRect r = ObjTrackDrag(&DrawDashedBand, nullptr, nullptr, track, kTrackEnd);
            if (r.left != r.right && r.top != r.bottom) ViewSelectInRect(r);
            if (!SelCount(l)) ActivatePartAt(pane, l, DesignDeviceToLayout(x, y));
            break;
        }
        case kDragPartEdge:
            PartEdgeEnd(l, DesignDeviceToLayout(x, y));
            break;
        case kDragMoveGroup: {
            if (d.tracking == 2) DrawGroupOutline(d.hit);
            const LRect moved = DesignDragMovedRect(DesignDeviceToLayout(x, y), keys);
            const int32_t dx = moved.left - d.original.left, dy = moved.top - d.original.top;
            if (dx || dy) ViewRecordSelection(l);
            if (dx || dy)
                for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
                    if (l->current.objects[i].selected) MoveObjectBy(l, &l->current.objects[i], dx, dy);
            break;
        }
        case kDragMovePart: {
            if (d.tracking == 2) DrawGroupOutline(d.hit);
            const LRect moved = DesignDragMovedRect(DesignDeviceToLayout(x, y), keys);
            if (const PartRef ref = Press().part; PartCodeIsBand(ref.code)) {
                // A band dropped more than half its height away from where
                // it stood moves one place that way.
                const int32_t half = (d.original.bottom - d.original.top) / 2;
                const int direction = moved.top < d.original.top - half ? -1 : moved.top > d.original.top + half ? 1 : 0;
                if (direction && MoveBandOnePlace(l, ref, direction)) InvalidateRect(pane, nullptr, TRUE);
            } else if (moved.left != d.original.left || moved.top != d.original.top) {
                LayoutSetPartRefRect(l, Press().part, &moved);
                InvalidateRect(pane, nullptr, TRUE);
            }
            break;
        }
        default:
            EndToolDrag(l);
            break;
    }
    RestoreOffset();
    d = DesignDragRecord{};
    if (GetCapture() == pane) ReleaseCapture();
    Press().busy = false;
}

void DesignCancelMode(HWND pane) {
    if (DesignDrag().state == kDragNone || Press().busy) return;
    const DragTrack& t = Press().track;
    DesignMouseUp(pane, t.x, t.y, 0);
}

void DesignRightButton(HWND pane, int32_t x, int32_t y, uint32_t keys) {
    const ViewInstance* v = ObjCurrentView();
    if (v && (v->mode & kViewModeTabOrder)) return;
    // The selection tool first, so that the press replayed as a left press
    // selects what lies under the pointer and never draws.
    DesignSetTool(kObjSelectTool);
    const LPARAM at = MAKELPARAM(static_cast<int16_t>(x), static_cast<int16_t>(y));
    SendMessageA(pane, WM_LBUTTONDOWN, keys | MK_RBUTTON, at);
    SendMessageA(pane, WM_LBUTTONUP, keys | MK_RBUTTON, at);
    if (const PaneServices& s = InstalledPaneServices(); s.showContextMenu) {
        POINT screen{x, y};
        ClientToScreen(pane, &screen);
        s.showContextMenu(pane, screen);
    }
}

void DesignDoubleClick(HWND pane, int32_t x, int32_t y) {
    const ViewInstance* v = ObjCurrentView();
    LayoutRecord* l = Layout();
    if (!l || !v || (v->mode & kViewModeTabOrder) || v->fieldInEdit) return;
    const POINT window = DeviceToWindow(pane, x, y);
    if (const uint16_t i = ViewObjectAt(window.x, window.y)) {
        ObjDeselectAll(l);
        ObjSelect(l, i, 0);
        // The object opens itself (its properties, or its text for editing).
        ObjSend(ObjCurrentSlot(i), OM_ACTIVATE, 8, MAKELPARAM(static_cast<int16_t>(window.x), static_cast<int16_t>(window.y)));
        ObjInvalidateWithHandles(ObjCurrentSlot(i));
        LayoutMarkChanged(l);
        return;
    }
    if (HWND frame = app::App().mainWindow) PostMessageA(frame, WM_COMMAND, kCmdPropboxNotify, 0);
    DesignRightDoubleClick(pane, x, y);
}

void DesignRightDoubleClick(HWND pane, int32_t x, int32_t y) {
    const ViewInstance* v = ObjCurrentView();
    LayoutRecord* l = Layout();
    if (!l || (v && (v->mode & kViewModeTabOrder))) return;
    const POINT at = DesignDeviceToLayout(x, y);
    PartRef ref;
    const int entry = LayoutPartFromPoint(l, v, at.x, at.y, &ref);
    if (!entry || ref.code == kPartPage) return;
    const bool root = ref.code == kPartPanel && ref.part == l->root;
    if (root && (l->kind & kKindFormLike)) {
        ObjDeselectAll(l);
        InvalidateRect(pane, nullptr, TRUE);
        if (HWND frame = app::App().mainWindow) SendMessageA(frame, WM_COMMAND, kCmdPartProperties, 0);
        return;
    }
    LayoutSetActivePart(l, entry - 1, true);
    InvalidateRect(pane, nullptr, TRUE);
    if (PartCodeIsBand(ref.code)) {
        SendMessageA(pane, WM_COMMAND, kCmdBandDoubleClick, 0);
    } else if ((ref.code == kPartPanel && !root) || ref.code == kPartRepeatBlock) {
        SendMessageA(pane, WM_COMMAND, kCmdChildPanelProperties, 0);
    } else if (HWND frame = app::App().mainWindow) {
        SendMessageA(frame, WM_COMMAND, kCmdPartProperties, 0);
    }
}

namespace {

// Objects of a part (and of the parts inside a panel), selected alone.
void SelectObjectsOf(LayoutRecord* l, const PartRef& ref) {
    ObjDeselectAll(l);
    if (!l->current.objects) return;
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next) {
        ObjSlot& s = l->current.objects[i];
        if (!s.proc) continue;
        bool inside = false;
        if (PartCodeIsBand(ref.code) || (ref.code >= kPartAreaHeader && ref.code <= kPartAreaFooter2)) {
            inside = s.part.code == ref.code && (PartCodeIsBand(ref.code) ? s.part.part == ref.part : true);
        } else {
            for (const PartRecord* p = s.part.part; p && !inside; p = p->parent) inside = p == ref.part;
        }
        if (inside && !s.selected) {
            s.selected = 1;
            ++l->selectedCount;
        }
    }
}

// Takes a panel out of its parent's list of children.
void UnlinkPanel(PartRecord* panel) {
    PartRecord* parent = panel->parent;
    if (!parent) return;
    int at = 0;
    while (at < parent->childCount && parent->children[at] != panel) ++at;
    if (at == parent->childCount) return;
    for (int i = at; i + 1 < parent->childCount; ++i) parent->children[i] = parent->children[i + 1];
    parent->children[--parent->childCount] = nullptr;
    panel->parent = nullptr;
}

// The pointer outside the window during a drag scrolls the surface a line
// towards it, and the drag follows.
void AutoScroll(HWND pane) {
    if (DesignDrag().state == kDragNone) return;
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(pane, &p);
    RECT client{};
    GetClientRect(pane, &client);
    InflateRect(&client, -2, -2);
    bool scrolled = false;
    if (p.y < client.top) SendMessageA(pane, WM_VSCROLL, SB_LINEUP, 0), scrolled = true;
    else if (p.y > client.bottom) SendMessageA(pane, WM_VSCROLL, SB_LINEDOWN, 0), scrolled = true;
    if (p.x < client.left) SendMessageA(pane, WM_HSCROLL, SB_LINEUP, 0), scrolled = true;
    else if (p.x > client.right) SendMessageA(pane, WM_HSCROLL, SB_LINEDOWN, 0), scrolled = true;
    if (scrolled) DesignMouseMove(pane, p.x, p.y, Press().track.keys);
}

}  // namespace

int DesignToolCursor(uint16_t tool) {
    switch (tool) {
        case kObjText: return VDES_CUR_TEXT;
        case kObjRect:
        case kObjOleControl: return VDES_CUR_RECTANGLE;
        case kObjEllipse: return VDES_CUR_ELLIPSE;
        case kObjRoundRect: return VDES_CUR_ROUND_RECT;
        case kObjLine: return VDES_CUR_LINE;
        case kObjChart: return VDES_CUR_CHART;
        case kObjField: return VDES_CUR_FIELD;
        case kObjCheckBox: return VDES_CUR_CHECK_BOX;
        case kObjPictPlus: return VDES_CUR_PICTURE;
        case kObjButton: return VDES_CUR_BUTTON;
        case kObjRadio: return VDES_CUR_RADIO;
        default: return 0;
    }
}

int DesignSetCursor(HWND pane) {
    LayoutRecord* l = Layout();
    const char* system = IDC_ARROW;
    int own = 0;
    if (Press().busy) {
        system = IDC_WAIT;
    } else if (Press().tool != kObjSelectTool && l && !(l->kind & (kKindGrid | kKindCrosstabBit))) {
        own = DesignToolCursor(Press().tool);
    } else if (l && DesignPainterStyle(pane, ObjCurrentView())) {
        own = VDES_CUR_FORMAT_PAINTER;
    } else if (l) {
        const POINT at = DesignDeviceToLayout(Press().lastMouse.x, Press().lastMouse.y);
        const POINT window = DeviceToWindow(pane, Press().lastMouse.x, Press().lastMouse.y);
        int handle = 0;
        if (const int edge = PartEdgeAtPoint(l, at)) {
            system = edge == kEdgeTop || edge == kEdgeBottom ? IDC_SIZENS : IDC_SIZEWE;
        } else if (ViewHandleAt(window, &handle)) {
            system = handle == 1 || handle == 4 ? IDC_SIZENWSE : handle == 5 ? IDC_SIZEWE : IDC_SIZENESW;
        } else if (const uint16_t i = ViewObjectAt(window.x, window.y)) {
            if (ObjCurrentSlot(i)->selected) own = VDES_CUR_MOVE;
        } else if (PartRef ref; MovablePartAt(l, at, &ref)) {
            own = VDES_CUR_MOVE;
        }
    }
    HCURSOR cursor = own ? LoadCursorA(app::App().resources, MAKEINTRESOURCE(own)) : nullptr;
    SetCursor(cursor ? cursor : LoadCursorA(nullptr, system));
    return 1;
}

bool DesignSelectionBounds(LRect* out) {
    LayoutRecord* l = Layout();
    if (!l || !out) return false;
    if (l->current.objects && SelectionBounds(l, out)) return true;
    if (!l->activePart) return false;
    *out = LayoutGetPartRefRect(l, LayoutGetActivePart(l));
    return true;
}

bool ViewIsMainPane(HWND window) {
    const ViewInstance* v = ObjCurrentView();
    if (!v || (v->mode & kViewModeTabOrder)) return false;
    if (!window) window = app::CurrentView().window;
    return window && GetPropA(window, kPaneOwnerProp) != nullptr;
}

void DesignShiftDragByRow(POINT oldOrigin, POINT newOrigin) {
    const int32_t dx = newOrigin.x - oldOrigin.x, dy = newOrigin.y - oldOrigin.y;
    if (!dx && !dy) return;
    const auto shiftRect = [dx, dy](LRect& r) { r.left -= dx, r.right -= dx, r.top -= dy, r.bottom -= dy; };
    const auto shiftPoint = [dx, dy](POINT& p) { p.x -= dx, p.y -= dy; };
    DesignDragRecord& d = DesignDrag();
    shiftRect(d.hit);
    shiftRect(d.original);
    if (d.haveBounds) shiftRect(d.bounds);
    shiftPoint(d.anchor);
    shiftPoint(d.start);
    shiftPoint(d.last);
    shiftRect(Press().track.rect);
    if (Press().havePress) shiftPoint(Press().lastPress);
}

void DesignSetLastPressPoint(POINT at) {
    Press().lastPress = at;
    Press().havePress = true;
}

int DesignLastPressPoint(POINT* out) {
    if (!Press().havePress) return 0;
    if (out) *out = Press().lastPress;
    return 1;
}

void DesignKey(HWND pane, UINT key, bool down) {
    LayoutRecord* l = Layout();
    if (!l) return;
    const bool arrow = key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN;
    if (!down) {
        if (arrow && app::App().mainWindow)
            PostMessageA(app::App().mainWindow, WM_COMMAND, MAKEWPARAM(kCmdPropboxNotify, kNotifyNudged), 0);
        return;
    }
    if (key == VK_DELETE) {
        DesignDeleteSelection(pane);
        return;
    }
    if (!arrow || !l->current.objects) return;
    LRect bounds{};
    if (!SelectionBounds(l, &bounds)) return;
    // One screen pixel in layout units.
    const POINT origin = DesignDeviceToLayout(0, 0), one = DesignDeviceToLayout(1, 1);
    const int32_t dx = key == VK_LEFT ? -(one.x - origin.x) : key == VK_RIGHT ? one.x - origin.x : 0;
    const int32_t dy = key == VK_UP ? -(one.y - origin.y) : key == VK_DOWN ? one.y - origin.y : 0;
    // Both corners of the moved selection must stay on parts other than
    // the page.
    const ViewInstance* v = ObjCurrentView();
    for (const POINT corner : {POINT{bounds.left + dx, bounds.top + dy}, POINT{bounds.right + dx, bounds.bottom + dy}}) {
        PartRef ref;
        if (!LayoutPartFromPoint(l, v, corner.x, corner.y, &ref) || ref.code == kPartPage) return;
    }
    ViewRecordSelection(l);
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
        if (l->current.objects[i].selected) MoveObjectBy(l, &l->current.objects[i], dx, dy);
    LayoutMarkChanged(l);
}

int DesignDeletePart(LayoutRecord* l, const PartRef& ref) {
    if (!l || l != Layout()) return 0;
    const ViewInstance* v = ObjCurrentView();
    HWND window = app::CurrentView().window;
    if (PartCodeIsBand(ref.code) && ref.part) {
        SelectObjectsOf(l, ref);
        SelDeleteAll(l, false);
        PartRef band = ref;
        if (!PartRemoveBand(&band)) return 0;
        // Summaries placed in the band lose their placement with it.
        if (v && !ref.part->parent) docsupport::SumPlacementRemap(v->document, v->layout, ref.code, 0);
    } else if ((ref.code == kPartPanel || ref.code == kPartRepeatBlock) && ref.part && ref.part->parent) {
        SelectObjectsOf(l, PartRef{kPartPanel, ref.part});
        SelDeleteAll(l, false);
        UnlinkPanel(ref.part);
        PartFree(ref.part);
    } else if (ref.code >= kPartAreaHeader && ref.code <= kPartAreaFooter2) {
        ObjDeselectAll(l);
        if (l->kind & kKindReportLike) {
            SelectObjectsOf(l, ref);
            SelDeleteAll(l, false);
        }
        LRect r = l->areas[ref.code - 1];
        // Headers keep their top, footers their bottom.
        if (ref.code == kPartAreaHeader || ref.code == kPartAreaHeader2) r.bottom = r.top;
        else r.top = r.bottom;
        l->activePart = 0;
        LayoutSetPartRefRect(l, ref, &r);
        return 1;
    } else {
        return 0;
    }
    l->activePart = 0;
    LayoutRecalcParts(l, v ? v->mode : 0);
    LayoutMarkChanged(l);
    // The summary groups of a view showing records were counted over the
    // bands as they were.
    app::Neighbour().records->SumLayoutChanged(app::CurrentView().layoutHandle);
    if (window) InvalidateRect(window, nullptr, TRUE);
    return 1;
}

void DesignDeleteSelection(HWND pane) {
    LayoutRecord* l = Layout();
    if (!l || (pane && GetCapture() == pane)) return;
    // Selected objects go first: a part is deleted only when none is.
    if (!SelCount(l)) {
        if (l->activePart) DesignDeletePart(l, LayoutGetActivePart(l));
        return;
    }
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
        if (l->current.objects[i].selected) ObjInvalidateWithHandles(&l->current.objects[i]);
    ViewSetUndo(SelDeleteAllKeepScript(l), 0);
    LayoutMarkChanged(l);
    if (app::App().mainWindow) PostMessageA(app::App().mainWindow, WM_COMMAND, MAKEWPARAM(kCmdPropboxNotify, 1), 0);
}

namespace {

StyleCommandHandler& StyleCommands() {
    static StyleCommandHandler handler = nullptr;
    return handler;
}

// Bring to Front, Send to Back, Bring Forward and Send Backward.
void DrawingOrderCommand(UINT id) {
    static constexpr int (*kMoves[])(LayoutRecord*) = {&ViewBringToFront, &ViewSendToBack, &ViewBringForward,
                                                        &ViewSendBackward};
    if (kMoves[id - kCmdBringToFront](Layout())) app::AppQueueBarRefresh();
}

// The surface's own commands: the format painter, the style dialogs, and
// Clear, which deletes the selection as the Delete key does.
bool SurfaceCommand(HWND pane, UINT id) {
    switch (id) {
        case kCmdStyleList: case kCmdDefineStyle: case kCmdRedefineStyle:
            return !Press().busy && StyleCommands() && StyleCommands()(pane, id);
        case kCmdFormatPainter: DesignPainterPick(pane); return true;
        case kCmdFormatPainterEnd: DesignPainterEnd(pane); return true;
        case kCmdClear:
            if (!Press().busy) DesignDeleteSelection(pane);
            return true;
        case kCmdUndo:
            if (!Press().busy) ViewUndo();
            return true;
        case kCmdCut: case kCmdCopy:
            if (!Press().busy && ViewCopy(id == kCmdCut ? kClipCut : kClipCopy)) app::AppQueueBarRefresh();
            return true;
        case kCmdPaste:
            if (!Press().busy && ViewPaste(0)) app::AppQueueBarRefresh();
            return true;
        case kCmdSelectAll:
            if (!Press().busy && ViewSelectAll(Layout(), Press().tool)) app::AppQueueBarRefresh();
            return true;
        case kCmdBringToFront: case kCmdSendToBack: case kCmdBringForward: case kCmdSendBackward:
            if (!Press().busy) DrawingOrderCommand(id);
            return true;
        case kCmdShowHeader: case kCmdShowFooter:
            if (!Press().busy && LayoutShowHeaderFooter(Layout(), id)) app::AppQueueBarRefresh();
            return true;
        case kCmdGrid: case kCmdGridToo:
            if (ViewInstance* v = ObjCurrentView(); v && !Press().busy) {
                v->options ^= kViewOptDesignGrid;
                InvalidateRect(pane, nullptr, TRUE);
                app::AppQueueBarRefresh();
            }
            return true;
        case kCmdTitlePage: case kCmdTitlePageOff:
            if (!Press().busy && LayoutToggleTitlePage(Layout(), id)) app::AppQueueBarRefresh();
            return true;
        case kCmdAlignFirst: case kCmdAlignFirst + 1: case kCmdAlignFirst + 2: case kCmdAlignFirst + 3:
        case kCmdAlignFirst + 4: case kCmdAlignLast:
            if (!Press().busy && ViewAlignCommand(Layout(), id)) app::AppQueueBarRefresh();
            return true;
        case kCmdSummaryFirst: case kCmdSummaryFirst + 1: case kCmdSummaryFirst + 2: case kCmdSummaryFirst + 3:
        case kCmdSummaryFirst + 4: case kCmdSummaryFirst + 5: case kCmdSummaryFirst + 6: case kCmdSummaryLast:
            if (!Press().busy && DesignAddSummaryFields(Layout(), id)) app::AppQueueBarRefresh();
            return true;
        case kCmdLeadingSummaryBand: case kCmdTrailingSummaryBand:
            if (!Press().busy && LayoutAddSummaryBand(Layout(), id)) {
                // No undo record covers the parts.
                ViewClearUndo();
                app::AppQueueBarRefresh();
            }
            return true;
        case kCmdAddBand:
            if (!Press().busy && LayoutAddBandWithDialog(Layout(), false)) {
                ViewClearUndo();
                app::AppQueueBarRefresh();
            }
            return true;
        case kCmdGroup:
            if (!Press().busy && ViewGroupSelection(Layout())) app::AppQueueBarRefresh();
            return true;
        case kCmdUngroup:
            if (!Press().busy && ViewUngroupSelection(Layout())) app::AppQueueBarRefresh();
            return true;
        case kCmdChildPanelProperties:
            // Only a child panel's properties are the property panel's.
            if (LayoutRecord* l = Layout(); l && !Press().busy) {
                const PartRef active = LayoutGetActivePart(l);
                HWND frame = app::App().mainWindow;
                if (frame && active.code == kPartPanel && active.part && active.part != l->root)
                    PostMessageA(frame, WM_COMMAND, kCmdPropboxNotify, 0);
            }
            return true;
        case kCmdAddPage: case kCmdInsertPage: case kCmdDeletePage:
            if (!Press().busy) FormPageCommand(pane, id);
            return true;
        case kCmdInsertPicture:
            if (LayoutRecord* l = Layout(); l && !Press().busy) {
                l->activePart = 0;
                DesignInsertPicture(pane, kInsertPictureFile);
            }
            return true;
        default: return false;
    }
}

}  // namespace

void InstallStyleCommandHandler(StyleCommandHandler handler) { StyleCommands() = handler; }

namespace {

bool HandleMessage(HWND pane, UINT message, WPARAM wparam, LPARAM lparam) {
    const auto x = static_cast<int16_t>(LOWORD(lparam)), y = static_cast<int16_t>(HIWORD(lparam));
    const ViewInstance* v = ObjCurrentView();
    if (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK) Press().lastMouse = POINT{x, y};
    switch (message) {
        case WM_DESTROY:
            DesignPainterEnd(pane);
            return false;
        case WM_SETFOCUS:
            // The object in edit takes the focus on to its editor.
            if (!v || !v->fieldInEdit) return false;
            ObjSend(ObjCurrentSlot(v->fieldInEdit), OM_FOCUSOUT);
            return true;
        case WM_SETCURSOR:
            if (LOWORD(lparam) != HTCLIENT) return false;
            DesignSetCursor(pane);
            return true;
        case WM_LBUTTONDOWN:
        case WM_MBUTTONDOWN:
            // The tab-order display takes presses of its own; a window
            // that is not the view's pane takes none here.
            if (!ViewIsMainPane(pane)) return false;
            DesignMouseDown(pane, x, y, static_cast<uint32_t>(wparam));
            return true;
        case WM_MOUSEMOVE:
            DesignMouseMove(pane, x, y, static_cast<uint32_t>(wparam));
            return true;
        case WM_LBUTTONUP:
            DesignMouseUp(pane, x, y, static_cast<uint32_t>(wparam));
            return true;
        case WM_CANCELMODE:
            DesignCancelMode(pane);
            return true;
        case WM_KEYDOWN:
        case WM_KEYUP:
            if (Press().busy) return true;
            DesignKey(pane, static_cast<UINT>(wparam), message == WM_KEYDOWN);
            return true;
        case WM_CHAR:
            // Backspace and the period delete the selection too.
            if (wparam != 8 && wparam != '.') return false;
            if (!Press().busy) DesignDeleteSelection(pane);
            return true;
        case WM_COMMAND:
            if (lparam && InstalledPaneServices().controlNotify &&
                InstalledPaneServices().controlNotify(pane, reinterpret_cast<HWND>(lparam), HIWORD(wparam)))
                return true;
            // An object in edit takes the Edit commands first; otherwise they act on the surface.
            return ToolCommand(LOWORD(wparam)) || ColumnCommand(LOWORD(wparam)) || EditorCommand(LOWORD(wparam)) ||
                   SurfaceCommand(pane, LOWORD(wparam));
        case WM_TIMER:
            if (wparam != kDragTimer) return false;
            AutoScroll(pane);
            return true;
        case WM_RBUTTONDOWN:
            DesignRightButton(pane, x, y, static_cast<uint32_t>(wparam));
            return true;
        case WM_RBUTTONDBLCLK:
            DesignRightDoubleClick(pane, x, y);
            return true;
        case WM_LBUTTONDBLCLK:
            DesignDoubleClick(pane, x, y);
            return true;
        default:
            return false;
    }
}

}  // namespace

namespace {

// For tests that drive the program: after a release, a key the surface
// acts on, an Undo, a clipboard or an align command, the layout's
// objects, the selection's rectangle (layout units and pane pixels), its
// common font height, the body's rectangle, the grid step and the options.
void TraceDesignState(UINT message, WPARAM wparam) {
    const bool keyActedOn = message == WM_KEYDOWN && ((wparam >= VK_LEFT && wparam <= VK_DOWN) || wparam == VK_DELETE);
    const UINT command = message == WM_COMMAND ? LOWORD(wparam) : 0;
    const bool undone = command == kCmdUndo || (command >= kCmdCut && command <= kCmdPaste) ||
                        (command >= kCmdAlignFirst && command <= kCmdAlignLast);
    if (!app::TraceEnabled() || !(message == WM_LBUTTONUP || keyActedOn || undone || message == WM_CHAR)) return;
    LayoutRecord* l = Layout();
    const ViewInstance* v = ObjCurrentView();
    if (!l || !v) return;
    int objects = 0;
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next) ++objects;
    LRect bounds{};
    if (!(l->current.objects && SelectionBounds(l, &bounds))) bounds = LRect{};
    const RECT shown = DesignLayoutToDevice(bounds);
    ObjFontPart font;
    font.height = 0;
    ObjGetSelectionFont(l, &font);
    const LRect body = LayoutGetPartRefRect(l, PartRef{kPartPanel, l->root});
    const RECT bodyShown = DesignLayoutToDevice(body);
    app::Trace("design state objects %d selected %d at %ld %ld %ld %ld shown %ld %ld %ld %ld font %ld body %ld %ld %ld "
               "%ld shown %ld %ld %ld %ld grid %u page %ld %ld options %u",
               objects, SelCount(l), static_cast<long>(bounds.left), static_cast<long>(bounds.top),
               static_cast<long>(bounds.right), static_cast<long>(bounds.bottom), static_cast<long>(shown.left),
               static_cast<long>(shown.top), static_cast<long>(shown.right), static_cast<long>(shown.bottom),
               static_cast<long>(font.height), static_cast<long>(body.left), static_cast<long>(body.top),
               static_cast<long>(body.right), static_cast<long>(body.bottom), static_cast<long>(bodyShown.left),
               static_cast<long>(bodyShown.top), static_cast<long>(bodyShown.right),
               static_cast<long>(bodyShown.bottom), static_cast<unsigned>(v->gridStep[0]),
               static_cast<long>(l->page.left), static_cast<long>(l->page.top), static_cast<unsigned>(v->options));
}

}  // namespace

bool DesignWndHandleMessage(HWND pane, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    *result = 0;
    if (message == kMsgOleDrag) {
        *result = DesignOleDrop(pane, reinterpret_cast<const OleDragRequest*>(lparam));
        return true;
    }
    if (message == kMsgFieldDrag) {
        int accept = 0;
        DesignFieldDrop(pane, static_cast<int>(wparam), reinterpret_cast<const FieldDragRecord*>(lparam), &accept);
        *result = accept;
        return true;
    }
    // The pointer meets the pages of a wide layout where they are shown.
    const bool across = ViewSetPagesAcrossDisplay(LayoutPagesAcross(Layout()) > 0);
    const bool taken = HandleMessage(pane, message, wparam, lparam);
    if (taken) TraceDesignState(message, wparam);
    ViewSetPagesAcrossDisplay(across);
    return taken;
}

void DesignPaintDecorations() {
    // The paint went over any drop feedback: it is no longer on the screen.
    DesignClearDropFeedback();
    const ViewInstance* v = ObjCurrentView();
    const LayoutRecord* l = Layout();
    if (v && l && PartLabelsShown(l))
        DesignDrawPartLabels(ViewClientLogical(), nullptr, nullptr);
    ViewDrawHandles(0);
    DesignRedrawActiveFrame();
    RulersFollowView();
}

void InstallDesignSurface() {
    PaneServices s = InstalledPaneServices();
    s.designMessage = &DesignWndHandleMessage;
    s.designPainted = &DesignPaintDecorations;
    s.designPaint = &DesignPaint;
    s.designGrid = &DesignDrawGrid;
    s.scrolled = &RulersScroll;
    InstallPaneServices(s);
    InstallViewRulersHook(&ViewShowRulers);
    InstallViewToolBarSyncHook(&ViewSyncToolbar);
    InstallFormPages();
}

}  // namespace views
