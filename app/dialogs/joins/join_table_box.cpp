// The table boxes of the join canvas: their positions in canvas
// coordinates, bringing a box to the front when it is clicked, at most two
// boxes with a selected field, and the rubber-band line the user drags from
// a field of one box onto a field of another to ask the host to join them.
#include <cstring>

#include "app_state.h"
#include "join_canvas.h"
#include "list_controls.h"
#include "message_box.h"
#include "prop_atoms.h"

namespace {

// Indexes given to app::PropName. The two positions are kept on each box as integers cast to
// handles, so a stored 0 cannot be told from a missing property.
constexpr int kPropBoxLeft = 16;
constexpr int kPropBoxTop = 18;
constexpr int kPropBoxCanvasFocus = 0;

// One drag at a time in the whole program.
struct BoxDrag {
    // Pressed sets 1, StartLine raises it to 2, and Release or EndDrag puts it back to 0.
    int state = 0;  // 0 idle, 1 pressed in a box, 2 dragging a line
    HWND source = nullptr;
    HWND canvas = nullptr;
    // Both ends are in canvas client coordinates, as the line is drawn in the canvas's own
    // context.
    POINT from{}, to{};
    HWND target = nullptr;
    int targetRow = -1;
    // A drop asks for a join only when this is set; `target` alone proves nothing, as it stays
    // filled after the pointer has left that box.
    bool overTarget = false;
    HDC dc = nullptr;
    HCURSOR cursor = nullptr;
    int cursorId = 0;
    // The last two different boxes activated. They outlive a drag and are the two that may keep a
    // selected field.
    HWND focused = nullptr, previous = nullptr;
    WNDPROC kept = nullptr;
};

BoxDrag& Drag() {
    static BoxDrag d;
    return d;
}

// Hands a message to the procedure kept by JoinTableBoxKeepProc. Without one DefWindowProcA takes
// it, which knows nothing of list box messages.
LRESULT PassOn(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC kept = Drag().kept;
    return kept ? CallWindowProcA(kept, box, message, wParam, lParam) : DefWindowProcA(box, message, wParam, lParam);
}

HCURSOR LoadDragCursor(int id) {
    HCURSOR c = app::App().resources ? LoadCursorA(app::App().resources, MAKEINTRESOURCE(id)) : nullptr;
    if (!c) c = LoadCursorA(nullptr, id == kCursorJcNoDrop ? IDC_NO : IDC_CROSS);
    return c;
}

// The handle is remembered because WM_SETCURSOR puts it back during a drag; the id is what
// JoinTableBoxDrag reports.
void ChooseCursor(int id) {
    Drag().cursor = LoadDragCursor(id);
    Drag().cursorId = id;
    SetCursor(Drag().cursor);
}

// Sends 1 to the chosen box and 0 to its siblings. A box that gets 1 runs Activate from
// JoinTableBoxProc, so the focused and previous boxes change here too.
BOOL CALLBACK ActivateOne(HWND child, LPARAM onlyActive) {
    SendMessageA(child, WM_NCACTIVATE, reinterpret_cast<HWND>(onlyActive) == child ? 1 : 0, 0);
    return TRUE;
}

// Exactly one caption looks active: this box's.
void ActivateCaptionAlone(HWND box) {
    if (HWND canvas = GetParent(box)) EnumChildWindows(canvas, ActivateOne, reinterpret_cast<LPARAM>(box));
}

void FocusBox(HWND box) {
    SetWindowPos(box, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ActivateCaptionAlone(box);
    // Posted rather than sent, so the canvas hears of it only after the message being handled is
    // finished.
    PostMessageA(GetParent(box), kJcBoxFocused, 0, reinterpret_cast<LPARAM>(box));
}

int ItemHeight(HWND box) {
    const LRESULT h = SendMessageA(box, LB_GETITEMHEIGHT, 0, 0);
    // Callers divide by this height, so an error or a zero answer becomes 1.
    return h > 0 ? static_cast<int>(h) : 1;
}

// The vertical middle of a row, in screen coordinates.
int RowMiddle(HWND box, const RECT& window, int row) {
    const int h = ItemHeight(box);
    // Rows count from 0 below the caption. With the window's top at 100, a caption of 20 and rows
    // of 16, row 2 gives 100 + 20 + 32 + 8 = 160.
    return window.top + GetSystemMetrics(SM_CYCAPTION) + h * row + h / 2;
}

// The context inverts pixels, so drawing the same line twice removes it. Call this once before
// changing `to` and once after; a missed call leaves a stray line on the canvas.
void DrawLine() {
    BoxDrag& d = Drag();
    if (!d.dc) return;
    MoveToEx(d.dc, d.from.x, d.from.y, nullptr);
    LineTo(d.dc, d.to.x, d.to.y);
}

POINT CanvasPoint(POINT screen) {
    ScreenToClient(Drag().canvas, &screen);
    return screen;
}

// Starts the line once the pointer leaves the box with a row selected.
void StartLine(HWND box, POINT screen) {
    RECT r{};
    GetWindowRect(box, &r);
    const LRESULT row = SendMessageA(box, LB_GETCURSEL, 0, 0);
    // The state stays 1 here, so the next mouse move tries again.
    if (PtInRect(&r, screen) || row < 0) return;
    BoxDrag& d = Drag();
    // The line leaves from the side nearer the pointer. For a box from 100 to 200 the middle is
    // 150: a pointer at 90 starts it at 100, one at 230 starts it at 200.
    POINT from{screen.x < (r.left + r.right) / 2 ? r.left : r.right, RowMiddle(box, r, static_cast<int>(row))};
    d.source = box;
    d.canvas = GetParent(box);
    d.from = CanvasPoint(from);
    d.state = 2;
    d.target = nullptr;
    d.targetRow = -1;
    ChooseCursor(kCursorJcLine);
    // Held for the whole drag, so that the inverting mode set next stays in force; Release or
    // EndDrag gives it back.
    d.dc = GetDC(d.canvas);
    SetROP2(d.dc, R2_NOT);
    d.to = CanvasPoint(screen);
    DrawLine();
}

// Points the line at a row of another box; false when the pointer is over
// no row of it.
bool PointAtRow(HWND under, POINT screen) {
    BoxDrag& d = Drag();
    POINT local = screen;
    ScreenToClient(under, &local);
    // A point on the caption has a negative y. It must be refused before the division, which
    // rounds towards zero: -5 / 16 would count as row 0.
    if (local.y < 0) return false;
    const int row = local.y / ItemHeight(under);
    // The line already ends at this row, so it is left as it is.
    if (under == d.target && row == d.targetRow) return true;
    if (row >= SendMessageA(under, LB_GETCOUNT, 0, 0)) return false;
    ChooseCursor(kCursorJcTarget);
    d.overTarget = true;
    // Only the box now pointed at keeps a highlighted target row.
    if (d.target && d.target != under) SendMessageA(d.target, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    d.target = under;
    d.targetRow = row;
    SendMessageA(under, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    // Removes the line at its old end before `to` changes.
    DrawLine();
    RECT r{};
    GetWindowRect(under, &r);
    POINT end{r.right, RowMiddle(under, r, row)};
    POINT canvasRight = CanvasPoint(end);
    // The line ends on the side facing its start. From x 200, a box from 300 to 400 is met at 300,
    // because 400 > 200; a box from 20 to 120 is met at 120.
    if (canvasRight.x > d.from.x) end.x = r.left;
    d.to = CanvasPoint(end);
    DrawLine();
    return true;
}

// Over a row of another box PointAtRow does all the work. Elsewhere the line follows the pointer,
// with the line cursor over bare canvas and the no-drop cursor over anything else, the source box
// included.
void MoveLine(POINT screen) {
    BoxDrag& d = Drag();
    int candidate = kCursorJcNoDrop;
    HWND under = WindowFromPoint(screen);
    if (under == d.canvas) {
        candidate = kCursorJcLine;
    } else if (under && under != d.source && GetParent(under) == d.canvas) {
        if (PointAtRow(under, screen)) return;
    }
    if (d.overTarget) {
        d.overTarget = false;
        if (d.target) SendMessageA(d.target, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        // Without this reset, coming back to the same row would match the shortcut in PointAtRow
        // and the line would not be attached again.
        d.targetRow = -1;
    }
    DrawLine();
    d.to = CanvasPoint(screen);
    DrawLine();
    ChooseCursor(candidate);
}

void Release() {
    BoxDrag& d = Drag();
    if (d.state == 2) {
        // Inverts the line a last time to remove it, which has to happen before the context is
        // released.
        DrawLine();
        ReleaseDC(d.canvas, d.dc);
        d.dc = nullptr;
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        if (d.overTarget) {
            const LRESULT row = SendMessageA(d.source, LB_GETCURSEL, 0, 0);
            // The row does not change, but the message passes through JoinTableBoxProc, so the
            // source's field is described again after the target's.
            SendMessageA(d.source, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
            FocusBox(d.source);
            // Posted, so the host acts once the drag is over and the capture released; both rows
            // are still selected then.
            PostMessageA(GetParent(d.canvas), WM_COMMAND, kJcHostJoinFields, 0);
        }
    }
    // Also ends a press that never became a line.
    d.state = 0;
    if (GetCapture()) ReleaseCapture();
}

// The box of the drag goes away (its canvas closes under it): the line's
// context is given back and the drag forgotten.
void EndDrag() {
    BoxDrag& d = Drag();
    if (d.dc) ReleaseDC(d.canvas, d.dc);
    d.dc = nullptr;
    d.state = 0;
    d.source = d.target = nullptr;
    d.targetRow = -1;
    d.overTarget = false;
    if (GetCapture()) ReleaseCapture();
}

// Keeps selections in two boxes at most. Activating A, B and then C clears A and leaves B and C;
// going from B back to A clears nothing, because A is the previous box itself.
void Activate(HWND box) {
    BoxDrag& d = Drag();
    if (box != d.focused) {
        if (d.previous && IsWindow(d.previous) && d.previous != box)
            SendMessageA(d.previous, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        d.previous = d.focused;
    }
    d.focused = box;
    HWND canvas = GetParent(box);
    SetPropA(canvas, app::PropName(kPropBoxCanvasFocus), box);
    if (HWND host = GetParent(canvas)) EnableWindow(GetDlgItem(host, kJcHostTableCommand), TRUE);
}

// The box moved: a move of its own (not one the canvas's scrolling made)
// changes its canvas position, so the canvas's ranges and lines follow.
void Moved(HWND box, LPARAM lParam) {
    HWND canvas = GetParent(box);
    // WM_MOVE carries signed client coordinates, negative for a box scrolled off the edge. Adding
    // the scroll position gives the canvas position: a box at 120 scrolled by 50 arrives as 70,
    // and 70 + 50 matches the stored 120, so nothing is done.
    const int x = static_cast<int16_t>(LOWORD(lParam)) + GetScrollPos(canvas, SB_HORZ);
    const int y = static_cast<int16_t>(HIWORD(lParam)) + GetScrollPos(canvas, SB_VERT);
    const int storedX = static_cast<int>(reinterpret_cast<intptr_t>(GetPropA(box, app::PropName(kPropBoxLeft))));
    const int storedY = static_cast<int>(reinterpret_cast<intptr_t>(GetPropA(box, app::PropName(kPropBoxTop))));
    // A box stored at 0, 0 looks the same as one with no position yet, and takes the full path
    // below.
    const bool known = GetPropA(box, app::PropName(kPropBoxLeft)) || GetPropA(box, app::PropName(kPropBoxTop));
    if (known && x == storedX && y == storedY) return;
    SendMessageA(canvas, WM_SIZE, SIZE_RESTORED, 0);
    SetPropA(box, app::PropName(kPropBoxLeft), reinterpret_cast<HANDLE>(static_cast<intptr_t>(x)));
    SetPropA(box, app::PropName(kPropBoxTop), reinterpret_cast<HANDLE>(static_cast<intptr_t>(y)));
    InvalidateRect(canvas, nullptr, TRUE);
}

void Pressed(HWND box, LPARAM lParam) {
    FocusBox(box);
    Drag().state = 1;
    HWND canvas = GetParent(box);
    // Pressing in a box drops the selected join; number 0 stands for none in both messages.
    if (LOWORD(SendMessageA(canvas, kJcSelectedJoin, 0, 0))) SendMessageA(canvas, kJcSelectJoin, 0, 0);
    const int row = static_cast<int16_t>(HIWORD(lParam)) / ItemHeight(box);
    if (row >= 0 && row < SendMessageA(box, LB_GETCOUNT, 0, 0))
        SendMessageA(box, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    // With the capture the box still gets mouse moves from outside its window, which StartLine and
    // MoveLine depend on.
    SetCapture(box);
}

bool IsPseudoTableField(ULONG_PTR data) {
    // The table number is the upper half of the item data: 0x00030002 belongs to table 3.
    const auto table = static_cast<uint16_t>((data >> 16) & 0xFFFF);
    return table == kTableCalculated || table == kTableVariable || table == kTablePlacedCalc;
}

}  // namespace

void JoinTableBoxKeepProc(WNDPROC kept) { Drag().kept = kept; }

// A copy of the moment. After a drop the target and row keep their last values until the next line
// starts.
JoinBoxDragView JoinTableBoxDrag() {
    const BoxDrag& d = Drag();
    return {d.state, d.target, d.targetRow, d.cursorId};
}

LRESULT CALLBACK JoinTableBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        RemovePropA(box, app::PropName(kPropBoxLeft));
        RemovePropA(box, app::PropName(kPropBoxTop));
        // A window that is going must not stay in the shared state, or later messages would be
        // sent to a dead handle.
        if (Drag().source == box || Drag().target == box) EndDrag();
        if (Drag().focused == box) Drag().focused = nullptr;
        if (Drag().previous == box) Drag().previous = nullptr;
        break;
    case WM_MOVE: Moved(box, lParam); break;
    case WM_SHOWWINDOW:
        if (wParam) FocusBox(box);
        break;
    case WM_SETCURSOR:
        if (Drag().state != 2) return 0;
        SetCursor(Drag().cursor);
        // Tells the system that the cursor is set, so the drag cursor stays.
        return 1;
    case WM_NCACTIVATE:
        if (wParam) Activate(box);
        return PassOn(box, message, wParam, 0);
    case WM_NCLBUTTONDOWN: FocusBox(box); break;
    case LB_SETCURSEL: {
        // The list box changes its selection first and the field is described afterwards; a row of
        // -1 means the selection was cleared.
        const LRESULT r = PassOn(box, message, wParam, lParam);
        JoinCanvasDescribeItem(GetParent(box), box, static_cast<int>(static_cast<intptr_t>(wParam)));
        return r;
    }
    case WM_LBUTTONDOWN: Pressed(box, lParam); break;
    case WM_MOUSEMOVE: {
        if (Drag().state == 0) break;
        POINT screen{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
        ClientToScreen(box, &screen);
        if (Drag().state == 1) StartLine(box, screen);
        else MoveLine(screen);
        // Not passed on, so the list box does not move its own selection while the user drags.
        return 0;
    }
    case WM_LBUTTONUP: Release(); break;
    default: break;
    }
    return PassOn(box, message, wParam, lParam);
}

void JoinTableBoxDrawItem(HWND canvas, const DRAWITEMSTRUCT* item) {
    const bool paintAction = (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) != 0;
    const auto node = static_cast<uint16_t>(item->CtlID);
    // Only an unselected row whose field is in a join is painted here, on grey. Selected rows,
    // focus changes and the -1 of an empty list go to the common drawing.
    if (item->itemID == static_cast<UINT>(-1) || !paintAction || (item->itemState & ODS_SELECTED) ||
        !JoinCanvasFieldJoined(canvas, node, static_cast<uint32_t>(item->itemData))) {
        DlgDrawListItem(canvas, item);
        return;
    }
    const LRESULT length = SendMessageA(item->hwndItem, LB_GETTEXTLEN, item->itemID, 0);
    // A length error counts as 0, and one more byte holds the terminator.
    auto* text = static_cast<char*>(app::MemAllocZeroed(static_cast<size_t>(length < 0 ? 0 : length) + 1));
    if (!text) {
        app::FatalMessageBox(3);
        return;
    }
    SendMessageA(item->hwndItem, LB_GETTEXT, item->itemID, reinterpret_cast<LPARAM>(text));
    HDC dc = item->hDC;
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(canvas, WM_GETFONT, 0, 0));
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    HFONT italic = nullptr;
    if (IsPseudoTableField(item->itemData)) {
        LOGFONTA lf{};
        if (font && GetObjectA(font, sizeof lf, &lf)) {
            lf.lfItalic = TRUE;
            italic = CreateFontIndirectA(&lf);
            if (italic) SelectObject(dc, italic);
        }
    }
    const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
    HBRUSH fill = CreateSolidBrush(grey);
    FillRect(dc, &item->rcItem, fill);
    DeleteObject(fill);
    // Where the system's text colour equals the grey background, the highlight text colour is used
    // instead.
    const COLORREF ink =
        GetSysColor(COLOR_WINDOWTEXT) == grey ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT);
    const COLORREF oldText = SetTextColor(dc, ink);
    const COLORREF oldBack = SetBkColor(dc, grey);
    TextOutA(dc, item->rcItem.left + 1, item->rcItem.top, text, static_cast<int>(std::strlen(text)));
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBack);
    // The old font goes back first, because a font still selected into a context must not be
    // deleted.
    if (oldFont) SelectObject(dc, oldFont);
    if (italic) DeleteObject(italic);
    app::MemFree(text);
}
