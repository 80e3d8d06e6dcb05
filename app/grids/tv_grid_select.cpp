// The grid control's selection: a rectangle of cells from the current cell
// (its anchor) to a far corner, or whole rows or whole columns when a
// header made it. Shift with a click or an arrow key moves the far corner.
#include <algorithm>

#include "platform/win_user.h"
#include "tv_grid.h"
#include "tv_grid_pane.h"

namespace tvgrid {
namespace {

bool Between(int value, int a, int b) { return value >= std::min(a, b) && value <= std::max(a, b); }

}  // namespace

// The selection counts only while its anchor is still the current cell, so moving the current cell
// ends it without a reset. The far corner must also still exist, which matters after rows are
// deleted.
bool HasSelection(const Pane& p) {
    return p.anchorRow >= 0 && p.anchorRow == p.model.row && p.anchorColumn == p.model.column &&
           p.model.HasCell(p.selEndColumn, p.selEndRow);
}

void SelectedRows(const Pane& p, int* first, int* last) {
    *first = *last = p.model.row;
    // A column selection has no row range of its own, so the answer stays the current row alone.
    if (!HasSelection(p) || p.span == Pane::Span::kColumns) return;
    *first = std::min(p.anchorRow, p.selEndRow);
    *last = std::max(p.anchorRow, p.selEndRow);
}

void SelectedColumns(const Pane& p, int* first, int* last) {
    *first = *last = p.model.column;
    // A rectangle of cells reports just the current column here; whole columns alone give a range.
    if (!HasSelection(p) || p.span != Pane::Span::kColumns) return;
    *first = std::min(p.anchorColumn, p.selEndColumn);
    *last = std::max(p.anchorColumn, p.selEndColumn);
}

bool CellSelected(const Pane& p, int c, int r) {
    if (p.printing || !HasSelection(p)) return false;
    const bool inRows = Between(r, p.anchorRow, p.selEndRow);
    const bool inColumns = Between(c, p.anchorColumn, p.selEndColumn);
    switch (p.span) {
    case Pane::Span::kRows: return inRows;
    case Pane::Span::kColumns: return inColumns;
    case Pane::Span::kCells: break;
    }
    // The current cell alone shows only its frame.
    if (p.selEndRow == p.anchorRow && p.selEndColumn == p.anchorColumn) return false;
    return inRows && inColumns;
}

bool HeaderRun(const Pane& p, bool columns, int* first, int* last) {
    if (!p.model.HasCurrent()) return false;
    *first = *last = columns ? p.model.column : p.model.row;
    if (!HasSelection(p)) return true;
    // A selection made by the other kind of header leaves this header with no run to mark.
    if (p.span == (columns ? Pane::Span::kRows : Pane::Span::kColumns)) return false;
    const int a = columns ? p.anchorColumn : p.anchorRow, b = columns ? p.selEndColumn : p.selEndRow;
    *first = std::min(a, b);
    *last = std::max(a, b);
    return true;
}

void DropSelection(Pane& p) {
    // Asked before the reset, since afterwards HasSelection is false and the old highlight would
    // stay on screen.
    if (HasSelection(p)) InvalidateRect(p.window, nullptr, FALSE);
    p.anchorColumn = p.anchorRow = p.selEndColumn = p.selEndRow = -1;
    p.span = Pane::Span::kCells;
}

void SelectTo(Pane& p, int c, int r, Pane::Span span) {
    if (!p.model.HasCurrent()) return;
    // A stale anchor or another span starts afresh at the current cell; otherwise the anchor stays
    // and just the far corner moves.
    if (!HasSelection(p) || p.span != span) {
        p.anchorColumn = p.model.column;
        p.anchorRow = p.model.row;
        p.span = span;
    }
    // Whole rows keep the far column on the anchor, a valid cell, so the HasCell test in
    // HasSelection depends on the row alone.
    p.selEndColumn = span == Pane::Span::kRows ? p.anchorColumn : c;
    p.selEndRow = span == Pane::Span::kColumns ? p.anchorRow : r;
    InvalidateRect(p.window, nullptr, FALSE);
}

LRESULT ExtendSelection(Pane& p, int dc, int dr) {
    if (!p.model.HasCurrent()) return 0;
    if (!HasSelection(p)) {
        p.anchorColumn = p.selEndColumn = p.model.column;
        p.anchorRow = p.selEndRow = p.model.row;
        p.span = Pane::Span::kCells;
    }
    if (p.span == Pane::Span::kRows) dc = 0;
    if (p.span == Pane::Span::kColumns) dr = 0;
    // The far corner stops at the grid's edge: with 5 rows, a step down from row 4 stays at 4.
    const int c = std::clamp(p.selEndColumn + dc, 0, p.model.Columns() - 1);
    const int r = std::clamp(p.selEndRow + dr, 0, p.model.Rows() - 1);
    CloseEditor(p);
    SelectTo(p, c, r, p.span);
    p.ScrollIntoView(c, r);
    return 1;
}

}  // namespace tvgrid
