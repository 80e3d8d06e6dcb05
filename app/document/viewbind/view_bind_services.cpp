#include "view_bind_services.h"

#include "found_set_binding.h"
#include "rec_pos.h"

namespace viewbind {
namespace {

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

void ViewBindServices::RowFree(Row* row) {
    if (row) app::RecPosFree(row);
}

ViewBindServices& Services() { return installed ? *installed : DefaultServices(); }

void InstallServices(ViewBindServices* services) { installed = services; }

}  // namespace viewbind
