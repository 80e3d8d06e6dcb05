// The join canvas and its table boxes on the headless window manager: the
// tree's layout and stored positions, the host's OK and buttons, dragging
// a line from a field of one box onto a field of another with mouse
// messages, picking a join line by clicking near it, the painter's grey
// joined fields, and the commit's limit.
#include "join_canvas_fixture.h"

#include <cstdlib>

#include "prop_atoms.h"

namespace jctest {
namespace {

// Drives a real canvas and its list boxes with synthesized messages and compares what they show
// with the document beneath. A test fills the document first with Tables and Join, then calls
// MakeCanvas, which builds the boxes from it; a later document change shows only after the host is
// destroyed and MakeCanvas runs again. Points pass through three coordinate systems: a row's
// centre in its own box, the shared canvas, and back into the box that started a drag, which gets
// the mouse messages. Results are read from the node array, window properties, the drag state, the
// commands that reached the host and the messages collected in `shown`.
class JoinBoxes : public JoinCanvasTest {
protected:
    // A point of one box's row, in that box's client coordinates.
    POINT RowPoint(uint16_t node, int row) {
        // The list box itself gives the row's rectangle, so the centre follows its item height and
        // scroll position. The result is in client coordinates of that box and must go through Map
        // before it is compared with another window's points.
        RECT r{};
        SendMessageA(Box(node), LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // A point given in `from`'s client coordinates, in `to`'s.
    POINT Map(HWND from, HWND to, POINT p) {
        MapWindowPoints(from, to, &p, 1);
        return p;
    }
    void Mouse(uint16_t node, UINT message, POINT at) {
        // A button-up message carries no MK_LBUTTON because the button is no longer down, while
        // presses and moves do. The WORD casts keep the low 16 bits of a negative coordinate: a
        // point 10 units left of the source box travels as 0xFFF6, and the receiver has to read it
        // back as signed.
        SendMessageA(Box(node), message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON,
                     MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y)));
    }
    // Presses on a row of `source` (or below its rows with -1), moves over
    // each point (canvas coordinates) and releases at the last.
    void Drag(uint16_t source, int row, const std::vector<POINT>& over) {
        // A negative row starts the press under the last row, where no field can be picked up.
        // Later messages still go to the source box, whatever window the pointer is over, as they
        // would under mouse capture, so each canvas point is mapped into that box.
        POINT start = row >= 0 ? RowPoint(source, row) : BelowRows(source);
        Mouse(source, WM_LBUTTONDOWN, start);
        for (POINT p : over) Mouse(source, WM_MOUSEMOVE, Map(canvas, Box(source), p));
        // With no points to move over, the release falls on the starting point, which makes a
        // plain click. Pump runs afterwards so that queued commands have reached the host before a
        // test counts them.
        Mouse(source, WM_LBUTTONUP, over.empty() ? start : Map(canvas, Box(source), over.back()));
        Pump();
    }
    // Just below the last row, in the box's client coordinates.
    POINT BelowRows(uint16_t node) {
        const LRESULT rows = SendMessageA(Box(node), LB_GETCOUNT, 0, 0);
        // The height of row 0 stands for every row, so this holds while the rows are equally high
        // and the list is not scrolled. Three rows of 16 units give y = 3 * 16 + 2 = 50.
        return POINT{5, static_cast<int>(rows * SendMessageA(Box(node), LB_GETITEMHEIGHT, 0, 0)) + 2};
    }
    // The value is computed from where the box stands at the moment of the call, so it goes stale
    // when a box moves or the canvas scrolls.
    POINT OverRow(uint16_t node, int row) { return Map(Box(node), canvas, RowPoint(node, row)); }
    // A point in the margin left of box 1, near the top. A box starting at 20 gives x = 10; one
    // starting at 10 or less gives x = 2, so that the result never becomes negative.
    POINT OverEmptyCanvas() { return POINT{BoxRect(1).left - 10 > 0 ? BoxRect(1).left / 2 : 2, 2}; }
};

TEST_F(JoinBoxes, OkIsEnabledWhileEveryShownTableHangsInOneTree) {
    struct Case {
        const char* name;
        std::vector<std::string> tables;
        std::vector<std::pair<uint16_t, uint16_t>> joins;
        bool ok;
    };
    // The last case lists the join 2-3 before 1-2, so the tree has to come out whole even when the
    // join nearest the main table is stored second.
    const std::vector<Case> cases = {
        {"one table", {"Orders"}, {}, true},
        {"two unjoined tables", {"Orders", "Lines"}, {}, false},
        {"two joined tables", {"Orders", "Lines"}, {{1, 2}}, true},
        {"three, one left out of the join", {"Orders", "Lines", "Parts"}, {{1, 2}}, false},
        {"a chain through the second", {"Orders", "Lines", "Parts"}, {{2, 3}, {1, 2}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is torn down and set up by hand so that every case begins with an empty
        // document; otherwise the tables of one case would be added to those of the next.
        TearDown();
        SetUp();
        Tables(c.tables);
        for (auto [a, b] : c.joins) Join(a, 1, b, 1);
        MakeCanvas();
        uint16_t count = 0;
        const JoinCanvasNode* nodes = JoinCanvasNodes(canvas, &count);
        ASSERT_NE(nodes, nullptr);
        // Node 0 is the root above the tables and has no box to check, hence one node more than
        // tables and the loop below starting at 1. The root counts as shown too.
        EXPECT_EQ(count, c.tables.size() + 1);
        EXPECT_EQ(JoinCanvasCountShown(nodes, count), c.tables.size() + 1);
        EXPECT_EQ(Enabled(IDOK), c.ok);
        for (uint16_t k = 1; k < count; ++k) EXPECT_TRUE(IsWindowVisible(nodes[k].box)) << k;
    }
}

// Children stand to the right of their parent, one below the other;
// unjoined trees stand side by side; every box lists its table's fields.
TEST_F(JoinBoxes, TheTreeIsLaidOutFromTheMainTable) {
    Tables({"Orders", "Lines", "Customers", "Notes"});
    Join(1, 1, 2, 1);
    // This join names Customers first, yet Customers must still end up as the child of Orders: the
    // direction of the tree comes from the main table, not from the order of a join's two ends.
    Join(3, 1, 1, 3);
    MakeCanvas();
    const RECT orders = BoxRect(1), lines = BoxRect(2), customers = BoxRect(3), notes = BoxRect(4);
    EXPECT_GT(lines.left, orders.right);
    EXPECT_EQ(customers.left, lines.left) << "siblings share a column";
    EXPECT_GT(customers.top, lines.bottom) << "the second child stands below the first";
    EXPECT_GT(notes.left, lines.right) << "an unjoined table starts its own tree to the right";
    EXPECT_EQ(SendMessageA(Box(1), LB_GETCOUNT, 0, 0), 3);
    char caption[40] = {};
    GetWindowTextA(Box(3), caption, sizeof caption);
    EXPECT_STREQ(caption, "Customers");
    // A second main table hangs the tree the other way round.
    DestroyWindow(host);
    // The handle is dead after DestroyWindow, so it is cleared before a new canvas is built on the
    // same document. With main table 2 the tree reads Lines, Orders, Customers from left to right.
    host = nullptr;
    MakeCanvas(1400, 1000, 2);
    EXPECT_GT(BoxRect(1).left, BoxRect(2).right) << "Orders hangs below Lines now";
    EXPECT_GT(BoxRect(3).left, BoxRect(1).right);
}

// Re-rooting a chain Orders - Lines - Parts at Parts: Lines hangs below
// Parts and Orders below Lines, through the joins they had.
TEST_F(JoinBoxes, RerootingTurnsTheChainAround) {
    Tables({"Orders", "Lines", "Parts", "Notes"});
    // The join numbers are kept because re-rooting must reuse them: the same joins stay on the
    // same links and only parent and child change places.
    const uint16_t ordersLines = Join(1, 1, 2, 1), linesParts = Join(2, 2, 3, 1);
    MakeCanvas();
    EXPECT_LT(BoxRect(1).left, BoxRect(2).left);
    ASSERT_EQ(JoinCanvasReroot(canvas, 3), 1);
    uint16_t count = 0;
    const JoinCanvasNode* n = JoinCanvasNodes(canvas, &count);
    ASSERT_EQ(count, 5);
    // Parts now hangs directly on root node 0, and a link to the root carries join number 0. Lines
    // takes over the join it shared with Parts, and Orders the one it shared with Lines.
    EXPECT_EQ(n[3].parent, 0);
    EXPECT_EQ(n[3].join, 0);
    EXPECT_EQ(n[2].parent, 3);
    EXPECT_EQ(n[2].join, linesParts);
    EXPECT_EQ(n[1].parent, 2);
    EXPECT_EQ(n[1].join, ordersLines);
    EXPECT_EQ(n[0].firstChild, 4) << "Notes stays first under the root";
    EXPECT_EQ(n[4].nextSibling, 3);
    EXPECT_LT(BoxRect(3).left, BoxRect(2).left);
    EXPECT_LT(BoxRect(2).left, BoxRect(1).left);
    EXPECT_GT(BoxRect(3).left, BoxRect(4).right) << "its tree follows the Notes tree";
    EXPECT_FALSE(Enabled(IDOK)) << "Notes hangs on nothing";
    // Field 1 of Lines belonged to Lines' own join to its parent Orders before. After the turn it
    // is found through the child Orders instead, so the lookup has to search the joins of a node's
    // children as well as its own.
    EXPECT_EQ(JoinCanvasFieldJoined(canvas, 2, MakeFieldId(2, 1)), true) << "a key of its child's join now";
}

TEST_F(JoinBoxes, StoredPositionsOutsideTheRangeAreIgnored) {
    struct Case {
        int x, y;
        bool used;
    };
    // Both limits are inclusive: 16000 and -16000 are used, one step beyond is not. The pair 0,0
    // counts as no stored position at all, and one coordinate out of range discards both.
    const std::vector<Case> cases = {
        {0, 0, false}, {16001, 40, false}, {40, -16001, false}, {-16000, 50, true}, {300, 16000, true}, {120, 80, true},
    };
    Tables({"Orders", "Lines"});
    Join(1, 1, 2, 1);
    MakeCanvas();
    // The position the layout computes without a stored one. Each rejected case must fall back to
    // exactly this place.
    const RECT computed = BoxRect(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        DestroyWindow(host);
        host = nullptr;
        // The document holds the coordinates as unsigned 32-bit words. A negative x such as -16000
        // survives the cast and comes back when the word is read as signed, which the int32_t
        // casts at the end of the test do too.
        tables::TblSetEngineWords(doc, 2, static_cast<uint32_t>(c.x), static_cast<uint32_t>(c.y));
        MakeCanvas();
        const RECT r = BoxRect(2);
        if (c.used) {
            EXPECT_EQ(r.left, c.x);
            EXPECT_EQ(r.top, c.y);
        } else {
            EXPECT_EQ(r.left, computed.left);
            EXPECT_EQ(r.top, computed.top);
        }
    }
    // Arrange stores what the boxes show (the scroll position added).
    SetWindowPos(Box(1), nullptr, 77, 66, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // The result 3 for two tables equals the node count with the root included. The words stored
    // are the box's frame position, 77 and 66, whereas the move test further down reads client
    // origins from window properties.
    EXPECT_EQ(JoinCanvasArrange(canvas), 3);
    uint32_t a = 0, b = 0;
    ASSERT_EQ(tables::TblGetEngineIds(doc, 1, &a, &b), 0);
    EXPECT_EQ(static_cast<int32_t>(a), 77);
    EXPECT_EQ(static_cast<int32_t>(b), 66);
}

TEST_F(JoinBoxes, DraggingALineOntoAnotherBoxsFieldAsksTheHostOnce) {
    Tables({"Orders", "Lines", "Parts"});
    MakeCanvas();
    struct Case {
        const char* name;
        uint16_t source;
        int row;
        std::vector<POINT> over;
        int joinCommands;
    };
    // Built after MakeCanvas because OverRow and OverEmptyCanvas read the live boxes. No case
    // moves a box, so the points stay valid for the whole loop.
    const std::vector<Case> cases = {
        {"released in the same box", 1, 1, {OverRow(1, 2)}, 0},
        {"from no field of the box", 1, -1, {OverRow(2, 1)}, 0},
        {"onto a field of another box", 1, 1, {OverEmptyCanvas(), OverRow(2, 2)}, 1},
        {"onto a field, then back over the canvas", 1, 0, {OverRow(2, 2), OverEmptyCanvas()}, 0},
        {"through two boxes onto the last", 2, 0, {OverRow(1, 0), OverRow(3, 1), OverRow(3, 1)}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Selections left by the previous drag are cleared and the recorded commands dropped, so
        // each count belongs to one drag alone.
        for (uint16_t k = 1; k <= 3; ++k) SendMessageA(Box(k), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        HostCommands().clear();
        Drag(c.source, c.row, c.over);
        EXPECT_EQ(Count(kJcHostJoinFields), c.joinCommands);
        // The drag must return to idle and give up the mouse capture however it ended, also when
        // nothing was joined; a capture left behind would send the next case's input to the wrong
        // box.
        EXPECT_EQ(JoinTableBoxDrag().state, 0);
        EXPECT_EQ(GetCapture(), nullptr);
    }
}

TEST_F(JoinBoxes, TheCursorAndTargetFollowThePointer) {
    Tables({"Orders", "Lines"});
    MakeCanvas();
    // The drag state runs 0 idle, 1 pressed on a field, 2 drawing a line. Only a move that leaves
    // the source box leads from 1 to 2.
    Mouse(1, WM_LBUTTONDOWN, RowPoint(1, 0));
    EXPECT_EQ(JoinTableBoxDrag().state, 1);
    Mouse(1, WM_MOUSEMOVE, RowPoint(1, 1));
    EXPECT_EQ(JoinTableBoxDrag().state, 1) << "inside the source box no line starts";
    Mouse(1, WM_MOUSEMOVE, Map(canvas, Box(1), OverEmptyCanvas()));
    EXPECT_EQ(JoinTableBoxDrag().state, 2);
    EXPECT_EQ(JoinTableBoxDrag().cursorId, kCursorJcLine);
    Mouse(1, WM_MOUSEMOVE, Map(canvas, Box(1), OverRow(2, 1)));
    EXPECT_EQ(JoinTableBoxDrag().cursorId, kCursorJcTarget);
    EXPECT_EQ(JoinTableBoxDrag().target, Box(2));
    EXPECT_EQ(JoinTableBoxDrag().targetRow, 1);
    EXPECT_EQ(Selected(2), 1) << "the target field is marked";
    EXPECT_EQ(HostText(kJcHostFieldLine), "Field: NAME") << "and described";
    // Below the last field of the target: no drop, the mark cleared.
    const POINT belowLines = Map(Box(2), canvas, BelowRows(2));
    Mouse(1, WM_MOUSEMOVE, Map(canvas, Box(1), belowLines));
    EXPECT_EQ(JoinTableBoxDrag().cursorId, kCursorJcNoDrop);
    EXPECT_EQ(JoinTableBoxDrag().targetRow, -1);
    EXPECT_EQ(Selected(2), -1);
    // A result of 1 from WM_SETCURSOR says the box has set the cursor itself, which keeps the
    // default handling from putting the arrow back. Once the button is released the result is 0
    // again.
    EXPECT_EQ(SendMessageA(Box(1), WM_SETCURSOR, reinterpret_cast<WPARAM>(Box(1)), 0), 1)
        << "the box keeps the drag cursor while the line is drawn";
    Mouse(1, WM_LBUTTONUP, Map(canvas, Box(1), belowLines));
    Pump();
    EXPECT_EQ(Count(kJcHostJoinFields), 0);
    EXPECT_EQ(SendMessageA(Box(1), WM_SETCURSOR, reinterpret_cast<WPARAM>(Box(1)), 0), 0);
}

// The host closing in the middle of a drag: the drag ends with it, and the
// next canvas starts from idle.
TEST_F(JoinBoxes, ClosingTheHostDuringADragEndsIt) {
    Tables({"Orders", "Lines"});
    MakeCanvas();
    Mouse(1, WM_LBUTTONDOWN, RowPoint(1, 0));
    Mouse(1, WM_MOUSEMOVE, Map(canvas, Box(1), OverRow(2, 1)));
    // The drag state is shared by all canvases, since JoinTableBoxDrag takes no window. Unless
    // destroying the host resets it, it would go on naming a destroyed target box.
    ASSERT_EQ(JoinTableBoxDrag().state, 2);
    DestroyWindow(host);
    host = nullptr;
    EXPECT_EQ(JoinTableBoxDrag().state, 0);
    EXPECT_EQ(JoinTableBoxDrag().target, nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
    MakeCanvas();
    Mouse(2, WM_LBUTTONDOWN, RowPoint(2, 0));
    Mouse(2, WM_MOUSEMOVE, Map(canvas, Box(2), OverEmptyCanvas()));  // the line starts
    Mouse(2, WM_MOUSEMOVE, Map(canvas, Box(2), OverRow(1, 1)));
    Mouse(2, WM_LBUTTONUP, Map(canvas, Box(2), OverRow(1, 1)));
    Pump();
    EXPECT_EQ(Count(kJcHostJoinFields), 1);
}

// At most two boxes keep a selected field: activating a third clears the
// box focused two steps before.
TEST_F(JoinBoxes, AThirdBoxClearsTheOldestSelection) {
    Tables({"Orders", "Lines", "Parts"});
    MakeCanvas();
    // Press and release on the same row is a click that selects without drawing a line. After
    // boxes 1, 2 and 3, the selections of 2 and 3 remain.
    for (uint16_t k : {1, 2, 3}) {
        Mouse(k, WM_LBUTTONDOWN, RowPoint(k, 1));
        Mouse(k, WM_LBUTTONUP, RowPoint(k, 1));
        Pump();
    }
    EXPECT_EQ(Selected(1), -1);
    EXPECT_EQ(Selected(2), 1);
    EXPECT_EQ(Selected(3), 1);
    EXPECT_TRUE(Enabled(kJcHostJoinFields)) << "exactly two selected fields and no join";
    EXPECT_EQ(GetPropA(canvas, app::PropName(0)), Box(3)) << "the focused box";
    EXPECT_EQ(HostText(kJcHostTableLine), "Table: Parts");
}

TEST_F(JoinBoxes, ACaptionMoveStoresThePositionAndScrollingDoesNot) {
    Tables({"Orders", "Lines", "Parts", "Notes", "Extra"});
    // The small canvas forces a horizontal scroll range; the check that it exceeds 40 makes sure
    // that scrolling to 30 below is not cut short.
    MakeCanvas(300, 200);
    int low = 0, high = 0;
    GetScrollRange(canvas, SB_HORZ, &low, &high);
    ASSERT_GT(high, 40) << "the boxes reach past the canvas";
    // Properties 16 and 18 of a box hold its x and y in canvas coordinates, kept as plain integers
    // in the handle value.
    auto stored = [&](uint16_t node, int atom) {
        return static_cast<int>(reinterpret_cast<intptr_t>(GetPropA(Box(node), app::PropName(atom))));
    };
    // The box's client origin in canvas coordinates (what WM_MOVE reports,
    // the scroll position added).
    auto origin = [&](uint16_t node) {
        POINT p{0, 0};
        MapWindowPoints(Box(node), canvas, &p, 1);
        return POINT{p.x + GetScrollPos(canvas, SB_HORZ), p.y + GetScrollPos(canvas, SB_VERT)};
    };
    SetWindowPos(Box(2), nullptr, 150, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    const POINT moved = origin(2);
    EXPECT_EQ(stored(2, 16), moved.x);
    EXPECT_EQ(stored(2, 18), moved.y);
    SendMessageA(canvas, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 30), 0);
    EXPECT_EQ(GetScrollPos(canvas, SB_HORZ), 30);
    EXPECT_EQ(BoxRect(2).left, 120) << "the box moved with the canvas";
    EXPECT_EQ(stored(2, 16), moved.x) << "its canvas position did not";
    // The canvas is scrolled by 30, so a box put at 100 stands at 100 + 30 = 130 in canvas
    // coordinates. That is 20 less than the 150 it was given before scrolling.
    SetWindowPos(Box(2), nullptr, 100, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(stored(2, 16), moved.x - 20) << "a move of its own adds the scroll position";
}

TEST_F(JoinBoxes, AClickNearAJoinLineSelectsTheJoinAndItsPair) {
    Tables({"Orders", "Lines"});
    const uint16_t join = Join(1, 1, 2, 1);
    ASSERT_EQ(joins::JoinAddFieldPair(doc, join, MakeFieldId(1, 3), MakeFieldId(2, 3)), 0);
    MakeCanvas();
    // Drops any selected join first, so that the selection checked below can only come from the
    // click.
    SendMessageA(canvas, kJcSelectJoin, 0, 0);
    const std::vector<JoinCanvasPairRef> pairs = JoinCanvasPairs(canvas);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].pair, 2) << "the last pair first";
    // A point on the line of pair 1 (ID-ID), 4 units below it.
    const RECT orders = BoxRect(1), lines = BoxRect(2);
    POINT from = Map(Box(1), canvas, RowPoint(1, 0)), to = Map(Box(2), canvas, RowPoint(2, 0));
    // The x lies halfway across the gap between the boxes and the y halfway between the two rows,
    // which is a point on the straight line joining them. Adding 4 stays within the tolerance,
    // which still accepts a distance of 5.
    const POINT onLine{(orders.right + lines.left) / 2, (from.y + to.y) / 2 + 4};
    SendMessageA(canvas, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(onLine.x, onLine.y));
    Pump();
    EXPECT_EQ(SendMessageA(canvas, kJcSelectedJoin, 0, 0), join);
    EXPECT_EQ(Selected(1), 0);
    EXPECT_EQ(Selected(2), 0);
    EXPECT_TRUE(Enabled(kJcHostRemoveJoin));
    EXPECT_TRUE(Enabled(kJcHostJoinOptions));
    EXPECT_FALSE(Enabled(kJcHostJoinFields)) << "a join is selected";
    // The second pair's line.
    from = Map(Box(1), canvas, RowPoint(1, 2));
    to = Map(Box(2), canvas, RowPoint(2, 2));
    SendMessageA(canvas, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(onLine.x, (from.y + to.y) / 2 - 3));
    EXPECT_EQ(Selected(1), 2);
    EXPECT_EQ(Selected(2), 2);
    // A double click asks for the join's options.
    SendMessageA(canvas, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(onLine.x, (from.y + to.y) / 2));
    Pump();
    EXPECT_EQ(Count(kJcHostJoinOptions), 1);
    // An empty click clears the focused box and disables 103.
    EnableWindow(GetDlgItem(host, kJcHostRemoveTable), TRUE);
    // The button is enabled and the focused box set by hand, so that both changes seen afterwards
    // are the work of the empty click. The click lands 6 * 16 = 96 units under the line.
    SetPropA(canvas, app::PropName(0), Box(1));
    SendMessageA(canvas, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(onLine.x, (from.y + to.y) / 2 + 6 * 16));
    EXPECT_FALSE(Enabled(kJcHostRemoveTable));
    EXPECT_EQ(GetPropA(canvas, app::PropName(0)), nullptr);
    EXPECT_EQ(SendMessageA(canvas, kJcSelectedJoin, 0, 0), join) << "far from any line: the join stays";
}

TEST_F(JoinBoxes, PointNearLineKeepsToTheSegment) {
    struct Case {
        POINT p, a, b;
        bool near;
    };
    // A distance of 5 still counts as near. Past the end the distance to the end point decides:
    // 104,3 is 5 away from 100,0, while 106,0 is 6 away. A segment of zero length is treated as a
    // point, and 58,50 lies about 5.7 from the diagonal.
    const std::vector<Case> cases = {
        {{50, 5}, {0, 0}, {100, 0}, true},     {{50, 6}, {0, 0}, {100, 0}, false},
        {{104, 3}, {0, 0}, {100, 0}, true},    {{106, 0}, {0, 0}, {100, 0}, false},
        {{3, 4}, {0, 0}, {0, 0}, true},        {{50, 50}, {0, 0}, {100, 100}, true},
        {{58, 50}, {0, 0}, {100, 100}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GeomPointNearLine(c.p, c.a, c.b, kJcLineTolerance), c.near) << c.p.x << "," << c.p.y;
}

// A joined field that is not selected is painted on the grey-text colour;
// selected, or not joined, it gets the ordinary painter's colours.
TEST_F(JoinBoxes, JoinedFieldsArePaintedGrey) {
    Tables({"Orders", "Lines", "Parts"});
    Join(1, 2, 2, 1);
    Join(2, 3, 3, 1);
    MakeCanvas();
    EXPECT_TRUE(JoinCanvasFieldJoined(canvas, 2, MakeFieldId(2, 1)));
    EXPECT_TRUE(JoinCanvasFieldJoined(canvas, 2, MakeFieldId(2, 3))) << "a key of the child's join";
    EXPECT_FALSE(JoinCanvasFieldJoined(canvas, 2, MakeFieldId(2, 2)));
    EXPECT_FALSE(JoinCanvasFieldJoined(canvas, 3, MakeFieldId(3, 2)));
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 20);
    HGDIOBJ old = SelectObject(dc, bitmap);
    struct Case {
        int row;
        UINT state;
        bool grey;
    };
    const std::vector<Case> cases = {{0, 0, true}, {0, ODS_SELECTED, false}, {1, 0, false}, {2, 0, true}};
    for (const Case& c : cases) {
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_LISTBOX;
        item.CtlID = 2;
        item.itemID = static_cast<UINT>(c.row);
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = c.state;
        item.hwndItem = Box(2);
        item.hDC = dc;
        item.rcItem = RECT{0, 0, 200, 20};
        // The item data is fetched from the box, as a real WM_DRAWITEM would carry it, because the
        // structure is filled by hand here.
        item.itemData = static_cast<ULONG_PTR>(SendMessageA(Box(2), LB_GETITEMDATA, static_cast<WPARAM>(c.row), 0));
        JoinTableBoxDrawItem(canvas, &item);
        // The pixel lies near the lower right corner of the 200 by 20 item, away from the text at
        // its left, so it shows the background colour.
        EXPECT_EQ(GetPixel(dc, 195, 18) == GetSysColor(COLOR_GRAYTEXT), c.grey) << "row " << c.row;
    }
    // The bitmap has to leave the device context before it can be deleted. A created context ends
    // with DeleteDC, one obtained from GetDC with ReleaseDC.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

TEST_F(JoinBoxes, ACommitOfMoreThanFiftyTablesIsRefused) {
    std::vector<std::string> names;
    for (int k = 1; k <= 60; ++k) names.push_back("T" + std::to_string(k));
    Tables(names);
    for (uint16_t k = 2; k <= 60; ++k) Join(1, 1, k, 1);
    const uint16_t stored = doc->joinCount;
    // With the option word at 1, an accepted commit would clear the first pair of join 1. That
    // makes the final check meaningful: the pair is still readable, so the refusal came before any
    // clearing.
    joins::JoinSetOption(doc, 1, 1);
    MakeCanvas();
    EXPECT_EQ(JoinCanvasCommit(host), 0);
    EXPECT_EQ(shown, std::vector<int>{kMessageTooManyItems});
    EXPECT_EQ(doc->joinCount, stored);
    EXPECT_EQ(joins::JoinGetFieldPair(doc, 1, 1, nullptr, nullptr), 0) << "nothing cleared";
}

TEST_F(JoinBoxes, ACommitClearsThePairsUpToTheOptionWord) {
    Tables({"Orders", "Lines"});
    const uint16_t join = Join(1, 1, 2, 1);
    ASSERT_EQ(joins::JoinAddFieldPair(doc, join, MakeFieldId(1, 3), MakeFieldId(2, 3)), 0);
    joins::JoinSetOption(doc, join, 1);
    MakeCanvas();
    EXPECT_EQ(JoinCanvasPairs(canvas).size(), 1u) << "pairs up to the option word are not drawn";
    EXPECT_EQ(JoinCanvasCommit(host), 1);
    EXPECT_TRUE(shown.empty());
    // JoinGetFieldPair returns 0 on success. Pair 1 is gone while pair 2 still answers under
    // number 2, so clearing leaves a gap and does not move later pairs down.
    EXPECT_EQ(joins::JoinGetFieldPair(doc, join, 1, nullptr, nullptr), 1);
    EXPECT_EQ(joins::JoinGetFieldPair(doc, join, 2, nullptr, nullptr), 0);
}

TEST_F(JoinBoxes, FindJoinIndexTakesEitherOrder) {
    Tables({"Orders", "Lines"});
    const uint16_t join = Join(1, 1, 2, 1);
    ASSERT_EQ(joins::JoinAddFieldPair(doc, join, MakeFieldId(1, 3), MakeFieldId(2, 2)), 0);
    struct Case {
        uint16_t join;
        uint32_t a, b;
        uint16_t index;
    };
    // The index counts from 1 and 0 means not found. In the third case both fields belong to the
    // join but to different pairs, which is no match. Join numbers 0 and 9 name no join and also
    // give 0.
    const std::vector<Case> cases = {
        {join, MakeFieldId(1, 1), MakeFieldId(2, 1), 1}, {join, MakeFieldId(2, 2), MakeFieldId(1, 3), 2},
        {join, MakeFieldId(1, 1), MakeFieldId(2, 2), 0}, {0, MakeFieldId(1, 1), MakeFieldId(2, 1), 0},
        {9, MakeFieldId(1, 1), MakeFieldId(2, 1), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(AsstFindJoinIndex(doc, c.join, c.a, c.b), c.index);
}

}  // namespace
}  // namespace jctest
