// The tab box's window procedure: the list-box messages it answers itself,
// keyboard selection, clicks and dragging the selected tab.
#include <algorithm>
#include <cstring>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "auto_repeat_button.h"
#include "platform/vlmrsup.h"
#include "platform/win_dialogs.h"
#include "platform/win_gdi.h"
#include "tab_box_internal.h"

using namespace tabbox;

namespace {

// One drag at a time, process-wide.
struct DragState {
    // Null while no drag runs. The window procedure compares it with its own handle before passing
    // on moves, releases, timer ticks and destruction.
    HWND window = nullptr;
    int lineX = 0;
    bool lineShown = false;
    int direction = 0;  // 1 left, 2 right; also the timer id
    HCURSOR kept = nullptr;
    HCURSOR dropCursor = nullptr;
    HCURSOR noDropCursor = nullptr;
};
DragState drag;

constexpr UINT kDragScrollFirst = 250, kDragScrollNext = 50;
constexpr int kDragEdge = 15, kDragStep = 10, kArrowStep = 10;

int HalfEdge(HWND w) { return TabBoxGetEdgeMetrics(w, nullptr).cx / 2; }

// Widens the tab's rectangle by half an edge bitmap on both sides, because joints straddle the
// borders between tabs. An index of -1 has no rectangle and invalidates nothing. No erase is asked
// for, as TabBoxPaint fills the face itself.
void InvalidateTab(HWND w, int index) {
    RECT r{};
    if (!TabBoxGetTabRect(w, index, &r)) return;
    const int half = HalfEdge(w);
    r.left -= half;
    r.right += half;
    r.top = 0;
    InvalidateRect(w, &r, FALSE);
}

// Moves the selection without notifying the parent and without asking whether the tab is enabled;
// the key and mouse handlers test that first. Index -1 clears the selection and still returns
// LB_ERR, as a list box does.
LRESULT SetCurrent(HWND w, int index) {
    if (index != -1 && !InRange(w, index)) return LB_ERR;
    const int current = Word(w, kCurrentTab);
    if (index != current) {
        InvalidateTab(w, current);
        InvalidateTab(w, index);
        SetWord(w, kCurrentTab, index);
    }
    return index == -1 ? LB_ERR : 0;
}

bool NoRedraw(HWND w) { return Style(w) & LBS_NOREDRAW; }

// The list box's real item data is the record pointer, while LB_SETITEMDATA sent to the window
// sets the caller's value inside the record. Changing the pointer therefore has to go through
// CallBase.
void FreeItem(HWND w, int index) {
    if (TabBoxItem* item = Item(w, index)) {
        app::MemFree(item);
        CallBase(w, LB_SETITEMDATA, static_cast<WPARAM>(index), 0);
    }
}

// Leaves the strings in place without records, so LB_RESETCONTENT must follow at once.
void FreeAll(HWND w) {
    for (int i = Count(w) - 1; i >= 0; --i) FreeItem(w, i);
}

// Brings the window words back in range after tabs were added or removed. With three tabs and the
// last one both first visible and current, deleting it changes both words from 2 to 1 and resets
// the scroll offset. An empty box ends with -1 in both and a row height of 0. The parent is not
// notified.
void FixWords(HWND w) {
    const int n = Count(w);
    const int first = Word(w, kFirstTab);
    if (first < 0 && n > 0) {
        SetWord(w, kFirstTab, 0);
        SetWord(w, kScrollOffset, 0);
    } else if (first >= n) {
        SetWord(w, kFirstTab, n - 1);
        SetWord(w, kScrollOffset, 0);
    }
    const int current = Word(w, kCurrentTab);
    if (current < 0) SetWord(w, kCurrentTab, -1);
    else if (current >= n) SetWord(w, kCurrentTab, n - 1);
    if (n == 0) SetWord(w, kRowHeight, 0);
}

// Computes the record's size from the text in the window's font. A text 40 pixels wide with a 9
// pixel edge bitmap gives a width of 58. The row height is raised to fit but not lowered here.
void MeasureTab(HWND w, int index) {
    TabBoxItem* item = Item(w, index);
    if (!item) return;
    const SIZE edge = TabBoxGetEdgeMetrics(w, nullptr);
    char text[TABBOX_MAX_TEXT + 2] = {};
    const LRESULT length = CallBase(w, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length > 0 && length <= TABBOX_MAX_TEXT)
        CallBase(w, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    HDC dc = GetDC(w);
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(w, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SIZE extent{0, 0};
    GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &extent);
    if (old) SelectObject(dc, old);
    ReleaseDC(w, dc);
    const LONG textHeight = std::max<LONG>(extent.cy, tm.tmHeight);
    item->height = static_cast<uint16_t>(std::max<LONG>(textHeight, edge.cy));
    item->width = static_cast<uint16_t>(extent.cx + 2 * edge.cx);
    if (item->height > Word(w, kRowHeight)) SetWord(w, kRowHeight, item->height);
}

void InvalidateFrom(HWND w, int index) {
    RECT r{}, client{};
    GetClientRect(w, &client);
    if (TabBoxGetTabRect(w, index, &r)) client.left = std::max<LONG>(client.left, r.left - HalfEdge(w));
    InvalidateRect(w, &client, TRUE);
}

// Adds the string, attaches a zeroed record and then measures, since MeasureTab does nothing
// without a record. Text over 89 characters is refused before the list box sees it, which keeps it
// within the buffers used for measuring and painting. The index the list box returns is used from
// there on, as it can differ from wParam.
LRESULT AddTab(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    const char* text = reinterpret_cast<const char*>(lParam);
    if (!text || std::strlen(text) > TABBOX_MAX_TEXT) return LB_ERR;
    const LRESULT index = CallBase(w, message, wParam, lParam);
    if (index == LB_ERR || index == LB_ERRSPACE) {
        VlmrSupInternalError();
        return index;
    }
    auto* item = static_cast<TabBoxItem*>(app::MemAllocZeroed(sizeof(TabBoxItem)));
    if (!item) {
        // A string must not stay without a record, because painting reads the record of each tab
        // it draws without testing it.
        CallBase(w, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
        VlmrSupInternalError();
        return LB_ERRSPACE;
    }
    CallBase(w, LB_SETITEMDATA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item));
    FixWords(w);
    MeasureTab(w, static_cast<int>(index));
    if (!NoRedraw(w)) {
        InvalidateFrom(w, static_cast<int>(index));
        TabBoxLayoutArrows(w);
    }
    return index;
}

LRESULT DeleteTab(HWND w, int index) {
    if (!InRange(w, index)) return LB_ERR;
    // The record goes first: once the string is deleted, this index belongs to the next tab.
    FreeItem(w, index);
    CallBase(w, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    FixWords(w);
    if (!NoRedraw(w)) {
        InvalidateRect(w, nullptr, TRUE);
        TabBoxLayoutArrows(w);
    }
    return 0;
}

// Steps from the current tab, wrapping at both ends; the result is
// selected (with a notification) only when it is enabled.
int StepFrom(HWND w, int current, int step) {
    const int n = Count(w);
    if (n == 0) return current;
    int next = current + step;
    // With nothing selected (-1), a forward step gives tab 0 and a backward step gives the last
    // tab.
    if (next < 0) next = n - 1;
    if (next >= n) next = n == 1 ? current : 0;
    return next;
}

// The next enabled tab in direction `step`, skipping disabled ones;
// wrapping onto a disabled tab stops there.
int NextEnabled(HWND w, int current, int step) {
    // With tabs 0 to 3, tab 2 disabled and tab 1 current, a forward step gives 3. If 3 is disabled
    // too, the walk leaves the row and StepFrom wraps from 3 to tab 0, whatever its state;
    // SelectByKey then refuses it if it is disabled.
    const int n = Count(w);
    int at = current;
    for (int i = 0; i < n; ++i) {
        const int next = current + step * (i + 1);
        if (next < 0 || next >= n) return StepFrom(w, at, step);  // wrapped: not skipped further
        at = next;
        if (Enabled(w, next)) return next;
    }
    return current;
}

bool SelectByKey(HWND w, int target) {
    const int current = Word(w, kCurrentTab);
    if (target == current || !InRange(w, target) || !Enabled(w, target)) return false;
    SetCurrent(w, target);
    Notify(w, TBXN_SELCHANGE);
    return true;
}

// The dialog manager sends WM_GETDLGCODE with the pending message before it handles a key, and the
// selection moves right here, as a side effect of the query. Tab is claimed just while Ctrl is
// down, so a plain Tab still leaves the control.
LRESULT DialogCode(HWND w, WPARAM key, LPARAM lParam) {
    const auto* query = reinterpret_cast<const MSG*>(lParam);
    const bool ctrlTab = key == VK_TAB && GetKeyState(VK_CONTROL) < 0;
    if (query && query->message == WM_KEYDOWN) {
        const int current = Word(w, kCurrentTab);
        int step = 0;
        if (key == VK_RIGHT || key == VK_DOWN) step = 1;
        else if (key == VK_LEFT || key == VK_UP) step = -1;
        else if (ctrlTab) step = GetKeyState(VK_SHIFT) < 0 ? -1 : 1;
        if (step) SelectByKey(w, NextEnabled(w, current, step));
    }
    return ctrlTab ? DLGC_WANTARROWS | DLGC_WANTTAB : DLGC_WANTARROWS;
}

// Steps with StepFrom, so unlike in DialogCode a disabled neighbour is not skipped and the key has
// no effect. Unused characters go to DefWindowProc instead of the list box, whose own character
// search would otherwise run.
LRESULT Character(HWND w, WPARAM ch, LPARAM lParam) {
    int step = 0;
    if (ch == 39 || ch == 40) step = 1;
    else if (ch == 37 || ch == 38) step = -1;
    else if (ch == VK_TAB && GetKeyState(VK_CONTROL) < 0) step = GetKeyState(VK_SHIFT) < 0 ? -1 : 1;
    const int current = Word(w, kCurrentTab);
    const int target = step ? StepFrom(w, current, step) : current;
    if (step && target != current && InRange(w, target)) {
        if (!Enabled(w, target)) return 0;
        SetCurrent(w, target);
        Notify(w, TBXN_SELCHANGE);
        return 0;
    }
    return DefWindowProcA(w, WM_CHAR, ch, lParam);
}

// ---- dragging

void DrawDropLine(HWND w, int x) {
    RECT client{};
    GetClientRect(w, &client);
    HDC dc = GetDC(w);
    HPEN pen = CreatePen(PS_SOLID, 6, RGB(192, 192, 192));
    HGDIOBJ old = SelectObject(dc, pen);
    // XOR makes a second drawing at the same x restore the pixels, provided nothing repainted them
    // in between. Callers must therefore keep drag.lineX and drag.lineShown in step with what is
    // on screen.
    const int mode = SetROP2(dc, R2_XORPEN);
    MoveToEx(dc, x, 0, nullptr);
    LineTo(dc, x, client.bottom);
    SetROP2(dc, mode);
    SelectObject(dc, old);
    DeleteObject(pen);
    ReleaseDC(w, dc);
}

void EraseDropLine(HWND w) {
    if (drag.lineShown) DrawDropLine(w, drag.lineX);
    drag.lineShown = false;
}

void StopDragTimer(HWND w) {
    if (drag.direction) AutoRepeatTimerCalls().kill(w, static_cast<UINT_PTR>(drag.direction));
    drag.direction = 0;
}

// The drop position for a client point, or false when there is none.
bool DropPosition(HWND w, POINT p, int& x) {
    RECT client{};
    GetClientRect(w, &client);
    if (!PtInRect(&client, p)) return false;
    const int hit = TabBoxHitTest(w, p);
    RECT r{};
    if (hit >= 0 && TabBoxGetTabRect(w, hit, &r)) {
        // Over a tab the drop position is its left edge, that is, before it; elsewhere in the box
        // it is just behind the last tab.
        x = r.left;
    } else {
        const int n = Count(w);
        if (n == 0 || !TabBoxGetTabRect(w, n - 1, &r)) return false;
        x = r.right + 1;
    }
    // A tab scrolled partly out has its left edge outside the box: -12 becomes 0.
    x = std::clamp<int>(x, client.left, client.right);
    return true;
}

void StartDrag(HWND w) {
    SetCapture(w);
    drag = DragState{};
    drag.window = w;
    drag.dropCursor = LoadCursorA(Resources(), MAKEINTRESOURCE(IDC_TABBOX_DROP));
    drag.noDropCursor = LoadCursorA(Resources(), MAKEINTRESOURCE(IDC_TABBOX_NO_DROP));
    drag.kept = GetCursor();
}

// Follows the pointer with the drop line and starts a scroll timer near the left or right end.
// Each move cancels the running timer, so the long first delay begins again.
void DragMove(HWND w, POINT p) {
    StopDragTimer(w);
    int x = 0;
    if (DropPosition(w, p, x)) {
        if (!drag.lineShown || x != drag.lineX) {
            if (drag.lineShown) EraseDropLine(w);
            else if (drag.dropCursor) SetCursor(drag.dropCursor);
            DrawDropLine(w, x);
            drag.lineX = x;
            drag.lineShown = true;
        }
    } else if (drag.lineShown) {
        EraseDropLine(w);
        if (drag.noDropCursor) SetCursor(drag.noDropCursor);
        return;
    }
    RECT client{};
    GetClientRect(w, &client);
    // Sideways the zones have no outer limit: level with the box but left of it, x = -40 can still
    // scroll left. Above or below it nothing scrolls. In a box 300 wide, the zones are x below 15
    // and x above 285.
    if (p.y < client.top || p.y >= client.bottom) return;
    if (p.x < client.left + kDragEdge) drag.direction = 1;
    else if (p.x > client.right - kDragEdge) drag.direction = 2;
    if (drag.direction) AutoRepeatTimerCalls().set(w, static_cast<UINT_PTR>(drag.direction), kDragScrollFirst);
}

void DragTick(HWND w, UINT_PTR id) {
    if (!drag.direction || id != static_cast<UINT_PTR>(drag.direction)) return;
    const bool shown = drag.lineShown;
    // The line has to go before the row scrolls, and UpdateWindow has to paint before it is drawn
    // again. A paint arriving later would wipe the line, and the next XOR would then draw one
    // instead of erasing it.
    EraseDropLine(w);
    TabBoxScroll(w, drag.direction == 1 ? -kDragStep : kDragStep);
    UpdateWindow(w);
    AutoRepeatTimerCalls().set(w, id, kDragScrollNext);
    if (shown) {
        DrawDropLine(w, drag.lineX);
        drag.lineShown = true;
    }
}

// Ends a drag on release or destruction. The drop is reported after the state is reset, so the
// parent's handler runs with no drag in progress. The tabs are not reordered here; the parent just
// learns where the button was released. A point outside the client area, such as the (-1, -1)
// passed on WM_DESTROY, sends nothing.
void EndDrag(HWND w, POINT p) {
    EraseDropLine(w);
    StopDragTimer(w);
    const HCURSOR kept = drag.kept;
    if (drag.dropCursor) DestroyCursor(drag.dropCursor);
    if (drag.noDropCursor) DestroyCursor(drag.noDropCursor);
    drag = DragState{};
    ReleaseCapture();
    SetCursor(kept);
    RECT client{};
    GetClientRect(w, &client);
    if ((Style(w) & LBS_NOTIFY) && PtInRect(&client, p)) {
        SendMessageA(GetParent(w), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w), TBXN_TABDROPPED),
                     MAKELPARAM(static_cast<WORD>(p.x), TBXN_TABDROPPED));
    }
}

// Coordinates are signed 16-bit values: with the mouse captured, a low word of 0xFFF6 means x =
// -10, not 65526.
POINT PointOf(LPARAM lParam) { return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))}; }

