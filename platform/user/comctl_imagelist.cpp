// Image lists: equal-sized images kept as pixel rows with a transparency
// mask, drawn normally, through the mask, masked or blended.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "icon_objects.h"
#include "platform/win_commctrl.h"

// Holds lists of equally sized images and paints them pixel by pixel into a device context. Each
// image is a row-major vector of colours with a parallel vector of mask bytes, so the two outer
// vectors must grow, shrink and reorder together. Bitmaps enter through AddCells, which cuts them
// up and works out the mask; icons enter through ImageList_ReplaceIcon. Drawing goes through
// ImageList_DrawEx to DrawCell, once for the image and once more for an overlay. Pixels are copied
// on the way in, so source bitmaps and icons can be deleted afterwards.
struct PlatformImageList {
    // Stored cells hold cx * cy entries, so the size can change only together with emptying the
    // list, as ImageList_SetIconSize does.
    int cx = 0, cy = 0;
    // Only the ILC_MASK bit is consulted here: without it the masks stay all zero and drawing
    // ignores them.
    UINT flags = 0;
    int grow = 1;
    COLORREF background = CLR_NONE;
    std::vector<std::vector<uint32_t>> images;  // 0x00RRGGBB, row by row
    std::vector<std::vector<uint8_t>> masks;    // 1: transparent
    // Image index for each overlay number 1 to 15. Slot 0 is not assigned, because overlay number
    // 0 in a draw style means no overlay.
    int overlays[16] = {};
};

namespace {

bool ValidImage(HIMAGELIST l, int i) { return l && i >= 0 && i < static_cast<int>(l->images.size()); }
// COLORREF keeps red in the low byte, the stored pixels keep it in the high one: RGB(200, 0, 0) is
// 0x0000C8 as a COLORREF and 0xC80000 as a pixel.
uint32_t ToPixel(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }
COLORREF ToColour(uint32_t p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }

// Cuts `image` into cells of the list's size; `mask` or `maskColour` (when
// not CLR_NONE) marks the transparent pixels.
int AddCells(HIMAGELIST l, HBITMAP image, HBITMAP mask, COLORREF maskColour, int replaceAt) {
    int width = 0, height = 0, stride = 0;
    uint32_t* pixels = platform::BitmapPixels(image, &width, &height, &stride);
    // A bitmap narrower than one cell is refused with -1. A bitmap lower than the cell is
    // accepted, and the rows it lacks stay black and opaque.
    if (!l || !pixels || width < l->cx || l->cx <= 0) return -1;
    int mw = 0, mh = 0, mstride = 0;
    uint32_t* maskPixels = mask ? platform::BitmapPixels(mask, &mw, &mh, &mstride) : nullptr;
    // Adding takes the whole cells that fit and drops the rest: 14 pixels at a cell width of 4
    // give 3 cells. Replacing takes only the leftmost cell.
    int cells = replaceAt >= 0 ? 1 : width / l->cx;
    // The return value is the index of the first image written, which ImageList_Replace compares
    // with the index it asked for.
    int first = replaceAt >= 0 ? replaceAt : static_cast<int>(l->images.size());
    for (int c = 0; c < cells; ++c) {
        std::vector<uint32_t> cell(static_cast<size_t>(l->cx * l->cy), 0);
        std::vector<uint8_t> cellMask(cell.size(), 0);
        for (int y = 0; y < l->cy && y < height; ++y) {
            for (int x = 0; x < l->cx; ++x) {
                int sx = c * l->cx + x;
                // The stride counts bytes and a pixel takes four, hence the division. The top byte
                // is cut off so that comparisons with the mask colour see RGB only.
                uint32_t p = pixels[static_cast<size_t>(y) * static_cast<size_t>(stride / 4) + static_cast<size_t>(sx)] & 0xFFFFFF;
                size_t at = static_cast<size_t>(y * l->cx + x);
                bool clear = false;
                // A mask bitmap goes before the mask colour, and any colour but black in it means
                // transparent. Callers pass one or the other, not both.
                if (maskPixels && sx < mw && y < mh)
                    clear = (maskPixels[static_cast<size_t>(y) * static_cast<size_t>(mstride / 4) + static_cast<size_t>(sx)] & 0xFFFFFF) != 0;
                else if (maskColour != CLR_NONE)
                    clear = p == ToPixel(maskColour);
                // The colour is kept even where the pixel is transparent, since ILD_IMAGE draws it
                // regardless of the mask.
                cell[at] = p;
                cellMask[at] = (l->flags & ILC_MASK) && clear;
            }
        }
        if (replaceAt >= 0) {
            l->images[static_cast<size_t>(replaceAt)] = std::move(cell);
            l->masks[static_cast<size_t>(replaceAt)] = std::move(cellMask);
        } else {
            l->images.push_back(std::move(cell));
            l->masks.push_back(std::move(cellMask));
        }
    }
    return first;
}

// Mixes each channel on its own with truncating integer division. With percent 25, a channel going
// from 200 towards 0 becomes (200 * 75 + 0 * 25) / 100 = 150.
uint32_t Blend(uint32_t p, uint32_t with, int percent) {
    auto mix = [&](int shift) {
        int a = static_cast<int>((p >> shift) & 0xFF), b = static_cast<int>((with >> shift) & 0xFF);
        return static_cast<uint32_t>((a * (100 - percent) + b * percent) / 100) << shift;
    };
    return mix(16) | mix(8) | mix(0);
}

void DrawCell(HIMAGELIST l, int index, HDC dc, int x, int y, int dx, int dy, COLORREF background, COLORREF foreground,
              UINT style) {
    const auto& cell = l->images[static_cast<size_t>(index)];
    const auto& mask = l->masks[static_cast<size_t>(index)];
    // CLR_DEFAULT is resolved first, because the list's own background may be CLR_NONE, which then
    // makes the drawing transparent.
    if (background == CLR_DEFAULT) background = l->background;
    bool transparent = (style & ILD_TRANSPARENT) || background == CLR_NONE;
    // The 50 percent blend wins when both blend bits are set.
    int percent = (style & ILD_BLEND50) ? 50 : (style & ILD_BLEND25) ? 25 : 0;
    // Without an explicit foreground the blend goes towards the system highlight colour, the usual
    // look of a selected icon.
    COLORREF tint = foreground == CLR_DEFAULT || foreground == CLR_NONE ? GetSysColor(COLOR_HIGHLIGHT) : foreground;
    // dx and dy only clip. A larger area than the cell is not filled, and the image is not scaled.
    for (int row = 0; row < std::min(dy, l->cy); ++row) {
        for (int col = 0; col < std::min(dx, l->cx); ++col) {
            size_t at = static_cast<size_t>(row * l->cx + col);
            bool clear = mask[at] != 0;
            COLORREF out;
            // ILD_MASK goes before the other styles and paints every pixel, white for transparent
            // and black for opaque, even with ILD_TRANSPARENT set.
            if (style & ILD_MASK) {
                out = clear ? RGB(255, 255, 255) : RGB(0, 0, 0);
            } else if (clear && (l->flags & ILC_MASK) && !(style & ILD_IMAGE)) {
                if (transparent) continue;
                out = background;
            } else {
                uint32_t p = cell[at];
                // Only image pixels are blended; a background filled in behind transparent pixels
                // keeps its plain colour.
                if (percent) p = Blend(p, ToPixel(tint), percent);
                out = ToColour(p);
            }
            SetPixel(dc, x + col, y + row, out);
        }
    }
}

}  // namespace

