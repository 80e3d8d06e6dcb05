// Copying a worksheet's selected cells to the clipboard as text, and
// clearing them: selected records go after the user's yes, other selected
// cells are written empty.
#include <cstring>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "grid_definition.h"
#include "grid_parts.h"
#include "grid_pos.h"
#include "grid_view.h"
#include "platform/win_clipboard.h"
#include "platform/win_memory.h"
#include "trace.h"

namespace gridview {
namespace {

// The most positions one Span collects, 1,048,576; after that the walk stops and returns what it
// has.
constexpr int kWalkGuard = 1 << 20;

const grid::VPos* Held(app::GridHolder4& holder, int index) { return static_cast<const grid::VPos*>(holder[index]); }

// The positions from `from` to `to` (either way round), both taken in.
std::vector<std::unique_ptr<grid::VPos>> Span(const grid::VPos* from, const grid::VPos* to) {
    std::vector<std::unique_ptr<grid::VPos>> span;
    if (!from || !to || from->AtEnd()) return span;
    // Both ends are cloned because Next moves a position in place and the selection must stay as
    // it is. Each position is stored before the test for the last one, so equal ends give one
    // position.
    std::unique_ptr<grid::VPos> at = from->Clone();
    std::unique_ptr<grid::VPos> last = to->Clone();
    if (!at->LessOrEqual(*last)) std::swap(at, last);
    for (int guard = 0; guard < kWalkGuard && !at->AtEnd(); ++guard) {
        span.push_back(at->Clone());
        if (at->Equal(*last)) break;
        at->Next();
    }
    return span;
}

struct BodySelection {
    std::vector<std::unique_ptr<grid::VPos>> columns, rows;
    bool Empty() const { return columns.empty() || rows.empty(); }
};

BodySelection SelectedCells(grid::GridBody* body) {
    BodySelection cells;
    if (!body) return cells;
    // Slots 0 and 2 hold the column ends, 1 and 3 the row ends.
    cells.columns = Span(Held(body->selection, 0), Held(body->selection, 2));
    cells.rows = Span(Held(body->selection, 1), Held(body->selection, 3));
    return cells;
}

// SetClipboardData wants movable memory, and the extra byte holds the terminating zero of CF_TEXT.
// The caller owns the block until the clipboard accepts it.
HGLOBAL TextBlock(const std::string& text) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (!block) return nullptr;
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    return block;
}

}  // namespace

// Tabs stand between cells and every row ends in a line break, the last one too: two rows of three
// cells give four tabs and two breaks. A cell whose text cannot be had leaves an empty field, so
// the columns after it keep their place.
std::string GridView::SelectionText() {
    BodySelection cells = SelectedCells(GridBodyPart());
    std::string text;
    if (cells.Empty()) return text;
    for (auto& row : cells.rows) {
        for (size_t c = 0; c < cells.columns.size(); ++c) {
            if (c > 0) text += '\t';
            std::string cell;
            if (CellText(*cells.columns[c], *row, &cell)) text += cell;
        }
        text += "\r\n";
    }
    return text;
}

bool GridView::CopySelection() {
    const std::string text = SelectionText();
    if (text.empty()) return false;
    HGLOBAL block = TextBlock(text);
    if (!block) return false;
    if (!OpenClipboard(HostWindow())) {
        GlobalFree(block);
        return false;
    }
    EmptyClipboard();
    // Once this succeeds the system owns the block and it must not be freed here; after a failure
    // it is still ours to free.
    const bool placed = SetClipboardData(CF_TEXT, block) != nullptr;
    CloseClipboard();
    if (!placed) GlobalFree(block);
    return placed;
}

bool GridView::ClearSelectedCells() {
    grid::GridBody* body = GridBodyPart();
    grid::GridPart* columns = ColumnAxis();
    grid::GridPart* rows = RowAxis();
    if (!body || !columns || !rows || !cells_) return false;
    // An open edit is stored first; if it refuses to end, nothing is deleted or cleared.
    if (!EndCellEdit(false)) return false;
    // Whole records selected: they go, after the usual question.
    if (rows->TypeCode() == grid::kCodeRecordPart && !rows->selection.Empty()) return DeleteRecords(false, false);
    if (IsCrosstab() || rows->TypeCode() != grid::kCodeRecordPart) return false;

    BodySelection cells = SelectedCells(body);
    if (cells.Empty()) return false;
    // Only the columns that take values: fields that are neither
    // calculated nor pictures.
    std::vector<grid::VPos*> targets;
    for (auto& column : cells.columns) {
        grid::GridItem* item = columns->ItemAt(*column);
        const uint32_t field = item ? item->GetFieldId() : 0;
        std::string formula;
        if (!field || field == grid::kNoField || cells_->IsPictureField(field) || cells_->FormulaText(field, &formula))
            continue;
        // The targets are borrowed from `cells.columns`, so `cells` has to stay unchanged until
        // the loop over the rows is done.
        targets.push_back(column.get());
    }
    if (targets.empty()) return false;
    if (!LeaveCurrentRecord()) return false;

    size_t cleared = 0;
    for (auto& row : cells.rows) {
        grid::RecordPos* record = row->AsRecordPosition();
        if (!record || !record->row || IsNewRecordRow(*record->row)) continue;
        bool ready = true;
        // All target cells of a row are asked before the first is written, so a refusal here does
        // not leave the row half cleared. It does end the loop; rows cleared before it stay
        // cleared and the method still returns true for them.
        for (size_t c = 0; c < targets.size() && ready; ++c) ready = PrepareCellChange(*targets[c], *row, 2);
        if (!ready) break;
        for (grid::VPos* column : targets) StoreCellText(*column, *row, std::string());
        if (!cells_->LeaveRecord(*record->row)) break;
        ++cleared;
    }
    if (app::TraceEnabled()) app::Trace("grid cleared %zu rows of %zu columns", cleared, targets.size());
    InvalidateRect(HostWindow(), nullptr, FALSE);
    return cleared > 0;
}

}  // namespace gridview
