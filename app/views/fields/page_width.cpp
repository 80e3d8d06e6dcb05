#include "fields/page_width.h"

#include <algorithm>

#include "design/parts.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"

namespace views {
namespace {

int32_t PageWidth(const LayoutRecord* l) { return std::max<int32_t>(1, l->page.right - l->page.left); }

}  // namespace

void LayoutAddPageWidth(LayoutRecord* layout) {
    if (!layout) return;
    const int32_t width = PageWidth(layout);
    for (LRect& area : layout->areas) area.right += width;
    if (layout->root) layout->root->rect.right += width;
    const ViewInstance* v = ObjCurrentView();
    LayoutRecalcParts(layout, v ? v->mode : 0);
    LayoutMarkChanged(layout);
}

int LayoutPagesAcross(const LayoutRecord* layout) {
    if (!layout) return 0;
    return std::max(0, (layout->areas[0].right - layout->content.right) / PageWidth(layout));
}

}  // namespace views
