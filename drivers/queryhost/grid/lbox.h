// The grid window class "LBOX": a table of text cells with fixed title rows
// and columns, row and column headers, a cell cursor and an in-place edit
// control, driven by private messages from its parent and reporting what
// the user did by WM_COMMAND notifications.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace lbox {

// Private messages (first parameter / second parameter as named).
enum Message : UINT {
    LBM_SETSTYLE = 1124,
    LBM_GETSTYLE = 1125,
    LBM_SETCOLUMNRUN = 1126,
    LBM_SETCOLUMNLIST = 1127,
    LBM_SETHSCROLLSTEP = 1128,
    LBM_SETZONESTYLES = 1129,
    LBM_SETSIZE = 1130,
    LBM_SETTITLECOUNTS = 1131,
    LBM_GETPAGEMETRICS = 1132,
    LBM_GETFETCHREQUEST = 1134,
    LBM_GETSIZE = 1135,
    LBM_SETFRAME = 1136,
    LBM_GETFRAME = 1137,
    LBM_SETROWRUN = 1138,
    LBM_SETROWLIST = 1139,
    LBM_GETROWINFO = 1140,
    LBM_GETCOLUMNINFO = 1141,
    LBM_DELETEROW = 1144,
    LBM_INSERTROW = 1145,
    LBM_SETHEADERMETRICS = 1142,
    LBM_GETHEADERMETRICS = 1143,
    LBM_SETROWTEXTS = 1146,
    LBM_DELETECOLUMN = 1147,
    LBM_INSERTCOLUMN = 1148,
    LBM_SETCOLUMNTEXTS = 1149,
    LBM_SETCELLTEXT = 1150,
    LBM_GETCELLTEXT = 1151,
    LBM_CLEARROWS = 1152,
    LBM_LOADCELLS = 1153,
    LBM_REFRESH = 1154,
    LBM_GETEDITTEXT = 1156,
    LBM_SETCURSOR = 1157,
    LBM_GETCURSOR = 1158,
    LBM_GETLASTMOUSE = 1159,
    LBM_GETSCROLLTRACK = 1160,
    LBM_COMMITEDIT = 1161,
    LBM_GETRESIZEINFO = 1162,
    LBM_SETCURSORPENDING = 1163,
    LBM_SETEDITSEL = 1164,
    LBM_GETEDITSEL = 1165,
    LBM_SELECTITEM = 1166,
    LBM_GETNEXTSELECTED = 1167,
    LBM_SELECTLIST = 1168,
    LBM_LISTSELECTED = 1169,
    LBM_SELECTBLOCK = 1170,
    LBM_COUNTSELECTED = 1171,
    LBM_CLIPBOARD = 1174,
    LBM_GETCLIPBOARDABILITIES = 1175,
    LBM_SETREDRAW = 1184,
    LBM_SETVIRTUAL = 1185,
    LBM_SETEDITOPTIONS = 1186,
    LBM_SETROWTITLES = 1194,
    LBM_SETCOLUMNTITLES = 1195,
    LBM_SETCORNERTEXT = 1196,
    LBM_GETFIXEDVALUE = 1204,
    LBM_GETCHILDWINDOWS = 1214,
    LBM_NOOP = 1224,
    LBM_SETCELLCOLORS = 1234,
    LBM_GETCELLCOLORS = 1235,
    LBM_SETVIEWORIGIN = 1244,
    LBM_GETVIEWORIGIN = 1245,
};

// Notification codes (high word of the WM_COMMAND sent to the parent).
enum Notify : WORD {
    GRN_EDITCOMMIT = 101,
    GRN_ATFIRSTROW = 103,
    GRN_ATLASTPAGE = 104,
    GRN_SCROLLED = 105,
    GRN_HSCROLLED = 106,
    GRN_FETCH = 109,
    GRN_VSCROLLEND = 131,
    GRN_HSCROLLEND = 132,
    GRN_ATLEFTEND = 133,
    GRN_ATRIGHTEND = 134,
    GRN_SELECTIONCLEARED = 102,
    GRN_RIGHTBUTTON = 108,
    GRN_ROWSELECTION = 110,
    GRN_COLUMNSELECTION = 111,
    GRN_CELLSELECTION = 112,
    GRN_ROWMARKS = 113,
    GRN_COLUMNMARKS = 114,
    GRN_CORNER = 115,
    GRN_DOUBLECLICK = 0x7B,
    GRN_ENTER = 107,
    GRN_ESCAPE = 119,
    GRN_CTRLENTER = 121,
    GRN_EDITCHANGE = 124,
    GRN_EDITFIRSTCHANGE = 125,
    GRN_EDITLIMIT = 126,
    GRN_SETFOCUS = 127,
    GRN_KILLFOCUS = 128,
    GRN_CURSORMOVED = 129,
};

