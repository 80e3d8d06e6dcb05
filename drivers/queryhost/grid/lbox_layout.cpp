// Where the grid's bands, rows and columns lie, and what lies under a point.
#include <algorithm>

#include "lbox_state.h"

namespace lbox {

void LboxRelayout(LboxState& s) {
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
    const int32_t height = s.cellRect.bottom - s.cellRect.top;
    s.visibleRows = static_cast<uint16_t>(s.rowHeight > 0 ? height / s.rowHeight : 0);
    s.pageRows = s.visibleRows > s.titleRows ? s.visibleRows - s.titleRows : 0;
    // A grid smaller than one row still shows the row at the top.
    if (s.pageRows == 0 && s.rowCount > s.titleRows) s.pageRows = 1;
    s.bottomRow = static_cast<uint16_t>(s.topRow + (s.pageRows ? s.pageRows - 1 : 0));
    s.titleColsWidth = 0;
    for (uint16_t c = 0; c < s.titleCols && c < s.colCount; ++c) s.titleColsWidth += s.columns[c].width;
    const int32_t width = s.cellRect.right - s.cellRect.left - s.titleColsWidth;
    s.leftCol = std::max(s.leftCol, s.titleCols);
    s.rightCol = s.leftCol;
    s.pageCols = 0;
    for (int32_t c = s.leftCol, x = 0; c < s.colCount && x < width; ++c) {
        x += s.columns[c].width;
        s.rightCol = static_cast<uint16_t>(c);
        ++s.pageCols;
    }
    LboxPlaceVScrollBar(s);
    if (s.editWnd) {
        RECT r;
        if (CellRect(s, s.editRow, s.editCol, r))
            MoveWindow(s.editWnd, r.left + 1, r.top + 1, r.right - r.left - 2, r.bottom - r.top - 2, TRUE);
    }
}

bool RowOnScreen(const LboxState& s, uint16_t row) {
    return row < s.titleRows || (row >= s.topRow && row <= s.bottomRow && row < s.rowCount);
}

static int32_t ColumnLeft(const LboxState& s, uint16_t col) {
    int32_t x = s.cellRect.left;
    if (col < s.titleCols) {
        for (uint16_t c = 0; c < col; ++c) x += s.columns[c].width;
        return x;
    }
    x += s.titleColsWidth;
    for (uint16_t c = s.leftCol; c < col; ++c) x += s.columns[c].width;
    return x;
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
        if (r < s.rowCount && line < s.visibleRows + 1) row = static_cast<uint16_t>(r);
    }
    if (inCols || PtInRect(&s.colHeaderRect, p)) {
        for (uint16_t c = 0; c < s.colCount; ++c) {
            if (c >= s.titleCols && c < s.leftCol) continue;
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
    if (s.redraw) UpdateWindow(s.hwnd);
}

void RepaintCell(LboxState& s, uint16_t row, uint16_t col) {
    RECT r;
    if (!s.hwnd || !CellRect(s, row, col, r)) return;
    InvalidateRect(s.hwnd, &r, FALSE);
    if (s.redraw) UpdateWindow(s.hwnd);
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

}  // namespace lbox
