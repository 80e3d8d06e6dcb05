// Taking back a change of a grid's structure: before each change the grid
// keeps a snapshot of itself, which its undo puts back.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "util_misc.h"
#include "grid_definition.h"
#include "grid_pos.h"
#include "grid_view.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "trace.h"

namespace gridview {
namespace {

constexpr int kHeaders[4] = {kColumnHeader0, kColumnHeader1, kRowHeader0, kRowHeader1};
}  // namespace

GridUndoRecord::GridUndoRecord(GridView& view) : view_(view), snapshot_(view.SnapshotSpec()) {
    for (int i = 0; i < 4; ++i) {
        GridHeaderPane* header = view.Header(kHeaders[i]);
        firstVisible_[static_cast<size_t>(i)] = header && header->FirstVisible() ? header->FirstVisible()->Index() : 0;
    }
    splitX_ = view.splitX;
    splitY_ = view.splitY;
}

void GridUndoRecord::Apply() {
    view_.EndCellEdit(false);
    for (int i : kHeaders)
        if (GridHeaderPane* header = view_.Header(i)) header->EndCaptionEdit(false);
    if (snapshot_) view_.SetSpec(*snapshot_);
    view_.SetSplit(splitX_, splitY_);
    view_.Layout();
    // Each header starts at the entry of its stored index again.
    for (int i = 0; i < 4; ++i) {
        GridHeaderPane* header = view_.Header(kHeaders[i]);
        grid::GridPart* axis = header ? header->Axis() : nullptr;
        grid::VPos* first = axis ? axis->First() : nullptr;
        if (!first) continue;
        std::unique_ptr<grid::VPos> at = first->Clone();
        at->SkipForward(firstVisible_[static_cast<size_t>(i)]);
        if (!at->AtEnd()) header->SetAxis(at.get());
    }
    view_.UpdateScrollBars(false, true);
    InvalidateRect(view_.HostWindow(), nullptr, TRUE);
}

GridPasteUndoRecord::GridPasteUndoRecord(GridView& view, const grid::VPos& column, const grid::VPos& row,
                                         TextTable previous)
    : GridUndoRecord(view), column_(column.Clone()), row_(row.Clone()), previous_(std::move(previous)) {}

void GridPasteUndoRecord::Apply() {
    if (!view_.EndCellEdit(false)) return;
    // The earlier values go back where the paste put its own; taking that
    // back is not itself kept to be taken back.
    if (!previous_.empty()) view_.PasteTableAt(*column_, *row_, previous_, false);
    view_.UpdateScrollBars(false, true);
    InvalidateRect(view_.HostWindow(), nullptr, TRUE);
}

int GridView::BeginChange(std::unique_ptr<GridUndoRecord> record) {
    if (controlStyle != 0) return 0;
    undo_.reset();
    // What the cell's edit control could take back itself is gone now.
    if (cellEditor && SendMessageA(cellEditor, EM_CANUNDO, 0, 0)) SendMessageA(cellEditor, EM_EMPTYUNDOBUFFER, 0, 0);
    undo_ = record ? std::move(record) : std::make_unique<GridUndoRecord>(*this);
    if (undo_->IsDataChange()) return 1;
    // The idle processing refreshes the commands once, however often asked.
    app::AppQueueMenuRefresh(0, 0);
    return 1;
}

bool GridView::UndoChange() {
    if (!undo_) return false;
    // The kept change is put back once and then given up.
    std::unique_ptr<GridUndoRecord> applied = std::move(undo_);
    applied->Apply();
    if (app::TraceEnabled()) app::Trace("grid change taken back");
    return true;
}

bool GridView::CanUndo() const {
    return undo_ || (cellEditor && SendMessageA(cellEditor, EM_CANUNDO, 0, 0));
}

bool GridView::OnUndoCommand() {
    if (cellEditor && SendMessageA(cellEditor, EM_CANUNDO, 0, 0)) {
        SendMessageA(cellEditor, EM_UNDO, 0, 0);
        SendMessageA(cellEditor, EM_EMPTYUNDOBUFFER, 0, 0);
        DropUndo();
        return true;
    }
    return UndoChange();
}

}  // namespace gridview
