// Inserting, deleting and clearing rows; the cells below move with them.
#include <algorithm>

#include "lbox_state.h"

namespace lbox {
namespace {

// Inserts, deletes and clears rows while keeping everything indexed by row in step: cells, colour
// records, selection runs, the cursor, the edit and the top visible row. Refusals come before the
// first change, so a rejected request leaves the grid as it was. In virtual mode only a window of
// rows has cells, and that window grows, shrinks or slides with the change. Each operation adjusts
// the state first, then lays out and repaints.
void ShiftColors(LboxState& s, uint16_t row, int by) {
    if (!(s.style & kUnitCells)) return;
    for (LboxColumn& c : s.columns) {
        // The deleted row's records must go before the others move: deleting row 5 turns 6 into 5,
        // which would otherwise be erased too.
        if (by < 0) c.colors.erase(std::remove_if(c.colors.begin(), c.colors.end(),
                                                  [row](const LboxColorNode& n) { return n.row == row; }),
                                   c.colors.end());
        for (LboxColorNode& n : c.colors)
            if (n.row >= row + (by < 0 ? 1 : 0)) n.row = static_cast<uint16_t>(n.row + by);
    }
}

}  // namespace

// Returns the new row's position, or -1 on refusal, since 0 is a valid position. Position 0xFFFF
// appends; a place among the title rows is refused.
LRESULT InsertRow(LboxState& s, const LboxRowInsert* request) {
    if (!request) return -1;
    const uint32_t position = request->position == 0xFFFF ? s.rowCount : request->position;
    // Stopping at 0xFFFE rows keeps 0xFFFF free as the append mark.
    if (position < s.titleRows || position > s.rowCount || s.rowCount == 0xFFFE) return -1;
    const uint32_t cellsNeeded = (static_cast<uint32_t>(s.rowCount) + 1) * s.colCount;
    // Without virtual mode every cell must fit; in virtual mode only the
    // rows inside the cell window keep cells.
    if (!s.virtualMode && cellsNeeded > s.cellCapacity) return -1;
    // In virtual mode only an insertion inside (or right below) the held rows
    // takes a line of the cell window; one above them moves them down.
    bool held = true;
    if (s.virtualMode) {
        // With rows 100 to 119 held, positions 100 to 120 take a line, 99 moves the window's start
        // to 101, and 121 changes neither.
        held = position >= s.heldFirstRow && position <= s.heldFirstRow + s.heldRows;
        const uint32_t stride = s.titleCols + s.heldCols;
        if (held && stride * (s.titleRows + s.heldRows + 1u) > s.cellCapacity) return -1;
        if (held) ++s.heldRows;
        else if (position < s.heldFirstRow) ++s.heldFirstRow;
    }
    s.rows.insert(s.rows.begin() + position, LboxRow{});
    ++s.rowCount;
    const LboxHeld window = HeldWindow(s);
    // Copies from the bottom up so that no row is overwritten before it has moved. The window
    // already counts the new line: with rows 0 to 5 and position 2, r runs 5, 4, 3.
    for (uint32_t r = window.firstRow + window.rows; held && r-- > position + 1u;)
        for (uint16_t c = 0; c < s.colCount; ++c) {
            LboxCell* to = LboxCellAt(s, static_cast<uint16_t>(r), c);
            const LboxCell* from = LboxCellAt(s, static_cast<uint16_t>(r - 1), c);
            if (to) *to = from ? *from : LboxCell{nullptr, 0};
        }
    bool ended = !request->texts;
    size_t next = 0;
    for (uint16_t c = 0; c < s.colCount; ++c) {
        LboxCell* cell = LboxCellAt(s, static_cast<uint16_t>(position), c);
        const char* text = nullptr;
        // Skipped columns use up no text: with one title column, firstTextColumn 3 and five
        // columns, the texts go to columns 0, 3 and 4. A null text ends the list, and nothing
        // after it is read.
        const bool takes = c < s.titleCols || c >= request->firstTextColumn;
        if (takes && !ended) {
            text = request->texts[next++];
            if (!text) ended = true;
        }
        if (cell) *cell = LboxCell{text, s.columns[c].dataFormat};
    }
    ShiftColors(s, static_cast<uint16_t>(position), 1);
    // A run around the new row splits, leaving that row unselected: 3 to 6 with an insertion at 5
    // becomes 3 to 4 and 6 to 7.
    for (uint16_t c = 0; c < s.colCount; ++c) LboxShiftRanges(s, c, static_cast<uint16_t>(position), 1);
    if (position < s.topRow) ++s.topRow;
    // The edited cell moved down with its row: its edit goes on there.
    if (s.editWnd && s.editRow >= position) ++s.editRow;
    // rowCount already includes the new row, so the last test fails for an appended one, which
    // pushes nothing down.
    if (s.curKind != kNoPosition && s.curRow >= position && position < s.rowCount - 1u)
        LboxSetCursor(s, static_cast<uint16_t>(s.curRow + 1), s.curCol, s.curKind);
    LboxRelayout(s);
    Repaint(s);
    return static_cast<LRESULT>(position);
}

LRESULT DeleteRow(LboxState& s, uint16_t row) {
    if (row < s.titleRows || row >= s.rowCount || s.rowCount == 0) return 0;
    // a, b and k hold the place the cursor is given back once the row is gone.
    uint16_t a = s.curRow;
    const uint16_t b = s.curCol;
    uint16_t k = s.curKind;
    if (s.curKind != kNoPosition && s.curRow == row) {
        // The cursor leaves the row before it goes, committing any edit.
        LboxSetCursor(s, s.curRow, s.curCol, kNoPosition);
        // The cursor keeps its row number and so lands on the row that moves up; only on the last
        // row does it step back, from 9 to 8 of ten rows.
        if (row == s.rowCount - 1 && a > 0) --a;
    } else if (s.curKind != kNoPosition && s.curRow > row) {
        --a;
    }
    const LboxHeld window = HeldWindow(s);
    const bool held = row >= window.firstRow && row < window.firstRow + window.rows;
    if (held) {
        const uint32_t end = window.firstRow + window.rows;
        // Runs downwards, the reverse of InsertRow, as each row is filled from the one below it.
        for (uint32_t r = row; r + 1 < end; ++r)
            for (uint16_t c = 0; c < s.colCount; ++c) {
                LboxCell* to = LboxCellAt(s, static_cast<uint16_t>(r), c);
                const LboxCell* from = LboxCellAt(s, static_cast<uint16_t>(r + 1), c);
                if (to) *to = from ? *from : LboxCell{nullptr, 0};
            }
        for (uint16_t c = 0; c < s.colCount; ++c)
            if (LboxCell* last = LboxCellAt(s, static_cast<uint16_t>(end - 1), c)) *last = LboxCell{nullptr, 0};
        if (s.virtualMode) --s.heldRows;
    } else if (s.virtualMode && row < s.heldFirstRow) {
        --s.heldFirstRow;
    }
    // The counts are corrected while the row's flags can still be read.
    if (s.rows[row].selFlags & 2) --s.selRowCount;
    if (s.rows[row].selFlags & 1) --s.markedRowCount;
    s.rows.erase(s.rows.begin() + row);
    --s.rowCount;
    // The edited cell below moved up with its row (the cursor left a deleted one above).
    if (s.editWnd && s.editRow > row) --s.editRow;
    LboxKeepAnchor(s);
    ShiftColors(s, row, -1);
    // Runs that come to touch are joined: 2 to 3 and 5 to 6 become 2 to 5 when row 4 goes.
    for (uint16_t c = 0; c < s.colCount; ++c) LboxShiftRanges(s, c, row, 2);
    if (row < s.topRow && s.topRow > s.titleRows) --s.topRow;
    const bool titlesTakeCursor = (s.style & 0x40000) != 0;
    // With no row left that may take the cursor, k is cleared as well, so that it is not put back
    // below.
    if (s.rowCount == 0 || (s.rowCount == s.titleRows && !titlesTakeCursor)) {
        a = 0;
        k = kNoPosition;
        s.curRow = s.curCol = 0;
        s.curKind = kNoPosition;
    }
    LboxRelayout(s);
    if (k != kNoPosition && a < s.rowCount) LboxSetCursor(s, a, b, k);
    Repaint(s);
    return 1;
}

LRESULT ClearRows(LboxState& s) {
    // The edit is closed while its row still exists.
    if (s.editWnd) LboxSetCursor(s, s.curRow, s.curCol, kNoPosition);
    for (LboxColumn& c : s.columns)
        if (s.style & kUnitCells) c.colors.clear();
    // The cells are emptied but not removed, so the vector keeps the size it was given at
    // creation.
    std::fill(s.cells.begin(), s.cells.end(), LboxCell{nullptr, 0});
    s.rows.clear();
    LboxCutRanges(s, 0);
    s.rowCount = 0;
    LboxKeepAnchor(s);
    s.selRowCount = s.markedRowCount = 0;
    s.topRow = s.heldFirstRow = s.titleRows;
    s.heldRows = 0;
    // A cursor in the corner stands on no row and survives.
    if (s.curKind != kCorner) {
        s.curRow = s.curCol = 0;
        s.curKind = kNoPosition;
    }
    LboxRelayout(s);
    Repaint(s);
    return 1;
}

}  // namespace lbox
