// Device contexts: creation, saved states, device capabilities, mapping.
#include "gdi_dc.h"

#include <cmath>
#include <cstdlib>
#include <strings.h>

#include "metafile_record.h"
#include "platform/win_error.h"
#include "printer_internal.h"

namespace platform::gdi {

// Accepts the three DC types and returns null for any other object. The plain pointer does not
// keep the DC alive, so it must not be used after the handle is removed.
Dc* FindDc(HDC dc) {
    auto o = FindObject(reinterpret_cast<HGDIOBJ>(dc));
    if (!o || (o->type != OBJ_DC && o->type != OBJ_MEMDC && o->type != OBJ_METADC)) return nullptr;
    return static_cast<Dc*>(o.get());
}

HDC AddDc(std::shared_ptr<Dc> dc) { return reinterpret_cast<HDC>(AddObject(std::move(dc))); }

// A memory DC works on its selected bitmap, other DCs on their target. Information and metafile
// DCs have no pixels and give null, which callers must expect.
std::shared_ptr<Bitmap> Dc::SurfaceToRead() const {
    if (informationOnly || type == OBJ_METADC) return nullptr;
    auto bitmap = FindBitmap(type == OBJ_MEMDC ? state.bitmap : target);
    if (bitmap) SyncFromDib(*bitmap);
    return bitmap;
}

// On a printer DC this also reports the box as drawn, so code that only looks at pixels should use
// SurfaceToRead.
std::shared_ptr<Bitmap> Dc::SurfaceToDraw(const RECT& box) const {
    auto bitmap = SurfaceToRead();
    if (bitmap && printer) NoteRasterDrawn(*printer, box);
    return bitmap;
}

// For callers that cannot name the area they touch: the whole raster counts as drawn.
std::shared_ptr<Bitmap> Dc::Surface() const { return SurfaceToDraw(kWholeRaster); }

int Dc::Dpi() const { return printer ? printer->page.dpi : platform::ScreenDpi(); }

// Device pixels per logical unit, negative when the axis is flipped. A metric mode with 100 units
// per inch at 96 dpi gives 0.96 across and -0.96 down. The window extent must not be zero, which
// SetWindowExtEx ensures by refusing it.
double Dc::ScaleX() const { return static_cast<double>(state.viewportExt.cx) / state.windowExt.cx; }
double Dc::ScaleY() const { return static_cast<double>(state.viewportExt.cy) / state.windowExt.cy; }

// Subtracts the window origin, scales, then adds the viewport origin. The DC's own origin on the
// surface is not included; DeviceRect and EffectiveClip add it separately.
void Dc::ToDeviceF(double x, double y, double& dx, double& dy) const {
    dx = (x - state.windowOrg.x) * ScaleX() + state.viewportOrg.x;
    dy = (y - state.windowOrg.y) * ScaleY() + state.viewportOrg.y;
}

POINT Dc::ToDevice(double x, double y) const {
    double dx, dy;
    ToDeviceF(x, y, dx, dy);
    return POINT{static_cast<LONG>(std::lround(dx)), static_cast<LONG>(std::lround(dy))};
}

// The inverse of ToDevice, rounded to whole units, so a round trip can shift a point when one
// pixel spans several units. It divides by the scale, hence the viewport extents must not be zero
// either.
POINT Dc::ToLogical(int x, int y) const {
    double lx = (x - state.viewportOrg.x) / ScaleX() + state.windowOrg.x;
    double ly = (y - state.viewportOrg.y) / ScaleY() + state.windowOrg.y;
    return POINT{static_cast<LONG>(std::lround(lx)), static_cast<LONG>(std::lround(ly))};
}

// Lengths ignore origins and direction, so a flipped axis still gives a positive result.
int Dc::DeviceLength(int logical, bool vertical) const {
    return static_cast<int>(std::lround(std::fabs(logical * (vertical ? ScaleY() : ScaleX()))));
}

// Intersects the bitmap's bounds with the visible region and the selected clip. Without a surface
// the result is an empty region.
Region Dc::EffectiveClip() const {
    auto bitmap = SurfaceToRead();
    if (!bitmap) return Region();
    Region clip(RECT{0, 0, bitmap->width, bitmap->height});
    if (visible) {
        // Both regions are stored relative to the DC's origin. The shift is done on a copy, since
        // moving the stored one would add up over repeated calls.
        Region v = *visible;
        v.Offset(origin.x, origin.y);
        clip = Region::Combine(clip, v, RGN_AND);
    }
    if (state.clip) {
        Region c = *state.clip;
        c.Offset(origin.x, origin.y);
        clip = Region::Combine(clip, c, RGN_AND);
    }
    return clip;
}

// Only fills the slots and does not touch selection counts. Callers follow it with AddSelections,
// and must release earlier selections first because the old handles are overwritten.
void SelectDefaults(Dc& dc) {
    auto select = [&](auto& slot, int stock) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(GetStockObject(stock));
    };
    select(dc.state.pen, BLACK_PEN);
    select(dc.state.brush, WHITE_BRUSH);
    select(dc.state.font, SYSTEM_FONT);
    select(dc.state.palette, DEFAULT_PALETTE);
    if (dc.type == OBJ_MEMDC) dc.state.bitmap = StockBitmap();
}

