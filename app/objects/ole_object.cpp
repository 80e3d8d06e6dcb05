/*
 * Turns the messages sent to a layout slot into calls on the installed OLE container, and measures
 * OLE 1 object streams. OleCtlObjProc answers the messages where controls differ and hands the
 * rest to OleObjProc, which leaves what it does not handle to ObjDefaultProc. The item's record
 * goes out before the default part of a slot, so Read and Load take the two in that same order.
 * The stream half shares one process-wide adapter: OleStreamInit sets its callbacks and
 * OleStreamSetMode picks its source before Ole1ObjectLength reads through it.
 */
#include "ole_object.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "app_state.h"
#include "design/drag_tracking.h"
#include "document_records.h"
#include "message_box.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "ole_container.h"
#include "pane/view_paint.h"
#include "picture_draw.h"
#include "platform/win_dialogs.h"
#include "platform/win_files.h"
#include "platform/win_gdi.h"
#include "platform/win_mdi.h"
#include "platform/win_resources.h"
#include "platform/win_text.h"
#include "platform/win_user.h"
#include "shapes/object_common.h"
#include "view_context.h"

namespace objects {

namespace {

using views::ObjSlot;

constexpr WPARAM kOutputPass = 0x20;
constexpr WPARAM kWindowCoordinates = 0x40;
constexpr WPARAM kWithRecord = 0x10;
// Tested as a pair: a control may not be edited while either bit is set.
constexpr uint16_t kViewModePreviewDesign = views::kViewModePreview | views::kViewModeDesign;
// Layout units are sixteenths of a twip.
constexpr int32_t kLayoutPerTwip = 16;
// Where an object lands without an insertion point: this far into the part.
constexpr int32_t kInsetFromOrigin = 960;

void* ItemOf(const ObjSlot* s) { return s->typeData; }

views::ViewInstance* View() { return views::ObjCurrentView(); }
uint16_t Mode() { return views::ShapeViewMode(); }
bool DesignMode() { return Mode() & views::kViewModeDesign; }

// Falls back to the current view's pane when the view context has no window; with neither, nothing
// is invalidated.
void InvalidateViewWindow() {
    HWND w = app::CurrentView().window;
    if (!w && View()) w = View()->pane;
    if (w) InvalidateRect(w, nullptr, TRUE);
}

// ---- Creation and painting -------------------------------------------------------------

intptr_t Create(ObjSlot* s, LPARAM l) {
    // The item arrives in lparam and may be null; the slot then still gets a rectangle, of the
    // default size.
    void* item = reinterpret_cast<void*>(l);
    int32_t cx = 0, cy = 0;
    if (item) Ole().ItemGetExtent(item, &cx, &cy);
    // Each direction is judged alone: an extent of 5000 by 40 becomes 5000 by 3000. Zero and
    // negative extents fall under the minimum too.
    if (cx < kOleMinExtent) cx = kOleDefaultExtent;
    if (cy < kOleMinExtent) cy = kOleDefaultExtent;
    // The rectangle (0, 0, cx, -cy) in logical units, made positive.
    const SIZE logical = HimetricToLogical(SIZE{cx, -cy});
    // Widened to 64 bits before the multiplication, so a huge extent cannot overflow before the
    // loop below has shrunk it. 500 logical units give 8000 layout units.
    int64_t width = static_cast<int64_t>(std::abs(logical.cx)) * kLayoutPerTwip;
    int64_t height = static_cast<int64_t>(std::abs(logical.cy)) * kLayoutPerTwip;
    s->flags = 0;
    s->flags32 = 0;
    std::memset(s->macros, 0, sizeof s->macros);
    if (const views::LayoutRecord* layout = views::ObjCurrentLayout()) {
        // Both sides are halved together, which keeps the proportions, until the object fits the
        // page. On a page of 20000 by 30000, 48000 by 20000 goes to 24000 by 10000 and then to
        // 12000 by 5000. An empty page rectangle skips the loop, which could otherwise run down to
        // zero size.
        const int64_t pw = layout->page.right - layout->page.left, ph = layout->page.bottom - layout->page.top;
        while (pw > 0 && ph > 0 && (width > pw || height > ph)) width /= 2, height /= 2;
    }
    // The inset is counted from the current drawing offset, so the new object lands in the part
    // being drawn.
    const POINT o = views::ObjDrawing().offset;
    const int32_t left = o.x + kInsetFromOrigin, top = o.y + kInsetFromOrigin;
    views::ObjSetRectFromDraw(s, views::LRect{left, top, static_cast<int32_t>(left + width),
                                              static_cast<int32_t>(top + height)});
    s->style = views::ObjStyleBlock{};
    // From here on the slot holds the item; FreeItem gives it back to the container.
    s->typeData = item;
    return 1;
}

// Clearing the slot's pointer makes a second call harmless, and lets Read start with this call
// whether or not the slot already has an item.
void FreeItem(ObjSlot* s) {
    if (ItemOf(s)) Ole().FreeItem(ItemOf(s));
    s->typeData = nullptr;
}

// Three cases draw nothing: an object hidden in data mode (design mode overrides this), an item
// active in place outside data mode, and, outside design mode, a control that is invisible at run
// time.
bool PaintSkipped(ObjSlot* s, void* item) {
    const uint16_t mode = Mode();
    const bool design = mode & views::kViewModeDesign;
    if ((mode & views::kViewModeData) && !design && (s->flags32 & views::kObjHiddenInData)) return true;
    if (!(mode & views::kViewModeData) && Ole().ItemInPlaceObject(item)) return true;
    return !design && (Ole().ItemMiscStatus(item) & kOleMiscInvisibleAtRuntime);
}

intptr_t Paint(ObjSlot* s, WPARAM w, LPARAM l) {
    void* item = ItemOf(s);
    if (!item) return 0;
    // On an output pass the slot is first asked through OM_PAGEHIDE; a nonzero answer leaves the
    // object out of this page.
    if ((w & kOutputPass) && views::ObjSend(s, views::OM_PAGEHIDE, views::kOmQuery)) return 0;
    if (const auto* frame = reinterpret_cast<const views::PaintFrame*>(l)) {
        // The record is handed over before PaintSkipped is asked, so an item that is not drawn is
        // still told its record. An output pass outside design mode leaves the item's record
        // alone. Passing false for force lets a copy already kept stay; kOleNotifyRecord is the
        // way to replace it.
        if (!(w & kOutputPass) || DesignMode()) Ole().ItemSetRecord(item, &frame->row, false);
    } else {
        Ole().ItemSetRecord(item, nullptr, false);
    }
    if (PaintSkipped(s, item)) return 0;
    app::CurrentViewContext& view = app::CurrentView();
    // Cleared even when there is no drawing context, so whatever was cached for the view does not
    // count as current after this paint.
    view.cacheBuiltFor = nullptr;
    if (view.drawDC) Ole().ItemDraw(item, view.drawDC, views::ShapeWindowRect(s));
    return 0;
}

// ---- Activation ------------------------------------------------------------------------------

const void* RecordArgument(WPARAM w, LPARAM l) { return (w & kWithRecord) ? reinterpret_cast<const void*>(l) : nullptr; }

// Shared by both procedures: a control gets a click, an object its primary verb. The record in
// lparam counts only when wparam has kWithRecord set; otherwise null goes to the container.
intptr_t Activate(ObjSlot* s, WPARAM w, LPARAM l, bool control) {
    void* item = ItemOf(s);
    if (!View() || !item) return 0;
    const RECT r = views::ShapeWindowRect(s);
    if (control) Ole().CtlFireClick(item, r, RecordArgument(w, l));
    else Ole().DoVerb(item, kOleVerbPrimary, &r, RecordArgument(w, l));
    return 0;
}

// ---- Reading and writing -------------------------------------------------------------------

intptr_t Read(ObjSlot* s, WPARAM w, LPARAM l) {
    // A slot can be read again while it holds an item; the old one must go first or its pointer
    // would be lost below.
    FreeItem(s);
    const auto* context = reinterpret_cast<const views::ObjReadContext*>(l);
    const uint32_t version = context ? context->version : views::ObjReadContext{}.version;
    views::ViewInstance* view = View();
    views::LayoutRecord* layout = views::ObjCurrentLayout();
    const uint16_t page = view ? view->currentPage : 0;
    // ItemRead runs with the view on the layout's own current page, and the page the view had is
    // put back straight after it, whether or not the read worked.
    if (view && layout) view->currentPage = layout->currentPage;
    s->typeData = Ole().ItemRead(s, version);
    if (view) view->currentPage = page;
    // Without an item the slot turns into a plain object for good: later messages go to
    // ObjDefaultProc directly. The default read still has to run, since its part follows the
    // item's record.
    if (!s->typeData) s->proc = views::ObjDefaultProc;
    return views::ObjDefaultProc(s, views::OM_READ, w, l);
}

// Counterpart of OM_SAVE: takes the item's record first and then lets the default procedure take
// its own part. Without a buffer or an item the slot becomes a plain object, as in Read.
intptr_t Load(ObjSlot* s, WPARAM w, LPARAM l) {
    auto* buffer = reinterpret_cast<views::MemBuf*>(l);
    s->typeData = buffer ? Ole().ItemLoadFromBuffer(buffer) : nullptr;
    if (!s->typeData) s->proc = views::ObjDefaultProc;
    return views::ObjDefaultProc(s, views::OM_LOAD, w, l);
}

// ---- Notifications from the container -------------------------------------------------

intptr_t MayEdit(LPARAM l) {
    // With a view in lparam, that view decides: a read-only document refuses, otherwise the answer
    // is its design bit, so callers should test for nonzero and not for 1. Without a view the
    // current mode decides.
    if (const auto* view = reinterpret_cast<const views::ViewInstance*>(l)) {
        if (view->document && (view->document->flags & kDocReadOnly)) return 0;
        return view->mode & views::kViewModeDesign;
    }
    return DesignMode() ? 1 : 0;
}

// The lparam rectangle holds a change for each edge, not a new position. Works only in design mode
// and for a slot whose part can be found, because the part's rectangle bounds the result. Answers
// 1 when the new rectangle was sent.
intptr_t Resize(ObjSlot* s, LPARAM l) {
    const auto* deltas = reinterpret_cast<const views::LRect*>(l);
    if (!DesignMode() || !deltas) return 0;
    views::PartRef part;
    if (!views::ObjSend(s, views::OM_PART, views::kOmQuery, reinterpret_cast<LPARAM>(&part)) || !part.part) return 0;
    // Sent before the rectangle changes so that the old area is repainted, and once more at the
    // end for the new area.
    views::ObjSend(s, views::OM_INVALIDATE, kWindowCoordinates);
    views::LRect r = s->rect;
    r.left += deltas->left;
    r.top += deltas->top;
    r.right += deltas->right;
    r.bottom += deltas->bottom;
    // An edge may be moved past its opposite: left 100 and right 500 with a right change of -600
    // give right -100, so the two are swapped to -100 and 100 before the clamp.
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    views::PointClampToRect(part.part->rect, &a);
    views::PointClampToRect(part.part->rect, &b);
    r = views::LRect{a.x, a.y, b.x, b.y};
    // Goes through the slot's own procedure instead of storing the rectangle here, so that
    // OleObjProc also moves the in-place window.
    views::ObjSend(s, views::OM_SETRECT, 0, reinterpret_cast<LPARAM>(&r));
    views::ObjSend(s, views::OM_INVALIDATE, kWindowCoordinates);
    return 1;
}

// The tab order and edit questions are answered before the item is looked at, so they work for an
// empty slot; every other code answers 0 without an item.
intptr_t Notify(ObjSlot* s, WPARAM code, LPARAM l) {
    if (code == kOleNotifyTabOrder) return (Mode() & views::kViewModeTabOrder) ? 1 : 0;
    if (code == kOleNotifyMayEdit) return MayEdit(l);
    void* item = ItemOf(s);
    if (!item) return 0;
    switch (code) {
        case kOleNotifyChanged:
        case kOleNotifySaved:
            Ole().ItemUpdatePresentation(item);
            views::ObjSend(s, views::OM_INVALIDATE, kWindowCoordinates);
            InvalidateViewWindow();
            return 0;
        case kOleNotifyFocus:
            if (HWND w = app::CurrentView().window) SetFocus(w);
            views::ObjSend(s, views::OM_INVALIDATE, kWindowCoordinates);
            InvalidateViewWindow();
            return 0;
        case kOleNotifyResize:
            return Resize(s, l);
        case kOleNotifyRecord:
            // Forces the new record over the kept copy, unlike Paint. In preview the item is shown
            // for no record, whatever lparam says.
            if (Mode() & views::kViewModePreview) Ole().ItemSetRecord(item, nullptr, true);
            else Ole().ItemSetRecord(item, reinterpret_cast<const void*>(l), true);
            return 0;
        case kOleNotifyRaise:
            Ole().ItemRaiseWindow(item, reinterpret_cast<HWND>(l));
            return 1;
        case kOleNotifyVerb: {
            const RECT r = views::ShapeWindowRect(s);
            Ole().DoVerb(item, static_cast<int>(l), &r, nullptr);
            return 1;
        }
        default:
            return 0;
    }
}

// ---- Controls --------------------------------------------------------------------------------

intptr_t CreateByTool(ObjSlot* s, WPARAM w, LPARAM l) {
    // One drag arrives as a series of messages: begin and move only track the outline and answer
    // 0, and the end creates the control. 1 is answered only when a control was made.
    auto* drag = reinterpret_cast<views::DragTrack*>(l);
    if (!drag) return 0;
    if (w & views::kTrackBegin) {
        views::ObjTrackDrag(&views::ObjOutlineCallback, nullptr, s, drag, views::kTrackBegin);
        return 0;
    }
    if (!(w & views::kTrackEnd)) {
        views::ObjTrackDrag(&views::ObjOutlineCallback, nullptr, s, drag, views::kTrackMove);
        return 0;
    }
    views::LRect r = views::ObjTrackDrag(&views::ObjOutlineCallback, nullptr, s, drag, views::kTrackEnd);
    // Only a drag that covers no distance in either direction counts as a plain click and makes
    // nothing; a flat or narrow one goes on.
    if (r.left == r.right && r.top == r.bottom) return 0;
    // The tool's index counts from 0 and the container's list from 1, so index 2 asks for control
    // number 3.
    if (!Ole().CreateControlObject(Ole().ControlToolIndex() + 1, s)) return 0;
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    // Set after creation, so the dragged rectangle, put in order above, is the one the slot ends
    // up with.
    views::ObjSetRectFromDraw(s, r);
    return 1;
}

// Bits in the wparam of OM_EDIT. Edit tests them in the order none, begin, end; a message with
// none of them set answers 1 for a slot that has height.
constexpr WPARAM kEditBegin = 0x1, kEditEnd = 0x4, kEditNone = 0x8;

intptr_t Edit(ObjSlot* s, WPARAM w) {
    if ((w & kEditNone) || s->rect.bottom == s->rect.top) return 0;
    HWND frame = app::App().mainWindow;
    if (w & kEditBegin) {
        // The property guards the activation: moving the focus or running the verb can bring an
        // end-of-edit message back to this procedure, and the kEditEnd branch would then
        // deactivate the control just being activated. It is removed once the verb returns, so a
        // later end works normally.
        if (frame) SetPropA(frame, kEndFieldNotProp, reinterpret_cast<HANDLE>(1));
        if (HWND view = app::CurrentView().window) SetFocus(view);
        if (void* item = ItemOf(s)) {
            const RECT r = views::ShapeWindowRect(s);
            Ole().DoVerb(item, kOleVerbUIActivate, &r, nullptr);
        }
        if (frame && GetPropA(frame, kEndFieldNotProp)) RemovePropA(frame, kEndFieldNotProp);
        return 1;
    }
    if (w & kEditEnd) {
        if (!(frame && GetPropA(frame, kEndFieldNotProp))) Ole().DeactivateInPlace(frame);
        return 0;
    }
    return 1;
}

// Passes a mouse message on to the control's in-place window. A record meant for another window
// answers 0; all other outcomes answer 1, even when nothing was delivered.
intptr_t Mouse(ObjSlot* s, LPARAM l) {
    const auto* m = reinterpret_cast<const OleMouseRecord*>(l);
    if (!m || m->window) return 0;
    void* item = ItemOf(s);
    HWND control = item ? Ole().ItemInPlaceWindow(item) : nullptr;
    if (!control) return 1;
    POINT p{m->x, m->y};
    // The point goes from logical to device units and then to screen coordinates, which
    // WindowFromPoint and the hit test need.
    views::ObjWindowToDevice(&p, 1);
    if (HWND view = app::CurrentView().window) ClientToScreen(view, &p);
    HWND under = WindowFromPoint(p);
    // The control may be covered by another window, so the message goes on only when the window
    // under the point is the control itself or one of its children.
    if (!under || (under != control && !IsChild(control, under))) return 1;
    const auto hit = static_cast<int16_t>(SendMessageA(under, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)));
    // Asks the window as a real click would, with the hit code in the low word and the mouse
    // message in the high word. The two answers that eat the click, MA_ACTIVATEANDEAT and
    // MA_NOACTIVATEANDEAT, stop the message here.
    const LRESULT answer = SendMessageA(under, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(app::App().mainWindow),
                                        MAKELPARAM(static_cast<uint16_t>(hit), m->message));
    if (answer == MA_ACTIVATE || answer == MA_NOACTIVATE) {
        POINT c = p;
        ScreenToClient(under, &c);
        SendMessageA(under, m->message, m->wParam, MAKELPARAM(c.x, c.y));
    }
    return 1;
}

}  // namespace

