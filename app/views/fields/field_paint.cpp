/*
 * Draws a field object and its column heading, and measures fonts and texts for the label layout
 * and the printed extent. Measuring goes through WithFont into cached memory DCs mapped in twips,
 * so it works outside painting, and the results are scaled to layout units. Drawing goes to the
 * current view's DC in window units, with ToWindow converting lengths. FldObjPaint gets the value
 * text, draws background, text, lines, label and button in that order, and ends by showing or
 * hiding the scroll bar. A text that arrives in a global block is locked for use and freed here.
 */
#include "fields/field_paint.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "app_state.h"
#include "fields/field_list_window.h"
#include "fields/field_objects.h"
#include "fields/object_drawing.h"
#include "fields/print_continued.h"
#include "layout/units.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pane/draw_state.h"
#include "pane/fonts.h"
#include "pane/shared_drawing.h"
#include "pane/view_paint.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace views {
namespace {

constexpr int32_t kTextMarginUnits = 320;   // one point

// A memory DC mapped in twips for measuring outside painting.
HDC MeasureDc() {
    // The DC is made on first use and kept for later calls; if it could not be made, the next call
    // tries again. At 96 pixels to the inch, 1440 twips map to 96 pixels, so measured sizes come
    // in steps of about 15 twips.
    static HDC dc = nullptr;
    if (!dc) {
        dc = CreateCompatibleDC(nullptr);
        if (dc) {
            SetMapMode(dc, MM_ANISOTROPIC);
            SetWindowExtEx(dc, kTwipsPerInch, kTwipsPerInch, nullptr);
            SetViewportExtEx(dc, std::max(1, GetDeviceCaps(dc, LOGPIXELSX)), std::max(1, GetDeviceCaps(dc, LOGPIXELSY)),
                             nullptr);
        }
    }
    return dc;
}

// A measuring DC with one device unit per twip: text measured there is
// not rounded to screen pixels glyph by glyph, so its width is the one it
// prints at.
HDC FineMeasureDc() {
    static HDC dc = nullptr;
    if (!dc) {
        dc = CreateCompatibleDC(nullptr);
        if (dc) {
            SetMapMode(dc, MM_ANISOTROPIC);
            SetWindowExtEx(dc, kTwipsPerInch, kTwipsPerInch, nullptr);
            SetViewportExtEx(dc, kTwipsPerInch, kTwipsPerInch, nullptr);
        }
    }
    return dc;
}

// Runs `measure` with the font selected into the measuring DC (or `dc`)
// at 100 %.
template <typename F>
void WithFont(const ObjFontPart& font, F measure, HDC dc = MeasureDc()) {
    // Without a DC the callback does not run, so callers must start from values that can stand,
    // such as zero metrics or a zero width.
    if (!dc) return;
    HFONT f = FontCreateForPart(font, true, dc, kScale100);
    HGDIOBJ old = f ? SelectObject(dc, f) : SelectObject(dc, GetStockObject(SYSTEM_FONT));
    measure(dc);
    SelectObject(dc, old);
    if (f) FontRelease(f);
}

// Layout units to the view's window units (lengths).
LONG ToWindow(int32_t units) { return static_cast<LONG>(units / static_cast<int32_t>(ObjCurrentScale())); }

uint32_t Alignment(uint16_t fontStyle) {
    switch (fontStyle & kFontAlignMask) {
        case kFontCentred: return kTextCentre;
        case kFontRightAligned: return kTextRight;
        default: return kTextLeft;
    }
}

RECT ToRect(const LRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// The label, drawn in its own style inside its rectangle.
void PaintLabel(ObjSlot* s, const FldObjData* d, HDC dc) {
    if (!(s->flags & kFldLabelShown) || d->label.empty()) return;
    LRect lr{};
    // Part 4 is the label and part 2 the value box; 0x40 asks for window units, which the drawing
    // DC takes, in place of layout units.
    ObjSend(s, OM_GETRECT, 4 | 0x40, reinterpret_cast<LPARAM>(&lr));
    if (lr.right <= lr.left || lr.bottom <= lr.top) return;
    const StyleWithFont style{d->labelStyle, d->labelFont};
    DrawSelectObjectPens(style, 1);
    const RECT clip = ToRect(lr);
    const LONG margin = ToWindow(kTextMarginUnits);
    SIZE ext{};
    GetTextExtentPoint32A(dc, d->label.c_str(), static_cast<int>(d->label.size()), &ext);
    LONG x = clip.left + margin;
    // In a rectangle from 100 to 300, a text 80 wide starts at 100 + (200 - 80) / 2 = 160 when
    // centred, and with a margin of 20 at 300 - 20 - 80 = 200 when right-aligned. A text that is
    // too wide can start left of the rectangle and is then clipped.
    if (d->labelFont.style & kFontCentred) x = clip.left + (clip.right - clip.left - ext.cx) / 2;
    else if (d->labelFont.style & kFontRightAligned) x = clip.right - margin - ext.cx;
    LONG y = clip.top;
    if (s->flags & kFldLabelLeft) {
        // A label at a side stands on the value's first line.
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        const FldTextMetrics value = FldMeasureFont(s->font);
        // The drop makes the baselines meet: a value ascent of 200 and a label ascent of 150 move
        // the label down by 50. A label with the larger ascent stays at the top.
        y += std::max<LONG>(0, ToWindow(value.ascent) - tm.tmAscent);
    }
    SetBkMode(dc, TRANSPARENT);
    DrawTextWithEffect(dc, style, x, y, ETO_CLIPPED, &clip, d->label.c_str(), static_cast<int>(d->label.size()),
                       ObjDrawing().pixel);
}

// Dotted lines under each text line across the value box.
void PaintRuledLines(ObjSlot* s, HDC dc, const RECT& box) {
    const FldTextMetrics m = FldMeasureFont(s->font);
    // At least one unit, or the loop below would not end when a small font scales to nothing.
    const LONG step = std::max<LONG>(1, ToWindow(m.height));
    // Width 0 gives a pen one pixel wide at whatever scale; a wider pen would lose the dotted
    // style.
    HPEN dotted = CreatePen(PS_DOT, 0, s->style.lineColour & kColourMask);
    HGDIOBJ old = SelectObject(dc, dotted);
    // With an ascent of 190, no leading and a height of 240, the lines stand 190, 430 and 670
    // below the box's top.
    for (LONG y = box.top + ToWindow(m.ascent + m.externalLeading); y < box.bottom; y += step) {
        MoveToEx(dc, box.left, y, nullptr);
        LineTo(dc, box.right, y);
    }
    SelectObject(dc, old);
    DeleteObject(dotted);
}

// The dotted frame of design mode around the value box.
void PaintDesignFrame(HDC dc, const RECT& box) {
    HPEN dotted = CreatePen(PS_DOT, 0, 0x000000);
    HGDIOBJ oldPen = SelectObject(dc, dotted);
    // Without the null brush Rectangle would fill the box and cover the value text painted before
    // it.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, box.left, box.top, box.right, box.bottom);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(dotted);
}

bool PrintLook(const ViewInstance* v) { return v && (v->options & kViewOptPageView) && !(v->mode & kViewModeFind); }

}  // namespace

int32_t FldTextMargin() { return kTextMarginUnits; }

FldTextMetrics FldMeasureFont(const ObjFontPart& font) {
    FldTextMetrics m;
    WithFont(font, [&](HDC dc) {
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        m.height = tm.tmHeight * kUnitsPerTwip;
        m.ascent = tm.tmAscent * kUnitsPerTwip;
        m.externalLeading = tm.tmExternalLeading * kUnitsPerTwip;
        // Digits are often wider than the average character: a field of
        // n characters must hold n digits.
        SIZE digit{};
        GetTextExtentPoint32A(dc, "0", 1, &digit);
        m.averageWidth = std::max<LONG>({1, tm.tmAveCharWidth, digit.cx}) * kUnitsPerTwip;
    });
    // No font could be made: the stored height stands in, at most the
    // largest a 16-bit twip height holds (a damaged record may give any
    // number, and the drawing units must hold the result).
    constexpr int32_t kLargestTwips = std::numeric_limits<int16_t>::max();
    // A stored height of 0 gives 240 twips and one of 50000 gives 32767. If the measuring did not
    // run, ascent and leading stay 0.
    if (m.height <= 0) m.height = std::clamp<int32_t>(font.height, 240, kLargestTwips) * kUnitsPerTwip;
    if (m.averageWidth <= 0) m.averageWidth = m.height / 2;
    return m;
}

int32_t FldTextWidth(const ObjFontPart& font, const std::string& text) {
    int32_t width = 0;
    WithFont(font, [&](HDC dc) {
        SIZE ext{};
        if (!text.empty()) GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &ext);
        width = ext.cx * kUnitsPerTwip;
    });
    return width;
}

