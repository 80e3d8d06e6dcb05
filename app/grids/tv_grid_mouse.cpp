// The grid control's mouse: a press makes a cell current (the parent may
// veto it), with Shift it extends the selection; a press in a row header
// may become a drag that moves the row, or the selected rows it lies in,
// to another place; with mouse selection a press in a cell drags out a
// selection. With the column header styles a press on a column title
// selects the column and a press on selected columns drags them to
// another place. Drags scroll while the mouse is beyond the body. Resting
// on a cell whose text is clipped shows its whole text in a tool tip.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/win_commctrl.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"
#include "tv_grid.h"
#include "tv_grid_pane.h"

namespace tvgrid {
namespace {

constexpr UINT_PTR kTipToolId = 1;
constexpr UINT kAutoScrollMilliseconds = 50;
// A title's right edge is grabbed this close to it; no column is made
// narrower, so its edge can always be grabbed again.
constexpr int kEdgePixels = 5;
constexpr int kMinColumnPixels = 5;

POINT PointOf(LPARAM at) {
    return POINT{static_cast<short>(LOWORD(static_cast<DWORD>(at))), static_cast<short>(HIWORD(static_cast<DWORD>(at)))};
}

bool HitRowHeader(const Pane& p, POINT at, int* r) {
    const RECT body = p.BodyRect();
    if (!p.RowHeaderWidth() || at.x < body.left - p.RowHeaderWidth() || at.x >= body.left) return false;
    if (at.y < body.top || at.y >= body.bottom) return false;
    const int row = p.firstRow + (at.y - body.top) / p.RowPixels();
    if (!p.model.HasRow(row)) return false;
    *r = row;
    return true;
}

bool HitColumnHeader(const Pane& p, POINT at, int* c) {
    const RECT body = p.BodyRect();
    const int h = p.ColumnHeaderHeight();
    if (!h || at.y < body.top - h || at.y >= body.top || at.x < body.left || at.x >= body.right) return false;
    int x = body.left;
    for (int col = p.firstColumn; col < p.model.Columns(); ++col) {
        x += p.ColumnPixels(col);
        if (at.x < x) {
            *c = col;
            return true;
        }
    }
    return false;
}

// The column boundary nearest to the point's x, within what is shown.
int ColumnGapAt(const Pane& p, POINT at) {
    const RECT body = p.BodyRect();
    int best = p.firstColumn, bestDistance = std::abs(at.x - body.left);
    int x = body.left;
    for (int col = p.firstColumn; col < p.model.Columns() && x < body.right; ++col) {
        x += p.ColumnPixels(col);
        if (std::abs(at.x - x) < bestDistance) {
            best = col + 1;
            bestDistance = std::abs(at.x - x);
        }
    }
    return best;
}

// The shown column under the point's x, the first or last shown beyond them.
int ColumnNear(const Pane& p, POINT at) {
    const RECT body = p.BodyRect();
    int x = body.left, column = p.firstColumn;
    for (int col = p.firstColumn; col < p.model.Columns() && x < body.right; ++col) {
        column = col;
        x += p.ColumnPixels(col);
        if (at.x < x) break;
    }
    return column;
}

// The gap between rows nearest to the point's height, within what is shown.
int GapAt(const Pane& p, POINT at) {
    const RECT body = p.BodyRect();
    const int rowPixels = p.RowPixels();
    const int gap = p.firstRow + (at.y - body.top + rowPixels / 2) / rowPixels;
    const int lastShown = std::min(p.model.Rows(), p.firstRow + p.VisibleRows());
    return std::clamp(gap, p.firstRow, std::max(p.firstRow, lastShown));
}

// The cell under the point, the point first brought inside the body.
bool CellNear(const Pane& p, POINT at, int* c, int* r) {
    const RECT body = p.BodyRect();
    if (body.right <= body.left || body.bottom <= body.top) return false;
    int right = body.left;
    for (int i = p.firstColumn; i < p.model.Columns(); ++i) right += p.ColumnPixels(i);
    const int lastRow = std::min(p.model.Rows(), p.firstRow + std::max(1, p.VisibleRows())) - 1;
    const POINT inside{std::clamp<LONG>(at.x, body.left, std::min<LONG>(body.right, right) - 1),
                       std::clamp<LONG>(at.y, body.top, body.top + (lastRow - p.firstRow + 1) * p.RowPixels() - 1)};
    return p.HitCell(inside, c, r);
}

void StartTracking(Pane& p, Pane::Mouse mode, POINT at) {
    p.mouse = mode;
    p.pressPoint = p.lastMouse = at;
    SetCapture(p.window);
}

void StopTracking(Pane& p) {
    const bool dragged = p.mouse == Pane::Mouse::kRowDrag || p.mouse == Pane::Mouse::kColumnDrag ||
                         p.mouse == Pane::Mouse::kColumnResizing;
    p.mouse = Pane::Mouse::kIdle;
    p.dropGap = -1;
    p.resizeColumn = -1;
    KillTimer(p.window, kAutoScrollTimer);
    if (GetCapture() == p.window) ReleaseCapture();
    if (dragged) InvalidateRect(p.window, nullptr, FALSE);
}

bool PassedThreshold(const Pane& p, POINT at) {
    const int slack = 2 * std::max(1, GetSystemMetrics(SM_CYFRAME));
    return std::abs(at.y - p.pressPoint.y) > slack || std::abs(at.x - p.pressPoint.x) > slack;
}

// The parent hears that a drag starts: three 16-bit values, the axis (0
// rows, 1 columns) and the first and last of the run.
void BeginDrag(Pane& p, Pane::Mouse mode) {
    const uint16_t axis = mode == Pane::Mouse::kColumnDrag ? 1 : 0;
    uint16_t run[3] = {axis, static_cast<uint16_t>(p.dragFirst), static_cast<uint16_t>(p.dragLast)};
    p.mouse = mode;
    CloseEditor(p);
    NotifyParent(p, kTvgNoteSelection, reinterpret_cast<WPARAM>(p.window), reinterpret_cast<LPARAM>(run));
    SetTimer(p.window, kAutoScrollTimer, kAutoScrollMilliseconds, nullptr);
}

// Whether the dragged run may land at the gap: not onto its own place, and
// the parent may refuse (4104, first | gap << 16, a zero answer).
bool MayDrop(Pane& p) {
    const int gap = p.dropGap, first = p.dragFirst, last = p.dragLast;
    if (gap < 0 || (gap >= first && gap <= last + 1)) return false;
    return NotifyParent(p, kTvgNoteRemoval, reinterpret_cast<WPARAM>(p.window), MAKELONG(first, gap)) != 0;
}

// After a move the current cell is shown and the parent hears it (4102).
void Dropped(Pane& p) {
    p.ScrollIntoView(p.model.column, p.model.row);
    InvalidateRect(p.window, nullptr, FALSE);
    NotifyParent(p, kTvgNoteEditState, reinterpret_cast<WPARAM>(p.window), 0);
}

// The rows move, the dragged run stays selected with the current row in it.
void DropRows(Pane& p) {
    if (!MayDrop(p)) return;
    const int first = p.dragFirst, last = p.dragLast;
    const int currentOffset = std::clamp(p.model.row - first, 0, last - first);
    const bool runSelected = HasSelection(p) && (last > first || p.span == Pane::Span::kRows);
    const Pane::Span span = p.span;
    const int selEndColumn = p.selEndColumn;
    const int newFirst = p.model.MoveRows(first, last, p.dropGap);
    if (newFirst < 0) return;
    p.model.row = newFirst + currentOffset;
    if (runSelected) {
        p.anchorColumn = p.model.column;
        p.anchorRow = p.model.row;
        p.selEndColumn = selEndColumn;
        p.selEndRow = p.model.row == newFirst ? newFirst + (last - first) : newFirst;
        p.span = span;
    }
    Dropped(p);
}

// The columns move with their cells, the moved run stays selected with the
// current column in it.
void DropColumns(Pane& p) {
    if (!MayDrop(p)) return;
    const int first = p.dragFirst, last = p.dragLast;
    const int currentOffset = std::clamp(p.model.column - first, 0, last - first);
    const bool runSelected = HasSelection(p) && p.span == Pane::Span::kColumns;
    const int newFirst = p.model.MoveColumns(first, last, p.dropGap);
    if (newFirst < 0) return;
    p.model.column = newFirst + currentOffset;
    if (runSelected) {
        p.anchorColumn = p.model.column;
        p.anchorRow = p.selEndRow = p.model.row;
        p.selEndColumn = p.model.column == newFirst ? newFirst + (last - first) : newFirst;
    }
    p.tipColumn = p.tipRow = -1;  // the texts under the mouse moved
    Dropped(p);
}

void TrackColumnDrag(Pane& p, POINT at) {
    const int gap = ColumnGapAt(p, at);
    if (gap == p.dropGap) return;
    p.dropGap = gap;
    InvalidateRect(p.window, nullptr, FALSE);
}

void TrackColumnSelection(Pane& p, POINT at) {
    const int c = ColumnNear(p, at);
    if (c == p.selEndColumn) return;
    SelectTo(p, c, p.model.row, Pane::Span::kColumns);
}

void TrackRowDrag(Pane& p, POINT at) {
    const int gap = GapAt(p, at);
    if (gap == p.dropGap) return;
    p.dropGap = gap;
    InvalidateRect(p.window, nullptr, FALSE);
}

void TrackSelection(Pane& p, POINT at) {
    int c = 0, r = 0;
    if (!CellNear(p, at, &c, &r) || (c == p.selEndColumn && r == p.selEndRow)) return;
    p.selEndColumn = c;
    p.selEndRow = r;
    InvalidateRect(p.window, nullptr, FALSE);
}

// With the row header style the selection covers whole rows; without it
// the cells of the current column.
Pane::Span RowHeaderSpan(const Pane& p) {
    return (p.style & kTvgRowHeaderSelects) ? Pane::Span::kRows : Pane::Span::kCells;
}

LRESULT PressRowHeader(Pane& p, POINT at, int r, bool shift) {
    if (shift && p.model.HasCurrent()) {
        CloseEditor(p);
        SelectTo(p, p.model.column, r, RowHeaderSpan(p));
        return 0;
    }
    int first = 0, last = 0;
    SelectedRows(p, &first, &last);
    const bool wholeRow = HasSelection(p) && p.span == Pane::Span::kRows;
    if (r < first || r > last || (first == last && !wholeRow)) {
        const int column = p.model.HasColumn(p.model.column) ? p.model.column : 0;
        if (!(r == p.model.row && column == p.model.column) && !UserMove(p, column, r)) return 0;
        if (p.model.row != r) return 0;  // the parent chose another cell
        first = last = r;
        DropSelection(p);
        if (RowHeaderSpan(p) == Pane::Span::kRows) SelectTo(p, column, r, Pane::Span::kRows);
    }
    p.dragFirst = first;
    p.dragLast = last;
    StartTracking(p, Pane::Mouse::kRowPressed, at);
    return 0;
}

// The column alone becomes the selection, its cell in the current row the
// current cell (the parent may veto the move).
bool SelectColumn(Pane& p, int c) {
    const int row = p.model.HasRow(p.model.row) ? p.model.row : 0;
    if (!(c == p.model.column && row == p.model.row) && !UserMove(p, c, row)) return false;
    if (p.model.column != c || !p.model.HasCurrent()) return false;  // the parent chose another cell
    DropSelection(p);
    SelectTo(p, c, p.model.row, Pane::Span::kColumns);
    return true;
}

// A press on a column title: without the header style nothing; on the
// selected columns (with the drag style) a drag may start; with Shift the
// selection of columns reaches the pressed one; otherwise the pressed
// column is selected and a drag over the titles selects more.
LRESULT PressColumnHeader(Pane& p, POINT at, int c, bool shift) {
    if (!(p.style & kTvgColumnHeaderSelects)) return 0;
    int first = 0, last = 0;
    SelectedColumns(p, &first, &last);
    const bool inRun = HasSelection(p) && p.span == Pane::Span::kColumns && c >= first && c <= last;
    if (inRun && !shift) {
        if (!(p.style & kTvgColumnsDrag)) return 0;
        p.dragFirst = first;
        p.dragLast = last;
        StartTracking(p, Pane::Mouse::kColumnPressed, at);
        return 0;
    }
    if (shift && p.model.HasCurrent()) {
        CloseEditor(p);
        SelectTo(p, c, p.model.row, Pane::Span::kColumns);
    } else if (!SelectColumn(p, c)) {
        return 0;
    }
    StartTracking(p, Pane::Mouse::kColumnSelecting, at);
    SetTimer(p.window, kAutoScrollTimer, kAutoScrollMilliseconds, nullptr);
    return 0;
}

// A press on a title's right edge starts resizing the column; the line
// showing the new edge follows the mouse, kept where it was grabbed.
LRESULT PressColumnEdge(Pane& p, POINT at, int c) {
    int left = p.BodyRect().left;
    for (int i = p.firstColumn; i < c; ++i) left += p.ColumnPixels(i);
    p.resizeColumn = c;
    p.resizeLeft = left;
    p.resizeRight = left + p.ColumnPixels(c);
    p.resizeGrab = p.resizeRight - at.x;
    StartTracking(p, Pane::Mouse::kColumnResizing, at);
    SetResizeCursor(p);
    const RECT line = ResizeLineRect(p);
    InvalidateRect(p.window, &line, FALSE);
    return 0;
}

void TrackColumnResize(Pane& p, POINT at) {
    const RECT body = p.BodyRect();
    const int right = std::max(std::min<int>(at.x + p.resizeGrab, body.right), p.resizeLeft + kMinColumnPixels);
    if (right == p.resizeRight) return;
    RECT line = ResizeLineRect(p);
    InvalidateRect(p.window, &line, FALSE);
    p.resizeRight = right;
    line = ResizeLineRect(p);
    InvalidateRect(p.window, &line, FALSE);
}

// The column takes its new width; a column of a selected run of whole
// columns gives it to every column of the run. An open editor closes (its
// text is already in its cell).
void ResizeColumns(Pane& p, int c, int pixels) {
    int first = c, last = c;
    SelectedColumns(p, &first, &last);
    if (!(HasSelection(p) && p.span == Pane::Span::kColumns && c >= first && c <= last)) first = last = c;
    CloseEditor(p);
    for (int i = first; i <= last; ++i) p.model.ColumnAt(i).widthTwips = pixels * p.twipsPerPixel;
    p.tipColumn = p.tipRow = -1;
    InvalidateRect(p.window, nullptr, FALSE);
}

LRESULT PressCell(Pane& p, POINT at, bool twice, bool shift) {
    int c = 0, r = 0;
    if (!p.HitCell(at, &c, &r)) return 0;
    if (shift && !twice && p.model.HasCurrent()) {
        // The selection runs from the current cell to the pressed one.
        CloseEditor(p);
        SelectTo(p, c, r, Pane::Span::kCells);
        if (p.style & kTvgMouseSelect) {
            StartTracking(p, Pane::Mouse::kSelecting, at);
            SetTimer(p.window, kAutoScrollTimer, kAutoScrollMilliseconds, nullptr);
        }
        return 0;
    }
    const bool same = c == p.model.column && r == p.model.row;
    if (!same && !UserMove(p, c, r)) return 0;
    if (p.model.column != c || p.model.row != r) return 0;  // the parent chose another cell
    if (p.style & kTvgMouseSelect) {
        DropSelection(p);
        p.anchorColumn = p.selEndColumn = c;
        p.anchorRow = p.selEndRow = r;
        StartTracking(p, Pane::Mouse::kSelecting, at);
        SetTimer(p.window, kAutoScrollTimer, kAutoScrollMilliseconds, nullptr);
    }
    const Column& col = p.model.ColumnAt(c);
    if (twice || (HasOwnEditor(col) && !p.activeEditor)) OpenEditor(p, 0);
    return 0;
}

void RemoveTipTool(Pane& p) {
    if (!p.tip) return;
    TOOLINFOA tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = p.window;
    tool.uId = kTipToolId;
    SendMessageA(p.tip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
}

// A new cell under the mouse: the tip's tool becomes that cell with its
// whole text, or goes when the cell shows its text whole.
void UpdateTip(Pane& p, POINT at, LPARAM rawPoint) {
    int c = -1, r = -1;
    if (!p.HitCell(at, &c, &r)) c = r = -1;
    if (c == p.tipColumn && r == p.tipRow) return;
    p.tipColumn = c;
    p.tipRow = r;
    RemoveTipTool(p);
    p.tipText = c >= 0 ? ClippedText(p, c, r) : std::string();
    if (p.tipText.empty()) return;
    MakeToolTip(p);
    if (!p.tip) return;
    TOOLINFOA tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = p.window;
    tool.uId = kTipToolId;
    tool.rect = p.CellRect(c, r);
    tool.lpszText = p.tipText.data();
    SendMessageA(p.tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageA(p.tip, TTM_ACTIVATE, 1, 0);
    // The move that reached the new cell came before the tool was there.
    MSG move{};
    move.hwnd = p.window;
    move.message = WM_MOUSEMOVE;
    move.lParam = rawPoint;
    SendMessageA(p.tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&move));
}

}  // namespace

bool Dragging(const Pane& p) { return p.mouse != Pane::Mouse::kIdle; }

bool HitColumnEdge(const Pane& p, POINT at, int* c) {
    int column = 0;
    if (!(p.style & kTvgColumnsResize) || !HitColumnHeader(p, at, &column)) return false;
    int right = p.BodyRect().left;
    for (int i = p.firstColumn; i <= column; ++i) right += p.ColumnPixels(i);
    if (right - at.x > kEdgePixels) return false;
    *c = column;
    return true;
}

bool SetResizeCursor(Pane& p) {
    POINT at{};
    GetCursorPos(&at);
    ScreenToClient(p.window, &at);
    int c = 0;
    if (p.mouse != Pane::Mouse::kColumnResizing && (Dragging(p) || !HitColumnEdge(p, at, &c))) return false;
    SetCursor(LoadCursorA(nullptr, IDC_SIZEWE));
    return true;
}

LRESULT OnButtonDown(Pane& p, LPARAM lParam, WPARAM keys, bool twice) {
    SetFocus(p.window);
    if (Dragging(p)) StopTracking(p);
    const POINT at = PointOf(lParam);
    const bool shift = (keys & MK_SHIFT) != 0;
    int r = 0, c = 0;
    if (HitRowHeader(p, at, &r)) return PressRowHeader(p, at, r, shift && !twice);
    if (HitColumnEdge(p, at, &c)) return PressColumnEdge(p, at, c);
    if (HitColumnHeader(p, at, &c)) return PressColumnHeader(p, at, c, shift && !twice);
    return PressCell(p, at, twice, shift);
}

LRESULT OnMouseMove(Pane& p, LPARAM lParam) {
    const POINT at = PointOf(lParam);
    p.lastMouse = at;
    switch (p.mouse) {
    case Pane::Mouse::kIdle: UpdateTip(p, at, lParam); return 0;
    case Pane::Mouse::kRowPressed:
        if (!PassedThreshold(p, at)) return 0;
        BeginDrag(p, Pane::Mouse::kRowDrag);
        TrackRowDrag(p, at);
        return 0;
    case Pane::Mouse::kRowDrag: TrackRowDrag(p, at); return 0;
    case Pane::Mouse::kSelecting: TrackSelection(p, at); return 0;
    case Pane::Mouse::kColumnPressed:
        if (!PassedThreshold(p, at)) return 0;
        BeginDrag(p, Pane::Mouse::kColumnDrag);
        TrackColumnDrag(p, at);
        return 0;
    case Pane::Mouse::kColumnDrag: TrackColumnDrag(p, at); return 0;
    case Pane::Mouse::kColumnSelecting: TrackColumnSelection(p, at); return 0;
    case Pane::Mouse::kColumnResizing: TrackColumnResize(p, at); return 0;
    }
    return 0;
}

LRESULT OnButtonUp(Pane& p, LPARAM lParam) {
    const Pane::Mouse mode = p.mouse;
    const POINT at = PointOf(lParam);
    if (mode == Pane::Mouse::kRowDrag) TrackRowDrag(p, at);
    if (mode == Pane::Mouse::kColumnDrag) TrackColumnDrag(p, at);
    if (mode == Pane::Mouse::kColumnResizing) TrackColumnResize(p, at);
    const int gap = p.dropGap;
    const POINT pressed = p.pressPoint;
    const int resized = p.resizeColumn, width = p.resizeRight - p.resizeLeft;
    StopTracking(p);
    if (mode == Pane::Mouse::kColumnResizing && p.model.HasColumn(resized)) ResizeColumns(p, resized, width);
    p.dropGap = gap;
    if (mode == Pane::Mouse::kRowDrag) DropRows(p);
    if (mode == Pane::Mouse::kColumnDrag) DropColumns(p);
    p.dropGap = -1;
    // A click on selected columns that did not drag selects that one alone.
    int c = 0;
    if (mode == Pane::Mouse::kColumnPressed && HitColumnHeader(p, pressed, &c)) SelectColumn(p, c);
    return 0;
}

void CancelDrag(Pane& p) {
    if (Dragging(p)) StopTracking(p);
}

// While a drag is held beyond the body, the rows scroll one at a time.
// While columns are dragged or selected beyond the body's sides, the
// columns scroll one at a time.
void ScrollColumnsWhileDragging(Pane& p) {
    const RECT body = p.BodyRect();
    int right = body.left;
    for (int i = p.firstColumn; i < p.model.Columns(); ++i) right += p.ColumnPixels(i);
    int step = 0;
    if (p.lastMouse.x < body.left && p.firstColumn > 0) step = -1;
    else if (p.lastMouse.x >= body.right && right > body.right) step = 1;
    if (!step) return;
    p.firstColumn += step;
    InvalidateRect(p.window, nullptr, FALSE);
    if (p.mouse == Pane::Mouse::kColumnDrag) {
        p.dropGap = -1;
        TrackColumnDrag(p, p.lastMouse);
    } else {
        TrackColumnSelection(p, p.lastMouse);
    }
}

void OnAutoScrollTimer(Pane& p) {
    if (p.mouse == Pane::Mouse::kColumnDrag || p.mouse == Pane::Mouse::kColumnSelecting) {
        ScrollColumnsWhileDragging(p);
        return;
    }
    if (p.mouse != Pane::Mouse::kRowDrag && p.mouse != Pane::Mouse::kSelecting) {
        KillTimer(p.window, kAutoScrollTimer);
        return;
    }
    const RECT body = p.BodyRect();
    const int visible = std::max(1, p.VisibleRows());
    int step = 0;
    if (p.lastMouse.y < body.top && p.firstRow > 0) step = -1;
    else if (p.lastMouse.y >= body.bottom && p.firstRow + visible < p.model.Rows()) step = 1;
    if (!step) return;
    p.firstRow += step;
    PlaceEditor(p);
    InvalidateRect(p.window, nullptr, FALSE);
    if (p.mouse == Pane::Mouse::kRowDrag) {
        p.dropGap = -1;
        TrackRowDrag(p, p.lastMouse);
    } else {
        TrackSelection(p, p.lastMouse);
    }
}

void MakeToolTip(Pane& p) {
    if (p.tip && IsWindow(p.tip)) return;
    p.tip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0, 0, p.window,
                            nullptr, nullptr, nullptr);
    if (p.tip && p.cellFont) SendMessageA(p.tip, WM_SETFONT, reinterpret_cast<WPARAM>(p.cellFont), 0);
}

std::string ClippedText(Pane& p, int c, int r) {
    const std::string text = p.model.Text(c, r);
    if (text.empty()) return {};
    // The room painting leaves for the text (3 pixels before, 2 after).
    const int room = p.ColumnPixels(c) - 5;
    const SIZE extent = TextExtentTwips(p, true, text.c_str());
    return extent.cx / p.twipsPerPixel > room ? text : std::string();
}

}  // namespace tvgrid
