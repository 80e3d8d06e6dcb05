/*
 * Keeps the state of a view window in a movable global block and carries it from creation to
 * close. The block's handle hangs on the window as a property and also stands in one process-wide
 * list, which the lookups, the count and the shared-document test at closing read. Work on records
 * and documents goes through tables of function pointers installed from outside, and the callers
 * here test each pointer before using it. Closing depends on its order: the record is left, the
 * data state released, an unshared document destroyed, and then the instance freed.
 */
#include "layout/view_instance.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "app_state.h"
#include "design/design_undo.h"
#include "document_records.h"
#include "handle_list.h"
#include "layout/layouts.h"
#include "layout/units.h"
#include "message_box.h"
#include "objects/obj_slots.h"
#include "platform/win_gdi.h"
#include "msg_args.h"
#include "neighbours.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "preferences.h"
#include "str_helpers.h"
#include "view_context.h"
#include "VLMRES_ids.h"

namespace views {

namespace {

// Built on first use, so it exists whichever code asks first. It holds handles rather than
// pointers, so a block has to be locked before its fields are read.
std::vector<HGLOBAL>& Instances() {
    static std::vector<HGLOBAL> list;
    return list;
}

ViewWindowServices& WindowServices() {
    static ViewWindowServices services;
    return services;
}

// Set in a document's flags, this skips the save question when its view closes and the start-up
// dialog after the last view.
constexpr uint32_t kDocEmbedded = 0x10;
// The frame's second marker that keeps the start-up dialog away.
constexpr int kAtomFrameMarker23 = 23;
constexpr uint32_t kDocUntitled = 0x1000;

// One start-up option: a nonzero preference sets the bit, or clears it when inverted is true. The
// fallback goes to the preference lookup along with the preference's id.
struct Option {
    int preference;
    DWORD fallback;
    uint16_t bit;
    bool inverted;
};
constexpr Option kOptions[] = {
    {IDS_PREF_VIEW_DESIGN_GRID, 1, kViewOptDesignGrid, false},
    {IDS_PREF_VIEW_OPTION_0100, 0, 0x100, false},
    {IDS_PREF_DOC_FLAGS_BIT1, 1, kViewOptToolBar, false},
    {IDS_PREF_VIEW_RULERS, 0, kViewOptRulers, false},
    {IDS_PREF_VIEW_DATA_LAYOUT, 1, kViewOptBlankLayout, true},
    {IDS_PREF_VIEW_PART_LABELS, 1, kViewOptPartLabels, false},
};

// The document pointer is read out before the unlock, so callers hold no lock on the instance. A
// null handle gives a null document.
DocumentRecord* DocumentOf(HGLOBAL instance) {
    const auto* v = instance ? static_cast<const ViewInstance*>(GlobalLock(instance)) : nullptr;
    DocumentRecord* d = v ? v->document : nullptr;
    if (v) GlobalUnlock(instance);
    return d;
}

// The document as the user knows it: its file name as the window caption
// shows it, or the caption itself for a document that has no path yet.
const char* DocumentTitle(const DocumentRecord* document, HWND window, char (&caption)[sizeof DocumentRecord::name]) {
    // The result can point into the caller's caption buffer, so that buffer must outlive its use.
    const char* name = app::UtilFileNamePart(document->name);
    if (*name) return name;
    GetWindowTextA(window, caption, sizeof caption);
    return caption;
}

}  // namespace

HGLOBAL ViewGetWindowState(HWND window) {
    if (!window) return nullptr;
    // A pane answers with its owner's instance. When the owner window no longer exists the pane's
    // own property is used, but a live owner without an instance gives null.
    HWND owner = static_cast<HWND>(GetPropA(window, kPaneOwnerProp));
    if (owner && IsWindow(owner)) return static_cast<HGLOBAL>(GetPropA(owner, kInstanceProp));
    return static_cast<HGLOBAL>(GetPropA(window, kInstanceProp));
}

HGLOBAL ViewInstanceCreate(HWND window) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ViewInstance));
    if (!h) return nullptr;
    // The zeroed block is only raw memory; placement new runs the constructor, and
    // ViewInstanceFree has to call the destructor by hand to match.
    auto* v = new (GlobalLock(h)) ViewInstance();
    v->pane = window;
    for (const Option& o : kOptions) {
        const bool on = app::GetPreference(o.preference, o.fallback) != 0;
        // The bit is set when the two differ. For the blank layout option, a preference of 1 gives
        // on = true with inverted = true, so the bit stays clear; a preference of 0 sets it.
        if (on != o.inverted) v->options |= o.bit;
    }
    GlobalUnlock(h);
    if (window) SetPropA(window, kInstanceProp, h);
    Instances().push_back(h);
    return h;
}

