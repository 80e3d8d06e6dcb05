/*
 * Splits a long printed text into parts, one per page band, and draws them as it goes.
 * FldObjPrintContinued finds the band in layout units through FldPrintPageBands, converts it to
 * window units and passes it to FldPrintParts, which steps from band to band line by line. The
 * character offset carries over between bands, so each part resumes where the one before ended.
 */
#include "fields/print_continued.h"

#include <algorithm>
#include <cstring>

#include "fields/field_objects.h"
#include "layout/units.h"
#include "objects/obj_slots.h"
#include "pane/shared_drawing.h"
#include "pane/view_paint.h"
#include "view_context.h"

namespace views {
namespace {

// A text never spans more pages than this (a guard against a band that
// keeps too little room for a line).
constexpr int kMaxContinuedPages = 10000;
// A part starts only where this many text margins of band are left.
constexpr int32_t kMinBandMargins = 16;

bool Ended(const char* text, size_t at) { return text[at] == 0; }

}  // namespace

FldPageBands FldPrintPageBands(const LayoutRecord* layout, const PaintFrame* frame, int32_t y) {
    FldPageBands b;
    // The empty band returned here makes FldPrintParts give back no parts.
    if (!layout) return b;
    const int32_t pageTop = layout->page.top;
    const int32_t pageHeight = std::max<int32_t>(1, layout->page.bottom - layout->page.top);
    b.step = pageHeight;
    if (frame && frame->partCode == kPartPage && frame->rect.bottom > frame->rect.top) {
        b.top = frame->rect.top;
        b.bottom = frame->rect.bottom;
        return b;
    }
    // The body of the first page: below the header, above the footer.
    int32_t top = layout->areas[kPartAreaHeader - 1].bottom;
    int32_t bottom = layout->areas[kPartAreaFooter - 1].top;
    // When header and footer leave no room between them, the content area is tried, then the whole
    // page.
    if (bottom <= top) top = layout->content.top, bottom = layout->content.bottom;
    if (bottom <= top) top = layout->page.top, bottom = layout->page.bottom;
    // With a page top of 0 and a height of 1000, y = 2500 falls on page 2 and shifts the band by
    // 2000; a y above the page top counts as page 0.
    const int32_t page = y > pageTop ? (y - pageTop) / pageHeight : 0;
    b.top = top + page * pageHeight;
    b.bottom = bottom + page * pageHeight;
    return b;
}

std::vector<FldPrintPart> FldPrintParts(HDC dc, const char* text, const RECT& box, FldPageBands bands,
                                        int32_t lineHeight, int32_t minBand, uint32_t alignment, bool draw) {
    std::vector<FldPrintPart> parts;
    if (!dc || !text || lineHeight <= 0 || bands.bottom <= bands.top) return parts;
    const size_t total = std::strlen(text);
    size_t at = 0;
    int32_t y = std::max<int32_t>(box.top, bands.top);
    if (y >= bands.bottom) {
        // The box starts below its band: its page is the next one.
        bands.top += bands.step, bands.bottom += bands.step;
        y = std::max<int32_t>(box.top, bands.top);
    }
    // Measuring runs the same loop as drawing, only with another format flag.
    const uint32_t format = kFieldWordWrap | (draw ? 0 : kFieldMeasureOnly);
    for (int page = 0; page < kMaxContinuedPages && at < total && !Ended(text, at); ++page) {
        // A band 100 high with lines of 30 takes three lines; the 10 left over stay blank.
        if (bands.bottom - y >= std::max(minBand, lineHeight)) {
            FldPrintPart part{at, at, y, 0};
            while (y + lineHeight <= bands.bottom && at < total) {
                const RECT line{box.left, y, box.right, y + lineHeight};
                const uint32_t r = FldDrawText(dc, text, line, nullptr, format, alignment, at);
                // The low 15 bits advance the offset. The high bit, or no advance at all, ends the
                // text, so the loop cannot stay on one character.
                at += r & 0x7FFF;
                y += lineHeight;
                ++part.lines;
                if ((r & 0x8000) || (r & 0x7FFF) == 0) {
                    at = total;
                    break;
                }
            }
            part.end = at;
            parts.push_back(part);
        } else if (bands.bottom - bands.top < std::max(minBand, lineHeight)) {
            break;   // not even a whole band holds a part
        }
        bands.top += bands.step, bands.bottom += bands.step;
        y = bands.top;
        // Without a positive step the next band would not lie further down, so one pass is all.
        if (bands.step <= 0) break;
    }
    return parts;
}

std::vector<FldPrintPart> FldObjPrintContinued(ObjSlot* slot, HDC dc, const char* text, const RECT& box,
                                               const PaintFrame* frame) {
    const ViewInstance* v = ObjCurrentView();
    const int32_t none[2] = {0, 0};
    const int32_t* origin = v ? v->origin : none;
    const uint32_t scale = v && v->scale ? v->scale : kScale100;
    // The bands in window units; the object's rectangle carries the page
    // offset of its row through the drawing origin.
    LRect valueBox{};
    ObjSend(slot, OM_GETRECT, 2, reinterpret_cast<LPARAM>(&valueBox));
    const FldPageBands layoutBands = FldPrintPageBands(ObjCurrentLayout(), frame, valueBox.top);
    const LRect first = ViewLayoutToWindowRect(LRect{0, layoutBands.top, 0, layoutBands.bottom}, origin, scale);
    const LRect next = ViewLayoutToWindowRect(LRect{0, layoutBands.top + layoutBands.step, 0, 0}, origin, scale);
    // The step is the difference of two converted tops, which puts it in the same window units as
    // the band.
    const FldPageBands bands{first.top, first.bottom, next.top - first.top};
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    const int32_t margin = static_cast<int32_t>(FldTextMargin() / static_cast<int32_t>(scale));
    // Only the sides are inset; the text starts at the box's very top.
    const RECT inner{box.left + margin, box.top, box.right - margin, box.bottom};
    uint32_t alignment = kTextLeft;
    if ((slot->font.style & kFontAlignMask) == kFontCentred) alignment = kTextCentre;
    else if ((slot->font.style & kFontAlignMask) == kFontRightAligned) alignment = kTextRight;
    // The least band is 16 margins, counting a margin rounded down to 0 as 1: a margin of 3 units
    // asks for 48.
    return FldPrintParts(dc, text, inner, bands, std::max<LONG>(1, tm.tmHeight), kMinBandMargins * std::max(margin, 1),
                         alignment, true);
}

}  // namespace views