// A press on another enabled tab selects it; a press on the tab already current can start a drag.
// The new selection is painted before the parent is told, so it shows even if the handler takes
// long.
void Press(HWND w, LPARAM lParam) {
    const POINT p = PointOf(lParam);
    const int hit = TabBoxHitTest(w, p);
    if (hit < 0 || !Enabled(w, hit)) return;
    if (hit != Word(w, kCurrentTab)) {
        SetCurrent(w, hit);
        UpdateWindow(w);
        Notify(w, TBXN_SELCHANGE);
        return;
    }
    if ((Style(w) & TBXS_DRAGTABS) && !GetCapture()) StartDrag(w);
}

void ScrollByArrow(HWND w) {
    const UINT half = SpinButtonGetState(Button(w));
    if (half == IDB_TABBOX_SCROLL_LEFT || half == IDB_TABBOX_SCROLL_LEFT_SMALL) TabBoxScroll(w, -kArrowStep);
    else if (half == IDB_TABBOX_SCROLL_RIGHT || half == IDB_TABBOX_SCROLL_RIGHT_SMALL) TabBoxScroll(w, kArrowStep);
}

LRESULT Create(HWND w, LPARAM lParam) {
    SetWindowLongA(w, GWL_STYLE, GetWindowLongA(w, GWL_STYLE) | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | LBS_MULTIPLESEL);
    SetWord(w, kFirstTab, -1);
    SetWord(w, kScrollOffset, 0);
    SetWord(w, kCurrentTab, -1);
    SetWord(w, kRowHeight, 0);
    SetButton(w, nullptr);
    const LRESULT result = CallBase(w, WM_CREATE, 0, lParam);
    if (result != -1) TabBoxLayoutArrows(w);
    return result;
}

