/*
 * Keeps one set of GDI objects selected in the current drawing DC and rebuilds each only when the
 * style asked for differs from the remembered key. DrawSelectObjectPens takes the DC from the
 * current view context and passes the style through SelectPen, SelectBrushes and, on request,
 * SelectFont, which share the single DrawCacheState. The pen and brush keys do not include the DC,
 * so DrawResetGdiCache has to run while the old DC is still current. The remaining functions
 * compute row origins and scaled points without touching the cache.
 */
#include "pane/draw_state.h"

#include <algorithm>
#include <cstring>

#include "layout/units.h"
#include "model/byte_io.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pane/fonts.h"
#include "view_context.h"

namespace views {

namespace {

constexpr uint32_t kNothing = 0xFFFFFFFF;   // a key no colour has

// A colour with bits outside kColourMask means "none": the callers then select a null pen or brush
// instead of creating one.
bool Usable(uint32_t colour) { return (colour & kColourMask) == colour; }

int PenStyle(uint32_t kind) {
    switch (kind) {
        case 3: return PS_DASH;
        case 4: return PS_DOT;
        case 5: return PS_DASHDOT;
        case 6: return PS_DASHDOTDOT;
        case 8: return PS_NULL;
        default: return PS_SOLID;
    }
}

// Width counts as a change only for kind 0, and scale only while a view is current, because the
// pen's width depends on them only then.
void SelectPen(HDC dc, const ObjStyleBlock& s, uint32_t scale) {
    DrawCacheState& c = DrawCache();
    const bool rebuild = s.lineColour != c.lineColour || s.lineKind != c.lineKind ||
                         (s.lineKind == 0 && s.lineWidth != c.lineWidth) ||
                         (ObjCurrentView() && scale != c.penScale);
    if (!rebuild) return;
    int width = 1;
    // Divides layout units by the scale, rounding to nearest: 320 at scale 16 gives (320 + 8) / 16
    // = 20. Other line kinds keep width 1, which GDI needs to draw dashes and dots.
    if (s.lineKind == 0 && ObjCurrentView()) width = std::max<int>(1, (s.lineWidth + static_cast<int>(scale) / 2) / static_cast<int>(scale));
    HPEN made = nullptr;
    if (Usable(s.lineColour) && PenStyle(s.lineKind) != PS_NULL) made = CreatePen(PenStyle(s.lineKind), width, s.lineColour);
    if (made) SelectObject(dc, made);
    else SelectObject(dc, GetStockObject(NULL_PEN));
    // The old pen goes only after another is selected, since GDI does not delete a pen that a DC
    // still holds.
    if (c.pen) DeleteObject(c.pen);
    c.pen = made;
    c.lineColour = s.lineColour;
    c.lineKind = s.lineKind;
    c.lineWidth = s.lineWidth;
    c.penScale = scale;
}

void SelectBrushes(HDC dc, const ObjStyleBlock& s) {
    DrawCacheState& c = DrawCache();
    if (s.fillColour != c.fillColour) {
        HBRUSH made = Usable(s.fillColour) ? CreateSolidBrush(s.fillColour) : nullptr;
        if (made) SelectObject(dc, made);
        else SelectObject(dc, GetStockObject(NULL_BRUSH));
        // Without a fill, text and the gaps of dashed lines must let what lies beneath show
        // through.
        SetBkMode(dc, made ? OPAQUE : TRANSPARENT);
        if (c.brush) DeleteObject(c.brush);
        c.brush = made;
        c.fillColour = s.fillColour;
    }
    if (s.shadowColour != c.shadowColour) {
        // The shadow brush is only stored here, never selected, so it can be deleted before its
        // successor exists.
        if (c.shadowBrush) DeleteObject(c.shadowBrush);
        c.shadowBrush = Usable(s.shadowColour) ? CreateSolidBrush(s.shadowColour) : nullptr;
        c.shadowColour = s.shadowColour;
    }
    if (s.fillColour != c.backgroundKey) {
        if (Usable(s.fillColour)) SetBkColor(dc, s.fillColour);
        c.backgroundKey = s.fillColour;
    }
}

bool SameFontKey(const ObjFontPart& a, const ObjFontPart& b) {
    return a.height == b.height && a.face == b.face && a.style == b.style;
}

// Unlike the pen, the font is keyed by DC as well. The same font is put into the reference DC, so
// that text measured there matches what is painted.
void SelectFont(HDC dc, const ObjFontPart& f, uint32_t scale) {
    DrawCacheState& c = DrawCache();
    app::CurrentViewContext& ctx = app::CurrentView();
    const bool rebuild = !c.fontKeySet || !SameFontKey(f, c.fontKey) || c.fontDC != dc ||
                         (ObjCurrentView() && scale != c.fontScale);
    if (!rebuild) return;
    HFONT font = FontCreateForPart(f, true, dc, scale);
    if (font) SelectObject(dc, font);
    else SelectObject(dc, GetStockObject(SYSTEM_FONT));
    HDC reference = ctx.referenceDC;
    if (reference && reference != dc && font) {
        SelectObject(reference, font);
        c.measuringHasFont = true;
    } else if (c.measuringHasFont && reference) {
        // No font could be made or the reference DC is now the drawing DC, so the earlier font is
        // taken out before its use is given back.
        SelectObject(reference, GetStockObject(SYSTEM_FONT));
        c.measuringHasFont = false;
    }
    GetTextMetricsA(dc, &c.measureMetrics);
    if (reference && reference != dc) GetTextMetricsA(reference, &c.referenceMetrics);
    else c.referenceMetrics = c.measureMetrics;
    // Released after the new font was acquired: if both are the same cache entry, its count goes
    // from 2 to 1 and never touches 0.
    if (c.font) FontRelease(c.font);
    c.font = font;
    c.fontKey = f;
    c.fontKeySet = true;
    c.fontDC = dc;
    c.fontScale = scale;
}

}  // namespace

DrawCacheState& DrawCache() {
    static DrawCacheState state;
    return state;
}

StyleWithFont StyleOfSlot(const ObjSlot* slot) {
    StyleWithFont s;
    if (slot) s.style = slot->style, s.font = slot->font;
    return s;
}

// Height -1 with no face still gives a valid font: FontCreateForPart raises the height to its
// minimum of 80, and the empty face name leaves the choice to GDI.
StyleWithFont StyleOfPart(const ObjStyleBlock& style) {
    StyleWithFont s;
    s.style = style;
    s.font.height = -1;
    s.font.face = kNoFace;
    return s;
}

// The reset must come first, because the assignment overwrites the handles without deleting them.
// Unlike the reset alone, this also clears the suspended flag.
void DrawInitGlobals() {
    DrawResetGdiCache();
    DrawCache() = DrawCacheState{};
    DrawCache().fillColour = DrawCache().backgroundKey = DrawCache().textColour = kNothing;
    DrawCache().shadowColour = DrawCache().lineColour = kNothing;
}

// Stock objects replace the cached ones before anything is deleted. The flag suspended survives,
// so a reset during a suspension does not end it.
void DrawResetGdiCache() {
    DrawCacheState& c = DrawCache();
    app::CurrentViewContext& ctx = app::CurrentView();
    if ((c.pen || c.brush || c.font) && ctx.drawDC) {
        SelectObject(ctx.drawDC, GetStockObject(BLACK_PEN));
        SelectObject(ctx.drawDC, GetStockObject(BLACK_BRUSH));
        SelectObject(ctx.drawDC, GetStockObject(SYSTEM_FONT));
    }
    if (c.measuringHasFont && ctx.referenceDC) SelectObject(ctx.referenceDC, GetStockObject(SYSTEM_FONT));
    if (c.pen) DeleteObject(c.pen);
    if (c.brush) DeleteObject(c.brush);
    if (c.shadowBrush) DeleteObject(c.shadowBrush);
    if (c.font) FontRelease(c.font);
    const bool suspended = c.suspended;
    c = DrawCacheState{};
    c.suspended = suspended;
    // The default key 0 is black, so without this the first black pen or brush would be taken as
    // already selected.
    c.fillColour = c.backgroundKey = c.textColour = c.shadowColour = c.lineColour = kNothing;
}

void DrawSelectObjectPens(const StyleWithFont& style, uint32_t flags) {
    DrawCacheState& c = DrawCache();
    if (c.suspended) return;
    HDC dc = app::CurrentView().drawDC;
    if (!dc) return;
    const uint32_t scale = ObjCurrentScale();
    SelectPen(dc, style.style, scale);
    SelectBrushes(dc, style.style);
    if (flags & 1) {
        SelectFont(dc, style.font, scale);
        const COLORREF text = style.style.textColour & kColourMask;
        // The DC is asked too, because code that sets the text colour directly leaves the cached
        // key out of date.
        if (style.style.textColour != c.textColour || GetTextColor(dc) != text) {
            SetTextColor(dc, text);
            c.textColour = style.style.textColour;
        }
    }
    c.scale = ObjCurrentView() ? scale : kScale100;
}

void DrawSelectPensNoFill(const StyleWithFont& style, uint32_t flags) {
    // Works on a copy, so the caller's style stays intact. Line kind, line width and font are
    // passed on as they are.
    StyleWithFont copy = style;
    copy.style.lineColour = 0;
    copy.style.textColour = 0;
    copy.style.fillColour = kColourNone;
    copy.style.shadowColour = kColourNone;
    DrawSelectObjectPens(copy, flags);
}

void DrawMarkFrame(const LRect& rect) {
    HDC dc = app::CurrentView().drawDC;
    if (!dc) return;
    const ViewInstance* v = ObjCurrentView();
    const int32_t none[2] = {0, 0};
    const LRect r = ViewLayoutToWindowRect(rect, v ? v->origin : none, ObjCurrentScale());
    // Emptied before SaveDC, so the saved state refers to no cached object that could later be
    // deleted.
    DrawResetGdiCache();
    const int saved = SaveDC(dc);
    HPEN blue = CreatePen(PS_SOLID, ObjDrawing().pixel, 0x00FF0000);
    SelectObject(dc, blue);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    SetBkMode(dc, TRANSPARENT);
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    // Restoring takes the blue pen out of the DC, which has to happen before it is deleted.
    RestoreDC(dc, saved);
    DeleteObject(blue);
    DrawResetGdiCache();
}

// With firstRow 2 and rowHeight 300, row 5 at y 100 moves to 100 + 3 * 300 = 1000.
RowOrigin ViewRepeatRowOrigin(const RowOrigin& p, int32_t firstRow, int32_t rowHeight) {
    return RowOrigin{p.row, p.x, p.y + (p.row - firstRow) * rowHeight};
}

// Steps down row by row: y 1000 with rowHeight 300 and firstRow 2 becomes row 5, y 100. A
// rowHeight of zero or less returns firstRow and the point unchanged, where the loop would
// otherwise not end.
RowOrigin ViewRowAtPoint(int32_t x, int32_t y, int32_t firstRow, int32_t rowHeight) {
    RowOrigin r{firstRow, x, y};
    while (rowHeight > 0 && r.y > rowHeight) {
        r.y -= rowHeight;
        ++r.row;
    }
    return r;
}

POINT ViewScalePoint(int32_t x, int32_t y, uint32_t scale) {
    return POINT{static_cast<LONG>(x * static_cast<int32_t>(scale)), static_cast<LONG>(y * static_cast<int32_t>(scale))};
}

bool ObjStyleBlockRead(ObjStyleBlock* block, uint32_t version) {
    DocReader r;
    return StyleBlock(r, version, block);
}

}  // namespace views
