// The grid's cell window, rows, columns, texts, titles and colours.
#include <algorithm>
#include <cstring>

#include "lbox_state.h"
#include "platform/win_controls.h"

namespace lbox {

LboxState* StateOf(HWND window) { return reinterpret_cast<LboxState*>(GetWindowLongPtrA(window, 4)); }

bool CellsFit(uint32_t rows, uint32_t cols) { return rows * cols <= kCellCapacity; }

namespace {

// Where the cell window keeps a cell: the title rows, then the held data
// rows, each with its title columns and then the held data columns.
struct CellLayout {
    uint16_t titleRows, titleCols;
    LboxHeld held;
};

CellLayout LayoutOf(const LboxState& s) { return {s.titleRows, s.titleCols, HeldWindow(s)}; }

bool RowHeld(const CellLayout& l, uint32_t row) {
    return row < l.titleRows || (row >= l.held.firstRow && row - l.held.firstRow < l.held.rows);
}

// The cell's slot, or -1 for a cell not held.
int32_t SlotOf(const CellLayout& l, uint32_t row, uint32_t col) {
    if (!RowHeld(l, row)) return -1;
    const uint32_t line = row < l.titleRows ? row : l.titleRows + row - l.held.firstRow;
    uint32_t index = col;
    if (col >= l.titleCols) {
        if (col < l.held.firstCol || col - l.held.firstCol >= l.held.cols) return -1;
        index = l.titleCols + col - l.held.firstCol;
    }
    const uint32_t slot = line * (l.titleCols + l.held.cols) + index;
    return slot < kCellCapacity ? static_cast<int32_t>(slot) : -1;
}

// Lays the cells of the first rows x cols out again: a cell held in both
// layouts keeps its text, every other slot is emptied, so that no slot
// keeps the text of another cell or of an earlier load.
void MoveCells(LboxState& s, const CellLayout& before, const CellLayout& after, uint32_t rows, uint32_t cols) {
    std::vector<LboxCell> cells(kCellCapacity, LboxCell{nullptr, 0});
    for (uint32_t r = 0; r < rows; ++r) {
        if (!RowHeld(after, r) || !RowHeld(before, r)) continue;
        for (uint32_t c = 0; c < cols; ++c) {
            const int32_t to = SlotOf(after, r, c), from = SlotOf(before, r, c);
            if (to >= 0 && from >= 0 && static_cast<size_t>(from) < s.cells.size()) cells[to] = s.cells[from];
        }
    }
    s.cells.swap(cells);
}

}  // namespace

LboxCell* LboxCellAt(LboxState& s, uint16_t row, uint16_t col) {
    if (row >= s.rowCount || col >= s.colCount) return nullptr;
    const int32_t slot = SlotOf(LayoutOf(s), row, col);
    return slot >= 0 && static_cast<size_t>(slot) < s.cells.size() ? &s.cells[slot] : nullptr;
}

uint16_t CellFormat(const LboxState& s, uint16_t row, uint16_t col) {
    if (col >= s.colCount) return 0;
    const LboxColumn& c = s.columns[col];
    uint16_t format = row < s.titleRows ? c.titleFormat : c.dataFormat;
    if (row < s.rowCount) {
        const LboxRow& r = s.rows[row];
        format |= (col < s.titleCols ? r.titleFormat : r.dataFormat) & kReadOnly;
    }
    return format;
}

// Re-lays the cells for a new size, keeping the texts of the held cells that
// remain. In virtual mode the held window only shrinks to the new size.
void RebuildCells(LboxState& s, uint16_t rows, uint16_t cols) {
    const CellLayout before = LayoutOf(s);
    if (s.virtualMode) {
        s.heldRows = static_cast<uint16_t>(std::min<int>(s.heldRows, std::max(0, rows - s.heldFirstRow)));
        s.heldCols = static_cast<uint16_t>(std::min<int>(s.heldCols, std::max(0, cols - s.heldFirstCol)));
    }
    const uint16_t oldRows = s.rowCount, oldCols = s.colCount;
    s.rowCount = rows;
    s.colCount = cols;
    const CellLayout after = LayoutOf(s);
    MoveCells(s, before, after, std::min(rows, oldRows), std::min(cols, oldCols));
    s.rowCount = oldRows;
    s.colCount = oldCols;
}

// Entering virtual mode the grid holds what it held before: everything.
// Leaving it, the cells of the held window move to their places among all
// cells and the rest are empty until the parent sets them.
void LboxSetVirtual(LboxState& s, bool on) {
    const CellLayout before = LayoutOf(s);
    s.heldFirstRow = before.held.firstRow, s.heldRows = before.held.rows;
    s.heldFirstCol = before.held.firstCol, s.heldCols = before.held.cols;
    s.virtualMode = on;
    MoveCells(s, before, LayoutOf(s), s.rowCount, s.colCount);
}

LRESULT SetSize(LboxState& s, const LboxSize* size) {
    if (!size) return 0;
    const uint16_t rows = std::max(size->rows, s.titleRows), cols = std::max(size->cols, s.titleCols);
    // Without virtual mode the cell window holds every cell: a size past its
    // capacity is refused. In virtual mode the rows past it hold no cells.
    if (!s.virtualMode && !CellsFit(rows, cols)) return 0;
    if (!CellsFit(std::min<uint32_t>(s.titleRows + 1u, rows), cols)) return 0;
    RebuildCells(s, rows, cols);
    for (size_t r = rows; r < s.rows.size(); ++r) {
        if (s.rows[r].selFlags & 2) --s.selRowCount;
        if (s.rows[r].selFlags & 1) --s.markedRowCount;
    }
    for (size_t c = cols; c < s.columns.size(); ++c) {
        if (s.columns[c].selFlags & 2) --s.selColCount;
        if (s.columns[c].selFlags & 1) --s.markedColCount;
    }
    LboxCutRanges(s, rows);
    if (s.resizing && s.resizeCol >= cols) LboxCancelResize(s);
    s.rows.resize(rows);
    s.columns.resize(cols);
    s.rowCount = rows;
    s.colCount = cols;
    LboxKeepAnchor(s);
    s.totalColsWidth = 0;
    for (const LboxColumn& c : s.columns) s.totalColsWidth += c.width;
    if (s.curRow >= rows || s.curCol >= cols || rows == 0) {
        if (s.editWnd) LboxSetCursor(s, s.curRow, s.curCol, kNoPosition);
        s.curRow = s.titleRows;
        s.curCol = s.titleCols;
        s.curKind = kNoPosition;
    }
    if (s.topRow >= std::max<uint16_t>(rows, 1)) s.topRow = s.titleRows;
    LboxRelayout(s);
    Repaint(s);
    return 1;
}

LRESULT SetTitleCounts(LboxState& s, const LboxSize* counts) {
    if (!counts) return 0;
    const uint16_t rows = std::min(counts->rows, s.rowCount), cols = std::min(counts->cols, s.colCount);
    // The cell window is laid out by the title counts: in virtual mode the
    // held rows are dropped and fetched again by the relayout. Until then the
    // title cells show what the grid held of them, never a text of another
    // cell (the parent may have freed the texts of its earlier loads).
    const CellLayout before = LayoutOf(s);
    // The view's position counts from the first data column: title columns
    // added or taken away move that base, not the columns in view.
    const int32_t position = s.leftOutWidth + s.hOffset;
    const int32_t based = cols > s.titleCols ? position - ColumnsWidth(s, s.titleCols, cols)
                                             : position + ColumnsWidth(s, cols, s.titleCols);
    const bool relaid = s.virtualMode && (rows != s.titleRows || cols != s.titleCols);
    if (relaid) {
        s.heldFirstRow = rows;
        s.heldFirstCol = cols;
        s.heldRows = 0;
        s.heldCols = static_cast<uint16_t>(s.colCount - cols);
    }
    if (relaid || cols != s.titleCols) {
        s.hOffset = std::max(0, based);
        s.leftOutWidth = 0;
    }
    s.titleRows = rows;
    s.titleCols = cols;
    if (s.virtualMode) MoveCells(s, before, LayoutOf(s), s.rowCount, s.colCount);
    s.topRow = std::max(s.topRow, s.titleRows);
    s.leftCol = std::max(s.leftCol, s.titleCols);
    LboxRelayout(s);
    Repaint(s);
    return 1;
}

static void ApplyColumnInfo(LboxState& s, LboxColumn& c, const LboxColumnInfo& info) {
    s.totalColsWidth += info.width - c.width;
    c.width = info.width;
    c.textLimit = info.textLimit;
    c.titleFormat = info.titleFormat;
    c.dataFormat = info.dataFormat;
    if (info.titleTextColor != kUnchangedColor) c.titleTextColor = info.titleTextColor;
    if (info.titleBkColor != kUnchangedColor) c.titleBkColor = info.titleBkColor;
    if (info.dataTextColor != kUnchangedColor) c.dataTextColor = info.dataTextColor;
    if (info.dataBkColor != kUnchangedColor) c.dataBkColor = info.dataBkColor;
}

static LRESULT ColumnsChanged(LboxState& s) {
    if (s.editWnd && s.editCol < s.colCount) SendMessageA(s.editWnd, EM_LIMITTEXT, s.columns[s.editCol].textLimit, 0);
    LboxRelayout(s);
    Repaint(s);
    return 1;
}

LRESULT SetColumnRun(LboxState& s, uint16_t count, const LboxColumnInfo* info) {
    if (!info || info->column >= s.colCount) return 0;
    const uint32_t end = std::min<uint32_t>(static_cast<uint32_t>(info->column) + count, s.colCount);
    for (uint32_t i = info->column; i < end; ++i) ApplyColumnInfo(s, s.columns[i], *info);
    return ColumnsChanged(s);
}

// Each record names its own column; one for a column that does not exist
// ends the list with the records before it applied but not yet laid out.
LRESULT SetColumnList(LboxState& s, uint16_t count, const LboxColumnInfo* infos) {
    if (count == 0) return 1;
    if (!infos) return 0;
    for (uint16_t i = 0; i < count; ++i) {
        if (infos[i].column >= s.colCount) return 0;
        ApplyColumnInfo(s, s.columns[infos[i].column], infos[i]);
    }
    return ColumnsChanged(s);
}

LRESULT GetColumnInfo(LboxState& s, uint16_t column, LboxColumnInfo* out) {
    if (!out || column >= s.colCount) return 0;
    const LboxColumn& c = s.columns[column];
    *out = {column, c.width, c.textLimit, c.titleFormat, c.titleTextColor, c.titleBkColor,
            c.dataFormat, c.dataTextColor, c.dataBkColor};
    return 1;
}

LRESULT SetCellText(LboxState& s, const LboxCellText* request) {
    if (!request) return 0;
    if (request->row >= s.rowCount || request->col >= s.colCount) return 0;
    // A cell outside the held window keeps nothing: the parent loads it later.
    LboxCell* cell = LboxCellAt(s, request->row, request->col);
    if (!cell) return 1;
    cell->text = request->text;
    cell->flags = CellFormat(s, request->row, request->col);
    // A cell under the edit control shows its new text there while the user
    // has not changed it, and not while the grid reports that control's own
    // commit.
    if (s.editWnd && s.editRow == request->row && s.editCol == request->col && s.notifyCode != GRN_EDITCOMMIT)
        LboxReloadEdit(s);
    RepaintCell(s, request->row, request->col);
    return 1;
}

LRESULT GetCellText(LboxState& s, LboxCellText* request) {
    if (!request || !request->text) return 0;
    if (s.editWnd && request->row == s.editRow && request->col == s.editCol) {
        const int length = GetWindowTextLengthA(s.editWnd);
        GetWindowTextA(s.editWnd, request->text, length + 1);
        return 1;
    }
    const LboxCell* cell = LboxCellAt(s, request->row, request->col);
    if (!cell) return 0;
    std::strcpy(request->text, cell->text ? cell->text : "");
    return 1;
}

// Texts of a null-ended list fill the cells in order; the entry that is null
// and every cell after it become empty.
LRESULT SetRowTexts(LboxState& s, uint16_t row, const char* const* texts) {
    if (row >= s.rowCount) return 0;
    bool ended = !texts;
    for (uint16_t c = 0; c < s.colCount; ++c) {
        const char* text = ended ? nullptr : texts[c];
        if (!text) ended = true;
        LboxCell* cell = LboxCellAt(s, row, c);
        if (!cell) continue;  // a column outside the held window
        cell->text = text;
        cell->flags = CellFormat(s, row, c);
    }
    Repaint(s);
    return 1;
}

LRESULT SetColumnTexts(LboxState& s, uint16_t col, const char* const* texts) {
    if (col >= s.colCount) return 0;
    bool ended = !texts;
    for (uint16_t r = 0; r < s.rowCount; ++r) {
        const char* text = ended ? nullptr : texts[r];
        if (!text) ended = true;
        LboxCell* cell = LboxCellAt(s, r, col);
        if (!cell) continue;  // a row outside the held window
        cell->text = text;
        cell->flags = CellFormat(s, r, col);
    }
    Repaint(s);
    return 1;
}

LRESULT SetTitles(LboxState& s, const LboxTitles* request, bool rows) {
    if (!request) return 0;
    const uint16_t limit = rows ? s.rowCount : s.colCount;
    if (request->first >= limit) return 0;
    const uint32_t end = std::min<uint32_t>(static_cast<uint32_t>(request->first) + request->count, limit);
    bool ended = !request->texts;
    for (uint32_t i = request->first; i < end; ++i) {
        const char* text = ended ? nullptr : request->texts[i - request->first];
        if (!text) ended = true;
        (rows ? s.rows[i].title : s.columns[i].title) = text;
    }
    Repaint(s);
    return 1;
}

LRESULT SetFrame(LboxState& s, const LboxFrame* frame) {
    if (!frame) return 0;
    if (frame->borderWidth != -1) s.borderWidth = static_cast<uint16_t>(frame->borderWidth);
    if (frame->frameColor != kUnchangedColor)
        s.frameColor = frame->frameColor == kDefaultColor ? GetSysColor(COLOR_WINDOWFRAME) : frame->frameColor;
    if (frame->bkColor != kUnchangedColor)
        s.bkColor = frame->bkColor == kDefaultColor ? GetSysColor(COLOR_WINDOW) : frame->bkColor;
    if (frame->editBkColor != kUnchangedColor) {
        s.editBkColor = frame->editBkColor;
        if (s.editBkBrush) DeleteObject(s.editBkBrush);
        s.editBkBrush = CreateSolidBrush(s.editBkColor == kDefaultColor ? s.bkColor : s.editBkColor);
    }
    LboxRelayout(s);
    Repaint(s);
    return 1;
}

LRESULT SetCellColors(LboxState& s, const LboxCellColors* request) {
    if (!request || request->row >= s.rowCount || request->col >= s.colCount) return 0;
    auto& list = s.columns[request->col].colors;
    auto at = std::lower_bound(list.begin(), list.end(), request->row,
                               [](const LboxColorNode& n, uint16_t row) { return n.row < row; });
    const bool found = at != list.end() && at->row == request->row;
    if (request->textColor == kDefaultColor && request->bkColor == kDefaultColor) {
        if (found) list.erase(at);
    } else if (found) {
        at->textColor = request->textColor;
        at->bkColor = request->bkColor;
    } else {
        list.insert(at, LboxColorNode{request->row, request->textColor, request->bkColor});
    }
    RepaintCell(s, request->row, request->col);
    return 1;
}

LRESULT GetCellColors(LboxState& s, LboxCellColors* request) {
    if (!request || request->row >= s.rowCount || request->col >= s.colCount) return 0;
    request->textColor = request->bkColor = kDefaultColor;
    for (const LboxColorNode& n : s.columns[request->col].colors)
        if (n.row == request->row) {
            request->textColor = n.textColor;
            request->bkColor = n.bkColor;
        }
    return 1;
}

// Colours resolve from the cell's node, then the row, then the column, then
// the grid, each level only where the one before gave the default.
static int32_t ResolveColor(const LboxState& s, uint16_t row, uint16_t col, bool text) {
    for (const LboxColorNode& n : s.columns[col].colors)
        if (n.row == row) {
            const int32_t v = text ? n.textColor : n.bkColor;
            if (v != kDefaultColor) return v;
        }
    const LboxRow& r = s.rows[row];
    const int32_t rv = col < s.titleCols ? (text ? r.titleTextColor : r.titleBkColor)
                                         : (text ? r.dataTextColor : r.dataBkColor);
    if (rv != kDefaultColor) return rv;
    const LboxColumn& c = s.columns[col];
    return row < s.titleRows ? (text ? c.titleTextColor : c.titleBkColor) : (text ? c.dataTextColor : c.dataBkColor);
}

COLORREF CellBackground(const LboxState& s, uint16_t row, uint16_t col) {
    const int32_t v = ResolveColor(s, row, col, false);
    return v == kDefaultColor ? s.bkColor : static_cast<COLORREF>(v);
}

COLORREF CellTextColor(const LboxState& s, uint16_t row, uint16_t col) {
    const int32_t v = ResolveColor(s, row, col, true);
    return v == kDefaultColor ? s.textColor : static_cast<COLORREF>(v);
}

LRESULT SetStyle(LboxState& s, uint32_t style) {
    if (style & kAddModeAlways) style |= kExtendedSel;
    s.addMode = (style & kAddModeAlways) != 0;
    const uint32_t modes[] = {kExtendedSel, kMultipleSel, kToggleSel, kSingleSel};
    const uint32_t allModes = kExtendedSel | kMultipleSel | kToggleSel | kSingleSel;
    bool moded = false;
    for (uint32_t m : modes)
        if (style & m) {
            style = (style & ~allModes) | m;
            moded = true;
            break;
        }
    if (!moded && !(style & kNoSelect)) style |= kToggleSel;
    const uint32_t units[] = {kUnitCells, kUnitRows, kUnitCols};
    const uint32_t allUnits = kUnitRows | kUnitCols | kUnitCells;
    bool united = false;
    for (uint32_t u : units)
        if (style & u) {
            style = (style & ~allUnits) | u;
            united = true;
            break;
        }
    if (!united) {
        if ((style & kRowHeaders) && !(style & kMarkerStrip)) style |= kUnitRows;
        else if ((style & kColHeaders) && !(style & kMarkerStrip)) style |= kUnitCols;
        else style |= kUnitCells;
    }
    if (!(style & kEditable) && s.editWnd) {
        const uint16_t kind = s.curKind;
        LboxSetCursor(s, s.curRow, s.curCol, kNoPosition);
        s.style = style;
        LboxSetCursor(s, s.curRow, s.curCol, kind);
    }
    s.style = style;
    LboxRelayout(s);
    Repaint(s);
    return 1;
}

}  // namespace lbox
