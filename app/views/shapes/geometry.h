// Geometry of the drawn shapes: the hit-test predicates of ellipses, lines
// and rounded rectangles, rectangle tests, and the stroke offsets of double
// lines by angle.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace views {

// Edges count as inside.
bool RectsOverlap(const RECT& a, const RECT& b);
bool RectContains(const RECT& r, int32_t x, int32_t y);
bool RectIsNotPoint(const RECT& r);
bool RectHasArea(const RECT& r);
// Swaps so that left <= right and top <= bottom.
void RectNormalize(RECT* r);

// Inside the ellipse inscribed in the rectangle (integer arithmetic).
bool PointInEllipse(const RECT& r, int32_t x, int32_t y);
// Whether the rectangle reaches the ellipse inscribed in `ellipse`.
bool EllipseMeetsRect(const RECT& ellipse, const RECT& r);

// Line modes of LineNearPoint.
inline constexpr int kLineOn = 0;
inline constexpr int kLineAbove = 1;
inline constexpr int kLineBelow = -1;
// A point on (within `tolerance`), above or below the line drawn across
// the rectangle: from the top-left to the bottom-right corner, or with
// `rising` from the top-right to the bottom-left one.
bool LineNearPoint(const RECT& line, int32_t x, int32_t y, int32_t tolerance, bool rising, int mode);
// Inside the rounded rectangle whose corners have diameter d; corner 0
// tests every corner, 1 to 4 only top-left, top-right, bottom-left,
// bottom-right.
bool RoundRectHitCorner(const RECT& r, int32_t x, int32_t y, int32_t d, int corner);

// The two strokes of a double line, in device pixels.
struct DoubleStroke {
    POINT first;
    POINT second;
};
// The angle of a line in device terms (pi for a vertical one).
double DoubleLineAngle(int32_t width, int32_t height, int dpiX, int dpiY);
DoubleStroke DoubleLineStrokes(double angle);

}  // namespace views
