/*
 * Runs the window that shows a view, in browse, find, design and page view. The window procedure
 * near the end first makes the pane's view current, then offers each message to the grid, the
 * design hooks or the browse handler, as the view's mode decides, and sends what they leave to a
 * second switch and at last to the default procedure. Mouse presses, paging, scrolling and zooming
 * work on the current view and on one shared pointer state, which carries a press from button down
 * to button up. Record and field work is reached through a table of hooks that may be empty.
 */
#include "pane/view_pane.h"

#include <algorithm>

#include "app_state.h"
#include "design/design_undo.h"
#include "child_window.h"
#include "design/selection.h"
#include "layout/layouts.h"
#include "layout/units.h"
#include "layout/view_instance.h"
#include "neighbours.h"
#include "trace.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pane/fonts.h"
#include "pane/view_queries.h"
#include "pane/view_section.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_gdi.h"
#include "platform/win_system.h"
#include "platform/win_user.h"
#include "preferences.h"
#include "view_context.h"
#include "view_field_picker.h"

namespace views {

namespace {

constexpr UINT kMsgNotifyRowState = 33;
constexpr UINT kMsgRepositionEditor = 18;
// These numbers go to objectHasEvent and raiseObjectEvent. Pressable lists some of them again as
// plain numbers, so a renumbering has to reach both places.
constexpr int kEventClick = 100;
constexpr int kEventDoubleClick = 101;
constexpr int kEventMouseDown = 102;
constexpr int kEventMouseUp = 103;
constexpr int kEventMouseMove = 104;
constexpr int kEventEdit = 105;
constexpr int kStatusPaneZoom = 1;

// The core's pane procedure, kept for views without a layout (it shows the
// document's tables until the view has a form).
WNDPROC& PlaceholderProc() {
    // Stays null until RegisterViewPaneClass finds a class already registered under the pane's
    // name. WM_PAINT tests for null before calling it.
    static WNDPROC proc = nullptr;
    return proc;
}

// One table for the whole program. A hook may be unset, so each use in this code tests it before
// the call, and a new use has to do the same.
PaneServices& Services() {
    static PaneServices services;
    return services;
}


// The installed hook answers alone when there is one; the application's own preferences are asked
// only without it.
uint32_t Pref(int id, uint32_t fallback) {
    if (Services().preference) return Services().preference(id, fallback);
    return app::GetPreference(id, fallback);
}

// The high bit of GetKeyState means the key is down. The low bit is the toggle state and has to be
// masked off, or a key pressed and released once could read as held.
bool KeyDown(int key) { return (GetKeyState(key) & 0x8000) != 0; }

// A client point (pixels) in the view's logical units.
POINT ClientToLogical(HWND pane, int x, int y) {
    // Converts by resolution only, at 1440 units to the inch: at 96 dots per inch pixel 10 becomes
    // 10 * 1440 / 96 = 150. Zoom and scroll offset are left out, so a caller that needs layout
    // units multiplies by the scale and adds the origin, as ViewZoomAtPoint does. Without a device
    // context the pixel point comes back unchanged.
    POINT p{x, y};
    HDC dc = GetDC(pane);
    if (dc) {
        const int dpiX = std::max(1, GetDeviceCaps(dc, LOGPIXELSX)), dpiY = std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
        p.x = x * 1440 / dpiX;
        p.y = y * 1440 / dpiY;
        ReleaseDC(pane, dc);
    }
    return p;
}

// Whether an object reacts to presses: an attached macro or one of the
// pointer events listed for it.
bool Pressable(uint16_t i) {
    ObjSlot* s = ObjCurrentSlot(i);
    if (!s) return false;
    // Both conditions are needed to rule an object out here: the answer 0 to OM_INERT alone, or
    // the flag bit alone, still leaves it open to the tests below.
    if (ObjSend(s, OM_INERT, kOmQuery) == 0 && (s->flags32 & 0x00800000)) return false;
    if (s->macros[0] || s->macros[1] || s->macros[2]) return true;
    // The page button turns the form's pages.
    if (ObjSend(s, OM_GETTYPE) == kObjPageButton) return true;
    if (!Services().objectHasEvent) return false;
    // Event 104, the mouse move, is not in the list, so an object that listens for moves alone
    // does not capture the mouse when clicked.
    for (int e : {100, 101, 102, 103, 105, 106})
        if (Services().objectHasEvent(i, e)) return true;
    return false;
}

// Events carry the point relative to the object's top-left corner: with p at (500, 300) and a
// rectangle starting at (400, 250) the hook gets (100, 50). Nothing happens when the object no
// longer has a slot or no hook is installed.
void RaiseEvent(uint16_t i, int event, POINT p, uint32_t keys) {
    ObjSlot* s = ObjCurrentSlot(i);
    if (!s || !Services().raiseObjectEvent) return;
    LRect r{};
    ObjSend(s, OM_GETRECT, 0x40, reinterpret_cast<LPARAM>(&r));
    Services().raiseObjectEvent(i, event, p.x - r.left, p.y - r.top, keys);
}

bool InsidePressed(POINT p) {
    ObjSlot* s = ObjCurrentSlot(PanePointer().pressed);
    if (!s) return false;
    // The point travels as y in the high word and x in the low word. Going through uint16_t first
    // keeps the sign bits of a negative x, as when the mouse is dragged left of the pane, out of
    // the y half.
    const LPARAM packed = static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(p.y)) << 16) |
                                              static_cast<uint16_t>(p.x));
    return ObjSend(s, OM_INTERSECTS, 0, packed) != 0;
}

// Starts a press that ViewOnLButtonUp ends. Pending painting is flushed first, so that the
// highlight goes onto an up-to-date picture. The capture is what brings moves and the release here
// even when the mouse has left the pane, and the release handler gives it back.
void Press(HWND pane, uint16_t i) {
    PanePointerState& ptr = PanePointer();
    UpdateWindow(pane);
    ptr.pressed = i;
    ptr.origin = ObjDrawing().offset;
    ObjSend(ObjCurrentSlot(i), OM_HIGHLIGHT, 1);
    SetCapture(pane);
    ptr.inside = true;
}

bool DataReady(const ViewInstance* v) { return v && (v->options & kViewOptDataReady); }