void FldObjLayoutLabel(ObjSlot* s, bool size) {
    FldObjData* d = FldData(s);
    if (!d) return;
    const FldTextMetrics value = FldMeasureFont(s->font);
    d->lineHeight = value.height;
    if (s->flags & kFldLabelShown) {
        const FldTextMetrics label = FldMeasureFont(d->labelFont);
        int32_t w = FldTextWidth(d->labelFont, d->label) + 2 * kTextMarginUnits;
        int32_t h = std::max(value.height, label.height);
        if (s->flags & kFldLabelLeft) h = std::max(h, d->lineHeight);
        // The label is cut to the object's rectangle, and an inverted rectangle gives 0 rather
        // than a negative size.
        d->labelWidth = std::min(w, std::max(0, s->rect.right - s->rect.left));
        d->labelHeight = std::min(h, std::max(0, s->rect.bottom - s->rect.top));
    } else {
        d->labelWidth = d->labelHeight = 0;
    }
    if (size) {
        LRect box{};
        ObjSend(s, OM_GETRECT, 2, reinterpret_cast<LPARAM>(&box));
        // A box 1000 high with lines of 300 holds 3 whole lines. The count is held between 1 and
        // 255 because it is stored in one byte.
        const int32_t lines = d->lineHeight > 0 ? (box.bottom - box.top) / d->lineHeight : 1;
        d->lineCount = static_cast<uint8_t>(std::clamp(lines, 1, 255));
    }
}