// Takes the instance out of everything that names it before the block goes: first the list, then
// the current view context, then the window property. A null handle is ignored.
void ViewInstanceFree(HGLOBAL h) {
    if (!h) return;
    auto& list = Instances();
    list.erase(std::remove(list.begin(), list.end(), h), list.end());
    app::CurrentViewContext& c = app::CurrentView();
    if (c.viewHandle == h) app::ViewReleaseCurrent();
    auto* v = static_cast<ViewInstance*>(GlobalLock(h));
    if (v) {
        // The window may carry another instance by now, so the property is removed only while it
        // still names this one.
        if (v->pane && GetPropA(v->pane, kInstanceProp) == h) RemovePropA(v->pane, kInstanceProp);
        // The undo record goes with the view.
        ViewInstanceClearUndo(v, v->pane);
        v->~ViewInstance();
        GlobalUnlock(h);
    }
    GlobalFree(h);
}

HGLOBAL ViewInstanceClone(HGLOBAL source, HWND window) {
    const auto* from = source ? static_cast<const ViewInstance*>(GlobalLock(source)) : nullptr;
    if (!from) return nullptr;
    // A local copy lets the source be unlocked before the new instance is created.
    const ViewInstance copy = *from;
    GlobalUnlock(source);
    HGLOBAL h = ViewInstanceCreate(window);
    if (!h) return nullptr;
    auto* v = static_cast<ViewInstance*>(GlobalLock(h));
    // The current view's document wins over the source's, which is used only when there is no
    // current document.
    DocumentRecord* current = app::CurrentView().document;
    v->document = current ? current : copy.document;
    v->layout = copy.layout;
    v->mode = copy.mode;
    v->currentPage = copy.currentPage;
    v->dataState = copy.dataState;
    // Replaces the options ViewInstanceCreate took from the preferences. Fields not assigned here,
    // such as scale and origin, keep the values of a new instance.
    v->options = copy.options;
    GlobalUnlock(h);
    return h;
}

uint32_t ViewInstanceCount() { return static_cast<uint32_t>(Instances().size()); }
HGLOBAL ViewInstanceAt(uint32_t n) { return n < Instances().size() ? Instances()[n] : nullptr; }

HGLOBAL ViewFindInstanceForLayout(HGLOBAL layout) {
    for (HGLOBAL h : Instances()) {
        DocumentRecord* d = DocumentOf(h);
        auto* list = d ? static_cast<app::AHandleList*>(app::Neighbour().views->DocumentViewList(d)) : nullptr;
        if (!list) continue;
        // The list is searched by 32-bit values, so the handle is narrowed to match.
        const auto value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(layout));
        if (list->Find(value)) return h;
    }
    return nullptr;
}

uint16_t ViewGetUnitFlags(HWND window) {
    HGLOBAL h = ViewGetWindowState(window);
    const auto* v = h ? static_cast<const ViewInstance*>(GlobalLock(h)) : nullptr;
    uint16_t flags = 0x1000;
    if (v && v->layout) {
        if (const auto* l = static_cast<const LayoutRecord*>(GlobalLock(v->layout))) {
            // Only the top four bits count: 4108 is 0x100C and gives 0x1000, while 10 is 0x000A
            // and gives 0.
            flags = l->unitCode & 0xF000;
            GlobalUnlock(v->layout);
        }
    }
    if (v) GlobalUnlock(h);
    return flags;
}

bool ViewCloseQuery(HWND window) {
    HGLOBAL h = ViewGetWindowState(window);
    DocumentRecord* document = DocumentOf(h);
    const ViewWindowServices& s = WindowServices();
    // The record is left before the document's changed flag is tested.
    if (h && s.leaveRecord && !s.leaveRecord(window, 1)) return false;
    if (!document || !(document->changedFlags & 0x01) || (document->flags & kDocEmbedded)) return true;
    char caption[sizeof document->name] = {};
    const int answer = app::ShowMessageId(IDS_MSG_SAVE_CHANGES, MB_YESNOCANCEL | MB_ICONQUESTION,
                                          {app::MsgArg::Text(DocumentTitle(document, window, caption))});
    if (answer == IDNO) return true;
    // Anything but Yes or No, Cancel included, keeps the window open.
    if (answer != IDYES) return false;
    // With no save service installed a Yes cannot be carried out, so the window stays open and the
    // changes are kept.
    if (!s.saveDocument) return false;
    return s.saveDocument(document, (document->flags & kDocUntitled) != 0) == 0;
}

