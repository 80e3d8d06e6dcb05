// The rows state of each view (until the view data state of the find code
// holds it): the setup given by RowsAttachView and the related-record cache,
// made when the view first needs it.
#pragma once

#include "rec_cache.h"
#include "rows.h"

namespace rows {

struct ViewRows {
    ViewRowsSetup setup;
    RecCache* cache = nullptr;
};

// The current view's rows context: its document, state (null when the view
// was never attached) and main table.
struct RowsContext {
    DocumentRecord* doc = nullptr;
    ViewRows* view = nullptr;
    uint16_t main = 0;
    bool find = false;
};
RowsContext CurrentRowsContext();
// A view's setup, null when it was never attached.
const ViewRowsSetup* RowsSetupOf(const void* view);
// The view's cache, made on first use for its main table; null when it
// cannot be made.
RecCache* ViewCache(const RowsContext& c);
// The state byte of table `t` in a row (0 when the row holds no image of it).
uint8_t StateOf(const RowsContext& c, const Row* row, uint16_t t);

// An impossible state: reported to the internal-error hook, never stopping.
void ProgramError();

}  // namespace rows
