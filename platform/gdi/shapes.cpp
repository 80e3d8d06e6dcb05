// Lines, rectangles, ellipses, polygons, arcs and pixel calls.
#include <cmath>

#include "gdi_dc.h"
#include "metafile_record.h"
#include "printer_internal.h"
#include "platform/win_error.h"
#include "shape_paint.h"

using namespace platform::gdi;

namespace {
// TargetPoint has already rounded, so the cast does not shift a pixel towards zero.
POINT TargetPixel(const Dc& dc, int x, int y) {
    PointF p = TargetPoint(dc, x, y);
    return POINT{static_cast<LONG>(p.x), static_cast<LONG>(p.y)};
}

// The count comes first, then x and y of each point: (1,2) and (3,4) give 2, 1, 2, 3, 4.
std::vector<int> PointWords(const POINT* points, int count) {
    std::vector<int> words{count};
    for (int i = 0; i < count; ++i) {
        words.push_back(points[i].x);
        words.push_back(points[i].y);
    }
    return words;
}

// Keeps the low 16 bits of each value, so -1 is stored as 0xFFFF. The points are recorded as the
// caller gave them, without mapping to the target.
void RecordPoints(MetafileRecorder& rec, uint16_t function, const POINT* points, int count) {
    std::vector<uint16_t> words;
    for (int w : PointWords(points, count)) words.push_back(static_cast<uint16_t>(w));
    rec.RecordWords(function, words);
}

// Target-space box of a logical rectangle, ordered.
struct BoxF {
    double l, t, r, b;
};

// Sorting the corners after the mapping handles both swapped arguments and a mapping that flips an
// axis.
BoxF TargetBox(const Dc& dc, int left, int top, int right, int bottom) {
    PointF a = TargetPoint(dc, left, top), c = TargetPoint(dc, right, bottom);
    return BoxF{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
}

// Outline and fill of a closed shape: the fill covers the box, the outline
// sits on its outermost pixels (inset by half the pen for wide pens).
void ClosedShape(Dc& dc, const BoxF& box, const std::function<void(cairo_t*, const BoxF&)>& shape) {
    // Fill goes first so that the outline is painted over its edge. The shape callback therefore
    // gets two different boxes and must work from the one passed in.
    bool noPen = NullPen(dc);
    // Without a pen the fill is one pixel smaller on the right and bottom.
    BoxF fill = noPen ? BoxF{box.l, box.t, box.r - 1, box.b - 1} : box;
    FillPath(dc, [&](cairo_t* cr) { shape(cr, fill); });
    if (noPen) return;
    double w = PenWidth(dc);
    // StrokePath moves thin lines by half a pixel, so a box from 2 to 12 becomes a path from 2 to
    // 11 and covers pixels 2 to 11. A pen 4 wide gets a path from 4 to 10, and its stroke reaches
    // from 2 to 12.
    BoxF line = w <= 1 ? BoxF{box.l, box.t, box.r - 1, box.b - 1}
                       : BoxF{box.l + w / 2, box.t + w / 2, box.r - w / 2, box.b - w / 2};
    StrokePath(dc, [&](cairo_t* cr) { shape(cr, line); });
}

// Draws a unit circle under a scaled matrix. The matrix is restored before the caller strokes,
// otherwise the pen would be stretched along with the circle. A box without width or height adds
// no path at all.
void EllipsePath(cairo_t* cr, const BoxF& b) {
    double rx = (b.r - b.l) / 2, ry = (b.b - b.t) / 2;
    if (rx <= 0 || ry <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, b.l + rx, b.t + ry);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_close_path(cr);
}

// The corner radii are half the given ellipse size, capped at half the box: an ellipse 30 wide in
// a box 20 wide gets a radius of 10. A radius of zero or less on either axis gives a plain
// rectangle.
void RoundRectPath(cairo_t* cr, const BoxF& b, double ew, double eh) {
    double rx = std::min(ew / 2, (b.r - b.l) / 2), ry = std::min(eh / 2, (b.b - b.t) / 2);
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, b.l, b.t, b.r - b.l, b.b - b.t);
        return;
    }
    auto corner = [&](double cx, double cy, double a0) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
        cairo_restore(cr);
    };
    // Starts without a current point, so no line leads into the first corner. The corners run
    // clockwise on screen from the top right, and cairo_arc joins each to the one before with a
    // straight line, which forms the sides; closing the path adds the top edge.
    cairo_new_sub_path(cr);
    corner(b.r - rx, b.t + ry, -M_PI / 2);
    corner(b.r - rx, b.b - ry, 0);
    corner(b.l + rx, b.b - ry, M_PI / 2);
    corner(b.l + rx, b.t + ry, M_PI);
    cairo_close_path(cr);
}

