/*
 * Carries out record commands on the current view: starting, finding, sorting, reverting and
 * exporting records, inserting values and selecting rows. Commands that leave the current record
 * commit it first and give up with 0 when the commit is refused; reverting cancels the edit
 * instead. Those that change the found set or its order prepare the view again, and only then read
 * the current row and set the pending record number. That number is shared with the record moves:
 * it is 1 at the first record and -1 while the place is not known. Find mode also shares
 * savedMode, written on entering and read when a revert leaves it.
 */
#include "record_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "browse_commit.h"
#include "current_record.h"
#include "editing.h"
#include "expr_types.h"
#include "find_mode.h"
#include "find_record.h"
#include "find_run.h"
#include "fieldedit/field_edit.h"
#include "fieldedit/tab_moves.h"
#include "formats/display_format.h"
#include "layout/layouts.h"
#include "marks.h"
#include "message_box.h"
#include "msg_args.h"
#include "neighbours.h"
#include "objects/obj_slots.h"
#include "pane/view_pane.h"
#include "panel_scroll.h"
#include "scroll_position.h"
#include "rec_navigation.h"
#include "record_moves.h"
#include "schema.h"
#include "sort_list.h"
#include "sort_view.h"
#include "stop_dialog.h"
#include "table_transfer.h"
#include "view_activate.h"
#include "view_context.h"
#include "view_data_state.h"
#include "view_helpers.h"