// Only the low word of the message selects the case, while the full value is passed on to the
// default procedure. The item is fetched once on entry and may be null, so each case that needs it
// checks or hands the null on knowingly.
intptr_t OleObjProc(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    void* item = ItemOf(s);
    switch (message & 0xFFFF) {
        case views::OM_CREATE: return Create(s, l);
        case views::OM_DESTROY:
            FreeItem(s);
            return views::ObjDefaultProc(s, message, w, l);
        case views::OM_PAINT: return Paint(s, w, l);
        case views::OM_HANDLES:
        case views::OM_HITHANDLE:
            // An item active in place gives no selection handles and cannot be hit by them.
            if (item && Ole().ItemInPlaceObject(item)) return 0;
            return views::ObjDefaultProc(s, message, w, l);
        case views::OM_SETRECT: {
            // The default procedure must store the new rectangle first, because the in-place
            // window is then aligned with the slot.
            const intptr_t r = views::ObjDefaultProc(s, message, w, l);
            if (item) Ole().ItemSyncInPlaceWindow(item, View());
            return r;
        }
        case views::OM_ACTIVATE: return Activate(s, w, l, false);
        case views::OM_GETTYPE: return views::kObjOle;
        case views::OM_READ: return Read(s, w, l);
        case views::OM_WRITE:
            // A null item is passed on purpose: the container writes a 32-bit zero for it, which
            // is the 4 that OM_WRITESIZE adds. A nonzero answer ends the write with 0 before the
            // default part.
            if (Ole().ItemWrite(item) != 0) return 0;
            return views::ObjDefaultProc(s, message, w, l);
        case views::OM_WRITESIZE:
            return views::ObjDefaultProc(s, message, w, l) + (item ? Ole().ItemWriteSize(item) : 4);
        case views::OM_ISTRANSPARENT:
        case views::OM_FONT: return 0;
        case views::OM_SAVE:
            if (auto* buffer = reinterpret_cast<views::MemBuf*>(l); buffer && item) Ole().ItemSaveToBuffer(item, buffer);
            return views::ObjDefaultProc(s, message, w, l);
        case views::OM_LOAD: return Load(s, w, l);
        case views::OM_CMDENABLED:
            if (w == 853 || w == 854 || w == 855 || w == 4800 || w == 5056 || w == 5528) return 0;
            return views::ObjDefaultProc(s, message, w, l);
        case kOleMsgNotify: return Notify(s, w, l);
        case views::OM_FIXPART:
            // Tells the item which slot it now belongs to before the default handling runs.
            if (item) Ole().ItemSetDesignObject(item, s);
            return views::ObjDefaultProc(s, message, w, l);
        case kOleMsgItem: return w == 0 ? reinterpret_cast<intptr_t>(item) : 0;
        case kOleMsgTag:
            if (w == views::kOmSet && l && item) Ole().ItemSetTag(item, static_cast<uint32_t>(l));
            return 0;
        default: return views::ObjDefaultProc(s, message, w, l);
    }
}

