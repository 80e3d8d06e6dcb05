// The marks of check boxes and radio buttons: a cell of the language
// library's mark bitmaps on screen, shapes where the cells would not fit or
// would be blown up, styled shapes and the system check mark on printers.
#include <algorithm>

#include "app_state.h"
#include "objects/obj_slots.h"
#include "pane/draw_state.h"
#include "shapes/check_box.h"
#include "shapes/check_box_internal.h"
#include "shapes/object_common.h"
#include "shapes/shape_painter.h"
#include "view_context.h"

namespace views {

namespace {

// Column is marked + 2 * pressed; row 0 holds boxes and row 1 radio buttons.
constexpr int kCellColumns = 4;
constexpr int kCellRows = 3;
constexpr uint32_t kShapesFromScale = 64;
constexpr UINT kThreeStateQuery = 117;

// States 0 to 2 select three consecutive bitmap ids. The caller must delete the returned bitmap.
HBITMAP MarkBitmap(int state) {
    return LoadBitmapA(app::App().resources, MAKEINTRESOURCE(kCheckMarkBitmap + state));
}

// A null or unreadable bitmap gives a 0 x 0 cell, which callers take as the sign to draw shapes.
SIZE CellPixels(HBITMAP bitmap) {
    BITMAP info{};
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) return SIZE{0, 0};
    return SIZE{info.bmWidth / kCellColumns, info.bmHeight / kCellRows};
}

bool BlitCell(HDC dc, HBITMAP bitmap, const RECT& r, int column, int row) {
    const SIZE cell = CellPixels(bitmap);
    if (cell.cx <= 0 || cell.cy <= 0) return false;
    const int32_t px = ShapePixel();
    // Whole multiples of the cell (at least half a cell), centred.
    const int32_t fit = std::min((r.right - r.left) / (cell.cx * px), (r.bottom - r.top) / (cell.cy * px));
    // With px 1, a 13 x 13 cell in a 30 x 28 rectangle fits twice: 26 x 26, offset by 2 and 1. In
    // a 10 x 10 rectangle fit is 0 and the cell is drawn at 6 x 6.
    const int32_t w = fit >= 1 ? fit * cell.cx * px : cell.cx * px / 2;
    const int32_t h = fit >= 1 ? fit * cell.cy * px : cell.cy * px / 2;
    const int32_t x = r.left + (r.right - r.left - w) / 2, y = r.top + (r.bottom - r.top - h) / 2;
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, bitmap);
    StretchBlt(dc, x, y, w, h, source, column * cell.cx, row * cell.cy, cell.cx, cell.cy, SRCCOPY);
    // The bitmap must leave the DC before the caller can delete it.
    SelectObject(source, old);
    DeleteDC(source);
    return true;
}

void PrinterMark(HDC dc, ObjSlot* s, const RECT& r, bool marked, bool radio) {
    DrawSelectObjectPens(StyleOfSlot(s), 0);
    if (radio) DrawEllipseStyled(dc, r.left, r.top, r.right, r.bottom, s->style);
    else DrawShapeStyled(dc, r.left, r.top, r.right, r.bottom, s->style);
    if (!marked) return;
    const int32_t size = std::min(r.right - r.left, r.bottom - r.top);
    if (radio) {
        // A mark 50 wide gets an inset of 10 and so a dot 30 wide. The null pen keeps an outline
        // from being added to it.
        const int32_t inset = size / 5;
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
        Ellipse(dc, r.left + inset, r.top + inset, r.right - inset, r.bottom - inset);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        return;
    }
    // Half the outline's width in device units, at least 1, so that the check stays off the
    // border.
    const int32_t half = std::max<int32_t>(1, s->style.lineWidth / static_cast<int32_t>(ShapeScale()) / 2);
    const RECT inner{r.left + half, r.top + half, r.right - half, r.bottom - half};
    HBITMAP check = LoadBitmapA(nullptr, MAKEINTRESOURCE(OBM_CHECK));
    BITMAP info{};
    if (check && GetObjectA(check, sizeof info, &info)) {
        HDC source = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(source, check);
        // SRCAND lets the white parts of the check bitmap keep the fill already drawn beneath;
        // only its black parts show.
        StretchBlt(dc, inner.left, inner.top, inner.right - inner.left, inner.bottom - inner.top, source, 0, 0,
                   info.bmWidth, info.bmHeight, SRCAND);
        SelectObject(source, old);
        DeleteDC(source);
        DeleteObject(check);
        return;
    }
    // Reached when the system check mark can't be loaded: a box with a cross takes its place.
    DrawMarkShapes(dc, inner, true, false, 2 * half, 0);
}

}  // namespace

