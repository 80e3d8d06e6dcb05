// Pages of a print job on a cairo PDF surface. Drawing calls paint the page
// raster as on any other DC; before each text output and at the end of the
// page the raster's changed pixels go into the PDF as rectangles of one
// colour, or as an image where they are too many (the pixels that did not
// change left out, so earlier output shows through), and text goes in as
// text.
#include <cairo-pdf.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/large_blocks.h"
#include "platform/text_edge.h"
#include "printer_internal.h"

namespace platform::gdi {
namespace {

cairo_status_t WriteToFd(void* closure, const unsigned char* data, unsigned int length) {
    auto* job = static_cast<PrintJob*>(closure);
    while (length > 0) {
        ssize_t n = write(job->fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            job->writeFailed = true;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        data += n;
        length -= static_cast<unsigned int>(n);
    }
    return CAIRO_STATUS_SUCCESS;
}

constexpr uint32_t kWhite = 0xffffff;
// Beside the colour in `shown` (whose top byte is free): the raster pixel
// was nudged near printed text, see MarkAroundText.
constexpr uint32_t kNearText = 0x01000000;
// A nudge: the lowest bit of blue, which no eye tells apart.
constexpr uint32_t kNudge = 0x000001;

// A raster pixel's colour as `shown` stores it (the top byte of an RGB24
// pixel means nothing), and whether a pixel differs from what `shown` holds.
uint32_t ToShown(uint32_t pixel) { return (pixel & kWhite) ^ kWhite; }
bool Changed(uint32_t pixel, uint32_t shown) { return ToShown(pixel) != (shown & kWhite); }

// Whether a run of raster pixels shows what `shown` holds. No early exit,
// so that the loop runs two pixels a step without a branch; most rows match.
bool SameColours(const uint32_t* row, const uint32_t* was, int count) {
    constexpr uint64_t kWhitePair = (uint64_t{kWhite} << 32) | kWhite;
    uint64_t diff = 0;
    int x = 0;
    for (; x + 2 <= count; x += 2) {
        uint64_t pixels, shown;
        std::memcpy(&pixels, row + x, sizeof pixels);
        std::memcpy(&shown, was + x, sizeof shown);
        diff |= ((pixels ^ shown) & kWhitePair) ^ kWhitePair;
    }
    for (; x < count; ++x) diff |= Changed(row[x], was[x]) ? 1 : 0;
    return diff == 0;
}

// Box of the pixels inside `within` that differ from what the PDF shows;
// empty when none.
RECT ChangedBox(const Bitmap& raster, const uint32_t* shown, const RECT& within) {
    RECT area;
    const RECT bounds{0, 0, raster.width, raster.height};
    if (!IntersectRect(&area, &within, &bounds)) return RECT{};
    RECT box{area.right, area.bottom, area.left, area.top};
    const uint32_t* pixels = raster.Pixels();
    const int stride = raster.Stride(), count = area.right - area.left;
    for (int y = area.top; y < area.bottom; ++y) {
        const uint32_t* row = pixels + static_cast<size_t>(y) * stride + area.left;
        const uint32_t* was = shown + static_cast<size_t>(y) * raster.width + area.left;
        if (SameColours(row, was, count)) continue;
        int x = 0;
        while (!Changed(row[x], was[x])) ++x;
        int last = count - 1;
        while (!Changed(row[last], was[last])) --last;
        box.left = std::min<LONG>(box.left, area.left + x);
        box.right = std::max<LONG>(box.right, area.left + last + 1);
        box.top = std::min<LONG>(box.top, y);
        box.bottom = y + 1;
    }
    return box;
}

// Notes that `shown` may hold marks in `box`. A page of many small marks
// keeps one box that takes them all in.
void NoteShown(PrintJob& job, const RECT& box) {
    constexpr size_t kMostBoxes = 512;
    if (job.shownMarks.size() < kMostBoxes) {
        job.shownMarks.push_back(box);
        return;
    }
    RECT all{};
    for (const RECT& r : job.shownMarks) UnionRect(&all, &all, &r);
    UnionRect(&all, &all, &box);
    job.shownMarks.assign(1, all);
}

void SetSourceColor(cairo_t* cr, COLORREF color) {
    cairo_set_source_rgb(cr, (color & 0xff) / 255.0, ((color >> 8) & 0xff) / 255.0, ((color >> 16) & 0xff) / 255.0);
}

// PDF points to device pixels, (0,0) at the printable area's corner.
void ToPrintableArea(cairo_t* cr, const PageGeometry& page) {
    cairo_scale(cr, 72.0 / page.dpi, 72.0 / page.dpi);
    cairo_translate(cr, page.offsetX, page.offsetY);
}

}  // namespace

bool OpenPdf(PrintJob& job) {
    job.pdf = cairo_pdf_surface_create_for_stream(WriteToFd, &job, job.page.widthPoints, job.page.heightPoints);
    if (cairo_surface_status(job.pdf) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(job.pdf);
        job.pdf = nullptr;
        return false;
    }
    if (!job.docName.empty())
        cairo_pdf_surface_set_metadata(job.pdf, CAIRO_PDF_METADATA_TITLE, AnsiToUtf8(job.docName).c_str());
    cairo_pdf_surface_set_metadata(job.pdf, CAIRO_PDF_METADATA_CREATOR, "Vellomar");
    job.cr = cairo_create(job.pdf);
    return true;
}

namespace {

// Fills `box` of the raster white.
void WhitenRaster(Bitmap& raster, const RECT& box) {
    uint32_t* pixels = raster.Pixels();
    for (int y = box.top; y < box.bottom; ++y) {
        uint32_t* row = pixels + static_cast<size_t>(y) * raster.Stride();
        std::fill(row + box.left, row + box.right, kWhite);
    }
}

// A page raster as MakeBitmap makes one, in a block the system may back
// with large pages: a job fills it white at its first page.
std::shared_ptr<Bitmap> MakePageBitmap(int width, int height) {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767 || stride <= 0) return nullptr;
    const size_t bytes = static_cast<size_t>(stride) * height;
    auto* block = static_cast<unsigned char*>(platform::AllocateLargeBlock(bytes));
    if (!block) return nullptr;
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->surface = cairo_image_surface_create_for_data(block, CAIRO_FORMAT_RGB24, width, height, stride);
    static const cairo_user_data_key_t kBlockKey{};
    struct Block {
        void* data;
        size_t bytes;
    };
    auto* owned = new Block{block, bytes};
    auto release = [](void* p) {
        auto* b = static_cast<Block*>(p);
        platform::FreeLargeBlock(b->data, b->bytes);
        delete b;
    };
    if (cairo_surface_status(bitmap->surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(bitmap->surface, &kBlockKey, owned, release) != CAIRO_STATUS_SUCCESS) {
        release(owned);
        cairo_surface_destroy(bitmap->surface);
        bitmap->surface = nullptr;
        return nullptr;
    }
    bitmap->width = width;
    bitmap->height = height;
    return bitmap;
}

// The boxes the last page marked: each of them, or the box around them
// all where that is less to clear.
std::vector<RECT> BoxesToClear(const std::vector<RECT>& marks) {
    RECT all{};
    long long area = 0;
    for (const RECT& r : marks) {
        UnionRect(&all, &all, &r);
        area += static_cast<long long>(r.right - r.left) * (r.bottom - r.top);
    }
    if (area <= static_cast<long long>(all.right - all.left) * (all.bottom - all.top)) return marks;
    return {all};
}

// Puts back the white of the raster and `shown` where the last page left
// marks.
void ClearPage(PrintJob& job) {
    Bitmap& raster = *job.pageBitmap;
    cairo_surface_flush(raster.surface);
    for (const RECT& box : BoxesToClear(job.shownMarks)) {
        WhitenRaster(raster, box);
        for (int y = box.top; y < box.bottom; ++y) {
            uint32_t* row = job.shown.Data() + static_cast<size_t>(y) * raster.width;
            std::fill(row + box.left, row + box.right, ToShown(kWhite));
        }
    }
    cairo_surface_mark_dirty(raster.surface);
    job.shownMarks.clear();
}

// The job's page raster, all white, with `shown` white to match: made at
// the first page. A page ends with its raster flushed, the raster showing
// what `shown` holds, so a later page only whitens the boxes of both that
// the last page marked: a 300 dpi page is 34 MB, most of it never drawn on.
bool PreparePageRaster(PrintJob& job) {
    const int width = job.page.printableWidth, height = job.page.printableHeight;
    auto& raster = job.pageBitmap;
    if (raster && raster->width == width && raster->height == height) {
        ClearPage(job);
        return true;
    }
    raster = MakePageBitmap(width, height);
    if (!raster || !job.shown.Allocate(static_cast<size_t>(width) * height)) {
        raster.reset();
        return false;
    }
    job.shownMarks.clear();
    cairo_surface_flush(raster->surface);
    WhitenRaster(*raster, RECT{0, 0, width, height});
    cairo_surface_mark_dirty(raster->surface);
    return true;
}

}  // namespace

bool ShownPixels::Allocate(size_t count) {
    Free();
    bytes_ = count * sizeof(uint32_t);
    pixels_ = static_cast<uint32_t*>(platform::AllocateLargeBlock(bytes_));
    return pixels_ != nullptr;
}

void ShownPixels::Free() {
    platform::FreeLargeBlock(pixels_, bytes_);
    pixels_ = nullptr;
    bytes_ = 0;
}

void NoteRasterDrawn(PrintJob& job, const RECT& box) {
    if (box.right <= box.left || box.bottom <= box.top) return;
    if (job.drawn.right <= job.drawn.left) job.drawn = box;
    else UnionRect(&job.drawn, &job.drawn, &box);
}

bool BeginRasterPage(Dc& dc) {
    PrintJob& job = *dc.printer;
    if (!PreparePageRaster(job)) return false;
    job.raster = reinterpret_cast<HBITMAP>(AddObject(job.pageBitmap));
    job.drawn = RECT{};
    dc.target = job.raster;
    cairo_pdf_surface_set_size(job.pdf, job.page.widthPoints, job.page.heightPoints);
    return true;
}

namespace {

// A rectangle of changed raster pixels of one colour, in raster pixels.
struct ColourSpan {
    int left, top, right, bottom;
    uint32_t colour;
};

// More rectangles than this go to the PDF as an image instead.
constexpr size_t kMostSpans = 2048;

// The changed pixels of `box` as rectangles of one colour: runs along each
// row, a run lengthening the one above it where it has the same columns and
// colour. False when that takes more than kMostSpans rectangles.
bool CollectSpans(const Bitmap& raster, const uint32_t* shown, const RECT& box, std::vector<ColourSpan>& spans) {
    spans.clear();
    std::vector<size_t> above, current;  // spans ending at the row above / at this row, left to right
    const uint32_t* pixels = raster.Pixels();
    for (int y = box.top; y < box.bottom; ++y) {
        const uint32_t* row = pixels + static_cast<size_t>(y) * raster.Stride();
        const uint32_t* was = shown + static_cast<size_t>(y) * raster.width;
        current.clear();
        size_t k = 0;
        for (int x = box.left; x < box.right;) {
            if (!Changed(row[x], was[x])) {
                ++x;
                continue;
            }
            const uint32_t colour = row[x] & kWhite;
            const int start = x;
            while (++x < box.right && Changed(row[x], was[x]) && (row[x] & kWhite) == colour) {
            }
            while (k < above.size() && spans[above[k]].left < start) ++k;
            if (k < above.size()) {
                ColourSpan& up = spans[above[k]];
                if (up.left == start && up.right == x && up.colour == colour) {
                    up.bottom = y + 1;
                    current.push_back(above[k]);
                    continue;
                }
            }
            if (spans.size() == kMostSpans) return false;
            spans.push_back(ColourSpan{start, y, x, y + 1, colour});
            current.push_back(spans.size() - 1);
        }
        std::swap(above, current);
    }
    return true;
}

// Paints the spans into the PDF as filled rectangles, one path per colour,
// and counts them as shown. Rectangles on the pixel grid come out exactly
// where the pixels are, however small.
void PaintSpans(PrintJob& job, std::vector<ColourSpan>& spans, int rasterWidth) {
    std::sort(spans.begin(), spans.end(), [](const ColourSpan& a, const ColourSpan& b) { return a.colour < b.colour; });
    cairo_t* cr = job.cr;
    cairo_save(cr);
    ToPrintableArea(cr, job.page);
    for (size_t i = 0; i < spans.size(); ++i) {
        const ColourSpan& s = spans[i];
        cairo_rectangle(cr, s.left, s.top, s.right - s.left, s.bottom - s.top);
        for (int y = s.top; y < s.bottom; ++y) {
            uint32_t* was = job.shown.Data() + static_cast<size_t>(y) * rasterWidth;
            std::fill(was + s.left, was + s.right, ToShown(s.colour));
        }
        if (i + 1 == spans.size() || spans[i + 1].colour != s.colour) {
            cairo_set_source_rgb(cr, ((s.colour >> 16) & 0xff) / 255.0, ((s.colour >> 8) & 0xff) / 255.0,
                                 (s.colour & 0xff) / 255.0);
            cairo_fill(cr);
        }
    }
    cairo_restore(cr);
}

// Paints the changed pixels of `box` into the PDF as an image, the rest of
// it transparent, and counts them as shown.
void PaintImage(PrintJob& job, const Bitmap& raster, const RECT& box) {
    const int width = box.right - box.left, height = box.bottom - box.top;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    uint32_t* out = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(image));
    const int outStride = cairo_image_surface_get_stride(image) / 4;
    const uint32_t* pixels = raster.Pixels();
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = pixels + static_cast<size_t>(y + box.top) * raster.Stride() + box.left;
        uint32_t* was = job.shown.Data() + static_cast<size_t>(y + box.top) * raster.width + box.left;
        uint32_t* to = out + static_cast<size_t>(y) * outStride;
        for (int x = 0; x < width; ++x) {
            if (!Changed(row[x], was[x])) {
                to[x] = 0;
                continue;
            }
            to[x] = 0xff000000u | (row[x] & kWhite);
            was[x] = ToShown(row[x]);
        }
    }
    cairo_surface_mark_dirty(image);
    cairo_t* cr = job.cr;
    cairo_save(cr);
    ToPrintableArea(cr, job.page);
    cairo_set_source_surface(cr, image, box.left, box.top);
    cairo_pattern_t* source = cairo_get_source(cr);
    cairo_pattern_set_filter(source, CAIRO_FILTER_NEAREST);
    // Cairo rounds the extent of an unfiltered image to whole points and
    // leaves out one that rounds to nothing: an image under two points
    // across is padded, so that the rectangle alone bounds it.
    const int thin = 2 * job.page.dpi / 72;
    if (std::min(width, height) < thin) cairo_pattern_set_extend(source, CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, box.left, box.top, width, height);
    cairo_fill(cr);
    cairo_restore(cr);
    job.pageImages.push_back(image);
}

}  // namespace

