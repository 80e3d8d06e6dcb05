// LoadImage and its short forms: bitmaps, icons and cursors from resource
// bundles, from .bmp/.ico/.cur files, and the system's own pictures.
#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "image_formats.h"
#include "platform/win_files.h"
#include "platform/win_resources.h"
#include "window_internal.h"

using namespace platform::user;

namespace {

// Files larger than any picture worth loading are refused unread.
constexpr uint64_t kMaxImageFile = uint64_t{64} << 20;

// Gives a view into the module's own resource memory: nothing to free, but valid only while the
// module stays loaded. Both a missing resource and a failed lock come back as an empty span.
std::span<const uint8_t> ResourceBytes(HINSTANCE module, LPCSTR name, LPCSTR type) {
    HRSRC found = FindResourceA(module, name, type);
    if (!found) return {};
    const void* data = LockResource(LoadResource(module, found));
    if (!data) return {};
    return {static_cast<const uint8_t*>(data), SizeofResource(module, found)};
}

// Reads the file in one go. If it cannot be opened, the error from CreateFileA is left for the
// caller; an oversized file or a short read becomes ERROR_INVALID_DATA.
bool ReadWholeFile(LPCSTR path, std::vector<uint8_t>& out) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    const uint64_t size = GetFileSize(file, &high) | (uint64_t{high} << 32);
    // Tested before the buffer is sized. The limit also makes the cast to DWORD in the read
    // lossless.
    bool ok = size <= kMaxImageFile;
    if (ok) {
        out.resize(static_cast<size_t>(size));
        DWORD read = 0;
        // An empty file counts as read; the parsers then refuse it for its size.
        ok = size == 0 || (ReadFile(file, out.data(), static_cast<DWORD>(size), &read, nullptr) && read == size);
    }
    CloseHandle(file);
    // Set after CloseHandle, so that closing the file cannot replace it.
    if (!ok) SetLastError(ERROR_INVALID_DATA);
    return ok;
}

// ---- Bitmaps ----------------------------------------------------------------

// LR_LOADMAP3DCOLORS turns the greys of the classic palette into the user's
// 3-D colours; LR_LOADTRANSPARENT gives the first pixel's colour the window
// (or, with 3-D colours, the face) colour. Both work on the colour table.
void MapColours(PackedDib& dib, UINT flags) {
    const BITMAPINFOHEADER& h = dib.Header();
    // Deeper bitmaps have no colour table to change.
    if (h.biBitCount > 8) return;
    RGBQUAD* colours = dib.Colours();
    // COLORREF and RGBQUAD hold their bytes in opposite order, so the channels are picked out by
    // name.
    auto quad = [](COLORREF c) { return RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0}; };
    if (flags & LR_LOADMAP3DCOLORS) {
        const struct {
            BYTE grey;
            int sysColour;
        } kGreys[] = {{128, COLOR_3DSHADOW}, {192, COLOR_3DFACE}, {223, COLOR_3DLIGHT}};
        for (int i = 0; i < dib.ColourCount(); ++i)
            for (const auto& g : kGreys)
                if (colours[i].rgbRed == g.grey && colours[i].rgbGreen == g.grey && colours[i].rgbBlue == g.grey)
                    colours[i] = quad(GetSysColor(g.sysColour));
    }
    // Run-length data starts with a count and not with a pixel, so its first byte says nothing
    // about the first colour.
    const bool compressed = h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4;
    if ((flags & LR_LOADTRANSPARENT) && !compressed && !dib.bits.empty()) {
        const uint8_t first = dib.bits[0];
        // The first pixel sits in the high bits: a first byte of 0xA3 means index 163 at 8 bits,
        // 10 at 4 bits and 1 at 1 bit.
        const int index = h.biBitCount == 8 ? first : h.biBitCount == 4 ? first >> 4 : first >> 7;
        // The table may be shorter than the depth allows, hence the test. Since the table entry is
        // changed, every pixel with this index takes the new colour. Running after the grey
        // mapping lets this choice win.
        if (index < dib.ColourCount())
            colours[index] = quad(GetSysColor((flags & LR_LOADMAP3DCOLORS) ? COLOR_3DFACE : COLOR_WINDOW));
    }
}

