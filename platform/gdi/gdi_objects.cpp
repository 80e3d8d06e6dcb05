// Handle table, stock objects, object creation, selection and deletion.
#include "gdi_objects.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "gdi_dc.h"
#include "metafile_record.h"
#include "platform/win_error.h"

namespace platform::gdi {

namespace {
// Maps handle values to shared ownership of their objects. Erasing an entry drops just the table's
// reference, so code that already holds the shared_ptr can keep using the object after its handle
// has gone.
struct Table {
    std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
    // Handles come out as 0x10000, 0x10004, 0x10008 and so on. The counter is not wound back on
    // removal, so a stale handle does not start to name a newer object, and a null handle matches
    // no entry.
    uintptr_t next = 0x10000;
};

// Built on first use, so objects can be added during static initialisation of other code. Callers
// hold GdiLock while they touch the result.
Table& Objects() {
    static Table table;
    return table;
}
}  // namespace

// Must be recursive: SelectObject and DeleteObject hold it while calling FindObject or
// RemoveObject, which take it again on the same thread.
std::recursive_mutex& GdiLock() {
    static std::recursive_mutex lock;
    return lock;
}

HGDIOBJ AddObject(std::shared_ptr<Object> object) {
    std::lock_guard guard(GdiLock());
    Table& t = Objects();
    uintptr_t id = t.next;
    t.next += 4;
    t.objects.emplace(id, std::move(object));
    return reinterpret_cast<HGDIOBJ>(id);
}

// The lock covers the lookup alone. The returned shared_ptr keeps the object alive afterwards, but
// a caller that changes shared fields such as the selection count needs its own guard around the
// whole sequence.
std::shared_ptr<Object> FindObject(HGDIOBJ handle) {
    std::lock_guard guard(GdiLock());
    auto& objects = Objects().objects;
    auto it = objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == objects.end() ? nullptr : it->second;
}

bool RemoveObject(HGDIOBJ handle) {
    std::lock_guard guard(GdiLock());
    return Objects().objects.erase(reinterpret_cast<uintptr_t>(handle)) > 0;
}

Bitmap::~Bitmap() {
    if (surface) cairo_surface_destroy(surface);
}

// Pixels are stored as 32-bit RGB24 whatever bitsPerPixel says; that value just records the format
// the bitmap reports and is treated as. Returns null for a side outside 1 to 32767 or when cairo
// fails, and leaves setting the last error to the caller.
std::shared_ptr<Bitmap> MakeBitmap(int width, int height, int bitsPerPixel) {
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // Cairo reports failure through a surface in an error state, not a null pointer. The early
    // return is enough to clean up, since the Bitmap destructor destroys that surface.
    if (cairo_surface_status(bitmap->surface) != CAIRO_STATUS_SUCCESS) return nullptr;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitsPerPixel = bitsPerPixel;
    // A new image surface is black already: its pixels come zeroed (a large
    // one straight from the system, untouched until drawn on).
    return bitmap;
}

// Reduces a COLORREF to its plain 24-bit colour. A high byte of 1 gives black, so 0x01000005
// becomes 0, while other high bytes are masked off, so 0x02123456 becomes 0x123456.
COLORREF ResolveColor(COLORREF c) {
    if ((c >> 24) == 1) return 0;  // palette index: we draw in true colour
    return c & 0xffffff;
}

namespace {
// The stock flag must be set for shared objects: it makes DeleteObject report success without
// removing them, and lets SelectObject put the same bitmap into several DCs.
HGDIOBJ AddStock(std::shared_ptr<Object> object) {
    object->stock = true;
    return AddObject(std::move(object));
}

HGDIOBJ StockBrush(int style, COLORREF color) {
    auto b = std::make_shared<Brush>();
    b->style = style;
    b->color = color;
    return AddStock(b);
}

HGDIOBJ StockPen(int style, COLORREF color) {
    auto p = std::make_shared<Pen>();
    p->style = style;
    p->color = color;
    return AddStock(p);
}

// The sign of height matters: GDI reads a positive lfHeight as the cell height and a negative one
// as the character height.
HGDIOBJ StockFont(int height, int weight, int pitch, const char* face) {
    auto f = std::make_shared<Font>();
    f->logfont.lfHeight = height;
    f->logfont.lfWeight = weight;
    f->logfont.lfPitchAndFamily = static_cast<BYTE>(pitch);
    std::strncpy(f->logfont.lfFaceName, face, LF_FACESIZE - 1);
    return AddStock(f);
}

// The array is indexed directly by the GDI stock constants, and slots that are not filled stay
// null. The bitmap sits apart because it has no such index and is reached through StockBitmap.
struct Stock {
    HGDIOBJ objects[DEFAULT_GUI_FONT + 1]{};
    HBITMAP bitmap = nullptr;
};

// The lambda runs once, on the first call, so stock handles stay the same for the life of the
// process.
Stock& Stocks() {
    static Stock stock = [] {
        Stock s;
        s.objects[WHITE_BRUSH] = StockBrush(BS_SOLID, RGB(255, 255, 255));
        s.objects[LTGRAY_BRUSH] = StockBrush(BS_SOLID, RGB(192, 192, 192));
        s.objects[GRAY_BRUSH] = StockBrush(BS_SOLID, RGB(128, 128, 128));
        s.objects[DKGRAY_BRUSH] = StockBrush(BS_SOLID, RGB(64, 64, 64));
        s.objects[BLACK_BRUSH] = StockBrush(BS_SOLID, RGB(0, 0, 0));
        s.objects[NULL_BRUSH] = StockBrush(BS_NULL, 0);
        s.objects[WHITE_PEN] = StockPen(PS_SOLID, RGB(255, 255, 255));
        s.objects[BLACK_PEN] = StockPen(PS_SOLID, 0);
        s.objects[NULL_PEN] = StockPen(PS_NULL, 0);
        s.objects[OEM_FIXED_FONT] = StockFont(platform::ScaleToScreen(12), FW_NORMAL, FIXED_PITCH | FF_MODERN, "Courier New");
        s.objects[ANSI_FIXED_FONT] = StockFont(platform::ScaleToScreen(12), FW_NORMAL, FIXED_PITCH | FF_MODERN, "Courier New");
        s.objects[ANSI_VAR_FONT] = StockFont(platform::ScaleToScreen(-11), FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
        s.objects[SYSTEM_FONT] = StockFont(platform::ScaleToScreen(16), FW_BOLD, VARIABLE_PITCH | FF_SWISS, "System");
        // Shares one handle with the system font, so SYSTEM_FONT has to be filled in first.
        s.objects[DEVICE_DEFAULT_FONT] = s.objects[SYSTEM_FONT];
        s.objects[DEFAULT_PALETTE] = AddStock(std::make_shared<Palette>());
        s.objects[SYSTEM_FIXED_FONT] = StockFont(platform::ScaleToScreen(16), FW_NORMAL, FIXED_PITCH | FF_MODERN, "Courier New");
        s.objects[DEFAULT_GUI_FONT] = StockFont(platform::ScaleToScreen(-11), FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
        auto bitmap = MakeBitmap(1, 1, 1);
        // A new surface is black, so the single pixel of this 1x1 monochrome bitmap is set to
        // white by hand.
        bitmap->Pixels()[0] = 0xffffff;
        s.bitmap = reinterpret_cast<HBITMAP>(AddStock(bitmap));
        return s;
    }();
    return stock;
}
}  // namespace

HBITMAP StockBitmap() { return Stocks().bitmap; }

}  // namespace platform::gdi

using namespace platform::gdi;

namespace {
template <class H>
H Handle(std::shared_ptr<Object> object) {
    return reinterpret_cast<H>(AddObject(std::move(object)));
}

// The 8x8 pattern of a bitmap's top-left corner, tiled when smaller.
std::vector<uint32_t> PatternOf(const Bitmap& bitmap) {
    // The remainders do the tiling: for a 3x2 bitmap, pattern cell x=7, y=5 reads column 7 % 3 = 1
    // of row 5 % 2 = 1. Stride() counts pixels, not bytes, and the mask drops the top byte, which
    // RGB24 leaves unused.
    std::vector<uint32_t> pattern(64);
    cairo_surface_flush(bitmap.surface);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            pattern[y * 8 + x] = bitmap.Pixels()[(y % bitmap.height) * bitmap.Stride() + x % bitmap.width] & 0xffffff;
    return pattern;
}
}  // namespace

extern "C" {

PLATFORM_API HGDIOBJ GetStockObject(int index) {
    if (index < 0 || index > DEFAULT_GUI_FONT) return nullptr;
    return Stocks().objects[index];
}

PLATFORM_API DWORD GetObjectType(HGDIOBJ object) {
    auto o = FindObject(object);
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return o->type;
}

// Line style bits outside PS_STYLE_MASK are dropped, and a style above PS_INSIDEFRAME is refused.
// A negative width is stored as 0, so -3 becomes 0.
PLATFORM_API HPEN CreatePen(int style, int width, COLORREF color) {
    if ((style & PS_STYLE_MASK) > PS_INSIDEFRAME) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto pen = std::make_shared<Pen>();
    pen->style = style & PS_STYLE_MASK;
    pen->width = width < 0 ? 0 : width;
    pen->color = color;
    return Handle<HPEN>(pen);
}

// The pen width is taken from lopnWidth.x alone; the y member is ignored, as in GDI.
PLATFORM_API HPEN CreatePenIndirect(const LOGPEN* pen) {
    if (!pen) return nullptr;
    return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

PLATFORM_API HBRUSH CreateSolidBrush(COLORREF color) {
    auto brush = std::make_shared<Brush>();
    brush->color = color;
    return Handle<HBRUSH>(brush);
}

PLATFORM_API HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto brush = std::make_shared<Brush>();
    brush->style = BS_HATCHED;
    brush->hatch = hatch;
    brush->color = color;
    return Handle<HBRUSH>(brush);
}

// The brush takes its own copy of the pixels and remembers whether the source was monochrome, so
// changing or deleting the bitmap afterwards does not affect it.
PLATFORM_API HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    auto b = FindBitmap(bitmap);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto brush = std::make_shared<Brush>();
    brush->style = BS_PATTERN;
    brush->monoPattern = b->Mono();
    brush->pattern = PatternOf(*b);
    return Handle<HBRUSH>(brush);
}

// The meaning of lbHatch depends on the style: a hatch index for BS_HATCHED, a bitmap handle for
// BS_PATTERN. BS_NULL hands out the shared stock brush instead of a new object, which callers may
// still pass to DeleteObject.
PLATFORM_API HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
    if (!brush) return nullptr;
    switch (brush->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(brush->lbColor);
    case BS_NULL: return reinterpret_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(brush->lbHatch), brush->lbColor);
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
}

PLATFORM_API HFONT CreateFontIndirectA(const LOGFONTA* logfont) {
    if (!logfont) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto font = std::make_shared<Font>();
    font->logfont = *logfont;
    // The caller's face name may fill the whole array with no terminator, so the last byte is
    // forced to zero.
    font->logfont.lfFaceName[LF_FACESIZE - 1] = 0;
    return Handle<HFONT>(font);
}

PLATFORM_API HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                               DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                               DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face) {
    // Zero filling matters for the name: strncpy writes at most LF_FACESIZE - 1 characters, so the
    // final byte stays zero, and a null face leaves the name empty.
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

PLATFORM_API HPALETTE CreatePalette(const LOGPALETTE* palette) {
    if (!palette || palette->palVersion != 0x300) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto p = std::make_shared<Palette>();
    // LOGPALETTE ends in a variable-length array, so the caller's block must really contain
    // palNumEntries entries.
    p->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return Handle<HPALETTE>(p);
}

// Without an output buffer the result is the total number of entries, whatever start and count
// are. Otherwise it is the number copied.
PLATFORM_API UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
    auto p = Find<Palette>(reinterpret_cast<HGDIOBJ>(palette), OBJ_PAL);
    if (!p) return 0;
    const UINT size = static_cast<UINT>(p->entries.size());
    if (!entries) return size;
    if (start >= size) return 0;
    // The check above keeps size - start from wrapping round. With 16 entries, start 10 and count
    // 20, min(20, 6) copies 6.
    const UINT n = std::min(count, size - start);
    std::copy_n(p->entries.begin() + start, n, entries);
    return n;
}

