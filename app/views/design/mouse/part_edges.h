// Dragging an edge of the active part: the edge under the pointer, the
// limits within which it may move, and the three-phase drag whose feedback
// is the active frame's hatch.
#pragma once

#include <cstdint>

#include "model/view_records.h"

namespace views {

inline constexpr uint16_t kDragPartEdge = 1002;
// Edges: 1 top, 2 bottom, 4 left, 8 right.
inline constexpr int kEdgeTop = 1;
inline constexpr int kEdgeBottom = 2;
inline constexpr int kEdgeLeft = 4;
inline constexpr int kEdgeRight = 8;
// The lowest height an edge drag leaves a part (outside the batch layout).
inline constexpr int32_t kPartMinimumHeight = 1280;

// The edge of the active part under a layout point: bars four pixels deep
// inside its rectangle (a form's active panel on all four sides, other
// parts on the sides their entry allows); 0 when none.
int PartEdgeAtPoint(const LayoutRecord* layout, POINT layoutPoint);
// Where an edge of a part may move (layout units).
LRect PartRefDragLimits(const LayoutRecord* layout, const PartRef& ref);
// The drag: begin at a point on `edge`, follow the pointer, end with the
// part's new rectangle applied; false when there was nothing to drag.
bool PartEdgeBegin(LayoutRecord* layout, int edge, POINT layoutPoint);
void PartEdgeMove(LayoutRecord* layout, POINT layoutPoint);
void PartEdgeEnd(LayoutRecord* layout, POINT layoutPoint);
// The rectangle the drag shows (layout units).
LRect PartEdgeFeedback();

}  // namespace views