// Drops the selection counts a DC holds so that its objects can be deleted.
void ReleaseSelections(Dc& dc) {
    // Saved states are released too, because SaveDC counted each of them. The palette is left out
    // here and in AddSelections, so the two stay balanced.
    auto release = [](auto h) {
        if (auto o = FindObject(reinterpret_cast<HGDIOBJ>(h))) o->selections--;
    };
    release(dc.state.pen);
    release(dc.state.brush);
    release(dc.state.font);
    release(dc.state.bitmap);
    for (auto& s : dc.saved) {
        release(s.pen);
        release(s.brush);
        release(s.font);
        release(s.bitmap);
    }
}

// Counterpart of ReleaseSelections for one state: an object selected in the current state and in
// two saved ones carries three counts.
void AddSelections(const DcState& s) {
    for (HGDIOBJ h : {reinterpret_cast<HGDIOBJ>(s.pen), reinterpret_cast<HGDIOBJ>(s.brush),
                      reinterpret_cast<HGDIOBJ>(s.font), reinterpret_cast<HGDIOBJ>(s.bitmap)})
        if (auto o = FindObject(h)) o->selections++;
}

RECT NormalizedRect(int left, int top, int right, int bottom) {
    return RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

// Metric modes flip the y axis, so the mapped top can lie below the mapped bottom; hence the
// sorting before the shift to surface coordinates.
RECT DeviceRect(const Dc& dc, int left, int top, int right, int bottom) {
    POINT a = dc.ToDevice(left, top), b = dc.ToDevice(right, bottom);
    RECT r = NormalizedRect(a.x, a.y, b.x, b.y);
    OffsetRect(&r, dc.origin.x, dc.origin.y);
    return r;
}

}  // namespace platform::gdi

using namespace platform::gdi;

namespace {
// Metric modes: window extent per inch and whether y grows upwards.
bool MetricExtent(int mode, int& perInch) {
    switch (mode) {
    case MM_LOMETRIC: perInch = 254; return true;
    case MM_HIMETRIC: perInch = 2540; return true;
    case MM_LOENGLISH: perInch = 100; return true;
    case MM_HIENGLISH: perInch = 1000; return true;
    case MM_TWIPS: perInch = 1440; return true;
    default: return false;
    }
}

// Isotropic mode keeps equal unit sizes on both axes: the larger viewport
// extent shrinks to match, keeping its sign.
void FixIsotropic(DcState& s) {
    // With a window of 100 by 100 and a viewport of 200 by 100 the scales are 2 and 1, so the
    // viewport width drops to 100 and both axes end at scale 1.
    if (s.mapMode != MM_ISOTROPIC) return;
    double sx = std::fabs(static_cast<double>(s.viewportExt.cx) / s.windowExt.cx);
    double sy = std::fabs(static_cast<double>(s.viewportExt.cy) / s.windowExt.cy);
    if (sx > sy) {
        LONG cx = static_cast<LONG>(std::lround(sy * std::abs(s.windowExt.cx)));
        s.viewportExt.cx = (s.viewportExt.cx < 0) != (s.windowExt.cx < 0) ? -cx : cx;
    } else if (sy > sx) {
        LONG cy = static_cast<LONG>(std::lround(sx * std::abs(s.windowExt.cy)));
        s.viewportExt.cy = (s.viewportExt.cy < 0) != (s.windowExt.cy < 0) ? -cy : cy;
    }
}

// Lets callers pass null when they do not want the previous value.
template <class T>
void Give(T* out, const T& value) {
    if (out) *out = value;
}
}  // namespace

