// GDI objects behind the handles, and the process-wide handle table.
#pragma once

#include <cairo.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win_gdi.h"
#include "region.h"

namespace platform::gdi {

struct Object {
    explicit Object(DWORD t) : type(t) {}
    virtual ~Object() = default;
    DWORD type;
    bool stock = false;
    int selections = 0;  // DCs this object is selected into
};

struct Pen : Object {
    Pen() : Object(OBJ_PEN) {}
    int style = PS_SOLID;
    int width = 0;
    COLORREF color = 0;
};

// A bitmap keeps its pixels in a cairo RGB24 surface. Monochrome bitmaps hold
// only black and white pixels. A DIB section also owns the caller-visible
// bits, copied to and from the surface around each drawing operation.
struct Bitmap : Object {
    Bitmap() : Object(OBJ_BITMAP) {}
    ~Bitmap() override;
    cairo_surface_t* surface = nullptr;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;
    bool dibSection = false;
    std::vector<uint8_t> dibBits;            // the section's bits (DIB layout)
    std::vector<uint8_t> dibHeader;          // BITMAPINFOHEADER + colour table
    uint32_t* Pixels() const { return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface)); }
    int Stride() const { return cairo_image_surface_get_stride(surface) / 4; }
    bool Mono() const { return bitsPerPixel == 1; }
};

struct Brush : Object {
    Brush() : Object(OBJ_BRUSH) {}
    int style = BS_SOLID;
    COLORREF color = 0;
    int hatch = 0;
    bool monoPattern = false;       // pattern from a mono bitmap: text/bk colours
    std::vector<uint32_t> pattern;  // 8x8 pixels (0x00RRGGBB) for BS_PATTERN
};

struct Font : Object {
    Font() : Object(OBJ_FONT) {}
    LOGFONTA logfont{};
};

struct Palette : Object {
    Palette() : Object(OBJ_PAL) {}
    std::vector<PALETTEENTRY> entries;
};

struct RegionObject : Object {
    RegionObject() : Object(OBJ_REGION) {}
    Region region;
};

// Handle table: handles are small numbers well above the resource-id range.
HGDIOBJ AddObject(std::shared_ptr<Object> object);
std::shared_ptr<Object> FindObject(HGDIOBJ handle);
bool RemoveObject(HGDIOBJ handle);
std::recursive_mutex& GdiLock();

template <class T, class H>
std::shared_ptr<T> Find(H handle, DWORD type) {
    auto object = FindObject(reinterpret_cast<HGDIOBJ>(handle));
    if (!object || object->type != type) return nullptr;
    return std::static_pointer_cast<T>(object);
}

template <class H> std::shared_ptr<Pen> FindPen(H h) { return Find<Pen>(h, OBJ_PEN); }
template <class H> std::shared_ptr<Brush> FindBrush(H h) { return Find<Brush>(h, OBJ_BRUSH); }
template <class H> std::shared_ptr<Font> FindFont(H h) { return Find<Font>(h, OBJ_FONT); }
template <class H> std::shared_ptr<Bitmap> FindBitmap(H h) { return Find<Bitmap>(h, OBJ_BITMAP); }
template <class H> std::shared_ptr<RegionObject> FindRegion(H h) { return Find<RegionObject>(h, OBJ_REGION); }

std::shared_ptr<Bitmap> MakeBitmap(int width, int height, int bitsPerPixel);
// Stock bitmap every memory DC starts with: 1x1 monochrome.
HBITMAP StockBitmap();

// Colour conversions between COLORREF (0x00BBGGRR) and pixels (0x00RRGGBB).
inline uint32_t ToPixel(COLORREF c) { return ((c & 0xff) << 16) | (c & 0xff00) | ((c >> 16) & 0xff); }
inline COLORREF ToColorRef(uint32_t p) { return ((p >> 16) & 0xff) | (p & 0xff00) | ((p & 0xff) << 16); }
inline uint32_t MonoPixel(uint32_t p) {
    int sum = ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff);
    return sum >= 384 ? 0xffffff : 0;
}
COLORREF ResolveColor(COLORREF c);
// A DIB section's bits and its drawing surface kept in step.
void SyncFromDib(Bitmap& bitmap);
void SyncToDib(Bitmap& bitmap);  // palette-relative forms to plain RGB

}  // namespace platform::gdi