// Messages not listed here, creation, reading and painting among them, run through OleObjProc
// unchanged.
intptr_t OleCtlObjProc(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    switch (message & 0xFFFF) {
        case views::OM_DRAG: return CreateByTool(s, w, l);
        case views::OM_EDIT: return Edit(s, w);
        case kOleMsgMouse: return Mouse(s, l);
        case views::OM_ACTIVATE: return Activate(s, w, l, true);
        case views::OM_GETTYPE: return views::kObjOleControl;
        case views::OM_WRITESIZE:
            // The item is prepared before its size is asked, so the size reported is the one after
            // preparation.
            if (ItemOf(s)) Ole().ItemPrepareSave(ItemOf(s));
            return OleObjProc(s, message, w, l);
        case kOleMsgNotify:
            // The reverse of an object's rule: a control takes edits only outside preview and
            // design, where an object needs design mode.
            if (w == kOleNotifyMayEdit || w == kOleNotifyMayEditControl)
                return (Mode() & kViewModePreviewDesign) ? 0 : 1;
            return OleObjProc(s, message, w, l);
        case kOleMsgControlInfo: return ItemOf(s) ? reinterpret_cast<intptr_t>(Ole().CtlInfo(ItemOf(s))) : 0;
        default: return OleObjProc(s, message, w, l);
    }
}