namespace browse {

namespace {

// Window property held on the editor only while FldInsertValueCommand replaces its whole text.
constexpr char kFormatOffProp[] = "FormatOff";
// Object flag that makes FldInsertValueCommand refuse the field.
constexpr uint32_t kListPresentation = 0x200;

void Repaint() {
    if (HWND pane = app::CurrentView().window) InvalidateRect(pane, nullptr, TRUE);
}

// The service is optional; when none is installed, the edit stays where it is.
void TabToNextField() {
    if (const auto tab = views::InstalledPaneServices().tabToNextField) tab();
}


}  // namespace

// With 5 rows shown from row 0, new row 7 gives 7 - 5 + 1 = 3, so rows 3 to 7 show; row 4 already
// shows and leaves 0. A row above the first shown one becomes the first itself. A panel showing no
// rows keeps its position.
uint16_t PanelFirstRowForNewRow(uint16_t row, uint16_t shown, uint16_t firstRow) {
    if (shown == 0) return firstRow;
    if (row >= firstRow + shown) return static_cast<uint16_t>(row - shown + 1);
    if (row < firstRow) return row;
    return firstRow;
}

int ViewNewRecord(UINT command, int panel) {
    views::ViewInstance* v = CurrentInstance();
    DocumentRecord* doc = CurrentDocument();
    if (!v || !doc || InPageView()) return 0;
    app::ViewFreeRowCache(false);
    // Read before the commit, so that the panel chosen below depends on the edit as the command
    // found it.
    const bool hadEdit = v->fieldInEdit != 0;
    if (!CommitCurrent(1, 2)) return 0;
    Row* row = CurrentRow();
    const uint16_t main = BrowseMainTable();
    if (!row || !main) return 0;
    // The panel of the field that was in edit, else the body; a caller's
    // panel wins.
    BrowseState* b = CurrentBrowse();
    // rowPanel is an index among the repeating panels, while targets are panel numbers; 0 stands
    // for no edited panel and lets the body be chosen.
    const int editedPanel = hadEdit && b && b->rowPanel >= 0 ? PanelNumber(b->rowPanel) : 0;
    const int target = panel ? panel : editedPanel ? editedPanel : BrowseBodyPanel();
    // Back to an index, or -1 when the target is the body or no repeating panel; -1 selects the
    // main-table path from here on.
    const int repeating = target > 0 && target != BrowseBodyPanel() && BodyRepeatingPanel(PanelIndexOfNumber(target)) ? PanelIndexOfNumber(target) : -1;
    // A repeating panel of related records starts one of its own table.
    const uint16_t ownTable = repeating >= 0 ? PanelOwnTable(repeating) : 0;
    // Zero means the record was started. Without a table of its own, a repeating panel adds to the
    // main table, as the body does.
    if (editing::RowStartNewRecord(row, ownTable ? ownTable : main, command == kCmdDuplicateRecord) != 0) return 0;
    views::LayoutRecord* l = CurrentLayout();
    HWND pane = app::CurrentView().window;
    if (l && (l->kind & 0x100) && l->pageCount > 1 && pane) views::FormGotoPage(pane, 1);
    ViewSetCurrentRow(row, true);
    if (repeating >= 0) {
        // The new row goes after the panel's records, scrolled into its rows.
        PanelEnterNewRow(repeating);
        app::Neighbour().views->IconBarSetContext(v->mode);
        return 1;
    }
    const int32_t count = BrowseFoundCount();
    // The new record is numbered after the found ones: with 12 found it becomes 13. A negative
    // count is unknown, so the number is unknown too.
    ViewSetPendingRecord(count >= 0 ? count + 1 : -1);
    app::Neighbour().views->IconBarSetContext(v->mode);
    if (!LayoutIsForm()) Repaint();
    // Only a record started in the body by a user moves into its first field; a script keeps
    // control of the edit itself.
    if (target == BrowseBodyPanel() && !(v->mode & views::kViewModeScriptDriven)) TabToNextField();
    return 1;
}

int ViewFindCommand(UINT command) { return ViewEnterFindModeOn(command, 0); }

int ViewEnterFindModeOn(UINT command, uint16_t find) {
    views::ViewInstance* v = CurrentInstance();
    BrowseState* b = CurrentBrowse();
    if (!v || !b) return 0;
    const bool wasFind = (v->mode & views::kViewModeFind) != 0;
    // Saved only when coming from outside find mode. Saving again on a second find would overwrite
    // the mode to go back to with find mode itself.
    if (!wasFind) b->savedMode = v->mode;
    app::ViewFreeRowCache(false);
    if (InPageView()) {
        if (views::LayoutHasOnlyEmptyBands(CurrentLayout())) {
            app::ShowMessageId(command == kCmdFind ? kMsgFindEmptyBands : kMsgFindAgainEmptyBands, MB_OK | MB_ICONSTOP,
                               {});
            return 0;
        }
        v->scale = 16;
        // savedMode was taken before this bit is cleared, which lets ViewRevertRecord turn the
        // preview on again when find mode is cancelled.
        v->mode &= static_cast<uint16_t>(~views::kViewModePreview);
    }
    // In find mode the typed request is kept (stored, neither run nor
    // dropped) for the request this command adds.
    if (!(wasFind ? CommitCurrent(0, 0) : CommitCurrent(1, 2))) return 0;
    uint16_t entered = 0;
    if (command == kCmdFindAgain) {
        const foundsets::ViewDataState* s = foundsets::CurrentDataState();
        // Index 0 means the view has no find to repeat; the lookup is then skipped and a new
        // request is started.
        const uint16_t current = s && s->foundSet ? s->foundSet->findIndex : 0;
        const finds::FindRecord* record = current ? finds::FindAt(CurrentDocument(), current) : nullptr;
        // A find of another kind is not edited as a request: the assistant takes over and find
        // mode is not entered here.
        if (record && record->kind != finds::kKindFind) {
            app::Neighbour().assistants->AsstRunFindAssistant();
            return 1;
        }
        entered = finds::FindEnterFindMode(current);
    } else {
        entered = finds::FindEnterFindMode(find);
    }
    if (!entered) return 0;
    app::ViewPrepareBrowse();
    if (CurrentRow()) ViewSetCurrentRow(CurrentRow(), true);
    Repaint();
    // A find given while already in find mode goes on to the last request.
    if (wasFind) ViewLastRecord();
    app::Neighbour().views->IconBarSetContext(v->mode);
    app::Neighbour().views->FrameShowFindToolBar(v->mode);
    // The request is typed at once: its first field in tab order takes the
    // edit and the keyboard, as a Tab would give them. A worksheet's grid
    // put its current cell on the request as the view was prepared.
    const views::LayoutRecord* l = CurrentLayout();
    if (!v->fieldInEdit && !(l && (l->kind & views::kKindGrid))) views::ViewTabToNextField();
    return 1;
}

int ViewShowAllRecords() {
    // Find mode is left first, so the typed request is dropped and the commit below deals with an
    // ordinary record.
    if (InFindMode()) ViewRevertRecord();
    DocumentRecord* doc = CurrentDocument();
    // An own copy, because the found set and the record state are replaced below. It must be freed
    // on each way out.
    Row* kept = CopyCurrentRow();
    if (!CommitCurrent(1, 2)) {
        app::RecPosFree(kept);
        return 0;
    }
    foundsets::ViewDataState* s = foundsets::CurrentDataState();
    if (s && s->foundSet) {
        foundsets::FoundSet* old = s->foundSet;
        // The set is detached before it is freed, so the view's data state does not point at freed
        // memory while the new run is made.
        foundsets::ViewDataStateSetFoundSet(s, nullptr);
        foundsets::FoundSetFree(doc, old);
    }
    const int status = foundsets::FindRunForView(0, nullptr, 0, nullptr);
    app::ViewEndRecordState();
    app::ViewPrepareBrowse();
    // Only a form returns to the record shown before; an empty one is not worth returning to, and
    // the row the view was prepared with is used.
    if (kept && LayoutIsForm() && !app::RecIsMainEmpty(kept)) ViewShowRecord(kept, 0);
    else if (CurrentRow()) ViewSetCurrentRow(CurrentRow(), true);
    app::RecPosFree(kept);
    // The record kept has another place among all records, and it is not worked out here.
    ViewSetPendingRecord(-1);
    Repaint();
    app::ViewRefreshRecordCounts(false);
    return status == 0 ? 1 : 0;
}

int ViewRefindCommand() {
    if (!CommitCurrent(1, 0)) return 0;
    // The record state ends before the find runs again; if it cannot end, the found set is left as
    // it was.
    if (!app::ViewEndRecordState()) return 0;
    const int status = foundsets::FindRunForView(finds::kCurrentFind, nullptr, 0, nullptr);
    app::ViewPrepareBrowse();
    if (CurrentRow()) ViewSetCurrentRow(CurrentRow(), true);
    ViewSetPendingRecord(CurrentRow() && !app::RecIsMainEmpty(CurrentRow()) ? 1 : -1);
    Repaint();
    return status == 0 ? 1 : 0;
}

// With 20 found, 1 goes to the first record, 20 to the last and 7 to ViewGotoRecord. An unknown
// count skips the test for the last record. Zero or less does nothing.
int ViewGotoEnteredNumber(int32_t n, int32_t count) {
    if (n <= 0) return 0;
    if (n == 1) return ViewFirstRecord();
    if (count > 0 && n == count) return ViewLastRecord();
    return ViewGotoRecord(n);
}

int ViewGotoRecordCommand() {
    views::ViewInstance* v = CurrentInstance();
    if (!v || InFindMode() || (v->mode & views::kViewModeScriptDriven)) return 0;
    if (InPageView() && !LayoutIsForm()) {
        const long page = DlgNumberEntry(-1, kNumberEntryPage);
        // The page becomes a record number: with 10 rows per page, page 3 gives (3 - 1) x 10 + 1 =
        // 21.
        return page > 0 ? ViewGotoRecordNumber(static_cast<int32_t>(page), 0) : 0;
    }
    const int32_t count = BrowseFoundCount();
    // An empty or unknown count is passed as -1, so the dialog gets no upper number.
    const long n = DlgNumberEntry(count > 0 ? count : -1, kNumberEntryRecord);
    return ViewGotoEnteredNumber(static_cast<int32_t>(n), count);
}

int ViewSortCommand(UINT command, uint32_t fieldId) {
    if (!CommitCurrent(1, 0)) return 0;
    int sorted = 0;
    if (!fieldId) {
        sorted = sorts::SortCurrentView();
    } else {
        // Any command other than the descending one sorts upwards.
        const uint32_t direction = command == kCmdSortDescending ? sorts::kDescending : sorts::kAscending;
        sorted = sorts::SortViewByFields(&fieldId, 1, direction, 16, 0);
    }
    // A sort that did not happen leaves the view and its current record alone. After one that did,
    // the old number means nothing, so the view starts at 1, or at -1 without a record.
    if (sorted) {
        app::ViewEndRecordState();
        app::ViewPrepareBrowse();
        if (CurrentRow()) ViewSetCurrentRow(CurrentRow(), true);
        ViewSetPendingRecord(CurrentRow() && !app::RecIsMainEmpty(CurrentRow()) ? 1 : -1);
        Repaint();
    }
    return sorted;
}

// Three cases follow the cancelled field edit: find mode is left, a new record is dropped, or a
// stored record is read again from its table.
int ViewRevertRecord() {
    views::ViewInstance* v = CurrentInstance();
    BrowseState* b = CurrentBrowse();
    if (!v || !b) return 0;
    // The text in the field being edited goes with the rest of the edit:
    // it is neither checked nor stored first, so a value the field refuses
    // cannot keep the user from reverting.
    views::ViewCancelFieldEdit();
    ViewRefreshRecord(0, 0);
    if (v->mode & views::kViewModeFind) {
        // The request typed goes with find mode (unless something else
        // holds it): a find-mode find left behind would stay in the view.
        app::Neighbour().records->RowCancelEdit(0, 0);
        v->mode &= static_cast<uint16_t>(~views::kViewModeFind);
        // Only the preview bit comes back from savedMode; other mode bits keep their present
        // values.
        if (b->savedMode & views::kViewModePreview) v->mode |= views::kViewModePreview;
        app::ViewEndRecordState();
        app::ViewPrepareBrowse();
        if (CurrentRow()) ViewSetCurrentRow(CurrentRow(), true);
        app::Neighbour().views->IconBarSetContext(v->mode);
        app::Neighbour().views->FrameShowFindToolBar(v->mode);
    } else if (Row* row = CurrentRow()) {
        // Asked before the edit is cancelled, since afterwards the row may no longer count as new.
        const bool wasNew = app::RecIsMainNew(row);
        app::Neighbour().records->RowCancelEdit(0, 0);
        if (wasNew) {
            // The new record is dropped: the record before it shows again.
            app::ViewEndRecordState();
            app::ViewPrepareBrowse();
            ViewLastRecord();
        } else {
            app::Neighbour().records->RowReload(row);
            ViewSetCurrentRow(row, true);
        }
    }
    Repaint();
    if (b->closeAfterCommand) {
        // Cleared before posting, so the request closes the window once. Posting rather than
        // sending lets this command finish before the window goes.
        b->closeAfterCommand = false;
        if (HWND window = app::CurrentView().window) PostMessageA(GetParent(window), WM_CLOSE, 0, 0);
    }
    return 1;
}

int ViewExportCommand() {
    if (InPageView()) {
        app::ShowMessageId(kMsgExportInPrintLook, MB_OK | MB_ICONSTOP, {});
        return 0;
    }
    if (!CommitCurrent(1, 0)) return 0;
    // The export walks the found set; a cancelled one moved nothing.
    if (records::TblExport(nullptr, 0) != 1) return 0;
    // The walk moved through the found set, so the view is prepared again and stands at record 1.
    app::ViewPrepareBrowse();
    if (CurrentRow()) ViewSetPendingRecord(1);
    return 1;
}

// Gives false with an empty text when the command does not fit the type, such as a date for a time
// field. A date replaces the whole of a date field but is only inserted into text or memo.
// `replace` is written only on success, so callers set it beforehand; text longer than `size` is
// cut.
bool InsertValueText(UINT command, uint32_t fieldType, const char* previous, char* text, int size, bool* replace) {
    if (!text || size <= 0) return false;
    text[0] = 0;
    // The type is in the low 16 bits; the upper ones are ignored.
    const uint32_t type = fieldType & 0xFFFF;
    const bool textLike = type == kValueText || type == kValueMemo;
    if (command == kCmdInsertPrevious) {
        if (type == kValueMemo || type == kValuePicture || !previous) return false;
        std::snprintf(text, static_cast<size_t>(size), "%s", previous);
        *replace = true;
        return true;
    }
    if (command == kCmdInsertDate && (textLike || type == kValueDate)) {
        records::FmtFormatToday(text, size, records::FmtNone());
        *replace = type == kValueDate;
        return true;
    }
    if (command == kCmdInsertTime && (textLike || type == kValueTime)) {
        records::FmtFormatNow(text, size, records::FmtNone());
        *replace = type == kValueTime;
        return true;
    }
    return false;
}

int FldInsertValueCommand(UINT command) {
    views::ViewInstance* v = CurrentInstance();
    views::ObjSlot* s = FieldInEditSlot();
    DocumentRecord* doc = CurrentDocument();
    const uint32_t fieldId = FieldInEditBoundField();
    const FieldRecord* field = fieldId ? schema::FldGetById(doc, fieldId) : nullptr;
    if (!v || !s || !field || (s->flags32 & kListPresentation)) return 0;
    const uint32_t type = field->dataType & 0xFFFF;
    if (type == kValuePicture) return 0;
    char previous[512] = {};
    if (command == kCmdInsertPrevious) {
        Row* copy = CopyCurrentRow();
        // The copy steps back while the current record stays in place. At the first record there
        // is no previous one and the command ends with 0.
        bool have = copy && app::RecMovePrevInLayout(copy);
        if (have) {
            const uint8_t* value = editing::RowGetFieldValue(fieldId, copy);
            // The first byte holds state, and the value itself starts after it. With the 0x80 bit
            // set there is nothing to insert.
            have = value && !(value[0] & 0x80);
            if (have) records::FmtFormatValue(previous, sizeof previous, value + 1, field, records::FmtNone());
        }
        // The value is already formatted into the local buffer, so the copy can go before the
        // early return.
        app::RecPosFree(copy);
        if (!have) return 0;
    }
    char text[512] = {};
    bool replace = false;
    if (!InsertValueText(command, type, previous, text, sizeof text, &replace)) return 0;
    HWND editor = v->editWindow;
    if (replace && editor) {
        // From 0 to -1 selects the whole text, so the replacement leaves nothing of the old value.
        // The property must be removed again right after it, or it would stay on for later typing.
        SendMessageA(editor, EM_SETSEL, 0, -1);
        SetPropA(editor, kFormatOffProp, reinterpret_cast<HANDLE>(1));
        SendMessageA(editor, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
        RemovePropA(editor, kFormatOffProp);
        TabToNextField();
    } else {
        // Text at the caret goes through the field's object, which gets the editor along with it,
        // and the edit stays in this field.
        views::ObjSend(s, views::OM_INSERTTEXT, reinterpret_cast<WPARAM>(editor), reinterpret_cast<LPARAM>(text));
    }
    return 1;
}

// `rowNumber` 0 scrolls no list; a repeating panel gets the number as it is.
int ViewSelectRow(const Row* record, int panel, uint16_t rowNumber) {
    if (!record) return 0;
    Row* current = CurrentRow();
    // Only the main table's record is compared: another row of a panel under the same main record
    // needs no commit here. A refused commit keeps the old row current.
    if (!current || !app::RecPosEqual(current, record, BrowseMainTable())) {
        if (!CommitCurrent(1, 0)) return 0;
        ViewSetCurrentRow(record, true);
        RecordMovedFlag() = true;
    }
    // The row is brought into view: a list's page row, a panel's row.
    if (!LayoutIsForm() && rowNumber) ViewScrollToRow(RowPos{rowNumber, 0, 0, 0}, nullptr, 0, false);
    else if (panel > 0 && panel != BrowseBodyPanel() && BodyRepeatingPanel(PanelIndexOfNumber(panel)))
        PanelSelectRow(PanelIndexOfNumber(panel), rowNumber);
    RefreshPane(kPaneRecordNumber);
    return 1;
}

}  // namespace browse