extern "C" {

// The given handle is only checked for validity, and null is accepted. Nothing is copied from it:
// the new DC starts with the stock objects.
PLATFORM_API HDC CreateCompatibleDC(HDC dc) {
    if (dc && !FindDc(dc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto d = std::make_shared<Dc>();
    SelectDefaults(*d);
    // Counts the stock objects just selected, to match the release in DeleteDC.
    AddSelections(d->state);
    return AddDc(d);
}

// A named device goes to the printer code unless the driver is DISPLAY. Anything else yields a
// screen DC that answers queries but has no surface to draw on.
PLATFORM_API HDC CreateICA(LPCSTR driver, LPCSTR device, LPCSTR, const void* devmode) {
    if (device && *device && !(driver && strcasecmp(driver, "DISPLAY") == 0))
        return CreatePrinterDc(driver, device, static_cast<const DEVMODEA*>(devmode), true);
    auto d = std::make_shared<Dc>();
    d->type = OBJ_DC;
    d->informationOnly = true;
    SelectDefaults(*d);
    AddSelections(d->state);
    return AddDc(d);
}

// The order matters: the printer is ended while the DC is still whole, selections are released
// while its handles can be read, and the object is removed last because d may not outlive that.
PLATFORM_API BOOL DeleteDC(HDC dc) {
    std::lock_guard guard(GdiLock());
    Dc* d = NeedDc(dc);
    if (!d) return FALSE;
    if (d->printer) EndPrinterDc(*d);
    ReleaseSelections(*d);
    RemoveObject(reinterpret_cast<HGDIOBJ>(dc));
    return TRUE;
}

// The result is the new depth, counted from 1, and can be passed to RestoreDC. The copy adds its
// own selection counts, so an object in a saved state still counts as selected after the DC moves
// on to another.
PLATFORM_API int SaveDC(HDC dc) {
    Dc* d = NeedDc(dc);
    if (!d) return 0;
    if (d->recorder) d->recorder->Record(0x001E, {});
    d->saved.push_back(d->state);
    AddSelections(d->state);
    return static_cast<int>(d->saved.size());
}

PLATFORM_API BOOL RestoreDC(HDC dc, int saved) {
    Dc* d = NeedDc(dc);
    if (!d) return FALSE;
    int depth = static_cast<int>(d->saved.size());
    // A negative value counts back from the newest save: at depth 3, -1 means level 3 and -2 means
    // level 2. A positive value names the level itself.
    int target = saved < 0 ? depth + saved + 1 : saved;
    // Checked before recording and before any change, so a bad level leaves both the DC and the
    // metafile untouched.
    if (target < 1 || target > depth) return FALSE;
    if (d->recorder) d->recorder->Record(0x0127, {saved});
    // Unwinds one level at a time, the target included. From depth 3 to level 1 it pops three
    // times and leaves no saves. Each state passed on the way becomes current and is released in
    // the next round, which keeps the counts right for the skipped levels.
    while (static_cast<int>(d->saved.size()) >= target) {
        DcState s = d->saved.back();
        d->saved.pop_back();
        // The restored state's own selections were counted at save time.
        auto release = [](HGDIOBJ h) {
            if (auto o = FindObject(h)) o->selections--;
        };
        for (HGDIOBJ h : {reinterpret_cast<HGDIOBJ>(d->state.pen), reinterpret_cast<HGDIOBJ>(d->state.brush),
                          reinterpret_cast<HGDIOBJ>(d->state.font), reinterpret_cast<HGDIOBJ>(d->state.bitmap)})
            release(h);
        d->state = s;
    }
    return TRUE;
}

PLATFORM_API int GetDeviceCaps(HDC dc, int index) {
    Dc* d = NeedDc(dc);
    if (!d) return 0;
    if (d->printer) return PrinterDeviceCaps(*d, index);
    auto bitmap = d->SurfaceToRead();
    // DCs without a surface, such as information DCs, report a 1024 by 768 screen.
    int width = bitmap ? bitmap->width : 1024, height = bitmap ? bitmap->height : 768;
    switch (index) {
    case TECHNOLOGY: return d->type == OBJ_METADC ? DT_METAFILE : DT_RASDISPLAY;
    case HORZRES: case PHYSICALWIDTH: return width;
    case VERTRES: case PHYSICALHEIGHT: return height;
    // Pixels to millimetres at 25.4 per inch, with both sides multiplied by ten to stay in
    // integers: 1024 pixels at 96 dpi give 270.
    case HORZSIZE: return width * 254 / (platform::ScreenDpi() * 10);
    case VERTSIZE: return height * 254 / (platform::ScreenDpi() * 10);
    case BITSPIXEL: return bitmap && bitmap->Mono() ? 1 : 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case LOGPIXELSX: case LOGPIXELSY: return platform::ScreenDpi();
    case PHYSICALOFFSETX: case PHYSICALOFFSETY: return 0;
    case RASTERCAPS: return 0x0001 | 0x0008 | 0x0800;  // BITBLT | BITMAP64 | STRETCHBLT
    default: return 0;
    }
}

PLATFORM_API HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
    Dc* d = NeedDc(dc);
    if (!d) return nullptr;
    switch (type) {
    case OBJ_PEN: return reinterpret_cast<HGDIOBJ>(d->state.pen);
    case OBJ_BRUSH: return reinterpret_cast<HGDIOBJ>(d->state.brush);
    case OBJ_FONT: return reinterpret_cast<HGDIOBJ>(d->state.font);
    // Only a memory DC holds its bitmap as a selection; for the others the surface they draw on is
    // reported.
    case OBJ_BITMAP: return reinterpret_cast<HGDIOBJ>(d->type == OBJ_MEMDC ? d->state.bitmap : d->target);
    case OBJ_PAL: return reinterpret_cast<HGDIOBJ>(d->state.palette);
    default: return nullptr;
    }
}

// Returns the previous mode, or 0 for a bad DC or mode. The isotropic and anisotropic modes start
// from the extents already in force.
PLATFORM_API int SetMapMode(HDC dc, int mode) {
    Dc* d = NeedDc(dc);
    if (!d || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
    if (d->recorder) d->recorder->Record(0x0103, {mode});
    DcState& s = d->state;
    int old = s.mapMode;
    int perInch;
    if (mode == MM_TEXT) {
        s.windowExt = SIZE{1, 1};
        s.viewportExt = SIZE{1, 1};
    } else if (MetricExtent(mode, perInch)) {
        s.windowExt = SIZE{perInch, perInch};
        // One inch of logical units maps to one inch of pixels. The negative height makes y grow
        // upwards.
        s.viewportExt = SIZE{d->Dpi(), -d->Dpi()};
    }
    s.mapMode = mode;
    // Has to come after the mode is stored, because it does nothing unless the state is already
    // isotropic.
    FixIsotropic(s);
    return old;
}

PLATFORM_API int GetMapMode(HDC dc) {
    Dc* d = NeedDc(dc);
    return d ? d->state.mapMode : 0;
}

PLATFORM_API BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT old) {
    Dc* d = NeedDc(dc);
    if (!d) return FALSE;
    // Metafile records hold their parameters in reverse order, so y goes before x here and in the
    // other origin and extent records.
    if (d->recorder) d->recorder->Record(0x020B, {y, x});
    Give(old, d->state.windowOrg);
    d->state.windowOrg = POINT{x, y};
    return TRUE;
}

PLATFORM_API BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT old) {
    Dc* d = NeedDc(dc);
    if (!d) return FALSE;
    if (d->recorder) d->recorder->Record(0x020D, {y, x});
    Give(old, d->state.viewportOrg);
    d->state.viewportOrg = POINT{x, y};
    return TRUE;
}

// Goes through SetWindowOrgEx, so a metafile receives the resulting absolute origin and old is
// filled in there.
PLATFORM_API BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, LPPOINT old) {
    Dc* d = NeedDc(dc);
    if (!d) return FALSE;
    return SetWindowOrgEx(dc, d->state.windowOrg.x + dx, d->state.windowOrg.y + dy, old);
}

