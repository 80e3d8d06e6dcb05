// Where the grid's bands, rows and columns lie, and what lies under a point.
#include <algorithm>

#include "lbox_state.h"

namespace lbox {

LboxHeld HeldWindow(const LboxState& s) {
    if (s.virtualMode) return {s.heldFirstRow, s.heldRows, s.heldFirstCol, s.heldCols};
    return {s.titleRows, static_cast<uint16_t>(s.rowCount - std::min(s.titleRows, s.rowCount)), s.titleCols,
            static_cast<uint16_t>(s.colCount - std::min(s.titleCols, s.colCount))};
}

int32_t ColumnsWidth(const LboxState& s, uint32_t first, uint32_t end) {
    int32_t width = 0;
    for (uint32_t c = first; c < end && c < s.colCount; ++c) width += s.columns[c].width;
    return width;
}

// leftCol is the first data column reaching past the scroll position,
// rightCol the one that reaches the right edge of the area (or the last).
void LboxComputeVisibleCols(LboxState& s) {
    const int32_t position = s.leftOutWidth + s.hOffset;
    const int32_t w = s.colScrollRect.right - s.colScrollRect.left;
    uint32_t c = s.titleCols;
    int32_t x = 0;
    while (c + 1 < s.colCount && x + s.columns[c].width <= position) x += s.columns[c++].width;
    while (c > s.titleCols && s.columns[c - 1].width == 0) --c;
    s.leftCol = static_cast<uint16_t>(c);
    s.rightCol = s.leftCol;
    s.pageCols = 0;
    if (c >= s.colCount) return;
    x = ColumnsWidth(s, s.titleCols, c);
    uint32_t k = c;
    for (; k < s.colCount; ++k) {
        x += s.columns[k].width;
        if (x >= position + w) break;
    }
    s.rightCol = static_cast<uint16_t>(std::min<uint32_t>(k, s.colCount - 1u));
    const int32_t area = s.cellRect.right - s.cellRect.left;
    s.pageCols = area < s.titleColsWidth ? 0 : static_cast<uint16_t>(s.rightCol - s.leftCol + 1);
}

static void LayoutRects(LboxState& s) {
    s.innerRect = {0, 0, s.clientWidth, s.clientHeight};
    if (s.style & kBorder) InflateRect(&s.innerRect, -s.borderWidth, -s.borderWidth);
    s.cellRect = s.innerRect;
    if (s.style & kVScroll) s.cellRect.right -= GetSystemMetrics(SM_CXVSCROLL);
    if (s.style & kHScroll) s.cellRect.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    s.colHeaderRect = s.rowHeaderRect = {0, 0, 0, 0};
    if (s.style & kColHeaders) {
        s.colHeaderRect = {s.cellRect.left, s.cellRect.top, s.cellRect.right, s.cellRect.top + s.colHeaderHeight};
        s.cellRect.top += s.colHeaderHeight;
    }
    if (s.style & kRowHeaders) {
        s.rowHeaderRect = {s.cellRect.left, s.cellRect.top, s.cellRect.left + s.rowHeaderWidth, s.cellRect.bottom};
        s.cellRect.left += s.rowHeaderWidth;
        s.colHeaderRect.left += s.rowHeaderWidth;
    }
    s.cellRect.bottom = std::max(s.cellRect.bottom, s.cellRect.top);
    s.cellRect.right = std::max(s.cellRect.right, s.cellRect.left);
    s.titleColsWidth = ColumnsWidth(s, 0, s.titleCols);
    const LboxHeld held = HeldWindow(s);
    s.heldColsWidth = ColumnsWidth(s, held.firstCol, held.firstCol + held.cols);
    s.leftOutWidth = ColumnsWidth(s, s.titleCols, held.firstCol);
    const int32_t height = s.cellRect.bottom - s.cellRect.top, width = s.cellRect.right - s.cellRect.left;
    const int32_t titleTop = s.cellRect.top + std::min(height, s.titleRows * s.rowHeight);
    s.rowScrollRect = {s.rowHeaderRect.left, titleTop, s.cellRect.right, std::max<LONG>(titleTop, s.cellRect.bottom)};
    const int32_t titleRight = s.cellRect.left + std::min(width, s.titleColsWidth);
    s.colScrollRect = {titleRight, s.colHeaderRect.top, std::max<LONG>(titleRight, s.cellRect.right), s.cellRect.bottom};
    if (!(s.style & kColHeaders)) s.colScrollRect.top = s.cellRect.top;
}

static void LayoutRows(LboxState& s) {
    const int32_t height = s.cellRect.bottom - s.cellRect.top;
    s.visibleRows = static_cast<uint16_t>(height > 0 && s.rowHeight > 0 ? height / s.rowHeight : 0);
    // A grid smaller than one row shows no data row at all.
    s.pageRows = s.visibleRows <= s.titleRows
                     ? 0
                     : static_cast<uint16_t>(std::max(0, std::min<int>(s.visibleRows, s.rowCount) - s.titleRows));
    if (s.topRow + s.pageRows > s.rowCount)
        s.topRow = s.rowCount - s.titleRows < s.pageRows ? s.titleRows : static_cast<uint16_t>(s.rowCount - s.pageRows);
    s.topRow = std::max(s.topRow, s.titleRows);
    // In virtual mode rows that came into view must be fetched; when the
    // parent does not supply them the view stays where it was.
    if (s.virtualMode && s.pageRows > 0 && s.notifyCode != GRN_FETCH &&
        !LboxRowsHeld(s, s.topRow, static_cast<uint16_t>(s.topRow + s.pageRows - 1))) {
        const uint16_t top = s.topRow;
        if (!LboxVScroll(s, 13, top - s.titleRows)) s.topRow = top;
    }
    s.bottomRow = static_cast<uint16_t>(s.topRow + s.pageRows - 1);
}

// The edit control follows its cell, and hides while the cell is scrolled
// out of view.
void LboxPlaceEdit(LboxState& s) {
    if (!s.editWnd) return;
    RECT r;
    const bool shown = CellRect(s, s.editRow, s.editCol, r);
    if (shown) MoveWindow(s.editWnd, r.left + 1, r.top + 1, r.right - r.left - 2, r.bottom - r.top - 2, TRUE);
    if (shown != (IsWindowVisible(s.editWnd) != FALSE)) ShowWindow(s.editWnd, shown ? SW_SHOWNA : SW_HIDE);
}

void LboxRelayout(LboxState& s) {
    const bool wasBusy = s.busy;
    s.busy = true;
    LayoutRects(s);
    LboxComputeVisibleCols(s);  // the columns a fetch of rows asks for
    LayoutRows(s);
    const int32_t w = s.colScrollRect.right - s.colScrollRect.left;
    // A view scrolled past the end of the held columns (the area grew,
    // columns narrowed) is pulled back so that the last column meets the
    // right edge; in virtual mode the parent is asked for the columns there.
    if (w > 0 && s.heldColsWidth < s.hOffset + w) {
        if (s.virtualMode && !LboxAllColsHeld(s) && s.rowCount && s.colCount && s.notifyCode != GRN_FETCH) {
            LboxComputeVisibleCols(s);
            LboxHScroll(s, 13, s.leftOutWidth + s.hOffset);
        }
        if (s.heldColsWidth < s.hOffset + w) s.hOffset = std::max(0, s.heldColsWidth - w);
    }
    LboxComputeVisibleCols(s);
    LboxPlaceVScrollBar(s);
    LboxPlaceHScrollBar(s);
    s.busy = wasBusy;
    LboxPlaceEdit(s);
}

bool RowOnScreen(const LboxState& s, uint16_t row) {
    if (row < s.titleRows) return true;
    return s.pageRows > 0 && row >= s.topRow && row <= s.bottomRow && row < s.rowCount;
}

// Data columns start at the right of the title columns, shifted left by the
// scroll position.
static int32_t ColumnLeft(const LboxState& s, uint16_t col) {
    if (col < s.titleCols) return s.cellRect.left + ColumnsWidth(s, 0, col);
    return s.cellRect.left + s.titleColsWidth - s.leftOutWidth - s.hOffset + ColumnsWidth(s, s.titleCols, col);
}

bool CellRect(const LboxState& s, uint16_t row, uint16_t col, RECT& out) {
    if (row >= s.rowCount || col >= s.colCount || !RowOnScreen(s, row)) return false;
    if (col >= s.titleCols && (col < s.leftCol || col > s.rightCol)) return false;
    const uint16_t line = row < s.titleRows ? row : static_cast<uint16_t>(s.titleRows + row - s.topRow);
    out.top = s.cellRect.top + line * s.rowHeight;
    out.bottom = out.top + s.rowHeight;
    out.left = ColumnLeft(s, col);
    out.right = out.left + s.columns[col].width;
    return true;
}

LboxPos HitTest(const LboxState& s, int x, int y) {
    const POINT p{x, y};
    const bool inRows = y >= s.cellRect.top && y < s.cellRect.bottom;
    const bool inCols = x >= s.cellRect.left && x < s.cellRect.right;
    uint16_t row = 0xFFFF, col = 0xFFFF;
    if (inRows && s.rowHeight > 0) {
        const int32_t line = (y - s.cellRect.top) / s.rowHeight;
        const int32_t r = line < s.titleRows ? line : s.topRow + line - s.titleRows;
        if (r < s.rowCount && line < s.visibleRows && (line < s.titleRows || s.pageRows > 0))
            row = static_cast<uint16_t>(r);
    }
    if (inCols || PtInRect(&s.colHeaderRect, p)) {
        for (uint16_t c = 0; c < s.colCount; ++c) {
            if (c >= s.titleCols && (c < s.leftCol || x < s.colScrollRect.left)) continue;
            const int32_t left = ColumnLeft(s, c);
            if (x >= left && x < left + s.columns[c].width) {
                col = c;
                break;
            }
        }
    }
    if (PtInRect(&s.rowHeaderRect, p) && row != 0xFFFF) return {kRowHeader, row, 0};
    if (PtInRect(&s.colHeaderRect, p) && col != 0xFFFF) {
        // The last pixels of a header are its border when widths may change.
        if ((s.style & kResizable) && x >= ColumnLeft(s, col) + s.columns[col].width - 3) return {kColBorder, 0, col};
        if ((s.style & kResizable) && x < ColumnLeft(s, col) + 2 && col > 0) return {kColBorder, 0, static_cast<uint16_t>(col - 1)};
        return {kColHeader, 0, col};
    }
    if (inRows && inCols && row != 0xFFFF && col != 0xFFFF) {
        const bool marker = (s.style & kMarkerStrip) && x < ColumnLeft(s, col) + 10;
        return {static_cast<uint16_t>(marker ? kMarker : kCell), row, col};
    }
    // The corner: where the two header bands meet.
    if ((s.style & kRowHeaders) && (s.style & kColHeaders) && x >= s.rowHeaderRect.left && x < s.rowHeaderRect.right &&
        y >= s.colHeaderRect.top && y < s.colHeaderRect.bottom)
        return {kCorner, 0, 0};
    return {0x8000, 0, 0};
}

void Repaint(LboxState& s) {
    if (!s.hwnd) return;
    InvalidateRect(s.hwnd, nullptr, FALSE);
    if (s.redraw && !s.busy) UpdateWindow(s.hwnd);
}

void RepaintCell(LboxState& s, uint16_t row, uint16_t col) {
    RECT r;
    if (!s.hwnd || !CellRect(s, row, col, r)) return;
    InvalidateRect(s.hwnd, &r, FALSE);
    if (s.redraw && !s.busy) UpdateWindow(s.hwnd);
}

// Brings a data row into view, the least scroll that shows it.
void ScrollToRow(LboxState& s, uint16_t row) {
    if (row < s.titleRows || s.pageRows == 0) return;
    uint16_t top = s.topRow;
    if (row < top) top = row;
    else if (row > s.bottomRow) top = static_cast<uint16_t>(row - s.pageRows + 1);
    if (top == s.topRow) return;
    LboxVScroll(s, 13, top - s.titleRows);
}

// Brings a data column into view with the least horizontal scroll: its
// right edge to the area's right edge, or its left edge to the left one
// when it lies left of the view or is wider than the area.
void ScrollToCol(LboxState& s, uint16_t col) {
    const int32_t w = s.colScrollRect.right - s.colScrollRect.left;
    if (col < s.titleCols || col >= s.colCount || w <= 0) return;
    const int32_t left = ColumnsWidth(s, HeldWindow(s).firstCol, col), width = s.columns[col].width;
    if (left < s.hOffset) LboxHScroll(s, 10, col);
    else if (left + width > s.hOffset + w) LboxHScroll(s, width > w ? 10 : 9, col);
}

}  // namespace lbox