enum class ArcKind { Arc, Pie, Chord };

// Arcs run counter-clockwise (as seen on screen) from the start radial to
// the end radial.
void ArcPath(cairo_t* cr, const BoxF& b, PointF start, PointF end, ArcKind kind) {
    // The start and end points merely give directions from the centre; they need not lie on the
    // ellipse.
    double rx = (b.r - b.l) / 2, ry = (b.b - b.t) / 2;
    if (rx <= 0 || ry <= 0) return;
    double cx = b.l + rx, cy = b.t + ry;
    // Dividing by the radii turns the radial into an angle on the unit circle that the scaled
    // matrix draws. Without it the ends would be off the radials whenever the box is not square.
    double a0 = std::atan2((start.y - cy) / ry, (start.x - cx) / rx);
    double a1 = std::atan2((end.y - cy) / ry, (end.x - cx) / rx);
    // With y pointing down, counter-clockwise on screen means a falling angle. Start at the right
    // (0) and end at the top (-pi/2) gives a quarter; swapped, the end becomes -2 pi and the arc
    // covers three quarters. Equal angles give the full ellipse.
    if (a1 >= a0) a1 -= 2 * M_PI;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    // With the centre as current point, the arc call first draws the radial to the start, and
    // closing the path adds the one from the end. A chord has no such point, so closing joins its
    // two ends directly.
    if (kind == ArcKind::Pie) cairo_move_to(cr, 0, 0);
    cairo_arc_negative(cr, 0, 0, 1, a0, a1);
    if (kind != ArcKind::Arc) cairo_close_path(cr);
    cairo_restore(cr);
}

// Shared body of Arc, Pie and Chord. A recording DC stores the logical arguments last first and
// draws nothing.
BOOL DrawArc(HDC dc, ArcKind kind, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    Dc* d = NeedDc(dc);
    if (!d) return FALSE;
    if (d->recorder) {
        uint16_t fn = kind == ArcKind::Arc ? 0x0817 : kind == ArcKind::Pie ? 0x081A : 0x0830;
        d->recorder->Record(fn, {ye, xe, ys, xs, b, r, t, l});
        return TRUE;
    }
    BoxF box = TargetBox(*d, l, t, r, b);
    PointF s = TargetPoint(*d, xs, ys), e = TargetPoint(*d, xe, ye);
    // An open arc has no interior, so it skips ClosedShape and the brush. The box loses its last
    // column and row, as the thin outlines of closed shapes do.
    if (kind == ArcKind::Arc) {
        StrokePath(*d, [&](cairo_t* cr) { ArcPath(cr, BoxF{box.l, box.t, box.r - 1, box.b - 1}, s, e, kind); });
        return TRUE;
    }
    ClosedShape(*d, box, [&](cairo_t* cr, const BoxF& bx) { ArcPath(cr, bx, s, e, kind); });
    return TRUE;
}
}  // namespace

