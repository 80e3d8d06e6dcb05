// Sliding objects on paper: the objects of a panel measured for one record
// (a field marked to size itself takes its printed extent) and slid; the
// placements of the record being printed steer the paint filter below.
#pragma once

#include <cstdint>
#include <vector>

#include "model/view_records.h"
#include "pane/view_paint.h"
#include "slide_geometry.h"

namespace views {

// Object message 53: a field object's printed extent for the current record.
inline constexpr UINT kObjMsgPrintedExtent = 53;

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
