/*
 * Works out where a picture belongs in its frame and draws it there. For a metafile,
 * PictMetafileTarget chains display size, fitting and alignment into a target rectangle, and
 * MetafilePlayInto turns that into a device-pixel viewport and plays the records. Frames and
 * fitted rectangles are inclusive while GDI wants corners just past the edge, which is why ones
 * are added and taken off along the way. Metafiles go to the current view's drawing DC, which has
 * to be set beforehand; file kinds go to the DC passed in.
 */
#include "picture_draw.h"

#include <cstdlib>

#include "decoded_pictures.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pane/draw_state.h"
#include "picture_stream.h"
#include "picture_value.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace objects {

namespace {

int ScreenDpi(int index) {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, index) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// Rounds to nearest, halves away from zero, for a positive div: 5 / 2 gives 3 and -5 / 2 gives -3.
// The product is 64-bit so that it cannot overflow.
LONG Scale(LONG v, LONG mul, LONG div) {
    const long long r = static_cast<long long>(v) * mul;
    return static_cast<LONG>((r >= 0 ? r + div / 2 : r - div / 2) / div);
}

}  // namespace

RECT PictFitRect(const RECT& p, const RECT& f, uint16_t flags) {
    const long long W = static_cast<long long>(f.right) - f.left + 1, H = static_cast<long long>(f.bottom) - f.top + 1;
    RECT picture = p;
    if (!p.left && !p.top && !p.right && !p.bottom) picture = RECT{0, 0, static_cast<LONG>(W), static_cast<LONG>(H)};
    long long w = static_cast<long long>(picture.right) - picture.left + 1;
    long long h = static_cast<long long>(picture.bottom) - picture.top + 1;
    // Exceeding the frame in one direction is enough to count as larger, so enlarging applies only
    // to a picture that fits both ways.
    const bool larger = W < w || H < h;
    if (w > 0 && h > 0 && ((larger && (flags & kPictShrink)) || (!larger && (flags & kPictEnlarge)))) {
        // Cross-multiplying finds the limiting side without fractions. A 200 x 100 picture shrunk
        // into 100 x 100 compares 10000 with 20000, so the width limits: the height becomes 100 *
        // 100 / 200 = 50 and the result is 0, 0, 99, 49.
        if (W * h < H * w) {
            h = W * h / w;
            w = W;
        } else {
            w = H * w / h;
            h = H;
        }
    }
    return RECT{0, 0, static_cast<LONG>(w - 1), static_cast<LONG>(h - 1)};
}

void PictAlignRect(uint16_t flags, RECT* f, const RECT& s) {
    const LONG a = (flags & 0x30) >> 4, b = (flags & 0xC0) >> 6;
    // The field multiplies half the spare room: 0 stays at the start, 1 centres, 2 reaches the far
    // edge. A frame 100 wide and a picture 40 wide move by 0, 30 or 60. Only the top-left moves,
    // so the right and bottom no longer describe the frame.
    f->left += ((f->right - f->left) / 2 - (s.right - s.left) / 2) * a;
    f->top += ((f->bottom - f->top) / 2 - (s.bottom - s.top) / 2) * b;
}

SIZE HimetricToLogical(SIZE h) {
    const int dx = ScreenDpi(LOGPIXELSX), dy = ScreenDpi(LOGPIXELSY);
    // Rounding to whole screen pixels comes first: 1000 HIMETRIC at 96 dpi is 38 pixels, hence 570
    // twips instead of 567.
    const LONG px = Scale(h.cx, dx, 2540), py = Scale(h.cy, dy, 2540);
    return SIZE{Scale(px, 1440, dx), Scale(py, 1440, dy)};
}

SIZE LogicalToHimetric(SIZE l) {
    const int dx = ScreenDpi(LOGPIXELSX), dy = ScreenDpi(LOGPIXELSY);
    // Also goes through whole pixels, so a round trip is not exact: those 570 twips come back as
    // 1005 HIMETRIC.
    const LONG px = Scale(l.cx, dx, 1440), py = Scale(l.cy, dy, 1440);
    return SIZE{Scale(px, 2540, dx), Scale(py, 2540, dy)};
}

SIZE PictImagePixelsOn(HDC dc, SIZE pixels) {
    const int dx = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 0, dy = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
    // Without a usable device resolution the size passes unchanged. Otherwise 100 pixels of a 96
    // dpi screen become 625 on a 600 dpi printer.
    if (dx <= 0 || dy <= 0) return pixels;
    return SIZE{Scale(pixels.cx, dx, ScreenDpi(LOGPIXELSX)), Scale(pixels.cy, dy, ScreenDpi(LOGPIXELSY))};
}

bool MetafileDisplaySize(SIZE* out, const METAFILEPICT& m, int32_t defaultWidth, int32_t defaultHeight) {
    const bool scalable = m.mm == MM_ISOTROPIC || m.mm == MM_ANISOTROPIC;
    if (scalable && (m.xExt == 0 || m.yExt == 0)) {
        *out = SIZE{defaultWidth, defaultHeight};
    } else if (scalable && (m.xExt < 0 || m.yExt < 0)) {
        // Negative extents carry only a ratio. With both fit flags it grows or shrinks to the
        // default: -200 x -100 in 1440 x 1440 gives 1440 x 723, the inclusive arithmetic costing a
        // unit or so.
        const RECT fitted = PictFitRect(RECT{0, 0, std::abs(m.xExt), std::abs(m.yExt)},
                                        RECT{0, 0, defaultWidth, defaultHeight}, kPictFitFlags);
        *out = SIZE{fitted.right, fitted.bottom};
    } else {
        *out = HimetricToLogical(SIZE{m.xExt, m.yExt});
    }
    return scalable;
}

