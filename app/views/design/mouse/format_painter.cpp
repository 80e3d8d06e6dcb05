#include "design/mouse/format_painter.h"

#include <algorithm>
#include <vector>

#include "app_services.h"
#include "app_state.h"
#include "design/mouse/design_mouse.h"
#include "design/parts.h"
#include "design/selection.h"
#include "layout/layouts.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "platform/win_dialogs.h"
#include "platform/win_system.h"
#include "platform/win_user.h"

namespace views {
namespace {

constexpr WPARAM kPainterStyleGiven = static_cast<WPARAM>(0xFFFFFFFFu);

PainterServices& Services() {
    static PainterServices services;
    return services;
}

// The painter of each view window. Kept beside the view rather than in its
// record: a window and its instance together name the view, so a new view
// that reuses a closed one's window never inherits its painter.
struct Painter {
    HWND pane;
    const ViewInstance* view;
    void* style;
};

constexpr int kCmdSelectionTool = 3410;

PainterToolSwitch& ToolSwitch() {
    static PainterToolSwitch switchTool = nullptr;
    return switchTool;
}

std::vector<Painter>& Painters() {
    static std::vector<Painter> painters;
    return painters;
}

Painter* Find(HWND pane, const ViewInstance* view) {
    for (Painter& p : Painters())
        if (p.pane == pane && p.view == view) return &p;
    return nullptr;
}

void Forget(HWND pane) {
    auto& all = Painters();
    for (const Painter& p : all)
        if (p.pane == pane && Services().free) Services().free(p.style);
    all.erase(std::remove_if(all.begin(), all.end(), [pane](const Painter& p) { return p.pane == pane; }), all.end());
}

// A view closed while its painter was on (outside design its window hears
// nothing of the surface) leaves its entry behind: dropped at the next look.
void ForgetClosed() {
    std::vector<HWND> closed;
    for (const Painter& p : Painters())
        if (!IsWindow(p.pane)) closed.push_back(p.pane);
    for (HWND pane : closed) Forget(pane);
}

// The single selected object of the layout's current page, 0 otherwise.
uint16_t SingleSelected(const LayoutRecord* l) {
    if (!l->current.objects || SelCount(l) != 1) return 0;
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
        if (l->current.objects[i].selected && l->current.objects[i].proc) return i;
    return 0;
}

// The open Propbox shows the painted style; a closed one stays closed.
void NotifyPropbox() {
    if (HWND frame = app::App().mainWindow) PostMessageA(frame, WM_COMMAND, MAKEWPARAM(kCmdPropboxNotify, 0xFFFF), 0);
}

}  // namespace

void InstallPainterServices(const PainterServices& services) { Services() = services; }
void InstallPainterToolSwitch(PainterToolSwitch switchTool) { ToolSwitch() = switchTool; }

const void* DesignPainterStyle(HWND pane, const ViewInstance* view) {
    ForgetClosed();
    const Painter* p = view ? Find(pane, view) : nullptr;
    return p ? p->style : nullptr;
}

void DesignPainterEnd(HWND pane) {
    const bool had = std::any_of(Painters().begin(), Painters().end(), [pane](const Painter& p) { return p.pane == pane; });
    Forget(pane);
    if (had) app::AppQueueBarRefresh();
}

int DesignPainterPick(HWND pane) {
    const ViewInstance* v = ObjCurrentView();
    LayoutRecord* l = ObjCurrentLayout();
    if (!v || !l) return 0;
    if (Find(pane, v)) {
        DesignPainterEnd(pane);
        return 0;
    }
    const PainterServices& s = Services();
    void* style = nullptr;
    if (const uint16_t i = SingleSelected(l)) {
        if (s.fromObject) style = s.fromObject(l, ObjCurrentSlot(i));
    } else if (l->activePart && s.fromPart) {
        style = s.fromPart(l, LayoutGetActivePart(l));
    }
    if (!style) return 0;
    Forget(pane);
    Painters().push_back(Painter{pane, v, style});
    // The clicks that follow paint: the selection tool takes over, its
    // button pressed.
    DesignSetTool(kObjSelectTool);
    if (ToolSwitch()) ToolSwitch()(kCmdSelectionTool, true);
    app::AppQueueBarRefresh();
    SendMessageA(pane, WM_SETCURSOR, reinterpret_cast<WPARAM>(pane), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return 1;
}

bool DesignPainterPaintObject(HWND pane, uint16_t object) {
    const void* style = DesignPainterStyle(pane, ObjCurrentView());
    LayoutRecord* l = ObjCurrentLayout();
    if (!style || !l) return false;
    ObjSlot* s = ObjCurrentSlot(object);
    if (!s || ObjSend(s, OM_APPLYSTYLE, kPainterStyleGiven, reinterpret_cast<LPARAM>(style)) == 0) {
        MessageBeep(MB_ICONERROR);
        return true;
    }
    ObjInvalidateWithHandles(s);
    LayoutMarkChanged(l);
    NotifyPropbox();
    return true;
}

bool DesignPainterPaintPart(HWND pane, const PartRef& part) {
    const void* style = DesignPainterStyle(pane, ObjCurrentView());
    LayoutRecord* l = ObjCurrentLayout();
    if (!style || !l) return false;
    if (Services().applyToPart && Services().applyToPart(style, l, part)) {
        LayoutMarkChanged(l);
        InvalidateRect(pane, nullptr, TRUE);
    }
    return true;
}

}  // namespace views
