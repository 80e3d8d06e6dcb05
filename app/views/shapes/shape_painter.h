// The shape painter: rectangles, ellipses and rounded rectangles framed in
// the line kinds of a style (raised, sunken, double, plain), the shadows of
// shapes and lines, and styled lines with their double strokes.
#pragma once

#include <cstdint>
#include <memory>

#include "model/view_records.h"
#include "platform/win_gdi.h"

namespace views {

// Line kinds of a style block.
inline constexpr uint32_t kLineSolid = 0;
inline constexpr uint32_t kLineRaised = 1;
inline constexpr uint32_t kLineSunken = 2;
inline constexpr uint32_t kLineDouble = 7;
inline constexpr uint32_t kLineNone = 8;

// A shape over a rectangle in window coordinates.
class Shape {
public:
    explicit Shape(const RECT& r) : rect_(r) {}
    virtual ~Shape() = default;
    virtual std::unique_ptr<Shape> Clone() const { return std::make_unique<Shape>(*this); }
    void SetRect(const RECT& r) {
        if (r.left != rect_.left || r.top != rect_.top || r.right != rect_.right || r.bottom != rect_.bottom) rect_ = r;
    }
    const RECT& Rect() const { return rect_; }
    // Frames and fills the shape in the style's line kind with the pen and
    // brush selected in the DC (the frame pens of raised, sunken and double
    // lines are made here).
    void Paint(HDC dc, const ObjStyleBlock& style) const;
    // The bare primitive over a rectangle.
    virtual BOOL Primitive(HDC dc, const RECT& r) const;

private:
    void PaintRelief(HDC dc, const ObjStyleBlock& style) const;
    void PaintDouble(HDC dc, const ObjStyleBlock& style) const;
    RECT rect_;
};

class EllipseShape : public Shape {
public:
    using Shape::Shape;
    std::unique_ptr<Shape> Clone() const override { return std::make_unique<EllipseShape>(*this); }
    BOOL Primitive(HDC dc, const RECT& r) const override;
};

class RoundRectShape : public Shape {
public:
    using Shape::Shape;
    std::unique_ptr<Shape> Clone() const override { return std::make_unique<RoundRectShape>(*this); }
    BOOL Primitive(HDC dc, const RECT& r) const override;
};

// Corner diameter of a rounded rectangle: min(width, height) / 4.
int32_t RoundRectCorner(const RECT& r);
BOOL RoundRectPrimitive(HDC dc, int left, int top, int right, int bottom);

void DrawShapeStyled(HDC dc, int left, int top, int right, int bottom, const ObjStyleBlock& style);
void DrawEllipseStyled(HDC dc, int left, int top, int right, int bottom, const ObjStyleBlock& style);
void DrawRoundRectStyled(HDC dc, int left, int top, int right, int bottom, const ObjStyleBlock& style);

// One device pixel in the DC's logical units (the views' drawing pixel).
int32_t ShapePixel();
// The shadow offset of a line width (layout units): width in pixels / 2 +
// 5 pixels, in window units.
int32_t ShadowOffset(uint16_t lineWidth, uint32_t scale);
// Draws the primitive offset by the shadow with the cached shadow brush and
// no pen; nothing when the slot's shadow colour is none.
using ShapePrimitiveFn = BOOL (*)(HDC, int, int, int, int);
void ShapeShadow(HDC dc, const ObjSlot* slot, const RECT& r, ShapePrimitiveFn primitive, uint32_t scale);
// A line's shadow: a pen of the shadow colour in the line's kind and width.
void LineShadow(HDC dc, const ObjSlot* slot, const RECT& r, bool rising, uint32_t scale);
// A line across the rectangle with the selected pen; a double line (kind
// 7) as two strokes offset by the table of its angle.
void DrawLineStyled(HDC dc, const RECT& r, bool rising, uint32_t lineKind);

}  // namespace views
