// BitBlt, StretchBlt, PatBlt with ternary raster operations, and DIBs.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "dib_convert.h"
#include "gdi_dc.h"
#include "metafile_record.h"
#include "printer_internal.h"
#include "platform/win_error.h"
#include "raster.h"

namespace platform::gdi {

// Brings the surface up to date with the DIB section's bytes, which the program may have changed
// through the pointer it got from CreateDIBSection. When the bytes cannot be decoded the surface
// keeps its pixels.
void SyncFromDib(Bitmap& b) {
    if (!b.dibSection) return;
    std::vector<uint32_t> pixels;
    int w, h;
    if (!DibToPixels(reinterpret_cast<const BITMAPINFO*>(b.dibHeader.data()), b.dibBits.data(), DIB_RGB_COLORS, pixels,
                     w, h))
        return;
    // The surface advances by Stride() and the decoded pixels by w, so each row is copied on its
    // own.
    for (int y = 0; y < h; ++y) std::memcpy(b.Pixels() + y * b.Stride(), pixels.data() + y * w, w * 4u);
    cairo_surface_mark_dirty(b.surface);
}

// The other direction: packs the surface's pixels into the format of the stored header, so that
// the program sees the drawing in its own bytes. Drawing code must end with this, or the next
// SyncFromDib would replace the new pixels with the old bytes.
void SyncToDib(Bitmap& b) {
    if (!b.dibSection) return;
    std::vector<uint32_t> pixels(static_cast<size_t>(b.width) * b.height);
    for (int y = 0; y < b.height; ++y) std::memcpy(pixels.data() + y * b.width, b.Pixels() + y * b.Stride(), b.width * 4u);
    const auto* info = reinterpret_cast<const BITMAPINFO*>(b.dibHeader.data());
    PixelsToDib(pixels, b.width, b.height, info->bmiHeader, info->bmiColors, b.dibBits.data());
}

// Pixels of a source rectangle (target coordinates), converted for the
// destination: mono sources take the destination's text (0) and background
// (1) colours; colour sources going to a mono destination become white where
// they match the source DC's background colour. Pixels are read only where
// the destination needs them, so a damaged or huge source extent costs
// nothing beyond the visible destination; a blit within one bitmap (a
// scroll) reads from a copy of the part of the box the bitmap holds, taken
// before any pixel is written.
class SourcePixels {
public:
    // Resolves the colours once instead of for each pixel. The DC and both bitmaps are held by
    // reference and must outlive the object.
    SourcePixels(const Dc& src, const Bitmap& from, const RECT& box, const Dc& dest, const Bitmap& to)
        : src_(src), from_(from), to_(to), box_(box) {
        fg_ = ToPixel(ResolveColor(dest.state.textColor));
        bg_ = ToPixel(ResolveColor(dest.state.bkColor));
        srcBk_ = ToPixel(ResolveColor(src.state.bkColor));
        // The pixel pointers are compared, not the DCs, because the overlap depends on the memory
        // alone.
        if (from.Pixels() == to.Pixels()) KeepCopy();
    }
    // The pixel at (x, y) from the box's top left; black outside the bitmap.
    uint32_t At(int x, int y) const {
        const int sx = box_.left + x, sy = box_.top + y;
        if (sx < 0 || sy < 0 || sx >= from_.width || sy >= from_.height) return 0;
        // Only the 24 colour bits count; Blit masks the destination pixel the same way.
        uint32_t p = Raw(sx, sy) & 0xffffff;
        if (src_.printer) p = DrawnColour(*src_.printer, from_, sx, sy, p);
        if (from_.Mono() && !to_.Mono()) return p ? bg_ : fg_;
        if (!from_.Mono() && to_.Mono()) return p == srcBk_ ? 0xffffff : 0;
        return p;
    }

private:
    void KeepCopy() {
        // The box is cut to the bitmap: columns -5 to 20 of a bitmap 10 wide keep left 0 and right
        // 10, the right edge being exclusive.
        kept_ = RECT{std::max<LONG>(box_.left, 0), std::max<LONG>(box_.top, 0), std::min<LONG>(box_.right, from_.width),
                     std::min<LONG>(box_.bottom, from_.height)};
        // A box wholly outside the bitmap leaves copy_ empty, which Raw takes as no copy; At
        // answers black for the points of such a box before it gets to Raw.
        if (kept_.right <= kept_.left || kept_.bottom <= kept_.top) return;
        const int w = kept_.right - kept_.left;
        copy_.resize(static_cast<size_t>(w) * (kept_.bottom - kept_.top));
        for (int y = kept_.top; y < kept_.bottom; ++y)
            std::memcpy(&copy_[static_cast<size_t>(y - kept_.top) * w], from_.Pixels() + y * from_.Stride() + kept_.left,
                        w * 4u);
    }
    // Takes bitmap coordinates that At has already checked against the bitmap's size. With a copy
    // they are shifted by the corner of kept_: if that starts at (10, 20) and is 50 wide, pixel
    // (12, 21) is entry 1 * 50 + 2 = 52.
    uint32_t Raw(int sx, int sy) const {
        if (copy_.empty()) return from_.Pixels()[sy * from_.Stride() + sx];
        if (sx < kept_.left || sy < kept_.top || sx >= kept_.right || sy >= kept_.bottom) return 0;
        return copy_[static_cast<size_t>(sy - kept_.top) * (kept_.right - kept_.left) + (sx - kept_.left)];
    }

