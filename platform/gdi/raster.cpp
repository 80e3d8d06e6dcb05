/*
 * Paints shapes and rectangles into the bitmap behind a DC, pixel by pixel. A Mask holds the
 * coverage of a shape, a PaintSource gives the colour at each point, and PaintMask or PaintRect
 * joins them with the old pixels under a raster operation. Both take their rows from
 * ForEachClipped, which cuts them to the clip region. Masks, sources and targets share one
 * coordinate system, and a mask subtracts its box corner to reach its data. After writing pixels
 * directly, both painters mark the cairo surface dirty and then call SyncToDib.
 */
#include "raster.h"

#include <algorithm>
#include <cstring>

namespace platform::gdi {

// An empty or inverted box still gets a surface of one pixel, but box keeps its values, so Set
// rejects every point of it.
Mask::Mask(const RECT& b) : box(b) {
    int w = std::max<int>(1, box.right - box.left), h = std::max<int>(1, box.bottom - box.top);
    surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
}

Mask::~Mask() { cairo_surface_destroy(surface); }

// The caller must destroy the context. The translation lets it draw in the coordinates of box, and
// with antialiasing off coverage is all or nothing unless the caller turns it on.
cairo_t* Mask::Context() const {
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_translate(cr, -box.left, -box.top);
    return cr;
}

// There is no bounds check, so the point must lie inside box; Set, in contrast, ignores points
// outside.
uint8_t Mask::At(int x, int y) const {
    unsigned char* data = cairo_image_surface_get_data(surface);
    return data[(y - box.top) * cairo_image_surface_get_stride(surface) + (x - box.left)];
}

const uint8_t* Mask::Row(int y) const {
    return cairo_image_surface_get_data(surface) +
           static_cast<ptrdiff_t>(y - box.top) * cairo_image_surface_get_stride(surface);
}

void Mask::Set(int x, int y) {
    if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) return;
    unsigned char* data = cairo_image_surface_get_data(surface);
    data[(y - box.top) * cairo_image_surface_get_stride(surface) + (x - box.left)] = 0xff;
}

// Each raster operation is a truth table over the operand bits; the result
// is assembled from the minterms the table selects.
uint32_t Rop2(int rop2, uint32_t p, uint32_t d) {
    // The codes run from 1 to 16, so subtracting one gives the table. R2_COPYPEN is 13: table 12
    // selects p & ~d and p & d, which together are p.
    unsigned table = static_cast<unsigned>(rop2 - 1) & 0xf;
    uint32_t r = 0;
    if (table & 1) r |= ~p & ~d;
    if (table & 2) r |= ~p & d;
    if (table & 4) r |= p & ~d;
    if (table & 8) r |= p & d;
    return r & 0xffffff;
}

// Bit i of rop is the result where pattern, source and destination have the bits of i, as 4, 2 and
// 1. 0xCC sets bits 2, 3, 6 and 7, those with the source bit on, so it copies the source.
uint32_t Rop3(uint8_t rop, uint32_t p, uint32_t s, uint32_t d) {
    uint32_t r = 0;
    for (int i = 0; i < 8; ++i) {
        if (!(rop & (1 << i))) continue;
        uint32_t term = (i & 4 ? p : ~p) & (i & 2 ? s : ~s) & (i & 1 ? d : ~d);
        r |= term;
    }
    // The complements set the top byte too; cutting it keeps the result a 24-bit colour.
    return r & 0xffffff;
}

uint32_t TargetColor(const Bitmap& target, uint32_t pixel) {
    return target.Mono() ? MonoPixel(pixel) : pixel & 0xffffff;
}

namespace {
const uint8_t kHatches[6][8] = {
    {0x00, 0x00, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00},  // horizontal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // forward diagonal
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // backward diagonal
    {0x08, 0x08, 0x08, 0x08, 0xff, 0x08, 0x08, 0x08},  // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // diagonal cross
};
}  // namespace

PaintSource PaintSource::Solid(const Dc&, COLORREF color) {
    PaintSource s;
    s.solid_ = ToPixel(ResolveColor(color));
    return s;
}

PaintSource PaintSource::FromBrush(const Dc& dc, HBRUSH handle) {
    PaintSource s;
    auto brush = FindBrush(reinterpret_cast<HGDIOBJ>(handle));
    // An unknown handle is treated like a null brush: nothing is painted.
    if (!brush || brush->style == BS_NULL) {
        s.null_ = true;
        return s;
    }
    s.solid_ = ToPixel(ResolveColor(brush->color));
    // Patterns are anchored to the DC and brush origins, not to the shape, so neighbouring shapes
    // join without a seam.
    s.orgX_ = dc.origin.x + dc.state.brushOrg.x;
    s.orgY_ = dc.origin.y + dc.state.brushOrg.y;
    uint32_t fg = ToPixel(ResolveColor(dc.state.textColor)), bg = ToPixel(ResolveColor(dc.state.bkColor));
    if (brush->style == BS_HATCHED) {
        s.patterned_ = true;
        s.hatchTransparent_ = dc.state.bkMode == TRANSPARENT;
        // The high bit of a hatch byte is the leftmost pixel. Background cells carry bit 24, above
        // the colour, so At can tell them from lines of the same colour.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                s.pattern_[y * 8 + x] = (kHatches[brush->hatch][y] >> (7 - x)) & 1 ? s.solid_ : (bg | 0x1000000);
    } else if (brush->style == BS_PATTERN) {
        s.patterned_ = true;
        // In a monochrome pattern set cells take the background colour and clear ones the text
        // colour; a colour pattern is used as it is.
        for (int i = 0; i < 64; ++i)
            s.pattern_[i] = brush->monoPattern ? (brush->pattern[i] ? bg : fg) : brush->pattern[i];
    }
    return s;
}

