// The grid control's mouse: a press makes a cell current (the parent may
// veto it); a press in a row header may become a drag that moves the row,
// or the selected rows it lies in, to another place; with mouse selection
// a press in a cell drags out a selection. Both drags scroll while the
// mouse is beyond the body. Resting on a cell whose text is clipped shows
// its whole text in a tool tip.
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
    const bool dragged = p.mouse == Pane::Mouse::kRowDrag;
    p.mouse = Pane::Mouse::kIdle;
    p.dropGap = -1;
    KillTimer(p.window, kAutoScrollTimer);
    if (GetCapture() == p.window) ReleaseCapture();
    if (dragged) InvalidateRect(p.window, nullptr, FALSE);
}

bool PassedThreshold(const Pane& p, POINT at) {
    const int slack = 2 * std::max(1, GetSystemMetrics(SM_CYFRAME));
    return std::abs(at.y - p.pressPoint.y) > slack || std::abs(at.x - p.pressPoint.x) > slack;
}

// The parent hears that rows are about to be dragged: three 16-bit
// values, the axis (0: rows) and the first and last row of the run.
void BeginRowDrag(Pane& p) {
    uint16_t run[3] = {0, static_cast<uint16_t>(p.dragFirst), static_cast<uint16_t>(p.dragLast)};
    p.mouse = Pane::Mouse::kRowDrag;
    CloseEditor(p);
    NotifyParent(p, kTvgNoteSelection, reinterpret_cast<WPARAM>(p.window), reinterpret_cast<LPARAM>(run));
    SetTimer(p.window, kAutoScrollTimer, kAutoScrollMilliseconds, nullptr);
}

// The parent may refuse the move (4104, a zero answer); then the rows move,
// the dragged run stays selected with the current row in it, and the
// parent hears that rows were moved (4102).
void DropRows(Pane& p) {
    const int gap = p.dropGap, first = p.dragFirst, last = p.dragLast;
    if (gap < 0 || (gap >= first && gap <= last + 1)) return;
    if (!NotifyParent(p, kTvgNoteRemoval, reinterpret_cast<WPARAM>(p.window), MAKELONG(first, gap))) return;
    const int currentOffset = std::clamp(p.model.row - first, 0, last - first);
    const bool runSelected = p.anchorRow >= 0 && last > first;
    const int newFirst = p.model.MoveRows(first, last, gap);
    if (newFirst < 0) return;
    p.model.row = newFirst + currentOffset;
    if (runSelected) {
        p.anchorColumn = p.model.column;
        p.anchorRow = p.model.row;
        p.selEndColumn = p.model.column;
        p.selEndRow = p.model.row == newFirst ? newFirst + (last - first) : newFirst;
    }
    p.ScrollIntoView(p.model.column, p.model.row);
    InvalidateRect(p.window, nullptr, FALSE);
    NotifyParent(p, kTvgNoteEditState, reinterpret_cast<WPARAM>(p.window), 0);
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

LRESULT PressRowHeader(Pane& p, POINT at, int r) {
    int first = 0, last = 0;
    SelectedRows(p, &first, &last);
    if (r < first || r > last || first == last) {
        const int column = p.model.HasColumn(p.model.column) ? p.model.column : 0;
        if (!(r == p.model.row && column == p.model.column) && !UserMove(p, column, r)) return 0;
        if (p.model.row != r) return 0;  // the parent chose another cell
        first = last = r;
        DropSelection(p);
    }
    p.dragFirst = first;
    p.dragLast = last;
    StartTracking(p, Pane::Mouse::kRowPressed, at);
    return 0;
}

LRESULT PressCell(Pane& p, POINT at, bool twice) {
    int c = 0, r = 0;
    if (!p.HitCell(at, &c, &r)) return 0;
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
    if (twice || (col.editor && !p.activeEditor)) OpenEditor(p, 0);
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

void SelectedRows(const Pane& p, int* first, int* last) {
    *first = *last = p.model.row;
    if (p.anchorRow != p.model.row || p.anchorColumn != p.model.column || !p.model.HasRow(p.selEndRow)) return;
    *first = std::min(p.anchorRow, p.selEndRow);
    *last = std::max(p.anchorRow, p.selEndRow);
}

void DropSelection(Pane& p) {
    if (p.anchorRow >= 0 && (p.selEndRow != p.anchorRow || p.selEndColumn != p.anchorColumn))
        InvalidateRect(p.window, nullptr, FALSE);
    p.anchorColumn = p.anchorRow = p.selEndColumn = p.selEndRow = -1;
}

LRESULT OnButtonDown(Pane& p, LPARAM lParam, bool twice) {
    SetFocus(p.window);
    if (Dragging(p)) StopTracking(p);
    const POINT at = PointOf(lParam);
    int r = 0;
    if (HitRowHeader(p, at, &r)) return PressRowHeader(p, at, r);
    return PressCell(p, at, twice);
}

LRESULT OnMouseMove(Pane& p, LPARAM lParam) {
    const POINT at = PointOf(lParam);
    p.lastMouse = at;
    switch (p.mouse) {
    case Pane::Mouse::kIdle: UpdateTip(p, at, lParam); return 0;
    case Pane::Mouse::kRowPressed:
        if (!PassedThreshold(p, at)) return 0;
        BeginRowDrag(p);
        TrackRowDrag(p, at);
        return 0;
    case Pane::Mouse::kRowDrag: TrackRowDrag(p, at); return 0;
    case Pane::Mouse::kSelecting: TrackSelection(p, at); return 0;
    }
    return 0;
}

LRESULT OnButtonUp(Pane& p, LPARAM lParam) {
    const Pane::Mouse mode = p.mouse;
    if (mode == Pane::Mouse::kRowDrag) TrackRowDrag(p, PointOf(lParam));
    const int gap = p.dropGap;
    StopTracking(p);
    if (mode == Pane::Mouse::kRowDrag) {
        p.dropGap = gap;
        DropRows(p);
        p.dropGap = -1;
    }
    return 0;
}

void CancelDrag(Pane& p) {
    if (Dragging(p)) StopTracking(p);
}

// While a drag is held beyond the body, the rows scroll one at a time.
void OnAutoScrollTimer(Pane& p) {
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
