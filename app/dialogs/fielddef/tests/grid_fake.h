// A stand-in for the worksheet grid window "tvGrid": rows of four cells
// with text and item data, a current cell, and the notifications a user's
// moves and typing send to the parent dialog.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/win_types.h"

struct FakeGridCell {
    std::string text;
    LPARAM data = 0;
    bool readOnly = false;  // 1162: the user cannot edit the cell
};
struct FakeGridRow {
    std::array<FakeGridCell, 4> cells;
};
struct FakeGrid {
    HWND window = nullptr;
    std::vector<FakeGridRow> rows;
    std::vector<std::string> headings;
    int row = 0, column = 0;
    HWND editor = nullptr;
    int messages = 0;
    // The last answer to the grid's table request (1148): the request's
    // word (a printer DC when the dialog prints) and the table record.
    WPARAM tableAnswerWord = 0;
    LPARAM tableAnswerTable = 0;
};

// Registers the class (once per process); FakeGridOf finds a window's state.
void RegisterFakeGrid();
FakeGrid* FakeGridOf(HWND window);

// What a user does in the grid. Each move asks the parent first (4096).
bool GridMoveTo(HWND grid, int row, int column);
// Moves there, starts typing (4097), replaces the text and reports it (4098).
bool GridType(HWND grid, int row, int column, const std::string& text);
// Tab or Shift+Tab: the parent's answer 0 keeps the cell, else the grid
// moves on (wrapping, as the grid would).
void GridTab(HWND grid, bool shift);
// Drags row `from` to before row `to` (4100, then 4102).
void GridDragRow(HWND grid, int from, int to);
std::string GridCell(HWND grid, int row, int column);