extern "C" {

// The position is kept in logical units and is updated while recording too, so later queries and
// the `old` result stay right. The old value is read out before it is overwritten.
PLATFORM_API BOOL MoveToEx(HDC dc, int x, int y, LPPOINT old) {
    Dc* d = NeedDc(dc);
    if (!d) return FALSE;
    if (d->recorder) d->recorder->Record(0x0214, {y, x});
    if (old) *old = d->state.position;
    d->state.position = POINT{x, y};
    return TRUE;
}

PLATFORM_API BOOL GetCurrentPositionEx(HDC dc, LPPOINT pos) {
    Dc* d = NeedDc(dc);
    if (!d || !pos) return FALSE;
    *pos = d->state.position;
    return TRUE;
}

PLATFORM_API BOOL LineTo(HDC dc, int x, int y) {
    Dc* d = NeedDc(dc);
    if (!d) return FALSE;
    // Recorded as a line of its own; going on to Polyline would store a polyline record instead.
    if (d->recorder) {
        d->recorder->Record(0x0213, {y, x});
        d->state.position = POINT{x, y};
        return TRUE;
    }
    POINT from = d->state.position;
    POINT pts[2] = {from, POINT{x, y}};
    // Polyline does not touch the position, so it is moved here. It ends at the target point even
    // though that pixel is not drawn.
    d->state.position = POINT{x, y};
    Polyline(dc, pts, 2);
    if (d->recorder) return TRUE;
    return TRUE;
}

// Neither uses nor moves the current position. Thin pens go through whole pixels and
// StrokePolyline, which also returns early for a null pen; wide pens become a cairo path.
PLATFORM_API BOOL Polyline(HDC dc, const POINT* points, int count) {
    Dc* d = NeedDc(dc);
    if (!d || !points || count < 2) return FALSE;
    if (d->recorder) {
        RecordPoints(*d->recorder, 0x0325, points, count);
        return TRUE;
    }
    if (CosmeticPen(*d)) {
        std::vector<POINT> pts;
        for (int i = 0; i < count; ++i) pts.push_back(TargetPixel(*d, points[i].x, points[i].y));
        StrokePolyline(*d, pts);
        return TRUE;
    }
    StrokePath(*d, [&](cairo_t* cr) {
        for (int i = 0; i < count; ++i) {
            PointF p = TargetPoint(*d, points[i].x, points[i].y);
            i == 0 ? cairo_move_to(cr, p.x, p.y) : cairo_line_to(cr, p.x, p.y);
        }
    });
    return TRUE;
}

PLATFORM_API BOOL PolyPolygon(HDC dc, const POINT* points, const INT* counts, int polygons) {
    Dc* d = NeedDc(dc);
    if (!d || !points || !counts || polygons <= 0) return FALSE;
    if (d->recorder) {
        // Layout is the number of polygons, then all the counts, then all the points. Two polygons
        // of 3 and 4 points take 1 + 2 + 14 = 17 words.
        std::vector<uint16_t> words{static_cast<uint16_t>(polygons)};
        int total = 0;
        for (int i = 0; i < polygons; ++i) {
            words.push_back(static_cast<uint16_t>(counts[i]));
            total += counts[i];
        }
        for (int i = 0; i < total; ++i) {
            words.push_back(static_cast<uint16_t>(points[i].x));
            words.push_back(static_cast<uint16_t>(points[i].y));
        }
        d->recorder->RecordWords(0x0538, words);
        return TRUE;
    }
    // Puts all polygons into one path, so that the DC's fill mode decides over overlaps between
    // them; separate fills would paint over holes. With `center` the corners lie on pixel centres,
    // where the thin outline runs. The stroke passes false because it is used for wide pens here.
    auto path = [&](cairo_t* cr, bool center) {
        const POINT* p = points;
        for (int i = 0; i < polygons; ++i) {
            cairo_new_sub_path(cr);
            for (int j = 0; j < counts[i]; ++j) {
                PointF q = TargetPoint(*d, p[j].x, p[j].y);
                double off = center ? 0.5 : 0;
                j == 0 ? cairo_move_to(cr, q.x + off, q.y + off) : cairo_line_to(cr, q.x + off, q.y + off);
            }
            cairo_close_path(cr);
            p += counts[i];
        }
    };
    FillPath(*d, [&](cairo_t* cr) { path(cr, true); });
    // Thin outlines are drawn polygon by polygon, so a dash pattern starts anew for each one. The
    // index wraps to repeat the first point: 3 points are walked as 0, 1, 2, 0, which closes the
    // outline.
    if (CosmeticPen(*d)) {
        const POINT* p = points;
        for (int i = 0; i < polygons; ++i) {
            std::vector<POINT> pts;
            for (int j = 0; j <= counts[i]; ++j) pts.push_back(TargetPixel(*d, p[j % counts[i]].x, p[j % counts[i]].y));
            StrokePolyline(*d, pts);
            p += counts[i];
        }
    } else {
        StrokePath(*d, [&](cairo_t* cr) { path(cr, false); });
    }
    return TRUE;
}

PLATFORM_API BOOL Polygon(HDC dc, const POINT* points, int count) {
    Dc* d = NeedDc(dc);
    if (!d || !points || count < 2) return FALSE;
    // Handled before the call below, which would record a poly-polygon instead.
    if (d->recorder) {
        RecordPoints(*d->recorder, 0x0324, points, count);
        return TRUE;
    }
    INT counts[1] = {count};
    return PolyPolygon(dc, points, counts, 1);
}

PLATFORM_API BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    Dc* d = NeedDc(dc);
    if (!d) return FALSE;
    if (d->recorder) {
        d->recorder->Record(0x041B, {bottom, right, top, left});
        return TRUE;
    }
    BoxF box = TargetBox(*d, left, top, right, bottom);
    // CosmeticPen is also true for a null pen, which has to go to ClosedShape for its smaller
    // fill.
    if (CosmeticPen(*d) && !NullPen(*d)) {
        FillPath(*d, [&](cairo_t* cr) { cairo_rectangle(cr, box.l, box.t, box.r - box.l, box.b - box.t); });
        LONG l = static_cast<LONG>(box.l), t = static_cast<LONG>(box.t);
        // The right and bottom edges are exclusive: a box from (2,3) to (12,9) has its outline on
        // columns 2 and 11 and rows 3 and 8. The start is repeated to close the line, and since a
        // segment leaves out its last pixel, no corner is set twice.
        LONG r = static_cast<LONG>(box.r) - 1, b = static_cast<LONG>(box.b) - 1;
        StrokePolyline(*d, {POINT{l, t}, POINT{r, t}, POINT{r, b}, POINT{l, b}, POINT{l, t}});
        return TRUE;
    }
    ClosedShape(*d, box, [](cairo_t* cr, const BoxF& b) { cairo_rectangle(cr, b.l, b.t, b.r - b.l, b.b - b.t); });
    return TRUE;
}

