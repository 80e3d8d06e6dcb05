/*
 * Draws framed shapes, shadows and styled lines through GDI. Paint picks a relief, double or plain
 * drawing from the line kind and the size in pixels, and the framed routes end in the virtual
 * Primitive, so an ellipse or rounded rectangle changes the outline and inherits the framing.
 * Shape and line shadows share ShadowOffset, and a line's shadow runs through DrawLineStyled like
 * the line itself. Distances are multiples of ShapePixel, so the shared drawing state has to be
 * set for the DC beforehand. The caller selects the brush, and the pen for plain drawing; objects
 * swapped in here are swapped out again before return.
 */
#include "shapes/shape_painter.h"

#include <algorithm>

#include "objects/obj_slots.h"
#include "pane/draw_state.h"
#include "shapes/geometry.h"

namespace views {

namespace {

constexpr COLORREF kLightGrey = 0x00C0C0C0;
constexpr COLORREF kWhite = 0x00FFFFFF;
constexpr COLORREF kGrey = 0x00808080;

RECT Inflate(const RECT& r, int32_t d) { return RECT{r.left - d, r.top - d, r.right + d, r.bottom + d}; }

bool IsPrinter(HDC dc) { return GetDeviceCaps(dc, TECHNOLOGY) == DT_RASPRINTER; }

// The frame pens of raised and sunken shapes: one pixel, on a printer at
// least LOGPIXELS / 50 device pixels.
int32_t FramePenWidth(HDC dc) {
    int32_t width = ShapePixel();
    if (IsPrinter(dc)) {
        // At 600 dpi this gives 12 device pixels; below 50 dpi the maximum keeps it at 1.
        const int32_t device = std::max(1, GetDeviceCaps(dc, LOGPIXELSX) / 50);
        POINT p[2] = {{0, 0}, {device, 0}};
        DPtoLP(dc, p, 2);
        // The difference of two converted points cancels the window origin, and the absolute value
        // copes with an x axis that runs backwards.
        width = std::max(width, static_cast<int32_t>(std::abs(p[1].x - p[0].x)));
    }
    return width;
}

// Clips to a triangle (logical points) within the current clip.
void ClipTriangle(HDC dc, const POINT logical[3]) {
    // Clip regions are in device coordinates, so a copy is converted and the caller's triangle
    // stays logical.
    POINT device[3] = {logical[0], logical[1], logical[2]};
    LPtoDP(dc, device, 3);
    HRGN triangle = CreatePolygonRgn(device, 3, ALTERNATE);
    if (!triangle) return;
    // The DC takes a copy of the region, so the handle can be deleted at once. RGN_AND keeps the
    // paint's own clip in force.
    ExtSelectClipRgn(dc, triangle, RGN_AND);
    DeleteObject(triangle);
}

// The primitive also fills with the selected brush, so a caller that wants an outline alone
// selects the null brush first. The pen leaves the DC before it is deleted.
void StrokeWith(HDC dc, const Shape& shape, const RECT& r, COLORREF colour, int32_t width) {
    HPEN pen = CreatePen(PS_SOLID, width, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    shape.Primitive(dc, r);
    SelectObject(dc, old);
    DeleteObject(pen);
}

}  // namespace

// Never below 1, because ShadowOffset and Paint divide by it.
int32_t ShapePixel() { return std::max<int32_t>(1, ObjDrawing().pixel); }

// A scale of 0 counts as 16. With width 960, scale 16 and a pixel of 15 units, 960 / 16 / 15 is 4
// pixels, and (4 / 2 + 5) * 15 gives 105 units.
int32_t ShadowOffset(uint16_t lineWidth, uint32_t scale) {
    const int32_t px = ShapePixel();
    const int32_t widthPixels = lineWidth / static_cast<int32_t>(scale ? scale : 16) / px;
    return (widthPixels / 2 + 5) * px;
}

BOOL Shape::Primitive(HDC dc, const RECT& r) const { return Rectangle(dc, r.left, r.top, r.right, r.bottom); }

BOOL EllipseShape::Primitive(HDC dc, const RECT& r) const { return Ellipse(dc, r.left, r.top, r.right, r.bottom); }

int32_t RoundRectCorner(const RECT& r) { return std::min(r.right - r.left, r.bottom - r.top) / 4; }

// Has the signature of ShapePrimitiveFn, so it can be handed to ShapeShadow and give the shadow
// the corners of its shape.
BOOL RoundRectPrimitive(HDC dc, int left, int top, int right, int bottom) {
    const int32_t d = RoundRectCorner(RECT{left, top, right, bottom});
    return RoundRect(dc, left, top, right, bottom, d, d);
}

BOOL RoundRectShape::Primitive(HDC dc, const RECT& r) const {
    return RoundRectPrimitive(dc, r.left, r.top, r.right, r.bottom);
}

// Draws two rings, one pixel outside and one pixel inside the rectangle. Both are stroked twice,
// clipped to the upper left and then to the lower right triangle, so the colours meet on the
// diagonal between the other two corners.
void Shape::PaintRelief(HDC dc, const ObjStyleBlock& style) const {
    const int32_t px = ShapePixel();
    const int32_t pen = FramePenWidth(dc);
    const RECT outer = Inflate(rect_, px), inner = Inflate(rect_, -px);
    // A missing line colour turns black here, whereas PaintDouble then draws without a pen.
    const COLORREF line = ColourIsNone(style.lineColour) ? 0 : (style.lineColour & kColourMask);
    const bool raised = style.lineKind == kLineRaised;
    // The fill first (outer shape, no pen), so that the frame stays on top.
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Primitive(dc, outer);
    // The fill brush goes back afterwards: the drawing cache keeps it
    // selected for the next shape of the same fill.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    // The triangles reach one pixel past the outer ring so that the clip does not shave off its
    // edge.
    const POINT upperLeft[3] = {{outer.left - px, outer.top - px}, {outer.right + px, outer.top - px},
                                {outer.left - px, outer.bottom + px}};
    const POINT lowerRight[3] = {{outer.right + px, outer.top - px}, {outer.right + px, outer.bottom + px},
                                 {outer.left - px, outer.bottom + px}};
    struct Half {
        const POINT* triangle;
        COLORREF outside, inside;
    };
    // Raised is lit from the upper left: white outside, light grey inside. Sunken puts the line
    // colour and grey there and moves the light pair to the lower right.
    const Half halves[2] = {{upperLeft, raised ? kWhite : line, raised ? kLightGrey : kGrey},
                            {lowerRight, raised ? line : kWhite, raised ? kGrey : kLightGrey}};
    for (const Half& h : halves) {
        // Restoring drops the triangle clip; otherwise the second half would be intersected with
        // the first and almost nothing of it would show.
        const int saved = SaveDC(dc);
        ClipTriangle(dc, h.triangle);
        StrokeWith(dc, *this, outer, h.outside, pen);
        StrokeWith(dc, *this, inner, h.inside, pen);
        RestoreDC(dc, saved);
    }
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
}

void Shape::PaintDouble(HDC dc, const ObjStyleBlock& style) const {
    const int32_t px = ShapePixel();
    // The pen stays null for a missing colour, and the stock null pen stands in; stock objects are
    // not deleted, hence the test at the end.
    HPEN pen = ColourIsNone(style.lineColour) ? nullptr : CreatePen(PS_SOLID, px, style.lineColour & kColourMask);
    HGDIOBJ oldPen = pen ? SelectObject(dc, pen) : SelectObject(dc, GetStockObject(NULL_PEN));
    Primitive(dc, Inflate(rect_, px));
    HGDIOBJ oldBrush = nullptr;
    // Without a fill colour the inner ring is an outline alone.
    if (ColourIsNone(style.fillColour)) oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Primitive(dc, Inflate(rect_, -px));
    if (oldBrush) SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    if (pen) DeleteObject(pen);
}

void Shape::Paint(HDC dc, const ObjStyleBlock& style) const {
    const int32_t px = ShapePixel();
    // Compared in pixels, not units: a raised shape 6 pixels wide and high gets its relief, one of
    // 5 falls through to the plain primitive, where two rings would crowd each other.
    const int32_t w = (rect_.right - rect_.left) / px, h = (rect_.bottom - rect_.top) / px;
    if ((style.lineKind == kLineRaised || style.lineKind == kLineSunken) && w > 5 && h > 5) return PaintRelief(dc, style);
    if (style.lineKind == kLineDouble && w > 4 && h > 4) return PaintDouble(dc, style);
    Primitive(dc, rect_);
}

void DrawShapeStyled(HDC dc, int left, int top, int right, int bottom, const ObjStyleBlock& style) {
    Shape(RECT{left, top, right, bottom}).Paint(dc, style);
}

void DrawEllipseStyled(HDC dc, int left, int top, int right, int bottom, const ObjStyleBlock& style) {
    EllipseShape(RECT{left, top, right, bottom}).Paint(dc, style);
}

void DrawRoundRectStyled(HDC dc, int left, int top, int right, int bottom, const ObjStyleBlock& style) {
    RoundRectShape(RECT{left, top, right, bottom}).Paint(dc, style);
}

void ShapeShadow(HDC dc, const ObjSlot* s, const RECT& r, ShapePrimitiveFn primitive, uint32_t scale) {
    if (!dc || !s || ColourIsNone(s->style.shadowColour) || !primitive) return;
    // The cached brush when the cache holds this slot's shadow colour.
    HBRUSH shadow = DrawCache().shadowColour == s->style.shadowColour ? DrawCache().shadowBrush : nullptr;
    // A brush made here is deleted below; the cached one belongs to the cache and must survive.
    HBRUSH own = shadow ? nullptr : CreateSolidBrush(s->style.shadowColour & kColourMask);
    const int32_t d = ShadowOffset(s->style.lineWidth, scale);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, shadow ? shadow : own);
    // This is a solid fill, so the shape itself has to be painted after its shadow.
    primitive(dc, r.left + d, r.top + d, r.right + d, r.bottom + d);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    if (own) DeleteObject(own);
}

namespace {

int PatternPenStyle(uint32_t kind) {
    switch (kind) {
        case 3: return PS_DASH;
        case 4: return PS_DOT;
        case 5: return PS_DASHDOT;
        case 6: return PS_DASHDOTDOT;
        default: return PS_SOLID;
    }
}

// A rising line runs from the top right to the bottom left corner. LineTo leaves out the end
// point.
void StrokeLine(HDC dc, const RECT& r, bool rising) {
    MoveToEx(dc, rising ? r.right : r.left, r.top, nullptr);
    LineTo(dc, rising ? r.left : r.right, r.bottom);
}

}  // namespace

void LineShadow(HDC dc, const ObjSlot* s, const RECT& r, bool rising, uint32_t scale) {
    if (!dc || !s || ColourIsNone(s->style.shadowColour) || s->style.lineKind == kLineNone) return;
    const int32_t px = ShapePixel();
    const bool pattern = s->style.lineKind >= 3 && s->style.lineKind <= 6;
    // GDI draws dash and dot styles with pens one device pixel wide, so patterned lines ignore
    // their width here.
    const int32_t width = pattern ? px : std::max<int32_t>(px, s->style.lineWidth / static_cast<int32_t>(scale ? scale : 16));
    HPEN pen = CreatePen(PatternPenStyle(s->style.lineKind), width, s->style.shadowColour & kColourMask);
    HGDIOBJ old = SelectObject(dc, pen);
    const int32_t d = ShadowOffset(s->style.lineWidth, scale);
    DrawLineStyled(dc, RECT{r.left + d, r.top + d, r.right + d, r.bottom + d}, rising, s->style.lineKind);
    SelectObject(dc, old);
    DeleteObject(pen);
}

void DrawLineStyled(HDC dc, const RECT& r, bool rising, uint32_t lineKind) {
    if (!dc) return;
    if (lineKind != kLineDouble) return StrokeLine(dc, r, rising);
    // Negative for a rising line, so the angle gets the right sign: 10 to 40 gives -30. The start
    // point does not matter, as the differences alone are used.
    const int32_t width = rising ? r.left - r.right : r.right - r.left;
    POINT extent[2] = {{r.left, r.top}, {r.left + width, r.bottom}};
    // The angle is taken from device distances together with both resolutions, so unequal
    // horizontal and vertical dpi can be allowed for.
    LPtoDP(dc, extent, 2);
    const double angle = DoubleLineAngle(extent[1].x - extent[0].x, extent[1].y - extent[0].y,
                                         GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY));
    const DoubleStroke strokes = DoubleLineStrokes(angle);
    const int32_t px = ShapePixel();
    for (const POINT& d : {strokes.first, strokes.second}) {
        // The stroke offsets are in pixels and are scaled to logical units before they move the
        // rectangle.
        const RECT moved{r.left + d.x * px, r.top + d.y * px, r.right + d.x * px, r.bottom + d.y * px};
        StrokeLine(dc, moved, rising);
    }
}

}  // namespace views
