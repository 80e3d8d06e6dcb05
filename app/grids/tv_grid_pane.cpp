/*
 * Turns a pane's styles, twip sizes and scroll position into pixel geometry. Everything starts
 * from the body, which is the client area (or the print area) less frame and headers; cells are
 * then found by adding up column widths from the first shown column and multiplying one common row
 * height. The column header's height derives from the row height, so a new row height, or a new
 * cell font when none is set, also moves the body.
 */
#include "tv_grid_pane.h"

#include <algorithm>

#include "platform/win_gdi.h"
#include "platform/win_user.h"
#include "tv_grid.h"

namespace tvgrid {

Pane::Pane(HWND w, DWORD s) : window(w), style(s) {}

// The pane owns both fonts, so they must be separate handles that nobody else deletes.
Pane::~Pane() {
    if (tip && IsWindow(tip)) DestroyWindow(tip);
    if (headerFont) DeleteObject(headerFont);
    if (cellFont) DeleteObject(cellFont);
}

Pane* PaneOf(HWND window) {
    return window && IsWindow(window) ? reinterpret_cast<Pane*>(GetWindowLongPtrA(window, 0)) : nullptr;
}

int Pane::RowPixels() const {
    // At least one pixel, since HitCell and VisibleRows divide by this.
    if (rowHeightTwips > 0) return std::max(1, rowHeightTwips / twipsPerPixel);
    // Without a height given, the cell font's text height and a margin.
    HDC dc = GetDC(window);
    int height = 13;
    if (dc) {
        HGDIOBJ old = cellFont ? SelectObject(dc, cellFont) : nullptr;
        SIZE s{};
        if (GetTextExtentPoint32A(dc, "Ag", 2, &s) && s.cy > 0) height = s.cy;
        if (old) SelectObject(dc, old);
        ReleaseDC(window, dc);
    }
    return height + 4;
}

int Pane::ColumnPixels(int c) const {
    return model.HasColumn(c) ? model.ColumnAt(c).widthTwips / twipsPerPixel : 0;
}

int Pane::RowHeaderWidth() const {
    if (!(style & kTvgRowHeaders)) return 0;
    return (style & kTvgSmallHeaders) ? 12 : 18;
}

int Pane::ColumnHeaderHeight() const {
    if (!(style & kTvgColumnHeaders)) return 0;
    const int h = RowPixels();
    return (style & kTvgSmallHeaders) ? h * 2 / 3 : h;
}

RECT Pane::BodyRect() const {
    RECT client = printing ? printArea : RECT{};
    if (!printing) GetClientRect(window, &client);
    const int f = FrameOffset();
    return RECT{client.left + f + RowHeaderWidth(), client.top + f + ColumnHeaderHeight(), client.right - f,
                client.bottom - f};
}

RECT Pane::CellRect(int c, int r) const {
    if (!model.HasCell(c, r) || c < firstColumn || r < firstRow) return RECT{};
    const RECT body = BodyRect();
    int x = body.left;
    for (int i = firstColumn; i < c; ++i) x += ColumnPixels(i);
    const int y = body.top + (r - firstRow) * RowPixels();
    // A cell that starts inside the body is returned whole, even where it runs past the right or
    // bottom edge.
    if (x >= body.right || y >= body.bottom) return RECT{};
    return RECT{x, y, x + ColumnPixels(c), y + RowPixels()};
}

bool Pane::HitCell(POINT p, int* c, int* r) const {
    const RECT body = BodyRect();
    if (p.x < body.left || p.y < body.top || p.x >= body.right || p.y >= body.bottom) return false;
    const int row = firstRow + (p.y - body.top) / RowPixels();
    int x = body.left;
    for (int col = firstColumn; col < model.Columns(); ++col) {
        const int w = ColumnPixels(col);
        // A column of zero width can never be hit, and c and r are written only on success.
        if (p.x < x + w) {
            if (!model.HasRow(row)) return false;
            *c = col;
            *r = row;
            return true;
        }
        x += w;
    }
    return false;
}

int Pane::VisibleRows() const {
    const RECT body = BodyRect();
    // A row cut off at the bottom isn't counted: 180 pixels at 17 a row give 10.
    return std::max(0, static_cast<int>(body.bottom - body.top)) / RowPixels();
}

void Pane::ScrollIntoView(int c, int r) {
    if (!model.HasCell(c, r)) return;
    const int visible = std::max(1, VisibleRows());
    if (r < firstRow) firstRow = r;
    else if (r >= firstRow + visible) firstRow = r - visible + 1;
    if (c < firstColumn) firstColumn = c;
    const RECT body = BodyRect();
    // Stops at c itself, so a column wider than the body is shown from its left edge.
    while (firstColumn < c) {
        int right = body.left;
        for (int i = firstColumn; i <= c; ++i) right += ColumnPixels(i);
        if (right <= body.right) break;
        ++firstColumn;
    }
}

}  // namespace tvgrid