// Returns 0 when nothing is drawn: no data or DC, an object hidden on the printed page, or one
// flagged as hidden while data is displayed. Otherwise the result is 1.
intptr_t FldObjPaint(ObjSlot* s, WPARAM w, LPARAM l) {
    FldObjData* d = FldData(s);
    HDC dc = app::CurrentView().drawDC;
    if (!d || !dc) return 0;
    const ViewInstance* v = ObjCurrentView();
    const LayoutRecord* layout = ObjCurrentLayout();
    const PaintFrame* frame = (w & 0x10) ? reinterpret_cast<const PaintFrame*>(l) : nullptr;
    const bool design = v && (v->mode & kViewModeDesign);
    const bool printing = (w & 0x20) != 0;
    const bool measuring = (w & 0x08) != 0;
    const uint16_t flags = static_cast<uint16_t>(ObjSend(s, OM_FLAGS, kOmQuery, 0));
    const bool dropDown = (flags & kFldListMask) == kFldListDropDown;
    // Design mode shows the button regardless of page view; elsewhere it is left out in print and
    // in a page view that is not in find mode.
    const bool dropButton = (s->flags32 & kFld32DropButton) && dropDown && (design || (!printing && !PrintLook(v)));
    const bool scrolling = !measuring && !printing && !PrintLook(v) && layout && (layout->kind & kKindFormLike) &&
                           frame && frame->panel && frame->panel == layout->root;
    if (printing && ObjSend(s, OM_PAGEHIDE, kOmQuery)) return 0;
    if (!design && v && (v->mode & kViewModeData) && (s->flags32 & kFld32HiddenWithData)) return 0;
    if ((flags & kFldListMask) == kFldListInPlace && !design && !printing && !measuring && frame && frame->record) {
        char current[kFldTextSize] = {};
        HGLOBAL held = nullptr;
        // The unformatted value is taken as the list's current choice. A memo text arrives in the
        // block with the buffer left empty, so the block's text replaces it.
        FldObjGetText(s, frame->record, current, false, &held);
        std::string chosen = current;
        if (held) {
            if (const auto* t = static_cast<const char*>(GlobalLock(held))) chosen = t;
            GlobalUnlock(held);
            GlobalFree(held);
        }
        if (FldObjPaintList(s, chosen, frame->record)) return 1;
    }
    if (d->listWindow && !FldListShownInView()) FldObjDropList(s);   // the view left data display
    if (dropDown || (flags & kFldMemo)) FldObjLayoutLabel(s, false);
    ObjDrawBackground(s, w);

    // The value text, or the field's name when there is no record.
    char text[kFldTextSize] = {};
    HGLOBAL block = nullptr;
    const void* record = frame && !design ? frame->record : nullptr;
    if (record) FldObjGetText(s, record, text, true, &block);
    else FldObjDisplayName(s, text, sizeof text);
    // If the lock fails, shown is null and the text is left out, while the label and the button
    // are still drawn.
    const char* shown = block ? static_cast<const char*>(GlobalLock(block)) : text;

    LRect valueBox{};
    ObjSend(s, OM_GETRECT, 2 | 0x40, reinterpret_cast<LPARAM>(&valueBox));
    RECT box = ToRect(valueBox);
    const LONG margin = ToWindow(kTextMarginUnits);
    RECT dropBox = box;
    // The text gives up the width of a scroll bar to the button; dropBox keeps the full box for
    // drawing the button later.
    if (dropButton) box.right -= (GetSystemMetrics(SM_CXVSCROLL)) * std::max<int32_t>(ObjDrawing().pixel, 1);
    bool fitted = true;
    int lines = 0;
    if (!(printing && measuring) && shown) {
        DrawSelectObjectPens(StyleOfSlot(s), 1);
        uint32_t wrap = 0;
        if (!ColourIsNone(s->style.fillColour) && !(flags & kFldSizing)) {
            wrap |= kWrapOpaque;
            SetBkColor(dc, s->style.fillColour & kColourMask);
        }
        wrap |= kWrapNoPlaceholder;
        int skip = 0;
        // The bar's position counts the lines to leave out at the top, so a bar at 3 makes the
        // text start with its fourth line. FldScrollBarScroll relies on this when it has the box
        // repainted.
        if (scrolling && d->scrollBar && IsWindowVisible(d->scrollBar)) skip = GetScrollPos(d->scrollBar, SB_CTL);
        const RECT inner{box.left + margin, box.top, box.right - margin, box.bottom};
        if (printing && (s->flags32 & kFld32PrintContinues)) {
            SetBkMode(dc, TRANSPARENT);
            if (!measuring) FldObjPrintContinued(s, dc, shown, box, frame);
        } else if (!measuring) {
            fitted = TextDrawWrapped(dc, shown, inner, nullptr, wrap, Alignment(s->font.style), skip) != 0;
        }
        if (!fitted && scrolling) {
            RECT all{};
            // The 1 added keeps the count above 0 for an overflowing text, which is what the end
            // of this function tests; RangeTop takes one off the count it is given.
            lines = TextDrawWrapped(dc, shown, inner, &all, kWrapCountAll, Alignment(s->font.style), 0) + 1;
        }
    }
    if (block) {
        GlobalUnlock(block);
        GlobalFree(block);
    }
    if (design || !(w & 0x30)) PaintDesignFrame(dc, box);
    if (flags & kFldRuledLines) PaintRuledLines(s, dc, box);
    PaintLabel(s, d, dc);
    if (dropButton) FldObjDrawDropButton(dc, dropBox, nullptr, ObjDrawing().pixel, margin);
    DrawResetGdiCache();
    // The count is above 0 only when the text overflows where scrolling is possible, so a text
    // that fits again gets its bar hidden.
    if (lines > 0) ObjSend(s, kFldMsgShowScrollBar, static_cast<WPARAM>(lines), 0);
    else ObjSend(s, kFldMsgHideAux, 0, 0);
    return 1;
}