// Takes over `source`: it is deleted here, and the caller owns the new 32-bit bitmap instead.
HBITMAP Stretched(HBITMAP source, int width, int height, int cx, int cy) {
    HBITMAP target = CreateBitmap(cx, cy, 1, 32, nullptr);
    HDC from = CreateCompatibleDC(nullptr), to = CreateCompatibleDC(nullptr);
    HGDIOBJ oldFrom = SelectObject(from, source), oldTo = SelectObject(to, target);
    // Drops surplus rows and columns when shrinking; the default mode would combine them with AND
    // and darken the picture.
    SetStretchBltMode(to, COLORONCOLOR);
    StretchBlt(to, 0, 0, cx, cy, from, 0, 0, width, height, SRCCOPY);
    // Both bitmaps have to leave their DCs first: `source` is about to be deleted, and `target` is
    // handed to the caller, who may select it elsewhere.
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
    DeleteDC(from);
    DeleteDC(to);
    DeleteObject(source);
    return target;
}

// Maps the colours first, as they are read from the table when the pixels are converted. It then
// makes an empty bitmap, lets SetDIBits decode into it and stretches the result if another size
// was asked for.
HBITMAP BitmapFromDib(PackedDib& dib, int cx, int cy, UINT flags) {
    MapColours(dib, flags);
    const BITMAPINFOHEADER& h = dib.Header();
    const int width = h.biWidth, height = std::abs(h.biHeight);
    HBITMAP bitmap = nullptr;
    if (flags & LR_CREATEDIBSECTION) {
        // Only this copy is changed, because a DIB section cannot be compressed. `dib` keeps its
        // compression, which SetDIBits needs in order to decode the bits.
        std::vector<uint8_t> sectionInfo = dib.info;
        auto* header = reinterpret_cast<BITMAPINFOHEADER*>(sectionInfo.data());
        if (header->biCompression == BI_RLE8 || header->biCompression == BI_RLE4) header->biCompression = BI_RGB;
        header->biSizeImage = 0;
        void* bits = nullptr;
        bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(sectionInfo.data()), DIB_RGB_COLORS, &bits,
                                  nullptr, 0);
    } else {
        const bool mono = (flags & LR_MONOCHROME) || h.biBitCount == 1;
        bitmap = CreateBitmap(width, height, 1, mono ? 1 : 32, nullptr);
    }
    if (!bitmap || !SetDIBits(nullptr, bitmap, 0, static_cast<UINT>(height), dib.bits.data(), dib.Info(), DIB_RGB_COLORS)) {
        if (bitmap) DeleteObject(bitmap);
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    // A zero side keeps the stored length: a 16 x 16 picture with cx = 32 and cy = 0 becomes 32 x
    // 16.
    if ((cx && cx != width) || (cy && cy != height)) bitmap = Stretched(bitmap, width, height, cx ? cx : width, cy ? cy : height);
    return bitmap;
}

