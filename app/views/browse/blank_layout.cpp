#include "blank_layout.h"

#include "app_services.h"
#include "browse_more_commands.h"
#include "browse_state.h"
#include "design/parts.h"
#include "design/selection.h"
#include "fieldedit/tab_labels.h"
#include "model/view_records.h"
#include "neighbours.h"
#include "objects/obj_slots.h"
#include "tab_order_command.h"
#include "platform/win_user.h"
#include "view_context.h"
#include "view_helpers.h"

namespace browse {

namespace {

// The files interface's scope of a walk over a design's texts.
constexpr int kScopeDesign = 2;

constexpr uint16_t kOptRecordsAgain = 0x80;   // records come back on entering design
constexpr uint8_t kDataRecordsAgain = 0x40;    // the layout's data byte asking for it

uint16_t Without(uint16_t word, uint16_t bits) { return static_cast<uint16_t>(word & ~bits); }

// Whether the selection goes with the OLE items: a part is active, the
// layout is a chart, or a text object is in edit.
bool DropsSelection(const views::LayoutRecord* l, const views::ViewInstance* v) {
    if (l->activePart || (l->kind & views::kKindChartBit)) return true;
    const views::LayoutPageEntry& page = l->current;
    if (!v->fieldInEdit || !page.objects || v->fieldInEdit >= page.capacity) return false;
    return views::ObjSend(&page.objects[v->fieldInEdit], views::OM_GETTYPE) == views::kObjText;
}

void EnterBlankLayout(views::ViewInstance* v) {
    v->options = Without(static_cast<uint16_t>(v->options | views::kViewOptBlankLayout),
                         kOptRecordsAgain | views::kViewOptPageView);
    app::Neighbour().views->ViewFitPages(v);
    app::Neighbour().records->FindRestoreSavedState();
    app::ViewEndRecordState();
    v->mode = Without(v->mode, views::kViewModeData | 0x40);
    if (v->pane) InvalidateRect(v->pane, nullptr, TRUE);
}

void LeaveBlankLayout(views::ViewInstance* v, views::LayoutRecord* l) {
    v->options = Without(v->options, views::kViewOptBlankLayout);
    if (app::Neighbour().views->LayoutDataByte(l) & kDataRecordsAgain) v->options |= kOptRecordsAgain;
    app::ViewSwitchMode(v->mode, true);
}

}  // namespace

uint16_t ViewToggleBlankLayout() {
    views::ViewInstance* v = CurrentInstance();
    views::LayoutRecord* l = CurrentLayout();
    if (!v || !l) return 0;
    if (DropsSelection(l, v)) {
        app::Neighbour().views->ViewOleDeactivate(v);
        views::ObjDeselectAll(l);
    }
    const bool tabOrderShown = (v->mode & views::kViewModeTabOrder) != 0;
    if (tabOrderShown) views::ViewHideTabOrder();
    if (v->options & views::kViewOptBlankLayout) LeaveBlankLayout(v, l);
    else EnterBlankLayout(v);
    if (tabOrderShown) views::ViewShowTabOrder();
    app::AppQueueBarRefresh();
    views::LayoutRecalcParts(l, v->mode);
    app::Neighbour().views->ViewOleActivate(v);
    return v->options;
}

bool ViewDesignCommand(UINT id, UINT /*code*/, HWND /*control*/, LRESULT* result) {
    if (ViewTabOrderCommand(id, result)) return true;
    // Spelling and find and replace walk the texts of the design's objects,
    // where the command table offers them.
    if (id == kCmdSpelling || id == kCmdFindReplace) {
        app::Neighbours& n = app::Neighbour();
        bool ran = false;
        if (!BrowseCommandRefused(app::CurrentView().window, id))
            ran = id == kCmdSpelling ? n.files->SpellRunCheck(kScopeDesign) : n.files->TextFindReplace(kScopeDesign);
        if (!ran) MessageBeep(MB_ICONEXCLAMATION);
        *result = ran ? 1 : 0;
        return true;
    }
    if (id != kCmdBlankLayout && id != kCmdBlankLayoutToo) return false;
    HWND pane = app::CurrentView().window;
    *result = BrowseCommandRefused(pane, id) ? 0 : ViewToggleBlankLayout();
    return true;
}

}  // namespace browse