void Destroy(HWND w) {
    FreeAll(w);
    CallBase(w, LB_RESETCONTENT, 0, 0);
    delete Button(w);
    SetButton(w, nullptr);
    SetWord(w, kFirstTab, -1);
    SetWord(w, kCurrentTab, -1);
    SetWord(w, kRowHeight, 0);
}

}  // namespace

LRESULT CALLBACK TabBoxWndProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    const int index = static_cast<int>(wParam);
    switch (message) {
    case WM_CREATE: return Create(w, lParam);
    case WM_DESTROY:
        if (drag.window == w) EndDrag(w, POINT{-1, -1});
        Destroy(w);
        return CallBase(w, message, wParam, lParam);
    case WM_SIZE:
        TabBoxLayoutArrows(w);
        if (wParam == 0 && lParam == 0) return 0;
        return CallBase(w, message, wParam, lParam);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The focus rectangle is drawn by TabBoxPaint, so a focus change repaints the box; the
        // list box is not told of it.
        InvalidateRect(w, nullptr, TRUE);
        Notify(w, message == WM_SETFOCUS ? TBXN_SETFOCUS : TBXN_KILLFOCUS);
        return 0;
    case WM_SETREDRAW: {
        const LRESULT r = CallBase(w, message, wParam, lParam);
        // Read after the base call, so a style change made there is not overwritten.
        const LONG style = GetWindowLongA(w, GWL_STYLE);
        SetWindowLongA(w, GWL_STYLE, wParam ? (style & ~LBS_NOREDRAW) : (style | LBS_NOREDRAW));
        return r;
    }
    case WM_PAINT: TabBoxPaint(w); return 0;
    case WM_ERASEBKGND:
    // Keys are kept from the list box, which would move its own selection; DialogCode does the key
    // handling.
    case WM_KEYDOWN:
    case WM_KEYUP: return DefWindowProcA(w, message, wParam, lParam);
    case WM_GETDLGCODE: return DialogCode(w, wParam, lParam);
    case WM_CHAR: return Character(w, wParam, lParam);
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_TABBOX_ARROWS && HIWORD(wParam) == 0) {
            ScrollByArrow(w);
            return 0;
        }
        return CallBase(w, message, wParam, lParam);
    case LB_ADDSTRING:
    case LB_INSERTSTRING: return AddTab(w, message, wParam, lParam);
    case LB_DELETESTRING: return DeleteTab(w, index);
    case LB_RESETCONTENT: {
        // Resetting the content discards the pointers, so the records are freed first.
        FreeAll(w);
        const LRESULT r = CallBase(w, message, wParam, lParam);
        FixWords(w);
        if (!NoRedraw(w)) TabBoxLayoutArrows(w);
        return r;
    }
    case LB_SETCURSEL: return SetCurrent(w, index);
    case LB_GETCURSEL: return Word(w, kCurrentTab);
    case LB_GETSEL: return InRange(w, index) && index == Word(w, kCurrentTab) ? 1 : 0;
    case LB_GETTOPINDEX: return Word(w, kFirstTab);
    case LB_SETTOPINDEX:
        if (!InRange(w, index)) return LB_ERR;
        SetWord(w, kFirstTab, index);
        SetWord(w, kScrollOffset, 0);
        InvalidateRect(w, nullptr, TRUE);
        return 0;
    case LB_GETHORIZONTALEXTENT: return Word(w, kScrollOffset);
    case LB_SETHORIZONTALEXTENT:
        if (index != Word(w, kScrollOffset)) {
            SetWord(w, kScrollOffset, index);
            InvalidateRect(w, nullptr, TRUE);
        }
        return 0;
    // Here wParam is a signed number of pixels to scroll, not a count of tab stops.
    case LB_SETTABSTOPS: return TabBoxScroll(w, static_cast<int>(static_cast<INT_PTR>(wParam)));
    case LB_GETITEMRECT:
        return TabBoxGetTabRect(w, index, reinterpret_cast<RECT*>(lParam)) ? 0 : LB_ERR;
    // Item height means the tab's width here, for reading and for setting alike.
    case LB_GETITEMHEIGHT: {
        const TabBoxItem* item = Item(w, index);
        return item ? item->width : LB_ERR;
    }
    case LB_SETITEMHEIGHT: {
        TabBoxItem* item = Item(w, index);
        if (!item) return LB_ERR;
        item->width = LOWORD(lParam);
        if (!NoRedraw(w)) {
            InvalidateFrom(w, index);
            TabBoxLayoutArrows(w);
        }
        return 0;
    }
    case LB_GETITEMDATA: {
        const TabBoxItem* item = Item(w, index);
        return item ? item->data : LB_ERR;
    }
    case LB_SETITEMDATA: {
        TabBoxItem* item = Item(w, index);
        if (!item) return LB_ERR;
        item->data = lParam;
        return 0;
    }
    // These act on the list box's own selection or columns, while the current tab is kept in a
    // window word.
    case LB_SETSEL: case LB_SELECTSTRING: case LB_DIR: case LB_GETSELCOUNT: case LB_GETSELITEMS:
    case LB_SETCOLUMNWIDTH: case LB_SELITEMRANGE: case LB_SETCARETINDEX: case LB_GETCARETINDEX:
        return LB_ERR;
    case TBXM_ENABLETAB: {
        TabBoxItem* item = Item(w, index);
        if (!item) return LB_ERR;
        item->flags = lParam ? (item->flags & ~kTabDisabled) : (item->flags | kTabDisabled);
        InvalidateRect(w, nullptr, TRUE);
        return 0;
    }
    case TBXM_ISTABENABLED: return Enabled(w, index) ? 1 : 0;
    case TBXM_SETTABTEXT: {
        TabBoxItem* item = Item(w, index);
        const char* text = reinterpret_cast<const char*>(lParam);
        if (!item || !text || std::strlen(text) > TABBOX_MAX_TEXT) return LB_ERR;
        // The string is replaced through CallBase, not DeleteTab, so the record with its flags and
        // caller data survives and is attached again. The width stays as it was; LB_SETITEMHEIGHT
        // sets another.
        CallBase(w, LB_DELETESTRING, wParam, 0);
        const LRESULT at = CallBase(w, LB_INSERTSTRING, wParam, lParam);
        if (at >= 0) CallBase(w, LB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(item));
        InvalidateRect(w, nullptr, TRUE);
        return 0;
    }
    case WM_LBUTTONDOWN: Press(w, lParam); return 0;
    case WM_MOUSEMOVE:
        if (drag.window == w) DragMove(w, PointOf(lParam));
        return 0;
    case WM_LBUTTONUP:
        if (drag.window == w) EndDrag(w, PointOf(lParam));
        return 0;
    case WM_TIMER:
        if (drag.window == w) DragTick(w, wParam);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (TabBoxHitTest(w, PointOf(lParam)) >= 0) Notify(w, TBXN_DBLCLK);
        return 0;
    case WM_RBUTTONDOWN: Notify(w, TBXN_RBUTTONDOWN); return 0;
    default: return CallBase(w, message, wParam, lParam);
    }
}

// Builds the class on top of the system list box, whose procedure and extra sizes are kept in
// Base(). If registration fails, the flag is not set and a later call tries again.
BOOL TabBoxRegisterClass(HINSTANCE instance) {
    ListBoxClass& base = Base();
    WNDCLASSA existing{};
    if (base.registered && GetClassInfoA(instance, TABBOX_CLASS_NAME, &existing)) return TRUE;
    WNDCLASSA listBox{};
    if (!GetClassInfoA(nullptr, "LISTBOX", &listBox)) return FALSE;
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = TabBoxWndProc;
    wc.cbClsExtra = listBox.cbClsExtra;
    // The window words lie behind the list box's own bytes, so neither overwrites the other.
    wc.cbWndExtra = listBox.cbWndExtra + kExtraBytes;
    wc.hInstance = instance;
    wc.hCursor = listBox.hCursor;
    wc.hIcon = listBox.hIcon;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1));
    wc.lpszClassName = TABBOX_CLASS_NAME;
    base.proc = listBox.lpfnWndProc;
    base.clsExtra = listBox.cbClsExtra;
    base.wndExtra = listBox.cbWndExtra;
    if (!RegisterClassA(&wc)) return FALSE;
    base.registered = true;
    return TRUE;
}
