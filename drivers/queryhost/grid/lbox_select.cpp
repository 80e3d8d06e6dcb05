// Selecting rows, columns and cells: clicks, the select messages, counts,
// lists and searches. The cells unit keeps its selection in the columns'
// ranges (lbox_ranges.cpp).
#include <algorithm>

#include "lbox_state.h"

namespace lbox {
namespace {

// Two independent bits of one selFlags byte: kSelected is set by selecting in the rows or columns
// unit, kMarked by the row and column headers. A record can carry both (value 3), and each bit has
// its own count for rows and for columns. Selected cells use neither bit; they live in the
// columns' ranges.
constexpr uint8_t kSelected = 2, kMarked = 1;

bool RowsUnit(const LboxState& s) { return (s.style & kUnitRows) != 0; }
bool CellsUnit(const LboxState& s) { return (s.style & kUnitCells) != 0; }

// The row or column records of the unit a click or request works on.
template <typename Items>
void SetBits(LboxState& s, Items& items, uint16_t& selCount, uint16_t& markCount, size_t i, uint8_t bits, bool on) {
    // The flag changes in this unit all pass through here, because the four counts are never
    // recomputed from the flags. Writing selFlags directly would leave selRowCount and its
    // siblings wrong for CountSelected and for the "did it change" answers.
    uint8_t& flags = items[i].selFlags;
    const uint8_t before = flags;
    flags = on ? (flags | bits) : (flags & ~bits);
    // A count moves only when its bit really flips, so setting a bit twice or clearing an unset
    // one is harmless. With flags 1 and bits 2 switched on, the flags become 3, selCount grows by
    // one and markCount stays. Clearing bits 3 from there lowers both counts by one.
    if ((before ^ flags) & kSelected) selCount = static_cast<uint16_t>(selCount + ((flags & kSelected) ? 1 : -1));
    if ((before ^ flags) & kMarked) markCount = static_cast<uint16_t>(markCount + ((flags & kMarked) ? 1 : -1));
    (void)s;
}

// The index is not checked here or in SetColumn; callers cut it to rowCount or colCount first.
void SetRow(LboxState& s, size_t r, uint8_t bits, bool on) {
    SetBits(s, s.rows, s.selRowCount, s.markedRowCount, r, bits, on);
}
void SetColumn(LboxState& s, size_t c, uint8_t bits, bool on) {
    SetBits(s, s.columns, s.selColCount, s.markedColCount, c, bits, on);
}

// Works item by item through SetRow or SetColumn so that the counts follow. It leaves the other
// unit, the cell ranges and allSelected alone; ClearEverything is the one that drops those too.
void ClearUnit(LboxState& s, bool rows, uint8_t bits) {
    const size_t n = rows ? s.rowCount : s.colCount;
    for (size_t i = 0; i < n; ++i) rows ? SetRow(s, i, bits, false) : SetColumn(s, i, bits, false);
}

bool Selected(const LboxState& s, bool rows, size_t i) {
    return ((rows ? s.rows[i].selFlags : s.columns[i].selFlags) & kSelected) != 0;
}

void Set(LboxState& s, bool rows, size_t i, bool on) { rows ? SetRow(s, i, kSelected, on) : SetColumn(s, i, kSelected, on); }

// Title rows and title columns need their own style bit (0x40000 for rows, 0x80000 for columns),
// and kNoSelect refuses everything. The index is not compared with the number of items, so a
// caller still has to do that.
bool Selectable(const LboxState& s, bool rows, uint16_t i) {
    if (s.style & kNoSelect) return false;
    if (rows) return i >= s.titleRows || (s.style & 0x40000);
    return i >= s.titleCols || (s.style & 0x80000);
}

bool SingleMode(const LboxState& s) { return (s.style & (kSingleSel | kToggleSel)) != 0; }

// Must cover the same state that ClearEverything drops, since callers use it to decide whether the
// parent hears that a selection was cleared.
bool AnythingSelected(const LboxState& s) {
    return s.selRowCount || s.markedRowCount || s.selColCount || s.markedColCount || s.allSelected ||
           LboxTotalSelectedCells(s);
}

// Drops both bits of all rows and columns, the cell ranges and the corner state. The anchor, the
// cursor and the moving end stay as they are, and nothing is repainted, so the caller repaints
// once after it has set the new selection.
void ClearEverything(LboxState& s) {
    ClearUnit(s, true, kSelected | kMarked);
    ClearUnit(s, false, kSelected | kMarked);
    LboxClearCells(s);
    s.allSelected = false;
}

// Cells may be chosen by message only in the cells unit, and not in an
// editable grid without the marker strip (a click there edits).
bool CellsByMessage(const LboxState& s) {
    return CellsUnit(s) && !((s.style & kEditable) && !(s.style & kMarkerStrip));
}

// Whether a cell may be selected: the style selects and its column's format
// for that row does not forbid it.
bool CellSelectable(const LboxState& s, uint16_t row, uint16_t col) {
    if (row >= s.rowCount || col >= s.colCount || (s.style & kNoSelect)) return false;
    const LboxColumn& c = s.columns[col];
    return !((row < s.titleRows ? c.titleFormat : c.dataFormat) & 0x200);
}

// The members of an LboxRect run first column, last column, first row, last row, and both ends are
// included. Row 4 of a grid with 5 columns gives {0, 4, 4, 4}.
LboxRect WholeRows(const LboxState& s, uint16_t first, uint16_t last) {
    return {0, static_cast<uint16_t>(s.colCount - 1), first, last};
}
LboxRect WholeColumns(const LboxState& s, uint16_t first, uint16_t last) {
    return {first, last, 0, static_cast<uint16_t>(s.rowCount - 1)};
}

// The run first .. first + count - 1 of rows or columns, cut to the ones
// that exist; false when the first does not exist or nothing is left.
bool CutRun(int& first, int& count, int titles, bool titlesAllowed, int total) {
    // The run arrives as int, so the count may fall below zero on the way and still be refused at
    // the end. With 2 title rows and 10 rows in all, a run from 1 of 4 rows becomes 2 .. 4 (count
    // 3), a run from 8 of 5 rows keeps 2, and a run from 0 of 2 rows is refused.
    if (first >= total) return false;
    if (first < titles && !titlesAllowed) {
        count -= titles - first;
        first = titles;
    }
    count = std::min(count, total - first);
    return count > 0;
}

// Kinds 0, 1, 3 and 4 of the select messages: which records and bit they
// change, or false for a kind this grid's style refuses.
struct UnitBits {
    bool rows;
    uint8_t bits;
};
// For the listed kinds `out` is filled even when the style refuses them, so only the returned
// value tells whether it may be used.
bool UnitOfKind(const LboxState& s, uint16_t kind, UnitBits& out) {
    switch (kind) {
    case 0: out = {true, kSelected}; return (s.style & kUnitRows) != 0;
    case 1: out = {false, kSelected}; return (s.style & kUnitCols) != 0;
    case 3: out = {true, kMarked}; return (s.style & kRowHeaders) != 0;
    case 4: out = {false, kMarked}; return (s.style & kColHeaders) != 0;
    default: return false;
    }
}

void SetItem(LboxState& s, const UnitBits& unit, size_t i, bool on) {
    unit.rows ? SetRow(s, i, unit.bits, on) : SetColumn(s, i, unit.bits, on);
}

LRESULT ToggleCorner(LboxState& s) {
    // This flips the corner and does not set it, so the request's select value plays no part.
    // Without style bit 0x400000 the state stays, yet the answer is still 1.
    if (s.style & 0x400000) {
        s.allSelected = !s.allSelected;
        Repaint(s);
    }
    return 1;
}

constexpr LRESULT kNotFound = -1;

// The column goes in the high word and the row in the low word: column 3, row 7 is 0x00030007.
// Searches for only a row or only a column put 0xFFFF in the other half.
LRESULT Packed(uint16_t col, uint16_t row) { return static_cast<LRESULT>((static_cast<uint32_t>(col) << 16) | row); }

// The first row (column) at or after `from` whose flags carry `bits`.
template <typename Items>
int FirstWith(const Items& items, size_t count, size_t from, uint8_t bits) {
    for (size_t i = from; i < count; ++i)
        if (items[i].selFlags & bits) return static_cast<int>(i);
    return -1;
}

}  // namespace

// The click rules for the cells unit: the same modes as for rows, with the
// rectangle from the anchor cell in place of a run.
bool CellClickSelect(LboxState& s, uint16_t row, uint16_t col, bool shift, bool ctrl) {
    // The refusal comes before any state is touched: a click on a cell that may not be selected
    // keeps the old selection, anchor and moving end.
    if (!CellSelectable(s, row, col)) return false;
    // The state before the click is taken first, because the modes below toggle from it and the
    // result at the end is a comparison with it.
    const bool was = LboxCellSelected(s, row, col);
    const uint32_t before = LboxTotalSelectedCells(s);
    const bool othersBefore = s.selRowCount || s.selColCount || s.markedRowCount || s.markedColCount;
    const auto only = [&] {
        ClearEverything(s);
        LboxRangeEdit(s, row, col, 1, true);
    };
    s.selEndRow = row;
    s.selEndCol = col;
    if (s.style & kSingleSel) {
        only();
    } else if (s.style & kToggleSel) {
        if (was) ClearEverything(s);
        else only();
    } else if (s.style & kMultipleSel) {
        LboxRangeEdit(s, row, col, 1, !was);
    } else if (shift && s.anchorValid) {
        // The anchor may lie on either side of the clicked cell, so both axes are sorted. An
        // anchor at row 6, column 1 and a click at row 2, column 3 give columns 1 .. 3 and rows 2
        // .. 6.
        const LboxRect rect{std::min(s.anchorCol, col), std::max(s.anchorCol, col), std::min(s.anchorRow, row),
                            std::max(s.anchorRow, row)};
        if (ctrl) {
            // With Ctrl the rectangle takes on the state of the anchor cell and cells outside it
            // stay as they are, so a rectangle drawn from a deselected anchor deselects.
            LboxSelectRect(s, LboxCellSelected(s, s.anchorRow, s.anchorCol), rect);
        } else {
            ClearEverything(s);
            LboxSelectRect(s, true, rect);
        }
        // Leaves before the anchor is moved, so that further Shift clicks all extend from the same
        // cell.
        return true;
    } else if (ctrl) {
        LboxRangeEdit(s, row, col, 1, !was);
    } else {
        only();
    }
    s.anchorRow = row;
    s.anchorCol = col;
    s.anchorValid = true;
    // True when the click changed something. Clicking the only selected cell in single selection
    // gives false; clicking one cell out of five selected ones gives true through the total,
    // though that cell itself stays selected. Rows, columns or marks present before also count as
    // a change.
    return was != LboxCellSelected(s, row, col) || before != LboxTotalSelectedCells(s) || othersBefore;
}

// Answers whether the selection changed; a Shift extension answers true without comparing. Where
// the style names both rows and columns, the row is the one that is selected. Plain clicks clear
// only the selected bit of the clicked unit, so header marks survive them.
bool LboxClickSelect(LboxState& s, uint16_t row, uint16_t col, bool shift, bool ctrl) {
    if (CellsUnit(s)) return CellClickSelect(s, row, col, shift, ctrl);
    if (!(s.style & (kUnitRows | kUnitCols))) return false;
    const bool rows = RowsUnit(s);
    const uint16_t target = rows ? row : col;
    if (!Selectable(s, rows, target)) return false;
    const uint16_t before = rows ? s.selRowCount : s.selColCount;
    const bool wasSelected = Selected(s, rows, target);
    if (s.style & kSingleSel) {
        ClearUnit(s, rows, kSelected);
        Set(s, rows, target, true);
    } else if (s.style & kToggleSel) {
        ClearUnit(s, rows, kSelected);
        if (!wasSelected) Set(s, rows, target, true);
    } else if (s.style & kMultipleSel) {
        Set(s, rows, target, !wasSelected);
    } else if (shift && s.anchorValid) {
        const uint16_t anchor = rows ? s.anchorRow : s.anchorCol;
        // Read before the clear on the next line, which would wipe the anchor's own bit. The value
        // is used only with Ctrl; without it the whole run is selected.
        const bool like = Selected(s, rows, anchor);
        if (!ctrl) ClearUnit(s, rows, kSelected);
        // The counter is wider than the 16-bit ends, so the loop also ends when the last item is
        // 65535. Title items the style protects are passed over inside the run.
        for (uint32_t i = std::min(anchor, target); i <= std::max(anchor, target); ++i)
            if (Selectable(s, rows, static_cast<uint16_t>(i))) Set(s, rows, i, ctrl ? like : true);
        return true;
    } else if (ctrl) {
        Set(s, rows, target, !wasSelected);
    } else {
        ClearUnit(s, rows, kSelected);
        Set(s, rows, target, true);
    }
    // Both coordinates are kept even though the unit uses one of them, since header clicks, cell
    // rectangles and LboxKeepAnchor read the same anchor.
    s.anchorRow = row;
    s.anchorCol = col;
    s.anchorValid = true;
    // The count alone would miss a moved selection: going from row 3 to row 5 keeps it at 1, but
    // row 5 has turned from unselected to selected.
    return before != (rows ? s.selRowCount : s.selColCount) || wasSelected != Selected(s, rows, target);
}

LRESULT SelectItem(LboxState& s, const LboxSelRequest* request) {
    if (!request) return 0;
    const bool on = request->select != 0;
    const uint16_t r = request->row, c = request->col;
    if ((s.style & (kSingleSel | kToggleSel)) && on) ClearEverything(s);
    // The kinds are 0 for a row, 1 for a column, 2 for a cell, 3 for a row mark, 4 for a column
    // mark and 5 for the corner. Kinds 0 to 4 also move the cursor to the item, and do so when
    // deselecting too.
    switch (request->kind) {
    case 0:
        if (r >= s.rowCount || !(s.style & (kUnitRows | kUnitCells)) || !Selectable(s, true, r)) return 0;
        // The cells unit has no selected bit on its rows, so a whole row is stored as a rectangle
        // one row high in the columns' ranges.
        if (CellsUnit(s)) LboxSelectRect(s, on, WholeRows(s, r, r));
        else SetRow(s, r, kSelected, on);
        LboxSetCursor(s, r, 0, kCell);
        break;
    case 1:
        if (c >= s.colCount || !(s.style & (kUnitCols | kUnitCells)) || !Selectable(s, false, c)) return 0;
        if (CellsUnit(s)) LboxSelectRect(s, on, WholeColumns(s, c, c));
        else SetColumn(s, c, kSelected, on);
        LboxSetCursor(s, 0, c, kCell);
        break;
    case 2:
        if (!CellsByMessage(s) || !CellSelectable(s, r, c)) return 0;
        LboxRangeEdit(s, r, c, 1, on);
        LboxSetCursor(s, r, c, (s.style & kMarkerStrip) ? kMarker : kCell);
        break;
    case 3:
        // Marks depend on the header style and the row's existence only; neither kNoSelect nor the
        // title rows are looked at here.
        if (r >= s.rowCount || !(s.style & kRowHeaders)) return 0;
        SetRow(s, r, kMarked, on);
        LboxSetCursor(s, r, 0, kRowHeader);
        break;
    case 4:
        if (c >= s.colCount || !(s.style & kColHeaders)) return 0;
        SetColumn(s, c, kMarked, on);
        LboxSetCursor(s, 0, c, kColHeader);
        break;
    case 5:
        if (s.style & 0x400000) s.allSelected = !s.allSelected;
        return 1;
    default: return 0;
    }
    Repaint(s);
    return 1;
}

namespace {

// Counts of the cells unit: rows and columns holding a selected cell, and
// the cells.
LRESULT CountSelectedCells(const LboxState& s, WPARAM what) {
    switch (what) {
    case 0: return static_cast<LRESULT>(LboxRowsWithSelectedCells(s).size());
    case 1: return std::count_if(s.columns.begin(), s.columns.end(), [](const LboxColumn& c) { return !c.ranges.empty(); });
    default: return LboxTotalSelectedCells(s);
    }
}

}  // namespace

LRESULT CountSelected(const LboxState& s, WPARAM what) {
    const bool rows = RowsUnit(s), cols = (s.style & kUnitCols) != 0;
    // Only `what` 0 to 2 differ in the cells unit. Marks and the corner are stored alike in every
    // unit and are answered by the switch below.
    if (CellsUnit(s) && what <= 2) return CountSelectedCells(s, what);
    switch (what) {
    // A selected column runs through all rows, so one is enough for every row to count, and the
    // other way round for rows. With 100 rows, 5 columns and 2 columns selected, `what` 0 gives
    // 100, 1 gives 2 and 2 gives 200.
    case 0: return rows ? s.selRowCount : cols ? (s.selColCount ? s.rowCount : 0) : 0;
    case 1: return cols ? s.selColCount : rows ? (s.selRowCount ? s.colCount : 0) : 0;
    case 2:
        return rows ? static_cast<LRESULT>(s.selRowCount) * s.colCount
                    : cols ? static_cast<LRESULT>(s.rowCount) * s.selColCount : 0;
    case 3: return s.markedRowCount;
    case 4: return s.markedColCount;
    case 5: return s.allSelected ? 1 : 0;
    default: return 0;
    }
}

namespace {

// Blocks of the cells unit: whole rows (kind 0), whole columns (1) or a
// rectangle (2), the title rows and columns cut as for rows and columns.
LRESULT SelectCellBlock(LboxState& s, const LboxSelRequest& request) {
    if (request.kind == 2 && !CellsByMessage(s)) return 0;
    int row = request.row, rows = request.rowCount, col = request.col, cols = request.colCount;
    // A row block is cut on its rows only and a column block on its columns only; a rectangle is
    // cut on both axes and refused if either has nothing left.
    const bool rowsCut = request.kind != 1, colsCut = request.kind != 0;
    if (rowsCut && !CutRun(row, rows, s.titleRows, (s.style & 0x40000) != 0, s.rowCount)) return 0;
    if (colsCut && !CutRun(col, cols, s.titleCols, (s.style & 0x80000) != 0, s.colCount)) return 0;
    // Starts from a rectangle that spans the whole axis the kind does not limit; the limited axis
    // holds a placeholder that the next two lines replace. Three rows from row 2 in a grid of 5
    // columns end as columns 0 .. 4, rows 2 .. 4.
    LboxRect rect = request.kind == 1 ? WholeColumns(s, 0, 0) : WholeRows(s, 0, 0);
    if (rowsCut) rect.firstRow = static_cast<uint16_t>(row), rect.lastRow = static_cast<uint16_t>(row + rows - 1);
    if (colsCut) rect.firstCol = static_cast<uint16_t>(col), rect.lastCol = static_cast<uint16_t>(col + cols - 1);
    LboxSelectRect(s, request.select != 0, rect);
    return 1;
}

// Lists of the cells unit: rows, columns or {row, column} pairs replace the
// selected cells.
LRESULT SelectCellList(LboxState& s, uint16_t entries, const LboxSelRequest& request) {
    if (request.kind == 2 && !CellsByMessage(s)) return 0;
    const bool on = request.select != 0;
    // Only the cell ranges are emptied; marks and the corner stay. Entries that do not exist or
    // may not be selected are skipped below without failing the request.
    LboxClearCells(s);
    for (uint16_t n = 0; n < entries; ++n) {
        // Kind 2 reads two numbers per entry, so the list must hold 2 * entries values. With 2
        // entries, the list 4, 1, 7, 2 names row 4, column 1 and row 7, column 2.
        if (request.kind == 2) {
            const uint16_t r = request.list[2 * n], c = request.list[2 * n + 1];
            if (CellSelectable(s, r, c)) LboxRangeEdit(s, r, c, 1, on);
            continue;
        }
        const uint16_t i = request.list[n];
        const bool rows = request.kind == 0;
        if (i >= (rows ? s.rowCount : s.colCount) || !Selectable(s, rows, i)) continue;
        LboxSelectRect(s, on, rows ? WholeRows(s, i, i) : WholeColumns(s, i, i));
    }
    Repaint(s);
    return 1;
}

}  // namespace

LRESULT SelectBlock(LboxState& s, const LboxSelRequest* request) {
    if (!request) return 0;
    const bool on = request->select != 0;
    const uint16_t kind = request->kind;
    if (SingleMode(s) && on) {
        // In the single modes the old selection goes before the size of the run is checked, so a
        // run of several items is refused with nothing left selected.
        ClearEverything(s);
        Repaint(s);
        const bool rowRun = kind == 0 || kind == 2 || kind == 3, colRun = kind == 1 || kind == 2 || kind == 4;
        if ((rowRun && request->rowCount > 1) || (colRun && request->colCount > 1)) return 0;
    }
    // When the clear above has run, allSelected is already false, so the toggle then can only
    // switch the corner on.
    if (kind == 5) return ToggleCorner(s);
    if (CellsUnit(s) && kind <= 2) return SelectCellBlock(s, *request);
    UnitBits unit{};
    if (!UnitOfKind(s, kind, unit)) return 0;
    // A block that lies wholly in title rows (columns) the style keeps
    // unselectable selects nothing and is refused.
    int first = unit.rows ? request->row : request->col;
    // Kept as int because CutRun may bring it below zero: one row at row 0 with 2 protected title
    // rows becomes a count of -1 and is refused.
    int count = unit.rows ? request->rowCount : request->colCount;
    if (!CutRun(first, count, unit.rows ? s.titleRows : s.titleCols, (s.style & (unit.rows ? 0x40000 : 0x80000)) != 0,
                unit.rows ? s.rowCount : s.colCount))
        return 0;
    for (int i = first; i < first + count; ++i) SetItem(s, unit, static_cast<size_t>(i), on);
    Repaint(s);
    return 1;
}

LRESULT SelectList(LboxState& s, uint16_t entries, const LboxSelRequest* request) {
    // An empty list means "clear all", marks and corner included. It is handled before the null
    // check, so this call needs no request.
    if (entries == 0) {
        ClearEverything(s);
        Repaint(s);
        return 1;
    }
    if (!request) return 0;
    const bool on = request->select != 0;
    // Unlike SelectBlock, a list too long for the single modes is refused before anything is
    // cleared.
    if (SingleMode(s) && on && entries >= 2) return 0;
    // Comes before the check of the list pointer because the corner needs no list.
    if (request->kind == 5) return ToggleCorner(s);
    if (!request->list) return 0;
    if (CellsUnit(s) && request->kind <= 2) return SelectCellList(s, entries, *request);
    UnitBits unit{};
    if (!UnitOfKind(s, request->kind, unit)) return 0;
    // The list replaces the unit's selection: every row (column) loses both
    // of its bits first.
    ClearUnit(s, unit.rows, kSelected | kMarked);
    const uint16_t total = unit.rows ? s.rowCount : s.colCount;
    for (uint16_t n = 0; n < entries; ++n) {
        const uint16_t i = request->list[n];
        // Numbers out of range and protected title items are skipped. A number listed twice does
        // no harm, since SetBits counts only real changes. With select at zero the request just
        // empties the unit, as all its bits were cleared above.
        if (i < total && Selectable(s, unit.rows, i)) SetItem(s, unit, i, on);
    }
    Repaint(s);
    return 1;
}

namespace {

// Lists of the cells unit: the rows and the columns holding selected cells,
// and the cells column by column.
void ListSelectedCells(const LboxState& s, WPARAM what, void* out) {
    // The buffer is read in two widths: 16-bit numbers for rows and columns, 32-bit packed values
    // for cells. Its length is not known here, so the caller must have made it large enough.
    auto* numbers = static_cast<uint16_t*>(out);
    if (what == 0) {
        for (uint16_t row : LboxRowsWithSelectedCells(s)) *numbers++ = row;
        return;
    }
    auto* cells = static_cast<uint32_t*>(out);
    for (uint16_t c = 0; c < s.colCount; ++c) {
        if (what == 1 && !s.columns[c].ranges.empty()) *numbers++ = c;
        if (what != 2) continue;
        // The end of a range is computed in 32 bits, so a range that reaches the last 16-bit row
        // does not wrap round to zero.
        for (const LboxRange& r : s.columns[c].ranges)
            for (uint32_t row = r.first; row < r.first + uint32_t{r.count}; ++row)
                *cells++ = static_cast<uint32_t>(Packed(c, static_cast<uint16_t>(row)));
    }
}

}  // namespace

LRESULT ListSelected(const LboxState& s, WPARAM what, void* out) {
    if (!out || what > 5) return 0;
    auto* numbers = static_cast<uint16_t*>(out);
    const bool rows = RowsUnit(s), cols = (s.style & kUnitCols) != 0;
    // Writes the indices in ascending order and moves `numbers` on. With `every` set the flags are
    // ignored, which serves the axis that a selected row or column crosses completely.
    const auto list = [&](bool ofRows, uint8_t bits, bool every) {
        const size_t n = ofRows ? s.rowCount : s.colCount;
        for (size_t i = 0; i < n; ++i)
            if (every || ((ofRows ? s.rows[i].selFlags : s.columns[i].selFlags) & bits))
                *numbers++ = static_cast<uint16_t>(i);
    };
    if (CellsUnit(s) && what <= 2) {
        ListSelectedCells(s, what, out);
        return 1;
    }
    switch (what) {
    case 0:
        if (rows) list(true, kSelected, false);
        // One selected column touches every row, so all row numbers are listed, matching what
        // CountSelected reports for the same `what`.
        if (cols && s.selColCount) list(true, 0, true);
        break;
    case 1:
        if (cols) list(false, kSelected, false);
        if (rows && s.selRowCount) list(false, 0, true);
        break;
    case 2: {
        auto* cells = static_cast<uint32_t*>(out);
        // Cells come out column by column with rows ascending, the order ListSelectedCells uses
        // too. With 2 of the columns selected in 100 rows, 200 values of 32 bits are written.
        for (uint16_t c = 0; c < s.colCount; ++c)
            for (uint16_t r = 0; r < s.rowCount; ++r)
                if ((rows && (s.rows[r].selFlags & kSelected)) || (cols && (s.columns[c].selFlags & kSelected)))
                    *cells++ = static_cast<uint32_t>(Packed(c, r));
        break;
    }
    case 3: list(true, kMarked, false); break;
    case 4: list(false, kMarked, false); break;
    default: break;
    }
    return 1;
}

namespace {

// The smallest selected row at or after `row` in a column, or -1.
int FirstSelectedRowFrom(const LboxColumn& column, uint16_t row) {
    // Relies on the ranges being in ascending order: the first one that ends after `row` holds the
    // answer. With ranges 2 .. 4 and 8 .. 9, row 3 gives 3, row 5 gives 8 and row 10 gives -1.
    for (const LboxRange& r : column.ranges)
        if (r.first + uint32_t{r.count} > row) return std::max<int>(r.first, row);
    return -1;
}

// Searches of the cells unit (modes 0, 1 and 2).
LRESULT NextSelectedCell(const LboxState& s, const LboxNextRequest& request) {
    const uint16_t row = request.row, col = request.col;
    switch (request.mode) {
    case 0: {
        // The row itself when a column has it, else the nearest run start after it.
        uint32_t best = 0xFFFF;
        // A column that holds `row` itself ends the search at once, since nothing can be nearer.
        // Otherwise each column offers its first range start after `row`: starts 9 and 7 for row 5
        // give 7. The inner loop can stop at the first such start because the ranges ascend.
        for (uint16_t c = 0; c < s.colCount; ++c) {
            if (LboxCellSelected(s, row, c)) return Packed(0xFFFF, row);
            for (const LboxRange& r : s.columns[c].ranges)
                if (r.first > row) {
                    best = std::min<uint32_t>(best, r.first);
                    break;
                }
        }
        return best == 0xFFFF ? kNotFound : Packed(0xFFFF, static_cast<uint16_t>(best));
    }
    case 1:
        for (uint16_t c = col; c < s.colCount; ++c)
            if (!s.columns[c].ranges.empty()) return Packed(c, 0xFFFF);
        return kNotFound;
    default: break;
    }
    if (row >= s.rowCount || col >= s.colCount) return kNotFound;
    // Here `which` picks the order: 2 goes column by column and takes the first column with a hit,
    // 4 looks for the lowest row over all the columns. In both, every column is searched from
    // `row` on, not from its top.
    if (request.which == 2) {
        for (uint16_t c = col; c < s.colCount; ++c) {
            const int found = FirstSelectedRowFrom(s.columns[c], row);
            if (found >= 0) return Packed(c, static_cast<uint16_t>(found));
        }
        return kNotFound;
    }
    if (request.which != 4) return kNotFound;
    // The lowest row at or after `row` over the columns from `col` on; of
    // several columns with that row the last one wins.
    int bestRow = -1, bestCol = -1;
    for (uint16_t c = col; c < s.colCount && bestRow != 0; ++c) {
        // Looking from row 2 with columns 0, 1 and 2 offering rows 6, 4 and 4, the result moves
        // from column 0 to 1 to 2 and ends as column 2, row 4; the "or equal" is what lets the
        // later column win.
        const int found = FirstSelectedRowFrom(s.columns[c], row);
        if (found >= 0 && (bestRow < 0 || found <= bestRow)) bestRow = found, bestCol = c;
    }
    return bestRow < 0 ? kNotFound : Packed(static_cast<uint16_t>(bestCol), static_cast<uint16_t>(bestRow));
}

}  // namespace

LRESULT NextSelected(const LboxState& s, const LboxNextRequest* request) {
    if (!request) return kNotFound;
    const bool rows = RowsUnit(s), cols = (s.style & kUnitCols) != 0;
    // With both units in the style a single packed answer could not tell a row hit from a column
    // hit, so all modes report nothing found.
    if (rows && cols) return kNotFound;
    const uint16_t row = request->row, col = request->col;
    if (CellsUnit(s) && request->mode <= 2) return NextSelectedCell(s, *request);
    // The searches include the starting item, so a caller that walks through the selection has to
    // pass the last hit plus one.
    int found = -1;
    switch (request->mode) {
    case 0:
        if (rows) found = FirstWith(s.rows, s.rowCount, row, kSelected);
        // As soon as any column is selected every row is part of the selection, so the starting
        // row is its own answer if it exists.
        if (cols && s.selColCount && row < s.rowCount) found = row;
        return found < 0 ? kNotFound : Packed(0xFFFF, static_cast<uint16_t>(found));
    case 1:
        if (cols) found = FirstWith(s.columns, s.colCount, col, kSelected);
        if (rows && s.selRowCount && col < s.colCount) found = col;
        return found < 0 ? kNotFound : Packed(static_cast<uint16_t>(found), 0xFFFF);
    case 2:
        if (row >= s.rowCount || col >= s.colCount) return kNotFound;
        // A selected row covers all its columns, so the requested column comes back unchanged with
        // the row found; for columns the row comes back unchanged.
        if (rows && (found = FirstWith(s.rows, s.rowCount, row, kSelected)) >= 0)
            return Packed(col, static_cast<uint16_t>(found));
        if (cols && (found = FirstWith(s.columns, s.colCount, col, kSelected)) >= 0)
            return Packed(static_cast<uint16_t>(found), row);
        return kNotFound;
    case 3:
        if (!(s.style & kRowHeaders) || (found = FirstWith(s.rows, s.rowCount, row, kMarked)) < 0) return kNotFound;
        return Packed(0xFFFF, static_cast<uint16_t>(found));
    case 4:
        if (!(s.style & kColHeaders) || (found = FirstWith(s.columns, s.colCount, col, kMarked)) < 0) return kNotFound;
        return Packed(static_cast<uint16_t>(found), 0xFFFF);
    default: return kNotFound;
    }
}

// Ctrl+/ and Ctrl+\ (select and deselect all) by the cursor's kind; titles
// join in only where the style lets the headers select them.
void LboxSelectAll(LboxState& s, bool on) {
    // These are the header style bits 0x100000 and 0x200000, not the 0x40000 and 0x80000 that
    // Selectable tests for titles.
    const size_t firstRow = (s.style & 0x100000) ? 0 : s.titleRows, firstCol = (s.style & 0x200000) ? 0 : s.titleCols;
    const auto rows = [&](uint8_t bits) {
        for (size_t r = firstRow; r < s.rowCount; ++r) SetRow(s, r, bits, on);
    };
    const auto cols = [&](uint8_t bits) {
        for (size_t c = firstCol; c < s.colCount; ++c) SetColumn(s, c, bits, on);
    };
    const auto cells = [&] {
        // Without this test an empty grid, or one with title rows only, would hand over a
        // rectangle whose last row or column lies before its first.
        if (firstRow < s.rowCount && firstCol < s.colCount)
            LboxSelectRect(s, on, {static_cast<uint16_t>(firstCol), static_cast<uint16_t>(s.colCount - 1),
                                   static_cast<uint16_t>(firstRow), static_cast<uint16_t>(s.rowCount - 1)});
    };
    WORD notice = 0;
    switch (s.curKind) {
    case kCell:
    case kMarker:
        if (CellsUnit(s)) cells(), notice = GRN_CELLSELECTION;
        else if (s.style & kUnitRows) rows(kSelected), notice = GRN_ROWSELECTION;
        else if (s.style & kUnitCols) cols(kSelected), notice = GRN_COLUMNSELECTION;
        break;
    case kRowHeader: rows(kMarked), notice = 113; break;
    case kColHeader: cols(kMarked), notice = 114; break;
    case kCorner:
        // Switching on marks all headers, while switching off removes the marks and the selected
        // bits, so nothing chosen earlier in another way is left behind. The cells follow whatever
        // the unit is.
        rows(on ? kMarked : kMarked | kSelected);
        cols(on ? kMarked : kMarked | kSelected);
        cells();
        s.allSelected = on;
        notice = 115;
        break;
    default: break;
    }
    // No notice means that no case applied, for example a cursor on a cell in a grid without a
    // unit; nothing has changed and neither a repaint nor a message is due.
    if (!notice) return;
    Repaint(s);
    Notify(s, notice);
}

// A press on a row or column header marks by the click rules; the corner
// toggles. False when the header may not be marked.
bool LboxHeaderClickSelect(LboxState& s, const LboxPos& hit, bool shift, bool ctrl) {
    if (hit.kind == kCorner) {
        if (!(s.style & 0x400000)) return false;
        s.allSelected = !s.allSelected;
        s.lastSelKind = kCorner;
        s.selEndRow = s.selEndCol = 0;
        Repaint(s);
        return true;
    }
    const bool rows = hit.kind == kRowHeader;
    const uint16_t i = rows ? hit.row : hit.col, count = rows ? s.rowCount : s.colCount;
    const uint16_t titles = rows ? s.titleRows : s.titleCols;
    if (i >= count || (i < titles && !(s.style & (rows ? 0x100000 : 0x200000)))) return false;
    const auto marked = [&](uint16_t n) { return ((rows ? s.rows[n].selFlags : s.columns[n].selFlags) & kMarked) != 0; };
    const auto mark = [&](uint32_t n, bool on) { rows ? SetRow(s, n, kMarked, on) : SetColumn(s, n, kMarked, on); };
    const bool was = marked(i);
    // Marks a run and drops everything else, selected rows, columns and cells as well as the
    // corner. Title items inside the run are left out unless the header style admits them.
    const auto only = [&](uint16_t from, uint16_t to) {
        ClearEverything(s);
        for (uint32_t n = from; n <= to; ++n)
            if (n >= titles || (s.style & (rows ? 0x100000 : 0x200000))) mark(n, true);
    };
    const uint16_t anchor = rows ? s.anchorRow : s.anchorCol;
    // A Shift press extends only from a header of the same kind, because the anchor of a cell or
    // of the other header axis does not describe a run here. In extended selection a press of
    // another kind returns true with the marks unchanged.
    const bool sameKind = s.lastSelKind == hit.kind || s.lastSelKind == 14;
    if (s.style & kSingleSel) only(i, i);
    else if (s.style & kToggleSel) was ? ClearEverything(s) : only(i, i);
    else if (s.style & kMultipleSel) mark(i, !was);
    else if (shift && !sameKind) return true;
    else if (shift && anchor < count) {
        // Without Ctrl only the run stays marked. With Ctrl the run copies the anchor's mark and
        // the rest is kept; reading that mark inside the loop is sound because the anchor is only
        // ever set to its own value.
        const uint16_t lo = std::min(anchor, i), hi = std::max(anchor, i);
        if (!ctrl) only(lo, hi);
        else
            for (uint32_t n = lo; n <= hi; ++n) mark(n, marked(anchor));
    } else if (ctrl) mark(i, !was);
    else only(i, i);
    // A Shift press leaves the anchor where it is, so the next one can widen or narrow the same
    // run.
    if (!shift) {
        s.anchorRow = hit.row;
        s.anchorCol = hit.col;
        s.anchorValid = true;
    }
    s.lastSelKind = hit.kind;
    s.selEndRow = hit.row;
    s.selEndCol = hit.col;
    Repaint(s);
    return true;
}

bool LboxCellSelectable(const LboxState& s, uint16_t row, uint16_t col) { return CellSelectable(s, row, col); }

// Title rows and columns take the cursor only when the style lets them; a
// cell's marker strip only when the cell's column format allows selecting.
bool LboxCanTakeCursor(const LboxState& s, uint16_t row, uint16_t col, uint16_t kind) {
    if (row >= s.rowCount || col >= s.colCount) return false;
    if ((row < s.titleRows && !(s.style & 0x40000)) || (col < s.titleCols && !(s.style & 0x80000))) return false;
    const LboxColumn& c = s.columns[col];
    return kind != kMarker || !((row < s.titleRows ? c.titleFormat : c.dataFormat) & 0x200);
}

bool LboxClickSelectable(const LboxState& s, uint16_t row, uint16_t col) {
    // Repeats the tests with which LboxClickSelect refuses a target and adds the range checks, so
    // a caller can ask first without changing the selection.
    if (CellsUnit(s)) return CellSelectable(s, row, col);
    if (RowsUnit(s)) return row < s.rowCount && Selectable(s, true, row);
    if (s.style & kUnitCols) return col < s.colCount && Selectable(s, false, col);
    return false;
}

// A click on a cell that edits: extended selection drops everything that
// was selected (102 tells the parent); single selection moves the one
// selected row, column or cell here.
bool LboxEditCellClick(LboxState& s, uint16_t row, uint16_t col) {
    if (row >= s.rowCount || col >= s.colCount) return false;
    s.lastSelKind = kCell;
    s.selEndRow = row;
    s.selEndCol = col;
    if (s.style & kExtendedSel) {
        s.selChangedByMouse = false;
        // Must be asked before the clear, otherwise the parent would never hear of it. Extended
        // selection returns false even when something was dropped.
        const bool any = AnythingSelected(s);
        ClearEverything(s);
        if (any) {
            Repaint(s);
            Notify(s, GRN_SELECTIONCLEARED);
        }
        return false;
    }
    if (!(s.style & kSingleSel)) return false;
    if (s.selRowCount || s.markedRowCount) {
        // The kind of bit is read before the clear resets the counts. A selected row moves as a
        // selected row and a marked one as a marked one; if both exist, only the selected bit is
        // carried over.
        const uint8_t bits = s.selRowCount ? kSelected : kMarked;
        ClearEverything(s);
        SetRow(s, row, bits, true);
    } else if (s.selColCount || s.markedColCount) {
        const uint8_t bits = s.selColCount ? kSelected : kMarked;
        ClearEverything(s);
        SetColumn(s, col, bits, true);
    } else if (LboxTotalSelectedCells(s)) {
        ClearEverything(s);
        LboxRangeEdit(s, row, col, 1, true);
    }
    Repaint(s);
    return true;
}

// Rows or columns the parent cut off may take the anchor of a Shift
// extension with them: it is forgotten (the next extension starts afresh)
// and kept on an item that exists. The moving end of a selection stays on
// one too: a drag's release puts the cursor there.
void LboxKeepAnchor(LboxState& s) {
    // An empty grid would give -1, which becomes 65535 in 16 bits; the lower bound of 0 keeps the
    // ends at the first item instead.
    const auto lastRow = static_cast<uint16_t>(std::max<int>(s.rowCount - 1, 0));
    const auto lastCol = static_cast<uint16_t>(std::max<int>(s.colCount - 1, 0));
    s.selEndRow = std::min(s.selEndRow, lastRow);
    s.selEndCol = std::min(s.selEndCol, lastCol);
    // An anchor that still exists keeps its validity. If the rows shrink to 5 while the anchor is
    // on row 9, it moves to row 4 and anchorValid goes off, so the next Shift step does not extend
    // from a row the user never chose.
    if (s.anchorRow < s.rowCount && s.anchorCol < s.colCount) return;
    s.anchorValid = false;
    s.anchorRow = std::min(s.anchorRow, lastRow);
    s.anchorCol = std::min(s.anchorCol, lastCol);
}

// A drag over rows keeps the flags the rows had when it started (Ctrl),
// to give back those the range leaves again.
void LboxSaveSelFlags(LboxState& s) {
    for (LboxRow& r : s.rows) r.savedSelFlags = r.selFlags;
    for (LboxColumn& c : s.columns) c.savedSelFlags = c.selFlags;
}

// Zeroing the saved flags matters as much as ending the mode: LboxDragRestoreItem would otherwise
// bring back the state of a finished drag.
void LboxEndDragAdd(LboxState& s) {
    s.dragAdd = false;
    for (LboxRow& r : s.rows) r.savedSelFlags = 0;
    for (LboxColumn& c : s.columns) c.savedSelFlags = 0;
}

void LboxDragSetItems(LboxState& s, bool rows, uint16_t first, uint16_t last, uint8_t bits, bool on, bool exclusive) {
    // Clears both bits of the dragged unit only; the other unit, the cell ranges and the corner
    // are the caller's concern.
    if (exclusive) ClearUnit(s, rows, kSelected | kMarked);
    // The range includes `last` and is cut at the existing items. Title rows and columns are not
    // filtered here, so the caller chooses a range without the ones it wants spared.
    for (uint32_t i = first; i <= last && i < (rows ? s.rowCount : s.colCount); ++i)
        rows ? SetRow(s, i, bits, on) : SetColumn(s, i, bits, on);
    Repaint(s);
}

void LboxDragRestoreItem(LboxState& s, bool rows, uint16_t i, uint8_t bits, bool restore) {
    if (i >= (rows ? s.rowCount : s.colCount)) return;
    const uint8_t saved = rows ? s.rows[i].savedSelFlags : s.columns[i].savedSelFlags;
    // When restoring, only the bits of this drag are touched: with saved flags 1 and bits 2 the
    // selected bit goes off and the mark stays as it is. Without restoring, both bits go off. The
    // caller repaints.
    const uint8_t change = restore ? bits : uint8_t{kSelected | kMarked};
    const bool on = restore && (saved & bits);
    rows ? SetRow(s, i, change, on) : SetColumn(s, i, change, on);
}

namespace {

// The keyboard rules for rows or columns: `i` is the target, `a` the
// anchor; `bits` the selected bit, or the mark for the headers.
void KeyItems(LboxState& s, bool rows, uint16_t i, uint8_t bits, bool shift, bool ctrl, bool space) {
    const uint16_t a = rows ? s.anchorRow : s.anchorCol;
    const uint16_t lo = std::min(a, i), hi = std::max(a, i);
    const auto has = [&](uint16_t n) { return ((rows ? s.rows[n].selFlags : s.columns[n].selFlags) & bits) != 0; };
    const auto set = [&](uint32_t n, bool on) { rows ? SetRow(s, n, bits, on) : SetColumn(s, n, bits, on); };
    const bool marks = bits == kMarked;
    // Selecting and marking have different rules for titles: the selected bit goes by Selectable,
    // the mark by the header style bits alone.
    const auto usable = [&](uint32_t n) {
        if (!marks) return Selectable(s, rows, static_cast<uint16_t>(n));
        return n >= (rows ? s.titleRows : s.titleCols) || (s.style & (rows ? 0x100000 : 0x200000)) != 0;
    };
    // Both values are read before anything is cleared, since the rules below depend on the state
    // before the key. An anchor beyond the last item counts as not selected.
    const bool was = has(i), like = a < (rows ? s.rowCount : s.colCount) && has(a);
    const auto only = [&](uint16_t from, uint16_t to) {
        // Marking a header drops everything else, while selecting a row or column drops only that
        // unit's selected bits and the cells, so header marks survive it.
        if (marks) ClearEverything(s);
        else ClearUnit(s, rows, kSelected), LboxClearCells(s);
        for (uint32_t n = from; n <= to; ++n)
            if (usable(n)) set(n, true);
    };
    const auto range = [&](bool on) {
        for (uint32_t n = lo; n <= hi; ++n)
            if (usable(n)) set(n, on);
    };
    // The order of the tests is the rule: the single modes win over add mode and the keys. In
    // extended selection plain Shift from a selected row 3 to row 6 leaves only rows 3 .. 6
    // selected; if row 3 is not selected, rows 3 .. 6 lose the bit and the others keep theirs.
    if (s.style & kSingleSel) only(i, i);
    else if (s.style & kToggleSel) was ? ClearEverything(s) : only(i, i);
    else if (s.style & kMultipleSel) set(i, !was);
    else if (s.addMode) shift ? range(like) : set(i, !was);
    else if (!shift) only(i, i);
    else if (!ctrl) like ? only(lo, hi) : range(false);
    else if (space) {
        // Ctrl+Shift+Space gives the run the anchor's state and keeps this unit's items outside
        // it, but the other unit and the cells are cleared. Ctrl+Shift with a movement key instead
        // leaves only the run.
        ClearUnit(s, !rows, kSelected | kMarked);
        LboxClearCells(s);
        range(like);
    } else only(lo, hi);
}

// The keyboard rules for cells: the rectangle from the anchor cell.
void KeyCells(LboxState& s, uint16_t row, uint16_t col, bool shift, bool ctrl, bool space) {
    const LboxRect rect{std::min(s.anchorCol, col), std::max(s.anchorCol, col), std::min(s.anchorRow, row),
                        std::max(s.anchorRow, row)};
    // Taken before the clears below, which would wipe the anchor cell too.
    const bool was = LboxCellSelected(s, row, col), like = LboxCellSelected(s, s.anchorRow, s.anchorCol);
    const auto only = [&] {
        ClearEverything(s);
        LboxRangeEdit(s, row, col, 1, true);
    };
    if (s.style & kSingleSel) only();
    else if (s.style & kToggleSel) was ? ClearEverything(s) : only();
    else if (s.style & kMultipleSel) LboxRangeEdit(s, row, col, 1, !was);
    else if (s.addMode) shift ? LboxSelectRect(s, like, rect) : LboxRangeEdit(s, row, col, 1, !was);
    else if (!shift) only();
    else {
        // Ctrl+Shift with a movement key selects the rectangle in any case; otherwise it follows
        // the anchor cell. As everything is cleared first, an anchor that is not selected leaves
        // the grid without any selection.
        const bool on = (ctrl && !space) || like;
        ClearEverything(s);
        LboxSelectRect(s, on, rect);
    }
}

}  // namespace

bool LboxKeySelect(LboxState& s, const LboxPos& target, bool shift, bool ctrl, bool space) {
    const uint16_t row = target.row, col = target.col;
    const bool extended = (s.style & kExtendedSel) != 0;
    // Whether this key selects at all: plain movement does in single selection and in extended
    // selection outside add mode. The multiple and toggle modes wait for Space, and add mode does
    // too, except that Shift also selects when kAddModeAlways is set.
    bool selects = true;
    if (extended && s.addMode) selects = space || (shift && (s.style & kAddModeAlways));
    else if (s.style & (kMultipleSel | kToggleSel)) selects = space;
    if (row >= s.rowCount || col >= s.colCount) return false;
    LboxPos at = target;
    if (at.kind == kMarker && !LboxCanTakeCursor(s, row, col, kMarker)) {
        // A strip that may not hold the cursor hands the step to its cell.
        if (!LboxCanTakeCursor(s, row, col, kCell)) return false;
        at.kind = kCell;
        // Moves the cursor only if it stands on this very strip; it is not pulled over from
        // another cell.
        if (s.curKind == kMarker && s.curRow == row && s.curCol == col) LboxSetCursor(s, row, col, kCell);
    }
    // Tested after the strip has been handled, so a step that only moves still gets its cursor put
    // right.
    if (!selects) return false;
    if (at.kind == kCorner) {
        if (!(s.style & 0x400000)) return false;
        s.allSelected = !s.allSelected;
        s.lastSelKind = kCorner;
        Repaint(s);
        return true;
    }
    const bool header = at.kind == kRowHeader || at.kind == kColHeader;
    // On a cell that can be edited, a key acts like a click there: it drops or moves the selection
    // by LboxEditCellClick's rules, and that method's answer is returned.
    if (!header && (s.style & kEditable) && !(CellFormat(s, row, col) & kReadOnly)) return LboxEditCellClick(s, row, col);
    if (!header && !LboxClickSelectable(s, row, col)) return false;
    // An anchor that was forgotten, or that belongs to another kind of target, starts again at the
    // target, so a Shift step from there covers just this one item.
    if (!s.anchorValid || s.lastSelKind != at.kind) s.anchorRow = row, s.anchorCol = col, s.anchorValid = true;
    if (at.kind == kRowHeader) KeyItems(s, true, row, kMarked, shift, ctrl, space);
    else if (at.kind == kColHeader) KeyItems(s, false, col, kMarked, shift, ctrl, space);
    else if (CellsUnit(s)) KeyCells(s, row, col, shift, ctrl, space);
    else KeyItems(s, RowsUnit(s), RowsUnit(s) ? row : col, kSelected, shift, ctrl, space);
    // A step without Shift (or a toggle) moves the anchor; the moving end
    // follows the target.
    const bool keepsAnchor = shift && extended;
    // Shift holds the anchor only in extended selection; in the other modes each selecting key
    // moves it along.
    if (!keepsAnchor) s.anchorRow = row, s.anchorCol = col;
    if (extended) s.selEndRow = row, s.selEndCol = col;
    s.lastSelKind = at.kind;
    Repaint(s);
    return true;
}

// Up from the first row header or Left from the first column header: the
// corner, which drops every selection and mark unless add mode is on.
bool LboxCursorToCorner(LboxState& s) {
    if (!(s.style & 0x400000)) return false;
    LboxSetCursor(s, 0, 0, kCorner);
    Notify(s, GRN_CURSORMOVED);
    // The parent has heard of the cursor move by now, and the notice about the cleared selection
    // follows only if there was something to clear.
    if (s.addMode || !AnythingSelected(s)) return true;
    ClearEverything(s);
    Repaint(s);
    Notify(s, GRN_SELECTIONCLEARED);
    return true;
}

// Answers for one cell, not for a whole row: it counts as selected through the corner, its own
// range, its row's bit or its column's bit. Header marks do not count.
bool RowSelected(const LboxState& s, uint16_t row, uint16_t col) {
    if (s.allSelected || LboxCellSelected(s, row, col)) return true;
    return (row < s.rowCount && (s.rows[row].selFlags & kSelected)) ||
           (col < s.colCount && (s.columns[col].selFlags & kSelected));
}

}  // namespace lbox
