/*
 * Measures and paints the icon, cursor or bitmap that a control shows. Drawing starts by
 * measuring, which doubles as the check of handle and type: if it fails, nothing is painted. For a
 * disabled control one pixel is sampled before painting, and afterwards each pixel in the
 * picture's box that differs from it is recoloured, so the sampling must come first.
 */
#include "control_images.h"

#include "icon_objects.h"

namespace platform::user {

bool ControlImageSize(HANDLE image, UINT type, SIZE& size) {
    if (!image) return false;
    if (type == IMAGE_ICON || type == IMAGE_CURSOR) {
        auto icon = FindIcon(static_cast<HICON>(image));
        if (!icon) return false;
        size = SIZE{icon->width, icon->height};
        return true;
    }
    BITMAP bm{};
    // GetObjectA returns the bytes it wrote; another count means this is no bitmap handle.
    if (type != IMAGE_BITMAP || GetObjectA(static_cast<HBITMAP>(image), sizeof bm, &bm) != sizeof bm) return false;
    size = SIZE{bm.bmWidth, bm.bmHeight};
    return true;
}

namespace {
// Greys a drawn picture: every pixel that differs from the background
// becomes the shadow colour.
void Grey(HDC dc, const RECT& box, COLORREF background) {
    const COLORREF shadow = GetSysColor(COLOR_GRAYTEXT);
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x)
            if (GetPixel(dc, x, y) != background) SetPixel(dc, x, y, shadow);
}
}  // namespace

void DrawControlImage(HDC dc, HANDLE image, UINT type, const RECT& area, bool centred, bool enabled) {
    SIZE size{};
    if (!ControlImageSize(image, type, size)) return;
    int x = area.left, y = area.top;
    if (centred) {
        x = (area.left + area.right - size.cx) / 2;
        y = (area.top + area.bottom - size.cy) / 2;
    }
    const COLORREF background = GetPixel(dc, x, y);
    if (type == IMAGE_BITMAP) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, static_cast<HBITMAP>(image));
        BitBlt(dc, x, y, size.cx, size.cy, mem, 0, 0, SRCCOPY);
        // The bitmap belongs to the caller, so it is deselected before the DC goes.
        SelectObject(mem, old);
        DeleteDC(mem);
    } else {
        DrawIconEx(dc, x, y, static_cast<HICON>(image), 0, 0, 0, nullptr, DI_NORMAL);
    }
    if (!enabled) Grey(dc, RECT{x, y, x + size.cx, y + size.cy}, background);
}

}  // namespace platform::user
