// Painting the grid control: column titles, row headers, cells with their
// texts clipped to the cell, grid lines and the current cell's frame.
#include <algorithm>
#include <string>

#include "platform/win_gdi.h"
#include "platform/win_user.h"
#include "tv_grid.h"
#include "tv_grid_pane.h"

namespace tvgrid {
namespace {

void FillColour(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

void FrameColour(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FrameRect(dc, &r, brush);
    DeleteObject(brush);
}

void Text(HDC dc, const RECT& cell, const std::string& text, bool centred) {
    if (text.empty()) return;
    // The inset keeps the text off the grid lines. A cell five pixels wide or less has no room
    // left (100 to 105 gives 103 to 103) and shows no text.
    RECT inner{cell.left + 3, cell.top + 1, cell.right - 2, cell.bottom - 1};
    if (inner.right <= inner.left) return;
    // DT_VCENTER works only together with DT_SINGLELINE, and DT_NOPREFIX keeps an ampersand in the
    // data from turning into an underline.
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &inner,
              (centred ? DT_CENTER : DT_LEFT) | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void PaintColumnHeaders(Pane& p, HDC dc, const RECT& body) {
    const int h = p.ColumnHeaderHeight();
    if (!h) return;
    HGDIOBJ old = p.headerFont ? SelectObject(dc, p.headerFont) : nullptr;
    const RECT strip{body.left - p.RowHeaderWidth(), body.top - h, body.right, body.top};
    FillColour(dc, strip, GetSysColor(COLOR_BTNFACE));
    int x = body.left;
    for (int c = p.firstColumn; c < p.model.Columns() && x < body.right; ++c) {
        // Only the painted rectangle is clipped; x advances by the full width, which ends the
        // loop. With the body ending at 200, a column 50 wide at 180 is painted from 180 to 200
        // and x becomes 230.
        const RECT cell{x, body.top - h, std::min<LONG>(x + p.ColumnPixels(c), body.right), body.top};
        // Starting one pixel to the left puts this frame's left line on the previous title's right
        // line, so neighbours share a single line.
        FrameColour(dc, RECT{cell.left - 1, cell.top, cell.right, cell.bottom}, GetSysColor(COLOR_BTNSHADOW));
        Text(dc, cell, p.model.ColumnAt(c).title, true);
        x += p.ColumnPixels(c);
    }
    if (old) SelectObject(dc, old);
}

void PaintRowHeaders(Pane& p, HDC dc, const RECT& body) {
    const int w = p.RowHeaderWidth();
    if (!w) return;
    const RECT strip{body.left - w, body.top, body.left, body.bottom};
    FillColour(dc, strip, GetSysColor(COLOR_BTNFACE));
    // Read once before the loop, because without a fixed row height every call measures the cell
    // font through a window DC.
    const int rowPixels = p.RowPixels();
    for (int r = p.firstRow, y = body.top; r < p.model.Rows() && y < body.bottom; ++r, y += rowPixels) {
        const RECT cell{body.left - w, y, body.left, y + rowPixels};
        FrameColour(dc, cell, RGB(0, 0, 0));
        if (r == p.model.row) {
            // A small mark beside the current row.
            const int mid = (cell.top + cell.bottom) / 2;
            FillColour(dc, RECT{cell.left + w / 3, mid - 3, cell.left + w / 3 + 4, mid + 3}, RGB(0, 0, 0));
        }
    }
}

// Each header marks the run of the selection on its axis (the current
// cell's column and row without one) by inverting it, widened by two
// pixels before and one after and clipped to the header.
void PaintHeaderMarks(Pane& p, HDC dc, const RECT& body) {
    if (p.printing) return;
    int first = 0, last = 0;
    if (p.ColumnHeaderHeight() && HeaderRun(p, true, &first, &last) && last >= p.firstColumn) {
        int x = body.left, left = body.left;
        for (int c = p.firstColumn; c <= last && x < body.right; ++c) {
            if (c == first) left = x;
            x += p.ColumnPixels(c);
        }
        // With the body at 20 and columns 50 wide, a run of only the second shown column has left
        // 70 and x 120, so the mark covers 68 to 121.
        const RECT mark{std::max<LONG>(left - 2, body.left), body.top - p.ColumnHeaderHeight(),
                        std::min<LONG>(x + 1, body.right), body.top};
        if (mark.right > mark.left) InvertRect(dc, &mark);
    }
    if (p.RowHeaderWidth() && HeaderRun(p, false, &first, &last) && last >= p.firstRow) {
        // A run that begins above the first shown row is cut to start there. With firstRow 10, a
        // run of rows 8 to 12 and 17 pixels a row, top is body.top and bottom is 51 below it.
        const int top = body.top + (std::max(first, p.firstRow) - p.firstRow) * p.RowPixels();
        const int bottom = body.top + (last + 1 - p.firstRow) * p.RowPixels();
        const RECT mark{body.left - p.RowHeaderWidth(), std::max<LONG>(top - 2, body.top), body.left,
                        std::min<LONG>(bottom + 1, body.bottom)};
        if (mark.bottom > mark.top) InvertRect(dc, &mark);
    }
}

// Unselected cells get no fill of their own and rely on the body having been filled with the
// window colour first. The cell font is put back at the end, but the text colour is left at
// COLOR_WINDOWTEXT whatever it was before.
void PaintCells(Pane& p, HDC dc, const RECT& body) {
    HGDIOBJ old = p.cellFont ? SelectObject(dc, p.cellFont) : nullptr;
    const COLORREF line = GetSysColor(COLOR_BTNFACE);
    const int rowPixels = p.RowPixels();
    for (int r = p.firstRow, y = body.top; r < p.model.Rows() && y < body.bottom; ++r, y += rowPixels) {
        int x = body.left;
        for (int c = p.firstColumn; c < p.model.Columns() && x < body.right; ++c) {
            const int w = p.ColumnPixels(c);
            const RECT cell{x, y, std::min<LONG>(x + w, body.right), std::min<LONG>(y + rowPixels, body.bottom)};
            const bool selected = CellSelected(p, c, r);
            // The fill has to come before the frame, whose right and bottom lines lie inside the
            // cell.
            if (selected) FillColour(dc, cell, GetSysColor(COLOR_HIGHLIGHT));
            // The right and bottom are deliberately the unclipped ones: a cell cut off by the
            // body's edge gets no closing line there that would make it look complete.
            FrameColour(dc, RECT{cell.left - 1, cell.top - 1, x + w, y + rowPixels}, line);
            const bool underEditor = p.activeEditor && c == p.editColumn && r == p.editRow;
            if (!underEditor) {
                // Selection wins over the grey of a cell that can't be edited, so the text stays
                // readable on the highlight colour.
                const int colour = selected ? COLOR_HIGHLIGHTTEXT : p.model.Editable(c, r) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT;
                SetTextColor(dc, GetSysColor(colour));
                Text(dc, cell, p.model.Text(c, r), false);
            }
            x += w;
        }
    }
    if (old) SelectObject(dc, old);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
}

void PaintCurrentFrame(Pane& p, HDC dc) {
    if (p.printing || !p.model.HasCurrent()) return;
    RECT cell = p.CellRect(p.model.column, p.model.row);
    // CellRect answers an empty rectangle for a cell scrolled out of the body, and a column of
    // zero width ends here too.
    if (cell.right <= cell.left) return;
    // An editor that is a child of the grid takes the focus itself, so the grid still counts as
    // focused then.
    const bool focused = GetFocus() == p.window || IsChild(p.window, GetFocus());
    // This frame lies exactly on the grid lines from PaintCells. With focus a second one inside it
    // makes the border two pixels thick: for a cell from 100 to 150 the vertical lines are at 99
    // and 149, then 100 and 148.
    FrameColour(dc, RECT{cell.left - 1, cell.top - 1, cell.right, cell.bottom}, focused ? RGB(0, 0, 0) : RGB(128, 128, 128));
    if (focused) FrameColour(dc, RECT{cell.left, cell.top, cell.right - 1, cell.bottom - 1}, RGB(0, 0, 0));
}

// While rows or columns are dragged, a black bar marks the gap they
// would land in.
void PaintDropMark(Pane& p, HDC dc, const RECT& body) {
    if (p.printing || p.dropGap < 0) return;
    if (p.mouse == Pane::Mouse::kColumnDrag) {
        if (p.dropGap < p.firstColumn) return;
        int x = body.left;
        // A gap equal to the column count is valid and puts the bar after the last column. The bar
        // is three pixels wide, centred on the boundary at x.
        for (int c = p.firstColumn; c < p.dropGap; ++c) x += p.ColumnPixels(c);
        if (x > body.right) return;
        FillColour(dc, RECT{x - 1, body.top - p.ColumnHeaderHeight(), x + 2, body.bottom}, RGB(0, 0, 0));
        return;
    }
    // A gap in any mouse state other than kColumnDrag is taken as a gap between rows.
    if (p.dropGap < p.firstRow) return;
    const int y = body.top + (p.dropGap - p.firstRow) * p.RowPixels();
    if (y > body.bottom) return;
    FillColour(dc, RECT{body.left - p.RowHeaderWidth(), y - 1, body.right, y + 2}, RGB(0, 0, 0));
}

// While a column is resized, a dotted line one pixel wide marks where its
// right edge would go, over the titles and the cells.
void PaintResizeLine(Pane& p, HDC dc, const RECT& body) {
    if (p.printing || p.mouse != Pane::Mouse::kColumnResizing) return;
    static const WORD kHalftone[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
    HBITMAP pattern = CreateBitmap(8, 8, 1, 1, kHalftone);
    HBRUSH brush = pattern ? CreatePatternBrush(pattern) : nullptr;
    HGDIOBJ old = brush ? SelectObject(dc, brush) : nullptr;
    const int top = body.top - p.ColumnHeaderHeight();
    // PATINVERT combines the pattern with what is already painted, so this must come after the
    // titles and cells. The line takes the column's last pixel: with resizeRight at 70 it is drawn
    // at 69.
    PatBlt(dc, p.resizeRight - 1, top, 1, body.bottom - top, PATINVERT);
    // The brush must leave the DC before it is deleted.
    if (old) SelectObject(dc, old);
    if (brush) DeleteObject(brush);
    if (pattern) DeleteObject(pattern);
}

}  // namespace

// One spare pixel on each side of the line: with resizeRight at 70 the line is at 69 and the
// rectangle covers 68 to 70. It must follow any change to where PaintResizeLine draws.
RECT ResizeLineRect(const Pane& p) {
    const RECT body = p.BodyRect();
    return RECT{p.resizeRight - 2, body.top - p.ColumnHeaderHeight(), p.resizeRight + 1, body.bottom};
}

// The order matters, as later steps draw over or invert earlier ones. The header marks need
// freshly painted headers, since inverting twice would undo them, and the current cell's frame
// would vanish under the grid lines if it came before the cells. While printing, the body comes
// from printArea, not from `area`.
void PaintInto(Pane& p, HDC dc, const RECT& area) {
    const RECT body = p.BodyRect();
    FillColour(dc, area, GetSysColor(COLOR_BTNFACE));
    FillColour(dc, body, GetSysColor(COLOR_WINDOW));
    // Transparent text leaves the highlight and header fills visible behind the letters.
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    PaintColumnHeaders(p, dc, body);
    PaintRowHeaders(p, dc, body);
    PaintHeaderMarks(p, dc, body);
    PaintCells(p, dc, body);
    PaintCurrentFrame(p, dc);
    PaintDropMark(p, dc, body);
    PaintResizeLine(p, dc, body);
    SetBkMode(dc, oldMode);
}

void Paint(Pane& p) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(p.window, &ps);
    if (dc) {
        RECT client{};
        GetClientRect(p.window, &client);
        // The whole client area is drawn each time, and the DC from BeginPaint limits the output
        // to the part that needs it.
        PaintInto(p, dc, client);
    }
    EndPaint(p.window, &ps);
}

void InvalidateCell(Pane& p, int c, int r) {
    RECT cell = p.CellRect(c, r);
    if (cell.right <= cell.left) return;
    // The current cell's frame reaches one pixel beyond the cell on the left and top, so the bare
    // cell rectangle would leave traces of it behind.
    InflateRect(&cell, 2, 2);
    // FALSE skips erasing the background, which PaintInto fills itself.
    InvalidateRect(p.window, &cell, FALSE);
    // The row header marks the current row.
    if (p.RowHeaderWidth()) {
        RECT mark{0, cell.top, p.BodyRect().left, cell.bottom};
        InvalidateRect(p.window, &mark, FALSE);
    }
}

// Null text or a failed GetDC gives a zero size. Both directions use the same factor: at 15 twips
// per pixel, 40 by 13 pixels become 600 by 195.
SIZE TextExtentTwips(Pane& p, bool cell, const char* text) {
    SIZE s{};
    if (!text) return s;
    HDC dc = GetDC(p.window);
    if (!dc) return s;
    HFONT font = cell ? p.cellFont : p.headerFont;
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    GetTextExtentPoint32A(dc, text, static_cast<int>(std::char_traits<char>::length(text)), &s);
    if (old) SelectObject(dc, old);
    ReleaseDC(p.window, dc);
    s.cx *= p.twipsPerPixel;
    s.cy *= p.twipsPerPixel;
    return s;
}

}  // namespace tvgrid