PLATFORM_API BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT old) {
    Dc* d = NeedDc(dc);
    if (!d) return FALSE;
    return SetViewportOrgEx(dc, d->state.viewportOrg.x + dx, d->state.viewportOrg.y + dy, old);
}

PLATFORM_API BOOL SetWindowExtEx(HDC dc, int x, int y, LPSIZE old) {
    Dc* d = NeedDc(dc);
    if (!d) return FALSE;
    if (d->recorder) d->recorder->Record(0x020C, {y, x});
    Give(old, d->state.windowExt);
    // The other modes fix their extents, so the request is ignored but still reported as a
    // success, with old filled in.
    if (d->state.mapMode != MM_ISOTROPIC && d->state.mapMode != MM_ANISOTROPIC) return TRUE;
    // A zero window extent would make the scale divide by zero.
    if (x == 0 || y == 0) return FALSE;
    d->state.windowExt = SIZE{x, y};
    FixIsotropic(d->state);
    return TRUE;
}

PLATFORM_API BOOL SetViewportExtEx(HDC dc, int x, int y, LPSIZE old) {
    Dc* d = NeedDc(dc);
    if (!d) return FALSE;
    if (d->recorder) d->recorder->Record(0x020E, {y, x});
    Give(old, d->state.viewportExt);
    if (d->state.mapMode != MM_ISOTROPIC && d->state.mapMode != MM_ANISOTROPIC) return TRUE;
    // A zero viewport extent would make the scale zero, and ToLogical divides by it.
    if (x == 0 || y == 0) return FALSE;
    d->state.viewportExt = SIZE{x, y};
    FixIsotropic(d->state);
    return TRUE;
}

