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

// The drag direction along rows (y) or columns (x).
int Direction(LboxState& s, bool rows, int v) {
    int& previous = rows ? s.vScrollDir : s.hScrollDir;
    LONG& last = rows ? s.lastMousePoint.y : s.lastMousePoint.x;
    const int start = rows ? s.cellRect.top : s.cellRect.left;
    const int stop = rows ? WholeRowsBottom(s)
                          : std::min<int>(s.cellRect.right, s.cellRect.left + s.totalColsWidth);
    const int titlesEnd = rows ? start + s.titleRows * s.rowHeight : start + s.titleColsWidth;
    const bool scrolledAway = rows ? s.topRow > s.titleRows : s.leftCol > s.titleCols;
    int dir;
    if (v < start) dir = kBeyondStart;
    else if (v >= stop) dir = kBeyondEnd;
    else if (v < titlesEnd && scrolledAway && Backwards(previous)) dir = kOverTitles;
    else if (v != last) dir = v < last ? kBack : kOn;
    else dir = previous;
    last = v;
    previous = dir;
    return dir;
}

// The moving end's next row (column) for a drag in `dir`, or -1 when it
// stays.
int NextEnd(int dir, uint16_t pointer, uint16_t end, uint16_t count) {
    if (Backwards(dir)) {
        if (end == 0) return -1;
        if (dir == kBack) return pointer;
        if (dir == kBeyondStart) return end - 1;
        return pointer >= end ? pointer : end - 1;
    }
    if (dir == kOn || dir == kBeyondEnd) {
        if (end + 1 >= count) return -1;
        return dir == kOn ? pointer : end + 1;
    }
    return -1;
}

// The column under x: the first or last column shown beyond the cells.
uint16_t ColAtX(const LboxState& s, int x) {
    const LboxPos hit = HitTest(s, std::clamp<int>(x, s.cellRect.left, s.cellRect.right - 1), s.cellRect.top + 1);
    if (CellKind(hit.kind)) return hit.col;
    return x < s.cellRect.left ? s.leftCol : s.rightCol;
}

// One line of scrolling when the moving end left the rows shown; columns
// come into view with the cursor.
void ScrollToEnd(LboxState& s, bool rows, uint16_t end) {
    if (!rows || end < s.titleRows) return;
    if (end < s.topRow) LboxVScroll(s, SB_LINEUP, 0);
    else if (end > s.bottomRow) LboxVScroll(s, SB_LINEDOWN, 0);
    else return;
    s.vScrolled = true;
}

bool SingleModes(const LboxState& s) { return (s.style & (kSingleSel | kToggleSel)) != 0; }

uint16_t CursorKind(uint16_t pressKind) { return CellKind(pressKind) ? uint16_t{kCell} : pressKind; }

// The cursor follows the moving end; a column brought into view by it
// counts as horizontal scrolling.
void CursorToEnd(LboxState& s) {
    const uint16_t leftCol = s.leftCol;
    MoveCursor(s, s.selEndRow, s.selEndCol, CursorKind(s.pressKind));
    if (s.leftCol != leftCol) s.hScrolled = true;
}

// Items anchor .. end of a drag over rows or columns (the selected bit for
// cell presses, marks for header presses).
void DragItemsTo(LboxState& s, bool rows, uint16_t end, uint8_t bits) {
    if (s.style & kMultipleSel) return;
    if (SingleModes(s)) return LboxDragSetItems(s, rows, end, end, bits, true, true);
    const uint16_t anchor = rows ? s.anchorRow : s.anchorCol, moving = rows ? s.selEndRow : s.selEndCol;
    const uint16_t lo = std::min(anchor, end), hi = std::max(anchor, end);
    const uint16_t oldLo = std::min(anchor, moving), oldHi = std::max(anchor, moving);
    const bool like = ((rows ? s.rows[anchor].selFlags : s.columns[anchor].selFlags) & bits) != 0;
    // Items that left the range get back what they had before a Ctrl drag,
    // or lose their bits.
    for (uint32_t i = oldLo; i <= oldHi; ++i)
        if (i < lo || i > hi) LboxDragRestoreItem(s, rows, static_cast<uint16_t>(i), bits, s.dragAdd);
    LboxDragSetItems(s, rows, lo, hi, bits, s.dragAdd ? like : true, false);
}

