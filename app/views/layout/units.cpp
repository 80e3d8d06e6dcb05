/*
 * Converts between layout units (16 to a twip), logical and window coordinates, pixels and
 * millimetres, and holds the rectangle and zoom arithmetic built on them. A scale is the number of
 * layout units per window unit, so a larger scale shows a smaller picture. Intermediate results
 * are often 64-bit so that large coordinates do not overflow before division. The functions keep
 * no state; ViewZoomText alone reads a resource string.
 */
#include "layout/units.h"

#include <cmath>
#include <cstdio>

#include "message_box.h"

namespace views {

namespace {

// Ordered from the largest picture to the smallest; the zoom functions step by index and take the
// two ends as limits.
constexpr uint32_t kZoomTable[kZoomSteps] = {8, 16, 19, 21, 32, 64};
constexpr int kZoomTextString = 8292;

// Saturates to the 16-bit range, so coordinates far outside the window stop at its limits instead
// of wrapping round.
int32_t Clamp16(int64_t v) {
    if (v > 32766) return 32767;
    if (v < -32767) return -32768;
    return static_cast<int32_t>(v);
}

}  // namespace

int32_t UnitsToLogical(int32_t v) { return static_cast<int32_t>((static_cast<int64_t>(v) + 8) / 16); }
int32_t UnitsFromLogical(int32_t v) { return v * kUnitsPerTwip; }
// Cuts the fraction off where UnitsToLogical rounds: 24 gives 1 here and 2 there.
POINT PointToLogical(int32_t x, int32_t y) { return POINT{x / 16, y / 16}; }

POINT LayoutPointFromTwips(int32_t x, int32_t y) {
    // INT32_MIN marks a coordinate as not given and passes through unchanged; multiplying it would
    // overflow.
    constexpr int32_t kNone = INT32_MIN;
    return POINT{x == kNone ? x : x * 16, y == kNone ? y : y * 16};
}

LRect RectToLayoutUnits(const LRect& r) { return LRect{r.left * 16, r.top * 16, r.right * 16, r.bottom * 16}; }

LRect ViewLayoutToLogicalRect(const LRect& r, const int32_t origin[2]) {
    auto conv = [](int32_t c, int32_t o) { return static_cast<int32_t>((int64_t{c} - o + 8) / 16); };
    return LRect{conv(r.left, origin[0]), conv(r.top, origin[1]), conv(r.right, origin[0]), conv(r.bottom, origin[1])};
}

// Adding half the scale rounds nonnegative distances to the nearest unit: 1000 with origin 190 at
// scale 16 is (8 + 810) / 16 = 51.
int32_t ViewLayoutToWindow(int32_t c, int32_t origin, uint32_t scale) {
    if (scale == 0) scale = kScale100;
    const int64_t s = scale;
    return Clamp16((s / 2 + int64_t{c} - origin) / s);
}

LRect ViewLayoutToWindowRect(const LRect& r, const int32_t origin[2], uint32_t scale) {
    return LRect{ViewLayoutToWindow(r.left, origin[0], scale), ViewLayoutToWindow(r.top, origin[1], scale),
                 ViewLayoutToWindow(r.right, origin[0], scale), ViewLayoutToWindow(r.bottom, origin[1], scale)};
}

POINT ViewPointToWindow(POINT p, uint32_t scale) {
    return POINT{ViewLayoutToWindow(p.x, 0, scale), ViewLayoutToWindow(p.y, 0, scale)};
}

// Edges that touch count as an intersection, with zero width or height. `out` is left alone on
// failure and may be the same rectangle as `a` or `b`.
bool RectIntersect(LRect* out, const LRect& a, const LRect& b) {
    LRect r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
            a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
    if (r.left > r.right || r.top > r.bottom) return false;
    if (out) *out = r;
    return true;
}

bool RectContainsPoint(const LRect& r, int32_t x, int32_t y) {
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

void RectInflateCentered(LRect* r, int32_t dx, int32_t dy) {
    auto axis = [](int32_t* lo, int32_t* hi, int32_t d) {
        // Shrinking by more than half the size would reverse the edges, so they meet at the
        // centre: 10 to 20 with -6 becomes 15 to 15.
        if (d < 0 && int64_t{-d} * 2 > int64_t{*hi} - *lo) {
            const int32_t centre = static_cast<int32_t>((int64_t{*lo} + *hi) / 2);
            *lo = *hi = centre;
            return;
        }
        *lo -= d;
        *hi += d;
    };
    axis(&r->left, &r->right, dx);
    axis(&r->top, &r->bottom, dy);
}

void RectGrowClamped(LRect* r, int32_t dx, int32_t dy) {
    auto grow = [](int32_t v, int32_t d) {
        const int64_t g = int64_t{v} + d;
        if (g > 32767) return int32_t{32767};
        if (g < -32767) return int32_t{-32767};
        return static_cast<int32_t>(g);
    };
    r->left = grow(r->left, -dx);
    r->top = grow(r->top, -dy);
    r->right = grow(r->right, dx);
    r->bottom = grow(r->bottom, dy);
}

// At scale 16 and pixel 1 the band reaches 128 units to either side of each edge. A rectangle too
// small to leave an inner area counts as outline throughout.
bool RectOnOutline(const LRect& r, int32_t x, int32_t y, uint32_t scale, int32_t pixel) {
    const int32_t d = static_cast<int32_t>(scale) * pixel * 8;
    LRect outer = r, inner = r;
    outer.left -= d, outer.top -= d, outer.right += d, outer.bottom += d;
    inner.left += d, inner.top += d, inner.right -= d, inner.bottom -= d;
    if (!RectContainsPoint(outer, x, y)) return false;
    return !(inner.left <= inner.right && inner.top <= inner.bottom && x > inner.left && x < inner.right &&
             y > inner.top && y < inner.bottom);
}

double Atan(double x) { return std::atan2(x, 1.0); }

uint32_t ViewZoomStep(int i) { return i >= 0 && i < kZoomSteps ? kZoomTable[i] : kScale100; }

int ViewZoomIndex(uint32_t scale) {
    for (int i = 0; i < kZoomSteps; ++i)
        if (kZoomTable[i] == scale) return i;
    // An unlisted scale is treated as 16, the 100 percent entry, so zooming in from it gives 8.
    return 1;
}

uint32_t ViewZoomIn(uint32_t scale) {
    const int i = ViewZoomIndex(scale);
    return kZoomTable[i > 0 ? i - 1 : 0];
}

uint32_t ViewZoomOut(uint32_t scale) {
    const int i = ViewZoomIndex(scale);
    return kZoomTable[i < kZoomSteps - 1 ? i + 1 : kZoomSteps - 1];
}

bool ViewIsMaxZoom(uint32_t scale) { return scale == kZoomTable[0]; }
bool ViewIsMinZoom(uint32_t scale) { return scale == kZoomTable[kZoomSteps - 1]; }

int ViewZoomPercent(uint32_t scale) {
    // Division would give 84 for 19 and 76 for 21, so these two have fixed values.
    if (scale == 19) return 85;
    if (scale == 21) return 75;
    return scale ? static_cast<int>(1600 / scale) : 100;
}

std::string ViewZoomText(uint32_t scale) {
    char format[64] = {};
    if (app::UtilLoadString(kZoomTextString, format, sizeof format) <= 0)
        std::snprintf(format, sizeof format, "%%d%%%%");
    char text[80];
    // The loaded string serves as the format and must hold exactly one integer conversion; the
    // fallback gives text such as 85%.
    std::snprintf(text, sizeof text, format, ViewZoomPercent(scale));
    return text;
}

POINT ViewKeepCenterOnZoom(POINT position, uint32_t oldScale, uint32_t newScale, int32_t width, int32_t height) {
    if (oldScale == newScale || oldScale == 0 || newScale == 0) return position;
    // With a width of 400, going from 16 to 32 takes 200 off x, and going back adds 100. Nothing
    // is clamped here, so zooming out can give a negative position.
    if (newScale > oldScale) {
        // Zooming out by e = new / old.
        const double e = static_cast<double>(newScale) / oldScale;
        position.x -= static_cast<int32_t>(width * (e - 1) / 2);
        position.y -= static_cast<int32_t>(height * (e - 1) / 2);
        return position;
    }
    const double e = static_cast<double>(oldScale) / newScale;
    // A coordinate at 0 stays there when zooming in.
    if (position.x) position.x += static_cast<int32_t>(width * (e - 1) / (2 * e));
    if (position.y) position.y += static_cast<int32_t>(height * (e - 1) / (2 * e));
    return position;
}

int32_t ViewThumbToPosition(bool horizontal, int32_t thumb, int32_t range, int32_t maximum, bool* atEnd) {
    if (atEnd) *atEnd = range > 0 && thumb >= range;
    if (range <= 0) return 0;
    // Here the distance per thumb step is rounded first, below the final position: range 100,
    // maximum 250 and thumb 50 give 150 horizontally and 125 vertically.
    if (horizontal) return static_cast<int32_t>(((int64_t{range} / 2 + maximum) / range) * thumb);
    return static_cast<int32_t>((int64_t{maximum} * thumb + range / 2) / range);
}

// An inch is 254 tenths of a millimetre and 23040 units.
int32_t UnitsFromTenthsMm(int32_t tenths) { return static_cast<int32_t>(int64_t{tenths} * 23040 / 254); }

int32_t UnitsFromPixels(int32_t pixels, int32_t dpi) {
    if (dpi <= 0) return 0;
    // Dividing before the factor 16 cuts to whole twips: one pixel at 600 dpi is 2 twips, or 32
    // units.
    return static_cast<int32_t>(int64_t{pixels} * 1440 / dpi * 16);
}

}  // namespace views
