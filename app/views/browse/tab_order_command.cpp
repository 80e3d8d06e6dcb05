#include "tab_order_command.h"

#include "app_services.h"
#include "browse_state.h"
#include "design/design_undo.h"
#include "design/selection.h"
#include "fieldedit/tab_labels.h"
#include "model/view_records.h"

namespace browse {

uint16_t ViewToggleTabOrder() {
    views::ViewInstance* v = CurrentInstance();
    views::LayoutRecord* l = CurrentLayout();
    if (!v || !l) return 0;
    views::ObjDeselectAll(l);
    views::ViewClearUndo();
    if (v->mode & views::kViewModeTabOrder) views::ViewHideTabOrder();
    else views::ViewShowTabOrder();
    app::AppQueueBarRefresh();
    return v->mode;
}

bool ViewTabOrderCommand(UINT id, LRESULT* result) {
    const views::ViewInstance* v = CurrentInstance();
    const bool shown = v && (v->mode & views::kViewModeTabOrder);
    if (id != kCmdShowTabOrder && !((id == kCmdTabOrderDone || id == kCmdTabOrderEnter) && shown)) return false;
    *result = ViewToggleTabOrder();
    return true;
}

}  // namespace browse
