// Virtual mode: the grid holds only a window of its data rows and asks the
// parent for another one (notification 109) when the view leaves it.
#include <algorithm>

#include "lbox_state.h"
#include "platform/win_controls.h"

namespace lbox {
namespace {

// The data columns fetched with rows: those in view.
uint16_t ViewCols(const LboxState& s) {
    return static_cast<uint16_t>(std::min<int>(s.colCount - s.titleCols, s.rightCol - s.leftCol + 1));
}

// Twice the visible rows, as many as the cell window takes beside the columns in view.
uint16_t WantedRows(const LboxState& s) {
    const int stride = std::max(1, s.titleCols + ViewCols(s));
    const int fit = std::max(0, s.cellCapacity / stride - s.titleRows);
    return static_cast<uint16_t>(std::min({s.rowCount - s.titleRows, 2 * s.visibleRows, fit}));
}

// Columns are taken while a width budget of one and a half areas lasts, and
// at least four more than are in view.
struct ColBudget {
    int32_t budget;
    int count;
};

ColBudget ColumnBudget(const LboxState& s) {
    const int32_t w = s.colScrollRect.right - s.colScrollRect.left;
    int32_t budget = w + w / 2;
    const LboxHeld h = HeldWindow(s);
    for (uint32_t c = h.firstCol; c < h.firstCol + h.cols && c < s.colCount; ++c)
        budget = std::max<int32_t>(budget, s.columns[c].width);
    return {budget, std::min(s.colCount - s.titleCols, s.rightCol - s.leftCol + 5)};
}

bool SameAsHeld(const LboxState& s, uint16_t row, uint16_t rows, uint16_t col, uint16_t cols) {
    return row == s.heldFirstRow && rows == s.heldRows && col == s.heldFirstCol && cols == s.heldCols;
}

// Asks the parent to load the window; it answers with 1153 during the
// notification. It succeeded when the parent loaded anything.
bool Fetch(LboxState& s, uint16_t row, uint16_t rows, uint16_t col, uint16_t cols, bool always = false) {
    if (!always && SameAsHeld(s, row, rows, col, cols)) return true;
    if (!s.virtualMode || s.notifyCode == GRN_FETCH) return false;
    s.fetchRequest[0] = row;
    s.fetchRequest[1] = col;
    s.fetchRequest[2] = rows;
    s.fetchRequest[3] = cols;
    const LboxHeld before{s.heldFirstRow, s.heldRows, s.heldFirstCol, s.heldCols};
    s.loadTag = 0;
    const bool wasBusy = s.busy;
    s.busy = true;
    Notify(s, GRN_FETCH);
    s.busy = wasBusy;
    const bool changed = before.firstRow != s.heldFirstRow || before.rows != s.heldRows ||
                         before.firstCol != s.heldFirstCol || before.cols != s.heldCols;
    if (s.loadTag == 0 && !changed) return false;
    // The view keeps its position while the window under it moves.
    const int32_t position = s.leftOutWidth + s.hOffset;
    s.heldColsWidth = ColumnsWidth(s, s.heldFirstCol, s.heldFirstCol + s.heldCols);
    s.leftOutWidth = ColumnsWidth(s, s.titleCols, s.heldFirstCol);
    s.hOffset = std::max(0, position - s.leftOutWidth);
    return true;
}

}  // namespace

bool LboxRowsHeld(const LboxState& s, uint16_t first, uint16_t last) {
    const LboxHeld h = HeldWindow(s);
    return first >= h.firstRow && last < h.firstRow + h.rows;
}

void LboxHeldRowsFrom(const LboxState& s, uint16_t row, uint16_t& first, uint16_t& count) {
    const int n = WantedRows(s);
    int top = row, end = row;  // end is exclusive
    while (end - top < n && end < s.rowCount) ++end;
    while (end - top < n && top > s.titleRows) --top;
    first = static_cast<uint16_t>(top);
    count = static_cast<uint16_t>(end - top);
}

void LboxHeldRowsTo(const LboxState& s, uint16_t row, uint16_t& first, uint16_t& count) {
    const int n = WantedRows(s);
    int top = row, end = row + 1;
    while (end - top < n && top > s.titleRows) --top;
    while (end - top < n && end < s.rowCount) ++end;
    first = static_cast<uint16_t>(top);
    count = static_cast<uint16_t>(end - top);
}

void LboxHeldColsFrom(const LboxState& s, uint16_t col, uint16_t& first, uint16_t& count) {
    auto [budget, m] = ColumnBudget(s);
    int left = col, end = col;  // end is exclusive
    while ((budget > 0 || end - left < m) && end < s.colCount) budget -= s.columns[end++].width;
    while ((budget > 0 || end - left < m) && left > s.titleCols) budget -= s.columns[--left].width;
    first = static_cast<uint16_t>(left);
    count = static_cast<uint16_t>(end - left);
}

void LboxHeldColsTo(const LboxState& s, uint16_t col, uint16_t& first, uint16_t& count) {
    auto [budget, m] = ColumnBudget(s);
    int left = col, end = col + 1;
    budget -= s.columns[col].width;
    while ((budget > 0 || end - left < m) && left > s.titleCols) budget -= s.columns[--left].width;
    while ((budget > 0 || end - left < m) && end < s.colCount) budget -= s.columns[end++].width;
    first = static_cast<uint16_t>(left);
    count = static_cast<uint16_t>(end - left);
}

bool LboxFetchRows(LboxState& s, uint16_t first, uint16_t count) {
    return Fetch(s, first, count, s.leftCol, ViewCols(s));
}

bool LboxFetchCols(LboxState& s, uint16_t first, uint16_t count) {
    const uint16_t rows = static_cast<uint16_t>(std::min<int>(s.rowCount - s.titleRows, s.bottomRow - s.topRow + 1));
    return Fetch(s, s.topRow, rows, first, count);
}

bool LboxAllColsHeld(const LboxState& s) {
    return s.totalColsWidth == s.titleColsWidth + s.leftOutWidth + s.heldColsWidth;
}

// The edit control shows its cell's text again, with the caret before it,
// while the cell is held. A text the user has changed is never overwritten:
// it is committed when the cursor leaves the cell.
void LboxReloadEdit(LboxState& s) {
    if (!s.editWnd || s.editChanged) return;
    const LboxCell* cell = LboxCellAt(s, s.editRow, s.editCol);
    if (!cell) return;
    s.editLoading = true;
    SetWindowTextA(s.editWnd, cell->text ? cell->text : "");
    SendMessageA(s.editWnd, EM_SETSEL, 0, 0);
    s.editLoading = false;
}

LRESULT LboxLoadCells(LboxState& s, uint16_t tag, const LboxCellLoad* request) {
    s.loadTag = tag;
    if (!request || !request->texts) return 0;
    const uint32_t rows = request->rows, cols = request->cols;
    if (rows * cols > s.cellCapacity || request->firstRow < s.titleRows || request->firstCol < s.titleCols) return 0;
    if (rows < s.titleRows || cols < s.titleCols) return 0;
    if (request->firstRow + rows - s.titleRows > s.rowCount || request->firstCol + cols - s.titleCols > s.colCount)
        return 0;
    // The held window only exists in virtual mode; otherwise every row is held.
    if (!s.virtualMode) return 0;
    s.heldFirstRow = request->firstRow;
    s.heldFirstCol = request->firstCol;
    s.heldRows = static_cast<uint16_t>(rows - s.titleRows);
    s.heldCols = static_cast<uint16_t>(cols - s.titleCols);
    bool ended = false;
    size_t next = 0;
    for (uint32_t line = 0; line < rows; ++line) {
        const uint32_t row = line < s.titleRows ? line : s.heldFirstRow + line - s.titleRows;
        for (uint32_t index = 0; index < cols; ++index) {
            const uint32_t col = index < s.titleCols ? index : s.heldFirstCol + index - s.titleCols;
            const char* text = ended ? nullptr : request->texts[next++];
            if (!text) ended = true;
            LboxCell& cell = s.cells[line * cols + index];
            const LboxColumn& column = s.columns[col];
            cell = LboxCell{text, row < s.titleRows ? column.titleFormat : column.dataFormat};
        }
    }
    // No slot past the window keeps a text of an earlier load.
    std::fill(s.cells.begin() + std::min<size_t>(rows * cols, s.cells.size()), s.cells.end(), LboxCell{nullptr, 0});
    if (s.notifyCode != GRN_FETCH) {
        s.heldColsWidth = ColumnsWidth(s, s.heldFirstCol, s.heldFirstCol + s.heldCols);
        s.leftOutWidth = ColumnsWidth(s, s.titleCols, s.heldFirstCol);
        if (s.hwnd) InvalidateRect(s.hwnd, &s.cellRect, FALSE);
    }
    LboxReloadEdit(s);
    return 1;
}

LRESULT LboxRefresh(LboxState& s, const LboxRefreshRequest* request) {
    if (!request) {
        if (!s.virtualMode || s.notifyCode == GRN_FETCH) return 0;
        uint16_t first = 0, count = 0;
        LboxHeldRowsFrom(s, s.topRow, first, count);
        // The parent is asked even for the window it holds: its rows changed.
        const bool cols = s.heldCols > 0;
        Fetch(s, first, count, cols ? s.heldFirstCol : s.leftCol, cols ? s.heldCols : ViewCols(s), true);
        s.loadTag = 0;
        if (s.hwnd) InvalidateRect(s.hwnd, &s.cellRect, FALSE);
        return 1;
    }
    if (!s.hwnd) return 0;
    RECT r{};
    switch (request->kind) {
    case 1:
        if (!CellRect(s, request->row, request->col, r)) return 1;
        break;
    case 0x20:
        if (!CellRect(s, request->row, request->row < s.titleRows || !s.colCount ? 0 : s.leftCol, r)) return 1;
        r.left = s.cellRect.left;
        r.right = s.cellRect.right;
        break;
    case 0x40:
        if (request->col >= s.colCount) return 1;
        r = s.cellRect;
        break;
    case 0xFF: InvalidateRect(s.hwnd, nullptr, TRUE); return 1;
    default: return 0;
    }
    InvalidateRect(s.hwnd, &r, FALSE);
    return 1;
}

}  // namespace lbox
