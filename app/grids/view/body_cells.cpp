// The texts of a worksheet's body cells: what a cell shows, the text an
// editor of it starts with, and storing typed text. A cell is the crossing
// of a column (the item with a field) and a record (the other position).
#include <string>

#include "grid_items.h"
#include "grid_view.h"

namespace gridview {
namespace {

constexpr size_t kCellTextLimit = 256;
constexpr char kCellErrorText[] = "#ERR#";

// The item of the pair that carries the field: the column, or the row item
// when the column has none.
grid::GridItem& FieldItem(grid::GridItem& rowItem, grid::GridItem& columnItem) {
    return columnItem.GetFieldId() ? columnItem : rowItem;
}

// The record the cell shows: the position of the pair that stands on one.
const grid::GridRow* RecordOf(grid::VPos& column, grid::VPos& row) {
    if (grid::RecordPos* r = row.AsRecordPosition(); r && r->row) return r->row.get();
    if (grid::RecordPos* c = column.AsRecordPosition(); c && c->row) return c->row.get();
    return nullptr;
}

const grid::FieldColumnItem* AsFieldColumn(const grid::GridItem& item) {
    return item.IsFieldColumn() ? static_cast<const grid::FieldColumnItem*>(&item) : nullptr;
}

}  // namespace

CellContent GridView::CellValue(grid::VPos& column, grid::VPos& row, grid::GridItem& rowItem,
                                grid::GridItem& columnItem) {
    if (column.IsKind(grid::kCodeCrosstabAxis) && row.IsKind(grid::kCodeCrosstabAxis))
        return CrosstabCellValue(column, row);
    CellContent cell;
    grid::GridItem& item = FieldItem(rowItem, columnItem);
    const uint32_t field = item.GetFieldId();
    if (const grid::FieldColumnItem* formulaColumn = AsFieldColumn(item); formulaColumn && formulaColumn->substitute) {
        cell.number = true;
        cell.error = !formulaColumn->substitute->empty();
        return cell;
    }
    if (!cells_ || !field) return cell;
    // A column knows its field's kind from when it was made; the source
    // answers for the field as it is now.
    const uint16_t kind = item.flags & grid::kItemKindBits;
    cell.number = kind == grid::kItemKindNumber || cells_->IsNumberField(field);
    cell.memo = kind == grid::kItemKindMemo || cells_->IsMemoField(field);
    if (const grid::GridRow* record = RecordOf(column, row)) cells_->CellText(field, *record, &cell.text);
    if (cell.text.size() > kCellTextLimit && !cell.memo) cell.text.resize(kCellTextLimit);
    return cell;
}

bool GridView::CellText(grid::VPos& column, grid::VPos& row, std::string* text) {
    grid::GridItem* columnItem = ColumnAxis() ? ColumnAxis()->ItemAt(column) : nullptr;
    grid::GridItem* rowItem = RowAxis() ? RowAxis()->ItemAt(row) : nullptr;
    if (!columnItem || !rowItem || !FieldItem(*rowItem, *columnItem).GetFieldId()) return false;
    const CellContent cell = CellValue(column, row, *rowItem, *columnItem);
    *text = cell.error ? kCellErrorText : cell.text;
    return true;
}

bool GridView::CellEditText(grid::VPos& column, grid::VPos& row, int request, std::string* text) {
    grid::GridItem* columnItem = ColumnAxis() ? ColumnAxis()->ItemAt(column) : nullptr;
    grid::GridItem* rowItem = RowAxis() ? RowAxis()->ItemAt(row) : nullptr;
    if (!columnItem || !rowItem) return false;
    if (columnItem->GetFieldId() && rowItem->GetFieldId()) return false;
    grid::GridItem& item = FieldItem(*rowItem, *columnItem);
    const uint32_t field = item.GetFieldId();
    const grid::FieldColumnItem* fieldColumn = AsFieldColumn(item);
    const std::string substitute = fieldColumn && fieldColumn->substitute ? *fieldColumn->substitute : "";
    std::string formula;
    // In find mode every column takes a condition, calculated ones too.
    const bool requests = InFindRequests();
    if (!requests && cells_ && field && field != grid::kNoField && cells_->FormulaText(field, &formula)) {
        // A calculated column is edited as its formula, by its designer only.
        if (!cells_->MayChangeDesign()) return false;
        *text = fieldColumn && fieldColumn->substitute ? substitute : formula;
        return true;
    }
    if (!requests && field == grid::kNoField && (item.flags & grid::kItemNoField)) {
        // An unbound column holds the formula its user typed.
        if (!cells_ || !cells_->MayChangeDesign()) return false;
        *text = substitute;
        return true;
    }
    const grid::GridRow* record = RecordOf(column, row);
    if (!cells_ || !field || !record || !cells_->PrepareChange(field, *record, request)) return false;
    if (cells_->IsPictureField(field) || (item.flags & grid::kItemKindBits) == grid::kItemKindPicture) {
        if (request != 2) return false;
        text->clear();
        return true;
    }
    return CellText(column, row, text);
}

bool GridView::StoreCellText(grid::VPos& column, grid::VPos& row, const std::string& text) {
    grid::GridItem* columnItem = ColumnAxis() ? ColumnAxis()->ItemAt(column) : nullptr;
    const grid::GridRow* record = RecordOf(column, row);
    if (!cells_ || !columnItem || !record) return false;
    const uint32_t field = columnItem->GetFieldId();
    if (!field || field == grid::kNoField) return false;
    return cells_->StoreText(field, *record, text);
}

bool GridView::PrepareCellChange(grid::VPos& column, grid::VPos& row, int request) {
    grid::GridItem* columnItem = ColumnAxis() ? ColumnAxis()->ItemAt(column) : nullptr;
    const grid::GridRow* record = RecordOf(column, row);
    if (!cells_ || !columnItem || !record) return false;
    const uint32_t field = columnItem->GetFieldId();
    return field && field != grid::kNoField && cells_->PrepareChange(field, *record, request);
}

}  // namespace gridview