    const Dc& src_;
    const Bitmap& from_;
    const Bitmap& to_;
    RECT box_;
    RECT kept_{};
    std::vector<uint32_t> copy_;
    uint32_t fg_ = 0, bg_ = 0, srcBk_ = 0;
};

// A negative extent runs leftwards (upwards) from the start pixel, which is
// included, as mirrored blits expect.
RECT ExtentBox(int x, int y, int w, int h) {
    // For x = 10 and w = -4, left is 7 and right is 11, so columns 7 to 10 are covered; w = 4
    // would cover 10 to 13.
    int left = w < 0 ? x + w + 1 : x, top = h < 0 ? y + h + 1 : y;
    return RECT{left, top, left + std::abs(w), top + std::abs(h)};
}

// The code is a truth table of eight bits, indexed by pattern (4), source (2) and destination (1).
// The shift lines up the entries that differ only in the source, and a difference between them
// means the source matters. SRCCOPY, 0xCC: 0x33 ^ 0xCC = 0xFF, masked 0x33, so it does. PATCOPY,
// 0xF0: 0x3C ^ 0xF0 = 0xCC, masked 0, so it does not.
bool RopUsesSource(uint8_t rop) { return ((rop >> 2) ^ rop) & 0x33; }
// The same test for the pattern, whose entries lie four apart: 0xF0 gives 0x0F ^ 0xF0 = 0xFF,
// masked 0x0F; 0xCC gives 0x0C ^ 0xCC = 0xC0, masked 0.
bool RopUsesPattern(uint8_t rop) { return ((rop >> 4) ^ rop) & 0x0f; }

// The one blit: destination box (target coordinates, possibly mirrored via
// negative extents) from an optional source box.
bool Blit(Dc& dest, int dx, int dy, int dw, int dh, Dc* src, int sx, int sy, int sw, int sh, DWORD rop) {
    // The truth table is in bits 16 to 23: SRCCOPY, 0x00CC0020, gives 0xCC.
    uint8_t code = static_cast<uint8_t>(rop >> 16);
    RECT box = ExtentBox(dx, dy, dw, dh);
    auto target = dest.SurfaceToDraw(box);
    // Having no surface to draw on counts as success, except on a DC that is for information only.
    if (!target) return dest.informationOnly ? false : true;
    // Declared out here because `source` refers to this bitmap throughout the loop below.
    std::shared_ptr<Bitmap> from;
    std::optional<SourcePixels> source;
    bool useSource = RopUsesSource(code);
    if (useSource) {
        if (!src || !(from = src->SurfaceToRead())) return false;
        source.emplace(*src, *from, ExtentBox(sx, sy, sw, sh), dest, *target);
    }
    PaintSource pattern = PaintSource::FromBrush(dest, dest.state.brush);
    int adw = std::abs(dw), adh = std::abs(dh), asw = std::abs(sw), ash = std::abs(sh);
    uint32_t* pixels = target->Pixels();
    int stride = target->Stride();
    ForEachClipped(dest, box, [&](int y, int left, int right, int) {
        for (int x = left; x < right; ++x) {
            uint32_t s = 0;
            if (useSource) {
                // Nearest source pixel; a negative extent on either side mirrors.
                int ix = static_cast<int>(int64_t{x - box.left} * asw / std::max(1, adw));
                // The division rounds down: 2 source rows stretched to 4 are read as 0, 0, 1, 1,
                // and 4 shrunk to 2 as 0 and 2. The product is formed in 64 bits so that large
                // extents do not overflow.
                int iy = static_cast<int>(int64_t{y - box.top} * ash / std::max(1, adh));
                // Both boxes run from their left edge whatever the signs, so two negative extents
                // cancel out and only differing signs mirror. With asw = 4, offset 0 then reads
                // column 3.
                if ((dw < 0) != (sw < 0)) ix = asw - 1 - ix;
                if ((dh < 0) != (sh < 0)) iy = ash - 1 - iy;
                s = source->At(ix, iy);
            }
            bool transparent = false;
            uint32_t p = RopUsesPattern(code) ? TargetColor(*target, pattern.At(x, y, transparent)) : 0;
            if (pattern.Null()) p = 0;
            uint32_t& d = pixels[y * stride + x];
            // The old destination pixel goes into the operation, so it has to be read before the
            // result replaces it.
            d = TargetColor(*target, Rop3(code, p, s, d & 0xffffff));
        }
    });
    // The pixels were written without cairo's knowledge, and it must be told before it uses the
    // surface again.
    cairo_surface_mark_dirty(target->surface);
    SyncToDib(*target);
    return true;
}

}  // namespace platform::gdi

