// A grid column or heading presented as a design object, so that object
// messages, the property panel and the format commands work on grid
// headings and cells as they do on form objects, and what such an object
// hands back to its column.
#pragma once

#include <cstdint>

#include "grid_items.h"
#include "grid_parts.h"
#include "model/view_records.h"

namespace gridtable {

// Type flags of a column's body object: a picture field's, a memo field's.
inline constexpr uint16_t kColumnObjectPictureFlags = 84;
inline constexpr uint16_t kColumnObjectMemoFlags = 0x400;

// The one object slot the grids present their items in (empty at start).
views::ObjSlot& GridItemObjectSlot();

// The item as a design object in GridItemObjectSlot(): with `heading` a
// text object showing its title in its heading format; otherwise the object
// of its field (a picture-plus object for a picture field, else a field
// column object) in its body format, carrying the column's edit settings.
// A format the item has not got is the part's. `height` (0: 5000) is the
// object's height. Null for an item that is no field column, for a body
// without field, or when the object refused to be made. The object stays
// until the caller sends it OM_DESTROY, calls ReleaseItemObject, or asks
// for the next one (which destroys one left behind).
views::ObjSlot* ItemAsObject(grid::GridItem& item, const grid::GridPart& part, int32_t height, bool heading);

// Destroys the object in the slot, if any, with what it was lent.
void ReleaseItemObject();

// Takes back what was edited on an object made by ItemAsObject: the list
// presentation bits become the item's flags 0x7000; unless `keepSettings`,
// a field object's list settings (drop button, list kind, the four value
// list ids and its own list block) become the column's edit settings.
void ItemFromObject(grid::GridItem& item, views::ObjSlot* object, bool keepSettings);

}  // namespace gridtable