// ---- OLE 1 stream adapter ---------------------------------------------------------------

namespace {

// State shared by all OLE 1 streams of the process, so only one conversion can run at a time. The
// cursor is borrowed from the caller and must outlive the reads made through it.
struct Ole1Adapter {
    Ole1Stream record;
    int mode = kOle1File;
    uint32_t counted = 0;
    MemCursor* cursor = nullptr;
};
Ole1Adapter& Adapter() {
    static Ole1Adapter adapter;
    return adapter;
}

// File mode uses the handle in the stream record; memory mode uses the adapter's cursor, whichever
// record is passed. Without a cursor, or in another mode, n is reported and the buffer stays
// untouched, so parsing needs a file or a cursor. A failed file read gives all bits set, which Get
// sees as a short read.
DWORD StreamGet(Ole1Stream* stream, void* buffer, DWORD n) {
    Ole1Adapter& a = Adapter();
    if (a.mode == kOle1File) {
        DWORD read = 0;
        return ReadFile(stream->file, buffer, n, &read, nullptr) ? read : static_cast<DWORD>(-1);
    }
    if (a.mode != kOle1Memory) return n;
    a.counted += n;
    return a.cursor ? MemCursorRead(a.cursor, buffer, n) : n;
}

DWORD StreamPut(Ole1Stream* stream, const void* buffer, DWORD n) {
    Ole1Adapter& a = Adapter();
    if (a.mode == kOle1File) {
        DWORD written = 0;
        return WriteFile(stream->file, buffer, n, &written, nullptr) ? written : static_cast<DWORD>(-1);
    }
    if (a.mode != kOle1Memory) return n;
    // Adds the bytes asked for, not those copied: a put of 10 with 4 left counts 10 and returns 4.
    // With a null cursor this measures a stream without storing it.
    a.counted += n;
    return a.cursor ? MemCursorWrite(a.cursor, buffer, n) : n;
}

constexpr Ole1StreamCalls kStreamCalls{StreamGet, StreamPut};

}  // namespace

