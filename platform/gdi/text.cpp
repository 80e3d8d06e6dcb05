// Text metrics, measurement and output.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <strings.h>

#include "font_cache.h"
#include "gdi_dc.h"
#include "metafile_record.h"
#include "platform/win_error.h"
#include "printer_internal.h"
#include "raster.h"

using namespace platform::gdi;

namespace {
// Measures strings, draws them and lists the available fonts for a device context. Measuring and
// drawing both add up the device pixels from Advances, so an extent matches the room a line takes,
// and results go back to callers in logical units. Output runs through TextOutCore, which either
// hands the call to a metafile recorder or fixes a Placement and paints rectangle, background cell
// and glyphs in that order. Enumeration selects a temporary font for each entry and fills its
// metrics with the same code as GetTextMetricsA.
int Count(LPCSTR text, int count) { return count < 0 ? static_cast<int>(std::strlen(text)) : count; }

// Dividing by the scale's absolute value keeps sizes positive on a flipped axis; at 2 pixels per
// unit, 15 pixels become 7.5 and round to 8.
int ToLogicalX(const Dc& dc, int device) { return static_cast<int>(std::lround(device / std::fabs(dc.ScaleX()))); }
int ToLogicalY(const Dc& dc, int device) { return static_cast<int>(std::lround(device / std::fabs(dc.ScaleY()))); }

// Device-pixel advance of each character, with the DC's character extra.
std::vector<int> Advances(const Dc& dc, const DeviceFont& font, LPCSTR text, int count) {
    std::vector<int> out;
    int extra = dc.DeviceLength(dc.state.charExtra, false);
    // The cast keeps bytes from 0x80 up as indexes 128 to 255; a signed char would index before
    // the table. A count of zero or less yields an empty list.
    for (int i = 0; i < count; ++i) out.push_back(font.advance[static_cast<unsigned char>(text[i])] + extra);
    return out;
}

void FillTextMetrics(const Dc& dc, const DeviceFont& f, TEXTMETRICA& tm) {
    std::memset(&tm, 0, sizeof tm);
    tm.tmAscent = ToLogicalY(dc, f.ascent);
    tm.tmDescent = ToLogicalY(dc, f.descent);
    // Adds the two rounded parts instead of rounding the sum, so height equals ascent plus descent
    // exactly. At 2 pixels per unit, 13 and 3 give 7 + 2 = 9, where 16 / 2 would give 8.
    // GetTextExtentPoint32A builds cy the same way.
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = ToLogicalY(dc, f.internalLeading);
    tm.tmExternalLeading = ToLogicalY(dc, f.externalLeading);
    tm.tmAveCharWidth = ToLogicalX(dc, f.averageWidth);
    tm.tmMaxCharWidth = ToLogicalX(dc, f.maxWidth);
    tm.tmWeight = f.bold ? FW_BOLD : FW_NORMAL;
    // The resolution the glyphs were scaled for: the printer's on a printer DC.
    tm.tmDigitizedAspectX = dc.Dpi();
    tm.tmDigitizedAspectY = dc.Dpi();
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xff;
    tm.tmDefaultChar = 0x1f;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = f.italic;
    tm.tmUnderlined = f.underline;
    tm.tmStruckOut = f.strikeOut;
    // The low bit set means variable pitch, as the name of the flag does not say.
    tm.tmPitchAndFamily = static_cast<BYTE>((f.fixedPitch ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE |
                                            (f.logfont.lfPitchAndFamily & 0xf0));
    tm.tmCharSet = f.logfont.lfCharSet;
}

// Where a line of text goes: text space has u along the baseline and v
// down across it; (originX, originY) is text-space (0,0) in the target and
// the line turns counter-clockwise by `angle` radians (the font's
// escapement) around it.
struct Placement {
    double originX = 0, originY = 0;
    double angle = 0;
    int left = 0, baseline = 0;  // text space
    bool Rotated() const { return angle != 0; }
    void ToTarget(double u, double v, double& x, double& y) const {
        // For a quarter turn c is 0 and s is 1: u = 10 lands 10 pixels above the origin, because y
        // grows downwards, and v = 10 lands 10 pixels to its right.
        const double c = std::cos(angle), s = std::sin(angle);
        x = originX + u * c + v * s;
        y = originY - u * s + v * c;
    }
    // Cairo's user space becomes text space.
    void Apply(cairo_t* cr) const {
        cairo_translate(cr, originX, originY);
        // Cairo turns positive angles clockwise when y grows downwards, so the sign is flipped to
        // agree with ToTarget. The translation has to come first, or the line would turn about the
        // surface's corner instead of the origin.
        cairo_rotate(cr, -angle);
    }
    // Target box around a text-space rectangle, turned.
    RECT Bounds(int left, int top, int right, int bottom) const {
        // Once turned, whichever corner lies furthest out depends on the angle, so all four are
        // mapped.
        double xs[4], ys[4];
        ToTarget(left, top, xs[0], ys[0]);
        ToTarget(right, top, xs[1], ys[1]);
        ToTarget(left, bottom, xs[2], ys[2]);
        ToTarget(right, bottom, xs[3], ys[3]);
        // Starts inside out so that the first corner replaces every side; the loop then rounds
        // outwards and adds a pixel of margin.
        RECT r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (int i = 0; i < 4; ++i) {
            r.left = std::min<LONG>(r.left, static_cast<LONG>(std::floor(xs[i])) - 1);
            r.top = std::min<LONG>(r.top, static_cast<LONG>(std::floor(ys[i])) - 1);
            r.right = std::max<LONG>(r.right, static_cast<LONG>(std::ceil(xs[i])) + 1);
            r.bottom = std::max<LONG>(r.bottom, static_cast<LONG>(std::ceil(ys[i])) + 1);
        }
        return r;
    }
};

// Escapement counts tenths of a degree. The remainder turns full circles into exactly 0, which
// Rotated() relies on: 3600 gives 0, 900 gives pi/2 and -900 keeps its sign as -pi/2.
double EscapementRadians(const LOGFONTA& lf) { return (lf.lfEscapement % 3600) * M_PI / 1800.0; }

// The part of `box` worth drawing: inside `clip` when given and the target.
bool DrawBox(const Dc& dc, RECT& box, const RECT* clip) {
    // An empty intersection returns false, and callers then stop before they build a mask.
    if (clip && !IntersectRect(&box, &box, clip)) return false;
    auto target = dc.SurfaceToRead();
    if (!target) return false;
    RECT bounds{0, 0, target->width, target->height};
    return IntersectRect(&box, &box, &bounds);
}

// Draws glyphs (and underline/strike-out) along the placement's baseline,
// clipped additionally to `clip` when given.
void DrawGlyphs(Dc& dc, const DeviceFont& font, LPCSTR text, const std::vector<int>& advances, const Placement& at,
                const RECT* clip) {
    // Runs before the box test below, so a printer gets the text even where it misses the surface.
    // The same glyphs are then painted on the surface too.
    if (dc.printer)
        PrintGlyphs(dc, font, text, advances, [&](cairo_t* cr) { at.Apply(cr); }, at.left, at.baseline, clip);
    int width = 0;
    for (int a : advances) width += a;
    // Ink can reach past a character's advance, as slanted letters do, so the box is widened by
    // the widest character at both ends and by 2 pixels above and below.
    RECT box = at.Bounds(at.left - font.maxWidth, at.baseline - font.ascent - 2, at.left + width + font.maxWidth,
                         at.baseline + font.descent + 2);
    if (!DrawBox(dc, box, clip)) return;
    Mask mask(box);
    cairo_t* cr = mask.Context();
    at.Apply(cr);
    cairo_set_scaled_font(cr, font.scaled);
    std::vector<cairo_glyph_t> glyphs;
    int pen = at.left;
    for (size_t i = 0; i < advances.size(); ++i) {
        // Positions are in text space; the transform set by Apply turns the whole line, so the pen
        // only ever moves along u.
        glyphs.push_back(cairo_glyph_t{font.glyph[static_cast<unsigned char>(text[i])], static_cast<double>(pen),
                                       static_cast<double>(at.baseline)});
        pen += advances[i];
    }
    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    // A fourteenth of the cell height, at least one pixel: ascent 34 and descent 8 give 3, ascent
    // 12 and descent 3 give 1.
    int thickness = std::max(1, (font.ascent + font.descent) / 14);
    if (font.underline) cairo_rectangle(cr, at.left, at.baseline + std::max(1, font.descent / 3), width, thickness);
    if (font.strikeOut) cairo_rectangle(cr, at.left, at.baseline - font.ascent / 3, width, thickness);
    cairo_fill(cr);
    cairo_destroy(cr);
    // Cairo may hold back drawing until a flush, so this comes before the mask is used.
    cairo_surface_flush(mask.surface);
    PaintMask(dc, mask, PaintSource::Solid(dc, dc.state.textColor), R2_COPYPEN);
    if (dc.printer) KeepPrintedText(dc, box);
}

// The background cell of an OPAQUE line of text, turned with the text.
void DrawCell(Dc& dc, const DeviceFont& font, int width, const Placement& at, const RECT* clip) {
    const int top = at.baseline - font.ascent, bottom = at.baseline + font.descent;
    // An upright cell is a plain rectangle and needs no mask. Its origin came from an integer
    // POINT, so the casts lose nothing.
    if (!at.Rotated()) {
        RECT cell{at.left, top, at.left + width, bottom};
        OffsetRect(&cell, static_cast<int>(at.originX), static_cast<int>(at.originY));
        if (clip) IntersectRect(&cell, &cell, clip);
        PaintRect(dc, cell, PaintSource::Solid(dc, dc.state.bkColor), R2_COPYPEN);
        return;
    }
    RECT box = at.Bounds(at.left, top, at.left + width, bottom);
    if (!DrawBox(dc, box, clip)) return;
    Mask mask(box);
    cairo_t* cr = mask.Context();
    at.Apply(cr);
    cairo_rectangle(cr, at.left, top, width, bottom - top);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(mask.surface);
    PaintMask(dc, mask, PaintSource::Solid(dc, dc.state.bkColor), R2_COPYPEN);
}

BOOL TextOutCore(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, int count, const INT* dx) {
    Dc* d = NeedDc(hdc);
    // Null text is accepted only with a count of zero or less. Such a call draws no glyphs but can
    // still fill the rectangle for ETO_OPAQUE.
    if (!d || (count > 0 && !text)) return FALSE;
    // A recording DC stores the arguments in logical units as given and returns before the font,
    // alignment or current position is looked at.
    if (d->recorder) {
        RecordTextOut(*d->recorder, x, y, options, rect, text, count, dx);
        return TRUE;
    }
    const DeviceFont& font = DcFont(*d);
    std::vector<int> advances = Advances(*d, font, text, count);
    // Caller's spacing replaces the advances entirely, including the character extra that Advances
    // added; it must hold count entries.
    if (dx)
        for (int i = 0; i < count; ++i) advances[i] = d->DeviceLength(dx[i], false);
    int width = 0;
    for (int a : advances) width += a;
    bool updateCp = d->state.textAlign & TA_UPDATECP;
    // With TA_UPDATECP the x and y arguments are ignored and the line starts at the current
    // position.
    POINT logical = updateCp ? d->state.position : POINT{x, y};
    POINT p = d->ToDevice(logical.x, logical.y);
    p.x += d->origin.x;
    p.y += d->origin.y;
    Placement at;
    at.originX = p.x;
    at.originY = p.y;
    at.angle = EscapementRadians(font.logfont);
    UINT align = d->state.textAlign;
    // TA_CENTER contains the TA_RIGHT bit, so it is compared whole and tested first; otherwise
    // centred text would be taken for right-aligned. A width of 31 gives left = -15 when centred
    // and -31 when right-aligned.
    if ((align & TA_CENTER) == TA_CENTER)
        at.left = -width / 2;
    else if (align & TA_RIGHT)
        at.left = -width;
    // The reference point is v = 0, so the baseline shifts around it: with ascent 15 and descent 4
    // it is 15 for top, 0 for baseline and -4 for bottom. TA_BASELINE contains the TA_BOTTOM bit,
    // hence the same whole comparison.
    at.baseline = font.ascent;
    if ((align & TA_BASELINE) == TA_BASELINE)
        at.baseline = 0;
    else if (align & TA_BOTTOM)
        at.baseline = -font.descent;
    // Centred text leaves the position alone. The start point p was taken above, so moving the
    // position here does not shift this line.
    if (updateCp && (align & TA_CENTER) != TA_CENTER) {
        // The current position moves along the baseline.
        double along = (align & TA_RIGHT) ? -width : width;
        d->state.position.x += ToLogicalX(*d, static_cast<int>(std::lround(along * std::cos(at.angle))));
        d->state.position.y -= ToLogicalY(*d, static_cast<int>(std::lround(along * std::sin(at.angle))));
    }
    RECT target{};
    if (rect) target = DeviceRect(*d, rect->left, rect->top, rect->right, rect->bottom);
    const RECT* clip = rect && (options & ETO_CLIPPED) ? &target : nullptr;
    // Filled whatever the background mode is, and not turned with the font. It must precede the
    // cell and glyphs, which would otherwise be covered.
    if (rect && (options & ETO_OPAQUE))
        PaintRect(*d, target, PaintSource::Solid(*d, d->state.bkColor), R2_COPYPEN);
    if (d->state.bkMode == OPAQUE && count > 0) DrawCell(*d, font, width, at, clip);
    if (count > 0) DrawGlyphs(*d, font, text, advances, at, clip);
    return TRUE;
}
}  // namespace

extern "C" {

PLATFORM_API BOOL GetTextMetricsA(HDC dc, LPTEXTMETRICA metrics) {
    Dc* d = NeedDc(dc);
    if (!d || !metrics) return FALSE;
    FillTextMetrics(*d, DcFont(*d), *metrics);
    return TRUE;
}

PLATFORM_API BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, LPSIZE size) {
    Dc* d = NeedDc(dc);
    if (!d || !size || (count > 0 && !text)) return FALSE;
    const DeviceFont& font = DcFont(*d);
    int width = 0;
    // A negative count measures up to the terminating zero.
    for (int a : Advances(*d, font, text, Count(text ? text : "", count))) width += a;
    // Converting the sum rounds once: three 5-pixel characters at 2 pixels per unit give 15 / 2,
    // so 8, while rounding each would give 9.
    size->cx = ToLogicalX(*d, width);
    size->cy = ToLogicalY(*d, font.ascent) + ToLogicalY(*d, font.descent);
    return TRUE;
}

PLATFORM_API BOOL GetTextExtentPointA(HDC dc, LPCSTR text, int count, LPSIZE size) {
    return GetTextExtentPoint32A(dc, text, count, size);
}

PLATFORM_API BOOL GetCharWidthA(HDC dc, UINT first, UINT last, LPINT widths) {
    Dc* d = NeedDc(dc);
    // Limiting last to 255 keeps the index within single-byte characters and lets the unsigned
    // loop end. The caller's array needs last - first + 1 entries.
    if (!d || !widths || first > last || last > 255) return FALSE;
    const DeviceFont& font = DcFont(*d);
    for (UINT c = first; c <= last; ++c) widths[c - first] = ToLogicalX(*d, font.advance[c]);
    return TRUE;
}

PLATFORM_API int GetTextFaceA(HDC dc, int count, LPSTR face) {
    Dc* d = NeedDc(dc);
    if (!d) return 0;
    LOGFONTA lf{};
    if (auto font = FindFont(reinterpret_cast<HGDIOBJ>(d->state.font))) lf = font->logfont;
    int length = static_cast<int>(std::strlen(lf.lfFaceName));
    // This length counts the terminator, while the copying path returns the characters without it:
    // for "Arial" a null buffer gives 6, a count of 4 copies "Ari" and returns 3.
    if (!face) return length + 1;
    if (count <= 0) return 0;
    int n = std::min(length, count - 1);
    std::memcpy(face, lf.lfFaceName, static_cast<size_t>(n));
    face[n] = 0;
    return n;
}

PLATFORM_API BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count) {
    return TextOutCore(dc, x, y, 0, nullptr, text, count, nullptr);
}

