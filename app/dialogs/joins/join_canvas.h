// The join canvas (window class "jc"): one captioned list box per table of
// a document, laid out as a tree from the view's main table, with a line
// between the two fields of every field pair of every join; the table
// boxes' own window procedure lets the user drag a field onto a field of
// another box to ask the host to join them.
#pragma once

#include <cstdint>
#include <vector>

#include "document_records.h"
#include "platform/win_controls.h"
#include "platform/win_gdi.h"
#include "platform/win_types.h"
#include "platform/win_user.h"
#include "VLMRES_ids.h"

inline constexpr char kJoinCanvasClass[] = "jc";

// Messages of the canvas.
inline constexpr UINT kJcSelectJoin = 1046;    // wParam pair number (0: the last), lParam join id (0: none)
inline constexpr UINT kJcSelectedJoin = 1047;  // answers the selected join id
inline constexpr UINT kJcBoxFocused = 1048;    // lParam the table box that got the focus
inline constexpr UINT kJcPrint = 1224;         // wParam a printer device context

// Host controls the canvas enables, disables and fills.
inline constexpr int kJcHostJoinFields = 102;  // command: join the two selected fields
inline constexpr int kJcHostRemoveTable = 103;
inline constexpr int kJcHostRemoveJoin = 104;
inline constexpr int kJcHostJoinOptions = 105;  // also posted on a double click on a join line
inline constexpr int kJcHostTableLine = 108;
inline constexpr int kJcHostFieldLine = 109;
inline constexpr int kJcHostTableCommand = 110;
inline constexpr int kJcHostTypeLine = 113;
inline constexpr int kJcHostSizeLine = 114;
inline constexpr int kJcHostRebuilt = 126;  // command sent to the host after every rebuild
// The join dialog's template: its canvas checks and re-stores the joins.
inline constexpr int kJoinDialogTemplate = 32734;

// Strings and messages.
inline constexpr int kStringJcTableLine = IDS_JOIN_TABLE_LINE;
inline constexpr int kStringJcFieldLine = IDS_JOIN_FIELD_LINE;
inline constexpr int kStringJcTypeLine = IDS_JOIN_TYPE_LINE;
inline constexpr int kStringJcSizeLine = IDS_JOIN_SIZE_LINE;
inline constexpr int kStringNoSize = 9508;
inline constexpr int kMessageTooManyItems = IDS_MSG_JOIN_TOO_MANY_TABLES;
// Most tables a committed join tree may hold.
inline constexpr int kJcMostTables = 50;
// Preferences: the field-list mode and the host's window rectangle.
inline constexpr int kPrefJcFieldMode = 32705;
// (Ids of their own: 579 names the classic file dialog's preference.)
inline constexpr int kPrefJcLeft = IDS_PREF_JOIN_LEFT, kPrefJcTop = IDS_PREF_JOIN_TOP, kPrefJcWidth = IDS_PREF_JOIN_WIDTH,
                     kPrefJcHeight = IDS_PREF_JOIN_HEIGHT;
// Field-list flags of a table box (the mode lists calculated fields too).
inline constexpr uint32_t kJcFieldsPlain = 752, kJcFieldsWithCalculated = 1648;
// A stored canvas position outside this range is not used.
inline constexpr int kJcMostCoordinate = 16000;
// How near a click must come to a join line to pick it.
inline constexpr int kJcLineTolerance = 5;
// Cursors of the language bundle.
inline constexpr int kCursorJcLine = VGRID_CUR_DRAG, kCursorJcTarget = IDC_JOIN_TARGET,
                     kCursorJcNoDrop = IDC_TABBOX_NO_DROP;

// Node flags: placed in the tree when the canvas was built (a table the
// join dialog adds has it clear); left out of the diagram.
inline constexpr uint32_t kJcNodePlaced = 1;
inline constexpr uint32_t kJcNodeLeftOut = 2;

struct JoinCanvasNode {
    HWND box = nullptr;
    uint16_t join = 0;
    uint16_t parent = 0, firstChild = 0, nextSibling = 0;
    int32_t width = 0, height = 0;  // characters, lines
    int32_t subtreeWidth = 0, subtreeHeight = 0;
    int32_t column = 0, row = 0;
    uint32_t flags = 0;
};

// What a host tells the canvas before creating it: the document and the
// view's main table, its own template and the procedure for table boxes
// (null keeps the list boxes' own).
struct JoinCanvasBinding {
    DocumentRecord* doc = nullptr;
    uint16_t mainTable = 1;
    int hostTemplate = 0;
    WNDPROC boxProc = nullptr;
};
void JoinCanvasBind(const JoinCanvasBinding& binding);
// Whether a table's record went (freed in place, keeping only its id): the
// canvas gives it no box until the schema rebuild closes the gap.
bool JoinTableGone(const TableRecord* t);