// Where a context menu asked for opens: at the point of a mouse request;
// for Shift+F10 or the menu key (no point), below the field in edit when
// the keyboard is in one, else at the pane's top-left corner, never outside
// the pane's visible part.
POINT ContextMenuPoint(HWND pane, LPARAM lparam) {
    // An lparam of -1 marks a keyboard request. Otherwise the words are screen coordinates, read
    // as signed because a monitor left of or above the main one has negative positions.
    if (lparam != -1) return POINT{static_cast<int16_t>(LOWORD(lparam)), static_cast<int16_t>(HIWORD(lparam))};
    RECT area{};
    GetClientRect(pane, &area);
    // Mapping two points moves both corners of the rectangle, so area and everything compared with
    // it below are in screen coordinates.
    MapWindowPoints(pane, nullptr, reinterpret_cast<POINT*>(&area), 2);
    POINT at{area.left, area.top};
    HWND focus = GetFocus();
    if (focus && IsChild(pane, focus)) {
        RECT field{};
        GetWindowRect(focus, &field);
        at = POINT{field.left, field.bottom};
    }
    // The right and bottom edges lie just outside the rectangle, hence the minus one. The inner
    // max keeps the upper bound from falling below the lower one when the pane has no width or
    // height, which std::clamp does not allow.
    at.x = std::clamp(at.x, area.left, std::max(area.left, area.right - 1));
    at.y = std::clamp(at.y, area.top, std::max(area.top, area.bottom - 1));
    return at;
}

void ZoomBy(HWND pane, bool in) {
    ViewInstance* v = ObjCurrentView();
    if (!v) return;
    // At either end of the zoom range the step gives back the same scale, and the return below
    // avoids a needless repaint.
    const uint32_t next = in ? ViewZoomIn(v->scale) : ViewZoomOut(v->scale);
    if (next == v->scale) return;
    RECT c{};
    GetClientRect(pane, &c);
    ViewZoomAtPoint(next, ClientToLogical(pane, (c.right - c.left) / 2, (c.bottom - c.top) / 2));
}

// The n-th object (from 1) of the current page in drawing order; with
// n = 0 the count goes to *count.
ObjSlot* NthObject(uint32_t n, uint32_t* count) {
    LayoutRecord* l = ObjCurrentLayout();
    uint32_t seen = 0;
    // The objects form a list linked by index, where 0 ends it, and an index at or past the
    // capacity ends it too. With n = 0 the comparison never matches, since seen is at least 1, so
    // the walk runs through and counts. When the n-th object is found, *count is left untouched.
    for (uint16_t i = l ? l->current.firstObject : 0; i && i < l->current.capacity; i = l->current.objects[i].next)
        if (++seen == n) return &l->current.objects[i];
    if (count) *count = seen;
    return nullptr;
}

// The view commands the pane answers itself; false for the others.
bool ViewCommand(HWND pane, UINT id, LRESULT* result, LPARAM lparam) {
    ViewInstance* v = ObjCurrentView();
    *result = 0;
    switch (id) {
        case kCmdZoomIn:
            ZoomBy(pane, true);
            return true;
        case kCmdZoomOut:
            ZoomBy(pane, false);
            return true;
        case kCmdZoomStep:
        case 4350: case 4351: case 4352: case 4353: case 4354: case 4355: {
            // Command 4350 gives step 0 and 4355 step 5, while kCmdZoomStep stands for step 1. A
            // step outside the table is answered without zooming.
            const int step = id == kCmdZoomStep ? 1 : static_cast<int>(id - 4350);
            if (v && step < kZoomSteps) {
                RECT c{};
                GetClientRect(pane, &c);
                ViewZoomAtPoint(ViewZoomStep(step), ClientToLogical(pane, c.right / 2, c.bottom / 2));
            }
            return true;
        }
        case kCmdDesign:
        case kCmdDesign2:
            // Handled only when the switch succeeded; design starts with
            // nothing selected.
            if (!v || !Services().switchMode || Services().switchMode(kViewModeDesign) == 0) return false;
            ObjDeselectAll(ObjCurrentLayout());
            return true;
        case kCmdBrowse:
        case kCmdBrowse2:
            if (!v) return false;
            // Browse means something different in each state: find runs its search, design or a
            // view outside page view switches to data mode, and page view is left through its own
            // command.
            if (v->mode & kViewModeFind) {
                SendMessageA(pane, WM_COMMAND, kCmdRunFind, 0);
            } else if ((v->mode & kViewModeDesign) || !(v->options & kViewOptPageView)) {
                if (Services().switchMode) Services().switchMode(kViewModeData);
            } else {
                SendMessageA(pane, WM_COMMAND, kCmdLeavePageView, 0);
            }
            return true;
        case kCmdTogglePageView:
        case kCmdLeavePageView:
            // In design the view goes to browse first and the frame sends
            // the page view again; outside design the browse commands
            // answer it. A layout with an empty body has no pages.
            if (!v || !(v->mode & kViewModeDesign)) return false;
            if (LayoutBodyIsEmpty(ObjCurrentLayout())) {
                if (Services().switchMode) Services().switchMode(kViewModeData);
            } else if (HWND frame = app::App().mainWindow) {
                SendMessageA(frame, WM_COMMAND, kCmdBrowse, 0);
                SendMessageA(frame, WM_COMMAND, kCmdLeavePageView, 0);
            }
            return true;
        case kCmdNextPage:
        case kCmdPrevPage: {
            LayoutRecord* l = ObjCurrentLayout();
            if (!v || !l || !(l->kind & kKindFormLike)) return false;
            // Pages count from 1. On page 3 of 3 the next page would be 4, so the command beeps
            // and still counts as answered, which keeps it from travelling on to the default
            // procedure.
            const int page = v->currentPage + (id == kCmdNextPage ? 1 : -1);
            if (page < 1 || page > l->pageCount) {
                MessageBeep(0);
                return true;
            }
            FormGotoPage(pane, static_cast<uint16_t>(page));
            return true;
        }
        case kCmdObjectCount: {
            uint32_t count = 0;
            NthObject(0, &count);
            *result = static_cast<LRESULT>(count);
            return true;
        }
        case kCmdObjectCall: {
            // The lparam is a pointer to the caller's request, so the command has to be sent, not
            // posted, for the request to be alive when it is read and filled. Numbers start at 1;
            // for 0 or a number past the last object the command is answered with 0 and the
            // request's answer stays as it was.
            auto* request = reinterpret_cast<ObjectCallRequest*>(lparam);
            ObjSlot* object = request ? NthObject(request->number, nullptr) : nullptr;
            if (!object) return true;
            request->answer = ObjSend(object, request->message, request->wparam, request->lparam);
            *result = request->answer;
            return true;
        }
        default:
            if (id >= kCmdFirstViewEntry && id <= kCmdLastViewEntry && v) {
                // The view list of the Views menu: the n-th view of the document.
                HGLOBAL layout = DocLayoutAt(v->document, id - kCmdFirstViewEntry);
                // The first command of the range is view 0 of the document. An entry past the last
                // layout returns false and goes on to the default procedure; an existing layout
                // counts as answered even when no activation hook is installed.
                const auto activate = InstalledViewWindowServices().activateLayout;
                if (layout && activate) *result = activate(layout);
                return layout != nullptr;
            }
            return false;
    }
}