extern "C" {

// Returns an empty list that the caller ends with ImageList_Destroy. `initial` only reserves room,
// so the image count starts at 0 and the first image added gets index 0.
PLATFORM_API HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) {
    if (cx <= 0 || cy <= 0) return nullptr;
    auto* l = new PlatformImageList;
    l->cx = cx;
    l->cy = cy;
    l->flags = flags;
    l->grow = std::max(1, grow);
    l->images.reserve(static_cast<size_t>(std::max(0, initial)));
    return l;
}

PLATFORM_API BOOL ImageList_Destroy(HIMAGELIST l) {
    if (!l) return FALSE;
    delete l;
    return TRUE;
}

PLATFORM_API int ImageList_GetImageCount(HIMAGELIST l) { return l ? static_cast<int>(l->images.size()) : 0; }

// Shrinking drops images from the end. Growing appends black, fully opaque cells that are meant to
// be filled with ImageList_Replace.
PLATFORM_API BOOL ImageList_SetImageCount(HIMAGELIST l, UINT count) {
    if (!l) return FALSE;
    l->images.resize(count, std::vector<uint32_t>(static_cast<size_t>(l->cx * l->cy), 0));
    l->masks.resize(count, std::vector<uint8_t>(static_cast<size_t>(l->cx * l->cy), 0));
    return TRUE;
}

PLATFORM_API int ImageList_Add(HIMAGELIST l, HBITMAP image, HBITMAP mask) { return AddCells(l, image, mask, CLR_NONE, -1); }

// The colour takes effect only in a list created with ILC_MASK; otherwise pixels of that colour
// stay opaque.
PLATFORM_API int ImageList_AddMasked(HIMAGELIST l, HBITMAP image, COLORREF maskColour) {
    return AddCells(l, image, nullptr, maskColour, -1);
}

