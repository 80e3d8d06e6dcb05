/*
 * Places a picture or object from outside as a new design object and answers an outside drag step
 * by step. A drop is turned into a press: its point is stored as the last press, and the insert
 * then reads it back to choose part and position. The installed maker fills a template, which is
 * moved into place before the object is created from it. The maker and the pane carrying the drop
 * frame are kept between calls.
 */
#include "design/mouse/design_insert.h"

#include "app_state.h"
#include "design/design_undo.h"
#include "design/drag_tracking.h"
#include "design/mouse/design_mouse.h"
#include "design/parts.h"
#include "design/selection.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace views {
namespace {

DesignInsertMaker& Maker() {
    static DesignInsertMaker maker = nullptr;
    return maker;
}

// A frame four pixels deep along the inside of the pane, drawn by
// inversion: the pane takes the data being dragged over it.
void InvertPaneFrame(HWND pane) {
    HDC dc = pane ? GetDC(pane) : nullptr;
    if (!dc) return;
    RECT client{};
    GetClientRect(pane, &client);
    constexpr int kDepth = 4;
    // The side strips start below the top one and end above the bottom one, because a corner
    // inverted twice would vanish. In a pane 80 pixels high the left strip runs from 4 to 76.
    const RECT sides[] = {{client.left, client.top, client.right, client.top + kDepth},
                          {client.left, client.bottom - kDepth, client.right, client.bottom},
                          {client.left, client.top + kDepth, client.left + kDepth, client.bottom - kDepth},
                          {client.right - kDepth, client.top + kDepth, client.right, client.bottom - kDepth}};
    for (const RECT& r : sides) InvertRect(dc, &r);
    ReleaseDC(pane, dc);
}

struct DropFrame {
    HWND pane = nullptr;
};

DropFrame& Frame() {
    static DropFrame frame;
    return frame;
}

void ShowDropFrame(HWND pane) {
    // A drag reports the same pane many times; inverting again would erase the frame.
    if (Frame().pane == pane) return;
    if (Frame().pane) InvertPaneFrame(Frame().pane);
    Frame().pane = pane;
    InvertPaneFrame(pane);
}

void EndDropFrame() {
    // The pane may have been destroyed since its frame was drawn.
    if (Frame().pane && IsWindow(Frame().pane)) InvertPaneFrame(Frame().pane);
    Frame().pane = nullptr;
}

// The part an insert goes to: the one under the last press, else the body,
// else (a body without room) the root panel's first band.
PartRef InsertPart(LayoutRecord* l, POINT* at, bool* atPress) {
    *atPress = false;
    PartRef ref;
    if (DesignLastPressPoint(at) && LayoutPartFromPoint(l, ObjCurrentView(), at->x, at->y, &ref) &&
        ref.code != kPartPage && ref.code != kPartRepeatBlock) {
        *atPress = true;
        return ref;
    }
    ref = PartRef{kPartPanel, l->root};
    const LRect body = LayoutGetPartRefRect(l, ref);
    // An empty or inverted body rectangle counts as no room; without any band the body is still
    // returned.
    if ((body.right <= body.left || body.bottom <= body.top) && l->root && l->root->bandCount)
        ref = PartRef{l->root->bands[0].code, l->root};
    return ref;
}

// The effect a drop has by the keys held: Control and Shift link, Control
// copies, none moves.
int DropEffect(uint32_t keys) {
    // Shift alone still means move, since Control is tested first.
    if (!(keys & MK_CONTROL)) return kOleEffectMove;
    return (keys & MK_SHIFT) ? kOleEffectLink : kOleEffectCopy;
}

}  // namespace

void InstallDesignInsertMaker(DesignInsertMaker maker) { Maker() = maker; }

uint16_t DesignInsertPicture(HWND pane, int kind, void* data) {
    LayoutRecord* l = ObjCurrentLayout();
    if (!l || !l->root || !Maker()) return 0;
    ObjSlot templ;
    ObjInitSlot(&templ);
    if (!Maker()(kind, data, &templ) || !templ.proc) return 0;
    POINT at{};
    bool atPress = false;
    const PartRef part = InsertPart(l, &at, &atPress);
    const LRect partRect = LayoutGetPartRefRect(l, part);
    // The stored press may lie outside the chosen part, so it is used only when atPress is set.
    const POINT corner = atPress ? at : POINT{partRect.left, partRect.top};
    const int32_t width = templ.rect.right - templ.rect.left, height = templ.rect.bottom - templ.rect.top;
    // Only the template's size survives: 0,0,300,200 placed at 50,40 becomes 50,40,350,240.
    templ.rect = LRect{corner.x, corner.y, corner.x + width, corner.y + height};
    const uint16_t made = ObjCreateFromTemplate(l, &templ, 0, part);
    if (!made) {
        // No object was made from the template, so its type data is released here.
        if (templ.typeData) ObjSend(&templ, OM_DESTROY, 0, 0);
        return 0;
    }
    ObjDeselectAll(l);
    ObjSelect(l, made, 0);
    ViewSetUndo(nullptr, kUndoNoData);
    LayoutMarkChanged(l);
    if (pane) InvalidateRect(pane, nullptr, TRUE);
    return made;
}

int DesignOleDrop(HWND pane, const OleDragRequest* request) {
    const ViewInstance* v = ObjCurrentView();
    const LayoutRecord* l = ObjCurrentLayout();
    if (!request || !v || !l || !(v->mode & kViewModeDesign) || (l->kind & (kKindGrid | kKindCrosstabBit)) ||
        !ViewIsMainPane(pane)) {
        EndDropFrame();
        return 0;
    }
    switch (request->operation) {
        case kOleDragEnter:
            BringWindowToTop(pane);
            // Pending painting is finished first, as a later paint over the inverted frame would
            // leave stray marks at the next inversion.
            UpdateWindow(pane);
            ShowDropFrame(pane);
            break;
        case kOleDragOver:
            ShowDropFrame(pane);
            break;
        case kOleDragLeave:
            EndDropFrame();
            return 0;
        case kOleDragDrop: {
            EndDropFrame();
            app::ViewMakeCurrent(pane);
            POINT p{request->x, request->y};
            ScreenToClient(pane, &p);
            DesignSetLastPressPoint(DesignDeviceToLayout(p.x, p.y));
            // The layout is fetched again because making the pane current may have changed it from
            // the one checked above.
            if (LayoutRecord* current = ObjCurrentLayout()) current->activePart = 0;
            // Both keys must be down for a link; Control alone inserts the same kind as no key.
            const bool link = (request->keys & (MK_CONTROL | MK_SHIFT)) == (MK_CONTROL | MK_SHIFT);
            DesignInsertPicture(pane, link ? kInsertDroppedLink : kInsertDropped, request->data);
            if (HWND frame = app::App().mainWindow) {
                PostMessageA(frame, WM_COMMAND, MAKEWPARAM(kCmdPropboxNotify, 1), 0);
                SetForegroundWindow(frame);
            }
            break;
        }
        default:
            return 0;
    }
    return DropEffect(request->keys);
}

}  // namespace views
