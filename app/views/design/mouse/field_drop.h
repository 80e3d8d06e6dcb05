// Fields dragged from a field list onto the design surface (message 1041):
// the part that would take them is outlined while the pointer moves, and a
// drop places one field object per field, one under the other (side by
// side in a columnar panel).
#pragma once

#include <cstdint>

#include "field_drag_record.h"
#include "model/view_records.h"

namespace views {

// Told when some of the dropped fields did not fit in their part.
inline constexpr int kMsgDroppedFieldsNotPlaced = 33621;

// One step of a field drag over the pane; *accept is 1 when the fields may
// drop where the pointer is (or were dropped). Returns 1 when handled.
int DesignFieldDrop(HWND pane, int step, const FieldDragRecord* drag, int* accept);
// Forgets the drop feedback without drawing (the surface was repainted).
void DesignClearDropFeedback();
// The rectangle the drop feedback stands on (layout units); false when
// none is shown.
bool DesignDropFeedback(LRect* out);

}  // namespace views
