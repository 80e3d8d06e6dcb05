/*
 * Works out where a panel's objects land on paper for one record and makes painting use those
 * places. PrintPlaceRecord measures the objects, passes them to SlideObjects in top-then-left
 * order and returns rectangles and part heights by value. PrintUsePlacements then publishes such a
 * result through one static pointer, and PaintFilterPrinted looks each object up in it. The result
 * must therefore outlive the painting and be replaced before another record is painted.
 */
#include "print_sliding.h"

#include <algorithm>
#include <numeric>

#include "layout/units.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"

namespace views {

namespace {

bool SameRect(const LRect& a, const LRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A borrowed pointer shared by the setter and the paint filter; null means no placements are in
// force.
const RecordPlacements*& Current() {
    static const RecordPlacements* placements = nullptr;
    return placements;
}

// The slide flags of a part: a band's own, or a panel's kind bits.
uint16_t PartSlideFlags(const PartRecord& panel, uint16_t code) {
    // The callers only test the result for nonzero, so either of the two kind bits makes the body
    // count as sliding.
    if (code == kPartPanel) return static_cast<uint16_t>(((panel.kind & 0x2000) ? 0x1000 : 0) | ((panel.kind & 0x8000) ? 0x2000 : 0));
    for (int i = 0; i < std::min<int>(panel.bandCount, kMaxBands); ++i)
        if (panel.bands[i].code == code) return panel.bands[i].flags & 0x3000;
    return 0;
}

}  // namespace

RecordPlacements PrintPlaceRecord(const void* record, PartRecord* panel, uint32_t mask) {
    RecordPlacements out;
    LayoutRecord* l = ObjCurrentLayout();
    ViewInstance* v = ObjCurrentView();
    if (!l || !panel) return out;
    const LRect body = PartBandRect(l, panel, kPartPanel, 0);
    out.bodyHeight = body.bottom - body.top;
    const int bands = std::min<int>(panel->bandCount, kMaxBands);
    for (int i = 0; i < bands; ++i) out.bandHeights.push_back(panel->bands[i].size);
    if (!l->current.objects) return out;

    auto shown = [&](uint16_t code) {
        if (code == kPartPanel) return true;
        // A band's bit in `mask` is its index in the panel, not its code. Objects of a band left
        // out are neither measured nor able to push others.
        for (int i = 0; i < bands; ++i)
            if (panel->bands[i].code == code) return (mask & (1u << i)) != 0;
        return false;
    };
    // The objects are asked about the record being printed.
    void* const saved = v ? v->recordState : nullptr;
    // The objects answer for the view's record, so the view's own one is swapped out until the
    // loop ends; no return may come before it is put back.
    if (v) v->recordState = const_cast<void*>(record);
    std::vector<SlideInput> inputs;
    std::vector<uint16_t> indexes;
    LayoutPageEntry& page = l->current;
    uint16_t n = 0;
    // Index 0 ends the chain; the capacity test and the count `n` stop the walk on a bad or
    // circular link.
    for (uint16_t i = page.firstObject; i && i < page.capacity && n++ < kMaxPageObjects; i = page.objects[i].next) {
        ObjSlot& s = page.objects[i];
        if (!s.proc || s.part.part != panel || !shown(s.part.code)) continue;
        SlideInput in;
        in.designed = in.measured = s.rect;
        in.part = s.part.code;
        const auto flags = static_cast<uint16_t>(ObjSend(&s, OM_GETFLAGS));
        in.flags = flags & (kSlideLeft | kSlideUp);
        // Field objects answer their printed extent as a rectangle; other
        // objects keep their size and only slide.
        if ((flags & kSlideAny) && ObjSend(&s, OM_GETTYPE) == kObjField) {
            LRect extent{}, box{};
            if (ObjSend(&s, kObjMsgPrintedExtent, 0, reinterpret_cast<LPARAM>(&extent)) == 1) {
                ObjSend(&s, OM_GETRECT, 2, reinterpret_cast<LPARAM>(&box));
                // Only the change in size is applied to the designed rectangle: a 140 high extent
                // for a 100 high box gives dh = 40 and lowers the bottom by 40. The clamps below
                // keep a shrunken field from ending above its own top.
                const int32_t dh = (extent.bottom - extent.top) - (box.bottom - box.top);
                const int32_t dw = (extent.right - extent.left) - (box.right - box.left);
                in.measured.bottom = std::max(in.measured.top, in.measured.bottom + dh);
                in.measured.right = std::max(in.measured.left, in.measured.right + dw);
            }
        }
        inputs.push_back(in);
        indexes.push_back(i);
    }
    if (v) v->recordState = saved;

    std::vector<size_t> order(inputs.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // SlideObjects looks only at earlier entries, so what lies above or to the left has to come
    // first. Indexes are sorted, not inputs, so that each result finds its object again.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const LRect& x = inputs[a].designed;
        const LRect& y = inputs[b].designed;
        return x.top != y.top ? x.top < y.top : x.left < y.left;
    });
    std::vector<SlideInput> sorted;
    sorted.reserve(order.size());
    for (size_t k : order) sorted.push_back(inputs[k]);
    const int32_t pixel = std::max(1, ObjDrawing().pixel) * kUnitsPerTwip;
    const std::vector<LRect> printed = SlideObjects(sorted, pixel);
    for (size_t k = 0; k < order.size(); ++k) {
        // Tested before the widening below, so a field that only became narrower sets `any` too.
        if (!SameRect(printed[k], sorted[k].designed)) out.any = true;
        // A field narrowed to its text moves its neighbours, but is drawn
        // at its designed width: the printer's text is not exactly as wide
        // as the measured one, and a narrower box would wrap its last word.
        LRect drawn = printed[k];
        const SlideInput& in = sorted[k];
        drawn.right = std::max(drawn.right, drawn.left + (in.designed.right - in.designed.left));
        out.objects.push_back(PrintPlacement{indexes[order[k]], drawn});
    }
    if (!out.any) return out;
    out.bodyHeight = SlidePartHeight(sorted, printed, kPartPanel, out.bodyHeight, PartSlideFlags(*panel, kPartPanel) != 0);
    for (int i = 0; i < bands; ++i) {
        // A band outside `mask` contributed no objects, so its growth is 0 and it keeps its
        // designed size.
        const BandEntry& band = panel->bands[i];
        out.bandHeights[i] = SlidePartHeight(sorted, printed, band.code, band.size, PartSlideFlags(*panel, band.code) != 0);
    }
    return out;
}

void PrintUsePlacements(const RecordPlacements* placements) { Current() = placements; }

int PaintFilterPrinted(uint16_t object, const PaintFrame& frame) {
    const RecordPlacements* placements = Current();
    LayoutRecord* l = ObjCurrentLayout();
    if (!placements || !placements->any || !object || !l || !l->current.objects || object >= l->current.capacity)
        return PaintFilterPageView(object, frame);
    for (const PrintPlacement& p : placements->objects) {
        if (p.object != object) continue;
        ObjSlot& s = l->current.objects[object];
        const LRect designed = s.rect;
        // The slot holds the printed rectangle only during the call: the next record is measured
        // from the designed one.
        s.rect = p.printed;
        const int go = PaintFilterPageView(object, frame);
        s.rect = designed;
        return go;
    }
    return PaintFilterPageView(object, frame);
}

}  // namespace views
