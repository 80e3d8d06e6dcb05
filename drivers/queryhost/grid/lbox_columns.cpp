// Inserting and deleting columns; every row's cells close up or open a slot.
#include <algorithm>

#include "lbox_state.h"

namespace lbox {
namespace {

// Lays the cells out again for `cols` columns, column `from` of the old
// layout going to `to` of the new one through `map` (-1: dropped). The held
// rows are the lines of the cell window. In virtual mode the data columns
// leave it: the parent loads them for the new columns at the next layout;
// until then the view's position counts from the first data column.
template <typename Map>
void Relay(LboxState& s, uint16_t cols, Map map) {
    std::vector<LboxCell> cells(kCellCapacity, LboxCell{nullptr, 0});
    const LboxHeld held = HeldWindow(s);
    const uint32_t lines = s.titleRows + held.rows, stride = s.titleCols + held.cols;
    const uint32_t newStride = s.virtualMode ? s.titleCols : stride + cols - s.colCount;
    for (uint32_t r = 0; r < lines; ++r)
        for (uint16_t c = 0; c < stride; ++c) {
            const int to = map(c);
            if (to < 0 || static_cast<uint32_t>(to) >= newStride) continue;
            const size_t from = static_cast<size_t>(r) * stride + c, at = static_cast<size_t>(r) * newStride + to;
            if (from < s.cells.size() && at < cells.size()) cells[at] = s.cells[from];
        }
    s.cells.swap(cells);
    if (!s.virtualMode) return;
    s.heldFirstCol = s.titleCols, s.heldCols = 0;
    s.hOffset += s.leftOutWidth;
    s.leftOutWidth = s.heldColsWidth = 0;
}

}  // namespace

LRESULT InsertColumn(LboxState& s, const LboxColumnInsert* request) {
    if (!request || !request->info) return -1;
    const uint32_t position = request->position == 0xFFFF ? s.colCount : request->position;
    if (position < s.titleCols || position > s.colCount || s.colCount == 0xFFFE) return -1;
    if (!s.virtualMode && static_cast<uint32_t>(s.rowCount) * (s.colCount + 1u) > s.cellCapacity) return -1;
    const uint16_t cols = static_cast<uint16_t>(s.colCount + 1);
    Relay(s, cols, [position](uint16_t c) { return c < position ? c : c + 1; });
    LboxColumn column;
    column.width = request->info->width;
    column.textLimit = request->info->textLimit;
    column.titleFormat = request->info->titleFormat;
    column.dataFormat = request->info->dataFormat;
    s.columns.insert(s.columns.begin() + position, column);
    s.colCount = cols;
    s.totalColsWidth += column.width;
    // A column left of the view moves it on by its width: the view stays on its columns.
    if (position < s.leftCol) s.hOffset += column.width;
    bool ended = !request->texts;
    size_t next = 0;
    for (uint16_t r = 0; r < s.rowCount; ++r) {
        const bool takes = r < s.titleRows || r >= request->firstTextRow;
        const char* text = nullptr;
        if (takes && !ended) {
            text = request->texts[next++];
            if (!text) ended = true;
        }
        if (LboxCell* cell = LboxCellAt(s, r, static_cast<uint16_t>(position)))
            *cell = LboxCell{text, r < s.titleRows ? column.titleFormat : column.dataFormat};
    }
    if (s.editWnd && s.editCol >= position) ++s.editCol;
    if (s.resizing && s.resizeCol >= position) ++s.resizeCol;
    if (s.curKind != kNoPosition && s.curCol >= position && position + 1u < s.colCount)
        LboxSetCursor(s, s.curRow, static_cast<uint16_t>(s.curCol + 1), s.curKind);
    LboxRelayout(s);
    Repaint(s);
    return static_cast<LRESULT>(position);
}

LRESULT DeleteColumn(LboxState& s, uint16_t col) {
    if (col < s.titleCols || col >= s.colCount || s.colCount == 0) return 0;
    uint16_t b = s.curCol;
    uint16_t k = s.curKind;
    if (k != kNoPosition && s.curCol == col) {
        LboxSetCursor(s, s.curRow, s.curCol, kNoPosition);
        if (col == s.colCount - 1 && b > 0) --b;
    } else if (k != kNoPosition && s.curCol > col) {
        --b;
    }
    const uint16_t cols = static_cast<uint16_t>(s.colCount - 1);
    Relay(s, cols, [col](uint16_t c) { return c == col ? -1 : (c < col ? c : c - 1); });
    const LboxColumn& gone = s.columns[col];
    s.totalColsWidth -= gone.width;
    if (gone.selFlags & 2) --s.selColCount;
    if (gone.selFlags & 1) --s.markedColCount;
    // One left of the view takes its width off the view's position: the view stays on its columns.
    if (col < s.leftCol) s.hOffset = std::max(0, s.hOffset - gone.width);
    s.columns.erase(s.columns.begin() + col);
    s.colCount = cols;
    // The edited cell and a column being resized move left with their
    // columns; the resize of the column that went ends.
    if (s.editWnd && s.editCol > col) --s.editCol;
    if (s.resizing && s.resizeCol > col) --s.resizeCol;
    else if (s.resizing && s.resizeCol == col) LboxCancelResize(s);
    LboxKeepAnchor(s);
    if (s.colCount == 0 || (s.colCount == s.titleCols && !(s.style & 0x80000))) {
        s.curRow = s.curCol = 0;
        s.curKind = k = kNoPosition;
    }
    LboxRelayout(s);
    if (k != kNoPosition && b < s.colCount) LboxSetCursor(s, s.curRow, b, k);
    Repaint(s);
    return 1;
}

}  // namespace lbox
