/*
 * Works out where a preview goes and renders it from a metafile. PreviewPlace fixes the rectangle,
 * whose size the caller passes to RenderPreview, and PreviewFrame widens the same rectangle for
 * the border.
 */
#include "preview_picture.h"

#include <cmath>

namespace startdlg {

RECT PreviewPlace(int width, int height, int pictureWidth, int pictureHeight) {
    if (width <= 0 || height <= 0 || pictureWidth <= 0 || pictureHeight <= 0) return RECT{};
    const double ratio = static_cast<double>(pictureWidth) / pictureHeight;
    double left, top, w, h;
    // A control wider in proportion than the picture is limited by its height. For 200 by 100 and
    // a square picture, 2 > 1 gives a height and width of 90, top 5 and left 55.
    if (static_cast<double>(width) / height > ratio) {
        h = 0.9 * height;
        top = 0.05 * height;
        w = ratio * h;
        left = (width - w) / 2;
    } else {
        w = 0.9 * width;
        left = 0.05 * width;
        h = w / ratio;
        top = (height - h) / 2;
    }
    const auto px = [](double v) { return static_cast<LONG>(std::lround(v)); };
    return RECT{px(left), px(top), px(left + w), px(top + h)};
}

RECT PreviewFrame(const RECT& place, int controlHeight) {
    const LONG margin = static_cast<LONG>(std::lround(0.025 * controlHeight));
    return RECT{place.left - margin, place.top - margin, place.right + margin, place.bottom + margin};
}

namespace {

int CALLBACK PlayWithOriginAtZero(HDC dc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM) {
    // rdSize counts 16-bit words: three for the record's header and two for the coordinates, so 5
    // is the least that holds both parameters.
    if (record->rdFunction == META_SETWINDOWORG && record->rdSize >= 5) {
        record->rdParm[0] = 0;
        record->rdParm[1] = 0;
    }
    PlayMetaFileRecord(dc, table, record, static_cast<UINT>(objects));
    return 1;
}

}  // namespace

HBITMAP RenderPreview(HMETAFILE picture, int pictureWidth, int pictureHeight, SIZE size) {
    if (!picture || pictureWidth <= 0 || pictureHeight <= 0 || size.cx <= 0 || size.cy <= 0) return nullptr;
    // A memory DC and a colour bitmap of its own: the worker threads that
    // render previews touch no window.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = dc ? CreateBitmap(size.cx, size.cy, 1, 32, nullptr) : nullptr;
    if (!bitmap) {
        if (dc) DeleteDC(dc);
        return nullptr;
    }
    HGDIOBJ previous = SelectObject(dc, bitmap);
    SetMapMode(dc, MM_ISOTROPIC);
    SetWindowExtEx(dc, pictureWidth, pictureHeight, nullptr);
    SetViewportExtEx(dc, size.cx, size.cy, nullptr);
    HGDIOBJ brush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    Rectangle(dc, 0, 0, pictureWidth, pictureHeight);
    SelectObject(dc, brush);
    EnumMetaFile(dc, picture, PlayWithOriginAtZero, 0);
    // The bitmap has to leave the DC before it can be used elsewhere. The caller owns it and
    // deletes it.
    SelectObject(dc, previous);
    DeleteDC(dc);
    return bitmap;
}

}  // namespace startdlg