// Picks the smallest squared RGB distance. For RGB(100, 0, 0) against black and RGB(128, 0, 0) the
// distances are 10000 and 784, so index 1 wins. A bestDistance of -1 means nothing has been
// compared yet, and the strict comparison keeps the lowest index on a tie.
PLATFORM_API UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color) {
    auto p = Find<Palette>(reinterpret_cast<HGDIOBJ>(palette), OBJ_PAL);
    if (!p || p->entries.empty()) return CLR_INVALID;
    UINT best = 0;
    long bestDistance = -1;
    for (UINT i = 0; i < p->entries.size(); ++i) {
        const PALETTEENTRY& e = p->entries[i];
        const long dr = long(e.peRed) - GetRValue(color), dg = long(e.peGreen) - GetGValue(color),
                   db = long(e.peBlue) - GetBValue(color);
        const long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) best = i, bestDistance = distance;
    }
    return best;
}

// Palettes are selected here and not through SelectObject, whose switch has no palette case and
// returns null for one. The BOOL argument has no effect.
PLATFORM_API HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL) {
    Dc* d = FindDc(dc);
    if (!d || !Find<Palette>(reinterpret_cast<HGDIOBJ>(palette), OBJ_PAL)) return nullptr;
    HPALETTE old = d->state.palette;
    d->state.palette = palette;
    return old;
}

