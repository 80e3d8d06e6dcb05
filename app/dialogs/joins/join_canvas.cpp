// The join canvas: the tree of a document's tables from the view's main
// table, one table box per table placed beside its parent, the join lines,
// selecting a join by clicking near its line, the host's buttons and field
// description, and writing the joins back when the host closes with OK.
#include "join_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "app_state.h"
#include "error_report.h"
#include "join_lookup.h"
#include "joins.h"
#include "list_fill.h"
#include "measurements.h"
#include "message_box.h"
#include "names.h"
#include "platform/vlmrsup.h"
#include "platform/win_resources.h"
#include "preferences.h"
#include "prop_atoms.h"
#include "schema.h"
#include "table_create.h"

namespace {

constexpr int kPropFocusedBox = 0;
// Window words: the selected join, then the canvas's state.
constexpr int kWordSelectedJoin = 0;
// Offset of the second pointer-sized slot, 8 in a 64-bit build. JoinCanvasRegisterClass reserves
// two such slots through cbWndExtra, so a third word needs that size raised as well.
constexpr int kWordState = static_cast<int>(sizeof(LONG_PTR));

// The working state of one canvas window. CreateCanvas allocates it, the window word at kWordState
// holds it and Destroy deletes it. Tree links inside the nodes are indices into the vector, with 0
// as the end mark; that works because node 0, the root, is nobody's child.
struct CanvasState {
    DocumentRecord* doc = nullptr;
    uint16_t mainTable = 1;
    bool joinDialog = false;
    WNDPROC boxProc = nullptr;
    std::vector<JoinCanvasNode> nodes;  // [0] the root, [t] table t
    int charWidth = 8, lineHeight = 16;
    bool largeFont = false;
    // Starts from the preference and can be turned on by CheckJoins; it decides which field flags
    // the boxes are sized and filled with.
    bool fieldMode = false;
    // Belongs to the join id in the window word: the two together name one line. 0 means no pair.
    uint16_t selectedPair = 0;
    bool joinSelected = false;
};

// One binding for the whole program. It must be set before the canvas window is created, because
// CreateCanvas copies the values out of it; a later change does not reach a canvas that already
// exists.
JoinCanvasBinding& Binding() {
    static JoinCanvasBinding b;
    return b;
}

// Gives null for a window of another class, and for a canvas before its state is stored or after
// Destroy, so callers have to test the result. The class name is read into eight bytes, so
// kJoinCanvasClass must not exceed seven characters or no canvas would match.
CanvasState* State(HWND canvas) {
    char name[8] = {};
    if (!canvas || !GetClassNameA(canvas, name, sizeof name) || std::strcmp(name, kJoinCanvasClass) != 0)
        return nullptr;
    return reinterpret_cast<CanvasState*>(GetWindowLongPtrA(canvas, kWordState));
}

uint16_t SelectedJoin(HWND canvas) { return static_cast<uint16_t>(GetWindowLongPtrA(canvas, kWordSelectedJoin)); }

// The fallback is used when there is no resource module and when the string is missing or empty.
// Longer strings are cut at 255 characters.
std::string LoadText(int id, const char* fallback) {
    char text[256] = {};
    if (app::App().resources && LoadStringA(app::App().resources, id, text, sizeof text) > 0) return text;
    return fallback;
}

// A "%s" string with its one argument.
std::string Line(int id, const char* fallback, const std::string& argument) {
    // The argument is spliced in and not passed to a printf, so a percent sign in a table or field
    // name comes out as typed. Only the first "%s" is filled; a string without one is returned
    // unchanged.
    const std::string format = LoadText(id, fallback);
    const size_t at = format.find("%s");
    return at == std::string::npos ? format : format.substr(0, at) + argument + format.substr(at + 2);
}

// A long name keeps its start and end around an ellipsis.
std::string Shorten(const std::string& name, size_t most) {
    if (name.size() <= most) return name;
    // Three characters go to the dots, so the result is exactly `most` long: with 45, 21
    // characters stay at the start and 21 at the end. `most` must be at least 3, since the
    // subtraction is unsigned.
    const size_t keep = most - 3;
    const size_t head = keep / 2;
    return name.substr(0, head) + "..." + name.substr(name.size() - (keep - head));
}

HWND Host(HWND canvas) { return GetParent(canvas); }

void EnableHost(HWND canvas, int id, bool on) {
    if (HWND host = Host(canvas))
        if (HWND control = GetDlgItem(host, id)) EnableWindow(control, on ? TRUE : FALSE);
}

void SetHostText(HWND canvas, int id, const std::string& text) {
    if (HWND host = Host(canvas)) SetDlgItemTextA(host, id, text.c_str());
}

// Returns 0 for a window that is no table box. That cannot be mistaken for a table, because tables
// start at 1 and the root has no box.
uint16_t NodeOfBox(const CanvasState& s, HWND box) {
    for (size_t k = 1; k < s.nodes.size(); ++k)
        if (s.nodes[k].box == box) return static_cast<uint16_t>(k);
    return 0;
}

bool Shown(const JoinCanvasNode& n) { return (n.flags & kJcNodeLeftOut) == 0; }

// ---- the tree ------------------------------------------------------------

void Unlink(CanvasState& s, uint16_t node) {
    JoinCanvasNode& n = s.nodes[node];
    uint16_t* link = &s.nodes[n.parent].firstChild;
    while (*link && *link != node) link = &s.nodes[*link].nextSibling;
    // Following the address of the link makes the first child and a later one the same case: with
    // children 2, 4, 5, removing 4 writes 5 into node 2's nextSibling. The node's parent and join
    // stay as they were, so an AppendChild should follow.
    if (*link == node) *link = n.nextSibling;
    n.nextSibling = 0;
}

// Adds the node as the last child, which keeps the order of its siblings. The node must be out of
// its former list first, because nextSibling is reset here and the rest of that list would be
// lost.
void AppendChild(CanvasState& s, uint16_t parent, uint16_t node, uint16_t join) {
    JoinCanvasNode& n = s.nodes[node];
    n.parent = parent;
    n.join = join;
    n.nextSibling = 0;
    uint16_t* link = &s.nodes[parent].firstChild;
    while (*link) link = &s.nodes[*link].nextSibling;
    *link = node;
}

// Both SizeNode and CreateBoxes take their flags from here, so the height is counted over the same
// choice of fields as the box is filled with.
uint32_t FieldFlags(const CanvasState& s) { return s.fieldMode ? kJcFieldsWithCalculated : kJcFieldsPlain; }

// Sizes are in characters and text rows, not pixels. A longest name of 12 characters gives a width
// of 15, and 6 counted fields give a height of 8. A missing table record gives the minimum width
// of 3.
void SizeNode(CanvasState& s, uint16_t table) {
    JoinCanvasNode& n = s.nodes[table];
    TableRecord* t = schema::DocGetTable(s.doc, table);
    int widest = t ? static_cast<int>(std::strlen(t->displayName)) : 0;
    for (uint16_t f = 0; t && t->fields && f < t->fieldCount; ++f) {
        const uint32_t type = t->fields[f].dataType;
        // Fields of these two types do not widen the box.
        if (type == 4 || type == 6) continue;
        widest = std::max(widest, static_cast<int>(std::strlen(t->fields[f].name)));
    }
    n.width = widest + 3;
    n.height = DocCountFields(s.doc, table, FieldFlags(s)) + 2;
}

// In the join dialog every join is re-stored on the way: a pair naming a
// field that is gone is an internal error and is left out; a calculated key
// turns on the field-list mode.
void CheckJoins(CanvasState& s) {
    for (uint16_t j = 1; j <= s.doc->joinCount; ++j) {
        joins::JoinInfo info{};
        // The join functions return nonzero on failure, so a join number without a usable record
        // is passed over.
        if (joins::JoinGetInfo(s.doc, j, &info)) continue;
        for (uint16_t k = 1; k <= info.pairCount; ++k) {
            uint32_t a = 0, b = 0;
            if (joins::JoinGetFieldPair(s.doc, j, k, &a, &b)) continue;
            if (joins::FieldIdIsCalculated(a) || joins::FieldIdIsCalculated(b)) s.fieldMode = true;
            if (!schema::FldGetById(s.doc, a) || !schema::FldGetById(s.doc, b)) {
                VlmrSupInternalError();
                joins::JoinClearFieldPair(s.doc, j, k);
            }
        }
        joins::JoinSetTables(s.doc, j, info.tableA, info.optionA, info.tableB, info.optionB);
    }
}

void BuildTree(CanvasState& s) {
    const uint16_t count = s.doc->tableCount;
    s.nodes.assign(static_cast<size_t>(count) + 1, JoinCanvasNode{});
    joins::JoinBuildMatrix(s.doc);
    // Has to run before the sizing below: CheckJoins may turn on fieldMode, and SizeNode counts
    // the fields according to it.
    if (s.joinDialog) CheckJoins(s);
    for (uint16_t b = 1; b <= count; ++b) {
        // A table whose record went (freed in place, a gap the schema rebuild
        // has not closed yet) has no box and is no tree of its own.
        if (JoinTableGone(schema::DocGetTable(s.doc, b))) {
            s.nodes[b].flags |= kJcNodeLeftOut;
            continue;
        }
        // The matrix entry for the main table and b is taken as b's parent, so the tree grows
        // outward from the main table. A table with entry 0 becomes a tree of its own under the
        // root.
        uint16_t parent = b == s.mainTable ? 0 : joins::DocGetJoinEntry(s.doc, s.mainTable, b);
        // An entry beyond the table count would index outside the nodes, so such a table hangs
        // under the root instead.
        if (parent > count) parent = 0;
        const uint16_t join = parent ? docopen::TblFindLinkIndex(s.doc, parent, b) : 0;
        // The parent may have a higher number and not be handled yet, as when table 2 hangs below
        // table 5. That is fine, since the node records already exist and the links are plain
        // indices.
        AppendChild(s, parent, b, join);
        s.nodes[b].flags |= kJcNodePlaced;
        SizeNode(s, b);
    }
}

// Makes `node` a tree of its own under the root, its former parent (and
// so on up) hanging below it through the same joins.
void Reroot(CanvasState& s, uint16_t node) {
    const uint16_t parent = s.nodes[node].parent;
    if (parent == 0) return;
    // The former parent is brought to the top first, so it hangs directly under the root when it
    // is unlinked below. For the chain 1, 2, 3, Reroot(3) first yields 2 above 1 and then 3 above
    // 2 above 1.
    Reroot(s, parent);
    // Read before the links change, because the last AppendChild sets the node's own join to 0.
    const uint16_t join = s.nodes[node].join;
    Unlink(s, node);
    Unlink(s, parent);
    AppendChild(s, node, parent, join);
    AppendChild(s, 0, node, 0);
}

// ---- layout --------------------------------------------------------------

void MeasureSubtree(CanvasState& s, uint16_t node) {
    JoinCanvasNode& n = s.nodes[node];
    int widest = 0, rows = 0;
    for (uint16_t c = n.firstChild; c; c = s.nodes[c].nextSibling) {
        if (!Shown(s.nodes[c])) continue;
        MeasureSubtree(s, c);
        widest = std::max(widest, s.nodes[c].subtreeWidth);
        rows += s.nodes[c].subtreeHeight;
    }
    // The trees under the root stand side by side, so their widths add up while the tallest one
    // decides the height. The starting 3 is the outer margin.
    if (node == 0) {
        n.subtreeWidth = 3;
        n.subtreeHeight = 3;
        for (uint16_t c = n.firstChild; c; c = s.nodes[c].nextSibling) {
            if (!Shown(s.nodes[c])) continue;
            n.subtreeWidth += s.nodes[c].subtreeWidth;
            n.subtreeHeight = std::max(n.subtreeHeight, 3 + s.nodes[c].subtreeHeight);
        }
        return;
    }
    // Children stand in one column to the right, stacked. A node 15 wide and 8 high with two
    // leaves 12 wide and 5 high: each leaf subtree is 15 by 8, so this one is 15 + 3 + 15 = 33
    // wide and max(11, 16) = 16 high.
    n.subtreeWidth = n.width + 3 + widest;
    n.subtreeHeight = std::max(n.height + 3, rows);
}

// Needs the sizes from MeasureSubtree. Each child starts where its previous sibling's subtree
// ends: a node 15 wide at column 3, row 3 puts its children at column 21, and after a first child
// 8 rows high the second one starts at row 11.
void PlaceSubtree(CanvasState& s, uint16_t node, int column, int row) {
    JoinCanvasNode& n = s.nodes[node];
    n.column = column;
    n.row = row;
    int childRow = row;
    for (uint16_t c = n.firstChild; c; c = s.nodes[c].nextSibling) {
        if (!Shown(s.nodes[c])) continue;
        PlaceSubtree(s, c, column + n.width + 3, childRow);
        childRow += s.nodes[c].subtreeHeight;
    }
}

bool UsableStoredPosition(int x, int y) {
    // The pair 0, 0 stands for "no position stored", so such a table takes its place from the tree
    // layout.
    if (x == 0 && y == 0) return false;
    return std::abs(x) <= kJcMostCoordinate && std::abs(y) <= kJcMostCoordinate;
}

// The position in canvas pixels. A usable position stored with the table wins over the tree
// layout, so such a table stays put even when the tree changes around it.
POINT PlacedPosition(const CanvasState& s, uint16_t node) {
    uint32_t a = 0, b = 0;
    if (tables::TblGetEngineIds(s.doc, node, &a, &b) == 0) {
        // Back to signed, as positions left of or above the origin are stored as unsigned words:
        // 4294967276 is -20.
        const int x = static_cast<int32_t>(a), y = static_cast<int32_t>(b);
        if (UsableStoredPosition(x, y)) return POINT{x, y};
    }
    const JoinCanvasNode& n = s.nodes[node];
    // Centres the box on the height of its subtree. At row 3, with a subtree of 16 rows and a box
    // of 8, it starts at row 7, which is 112 pixels down at 16 pixels a line.
    return POINT{s.charWidth * (n.column + 1), s.lineHeight * (n.row + (n.subtreeHeight - n.height) / 2)};
}

// Computes columns and rows only; CreateBoxes and PlaceBoxes turn them into window positions, so
// they have to come after it.
void Layout(CanvasState& s) {
    MeasureSubtree(s, 0);
    int column = 3;
    for (uint16_t c = s.nodes[0].firstChild; c; c = s.nodes[c].nextSibling) {
        if (!Shown(s.nodes[c])) continue;
        PlaceSubtree(s, c, column, 3);
        column += s.nodes[c].subtreeWidth;
    }
}

HFONT CanvasFont(HWND canvas) { return reinterpret_cast<HFONT>(SendMessageA(canvas, WM_GETFONT, 0, 0)); }

void CreateBoxes(HWND canvas, CanvasState& s) {
    const int sx = GetScrollPos(canvas, SB_HORZ), sy = GetScrollPos(canvas, SB_VERT);
    HFONT font = CanvasFont(canvas);
    for (uint16_t k = 1; k < s.nodes.size(); ++k) {
        JoinCanvasNode& n = s.nodes[k];
        // Nodes that already have a box are skipped, so this can run again after tables were added
        // and creates just the missing ones.
        if (!Shown(n) || n.box) continue;
        TableRecord* t = schema::DocGetTable(s.doc, k);
        if (!t) continue;
        const POINT at = PlacedPosition(s, k);
        // Created without WS_VISIBLE: the box gets its window procedure, font and fields first and
        // is shown when complete.
        const DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS |
                            LBS_OWNERDRAWFIXED | LBS_NOTIFY;
        // Subtracting the scroll position turns canvas coordinates into client ones. The table
        // number doubles as the child window id, and the same number goes to ListFillFields.
        n.box = CreateWindowExA(0, "LISTBOX", t->displayName, style, at.x - sx, at.y - sy,
                                (n.width + 1) * s.charWidth, n.height * s.lineHeight, canvas,
                                reinterpret_cast<HMENU>(static_cast<uintptr_t>(k)), nullptr, nullptr);
        if (!n.box) continue;
        if (s.boxProc) {
            auto kept = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrA(n.box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s.boxProc)));
            JoinTableBoxKeepProc(kept);
        }
        if (font) SendMessageA(n.box, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        ListFillFields(s.doc, k, canvas, k, FieldFlags(s));
        ShowWindow(n.box, SW_SHOWNOACTIVATE);
    }
}