// Colour values of the set requests.
constexpr int32_t kDefaultColor = -250, kUnchangedColor = -251;
constexpr uint16_t kCellCapacity = 10917;

// Position kinds.
enum Kind : uint16_t {
    kCell = 1,
    kMarker = 2,
    kRowHeader = 4,
    kColHeader = 8,
    kCorner = 16,
    kColBorder = 64,
    kNoPosition = 128
};

// Style bits.
enum Style : uint32_t {
    kVScroll = 0x1,
    kHScroll = 0x2,
    kBorder = 0x4,
    kExtendedSel = 0x8,
    kMultipleSel = 0x10,
    kToggleSel = 0x20,
    kSingleSel = 0x40,
    kAddModeAlways = 0x80,
    kNoSelect = 0x100,
    kUnitRows = 0x200,
    kUnitCols = 0x400,
    kUnitCells = 0x800,
    kColHeaders = 0x1000,
    kRowHeaders = 0x2000,
    kMarkerStrip = 0x4000,
    kEditable = 0x8000,
    kColumnLines = 0x20000,  // horizontal line scrolling moves by columns
    kResizable = 0x800000,
};

// Format bits of columns and rows.
enum Format : uint16_t { kRight = 0x2, kCentre = 0x4, kReadOnly = 0x8, kVLine = 0x10, kHLine = 0x20 };

struct LboxPos {
    uint16_t kind, row, col;
};

struct LboxSelRequest {
    uint8_t select;  // 1 select, 0 deselect
    uint16_t kind;   // 0 rows, 1 columns, 2 cells, 3 row marks, 4 column marks, 5 corner
    uint16_t row, col, rowCount, colCount;
    const uint16_t* list;
};

// Message 1167: which (2 or 4, for mode 2 in the cells unit), mode (0 row,
// 1 column, 2 cell, 3 row mark, 4 column mark) and where the search starts.
struct LboxNextRequest {
    uint8_t which;
    uint16_t mode, row, col;
};

struct LboxEditSel {
    uint16_t start, end;
};

struct LboxResizeInfo {
    uint16_t column, width;
};

struct LboxSize {
    uint16_t rows, cols;
};

struct LboxCellText {
    uint16_t row, col;
    char* text;
};

struct LboxRowInsert {
    uint16_t position;         // 0xFFFF appends after the last row
    uint16_t firstTextColumn;  // first data column that takes a text
    const char* const* texts;  // null-ended
};

struct LboxColumnInfo {
    uint16_t column, width, textLimit, titleFormat;
    int32_t titleTextColor, titleBkColor;
    uint16_t dataFormat;
    int32_t dataTextColor, dataBkColor;
};

// Formats and colours of a row: the title format and colours govern its
// cells in title columns, the data ones the rest.
struct LboxRowInfo {
    uint16_t row, titleFormat;
    int32_t titleTextColor, titleBkColor;
    uint16_t dataFormat;
    int32_t dataTextColor, dataBkColor;
};

struct LboxColumnInsert {
    uint16_t position;            // 0xFFFF appends after the last column
    uint16_t firstTextRow;        // first data row that takes a text
    const char* const* texts;     // null-ended
    const LboxColumnInfo* info;   // width, text limit and formats of the new column
};

struct LboxTitles {
    uint16_t first, count;
    const char* const* texts;
};

struct LboxFrame {
    int16_t borderWidth;  // -1 leaves it unchanged
    int32_t frameColor, bkColor, editBkColor;
};

struct LboxHeaderMetrics {
    int32_t colHeaderHeight, rowHeaderWidth, headerTextColor;
};

struct LboxCellColors {
    uint16_t row, col;
    int32_t textColor, bkColor;
};

struct LboxPageMetrics {
    uint16_t visibleRows, pageRows, pageCols, topRow, bottomRow, leftCol, rightCol;
};

struct LboxOrigin {
    uint16_t kind, row, col, unused, pixels;
};

// Message 1153, the parent's answer to notification 109: the held window
// (first data row and column; row and column counts include the title rows
// and columns) and its texts row by row, null-ended.
struct LboxCellLoad {
    uint16_t firstRow, firstCol, rows, cols;
    const char* const* texts;
};

// Message 1154: kind 1 a cell, 0x20 a row, 0x40 a column, 0xFF everything.
struct LboxRefreshRequest {
    uint16_t kind, row, col;
};

// Registers the class (null name: "LBOX") with the module whose cursors it
// uses; 0 when it was already registered or cannot be.
ATOM LboxRegister(HINSTANCE instance, const char* className);

}  // namespace lbox
