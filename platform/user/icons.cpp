// The icon and cursor table, their creation from bitmaps and their drawing.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "icon_objects.h"
#include "platform/display.h"

namespace platform::user {
namespace {

// Handles keep the arrow's id in their low word (older code reads a cursor
// shape from it); they stay below 2^31 so that they fit the 32-bit class
// words.
constexpr uintptr_t kFirstSerial = 0x4000, kLastSerial = 0x7FFF, kShapeWord = 32512;

// A picture cursor made by a display backend, valid while that backend is
// the current one.
struct DisplayCursor {
    // Null until the cursor is first asked for, so the comparison in DisplayCursorOf fails and a
    // cursor gets made.
    const display::Backend* backend = nullptr;
    int id = 0;
};

// The picture is const and held by shared_ptr: a caller of FindIcon can go on drawing it after the
// entry has been erased, without holding the table lock.
struct IconEntry {
    std::shared_ptr<const IconImage> image;
    // DestroyIconObject reports success for a shared entry but leaves it in place, so other
    // holders of the handle keep a working icon.
    bool shared = false;
    DisplayCursor cursor;
};

// One lock guards both maps and the serial counter. It is not recursive, so code that runs under
// it must not call FindIcon, AddIcon or DisplayCursorOf.
struct IconTable {
    std::mutex lock;
    std::map<uintptr_t, IconEntry> icons;
    std::map<uintptr_t, std::shared_ptr<const IconImage>> system;
    // The next serial to try. It wraps from kLastSerial to kFirstSerial, so a freed handle value
    // comes back only after the counter has gone round.
    uintptr_t next = kFirstSerial;
};

// A function-local static is built on first use, also when that use comes from another file's
// static initialiser, and C++ makes the construction thread-safe.
IconTable& Icons() {
    static IconTable table;
    return table;
}

// System cursors are their ids (what the display backends take); system
// icons, whose ids overlap them (IDI_APPLICATION is IDC_ARROW's number),
// carry kSystemIconBit.
bool IsSystemId(uintptr_t value) {
    // With the icon bit taken off, the rest must be a bare number from 32512 to 32767. A table
    // handle such as 0x40007F00 also has 32512 in its low word, which is why the bits above that
    // word are tested too.
    const uintptr_t id = value & ~kSystemIconBit;
    return (value & ~(kSystemIconBit | 0xFFFF)) == 0 && id >= 32512 && id <= 32767;
}

// Opaque where the mask keeps the colour, clear where black lets the screen
// through; pixels that would invert the screen show black, as they do over
// the usual light window colour.
std::vector<uint32_t> CursorPixels(const IconImage& image) {
    // Starts out fully transparent, so a masked black pixel needs no work. A masked white pixel
    // (mask 1, 0xFFFFFF) becomes 0xFF000000, and an unmasked 0x102030 becomes 0xFF102030.
    std::vector<uint32_t> argb(image.color.size(), 0);
    for (size_t i = 0; i < argb.size(); ++i) {
        const uint32_t colour = image.color[i] & 0xFFFFFF;
        if (!image.mask[i]) argb[i] = 0xFF000000 | colour;
        else if (colour) argb[i] = 0xFF000000;
    }
    return argb;
}

// Falls back to the arrow when the picture is empty, when its mask and colour sizes differ
// (CursorPixels indexes both with one counter) or when the backend returns 0. The result is
// therefore an id that can be stored as it is.
int MakeDisplayCursor(const IconImage& image) {
    if (image.color.empty() || image.mask.size() != image.color.size()) return display::kArrowCursor;
    std::vector<uint32_t> argb = CursorPixels(image);
    int id = display::CurrentBackend().CreateCursor(argb.data(), image.width, image.height, image.hotspot.x,
                                                    image.hotspot.y);
    return id ? id : display::kArrowCursor;
}

// Ids below kFirstPictureCursor are left alone. An id from a backend that is no longer current is
// simply dropped, because the same number could mean another cursor in the current one.
void FreeDisplayCursor(const DisplayCursor& cursor) {
    if (cursor.id >= display::kFirstPictureCursor && cursor.backend == &display::CurrentBackend())
        display::CurrentBackend().DestroyCursor(cursor.id);
}

}  // namespace

// Gives the id that the current display backend knows the cursor by. System cursors need no
// lookup; a picture cursor is made on first use and then kept in its table entry. An unknown
// handle shows the arrow.
int DisplayCursorOf(HCURSOR cursor) {
    const auto value = reinterpret_cast<uintptr_t>(cursor);
    if (IsSystemId(value)) return static_cast<int>(value & 0xFFFF);
    IconTable& t = Icons();
    std::lock_guard guard(t.lock);
    auto it = t.icons.find(value);
    if (it == t.icons.end()) return display::kArrowCursor;
    DisplayCursor& made = it->second.cursor;
    const display::Backend* backend = &display::CurrentBackend();
    // Made once per backend, and made again after a switch, since the old id means nothing to the
    // new backend. A fallback to the arrow is kept in the same way, so a failed creation is not
    // repeated on every call.
    if (made.backend != backend) made = DisplayCursor{backend, MakeDisplayCursor(*it->second.image)};
    return made.id;
}

// Stores the picture under a fresh handle: serial 0x4000 gives 0x40007F00, and the last one,
// 0x7FFF, gives 0x7FFF7F00, still below 2^31. With all 16384 serials in use it fails with
// ERROR_NOT_ENOUGH_MEMORY.
HICON AddIcon(IconImage image, bool shared) {
    IconTable& t = Icons();
    std::lock_guard guard(t.lock);
    for (uintptr_t tries = 0; tries <= kLastSerial - kFirstSerial; ++tries) {
        uintptr_t handle = (t.next << 16) | kShapeWord;
        // Advanced before the check for a used handle, so that a taken serial is passed over by
        // the next try.
        t.next = t.next == kLastSerial ? kFirstSerial : t.next + 1;
        if (t.icons.count(handle)) continue;
        // The picture is moved from just once, because the function returns right after this step.
        t.icons[handle] = IconEntry{std::make_shared<const IconImage>(std::move(image)), shared, DisplayCursor{}};
        return reinterpret_cast<HICON>(handle);
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

// Looks up a table handle or a system id and returns null for anything else. It sets no last
// error; callers choose the code that suits them.
std::shared_ptr<const IconImage> FindIcon(HICON icon) {
    const auto value = reinterpret_cast<uintptr_t>(icon);
    IconTable& t = Icons();
    std::lock_guard guard(t.lock);
    if (IsSystemId(value)) {
        // System pictures are built on first request and then kept. The key is the whole value,
        // icon bit included, so icon 32512 and cursor 32512 get separate slots.
        auto& slot = t.system[value];
        if (!slot) slot = std::make_shared<const IconImage>(SystemIconImage(static_cast<int>(value & 0xFFFF), value & kSystemIconBit));
        return slot;
    }
    auto it = t.icons.find(value);
    return it == t.icons.end() ? nullptr : it->second.image;
}

// Resizes by picking the nearest source pixel, with no blending, so the mask stays strictly 0 or 1
// and matches the colours. The hot spot moves in proportion.
IconImage ScaledIcon(const IconImage& image, int width, int height) {
    if (width == image.width && height == image.height) return image;
    IconImage out = image;
    out.width = width;
    out.height = height;
    out.hotspot = POINT{image.hotspot.x * width / std::max(1, image.width), image.hotspot.y * height / std::max(1, image.height)};
    out.color.assign(static_cast<size_t>(width) * height, 0);
    out.mask.assign(out.color.size(), 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Going from 32 to 16 pixels, target column 5 reads source column 5 * 32 / 16 = 10.
            // The division rounds down, so the index stays inside the source.
            size_t from = static_cast<size_t>(y * image.height / height) * image.width + x * image.width / width;
            size_t to = static_cast<size_t>(y) * width + x;
            out.color[to] = image.color[from];
            out.mask[to] = image.mask[from];
        }
    return out;
}

// Makes a bitmap from top-down 0x00RRGGBB pixels; the caller owns it. Too few pixels for the given
// size are refused, as SetDIBits would read past the vector.
HBITMAP BitmapFromPixels(int width, int height, const std::vector<uint32_t>& pixels, bool monochrome) {
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * height) return nullptr;
    HBITMAP bitmap = CreateBitmap(width, height, 1, monochrome ? 1 : 32, nullptr);
    if (!bitmap) return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height marks the rows as top-down, the order in which IconImage keeps them. With
    // a positive one the picture would come out upside down.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBits(nullptr, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    return bitmap;
}

// The reverse of BitmapFromPixels: whatever the bitmap's depth, GDI converts it to 32-bit top-down
// rows. The outputs may already be changed when it returns false.
bool PixelsFromBitmap(HBITMAP bitmap, int& width, int& height, std::vector<uint32_t>& pixels) {
    BITMAP bm{};
    if (!bitmap || GetObjectA(bitmap, sizeof bm, &bm) != sizeof bm || bm.bmWidth <= 0 || bm.bmHeight <= 0) return false;
    width = bm.bmWidth;
    height = bm.bmHeight;
    pixels.assign(static_cast<size_t>(width) * height, 0);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    if (GetDIBits(nullptr, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS) != height)
        return false;
    // The fourth byte of a 32-bit BI_RGB pixel carries no colour. It is cleared so that pixels are
    // plain 0x00RRGGBB and can be blitted with XOR or compared with 0.
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    return true;
}

}  // namespace platform::user

using namespace platform::user;

namespace {

// A mask bitmap's pixel is "set" (transparent) where it is not black.
bool MaskBit(const std::vector<uint32_t>& pixels, size_t at) { return (pixels[at] & 0xFFFFFF) != 0; }

// Builds the picture from the caller's two bitmaps, which are read but not kept. The mask bitmap
// is required; the colour bitmap may be null.
bool IconFromBitmaps(const ICONINFO& info, IconImage& out) {
    int mw = 0, mh = 0;
    std::vector<uint32_t> mask;
    if (!PixelsFromBitmap(info.hbmMask, mw, mh, mask)) return false;
    out.isIcon = info.fIcon != FALSE;
    out.hotspot = out.isIcon ? POINT{0, 0} : POINT{static_cast<LONG>(info.xHotspot), static_cast<LONG>(info.yHotspot)};
    if (!info.hbmColor) {
        // Monochrome: the mask bitmap holds the AND mask over the XOR image.
        if (mh < 2) return false;
        out.width = mw;
        out.height = mh / 2;
        // A 32 x 64 mask gives a 32 x 32 picture with half = 1024: pixel i has its mask at i and
        // its colour at 1024 + i. The last row of an odd height is ignored.
        size_t half = static_cast<size_t>(mw) * out.height;
        out.mask.resize(half);
        out.color.resize(half);
        for (size_t i = 0; i < half; ++i) {
            out.mask[i] = MaskBit(mask, i);
            out.color[i] = MaskBit(mask, half + i) ? 0xFFFFFF : 0;
        }
    } else {
        int cw = 0, ch = 0;
        if (!PixelsFromBitmap(info.hbmColor, cw, ch, out.color)) return false;
        out.width = cw;
        out.height = ch;
        // Starts out opaque, so where the mask bitmap is smaller than the colour bitmap the
        // uncovered part is drawn solid. The rows are stepped with two widths, cw and mw, as the
        // bitmaps may differ in size.
        out.mask.assign(out.color.size(), 0);
        for (int y = 0; y < std::min(ch, mh); ++y)
            for (int x = 0; x < std::min(cw, mw); ++x)
                out.mask[static_cast<size_t>(y) * cw + x] = MaskBit(mask, static_cast<size_t>(y) * mw + x);
    }
    // Done last because the size is known only now. An icon's hot spot is its centre, whatever the
    // caller passed.
    if (out.isIcon) out.hotspot = POINT{out.width / 2, out.height / 2};
    return true;
}

// White where the screen shows through and black where the picture covers it, which is what SRCAND
// needs.
std::vector<uint32_t> MaskPixels(const IconImage& image) {
    std::vector<uint32_t> pixels(image.mask.size());
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = image.mask[i] ? 0xFFFFFF : 0;
    return pixels;
}

// Stretches one of the icon's two pictures onto the DC with `rop`.
void BlitPicture(HDC dc, int x, int y, int cx, int cy, int width, int height, const std::vector<uint32_t>& pixels,
                 DWORD rop) {
    HBITMAP bitmap = BitmapFromPixels(width, height, pixels);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bitmap);
    StretchBlt(dc, x, y, cx, cy, mem, 0, 0, width, height, rop);
    // A bitmap cannot be deleted while it is selected into a DC, so the old object goes back
    // before the two deletions.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bitmap);
}

// Both kinds live in one table, so DestroyIcon and DestroyCursor differ only in the error they
// report for an unknown handle. The cursor made by the backend is freed before the entry that
// holds its id is erased.
BOOL DestroyIconObject(HICON icon, DWORD badHandleError) {
    const auto value = reinterpret_cast<uintptr_t>(icon);
    if (IsSystemId(value)) return TRUE;  // system pictures are shared
    IconTable& t = Icons();
    std::lock_guard guard(t.lock);
    auto it = t.icons.find(value);
    if (it == t.icons.end()) {
        SetLastError(badHandleError);
        return FALSE;
    }
    if (!it->second.shared) {
        FreeDisplayCursor(it->second.cursor);
        t.icons.erase(it);
    }
    return TRUE;
}

}  // namespace

