#include "current_record.h"

#include "neighbours.h"
#include "objects/obj_slots.h"
#include "edit_snapshot.h"
#include "find_shared.h"
#include "pane/view_paint.h"
#include "pane/view_pane.h"
#include "platform/win_user.h"
#include "scrolling.h"
#include "view_context.h"
#include "find_run.h"
#include "open_results.h"
#include "rec_navigation.h"
#include "rows.h"
#include "view_data_state.h"
#include "view_helpers.h"

namespace browse {

namespace {

constexpr UINT kEditEnd = 0x84;
constexpr UINT kEditEndFromCommand = 0x1084;
constexpr UINT kEditGoOn = 128;
constexpr int kEventExit = 106;
constexpr int kEventValueChanged = 107;

views::ObjSlot* SlotOf(uint16_t index) {
    views::LayoutRecord* l = CurrentLayout();
    if (!l || !l->current.objects || index == 0 || index >= l->current.capacity) return nullptr;
    return &l->current.objects[index];
}

// Whether the pending edit of the current view changed its record (a table
// that commit must write, or the snapshot's own changed flag).
bool EditChangedRecord() {
    const editing::EditSnapshot* s = editing::EditSnapshotOf();
    if (!s) return false;
    if (s->changedFlag) return true;
    for (const editing::TableEdit& t : s->tables)
        if (t.state & editing::kEntryChanged) return true;
    return false;
}

}  // namespace

views::ObjSlot* FieldInEditSlot() {
    const views::ViewInstance* v = CurrentInstance();
    return v ? SlotOf(v->fieldInEdit) : nullptr;
}

uint32_t FieldInEditBoundField() {
    BrowseState* b = CurrentBrowse();
    if (b && b->editField) return b->editField;
    views::ObjSlot* s = FieldInEditSlot();
    if (!s) return 0;
    uint32_t id = 0;
    const intptr_t answer = views::ObjSend(s, views::OM_GETFIELD, views::kOmQuery, reinterpret_cast<LPARAM>(&id));
    return id ? id : static_cast<uint32_t>(answer);
}

void RefreshPane(int pane) { app::Neighbour().views->StatusRefreshPane(pane); }

uint16_t BrowseMainTable() { return app::CurrentMainTable(); }

int BrowseBodyPanel() {
    const void* layout = app::CurrentView().layout;
    return layout ? app::Neighbour().views->LayoutBodyPanel(layout) : 0;
}

Row* CopyCurrentRow() {
    Row* row = CurrentRow();
    return row ? app::RecPosDuplicateFor(CurrentDocument(), row) : nullptr;
}

void SendToFieldObjects(UINT message, WPARAM wparam, LPARAM lparam) {
    views::LayoutRecord* l = CurrentLayout();
    if (!l || !l->current.objects) return;
    for (uint16_t i = 1; i < l->current.capacity; ++i) {
        views::ObjSlot* s = &l->current.objects[i];
        if (s->proc && views::ObjSend(s, views::OM_GETTYPE) == views::kObjField) views::ObjSend(s, message, wparam, lparam);
    }
}

void ViewSetCurrentRow(const Row* record, bool set) {
    views::ViewInstance* v = CurrentInstance();
    DocumentRecord* doc = CurrentDocument();
    if (!v || !doc || !record) return;
    app::RecordsServices* records = app::Neighbour().records;
    if (!set) {
        records->SummaryUpdateMaps(const_cast<Row*>(record), BrowseMainTable());
        return;
    }
    Row* current = CurrentRow();
    if (!current) {
        current = app::RecPosAllocFor(doc, 0);
        if (!current) return;
        v->recordState = current;
    }
    const uint16_t main = BrowseMainTable();
    // The same stored main record shown again (after an edit ended) keeps
    // the rows its repeating panels show.
    const bool sameRecord = current != record && main && app::RecPosStatus(doc, current, main) == app::kRowLoaded &&
                            app::RecPosEqual(current, record, main);
    if (current != record) app::RecPosCopyFor(doc, current, record);
    if (main && (app::CurrentDataState() & 0x01) && records->RowCompareSortOrder(current, current, main) == -1)
        records->RowReload(current);
    HWND pane = app::CurrentView().window;
    if (pane) views::ViewInvalidatePanels(pane);
    records->SummaryUpdateMaps(current, main);
    if (!sameRecord) PanelsFollowCurrentRecord();
    SendToFieldObjects(views::OM_RELOADVALUE, kLoadFromRow, reinterpret_cast<LPARAM>(current));
    if (pane && !(v->mode & views::kViewModeScriptDriven)) UpdateWindow(pane);
    RefreshPane(kPaneRecordNumber);
}

int ViewShowRecord(const Row* record, int) {
    DocumentRecord* doc = CurrentDocument();
    if (!doc || !record) return 0;
    Row* copy = app::RecPosDuplicateFor(doc, record);
    if (!copy) return 0;
    const uint16_t main = BrowseMainTable();
    // The record must still be readable: it is read again by its id.
    const bool readable = main && app::Neighbour().records->RowReload(copy);
    if (readable) {
        app::Neighbour().records->RecPosMarkDependents(copy, main);
        ViewSetCurrentRow(copy, true);
        ViewSetPendingRecord(-1);
    }
    app::RecPosFree(copy);
    return readable ? 1 : 0;
}

int ViewRefreshRecord(int, int flags) {
    views::ViewInstance* v = CurrentInstance();
    if (!v) return 1;
    const views::LayoutRecord* l = CurrentLayout();
    // A worksheet's cell in edit is stored first; its grid keeps its rows.
    if (l && (l->kind & views::kKindGrid)) return app::Neighbour().grids->GridRefreshRecord(app::CurrentView().window, flags);
    uint16_t exited = 0, changed = 0;
    if (const uint16_t field = v->fieldInEdit) {
        views::ObjSlot* s = SlotOf(field);
        const UINT code = flags ? kEditEndFromCommand : kEditEnd;
        const uint32_t bound = FieldInEditBoundField();
        // While its editor goes the field is no longer the one in edit: the
        // focus coming back to the pane must not end it a second time.
        v->fieldInEdit = 0;
        if (s && views::ObjSend(s, views::OM_EDIT, code, reinterpret_cast<LPARAM>(v)) != 0) {
            v->fieldInEdit = field;
            views::ObjSend(s, views::OM_EDIT, kEditGoOn, reinterpret_cast<LPARAM>(v));
            return 0;
        }
        exited = field;
        if (bound && CurrentRow() && foundsets::FldNeedsRefresh(bound, CurrentRow(), -1)) changed = field;
    }
    int result = 1;
    if (EditChangedRecord()) {
        result = 2;
        if (Row* row = CurrentRow()) {
            Row* again = app::RecPosDuplicateFor(CurrentDocument(), row);
            if (again) ViewSetCurrentRow(again, true);
            app::RecPosFree(again);
        }
    }
    v->fieldInEdit = 0;
    v->editWindow = nullptr;
    if (BrowseState* b = CurrentBrowse()) b->editField = 0;
    // Other objects showing what the edit changed (the same related
    // record on other rows, calculations) are drawn again.
    if (exited && app::CurrentView().window) views::ViewInvalidateStaleObjects(-1);
    // The script events of the field left: its value changed, then the exit.
    if (const auto raise = views::InstalledPaneServices().raiseObjectEvent) {
        if (changed) raise(changed, kEventValueChanged, 0, 0, 0);
        if (exited) raise(exited, kEventExit, 0, 0, 0);
    }
    RefreshPane(kPaneRecordState);
    return result;
}

void ViewSetPendingRecord(int32_t number) {
    BrowseState* b = CurrentBrowse();
    if (!b) return;
    if (!InFindMode()) b->pendingRecord = number;
    RefreshPane(kPaneRecordNumber);
}

int32_t ViewPendingRecord() {
    BrowseState* b = CurrentBrowse();
    return b ? b->pendingRecord : -1;
}

int32_t ViewCountRecordNumber() {
    BrowseState* b = CurrentBrowse();
    Row* current = CurrentRow();
    const uint16_t main = BrowseMainTable();
    if (!b || !current || !main) return -1;
    if (b->pendingRecord != -1) return b->pendingRecord;
    DocumentRecord* doc = CurrentDocument();
    Row* walk = app::RecPosAllocFor(doc, 0);
    if (!walk) return -1;
    int32_t number = -1;
    int32_t n = 1;
    // Compared by the record itself: a record shown again after Show All or
    // a revert has no place of the found set in its row yet.
    for (int ok = app::RecMoveFirst(walk, main); ok; ok = app::RecMoveNext(walk, main, 1), ++n) {
        if (rows::RowShowsSameRecord(walk, current, main)) {
            number = n;
            break;
        }
        if (app::Neighbour().dialogs->DlgProgressStep()) break;
    }
    app::RecPosFree(walk);
    b->pendingRecord = number;
    RefreshPane(kPaneRecordNumber);
    return number;
}

namespace {

// Whether the view shows its main table's records themselves, not a found set.
bool ShowsTheWholeTable() {
    const foundsets::ViewDataState* s = foundsets::CurrentDataState();
    return !(s && s->foundSet && s->foundSet->mainTable == s->mainTable);
}

}  // namespace

int32_t BrowseFoundCountReaching(int32_t reached) {
    const int32_t count = BrowseFoundCount();
    if (!ShowsTheWholeTable() || (count >= 0 && reached >= 0 && reached <= count)) return count;
    // The table grew under the view (another program appended records):
    // the count kept from before is read again, and the panes that show it.
    const int32_t recounted = foundsets::TblRecountMain();
    app::ViewRefreshRecordCounts(false);
    return recounted >= 0 ? recounted : count;
}

int32_t BrowseFoundCount() {
    const foundsets::ViewDataState* s = foundsets::CurrentDataState();
    // A set the engine has not counted is counted by reading it to the end.
    if (!ShowsTheWholeTable())
        if (const int32_t counted = foundsets::FoundSetCountAll(s->foundSet); counted >= 0) return counted;
    DocumentRecord* doc = CurrentDocument();
    const uint16_t main = BrowseMainTable();
    if (!doc || !main || main > doc->tableCount) return -1;
    TableRecord* t = doc->tables[main - 1];
    if (t->recordCount < 0) foundsets::TblRecountMain();
    return t->recordCount;
}

}  // namespace browse
