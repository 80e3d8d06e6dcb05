#include "record_moves.h"

#include <vector>

#include "browse_commit.h"
#include "browse_state.h"
#include "current_record.h"
#include "editing.h"
#include "find_mode.h"
#include "find_record.h"
#include "find_run.h"
#include "formats/calc_eval.h"
#include "formulas.h"
#include "formula_block.h"
#include "marks.h"
#include "message_box.h"
#include "msg_args.h"
#include "neighbours.h"
#include "objects/obj_slots.h"
#include "pane/view_paint.h"
#include "pane/view_pane.h"
#include "found_set_edits.h"
#include "found_set_remove.h"
#include "panel_scroll.h"
#include "rec_navigation.h"
#include "row_layout.h"
#include "replace_field.h"
#include "record_commands.h"
#include "schema.h"
#include "table_transfer.h"
#include "view_activate.h"
#include "view_context.h"
#include "view_data_state.h"
#include "table_refresh.h"
#include "view_helpers.h"

namespace browse {

namespace {

constexpr int kPhaseDelete = 8, kPhaseRevert = 9, kPhaseReplace = 7;
constexpr uint16_t kStateEditing = 0x2;   // data-state flag while a replace runs

// Set while a Tab moves to another record: the recorder has the key.
bool tabbing = false;

void RecordStep(int kind, int32_t code, int32_t number = 0) {
    app::MacroServices* macros = app::Neighbour().macros;
    if (tabbing || !macros->MacRecorderIsRecording()) return;
    app::MacroStepValue value{code, number};
    macros->MacRecorderAddStep(kind, &value, nullptr);
}

// A form with several pages shows its first page when the record changes.
void FirstFormPage() {
    views::LayoutRecord* l = CurrentLayout();
    HWND pane = app::CurrentView().window;
    if (l && (l->kind & 0x100) && l->pageCount > 1 && l->currentPage != 1 && pane) views::FormGotoPage(pane, 1);
}

void MakeCurrent(const Row* row) {
    if (LayoutIsForm()) FirstFormPage();
    ViewSetCurrentRow(row, true);
    RecordMovedFlag() = true;
}

// Runs a navigation: the step recorded, the commit, then the move of a copy
// of the current row; the copy becomes current when the move succeeded.
template <typename Move>
int Navigate(int32_t code, Move move) {
    RecordStep(kStepNavigate, code);
    if (!CommitCurrent(0, 0)) return 0;
    Row* copy = CopyCurrentRow();
    if (!copy) return 1;
    const int moved = move(copy);
    if (moved) MakeCurrent(copy);
    app::RecPosFree(copy);
    return moved;
}

struct Progress {
    explicit Progress(int32_t steps, int phase) : kit(app::Neighbour().dialogs) {
        kit->DlgProgressOpen(1);
        kit->DlgProgressSetRange(steps);
        kit->DlgProgressSetPhase(0, phase);
    }
    ~Progress() { kit->DlgProgressClose(); }
    bool Stopped() { return kit->DlgProgressStep() != 0; }
    app::DialogKitServices* kit;
};

int32_t StepsFor(int32_t count) { return count < 0 ? 1 : count + 1; }

int DeletePanelRecord(UINT command, int panelIndex, bool report);

// Reverts a record to what its table holds (its image read again).
bool RevertOne(Row* row) {
    app::Neighbour().records->RowCancelEdit(0, 0);
    return app::Neighbour().records->RowReload(row) != 0;
}

}  // namespace

int ViewNextRecord() {
    const bool find = InFindMode();
    const int moved = Navigate(kCodeNext, [](Row* r) { return app::RecMoveNextForPanel(r, BrowseBodyPanel()); });
    if (moved && !find) {
        const int32_t n = ViewPendingRecord();
        if (n != -1) {
            BrowseFoundCountReaching(n + 1);
            ViewSetPendingRecord(n + 1);
        }
    }
    return moved ? 1 : 0;
}

int ViewPrevRecord() {
    RecordStep(kStepNavigate, kCodePrevious);
    const int committed = CommitCurrent(0, 0);
    if (!committed) return 0;
    if (committed == 2) return 1;
    Row* copy = CopyCurrentRow();
    if (!copy) return 1;
    const int moved = app::RecMovePrevInLayout(copy);
    if (moved) {
        MakeCurrent(copy);
        const int32_t n = ViewPendingRecord();
        if (n > 1) ViewSetPendingRecord(n - 1);
    } else {
        ViewSetPendingRecord(1);
    }
    app::RecPosFree(copy);
    return moved ? 1 : 0;
}

bool StepRecordForTab(int direction) {
    tabbing = true;
    const int moved = direction > 0 ? ViewNextRecord() : ViewPrevRecord();
    tabbing = false;
    return moved == 1;
}

int ViewFirstRecord() {
    const int moved = Navigate(kCodeFirst, [](Row* r) {
        const int ok = app::RecMoveFirst(r, BrowseMainTable());
        if (ok && BrowseBodyPanel()) app::RecMoveFirstForPanel(r, BrowseBodyPanel());
        return ok;
    });
    if (moved) ViewSetPendingRecord(1);
    return moved ? 1 : 0;
}

int ViewLastRecord() {
    const int moved =
        Navigate(kCodeLast, [](Row* r) { return app::Neighbour().records->RecMoveLastForBody(r) ? 1 : 0; });
    if (moved) {
        // A table that grew under the view is counted again; the last
        // record's number is then counted too, not taken from the count.
        const int32_t kept = BrowseFoundCount();
        const int32_t count = BrowseFoundCountReaching(-1);
        ViewSetPendingRecord(count == kept ? count : -1);
    }
    return moved ? 1 : 0;
}

namespace {

// Whether the current view shows a worksheet or crosstab grid.
bool ShowsGrid() {
    const views::LayoutRecord* l = CurrentLayout();
    return l && (l->kind & views::kKindGrid);
}

}  // namespace

int ViewGotoRecord(int32_t n) {
    // A worksheet's grid moves its own current row (and records the step).
    if (ShowsGrid())
        if (const int moved = app::Neighbour().grids->GridGotoRow(app::CurrentView().window, n); moved >= 0)
            return moved;
    RecordStep(kStepNavigate, kCodeGoto, n);
    const int32_t count = BrowseFoundCount();
    if (n < 1 || (count >= 0 && n > count)) return 0;
    if (!CommitCurrent(0, 0) || !CurrentRow()) return 0;
    const int32_t current = ViewCountRecordNumber();
    if (current < 1) return 0;
    if (n == current) return 1;
    Row* copy = CopyCurrentRow();
    if (!copy) return 0;
    const int32_t skipped = foundsets::RowSkipRecords(copy, BrowseMainTable(), n - current);
    if (skipped != 0) {
        RecordMovedFlag() = true;
        ViewSetPendingRecord(current + skipped);
        if (LayoutIsForm()) ViewSetCurrentRow(copy, true);
        else ViewShowRecord(copy, 0);
        ViewSetPendingRecord(current + skipped);
    }
    app::RecPosFree(copy);
    return skipped == n - current ? 1 : 0;
}

int ViewGotoRecordNumber(int32_t page, int32_t n) {
    if (!InPageView() && (!CommitCurrent(0, 0) || !CurrentRow())) return 0;
    if (LayoutIsForm()) return ViewGotoRecord(page);
    // Pages of list views are rows of the found set here: record n of page
    // `page` is found-set record (page - 1) x rows per page + n.
    const int32_t perPage = std::max<int32_t>(1, app::Neighbour().views->ViewRowsPerPage(CurrentInstance()));
    return ViewGotoRecord((page - 1) * perPage + std::max<int32_t>(1, n));
}

int ViewDeleteRecord(UINT command, int flags) {
    DocumentRecord* doc = CurrentDocument();
    Row* current = CurrentRow();
    const uint16_t main = BrowseMainTable();
    const bool marked = MarksAny();
    const bool revert = command == kCmdRevertRecord;
    if (!doc || !current || !main) return 0;
    if (!marked && app::RecIsMainEmpty(current)) return 0;
    if (!revert && !(flags & kDeleteNoQuestion) &&
        app::ShowMessageId(kMsgDeleteRecord, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {}) != IDYES)
        return 0;
    if (!marked)
        if (const views::ObjSlot* s = FieldInEditSlot(); s && s->part.part)
            if (const int panel = PanelIndexOf(s->part.part); panel >= 0)
                return DeletePanelRecord(command, panel, !(flags & kDeleteNoQuestion));
    // Revert ends the field edit but writes nothing: what was typed is
    // thrown away below. A new record reverted is dropped like Escape does.
    if (revert && !marked && app::RecIsMainNew(current)) return ViewRevertRecord();
    if (!(revert ? app::RecCommitCurrent(1, 0) : CommitCurrent(1, 0))) return 0;
    current = CurrentRow();
    const bool report = !(flags & kDeleteNoQuestion);
    app::BeginWaitCursor();
    Row* chosen = nullptr;
    int32_t moved = 0;  // what the pending record number was changed by
    int result = 1;
    if (!marked) {
        // The record shown afterwards: the next one, else the previous one.
        // A deleted record's next one takes its number; a reverted record
        // stays, so its next one is one further on.
        chosen = app::RecPosDuplicateFor(doc, current);
        int32_t step = revert ? 1 : 0;
        if (chosen && !app::RecMoveNextForPanel(chosen, BrowseBodyPanel())) {
            app::RecPosCopyFor(doc, chosen, current);
            step = -1;
            if (!app::RecMovePrevInLayout(chosen)) {
                app::RecPosFree(chosen);
                chosen = nullptr;
            }
        }
        const int32_t n = ViewPendingRecord();
        if (chosen && step && !InFindMode() && n > 0) {
            ViewSetPendingRecord(n + step);
            moved = step;
        }
        const int done = revert ? (RevertOne(current) ? 1 : 0) : editing::RowDeleteRecord(current, main, report);
        if (!done) {
            if (moved) ViewSetPendingRecord(ViewPendingRecord() - moved);
            app::RecPosFree(chosen);
            app::EndWaitCursor();
            return 0;
        }
    } else {
        // The marked records are gathered first: deleting changes the walk.
        std::vector<Row*> targets;
        Row* walk = app::RecPosDuplicateFor(doc, current);
        for (int i = 0; walk && (i = MarkNext(walk, i)) != 0;)
            if (Row* copy = app::RecPosDuplicateFor(doc, walk)) targets.push_back(copy);
        app::RecPosFree(walk);
        {
            Progress progress(StepsFor(MarkCount()), revert ? kPhaseRevert : kPhaseDelete);
            for (Row* target : targets) {
                if (progress.Stopped()) break;
                const int done = revert ? (RevertOne(target) ? 1 : 0) : editing::RowDeleteRecord(target, main, report);
                if (!done) {
                    result = 0;
                    break;
                }
            }
        }
        for (Row* target : targets) app::RecPosFree(target);
        MarksClear();
    }
    // A found set still lists what was deleted: its find runs again.
    const foundsets::ViewDataState* state = foundsets::CurrentDataState();
    const bool found = state && state->foundSet && state->foundSet->mainTable == main;
    if (found && !revert) foundsets::FindRunForView(finds::kCurrentFind, nullptr, 0, nullptr);
    if (chosen) {
        const int32_t number = ViewPendingRecord();
        if (found && !revert) {
            ViewShowRecord(chosen, 0);
            RecordMovedFlag() = true;
            ViewSetPendingRecord(number);
        } else {
            MakeCurrent(chosen);
        }
    } else {
        // Nothing left to show by itself: the found set is bound again.
        app::ViewPrepareBrowse();
        ViewSetPendingRecord(CurrentRow() && !app::RecIsMainEmpty(CurrentRow()) ? 1 : -1);
        if (CurrentRow()) ViewSetCurrentRow(CurrentRow(), true);
    }
    app::RecPosFree(chosen);
    app::EndWaitCursor();
    RefreshPane(kPaneFoundCounts);
    return result;
}

namespace {

// The find run after every found record went finds nothing and keeps the
// set it had, which lists only records deleted now: they are taken out,
// so that the view shows an empty found set, not the deleted records.
void DropDeletedFromFoundSet(DocumentRecord* doc, uint16_t main) {
    foundsets::ViewDataState* s = foundsets::CurrentDataState();
    if (!s || !s->foundSet) return;
    Row* row = app::RecPosAllocFor(doc, 0);
    for (int ok = row && app::RecMoveFirst(row, main); ok; ok = app::RecMoveNext(row, main, 1))
        if (foundsets::FoundSetRemoveMain(row, s->foundSet) > 1) break;
    app::RecPosFree(row);
}

// Delete Record with the field in edit in a repeating panel's row: that
// row's record goes from the panel's table; the record the form shows
// stays. A new row being entered is dropped as Escape drops it; Revert
// Record does nothing here.
int DeletePanelRecord(UINT command, int panelIndex, bool report) {
    DocumentRecord* doc = CurrentDocument();
    const uint16_t table = PanelOwnTable(panelIndex);
    Row* current = CurrentRow();
    if (!doc || !table || !current || command == kCmdRevertRecord) return 0;
    const uint8_t* image = rows::RowImageAt(doc, current, table);
    if (image && (image[0] == rows::kStateNew || image[0] == rows::kStateCopied)) {
        if (HWND child = app::CurrentView().window) PostMessageA(child, WM_CHAR, VK_ESCAPE, 0);
        return 1;
    }
    Row* copy = app::RecPosDuplicateFor(doc, current);
    if (!copy) return 0;
    if (!app::RecCommitCurrent(1, 2)) {
        app::RecPosFree(copy);
        RefreshPane(kPaneFoundCounts);
        return 0;
    }
    const int done = editing::RowDeleteRecord(copy, table, report);
    app::RecPosFree(copy);
    if (done) {
        if (Row* shown = CurrentRow()) ViewSetCurrentRow(shown, true);
        if (HWND pane = app::CurrentView().window) InvalidateRect(pane, nullptr, FALSE);
    }
    RefreshPane(kPaneFoundCounts);
    return done ? 1 : 0;
}

}  // namespace

int RecDeleteAllFound() {
    RecordStep(kStepDeleteFound, 1);
    DocumentRecord* doc = CurrentDocument();
    const uint16_t main = BrowseMainTable();
    if (!doc || !main) return 0;
    app::BeginWaitCursor();
    Row* row = app::RecPosAllocFor(doc, 0);
    Row* next = app::RecPosAllocFor(doc, 0);
    int ok = row && next && app::RecMoveFirst(row, main);
    bool failed = false, stopped = false;
    {
        // The walk steps through the found set as it was; the find runs again after it.
        foundsets::FoundSetKeepDeleted keep;
        Progress progress(StepsFor(BrowseFoundCount()), kPhaseDelete);
        while (ok) {
            // The next record is taken before this one goes.
            app::RecPosCopyFor(doc, next, row);
            const int more = app::RecMoveNext(next, main, 1);
            if (progress.Stopped()) {
                stopped = true;
                break;
            }
            if (!editing::RowDeleteRecord(row, main, true)) {
                failed = true;
                break;
            }
            if (!more) break;
            app::RecPosCopyFor(doc, row, next);
        }
    }
    app::RecPosFree(row);
    app::RecPosFree(next);
    if (!failed && !stopped && foundsets::FindRunForView(0xFFFF, nullptr, 0, nullptr) == foundsets::kNothingFound)
        DropDeletedFromFoundSet(doc, main);
    app::EndWaitCursor();
    return failed || stopped ? 0 : 1;
}

int ViewDeleteFoundRecords(bool ask) {
    if (InPageView()) return 0;
    // A worksheet's grid asks, deletes and starts its rows again itself.
    if (ShowsGrid())
        if (const int deleted = app::Neighbour().grids->GridDeleteFound(app::CurrentView().window, ask ? 0 : 1);
            deleted >= 0)
            return deleted;
    if (ask && app::ShowMessageId(kMsgDeleteFoundRecords, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2, {}) != IDYES)
        return 0;
    Row* current = CurrentRow();
    if (InFindMode() || (current && app::RecIsMainNew(current))) {
        if (HWND child = app::CurrentView().window) SendMessageA(child, WM_CHAR, VK_ESCAPE, 0);
    }
    const int result = RecDeleteAllFound();
    app::ViewEndRecordState();
    app::ViewPrepareBrowse();
    ViewSetPendingRecord(CurrentRow() && !app::RecIsMainEmpty(CurrentRow()) ? 1 : -1);
    if (HWND pane = app::CurrentView().window) InvalidateRect(pane, nullptr, TRUE);
    return result;
}

int ViewReplaceFieldContents() {
    views::ViewInstance* v = CurrentInstance();
    uint32_t fieldId = 0;
    HGLOBAL typed = nullptr;
    // The field in edit presets the dialog with its field and what it shows.
    if (views::ObjSlot* s = FieldInEditSlot(); s && v && v->editWindow) {
        constexpr WPARAM kEditedText = 0x40 | 0x10;
        typed = reinterpret_cast<HGLOBAL>(views::ObjSend(s, views::OM_EDIT, kEditedText, reinterpret_cast<LPARAM>(v)));
        fieldId = FieldInEditBoundField();
    }
    int formula = 0;
    HGLOBAL chosen = DlgReplaceField(CurrentDocument(), &fieldId, typed, &formula);
    int result = 0;
    if (chosen) {
        if (const char* text = static_cast<const char*>(GlobalLock(chosen))) {
            result = ViewReplaceFieldInFound(fieldId, text, formula != 0);
            GlobalUnlock(chosen);
        }
        GlobalFree(chosen);
    }
    if (typed && typed != chosen) GlobalFree(typed);
    return result;
}

int ViewReplaceFieldInFound(uint32_t fieldId, const char* text, bool formula) {
    DocumentRecord* doc = CurrentDocument();
    const uint16_t main = BrowseMainTable();
    const uint16_t table = FieldIdTable(fieldId);
    const FieldRecord* field = schema::FldGetById(doc, fieldId);
    if (!doc || !main || !field || !text) return 0;
    if (!app::ViewEndRecordState()) return 0;
    uint8_t* code = nullptr;
    if (formula && (schema::FormulaCompile(text, doc, table, 0, &code) != 0 || !code)) {
        schema::FormulaFree(code);
        app::ViewPrepareBrowse();
        return 1;   // nothing changed
    }
    const bool memo = (field->dataType & 0xFFFF) == kValueMemo;
    foundsets::ViewDataState* state = foundsets::CurrentDataState();
    const uint16_t savedFlags = state ? state->flags : 0;
    if (state) state->flags |= kStateEditing;
    app::BeginWaitCursor();
    Row* row = app::RecPosAllocFor(doc, 0);
    int result = 1;
    {
        Progress progress(StepsFor(BrowseFoundCount()), kPhaseReplace);
        const int32_t count = BrowseFoundCount();
        int32_t done = 0;
        for (int ok = row && app::RecMoveFirst(row, main); ok; ok = app::RecMoveNext(row, main, 1)) {
            if (app::RecPosStatus(doc, row, table) != app::kRowEmpty) {
                std::string value = text;
                if (code) value = FormulaText(code, row, field);
                int setFlags = 0;
                // An unchanged value stores nothing; a refused one was reported.
                if (memo) editing::FldSetTextHandle(fieldId, row, value.c_str(), static_cast<int32_t>(value.size()));
                else editing::FldSetText(row, fieldId, value.c_str(), &setFlags);
                uint16_t flags = 0;
                if (!editing::RowCommit(row, &flags)) {
                    result = 0;
                    break;
                }
                app::RecCheckSummaryPosition(row, nullptr);
            }
            if (progress.Stopped() || (count >= 0 && ++done >= count)) break;
        }
    }
    app::RecPosFree(row);
    schema::FormulaFree(code);
    if (state) state->flags = static_cast<uint16_t>(savedFlags | (state->flags & 0x100));
    app::ViewPrepareBrowse();
    app::EndWaitCursor();
    return result;
}

int ViewReopenData() {
    Row* kept = CopyCurrentRow();
    if (!app::ViewEndRecordState()) {
        app::RecPosFree(kept);
        return 0;
    }
    viewbind::DocOpenAllTables(1);
    app::ViewPrepareBrowse();
    int shown = 0;
    if (kept && !app::RecIsMainEmpty(kept)) shown = ViewShowRecord(kept, 0);
    if (!shown && CurrentRow()) ViewSetCurrentRow(CurrentRow(), true);
    if (LayoutIsForm()) {
        // The number is the record's place in the found set, when within it.
        const int32_t place = shown ? foundsets::ViewRowFoundIndex(CurrentRow()) : -1;
        const int32_t count = BrowseFoundCount();
        ViewSetPendingRecord(place >= 1 && (count < 0 || place <= count) ? place : (shown ? -1 : 1));
    }
    app::RecPosFree(kept);
    if (HWND pane = app::CurrentView().window) InvalidateRect(pane, nullptr, TRUE);
    return 1;
}

int ViewImportRecords() {
    app::ViewFreeRowCache(false);
    CommitCurrent(0, 2);
    if (InPageView()) {
        app::ShowMessageId(kMsgImportInPageView, MB_OK | MB_ICONSTOP, {});
        return 0;
    }
    // A cancelled import leaves the found set and the current record alone.
    if (records::TblImport(nullptr, 1) != 1) return 0;
    app::ViewPrepareBrowse();
    if (CurrentRow()) ViewSetPendingRecord(1);
    app::ViewRefreshRecordCounts(false);
    if (HWND pane = app::CurrentView().window) InvalidateRect(pane, nullptr, TRUE);
    return 1;
}

int ViewSelectAllRecords() {
    views::ViewInstance* v = CurrentInstance();
    if (!v || InPageView()) return 0;
    if (v->fieldInEdit && v->editWindow) {
        views::LayoutRecord* l = CurrentLayout();
        views::ObjSlot* s = l && l->current.objects ? &l->current.objects[v->fieldInEdit] : nullptr;
        if (s && views::ObjSend(s, views::OM_CMDENABLED, 4205) != 0) {
            const WPARAM id = (static_cast<WPARAM>(4205) << 16) | static_cast<WPARAM>(GetDlgCtrlID(v->editWindow));
            views::ObjSend(s, 24, id, reinterpret_cast<LPARAM>(v->editWindow));
            return 1;
        }
    }
    if (!CommitCurrent(1, 1)) return 0;
    MarkToggleRecord(nullptr, true, BrowseBodyPanel());
    views::ViewPaintNoDraw();
    RefreshPane(kPaneRecordState);
    if (HWND pane = app::CurrentView().window) InvalidateRect(pane, nullptr, FALSE);
    return 1;
}

int ViewUndoEdit() {
    views::ViewInstance* v = CurrentInstance();
    if (!v) return 0;
    views::LayoutRecord* l = CurrentLayout();
    views::ObjSlot* s = v->fieldInEdit && l && l->current.objects ? &l->current.objects[v->fieldInEdit] : nullptr;
    int result = 0;
    if (s && v->editWindow && SendMessageA(v->editWindow, EM_CANUNDO, 0, 0)) {
        if (!views::ObjSend(s, views::OM_EDITCMD, WM_UNDO, reinterpret_cast<LPARAM>(v->recordState)))
            SendMessageA(v->editWindow, WM_UNDO, 0, 0);
        result = 1;
    } else if (Row* row = CurrentRow()) {
        // The last stored value goes back.
        result = editing::RowUndoLastChange(row);
        if (result) {
            if (v->fieldInEdit) ViewRefreshRecord(0, 1);
            else ViewSetCurrentRow(row, true);
        }
    }
    app::Neighbour().views->ViewClearUndo(v);
    return result;
}

int ViewEnterCommand() {
    if (MarksAny()) return 0;
    int result = 1;
    if (!InFindMode()) {
        result = CommitCurrent(0, 0) ? 1 : 0;
        if (Row* row = CurrentRow()) ViewSetCurrentRow(row, true);
    } else {
        // The condition in edit is stored, then the typed requests are
        // compiled before the find runs.
        if (!ViewRefreshRecord(0, 0)) return 0;
        finds::FindTidyCurrent(true);
        result = CommitCurrent(1, 1) ? 1 : 0;
        if (result) LeaveFindModeAfterRun();
    }
    app::ViewRefreshRecordCounts(false);
    return result;
}

}  // namespace browse
