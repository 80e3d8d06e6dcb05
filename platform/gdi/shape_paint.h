// Outlines and fills of shapes in target coordinates, shared by the drawing
// calls and the region fills.
#pragma once

#include <functional>
#include <vector>

#include "raster.h"

namespace platform::gdi {

struct PointF {
    double x, y;
};

using PathBuilder = std::function<void(cairo_t*)>;

// Target-space point of a logical point.
PointF TargetPoint(const Dc& dc, double x, double y);
// Fills the path with the DC's brush (or `brush` when given).
void FillPath(Dc& dc, const PathBuilder& path, HBRUSH brush = nullptr);
// Strokes the path with the DC's pen (curves and wide pens).
void StrokePath(Dc& dc, const PathBuilder& path);
// Draws connected one-pixel segments with the DC's pen; the last point of an
// open line is not drawn, as with every line call.
void StrokePolyline(Dc& dc, const std::vector<POINT>& targetPoints);
// True when the DC's pen is drawn one pixel wide (segments by Bresenham).
bool CosmeticPen(const Dc& dc);
bool NullPen(const Dc& dc);
int PenWidth(const Dc& dc);

}  // namespace platform::gdi
