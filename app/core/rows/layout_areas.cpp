/*
 * Computes rectangles for pieces of the current layout and takes a few GDI measurements. A part's
 * free area comes from placing the part at a start point and taking its bands off in stored order,
 * so that order decides the result. Object placement builds on this walk, falls back to the page
 * and finally moves to the drawing origin, one static record that the object bounds read too. The
 * current view context supplies the layout, and without one the rectangles are zero.
 */
#include "layout_areas.h"

#include <algorithm>
#include <vector>

#include "app_state.h"
#include "layout_helpers.h"
#include "neighbours.h"
#include "platform/win_gdi.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "view_context.h"
#include "view_modes.h"

namespace app {

namespace {

constexpr uint32_t kBandTop = 0x100;
constexpr uint32_t kBandBottom = 0x200;
constexpr uint32_t kBandRight = 0x400;
constexpr uint32_t kBandLeft = 0x800;
constexpr int kAllBands = 16;
constexpr int kAllBandsWhole = 17;
constexpr uint32_t kPartColumns = 0x800;
constexpr uint32_t kTakeAll = 0x4000;
constexpr uint32_t kLayoutPageAreas = 0x02;

int32_t Width(const RECT& r) { return r.right - r.left; }
int32_t Height(const RECT& r) { return r.bottom - r.top; }

// Takes one band off the remaining rectangle.
void TakeOff(RECT& r, const BandEntry& band, bool fromTop) {
    if (band.flags & kBandTop) {
        // The height shrinks the same either way; the choice is which edge moves. For 0..100 and a
        // size of 20, fromTop leaves 20..100, otherwise 0..80, which keeps the top where it was.
        if (fromTop) r.top += band.size;
        else r.bottom -= band.size;
    } else if (band.flags & kBandLeft) {
        r.left += band.size;
    } else if (band.flags & kBandRight) {
        r.right -= band.size;
    } else if (band.flags & kBandBottom) {
        r.bottom -= band.size;
    }
}

// The rectangle of a band itself, at the edge it stands on.
RECT BandRect(RECT r, const BandEntry& band, int32_t raisedBottom) {
    if (band.flags & kBandTop) {
        r.bottom = r.top + band.size;
    } else if (band.flags & kBandLeft) {
        r.right = r.left + band.size;
    } else if (band.flags & kBandRight) {
        r.left = r.right - band.size;
    } else if (band.flags & kBandBottom) {
        // The bottom edge goes up before the band is measured from it: bottom 200, raised by 30,
        // size 20 gives 150..170. The other edges ignore raisedBottom.
        r.bottom -= raisedBottom;
        r.top = r.bottom - band.size;
    }
    return r;
}

}  // namespace

RECT LayoutGetAreaRect(const void* partRecord, int code, uint32_t mask, const RECT& start) {
    ViewsServices* views = Neighbour().views;
    if (code >= 1 && code <= kAreaPage) {
        const void* layout = CurrentView().layout;
        return layout ? views->LayoutAreaRect(layout, code) : RECT{0, 0, 0, 0};
    }
    const bool itself = (code & kBandItself) != 0;
    const int type = code & ~kBandItself;
    const RECT part = partRecord ? views->PartRect(partRecord) : RECT{0, 0, 0, 0};
    RECT r{start.left, start.top, start.left + Width(part), start.top + Height(part)};
    std::vector<BandEntry> bands;
    const int count = partRecord ? views->PartBands(partRecord, &bands) : 0;
    for (int i = 0; i < count && i < static_cast<int>(bands.size()); ++i) {
        // Bands ahead of the wanted one are already off, the wanted one is not. Without
        // kBandItself the result is therefore the space left from that band on; a type that is not
        // found ends with all bands off, like code 16.
        if (type != kAllBands && type != kAllBandsWhole && bands[i].type == type) {
            if (itself) return BandRect(r, bands[i], views->PartMaskHeight(partRecord, mask));
            break;
        }
        // Bit i of mask belongs to band i. Bands from index 32 on count as unset, because shifting
        // a 32-bit value that far is undefined.
        TakeOff(r, bands[i], i < 32 && (mask & (1u << i)));
    }
    const uint32_t flags = partRecord ? views->PartFlags(partRecord) : 0;
    // The low byte of the part flags divides the remaining height: 300 with a low byte of 3 leaves
    // 100. Testing the byte first avoids a division by zero, and code 17 keeps the full height.
    if (type != kAllBandsWhole && (flags & kPartColumns) && (flags & 0xFF)) r.bottom = r.top + Height(r) / (flags & 0xFF);
    return r;
}

void LayoutGetPartRect(int part, RECT* rectangle) {
    if (!rectangle) return;
    const void* layout = CurrentView().layout;
    const void* record = layout ? Neighbour().views->LayoutPartRecord(layout, part) : nullptr;
    *rectangle = record ? Neighbour().views->PartRect(record) : RECT{0, 0, 0, 0};
}

RECT LayoutGetObjectPartRect(int partCode) {
    const CurrentViewContext& ctx = CurrentView();
    if (!ctx.layout) return RECT{0, 0, 0, 0};
    ViewsServices* views = Neighbour().views;
    const bool pageAreas = (views->LayoutFlags(ctx.layout) & kLayoutPageAreas) != 0;
    const bool data = ctx.view && (views->ViewModeWord(ctx.view) & kModeData);
    // The page is the answer whenever no branch below applies, for example for code 1 with page
    // areas on and data mode off.
    const RECT page = views->LayoutAreaRect(ctx.layout, kAreaPage);
    RECT r = page;
    if (partCode == 1 || partCode == 2) {
        if (!pageAreas || data) r = views->LayoutAreaRect(ctx.layout, partCode);
    } else if (partCode == 3 || partCode == 4) {
        if (pageAreas || data) r = views->LayoutAreaRect(ctx.layout, partCode);
    } else if (partCode > kAreaPage) {
        if (const void* part = views->LayoutPartRecord(ctx.layout, views->LayoutCurrentPart(ctx.layout)))
            r = LayoutGetAreaRect(part, partCode, 0, page);
    }
    const DrawOriginRecord& drawing = LayoutGetDrawOrigin();
    if (drawing.active) r = RECT{drawing.origin.x, drawing.origin.y, drawing.origin.x + Width(r), drawing.origin.y + Height(r)};
    return r;
}

DrawOriginRecord& LayoutGetDrawOrigin() {
    static DrawOriginRecord record;
    return record;
}

int LayoutGetObjectsRect(RECT* rectangle, SIZE* size, uint32_t flags, int part) {
    if (rectangle) *rectangle = RECT{0, 0, 0, 0};
    if (size) *size = SIZE{0, 0};
    void* layout = CurrentView().layout;
    if (!layout) return 0;
    ViewsServices* views = Neighbour().views;
    const void* view = CurrentView().view;
    const bool shift = view && (views->ViewModeWord(view) & kModeDesign) && LayoutGetDrawOrigin().active;
    const POINT origin = LayoutGetDrawOrigin().origin;
    int taken = 0;
    RECT bounds{0, 0, 0, 0};
    const uint32_t count = views->LayoutObjectCount(layout);
    for (uint32_t i = 1; i <= count; ++i) {
        ObjSlotData* object = views->LayoutObjectSlot(layout, i);
        if (!object || (!(flags & kTakeAll) && !views->ObjSelected(object))) continue;
        const uint16_t objectPart = views->ObjPartCode(object);
        if (part && objectPart != part) continue;
        RECT r{0, 0, 0, 0};
        Neighbour().objects->ObjProc(object, kObjMsgRect, flags & ~kTakeAll, reinterpret_cast<LPARAM>(&r));
        if (shift && (objectPart == kAllBands || objectPart == kAllBandsWhole)) {
            r.left += origin.x;
            r.right += origin.x;
            r.top += origin.y;
            r.bottom += origin.y;
        }
        // Sizes are summed per object, overlaps included: two objects 100 wide on the same spot
        // add 200 to cx while the bounds stay 100 wide.
        if (size) {
            size->cx += Width(r);
            size->cy += Height(r);
        }
        // The first object replaces the zero rectangle; a union with it would stretch the bounds
        // to 0, 0.
        bounds = taken ? RECT{std::min(bounds.left, r.left), std::min(bounds.top, r.top),
                              std::max(bounds.right, r.right), std::max(bounds.bottom, r.bottom)}
                       : r;
        ++taken;
    }
    if (rectangle) *rectangle = bounds;
    return taken;
}

int FontGetDefaultId() {
    char face[80] = {};
    if (LoadStringA(App().resources, kStringDefaultFace, face, sizeof face) <= 0) return 0;
    return Neighbour().objects->FontMatchFace(face, kDefaultFontStyle, DEFAULT_CHARSET);
}

// The height changes only on success. An item that is not found is replaced by the dialog itself.
void DlgGetItemFontHeight(HWND dialog, DlgItemFontRecord* record) {
    if (!record) return;
    HWND item = dialog ? GetDlgItem(dialog, record->itemId) : nullptr;
    HWND measured = item ? item : dialog;
    if (!measured) return;
    HDC dc = GetDC(measured);
    if (!dc) return;
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(measured, WM_GETFONT, 0, 0));
    // A DC from GetDC does not carry the window's font, so it is selected before measuring. A null
    // WM_GETFONT answer means the system font, and the DC's own font is measured then.
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    TEXTMETRICA metrics{};
    if (GetTextMetricsA(dc, &metrics)) record->height = metrics.tmHeight;
    if (old) SelectObject(dc, old);
    ReleaseDC(measured, dc);
}

BOOL GdiDrawBitmap(HDC dc, HBITMAP bitmap, int x, int y, DWORD rop) {
    BITMAP info{};
    if (!dc || !bitmap || !GetObjectA(bitmap, sizeof info, &info)) return FALSE;
    // Both corners are converted and subtracted so that a window origin cancels out. At 15 units
    // to a pixel and a window origin of 100, a 32 pixel width maps to 100..580 and draws 480 wide.
    POINT corners[2] = {{0, 0}, {info.bmWidth, info.bmHeight}};
    DPtoLP(dc, corners, 2);
    HDC source = CreateCompatibleDC(dc);
    if (!source) return FALSE;
    HGDIOBJ old = SelectObject(source, bitmap);
    const BOOL done = StretchBlt(dc, x, y, corners[1].x - corners[0].x, corners[1].y - corners[0].y, source, 0, 0,
                                 info.bmWidth, info.bmHeight, rop);
    SelectObject(source, old);
    DeleteDC(source);
    return done;
}

}  // namespace app