void ViewScrollTo(POINT point) {
    app::CurrentViewContext& c = app::CurrentView();
    auto* view = static_cast<ViewInstance*>(c.view);
    const auto* layout = static_cast<const LayoutRecord*>(c.layout);
    if (!view) return;
    // A limit of 0 or less means no upper bound; negative positions become 0 either way.
    auto clamp = [](LONG v, int32_t limit) { return v < 0 ? 0 : (limit > 0 && v > limit ? limit : v); };
    LONG x = clamp(point.x, view->scrollLimits[0]);
    LONG y = clamp(point.y, view->scrollLimits[2]);
    // Runs after the clamp, so it acts when the scroll limit reaches past the page. With a limit
    // of 5000 and a page edge of 4000, a request for 6000 is first cut to 5000 and then goes to 0.
    if (layout && x > layout->page.right) x = 0;
    if (layout && y > layout->page.bottom) y = 0;
    view->origin[0] = static_cast<int32_t>(x);
    view->origin[1] = static_cast<int32_t>(y);
    if (c.window) InvalidateRect(c.window, nullptr, TRUE);
}

void ViewSetGridSpacing(HGLOBAL instance, int toggle) {
    auto* v = instance ? static_cast<ViewInstance*>(GlobalLock(instance)) : nullptr;
    if (!v) return;
    const auto* l = v->layout ? static_cast<const LayoutRecord*>(GlobalLock(v->layout)) : nullptr;
    if (l) {
        // The unit word: 4108 (inches, in twelfths) or 10 (centimetres, in
        // tenths) as new layouts get it.
        uint32_t step = l->unitCode > 15 ? kUnitsPerInch : kUnitsPerCentimetre;
        // Code 4108 has 12 in its low bits, so 23040 / 12 = 1920; code 10 takes the centimetre,
        // 9071 / 10 = 907. A zero subdivision leaves the whole unit and avoids dividing by zero.
        if (const uint32_t subdivision = l->unitCode & 0x0FFFu) step /= subdivision;
        v->gridStep[0] = v->gridStep[1] = step;
    }
    if (toggle) v->options ^= kViewOptSnapToGrid;
    if (v->pane) InvalidateRect(v->pane, nullptr, TRUE);
}

RECT ViewGetClientRectLessAreas(HWND window, ObjSlot* object) {
    RECT r{};
    if (!window || !GetClientRect(window, &r)) return r;
    HGLOBAL h = ViewGetWindowState(window);
    const auto* v = h ? static_cast<const ViewInstance*>(GlobalLock(h)) : nullptr;
    const auto* l = v && v->layout ? static_cast<const LayoutRecord*>(GlobalLock(v->layout)) : nullptr;
    // The header and footer stay fixed only for a report-like, not form-like, layout outside
    // design and preview, and there only without page view or in find mode.
    const bool fixedAreas = l && (l->kind & kKindReportLike) && !(l->kind & kKindFormLike) &&
                            !(v->mode & (kViewModeDesign | kViewModePreview)) &&
                            (!(v->options & kViewOptPageView) || (v->mode & kViewModeFind));
    PartRef part{};
    if (fixedAreas && object) ObjSend(object, OM_PART, 0, reinterpret_cast<LPARAM>(&part));
    if (fixedAreas && (part.code < kPartAreaHeader || part.code > kPartAreaFooter2)) {
        // Layout units at the view's scale are twips, 1440 to the inch.
        HDC dc = GetDC(window);
        // Falls back to 96 dots per inch when no device context is to be had.
        const int dpi = dc ? std::max(1, GetDeviceCaps(dc, LOGPIXELSY)) : 96;
        if (dc) ReleaseDC(window, dc);
        // At scale 16 this is 23040 units to the inch, so a header of 11520 units at 96 dpi takes
        // 11520 x 96 / 23040 = 48 pixels; at scale 32 it takes 24. The 64-bit product keeps tall
        // areas from overflowing.
        const int64_t perPixel = int64_t{v->scale ? v->scale : 16u} * 1440;
        const auto device = [&](const LRect& a) { return static_cast<LONG>((int64_t{a.bottom} - a.top) * dpi / perPixel); };
        r.top += device(l->areas[0]);
        r.bottom -= device(l->areas[1]);
        // Areas taller than the window leave an empty rectangle, not an inverted one.
        if (r.bottom < r.top) r.bottom = r.top;
    }
    // The layout handle is read through the view, so the layout is unlocked while the view is
    // still locked.
    if (l) GlobalUnlock(v->layout);
    if (v) GlobalUnlock(h);
    return r;
}