PLATFORM_API BOOL ImageList_Replace(HIMAGELIST l, int index, HBITMAP image, HBITMAP mask) {
    // AddCells reports failure as -1, which cannot equal a valid index, so one comparison covers
    // its failures.
    return ValidImage(l, index) && AddCells(l, image, mask, CLR_NONE, index) == index;
}

PLATFORM_API BOOL ImageList_Remove(HIMAGELIST l, int index) {
    if (!l) return FALSE;
    // Index -1 stands for the whole list. Otherwise the images after the removed one move down by
    // one, so indexes held by callers change.
    if (index == -1) {
        l->images.clear();
        l->masks.clear();
        return TRUE;
    }
    if (!ValidImage(l, index)) return FALSE;
    l->images.erase(l->images.begin() + index);
    l->masks.erase(l->masks.begin() + index);
    return TRUE;
}

PLATFORM_API BOOL ImageList_DrawEx(HIMAGELIST l, int index, HDC dc, int x, int y, int dx, int dy, COLORREF background,
                                   COLORREF foreground, UINT style) {
    if (!ValidImage(l, index) || !dc) return FALSE;
    // A zero or negative extent means the full cell, which is what ImageList_Draw relies on when
    // it passes 0.
    if (dx <= 0) dx = l->cx;
    if (dy <= 0) dy = l->cy;
    DrawCell(l, index, dc, x, y, dx, dy, background, foreground, style);
    // The overlay number sits in the style bits from bit 8 up: 0x0200 selects overlay 2.
    int overlay = static_cast<int>((style & ILD_OVERLAYMASK) >> 8);
    // The overlay goes on second and is forced transparent, so the image below shows through its
    // masked pixels. Its index is checked again here because images may have been removed since it
    // was set.
    if (overlay > 0 && overlay < 16 && ValidImage(l, l->overlays[overlay]))
        DrawCell(l, l->overlays[overlay], dc, x, y, dx, dy, CLR_NONE, foreground, (style & ~ILD_OVERLAYMASK) | ILD_TRANSPARENT);
    return TRUE;
}

