// Questions about what lies under the pointer, asked through the paint walk:
// list views and repeating panels show an object once per row, and every
// copy the walk would draw is a copy the pointer can meet. Each query runs
// the walk over a small rectangle without drawing, and its callback notes
// what it met in the process-wide query record, together with the frame
// (row, record, panel) being walked and the drawing origin of that copy.
// The same walk draws the selection handles and the highlight of a band on
// every copy, and finds the parts under a point.
#pragma once

#include <cstdint>

#include "model/view_records.h"
#include "pane/view_paint.h"

namespace views {

// The last query's answer (one query at a time).
struct ViewQueryRecord {
    PaintFrame frame;                // the frame of the hit copy
    uint16_t partCode = 0;           // its part code
    uint16_t object = 0;             // the object hit, 0 none
    uint32_t field = 0xAAAAAAAA;     // the hit object's bound field
    LRect hit;                       // the hit copy or part frame (window logical units)
    POINT probe{0, 0};               // the point asked about (window logical units)
    LRect band;                      // the band of a highlight (window logical units)
    POINT origin{0, 0};              // the drawing offset that draws the hit copy
    const void* record = nullptr;    // a copy of the hit row's record position, or null
};
const ViewQueryRecord& ViewQuery();

// The object whose drawn copy lies under a window point (logical units):
// the copy drawn last wins; 0 when none.
uint16_t ViewObjectAt(int32_t x, int32_t y);
// The same among the objects of `panel` (null: any), also keeping the hit
// object's field and a copy of its row's record position.
uint16_t ViewObjectAtWithRecord(POINT point, const PartRecord* panel);
// The selected object one of whose drawn copies has a handle under the
// point, and the handle (1-4) in *handle; 0 when none.
uint16_t ViewHandleAt(POINT point, int* handle);
// Selects every object one of whose drawn copies lies wholly inside the
// rectangle (layout units of the surface); the number newly selected.
int ViewSelectInRect(const LRect& rect);
// Draws the handles (and draws them again: takes them away) on every drawn
// copy of the selected objects, or of one object, on the current drawing DC.
void ViewDrawHandles(uint16_t object);
// The vertical band the body copies of an object (0: of the selection)
// cover, from the first copy's top to the last one's bottom (window logical
// units). With a point: 1 and the band in *out when the point lies in it,
// nothing drawn; without: the band inverted on the current drawing DC (a
// second call restores the screen), 1 when there was one.
int ViewHighlightBand(uint16_t object, const POINT* point, LRect* out);
// The innermost part frame whose rectangle holds the point: its part table
// position + 1 and its reference, 0 when none.
int ViewPartAt(POINT point, PartRef* out);
// The part whose frame's outline lies under the point, among the part table
// positions below `below`: position + 1 and reference, 0 when none.
int ViewPartOutlineAt(POINT point, int below, PartRef* out);
// The window rectangle of the copy of a part shown for a record (null: the
// first copy); 1 when found.
int ViewPartRect(const PartRef& part, const void* record, LRect* out);
// Invalidates every drawn copy of a part.
void ViewInvalidatePart(const PartRef& part);
// The rectangle where the last hit's copy of an object is drawn.
LRect ViewHitFrameRect(const ObjSlot* slot);

}  // namespace views
