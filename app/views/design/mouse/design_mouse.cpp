#include "design/mouse/design_mouse.h"

#include <algorithm>

#include "app_state.h"
#include "design/drag_tracking.h"
#include "design/parts.h"
#include "design/selection.h"
#include "layout/units.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "pane/view_paint.h"
#include "pane/view_pane.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"
#include "view_context.h"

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

// What a press started: the drag state lives in the drag record; this keeps
// the tracking record the trackers read, the drawing tool's template and the
// part it draws into.
struct PressState {
    DragTrack track;
    ObjSlot templ;
    PartRef part;
    uint16_t tool = kObjSelectTool;
    bool busy = false;
};

PressState& Press() {
    static PressState state;
    return state;
}

LayoutRecord* Layout() { return ObjCurrentLayout(); }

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

void BeginSelectionPress(HWND pane, LayoutRecord* l, POINT layoutPoint, POINT windowPoint, uint32_t keys) {
    DesignDragRecord& d = DesignDrag();
    DragTrack& t = Press().track;
    int handle = 0;
    if (const uint16_t i = HandleUnderPoint(l, windowPoint.x, windowPoint.y, &handle)) {
        d.state = kDragResizeObject;
        d.object = ObjCurrentSlot(i);
        d.handle = handle;
        ObjSend(d.object, OM_DRAGHANDLE, kTrackBegin, reinterpret_cast<LPARAM>(&t));
        SetCapture(pane);
        return;
    }
    if (const uint16_t i = ViewObjectAt(windowPoint.x, windowPoint.y)) {
        if (!ObjSelect(l, i, keys)) return;   // toggled off: nothing to drag
        d.bounds = l->page;
        d.haveBounds = true;
        if (SelCount(l) < 2) {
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
    // The empty surface: a rubber band, unless Shift keeps the selection.
    if (keys & MK_SHIFT) return;
    ObjDeselectAll(l);
    d.state = kDragRubberBand;
    t.rect = l->page;
    ObjTrackDrag(&RectDrawCallback, nullptr, nullptr, &t, kTrackBegin);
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
        }
    } else if (press.templ.proc && press.templ.typeData) {
        ObjSend(&press.templ, OM_DESTROY, 0, 0);
    }
    ObjInitSlot(&press.templ);
    press.tool = kObjSelectTool;
}

}  // namespace

uint16_t DesignCurrentTool() { return Press().tool; }
void DesignSetTool(uint16_t type) { Press().tool = type ? type : kObjSelectTool; }

void DesignMouseDown(HWND pane, int32_t x, int32_t y, uint32_t keys) {
    LayoutRecord* l = Layout();
    if (!l || Press().busy || DesignDrag().state != kDragNone) return;
    DesignDragRecord& d = DesignDrag();
    d = DesignDragRecord{};
    SetTrack(x, y, keys);
    const POINT layoutPoint = DesignDeviceToLayout(x, y);
    if (Press().tool == kObjSelectTool || (l->kind & (kKindGrid | kKindCrosstabBit)))
        BeginSelectionPress(pane, l, layoutPoint, DeviceToWindow(pane, x, y), keys);
    else
        BeginToolPress(pane, l, layoutPoint);
}

void DesignMouseMove(HWND, int32_t x, int32_t y, uint32_t keys) {
    DesignDragRecord& d = DesignDrag();
    if (d.state == kDragNone) return;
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
            ObjTrackDrag(&RectDrawCallback, nullptr, nullptr, track, kTrackMove);
            break;
        case kDragMoveGroup:
            if (d.tracking == 2) DrawGroupOutline(d.hit);
            d.hit = DesignDragMovedRect(DesignDeviceToLayout(x, y));
            DrawGroupOutline(d.hit);
            d.tracking = 2;
            break;
        default:
            ObjSend(&Press().templ, OM_DRAG, kTrackMove, reinterpret_cast<LPARAM>(track));
            break;
    }
}

void DesignMouseUp(HWND pane, int32_t x, int32_t y, uint32_t keys) {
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
                    ObjSend(d.object, OM_MOUSE, kTrackEnd, reinterpret_cast<LPARAM>(track))))
                MoveObjectBy(l, d.object, moved->left - before.left, moved->top - before.top);
            break;
        }
        case kDragResizeObject: {
            if (const auto* sized = reinterpret_cast<const LRect*>(
                    ObjSend(d.object, OM_DRAGHANDLE, kTrackEnd, reinterpret_cast<LPARAM>(track)))) {
                ObjInvalidateWithHandles(d.object);
                const POINT offset = ObjDrawing().offset;
                LRect r{sized->left - offset.x, sized->top - offset.y, sized->right - offset.x, sized->bottom - offset.y};
                ObjSend(d.object, OM_SETRECT, 0x108, reinterpret_cast<LPARAM>(&r));
                ObjInvalidateWithHandles(d.object);
                LayoutMarkChanged(l);
            }
            break;
        }
        case kDragRubberBand: {
            const LRect r = ObjTrackDrag(&RectDrawCallback, nullptr, nullptr, track, kTrackEnd);
            if (r.left != r.right && r.top != r.bottom) SelectInRect(l, r);
            break;
        }
        case kDragMoveGroup: {
            if (d.tracking == 2) DrawGroupOutline(d.hit);
            const LRect moved = DesignDragMovedRect(DesignDeviceToLayout(x, y));
            const int32_t dx = moved.left - d.original.left, dy = moved.top - d.original.top;
            if (dx || dy)
                for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
                    if (l->current.objects[i].selected) MoveObjectBy(l, &l->current.objects[i], dx, dy);
            break;
        }
        default:
            EndToolDrag(l);
            break;
    }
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

bool DesignWndHandleMessage(HWND pane, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    *result = 0;
    const auto x = static_cast<int16_t>(LOWORD(lparam)), y = static_cast<int16_t>(HIWORD(lparam));
    const ViewInstance* v = ObjCurrentView();
    switch (message) {
        case WM_LBUTTONDOWN:
            // The tab-order display takes presses of its own.
            if (v && (v->mode & kViewModeTabOrder)) return false;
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
        case WM_RBUTTONDOWN:
            DesignRightButton(pane, x, y, static_cast<uint32_t>(wparam));
            return true;
        case WM_RBUTTONDBLCLK:
            DesignRightDoubleClick(pane, x, y);
            return true;
        default:
            return false;
    }
}

void DesignPaintDecorations() { DesignShowHandles(Layout()); }

void InstallDesignSurface() {
    PaneServices s = InstalledPaneServices();
    s.designMessage = &DesignWndHandleMessage;
    s.designPainted = &DesignPaintDecorations;
    InstallPaneServices(s);
}

}  // namespace views
