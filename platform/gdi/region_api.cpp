// Region objects and DC clipping.
#include <cmath>
#include <cstring>

#include "gdi_dc.h"
#include "metafile_record.h"
#include "platform/win_error.h"
#include "shape_paint.h"

using namespace platform::gdi;

namespace {
// Wraps a region in a new GDI object and returns its handle; the Create functions below end here.
HRGN AddRegion(Region region) {
    auto r = std::make_shared<RegionObject>();
    r->region = std::move(region);
    return reinterpret_cast<HRGN>(AddObject(r));
}

// Pixels a path covers (sampled at pixel centres), as a region.
Region RasterRegion(const RECT& box, const PathBuilder& path, bool winding) {
    // Returning early also means the path callback never runs on an empty box, which the ellipse
    // code depends on for non-zero radii.
    if (box.right <= box.left || box.bottom <= box.top) return Region();
    Mask mask(box);
    cairo_t* cr = mask.Context();
    cairo_set_fill_rule(cr, winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    path(cr);
    cairo_fill(cr);
    cairo_destroy(cr);
    // Cairo may hold back drawing, so the surface is flushed before its pixels are read directly.
    cairo_surface_flush(mask.surface);
    std::vector<std::vector<std::pair<int, int>>> rows;
    for (int y = box.top; y < box.bottom; ++y) {
        std::vector<std::pair<int, int>> spans;
        int start = 0;
        bool in = false;
        // Runs one step past the last column, where `covered` is forced to false, so a span that
        // reaches the right edge is closed as well.
        for (int x = box.left; x <= box.right; ++x) {
            // The bounds test comes first because Mask::At accepts only points inside the box.
            bool covered = x < box.right && mask.At(x, y) >= 128;
            if (covered && !in) start = x;
            if (!covered && in) spans.push_back({start, x});
            in = covered;
        }
        // Rows without coverage are added too, because FromSpans derives y from the index of the
        // row.
        rows.push_back(spans);
    }
    return Region::FromSpans(box.top, rows);
}

// Clip region of a DC in device coordinates: the user clip, else the
// visible area.
Region CurrentClip(const Dc& d) {
    // The order matters: the user's clip replaces the visible area here instead of being
    // intersected with it.
    if (d.state.clip) return *d.state.clip;
    if (d.visible) return *d.visible;
    auto bitmap = d.SurfaceToRead();
    // The clip is kept without the DC origin, so the bitmap's bounds are shifted back by it. An
    // origin of (10, 20) on a 100 by 50 bitmap gives -10, -20, 90, 30.
    if (bitmap) return Region(RECT{-d.origin.x, -d.origin.y, bitmap->width - d.origin.x, bitmap->height - d.origin.y});
    // With no bitmap either, a large fixed box gives the combining modes a finite area to work on.
    return Region(RECT{0, 0, 32767, 32767});
}

int ClipResult(const Dc& d) {
    // Judged on the effective clip, so the result can be NULLREGION although the user's own clip
    // is not empty.
    Region clip = d.EffectiveClip();
    return clip.Complexity();
}

RECT DeviceRectNoOrigin(const Dc& d, int l, int t, int r, int b) {
    // Both corners are mapped before the rectangle is put in order, since the mapping can flip an
    // axis.
    POINT a = d.ToDevice(l, t), c = d.ToDevice(r, b);
    return NormalizedRect(a.x, a.y, c.x, c.y);
}
}  // namespace

extern "C" {

PLATFORM_API HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    // Normalized first, because Region's constructor would turn swapped edges into an empty
    // region.
    return AddRegion(Region(NormalizedRect(left, top, right, bottom)));
}

PLATFORM_API HRGN CreateRectRgnIndirect(const RECT* rect) {
    if (!rect) return nullptr;
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

PLATFORM_API HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
    RECT box = NormalizedRect(left, top, right, bottom);
    return AddRegion(RasterRegion(box, [&](cairo_t* cr) {
        // Draws a unit circle stretched to the box. For a box of 10 by 4 at (0, 0) the radii are 5
        // and 2 and the centre is (5, 2).
        double rx = (box.right - box.left) / 2.0, ry = (box.bottom - box.top) / 2.0;
        cairo_translate(cr, box.left + rx, box.top + ry);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    }, true));
}

PLATFORM_API HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height) {
    RECT box = NormalizedRect(left, top, right, bottom);
    // The given width and height are full ellipse axes, so they are halved, then capped at half
    // the box. A width of 40 on a box 20 wide gives min(20, 10) = 10, where the two corners meet.
    double rx = std::min(width / 2.0, (box.right - box.left) / 2.0);
    double ry = std::min(height / 2.0, (box.bottom - box.top) / 2.0);
    return AddRegion(RasterRegion(box, [&](cairo_t* cr) {
        double l = box.left, t = box.top, r = box.right, b = box.bottom;
        // Without a positive radius on both axes the corners are square; leaving here also avoids
        // scaling by zero, which puts a cairo context into an error state.
        if (rx <= 0 || ry <= 0) {
            cairo_rectangle(cr, l, t, r - l, b - t);
            return;
        }
        // Adds a quarter arc in a scaled system. The restore brings back the transform but keeps
        // the path, which cairo does not count as saved state.
        auto corner = [&](double cx, double cy, double a0) {
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_scale(cr, rx, ry);
            cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
            cairo_restore(cr);
        };
        // Goes round from the top right by way of the bottom. cairo_arc joins the current point to
        // the start of the next arc by a line, and this forms the straight sides, so the corners
        // must stay in this order.
        corner(r - rx, t + ry, -M_PI / 2);
        corner(r - rx, b - ry, 0);
        corner(l + rx, b - ry, M_PI / 2);
        corner(l + rx, t + ry, M_PI);
        cairo_close_path(cr);
    }, true));
}

