/*
 * Keeps one in-memory grid per window, behind a window class whose procedure answers the dialog's
 * kGrid messages, and plays a user's moves and typing for tests. The state sits in a map keyed by
 * window, entered on WM_NCCREATE and erased on WM_NCDESTROY, and both sides work on it directly.
 * Notifications to the parent are sent synchronously, so the parent may change rows or the current
 * cell before the call returns. RegisterFakeGrid has to run before a grid window is created.
 */
#include "grid_fake.h"

#include <cstring>
#include <map>

#include "field_grid.h"
#include "platform/win_user.h"

namespace {

std::map<HWND, FakeGrid>& Grids() {
    static std::map<HWND, FakeGrid> grids;
    return grids;
}

// Packs the cell into lParam, row in the high word: row 2, column 3 gives 0x20003. Callers asking
// permission take an answer of 0 as a refusal.
LRESULT Notify(HWND grid, UINT message, WPARAM wParam, int row, int column) {
    return SendMessageA(GetParent(grid), message, wParam, static_cast<LPARAM>((row << 16) | (column & 0xFFFF)));
}

LRESULT CALLBACK GridProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        Grids()[window].window = window;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        Grids().erase(window);
        return DefWindowProcA(window, message, wParam, lParam);
    }
    auto found = Grids().find(window);
    if (found == Grids().end() || message < kGridAddColumn || message > kGridReadOnly)
        return DefWindowProcA(window, message, wParam, lParam);
    FakeGrid& g = found->second;
    ++g.messages;
    const int rows = static_cast<int>(g.rows.size());
    // The current row may lie outside the rows, as row 0 does in an empty grid, so cell access
    // depends on this.
    const bool inside = g.row >= 0 && g.row < rows;
    switch (message) {
    case kGridAddColumn: g.headings.push_back(lParam ? reinterpret_cast<const char*>(lParam) : ""); return 1;
    case kGridAppendRow: g.rows.emplace_back(); return 1;
    case kGridRowCount: return rows;
    case kGridColumn:
        // Only lParam 1 with a non-negative wParam moves the column; any other call is a query.
        if (static_cast<int>(wParam) >= 0 && lParam == 1) g.column = static_cast<int>(wParam);
        return g.column;
    case kGridRow:
        if (static_cast<int>(wParam) >= 0 && lParam == 1) g.row = static_cast<int>(wParam);
        return g.row;
    case kGridInsertRow:
        // A current row equal to the row count is allowed and appends.
        if (g.row >= 0 && g.row <= rows) g.rows.insert(g.rows.begin() + g.row, FakeGridRow{});
        return 1;
    case kGridSetText:
        if (inside && g.column >= 0 && g.column < 4)
            g.rows[static_cast<size_t>(g.row)].cells[static_cast<size_t>(g.column)].text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        return 1;
    case kGridGetText: {
        char* out = reinterpret_cast<char*>(lParam);
        if (!out || wParam == 0) return 0;
        // A cell outside the grid reads as empty text. strncpy adds no terminator when it cuts the
        // text, so the last byte is set below: "Total" in a buffer of 4 gives "Tot" and returns 3.
        out[0] = '\0';
        if (inside && g.column >= 0 && g.column < 4)
            std::strncpy(out, g.rows[static_cast<size_t>(g.row)].cells[static_cast<size_t>(g.column)].text.c_str(), wParam - 1);
        out[wParam - 1] = '\0';
        return static_cast<LRESULT>(std::strlen(out));
    }
    case kGridAttachEditor: g.editor = reinterpret_cast<HWND>(lParam); return 1;
    case kGridEditor: return reinterpret_cast<LRESULT>(g.editor);
    case kGridSetData:
        if (inside && g.column >= 0 && g.column < 4) g.rows[static_cast<size_t>(g.row)].cells[static_cast<size_t>(g.column)].data = lParam;
        return 1;
    case kGridGetData:
        return inside && g.column >= 0 && g.column < 4 ? g.rows[static_cast<size_t>(g.row)].cells[static_cast<size_t>(g.column)].data : 0;
    case kGridEmptyRow:
        if (inside) g.rows[static_cast<size_t>(g.row)] = FakeGridRow{};
        return 1;
    case kGridDeleteRow:
        if (inside) g.rows.erase(g.rows.begin() + g.row);
        // Deleting row 2 of three moves the current row to 1; deleting the only row gives -1,
        // raised to 0 below.
        if (g.row >= static_cast<int>(g.rows.size())) g.row = static_cast<int>(g.rows.size()) - 1;
        if (g.row < 0) g.row = 0;
        return 1;
    case kGridDeleteAll: g.rows.clear(); g.row = 0; return 1;
    case kGridReadOnly:
        if (inside && g.column >= 0 && g.column < 4) g.rows[static_cast<size_t>(g.row)].cells[static_cast<size_t>(g.column)].readOnly = true;
        return 1;
    case kGridVisibleRows: return 8;
    case kGridMeasureText: return (240 << 16) | static_cast<LRESULT>(std::strlen(reinterpret_cast<const char*>(lParam)) * 120);
    case kGridFirstShown: return 0;
    case kGridTableAnswer:
        g.tableAnswerWord = wParam;
        g.tableAnswerTable = lParam;
        return 1;
    default: return 1;
    }
}

}  // namespace

