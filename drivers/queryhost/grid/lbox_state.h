// The per-window state of a grid, found through window word 4.
#pragma once

#include <cstdint>
#include <vector>

#include "lbox.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"

namespace lbox {

struct LboxCell {
    const char* text;  // the caller's string; null is an empty cell
    uint16_t flags;
};

struct LboxColorNode {
    uint16_t row;
    int32_t textColor, bkColor;
};

// A run of selected rows in one column (the cells unit).
struct LboxRange {
    uint16_t first, count;
};

struct LboxColumn {
    uint16_t width = 100, textLimit = 32, titleFormat = 0x11;
    int32_t titleTextColor = kDefaultColor, titleBkColor = kDefaultColor;
    uint16_t dataFormat = 0x11;
    int32_t dataTextColor = kDefaultColor, dataBkColor = kDefaultColor;
    uint8_t selFlags = 0, savedSelFlags = 0;
    const char* title = nullptr;
    std::vector<LboxColorNode> colors;  // sorted by row, at most one per row
    std::vector<LboxRange> ranges;      // sorted, disjoint and never touching
    uint32_t selCellCount = 0;          // the rows of all ranges
};

struct LboxRow {
    uint8_t selFlags = 0, savedSelFlags = 0;
    uint16_t titleFormat = 0;
    int32_t titleTextColor = kDefaultColor, titleBkColor = kDefaultColor;
    uint16_t dataFormat = 0;
    int32_t dataTextColor = kDefaultColor, dataBkColor = kDefaultColor;
    const char* title = nullptr;
};

struct LboxState {
    uint32_t style = 0x0D;
    std::vector<LboxCell> cells;
    std::vector<LboxColumn> columns;
    std::vector<LboxRow> rows;
    uint16_t visibleRows = 0, titleRows = 0, titleCols = 0, pageRows = 0, pageCols = 0;
    uint16_t topRow = 0, bottomRow = 0, leftCol = 0, rightCol = 0;
    bool hasFocus = false;
    uint16_t curRow = 0, curCol = 0, curKind = kNoPosition;
    LboxPos lastMouse{kNoPosition, 0, 0};
    uint16_t editRow = 0, editCol = 0, editOptions = 1;
    uint16_t notifyCode = 0;
    bool editLoading = false, editChanged = false;
    // A cursor set while the grid had no focus waits for it (1163).
    bool cursorPending = false;
    LboxPos savedCursor{kNoPosition, 0, 0};
    LboxEditSel pendingEditSel{0, 0};
    int32_t totalColsWidth = 0, titleColsWidth = 0, hOffset = 0;
    int32_t rowHeight = 0, clientHeight = 0, clientWidth = 0;
    int32_t colHeaderHeight = 11, rowHeaderWidth = 10, hScrollStep = 16;
    uint16_t rowCount = 0, colCount = 0;
    uint16_t markedRowCount = 0, selRowCount = 0, markedColCount = 0, selColCount = 0;
    uint16_t anchorRow = 0, anchorCol = 0;
    bool resizing = false, resizeLeftMoves = false, resizeChanged = false;
    uint16_t resizeCol = 0;
    int32_t resizeLeftEdge = 0, resizeRightEdge = 0;
    bool anchorValid = false, addMode = false, allSelected = false;
    // A press and its drag: the press's kind, the selection's moving end,
    // the auto-scroll (timer 1) and double-click wait (timer 2) timers and
    // what the end of the press reports.
    uint16_t pressKind = 0, lastSelKind = 0, selEndRow = 0, selEndCol = 0;
    int vScrollDir = 0, hScrollDir = 0;
    POINT lastMousePoint{0, 0};
    bool mouseDown = false, dragAdd = false, autoScrollTimer = false, clickTimer = false;
    bool selChangedByMouse = false, doubleClicked = false, vScrolled = false, hScrolled = false;
    uint16_t cellCapacity = kCellCapacity;
    bool virtualMode = false;
    HWND editWnd = nullptr, hwnd = nullptr, vScrollWnd = nullptr;
    uint16_t vScrollMax = 0;
    uint16_t zoneStyles[4] = {2, 2, 2, 2};
    bool redraw = true;
    RECT innerRect{}, cellRect{}, rowHeaderRect{}, colHeaderRect{};
    const char* cornerText = nullptr;
    uint16_t borderWidth = 1;
    COLORREF frameColor = 0, bkColor = 0, textColor = 0, selBkColor = 0, selTextColor = 0, headerTextColor = 0;
    int32_t editBkColor = kDefaultColor;
    HBRUSH editBkBrush = nullptr;
    // The data rows and columns the cell window holds: in virtual mode the
    // window the parent last loaded, otherwise all of them (see HeldWindow).
    uint16_t heldFirstRow = 0, heldRows = 0, heldFirstCol = 0, heldCols = 0;
    // Horizontal position: leftOutWidth + hOffset pixels from the left edge
    // of the first data column; leftOutWidth is what lies left of the held columns.
    int32_t leftOutWidth = 0, heldColsWidth = 0;
    RECT rowScrollRect{}, colScrollRect{};
    HWND hScrollWnd = nullptr;
    uint16_t hScrollMax = 0;
    // Top row and left column before and after the last scroll request (1160).
    uint16_t scrollTrack[4] = {};
    // The window asked for by notification 109 (1134): first row, first column, rows, columns.
    uint16_t fetchRequest[4] = {};
    uint16_t loadTag = 0;
    bool busy = false;
};

struct LboxHeld {
    uint16_t firstRow, rows, firstCol, cols;
};

LboxState* StateOf(HWND window);

// The cursors shown over row headers, column headers, the marker strip and a
// column border, shared by every grid.
struct GridCursors {
    HCURSOR row = nullptr, col = nullptr, cell = nullptr, size = nullptr;
};
extern GridCursors g_cursors;

// Cell window.
LboxCell* LboxCellAt(LboxState& s, uint16_t row, uint16_t col);
bool CellsFit(uint32_t rows, uint32_t cols);
void RebuildCells(LboxState& s, uint16_t rows, uint16_t cols);
void LboxSetVirtual(LboxState& s, bool on);

// Layout and geometry.
LboxHeld HeldWindow(const LboxState& s);
int32_t ColumnsWidth(const LboxState& s, uint32_t first, uint32_t end);
void LboxComputeVisibleCols(LboxState& s);
void LboxPlaceEdit(LboxState& s);
void LboxRelayout(LboxState& s);
bool CellRect(const LboxState& s, uint16_t row, uint16_t col, RECT& out);
LboxPos HitTest(const LboxState& s, int x, int y);
void RepaintCell(LboxState& s, uint16_t row, uint16_t col);
void Repaint(LboxState& s);
bool RowOnScreen(const LboxState& s, uint16_t row);
void ScrollToRow(LboxState& s, uint16_t row);
void ScrollToCol(LboxState& s, uint16_t col);

// Scrolling.
// The largest position a scroll bar takes as it is; past it positions are halved.
inline constexpr int32_t kLboxLastUnscaled = 32767;
// Keeps the top row and left column in scrollTrack[slot] and [slot + 1]
// (slot 0 before a scroll request, 2 after it).
inline void LboxTrackScroll(LboxState& s, int slot) {
    s.scrollTrack[slot] = s.topRow;
    s.scrollTrack[slot + 1] = s.leftCol;
}
HWND LboxPlaceBar(LboxState& s, HWND bar, DWORD style, int id, const RECT& r);
void LboxPlaceVScrollBar(LboxState& s);
void LboxSetVScrollPos(LboxState& s);
LRESULT LboxVScroll(LboxState& s, int code, int argument);
void LboxPlaceHScrollBar(LboxState& s);
void LboxSetHScrollPos(LboxState& s);
LRESULT LboxHScroll(LboxState& s, int code, int argument);
LRESULT LboxSetViewOrigin(LboxState& s, const LboxOrigin* origin);
LRESULT LboxGetScrollTrack(const LboxState& s, uint16_t* out);

// Virtual mode: the held window and fetching it from the parent.
void LboxHeldRowsFrom(const LboxState& s, uint16_t row, uint16_t& first, uint16_t& count);
void LboxHeldRowsTo(const LboxState& s, uint16_t row, uint16_t& first, uint16_t& count);
bool LboxFetchRows(LboxState& s, uint16_t first, uint16_t count);
void LboxHeldColsFrom(const LboxState& s, uint16_t col, uint16_t& first, uint16_t& count);
void LboxHeldColsTo(const LboxState& s, uint16_t col, uint16_t& first, uint16_t& count);
bool LboxFetchCols(LboxState& s, uint16_t first, uint16_t count);
bool LboxAllColsHeld(const LboxState& s);
bool LboxRowsHeld(const LboxState& s, uint16_t first, uint16_t last);
void LboxReloadEdit(LboxState& s);
LRESULT LboxLoadCells(LboxState& s, uint16_t tag, const LboxCellLoad* request);
LRESULT LboxRefresh(LboxState& s, const LboxRefreshRequest* request);

// Content.
LRESULT SetSize(LboxState& s, const LboxSize* size);
LRESULT SetTitleCounts(LboxState& s, const LboxSize* counts);
LRESULT SetColumnRun(LboxState& s, uint16_t count, const LboxColumnInfo* info);
LRESULT SetColumnList(LboxState& s, uint16_t count, const LboxColumnInfo* infos);
LRESULT GetColumnInfo(LboxState& s, uint16_t column, LboxColumnInfo* out);
LRESULT SetRowRun(LboxState& s, uint16_t count, const LboxRowInfo* info);
LRESULT SetRowList(LboxState& s, uint16_t count, const LboxRowInfo* infos);
LRESULT GetRowInfo(const LboxState& s, uint16_t row, LboxRowInfo* out);
LRESULT InsertRow(LboxState& s, const LboxRowInsert* request);
LRESULT DeleteRow(LboxState& s, uint16_t row);
LRESULT ClearRows(LboxState& s);
LRESULT InsertColumn(LboxState& s, const LboxColumnInsert* request);
LRESULT DeleteColumn(LboxState& s, uint16_t col);
LRESULT SetCellText(LboxState& s, const LboxCellText* request);
LRESULT GetCellText(LboxState& s, LboxCellText* request);
LRESULT SetRowTexts(LboxState& s, uint16_t row, const char* const* texts);
LRESULT SetColumnTexts(LboxState& s, uint16_t col, const char* const* texts);
LRESULT SetTitles(LboxState& s, const LboxTitles* request, bool rows);
LRESULT SetFrame(LboxState& s, const LboxFrame* frame);
LRESULT SetCellColors(LboxState& s, const LboxCellColors* request);
LRESULT GetCellColors(LboxState& s, LboxCellColors* request);
LRESULT SetStyle(LboxState& s, uint32_t style);
COLORREF CellBackground(const LboxState& s, uint16_t row, uint16_t col);
COLORREF CellTextColor(const LboxState& s, uint16_t row, uint16_t col);
uint16_t CellFormat(const LboxState& s, uint16_t row, uint16_t col);

// Selection.
bool LboxClickSelect(LboxState& s, uint16_t row, uint16_t col, bool shift, bool ctrl);
LRESULT SelectItem(LboxState& s, const LboxSelRequest* request);
LRESULT CountSelected(const LboxState& s, WPARAM what);
LRESULT SelectBlock(LboxState& s, const LboxSelRequest* request);
LRESULT SelectList(LboxState& s, uint16_t entries, const LboxSelRequest* request);
LRESULT ListSelected(const LboxState& s, WPARAM what, void* out);
LRESULT NextSelected(const LboxState& s, const LboxNextRequest* request);
bool RowSelected(const LboxState& s, uint16_t row, uint16_t col);

// Clicks and drags (lbox_mouse.cpp uses them).
bool LboxClickSelectable(const LboxState& s, uint16_t row, uint16_t col);
bool LboxCellSelectable(const LboxState& s, uint16_t row, uint16_t col);
bool LboxCanTakeCursor(const LboxState& s, uint16_t row, uint16_t col, uint16_t kind);
bool LboxHeaderClickSelect(LboxState& s, const LboxPos& hit, bool shift, bool ctrl);
bool LboxEditCellClick(LboxState& s, uint16_t row, uint16_t col);
bool LboxKeySelect(LboxState& s, const LboxPos& target, bool shift, bool ctrl, bool space);
bool LboxCursorToCorner(LboxState& s);
void LboxNotifySelection(LboxState& s, uint16_t kind);
void LboxKeepAnchor(LboxState& s);
void LboxSaveSelFlags(LboxState& s);
void LboxEndDragAdd(LboxState& s);
void LboxDragSetItems(LboxState& s, bool rows, uint16_t first, uint16_t last, uint8_t bits, bool on, bool exclusive);
void LboxDragRestoreItem(LboxState& s, bool rows, uint16_t i, uint8_t bits, bool restore);
void LboxReport(LboxState& s);
LRESULT LboxTimer(LboxState& s, WPARAM timer);

// Cell ranges (the cells unit): each column's selected rows.
bool LboxCellSelected(const LboxState& s, uint16_t row, uint16_t col);
void LboxRangeEdit(LboxState& s, uint16_t first, uint16_t col, uint32_t count, bool add);
void LboxShiftRanges(LboxState& s, uint16_t col, uint16_t row, int mode);
void LboxCutRanges(LboxState& s, uint16_t rowCount);
bool LboxClearCells(LboxState& s);
uint32_t LboxTotalSelectedCells(const LboxState& s);
struct LboxRect {
    uint16_t firstCol, lastCol, firstRow, lastRow;
};
void LboxSelectRect(LboxState& s, bool on, LboxRect rect);
std::vector<uint16_t> LboxRowsWithSelectedCells(const LboxState& s);
void LboxSelectAll(LboxState& s, bool on);

// Column resizing.
bool LboxResizeCanStart(const LboxState& s, uint16_t col, bool ctrl);
bool LboxStartResize(LboxState& s, uint16_t col, int x);
void LboxDragResize(LboxState& s, int x);
void LboxEndResize(LboxState& s);
void LboxCancelResize(LboxState& s);

// Painting.
LRESULT LboxPaint(LboxState& s);
void LboxDraw(LboxState& s, HDC dc);

// Cursor and editing.
LRESULT SetCursorChecked(LboxState& s, const LboxPos* pos);
void LboxSetCursor(LboxState& s, uint16_t row, uint16_t col, uint16_t kind);
bool LboxCommitEdit(LboxState& s);
void LboxEditNotify(LboxState& s, WORD code);
LRESULT GetEditText(LboxState& s, bool copy, LboxCellText* request);
LRESULT SetCursorPending(LboxState& s, const LboxPos* pos);
void LboxApplyPendingCursor(LboxState& s);
LRESULT SetEditSelection(LboxState& s, const LboxEditSel* request);
LRESULT GetEditSelection(const LboxState& s, LboxEditSel* out);
LRESULT ClipboardCommand(LboxState& s, WPARAM command);
LRESULT ClipboardAbilities(const LboxState& s);
void Notify(LboxState& s, WORD code);

// Input.
LRESULT LboxKeyMessage(LboxState& s, UINT message, WPARAM key);
LRESULT LboxMouseMessage(LboxState& s, UINT message, WPARAM keys, int x, int y);

}  // namespace lbox
