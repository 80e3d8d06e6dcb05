// Find mode in a worksheet: the rows are the view's find requests, typed
// into cell by cell as a form's fields take them. Enter runs the find and
// Escape gives the requests up; either way the rows then start again from
// what the view shows next. The find operators go into a request's cell
// as into a form's field in edit.
#include <cstdint>
#include <memory>
#include <string>

#include "grid_items.h"
#include "grid_parts.h"
#include "grid_pos.h"
#include "grid_view.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "trace.h"

namespace gridview {

bool GridView::InFindRequests() const { return !IsCrosstab() && cells_ && cells_->FindRequests(); }

void GridView::RefreshAfterFoundSet() {
    grid::GridPart* rows = RowAxis();
    if (changingRows_ || IsCrosstab() || !cells_ || !rows || rows->TypeCode() != grid::kCodeRecordPart) return;
    // What an open editor holds belongs to the rows that went.
    if (editor_) EndCellEdit(true);
    RestartRows();
    const bool requests = InFindRequests();
    if (app::TraceEnabled()) app::Trace("grid rows restarted%s", requests ? " for find requests" : "");
    grid::VPos* first = rows->First();
    std::unique_ptr<grid::VPos> column = FirstShownColumn(*this);
    if (first && !first->AtEnd() && column) {
        std::unique_ptr<grid::VPos> row = first->Clone();
        // The request added last is the one typed next (a request row
        // knows its place; a last record's would be an estimate).
        while (requests && !row->IsLast()) row->Next();
        if (!row->AtEnd()) SetCurrentCell(Body(kBodyTopLeft), *column, *row, 0, 0);
    }
    UpdateScrollBars(false, true);
    InvalidateRect(HostWindow(), nullptr, TRUE);
}

bool GridView::RunFindRequests() {
    if (!InFindRequests() || !EndCellEdit(false)) return false;
    // The requests' rows go whatever the find does.
    ClearCurrentCell();
    bool ran = false;
    {
        const RowsChange change(*this);
        ran = cells_->RunFind();
    }
    if (app::TraceEnabled()) app::Trace("grid find %s", ran ? "run" : "kept in find mode");
    // Found records, or the requests as the find left them (empty ones dropped).
    RefreshAfterFoundSet();
    return ran;
}

bool GridView::LeaveFindRequests() {
    if (!InFindRequests()) return false;
    EndCellEdit(true);
    ClearCurrentCell();
    bool left = false;
    {
        const RowsChange change(*this);
        left = cells_->LeaveFind();
    }
    if (app::TraceEnabled()) app::Trace("grid find requests %s", left ? "given up" : "kept");
    RefreshAfterFoundSet();
    return left;
}

bool GridView::CanInsertFindOperator() {
    grid::GridBody* body = GridBodyPart();
    grid::GridPart* columns = ColumnAxis();
    if (!InFindRequests() || !body || !columns || !body->CurrentColumn() || !body->CurrentRow() ||
        body->CurrentColumn()->AtEnd() || body->CurrentRow()->AtEnd())
        return false;
    // A condition goes to a field; a picture takes none.
    const grid::GridItem* item = columns->ItemAt(*body->CurrentColumn());
    const uint32_t field = item ? item->GetFieldId() : 0;
    return field && field != grid::kNoField && (item->flags & grid::kItemKindBits) != grid::kItemKindPicture &&
           !cells_->IsPictureField(field);
}

bool GridView::InsertFindOperator(int command) {
    if (command < kCommandFindOperatorFirst || command > kCommandFindOperatorLast || !CanInsertFindOperator())
        return false;
    if (!editor_ && !BeginCellEdit(2, 0)) return false;
    std::string text;
    if (!cellEditor || !cells_->FindOperatorText(command, cellEditor, &text) || text.empty()) return false;
    SendMessageA(cellEditor, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
    if (app::TraceEnabled()) app::Trace("grid find operator %d \"%s\"", command, text.c_str());
    return true;
}

}  // namespace gridview