PLATFORM_API UINT RealizePalette(HDC dc) {
    // True-colour surfaces need no palette mapping.
    return FindDc(dc) ? 0 : GDI_ERROR;
}

PLATFORM_API COLORREF GetNearestColor(HDC dc, COLORREF color) {
    Dc* d = FindDc(dc);
    if (!d) return CLR_INVALID;
    // Uses SurfaceToRead because asking for a colour must not mark a printer page as drawn on. A
    // DC without a bitmap gets the resolved colour back unchanged.
    auto bitmap = d->SurfaceToRead();
    COLORREF c = ResolveColor(color);
    if (bitmap && bitmap->Mono()) return ToColorRef(MonoPixel(ToPixel(c)));
    return c;
}

// Holds the lock throughout so that the DC's slots and the objects' selection counts change
// together. The result is the previous handle, which callers select back before deleting their own
// object.
PLATFORM_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    std::lock_guard guard(GdiLock());
    Dc* d = FindDc(dc);
    auto o = FindObject(object);
    if (!d || !o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (d->recorder) d->recorder->SelectObject(object, *o);
    // Moves one selection from the old object to the new one. The old count drops before the new
    // one rises, so reselecting the same pen leaves its count unchanged. An empty slot finds no
    // previous object and is simply filled.
    auto swap = [&](auto& slot) -> HGDIOBJ {
        HGDIOBJ old = reinterpret_cast<HGDIOBJ>(slot);
        if (auto prev = FindObject(old)) prev->selections--;
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(object);
        o->selections++;
        return old;
    };
    switch (o->type) {
    case OBJ_PEN: return swap(d->state.pen);
    case OBJ_BRUSH: return swap(d->state.brush);
    case OBJ_FONT: return swap(d->state.font);
    case OBJ_BITMAP: {
        if (d->type != OBJ_MEMDC) return nullptr;
        // The count also includes the current DC, so selecting a bitmap again where it is already
        // selected returns null too.
        if (o->selections > 0 && !o->stock) return nullptr;  // one DC at a time
        return swap(d->state.bitmap);
    }
    case OBJ_REGION: {
        // A region is applied as the clip and is not kept in a slot or counted as selected. The
        // returned value is the integer result of SelectClipRgn cast to a handle type, so it must
        // not be selected back or deleted.
        int result = SelectClipRgn(dc, reinterpret_cast<HRGN>(object));
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(result));
    }
    default: return nullptr;
    }
}

