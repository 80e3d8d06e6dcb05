#include "found_set_cells.h"

#include <cstdint>
#include <cstring>

#include "app_state.h"
#include "browse_commands.h"
#include "browse_state.h"
#include "calc_eval.h"
#include "command_enabling.h"
#include "current_record.h"
#include "data_handle.h"
#include "dispatcher.h"
#include "editability.h"
#include "editing.h"
#include "field_text_objects.h"
#include "field_values.h"
#include "find_mode.h"
#include "formulas.h"
#include "grid_items.h"
#include "layout_helpers.h"
#include "macro_step_value.h"
#include "message_box.h"
#include "record_commands.h"
#include "neighbour_objects.h"
#include "neighbours.h"
#include "rec_pos.h"
#include "record_moves.h"
#include "rows.h"
#include "sort_list.h"
#include "sort_view.h"
#include "stop_dialog.h"
#include "table_helpers.h"
#include "view_activate.h"
#include "view_context.h"
#include "view_helpers.h"

namespace gridtable {
namespace {

uint16_t MainTableOf(const DocumentRecord* doc) {
    return doc && doc->tableCount && doc->tables && doc->tables[0] ? doc->tables[0]->tableId : 0;
}

}  // namespace

FoundSetCells::~FoundSetCells() {
    if (fresh_) app::RecPosFree(fresh_);
}

app::RecPosBuffer* FoundSetCells::RowOf(const grid::GridRow& record) {
    if (source_->IsNewRow(record)) return fresh_;
    return source_->Show(record) ? row_ : nullptr;
}

bool FoundSetCells::CellText(uint32_t field, const grid::GridRow& record, std::string* text) {
    app::RecPosBuffer* row = RowOf(record);
    if (!row) return false;
    // A memo's text comes whole: a cell of several lines shows all of it
    // (a condition typed for it is a line like any other).
    if (IsMemoField(field) && !FindRequests()) {
        text->clear();
        editing::RowGetLongText(row, field, text);
        return true;
    }
    char buffer[257] = {};
    const int n = rows::FldGetValueText(buffer, sizeof buffer, field, 0, row);
    text->assign(buffer, static_cast<size_t>(n > 0 ? n : 0));
    return true;
}

bool FoundSetCells::IsNumberField(uint32_t field) { return schema::FldGetType(doc_, field) == schema::kTypeNumber; }
bool FoundSetCells::IsMemoField(uint32_t field) { return schema::FldGetType(doc_, field) == schema::kTypeMemo; }
bool FoundSetCells::IsPictureField(uint32_t field) {
    return schema::FldGetType(doc_, field) == static_cast<uint32_t>(grid::kValueTypePicture);
}

bool FoundSetCells::FormulaText(uint32_t field, std::string* text) {
    if ((field >> 16) < kTablePlacedCalc) return false;
    const uint8_t* formula = schema::FldGetFormula(doc_, field);
    const intptr_t made = formula ? records::ExprBlockText(formula, doc_, 0, MainTableOf(doc_)) : -1;
    text->clear();
    if (made == -1 || made == 0) return true;
    auto* block = reinterpret_cast<char*>(made);
    text->assign(block);
    app::MemFree(block);
    return true;
}

bool FoundSetCells::MayChangeDesign() { return app::ViewCheckDesignAccess(app::CurrentView().layout, 0) != 0; }

bool FoundSetCells::PrepareChange(uint32_t field, const grid::GridRow& record, int) {
    app::RecPosBuffer* row = RowOf(record);
    // A picture takes no condition.
    if (FindRequests() && IsPictureField(field)) return false;
    return row && fields::FldCheckEditable(field, row, true, false) && editing::RowPrepareFieldChange(row, field);
}

bool FoundSetCells::StoreText(uint32_t field, const grid::GridRow& record, const std::string& text) {
    app::RecPosBuffer* row = RowOf(record);
    // In find mode the text is the column's condition in the row's request
    // (checked as it is stored); nothing reaches the table.
    if (FindRequests()) {
        int flags = 0;
        return row && !IsPictureField(field) && editing::FldSetText(row, field, text.c_str(), &flags) == 1;
    }
    if (!row || !editing::RowPrepareFieldChange(row, field)) return false;
    if (IsMemoField(field))
        return editing::FldSetTextHandle(field, row, text.c_str(), static_cast<int32_t>(text.size())) == 1;
    int flags = 0;
    return editing::FldSetText(row, field, text.c_str(), &flags) == 1;
}

bool FoundSetCells::LeaveRecord(const grid::GridRow& record) {
    // Moving between requests neither runs nor drops the find.
    if (FindRequests()) return true;
    // While a record is being added, what is pending is the new row's: a
    // record left for it was written before the new one started.
    if (source_->HasNewRow() && !source_->IsNewRow(record)) return true;
    app::RecPosBuffer* row = RowOf(record);
    if (!row) return false;
    uint16_t flags = 0;
    if (editing::RowCommit(row, &flags) != 1) return false;
    // A new record written is the found set's last record from now on; one
    // with nothing to write stays new (the grid gives it up).
    const uint8_t* image = row == fresh_ ? rows::RowImageAt(doc_, fresh_, MainTableOf(doc_)) : nullptr;
    if (image && image[0] == rows::kStateLoaded) {
        source_->KeepNewRow();
        app::ViewRefreshRecordCounts(false);
    }
    return true;
}

bool FoundSetCells::StartNewRecord(grid::GridRow* record, const grid::GridRow* from) {
    const uint16_t table = MainTableOf(doc_);
    if (!table || FindRequests()) return false;
    // What another record holds pending is written first, through its own row.
    uint16_t flags = 0;
    if (editing::RowCommit(nullptr, &flags) != 1) return false;
    if (!fresh_) fresh_ = app::RecPosAllocFor(doc_, 0);
    if (!fresh_) return false;
    if (from) {
        if (!source_->Show(*from)) return false;
        app::RecPosCopyFor(doc_, fresh_, row_);
    }
    if (editing::RowStartNewRecord(fresh_, table, from != nullptr) != 0) return false;
    return source_->AddNewRow(record);
}

bool FoundSetCells::SortRecords(const std::vector<uint32_t>& fields, bool descending) {
    std::vector<uint32_t> keys(fields);
    constexpr uint16_t kBodyPart = 16;  // the sort works on the body's records
    const int sorted = keys.empty() ? sorts::SortCurrentView()
                                    : sorts::SortViewByFields(keys.data(), static_cast<uint32_t>(keys.size()),
                                                              descending ? sorts::kDescending : sorts::kAscending,
                                                              kBodyPart, 0);
    // Where the row stands in the new order is not known.
    source_->Forget();
    return sorted == 1;
}

void FoundSetCells::DropNewRecord() {
    source_->DropNewRow();
    if (!fresh_) return;
    uint16_t flags = 0;
    editing::RowCancelEdit(fresh_, &flags);
}

void FoundSetCells::CancelRecordChanges(const grid::GridRow& record) {
    if (FindRequests()) return;
    // While a record is being added, only the new row holds changes.
    if (source_->HasNewRow() && !source_->IsNewRow(record)) return;
    app::RecPosBuffer* row = RowOf(record);
    if (!row) return;
    uint16_t flags = 0;
    editing::RowCancelEdit(row, &flags);
}

bool FoundSetCells::ConfirmDeleteRecords() {
    constexpr int kMsgDeleteRecords = 32913;
    return app::ShowMessageId(kMsgDeleteRecords, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {}) == IDYES;
}

int32_t FoundSetCells::AskRecordNumber() {
    int32_t count = -1;
    app::ViewGetFoundCount(&count, false);
    return static_cast<int32_t>(DlgNumberEntry(count, kNumberEntryRecord));
}

bool FoundSetCells::ConfirmDeleteFoundSet() {
    constexpr int kMsgDeleteFoundSet = 32914;
    return app::ShowMessageId(kMsgDeleteFoundSet, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2, {}) == IDYES;
}

bool FoundSetCells::DeleteFoundSet() {
    const int deleted = browse::RecDeleteAllFound();
    source_->Forget();
    app::ViewRefreshRecordCounts(false);
    // The number the status bar showed went with its record; the grid gives
    // one again when a row left becomes current.
    if (deleted == 1) browse::ViewSetPendingRecord(-1);
    return deleted == 1;
}

bool FoundSetCells::DeleteRecord(const grid::GridRow& record, bool silent) {
    if (source_->IsNewRow(record) || !source_->Show(record)) return false;
    const int deleted = editing::RowDeleteRecord(row_, MainTableOf(doc_), !silent);
    // The records after it moved up a place: the row's own is not known.
    source_->Forget();
    if (deleted == 1) app::ViewRefreshRecordCounts(false);
    return deleted == 1;
}

void FoundSetCells::RaiseCellEvent(int event, uint32_t field) {
    // A grid column is no layout object of its own: its field stands for
    // it before the document's scripts (which run as the document allows).
    app::ScrRaiseObjectEvent3(field, event, 0, 0, 0);
}

void FoundSetCells::RaiseRowEvent(int event, const grid::GridRow& record) {
    if (FindRequests()) return;  // a request is no record
    // The record is shown first so the script reads the row it names; the
    // grid itself (no layout object) stands for the event's object.
    if (source_->Show(record)) app::ScrRaiseObjectEvent3(0, event, 0, 0, 0);
}

namespace {

// The navigation step a record command records (any other move records a
// go-to step with the record's number; a new record none).

int32_t NavigationCode(int command) {
    switch (command) {
        case gridview::kCommandNextRecord: return app::kNavigateNext;
        case gridview::kCommandPreviousRecord: return app::kNavigatePrevious;
        case gridview::kCommandFirstRecord: return app::kNavigateFirst;
        case gridview::kCommandLastRecord: return app::kNavigateLast;
        default: return app::kNavigateGoto;
    }
}

}  // namespace

void FoundSetCells::RecordChanged(int command, const grid::GridRow& record) {
    if (FindRequests()) return;  // a request is no record
    // The status bar numbers the record by its place (a new row's too).
    browse::ViewSetPendingRecord(static_cast<int32_t>(record.record) + 1);
    if (!source_->Show(record)) return;
    if (HWND view = app::CurrentView().window) app::CommandNeighbours().ScrRaiseObjectEvent(view, app::kEventAfterCommand);
    app::MacroServices* macros = app::Neighbour().macros;
    if (command == gridview::kCommandNewRecord || command == gridview::kCommandDuplicateRecord || !macros || !macros->MacRecorderIsRecording()) return;
    app::MacroStepValue step{NavigationCode(command), static_cast<int32_t>(record.record) + 1};
    macros->MacRecorderAddStep(app::kMacroStepNavigate, &step, nullptr);
}

bool FoundSetCells::CommandAvailable(int command) { return app::IsCommandAvailable(static_cast<uint32_t>(command)) != 0; }

bool FoundSetCells::InsertedText(int command, uint32_t field, std::string* text, bool* replace) {
    if (FindRequests()) return false;
    char buffer[512] = {};
    if (!browse::InsertValueText(static_cast<UINT>(command), schema::FldGetType(doc_, field), nullptr, buffer,
                                 sizeof buffer, replace))
        return false;
    text->assign(buffer);
    return true;
}

bool FoundSetCells::DroppedText(void* data, std::string* text) {
    if (!data) return false;
    STGMEDIUM medium{};
    auto* handle = static_cast<HGLOBAL>(
        app::OleGetDataHandle(static_cast<IDataObject*>(data), CF_TEXT, nullptr, DVASPECT_CONTENT, &medium));
    if (!handle) return false;
    const auto* chars = static_cast<const char*>(GlobalLock(handle));
    // The text ends at its first NUL or at the block's end.
    if (chars) text->assign(chars, strnlen(chars, GlobalSize(handle)));
    GlobalUnlock(handle);
    GlobalFree(handle);
    return chars != nullptr;
}

bool FoundSetCells::FindRequests() { return app::CurrentInFindMode(); }

namespace {

// The view follows its mode and found set: the rows it kept go, its pages
// are prepared again, and the bars show the mode it is in now.
void ViewFollowsFindMode() {
    app::ViewEndRecordState();
    app::ViewPrepareBrowse();
    app::ViewRefreshRecordCounts(false);
    const void* view = app::CurrentView().view;
    const uint32_t mode = view ? app::Neighbour().views->ViewModeWord(view) : 0;
    app::Neighbour().views->IconBarSetContext(mode);
    app::Neighbour().views->FrameShowFindToolBar(mode);
}

}  // namespace

bool FoundSetCells::RunFind() {
    if (!FindRequests()) return false;
    // As a form's Enter does: the requests tidied and compiled (a request
    // that does not compile is reported and the find cleared), then run.
    finds::FindTidyCurrent(true);
    app::Neighbour().records->FindPerformCurrent(0);
    source_->Forget();
    // Nothing found and the user going back to the requests: find mode stays.
    if (FindRequests()) return false;
    // The number the status bar showed went with the request.
    browse::ViewSetPendingRecord(-1);
    ViewFollowsFindMode();
    return true;
}

bool FoundSetCells::FindCommand(int command) {
    source_->Forget();
    switch (command) {
        case gridview::kCommandFind: case gridview::kCommandFindAgain: case gridview::kCommandFindRequest:
            return browse::ViewFindCommand(static_cast<UINT>(command)) != 0;
        case gridview::kCommandShowAll: case gridview::kCommandShowAllScript:
            return browse::ViewShowAllRecords() != 0;
        case gridview::kCommandRefind: case gridview::kCommandRefindScript:
            return browse::ViewRefindCommand() != 0;
        case gridview::kCommandReopen:
            return browse::ViewReopenData() != 0;
        default:
            return false;
    }
}

bool FoundSetCells::FindOperatorText(int command, HWND editor, std::string* text) {
    if (!FindRequests()) return false;
    char buffer[257] = {};
    if (browse::FindOperatorForEdit(editor, static_cast<UINT>(command), source_->Table(), buffer, sizeof buffer) <= 0)
        return false;
    text->assign(buffer);
    return true;
}

bool FoundSetCells::LeaveFind() {
    if (!FindRequests()) return false;
    // The view's own way out, as Escape in a form takes it.
    finds::ViewLeaveFindMode();
    source_->Forget();
    return !FindRequests();
}

}  // namespace gridtable