void DragItems(LboxState& s, bool rows, int x, int y, uint8_t bits) {
    const uint16_t pointer = rows ? RowAtY(s, y) : ColAtX(s, x);
    const int dir = Direction(s, rows, rows ? y : x);
    uint16_t& moving = rows ? s.selEndRow : s.selEndCol;
    if (dir == kNone) {
        // Without a direction the cursor alone follows the pointer.
        MoveCursor(s, rows ? pointer : s.selEndRow, rows ? s.selEndCol : pointer, CursorKind(s.pressKind));
        return;
    }
    const int next = NextEnd(dir, pointer, moving, rows ? s.rowCount : s.colCount);
    if (next < 0 || next == moving) return;
    const auto end = static_cast<uint16_t>(next);
    const bool title = end < (rows ? s.titleRows : s.titleCols);
    if (title && !(s.style & (rows ? 0x40000 : 0x80000))) return;
    const bool header = s.pressKind == (rows ? kRowHeader : kColHeader);
    if (header && title && !(s.style & (rows ? 0x100000 : 0x200000))) return;
    DragItemsTo(s, rows, end, bits);
    ScrollToEnd(s, rows, end);
    moving = end;
    CursorToEnd(s);
}

// A drag over cells: the rectangle from the anchor cell to the moving end.
void DragCells(LboxState& s, int x, int y) {
    int endRow = NextEnd(Direction(s, true, y), RowAtY(s, y), s.selEndRow, s.rowCount);
    if (endRow < 0 || (endRow < s.titleRows && !(s.style & 0x40000))) endRow = s.selEndRow;
    int endCol = NextEnd(Direction(s, false, x), ColAtX(s, x), s.selEndCol, s.colCount);
    if (endCol < 0 || (endCol < s.titleCols && !(s.style & 0x80000))) endCol = s.selEndCol;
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
    ScrollToEnd(s, true, row);
    s.selEndRow = row;
    s.selEndCol = col;
    CursorToEnd(s);
}

void DragStep(LboxState& s, int x, int y) {
    // The parent may have taken every row or column away during the drag.
    if (!s.rowCount || !s.colCount) return;
    switch (s.pressKind) {
    case kCell:
    case kMarker:
        if (s.style & kUnitCells) DragCells(s, x, y);
        else DragItems(s, (s.style & kUnitRows) != 0, x, y, kSelectedBit);
        break;
    case kRowHeader: DragItems(s, true, x, y, 1); break;
    case kColHeader: DragItems(s, false, x, y, 1); break;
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
                    : hit.kind == kMarker && LboxCellSelectable(s, hit.row, hit.col) ? g_cursors.cell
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
bool CanTakeCursor(const LboxState& s, uint16_t row, uint16_t col) { return LboxCanTakeCursor(s, row, col, kCell); }

// A press on a title cell the cursor may not enter selects its row or
// column when the unit allows it; the cursor stays where it is.
bool ClickTitleCell(LboxState& s, const LboxPos& hit, bool shift, bool ctrl) {
    if (!(s.style & (kUnitRows | kUnitCols)) || !LboxClickSelectable(s, hit.row, hit.col)) return false;
    LboxClickSelect(s, hit.row, hit.col, shift, ctrl);
    s.selChangedByMouse = true;
    s.pressKind = hit.kind;
    s.lastSelKind = kCell;
    s.selEndRow = hit.row;
    s.selEndCol = hit.col;
    return true;
}

bool ClickCell(LboxState& s, const LboxPos& hit, bool shift, bool ctrl) {
    if (!CanTakeCursor(s, hit.row, hit.col)) return ClickTitleCell(s, hit, shift, ctrl);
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
// press on a header starts a drag along its headers.
LRESULT ClickHeader(LboxState& s, const LboxPos& hit, bool shift, bool ctrl) {
    if (hit.kind != kRowHeader && hit.kind != kColHeader && hit.kind != kCorner) return 1;
    const bool pressed = LboxHeaderClickSelect(s, hit, shift, ctrl);
    if (!pressed) return 1;
    s.selChangedByMouse = true;
    s.mouseDown = hit.kind != kCorner;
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
    // A press ends add mode (Shift+F8) unless the style keeps it on.
    s.addMode = (s.style & kAddModeAlways) != 0;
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
    if (dragEnded && s.selEndRow < s.rowCount && s.selEndCol < s.colCount &&
        (s.selEndRow != s.curRow || s.selEndCol != s.curCol))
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
    // A release already waiting in the queue means the button is up: the
    // move must not drag on, and the press counts as ended.
    MSG waiting;
    if (message == WM_MOUSEMOVE && (keys & MK_LBUTTON) &&
        PeekMessageA(&waiting, s.hwnd, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE)) {
        keys &= ~WPARAM{MK_LBUTTON};
        s.mouseDown = false;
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