// Worksheet and crosstab layouts show their grid outside design and find.
bool GridShown(const ViewInstance* v, const LayoutRecord* l) {
    // The view's grid mode wins in any state. A layout that is a grid by kind shows it only
    // outside design and find, where its objects are worked on directly.
    return (v->mode & kViewModeGrid) || ((l->kind & kKindGrid) && !(v->mode & (kViewModeDesign | kViewModeFind)));
}

void HidePaneScrollBars(HWND pane) {
    SetScrollRange(pane, SB_HORZ, 0, 0, FALSE);
    SetScrollRange(pane, SB_VERT, 0, 0, FALSE);
    ShowScrollBar(pane, SB_BOTH, FALSE);
}

}  // namespace

namespace {

// Plain browse: neither design, find, preview nor the tab order, but records.
bool PlainBrowse(const ViewInstance* v) { return (v->mode & 0x47) == kViewModeData; }

// Walks whatever page l->current holds at the moment, so the callers' timing decides which page is
// addressed: before LayoutSelectPage it is the page being left, after it the new one.
void SendToFieldObjectsOfPage(LayoutRecord* l, UINT message, WPARAM wparam, LPARAM lparam) {
    LayoutPageEntry& page = l->current;
    for (uint16_t i = page.firstObject; page.objects && i && i < page.capacity; i = page.objects[i].next)
        if (ObjSend(&page.objects[i], OM_GETTYPE) == kObjField) ObjSend(&page.objects[i], message, wparam, lparam);
}

}  // namespace

// Switches the current page of a multi-page layout and returns 1 when that page is shown. The
// order matters: values are stored and the undo record and selection dropped while the old page is
// still loaded, then the page is selected, the layout event raised, and the new page's fields
// filled.
int FormGotoPage(HWND pane, uint16_t page) {
    ViewInstance* v = ObjCurrentView();
    LayoutRecord* l = ObjCurrentLayout();
    if (!v || !l || page < 1 || page > l->pageCount) return 0;
    // The view and the layout each keep a page number. Only when both already agree is there
    // nothing to do; if one lags behind, the whole switch runs.
    if (page == v->currentPage && page == l->currentPage) return 1;
    const uint16_t left = v->currentPage;
    const LPARAM record = reinterpret_cast<LPARAM>(v->recordState);
    // In browse the fields of the page being left keep the values they show.
    if (PlainBrowse(v) && l->currentPage >= 1) SendToFieldObjectsOfPage(l, OM_STOREVALUE, 0, record);
    // The undo record and the selection name slots of the page being left.
    ViewClearUndo();
    ObjDeselectAll(l);
    v->currentPage = page;
    if (!LayoutSelectPage(l, page)) return 0;
    // The event is raised after the new page is in place, and only for a real change of number
    // outside design, so reloading the same page stays silent.
    if (!(v->mode & kViewModeDesign) && left != page && Services().raiseLayoutEvent)
        Services().raiseLayoutEvent(kEventPageSwitch, left, page);
    if (PlainBrowse(v)) SendToFieldObjectsOfPage(l, OM_RELOADVALUE, kLoadValueFromRow, record);
    if (pane) InvalidateRect(pane, nullptr, TRUE);
    if (app::TraceEnabled()) {
        int objects = 0;
        for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next) ++objects;
        app::Trace("form page %u of %u objects %d", static_cast<unsigned>(page), static_cast<unsigned>(l->pageCount),
                   objects);
    }
    return 1;
}

// Null until a printer is installed; until then kMsgPrintPages goes to the default procedure.
static PanePagePrinter& PagePrinter() {
    static PanePagePrinter printer = nullptr;
    return printer;
}

void InstallPanePagePrinter(PanePagePrinter printer) { PagePrinter() = printer; }

// One state serves all panes. That is enough because there is one mouse and a press holds the
// capture until its release.
PanePointerState& PanePointer() {
    static PanePointerState state;
    return state;
}

// Replaces the whole table, so a hook missing from the new one is gone. To change a single hook,
// start from a copy of InstalledPaneServices.
void InstallPaneServices(const PaneServices& services) { Services() = services; }
const PaneServices& InstalledPaneServices() { return Services(); }

// Offsets, line, page and limit share one unit, and thumb has to be in it as well. The result is
// kept between 0 and the limit: at offset 300 a line up of 400 gives -100, which becomes 0. A
// negative limit counts as 0.
int32_t ScrollCodeTarget(int code, int32_t offset, int32_t line, int32_t page, int32_t limit, int32_t thumb) {
    int32_t target = offset;
    switch (code) {
        case SB_LINEUP: target = offset - line; break;
        case SB_LINEDOWN: target = offset + line; break;
        case SB_PAGEUP: target = offset - page; break;
        case SB_PAGEDOWN: target = offset + page; break;
        case SB_THUMBPOSITION: target = thumb; break;
        case SB_TOP: target = 0; break;
        case SB_BOTTOM: target = limit; break;
        // Codes such as SB_THUMBTRACK and SB_ENDSCROLL move nothing, so the pane does not follow
        // while the thumb is being dragged, only when it is let go.
        default: return offset;
    }
    return std::clamp<int32_t>(target, 0, std::max<int32_t>(0, limit));
}

// A line is a sixth of the window. With a window of 14400 a line is 2400, so from offset 1000 a
// line down asks for 3400, and a limit of 3000 cuts that to 3000.
int32_t ViewScrollTarget(int code, int32_t offset, int32_t window, int32_t limit, int32_t thumb) {
    return ScrollCodeTarget(code, offset, window / 6, window, limit, thumb);
}

int32_t ViewUnitsPerPixel(HWND pane, bool vertical) {
    const ViewInstance* v = ObjCurrentView();
    // A scale of 0, or no view at all, is read as full size; without a pane or device context 96
    // dots per inch are assumed. The result is at least 1, so multiplying by it never turns a
    // window into nothing.
    const int32_t scale = v && v->scale ? static_cast<int32_t>(v->scale) : static_cast<int32_t>(kScale100);
    int dpi = 96;
    if (HDC dc = pane ? GetDC(pane) : nullptr) {
        dpi = std::max(1, GetDeviceCaps(dc, vertical ? LOGPIXELSY : LOGPIXELSX));
        ReleaseDC(pane, dc);
    }
    return std::max<int32_t>(1, kTwipsPerInch * scale / dpi);
}

POINT ViewWindowExtent(HWND pane) {
    RECT c{};
    if (pane) GetClientRect(pane, &c);
    return POINT{(c.right - c.left) * ViewUnitsPerPixel(pane, false), (c.bottom - c.top) * ViewUnitsPerPixel(pane, true)};
}