void FlushRaster(PrintJob& job) {
    const RECT drawn = job.drawn;
    job.drawn = RECT{};
    if (drawn.right <= drawn.left || !job.cr) return;
    auto raster = FindBitmap(job.raster);
    if (!raster || job.shown.Empty()) return;
    cairo_surface_flush(raster->surface);
    RECT box = ChangedBox(*raster, job.shown.Data(), drawn);
    if (box.right <= box.left) return;
    NoteShown(job, box);
    std::vector<ColourSpan> spans;
    if (CollectSpans(*raster, job.shown.Data(), box, spans)) PaintSpans(job, spans, raster->width);
    else PaintImage(job, *raster, box);
}

void EndRasterPage(Dc& dc) {
    PrintJob& job = *dc.printer;
    dc.target = nullptr;
    if (job.raster) RemoveObject(reinterpret_cast<HGDIOBJ>(job.raster));
    job.raster = nullptr;
    job.drawn = RECT{};
}

void DropRaster(Dc& dc) {
    PrintJob& job = *dc.printer;
    EndRasterPage(dc);
    job.pageBitmap.reset();
    job.shown.Free();
    job.shownMarks.clear();
}

namespace {
void ReleasePageImages(PrintJob& job) {
    for (cairo_surface_t* image : job.pageImages) cairo_surface_destroy(image);
    job.pageImages.clear();
}
}  // namespace

