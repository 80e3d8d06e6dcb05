// Text metrics, measurement and output.
#include <cmath>
#include <cstring>
#include <strings.h>

#include "font_cache.h"
#include "metafile_record.h"
#include "platform/win_error.h"
#include "raster.h"

using namespace platform::gdi;

namespace {
Dc* Need(HDC dc) {
    Dc* d = FindDc(dc);
    if (!d) SetLastError(ERROR_INVALID_HANDLE);
    return d;
}

int Count(LPCSTR text, int count) { return count < 0 ? static_cast<int>(std::strlen(text)) : count; }

int ToLogicalX(const Dc& dc, int device) { return static_cast<int>(std::lround(device / std::fabs(dc.ScaleX()))); }
int ToLogicalY(const Dc& dc, int device) { return static_cast<int>(std::lround(device / std::fabs(dc.ScaleY()))); }

// Device-pixel advance of each character, with the DC's character extra.
std::vector<int> Advances(const Dc& dc, const DeviceFont& font, LPCSTR text, int count) {
    std::vector<int> out;
    int extra = dc.DeviceLength(dc.state.charExtra, false);
    for (int i = 0; i < count; ++i) out.push_back(font.advance[static_cast<unsigned char>(text[i])] + extra);
    return out;
}

void FillTextMetrics(const Dc& dc, const DeviceFont& f, TEXTMETRICA& tm) {
    std::memset(&tm, 0, sizeof tm);
    tm.tmAscent = ToLogicalY(dc, f.ascent);
    tm.tmDescent = ToLogicalY(dc, f.descent);
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = ToLogicalY(dc, f.internalLeading);
    tm.tmExternalLeading = ToLogicalY(dc, f.externalLeading);
    tm.tmAveCharWidth = ToLogicalX(dc, f.averageWidth);
    tm.tmMaxCharWidth = ToLogicalX(dc, f.maxWidth);
    tm.tmWeight = f.bold ? FW_BOLD : FW_NORMAL;
    tm.tmDigitizedAspectX = platform::kScreenDpi;
    tm.tmDigitizedAspectY = platform::kScreenDpi;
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

// Draws glyphs (and underline/strike-out) with their left baseline point at
// target (x, y), clipped additionally to `clip` when given.
void DrawGlyphs(Dc& dc, const DeviceFont& font, LPCSTR text, const std::vector<int>& advances, int x, int y,
                const RECT* clip) {
    int width = 0;
    for (int a : advances) width += a;
    RECT box{x - font.maxWidth, y - font.ascent - 2, x + width + font.maxWidth, y + font.descent + 2};
    if (clip && !IntersectRect(&box, &box, clip)) return;
    auto target = dc.Surface();
    if (!target) return;
    RECT bounds{0, 0, target->width, target->height};
    if (!IntersectRect(&box, &box, &bounds)) return;
    Mask mask(box);
    cairo_t* cr = mask.Context();
    cairo_set_scaled_font(cr, font.scaled);
    std::vector<cairo_glyph_t> glyphs;
    int pen = x;
    for (size_t i = 0; i < advances.size(); ++i) {
        glyphs.push_back(cairo_glyph_t{font.glyph[static_cast<unsigned char>(text[i])], static_cast<double>(pen),
                                       static_cast<double>(y)});
        pen += advances[i];
    }
    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    int thickness = std::max(1, (font.ascent + font.descent) / 14);
    if (font.underline) cairo_rectangle(cr, x, y + std::max(1, font.descent / 3), width, thickness);
    if (font.strikeOut) cairo_rectangle(cr, x, y - font.ascent / 3, width, thickness);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(mask.surface);
    PaintMask(dc, mask, PaintSource::Solid(dc, dc.state.textColor), R2_COPYPEN);
}

BOOL TextOutCore(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, int count, const INT* dx) {
    Dc* d = Need(hdc);
    if (!d || (count > 0 && !text)) return FALSE;
    if (d->recorder) {
        RecordTextOut(*d->recorder, x, y, options, rect, text, count, dx);
        return TRUE;
    }
    const DeviceFont& font = DcFont(*d);
    std::vector<int> advances = Advances(*d, font, text, count);
    if (dx)
        for (int i = 0; i < count; ++i) advances[i] = d->DeviceLength(dx[i], false);
    int width = 0;
    for (int a : advances) width += a;
    bool updateCp = d->state.textAlign & TA_UPDATECP;
    POINT logical = updateCp ? d->state.position : POINT{x, y};
    POINT p = d->ToDevice(logical.x, logical.y);
    p.x += d->origin.x;
    p.y += d->origin.y;
    UINT align = d->state.textAlign;
    int left = p.x;
    if ((align & TA_CENTER) == TA_CENTER)
        left = p.x - width / 2;
    else if (align & TA_RIGHT)
        left = p.x - width;
    int baseline = p.y + font.ascent;
    if ((align & TA_BASELINE) == TA_BASELINE)
        baseline = p.y;
    else if (align & TA_BOTTOM)
        baseline = p.y - font.descent;
    if (updateCp) {
        int logicalWidth = ToLogicalX(*d, width);
        if ((align & TA_CENTER) != TA_CENTER)
            d->state.position.x += (align & TA_RIGHT) ? -logicalWidth : logicalWidth;
    }
    RECT target{};
    if (rect) target = DeviceRect(*d, rect->left, rect->top, rect->right, rect->bottom);
    if (rect && (options & ETO_OPAQUE))
        PaintRect(*d, target, PaintSource::Solid(*d, d->state.bkColor), R2_COPYPEN);
    if (d->state.bkMode == OPAQUE && count > 0) {
        RECT cell{left, baseline - font.ascent, left + width, baseline + font.descent};
        if (rect && (options & ETO_CLIPPED)) IntersectRect(&cell, &cell, &target);
        PaintRect(*d, cell, PaintSource::Solid(*d, d->state.bkColor), R2_COPYPEN);
    }
    if (count > 0) DrawGlyphs(*d, font, text, advances, left, baseline, rect && (options & ETO_CLIPPED) ? &target : nullptr);
    return TRUE;
}
}  // namespace

extern "C" {

PLATFORM_API BOOL GetTextMetricsA(HDC dc, LPTEXTMETRICA metrics) {
    Dc* d = Need(dc);
    if (!d || !metrics) return FALSE;
    FillTextMetrics(*d, DcFont(*d), *metrics);
    return TRUE;
}

PLATFORM_API BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, LPSIZE size) {
    Dc* d = Need(dc);
    if (!d || !size || (count > 0 && !text)) return FALSE;
    const DeviceFont& font = DcFont(*d);
    int width = 0;
    for (int a : Advances(*d, font, text, Count(text ? text : "", count))) width += a;
    size->cx = ToLogicalX(*d, width);
    size->cy = ToLogicalY(*d, font.ascent) + ToLogicalY(*d, font.descent);
    return TRUE;
}

PLATFORM_API BOOL GetTextExtentPointA(HDC dc, LPCSTR text, int count, LPSIZE size) {
    return GetTextExtentPoint32A(dc, text, count, size);
}

PLATFORM_API BOOL GetCharWidthA(HDC dc, UINT first, UINT last, LPINT widths) {
    Dc* d = Need(dc);
    if (!d || !widths || first > last || last > 255) return FALSE;
    const DeviceFont& font = DcFont(*d);
    for (UINT c = first; c <= last; ++c) widths[c - first] = ToLogicalX(*d, font.advance[c]);
    return TRUE;
}

PLATFORM_API int GetTextFaceA(HDC dc, int count, LPSTR face) {
    Dc* d = Need(dc);
    if (!d) return 0;
    LOGFONTA lf{};
    if (auto font = FindFont(reinterpret_cast<HGDIOBJ>(d->state.font))) lf = font->logfont;
    int length = static_cast<int>(std::strlen(lf.lfFaceName));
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
const struct {
    LONG weight;
    BYTE italic;
} kStyles[] = {{FW_NORMAL, 0}, {FW_BOLD, 0}, {FW_NORMAL, 1}, {FW_BOLD, 1}};

int Enumerate(HDC dc, LPCSTR family, FONTENUMPROCA proc, LPARAM data, bool allStyles) {
    Dc* d = Need(dc);
    if (!d || !proc) return 0;
    int result = 1;
    for (const FaceEntry& face : kFamilies) {
        if (family && strcasecmp(family, face.name) != 0) continue;
        int styles = family && allStyles ? 4 : 1;
        for (int s = 0; s < styles; ++s) {
            ENUMLOGFONTA elf{};
            LOGFONTA& lf = elf.elfLogFont;
            lf.lfHeight = 16;
            lf.lfWeight = kStyles[s].weight;
            lf.lfItalic = kStyles[s].italic;
            lf.lfCharSet = ANSI_CHARSET;
            lf.lfOutPrecision = OUT_TT_PRECIS;
            lf.lfPitchAndFamily = face.pitchAndFamily;
            std::strncpy(lf.lfFaceName, face.name, LF_FACESIZE - 1);
            NEWTEXTMETRICA tm{};
            HFONT font = CreateFontIndirectA(&lf);
            HGDIOBJ old = SelectObject(dc, font);
            FillTextMetrics(*d, DcFont(*d), tm);
            SelectObject(dc, old);
            DeleteObject(font);
            tm.ntmSizeEM = 2048;
            result = proc(&lf, &tm, TRUETYPE_FONTTYPE, data);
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
