/*
 * Widens a layout by one page width, moving the right edges of its areas and root before the parts
 * are recalculated and the layout is marked changed.
 */
#include "fields/page_width.h"

#include <algorithm>

#include "design/parts.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"

namespace views {

void LayoutAddPageWidth(LayoutRecord* layout) {
    if (!layout) return;
    const int32_t width = LayoutPageWidth(layout);
    for (LRect& area : layout->areas) area.right += width;
    if (layout->root) layout->root->rect.right += width;
    const ViewInstance* v = ObjCurrentView();
    LayoutRecalcParts(layout, v ? v->mode : 0);
    LayoutMarkChanged(layout);
}

}  // namespace views
