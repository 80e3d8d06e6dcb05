// A dialog grid over the "tvGrid" control (the field definition and text
// layout dialogs use it): a worksheet grid window
// (class "tvGrid") reached only through its window messages. FieldGrid
// wraps those messages; every call on a missing grid answers nothing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_types.h"
#include "tv_grid.h"

inline constexpr const char* kGridClassName = kTvGridClassName;

// Messages of the grid window.
enum GridMessage : UINT {
    kGridAddColumn = kTvgAddColumn,       // (width, heading)
    kGridAppendRow = kTvgAddRow,       // (row height or 0, repaint)
    kGridRowCount = kTvgCount,
    kGridFirstRow = kTvgFirstCell,
    kGridNextColumn = kTvgNextCell,
    kGridNextRow = kTvgNextRow,
    kGridColumn = kTvgColumn,          // (column, 1) select; (-1, 0) ask
    kGridRow = kTvgRow,             // (row, 1) select; (-1, 0) ask
    kGridInsertRow = kTvgInsertRow,       // above the current row
    kGridSetText = kTvgSetText,         // (-, text) of the current cell
    kGridGetText = kTvgCopyText,         // (size, buffer) of the current cell
    kGridSelectedRows = kTvgSelectedRows,  // -> first | last << 16
    kGridAttachEditor = kTvgAttachEditor,    // (1, combo) to the current column
    kGridEditor = kTvgEditor,
    kGridStyleA = kTvgHeaderFont,
    kGridStyleB = kTvgCellFont,
    kGridSetData = kTvgValue,         // (0, value) of the current cell
    kGridGetData = kTvgChoiceData,
    kGridEmptyRow = kTvgKey,
    kGridNoValueText = kTvgProtect,     // (0, text) for the current column
    kGridDeleteRow = kTvgDeleteRows,
    kGridTableAnswer = kTvgPrint,
    kGridColumnsDone = 1150,
    kGridDeleteAll = kTvgClear,       // (1, 0)
    kGridShowCell = kTvgShowCell,
    kGridTextLimit = kTvgTextLimit,       // (count, 0) of the last added column
    kGridVisibleRows = kTvgVisibleRows,
    kGridOptionsColumn = kTvgColumnReadOnly,
    kGridMeasureText = kTvgTextExtent,     // (flag, text) -> height << 16 | width, twips
    kGridScrollTo = kTvgScrollTo,        // (0, row << 16)
    kGridFirstShown = kTvgTopLeft,      // -> first shown row << 16
    kGridReadOnly = kTvgRowReadOnly,
};

// Notifications the grid sends its parent (lparam: row << 16 | column).
enum GridNotification : UINT {
    kGridNoteCellChanging = kTvgNoteCellChanged,  // answer 1 to allow
    kGridNoteTypingStarts = kTvgNoteEditChange,
    kGridNoteTextChanged = kTvgNoteEditDone,
    kGridNoteEscape = kTvgNoteEscape,
    kGridNoteDragStarts = kTvgNoteSelection,
    kGridNoteRowsMoved = kTvgNoteEditState,
    kGridNoteAnswerOne = kTvgNoteRemoval,
    kGridNoteTab = kTvgNoteTab,           // wparam bit 0x10: Shift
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
    // The run of rows the grid's selection covers; false when the grid
    // gives none that holds the current row.
    bool SelectedRows(int* first, int* last) const;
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