PLATFORM_API BOOL ImageList_Draw(HIMAGELIST l, int index, HDC dc, int x, int y, UINT style) {
    return ImageList_DrawEx(l, index, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

PLATFORM_API BOOL ImageList_GetIconSize(HIMAGELIST l, int* cx, int* cy) {
    if (!l || !cx || !cy) return FALSE;
    *cx = l->cx;
    *cy = l->cy;
    return TRUE;
}

PLATFORM_API BOOL ImageList_SetIconSize(HIMAGELIST l, int cx, int cy) {
    if (!l || cx <= 0 || cy <= 0) return FALSE;
    l->cx = cx;
    l->cy = cy;
    // The old cells have the wrong number of pixels for the new size, so they are dropped. This
    // also happens when the size given is the current one.
    ImageList_Remove(l, -1);
    return TRUE;
}

PLATFORM_API COLORREF ImageList_SetBkColor(HIMAGELIST l, COLORREF colour) {
    // CLR_NONE for a null list looks the same as the answer for a list without a background.
    if (!l) return CLR_NONE;
    COLORREF old = l->background;
    l->background = colour;
    return old;
}

PLATFORM_API COLORREF ImageList_GetBkColor(HIMAGELIST l) { return l ? l->background : CLR_NONE; }

PLATFORM_API BOOL ImageList_SetOverlayImage(HIMAGELIST l, int image, int overlay) {
    // The image must exist already. Only its index is stored, so replacing that image later
    // changes the overlay too.
    if (!ValidImage(l, image) || overlay < 1 || overlay > 15) return FALSE;
    l->overlays[overlay] = image;
    return TRUE;
}

// The image's pixels as a new bitmap pair the caller deletes.
PLATFORM_API BOOL ImageList_GetImageInfo(HIMAGELIST l, int index, IMAGEINFO* info) {
    if (!ValidImage(l, index) || !info) return FALSE;
    // Each call makes a separate pair of one-cell bitmaps, so the reported rectangle starts at 0,
    // 0 instead of at a place in a strip.
    HBITMAP image = platform::CreateSurfaceBitmap(l->cx, l->cy);
    HBITMAP mask = platform::CreateSurfaceBitmap(l->cx, l->cy);
    int stride = 0, mstride = 0;
    uint32_t* p = platform::BitmapPixels(image, nullptr, nullptr, &stride);
    uint32_t* m = platform::BitmapPixels(mask, nullptr, nullptr, &mstride);
    for (int y = 0; y < l->cy; ++y)
        for (int x = 0; x < l->cx; ++x) {
            size_t at = static_cast<size_t>(y * l->cx + x);
            p[static_cast<size_t>(y * (stride / 4) + x)] = l->images[static_cast<size_t>(index)][at];
            // White marks transparent pixels, the same convention AddCells reads, so the pair can
            // be given back to ImageList_Add.
            m[static_cast<size_t>(y * (mstride / 4) + x)] = l->masks[static_cast<size_t>(index)][at] ? 0xFFFFFF : 0;
        }
    *info = IMAGEINFO{image, mask, 0, 0, RECT{0, 0, l->cx, l->cy}};
    return TRUE;
}

// The copy has its own pixel vectors, background and overlays, and is destroyed separately from
// the original.
PLATFORM_API HIMAGELIST ImageList_Duplicate(HIMAGELIST l) { return l ? new PlatformImageList(*l) : nullptr; }

// An icon scaled to the cell; its masked pixels become transparent.
PLATFORM_API int ImageList_ReplaceIcon(HIMAGELIST l, int index, HICON icon) {
    auto found = platform::user::FindIcon(icon);
    // Index -1 appends; any other index must name an existing image.
    if (!l || !found || (index != -1 && !ValidImage(l, index))) return -1;
    const platform::user::IconImage image = platform::user::ScaledIcon(*found, l->cx, l->cy);
    // The mask keeps the full pixel count even in a list without ILC_MASK, because DrawCell reads
    // it for each pixel.
    std::vector<uint8_t> mask(image.mask.size(), 0);
    if (l->flags & ILC_MASK) mask = image.mask;
    if (index == -1) {
        l->images.push_back(image.color);
        l->masks.push_back(std::move(mask));
        return static_cast<int>(l->images.size()) - 1;
    }
    l->images[static_cast<size_t>(index)] = image.color;
    l->masks[static_cast<size_t>(index)] = std::move(mask);
    return index;
}

PLATFORM_API HICON ImageList_GetIcon(HIMAGELIST l, int index, UINT) {
    if (!ValidImage(l, index)) return nullptr;
    platform::user::IconImage image;
    image.width = l->cx;
    image.height = l->cy;
    // The hotspot is the centre, such as 8, 8 for a 16x16 cell.
    image.hotspot = POINT{l->cx / 2, l->cy / 2};
    image.color = l->images[static_cast<size_t>(index)];
    image.mask = l->masks[static_cast<size_t>(index)];
    // The list may still hold a key colour under transparent pixels; the icon gets 0 there. The
    // list itself is unchanged, as `image` is a copy.
    for (size_t i = 0; i < image.color.size(); ++i)
        if (image.mask[i]) image.color[i] = 0;
    return platform::user::AddIcon(std::move(image));
}

PLATFORM_API HIMAGELIST ImageList_LoadImageA(HINSTANCE instance, LPCSTR name, int cx, int grow, COLORREF crMask,
                                             UINT type, UINT flags) {
    if (type != IMAGE_BITMAP && type != IMAGE_ICON) return nullptr;
    // A bitmap is loaded at its natural size, since its width decides the number of cells. An icon
    // is loaded at cx by cx.
    HANDLE loaded = LoadImageA(instance, name, type, type == IMAGE_ICON ? cx : 0, type == IMAGE_ICON ? cx : 0, flags);
    if (!loaded) return nullptr;
    const UINT mask = crMask != CLR_NONE ? ILC_MASK : 0;
    if (type == IMAGE_ICON) {
        HICON icon = static_cast<HICON>(loaded);
        auto image = platform::user::FindIcon(icon);
        const int side = cx > 0 ? cx : image->width;
        HIMAGELIST l = ImageList_Create(side, cx > 0 ? cx : image->height, ILC_COLOR32 | ILC_MASK, 1, grow);
        ImageList_ReplaceIcon(l, -1, icon);
        // The pixels are already copied into the list. A shared icon is left alone because it is
        // not the caller's to destroy.
        if (!(flags & LR_SHARED)) DestroyIcon(icon);
        return l;
    }
    HBITMAP bitmap = static_cast<HBITMAP>(loaded);
    int width = 0, height = 0, stride = 0;
    uint32_t* pixels = platform::BitmapPixels(bitmap, &width, &height, &stride);
    HIMAGELIST l = nullptr;
    // A strip narrower than one cell gives a null result, but the bitmap is still deleted below.
    if (pixels && cx > 0 && width >= cx) {
        // The bitmap's height becomes the cell height: a 64x16 strip with cx 16 gives four 16x16
        // images.
        l = ImageList_Create(cx, height, ILC_COLOR32 | mask, width / cx, grow);
        // CLR_DEFAULT takes the top-left pixel as the transparent colour.
        COLORREF key = crMask == CLR_DEFAULT ? ToColour(pixels[0] & 0xFFFFFF) : crMask;
        AddCells(l, bitmap, nullptr, mask ? key : CLR_NONE, -1);
    }
    DeleteObject(bitmap);
    return l;
}

}  // extern "C"
