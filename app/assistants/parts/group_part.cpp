/*
 * Places the bands of the group part, one break field after another. For each field a band is
 * inserted into the body, the field's object is created in it, and the band and the body's
 * rectangle then grow to hold the object as it was really placed. The two lookups over the owner's
 * parts decide on which side the bands go and whether each gets a partner for calculated
 * summaries.
 */
#include "group_part.h"

#include <algorithm>

#include "band_objects.h"
#include "design/parts.h"
#include "fields/field_objects.h"
#include "design/part_geometry.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "objects/pages_across.h"
#include "part_placement.h"
#include "summary_rules.h"

namespace asst {

namespace {

constexpr int32_t kObjectDrop = 80;

}  // namespace

// The types are tried in this order, so a part of type 1 wins over one of type 28 or 30.
const APartAssistant* AsstFieldAreaPart(const AAssistant* owner) {
    if (!owner) return nullptr;
    for (int type : {1, 28, 30})
        if (const APartAssistant* part = AsstFindPartById(owner->Parts(), type, 0)) return part;
    return nullptr;
}

const ACalcPartAssistant* AsstCalcPartWithFields(const AAssistant* owner) {
    if (!owner) return nullptr;
    const APartAssistant* part = AsstFindPartById(owner->Parts(), 10, 0);
    // Type 31 is tried when there is no part of type 10; a type 10 part without fields gives null
    // and does not lead on to type 31.
    if (!part) part = AsstFindPartById(owner->Parts(), 31, 0);
    const auto* calc = dynamic_cast<const ACalcPartAssistant*>(part);
    return calc && !calc->Fields().empty() ? calc : nullptr;
}

int AGroupPartAssistant::PlaceObjects(int32_t xScale, int32_t yScale) {
    views::LayoutRecord* layout = AsstBuildLayout();
    if (!layout || !layout->root) return 0;
    const RECT part = ScaledRect(xScale, yScale);
    const APartAssistant* areaPart = AsstFieldAreaPart(Owner());
    RECT area{};
    if (areaPart) area = areaPart->ScaledRect(xScale, yScale);
    const int32_t step = AsstGridStep().y;
    const int32_t pageLeft = layout->page.left;
    const bool secondBand = areaPart && AsstCalcPartWithFields(Owner());
    int32_t indent = 0;
    for (const BreakFieldData& data : m_fields) {
        views::PartRef ref = AsstTargetRef(layout, kTargetBody);
        views::BandEntry band =
            AsstNewBand(AsstBandPlacement(areaPart ? &area : nullptr, part, kBandKindKeyed, kBandAbove), data.field);
        // A refused band ends the whole loop, while a refused field object further down skips to
        // the next field and leaves its band in place.
        if (!views::LayoutInsertBand(layout, &ref, &band)) break;
        if (secondBand) {
            // The calculated summaries get a band on the other side of the records.
            views::PartRef other = AsstTargetRef(layout, kTargetBody);
            views::BandEntry opposite = AsstNewBand(AsstOppositeBand(band.flags), data.field);
            views::LayoutInsertBand(layout, &other, &opposite);
        }
        const views::LRect bandRect = views::LayoutGetPartRefRect(layout, ref);
        // The offset is rounded relative to the page's left edge, which is taken off first and
        // added back afterwards.
        const int32_t left = pageLeft + AsstGridRound(indent + bandRect.left + 3200 - pageLeft, 0, step);
        const views::LRect rect{left, bandRect.top + kObjectDrop, bandRect.right, bandRect.bottom};
        FieldObjectPlacing placing;
        placing.field = data.field;
        placing.style = Style();
        const uint16_t slot = AsstCreateBandField(layout, ref.code, rect, placing);
        if (!slot) continue;
        // Sizes are read back from the layout because the object's own rectangle, not the
        // requested one, decides how far the band must grow.
        const views::LRect placed = layout->current.objects[slot].rect;
        const bool vertical = AsstBandIsVertical(band.flags);
        if (vertical && bandRect.right - bandRect.left < placed.right - placed.left) views::LayoutAddPageWidth(layout);
        if (vertical) indent = placed.left + 11520;
        if (views::BandEntry* entry = AsstBandOf(layout->root, band.code)) {
            const int32_t dimension = vertical ? placed.bottom - placed.top : placed.right - placed.left;
            // The body grows by the same amount as the band: from 4000 to 5200 its bottom, or its
            // right edge for a band that is not vertical, moves by 1200.
            const int32_t before = entry->size;
            entry->size = AsstBandSizeFor(entry->size, dimension, layout->page.top, step);
            if (vertical) layout->root->rect.bottom += entry->size - before;
            else layout->root->rect.right += entry->size - before;
        }
    }
    // The extent and the parts are recalculated once, after the last band has its final size.
    views::PartComputeExtent(layout, layout->root, nullptr);
    views::LayoutRecalcParts(layout, 0);
    return 0;
}

}  // namespace asst