PLATFORM_API BOOL GetWindowOrgEx(HDC dc, LPPOINT org) {
    Dc* d = NeedDc(dc);
    if (!d) return FALSE;
    Give(org, d->state.windowOrg);
    return TRUE;
}

PLATFORM_API BOOL GetWindowExtEx(HDC dc, LPSIZE ext) {
    Dc* d = NeedDc(dc);
    if (!d) return FALSE;
    Give(ext, d->state.windowExt);
    return TRUE;
}

PLATFORM_API BOOL GetViewportOrgEx(HDC dc, LPPOINT org) {
    Dc* d = NeedDc(dc);
    if (!d) return FALSE;
    Give(org, d->state.viewportOrg);
    return TRUE;
}

PLATFORM_API BOOL GetViewportExtEx(HDC dc, LPSIZE ext) {
    Dc* d = NeedDc(dc);
    if (!d) return FALSE;
    Give(ext, d->state.viewportExt);
    return TRUE;
}

// Converts in place. The points are relative to the DC's origin, not to the surface behind it. A
// null array is accepted only when there is nothing to convert.
PLATFORM_API BOOL DPtoLP(HDC dc, LPPOINT points, int count) {
    Dc* d = NeedDc(dc);
    if (!d || (!points && count > 0)) return FALSE;
    for (int i = 0; i < count; ++i) points[i] = d->ToLogical(points[i].x, points[i].y);
    return TRUE;
}

PLATFORM_API BOOL LPtoDP(HDC dc, LPPOINT points, int count) {
    Dc* d = NeedDc(dc);
    if (!d || (!points && count > 0)) return FALSE;
    for (int i = 0; i < count; ++i) points[i] = d->ToDevice(points[i].x, points[i].y);
    return TRUE;
}

PLATFORM_API COLORREF SetTextColor(HDC dc, COLORREF color) {
    Dc* d = NeedDc(dc);
    if (!d) return CLR_INVALID;
    // Record parameters are 16-bit words, so the colour is split low word first: 0x00FF8040 goes
    // out as 0x8040 and 0x00FF.
    if (d->recorder) d->recorder->Record(0x0209, {static_cast<int>(color & 0xffff), static_cast<int>(color >> 16)});
    COLORREF old = d->state.textColor;
    d->state.textColor = color;
    return old;
}

PLATFORM_API COLORREF GetTextColor(HDC dc) {
    Dc* d = NeedDc(dc);
    return d ? d->state.textColor : CLR_INVALID;
}

PLATFORM_API COLORREF SetBkColor(HDC dc, COLORREF color) {
    Dc* d = NeedDc(dc);
    if (!d) return CLR_INVALID;
    if (d->recorder) d->recorder->Record(0x0201, {static_cast<int>(color & 0xffff), static_cast<int>(color >> 16)});
    COLORREF old = d->state.bkColor;
    d->state.bkColor = color;
    return old;
}

PLATFORM_API COLORREF GetBkColor(HDC dc) {
    Dc* d = NeedDc(dc);
    return d ? d->state.bkColor : CLR_INVALID;
}