PLATFORM_API BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                              const INT* dx) {
    return TextOutCore(dc, x, y, options, rect, text, static_cast<int>(count), dx);
}

}  // extern "C"

namespace {
struct FaceEntry {
    const char* name;
    BYTE pitchAndFamily;
};
const FaceEntry kFamilies[] = {
    {"Arial", VARIABLE_PITCH | FF_SWISS},
    {"Courier New", FIXED_PITCH | FF_MODERN},
    {"MS Sans Serif", VARIABLE_PITCH | FF_SWISS},
    {"Times New Roman", VARIABLE_PITCH | FF_ROMAN},
};
// The regular style stays first, because a listing of one style per family takes only this entry.
// The 4 in Enumerate has to match the number of rows.
const struct {
    LONG weight;
    BYTE italic;
} kStyles[] = {{FW_NORMAL, 0}, {FW_BOLD, 0}, {FW_NORMAL, 1}, {FW_BOLD, 1}};

int Enumerate(HDC dc, LPCSTR family, FONTENUMPROCA proc, LPARAM data, bool allStyles) {
    Dc* d = NeedDc(dc);
    if (!d || !proc) return 0;
    // Stays 1 when no family matches, so a name that is not listed returns 1 without a callback.
    int result = 1;
    for (const FaceEntry& face : kFamilies) {
        if (family && strcasecmp(family, face.name) != 0) continue;
        // Without a name each family is reported once. A named one gets four callbacks from
        // EnumFontFamiliesA but one from EnumFontsA.
        int styles = family && allStyles ? 4 : 1;
        for (int s = 0; s < styles; ++s) {
            ENUMLOGFONTA elf{};
            LOGFONTA& lf = elf.elfLogFont;
            // 12 points at the device's resolution.
            lf.lfHeight = static_cast<LONG>(std::lround(12.0 * d->Dpi() / 72.0));
            lf.lfWeight = kStyles[s].weight;
            lf.lfItalic = kStyles[s].italic;
            lf.lfCharSet = ANSI_CHARSET;
            lf.lfOutPrecision = OUT_TT_PRECIS;
            lf.lfPitchAndFamily = face.pitchAndFamily;
            // The structure was zeroed, so leaving the last byte alone keeps the name terminated.
            std::strncpy(lf.lfFaceName, face.name, LF_FACESIZE - 1);
            NEWTEXTMETRICA tm{};
            // FillTextMetrics needs a realised font, so one is selected for a moment. The DC gets
            // its own font back before the callback runs.
            HFONT font = CreateFontIndirectA(&lf);
            HGDIOBJ old = SelectObject(dc, font);
            FillTextMetrics(*d, DcFont(*d), tm);
            SelectObject(dc, old);
            DeleteObject(font);
            tm.ntmSizeEM = 2048;
            result = proc(&lf, &tm, TRUETYPE_FONTTYPE, data);
            // A zero from the callback ends the whole listing, not just this family.
            if (!result) return 0;
        }
    }
    return result;
}
}  // namespace

extern "C" {
PLATFORM_API int EnumFontFamiliesA(HDC dc, LPCSTR family, FONTENUMPROCA proc, LPARAM data) {
    return Enumerate(dc, family, proc, data, true);
}

PLATFORM_API int EnumFontsA(HDC dc, LPCSTR face, FONTENUMPROCA proc, LPARAM data) {
    return Enumerate(dc, face, proc, data, false);
}
}  // extern "C"
