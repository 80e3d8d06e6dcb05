// Placing the summary line and the calculated summaries: their bands in the
// body, the summary fields made from the document's calculated fields, and
// column headings in the header of a report without a field area.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "band_objects.h"
#include "design/mouse/summary_commands.h"
#include "design/part_geometry.h"
#include "design/parts.h"
#include "group_part.h"
#include "message_box.h"
#include "objects/obj_slots.h"
#include "objects/pages_across.h"
#include "part_placement.h"
#include "summary_rules.h"
#include "view_context.h"

namespace asst {

namespace {

constexpr uint32_t kUnsetField = 0xFFFFFFFFu;
// Distance from a band's top edge to the objects put into it.
constexpr int32_t kDropInBand = 80;
// Gap between neighbouring columns, also used as the distance from the left edge to the first one.
constexpr int32_t kColumnStart = 3200;
constexpr int32_t kBreakGap = 960;
constexpr int32_t kSummaryInset = 160;
// Overlap over which a summary lines up with its field's object.
constexpr int32_t kAlignOverlap = 3200;

// String `id` with `name` in its one %s.
std::string Formatted(int id, const std::string& name) {
    const std::string format = app::UtilLoadText(id);
    // A string that can't be loaded leaves the bare name. Longer results are cut to 511 characters
    // by the buffer.
    if (format.empty()) return name;
    char text[512];
    std::snprintf(text, sizeof text, format.c_str(), name.c_str());
    return text;
}

uint32_t BoundField(views::ObjSlot* slot) {
    // The preset value is what comes back if the object leaves the variable unwritten.
    uint32_t field = 0xAAAAAAAAu;
    views::ObjSend(slot, views::OM_GETFIELD, views::kOmQuery, reinterpret_cast<LPARAM>(&field));
    return field;
}

// The first object of the layout bound to `field`, in list order; 0 none.
uint16_t ObjectOf(views::LayoutRecord* layout, uint32_t field) {
    if (AsstIsNoField(field) || !layout->current.objects) return 0;
    // Index 0 ends the list, which is why it can also mean "not found". The capacity test keeps a
    // link from leading outside the array, and slots without a procedure are passed over before a
    // message is sent.
    for (uint16_t i = layout->current.firstObject; i && i < layout->current.capacity; i = layout->current.objects[i].next)
        if (layout->current.objects[i].proc && BoundField(&layout->current.objects[i]) == field) return i;
    return 0;
}

views::LRect RectOf(views::LayoutRecord* layout, uint16_t slot) { return layout->current.objects[slot].rect; }

void MoveTo(views::LayoutRecord* layout, uint16_t slot, views::LRect rect) {
    // The move goes through the object's procedure instead of straight into the slot. The pointer
    // refers to this function's own copy, so the caller's rectangle stays as it was.
    views::ObjSend(&layout->current.objects[slot], views::OM_SETRECT, 0, reinterpret_cast<LPARAM>(&rect));
}

// Moves the object by `dx`, keeping its size.
void Shift(views::LayoutRecord* layout, uint16_t slot, int32_t dx) {
    if (dx == 0) return;
    views::LRect r = RectOf(layout, slot);
    r.left += dx;
    r.right += dx;
    MoveTo(layout, slot, r);
}

views::LRect BandRect(views::LayoutRecord* layout, uint16_t code) {
    return views::LayoutGetPartRefRect(layout, views::PartRef{code, layout->root});
}

// The field a summary shows in a band: the calculated field's instance for
// this layout and band, which the band's group is counted for.
uint32_t FieldInBand(views::LayoutRecord* layout, uint32_t field, uint16_t band) {
    return views::SummaryFieldInBand(AsstBuildDocument(layout), app::CurrentView().layoutHandle, field, band);
}

// The size an object asks of its band: its height for a band above or
// below the field area, else its width.
int32_t DimensionIn(views::LayoutRecord* layout, uint16_t band, uint16_t slot) {
    const views::BandEntry* entry = AsstBandOf(layout->root, band);
    // A missing object gives 0, which FitBandAndBody takes as nothing to fit.
    if (!entry || !slot) return 0;
    const views::LRect r = RectOf(layout, slot);
    return AsstBandIsVertical(entry->flags) ? r.bottom - r.top : r.right - r.left;
}

// Grows a band to hold `dimension`, and the body by the band's whole size
// or by the growth only.
void FitBandAndBody(views::LayoutRecord* layout, uint16_t band, int32_t dimension, int32_t origin, int32_t step,
                    bool wholeSize) {
    const views::BandEntry* entry = AsstBandOf(layout->root, band);
    if (!entry || dimension <= 0) return;
    const bool vertical = AsstBandIsVertical(entry->flags);
    const int32_t grown = AsstFitBand(layout, band, dimension, origin, step);
    // The band is looked up again after the fit so that its new size is used. If a band of 1000
    // grows by 400, the body gains 1400 with `wholeSize` and 400 without it.
    const int32_t by = wholeSize ? AsstBandOf(layout->root, band)->size : grown;
    if (vertical)
        layout->root->rect.bottom += by;
    else
        layout->root->rect.right += by;
}

const ACalcPartAssistant* CalcPartOfType(const AAssistant* owner, int type) {
    if (!owner) return nullptr;
    const auto* calc = dynamic_cast<const ACalcPartAssistant*>(AsstFindPartById(owner->Parts(), type, 0));
    // A part without fields counts as missing, so no second band is made for it.
    return calc && !calc->Fields().empty() ? calc : nullptr;
}

// Comes last in both PlaceObjects methods, when the bands have their sizes and the objects their
// places.
void Finish(views::LayoutRecord* layout) {
    views::PartComputeExtent(layout, layout->root, nullptr);
    views::LayoutRecalcParts(layout, 0);
}

}  // namespace

// Works in a fixed order: bands, columns, objects, band sizes, headings. Objects need the band
// rectangles, the band sizes need the finished objects, and the headings need the objects' last
// positions. It returns 0 on success as well as on failure, so the result tells the caller nothing
// about what was made.
int ASummaryPartAssistant::PlaceObjects(int32_t xScale, int32_t yScale) {
    views::LayoutRecord* layout = AsstBuildLayout();
    if (!layout || !layout->root) return 0;
    DocumentRecord* doc = AsstBuildDocument(layout);
    const RECT part = ScaledRect(xScale, yScale);
    const APartAssistant* areaPart = AsstFieldAreaPart(Owner());
    RECT area{};
    if (areaPart) area = areaPart->ScaledRect(xScale, yScale);
    const int32_t step = AsstGridStep().y;
    const int32_t pageLeft = layout->page.left;

    uint32_t ownerBreak = kUnsetField;
    // Type 31 passes on the key field of the owner's type 29 part; for other types, or without
    // such a part, the value stays unset.
    if (PartType() == 31 && Owner()) {
        if (const auto* line = dynamic_cast<const ASummaryPartAssistant*>(AsstFindPartById(Owner()->Parts(), 29, 0)))
            ownerBreak = line->GetKeyField();
    }
    const SummaryBandKey key = AsstSummaryBandKey(PartType(), m_breakField, m_summarised, IsGrand(), ownerBreak);
    // Type 31 places no break object, even when a break field is set.
    const bool hasBreak = !AsstIsNoField(m_breakField) && PartType() != 31;
    const bool hasSummary = !AsstIsNoField(m_summarised);
    const uint32_t flags =
        AsstBandPlacement(areaPart ? &area : nullptr, part, key.kind, kBandBelow | kBandTrailing);

    // The labels: measured only for headings, where there is no field area.
    const std::string summarisedName = AsstFieldName(doc, m_summarised);
    const std::string heading = m_command == kSummaryFieldItself
                                    ? summarisedName
                                    : Formatted(m_command + kSummaryHeadingOffset, summarisedName);
    const std::string breakName = AsstFieldName(doc, m_breakField);
    // With a field area these widths stay 0, so the later widening to the heading's width has no
    // effect.
    const int32_t headingWidth = areaPart ? 0 : AsstMeasureText(heading).cx;
    const int32_t breakWidth = areaPart ? 0 : AsstMeasureText(breakName).cx;

    const uint16_t first = AsstAddBodyBand(layout, AsstNewBand(flags, key.key));
    if (!first) return 0;
    uint16_t second = 0;
    // The second band lies opposite the first and has the same key. The break value then stays in
    // the first band and the summary moves to the second.
    if ((PartType() == 9 && hasBreak && hasSummary) || (PartType() == 29 && CalcPartOfType(Owner(), 31)))
        second = AsstAddBodyBand(layout, AsstNewBand(AsstOppositeBand(flags), key.key));
    // If no second band was wanted or it could not be added, both objects share the first.
    const uint16_t summaryBand = second ? second : first;
    // Both rectangles are read after the second band has been added, so they describe the same
    // arrangement.
    const views::LRect bandRect = BandRect(layout, first);
    const views::LRect summaryBandRect = BandRect(layout, summaryBand);

    // Columns: where the fields already have objects, there.
    const uint16_t breakColumn = hasBreak ? ObjectOf(layout, m_breakField) : 0;
    const uint16_t summaryColumn = hasSummary ? ObjectOf(layout, m_summarised) : 0;
    // Rounding counts from the page's left edge. With the band and page both at 0 and a step of
    // 1920, 3200 goes to 3840.
    views::LRect breakAt{pageLeft + AsstGridRound(bandRect.left + kColumnStart - pageLeft, 0, step),
                         bandRect.top + kDropInBand, bandRect.right, bandRect.bottom};
    if (breakColumn) breakAt.left = RectOf(layout, breakColumn).left;
    // In a band of its own, or without a break, the summary starts at the left edge. Beside a
    // break it starts from the right edge, and the correction after its creation pulls it back
    // into the band.
    const int32_t edge = second ? summaryBandRect.left : (hasBreak ? bandRect.right : bandRect.left);
    views::LRect summaryAt{pageLeft + AsstGridRound(edge - pageLeft, 0, step), summaryBandRect.top + kDropInBand,
                           summaryBandRect.right, summaryBandRect.bottom};
    if (summaryColumn) summaryAt.left = RectOf(layout, summaryColumn).left;

    uint16_t summarySlot = 0;
    uint32_t summaryField = 0;
    if (hasSummary) {
        summaryField = m_command == kSummaryFieldItself
                           ? m_summarised
                           : views::MakeSummaryField(doc, AsstSummaryFunctionCode(m_command), m_summarised);
        // A made summary field is replaced by its instance for the band it will stand in; the
        // field itself is used as it is.
        if (!AsstIsNoField(summaryField) && m_command != kSummaryFieldItself)
            summaryField = FieldInBand(layout, summaryField, summaryBand);
    }
    if (!AsstIsNoField(summaryField)) {
        FieldObjectPlacing placing;
        placing.field = summaryField;
        // The summary's own style wins. Without one, the part's style is used only when the
        // summary shares the first band; in a second band the negative value is passed on.
        placing.style = m_summaryStyle >= 0 || second ? m_summaryStyle : Style();
        placing.label = "";
        placing.inset = kSummaryInset;
        summarySlot = AsstCreateBandField(layout, summaryBand, summaryAt, placing);
    }
    if (summarySlot) {
        views::LRect r = RectOf(layout, summarySlot);
        if (summaryColumn) {
            // Lined up with the field's own object.
            const views::LRect column = RectOf(layout, summaryColumn);
            // The summary is made at least as wide as the column: 1000 under a column of 2400
            // becomes 2400.
            r.right = r.left + std::max(r.right - r.left, column.right - column.left);
        } else {
            r.right = std::max(r.right, r.left + headingWidth);
        }
        // Kept inside the band.
        if (r.right > summaryBandRect.right) {
            r.left -= r.right - summaryBandRect.right;
            r.right = summaryBandRect.right;
        }
        if (r.left < summaryBandRect.left) {
            r.right += summaryBandRect.left - r.left;
            r.left = summaryBandRect.left;
        }
        MoveTo(layout, summarySlot, r);
    }

    uint16_t breakSlot = 0;
    if (hasBreak) {
        FieldObjectPlacing placing;
        placing.field = m_breakField;
        placing.style = Style();
        breakSlot = AsstCreateBandField(layout, first, breakAt, placing);
    }
    // Only objects sharing one band can collide, so none of this is needed with a second band.
    if (breakSlot && !second) {
        views::LRect r = RectOf(layout, breakSlot);
        r.right = std::max(r.right, r.left + breakWidth);
        MoveTo(layout, breakSlot, r);
        if (summarySlot) {
            const views::LRect s = RectOf(layout, summarySlot);
            // Objects that merely touch do not count as overlapping.
            if (r.left < s.right && s.left < r.right) {
                const int32_t width = r.right - r.left;
                // The break value goes to the left of the summary if it fits there, else to the
                // right. With the part at 0, a summary from 10000 to 12000 and a break from 9000
                // to 11000, the width of 2000 is below 6800, so the break moves to 4800 to 6800. A
                // width of 7000 would not fit and would start at 15200.
                if (width < s.left - part.left - kColumnStart)
                    Shift(layout, breakSlot, s.left - kColumnStart - r.right);
                else
                    Shift(layout, breakSlot, s.right + kColumnStart - r.left);
            }
            // A summary without a column of its own follows the break's value.
            if (!summaryColumn) Shift(layout, summarySlot, RectOf(layout, breakSlot).right + kBreakGap - s.left);
        }
    }

    // The value band: a further band of the same group holding the labelled
    // value. The views count a summary band over the whole found set, so it
    // breaks on the same field as the first band to show that group's value.
    uint16_t valueBand = 0, valueSlot = 0;
    if (summarySlot && key.kind == kBandKindKeyed) {
        valueBand = AsstAddBodyBand(layout, AsstNewBand(flags, key.key));
        if (valueBand) {
            const std::string label =
                m_command == kSummaryFieldItself ? std::string() : app::UtilLoadText(m_command + kSummaryLabelOffset);
            FieldObjectPlacing placing;
            // The instance is made anew for this band, because the one in `summaryField` belongs
            // to the summary's band.
            placing.field = m_command == kSummaryFieldItself ? summaryField
                                                          : FieldInBand(layout, views::MakeSummaryField(doc,
                                                                AsstSummaryFunctionCode(m_command), m_summarised),
                                                                        valueBand);
            placing.style = m_valueStyle;
            placing.label = label.c_str();
            placing.inset = kSummaryInset;
            const views::LRect valueBandRect = BandRect(layout, valueBand);
            // Read again after the shifts above, so that the value stands in the same column as
            // the summary.
            const views::LRect s = RectOf(layout, summarySlot);
            valueSlot = AsstCreateBandField(layout, valueBand,
                                            views::LRect{s.left, valueBandRect.top + kDropInBand, s.right,
                                                         valueBandRect.bottom},
                                            placing);
        }
    }

    // Band sizes, judged from the page's top edge on the vertical grid.
    const int32_t origin = layout->page.top;
    int32_t firstDimension = DimensionIn(layout, first, breakSlot);
    // A shared band must hold the larger of its two objects.
    if (summaryBand == first) firstDimension = std::max(firstDimension, DimensionIn(layout, first, summarySlot));
    // The bands fitted here were all added by this call, so the body takes on their whole size and
    // not just the growth.
    FitBandAndBody(layout, first, firstDimension, origin, step, true);
    if (second) FitBandAndBody(layout, second, DimensionIn(layout, second, summarySlot), origin, step, true);
    if (valueSlot) FitBandAndBody(layout, valueBand, DimensionIn(layout, valueBand, valueSlot), origin, step, true);

    if (!areaPart) {
        HeaderHeadings headings(layout, HeaderStyle());
        if (summarySlot) {
            // The position is read again here, after the bands were fitted, so the heading stands
            // over the object's present place.
            const views::LRect s = RectOf(layout, summarySlot);
            headings.Put(s.left, s.right, heading);
        }
        if (breakSlot) {
            const views::LRect b = RectOf(layout, breakSlot);
            headings.Put(b.left, b.right, breakName);
        }
        headings.Finish();
    }
    Finish(layout);
    return 0;
}

// Places the fields from left to right in one pass, with `x` carrying the start of the next
// column. Without a field area each column also gets a heading, and the pointer to the headings
// doubles as the flag for that case. The result is 0 whether or not anything was placed.
int ACalcPartAssistant::PlaceObjects(int32_t xScale, int32_t yScale) {
    views::LayoutRecord* layout = AsstBuildLayout();
    if (!layout || !layout->root || m_fields.empty()) return 0;
    DocumentRecord* doc = AsstBuildDocument(layout);
    const RECT part = ScaledRect(xScale, yScale);
    const APartAssistant* areaPart = AsstFieldAreaPart(Owner());
    RECT area{};
    if (areaPart) area = areaPart->ScaledRect(xScale, yScale);
    const bool noArea = areaPart == nullptr;
    // The key is the upper 16 bits of the first field, so 0x00030007 gives 3. One band is added
    // for all the fields together.
    const uint32_t key = m_fields.front().field >> 16;
    if (!AsstAddBodyBand(layout, AsstNewBand(AsstCalcBandPlacement(areaPart ? &area : nullptr, part), key))) return 0;
    std::unique_ptr<HeaderHeadings> headings;
    if (noArea) headings = std::make_unique<HeaderHeadings>(layout, HeaderStyle());

    const int32_t pageLeft = layout->page.left;
    const int32_t step = AsstGridStep().x;
    // Rounded from the page's left edge like the columns of the summary line, but held at 0 or
    // more.
    int32_t x = std::max(0, pageLeft + AsstGridRound(part.left + kColumnStart - pageLeft, 0, step));
    for (const BreakFieldData& data : m_fields) {
        const std::string name = AsstFieldName(doc, data.field);
        // A grouping of 0 uses the bare field name; other values pick the heading string by their
        // offset from the base.
        const std::string heading = data.grouping != 0 ? Formatted(kFunctionHeadingBase + data.grouping, name) : name;
        const int32_t columnX = AsstCalcColumnX(layout, data.field, x, pageLeft, step);
        const uint32_t summary = views::MakeSummaryField(doc, AsstCalcFunctionCode(data.grouping), data.field);
        // A field for which no summary could be made leaves `x` alone, so no empty column remains.
        if (AsstIsNoField(summary)) continue;
        // A label is used only for a single field beside a field area; without an area the heading
        // names the value instead.
        const std::string label =
            !noArea && m_fields.size() == 1 ? app::UtilLoadText(kFunctionLabelBase + data.grouping) : std::string();
        int32_t right = PlaceSummaryFields(summary, label.empty() ? nullptr : label.c_str(), ObjectOf(layout, data.field),
                                           columnX, noArea);
        // The next column clears the wider of the values and their heading: values ending at 6000
        // under a heading ending at 7000 put it at 10200.
        if (headings) right = std::max(right, headings->Put(columnX, right, heading));
        x = right + kColumnStart;
    }
    if (headings) headings->Finish();
    Finish(layout);
    return 0;
}

// Puts the summary field into each chosen band and returns the rightmost edge reached, or `x` when
// no object was made or none reached further. The caller uses this edge to start the next column.
int32_t ACalcPartAssistant::PlaceSummaryFields(uint32_t summaryField, const char* label, uint16_t existing, int32_t x,
                                               bool noFieldArea) {
    views::LayoutRecord* layout = AsstBuildLayout();
    if (!layout || !layout->root) return x;
    const int32_t step = AsstGridStep().x;
    int32_t columnRight = x;
    // The bands by code: placing into one moves the others.
    std::vector<uint16_t> codes;
    for (uint16_t i = 0; i < layout->root->bandCount && i < views::kMaxBands; ++i) {
        const views::BandEntry& band = layout->root->bands[i];
        const bool trailing = (band.flags & kBandTrailing) != 0;
        // Without a field area the bands that are not trailing are chosen, with one the trailing
        // ones; bands with the summary bit are taken in both cases.
        if (trailing != noFieldArea || (band.flags & kBandKindSummary)) codes.push_back(band.code);
    }
    for (uint16_t code : codes) {
        const views::LRect bandRect = BandRect(layout, code);
        int32_t at = std::max(x, bandRect.left);
        for (uint16_t i = layout->current.firstObject; i && i < layout->current.capacity; i = layout->current.objects[i].next) {
            const views::ObjSlot& slot = layout->current.objects[i];
            // Keeps the new object clear of what the band already holds: with `x` at 4000 and an
            // object ending at 5000, it starts at 8200. The start is worked out per band, so a
            // full band does not push the value aside in the others.
            if (slot.proc && slot.part.part == layout->root && slot.part.code == code) at = std::max(at, slot.rect.right + kColumnStart);
        }
        FieldObjectPlacing placing;
        // The instance depends on the band, so it is fetched inside the loop.
        placing.field = FieldInBand(layout, summaryField, code);
        placing.label = label;
        placing.inset = kSummaryInset;
        const uint16_t made = AsstCreateBandField(layout, code, views::LRect{at, bandRect.top + kDropInBand, bandRect.right,
                                                                             bandRect.bottom}, placing);
        // A band that takes no object is skipped, and the remaining ones are still filled.
        if (!made) continue;
        if (existing && !noFieldArea) {
            const views::LRect column = RectOf(layout, existing);
            // Only the part of the column lying within the band counts. For a band from 0 to 5000,
            // a column from 2000 to 6000 overlaps by 3000 and is ignored, while one from 1000 to
            // 6000 overlaps by 4000 and is followed. The shift stops at `at`, so lining up cannot
            // push the value back over objects already there.
            const int32_t overlap = std::min(column.right, bandRect.right) - std::max(column.left, bandRect.left);
            if (overlap > kAlignOverlap) Shift(layout, made, std::max(column.left, at) - RectOf(layout, made).left);
        }
        const views::LRect placed = RectOf(layout, made);
        // The object's width matters here only for a band above or below the field area; in a band
        // beside it, the fit below deals with the width.
        if (AsstBandIsVertical(AsstBandOf(layout->root, code)->flags) && bandRect.right - bandRect.left < placed.right - placed.left)
            views::LayoutAddPageWidth(layout);
        // Only the growth goes to the body. This method runs once per field over the same bands,
        // so adding the whole size would count a band again for each field.
        FitBandAndBody(layout, code, DimensionIn(layout, code, made), layout->page.left, step, false);
        columnRight = std::max(columnRight, placed.right);
    }
    return columnRight;
}

}  // namespace asst
