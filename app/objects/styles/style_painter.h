// The format painter's styles on the design surface: picked up from the
// selected object or the active part, painted onto parts.
#pragma once

#include "model/view_records.h"
#include "style_apply.h"

namespace styles {

// The painter of an object: its style, and the part style of the part it
// lies in when that part keeps one.
AFastFormatTempStyle PainterFromObjectInLayout(views::LayoutRecord* layout, ObjSlot* object);
// The painter of a part: its part style serves as the object style too.
// False when the layout has no such part.
bool PainterFromLayoutPart(views::LayoutRecord* layout, const views::PartRef& ref, AFastFormatTempStyle* out);
// Paints a part with the painter's part style over the style the part
// shows; false when the layout has no such part.
bool PainterApplyToPart(const AStyleSheet& painter, views::LayoutRecord* layout, const views::PartRef& ref);

// The design surface's painter runs on these styles.
void InstallPainterStyles();

}  // namespace styles
