// Default answers of the command tables' questions, through the installed
// neighbour interfaces.
#include "command_queries.h"

#include <cstring>

#include "app_state.h"
#include "document_records.h"
#include "find_combo.h"
#include "icon_bar_manager.h"
#include "table_sharing.h"
#include "smart_butt_bar.h"
#include "handle_list.h"
#include "neighbours.h"
#include "ole_helpers.h"
#include "platform/win_clipboard.h"
#include "platform/win_mdi.h"
#include "startup_state.h"
#include "view_context.h"

namespace app {
namespace {

// Answers the questions of the command tables about bars, charts, grids, the clipboard and the
// document. Callers reach the object through CmdQueries, which returns the installed replacement
// or, while this pointer is null, one shared default object. The default methods keep no state of
// their own: they read the document record or the main tool bar, or pass the question to the
// neighbour interfaces, and mostly turn a null document, view or window into a fixed answer.
CommandQueries* installedQueries = nullptr;

constexpr int kZoomSteps[] = {8, 16, 19, 21, 32, 64};

// The request record the chart engine answers for request kind 5.
struct ChartPropertyRequest {
    // The caller fills in the property; the other two fields come back from the engine, which gets
    // the record by address, so field order and widths must stay as they are.
    int32_t property;
    int32_t answerKind;  // 2: the answer carries a value
    int32_t value;
};

}  // namespace

CommandQueries& CmdQueries() {
    static CommandQueries fallback;
    return installedQueries ? *installedQueries : fallback;
}
void InstallCommandQueries(CommandQueries* queries) { installedQueries = queries; }

// The app:: prefix is needed: inside the class the bare name finds the member itself, and the call
// would recurse without end. The next two methods need it for the same reason.
bool CommandQueries::IconBarIsBarVisible(int which) { return app::IconBarIsBarVisible(which); }
bool CommandQueries::IconBarIsUserBarVisible() { return app::IconBarIsUserBarVisible(); }
bool CommandQueries::IconBarIsMainBarVisible() { return app::IconBarIsMainBarVisible(); }
bool CommandQueries::StatusBarShown() { return Neighbour().dialogs->StatusBarShown(); }

uint32_t CommandQueries::ToolBarAlignment() {
    const ASmartButtBar* bar = MainToolBar();
    // Without a bar window the answer is 0, which matches no CBRS_ALIGN_* bit, so a caller testing
    // one side finds the bar docked nowhere.
    return bar && bar->m_hWnd ? bar->GetBarStyle() & CBRS_ALIGN_ANY : 0;
}

bool CommandQueries::ToolBarFloating() {
    const ASmartButtBar* bar = MainToolBar();
    return bar && bar->m_hWnd && bar->IsFloating();
}

bool CommandQueries::ToolBarVisible() {
    const ASmartButtBar* bar = MainToolBar();
    return bar && bar->m_hWnd && bar->IsWindowVisible();
}

int ViewZoomStep(int n) {
    // Entries 0 to 5 exist: 2 gives 19 and 5 gives 64, while -1 and 6 both give 0, a value the
    // table does not hold.
    return n >= 0 && n < static_cast<int>(std::size(kZoomSteps)) ? kZoomSteps[n] : 0;
}

uint32_t CommandQueries::ObjQueryCommand(uint32_t id, const void* /*view*/) {
    return Neighbour().records->ObjQueryCommand(id, nullptr);
}
int CommandQueries::SelectedCount(const void*) { return Neighbour().views->DesignSelectedCount(); }
// Without a view the scale is 16, which is 100 %.
int CommandQueries::ViewScale(const void* view) { return view ? Neighbour().views->ViewScale(view) : 16; }
int CommandQueries::ChartSelectionTest() { return Neighbour().objects->ChartSelectionTest(); }
bool CommandQueries::ViewIsChartSelected() { return Neighbour().views->ChartObjectSelected(); }

bool CommandQueries::ChartPropertyValue(int property, int32_t* value) {
    // The answer kind starts at 0, so a request the engine accepts but leaves unfilled still fails
    // the test for 2. The caller's value is cleared first and stays 0 on each failing path, so it
    // can be read even after false.
    ChartPropertyRequest request{property, 0, 0};
    *value = 0;
    if (!Neighbour().objects->ChartForwardRequest(5, &request) || request.answerKind != 2) return false;
    *value = request.value;
    return true;
}

int CommandQueries::ViewShowsAllRecords(int withSort) { return Neighbour().records->ViewShowsAllRecords(withSort); }

// Read-only: design locked and not embedded (the files subsystem also
// counts a document whose tables are all read-only).
// Schema and data changes need a table that is neither read-only nor shared.
bool CommandQueries::DocIsReadOnly(DocumentRecord* d) { return d && DocAllTablesShared(d) != 0; }

uint32_t CommandQueries::GridQueryCommand(uint32_t id) {
    HWND window = CurrentView().window;
    // The current view window is the pane itself, or the child window
    // holding it.
    HWND pane = window ? WndFindViewPane(window) : nullptr;
    // When the search finds no pane, the view window itself is asked; with no view window at all
    // the answer is 0.
    if (!pane) pane = window;
    return pane ? static_cast<uint32_t>(Neighbour().grids->GridQueryCommand(pane, id)) : 0;
}

bool CommandQueries::ClipboardOffersPaste() {
    // Registered once, on the first call; Windows returns the same id for the same name in every
    // program of the session. A failed registration gives 0, which the loop skips.
    static const UINT designFormat = RegisterClipboardFormatA("FS.4.0");
    for (UINT format : {static_cast<UINT>(CF_BITMAP), static_cast<UINT>(CF_TIFF), static_cast<UINT>(CF_METAFILEPICT),
                        static_cast<UINT>(CF_TEXT), designFormat})
        if (format && IsClipboardFormatAvailable(format)) return true;
    return false;
}

bool CommandQueries::OleIsInPlace(DocumentRecord* d) { return d && OleIsInPlaceDocument(d) != 0; }
bool CommandQueries::DesignAccess(const void* layout) { return ViewCheckDesignAccess(layout, 0) != 0; }

bool CommandQueries::UserHasDesignRight(DocumentRecord* d, const void* layout) {
    PrivilegeServices* privileges = Neighbour().privileges;
    // The privilege services decide only for a document that has privileges; otherwise, and
    // without a document, the layout's own design access is the answer.
    if (d && privileges->HasPrivileges(d)) return privileges->UserHasDesignRight(d, false);
    return DesignAccess(layout);
}

int CommandQueries::ViewCount(DocumentRecord* d) {
    // -1 means there is no document or no view list, which keeps that case apart from a list that
    // counts 0 views.
    if (!d || !d->viewList) return -1;
    return HandleListCount(static_cast<AHandleList*>(d->viewList));
}
bool CommandQueries::DocumentChanged(DocumentRecord* d) { return d && (d->changedFlags || d->calcTableChanged); }
bool CommandQueries::DocumentOnDisk(DocumentRecord* d) { return d && d->knownOnDisk; }
// Either table is enough here, while MacroListEmpty looks at macros alone. A document with only
// oldMacroTable therefore answers true to both questions.
bool CommandQueries::HasMacroTable(DocumentRecord* d) { return d && (d->macros || d->oldMacroTable); }
bool CommandQueries::MacroListEmpty(DocumentRecord* d) { return !d || !d->macros; }
bool CommandQueries::RoutingHasNextStep(DocumentRecord* d) { return Neighbour().files->DocRoutingHasNextStep(d) != 0; }
bool CommandQueries::RoutingNotStarted(DocumentRecord* d) { return Neighbour().files->DocRoutingNotStarted(d) != 0; }
bool CommandQueries::InternetLibraryBinds() { return Neighbour().files->InternetLibraryBinder() != 0; }
int CommandQueries::PbxTargetCommandId() { return Neighbour().panels->PbxTargetCommandId(); }
int CommandQueries::PbxTargetTextCommandId() { return Neighbour().panels->PbxTargetTextCommandId(); }

bool CommandQueries::MdiHasActiveChild() {
    HWND client = App().mdiClient;
    // IsWindow comes before the message because the stored client handle can outlive its window.
    return client && IsWindow(client) && SendMessageA(client, WM_MDIGETACTIVE, 0, 0) != 0;
}
uint32_t CommandQueries::MachineSwitches() { return Startup().machineSwitches; }

}  // namespace app