bool FinishPage(Dc& dc) {
    PrintJob& job = *dc.printer;
    FlushRaster(job);
    cairo_show_page(job.cr);
    ReleasePageImages(job);
    EndRasterPage(dc);
    return cairo_status(job.cr) == CAIRO_STATUS_SUCCESS && !job.writeFailed;
}

bool ClosePdf(PrintJob& job) {
    bool ok = true;
    if (job.cr) {
        ok = cairo_status(job.cr) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(job.cr);
        job.cr = nullptr;
    }
    if (job.pdf) {
        cairo_surface_finish(job.pdf);
        ok = ok && cairo_surface_status(job.pdf) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(job.pdf);
        job.pdf = nullptr;
    }
    ReleasePageImages(job);
    if (job.fd >= 0) {
        ok = ok && fsync(job.fd) == 0;
        ok = close(job.fd) == 0 && ok;
        job.fd = -1;
    }
    return ok && !job.writeFailed;
}

void PrintGlyphs(Dc& dc, const DeviceFont& font, const char* text, const std::vector<int>& advances,
                 const std::function<void(cairo_t*)>& toTextSpace, int x, int y, const RECT* clip) {
    PrintJob& job = *dc.printer;
    if (!job.pageOpen || !job.cr || advances.empty()) return;
    FlushRaster(job);
    Region region = dc.EffectiveClip();
    if (clip) region = Region::Combine(region, Region(*clip), RGN_AND);
    if (region.Empty()) return;
    cairo_t* cr = job.cr;
    cairo_save(cr);
    ToPrintableArea(cr, job.page);
    for (const RECT& r : region.Rects()) cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_clip(cr);
    toTextSpace(cr);
    SetSourceColor(cr, ResolveColor(dc.state.textColor));
    cairo_set_scaled_font(cr, font.scaled);
    // One cluster per character, so that the text can be found and copied.
    std::string utf8;
    std::vector<cairo_glyph_t> glyphs;
    std::vector<cairo_text_cluster_t> clusters;
    int pen = x;
    for (size_t i = 0; i < advances.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::string one = AnsiToUtf8(std::string_view(&text[i], 1));
        utf8 += one;
        clusters.push_back(cairo_text_cluster_t{static_cast<int>(one.size()), 1});
        glyphs.push_back(cairo_glyph_t{font.glyph[c], static_cast<double>(pen), static_cast<double>(y)});
        pen += advances[i];
    }
    cairo_show_text_glyphs(cr, utf8.data(), static_cast<int>(utf8.size()), glyphs.data(),
                           static_cast<int>(glyphs.size()), clusters.data(), static_cast<int>(clusters.size()),
                           static_cast<cairo_text_cluster_flags_t>(0));
    int width = pen - x;
    int thickness = std::max(1, (font.ascent + font.descent) / 14);
    if (font.underline) cairo_rectangle(cr, x, y + std::max(1, font.descent / 3), width, thickness);
    if (font.strikeOut) cairo_rectangle(cr, x, y - font.ascent / 3, width, thickness);
    cairo_fill(cr);
    cairo_restore(cr);
}

