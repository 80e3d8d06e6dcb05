/*
 * Turns a picture value into a device bitmap and copies device bitmaps onto a drawing DC. The
 * header's tag picks the route: a file kind goes through an image filter that yields a packed DIB,
 * while a metafile is played by PictDrawMetafile into a memory DC that stands in for the view's
 * drawing DC meanwhile. The finished bitmap belongs to the caller, so the drawing half only
 * selects it into a DC and never deletes it.
 */
#include "picture_bitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "image_filters.h"
#include "picture_draw.h"
#include "picture_stream.h"
#include "picture_value.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "shapes/object_common.h"
#include "view_context.h"

namespace objects {

namespace {

HBITMAP FromFileKind(const uint8_t* p, const PictHeader& h) {
    PictStream stream(p, h);
    imgfilt::HIMG image = imgfilt::ImgOpen(h.tag, &stream.stream, 0);
    if (!image) return nullptr;
    HBITMAP bitmap = nullptr;
    if (HGLOBAL dib = imgfilt::ImgGetDIB(image, false, nullptr)) {
        const auto* packed = static_cast<const uint8_t*>(GlobalLock(dib));
        const auto* info = reinterpret_cast<const BITMAPINFO*>(packed);
        HDC screen = GetDC(nullptr);
        bitmap = CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT, packed + sizeof(BITMAPINFOHEADER), info,
                                DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        GlobalUnlock(dib);
    }
    imgfilt::ImgClose(image);
    return bitmap;
}

// The metafile played into a white bitmap of the object's size.
HBITMAP FromMetafile(HGLOBAL value, const PictHeader& h, const views::ObjSlot* slot) {
    // A null slot counts as not allowing drawings, so a lone drawing then gives no bitmap.
    if (h.magic == kPictDrawing && !(slot && (slot->flags & kPictDrawingAllowed))) return nullptr;
    RECT frame{0, 0, 0, 0};
    if (slot) {
        const RECT r = views::ShapeWindowRect(const_cast<views::ObjSlot*>(slot));
        frame = RECT{0, 0, r.right - r.left, r.bottom - r.top};
    }
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    // Twips as logical units, as the window's.
    const int dx = GetDeviceCaps(screen, LOGPIXELSX), dy = GetDeviceCaps(screen, LOGPIXELSY);
    // The frame is in twips, 1440 to the inch: 2880 twips at 96 dpi give 192 pixels. The lower
    // limit of 1 covers an empty frame, such as the one a null slot leaves.
    const int width = std::max(1, static_cast<int>(static_cast<int64_t>(frame.right) * dx / 1440));
    const int height = std::max(1, static_cast<int>(static_cast<int64_t>(frame.bottom) * dy / 1440));
    // Made compatible with the screen because a new memory DC holds a monochrome bitmap, and one
    // made to match it would lose its colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    PatBlt(memory, 0, 0, width, height, WHITENESS);
    SetMapMode(memory, MM_ANISOTROPIC);
    SetWindowExtEx(memory, 1440, 1440, nullptr);
    SetViewportExtEx(memory, dx, dy, nullptr);
    app::CurrentViewContext& view = app::CurrentView();
    const HDC savedDraw = view.drawDC;
    // PictDrawMetafile takes its target from the view, so the old DC must be put back before this
    // one is deleted.
    view.drawDC = memory;
    const bool drawing = h.magic == kPictDrawing;
    PictDrawMetafile(slot, value, frame, drawing);
    if (h.magic == kPictComposite && slot && (slot->flags & kPictDrawingAllowed)) PictDrawMetafile(slot, value, frame, true);
    view.drawDC = savedDraw;
    SelectObject(memory, old);
    DeleteDC(memory);
    return bitmap;
}

}  // namespace

HBITMAP PictToBitmap(HGLOBAL value, const views::ObjSlot* slot) {
    const auto* p = value ? static_cast<const uint8_t*>(GlobalLock(value)) : nullptr;
    PictHeader h;
    HBITMAP bitmap = nullptr;
    if (p && PictReadHeader(p, GlobalSize(value), &h)) {
        // The filter reads through p, so a file kind is decoded under the lock; the metafile route
        // takes the handle and runs after the unlock.
        if (!PictIsMetafileTag(h.tag)) bitmap = FromFileKind(p, h);
    }
    if (p) GlobalUnlock(value);
    if (p && !bitmap && PictIsMetafileTag(h.tag)) bitmap = FromMetafile(value, h, slot);
    return bitmap;
}

void BitmapDraw(HBITMAP bitmap, HDC dc, const RECT& frame, bool exact) {
    BITMAP bm{};
    if (!bitmap || !dc || !GetObjectA(bitmap, sizeof bm, &bm)) return;
    POINT corners[2] = {{frame.left, frame.top}, {frame.right, frame.bottom}};
    // The corners must be converted while the caller's mapping is still in force, since the calls
    // below replace it.
    LPtoDP(dc, corners, 2);
    const int width = corners[1].x - corners[0].x, height = corners[1].y - corners[0].y;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    const int saved = SaveDC(dc);
    // Device pixels from here on.
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    if (exact || (width == bm.bmWidth && height == bm.bmHeight))
        BitBlt(dc, corners[0].x, corners[0].y, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY);
    else
        StretchBlt(dc, corners[0].x, corners[0].y, width, height, memory, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    RestoreDC(dc, saved);
    SelectObject(memory, old);
    DeleteDC(memory);
}

}  // namespace objects