RECT PictMetafileTarget(const METAFILEPICT& picture, const RECT& frame, uint16_t flags, uint16_t objectType,
                        uint32_t scale, bool windowDC) {
    SIZE size{};
    MetafileDisplaySize(&size, picture, frame.right - frame.left, frame.bottom - frame.top);
    // A scale of 16 leaves the size alone and 32 halves it; zero is skipped because it would be a
    // divisor.
    if (windowDC && scale) {
        size.cx = static_cast<LONG>(static_cast<long long>(size.cx) * 16 / scale);
        size.cy = static_cast<LONG>(static_cast<long long>(size.cy) * 16 / scale);
    }
    RECT r{0, 0, size.cx, size.cy};
    if (flags & kPictFitFlags) r = PictFitRect(r, frame, flags);
    RECT placed = frame;
    if (objectType == views::kObjPictPlus) PictAlignRect(flags, &placed, r);
    return RECT{placed.left, placed.top, placed.left + r.right, placed.top + r.bottom};
}

void MetafileSetMapping(HDC dc, const METAFILEPICT& picture, int deviceWidth, int deviceHeight) {
    if (picture.mm == MM_ISOTROPIC || picture.mm == MM_ANISOTROPIC) {
        SetMapMode(dc, picture.mm);
    } else {
        // A fixed mapping mode: its logical units on the screen become the window.
        const SIZE himetric = LogicalToHimetric(SIZE{Scale(deviceWidth, 1440, ScreenDpi(LOGPIXELSX)),
                                                     Scale(deviceHeight, 1440, ScreenDpi(LOGPIXELSY))});
        // Fixed mapping modes ignore window and viewport extents, so the mode has to change first.
        // For 96 pixels at 96 dpi the window becomes 2540 units wide; MM_TEXT keeps one unit per
        // pixel.
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExtEx(dc, picture.mm == MM_TEXT ? deviceWidth : himetric.cx,
                       picture.mm == MM_TEXT ? deviceHeight : himetric.cy, nullptr);
    }
    SetViewportExtEx(dc, deviceWidth, deviceHeight, nullptr);
}

// Leaves the DC remapped, so a caller that goes on drawing must save and restore it, as
// PictDrawMetafile does.
void MetafilePlayInto(HDC dc, HMETAFILE mf, const METAFILEPICT& picture, const RECT& target) {
    POINT corners[2] = {{target.left, target.top}, {target.right, target.bottom}};
    LPtoDP(dc, corners, 2);
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, corners[0].x, corners[0].y, nullptr);
    MetafileSetMapping(dc, picture, corners[1].x - corners[0].x, corners[1].y - corners[0].y);
    PlayMetaFile(dc, mf);
}

void PictDrawMetafile(const views::ObjSlot* slot, HGLOBAL value, const RECT& frame, bool overlay) {
    METAFILEPICT picture{};
    // The metafile is owned here and must be deleted on every path after this one.
    HMETAFILE mf = PictToMetafile(value, &picture, overlay);
    if (!mf) return;
    app::CurrentViewContext& view = app::CurrentView();
    HDC dc = view.drawDC;
    if (!dc) {
        DeleteMetaFile(mf);
        return;
    }
    views::DrawResetGdiCache();
    const int saved = SaveDC(dc);
    // The frame is inclusive but a clip rectangle leaves out its right and bottom edges, hence the
    // added ones.
    IntersectClipRect(dc, frame.left, frame.top, frame.right + 1, frame.bottom + 1);
    const uint16_t flags = slot ? slot->flags : kPictFitFlags;
    const uint16_t type = slot ? static_cast<uint16_t>(views::ObjSend(const_cast<views::ObjSlot*>(slot), views::OM_GETTYPE))
                               : views::kObjPicture;
    const bool windowDC = dc == view.paintDC;
    const RECT target = PictMetafileTarget(picture, frame, flags, type, views::ObjCurrentScale(), windowDC);
    MetafilePlayInto(dc, mf, picture, RECT{target.left, target.top, target.right + 1, target.bottom + 1});
    RestoreDC(dc, saved);
    views::DrawResetGdiCache();
    DeleteMetaFile(mf);
}

bool PictDrawFileKind(HGLOBAL value, HDC dc, const RECT& frame) {
    auto* p = static_cast<const uint8_t*>(GlobalLock(value));
    PictHeader h;
    bool drawn = false;
    if (p && PictReadHeader(p, GlobalSize(value), &h) && frame.right > frame.left && frame.bottom > frame.top) {
        const PictStream stream(p, h);
        drawn = DecodedPictureDraw(h.tag, stream.stream.data, stream.stream.length, dc, frame);
    }
    if (p) GlobalUnlock(value);
    return drawn;
}

}  // namespace objects