uint32_t PaintSource::At(int x, int y, bool& transparent) const {
    transparent = false;
    if (!patterned_) return solid_;
    // Masking with 7 also wraps points left of or above the origin: -1 becomes 7, where % would
    // give a negative index.
    uint32_t p = pattern_[((y - orgY_) & 7) * 8 + ((x - orgX_) & 7)];
    if (p & 0x1000000) {  // hatch background
        transparent = hatchTransparent_;
        return p & 0xffffff;
    }
    return p;
}

void ForEachClipped(const Dc& dc, const RECT& box, const std::function<void(int, int, int, int)>& span) {
    // Each clip rectangle is cut to the box, and bottom and right are exclusive. Disjoint
    // rectangles give no spans.
    Region clip = dc.EffectiveClip();
    for (const RECT& r : clip.Rects()) {
        RECT c;
        if (!IntersectRect(&c, &r, &box)) continue;
        for (int y = c.top; y < c.bottom; ++y) span(y, c.left, c.right, 0);
    }
}

namespace {
uint32_t Blend(uint32_t src, uint32_t dst, int alpha) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int s = (src >> shift) & 0xff, d = (dst >> shift) & 0xff;
        // Adding 127 rounds to the nearest value. Alpha 255 returns the source exactly and 0 the
        // destination.
        out |= static_cast<uint32_t>((s * alpha + d * (255 - alpha) + 127) / 255) << shift;
    }
    return out;
}
}  // namespace

void PaintMask(Dc& dc, const Mask& mask, const PaintSource& source, int rop2) {
    // The surface is fetched even for a null source, which then leaves it untouched.
    auto target = dc.SurfaceToDraw(mask.box);
    if (!target || source.Null()) return;
    uint32_t* pixels = target->Pixels();
    int stride = target->Stride();
    if (rop2 == R2_COPYPEN && source.Plain() && !target->Mono()) {
        // Text and shapes in one colour: no pattern or raster operation to
        // work out per pixel.
        bool unused;
        const uint32_t colour = source.At(0, 0, unused) & 0xffffff;
        ForEachClipped(dc, mask.box, [&](int y, int left, int right, int) {
            // Shifted so that x indexes it directly, without subtracting the box corner for each
            // pixel.
            const uint8_t* coverage = mask.Row(y) - mask.box.left;
            uint32_t* row = pixels + static_cast<ptrdiff_t>(y) * stride;
            for (int x = left; x < right;) {
                // Most of a line of text's box is bare: eight pixels a step there.
                uint64_t eight = 0;
                // memcpy reads eight bytes at any alignment. Near the right end it is skipped and
                // eight stays zero, so the next test must repeat the bound or it would skip the
                // last pixels.
                if (x + 8 <= right) std::memcpy(&eight, coverage + x, sizeof eight);
                if (x + 8 <= right && eight == 0) {
                    x += 8;
                    continue;
                }
                if (uint8_t a = coverage[x]) row[x] = a == 255 ? colour : Blend(colour, row[x], a);
                ++x;
            }
        });
        cairo_surface_mark_dirty(target->surface);
        SyncToDib(*target);
        return;
    }
    ForEachClipped(dc, mask.box, [&](int y, int left, int right, int) {
        const uint8_t* coverage = mask.Row(y);
        for (int x = left; x < right; ++x) {
            uint8_t a = coverage[x - mask.box.left];
            if (!a) continue;
            bool transparent;
            uint32_t src = source.At(x, y, transparent);
            if (transparent) continue;
            uint32_t& d = pixels[y * stride + x];
            // Partial coverage blends only for a plain copy onto a colour target. Otherwise it is
            // a threshold: 128 paints in full and 127 leaves the pixel alone.
            uint32_t result;
            if (rop2 == R2_COPYPEN && a < 255 && !target->Mono())
                result = Blend(src, d, a);
            else if (a >= 128)
                result = Rop2(rop2, TargetColor(*target, src), d & 0xffffff);
            else
                continue;
            d = TargetColor(*target, result);
        }
    });
    cairo_surface_mark_dirty(target->surface);
    SyncToDib(*target);
}

void PaintRect(Dc& dc, const RECT& rect, const PaintSource& source, int rop2) {
    auto target = dc.SurfaceToDraw(rect);
    if (!target || source.Null()) return;
    uint32_t* pixels = target->Pixels();
    int stride = target->Stride();
    ForEachClipped(dc, rect, [&](int y, int left, int right, int) {
        for (int x = left; x < right; ++x) {
            bool transparent;
            uint32_t src = source.At(x, y, transparent);
            if (transparent) continue;
            uint32_t& d = pixels[y * stride + x];
            // Source and result both pass through TargetColor, so a monochrome target gets only
            // its own two pixel values even after an inverting operation.
            d = TargetColor(*target, Rop2(rop2, TargetColor(*target, src), d & 0xffffff));
        }
    });
    cairo_surface_mark_dirty(target->surface);
    SyncToDib(*target);
}

}  // namespace platform::gdi