PLATFORM_API HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
    // Too few points still give a valid handle, to an empty region, and not null.
    if (!points || count < 3) return AddRegion(Region());
    // Starts at the first point and grows to the bounds of all points, which sets the size of the
    // mask.
    RECT box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (int i = 0; i < count; ++i) {
        box.left = std::min(box.left, points[i].x);
        box.top = std::min(box.top, points[i].y);
        box.right = std::max(box.right, points[i].x);
        box.bottom = std::max(box.bottom, points[i].y);
    }
    return AddRegion(RasterRegion(box, [&](cairo_t* cr) {
        for (int i = 0; i < count; ++i)
            i == 0 ? cairo_move_to(cr, points[i].x, points[i].y) : cairo_line_to(cr, points[i].x, points[i].y);
        cairo_close_path(cr);
    }, fillMode == WINDING));
}

PLATFORM_API int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
    auto d = FindRegion(reinterpret_cast<HGDIOBJ>(dest));
    auto ra = FindRegion(reinterpret_cast<HGDIOBJ>(a));
    auto rb = FindRegion(reinterpret_cast<HGDIOBJ>(b));
    // RGN_COPY uses only `a`, so `b` may be null in that mode alone. The destination must already
    // exist, as its contents are replaced and no handle is made.
    if (!d || !ra || (mode != RGN_COPY && !rb) || mode < RGN_AND || mode > RGN_COPY) return ERROR;
    // Combine builds a separate result before the assignment, so `dest` may be the same region as
    // `a` or `b`.
    d->region = mode == RGN_COPY ? ra->region : Region::Combine(ra->region, rb->region, mode);
    return d->region.Complexity();
}

PLATFORM_API BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
    auto r = FindRegion(reinterpret_cast<HGDIOBJ>(region));
    if (!r) return FALSE;
    // Replaces the area inside the existing object, so the handle stays valid.
    r->region = Region(NormalizedRect(left, top, right, bottom));
    return TRUE;
}

PLATFORM_API int OffsetRgn(HRGN region, int dx, int dy) {
    auto r = FindRegion(reinterpret_cast<HGDIOBJ>(region));
    if (!r) return ERROR;
    r->region.Offset(dx, dy);
    return r->region.Complexity();
}

PLATFORM_API int GetRgnBox(HRGN region, LPRECT box) {
    auto r = FindRegion(reinterpret_cast<HGDIOBJ>(region));
    if (!r || !box) return ERROR;
    *box = r->region.Box();
    // An empty region is a success: the box is all zeros and the result is NULLREGION, not ERROR.
    return r->region.Complexity();
}

PLATFORM_API BOOL PtInRegion(HRGN region, int x, int y) {
    auto r = FindRegion(reinterpret_cast<HGDIOBJ>(region));
    return r && r->region.Contains(x, y);
}

PLATFORM_API BOOL RectInRegion(HRGN region, const RECT* rect) {
    auto r = FindRegion(reinterpret_cast<HGDIOBJ>(region));
    return r && rect && r->region.Intersects(NormalizedRect(rect->left, rect->top, rect->right, rect->bottom));
}

