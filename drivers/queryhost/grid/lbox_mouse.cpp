// The grid's mouse: presses select through the click rules, a drag extends
// the selection (auto-scrolling every 50 ms while the pointer is beyond the
// cells), and a release reports what changed, after the double-click time
// when a double click may still follow.
#include <algorithm>

#include "lbox_state.h"

namespace lbox {
namespace {

constexpr UINT_PTR kAutoScrollTimer = 1, kClickTimer = 2;
constexpr UINT kAutoScrollMs = 50;
constexpr uint8_t kSelectedBit = 2;

// Drag directions, vertical and horizontal alike.
enum Direction : int { kNone = 0, kBack = 1, kBeyondStart = 2, kOverTitles = 4, kOn = 8, kBeyondEnd = 0x10 };

bool Backwards(int dir) { return dir == kBack || dir == kBeyondStart || dir == kOverTitles; }

bool CellKind(uint16_t kind) { return kind == kCell || kind == kMarker; }

// The press kind's family: a Shift press of another family than the last
// press extends nothing.
int Family(uint16_t kind) { return CellKind(kind) ? 1 : kind; }

void StopAutoScroll(LboxState& s) {
    if (!s.autoScrollTimer) return;
    KillTimer(s.hwnd, kAutoScrollTimer);
    s.autoScrollTimer = false;
}

void MoveCursor(LboxState& s, uint16_t row, uint16_t col, uint16_t kind) {
    if (s.curKind == kind && s.curRow == row && s.curCol == col) return;
    LboxSetCursor(s, row, col, kind);
    Notify(s, GRN_CURSORMOVED);
}

}  // namespace

void LboxNotifySelection(LboxState& s, uint16_t kind) {
    switch (kind) {
    case kCell:
    case kMarker:
        Notify(s, (s.style & kUnitCells)  ? GRN_CELLSELECTION
                  : (s.style & kUnitRows) ? GRN_ROWSELECTION
                                          : GRN_COLUMNSELECTION);
        break;
    case kRowHeader: Notify(s, GRN_ROWMARKS); break;
    case kColHeader: Notify(s, GRN_COLUMNMARKS); break;
    case kCorner:
        if (!s.doubleClicked) Notify(s, GRN_CORNER);
        break;
    default: break;
    }
}

namespace {

// The row under y, the last data row below the rows and the top row above
// them; the pointer may lie anywhere across.
uint16_t RowAtY(const LboxState& s, int y) {
    if (!s.rowCount || s.rowHeight <= 0) return 0;
    const int line = (y - s.cellRect.top) / s.rowHeight;
    if (y < s.cellRect.top) return s.topRow;
    if (line < s.titleRows) return static_cast<uint16_t>(line);
    return static_cast<uint16_t>(std::min<int>(s.topRow + line - s.titleRows, s.rowCount - 1));
}

// The bottom of the last whole row shown.
int WholeRowsBottom(const LboxState& s) {
    const int rows = std::min<int>(s.visibleRows, s.titleRows + (s.rowCount - s.topRow));
    return s.cellRect.top + std::max(rows, 1) * s.rowHeight;
}

int VerticalDirection(LboxState& s, int y) {
    const int previous = s.vScrollDir;
    int dir;
    if (y < s.cellRect.top) dir = kBeyondStart;
    else if (y >= WholeRowsBottom(s)) dir = kBeyondEnd;
    else if (y < s.cellRect.top + s.titleRows * s.rowHeight && s.topRow > s.titleRows && Backwards(previous))
        dir = kOverTitles;
    else if (y != s.lastMousePoint.y) dir = y < s.lastMousePoint.y ? kBack : kOn;
    else dir = previous;
    s.lastMousePoint.y = y;
    s.vScrollDir = dir;
    return dir;
}

// The moving end's next row for a drag in `dir`, or -1 when it stays.
int NextEndRow(const LboxState& s, int dir, uint16_t pointerRow) {
    if (Backwards(dir)) {
        if (s.selEndRow == 0) return -1;
        if (dir == kBack) return pointerRow;
        if (dir == kBeyondStart) return s.selEndRow - 1;
        return pointerRow >= s.selEndRow ? pointerRow : s.selEndRow - 1;
    }
    if (dir == kOn || dir == kBeyondEnd) {
        if (s.selEndRow + 1 >= s.rowCount) return -1;
        return dir == kOn ? pointerRow : s.selEndRow + 1;
    }
    return -1;
}

// One line of scrolling when the moving end left the rows shown.
void ScrollToEnd(LboxState& s, uint16_t end) {
    if (end < s.titleRows) return;
    if (end < s.topRow) LboxVScroll(s, SB_LINEUP, 0);
    else if (end > s.bottomRow) LboxVScroll(s, SB_LINEDOWN, 0);
    else return;
    s.vScrolled = true;
}

bool SingleModes(const LboxState& s) { return (s.style & (kSingleSel | kToggleSel)) != 0; }

// Rows anchor .. end of a drag over rows (selected bit for cell presses,
// marks for row-header presses).
void DragRowsTo(LboxState& s, uint16_t end, uint8_t bits) {
    if (s.style & kMultipleSel) return;
    if (SingleModes(s)) return LboxDragSetRows(s, end, end, bits, true, true);
    const uint16_t lo = std::min(s.anchorRow, end), hi = std::max(s.anchorRow, end);
    const uint16_t oldLo = std::min(s.anchorRow, s.selEndRow), oldHi = std::max(s.anchorRow, s.selEndRow);
    const bool like = (s.rows[s.anchorRow].selFlags & bits) != 0;
    // Rows that left the range get back what they had before a Ctrl drag,
    // or lose their bits.
    for (uint32_t r = oldLo; r <= oldHi; ++r)
        if (r < lo || r > hi) LboxDragRestoreRow(s, static_cast<uint16_t>(r), bits, s.dragAdd);
    LboxDragSetRows(s, lo, hi, bits, s.dragAdd ? like : true, false);
}

uint16_t CursorKind(uint16_t pressKind) { return CellKind(pressKind) ? uint16_t{kCell} : pressKind; }

void DragRows(LboxState& s, int y, uint8_t bits) {
    const uint16_t pointerRow = RowAtY(s, y);
    const int dir = VerticalDirection(s, y);
    if (dir == kNone) return MoveCursor(s, pointerRow, s.selEndCol, CursorKind(s.pressKind));
    const int next = NextEndRow(s, dir, pointerRow);
    if (next < 0 || next == s.selEndRow) return;
    const auto end = static_cast<uint16_t>(next);
    if (end < s.titleRows && !(s.style & 0x40000)) return;
    if (s.pressKind == kRowHeader && end < s.titleRows && !(s.style & 0x100000)) return;
    DragRowsTo(s, end, bits);
    ScrollToEnd(s, end);
    s.selEndRow = end;
    MoveCursor(s, s.selEndRow, s.selEndCol, CursorKind(s.pressKind));
}

// A drag over cells: the rectangle from the anchor cell to the cell under
// the pointer.
void DragCells(LboxState& s, int x, int y) {
    const uint16_t pointerRow = RowAtY(s, y);
    const int dir = VerticalDirection(s, y);
    int endRow = NextEndRow(s, dir, pointerRow);
    if (endRow < 0 || (endRow < s.titleRows && !(s.style & 0x40000))) endRow = s.selEndRow;
    const LboxPos hit = HitTest(s, std::clamp<int>(x, s.cellRect.left, s.cellRect.right - 1), s.cellRect.top);
    int endCol = CellKind(hit.kind) ? hit.col : s.selEndCol;
    if (endCol < s.titleCols && !(s.style & 0x80000)) endCol = s.selEndCol;
    s.lastMousePoint.x = x;
    if (endRow == s.selEndRow && endCol == s.selEndCol) return;
    const auto row = static_cast<uint16_t>(endRow), col = static_cast<uint16_t>(endCol);
    if (SingleModes(s)) {
        LboxClearCells(s);
        LboxRangeEdit(s, row, col, 1, true);
    } else if (!(s.style & kMultipleSel)) {
        const LboxRect rect{std::min(s.anchorCol, col), std::max(s.anchorCol, col), std::min(s.anchorRow, row),
                            std::max(s.anchorRow, row)};
        if (s.dragAdd) {
            LboxSelectRect(s, LboxCellSelected(s, s.anchorRow, s.anchorCol), rect);
        } else {
            LboxClearCells(s);
            LboxSelectRect(s, true, rect);
        }
    }
    ScrollToEnd(s, row);
    s.selEndRow = row;
    s.selEndCol = col;
    MoveCursor(s, row, col, CursorKind(s.pressKind));
}

void DragStep(LboxState& s, int x, int y) {
    switch (s.pressKind) {
    case kCell:
    case kMarker:
        if (s.style & kUnitCells) DragCells(s, x, y);
        else if (s.style & kUnitRows) DragRows(s, y, kSelectedBit);
        break;
    case kRowHeader: DragRows(s, y, 1); break;
    default: break;
    }
}

// The pointer's shape over each zone; over a border where no resize can
// start the arrow shows.
void SetShape(const LboxState& s, const LboxPos& hit, bool ctrl) {
    if (hit.kind == kColBorder && LboxResizeCanStart(s, hit.col, ctrl)) {
        SetCursor(g_cursors.size);
        return;
    }
    HCURSOR shape = hit.kind == kRowHeader ? g_cursors.row
                    : hit.kind == kColHeader ? g_cursors.col
                    : hit.kind == kMarker    ? g_cursors.cell
                                             : nullptr;
    SetCursor(shape ? shape : LoadCursorA(nullptr, IDC_ARROW));
}

LRESULT MouseMove(LboxState& s, WPARAM keys, int x, int y) {
    const LboxPos hit = HitTest(s, x, y);
    if (!(keys & MK_LBUTTON)) SetShape(s, hit, (keys & MK_CONTROL) != 0);
    if (!(keys & MK_LBUTTON) || !s.mouseDown) return 1;
    if (!s.autoScrollTimer) {
        SetTimer(s.hwnd, kAutoScrollTimer, kAutoScrollMs, nullptr);
        SetCapture(s.hwnd);
        s.autoScrollTimer = true;
    }
    DragStep(s, x, y);
    return 1;
}

// The click step of a press on a cell or the marker strip; whether the
// press starts a drag.
bool ClickCell(LboxState& s, const LboxPos& hit, bool shift, bool ctrl) {
    const bool editable = (s.style & kEditable) && !(CellFormat(s, hit.row, hit.col) & kReadOnly);
    bool pressed = false;
    if (editable && (!ctrl || (s.style & kSingleSel))) {
        pressed = LboxEditCellClick(s, hit.row, hit.col);
    } else if (editable) {
        s.selChangedByMouse = true;  // Ctrl on an editable cell: the cursor moves, nothing is selected
    } else {
        LboxClickSelect(s, hit.row, hit.col, shift, ctrl);
        pressed = LboxClickSelectable(s, hit.row, hit.col);
        s.selChangedByMouse = pressed;
    }
    s.pressKind = hit.kind;
    s.lastSelKind = kCell;
    s.selEndRow = hit.row;
    s.selEndCol = hit.col;
    if (!shift) s.anchorRow = hit.row, s.anchorCol = hit.col, s.anchorValid = true;
    MoveCursor(s, hit.row, hit.col, kCell);
    if (s.editWnd && GetFocus() != s.editWnd) SetFocus(s.editWnd);
    return pressed;
}

// A press on a header or the corner: marks, and the cursor goes there. A
// press on a row header starts a drag over the rows.
LRESULT ClickHeader(LboxState& s, const LboxPos& hit, bool shift, bool ctrl) {
    if (hit.kind != kRowHeader && hit.kind != kColHeader && hit.kind != kCorner) return 1;
    const bool pressed = LboxHeaderClickSelect(s, hit, shift, ctrl);
    if (!pressed) return 1;
    s.selChangedByMouse = true;
    s.mouseDown = hit.kind == kRowHeader;
    s.pressKind = hit.kind;
    s.selEndRow = hit.row;
    s.selEndCol = hit.col;
    MoveCursor(s, hit.row, hit.col, hit.kind);
    if (s.mouseDown && ctrl) {
        s.dragAdd = true;
        LboxSaveSelFlags(s);
    }
    return 1;
}

LRESULT LeftPress(LboxState& s, WPARAM keys, int x, int y) {
    if (s.selChangedByMouse && s.clickTimer) LboxReport(s);
    s.lastMousePoint = {x, y};
    const LboxPos hit = HitTest(s, x, y);
    if (GetFocus() != s.hwnd && GetFocus() != s.editWnd) SetFocus(s.hwnd);
    s.lastMouse = hit;
    if (hit.kind == kColBorder) {
        LboxStartResize(s, hit.col, x);
        return 1;
    }
    if (hit.kind == kNoPosition) return DefWindowProcA(s.hwnd, WM_LBUTTONDOWN, keys, MAKELPARAM(x, y));
    s.dragAdd = false;
    s.vScrollDir = s.hScrollDir = kNone;
    s.selChangedByMouse = s.vScrolled = s.hScrolled = s.doubleClicked = s.clickTimer = false;
    const bool shift = (keys & MK_SHIFT) != 0, ctrl = (keys & MK_CONTROL) != 0;
    if (s.pressKind == 0) {
        s.anchorRow = hit.row;
        s.anchorCol = hit.col;
        s.pressKind = s.lastSelKind = 14;
    }
    if ((s.style & kExtendedSel) && shift && s.pressKind != 14 && Family(s.pressKind) != Family(hit.kind)) return 1;
    if (!CellKind(hit.kind)) return ClickHeader(s, hit, shift, ctrl);
    s.mouseDown = ClickCell(s, hit, shift, ctrl);
    if (s.mouseDown && ctrl) {
        s.dragAdd = true;
        LboxSaveSelFlags(s);
    }
    return 1;
}

LRESULT LeftRelease(LboxState& s, bool hasPoint) {
    if (GetCapture() == s.hwnd) ReleaseCapture();
    const bool dragEnded = s.mouseDown;
    s.mouseDown = false;
    s.vScrollDir = s.hScrollDir = kNone;
    if (s.dragAdd) LboxEndDragAdd(s);
    if (s.resizing) {
        LboxEndResize(s);
        return 1;
    }
    StopAutoScroll(s);
    if (hasPoint && s.selChangedByMouse && !s.clickTimer) {
        // The report waits for the double-click time: a double click reports
        // together with it.
        s.clickTimer = true;
        SetTimer(s.hwnd, kClickTimer, GetDoubleClickTime(), nullptr);
        return 0;
    }
    LboxReport(s);
    if (dragEnded && (s.selEndRow != s.curRow || s.selEndCol != s.curCol))
        MoveCursor(s, s.selEndRow, s.selEndCol, CursorKind(s.pressKind));
    return 1;
}

LRESULT DoubleClick(LboxState& s, WPARAM keys, int x, int y) {
    s.doubleClicked = false;
    if (keys & (MK_CONTROL | MK_SHIFT)) return 1;
    const LboxPos hit = HitTest(s, x, y);
    if (hit.kind == kNoPosition || hit.kind == kColBorder) return 1;
    s.lastMouse = hit;
    s.doubleClicked = true;
    return 1;
}

LRESULT RightPress(LboxState& s, int x, int y) {
    if (s.selChangedByMouse && s.clickTimer) LboxReport(s);
    const LboxPos hit = HitTest(s, x, y);
    s.lastMouse = hit;
    if (hit.kind == kColBorder) {
        s.lastMousePoint = {0, 0};
        if (GetFocus() != s.hwnd && GetFocus() != s.editWnd) SetFocus(s.hwnd);
        LboxStartResize(s, hit.col, x);
        return 1;
    }
    Notify(s, GRN_RIGHTBUTTON);
    return 1;
}

}  // namespace

void LboxReport(LboxState& s) {
    if (s.clickTimer) {
        KillTimer(s.hwnd, kClickTimer);
        s.clickTimer = false;
    }
    if (s.selChangedByMouse) {
        s.selChangedByMouse = false;
        LboxNotifySelection(s, s.pressKind);
    }
    if (s.vScrolled) {
        s.vScrolled = false;
        Notify(s, 131);
    }
    if (s.hScrolled) {
        s.hScrolled = false;
        Notify(s, 132);
    }
    if (s.doubleClicked) {
        s.doubleClicked = false;
        Notify(s, GRN_DOUBLECLICK);
    }
}

LRESULT LboxTimer(LboxState& s, WPARAM timer) {
    if (timer == kAutoScrollTimer && s.mouseDown)
        return LboxMouseMessage(s, WM_MOUSEMOVE, MK_LBUTTON, s.lastMousePoint.x, s.lastMousePoint.y);
    if (timer == kClickTimer && !s.mouseDown) return LeftRelease(s, false);
    return 0;
}

LRESULT LboxMouseMessage(LboxState& s, UINT message, WPARAM keys, int x, int y) {
    if (s.resizing) {
        if (message == WM_MOUSEMOVE) LboxDragResize(s, x);
        if (message == WM_LBUTTONUP || message == WM_RBUTTONUP) LboxEndResize(s);
        return 0;
    }
    switch (message) {
    case WM_MOUSEMOVE: return MouseMove(s, keys, x, y);
    case WM_LBUTTONDOWN: return LeftPress(s, keys, x, y);
    case WM_LBUTTONUP: return LeftRelease(s, true);
    case WM_LBUTTONDBLCLK: return DoubleClick(s, keys, x, y);
    case WM_RBUTTONDOWN: return RightPress(s, x, y);
    default: return 0;
    }
}

}  // namespace lbox
