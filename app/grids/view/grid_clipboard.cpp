// Copying a worksheet's selected cells to the clipboard as text, and
// clearing them: selected records go after the user's yes, selected columns
// leave the worksheet, other selected cells are written empty.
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

constexpr int kWalkGuard = 1 << 20;

const grid::VPos* Held(app::GridHolder4& holder, int index) { return static_cast<const grid::VPos*>(holder[index]); }

// The positions from `from` to `to` (either way round), both taken in.
std::vector<std::unique_ptr<grid::VPos>> Span(const grid::VPos* from, const grid::VPos* to) {
    std::vector<std::unique_ptr<grid::VPos>> span;
    if (!from || !to || from->AtEnd()) return span;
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
    cells.columns = Span(Held(body->selection, 0), Held(body->selection, 2));
    cells.rows = Span(Held(body->selection, 1), Held(body->selection, 3));
    return cells;
}

HGLOBAL TextBlock(const std::string& text) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (!block) return nullptr;
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    return block;
}

}  // namespace

namespace {

// The selected cells' texts, `cellEnd` between the cells of a row and
// `rowEnd` after each row; empty without a selection.
std::string CellsText(GridView& view, const char* cellEnd, const char* rowEnd) {
    BodySelection cells = SelectedCells(view.GridBodyPart());
    std::string text;
    if (cells.Empty()) return text;
    for (auto& row : cells.rows) {
        for (size_t c = 0; c < cells.columns.size(); ++c) {
            if (c > 0) text += cellEnd;
            std::string cell;
            if (view.CellText(*cells.columns[c], *row, &cell)) text += cell;
        }
        text += rowEnd;
    }
    return text;
}

}  // namespace

UINT PrivateTextFormat() {
    static const UINT format = RegisterClipboardFormatA(kPrivateTextFormat);
    return format;
}

std::string GridView::SelectionText() { return CellsText(*this, "\t", "\r\n"); }

std::string GridView::SelectionPrivateText() {
    const char cellEnd[2] = {kPrivateCellEnd, 0}, rowEnd[2] = {kPrivateRowEnd, 0};
    return CellsText(*this, cellEnd, rowEnd);
}

bool GridView::CopySelection() {
    const std::string text = SelectionText();
    if (text.empty()) return false;
    HGLOBAL block = TextBlock(text);
    if (!block) return false;
    HGLOBAL own = TextBlock(SelectionPrivateText());
    if (!OpenClipboard(HostWindow())) {
        GlobalFree(block);
        if (own) GlobalFree(own);
        return false;
    }
    EmptyClipboard();
    const bool placed = SetClipboardData(CF_TEXT, block) != nullptr;
    if (!placed) GlobalFree(block);
    if (own && !SetClipboardData(PrivateTextFormat(), own)) GlobalFree(own);
    CloseClipboard();
    return placed;
}

bool GridView::ClearSelectedCells() {
    grid::GridBody* body = GridBodyPart();
    grid::GridPart* columns = ColumnAxis();
    grid::GridPart* rows = RowAxis();
    if (!body || !columns || !rows || !cells_) return false;
    if (!EndCellEdit(false)) return false;
    // Whole records selected: they go, after the usual question.
    if (rows->TypeCode() == grid::kCodeRecordPart && !rows->selection.Empty()) return DeleteRecords(false, false);
    if (IsCrosstab() || rows->TypeCode() != grid::kCodeRecordPart) return false;
    // Selected columns leave the worksheet, which Undo brings back; the
    // values their records hold stay as they are.
    if (!columns->selection.Empty()) {
        GridHeaderPane* header = GridFindPane(this, columns);
        if (!header) return false;
        BeginChange();
        header->CutSelectedItems(false);
        if (app::TraceEnabled()) app::Trace("grid columns removed, %u left", columns->Count());
        return true;
    }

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
        targets.push_back(column.get());
    }
    if (targets.empty()) return false;
    if (!LeaveCurrentRecord()) return false;

    size_t cleared = 0;
    for (auto& row : cells.rows) {
        grid::RecordPos* record = row->AsRecordPosition();
        if (!record || !record->row || IsNewRecordRow(*record->row)) continue;
        bool ready = true;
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

bool GridView::CanClearSelection() {
    if (cellEditor) return true;
    // A crosstab's headings are not cleared here (yet): nothing to offer.
    if (IsCrosstab() || !RowAxis() || RowAxis()->TypeCode() != grid::kCodeRecordPart) return false;
    return (SelectionState() & (kSelectionColumns | kSelectionRows | kSelectionCells)) != 0;
}

}  // namespace gridview
