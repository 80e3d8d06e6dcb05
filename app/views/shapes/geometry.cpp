/*
 * Decides whether points and rectangles touch ellipses, lines and rounded rectangles, and picks
 * the offsets of double lines. The hit tests use integer arithmetic and build on RectContains and
 * PointInEllipse. Nothing is stored between calls. Rectangles are taken to have left <= right and
 * top <= bottom, which RectNormalize provides; with swapped edges the containment test fails. The
 * angle from DoubleLineAngle is the input DoubleLineStrokes expects.
 */
#include "shapes/geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace views {

bool RectsOverlap(const RECT& a, const RECT& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

bool RectContains(const RECT& r, int32_t x, int32_t y) {
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

bool RectIsNotPoint(const RECT& r) { return r.left != r.right || r.top != r.bottom; }

bool RectHasArea(const RECT& r) { return r.left != r.right && r.top != r.bottom; }

void RectNormalize(RECT* r) {
    if (r->left > r->right) std::swap(r->left, r->right);
    if (r->top > r->bottom) std::swap(r->top, r->bottom);
}

bool PointInEllipse(const RECT& r, int32_t x, int32_t y) {
    if (!RectContains(r, x, y)) return false;
    // An extent below 1 gives a half axis of 0, and the next line then rejects the point.
    const int64_t a = (int64_t{r.right} - r.left + 1) / 2, b = (int64_t{r.bottom} - r.top + 1) / 2;
    if (a <= 0 || b <= 0) return false;
    const int64_t dx = x - (r.left + a), dy = y - (r.top + b);
    // The ellipse equation multiplied out by both squared half axes, so nothing is divided. The
    // terms are of fourth degree and need 64 bits: half axes of 1000 already give 10^12. The edge
    // itself is outside: in 0 to 100 the point (0,50) gives equality.
    return dx * dx * b * b + dy * dy * a * a < a * a * b * b;
}

bool EllipseMeetsRect(const RECT& e, const RECT& r) {
    if (!RectsOverlap(e, r)) return false;
    const int32_t cx = e.left + (e.right - e.left + 1) / 2, cy = e.top + (e.bottom - e.top + 1) / 2;
    // Each corner of r with the quadrant (seen from the centre) r stretches
    // away from: a corner outside the ellipse in that quadrant means the
    // whole of r lies in the ellipse's corner cut-off.
    struct Corner {
        int32_t x, y;
        bool beyond;
    };
    // For an ellipse in 0 to 100, a rectangle starting at (90,90) misses, since 40² + 40² = 3200
    // exceeds 50² = 2500. One starting at (80,80) gives 1800 and hits.
    const std::array<Corner, 4> corners{{{r.left, r.top, r.left > cx && r.top > cy},
                                         {r.right, r.top, r.right < cx && r.top > cy},
                                         {r.left, r.bottom, r.left > cx && r.bottom < cy},
                                         {r.right, r.bottom, r.right < cx && r.bottom < cy}}};
    for (const Corner& c : corners)
        if (c.beyond && RectContains(e, c.x, c.y) && !PointInEllipse(e, c.x, c.y)) return false;
    return true;
}

namespace {

// Rounds halves away from zero on both sides: 7 / 2 gives 4 and -7 / 2 gives -4. The divisor must
// not be 0.
int32_t RoundDiv(int64_t n, int64_t d) {
    if (d < 0) n = -n, d = -d;
    return static_cast<int32_t>(n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d));
}

}  // namespace

bool LineNearPoint(const RECT& line, int32_t x, int32_t y, int32_t t, bool rising, int mode) {
    if (t < 1) t = 1;
    const RECT e{line.left - t, line.top - t, line.right + t, line.bottom + t};
    const int32_t w = line.right - line.left, h = line.bottom - line.top;
    // Level, upright and very short lines are tested as a box. This also keeps zero widths and
    // heights out of the divisions below.
    const bool straight = w == 0 || h == 0 || (std::abs(w) < 3 * t && std::abs(h) < 3 * t);
    if (straight) {
        if (mode == kLineAbove) return y < e.top;
        if (mode == kLineBelow) return y > e.bottom;
        return RectContains(e, x, y);
    }
    const int32_t x0 = rising ? line.right : line.left, x1 = rising ? line.left : line.right;
    const int32_t y0 = line.top, y1 = line.bottom;
    // Height of the line at x. From (0,0) to (200,100), x = 50 gives 25 when falling and 75 when
    // rising.
    const int32_t yAt = y0 + RoundDiv(int64_t{x - x0} * (y1 - y0), x1 - x0);
    if (mode == kLineAbove) return y < yAt - t;
    if (mode == kLineBelow) return y > yAt + t;
    if (!RectContains(e, x, y)) return false;
    // Either distance may qualify, because on a steep line a point close beside it can be far off
    // vertically. From (0,0) to (10,1000), the point (6,500) is 100 off in y but only 1 in x.
    const int32_t xAt = x0 + RoundDiv(int64_t{y - y0} * (x1 - x0), y1 - y0);
    return std::abs(y - yAt) <= t || std::abs(x - xAt) <= t;
}

bool RoundRectHitCorner(const RECT& r, int32_t x, int32_t y, int32_t d, int corner) {
    if (!RectContains(r, x, y)) return false;
    const int32_t half = d / 2;
    if (half <= 0) return true;
    const RECT ellipses[4] = {{r.left, r.top, r.left + d, r.top + d},
                              {r.right - d, r.top, r.right, r.top + d},
                              {r.left, r.bottom - d, r.left + d, r.bottom},
                              {r.right - d, r.bottom - d, r.right, r.bottom}};
    // Each square is the outer quarter of its corner's ellipse, and both arrays follow the order
    // of the corner numbers 1 to 4. With d = 40 in 0 to 100, (2,2) lies in the first square but
    // outside its ellipse and is rejected, while (2,50) is in no square and passes.
    const RECT squares[4] = {{r.left, r.top, r.left + half, r.top + half},
                             {r.right - half, r.top, r.right, r.top + half},
                             {r.left, r.bottom - half, r.left + half, r.bottom},
                             {r.right - half, r.bottom - half, r.right, r.bottom}};
    for (int i = 0; i < 4; ++i) {
        if (corner != 0 && corner != i + 1) continue;
        const RECT& s = squares[i];
        const bool inSquare = x >= s.left && x < s.right && y >= s.top && y < s.bottom;
        if (inSquare && !PointInEllipse(ellipses[i], x, y)) return false;
    }
    return true;
}

double DoubleLineAngle(int32_t width, int32_t height, int dpiX, int dpiY) {
    // The arctangent never yields pi, so this value marks a vertical line; DoubleLineStrokes finds
    // no range for it and uses its last return, which offsets the strokes sideways.
    if (width == 0) return std::numbers::pi;
    return std::atan(-(static_cast<double>(dpiX) * height) / (static_cast<double>(dpiY) * width));
}

DoubleStroke DoubleLineStrokes(double angle) {
    // Bounds in multiples of pi; a range takes its upper bound, not its lower.
    static const double bounds[10] = {-1.0 / 2, -3.0 / 8, -7.0 / 24, -5.0 / 24, -1.0 / 8,
                                      1.0 / 8,  5.0 / 24, 7.0 / 24,  3.0 / 8,   1.0 / 2};
    static const DoubleStroke rows[9] = {
        {{-1, 0}, {1, 0}}, {{-1, 0}, {1, -1}}, {{-1, 1}, {1, -1}}, {{-1, 1}, {0, -1}}, {{0, 1}, {0, -1}},
        {{0, 1}, {-1, -1}}, {{1, 1}, {-1, -1}}, {{1, 1}, {-1, 0}}, {{-1, 0}, {1, 0}}};
    // With equal resolutions a falling 100 by 100 line has the angle -pi/4, between -7/24 and
    // -5/24 of pi. That picks the third row, (-1,1) and (1,-1), across the line.
    for (int i = 0; i < 9; ++i)
        if (angle > bounds[i] * std::numbers::pi && angle <= bounds[i + 1] * std::numbers::pi) return rows[i];
    return DoubleStroke{{-1, 0}, {1, 0}};
}

}  // namespace views