void ViewUpdateScrollBars(HWND pane) {
    ViewInstance* v = ObjCurrentView();
    const LayoutRecord* l = ObjCurrentLayout();
    if (!v || !l || !pane) return;
    // The grid scrolls itself, so the pane's own bars are taken away and the limits stay as they
    // were.
    if (GridShown(v, l)) {
        HidePaneScrollBars(pane);
        return;
    }
    // Scroll bars count in points, rounded to the nearest, not in layout units, because a scroll
    // message carries the thumb position in 16 bits. ViewScrollPane multiplies by the same
    // constant on the way back.
    auto points = [](int32_t units) { return (units + kUnitsPerPoint / 2) / kUnitsPerPoint; };
    // A range can show or hide a bar, and so change the window the limits
    // were measured for: measure again until the window stays (one bar
    // that appears can bring the other).
    for (int pass = 0; pass < 3; ++pass) {
        const POINT window = ViewWindowExtent(pane);
        // The first pass always sets the ranges. A vertical bar that appears then narrows the
        // window, the second pass may bring the horizontal one, and the third measures for both.
        // Three passes are the cap, so bars that keep changing each other cannot loop for ever.
        if (pass > 0 && window.x == v->scrollLimits[1] && window.y == v->scrollLimits[3]) break;
        // Slots 0 and 2 hold the furthest offset across and down, slots 1 and 3 the window's width
        // and height. A page 20000 wide in a window of 15000 can scroll by 5000; a page smaller
        // than the window gives 0.
        v->scrollLimits[0] = std::max<int32_t>(0, l->page.right - window.x);
        v->scrollLimits[1] = window.x;
        v->scrollLimits[2] = std::max<int32_t>(0, l->page.bottom - window.y);
        v->scrollLimits[3] = window.y;
        SetScrollRange(pane, SB_HORZ, 0, points(v->scrollLimits[0]), FALSE);
        SetScrollRange(pane, SB_VERT, 0, points(v->scrollLimits[2]), FALSE);
    }
    // Only these last calls redraw the bars, once the ranges have settled.
    SetScrollPos(pane, SB_HORZ, points(v->origin[0]), TRUE);
    SetScrollPos(pane, SB_VERT, points(v->origin[1]), TRUE);
}

void ViewScrollPane(HWND pane, bool vertical, int code, int thumb) {
    ViewInstance* v = ObjCurrentView();
    if (!v || !ObjCurrentLayout()) return;
    // Limits are measured afresh before the target is worked out, since the window or the page may
    // have changed since the last scroll.
    ViewUpdateScrollBars(pane);
    const int axis = vertical ? 1 : 0;
    const int32_t window = v->scrollLimits[vertical ? 3 : 1];
    const int32_t limit = v->scrollLimits[vertical ? 2 : 0];
    const int32_t before = v->origin[axis];
    v->origin[axis] = ViewScrollTarget(code, before, window, limit, thumb * kUnitsPerPoint);
    // At either end, or for a code that moves nothing, the whole-pane repaint is skipped.
    if (v->origin[axis] == before) return;
    ViewUpdateScrollBars(pane);
    InvalidateRect(pane, nullptr, TRUE);
}

void ViewZoomAtPoint(uint32_t scale, POINT point) {
    ViewInstance* v = ObjCurrentView();
    HWND pane = app::CurrentView().window;
    if (!v || !scale) return;
    const uint32_t old = v->scale ? v->scale : kScale100;
    // The point in layout units at the old scale.
    const int64_t lx = int64_t{point.x} * old + v->origin[0];
    const int64_t ly = int64_t{point.y} * old + v->origin[1];
    v->scale = scale;
    // The window at the new scale, less the bars the new scale needs, is
    // centred on the point, within the limits the scroll bars reach (the
    // page less the window).
    if (pane) ViewUpdateScrollBars(pane);
    // Has to follow the assignment of v->scale, because the extent is measured in units of the
    // current scale. For example, old scale 20, point 1000 and origin 5000 give lx = 25000; a
    // window of 16000 asks for origin 17000, and a page 30000 wide limits that to 14000.
    const POINT window = pane ? ViewWindowExtent(pane) : POINT{0, 0};
    const int64_t nx = lx - window.x / 2;
    const int64_t ny = ly - window.y / 2;
    const LayoutRecord* l = ObjCurrentLayout();
    const int64_t maxX = l ? std::max<int32_t>(0, l->page.right - window.x) : 0;
    const int64_t maxY = l ? std::max<int32_t>(0, l->page.bottom - window.y) : 0;
    v->origin[0] = static_cast<int32_t>(std::clamp<int64_t>(nx, 0, maxX));
    v->origin[1] = static_cast<int32_t>(std::clamp<int64_t>(ny, 0, maxY));
    if (pane) {
        ViewUpdateScrollBars(pane);
        InvalidateRect(pane, nullptr, TRUE);
    }
    app::Neighbour().views->StatusRefreshPane(kStatusPaneZoom);
}

// Off is a plain flag, not a count, so a single on ends any number of offs. While it is off,
// WM_PAINT gathers the areas to repaint in v->updateRegion; switching on hands that region back to
// Windows and frees it.
void ViewSetRedraw(HWND pane, bool on) {
    ViewInstance* v = ObjCurrentView();
    if (!v) return;
    if (!on) {
        v->options |= kViewOptRedrawOff;
        return;
    }
    v->options &= static_cast<uint16_t>(~kViewOptRedrawOff);
    if (auto region = static_cast<HRGN>(v->updateRegion)) {
        InvalidateRgn(pane, region, TRUE);
        DeleteObject(region);
        v->updateRegion = nullptr;
    }
}