DWORD MemCursorRead(MemCursor* c, void* destination, DWORD n) {
    // Capped at what is left, so the cursor never passes the block's end; at the end k is 0 and
    // nothing is copied.
    const DWORD k = static_cast<DWORD>(std::min<size_t>(n, c->left));
    if (k) std::memcpy(destination, c->at, k);
    c->at += k;
    c->left -= k;
    return k;
}

DWORD MemCursorWrite(MemCursor* c, const void* source, DWORD n) {
    const DWORD k = static_cast<DWORD>(std::min<size_t>(n, c->left));
    if (k) std::memcpy(c->at, source, k);
    c->at += k;
    c->left -= k;
    return k;
}

int OleStreamInit(HINSTANCE) {
    // Callbacks already in place are kept, so repeated calls change nothing. Until the first call
    // the record has none, and Ole1ObjectLength answers 0 for it.
    if (!Adapter().record.calls) Adapter().record.calls = &kStreamCalls;
    return 1;
}

intptr_t OleStreamSetMode(int mode, HANDLE file, MemCursor* cursor) {
    Ole1Adapter& a = Adapter();
    a.mode = mode;
    if (mode == kOle1File) {
        a.record.file = file;
        return reinterpret_cast<intptr_t>(file);
    }
    if (mode == kOle1Memory) {
        // Only memory mode restarts the count; changing to another mode leaves the last total
        // readable through OleStreamCounted.
        a.counted = 0;
        a.cursor = cursor;
        return reinterpret_cast<intptr_t>(cursor);
    }
    return mode - 1;
}