void RegisterFakeGrid() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = GridProc;
    wc.lpszClassName = kGridClassName;
    RegisterClassA(&wc);
}

// The pointer stays valid until the window is destroyed, since map entries do not move when others
// come or go.
FakeGrid* FakeGridOf(HWND window) {
    auto found = Grids().find(window);
    return found == Grids().end() ? nullptr : &found->second;
}

bool GridMoveTo(HWND grid, int row, int column) {
    FakeGrid* g = FakeGridOf(grid);
    if (!g) return false;
    const int before = g->row;
    if (!Notify(grid, kGridNoteCellChanging, 0, row, column)) return false;
    // A parent that changed rows selected the cell itself (it may have
    // removed an empty row in between).
    if (g->row == before) g->row = row;
    g->column = column;
    return true;
}

// Reads the cell back from the grid after the move, because the parent may have settled on another
// row. The text is written between the two notifications without a kGridSetText message.
bool GridType(HWND grid, int row, int column, const std::string& text) {
    if (!GridMoveTo(grid, row, column)) return false;
    FakeGrid* g = FakeGridOf(grid);
    Notify(grid, kGridNoteTypingStarts, 0, g->row, g->column);
    g->rows[static_cast<size_t>(g->row)].cells[static_cast<size_t>(g->column)].text = text;
    Notify(grid, kGridNoteTextChanged, 0, g->row, g->column);
    return true;
}

void GridTab(HWND grid, bool shift) {
    FakeGrid* g = FakeGridOf(grid);
    if (!g) return;
    const int row = g->row, column = g->column;
    if (!Notify(grid, kGridNoteTab, shift ? 0x10 : 0, row, column)) return;
    const int rows = static_cast<int>(g->rows.size());
    int r = row, c = column + (shift ? -1 : 1);
    // With three rows, Tab from the last cell of row 2 goes to row 0, column 0, and Shift+Tab from
    // there goes back.
    if (c > 3) { c = 0; r = (r + 1) % rows; }
    if (c < 0) { c = 3; r = (r + rows - 1) % rows; }
    if (Notify(grid, kGridNoteCellChanging, 0, r, c)) {
        g->row = r;
        g->column = c;
    }
}

void GridDragRow(HWND grid, int from, int to) {
    FakeGrid* g = FakeGridOf(grid);
    if (!g) return;
    Notify(grid, kGridNoteDragStarts, 0, from, 0);
    FakeGridRow moved = g->rows[static_cast<size_t>(from)];
    g->rows.erase(g->rows.begin() + from);
    // Erasing the source moved later rows up by one: row 0 dragged to before row 2 lands at index
    // 1.
    if (to > from) --to;
    g->rows.insert(g->rows.begin() + to, moved);
    g->row = to;
    Notify(grid, kGridNoteRowsMoved, 0, to, 0);
}

std::string GridCell(HWND grid, int row, int column) {
    FakeGrid* g = FakeGridOf(grid);
    if (!g || row < 0 || row >= static_cast<int>(g->rows.size())) return {};
    return g->rows[static_cast<size_t>(row)].cells[static_cast<size_t>(column)].text;
}