PLATFORM_API BOOL EqualRgn(HRGN a, HRGN b) {
    auto ra = FindRegion(reinterpret_cast<HGDIOBJ>(a)), rb = FindRegion(reinterpret_cast<HGDIOBJ>(b));
    // Comparing the rectangle lists is enough because regions are held in normalized form.
    return ra && rb && ra->region == rb->region;
}

PLATFORM_API DWORD GetRegionData(HRGN region, DWORD size, RGNDATA* data) {
    auto r = FindRegion(reinterpret_cast<HGDIOBJ>(region));
    if (!r) return 0;
    const auto& rects = r->region.Rects();
    // The size covers the header and the rectangles: two rectangles need 32 + 2 * 16 = 64 bytes.
    DWORD needed = static_cast<DWORD>(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    // Meant for two calls: one with null `data` to learn the size, then one with a buffer. A
    // buffer that is too small gets nothing written and gives 0.
    if (!data) return needed;
    if (size < needed) return 0;
    data->rdh = RGNDATAHEADER{sizeof(RGNDATAHEADER), 1, static_cast<DWORD>(rects.size()),
                              static_cast<DWORD>(rects.size() * sizeof(RECT)), r->region.Box()};
    std::memcpy(data->Buffer, rects.data(), rects.size() * sizeof(RECT));
    return needed;
}

PLATFORM_API BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush) {
    Dc* d = NeedDc(dc);
    auto r = FindRegion(reinterpret_cast<HGDIOBJ>(region));
    if (!d || !r) return FALSE;
    // The brush is resolved once for the whole region. Its rectangles are in logical units and are
    // each mapped by DeviceRect.
    PaintSource source = PaintSource::FromBrush(*d, brush);
    for (const RECT& rect : r->region.Rects())
        PaintRect(*d, DeviceRect(*d, rect.left, rect.top, rect.right, rect.bottom), source, R2_COPYPEN);
    return TRUE;
}

PLATFORM_API BOOL PaintRgn(HDC dc, HRGN region) {
    Dc* d = NeedDc(dc);
    return d ? FillRgn(dc, region, d->state.brush) : FALSE;
}

PLATFORM_API BOOL InvertRgn(HDC dc, HRGN region) {
    Dc* d = NeedDc(dc);
    auto r = FindRegion(reinterpret_cast<HGDIOBJ>(region));
    if (!d || !r) return FALSE;
    // R2_NOT ignores the source colour, so the 0 is only a filler. The rectangles do not overlap,
    // which matters here, as a pixel inverted twice would be back at its old value.
    for (const RECT& rect : r->region.Rects())
        PaintRect(*d, DeviceRect(*d, rect.left, rect.top, rect.right, rect.bottom), PaintSource::Solid(*d, 0), R2_NOT);
    return TRUE;
}

// The frame is the region minus itself shrunk by the frame width.
PLATFORM_API BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height) {
    Dc* d = NeedDc(dc);
    auto r = FindRegion(reinterpret_cast<HGDIOBJ>(region));
    if (!d || !r) return FALSE;
    // Shrinks by intersecting the region with copies of itself moved each way. With x from 0 to 10
    // and width 2, the copies cover -2 to 8 and 2 to 12, leaving 2 to 8; the frame is then 0 to 2
    // and 8 to 10.
    Region inner = r->region;
    for (int dx : {-width, width}) {
        // Each copy is taken from the full region, not from the already reduced `inner`.
        Region moved = r->region;
        moved.Offset(dx, 0);
        inner = Region::Combine(inner, moved, RGN_AND);
    }
    for (int dy : {-height, height}) {
        Region moved = r->region;
        moved.Offset(0, dy);
        inner = Region::Combine(inner, moved, RGN_AND);
    }
    Region frame = Region::Combine(r->region, inner, RGN_DIFF);
    PaintSource source = PaintSource::FromBrush(*d, brush);
    for (const RECT& rect : frame.Rects())
        PaintRect(*d, DeviceRect(*d, rect.left, rect.top, rect.right, rect.bottom), source, R2_COPYPEN);
    return TRUE;
}

PLATFORM_API int ExtSelectClipRgn(HDC dc, HRGN region, int mode) {
    Dc* d = NeedDc(dc);
    if (!d) return ERROR;
    auto r = FindRegion(reinterpret_cast<HGDIOBJ>(region));
    if (!r) {
        // No region with RGN_COPY means removing the user's clip; the other modes need a region. A
        // handle that FindRegion cannot resolve takes the same path as null.
        if (mode != RGN_COPY) return ERROR;
        d->state.clip.reset();
        return ClipResult(*d);
    }
    // The region is taken in device units without mapping, and it is copied, so later changes to
    // the handle's region do not move the clip.
    d->state.clip = mode == RGN_COPY ? r->region : Region::Combine(CurrentClip(*d), r->region, mode);
    return ClipResult(*d);
}