void ViewOnLButtonDown(HWND pane, uint32_t keys, int x, int y) {
    PanePointerState& ptr = PanePointer();
    // Everything from the last click is cleared before any early return, so a double click or
    // release that follows cannot act on an older target.
    ptr.pressed = 0;
    ptr.editTarget = 0;
    ptr.firstHit = 0;
    ptr.handled = false;
    ptr.keys = keys;
    ViewInstance* v = ObjCurrentView();
    if (!v) return;
    const POINT p = ClientToLogical(pane, x, y);
    const bool pageView = (v->options & kViewOptPageView) && !(v->mode & kViewModeFind);
    const bool find = (v->mode & kViewModeFind) != 0;
    if (!pageView && v->scale == kScale100) {
        // Runs before the hit test; when the record cannot be brought up to date the click is
        // dropped whole.
        if (Services().refreshRecord && !Services().refreshRecord()) return;
        if (!(keys & (MK_SHIFT | MK_CONTROL))) {
            uint16_t after = 0;
            HitRecord hit;
            // Goes down through overlapping objects, topmost first, until one takes the click. If
            // objects 7 and 4 lie under the point, the first call finds 7, the next with after = 7
            // finds 4, and the one after that returns 0.
            while (uint16_t i = ViewHitTestRecordObject(p.x, p.y, &hit, after)) {
                after = i;
                if (!ptr.firstHit) ptr.firstHit = i;
                if (!find && Services().objectHasEvent && Services().objectHasEvent(i, kEventMouseDown))
                    RaiseEvent(i, kEventMouseDown, p, keys);
                // A row of a repeating panel becomes the panel's current row
                // first; a record that cannot be left keeps the click.
                if (hit.panelRow >= 0 && Services().selectPanelRow && !Services().selectPanelRow(hit)) return;
                // 0xAAAAAAAA means the object has no field. Editing comes before pressing: a field
                // that accepts the edit gets the click passed on, to react to where it fell, and
                // one that refuses may still be pressed as a button below.
                if (hit.field != 0xAAAAAAAA && Services().beginFieldEdit && Services().beginFieldEdit(i, hit)) {
                    ObjSend(ObjCurrentSlot(i), 20, WM_LBUTTONDOWN, static_cast<LPARAM>(MAKELONG(p.x, p.y)));
                    RaiseEvent(i, kEventEdit, p, keys);
                    ptr.editTarget = i;
                    break;
                }
                if (!find && Pressable(i)) {
                    ptr.hit = hit;
                    Press(pane, i);
                    // An object that takes the press itself ends it at once.
                    if (ObjSend(ObjCurrentSlot(i), 20, WM_LBUTTONDOWN, static_cast<LPARAM>(MAKELONG(p.x, p.y)))) {
                        // Set before the call because ViewOnLButtonUp reads it. That call also
                        // clears the pressed object, so the real button-up arriving later starts
                        // no second click.
                        ptr.handled = true;
                        ViewOnLButtonUp(pane, x, y, keys);
                    }
                    break;
                }
                // An embedded object ends the search even when it took nothing, so objects beneath
                // it do not get the click.
                if (ObjSend(ObjCurrentSlot(i), OM_GETTYPE) == kObjOle) break;
            }
        }
    } else if (!(keys & MK_CONTROL)) {
        // While zoomed or in page view no field can be edited. A pressable object still works, and
        // in page view a click elsewhere zooms in on the point until the largest scale is reached.
        const uint16_t i = ViewObjectAt(p.x, p.y);
        if (i && Pressable(i)) {
            Press(pane, i);
            return;
        }
        if (pageView && !ViewIsMaxZoom(v->scale)) ViewZoomAtPoint(ViewZoomIn(v->scale), p);
        return;
    }
    // Reached after a click that started no field edit, including those with Shift or Ctrl held.
    // The command is posted, so it runs only once this click has been dealt with.
    if (!find && !v->fieldInEdit && app::App().mainWindow) {
        PostMessageA(app::App().mainWindow, WM_COMMAND, MAKEWPARAM(kCmdObjectClicked, 1),
                     reinterpret_cast<LPARAM>(GetDlgItem(app::App().mainWindow, kCmdObjectClicked)));
    }
}

void ViewOnLButtonUp(HWND pane, int x, int y, uint32_t keys) {
    PanePointerState& ptr = PanePointer();
    const POINT p = ClientToLogical(pane, x, y);
    ViewInstance* v = ObjCurrentView();
    // Without a press the release is still reported to the object under the mouse, except in page
    // view, and nothing else follows.
    if (!ptr.pressed || ptr.handled) {
        const bool pageView = v && (v->options & kViewOptPageView) && !(v->mode & kViewModeFind);
        if (!pageView)
            if (uint16_t i = ViewObjectAt(p.x, p.y)) RaiseEvent(i, kEventMouseUp, p, keys);
        if (!ptr.pressed) return;
    }
    const uint16_t pressed = ptr.pressed;
    // Has to be asked before ptr.pressed is cleared, since InsidePressed looks the object up
    // there.
    const bool inside = InsidePressed(p);
    ReleaseCapture();
    ptr.pressed = 0;
    ptr.inside = false;
    if (!inside) return;   // a release outside the pressed object fires nothing
    ObjSlot* s = ObjCurrentSlot(pressed);
    ptr.released = p;
    // Needed only for a release inside: leaving the object had already taken the highlight off in
    // the WM_MOUSEMOVE branch.
    ObjSend(s, OM_HIGHLIGHT, 0);
    uint32_t field = 0xAAAAAAAA;
    ObjSend(s, OM_GETFIELD, kOmQuery, reinterpret_cast<LPARAM>(&field));
    // The marker value survives when the object has no field to report. The macro runs for such an
    // object; one with a field runs it only if it answers message 72 with nonzero.
    if (field == 0xAAAAAAAA || ObjSend(s, 72, kOmQuery)) ObjSend(s, OM_RUNMACRO, 2);
    RaiseEvent(pressed, kEventMouseUp, p, keys);
    // The top bit of keys turns the click into a double click; the mouse-button bits sit far below
    // it.
    RaiseEvent(pressed, (keys & 0x80000000u) ? kEventDoubleClick : kEventClick, p, keys);
}

namespace {

// The picture field object under a drop's point, 0 when none; the field
// in edit is ended first. The point is in the main window's client
// coordinates when that window passed the drop on.
uint16_t DropTarget(HWND pane, HDROP drop, bool passedOn, HitRecord* hit) {
    const ViewInstance* v = ObjCurrentView();
    if (!v || !drop || !(v->mode & kViewModeData) || (v->mode & kViewModeDesign)) return 0;
    POINT at{};
    // DragQueryPoint answers 0 for a drop outside the client area, such as on the title bar.
    if (!DragQueryPoint(drop, &at)) return 0;
    if (passedOn && app::App().mainWindow) MapWindowPoints(app::App().mainWindow, pane, &at, 1);
    if (Services().refreshRecord && !Services().refreshRecord()) return 0;
    const POINT p = ClientToLogical(pane, at.x, at.y);
    // Only the topmost object is considered, so a picture field covered by another object does not
    // take the drop.
    const uint16_t i = ViewHitTestRecordObject(p.x, p.y, hit);
    if (!i || hit->field == 0xAAAAAAAA || ObjSend(ObjCurrentSlot(i), OM_GETTYPE) != kObjPictPlus) return 0;
    return i;
}

// A view that goes takes its floating field picker with it (the picker's
// own destruction forgets it in the view while the view is still there).
void DestroyFieldPicker(HWND pane) {
    if (HWND picker = app::ViewFieldPickerOf(pane)) DestroyWindow(picker);
    app::ViewSetFieldPicker(pane, nullptr);
}

}  // namespace

bool ViewCanDropFiles(HWND pane, HDROP drop) {
    HitRecord hit;
    // The point is read in the main window's coordinates, so this serves the question that window
    // passes on, not a drop made on the pane directly.
    if (!DropTarget(pane, drop, true, &hit)) return false;
    return Services().fieldTakesFile && Services().fieldTakesFile(hit.field);
}