extern "C" {

PLATFORM_API HICON CreateIconIndirect(PICONINFO info) {
    IconImage image;
    if (!info || !IconFromBitmaps(*info, image)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return AddIcon(std::move(image));
}

// The caller owns the two new bitmaps and has to delete them. A picture made from a double-height
// monochrome mask comes back as a colour bitmap and a mask of single height.
PLATFORM_API BOOL GetIconInfo(HICON icon, PICONINFO info) {
    auto image = FindIcon(icon);
    if (!image || !info) {
        SetLastError(image ? ERROR_INVALID_PARAMETER : ERROR_INVALID_CURSOR_HANDLE);
        return FALSE;
    }
    info->fIcon = image->isIcon;
    info->xHotspot = static_cast<DWORD>(image->hotspot.x);
    info->yHotspot = static_cast<DWORD>(image->hotspot.y);
    info->hbmColor = BitmapFromPixels(image->width, image->height, image->color);
    info->hbmMask = BitmapFromPixels(image->width, image->height, MaskPixels(*image), true);
    return TRUE;
}

PLATFORM_API HICON CopyIcon(HICON icon) {
    auto image = FindIcon(icon);
    if (!image) {
        SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        return nullptr;
    }
    // The pixels are copied into a new entry, so the copy stays usable after the original is
    // destroyed. Copying a system icon gives an ordinary table handle.
    return AddIcon(*image);
}

PLATFORM_API BOOL DestroyIcon(HICON icon) { return DestroyIconObject(icon, ERROR_INVALID_ICON_HANDLE); }

PLATFORM_API BOOL DestroyCursor(HCURSOR cursor) { return DestroyIconObject(cursor, ERROR_INVALID_CURSOR_HANDLE); }

PLATFORM_API BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flickerFree,
                             UINT flags) {
    (void)step;  // animated cursors have one frame here
    auto image = FindIcon(icon);
    if (!image) {
        SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        return FALSE;
    }
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A zero size means the system size with DI_DEFAULTSIZE and the picture's own size without it.
    // This is settled before the background rectangle below is worked out from cx and cy.
    if (cx == 0) cx = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(image->isIcon ? SM_CXICON : SM_CXCURSOR) : image->width;
    if (cy == 0) cy = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(image->isIcon ? SM_CYICON : SM_CYCURSOR) : image->height;
    if (flickerFree) {
        RECT r{x, y, x + cx, y + cy};
        FillRect(dc, &r, flickerFree);
    }
    const bool mask = flags & DI_MASK, colour = flags & DI_IMAGE;
    // The mask goes first: AND with black clears the covered pixels and AND with white keeps the
    // screen. XOR then puts the colour into the cleared pixels, while under a white mask black
    // changes nothing and white inverts the screen. In the opposite order the AND would wipe the
    // colour out. A picture drawn alone is plainly copied.
    if (mask) BlitPicture(dc, x, y, cx, cy, image->width, image->height, MaskPixels(*image), colour ? SRCAND : SRCCOPY);
    if (colour) BlitPicture(dc, x, y, cx, cy, image->width, image->height, image->color, mask ? SRCINVERT : SRCCOPY);
    return TRUE;
}

PLATFORM_API BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
    // The zero sizes together with DI_DEFAULTSIZE stretch the icon to the system size, whatever
    // size the picture has.
    return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}

}  // extern "C"
