#include "browse_install.h"

#include "browse_commands.h"
#include "current_record.h"
#include "layout/view_instance.h"
#include "layout/views_services.h"
#include "pane/view_pane.h"
#include "record_commands.h"
#include "view_context.h"
#include "view_data_state.h"

namespace browse {

namespace {

void (*g_releaseDataState)(const void* view) = nullptr;

// A view that closes takes its browse state and current row with it.
void ReleaseView(const void* view) {
    if (g_releaseDataState) g_releaseDataState(view);
    BrowseRelease(view);
    auto* v = const_cast<views::ViewInstance*>(static_cast<const views::ViewInstance*>(view));
    if (v && v->recordState) {
        app::RecPosFree(static_cast<Row*>(v->recordState));
        v->recordState = nullptr;
    }
}

bool PaneCommand(UINT id, UINT code, HWND control) {
    LRESULT result = 0;
    return ViewBrowseCommand(app::CurrentView().window, id, control, code, &result);
}

// The core names the current view's instance: the browse code works on the
// current view, which these calls are made for.
void SetCurrentRowHook(void*, app::RecPosBufferData* row) {
    ViewSetCurrentRow(row, true);
    app::RecPosFree(row);
}
bool RefreshRecordHook(void*) { return ViewRefreshRecord(0, 0) != 0; }
int32_t RecordNumberHook(const void* view) { return view ? BrowseOf(view).pendingRecord : -1; }
void SetRecordNumberHook(void* view, int32_t number) {
    if (view) BrowseOf(view).pendingRecord = number;
}
void ShowRecordHook(void*, const app::RecPosBufferData* row) { ViewShowRecord(row, 0); }
void RedrawRowsHook(void*) {
    if (HWND pane = app::CurrentView().window) InvalidateRect(pane, nullptr, FALSE);
}
app::FoundSetData* FoundSetHook(const void* view) {
    foundsets::ViewDataState* s = foundsets::ViewDataStateOf(view);
    return s ? s->foundSet : nullptr;
}

}  // namespace

void InstallBrowse() {
    views::PaneServices pane = views::InstalledPaneServices();
    pane.browseCommand = &PaneCommand;
    pane.revertRecord = [] { ViewRevertRecord(); };
    pane.refreshRecord = [] { return ViewRefreshRecord(0, 0) != 0; };
    views::InstallPaneServices(pane);

    views::BrowseViewHooks hooks;
    hooks.setCurrentRow = &SetCurrentRowHook;
    hooks.refreshRecord = &RefreshRecordHook;
    hooks.recordNumber = &RecordNumberHook;
    hooks.setRecordNumber = &SetRecordNumberHook;
    hooks.showRecord = &ShowRecordHook;
    hooks.redrawRows = &RedrawRowsHook;
    hooks.foundSet = &FoundSetHook;
    views::InstallBrowseViewHooks(hooks);

    views::ViewDataStateServices states = views::InstalledViewDataStateServices();
    if (states.release != &ReleaseView) g_releaseDataState = states.release;
    states.release = &ReleaseView;
    views::InstallViewDataStateServices(states);
}

}  // namespace browse
