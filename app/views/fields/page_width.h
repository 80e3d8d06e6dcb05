// Layouts wider than one page: a report whose columns pass the page's
// right edge grows by whole page widths (`LayoutAddPageWidth`, with the
// other pages-across routines).
#pragma once

#include "objects/pages_across.h"
#include "pane/page_frame.h"