void ViewInvalidateAll() {
    HWND client = app::App().mdiClient;
    if (!client) return;
    for (HWND w = GetWindow(client, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        if (!GetWindow(w, GW_OWNER)) InvalidateRect(w, nullptr, TRUE);
}

void FrameHoldCursorMark() {
    HWND frame = app::App().mainWindow;
    if (!frame) return;
    const LPCSTR name = app::PropName(app::kAtomWaitCursorMarker);
    // The count itself is stored as the property's value. A missing property reads as 0, so the
    // first hold stores 1 and nested holds add to it.
    const auto count = reinterpret_cast<uintptr_t>(GetPropA(frame, name));
    SetPropA(frame, name, reinterpret_cast<HANDLE>(count + 1));
}

int FrameReleaseCursorMark() {
    HWND frame = app::App().mainWindow;
    if (!frame) return 1;
    const LPCSTR name = app::PropName(app::kAtomWaitCursorMarker);
    const auto count = reinterpret_cast<uintptr_t>(GetPropA(frame, name));
    if (count == 0) return 1;
    // The last release removes the property instead of storing 0, which would read the same as a
    // missing one.
    if (count == 1) RemovePropA(frame, name);
    else SetPropA(frame, name, reinterpret_cast<HANDLE>(count - 1));
    return 0;
}

int ViewSwitchByName(const char* name) {
    auto* view = static_cast<ViewInstance*>(app::CurrentView().view);
    HGLOBAL layout = view ? DocFindLayoutByName(name, view->document) : nullptr;
    if (!layout) return 1;
    const auto activate = WindowServices().activateLayout;
    if (activate) activate(layout);
    else view->layout = layout;
    return 0;
}

void InstallViewWindowServices(const ViewWindowServices& services) { WindowServices() = services; }
const ViewWindowServices& InstalledViewWindowServices() { return WindowServices(); }

namespace {
ViewDataStateServices& DataStateServices() {
    static ViewDataStateServices services;
    return services;
}
}  // namespace

void InstallViewDataStateServices(const ViewDataStateServices& services) { DataStateServices() = services; }
const ViewDataStateServices& InstalledViewDataStateServices() { return DataStateServices(); }

int ViewCloseWindow(HWND window) {
    HWND frame = app::App().mainWindow;
    // Marks the frame for as long as the close runs, with the closing window as the value; both
    // ways out remove it again.
    if (frame) SetPropA(frame, kClosingProp, window);
    HGLOBAL h = ViewGetWindowState(window);
    DocumentRecord* document = nullptr;
    if (h) {
        auto* v = static_cast<ViewInstance*>(GlobalLock(h));
        document = v ? v->document : nullptr;
        const bool hasLayout = v && v->layout;
        GlobalUnlock(h);
        const ViewWindowServices& s = WindowServices();
        if (hasLayout && s.leaveRecord && !s.leaveRecord(window, 2)) {
            if (frame) RemovePropA(frame, kClosingProp);
            return 0;
        }
        // The view's data state goes first: it holds finds of the document.
        if (const auto release = DataStateServices().release) {
            // The data state is named by the instance's locked address, so it must go while the
            // block still exists.
            release(GlobalLock(h));
            GlobalUnlock(h);
        }
        // A document shown by another live instance has to survive this close.
        bool shared = false;
        for (HGLOBAL other : Instances())
            if (other != h && DocumentOf(other) == document) shared = true;
        if (document && !shared) {
            if (s.destroyDocument) s.destroyDocument(document);
            if ((v = static_cast<ViewInstance*>(GlobalLock(h)))) {
                // The document is gone, so the instance must not lead to it while ViewInstanceFree
                // takes it apart.
                v->document = nullptr;
                GlobalUnlock(h);
            }
        }
        ViewInstanceFree(h);
    }
    app::Neighbour().views->DrawResetGdiCache();
    const bool embedded = document && (document->flags & kDocEmbedded);
    // Counted after the free, so 0 means that the view just closed was the last one.
    if (frame && ViewInstanceCount() == 0) {
        char title[128] = {};
        // The string's first line is the frame's caption.
        if (app::UtilLoadString(IDS_FRAME_TITLE, title, sizeof title) > 0) {
            if (char* end = std::strchr(title, '\n')) *end = 0;
            SetWindowTextA(frame, title);
        }
        // Not while the frame closes, nor after an embedded document's view.
        const bool marked = GetPropA(frame, app::PropName(app::kAtomFrameClosing)) ||
                            GetPropA(frame, app::PropName(kAtomFrameMarker23));
        if (!embedded && !marked) PostMessageA(frame, WM_COMMAND, kCmdStartupDialog, 0);
    }
    if (frame) RemovePropA(frame, kClosingProp);
    return 1;
}

}  // namespace views