HBITMAP LoadBitmapImage(HINSTANCE module, LPCSTR name, int cx, int cy, UINT flags) {
    PackedDib dib;
    // Declared out here because dib.bits points into it: the buffer must live until BitmapFromDib
    // is done.
    std::vector<uint8_t> file;
    if (flags & LR_LOADFROMFILE) {
        if (!ReadWholeFile(name, file)) return nullptr;
        if (!ReadBitmapFile(file, dib)) {
            SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
    } else {
        auto data = ResourceBytes(module, name, RT_BITMAP);
        // Leaves the last error as the resource lookup set it, so a missing name is not reported
        // as damaged data.
        if (data.empty()) return nullptr;
        if (!ReadPackedDib(data, dib)) {
            SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
    }
    return BitmapFromDib(dib, cx, cy, flags);
}

// ---- Icons and cursors ------------------------------------------------------

int DefaultSide(bool isIcon, bool vertical) {
    return GetSystemMetrics(isIcon ? (vertical ? SM_CYICON : SM_CXICON) : (vertical ? SM_CYCURSOR : SM_CXCURSOR));
}

// Tries the entries from the best fit down until one decodes.
template <class ImageOf>
bool DecodeBest(std::vector<DirectoryEntry> entries, int cx, int cy, bool mono, ImageOf imageOf, IconImage& out) {
    // Works on its own copy of the list, because entries that fail are removed. The list is not
    // empty here, so BestEntry cannot return -1, and every round either succeeds or shortens it.
    while (!entries.empty()) {
        const int best = BestEntry(entries, cx, cy, mono);
        if (imageOf(entries[static_cast<size_t>(best)], out)) return true;
        entries.erase(entries.begin() + best);
    }
    return false;
}

// The directory's type has to match what was asked for, so a .cur file is refused when loaded as
// an icon. ReadFileDirectory has already checked each entry's range, which keeps the subspan below
// inside the file.
bool IconFromFile(LPCSTR path, bool isIcon, int cx, int cy, bool mono, IconImage& out) {
    std::vector<uint8_t> file;
    if (!ReadWholeFile(path, file)) return false;
    std::vector<DirectoryEntry> entries;
    if (!ReadFileDirectory(file, isIcon, entries)) return false;
    return DecodeBest(entries, cx, cy, mono, [&](const DirectoryEntry& e, IconImage& image) {
        return ReadIconImage(std::span<const uint8_t>(file).subspan(e.offset, e.size), isIcon, e.hotspot, image);
    }, out);
}

// Takes two lookups: the group resource lists the sizes with an id for each, and the image itself
// is a separate resource found by that id. If one image is missing or damaged, DecodeBest goes on
// to the next best.
bool IconFromResource(HINSTANCE module, LPCSTR name, bool isIcon, int cx, int cy, bool mono, IconImage& out) {
    auto group = ResourceBytes(module, name, isIcon ? RT_GROUP_ICON : RT_GROUP_CURSOR);
    if (group.empty()) return false;
    std::vector<DirectoryEntry> entries;
    if (!ReadGroupDirectory(group, isIcon, entries)) return false;
    return DecodeBest(entries, cx, cy, mono, [&](const DirectoryEntry& e, IconImage& image) {
        auto data = ResourceBytes(module, MAKEINTRESOURCE(e.id), isIcon ? RT_ICON : RT_CURSOR);
        POINT hotspot{0, 0};
        if (!isIcon) {
            // A cursor image starts with its hot spot.
            if (data.size() < 4) return false;
            // Two little-endian 16-bit values: the bytes 5, 0, 3, 0 mean (5, 3). They are cut off
            // because ReadIconImage expects the header first.
            hotspot = POINT{data[0] | (data[1] << 8), data[2] | (data[3] << 8)};
            data = data.subspan(4);
        }
        return ReadIconImage(data, isIcon, hotspot, image);
    }, out);
}

using SharedKey = std::tuple<HINSTANCE, std::string, UINT, int, int>;

// Remembers which handle answered an LR_SHARED request, so that the same request gets the same
// handle again. The pictures themselves live in the icon table.
struct SharedIcons {
    std::mutex lock;
    std::map<SharedKey, HICON> handles;
};

SharedIcons& Shared() {
    static SharedIcons shared;
    return shared;
}

// Number names must be caught first, as they are not pointers to text. Resource names ignore case,
// so text is lowered: "MyIcon" and "MYICON" share one key, and number 101 becomes "#101".
std::string NameKey(LPCSTR name) {
    if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
    std::string key = name;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

HICON LoadIconImage(HINSTANCE module, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
    const bool isIcon = type == IMAGE_ICON;
    // Zero sizes are filled in before the key is built, so a default-size request and one that
    // spells out the same size find the same shared icon.
    if (flags & LR_DEFAULTSIZE) {
        if (!cx) cx = DefaultSide(isIcon, false);
        if (!cy) cy = DefaultSide(isIcon, true);
    }
    const bool shared = flags & LR_SHARED;
    const SharedKey key{module, NameKey(name), type, cx, cy};
    if (shared) {
        std::lock_guard guard(Shared().lock);
        auto it = Shared().handles.find(key);
        // FindIcon confirms that the handle is still in the icon table. It takes that table's lock
        // while this one is held, so code holding the table lock must not take this one.
        if (it != Shared().handles.end() && FindIcon(it->second)) return it->second;
    }
    // Without a size the best match for the system size keeps its own size.
    const int wantX = cx ? cx : DefaultSide(isIcon, false), wantY = cy ? cy : DefaultSide(isIcon, true);
    const bool mono = flags & LR_MONOCHROME;
    IconImage image;
    const bool found = (flags & LR_LOADFROMFILE) ? IconFromFile(name, isIcon, wantX, wantY, mono, image)
                                                 : IconFromResource(module, name, isIcon, wantX, wantY, mono, image);
    if (!found) {
        // The parsers set no error, while a failed lookup or file open does. LoadImageA clears the
        // value beforehand, so zero here means that the data itself was refused.
        if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    // The best entry may still have another size, so it is scaled to the one requested. A side
    // left at zero keeps the picture's own length.
    if (cx || cy) image = ScaledIcon(image, cx ? cx : image.width, cy ? cy : image.height);
    HICON icon = AddIcon(std::move(image), shared);
    if (shared && icon) {
        std::lock_guard guard(Shared().lock);
        Shared().handles[key] = icon;
    }
    return icon;
}

// Loads nothing: the handle is the id with the icon bit set, and FindIcon builds the picture when
// it is first needed.
HICON SystemIcon(int id) { return reinterpret_cast<HICON>(kSystemIconBit | static_cast<uintptr_t>(id)); }

// A null instance names the system's pictures by number.
HANDLE SystemImage(LPCSTR name, UINT type) {
    if (!IS_INTRESOURCE(name)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const int id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
    if (type == IMAGE_BITMAP) {
        HBITMAP bitmap = SystemBitmap(id);
        if (!bitmap) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return bitmap;
    }
    // Smaller numbers lie outside the range IsSystemId accepts, so a handle made from one would
    // not be found later.
    if (id < 32512) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return type == IMAGE_ICON ? SystemIcon(id) : SystemCursor(id);
}

}  // namespace

extern "C" {

PLATFORM_API HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
    if (!name || cx < 0 || cy < 0 || type > IMAGE_CURSOR) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Cleared so that LoadIconImage can tell whether a later step has reported an error of its
    // own.
    SetLastError(ERROR_SUCCESS);
    // A file request needs no instance, so the flag is tested before a null instance is taken to
    // mean the system's pictures.
    if (!(flags & LR_LOADFROMFILE) && !instance) return SystemImage(name, type);
    // A number cannot be a path, and CreateFileA would take it for a pointer to text.
    if ((flags & LR_LOADFROMFILE) && IS_INTRESOURCE(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (type == IMAGE_BITMAP) return LoadBitmapImage(instance, name, cx, cy, flags);
    return LoadIconImage(instance, name, type, cx, cy, flags);
}

PLATFORM_API HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name) {
    return static_cast<HBITMAP>(LoadImageA(instance, name, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
}

PLATFORM_API HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    // Without an instance a text name cannot be looked up, so it falls back to the picture
    // numbered 32512.
    if (!instance) return SystemIcon(IS_INTRESOURCE(name) ? static_cast<int>(reinterpret_cast<uintptr_t>(name)) : 32512);
    // LR_SHARED makes repeated calls return one handle, and DestroyIcon leaves it alone, so
    // callers have nothing to free.
    return static_cast<HICON>(LoadImageA(instance, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

PLATFORM_API HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    if (!instance) return SystemCursor(IS_INTRESOURCE(name) ? static_cast<int>(reinterpret_cast<uintptr_t>(name)) : 32512);
    return static_cast<HCURSOR>(LoadImageA(instance, name, IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

}  // extern "C"
