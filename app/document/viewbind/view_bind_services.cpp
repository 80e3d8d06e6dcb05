/*
 * Provides the default record and table operations, and the one pointer through which a
 * replacement set is installed. Services() reads that pointer on each call, so a change takes
 * effect at the next call; the pointer is not owned here, so the installed object must outlive its
 * use.
 */
#include "view_bind_services.h"

#include "found_set_binding.h"
#include "rec_navigation.h"
#include "rec_pos.h"

namespace viewbind {
namespace {

// Built on the first call, so it is ready even for code running during static initialization.
ViewBindServices& DefaultServices() {
    static ViewBindServices services;
    return services;
}

ViewBindServices* installed = nullptr;

}  // namespace

Row* ViewBindServices::RowCopy(const Row* row) {
    BoundView* view = CurrentView();
    return view && view->doc ? app::RecPosDuplicateFor(view->doc, row) : app::RecPosDuplicate(row);
}

int ViewBindServices::EngineHold(TableHandle* table, int mode) { return TableHold(table, mode); }

int ViewBindServices::EngineFlush(TableHandle* table, int mode) { return TableFlush(table, mode); }

int ViewBindServices::RowMoveRelated(Row* row, uint16_t table, int first) {
    return first ? app::RecMoveFirst(row, table) : app::RecMoveNext(row, table, 1);
}

// The records subsystem answers a value with its null-flag byte in front.
int ViewBindServices::RowFieldValue(Row* row, uint32_t fieldId, const void** value, int* empty) {
    const auto* flagged = static_cast<const uint8_t*>(app::Neighbour().records->RowGetFieldValue(fieldId, row));
    *empty = !flagged || (flagged[0] & kValueBlankFlag) ? 1 : 0;
    // With no answer, *value keeps its old content and only *empty tells; the result is 0 either
    // way.
    if (flagged) *value = flagged + 1;
    return 0;
}

void ViewBindServices::RowFree(Row* row) {
    if (row) app::RecPosFree(row);
}

ViewBindServices& Services() { return installed ? *installed : DefaultServices(); }

void InstallServices(ViewBindServices* services) { installed = services; }

}  // namespace viewbind
