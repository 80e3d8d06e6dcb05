// The field grid of the field definition dialog: a worksheet grid window
// (class "tvGrid") reached only through its window messages. FieldGrid
// wraps those messages; every call on a missing grid answers nothing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_types.h"

inline constexpr char kGridClassName[] = "tvGrid";

// Messages of the grid window.
enum GridMessage : UINT {
    kGridAddColumn = 1124,       // (width, heading)
    kGridAppendRow = 1125,       // (row height or 0, repaint)
    kGridRowCount = 1126,
    kGridFirstRow = 1127,
    kGridNextColumn = 1128,
    kGridNextRow = 1129,
    kGridColumn = 1130,          // (column, 1) select; (-1, 0) ask
    kGridRow = 1131,             // (row, 1) select; (-1, 0) ask
    kGridInsertRow = 1132,       // above the current row
    kGridSetText = 1136,         // (column, text) of the current row
    kGridGetText = 1137,         // (size, buffer) of the current cell
    kGridAttachEditor = 1138,    // (column, combo)
    kGridEditor = 1139,
    kGridStyleA = 1140,
    kGridStyleB = 1141,
    kGridSetData = 1142,         // (0, value) of the current cell
    kGridGetData = 1143,
    kGridEmptyRow = 1144,
    kGridNoValueText = 1145,     // (0, text) for the current column
    kGridDeleteRow = 1146,
    kGridTableAnswer = 1148,
    kGridColumnsDone = 1150,
    kGridDeleteAll = 1152,       // (1, 0)
    kGridShowCell = 1153,
    kGridTextLimit = 1154,       // (count, 0) of the last added column
    kGridVisibleRows = 1155,
    kGridOptionsColumn = 1156,
    kGridMeasureText = 1158,     // (flag, text) -> height << 16 | width, twips
    kGridScrollTo = 1160,        // (0, row << 16)
    kGridFirstShown = 1161,      // -> first shown row << 16
    kGridReadOnly = 1162,
};

// Notifications the grid sends its parent (lparam: row << 16 | column).
enum GridNotification : UINT {
    kGridNoteCellChanging = 4096,  // answer 1 to allow
    kGridNoteTypingStarts = 4097,
    kGridNoteTextChanged = 4098,
    kGridNoteEscape = 4099,
    kGridNoteDragStarts = 4100,
    kGridNoteRowsMoved = 4102,
    kGridNoteAnswerOne = 4104,
    kGridNoteTab = 4105,           // wparam bit 0x10: Shift
    kGridNoteTableRequest = 1224,
};

// Columns of the field grid.
enum FieldColumn : int { kColName = 0, kColType = 1, kColSize = 2, kColOptions = 3 };

class FieldGrid {
public:
    explicit FieldGrid(HWND window = nullptr) : window_(window) {}
    HWND Window() const { return window_; }
    void SetWindow(HWND window) { window_ = window; }

    int RowCount() const;
    int CurrentRow() const;
    int CurrentColumn() const;
    // Moves the current cell without the parent being asked.
    void Select(int row, int column) const;
    std::string Text(int row, int column) const;
    void SetText(int row, int column, const std::string& text) const;
    LPARAM Data(int row, int column) const;
    void SetData(int row, int column, LPARAM data) const;
    // Appends an empty row (height 0: as the first).
    void AppendRow(int height = 0) const;
    void InsertRowAbove(int row) const;
    void DeleteRow(int row) const;
    void DeleteAll() const;
    void ShowCell() const;
    int VisibleRows() const;
    int FirstShownRow() const;
    void ScrollTo(int row) const;

    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) const;

private:
    HWND window_;
};