namespace {

// How far the PDF's rendering of a glyph may reach beyond the pixels the
// raster gives it (its own smoothing and hinting), in device pixels.
constexpr int kTextEdge = 2;

// Counts the glyphs just printed in `box` as shown and nudges the raster
// pixels around them, noting that in `shown`: the PDF's glyphs there may
// show more than the raster has, so paint over them must reach the PDF even
// where it leaves the raster's colour as it was (white over white beside a
// letter). Paint makes a nudged pixel differ from `shown`; untouched, it
// stays the same. A pixel nudged before and untouched since stays as it is.
void MarkAroundText(Bitmap& raster, uint32_t* shown, const RECT& box) {
    uint32_t* pixels = raster.Pixels();
    for (int y = box.top; y < box.bottom; ++y) {
        uint32_t* row = pixels + static_cast<size_t>(y) * raster.Stride();
        uint32_t* was = shown + static_cast<size_t>(y) * raster.width;
        for (int x = box.left; x < box.right; ++x) {
            if ((was[x] & kNearText) && !Changed(row[x], was[x])) continue;
            row[x] ^= kNudge;
            was[x] = ToShown(row[x]) | kNearText;
        }
    }
}

}  // namespace

void KeepPrintedText(Dc& dc, const RECT& box) {
    PrintJob& job = *dc.printer;
    // Everything else was shown by the flush before the text.
    job.drawn = RECT{};
    auto raster = FindBitmap(job.raster);
    if (!raster || job.shown.Empty()) return;
    cairo_surface_flush(raster->surface);
    // The glyphs' pixels: what changed since that flush.
    RECT around = ChangedBox(*raster, job.shown.Data(), box);
    if (around.right <= around.left) return;
    InflateRect(&around, kTextEdge, kTextEdge);
    const RECT bounds{0, 0, raster->width, raster->height};
    IntersectRect(&around, &around, &bounds);
    MarkAroundText(*raster, job.shown.Data(), around);
    cairo_surface_mark_dirty(raster->surface);
    NoteShown(job, around);
}

uint32_t DrawnColour(const PrintJob& job, const Bitmap& raster, int x, int y, uint32_t pixel) {
    if (job.pageBitmap.get() != &raster || job.shown.Empty() || x < 0 || y < 0 || x >= raster.width ||
        y >= raster.height)
        return pixel;
    const uint32_t was = job.shown.Data()[static_cast<size_t>(y) * raster.width + x];
    return (was & kNearText) && !Changed(pixel, was) ? pixel ^ kNudge : pixel;
}

}  // namespace platform::gdi
