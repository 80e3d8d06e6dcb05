// The dialog grid control, window class "tvGrid": a small editable table
// that dialogs drive with numbered window messages and that tells its
// parent about the user's moves and typing with notification messages.
#pragma once

#include "platform/win_types.h"

inline constexpr char kTvGridClassName[] = "tvGrid";

// Messages the control answers (wParam, lParam -> result). Column and row
// indexes count from 0; the current cell is the control's column and row.
enum TvGridMessage : UINT {
    kTvgAddColumn = 1124,     // (width in pixels or 0xFFFF: the rest, title) -> 1
    kTvgAddRow = 1125,        // (row height in pixels or 0) -> 1, the new row current
    kTvgCount = 1126,         // (0 rows, other columns) -> count
    kTvgFirstCell = 1127,
    kTvgNextCell = 1128,      // -> 1 when moved
    kTvgNextRow = 1129,       // -> 1 when moved
    kTvgColumn = 1130,        // (index, 1 = no redraw) move; (-1 or -2) ask
    kTvgRow = 1131,           // as kTvgColumn for rows
    kTvgInsertRow = 1132,     // (row height or 0): an empty row before the current one
    kTvgSelectedRows = 1133,  // -> first | last << 16: the selection's rows (the current row alone without one)
    kTvgGetCellText = 1134,   // (row << 16 | column, std::string*) -> 1 when the cell exists
    kTvgSetText = 1136,       // (-, text) of the current cell
    kTvgCopyText = 1137,      // (buffer size, buffer) -> 1 when the cell exists
    kTvgAttachEditor = 1138,  // (1 combo box, 2 a pop-up menu, other a window; 3 keeps its parent, editor)
    kTvgEditor = 1139,        // -> the current column's editor (window or menu)
    kTvgHeaderFont = 1140,    // (-, point size | style bits << 16)
    kTvgCellFont = 1141,
    kTvgValue = 1142,         // (-, value): sets the current cell's value -> the value
    kTvgChoiceData = 1143,    // -> item data of the current cell's choice
    kTvgKey = 1144,           // (key code)
    kTvgProtect = 1145,       // (-, text): protected text (style 0x2000), else read-only
    kTvgDeleteRows = 1146,    // (-1 the selection's rows, other the current row)
    kTvgColumnToFirst = 1147,
    kTvgPrint = 1148,         // (printer DC, title)
    kTvgScrollRange = 1149,
    kTvgSize = 1151,          // -> width | height << 16 in pixels
    kTvgClear = 1152,         // (0 columns too, other keeps them)
    kTvgShowCell = 1153,
    kTvgTextLimit = 1154,     // (characters) of the current column's editor
    kTvgVisibleRows = 1155,
    kTvgColumnReadOnly = 1156,
    kTvgKeyEditing = 1157,
    kTvgTextExtent = 1158,    // (0 header font, other cell font; text) -> width | height << 16, twips
    kTvgDropChained = 1159,
    kTvgScrollTo = 1160,      // (-, column | row << 16) -> 1 when both exist
    kTvgTopLeft = 1161,       // -> first shown column | first shown row << 16
    kTvgRowReadOnly = 1162,
    kTvgMayCloseEditor = 1163,
};

// Notifications sent to the parent; wParam is the control's window.
enum TvGridNotification : UINT {
    kTvgNoteCellChanged = 4096,  // (column | row << 16) a zero answer vetoes the move
    kTvgNoteEditChange = 4097,   // an editor's text changed
    kTvgNoteEditDone = 4098,     // an editor lost the focus
    kTvgNoteEscape = 4099,       // posted after Escape
    kTvgNoteSelection = 4100,    // a drag starts: three u16 {0 rows or 1 columns, first, last}
    kTvgNoteEditState = 4102,    // the dragged rows or columns moved
    kTvgNoteRemoval = 4104,      // (first | gap << 16) may they move? zero refuses
    kTvgNoteTab = 4105,          // (0x10 with Shift, column | row << 16) zero keeps the cell
};

// Control style bits (the low word of the window style).
enum TvGridStyle : DWORD {
    kTvgRowHeaders = 0x0001,
    kTvgColumnHeaders = 0x0002,
    kTvgSmallHeaders = 0x0004,
    kTvgMouseSelect = 0x0008,
    kTvgColumnHeaderSelects = 0x0010,  // a press on a column title selects the column
    kTvgRowHeaderSelects = 0x0020,     // a row header's selection covers whole rows
    kTvgColumnsResize = 0x0040,        // dragging a column title's right edge sets the column's width
    kTvgColumnsDrag = 0x0100,          // a press on selected columns may drag them
    kTvgFramed = 0x1000,
    kTvgProtectedText = 0x2000,
    kTvgFitRows = 0x4000,
};

// Registers the class once per process; 1 when it is there.
int TvGridRegisterClass();
// A grid control child of `parent` over the rectangle (pixels); null when
// the class cannot be registered or the window cannot be made.
HWND ViewCreateSampleWindow(HWND parent, const RECT* rect, DWORD style);
// 1 for Tab with the Control key down.
int TvGridIsCtrlTab(WPARAM key);
LRESULT CALLBACK TvGridWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The window procedure put on attached editors: Tab moves from cell to cell.
LRESULT CALLBACK TvGridEditProc(HWND editor, UINT message, WPARAM wParam, LPARAM lParam);