intptr_t FldObjMeasurePrinted(ObjSlot* s, LPARAM l) {
    FldObjData* d = FldData(s);
    auto* out = reinterpret_cast<LRect*>(l);
    if (!d || !out || !((s->flags & kFldSizingMask) || (s->flags32 & kFld32PrintContinues))) return 0;
    LRect box{};
    ObjSend(s, OM_GETRECT, 2, reinterpret_cast<LPARAM>(&box));
    const ViewInstance* v = ObjCurrentView();
    char text[kFldTextSize] = {};
    HGLOBAL block = nullptr;
    if (v && v->recordState) FldObjGetText(s, v->recordState, text, true, &block);
    const char* shown = block ? static_cast<const char*>(GlobalLock(block)) : text;
    int32_t width = 0, height = 0;
    WithFont(s->font, [&](HDC dc) {
        // This DC has one unit per twip, so the rectangle is the box's width in twips, at least 1,
        // with a height of 32767 as room for long texts.
        const RECT r{0, 0, std::max<LONG>(1, (box.right - box.left) / kUnitsPerTwip), 0x7FFF};
        RECT all{};
        TextDrawWrapped(dc, shown ? shown : "", r, &all, kWrapCountAll, kTextLeft, 0);
        // The text is drawn one margin in from the box's left: its extent
        // ends where the text does.
        if (all.right > all.left) width = (all.right - all.left) * kUnitsPerTwip + kTextMarginUnits;
        height = (all.bottom - all.top) * kUnitsPerTwip;
        if (!(s->flags32 & kFld32PrintContinues) || !shown) return;
        // Continued over pages: from the box's top to the last part's end.
        FldPageBands bands = FldPrintPageBands(ObjCurrentLayout(), nullptr, box.top);
        bands = FldPageBands{bands.top / kUnitsPerTwip, bands.bottom / kUnitsPerTwip, bands.step / kUnitsPerTwip};
        const LONG top = box.top / kUnitsPerTwip;
        const RECT column{0, top, r.right, top + 1};
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        const int32_t margin = kTextMarginUnits / kUnitsPerTwip;
        const auto parts = FldPrintParts(dc, shown, column, bands, std::max<LONG>(1, tm.tmHeight),
                                         16 * std::max(margin, 1), kTextLeft, false);
        // With the box at 1000 and a last part at 15000 holding 3 lines of 240, the height is
        // 15000 + 720 - 1000 = 14720 twips, gaps between pages included.
        if (!parts.empty()) height = (parts.back().top + parts.back().lines * tm.tmHeight - top) * kUnitsPerTwip;
    }, FineMeasureDc());
    if (block) {
        GlobalUnlock(block);
        GlobalFree(block);
    }
    // Without these bits the extent may grow past the box's width but not fall below it; with one
    // of them it can shrink to the text, and to 0 for an empty one.
    if (!(s->flags & (kFldSizing | 0x4000))) width = std::max(width, box.right - box.left);
    *out = LRect{box.left, box.top, box.left + width, box.top + height};
    return 1;
}

