/*
 * Turns row and column calls into messages for a grid window that works on its current cell. Text,
 * SetText, Data and SetData therefore note the current cell, select the wanted one, send their
 * message and select the old cell again. Without a window Send gives 0, so counts and row queries
 * come out as 0.
 */
#include "field_grid.h"

#include <vector>

#include "platform/win_user.h"

LRESULT FieldGrid::Send(UINT message, WPARAM wParam, LPARAM lParam) const {
    return window_ ? SendMessageA(window_, message, wParam, lParam) : 0;
}

int FieldGrid::RowCount() const { return static_cast<int>(Send(kGridRowCount, 0, 0)); }
int FieldGrid::CurrentRow() const { return static_cast<int>(Send(kGridRow, static_cast<WPARAM>(-1), 0)); }
int FieldGrid::CurrentColumn() const { return static_cast<int>(Send(kGridColumn, static_cast<WPARAM>(-1), 0)); }

// The answer packs both ends into one value: 0x00050002 is rows 2 to 5. With no window the run,
// the current row and the row count are all 0, and the test of the last row against the count
// turns that down. On false the outputs keep their old values.
bool FieldGrid::SelectedRows(int* first, int* last) const {
    const auto run = static_cast<DWORD>(Send(kGridSelectedRows, 0, 0));
    const int from = LOWORD(run), to = HIWORD(run), row = CurrentRow();
    if (run == static_cast<DWORD>(-1) || from > to || row < from || row > to || to >= RowCount()) return false;
    *first = from;
    *last = to;
    return true;
}

void FieldGrid::Select(int row, int column) const {
    Send(kGridRow, static_cast<WPARAM>(row), 1);
    Send(kGridColumn, static_cast<WPARAM>(column), 1);
}

std::string FieldGrid::Text(int row, int column) const {
    if (!window_) return {};
    const int keepRow = CurrentRow(), keepColumn = CurrentColumn();
    Select(row, column);
    std::vector<char> buffer(520, '\0');
    Send(kGridGetText, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    Select(keepRow, keepColumn);
    // The last of the 520 bytes is forced to zero, so the returned text ends inside the buffer, at
    // 519 characters at most.
    buffer.back() = '\0';
    return buffer.data();
}

void FieldGrid::SetText(int row, int column, const std::string& text) const {
    if (!window_) return;
    const int keepRow = CurrentRow(), keepColumn = CurrentColumn();
    Select(row, column);
    Send(kGridSetText, 0, reinterpret_cast<LPARAM>(text.c_str()));
    Select(keepRow, keepColumn);
}

LPARAM FieldGrid::Data(int row, int column) const {
    if (!window_) return 0;
    const int keepRow = CurrentRow(), keepColumn = CurrentColumn();
    Select(row, column);
    const LPARAM data = Send(kGridGetData, 0, 0);
    Select(keepRow, keepColumn);
    return data;
}

void FieldGrid::SetData(int row, int column, LPARAM data) const {
    if (!window_) return;
    const int keepRow = CurrentRow(), keepColumn = CurrentColumn();
    Select(row, column);
    Send(kGridSetData, 0, data);
    Select(keepRow, keepColumn);
}

void FieldGrid::AppendRow(int height) const {
    // The grid makes the new row current; the dialog's current cell stays.
    const int keepRow = CurrentRow(), keepColumn = CurrentColumn();
    Send(kGridAppendRow, static_cast<WPARAM>(height), 0);
    if (keepRow >= 0 && keepColumn >= 0) Select(keepRow, keepColumn);
}

// Unlike the cell accessors, this and DeleteRow do not put the earlier current row back.
void FieldGrid::InsertRowAbove(int row) const {
    Send(kGridRow, static_cast<WPARAM>(row), 1);
    Send(kGridInsertRow, 0, 0);
}

void FieldGrid::DeleteRow(int row) const {
    Send(kGridRow, static_cast<WPARAM>(row), 1);
    Send(kGridDeleteRow, 0, 0);
}

void FieldGrid::DeleteAll() const { Send(kGridDeleteAll, 1, 0); }
void FieldGrid::ShowCell() const { Send(kGridShowCell, 1, 0); }
int FieldGrid::VisibleRows() const { return static_cast<int>(Send(kGridVisibleRows, 0, 0)); }
// The row travels in the high word: row 3 is 0x30000 here and in ScrollTo.
int FieldGrid::FirstShownRow() const { return static_cast<int>(Send(kGridFirstShown, 0, 0) >> 16); }
void FieldGrid::ScrollTo(int row) const { Send(kGridScrollTo, 0, static_cast<LPARAM>(row) << 16); }