Ole1Stream* OleStreamRecord() { return &Adapter().record; }
uint32_t OleStreamCounted() { return Adapter().counted; }

namespace {

// An OLE 1 stream's pieces are 32-bit little-endian counts and counted
// byte runs; every read must come back whole.
bool Get(Ole1Stream* s, void* buffer, DWORD n) { return s->calls->get(s, buffer, n) == n; }

// Builds the value from single bytes, lowest first: 10 01 00 00 in hex gives 0x110, or 272. The
// count in taken grows only when all four bytes arrived.
bool GetU32(Ole1Stream* s, uint32_t* v, uint32_t* taken) {
    uint8_t b[4];
    if (!Get(s, b, 4)) return false;
    *v = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    *taken += 4;
    return true;
}

// Skips a counted run of at most `limit` bytes.
bool SkipRun(Ole1Stream* s, uint32_t n, uint32_t limit, uint32_t* taken) {
    // The length comes from the stream, so it is checked before a byte is read. The run is then
    // read in pieces, 600 bytes as 256, 256 and 88, since the stream has no seek call.
    if (n > limit) return false;
    uint8_t chunk[256];
    for (uint32_t left = n; left;) {
        const DWORD k = std::min<uint32_t>(left, sizeof chunk);
        if (!Get(s, chunk, k)) return false;
        left -= k;
    }
    *taken += n;
    return true;
}

// Takes 4 bytes for the count and then the run itself; a count of 0 is valid and takes just the 4.
bool CountedRun(Ole1Stream* s, uint32_t limit, uint32_t* taken) {
    uint32_t n = 0;
    return GetU32(s, &n, taken) && SkipRun(s, n, limit, taken);
}

constexpr uint32_t kOle1Linked = 1, kOle1Embedded = 2, kOle1Presentation = 5;
constexpr uint32_t kMaxName = 0x10000, kMaxData = 0x7FFFFFFF;

// The presentation object that ends an OLE 1 object: its class name, then
// for a standard format the width, height and counted data, for a
// clipboard format its number (or counted name) and counted data.
bool Presentation(Ole1Stream* s, uint32_t* taken) {
    // For a METAFILEPICT with a 13-byte name and 100 data bytes the sum is 12 for the three header
    // words, 13 for the name, 8 for the width and height and 104 for the counted data: 137.
    uint32_t version = 0, format = 0, nameLength = 0;
    if (!GetU32(s, &version, taken) || !GetU32(s, &format, taken)) return false;
    if (format == 0) return true;   // no presentation
    if (format != kOle1Presentation || !GetU32(s, &nameLength, taken) || !nameLength || nameLength > kMaxName)
        return false;
    char name[32] = {};
    // At most 31 characters are kept so that the array still ends in a zero for strcmp; the rest
    // of a longer name is skipped. A 40-byte name keeps 31 and skips 9.
    const uint32_t kept = std::min<uint32_t>(nameLength, sizeof name - 1);
    if (!Get(s, name, kept) || !SkipRun(s, nameLength - kept, kMaxName, taken)) return false;
    *taken += kept;
    const bool standard = !std::strcmp(name, "METAFILEPICT") || !std::strcmp(name, "BITMAP") || !std::strcmp(name, "DIB");
    uint32_t a = 0, b = 0;
    if (standard) return GetU32(s, &a, taken) && GetU32(s, &b, taken) && CountedRun(s, kMaxData, taken);
    uint32_t clipFormat = 0;
    if (!GetU32(s, &clipFormat, taken)) return false;
    // A clipboard format number of 0 means that a counted format name comes before the data.
    if (clipFormat == 0 && !CountedRun(s, kMaxName, taken)) return false;
    return CountedRun(s, kMaxData, taken);
}

}  // namespace

