// Painting: headers, cells with their colours, formats and grid lines, the
// border and the cursor frame, all through the DC the caller gives.
#include <algorithm>
#include <cstring>

#include "lbox_state.h"

namespace lbox {
namespace {

// The brush is never selected into the DC, so it can be deleted as soon as FillRect returns.
void Fill(HDC dc, const RECT& r, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// Draws with whatever pen the caller has selected. LineTo leaves out the end point, so callers
// pass the exclusive edge, such as r.bottom, to reach the last pixel inside.
void Line(HDC dc, int x1, int y1, int x2, int y2) {
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

// Right wins when a format carries both bits; neither bit means left.
UINT Alignment(uint16_t format) {
    if (format & kRight) return DT_RIGHT;
    if (format & kCentre) return DT_CENTER;
    return DT_LEFT;
}

// The rectangle comes by value, so the inset of 2 does not move the caller's copy, which the row
// headers still need for their line. DT_NOPREFIX keeps an ampersand in the text visible.
void DrawHeaderText(HDC dc, const LboxState& s, RECT r, const char* text) {
    if (!text) return;
    SetTextColor(dc, s.headerTextColor);
    r.left += 2;
    DrawTextA(dc, text, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
}

// Paints background, then text, then grid lines, so that a fill never covers a line. Without a
// cell or text, the background and lines still appear.
void DrawCell(HDC dc, const LboxState& s, uint16_t row, uint16_t col, const RECT& r, HPEN gridPen) {
    const LboxCell* cell = const_cast<LboxState&>(s).cells.empty() ? nullptr
                                                                     : LboxCellAt(const_cast<LboxState&>(s), row, col);
    const uint16_t format = CellFormat(s, row, col);
    // Either source is enough: the cell's own flag, or RowSelected, which also covers a cell that
    // has no entry.
    const bool selected = (cell && (cell->flags & 0x1000)) || RowSelected(s, row, col);
    Fill(dc, r, selected ? s.selBkColor : CellBackground(s, row, col));
    if (cell && cell->text && *cell->text) {
        SetTextColor(dc, selected ? s.selTextColor : CellTextColor(s, row, col));
        RECT t = r;
        InflateRect(&t, -2, 0);
        DrawTextA(dc, cell->text, -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | Alignment(format));
    }
    HGDIOBJ old = SelectObject(dc, gridPen);
    // Lines lie on the cell's own last pixels: a cell from x 10 to 60 has its vertical line at 59.
    if (format & kVLine) Line(dc, r.right - 1, r.top, r.right - 1, r.bottom);
    if (format & kHLine) Line(dc, r.left, r.bottom - 1, r.right, r.bottom - 1);
    // The shared pen must leave the DC here, because LboxDraw deletes it at the end.
    SelectObject(dc, old);
}

}  // namespace

void LboxDraw(LboxState& s, HDC dc) {
    RECT client{0, 0, s.clientWidth, s.clientHeight};
    Fill(dc, client, s.bkColor);
    // Text must not paint its own background over the selection and header fills.
    SetBkMode(dc, TRANSPARENT);
    HPEN gridPen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    if (s.style & kColHeaders) {
        Fill(dc, s.colHeaderRect, face);
        // IntersectClipRect can only shrink the clip, so the saved state is the way back to the
        // full area.
        SaveDC(dc);
        IntersectClipRect(dc, s.colHeaderRect.left, s.colHeaderRect.top, s.colHeaderRect.right, s.colHeaderRect.bottom);
        for (uint16_t c = 0; c < s.colCount; ++c) {
            // From the first data column on, the clip excludes the title columns, so a partly
            // scrolled header cannot paint over theirs.
            if (c == s.titleCols)
                IntersectClipRect(dc, s.colScrollRect.left, s.colHeaderRect.top, s.colHeaderRect.right,
                                  s.colHeaderRect.bottom);
            RECT r;
            // Any row on screen will do, as only the left and right edges of its cell are used.
            // Without rows the band keeps just its face colour.
            const uint16_t anyRow = s.rowCount ? (s.titleRows ? 0 : s.topRow) : 0;
            if (!s.rowCount || !CellRect(s, anyRow, c, r)) continue;
            r.top = s.colHeaderRect.top;
            r.bottom = s.colHeaderRect.bottom;
            // Bit 1 is the header mark, apart from the selected bit that cell drags set.
            if (s.columns[c].selFlags & 1) Fill(dc, r, s.selBkColor);
            DrawHeaderText(dc, s, r, s.columns[c].title);
        }
        RestoreDC(dc, -1);
    }
    if (s.style & kRowHeaders) {
        Fill(dc, s.rowHeaderRect, face);
        for (uint16_t row = 0; row < s.rowCount; ++row) {
            if (!RowOnScreen(s, row)) continue;
            const uint16_t line = row < s.titleRows ? row : static_cast<uint16_t>(s.titleRows + row - s.topRow);
            RECT r{s.rowHeaderRect.left, s.cellRect.top + line * s.rowHeight, s.rowHeaderRect.right,
                   s.cellRect.top + (line + 1) * s.rowHeight};
            // Lines grow with the row number, so no later row can fit either.
            if (r.top >= s.rowHeaderRect.bottom) break;
            if (s.rows[row].selFlags & 1) Fill(dc, r, s.selBkColor);
            DrawHeaderText(dc, s, r, s.rows[row].title);
            HGDIOBJ old = SelectObject(dc, gridPen);
            Line(dc, r.left, r.bottom - 1, r.right, r.bottom - 1);
            SelectObject(dc, old);
        }
    }
    if ((s.style & kColHeaders) && (s.style & kRowHeaders)) {
        RECT corner{s.rowHeaderRect.left, s.colHeaderRect.top, s.rowHeaderRect.right, s.colHeaderRect.bottom};
        Fill(dc, corner, face);
        DrawHeaderText(dc, s, corner, s.cornerText);
    }
    SaveDC(dc);
    IntersectClipRect(dc, s.cellRect.left, s.cellRect.top, s.cellRect.right, s.cellRect.bottom);
    // Title columns first; data columns scrolled in part stay right of them.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1)
            IntersectClipRect(dc, s.colScrollRect.left, s.cellRect.top, s.cellRect.right, s.cellRect.bottom);
        // rightCol is inclusive, hence the + 1; the cap keeps the loop within the columns that
        // exist.
        const uint16_t from = pass ? s.leftCol : 0, to = pass ? std::min<int>(s.rightCol + 1, s.colCount) : s.titleCols;
        for (uint16_t row = 0; row < s.rowCount; ++row) {
            if (!RowOnScreen(s, row)) continue;
            for (uint16_t col = from; col < to; ++col) {
                RECT r;
                if (CellRect(s, row, col, r)) DrawCell(dc, s, row, col, r, gridPen);
            }
        }
    }
    // The cursor frame marks the cursor cell while no edit control covers it.
    RECT cursor;
    if (s.curKind == kCell && !s.editWnd && CellRect(s, s.curRow, s.curCol, cursor)) {
        HBRUSH brush = CreateSolidBrush(s.textColor);
        FrameRect(dc, &cursor, brush);
        DeleteObject(brush);
    }
    // The border lies along the client edge, so the cell clip has to go first.
    RestoreDC(dc, -1);
    // The border as four strips: FillRect also records on a metafile DC.
    if (s.style & kBorder) {
        const int b = s.borderWidth, w = s.clientWidth, h = s.clientHeight;
        // With w 200 and b 1 the right strip spans x 199 to 200; a width of 0 gives empty strips.
        for (const RECT& r : {RECT{0, 0, w, b}, RECT{0, h - b, w, h}, RECT{0, 0, b, h}, RECT{w - b, 0, w, h}})
            Fill(dc, r, s.frameColor);
    }
    DeleteObject(gridPen);
}

// BeginPaint validates the update region, without which WM_PAINT would keep coming; EndPaint is
// paired with it even when no DC was obtained.
LRESULT LboxPaint(LboxState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(s.hwnd, &ps);
    if (dc) LboxDraw(s, dc);
    EndPaint(s.hwnd, &ps);
    return 0;
}

}  // namespace lbox
