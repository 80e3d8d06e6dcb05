#include "browse_install.h"

#include "blank_layout.h"
#include "browse_commands.h"
#include "browse_commit.h"
#include "browse_more_commands.h"
#include "browse_queries.h"
#include "current_record.h"
#include "design/mouse/format_painter.h"
#include "icon_bar_manager.h"
#include "insert_file.h"
#include "joins.h"
#include "layout/layout_panels.h"
#include "layout/view_instance.h"
#include "layout/views_services.h"
#include "pane/view_pane.h"
#include "record_commands.h"
#include "record_moves.h"
#include "panel_order.h"
#include "panel_scroll.h"
#include "rec_navigation.h"
#include "rows.h"
#include "status_bar.h"
#include "text_walk_browse.h"
#include "scroll_position.h"
#include "fieldedit/tab_moves.h"
#include "find_mode.h"
#include "fields/view_form.h"
#include "window/view_window.h"
#include "trace.h"
#include "view_activate.h"
#include "view_context.h"
#include "view_helpers.h"
#include "neighbours.h"
#include "other_windows.h"
#include "view_data_state.h"

namespace browse {

namespace {

void (*g_releaseDataState)(const void* view) = nullptr;
void (*g_prepareRecord)(void* view) = nullptr;
constexpr uint16_t kOptionDataReady = 0x10;

// A new view window shows its first record: the record state is made the
// way browsing is prepared everywhere, which also marks the data ready for
// the browse commands. Its tab strip lists the document's views from the
// start, as every later switch of view or mode lists them.
void PrepareRecord(void* view) {
    if (g_prepareRecord) g_prepareRecord(view);
    auto* v = static_cast<views::ViewInstance*>(view);
    if (!v) return;
    if (app::CurrentView().view == view && app::CurrentView().layout) {
        app::ViewPrepareBrowse();
        app::ViewRefillViewList();
    } else if (v->recordState) {
        v->options |= kOptionDataReady;
    }
    BrowseOf(view).pendingRecord = v->recordState ? 1 : -1;
}

// A view that closes takes its browse state and current row with it.
void ReleaseView(const void* view) {
    if (g_releaseDataState) g_releaseDataState(view);
    BrowseRelease(view);
    PanelOrderForget();
    auto* v = const_cast<views::ViewInstance*>(static_cast<const views::ViewInstance*>(view));
    if (v && v->recordState) {
        app::RecPosFree(static_cast<Row*>(v->recordState));
        v->recordState = nullptr;
    }
}

bool PaneCommand(UINT id, UINT code, HWND control) {
    LRESULT result = 0;
    const bool handled = ViewBrowseCommand(app::CurrentView().window, id, control, code, &result);
    if (handled) app::Trace("browse command %u result %ld record %d", id, static_cast<long>(result), ViewPendingRecord());
    return handled;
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
// The core redisplays the current view only.
void RedisplayHook(void* view) {
    if (view && view == app::CurrentView().view) ViewRedisplayRecords();
}
void RedrawRowsHook(void*) {
    if (HWND pane = app::CurrentView().window) InvalidateRect(pane, nullptr, FALSE);
}
// A find request's panel starts at its first row; the rows kept scrolled
// are records of browse mode.
uint16_t PanelFirstShownRow(const views::PartRecord* panel) {
    BrowseState* b = CurrentBrowse();
    const int index = PanelIndexOf(panel);
    return b && index >= 0 && !InFindMode() ? b->panels[index].firstRow : 0;
}
const void* PanelFirstShownRecord(const views::PartRecord* panel) {
    BrowseState* b = CurrentBrowse();
    const int index = PanelIndexOf(panel);
    return b && index >= 0 && !InFindMode() ? b->panels[index].firstRecord : nullptr;
}

// A panel's table steps through the records related to its parent's; from
// a table further up (a relation path) it steps across the records of the
// tables between, each in turn.
int MoveAlongPathHook(app::RecPosBufferData* row, uint16_t from, uint16_t to, int mode, int flags) {
    constexpr int kFirst = 0, kNext = 1;
    constexpr int kNoRepeat = 0x8000;
    DocumentRecord* doc = CurrentDocument();
    const bool across = !(flags & kNoRepeat) && doc && from && joins::DocGetJoinEntry(doc, BrowseMainTable(), to) != from;
    if (across) {
        if (mode == kFirst) return rows::RowSeekJoinedFirst(row, from, to, 0);
        if (mode == kNext) return rows::RowStepJoinedNext(row, from, to, 0);
        return 0;
    }
    if (mode == kFirst) return app::RecMoveFirst(row, to);
    if (mode == kNext) return app::RecMoveNext(row, to, 0);
    return 0;
}
// A repeating panel has a relation path when its table hangs from the main
// table through another table.
bool PanelHasPathHook(const void* layout, int panel) {
    DocumentRecord* doc = CurrentDocument();
    const uint16_t main = BrowseMainTable();
    if (!doc || !layout || layout != CurrentLayout() || panel == views::kBodyPanelNumber) return false;
    const uint16_t table = views::LayoutPanelTable(CurrentLayout(), panel, main);
    if (!table || table > doc->tableCount || table == main) return false;
    const uint16_t parent = joins::DocGetJoinEntry(doc, main, table);
    return parent != 0 && parent != main;
}
app::FoundSetData* FoundSetHook(const void* view) {
    foundsets::ViewDataState* s = foundsets::ViewDataStateOf(view);
    return s ? s->foundSet : nullptr;
}

// The pane's switch between design and browse is the views' mode switch
// (record state ended, view list refilled, the frame's status bar and bars
// told the new mode). A record being edited is written first, as leaving
// it any other way does, and a refused write keeps browse mode.
int SwitchMode(uint16_t mode) {
    const views::ViewInstance* v = CurrentInstance();
    const bool leavingData = v && !(v->mode & views::kViewModeDesign) && (mode & views::kViewModeDesign);
    if (leavingData && !CommitCurrent(1, app::kCommitLeave)) return 0;
    return app::ViewSwitchMode(mode, false) ? 1 : 0;
}

}  // namespace

void InstallBrowse() {
    InstallBrowseCommandQueries();
    // The named find dialog types a find's requests into the view as the
    // find command would.
    finds::InstallViewFindModeEntry([](uint16_t index) { return ViewEnterFindModeOn(kCmdFind, index); },
                                    [] {
                                        if (InFindMode()) ViewRevertRecord();
                                    });
    InstallBrowseTextWalk();
    InstallDefineFieldsKeepsRecord();
    views::InstallPainterToolSwitch([](int command, bool post) { app::IconBarSwitchSet(command, post); });
    views::PaneServices pane = views::InstalledPaneServices();
    pane.browseCommand = &PaneCommand;
    pane.designCommand = &ViewDesignCommand;
    pane.revertRecord = [] { ViewRevertRecord(); };
    pane.refreshRecord = [] { return ViewRefreshRecord(0, 0) != 0; };
    pane.scroll = [](HWND window, UINT message, int code, int thumb, HWND bar) {
        // The design surface's own bars scroll it by the pane's handling.
        const views::ViewInstance* v = CurrentInstance();
        if (!bar && v && (v->mode & views::kViewModeDesign)) return false;
        return message == WM_VSCROLL ? ViewOnVScroll(window, bar, code, thumb) : ViewOnHScroll(window, bar, code, thumb);
    };
    pane.fieldEditorFocused = [] {
        ViewScrollFieldIntoView();
        // An editor in a repeating panel stands on its row.
        if (const views::ObjSlot* s = FieldInEditSlot(); s && PanelIndexOf(s->part.part) >= 0)
            ViewPlaceFieldEditor(true, false);
    };
    pane.selectPanelRow = &PanelSelectHitRow;
    pane.resized = &ViewOnResize;
    pane.switchMode = &SwitchMode;
    pane.fieldTakesFile = &FldTakesDroppedFile;
    pane.insertFile = [](const char* path) { return FldInsertFromFile(path) != 0; };
    pane.showObjectBounds = &status::StatusShowObjectBounds;
    views::InstallPaneServices(pane);
    editing::SetRecordWrittenHandler(&ShowWrittenRecordElsewhere);
    views::TabMoveServices tabs = views::InstalledTabMoveServices();
    tabs.stepPanelRow = &PanelStepRow;
    tabs.stepRecord = &StepRecordForTab;
    views::InstallTabMoveServices(tabs);

    // The paint walk starts a repeating panel at its first shown row.
    views::PaneRowSource rows;
    rows.panelFirstRow = &PanelFirstShownRow;
    rows.panelFirstRecord = &PanelFirstShownRecord;
    views::InstallPaneRowSource(rows);

    views::BrowseViewHooks hooks;
    hooks.setCurrentRow = &SetCurrentRowHook;
    hooks.refreshRecord = &RefreshRecordHook;
    hooks.recordNumber = &RecordNumberHook;
    hooks.setRecordNumber = &SetRecordNumberHook;
    hooks.showRecord = &ShowRecordHook;
    hooks.redrawRows = &RedrawRowsHook;
    hooks.redisplay = &RedisplayHook;
    hooks.foundSet = &FoundSetHook;
    hooks.moveAlongPath = &MoveAlongPathHook;
    hooks.panelOrderedMove = &PanelOrderedMove;
    hooks.panelHasPath = &PanelHasPathHook;
    views::InstallBrowseViewHooks(hooks);

    views::ViewFormServices form = views::InstalledViewFormServices();
    if (form.prepareRecord != &PrepareRecord) g_prepareRecord = form.prepareRecord;
    form.prepareRecord = &PrepareRecord;
    views::InstallViewFormServices(form);

    views::ViewDataStateServices states = views::InstalledViewDataStateServices();
    if (states.release != &ReleaseView) g_releaseDataState = states.release;
    states.release = &ReleaseView;
    views::InstallViewDataStateServices(states);
}

}  // namespace browse
