#include "group_part.h"

#include <algorithm>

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

constexpr int32_t kBandLineWidth = 320;
constexpr int32_t kObjectDrop = 80;
constexpr WPARAM kBreakValueChars = 30;

views::BandEntry NewBand(uint32_t flags, uint32_t key) {
    views::BandEntry band;
    views::BandInit(&band);
    band.flags = static_cast<uint16_t>(flags);
    band.breakValue = key;
    band.style.lineColour = views::kColourNone;
    band.style.fillColour = views::kColourNone;
    band.style.textColour = views::kColourNone;
    band.style.shadowColour = views::kColourNone;
    band.style.lineWidth = kBandLineWidth;
    return band;
}

// A field object of `field` without a label or frame inset at `rect`, in the
// part `ref`; its slot, 0 when the layout refused it.
uint16_t CreateValueObject(views::LayoutRecord* layout, const views::PartRef& ref, const views::LRect& rect,
                           uint32_t field, int style) {
    views::FldCreateParams params;
    params.base.rect = rect;
    params.field = field;
    params.noLabel = true;
    params.flags = 0;
    if (style >= 0) {
        params.base.styleIndex = static_cast<int16_t>(style & 0xFFFF);
        params.base.styleKind = 0;
    }
    views::ObjSlot templ;
    views::FldInitTemplate(&templ);
    if (!views::ObjSend(&templ, views::OM_CREATE, kBreakValueChars, reinterpret_cast<LPARAM>(&params))) return 0;
    const uint16_t slot = views::ObjCreateFromTemplate(layout, &templ, 0, ref);
    if (!slot) views::ObjSend(&templ, views::OM_DESTROY);
    return slot;
}

views::BandEntry* BandOf(views::PartRecord* panel, uint16_t code) {
    for (uint16_t i = 0; i < panel->bandCount && i < views::kMaxBands; ++i)
        if (panel->bands[i].code == code) return &panel->bands[i];
    return nullptr;
}

}  // namespace

const APartAssistant* AsstFieldAreaPart(const AAssistant* owner) {
    if (!owner) return nullptr;
    for (int type : {1, 28, 30})
        if (const APartAssistant* part = AsstFindPartById(owner->Parts(), type, 0)) return part;
    return nullptr;
}

const ACalcPartAssistant* AsstCalcPartWithFields(const AAssistant* owner) {
    if (!owner) return nullptr;
    const APartAssistant* part = AsstFindPartById(owner->Parts(), 10, 0);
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
            NewBand(AsstBandPlacement(areaPart ? &area : nullptr, part, kBandKindKeyed, kBandAbove), data.field);
        if (!views::LayoutInsertBand(layout, &ref, &band)) break;
        if (secondBand) {
            // The calculated summaries get a band on the other side of the records.
            views::PartRef other = AsstTargetRef(layout, kTargetBody);
            views::BandEntry opposite = NewBand(AsstOppositeBand(band.flags), data.field);
            views::LayoutInsertBand(layout, &other, &opposite);
        }
        const views::LRect bandRect = views::LayoutGetPartRefRect(layout, ref);
        const int32_t left = pageLeft + AsstGridRound(indent + bandRect.left + 3200 - pageLeft, 0, step);
        const views::LRect rect{left, bandRect.top + kObjectDrop, bandRect.right, bandRect.bottom};
        const uint16_t slot = CreateValueObject(layout, ref, rect, data.field, Style());
        if (!slot) continue;
        const views::LRect placed = layout->current.objects[slot].rect;
        const bool vertical = AsstBandIsVertical(band.flags);
        if (vertical && bandRect.right - bandRect.left < placed.right - placed.left) views::LayoutAddPageWidth(layout);
        if (vertical) indent = placed.left + 11520;
        if (views::BandEntry* entry = BandOf(layout->root, band.code)) {
            const int32_t dimension = vertical ? placed.bottom - placed.top : placed.right - placed.left;
            const int32_t before = entry->size;
            entry->size = AsstBandSizeFor(entry->size, dimension, layout->page.top, step);
            if (vertical) layout->root->rect.bottom += entry->size - before;
            else layout->root->rect.right += entry->size - before;
        }
    }
    views::PartComputeExtent(layout, layout->root, nullptr);
    views::LayoutRecalcParts(layout, 0);
    return 0;
}

}  // namespace asst
