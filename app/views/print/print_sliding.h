// Sliding objects on paper: for one record, the objects of a panel that
// shrink or grow to their printed extent (a field marked to size itself),
// and the objects that slide up or left into the room a neighbour's change
// opened (or away from a neighbour that grew), keeping their designed gap.
// A part's printed height follows its objects. The placements of the
// record being printed steer the paint filter below.
#pragma once

#include <cstdint>
#include <vector>

#include "model/view_records.h"
#include "pane/view_paint.h"

namespace views {

inline constexpr uint16_t kSlideLeft = 0x2000;
inline constexpr uint16_t kSlideUp = 0x4000;
inline constexpr uint16_t kSlideAny = 0x7000;
// Object message 53: the printed extent of an object for the current record.
inline constexpr UINT kObjMsgPrintedExtent = 53;

// One object as the slide sees it, in placement order (top, then left).
struct SlideInput {
    LRect designed;
    LRect measured;          // its printed extent at its designed place
    uint16_t part = 0;       // part code (16 the body, a band code)
    uint16_t flags = 0;      // kSlideLeft, kSlideUp
};

// The printed rectangle of each object. `pixel` is one device pixel in
// layout units (neighbours overlap by at least three, lie above within five).
std::vector<LRect> SlideObjects(const std::vector<SlideInput>& objects, int32_t pixel);

// How much lower (or, negative, higher) a part's objects end on paper than
// designed: the lowest printed bottom less the lowest designed bottom.
int32_t SlidePartGrowth(const std::vector<SlideInput>& objects, const std::vector<LRect>& printed, uint16_t part);

// A part's printed height: its designed height, grown by its objects;
// shrunk too when the part or one of its objects slides up.
int32_t SlidePartHeight(const std::vector<SlideInput>& objects, const std::vector<LRect>& printed, uint16_t part,
                        int32_t designedHeight, bool partSlides);

// The placements of one record of a panel: measured and slid objects of
// the current layout page (the body and the bands of `mask`).
struct PrintPlacement {
    uint16_t object = 0;
    LRect printed;
};
struct RecordPlacements {
    std::vector<PrintPlacement> objects;
    int32_t bodyHeight = 0;
    std::vector<int32_t> bandHeights;   // by band index (designed size when nothing slides)
    bool any = false;                   // an object moved or changed size
};
// Measures the objects for `record` (made the view's record while they are
// asked) and slides them.
RecordPlacements PrintPlaceRecord(const void* record, PartRecord* panel, uint32_t mask);

// The placements the paint filter uses (none: objects print where they
// were designed). The caller keeps them alive while painting.
void PrintUsePlacements(const RecordPlacements* placements);
// The page-view paint filter, drawing each object at its printed place.
int PaintFilterPrinted(uint16_t object, const PaintFrame& frame);

}  // namespace views