using namespace platform::gdi;

namespace {
// Logical rectangle -> target origin and signed extents.
void TargetExtent(const Dc& dc, int x, int y, int w, int h, int& tx, int& ty, int& tw, int& th) {
    // Both corners are mapped instead of scaling the size, so an axis that the mapping flips gives
    // a negative extent: with y upwards at one unit a pixel, h = 10 becomes th = -10. The origin
    // is added to the corner only, as it cancels out in a difference.
    POINT a = dc.ToDevice(x, y), b = dc.ToDevice(x + w, y + h);
    tx = a.x + dc.origin.x;
    ty = a.y + dc.origin.y;
    tw = b.x - a.x;
    th = b.y - a.y;
}
}  // namespace

extern "C" {

PLATFORM_API BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                             int srcHeight, DWORD rop) {
    Dc* d = NeedDc(dest);
    if (!d) return FALSE;
    Dc* s = src ? FindDc(src) : nullptr;
    // A recording DC stores the call in logical coordinates and draws nothing.
    if (d->recorder) {
        RecordStretchBlt(*d->recorder, x, y, width, height, s, srcX, srcY, srcWidth, srcHeight, rop);
        return TRUE;
    }
    int dx, dy, dw, dh, sx = 0, sy = 0, sw = 0, sh = 0;
    TargetExtent(*d, x, y, width, height, dx, dy, dw, dh);
    if (s) TargetExtent(*s, srcX, srcY, srcWidth, srcHeight, sx, sy, sw, sh);
    if (dw == 0 || dh == 0) return TRUE;
    // An empty source leaves the destination alone, but only if the operation reads it. PatBlt
    // passes a null source with zero extents and gets past this test.
    if (RopUsesSource(static_cast<uint8_t>(rop >> 16)) && (sw == 0 || sh == 0)) return TRUE;
    return Blit(*d, dx, dy, dw, dh, s, sx, sy, sw, sh, rop) ? TRUE : FALSE;
}

PLATFORM_API BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
    Dc* d = NeedDc(dest);
    if (!d) return FALSE;
    // A source that is not found is no error yet; Blit refuses it only when it has a target and
    // the operation reads the source.
    Dc* s = src ? FindDc(src) : nullptr;
    if (d->recorder) return StretchBlt(dest, x, y, width, height, src, srcX, srcY, width, height, rop);
    // The source extent is the destination's in device units.
    int dx, dy, dw, dh;
    TargetExtent(*d, x, y, width, height, dx, dy, dw, dh);
    if (dw == 0 || dh == 0) return TRUE;
    int sx = 0, sy = 0;
    if (s) {
        POINT a = s->ToDevice(srcX, srcY);
        sx = a.x + s->origin.x;
        sy = a.y + s->origin.y;
    }
    // Equal signed extents on both sides mean neither scaling nor mirroring in Blit: the source
    // offset is simply x - box.left.
    return Blit(*d, dx, dy, dw, dh, s, sx, sy, dw, dh, rop) ? TRUE : FALSE;
}

PLATFORM_API BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    Dc* d = NeedDc(dc);
    if (!d) return FALSE;
    // Tested before recording, so that an operation needing a source does not get into a metafile
    // from here.
    if (RopUsesSource(static_cast<uint8_t>(rop >> 16))) return FALSE;
    if (d->recorder) {
        // The parameters go in the reverse of the call's order, with the operation split low word
        // first: PATCOPY, 0x00F00021, becomes 0x0021, 0x00F0.
        d->recorder->Record(0x061D, {static_cast<int>(rop & 0xffff), static_cast<int>(rop >> 16), height, width, y, x});
        return TRUE;
    }
    return StretchBlt(dc, x, y, width, height, nullptr, 0, 0, 0, 0, rop);
}

