/*
 * Turns shapes into coverage masks and paints these through the DC's brush, pen and raster
 * operation. FillPath and StrokePath let cairo rasterise a path, while StrokePolyline sets the
 * pixels of thin lines itself. All three first cut the shape's box to the target, so a mask is no
 * larger than the surface, and then hand the mask to PaintMask. Path coordinates are target
 * pixels, as TargetPoint returns them.
 */
#include "shape_paint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform::gdi {

// Rounding comes before the origin is added, so shapes snap to the same device pixels wherever the
// origin lies.
PointF TargetPoint(const Dc& dc, double x, double y) {
    double dx, dy;
    dc.ToDeviceF(x, y, dx, dy);
    return PointF{std::round(dx) + dc.origin.x, std::round(dy) + dc.origin.y};
}

namespace {
// Cairo needs a context to measure a path, hence the 1x1 surface; its size does not limit the
// extents. The margin leaves room for antialiased edges: x from 2 to 12 with no growth gives 1 to
// 14.
RECT PathBox(const PathBuilder& path, double grow) {
    cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(probe);
    path(cr);
    double x1, y1, x2, y2;
    cairo_path_extents(cr, &x1, &y1, &x2, &y2);
    cairo_destroy(cr);
    cairo_surface_destroy(probe);
    return RECT{static_cast<LONG>(std::floor(x1 - grow)) - 1, static_cast<LONG>(std::floor(y1 - grow)) - 1,
                static_cast<LONG>(std::ceil(x2 + grow)) + 2, static_cast<LONG>(std::ceil(y2 + grow)) + 2};
}

// The visible part of a box: masks never grow beyond the target.
bool ClipToTarget(const Dc& dc, RECT& box) {
    auto target = dc.SurfaceToRead();
    if (!target) return false;
    RECT bounds{0, 0, target->width, target->height};
    return IntersectRect(&box, &box, &bounds);
}

std::shared_ptr<Pen> CurrentPen(const Dc& dc) { return FindPen(reinterpret_cast<HGDIOBJ>(dc.state.pen)); }

// On/off run lengths of the pen styles, in pixels.
std::vector<int> StylePattern(int style) {
    switch (style) {
    case PS_DASH: return {18, 6};
    case PS_DOT: return {3, 3};
    case PS_DASHDOT: return {9, 6, 3, 6};
    case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
    default: return {};
    }
}
}  // namespace

bool NullPen(const Dc& dc) {
    auto pen = CurrentPen(dc);
    return !pen || pen->style == PS_NULL;
}

int PenWidth(const Dc& dc) {
    auto pen = CurrentPen(dc);
    if (!pen || pen->width <= 1) return 1;
    return std::max(1, dc.DeviceLength(pen->width, false));
}

// Also true for a null or missing pen, whose width counts as 1, so callers that must tell them
// apart ask NullPen as well.
bool CosmeticPen(const Dc& dc) { return PenWidth(dc) <= 1; }

// The builder runs twice, once to measure and once to draw, so it must add the same path each
// time.
void FillPath(Dc& dc, const PathBuilder& path, HBRUSH brush) {
    PaintSource source = PaintSource::FromBrush(dc, brush ? brush : dc.state.brush);
    if (source.Null()) return;
    RECT box = PathBox(path, 0);
    if (!ClipToTarget(dc, box)) return;
    Mask mask(box);
    cairo_t* cr = mask.Context();
    cairo_set_fill_rule(cr, dc.state.polyFillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    path(cr);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(mask.surface);
    PaintMask(dc, mask, source, dc.state.rop2);
}

// Patterns apply to one-pixel pens here; wider pens are stroked solid with round caps and joins.
void StrokePath(Dc& dc, const PathBuilder& path) {
    auto pen = CurrentPen(dc);
    if (!pen || pen->style == PS_NULL) return;
    int width = PenWidth(dc);
    RECT box = PathBox(path, width);
    if (!ClipToTarget(dc, box)) return;
    Mask mask(box);
    cairo_t* cr = mask.Context();
    cairo_set_line_width(cr, width);
    if (width <= 1) {
        // One-pixel outlines sit on pixel centres.
        cairo_translate(cr, 0.5, 0.5);
        std::vector<double> dashes;
        for (int run : StylePattern(pen->style)) dashes.push_back(run);
        if (!dashes.empty()) cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
    } else {
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    }
    path(cr);
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_flush(mask.surface);
    PaintMask(dc, mask, PaintSource::Solid(dc, pen->color), dc.state.rop2);
}

void StrokePolyline(Dc& dc, const std::vector<POINT>& pts) {
    auto pen = CurrentPen(dc);
    if (!pen || pen->style == PS_NULL || pts.size() < 2) return;
    RECT box{pts[0].x, pts[0].y, pts[0].x + 1, pts[0].y + 1};
    for (const POINT& p : pts) {
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max<LONG>(box.right, p.x + 1);
        box.bottom = std::max<LONG>(box.bottom, p.y + 1);
    }
    if (!ClipToTarget(dc, box)) return;
    Mask mask(box), gaps(box);
    // The pixels are set behind cairo's back, which calls for a flush before and a mark_dirty
    // after.
    cairo_surface_flush(mask.surface);
    cairo_surface_flush(gaps.surface);
    std::vector<int> pattern = StylePattern(pen->style);
    int total = 0;
    for (int run : pattern) total += run;
    int step = 0;
    // For PS_DASH, step 20 is past the 18 drawn pixels and falls 2 into the gap of 6, so it
    // returns false.
    auto on = [&]() {
        if (pattern.empty()) return true;
        int pos = step % total;
        for (size_t i = 0; i < pattern.size(); ++i) {
            if (pos < pattern[i]) return i % 2 == 0;
            pos -= pattern[i];
        }
        return true;
    };
    // The step count runs on over the corners and over pixels outside the box, which keeps the
    // dashes in phase along the whole line.
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        int x0 = pts[i].x, y0 = pts[i].y, x1 = pts[i + 1].x, y1 = pts[i + 1].y;
        int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
        int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        // Bresenham walk that stops before plotting the end point. From (0,0) to (4,2) err starts
        // at 2 and the pixels are (0,0), (1,1), (2,1) and (3,2). The next segment plots the shared
        // corner, so it is not set twice.
        while (x0 != x1 || y0 != y1) {
            (on() ? mask : gaps).Set(x0, y0);
            ++step;
            int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }
    cairo_surface_mark_dirty(mask.surface);
    PaintMask(dc, mask, PaintSource::Solid(dc, pen->color), dc.state.rop2);
    // Styled lines fill their gaps with the background colour when opaque.
    if (!pattern.empty() && dc.state.bkMode == OPAQUE) {
        cairo_surface_mark_dirty(gaps.surface);
        PaintMask(dc, gaps, PaintSource::Solid(dc, dc.state.bkColor), dc.state.rop2);
    }
}

}  // namespace platform::gdi