PLATFORM_API int SetBkMode(HDC dc, int mode) {
    Dc* d = NeedDc(dc);
    // Zero is not a valid mode, so it can signal failure. The check comes before recording, which
    // keeps rejected values out of the metafile.
    if (!d || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    if (d->recorder) d->recorder->Record(0x0102, {mode});
    int old = d->state.bkMode;
    d->state.bkMode = mode;
    return old;
}

PLATFORM_API int GetBkMode(HDC dc) {
    Dc* d = NeedDc(dc);
    return d ? d->state.bkMode : 0;
}

PLATFORM_API int SetROP2(HDC dc, int mode) {
    Dc* d = NeedDc(dc);
    if (!d || mode < R2_BLACK || mode > R2_WHITE) return 0;
    if (d->recorder) d->recorder->Record(0x0104, {mode});
    int old = d->state.rop2;
    d->state.rop2 = mode;
    return old;
}

PLATFORM_API int GetROP2(HDC dc) {
    Dc* d = NeedDc(dc);
    return d ? d->state.rop2 : 0;
}

PLATFORM_API int SetPolyFillMode(HDC dc, int mode) {
    Dc* d = NeedDc(dc);
    if (!d || (mode != ALTERNATE && mode != WINDING)) return 0;
    if (d->recorder) d->recorder->Record(0x0106, {mode});
    int old = d->state.polyFillMode;
    d->state.polyFillMode = mode;
    return old;
}

PLATFORM_API int SetStretchBltMode(HDC dc, int mode) {
    Dc* d = NeedDc(dc);
    if (!d || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    if (d->recorder) d->recorder->Record(0x0107, {mode});
    int old = d->state.stretchMode;
    d->state.stretchMode = mode;
    return old;
}

PLATFORM_API UINT SetTextAlign(HDC dc, UINT align) {
    Dc* d = NeedDc(dc);
    // Zero is a valid alignment, top left, so failure needs a different value.
    if (!d) return GDI_ERROR;
    if (d->recorder) d->recorder->Record(0x012E, {static_cast<int>(align)});
    UINT old = d->state.textAlign;
    d->state.textAlign = align;
    return old;
}

PLATFORM_API UINT GetTextAlign(HDC dc) {
    Dc* d = NeedDc(dc);
    return d ? d->state.textAlign : GDI_ERROR;
}

PLATFORM_API int SetTextCharacterExtra(HDC dc, int extra) {
    Dc* d = NeedDc(dc);
    // Zero is an ordinary spacing, so failure is reported as the most negative integer.
    if (!d) return static_cast<int>(0x80000000);
    if (d->recorder) d->recorder->Record(0x0108, {extra});
    int old = d->state.charExtra;
    d->state.charExtra = extra;
    return old;
}

PLATFORM_API BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT old) {
    Dc* d = NeedDc(dc);
    if (!d) return FALSE;
    Give(old, d->state.brushOrg);
    d->state.brushOrg = POINT{x, y};
    return TRUE;
}

}  // extern "C"

namespace platform {
// Type and target are set first because the reset picks defaults by type and leaves the target
// alone. The DC must be registered before the reset, which looks it up by handle.
PLATFORM_API HDC CreateDeviceDC(HBITMAP target, POINT origin, HRGN visible) {
    if (!gdi::FindBitmap(reinterpret_cast<HGDIOBJ>(target))) return nullptr;
    auto d = std::make_shared<gdi::Dc>();
    d->type = OBJ_DC;
    d->target = target;
    HDC dc = gdi::AddDc(d);
    ResetDeviceDC(dc, origin, visible);
    return dc;
}

// Returns a DC to its initial state on the same target, so it can be used again under its old
// handle.
PLATFORM_API void ResetDeviceDC(HDC dc, POINT origin, HRGN visible) {
    gdi::Dc* d = gdi::FindDc(dc);
    if (!d) return;
    // Must run before the states are cleared, as the handles stored in them are the only way to
    // find the counts to drop.
    gdi::ReleaseSelections(*d);
    d->saved.clear();
    d->state = gdi::DcState{};
    gdi::SelectDefaults(*d);
    gdi::AddSelections(d->state);
    d->origin = origin;
    d->visible.reset();
    // Without a valid region the DC is limited only by its bitmap and clip.
    if (auto r = gdi::FindRegion(reinterpret_cast<HGDIOBJ>(visible))) d->visible = r->region;
}

// Unlike a reset, this keeps the selected objects, colours, mapping and saved states, and changes
// just where the output lands. Memory and metafile DCs and unknown targets are ignored without any
// change.
PLATFORM_API void MoveDeviceDC(HDC dc, HBITMAP target, POINT origin, HRGN visible) {
    gdi::Dc* d = gdi::FindDc(dc);
    if (!d || d->type != OBJ_DC || !gdi::FindBitmap(reinterpret_cast<HGDIOBJ>(target))) return;
    d->target = target;
    d->origin = origin;
    d->visible.reset();
    if (auto r = gdi::FindRegion(visible)) d->visible = r->region;
}

PLATFORM_API HBITMAP DeviceBitmap(HDC dc) {
    gdi::Dc* d = gdi::FindDc(dc);
    if (!d) return nullptr;
    return d->type == OBJ_MEMDC ? d->state.bitmap : d->target;
}
}  // namespace platform
