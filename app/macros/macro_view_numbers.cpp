// The macro numbers the document's custom menus and the objects of its
// views hold, kept in step with the document's macro list.
#include <cstdint>

#include "layout/layout_objects.h"
#include "macro_references.h"
#include "menu_maps.h"
#include "view_list.h"

namespace macros {

void MacDeleteRenumberViews(DocumentRecord* doc, int n) {
    if (!doc || n < 0) return;
    app::MenuRenumberMacros(doc, n);
    const auto removed = static_cast<uint32_t>(n) + 1;  // objects hold 1-based numbers
    for (uint32_t v = 1;; ++v) {
        HGLOBAL layout = docsupport::DocGetNthView(doc, v);
        if (!layout) break;
        views::LayoutEachObjectMacros(layout, [removed](uint16_t (&macros)[3]) {
            for (uint16_t& m : macros) {
                if (m == removed) m = 0;
                else if (m > removed) --m;
            }
        });
    }
}

}  // namespace macros