PLATFORM_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    Dc* d = NeedDc(dc);
    if (!d) return nullptr;
    auto surface = d->SurfaceToRead();
    // Only a memory DC that holds a mono bitmap leads to a mono one; a DC without a surface gets
    // 32 bits.
    bool mono = d->type == OBJ_MEMDC && surface && surface->Mono();
    return CreateBitmap(width, height, 1, mono ? 1 : 32, nullptr);
}

PLATFORM_API HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
    // Cleared first, so that each failure below leaves the caller with a null pointer.
    if (bits) *bits = nullptr;
    if (!info || section || usage != DIB_RGB_COLORS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Colour formats share a 32-bit surface, and the program's own depth lives on in bitsPerPixel
    // and dibBits. The sign of the height is dropped here but stays in the stored header, where it
    // gives the row order.
    auto bitmap = MakeBitmap(h.biWidth, std::abs(h.biHeight), bpp == 1 ? 1 : 32);
    if (!bitmap) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bitmap->bitsPerPixel = bpp;
    bitmap->dibSection = true;
    // The colour table is kept with the header because both sync functions need it at each call. A
    // 40-byte header with 256 colours takes 40 + 256 * 4 = 1064 bytes.
    size_t headerBytes = h.biSize + DibColorCount(h) * 4u;
    bitmap->dibHeader.assign(reinterpret_cast<const uint8_t*>(info), reinterpret_cast<const uint8_t*>(info) + headerBytes);
    bitmap->dibBits.assign(static_cast<size_t>(DibRowBytes(h.biWidth, bpp)) * std::abs(h.biHeight), 0);
    // Zero bits stand for the first entry of a colour table, which need not be black, so the
    // surface is decoded from them.
    SyncFromDib(*bitmap);
    // The program keeps this pointer, so dibBits must not be resized while the bitmap lives.
    if (bits) *bits = bitmap->dibBits.data();
    return reinterpret_cast<HBITMAP>(AddObject(bitmap));
}

PLATFORM_API int SetDIBits(HDC, HBITMAP handle, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
                           UINT usage) {
    auto bitmap = FindBitmap(reinterpret_cast<HGDIOBJ>(handle));
    std::vector<uint32_t> pixels;
    int w, h;
    if (!bitmap || !DibToPixels(info, bits, usage, pixels, w, h)) return 0;
    // Takes in what the program wrote to the section directly; otherwise SyncToDib at the end
    // would overwrite it with older pixels.
    SyncFromDib(*bitmap);
    // Scan lines count from the bottom of a bottom-up DIB.
    int first = info->bmiHeader.biHeight > 0 ? h - static_cast<int>(start + lines) : static_cast<int>(start);
    // The decoded rows run from the top: in a bottom-up DIB 100 high, start 0 with 10 lines gives
    // first = 90, rows 90 to 99. The limits drop rows outside the DIB.
    for (int y = std::max(0, first); y < std::min(h, first + static_cast<int>(lines)); ++y)
        for (int x = 0; x < std::min(w, bitmap->width); ++x)
            if (y < bitmap->height) {
                uint32_t p = pixels[static_cast<size_t>(y) * w + x];
                bitmap->Pixels()[y * bitmap->Stride() + x] = bitmap->Mono() ? MonoPixel(p) : p;
            }
    cairo_surface_mark_dirty(bitmap->surface);
    SyncToDib(*bitmap);
    return static_cast<int>(lines);
}

PLATFORM_API HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                                    const BITMAPINFO* info, UINT usage) {
    if (!header) return nullptr;
    // The depth is 32 bits whatever the header says; SetDIBits converts the pixels.
    HBITMAP bitmap = CreateBitmap(header->biWidth, std::abs(header->biHeight), 1, 32, nullptr);
    if (bitmap && (init & CBM_INIT) && bits && info)
        SetDIBits(dc, bitmap, 0, static_cast<UINT>(std::abs(header->biHeight)), bits, info, usage);
    return bitmap;
}

