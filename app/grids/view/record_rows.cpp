// The rows of a worksheet's records as the user leaves them and adds new
// ones: a record being added stands in a new row past the last record until
// it is written (the row then holds the found set's last record) or given
// up (the row goes, nothing written).
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "grid_parts.h"
#include "grid_pos.h"
#include "grid_view.h"
#include "trace.h"

namespace gridview {
namespace {

using Position = std::unique_ptr<grid::VPos>;

// The type code is checked before the cast, so callers can treat null as "the rows are not
// records" and need no test of their own.
grid::GridRecordPart* RecordsOf(const GridView& view) {
    grid::GridPart* rows = view.RowAxis();
    return rows && rows->TypeCode() == grid::kCodeRecordPart ? static_cast<grid::GridRecordPart*>(rows) : nullptr;
}

// The record the current cell stands on; null without one.
const grid::GridRow* CurrentRecord(const GridView& view) {
    grid::GridBody* body = view.GridBodyPart();
    grid::VPos* row = body ? body->CurrentRow() : nullptr;
    grid::RecordPos* record = row ? row->AsRecordPosition() : nullptr;
    return record && record->row ? record->row.get() : nullptr;
}

}  // namespace

// Hidden columns have an extent of 0 and are passed over. The result is a clone the caller owns,
// so it outlives changes to the axis; null means that no column is shown.
Position FirstShownColumn(const GridView& view) {
    grid::GridPart* columns = view.ColumnAxis();
    grid::VPos* first = columns ? columns->First() : nullptr;
    if (!first) return nullptr;
    Position at = first->Clone();
    while (!at->AtEnd()) {
        grid::GridItem* item = columns->ItemAt(*at);
        if (item && item->GetExtent() != 0) return at;
        // The last column is tested before stepping on, so the walk ends there even if it is
        // hidden.
        if (at->IsLast()) break;
        at->Next();
    }
    return nullptr;
}

bool GridView::IsNewRecordRow(const grid::GridRow& record) const {
    grid::GridRecordPart* records = RecordsOf(*this);
    return records && records->source && records->source->IsNewRow(record);
}

// True means that the caller may go on, also when there was no current record to leave. False
// means that the record was not let go, and callers must then stop before they move the cell or
// change the rows.
bool GridView::LeaveCurrentRecord() {
    grid::GridBody* body = GridBodyPart();
    if (!cells_ || !body || !body->CurrentColumn() || !body->CurrentRow()) return true;
    const grid::GridRow* record = CurrentRecord(*this);
    if (!record) return true;
    // A copy, because the current position owns the row and leaving the record may change what it
    // holds.
    const grid::GridRow left = *record;
    // Asked before and after leaving: a row that was new and is still new had nothing written,
    // while one that was written has become an ordinary record.
    const bool wasNew = IsNewRecordRow(left);
    if (!cells_->LeaveRecord(left)) return false;
    // A new row left with nothing written goes: the records end where they did.
    if (wasNew && IsNewRecordRow(left)) GiveUpNewRow();
    return true;
}

void GridView::GiveUpNewRow() {
    cells_->DropNewRecord();
    // The new row was counted when it was entered, so one comes off again: 11 rows with the new
    // one go back to 10. An unknown count is left alone, and a count of 0 is not taken below zero.
    if (grid::GridRecordPart* records = RecordsOf(*this); records && records->CountIsKnown() && records->estimate)
        --records->estimate;
    InvalidateRect(HostWindow(), nullptr, FALSE);
    if (app::TraceEnabled()) app::Trace("grid new row given up");
}

// Three cases: find requests are left as a whole, a written record just has its changes cancelled
// and keeps the current cell, and a new row is removed with the cell going to the row above.
bool GridView::RevertRecord() {
    if (!EndCellEdit(true)) return false;
    if (InFindRequests()) return LeaveFindRequests();
    const grid::GridRow* record = CurrentRecord(*this);
    if (!record || !cells_) return true;
    if (app::TraceEnabled()) app::Trace("grid record reverted");
    if (!IsNewRecordRow(*record)) {
        cells_->CancelRecordChanges(*record);
        InvalidateRect(HostWindow(), nullptr, FALSE);
        return true;
    }
    // The new row goes, nothing written, and the current cell moves up.
    grid::GridBody* body = GridBodyPart();
    // Both positions are cloned before the current row is deleted below, since they are needed
    // again to set the cell.
    const Position column = body->CurrentColumn()->Clone();
    Position above;
    // A new row at index 0 has nothing above it; the grid then stays without a current row.
    if (body->CurrentRow()->Index() > 0) {
        above = body->CurrentRow()->Clone();
        above->Prev();
        if (above->AtEnd()) above.reset();
    }
    GiveUpNewRow();
    body->SetSelection(nullptr, nullptr, nullptr, nullptr);
    // The body holds its positions by raw pointer, so deleting and clearing go together; a pointer
    // left behind would be used or deleted again later.
    delete static_cast<grid::VPos*>(body->current[1]);
    body->current[1] = nullptr;
    if (above) SetCurrentCell(CurrentBody(), *column, *above, 0, 0);
    UpdateScrollBars(false, true);
    return true;
}

bool GridView::LeaveRecordAndContinue() {
    if (!EndCellEdit(false)) return false;
    const grid::GridRow* record = CurrentRecord(*this);
    // This must be read before leaving, because once the record is written its row no longer
    // counts as new.
    const bool onNew = record && IsNewRecordRow(*record);
    const bool left = LeaveCurrentRecord();
    if (app::TraceEnabled()) app::Trace("grid record %s", left ? "written" : "kept");
    // Data entry goes on: the record typed in the new row is followed by another.
    if (left && onNew) EnterNewRow(false);
    return left;
}

// The order matters: the edit ends first so that its value belongs to the record, then the record
// is left, and the new row comes last. The first step that fails stops the rest.
bool GridView::NewRecord(bool duplicate) {
    if (IsCrosstab() || !RecordsOf(*this) || !cells_ || InFindRequests()) return false;
    return EndCellEdit(false) && LeaveCurrentRecord() && EnterNewRow(duplicate);
}

// Expects the cell edit and the old record to be finished already, as NewRecord and
// LeaveRecordAndContinue see to. Once StartNewRecord has succeeded, each failure after it has to
// call DropNewRecord, or a record would stay begun without a row.
bool GridView::EnterNewRow(bool duplicate) {
    grid::GridRecordPart* records = RecordsOf(*this);
    grid::GridBody* body = GridBodyPart();
    if (!records || !records->source || !body || !cells_) return false;
    const grid::GridRow* current = CurrentRecord(*this);
    // Duplicating needs a current record that is already written; a new row has none to copy, and
    // the call then fails before anything is started.
    const bool copyable = duplicate && current && !IsNewRecordRow(*current);
    if (duplicate && !copyable) return false;
    const grid::GridRow from = copyable ? *current : grid::GridRow{};
    grid::GridRow fresh;
    if (!cells_->StartNewRecord(&fresh, copyable ? &from : nullptr)) return false;
    // The new row stands past the last record: reached from the current
    // row (or the first), it tells the part its count.
    Position row = current ? body->CurrentRow()->Clone() : nullptr;
    if (!row) {
        grid::VPos* first = records->First();
        if (!first) return false;
        row = first->Clone();
    }
    // The old count does not include the new row, so it is cleared before the walk and set again
    // below once the row's place is known.
    records->SetRecordCount(-1);
    grid::RecordPos* at = row->AsRecordPosition();
    // Asks for far more steps than there are rows, so the walk runs to the end of the records,
    // where the new row must be. The check that follows confirms it.
    if (at && at->row && !IsNewRecordRow(*at->row)) row->SkipForward(static_cast<uint32_t>(INT32_MAX));
    if (!at || !at->row || !IsNewRecordRow(*at->row)) {
        cells_->DropNewRecord();
        return false;
    }
    // Indexes start at 0: after 10 records the new row has index 10 and the count becomes 11. A
    // position that is itself an estimate cannot give a count, so none is set from it.
    if (!(at->flags & grid::kPosEstimate)) records->SetRecordCount(static_cast<int32_t>(at->index) + 1);
    Position column = FirstShownColumn(*this);
    if (!column) {
        cells_->DropNewRecord();
        return false;
    }
    GridBodyPane* pane = CurrentBody();
    if (app::TraceEnabled()) app::Trace("grid new row %u", at->index);
    const int command = duplicate ? kCommandDuplicateRecord : kCommandNewRecord;
    SetCurrentCell(pane, *column, *row, 0, command);
    UpdateScrollBars(false, true);
    InvalidateRect(HostWindow(), nullptr, FALSE);
    return true;
}

namespace {

// The first and last selected rows: the record part's selection, else the
// rows of the body's selection; false without one.
bool SelectedRecordRange(GridView& view, Position* from, Position* to) {
    grid::GridRecordPart* records = RecordsOf(view);
    grid::GridBody* body = view.GridBodyPart();
    if (!records || !body) return false;
    if (!records->selection.Empty() && records->selection.end) {
        *from = records->selection.start->Clone();
        *to = records->selection.end->Clone();
    } else if (body->selection[1] && body->selection[3]) {
        *from = static_cast<grid::VPos*>(body->selection[1])->Clone();
        *to = static_cast<grid::VPos*>(body->selection[3])->Clone();
    } else {
        return false;
    }
    if ((*from)->Compare(**to) > 0) std::swap(*from, *to);
    return !(*from)->AtEnd() && (*from)->AsRecordPosition() && (*from)->AsRecordPosition()->row;
}

}  // namespace

// Makes the same tests as DeleteRecords before its question; the two positions are found just to
// see whether there is a range and are then dropped.
bool GridView::CanDeleteRecords() {
    Position from, to;
    return !IsCrosstab() && cells_ && !InFindRequests() && SelectedRecordRange(*this, &from, &to);
}

// Repeats the conditions under which EnterNewRow accepts a copy: a current record that is not
// itself the new row.
bool GridView::CanDuplicateRecord() const {
    const grid::GridRow* current = CurrentRecord(*this);
    return !IsCrosstab() && cells_ && current && !IsNewRecordRow(*current) && !InFindRequests();
}

// Everything that can refuse comes before the first deletion: the range, the question, the open
// edit and the current record. True means that at least one record went, even if a later one
// failed and ended the loop.
bool GridView::DeleteRecords(bool noQuestion, bool silent) {
    if (IsCrosstab() || !cells_ || InFindRequests()) return false;
    Position from, to;
    if (!SelectedRecordRange(*this, &from, &to)) return false;
    const grid::GridRow first = *from->AsRecordPosition()->row;
    // A selection that starts on the new row holds no written record. The row is given up instead,
    // and the result is false because nothing was deleted.
    if (IsNewRecordRow(first)) {
        RevertRecord();
        return false;
    }
    if (!noQuestion && !silent && !cells_->ConfirmDeleteRecords()) return false;
    uint32_t count = 0;
    // Counted while the rows still stand as selected: indexes 4 to 6 give 3. The new row may end
    // the selection but is not counted.
    for (Position walk = from->Clone(); !walk->AtEnd() && walk->LessOrEqual(*to); walk->Next()) {
        const grid::RecordPos* at = walk->AsRecordPosition();
        if (!at || !at->row || IsNewRecordRow(*at->row)) break;
        ++count;
    }
    if (!EndCellEdit(false) || !LeaveCurrentRecord()) return false;
    DropUndo();
    const RowsChange change(*this);
    // Each record deleted leaves the found set: the next takes its place.
    uint32_t deleted = 0;
    while (deleted < count && cells_->DeleteRecord(first, silent)) ++deleted;
    if (app::TraceEnabled()) app::Trace("grid deleted %u of %u records", deleted, count);
    // Read from the clone before the rows are restarted. It is the place where the record after
    // the deleted ones now stands.
    const uint32_t place = from->Index();
    RestartRows();
    grid::GridRecordPart* records = RecordsOf(*this);
    grid::VPos* top = records->First();
    Position column = FirstShownColumn(*this);
    if (top && !top->AtEnd() && column) {
        Position row = top->Clone();
        if (place) row->SkipForward(place);
        // When the last records were deleted, nothing stands at that place any more. Of 10 records
        // with indexes 8 and 9 deleted, place 8 is past the end, so the cell goes to index 7, the
        // last one left.
        if (row->AtEnd()) {
            row = top->Clone();
            // With a place of 1, a single record is left and the first row is already the right
            // one.
            if (place > 1) row->SkipForward(place - 1);
        }
        if (!row->AtEnd()) SetCurrentCell(Body(kBodyTopLeft), *column, *row, 0, 0);
    }
    UpdateScrollBars(false, true);
    InvalidateRect(HostWindow(), nullptr, TRUE);
    return deleted > 0;
}

bool GridView::DeleteAllRecords(bool noQuestion) {
    if (IsCrosstab() || !RecordsOf(*this) || !cells_ || InFindRequests()) return false;
    if (!noQuestion && !cells_->ConfirmDeleteFoundSet()) return false;
    // A new row is given up before the found set is deleted, so no unwritten record is left
    // behind; if that fails, nothing is deleted.
    if (const grid::GridRow* record = CurrentRecord(*this); record && IsNewRecordRow(*record) && !RevertRecord())
        return false;
    if (!EndCellEdit(false) || !LeaveCurrentRecord()) return false;
    DropUndo();
    const RowsChange change(*this);
    const bool deleted = cells_->DeleteFoundSet();
    if (app::TraceEnabled()) app::Trace("grid found set %s", deleted ? "deleted" : "kept");
    // The rows start again even when the deletion failed, so the code after it can set a current
    // cell in both cases.
    RestartRows();
    grid::VPos* top = RecordsOf(*this)->First();
    Position column = FirstShownColumn(*this);
    if (top && !top->AtEnd() && column) SetCurrentCell(Body(kBodyTopLeft), *column, *top->Clone(), 0, 0);
    UpdateScrollBars(false, true);
    InvalidateRect(HostWindow(), nullptr, TRUE);
    return deleted;
}

// Does not write or leave the record, so a caller has to run LeaveCurrentRecord first if there may
// be changes to keep.
void GridView::ClearCurrentCell() {
    grid::GridBody* body = GridBodyPart();
    if (!body) return;
    body->SetSelection(nullptr, nullptr, nullptr, nullptr);
    delete static_cast<grid::VPos*>(body->current[0]);
    delete static_cast<grid::VPos*>(body->current[1]);
    body->current[0] = body->current[1] = nullptr;
}

// For use after the found set has changed in content or order. It leaves the grid without a
// current cell, so callers set one afterwards, and they must fetch the first row again because the
// records are reset here.
void GridView::RestartRows() {
    grid::GridRecordPart* records = RecordsOf(*this);
    grid::GridBody* body = GridBodyPart();
    if (!records || !body) return;
    // A paste kept for Undo names its rows by place, which no longer holds.
    if (undo_ && undo_->IsDataChange()) DropUndo();
    records->ResetForFoundSet();
    ClearCurrentCell();
    for (int i : {kRowHeader0, kRowHeader1})
        if (GridHeaderPane* header = Header(i)) {
            // The row headers take their place from the axis, so they are put back on the first
            // record after the reset, not before it.
            header->SetAxis(records->First());
            header->SetRecordWindow(true);
        }
}

namespace {

// The fields of the selected columns in order, else of the current cell's
// column; the first such column into *first.
std::vector<uint32_t> SortFields(GridView& view, Position* first) {
    std::vector<uint32_t> fields;
    grid::GridPart* columns = view.ColumnAxis();
    grid::GridBody* body = view.GridBodyPart();
    if (!columns || !body) return fields;
    // Adds one column's field. Columns without a field are skipped, and the first column that has
    // one is kept so that the caller can put the cell there.
    auto take = [&](grid::VPos& at) {
        grid::GridItem* item = columns->ItemAt(at);
        const uint32_t field = item ? item->GetFieldId() : 0;
        if (!field || field == grid::kNoField) return;
        fields.push_back(field);
        if (first && !*first) *first = at.Clone();
    };
    if (!columns->selection.Empty() && columns->selection.start && columns->selection.end) {
        Position walk = columns->selection.start->Clone();
        Position end = columns->selection.end->Clone();
        // A selection made backwards has its start after its end; the swap makes the walk go
        // forwards, so the fields come in column order.
        if (walk->Compare(*end) > 0) std::swap(walk, end);
        for (; !walk->AtEnd() && walk->LessOrEqual(*end); walk->Next()) take(*walk);
    } else if (body->CurrentColumn() && !body->CurrentColumn()->AtEnd()) {
        take(*body->CurrentColumn());
    }
    return fields;
}

}  // namespace

// Asks for at least one sortable column. SortByColumns also takes the dialog command, which needs
// none.
bool GridView::CanSortByColumns() {
    return !IsCrosstab() && RecordsOf(*this) && cells_ && !InFindRequests() && !SortFields(*this, nullptr).empty();
}

// Records are numbered from 1. The target is found and checked before the edit ends, so a number
// that does not exist leaves the grid untouched.
bool GridView::GoToRecord(int32_t number) {
    grid::GridRecordPart* records = RecordsOf(*this);
    grid::GridBody* body = GridBodyPart();
    grid::VPos* first = records ? records->First() : nullptr;
    if (IsCrosstab() || !first || first->AtEnd() || !body || number < 1 || InFindRequests()) return false;
    Position row = first->Clone();
    // SkipForward returns the steps it made: record 12 needs 11, and fewer means that there is no
    // such record.
    if (number > 1 && row->SkipForward(static_cast<uint32_t>(number - 1)) != static_cast<uint32_t>(number - 1))
        return false;
    const grid::RecordPos* at = row->AsRecordPosition();
    if (row->AtEnd() || !at || !at->row || IsNewRecordRow(*at->row)) return false;
    grid::VPos* current = body->CurrentColumn();
    // The cell stays in its column if it has one. The clone is taken before the current cell
    // changes.
    Position column = current && !current->AtEnd() ? current->Clone() : FirstShownColumn(*this);
    if (!column || !EndCellEdit(false) || !LeaveCurrentRecord()) return false;
    GridBodyPane* pane = CurrentBody();
    if (GridHeaderPane* header = pane->RowHeader()) {
        // The header is put on the target row before the cell is set there.
        header->SetAxis(row.get());
        header->SetRecordWindow(true);
    }
    if (!SetCurrentCell(pane, *column, *row, 0, kCommandGoToRecord)) return false;
    UpdateScrollBars(false, true);
    InvalidateRect(HostWindow(), nullptr, TRUE);
    return true;
}

// The fields are collected before RestartRows, which clears the current cell they may come from.
// If the sort is refused, the function returns before that, and rows and cell stay as they were.
bool GridView::SortByColumns(int command) {
    grid::GridRecordPart* records = RecordsOf(*this);
    grid::GridBody* body = GridBodyPart();
    if (IsCrosstab() || !records || !body || !ColumnAxis() || !cells_ || InFindRequests()) return false;
    if (!EndCellEdit(false) || !LeaveCurrentRecord()) return false;
    const RowsChange change(*this);
    std::vector<uint32_t> fields;
    Position firstSorted;
    // For the dialog the list stays empty and is passed on like that; the cell then goes to the
    // first shown column, since no sorted one is known.
    if (command != kCommandSortDialog) {
        fields = SortFields(*this, &firstSorted);
        if (fields.empty()) return false;
    }
    if (!cells_->SortRecords(fields, command == kCommandSortDescending)) return false;
    // The found set is in its new order: the rows start from its first record.
    RestartRows();
    if (app::TraceEnabled()) app::Trace("grid sorted by %zu fields", fields.size());
    // The cell follows the sort to its first column, in the first row of the new order.
    Position column = firstSorted ? std::move(firstSorted) : FirstShownColumn(*this);
    grid::VPos* firstRow = records->First();
    if (column && firstRow && !firstRow->AtEnd()) {
        const Position row = firstRow->Clone();
        SetCurrentCell(Body(kBodyTopLeft), *column, *row, 0, 0);
    }
    UpdateScrollBars(false, true);
    InvalidateRect(HostWindow(), nullptr, TRUE);
    return true;
}

}  // namespace gridview