// The order of checks sets the result: DC handles fail with an error because they are not deleted
// this way, stock objects succeed but stay in the table, and an object still selected in a DC is
// refused without setting the last error.
PLATFORM_API BOOL DeleteObject(HGDIOBJ object) {
    std::lock_guard guard(GdiLock());
    auto o = FindObject(object);
    if (!o || o->type == OBJ_DC || o->type == OBJ_MEMDC || o->type == OBJ_METADC) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (o->stock) return TRUE;
    if (o->selections > 0) return FALSE;
    return RemoveObject(object) ? TRUE : FALSE;
}

PLATFORM_API int GetObjectA(HGDIOBJ object, int size, LPVOID out) {
    auto o = FindObject(object);
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // With no output buffer this returns the size needed; with a buffer shorter than the structure
    // it copies just the leading part and returns that length.
    auto copy = [&](const auto& value) {
        int n = static_cast<int>(sizeof(value));
        if (!out) return n;
        if (size < n) n = size;
        std::memcpy(out, &value, static_cast<size_t>(n));
        return n;
    };
    switch (o->type) {
    case OBJ_PEN: {
        auto& p = static_cast<Pen&>(*o);
        return copy(LOGPEN{static_cast<UINT>(p.style), POINT{p.width, 0}, p.color});
    }
    case OBJ_BRUSH: {
        auto& b = static_cast<Brush&>(*o);
        return copy(LOGBRUSH{static_cast<UINT>(b.style), b.color, static_cast<ULONG_PTR>(b.hatch)});
    }
    case OBJ_FONT: return copy(static_cast<Font&>(*o).logfont);
    case OBJ_BITMAP: {
        auto& b = static_cast<Bitmap&>(*o);
        BITMAP bm{};
        bm.bmWidth = b.width;
        bm.bmHeight = b.height;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = static_cast<WORD>(b.bitsPerPixel);
        // Row sizes describe the declared format, not the 32-bit storage. A width of 10 at 24 bits
        // is 240 bits: rounded up to 16-bit units that is 30 bytes, while the 32-bit units of a
        // DIB section below give 32.
        bm.bmWidthBytes = ((b.width * b.bitsPerPixel + 15) / 16) * 2;
        if (b.dibSection) {
            bm.bmWidthBytes = ((b.width * b.bitsPerPixel + 31) / 32) * 4;
            // Points into the bitmap's own buffer, so the caller must not free it or use it after
            // the bitmap is gone.
            bm.bmBits = b.dibBits.data();
            // The size argument alone picks the larger structure, even when the output pointer is
            // null. The header bytes must already hold a full BITMAPINFOHEADER.
            if (size >= static_cast<int>(sizeof(DIBSECTION))) {
                DIBSECTION ds{};
                ds.dsBm = bm;
                std::memcpy(&ds.dsBmih, b.dibHeader.data(), sizeof(BITMAPINFOHEADER));
                return copy(ds);
            }
        }
        return copy(bm);
    }
    case OBJ_PAL: {
        // For a palette the answer is just a 16-bit entry count; the colours themselves come from
        // GetPaletteEntries.
        WORD count = static_cast<WORD>(static_cast<Palette&>(*o).entries.size());
        return copy(count);
    }
    default: return 0;
    }
}