// Works in three ways according to the arguments: a zero biBitCount asks for the format, null bits
// for the header and colour table, and otherwise scan lines are converted into bits.
PLATFORM_API int GetDIBits(HDC, HBITMAP handle, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT) {
    auto bitmap = FindBitmap(reinterpret_cast<HGDIOBJ>(handle));
    if (!bitmap || !info) return 0;
    SyncFromDib(*bitmap);
    cairo_surface_flush(bitmap->surface);
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biBitCount == 0) {
        // Format query: fill the header only.
        int bpp = bitmap->Mono() ? 1 : 32;
        h.biWidth = bitmap->width;
        h.biHeight = bitmap->height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(bpp);
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(DibRowBytes(bitmap->width, bpp) * bitmap->height);
        return bitmap->height;
    }
    if (h.biBitCount <= 8) {
        // Our colour table: black and white for mono, a grey ramp otherwise.
        int count = 1 << h.biBitCount;
        h.biClrUsed = 0;
        for (int i = 0; i < count; ++i) {
            // With 4 bits, entry 5 becomes 5 * 255 / 15 = 85, and the last entry comes out as 255.
            BYTE v = static_cast<BYTE>(count == 2 ? i * 255 : i * 255 / (count - 1));
            info->bmiColors[i] = RGBQUAD{v, v, v, 0};
        }
    }
    h.biWidth = bitmap->width;
    // A height given by the caller is kept with its sign, which chooses the row order. It may
    // exceed the bitmap's, and the extra rows then stay zero.
    if (h.biHeight == 0) h.biHeight = bitmap->height;
    int height = std::abs(h.biHeight);
    h.biSizeImage = static_cast<DWORD>(DibRowBytes(h.biWidth, h.biBitCount) * height);
    if (!bits) return bitmap->height;
    std::vector<uint32_t> pixels(static_cast<size_t>(bitmap->width) * height, 0);
    for (int y = 0; y < std::min(height, bitmap->height); ++y)
        std::memcpy(pixels.data() + static_cast<size_t>(y) * bitmap->width, bitmap->Pixels() + y * bitmap->Stride(),
                    bitmap->width * 4u);
    // The whole DIB is packed before the wanted part is cut out, because start counts rows as they
    // are stored, the bottom one first when the height is positive.
    std::vector<uint8_t> all(static_cast<size_t>(h.biSizeImage));
    PixelsToDib(pixels, bitmap->width, height, h, info->bmiColors, all.data());
    int rowBytes = DibRowBytes(h.biWidth, h.biBitCount);
    // start is limited before the subtraction, which is unsigned and would wrap round. Height 100,
    // start 95 and 10 lines give 5.
    UINT count = std::min<UINT>(lines, static_cast<UINT>(height) - std::min<UINT>(start, height));
    std::memcpy(bits, all.data() + static_cast<size_t>(start) * rowBytes, static_cast<size_t>(count) * rowBytes);
    return static_cast<int>(count);
}

PLATFORM_API int StretchDIBits(HDC dc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                               int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    Dc* d = NeedDc(dc);
    if (!d) return 0;
    if (d->recorder) {
        RecordStretchDib(*d->recorder, x, y, width, height, srcX, srcY, srcWidth, srcHeight, bits, info, usage, rop);
        return srcHeight;
    }
    std::vector<uint32_t> pixels;
    int w, h;
    if (!DibToPixels(info, bits, usage, pixels, w, h)) return 0;
    // The pixels go through a temporary bitmap in a memory DC, so that StretchBlt does the
    // scaling, clipping and raster operation.
    auto bitmap = MakeBitmap(w, h, 32);
    for (int row = 0; row < h; ++row)
        std::memcpy(bitmap->Pixels() + row * bitmap->Stride(), pixels.data() + static_cast<size_t>(row) * w, w * 4u);
    HBITMAP handle = reinterpret_cast<HBITMAP>(AddObject(bitmap));
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, handle);
    // Source y counts from the bottom of a bottom-up DIB.
    int top = info->bmiHeader.biHeight > 0 ? h - srcY - srcHeight : srcY;
    // For a bottom-up DIB 100 high, srcY 10 and srcHeight 20 give top = 70, rows 70 to 89 from the
    // top.
    BOOL ok = StretchBlt(dc, x, y, width, height, mem, srcX, top, srcWidth, srcHeight, rop);
    // The bitmap is taken out of the DC before either is deleted.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(handle);
    return ok ? srcHeight : 0;
}

PLATFORM_API int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int srcX, int srcY, UINT,
                                   UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
    int w = static_cast<int>(width), h = static_cast<int>(height);
    return StretchDIBits(dc, x, y, w, h, srcX, srcY, w, h, bits, info, usage, SRCCOPY) ? static_cast<int>(lines) : 0;
}

}  // extern "C"