// Makes the table the root of its tree (the hosts' change of the main
// table): its former parents hang below it through the same joins; the
// boxes are placed again and the host's OK re-evaluated. 0 for another
// window or table.
int JoinCanvasReroot(HWND canvas, uint16_t table);

// Tree edits of the hosts (each 0 for another window or table; the boxes
// move at the next JoinCanvasLayout): the table becomes the top of its tree;
// it leaves its parent and stands alone under the root; it hangs below
// `parent` through `join`.
int JoinBoxMakeRoot(HWND canvas, uint16_t table);
int JoinBoxUnlink(HWND canvas, uint16_t table);
int JoinBoxLink(HWND canvas, uint16_t child, uint16_t parent, uint16_t join);
// A table added to the document while the canvas is up: a tree of its own,
// not flagged as there from the start. Its box comes with the next layout.
int JoinCanvasAddTable(HWND canvas, uint16_t table);
// Takes a table off the canvas (its box hidden at the next layout) or puts
// it back.
int JoinCanvasSetLeftOut(HWND canvas, uint16_t table, bool leftOut);
// Places every shown box again (making those that are new, hiding those
// left out), recomputes the scroll ranges and the host's OK.
void JoinCanvasLayout(HWND canvas);
// Whether the shown tables hang together in one tree.
bool JoinCanvasAllJoined(HWND canvas);
// The table box last given the focus; null after a click on the canvas.
HWND JoinCanvasFocusedBox(HWND canvas);

LRESULT CALLBACK JoinCanvasProc(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam);
// Registers class "jc" (once); 1 when it exists.
BOOL JoinCanvasRegisterClass(HINSTANCE instance);

// Stores every box's position, in canvas coordinates, as its table's
// canvas position; the node count (root included).
int JoinCanvasArrange(HWND canvas);
// Checks and writes the joins of the tree; 0 after message 32842 when more
// than 50 tables are shown (nothing changed), else 1.
int JoinCanvasCommit(HWND host);
// Whether the field is a key of the node's join or of one of its children's.
bool JoinCanvasFieldJoined(HWND canvas, uint16_t node, uint32_t fieldId);
// The 1-based number of the pair A-B (either order) in the join; 0 when
// absent or when there is no such join.
uint16_t AsstFindJoinIndex(const DocumentRecord* doc, uint16_t joinId, uint32_t fieldA, uint32_t fieldB);
// The host's window rectangle into the join dialog's four preferences.
void JoinCanvasSaveRect(HWND host);
// Nodes (root included) that are not left out.
uint16_t JoinCanvasCountShown(const JoinCanvasNode* nodes, uint16_t count);
// The canvas's nodes (entry 0 the root) and their count; null for another window.
const JoinCanvasNode* JoinCanvasNodes(HWND canvas, uint16_t* count);
// The host's field description lines for row `row` of a table box (the
// table line alone for -1).
void JoinCanvasDescribeItem(HWND canvas, HWND box, int row);
// Whether the point (canvas client coordinates) lies within `tolerance`
// of the segment a-b.
bool GeomPointNearLine(POINT p, POINT a, POINT b, int tolerance);

// The table boxes' window procedure and the canvas's painter for their items.
LRESULT CALLBACK JoinTableBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam);
void JoinTableBoxDrawItem(HWND canvas, const DRAWITEMSTRUCT* item);
// The procedure the canvas replaced on its boxes (every message the box
// procedure leaves goes there).
void JoinTableBoxKeepProc(WNDPROC kept);
// Drag state of the table boxes (0 idle, 1 pressed, 2 dragging a line),
// the target box and row, and the last chosen cursor id.
struct JoinBoxDragView {
    int state;
    HWND target;
    int targetRow;
    int cursorId;
};
JoinBoxDragView JoinTableBoxDrag();

// The field pairs the canvas draws, by table and row of each box, the
// last pair of a join first.
struct JoinCanvasPairRef {
    uint16_t join, pair;
    uint16_t tableA, tableB;
    int rowA, rowB;
};
std::vector<JoinCanvasPairRef> JoinCanvasPairs(HWND canvas);
// The canvas font's character width (average + 2) and line height.
void JoinCanvasCharSize(HWND canvas, int* charWidth, int* lineHeight);

// Printing on a printer DC: the tiles (pages across and down) the diagram
// takes; the pages printed, 0 without boxes or a usable DC.
void JoinCanvasPrintTiles(HWND canvas, HDC printer, int* across, int* down);
int JoinCanvasPrint(HWND canvas, HDC printer);