// The boxes at the places a new layout gives them.
void PlaceBoxes(HWND canvas, CanvasState& s) {
    // Boxes are moved and not resized, so a box keeps the size it was created with even if
    // SizeNode has run again.
    const int sx = GetScrollPos(canvas, SB_HORZ), sy = GetScrollPos(canvas, SB_VERT);
    for (uint16_t k = 1; k < s.nodes.size(); ++k) {
        if (!s.nodes[k].box) continue;
        const POINT at = PlacedPosition(s, k);
        SetWindowPos(s.nodes[k].box, nullptr, at.x - sx, at.y - sy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void DestroyBoxes(CanvasState& s) {
    for (JoinCanvasNode& n : s.nodes)
        if (n.box) {
            DestroyWindow(n.box);
            // Cleared so that CreateBoxes would make a new box and no later loop uses the dead
            // handle.
            n.box = nullptr;
        }
}

// The boxes' extent in canvas coordinates.
RECT BoxExtent(HWND canvas, const CanvasState& s) {
    RECT all{0, 0, 0, 0};
    bool any = false;
    const int sx = GetScrollPos(canvas, SB_HORZ), sy = GetScrollPos(canvas, SB_VERT);
    for (const JoinCanvasNode& n : s.nodes) {
        if (!n.box) continue;
        RECT r{};
        GetWindowRect(n.box, &r);
        MapWindowPoints(nullptr, canvas, reinterpret_cast<POINT*>(&r), 2);
        // The window rectangle is relative to the visible part, so the scroll position is added to
        // make it independent of scrolling.
        OffsetRect(&r, sx, sy);
        if (!any) all = r;
        else UnionRect(&all, &all, &r);
        any = true;
    }
    return all;
}

void UpdateScrollRanges(HWND canvas, const CanvasState& s) {
    RECT client{};
    GetClientRect(canvas, &client);
    const RECT all = BoxExtent(canvas, s);
    // The range starts below 0 when a box lies left of or above the origin. With boxes from -50 to
    // 700 in a client area 400 wide, the horizontal range is -50 to 300, so both ends can be
    // scrolled into view.
    const int minX = std::min(0, static_cast<int>(all.left)), minY = std::min(0, static_cast<int>(all.top));
    const int maxX = std::max(minX, static_cast<int>(all.right - client.right));
    const int maxY = std::max(minY, static_cast<int>(all.bottom - client.bottom));
    SetScrollRange(canvas, SB_HORZ, minX, maxX, TRUE);
    SetScrollRange(canvas, SB_VERT, minY, maxY, TRUE);
}

void UpdateOkButton(HWND canvas, const CanvasState& s) {
    int children = 0;
    for (uint16_t c = s.nodes.empty() ? 0 : s.nodes[0].firstChild; c; c = s.nodes[c].nextSibling)
        if (Shown(s.nodes[c])) ++children;
    // Exactly one shown child of the root means that the shown tables form a single tree; with two
    // or more some table is not joined to the rest, and OK stays disabled.
    EnableHost(canvas, IDOK, children == 1);
    if (HWND host = Host(canvas)) SendMessageA(host, WM_COMMAND, kJcHostRebuilt, reinterpret_cast<LPARAM>(canvas));
}

// ---- join lines ----------------------------------------------------------

struct JoinLine {
    uint16_t join;
    uint16_t pair;
    POINT from, to;
};

// List items carry the field id as their data. The result is -1 when the box does not list the
// field, which the callers take as nothing to draw or select.
int ItemIndexOf(HWND box, uint32_t fieldId) {
    const LRESULT count = SendMessageA(box, LB_GETCOUNT, 0, 0);
    for (LRESULT k = 0; k < count; ++k)
        if (static_cast<uint32_t>(SendMessageA(box, LB_GETITEMDATA, static_cast<WPARAM>(k), 0)) == fieldId)
            return static_cast<int>(k);
    return -1;
}

// Where a field's item sits in canvas coordinates: its box's edges in x,
// the item's vertical middle in y.
bool ItemAnchor(HWND canvas, HWND box, int index, RECT* boxRect, int* middle) {
    if (!box || index < 0) return false;
    const int sx = GetScrollPos(canvas, SB_HORZ), sy = GetScrollPos(canvas, SB_VERT);
    RECT item{};
    SendMessageA(box, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    // The item rectangle is in the box's own client coordinates, so the line's end follows when
    // the list inside the box is scrolled.
    POINT mid{0, (item.top + item.bottom) / 2};
    MapWindowPoints(box, canvas, &mid, 1);
    GetWindowRect(box, boxRect);
    MapWindowPoints(nullptr, canvas, reinterpret_cast<POINT*>(boxRect), 2);
    OffsetRect(boxRect, sx, sy);
    *middle = mid.y + sy;
    return true;
}

// Lists the field pairs that have a line, with the row of each field in its box. Drawing and hit
// testing both go through this list, so they agree on which lines exist.
std::vector<JoinCanvasPairRef> PairRefs(const CanvasState& s) {
    std::vector<JoinCanvasPairRef> refs;
    for (size_t k = 1; k < s.nodes.size(); ++k) {
        // A node holds the join to its parent, so each tree edge is met once, at its child. Joins
        // that are not part of the tree are not listed.
        const uint16_t j = s.nodes[k].join;
        joins::JoinInfo info{};
        if (!j || joins::JoinGetInfo(s.doc, j, &info)) continue;
        if (info.tableA >= s.nodes.size() || info.tableB >= s.nodes.size()) continue;
        HWND boxA = s.nodes[info.tableA].box, boxB = s.nodes[info.tableB].box;
        if (!boxA || !boxB) continue;
        const uint32_t option = joins::JoinGetOption(s.doc, j);
        // Pairs up to the option number are left out: with 5 pairs and option 2, the pairs 5, 4
        // and 3 are listed, in that order.
        for (uint32_t pair = info.pairCount; pair > option; --pair) {
            uint32_t a = 0, b = 0;
            if (joins::JoinGetFieldPair(s.doc, j, static_cast<uint16_t>(pair), &a, &b)) continue;
            const int rowA = ItemIndexOf(boxA, a), rowB = ItemIndexOf(boxB, b);
            if (rowA < 0 || rowB < 0) continue;
            refs.push_back({j, static_cast<uint16_t>(pair), info.tableA, info.tableB, rowA, rowB});
        }
    }
    return refs;
}

std::vector<JoinLine> JoinLines(HWND canvas, const CanvasState& s) {
    std::vector<JoinLine> lines;
    for (const JoinCanvasPairRef& ref : PairRefs(s)) {
        RECT ra{}, rb{};
        int ya = 0, yb = 0;
        if (!ItemAnchor(canvas, s.nodes[ref.tableA].box, ref.rowA, &ra, &ya) ||
            !ItemAnchor(canvas, s.nodes[ref.tableB].box, ref.rowB, &rb, &yb))
            continue;
        JoinLine line{ref.join, ref.pair, {}, {}};
        // The line leaves the right edge of the box further left and enters the left edge of the
        // other, so `from` belongs to table B when B stands further left.
        if (ra.left <= rb.left) {
            line.from = POINT{ra.right, ya};
            line.to = POINT{rb.left, yb};
        } else {
            line.from = POINT{rb.right, yb};
            line.to = POINT{ra.left, ya};
        }
        lines.push_back(line);
    }
    return lines;
}

void Paint(HWND canvas, const CanvasState& s) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(canvas, &ps);
    // With the origin moved by the scroll position, the lines can be drawn in canvas coordinates
    // as JoinLines returns them.
    SetWindowOrgEx(dc, GetScrollPos(canvas, SB_HORZ), GetScrollPos(canvas, SB_VERT), nullptr);
    HPEN thick = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
    const uint16_t selected = SelectedJoin(canvas);
    for (const JoinLine& line : JoinLines(canvas, s)) {
        // A join with several pairs has several lines, so the pair must match too or the whole
        // join would be drawn thick.
        const bool chosen = line.join == selected && line.pair == s.selectedPair;
        SelectObject(dc, chosen ? reinterpret_cast<HGDIOBJ>(thick) : GetStockObject(BLACK_PEN));
        MoveToEx(dc, line.from.x, line.from.y, nullptr);
        LineTo(dc, line.to.x, line.to.y);
    }
    // The thick pen may still be selected, and GDI does not delete a pen that is selected into a
    // device context.
    SelectObject(dc, old);
    DeleteObject(thick);
    EndPaint(canvas, &ps);
}

// ---- selection and the host ----------------------------------------------

int BoxesWithSelection(const CanvasState& s) {
    int n = 0;
    for (const JoinCanvasNode& node : s.nodes)
        if (node.box && SendMessageA(node.box, LB_GETCURSEL, 0, 0) >= 0) ++n;
    return n;
}

void UpdateHostButtons(HWND canvas, const CanvasState& s) {
    // A new join needs one field in each of two boxes, and no selected join, because SelectJoin
    // itself highlights a field in both boxes of an existing one.
    EnableHost(canvas, kJcHostJoinFields, BoxesWithSelection(s) == 2 && SelectedJoin(canvas) == 0);
    auto focused = static_cast<HWND>(GetPropA(canvas, app::PropName(kPropFocusedBox)));
    const uint16_t node = focused ? NodeOfBox(s, focused) : 0;
    TableRecord* t = node ? schema::DocGetTable(s.doc, node) : nullptr;
    // Without a focused table box t is null and the command is disabled; so it is for a table with
    // bit 1 of tableFlags set.
    EnableHost(canvas, kJcHostTableCommand, t && (t->tableFlags & 2) == 0);
}

// Makes a join pair the selected one, or clears the selection with joinId 0. The window word, the
// highlighted fields, the thick line and the host's buttons change together here, so other code
// should go through the kJcSelectJoin message.
void SelectJoin(HWND canvas, CanvasState& s, uint16_t pairWanted, uint16_t joinId) {
    SetWindowLongPtrA(canvas, kWordSelectedJoin, joinId);
    for (const JoinCanvasNode& n : s.nodes)
        if (n.box) SendMessageA(n.box, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    joins::JoinInfo info{};
    const bool exists = joinId && joins::JoinGetInfo(s.doc, joinId, &info) == 0;
    s.selectedPair = 0;
    if (exists) {
        // A wanted pair of 0 picks the join's last pair, which is also the first one PairRefs
        // lists.
        s.selectedPair = pairWanted ? pairWanted : info.pairCount;
        uint32_t a = 0, b = 0;
        // A pair within the option number has no line, so no fields are highlighted for it.
        if (s.selectedPair > joins::JoinGetOption(s.doc, joinId) &&
            joins::JoinGetFieldPair(s.doc, joinId, s.selectedPair, &a, &b) == 0) {
            for (auto [table, field] : {std::pair{info.tableA, a}, std::pair{info.tableB, b}}) {
                HWND box = table < s.nodes.size() ? s.nodes[table].box : nullptr;
                const int index = box ? ItemIndexOf(box, field) : -1;
                if (index >= 0) SendMessageA(box, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
            }
        }
    }
    InvalidateRect(canvas, nullptr, TRUE);
    EnableHost(canvas, kJcHostRemoveJoin, exists);
    EnableHost(canvas, kJcHostJoinOptions, exists);
    s.joinSelected = exists;
}

// The box's table may leave the diagram: it hangs on no parent, has no
// children and no other shown table is an alias of it.
bool TableMayLeave(const CanvasState& s, uint16_t node) {
    const JoinCanvasNode& n = s.nodes[node];
    // Checked by the tree links: a nonzero join is the one to the parent, and a first child means
    // that another table hangs on this one.
    if (n.join || n.firstChild) return false;
    TableRecord* t = schema::DocGetTable(s.doc, node);
    // The high byte of tableFlags is the alias group, so 0x0302 is group 3. Group 0 means that the
    // table shares no group, and no other table can hold it back.
    const uint16_t group = t ? static_cast<uint16_t>(t->tableFlags >> 8) : 0;
    if (!group) return true;
    for (uint16_t k = 1; k < s.nodes.size(); ++k) {
        if (k == node || !Shown(s.nodes[k])) continue;
        TableRecord* other = schema::DocGetTable(s.doc, k);
        if (other && (other->tableFlags >> 8) == group) return false;
    }
    return true;
}

void BoxFocused(HWND canvas, CanvasState& s, HWND box) {
    const uint16_t node = NodeOfBox(s, box);
    EnableHost(canvas, kJcHostRemoveTable, node && TableMayLeave(s, node));
    // A box without a selected item has no field to describe, so the field lines are blanked, and
    // the join selection made elsewhere is dropped.
    if (node && SendMessageA(box, LB_GETCURSEL, 0, 0) < 0) {
        JoinCanvasDescribeItem(canvas, box, -1);
        SendMessageA(canvas, kJcSelectJoin, 0, 0);
    }
}

bool CreateCanvas(HWND canvas) {
    const JoinCanvasBinding& b = Binding();
    // A false result becomes -1 from WM_CREATE, which makes the window creation fail; without a
    // bound document there is nothing to show.
    if (!b.doc) return false;
    auto* s = new (std::nothrow) CanvasState;
    if (!s) {
        app::FatalMessageBox(3);
        return false;
    }
    s->doc = b.doc;
    s->mainTable = b.mainTable;
    s->joinDialog = b.hostTemplate == kJoinDialogTemplate;
    s->boxProc = b.boxProc;
    HDC dc = GetDC(canvas);
    HFONT font = CanvasFont(canvas);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    if (old) SelectObject(dc, old);
    ReleaseDC(canvas, dc);
    s->charWidth = static_cast<int>(tm.tmAveCharWidth) + 2;
    // At least 1, so that the rows cannot collapse to no height.
    s->lineHeight = std::max(1, static_cast<int>(tm.tmHeight));
    s->largeFont = tm.tmHeight > 13;
    s->fieldMode = app::GetPreference(kPrefJcFieldMode, 0) != 0;
    // Stored before the boxes are created, because creating an owner-drawn list box sends
    // WM_MEASUREITEM to the canvas, and that handler takes the row height from this state.
    SetWindowLongPtrA(canvas, kWordState, reinterpret_cast<LONG_PTR>(s));
    BuildTree(*s);
    Layout(*s);
    CreateBoxes(canvas, *s);
    // The scroll ranges depend on the boxes' extent, so they are computed now that the boxes exist
    // and before the scroll positions are set.
    SendMessageA(canvas, WM_SIZE, SIZE_RESTORED, 0);
    SetScrollPos(canvas, SB_HORZ, 0, TRUE);
    SetScrollPos(canvas, SB_VERT, 0, TRUE);
    SelectJoin(canvas, *s, 0, s->doc->joinCount ? 1 : 0);
    UpdateOkButton(canvas, *s);
    return true;
}

void Scroll(HWND canvas, const CanvasState& s, int bar, WPARAM wParam) {
    int low = 0, high = 0;
    GetScrollRange(canvas, bar, &low, &high);
    RECT client{};
    GetClientRect(canvas, &client);
    const int page = bar == SB_HORZ ? client.right : client.bottom;
    const int line = bar == SB_HORZ ? s.charWidth : s.lineHeight;
    const int now = GetScrollPos(canvas, bar);
    int next = now;
    switch (LOWORD(wParam)) {
    case SB_LINEUP: next -= line; break;
    case SB_LINEDOWN: next += line; break;
    case SB_PAGEUP: next -= page; break;
    case SB_PAGEDOWN: next += page; break;
    case SB_THUMBTRACK:
    // The thumb position arrives in 16 bits and is read as signed, since the range can start below
    // 0.
    case SB_THUMBPOSITION: next = static_cast<int16_t>(HIWORD(wParam)); break;
    case SB_TOP: next = low; break;
    case SB_BOTTOM: next = high; break;
    default: return;
    }
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    next = std::clamp(next, low, std::max(low, high));
    if (next == now) return;
    // The position first: the boxes' moves then keep their canvas positions.
    SetScrollPos(canvas, bar, next, TRUE);
    // The boxes move against the scroll direction: going from 0 to 48 vertically gives dy = -48,
    // so they shift up by 48 pixels.
    const int dx = bar == SB_HORZ ? now - next : 0, dy = bar == SB_VERT ? now - next : 0;
    for (const JoinCanvasNode& n : s.nodes) {
        if (!n.box) continue;
        RECT r{};
        GetWindowRect(n.box, &r);
        MapWindowPoints(nullptr, canvas, reinterpret_cast<POINT*>(&r), 2);
        SetWindowPos(n.box, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    InvalidateRect(canvas, nullptr, TRUE);
}

BOOL CALLBACK DeactivateCaption(HWND child, LPARAM) {
    // Draws the box's caption as inactive without changing the focus itself.
    SendMessageA(child, WM_NCACTIVATE, 0, 0);
    return TRUE;
}

void Clicked(HWND canvas, CanvasState& s, POINT at, bool twice) {
    // A click on the canvas itself leaves no box active, so the captions, the focused-box property
    // and the remove button are reset before the lines are tested.
    EnumChildWindows(canvas, DeactivateCaption, 0);
    RemovePropA(canvas, app::PropName(kPropFocusedBox));
    EnableHost(canvas, kJcHostRemoveTable, false);
    // Mouse positions are relative to the visible part, while JoinLines works in canvas
    // coordinates.
    at.x += GetScrollPos(canvas, SB_HORZ);
    at.y += GetScrollPos(canvas, SB_VERT);
    for (const JoinLine& line : JoinLines(canvas, s)) {
        // The first line within the tolerance is taken when several lie close together. A click
        // near no line leaves the selected join as it is.
        if (!GeomPointNearLine(at, line.from, line.to, kJcLineTolerance)) continue;
        // The first click of a double click has already arrived as WM_LBUTTONDOWN and selected the
        // join. The command is posted, so this handler returns before the host acts on it.
        if (twice) PostMessageA(Host(canvas), WM_COMMAND, kJcHostJoinOptions, 0);
        else SendMessageA(canvas, kJcSelectJoin, line.pair, line.join);
        return;
    }
}

void Destroy(HWND canvas) {
    CanvasState* s = State(canvas);
    RemovePropA(canvas, app::PropName(kPropFocusedBox));
    if (!s) return;
    // The boxes go while the state can still be found, since their destruction may send messages
    // to the canvas. The window word is cleared before the delete, so a later message gets null
    // from State and not a dangling pointer.
    DestroyBoxes(*s);
    SetWindowLongPtrA(canvas, kWordState, 0);
    delete s;
}

}  // namespace

void JoinCanvasBind(const JoinCanvasBinding& binding) { Binding() = binding; }

int JoinCanvasReroot(HWND canvas, uint16_t table) {
    CanvasState* s = State(canvas);
    if (!s || table == 0 || table >= s->nodes.size()) return 0;
    // Changes the tree and then refreshes positions, scroll ranges, lines and the OK button in one
    // call. JoinBoxMakeRoot does the tree part alone.
    Reroot(*s, table);
    s->mainTable = table;
    Layout(*s);
    PlaceBoxes(canvas, *s);
    SendMessageA(canvas, WM_SIZE, SIZE_RESTORED, 0);
    InvalidateRect(canvas, nullptr, TRUE);
    UpdateOkButton(canvas, *s);
    return 1;
}

int JoinBoxMakeRoot(HWND canvas, uint16_t table) {
    CanvasState* s = State(canvas);
    if (!s || table == 0 || table >= s->nodes.size()) return 0;
    // Only the tree changes here and in the two functions below; the boxes follow at the next
    // JoinCanvasLayout, so several changes can share one layout.
    Reroot(*s, table);
    return 1;
}

int JoinBoxUnlink(HWND canvas, uint16_t table) {
    CanvasState* s = State(canvas);
    if (!s || table == 0 || table >= s->nodes.size()) return 0;
    // The tables below this one stay attached to it and move along as one tree.
    Unlink(*s, table);
    AppendChild(*s, 0, table, 0);
    return 1;
}

int JoinBoxLink(HWND canvas, uint16_t child, uint16_t parent, uint16_t join) {
    CanvasState* s = State(canvas);
    // Parent 0 is accepted and hangs the child under the root. The parent must not lie below the
    // child, since that would close a ring the walk from the root no longer reaches.
    if (!s || child == 0 || child >= s->nodes.size() || parent >= s->nodes.size() || child == parent) return 0;
    Unlink(*s, child);
    AppendChild(*s, parent, child, join);
    SizeNode(*s, child);
    return 1;
}

void JoinCanvasLayout(HWND canvas) {
    CanvasState* s = State(canvas);
    if (!s) return;
    // Boxes of left-out tables are hidden and not destroyed, so a table that comes back is shown
    // again further down with its old box.
    for (JoinCanvasNode& n : s->nodes)
        if (n.box && !Shown(n)) ShowWindow(n.box, SW_HIDE);
    Layout(*s);
    // New boxes are created before the placing step, which then brings old and new ones to the
    // positions of this layout.
    CreateBoxes(canvas, *s);
    PlaceBoxes(canvas, *s);
    for (size_t k = 1; k < s->nodes.size(); ++k)
        if (s->nodes[k].box && Shown(s->nodes[k]) && !IsWindowVisible(s->nodes[k].box))
            ShowWindow(s->nodes[k].box, SW_SHOWNOACTIVATE);
    SendMessageA(canvas, WM_SIZE, SIZE_RESTORED, 0);
    InvalidateRect(canvas, nullptr, TRUE);
    UpdateOkButton(canvas, *s);
}

int JoinCanvasAddTable(HWND canvas, uint16_t table) {
    CanvasState* s = State(canvas);
    if (!s || table == 0 || !schema::DocGetTable(s->doc, table)) return 0;
    // Growing the vector can move the nodes, so the reference below is taken afterwards. Nodes
    // added in between have no links and stay outside the tree.
    if (table >= s->nodes.size()) s->nodes.resize(static_cast<size_t>(table) + 1, JoinCanvasNode{});
    JoinCanvasNode& n = s->nodes[table];
    if (n.box) return 0;
    n.flags = 0;  // not there when the dialog opened
    // The table starts as a tree of its own, without a box; JoinCanvasLayout creates that.
    AppendChild(*s, 0, table, 0);
    SizeNode(*s, table);
    return 1;
}

int JoinCanvasSetLeftOut(HWND canvas, uint16_t table, bool leftOut) {
    CanvasState* s = State(canvas);
    if (!s || table == 0 || table >= s->nodes.size()) return 0;
    // Sets the flag alone. The node keeps its place in the tree, and the layout and the counts
    // skip it.
    if (leftOut) s->nodes[table].flags |= kJcNodeLeftOut;
    else s->nodes[table].flags &= ~kJcNodeLeftOut;
    return 1;
}

bool JoinCanvasAllJoined(HWND canvas) {
    CanvasState* s = State(canvas);
    if (!s || s->nodes.empty()) return false;
    int children = 0;
    for (uint16_t c = s->nodes[0].firstChild; c; c = s->nodes[c].nextSibling)
        if (Shown(s->nodes[c])) ++children;
    return children == 1;
}

HWND JoinCanvasFocusedBox(HWND canvas) {
    return State(canvas) ? static_cast<HWND>(GetPropA(canvas, app::PropName(kPropFocusedBox))) : nullptr;
}

// Measures the distance to the segment, not to the endless line. For a = (0,0), b = (10,0) and p =
// (13,4), t is 1.3 and is clamped to 1, so the squared distance is 9 + 16 = 25: near with
// tolerance 5, not with 4. A line of length 0 is treated as a point.
bool GeomPointNearLine(POINT p, POINT a, POINT b, int tolerance) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return ex * ex + ey * ey <= static_cast<double>(tolerance) * tolerance;
}

uint16_t JoinCanvasCountShown(const JoinCanvasNode* nodes, uint16_t count) {
    uint16_t shown = 0;
    // Starts at index 0, so for a canvas's own nodes the result includes the root and is one more
    // than the number of shown tables.
    for (uint16_t k = 0; nodes && k < count; ++k)
        if (Shown(nodes[k])) ++shown;
    return shown;
}

std::vector<JoinCanvasPairRef> JoinCanvasPairs(HWND canvas) {
    CanvasState* s = State(canvas);
    return s ? PairRefs(*s) : std::vector<JoinCanvasPairRef>{};
}

void JoinCanvasCharSize(HWND canvas, int* charWidth, int* lineHeight) {
    CanvasState* s = State(canvas);
    *charWidth = s ? s->charWidth : 1;
    *lineHeight = s ? s->lineHeight : 1;
}

const JoinCanvasNode* JoinCanvasNodes(HWND canvas, uint16_t* count) {
    CanvasState* s = State(canvas);
    if (count) *count = s ? static_cast<uint16_t>(s->nodes.size()) : 0;
    // Points into the canvas's own vector, so it must not be kept across JoinCanvasAddTable, which
    // may move the nodes, or past the end of the window.
    return s ? s->nodes.data() : nullptr;
}

bool JoinCanvasFieldJoined(HWND canvas, uint16_t node, uint32_t fieldId) {
    CanvasState* s = State(canvas);
    if (!s || node == 0 || node >= s->nodes.size()) return false;
    auto inJoin = [&](uint16_t j) {
        joins::JoinInfo info{};
        if (!j || joins::JoinGetInfo(s->doc, j, &info)) return false;
        // The join dialog's stored copies (up to the option word) are not shown.
        for (uint32_t k = joins::JoinGetOption(s->doc, j) + 1; k <= info.pairCount; ++k) {
            uint32_t a = 0, b = 0;
            if (joins::JoinGetFieldPair(s->doc, j, static_cast<uint16_t>(k), &a, &b) == 0 &&
                (a == fieldId || b == fieldId))
                return true;
        }
        return false;
    };
    // The joins that touch a table in the tree are its own, leading to the parent, and those its
    // children hold, so both places are searched.
    if (inJoin(s->nodes[node].join)) return true;
    for (uint16_t c = s->nodes[node].firstChild; c; c = s->nodes[c].nextSibling)
        if (inJoin(s->nodes[c].join)) return true;
    return false;
}

uint16_t AsstFindJoinIndex(const DocumentRecord* doc, uint16_t joinId, uint32_t fieldA, uint32_t fieldB) {
    joins::JoinInfo info{};
    if (!doc || !joinId || joins::JoinGetInfo(doc, joinId, &info)) return 0;
    for (uint16_t k = 1; k <= info.pairCount; ++k) {
        uint32_t a = 0, b = 0;
        if (joins::JoinGetFieldPair(doc, joinId, k, &a, &b)) continue;
        // The two fields match in either order. The result is the pair number counted from 1,
        // which leaves 0 for "not found".
        if ((a == fieldA && b == fieldB) || (a == fieldB && b == fieldA)) return k;
    }
    return 0;
}

bool JoinTableGone(const TableRecord* t) {
    // One remaining sign of life, be it a display name, a file name or a field, is enough for the
    // record to count as a table.
    return !t || (!t->displayName[0] && !t->fileName[0] && !t->fieldCount);
}

int JoinCanvasArrange(HWND canvas) {
    CanvasState* s = State(canvas);
    if (!s) return 0;
    const int sx = GetScrollPos(canvas, SB_HORZ), sy = GetScrollPos(canvas, SB_VERT);
    for (uint16_t k = 1; k < s->nodes.size(); ++k) {
        HWND box = s->nodes[k].box;
        if (!box) continue;
        RECT r{};
        GetWindowRect(box, &r);
        MapWindowPoints(nullptr, canvas, reinterpret_cast<POINT*>(&r), 2);
        // Stored in canvas coordinates, so the scroll position at this moment does not matter.
        // PlacedPosition casts the words back to signed when it reads them.
        tables::TblSetEngineWords(s->doc, k, static_cast<uint32_t>(r.left + sx), static_cast<uint32_t>(r.top + sy));
    }
    return static_cast<int>(s->nodes.size());
}

int JoinCanvasCommit(HWND host) {
    HWND canvas = FindWindowExA(host, nullptr, kJoinCanvasClass, nullptr);
    CanvasState* s = State(canvas);
    if (!s) return 0;
    const uint16_t shown = JoinCanvasCountShown(s->nodes.data(), static_cast<uint16_t>(s->nodes.size()));
    // The root is counted in `shown`, hence the minus 1. The check comes before the first change
    // to the document, so a refusal leaves the joins untouched.
    if (shown - 1 > kJcMostTables) {
        app::ErrorReportRecord r;
        r.messageId = kMessageTooManyItems;
        r.document = s->doc;
        app::ReportError(&r);
        return 0;
    }
    if (s->joinDialog) {
        // Removes the join dialog's stored copies, pairs 1 up to the option number, from the
        // highest down: with option 2, pair 2 goes first and then pair 1.
        for (uint16_t j = 1; j <= s->doc->joinCount; ++j)
            for (uint32_t k = joins::JoinGetOption(s->doc, j); k >= 1; --k)
                joins::JoinClearFieldPair(s->doc, j, static_cast<uint16_t>(k));
    }
    for (size_t k = 1; k < s->nodes.size(); ++k) {
        const uint16_t j = s->nodes[k].join;
        joins::JoinInfo info{};
        if (!j || joins::JoinGetInfo(s->doc, j, &info)) continue;
        bool anyPair = false;
        // Called with null outputs just to learn whether the pair exists. A join without any pair
        // left is not stored again.
        for (uint16_t p = 1; p <= info.pairCount && !anyPair; ++p)
            anyPair = joins::JoinGetFieldPair(s->doc, j, p, nullptr, nullptr) == 0;
        if (anyPair) joins::JoinSetTables(s->doc, j, info.tableA, info.optionA, info.tableB, info.optionB);
    }
    return 1;
}

void JoinCanvasSaveRect(HWND host) {
    RECT r{};
    if (!GetWindowRect(host, &r)) return;
    app::PrefSetInt(kPrefJcLeft, static_cast<DWORD>(r.left));
    app::PrefSetInt(kPrefJcTop, static_cast<DWORD>(r.top));
    // The size is stored as width and height, not as right and bottom edges.
    app::PrefSetInt(kPrefJcWidth, static_cast<DWORD>(r.right - r.left));
    app::PrefSetInt(kPrefJcHeight, static_cast<DWORD>(r.bottom - r.top));
}

void JoinCanvasDescribeItem(HWND canvas, HWND box, int row) {
    CanvasState* s = State(canvas);
    const uint16_t node = s ? NodeOfBox(*s, box) : 0;
    if (!node) return;
    TableRecord* t = schema::DocGetTable(s->doc, node);
    SetHostText(canvas, kJcHostTableLine, Line(kStringJcTableLine, "Table: %s", Shorten(t ? t->displayName : "", 45)));
    const LRESULT count = SendMessageA(box, LB_GETCOUNT, 0, 0);
    // The -1 that LB_GETCURSEL returns without a selection can be passed straight in: the table
    // line stays filled while the three field lines are blanked.
    if (row < 0 || row >= count) {
        SetHostText(canvas, kJcHostFieldLine, Line(kStringJcFieldLine, "Field: %s", ""));
        SetHostText(canvas, kJcHostTypeLine, Line(kStringJcTypeLine, "Type: %s", ""));
        SetHostText(canvas, kJcHostSizeLine, Line(kStringJcSizeLine, "Size: %s", ""));
        return;
    }
    const auto field = static_cast<uint32_t>(SendMessageA(box, LB_GETITEMDATA, static_cast<WPARAM>(row), 0));
    char name[300] = {};
    schema::FldGetDisplayName(s->doc, field, name, sizeof name, schema::kNameNeverPrefix);
    SetHostText(canvas, kJcHostFieldLine, Line(kStringJcFieldLine, "Field: %s", name));
    const int kind = fields::FldKindStringId(s->doc, field);
    SetHostText(canvas, kJcHostTypeLine, Line(kStringJcTypeLine, "Type: %s", kind ? LoadText(kind, "") : ""));
    const FieldRecord* f = schema::FldGetById(s->doc, field);
    std::string size = LoadText(kStringNoSize, "-");
    // A width of 8 with 2 decimals reads "8.2" and without decimals "8". A field that is missing
    // or has width 0 keeps the no-size text.
    if (f && f->width) {
        size = std::to_string(f->width);
        if (f->decimals > 0) size += "." + std::to_string(f->decimals);
    }
    SetHostText(canvas, kJcHostSizeLine, Line(kStringJcSizeLine, "Size: %s", size));
}

LRESULT CALLBACK JoinCanvasProc(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam) {
    // The state does not exist during WM_CREATE, and messages can also arrive before it or after
    // Destroy, so the handlers test s before using it.
    CanvasState* s = message == WM_CREATE ? nullptr : State(canvas);
    switch (message) {
    case WM_CREATE: return CreateCanvas(canvas) ? 0 : -1;
    case WM_DESTROY: Destroy(canvas); return 0;
    case WM_GETFONT: {
        HWND parent = GetParent(canvas);
        // The canvas has no font of its own; CanvasFont asks this window and so gets the host's
        // font.
        return parent ? SendMessageA(parent, WM_GETFONT, 0, 0) : 0;
    }
    case WM_SIZE:
        if (s) UpdateScrollRanges(canvas, *s);
        return 0;
    case WM_PAINT:
        if (s) {
            Paint(canvas, *s);
            return 0;
        }
        // Without a state the default procedure handles the message and validates the area, or
        // Windows would go on sending WM_PAINT.
        break;
    case WM_DRAWITEM: JoinTableBoxDrawItem(canvas, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)); return TRUE;
    case WM_MEASUREITEM:
        if (s) reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = static_cast<UINT>(s->lineHeight);
        return TRUE;
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (s) Scroll(canvas, *s, message == WM_HSCROLL ? SB_HORZ : SB_VERT, wParam);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (s)
            Clicked(canvas, *s, POINT{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))},
                    message == WM_LBUTTONDBLCLK);
        break;
    case WM_COMMAND:
        if (s) {
            auto focused = static_cast<HWND>(GetPropA(canvas, app::PropName(kPropFocusedBox)));
            // Only the focused box updates the description, while a notification from another box
            // still refreshes the host's buttons.
            if (HIWORD(wParam) == LBN_SELCHANGE && reinterpret_cast<HWND>(lParam) == focused)
                JoinCanvasDescribeItem(canvas, focused,
                                       static_cast<int>(SendMessageA(focused, LB_GETCURSEL, 0, 0)));
            UpdateHostButtons(canvas, *s);
        }
        return 0;
    case kJcSelectJoin:
        if (s) {
            // wParam carries the pair, 0 for the last one, and lParam the join, 0 for none.
            SelectJoin(canvas, *s, static_cast<uint16_t>(wParam), static_cast<uint16_t>(lParam));
            UpdateHostButtons(canvas, *s);
        }
        return 0;
    case kJcSelectedJoin: return SelectedJoin(canvas);
    case kJcBoxFocused:
        if (s) {
            BoxFocused(canvas, *s, reinterpret_cast<HWND>(lParam));
            UpdateHostButtons(canvas, *s);
        }
        return 0;
    case kJcPrint: return JoinCanvasPrint(canvas, reinterpret_cast<HDC>(wParam));
    default: break;
    }
    return DefWindowProcA(canvas, message, wParam, lParam);
}

BOOL JoinCanvasRegisterClass(HINSTANCE instance) {
    WNDCLASSA existing{};
    // A repeated call finds the class and succeeds without registering it twice.
    if (GetClassInfoA(instance, kJoinCanvasClass, &existing)) return TRUE;
    WNDCLASSA wc{};
    // Without this style Windows sends no WM_LBUTTONDBLCLK, and a double click on a line would not
    // open the join options.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = JoinCanvasProc;
    wc.cbWndExtra = 2 * static_cast<int>(sizeof(LONG_PTR));
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = kJoinCanvasClass;
    return RegisterClassA(&wc) != 0;
}