PLATFORM_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 24 && bitsPerPixel != 32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bitmap = MakeBitmap(width, height, static_cast<int>(bitsPerPixel));
    if (!bitmap) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Null bits leave the new bitmap black.
    if (bits) {
        // Device-dependent rows are padded to 16 bits, top row first.
        auto* src = static_cast<const uint8_t*>(bits);
        // A 24-bit row of width 3 has 9 bytes of pixels but takes ((72 + 15) / 16) * 2 = 10 in the
        // source.
        int rowBytes = ((width * static_cast<int>(bitsPerPixel) + 15) / 16) * 2;
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = src + static_cast<size_t>(y) * rowBytes;
            uint32_t* dst = bitmap->Pixels() + y * bitmap->Stride();
            for (int x = 0; x < width; ++x) {
                // The leftmost pixel is the highest bit: x=10 reads byte 1 and shifts right by 5.
                // A set bit becomes white.
                if (bitsPerPixel == 1)
                    dst[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0xffffff : 0;
                else {
                    const uint8_t* p = row + x * (bitsPerPixel / 8);
                    // Source bytes run blue, green, red, so 0x10, 0x20, 0x30 become 0x302010. The
                    // fourth byte of a 32-bit pixel is ignored.
                    dst[x] = (static_cast<uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
                }
            }
        }
        // Cairo has to be told about pixels written behind its back, or it may go on using cached
        // content.
        cairo_surface_mark_dirty(bitmap->surface);
    }
    return Handle<HBITMAP>(bitmap);
}