// Walks the stream and adds up each piece. An embedded object with a 7-byte class name, empty
// topic and item names, 50 native bytes and no presentation gives 8 + 11 + 4 + 4 + 54 + 8 = 89.
// Reading moves the file position or cursor, so a caller that wants the bytes afterwards must set
// it back.
uint32_t Ole1ObjectLength(Ole1Stream* s) {
    if (!s || !s->calls) return 0;
    uint32_t taken = 0, version = 0, format = 0;
    if (!GetU32(s, &version, &taken) || !GetU32(s, &format, &taken)) return 0;
    if (format != kOle1Linked && format != kOle1Embedded) return 0;
    // Class, topic and item names.
    for (int i = 0; i < 3; ++i)
        if (!CountedRun(s, kMaxName, &taken)) return 0;
    if (format == kOle1Embedded && !CountedRun(s, kMaxData, &taken)) return 0;   // native data
    if (format == kOle1Linked) {
        // The network name, a reserved word and the update option.
        uint32_t reserved = 0, updates = 0;
        if (!CountedRun(s, kMaxName, &taken) || !GetU32(s, &reserved, &taken) || !GetU32(s, &updates, &taken))
            return 0;
    }
    return Presentation(s, &taken) ? taken : 0;
}

// ---- Small services --------------------------------------------------------------------------

void LogicalPointsToHimetric(POINT points[2]) {
    views::ObjWindowToDevice(points, 2);
    HDC screen = GetDC(nullptr);
    if (!screen) return;
    const int before = SetMapMode(screen, MM_HIMETRIC);
    DPtoLP(screen, points, 2);
    SetMapMode(screen, before);
    ReleaseDC(nullptr, screen);
}

int OleWarningBox(UINT textId) {
    HWND client = app::App().mdiClient;
    HWND child = client ? reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0)) : nullptr;
    // Needs both a current view window and an active MDI child, which becomes the box's owner.
    if (!app::CurrentView().window || !child) return 0;
    // Zeroed so that a string that cannot be loaded shows as empty; longer strings are cut to fit
    // the 200 bytes.
    char title[200] = {}, text[200] = {};
    LoadStringA(app::App().resources, kOleWarningTitle, title, sizeof title);
    LoadStringA(app::App().resources, textId, text, sizeof text);
    return static_cast<int>(app::DlgMessageBox(child, text, title, MB_TASKMODAL | MB_ICONWARNING, 0));
}

}  // namespace objects
