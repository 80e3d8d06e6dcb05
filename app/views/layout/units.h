// Layout units (1/16 twip), their conversions to a view's logical units and
// window coordinates, the zoom steps and small rectangle helpers.
#pragma once

#include <cstdint>
#include <string>

#include "model/view_records.h"

namespace views {

inline constexpr int32_t kUnitsPerTwip = 16;
inline constexpr int32_t kUnitsPerPoint = 320;
inline constexpr int32_t kUnitsPerInch = 23040;
// 23040 x 50 / 127, rounded.
inline constexpr int32_t kUnitsPerCentimetre = (kUnitsPerInch * 50 + 127 / 2) / 127;
inline constexpr int32_t kDefaultGridStep = 1920;
inline constexpr uint32_t kScale100 = 16;
inline constexpr int32_t kTwipsPerInch = 1440;
// A layout's unit code (LayoutRecord::unitCode).
inline constexpr uint16_t kUnitInches = 4108;
inline constexpr uint16_t kUnitMetric = 10;

int32_t UnitsToLogical(int32_t v);
int32_t UnitsFromLogical(int32_t v);
POINT PointToLogical(int32_t x, int32_t y);
// A coordinate of 0x80000000 (none) stays as it is.
POINT LayoutPointFromTwips(int32_t x, int32_t y);
LRect RectToLayoutUnits(const LRect& r);
// Layout to the view's logical units against its origin.
LRect ViewLayoutToLogicalRect(const LRect& r, const int32_t origin[2]);
// Layout to window coordinates at a scale, clamped to -32768..32767.
int32_t ViewLayoutToWindow(int32_t c, int32_t origin, uint32_t scale);
LRect ViewLayoutToWindowRect(const LRect& r, const int32_t origin[2], uint32_t scale);
POINT ViewPointToWindow(POINT p, uint32_t scale);

// Rectangles (edges count as inside).
bool RectIntersect(LRect* out, const LRect& a, const LRect& b);
bool RectContainsPoint(const LRect& r, int32_t x, int32_t y);
void RectInflateCentered(LRect* r, int32_t dx, int32_t dy);
void RectGrowClamped(LRect* r, int32_t dx, int32_t dy);
// Whether the point lies within scale x pixel x 8 of the outline.
bool RectOnOutline(const LRect& r, int32_t x, int32_t y, uint32_t scale, int32_t pixel);
// The angle (radians, -pi/2..pi/2) whose tangent is x: atan2(x, 1).
double Atan(double x);

// Zoom steps: 8, 16, 19, 21, 32, 64 (200 % down to 25 %).
inline constexpr int kZoomSteps = 6;
uint32_t ViewZoomStep(int i);
int ViewZoomIndex(uint32_t scale);
uint32_t ViewZoomIn(uint32_t scale);
uint32_t ViewZoomOut(uint32_t scale);
bool ViewIsMaxZoom(uint32_t scale);
bool ViewIsMinZoom(uint32_t scale);
int ViewZoomPercent(uint32_t scale);
// The percentage through string 8292.
std::string ViewZoomText(uint32_t scale);
// The scroll position that keeps the view's centre when the scale changes.
POINT ViewKeepCenterOnZoom(POINT position, uint32_t oldScale, uint32_t newScale, int32_t width, int32_t height);

// The scroll position of a thumb position on a design-surface scroll bar
// (horizontal or vertical) of `range` steps over `maximum` layout units;
// `atEnd` tells whether the thumb is at the end of its range.
int32_t ViewThumbToPosition(bool horizontal, int32_t thumb, int32_t range, int32_t maximum, bool* atEnd);

// Paper sizes: tenths of a millimetre and pixels at a resolution to layout units.
int32_t UnitsFromTenthsMm(int32_t tenths);
int32_t UnitsFromPixels(int32_t pixels, int32_t dpi);

}  // namespace views