PLATFORM_API BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height) {
    Dc* d = NeedDc(dc);
    if (!d) return FALSE;
    if (d->recorder) {
        d->recorder->Record(0x061C, {height, width, bottom, right, top, left});
        return TRUE;
    }
    // The two corner sizes are scaled along their own axes, so they follow a mapping with unequal
    // scales.
    double ew = d->DeviceLength(width, false), eh = d->DeviceLength(height, true);
    ClosedShape(*d, TargetBox(*d, left, top, right, bottom),
                [&](cairo_t* cr, const BoxF& b) { RoundRectPath(cr, b, ew, eh); });
    return TRUE;
}

PLATFORM_API BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    Dc* d = NeedDc(dc);
    if (!d) return FALSE;
    if (d->recorder) {
        d->recorder->Record(0x0418, {bottom, right, top, left});
        return TRUE;
    }
    ClosedShape(*d, TargetBox(*d, left, top, right, bottom), EllipsePath);
    return TRUE;
}

PLATFORM_API BOOL Arc(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return DrawArc(dc, ArcKind::Arc, l, t, r, b, xs, ys, xe, ye);
}

PLATFORM_API BOOL Pie(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return DrawArc(dc, ArcKind::Pie, l, t, r, b, xs, ys, xe, ye);
}

PLATFORM_API BOOL Chord(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return DrawArc(dc, ArcKind::Chord, l, t, r, b, xs, ys, xe, ye);
}

PLATFORM_API COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
    Dc* d = NeedDc(dc);
    if (!d) return CLR_INVALID;
    if (d->recorder) {
        // The colour does not fit one 16-bit word, so it is split into its low and high halves.
        // The return value is the requested colour, as there is no surface to convert it for.
        d->recorder->Record(0x041F, {static_cast<int>(color & 0xffff), static_cast<int>(color >> 16), y, x});
        return color;
    }
    POINT p = TargetPixel(*d, x, y);
    auto target = d->SurfaceToDraw(RECT{p.x, p.y, p.x + 1, p.y + 1});
    // The clip test has to stay ahead of the pixel access, since p comes straight from the
    // caller's coordinates.
    if (!target || !d->EffectiveClip().Contains(p.x, p.y)) return CLR_INVALID;
    // Converted to what the target can hold, and that value is returned, so the result may differ
    // from the colour asked for.
    uint32_t pixel = TargetColor(*target, ToPixel(ResolveColor(color)));
    target->Pixels()[p.y * target->Stride() + p.x] = pixel;
    cairo_surface_mark_dirty(target->surface);
    // Carries the new pixel over to the DIB bits that the application may be reading directly.
    SyncToDib(*target);
    return ToColorRef(pixel);
}