bool ViewDropFiles(HWND pane, HDROP drop, const char* path) {
    const ViewInstance* v = ObjCurrentView();
    if (!v || ((v->options & kViewOptPageView) && !(v->mode & kViewModeFind)) || v->scale != kScale100) return false;
    char first[MAX_PATH] = {};
    if (!path) {
        // A name longer than a path is refused, never cut.
        if (!drop || DragQueryFileA(drop, 0, nullptr, 0) >= sizeof first) return false;
        // The length asked for above leaves out the closing zero, so with a buffer of 260 a name
        // of 259 characters fits and one of 260 is refused.
        DragQueryFileA(drop, 0, first, sizeof first);
        path = first;
    }
    HitRecord hit;
    // Compares addresses, not text: a path other than the local buffer means the caller supplied
    // it, and the drop's point is then in the main window's coordinates.
    const uint16_t i = DropTarget(pane, drop, path != first, &hit);
    if (!i || !Services().beginFieldEdit || !Services().beginFieldEdit(i, hit)) return false;
    return Services().insertFile && Services().insertFile(path);
}

// Answers a message in browse and find. Nonzero tells the window procedure that the message is
// finished; 0 sends it on to the second switch there, even if work was done here, as with WM_SIZE.
int ViewWndHandleMessage(HWND pane, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    ViewInstance* v = ObjCurrentView();
    *result = 0;
    if (!v) return 0;
    switch (message) {
        case WM_SIZE: {
            if (v->recordState && Services().resized) Services().resized(pane);
            if (v->fieldInEdit) {
                ObjSend(ObjCurrentSlot(v->fieldInEdit), kMsgNotifyRowState, message, reinterpret_cast<LPARAM>(v->recordState));
                ObjSend(ObjCurrentSlot(v->fieldInEdit), kMsgRepositionEditor, 16);
            }
            ViewUpdateScrollBars(pane);
            return 0;
        }
        case WM_PAINT:
            if (!(v->options & kViewOptRedrawOff)) {
                ViewOnPaint(pane);
                // An area gathered earlier can still be waiting although redraw is on. The posted
                // message makes ViewSetRedraw invalidate and free it.
                if (v->updateRegion && !(v->options & kViewOptRedrawOff)) PostMessageA(pane, kMsgSetRedraw, 1, 0);
                return 1;
            } else {
                // Gathered while redraw is off; painted when it comes back on.
                HRGN region = CreateRectRgn(0, 0, 0, 0);
                GetUpdateRgn(pane, region, FALSE);
                // The first region becomes the gathered one and belongs to the view; later ones
                // are merged into it and freed at once. ViewSetRedraw deletes the result.
                if (auto gathered = static_cast<HRGN>(v->updateRegion)) {
                    CombineRgn(gathered, gathered, region, RGN_OR);
                    DeleteObject(region);
                } else {
                    v->updateRegion = region;
                }
                // Tells Windows the area is dealt with. Without it WM_PAINT would come again and
                // again for as long as redraw is off.
                ValidateRect(pane, nullptr);
                return 1;
            }
        case WM_GETDLGCODE:
            return 2;
        case WM_NEXTDLGCTL:
            // A nonzero low word means wparam is a control's handle instead of a direction, and
            // that form is left to the default procedure. Otherwise wparam 0 is forward and
            // anything else backward.
            if (LOWORD(lparam) != 0) return 0;
            if (wparam == 0) {
                if (Services().tabToNextField) Services().tabToNextField();
            } else if (Services().tabToPrevField) {
                Services().tabToPrevField();
            }
            return 1;
        case WM_SETFOCUS:
            if (v->fieldInEdit) ObjSend(ObjCurrentSlot(v->fieldInEdit), OM_FOCUSOUT);
            return 0;
        case WM_CHAR: {
            const bool pageView = (v->options & kViewOptPageView) && !(v->mode & kViewModeFind);
            // Typing counts only at full size outside page view. Escape is let through everywhere,
            // so a record can be reverted while zoomed.
            if (!((v->scale == kScale100 && !pageView) || wparam == VK_ESCAPE)) return 0;
            switch (wparam) {
                case '\t':
                    if (KeyDown(VK_SHIFT)) {
                        if (Services().tabToPrevField) Services().tabToPrevField();
                    } else if (Services().tabToNextField) {
                        Services().tabToNextField();
                    }
                    return 1;
                case '\r':
                case '\n':
                    // With the preference on, Enter is sent round again as a Tab, so Shift+Enter
                    // goes to the previous field. Ctrl+Enter always runs the command in the other
                    // branch.
                    if (!KeyDown(VK_CONTROL) && Pref(kPrefEnterMovesToNextField, 0))
                        SendMessageA(pane, WM_CHAR, '\t', lparam);
                    else
                        SendMessageA(pane, WM_COMMAND, kCmdRunFind, reinterpret_cast<LPARAM>(GetDlgItem(pane, kCmdRunFind)));
                    return 1;
                case VK_ESCAPE:
                    if (Services().revertRecord) Services().revertRecord();
                    return 1;
                case ' ':
                    if (v->fieldInEdit) {
                        ObjSend(ObjCurrentSlot(v->fieldInEdit), OM_ACTIVATE, 16, reinterpret_cast<LPARAM>(v->recordState));
                        if (ObjSend(ObjCurrentSlot(v->fieldInEdit), OM_GETTYPE) == kObjButton)
                            RaiseEvent(v->fieldInEdit, kEventClick, POINT{0, 0}, 0);
                    }
                    return 1;
                default:
                    return 0;
            }
        }
        case WM_KEYDOWN: {
            // Page Down and Page Up: the next or previous page of a list in
            // page view (the record commands page there), else a window's
            // height of the pane.
            if (wparam != VK_NEXT && wparam != VK_PRIOR) return 0;
            const bool next = wparam == VK_NEXT;
            const bool pageView = (v->options & kViewOptPageView) && !(v->mode & kViewModeFind);
            const LayoutRecord* l = ObjCurrentLayout();
            // If the record command declines, the key falls through to scrolling.
            if (pageView && l && !(l->kind & kKindFormLike) && Services().browseCommand &&
                Services().browseCommand(next ? kCmdNextRecord : kCmdPreviousRecord, 0, nullptr))
                return 1;
            // Sent with no bar handle, so it counts as the pane's own scrolling and passes the
            // same hooks as a click on the bar.
            SendMessageA(pane, WM_VSCROLL, next ? SB_PAGEDOWN : SB_PAGEUP, 0);
            return 1;
        }
        case WM_COMMAND:
            if (HIWORD(wparam) == EN_SETFOCUS && LOWORD(wparam) == kFieldEditorId && Services().fieldEditorFocused)
                Services().fieldEditorFocused();
            // The focus notice above does not end the message; the browse commands see it too.
            // What they decline returns 0 and reaches ViewCommand through the second switch.
            if (Services().browseCommand &&
                Services().browseCommand(LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam)))
                return 1;
            return 0;
        case WM_VSCROLL:
        case WM_HSCROLL: {
            const int code = LOWORD(wparam);
            const int thumb = static_cast<int16_t>(HIWORD(wparam));
            const auto bar = reinterpret_cast<HWND>(lparam);
            if (Services().scroll && Services().scroll(pane, message, code, thumb, bar)) return 1;
            // A handle means the message comes from a scroll bar control. If the hook did not want
            // it, it must not move the pane.
            if (bar) return 1;
            const ViewInstance* v = ObjCurrentView();
            const int axis = message == WM_VSCROLL ? 1 : 0;
            const int32_t before = v ? v->origin[axis] : 0;
            ViewScrollPane(pane, message == WM_VSCROLL, code, thumb);
            // 277 and 276 are WM_VSCROLL and WM_HSCROLL. The hook gets the signed distance moved,
            // not the new position: from 1000 to 3400 it gets 2400, and scrolling back gives a
            // negative number.
            if (v && v->origin[axis] != before && Services().scrolled)
                Services().scrolled(message == WM_VSCROLL ? 277 : 276, v->origin[axis] - before);
            return 1;
        }
        case WM_MOUSEMOVE: {
            const POINT p = ClientToLogical(pane, static_cast<int16_t>(LOWORD(lparam)), static_cast<int16_t>(HIWORD(lparam)));
            PanePointerState& ptr = PanePointer();
            if (ptr.pressed) {
                const bool inside = InsidePressed(p);
                // The highlight is changed only when the mouse crosses the object's edge, not on
                // each move. While a press lasts no move events are raised.
                if (inside != ptr.inside) {
                    ObjSend(ObjCurrentSlot(ptr.pressed), OM_HIGHLIGHT, inside ? 1 : 0);
                    ptr.inside = inside;
                }
            } else if (uint16_t i = ViewObjectAt(p.x, p.y)) {
                RaiseEvent(i, kEventMouseMove, p, static_cast<uint32_t>(wparam));
            }
            return 0;
        }
        case WM_LBUTTONDOWN:
            ViewOnLButtonDown(pane, static_cast<uint32_t>(wparam), static_cast<int16_t>(LOWORD(lparam)),
                              static_cast<int16_t>(HIWORD(lparam)));
            return 1;
        case WM_LBUTTONUP:
            ViewOnLButtonUp(pane, static_cast<int16_t>(LOWORD(lparam)), static_cast<int16_t>(HIWORD(lparam)),
                            static_cast<uint32_t>(wparam));
            return 1;
        case WM_LBUTTONDBLCLK: {
            PanePointerState& ptr = PanePointer();
            // Windows sends a full down and up before the double click, and this message replaces
            // the second down, so both targets still come from the first click. The field in edit
            // goes before the topmost object.
            const uint16_t target = ptr.editTarget ? ptr.editTarget : ptr.firstHit;
            if (ptr.editTarget) ObjSend(ObjCurrentSlot(ptr.editTarget), OM_ACTIVATE, 16, reinterpret_cast<LPARAM>(v->recordState));
            if (target && Services().objectHasEvent && Services().objectHasEvent(target, kEventDoubleClick)) {
                const POINT p = ClientToLogical(pane, static_cast<int16_t>(LOWORD(lparam)), static_cast<int16_t>(HIWORD(lparam)));
                RaiseEvent(target, kEventDoubleClick, p, static_cast<uint32_t>(wparam));
            }
            return 1;
        }
        case WM_RBUTTONDOWN: {
            const bool pageView = (v->options & kViewOptPageView) && !(v->mode & kViewModeFind);
            if (pageView) {
                if (!ViewIsMinZoom(v->scale)) {
                    const POINT p = ClientToLogical(pane, static_cast<int16_t>(LOWORD(lparam)),
                                                    static_cast<int16_t>(HIWORD(lparam)));
                    ViewZoomAtPoint(ViewZoomOut(v->scale), p);
                }
                return 1;
            }
            // Outside page view (where it zooms) the right button shows the
            // view's context menu.
            if (Services().showContextMenu) {
                // The menu hook takes screen coordinates, the same as ContextMenuPoint supplies
                // for WM_CONTEXTMENU.
                POINT at{static_cast<int16_t>(LOWORD(lparam)), static_cast<int16_t>(HIWORD(lparam))};
                ClientToScreen(pane, &at);
                Services().showContextMenu(pane, at);
            }
            return 1;
        }
        case kMsgSetRedraw:
            ViewSetRedraw(pane, wparam != 0);
            *result = 1;
            return 1;
        case kMsgCanDropFiles:
            *result = ViewCanDropFiles(pane, reinterpret_cast<HDROP>(wparam)) ? 1 : 0;
            return 1;
        case WM_DROPFILES: {
            const auto drop = reinterpret_cast<HDROP>(wparam);
            ViewDropFiles(pane, drop, reinterpret_cast<const char*>(lparam));
            // A drop from the desktop itself is the pane's to finish.
            if (!lparam) DragFinish(drop);
            return 1;
        }
        default:
            return 0;
    }
}