PLATFORM_API int SelectClipRgn(HDC dc, HRGN region) { return ExtSelectClipRgn(dc, region, RGN_COPY); }

PLATFORM_API int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
    Dc* d = NeedDc(dc);
    if (!d) return ERROR;
    if (d->recorder) {
        // A recording DC only writes the call down, with its arguments from last to first. Its
        // clip state stays as it was, so the returned complexity is a fixed answer.
        d->recorder->Record(0x0416, {bottom, right, top, left});
        return SIMPLEREGION;
    }
    // The rectangle is logical and gets mapped, without the origin, to match the units of
    // CurrentClip.
    d->state.clip = Region::Combine(CurrentClip(*d), Region(DeviceRectNoOrigin(*d, left, top, right, bottom)), RGN_AND);
    return ClipResult(*d);
}

PLATFORM_API int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
    Dc* d = NeedDc(dc);
    if (!d) return ERROR;
    if (d->recorder) {
        d->recorder->Record(0x0415, {bottom, right, top, left});
        return COMPLEXREGION;
    }
    // Starting from CurrentClip matters when no clip is set: the hole is then cut from the visible
    // area or the bitmap's bounds, and the result becomes the user's clip.
    d->state.clip = Region::Combine(CurrentClip(*d), Region(DeviceRectNoOrigin(*d, left, top, right, bottom)), RGN_DIFF);
    return ClipResult(*d);
}

PLATFORM_API int OffsetClipRgn(HDC dc, int dx, int dy) {
    Dc* d = NeedDc(dc);
    if (!d) return ERROR;
    if (d->recorder) {
        d->recorder->Record(0x0220, {dy, dx});
        return SIMPLEREGION;
    }
    // The offsets are distances, so they are scaled as lengths and not mapped as points. Without a
    // user clip nothing moves.
    if (d->state.clip) d->state.clip->Offset(d->DeviceLength(dx, false), d->DeviceLength(dy, true));
    return ClipResult(*d);
}

PLATFORM_API int GetClipBox(HDC dc, LPRECT box) {
    Dc* d = NeedDc(dc);
    if (!d || !box) return ERROR;
    // The two sources use different units: the effective clip includes the DC origin, which is
    // taken off below, while CurrentClip is already free of it.
    Region clip = d->SurfaceToRead() ? d->EffectiveClip() : CurrentClip(*d);
    RECT b = clip.Box();
    if (d->SurfaceToRead()) OffsetRect(&b, -d->origin.x, -d->origin.y);
    // The box is reported in logical units, and is put in order again in case the mapping flips an
    // axis.
    POINT a = d->ToLogical(b.left, b.top), c = d->ToLogical(b.right, b.bottom);
    *box = NormalizedRect(a.x, a.y, c.x, c.y);
    return clip.Complexity();
}

PLATFORM_API int GetClipRgn(HDC dc, HRGN region) {
    Dc* d = NeedDc(dc);
    auto r = FindRegion(reinterpret_cast<HGDIOBJ>(region));
    if (!d || !r) return -1;
    // A result of 0 means no user clip is set, and `region` is left untouched; -1 is an error and
    // 1 means the clip was copied.
    if (!d->state.clip) return 0;
    r->region = *d->state.clip;
    return 1;
}

PLATFORM_API BOOL PtVisible(HDC dc, int x, int y) {
    Dc* d = NeedDc(dc);
    if (!d) return FALSE;
    POINT p = d->ToDevice(x, y);
    // ToDevice leaves out the origin, so it is added before testing against the effective clip.
    return d->EffectiveClip().Contains(p.x + d->origin.x, p.y + d->origin.y);
}

PLATFORM_API BOOL RectVisible(HDC dc, const RECT* rect) {
    Dc* d = NeedDc(dc);
    if (!d || !rect) return FALSE;
    // DeviceRect already yields the units of the effective clip, so no origin is added as in
    // PtVisible. Any overlap counts; the rectangle need not be fully visible.
    return d->EffectiveClip().Intersects(DeviceRect(*d, rect->left, rect->top, rect->right, rect->bottom));
}

}  // extern "C"
