// A list box's lines kept in one block of moveable memory: u16 count, u16
// stride (longest line + 1), then `count` slots of `stride` bytes, each line
// terminated within its slot. Dialogs save a list into it and fill a list
// back from it.
#pragma once

#include <string>
#include <vector>

#include "platform/win_types.h"

inline constexpr int kListTableNotifyId = 110;

// The lines of a table; a block too short for its count and stride (or a
// stride of 0 with lines) gives the lines that fit whole, never more.
std::vector<std::string> ListTableLines(HGLOBAL table);
// Adds the table's lines (none for null) to `list`, then an empty line,
// selects that and tells the list's parent (WM_COMMAND, item 110,
// LBN_SELCHANGE).
void DlgFillListFromTable(HWND list, HGLOBAL table);
// The list's lines as a table: `table` resized when given, else a new
// block; null when no block could be had (the given one is left as it was).
HGLOBAL DlgListToTable(HGLOBAL table, HWND list);
