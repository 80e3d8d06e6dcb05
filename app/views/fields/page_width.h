// Layouts wider than one page: a report whose columns pass the page's
// right edge grows by whole page widths.
#pragma once

#include "model/view_records.h"
#include "pane/page_frame.h"

namespace views {

// Adds one page width (page right - page left) to the right edges of the
// four areas and of the root panel and recomputes the parts: one more page
// across.
void LayoutAddPageWidth(LayoutRecord* layout);

}  // namespace views