PLATFORM_API LONG GetBitmapBits(HBITMAP handle, LONG size, LPVOID bits) {
    auto bitmap = FindBitmap(handle);
    if (!bitmap || !bits) return 0;
    cairo_surface_flush(bitmap->surface);
    // Colour bitmaps are returned with 4 bytes per pixel, 24-bit ones included, so a buffer for
    // the full image must be sized for that.
    int bpp = bitmap->bitsPerPixel == 1 ? 1 : 32;
    int rowBytes = ((bitmap->width * bpp + 15) / 16) * 2;
    // Starts zeroed, because the monochrome branch only sets bits; a 10x2 monochrome image takes 2
    // bytes per row, 4 in all.
    std::vector<uint8_t> out(static_cast<size_t>(rowBytes) * bitmap->height);
    for (int y = 0; y < bitmap->height; ++y)
        for (int x = 0; x < bitmap->width; ++x) {
            uint32_t p = bitmap->Pixels()[y * bitmap->Stride() + x];
            uint8_t* row = out.data() + static_cast<size_t>(y) * rowBytes;
            if (bpp == 1) {
                if (p & 0xffffff) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            } else {
                std::memcpy(row + x * 4, &p, 4);
            }
        }
    LONG n = std::min<LONG>(size, static_cast<LONG>(out.size()));
    std::memcpy(bits, out.data(), static_cast<size_t>(n));
    return n;
}

PLATFORM_API BOOL GdiFlush(void) { return TRUE; }

}  // extern "C"

namespace platform {
// Returns null when MakeBitmap rejects the size, without setting the last error.
PLATFORM_API HBITMAP CreateSurfaceBitmap(int width, int height) {
    auto bitmap = gdi::MakeBitmap(width, height, 32);
    return bitmap ? Handle<HBITMAP>(bitmap) : nullptr;
}

// Gives direct access to pixels the bitmap still owns, so the pointer is good only while the
// bitmap exists. The size outputs are optional, and the stride is given in bytes, 4 per stored
// pixel.
PLATFORM_API uint32_t* BitmapPixels(HBITMAP handle, int* width, int* height, int* strideBytes) {
    auto bitmap = gdi::FindBitmap(handle);
    if (!bitmap) return nullptr;
    cairo_surface_flush(bitmap->surface);
    if (width) *width = bitmap->width;
    if (height) *height = bitmap->height;
    if (strideBytes) *strideBytes = bitmap->Stride() * 4;
    return bitmap->Pixels();
}

PLATFORM_API bool SaveBitmapPng(HBITMAP handle, const char* path) {
    auto bitmap = gdi::FindBitmap(handle);
    if (!bitmap || !path) return false;
    // Finishes pending cairo drawing before the pixels are written out.
    cairo_surface_flush(bitmap->surface);
    return cairo_surface_write_to_png(bitmap->surface, path) == CAIRO_STATUS_SUCCESS;
}
}  // namespace platform