void DrawMarkShapes(HDC dc, const RECT& r, bool marked, bool radio, int penWidth, COLORREF colour) {
    const int32_t px = ShapePixel();
    HPEN pen = CreatePen(PS_SOLID, std::max(1, penWidth) * px, colour);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    const int32_t inset = std::max(1, penWidth / 2) * px;
    if (radio) {
        Ellipse(dc, r.left, r.top, r.right, r.bottom);
        if (marked) {
            const int32_t dot = std::min(r.right - r.left, r.bottom - r.top) / 5;
            HBRUSH fill = CreateSolidBrush(colour);
            SelectObject(dc, fill);
            Ellipse(dc, r.left + dot, r.top + dot, r.right - dot, r.bottom - dot);
            // The brush has to be deselected before it is deleted; the pen below is handled the
            // same way.
            SelectObject(dc, GetStockObject(NULL_BRUSH));
            DeleteObject(fill);
        }
    } else {
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
        if (marked) {
            MoveToEx(dc, r.left + inset, r.top + inset, nullptr);
            LineTo(dc, r.right - inset, r.bottom - inset);
            // LineTo leaves out its end point, so this stroke is shifted one pixel left to mirror
            // the first. For a box from 0 to 12 with pen 1 and px 1, the first runs from (1,1) to
            // (10,10) and this one from (10,1) to (1,10).
            MoveToEx(dc, r.right - inset - px, r.top + inset, nullptr);
            LineTo(dc, r.left + inset - px, r.bottom - inset);
        }
    }
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

// The size comes from the bitmap of state 2, whichever state is drawn later. A rectangle whose
// smaller side is below the line height gives a square of that side instead, and shapes.
bool CheckMarkSize(SIZE* size, const LRect& rect, int32_t lineHeight) {
    HBITMAP bitmap = MarkBitmap(2);
    const SIZE cell = CellPixels(bitmap);
    if (bitmap) DeleteObject(bitmap);
    const int32_t unit = ShapePixel() * static_cast<int32_t>(ShapeScale());
    SIZE s{cell.cx * unit, cell.cy * unit};
    bool shapes = cell.cx <= 0 || cell.cy <= 0;
    const int32_t smaller = std::min(rect.right - rect.left, rect.bottom - rect.top);
    if (smaller < lineHeight) {
        s = SIZE{smaller, smaller};
        shapes = true;
    }
    // Shapes also replace a cell taller than three quarters of the line: a mark of 120 passes at
    // line height 160 but not at 159.
    if (3 * lineHeight < 4 * s.cy) shapes = true;
    const ViewInstance* v = ObjCurrentView();
    if (v && v->scale >= kShapesFromScale) shapes = true;
    if (size) *size = s;
    return shapes;
}

// Printers are handled first and show neither the pressed look nor the three-state value. On
// screen a bitmap cell is tried, and shapes are the fallback both when CheckMarkSize asks for them
// and when the bitmap is missing or has no usable cell.
void DrawCheckMark(ObjSlot* s, const RECT& r, bool marked, bool pressed, bool radio) {
    HDC dc = app::CurrentView().drawDC;
    if (!dc) return;
    if (ShapeOnPrinter(dc)) return PrinterMark(dc, s, r, marked, radio);
    const int32_t scale = static_cast<int32_t>(ShapeScale());
    const LRect layout{r.left * scale, r.top * scale, r.right * scale, r.bottom * scale};
    // The rectangle's own height serves as the line height, so a box narrower than it is high gets
    // shapes, as does one lower than 4/3 of a cell: under 16 pixels for a 12 pixel cell at px 1.
    const int32_t line = (r.bottom - r.top) * scale;
    const COLORREF colour = ColourIsNone(s->style.textColour) ? 0 : (s->style.textColour & kColourMask);
    // Shapes have no pressed cell, so a pen one unit thicker shows the press.
    const int pen = std::max<int32_t>(1, s->style.lineWidth / scale / ShapePixel()) + (pressed ? 1 : 0);
    SIZE size{};
    int32_t state = 0;
    ObjSend(s, kThreeStateQuery, kOmQuery, reinterpret_cast<LPARAM>(&state));
    // Stays 0 when the object gives no answer; any other value is forced to 0 so that the bitmap
    // id stays within the three.
    if (state != 1 && state != 2) state = 0;
    HBITMAP bitmap = CheckMarkSize(&size, layout, line) ? nullptr : MarkBitmap(state);
    const int column = (marked ? 1 : 0) + (pressed ? 2 : 0);
    if (!bitmap || !BlitCell(dc, bitmap, r, column, radio ? 1 : 0)) DrawMarkShapes(dc, r, marked, radio, pen, colour);
    if (bitmap) DeleteObject(bitmap);
    DrawResetGdiCache();
}

}  // namespace views