PLATFORM_API COLORREF GetPixel(HDC dc, int x, int y) {
    Dc* d = NeedDc(dc);
    if (!d) return CLR_INVALID;
    auto target = d->SurfaceToRead();
    POINT p = TargetPixel(*d, x, y);
    if (!target || !d->EffectiveClip().Contains(p.x, p.y)) return CLR_INVALID;
    // Drawing that cairo still holds back must reach the memory before it is read.
    cairo_surface_flush(target->surface);
    uint32_t pixel = target->Pixels()[p.y * target->Stride() + p.x] & 0xffffff;
    if (d->printer) pixel = DrawnColour(*d->printer, *target, p.x, p.y, pixel);
    return ToColorRef(pixel);
}

PLATFORM_API int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    Dc* d = NeedDc(dc);
    if (!d || !rect) return FALSE;
    // A small value is a system colour index plus one instead of a handle, with the offset keeping
    // index 0 apart from null: 6 means index 5.
    if (reinterpret_cast<uintptr_t>(brush) > 0 && reinterpret_cast<uintptr_t>(brush) <= COLOR_INFOBK + 1)
        brush = GetSysColorBrush(static_cast<int>(reinterpret_cast<uintptr_t>(brush)) - 1);
    if (d->recorder) {
        // The recording path paints with the selected brush, so this one is swapped in and the
        // caller's is put back afterwards.
        HGDIOBJ old = SelectObject(dc, brush);
        PatBlt(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, PATCOPY);
        SelectObject(dc, old);
        return TRUE;
    }
    RECT r = DeviceRect(*d, rect->left, rect->top, rect->right, rect->bottom);
    // R2_COPYPEN is passed explicitly, so the DC's own raster operation has no effect.
    PaintRect(*d, r, PaintSource::FromBrush(*d, brush), R2_COPYPEN);
    return TRUE;
}

PLATFORM_API int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
    Dc* d = NeedDc(dc);
    if (!d || !rect) return FALSE;
    RECT r = DeviceRect(*d, rect->left, rect->top, rect->right, rect->bottom);
    if (r.right <= r.left || r.bottom <= r.top) return TRUE;
    PaintSource source = PaintSource::FromBrush(*d, brush);
    // Four strips one device pixel thick, whatever the mapping scale. The side strips leave out
    // the top and bottom rows, which are already painted.
    PaintRect(*d, RECT{r.left, r.top, r.right, r.top + 1}, source, R2_COPYPEN);
    PaintRect(*d, RECT{r.left, r.bottom - 1, r.right, r.bottom}, source, R2_COPYPEN);
    PaintRect(*d, RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1}, source, R2_COPYPEN);
    PaintRect(*d, RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1}, source, R2_COPYPEN);
    return TRUE;
}

PLATFORM_API BOOL InvertRect(HDC dc, const RECT* rect) {
    Dc* d = NeedDc(dc);
    if (!d || !rect) return FALSE;
    if (d->recorder)
        return PatBlt(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, DSTINVERT);
    // R2_NOT depends on the destination alone, so the solid colour is just a filler argument. A
    // second call restores the pixels.
    PaintRect(*d, DeviceRect(*d, rect->left, rect->top, rect->right, rect->bottom), PaintSource::Solid(*d, 0),
              R2_NOT);
    return TRUE;
}

// A dotted frame drawn with XOR, so a second call erases it.
PLATFORM_API BOOL DrawFocusRect(HDC dc, const RECT* rect) {
    Dc* d = NeedDc(dc);
    if (!d || !rect) return FALSE;
    RECT r = DeviceRect(*d, rect->left, rect->top, rect->right, rect->bottom);
    auto target = d->SurfaceToRead();
    if (!target || r.right <= r.left || r.bottom <= r.top) return TRUE;
    // All dots are gathered in one mask and painted once. The top left corner is set by both
    // loops, and painting the edges separately would XOR it twice and lose it.
    Mask mask(r);
    cairo_surface_flush(mask.surface);
    // Every second pixel counted from the left: a rectangle from 0 to 5 gets dots at 0, 2 and 4.
    for (int x = r.left; x < r.right; x += 2) {
        mask.Set(x, r.top);
        mask.Set(x, r.bottom - 1);
    }
    for (int y = r.top; y < r.bottom; y += 2) {
        mask.Set(r.left, y);
        mask.Set(r.right - 1, y);
    }
    cairo_surface_mark_dirty(mask.surface);
    PaintMask(*d, mask, PaintSource::Solid(*d, RGB(255, 255, 255)), R2_XORPEN);
    return TRUE;
}

}  // extern "C"