// Handles messages for every pane. A pane whose owner has no window state, such as one not yet
// attached or already closed, skips the view handlers and goes straight to the second switch.
LRESULT CALLBACK ViewPaneWndProc(HWND pane, UINT message, WPARAM wparam, LPARAM lparam) {
    HWND owner = static_cast<HWND>(GetPropA(pane, kPaneOwnerProp));
    app::CurrentViewContext& ctx = app::CurrentView();
    // Copied before the pane is made current, because ctx is a reference and the tests further
    // down expect to find the pane in ctx.window.
    HWND savedWindow = ctx.window;
    auto restore = [&]() {
        // Puts back the view that was current before the message, if its window still exists, as
        // handling may have destroyed it. A new early return has to call this too, or code that
        // sent the message would go on with the wrong view. In a message sent from inside this
        // pane's own handling the saved window is the pane, and nothing changes.
        if (savedWindow && savedWindow != pane && IsWindow(savedWindow)) app::ViewMakeCurrent(savedWindow);
    };
    if (owner && ViewGetWindowState(owner)) {
        app::ViewMakeCurrent(pane);
        ViewInstance* v = ObjCurrentView();
        LayoutRecord* l = ObjCurrentLayout();
        if (v && l) {
            LRESULT result = 0;
            int taken = 0;
            // What the grid leaves goes the usual way.
            const bool gridShown = GridShown(v, l);
            // The style is tested first so that the bars are hidden once and not on each message,
            // as hiding them changes the client area and brings further messages.
            if (gridShown) {
                // The grid has scroll bars of its own: the pane's give way
                // (a form's view brings them back).
                if (GetWindowLongA(pane, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL)) HidePaneScrollBars(pane);
                taken = app::Neighbour().grids->ViewGridHandleMessage(pane, message, wparam, lparam, &result) ? 1 : 0;
                if (taken && message == WM_PAINT && app::TraceEnabled()) {
                    RECT w{};
                    GetWindowRect(pane, &w);
                    const LONG style = GetWindowLongA(pane, GWL_STYLE);
                    app::Trace("view pane painted grid %ld %ld %ld %ld pane bars %d %d", static_cast<long>(w.left),
                               static_cast<long>(w.top), static_cast<long>(w.right), static_cast<long>(w.bottom),
                               (style & WS_HSCROLL) ? 1 : 0, (style & WS_VSCROLL) ? 1 : 0);
                }
            }
            // In grid mode what the grid leaves goes to the second switch. A grid shown only
            // because of its layout's kind lets the browse handler below try first.
            if (taken || (v->mode & kViewModeGrid)) {
                // answered by the grid
            } else if (v->mode & kViewModeDesign) {
                // Design paints through the same routine as browse; all other messages go to the
                // design hook, and a command it leaves gets a second chance with the command hook.
                if (message == WM_PAINT) {
                    ViewOnPaint(pane);
                    taken = 1;
                } else if (Services().designMessage) {
                    taken = Services().designMessage(pane, message, wparam, lparam, &result) ? 1 : 0;
                }
                if (!taken && message == WM_COMMAND && Services().designCommand)
                    taken = Services().designCommand(LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam),
                                                     &result) ? 1 : 0;
            } else if (v->mode & (kViewModeData | kViewModeFind)) {
                // Painting and scrolling need no records; the rest waits
                // until the view's data is ready.
                if (DataReady(v) || message == WM_PAINT || message == WM_VSCROLL || message == WM_HSCROLL ||
                    message == WM_SIZE || message == kMsgSetRedraw || message == WM_CHAR || message == WM_KEYDOWN ||
                    message == WM_LBUTTONDOWN ||
                    message == WM_LBUTTONUP || message == WM_MOUSEMOVE || message == WM_RBUTTONDOWN)
                    taken = ViewWndHandleMessage(pane, message, wparam, lparam, &result);
            }
            if (taken == 2) {
                restore();
                return 0;
            }
            if (taken) {
                restore();
                return result;
            }
        }
    }
    LRESULT result = 0;
    switch (message) {
        case WM_DESTROY:
            // The order is needed: the picker goes while the view can still be told, the view is
            // closed while the owner is known, and the property is removed last. The current view
            // is released only if it was this pane.
            DestroyFieldPicker(pane);
            if (owner && ViewGetWindowState(owner)) ViewCloseWindow(owner);
            result = DefWindowProcA(pane, message, wparam, lparam);
            RemovePropA(pane, kPaneOwnerProp);
            if (ctx.window == pane) app::ViewReleaseCurrent();
            return result;
        case WM_ERASEBKGND:
            // wparam is the device context to fill. When nothing was filled, the default procedure
            // erases with the class brush.
            if (ctx.window == pane && ctx.view && ViewEraseBackground(pane, reinterpret_cast<HDC>(wparam))) {
                restore();
                return 1;
            }
            break;
        case WM_CHAR:
            // Browse and find answer Escape themselves, so this serves design, grid mode and views
            // without a layout.
            if (wparam == VK_ESCAPE && ctx.view && app::App().mainWindow) {
                SendMessageA(app::App().mainWindow, WM_COMMAND, kCmdViewEscape, 0);
                restore();
                return 0;
            }
            break;
        case WM_COMMAND:
            if (ViewCommand(pane, LOWORD(wparam), &result, lparam)) {
                restore();
                return result;
            }
            break;
        case WM_SETCURSOR:
            // Over the pane itself while the program is busy: the hourglass.
            if (reinterpret_cast<HWND>(wparam) == pane && LOWORD(lparam) == HTCLIENT && app::WaitCursorLevel() > 0) {
                SetCursor(LoadCursorA(nullptr, IDC_WAIT));
                restore();
                return 1;
            }
            break;
        case kMsgRenderFormat:
            if (wparam == 3 && GetPropA(pane, kRenderingProp)) {
                // The value is taken off the window as it is handed over, so a second request
                // finds nothing and goes to the default procedure.
                const auto value = reinterpret_cast<LRESULT>(RemovePropA(pane, kRenderingProp));
                restore();
                return value;
            }
            break;
        case WM_CONTEXTMENU:
            // Shift+F10, the menu key, or a right click on the field in edit.
            if (ctx.window == pane && ctx.view && Services().showContextMenu) {
                Services().showContextMenu(pane, ContextMenuPoint(pane, lparam));
                restore();
                return 0;
            }
            break;
        case kMsgPaneShow:
            // Other values are swallowed without changing the window.
            if (wparam == 1 && lparam == 1) ShowWindow(pane, SW_SHOW);
            restore();
            return 0;
        case kMsgSetRedraw:
            // Serves the states whose handlers do not take the message, such as design; browse and
            // find answer it in ViewWndHandleMessage.
            ViewSetRedraw(pane, wparam != 0);
            restore();
            return 1;
        case kMsgPrintPages:
            if (PagePrinter() && ctx.view) {
                result = PagePrinter()(pane, reinterpret_cast<HDC>(wparam));
                restore();
                return result;
            }
            break;
        case kMsgToMainWindow:
            // Restored before the send, so the main window works with the view that was current
            // before this message.
            restore();
            return app::App().mainWindow ? SendMessageA(app::App().mainWindow, message, wparam, lparam) : 0;
        case WM_PAINT: {
            // No layout to show: the placeholder's picture, else nothing.
            if (PlaceholderProc()) {
                restore();
                return CallWindowProcA(PlaceholderProc(), pane, message, wparam, lparam);
            }
            PAINTSTRUCT ps;
            // The empty pair marks the area as painted; without it Windows would keep sending
            // WM_PAINT.
            BeginPaint(pane, &ps);
            EndPaint(pane, &ps);
            restore();
            return 0;
        }
        default:
            break;
    }
    restore();
    return DefWindowProcA(pane, message, wparam, lparam);
}

// Takes the class name over from whoever registered it first and keeps that procedure as the
// placeholder. Calling it again is harmless, since its own registration is recognised. It has to
// run before any pane exists, because Windows does not unregister a class that still has windows,
// and registering the same name again would then fail.
bool RegisterViewPaneClass() {
    WNDCLASSA existing{};
    if (GetClassInfoA(nullptr, kViewPaneClassName, &existing)) {
        if (existing.lpfnWndProc == ViewPaneWndProc) return true;
        PlaceholderProc() = existing.lpfnWndProc;
        UnregisterClassA(kViewPaneClassName, nullptr);
    }
    WNDCLASSA wc{};
    // Without this style Windows sends a second button-down in place of WM_LBUTTONDBLCLK, and the
    // double-click handling would never run.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = ViewPaneWndProc;
    // Windows accepts a system colour number plus one in place of a brush handle.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kViewPaneClassName;
    return RegisterClassA(&wc) != 0;
}

void InstallViewPane() {
    app::RegisterViewPaneClass();   // the core's class first: its painting stays for views without a layout
    RegisterViewPaneClass();
    InstallViewSectionOwners();
    FontBuildFaceTable();
}

}  // namespace views