intptr_t FldObjPaintHeading(ObjSlot* s, LPARAM l) {
    FldObjData* d = FldData(s);
    HDC dc = app::CurrentView().drawDC;
    if (!d || !dc || (s->flags & kFldLabelShown)) return 1;
    const LRect object = ObjGetDrawRect(s);
    LRect band{};
    if (const auto* given = reinterpret_cast<const LRect*>(l)) {
        band = *given;
    } else {
        const auto height = static_cast<int32_t>(ObjSend(s, kFldMsgHeadingHeight, kOmQuery, 0));
        band = LRect{object.left, object.top - height, object.right, object.top};
    }
    // A given band sets only the top and bottom; the sides come from the object, so the heading
    // keeps to its own column.
    band.left = object.left;
    band.right = object.right;
    const ViewInstance* vi = ObjCurrentView();
    const int32_t none[2] = {0, 0};
    const RECT clip = ToRect(ViewLayoutToWindowRect(band, vi ? vi->origin : none, ObjCurrentScale()));
    const StyleWithFont style{d->labelStyle, d->labelFont};
    DrawSelectObjectPens(style, 1);
    SIZE ext{};
    GetTextExtentPoint32A(dc, d->label.c_str(), static_cast<int>(d->label.size()), &ext);
    const LONG margin = ToWindow(kTextMarginUnits);
    LONG x = clip.left + margin;
    if (d->labelFont.style & kFontCentred) x = clip.left + (clip.right - clip.left - ext.cx) / 2;
    else if (d->labelFont.style & kFontRightAligned) x = clip.right - margin - ext.cx;
    SetBkMode(dc, TRANSPARENT);
    // Taking the text height from the bottom stands the heading on the band's lower edge: 500 - 40
    // = 460.
    DrawTextWithEffect(dc, style, x, clip.bottom - ext.cy, ETO_CLIPPED, &clip, d->label.c_str(),
                       static_cast<int>(d->label.size()), ObjDrawing().pixel);
    DrawResetGdiCache();
    return 1;
}

}  // namespace views
