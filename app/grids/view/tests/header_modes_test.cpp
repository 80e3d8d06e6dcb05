// Header panes following the mouse in their modes (the rubber line of a
// size, selections dragged out, the first edge's cursor), the hatched marks
// of the marked state and the record window of a row header.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "app_state.h"
#include "grid_view.h"
#include "grid_view_fixture.h"
#include "header_zones.h"
#include "platform/display.h"
#include "platform/win_user.h"

using namespace gridview;
using namespace gridview_test;

namespace {

// Hosts a worksheet in a real window and calls the header panes' own methods, setting their mode
// by hand instead of pressing a mouse button. What follows is read back from the window's pixels,
// from the fields of panes, axes and body, and from counters such as source.nexts. Pixel checks
// compare an image taken before a call with one taken after it, so the first image has to come
// before the pane is touched. Sizes of items are in twips and the mouse is in pixels, at 15 twips
// a pixel: a column of 1500 is 100 pixels wide.
class HeaderModesTest : public GridViewTest {
protected:
    // The grid window's pixels, 0xRRGGBB, row by row.
    std::vector<uint32_t> Pixels(int* width) {
        // The image covers the whole parent window with its frame, w pixels to a row, so the
        // grid's client area has to be cut out of it. With the frame at (0,0) on the screen and
        // the client origin at (4,24), the grid's pixel (0,0) is entry 24 * w + 4.
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        EXPECT_TRUE(platform::GetWindowImage(parent, pixels, w, h));
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        RECT frame{};
        GetWindowRect(parent, &frame);
        RECT client{};
        GetClientRect(window, &client);
        std::vector<uint32_t> out;
        for (int y = 0; y < client.bottom; ++y)
            for (int x = 0; x < client.right; ++x)
                out.push_back(pixels[static_cast<size_t>((y + origin.y - frame.top) * w + x + origin.x - frame.left)] &
                              0xFFFFFFu);
        *width = client.right;
        return out;
    }
    // The handlers are called directly, with no parent pane to shift the point, so the window
    // position is turned into the pane's own here: x 150 over a pane whose left is 40 becomes 110.
    static PaneMessage Move(HWND window, const RECT& pane, int x, int y) {
        return PaneMessage{MAKELPARAM(x - pane.left, y - pane.top), 0, WM_MOUSEMOVE, window};
    }
};

TEST_F(HeaderModesTest, SizingMovesAHalftoneRubberLineThatADrawingAgainTakesAway) {
    auto definition = Worksheet(&source, {1500, 1500, 1500});
    GridView* view = Host(*definition, 400, 300);
    ASSERT_NE(view, nullptr);
    // The mode and the header together settle which way the line runs: sizing an item of the
    // column header and sizing the depth of the row header both give a vertical line, the other
    // two a horizontal one.
    struct Case {
        const char* name;
        int header;
        uint16_t mode;
        int from, to;    // window pixels along the line's axis
        bool vertical;   // the line runs top to bottom
    } cases[] = {
        {"a column's right edge", kColumnHeader0, kModeSizeItem, 150, 220, true},
        {"the column header's depth", kColumnHeader0, kModeSizeHeader, 40, 60, false},
        {"a row's lower edge", kRowHeader0, kModeSizeItem, 120, 160, false},
        {"the row header's width", kRowHeader0, kModeSizeHeader, 70, 90, true},
    };
    for (const Case& c : cases) {
        GridHeaderPane* header = view->Header(c.header);
        const RECT pane = header->RectOffsetByParents();
        int width = 0;
        // Taken anew for each case, with no line on the window; the later images of the case are
        // all compared with this one.
        const std::vector<uint32_t> before = Pixels(&width);
        const int height = static_cast<int>(before.size()) / width;
        // Pixels changed along a line (window pixels) and off it.
        auto changedOn = [&](const std::vector<uint32_t>& now, int at) {
            int changed = 0;
            const int length = c.vertical ? height : width;
            for (int i = 0; i < length; ++i) {
                // A vertical line steps by whole rows, a horizontal one by single pixels: in a
                // window 400 wide, column 150 at i = 2 is entry 950.
                const size_t k = static_cast<size_t>(c.vertical ? i * width + at : at * width + i);
                changed += now[k] != before[k];
            }
            return changed;
        };
        header->mode = c.mode;
        // Tracking starts at one pixel (15 twips) each way and no line counts as shown, so the
        // first move has no old line to take away.
        header->tracking = RECT{0, 0, 15, 15};
        header->rubberShown = false;
        // The coordinate along the line stays 2 pixels inside the pane; only the one across it
        // changes between the two moves.
        PaneMessage first = c.vertical ? Move(window, pane, c.from, pane.top + 2) : Move(window, pane, pane.left + 2, c.from);
        ASSERT_EQ(header->OnMouseMove(first), 1) << c.name;
        std::vector<uint32_t> shown = Pixels(&width);
        const int length = c.vertical ? height : width;
        // A halftone flips every second pixel. On a line of 300 pixels that is about 150, and the
        // bound of 149 leaves room for where the pattern starts.
        EXPECT_GE(changedOn(shown, c.from), length / 2 - 1) << c.name << ": half the line's pixels inverted";
        EXPECT_LT(changedOn(shown, c.from), length) << c.name << ": a halftone, not a solid line";
        EXPECT_EQ(changedOn(shown, c.from - 1) + changedOn(shown, c.from + 1), 0) << c.name << ": one pixel wide";

        PaneMessage second = c.vertical ? Move(window, pane, c.to, pane.top + 2) : Move(window, pane, pane.left + 2, c.to);
        header->OnMouseMove(second);
        shown = Pixels(&width);
        // The second move has to invert the old line again before it draws the new one; without
        // that, both would stay on the window.
        EXPECT_EQ(changedOn(shown, c.from), 0) << c.name << ": the old line is gone";
        EXPECT_GE(changedOn(shown, c.to), length / 2 - 1) << c.name << ": drawn at the new place";
        // Tracking is kept in twips from the pane's own corner: a line at 220 in a pane that
        // starts at 40 gives 180 * 15 = 2700.
        const RECT& t = header->tracking;
        EXPECT_EQ(c.vertical ? t.right : t.bottom, ((c.vertical ? c.to - pane.left : c.to - pane.top)) * 15) << c.name;
        // Drawing the same line twice restores what was under it. The whole image is compared, so
        // a pixel left behind anywhere would show.
        header->ToggleRubberLine();
        EXPECT_EQ(Pixels(&width), before) << c.name << ": taken away, the window is as it was";
        header->mode = kModeIdle;
    }
}

TEST_F(HeaderModesTest, DraggingSelectsFromThePressAcrossTheOtherAxis) {
    auto definition = Worksheet(&source, {1500, 1500, 1500, 1500});
    GridView* view = Host(*definition, 500, 300);
    ASSERT_NE(view, nullptr);
    GridHeaderPane* columns = view->Header(kColumnHeader0);
    GridHeaderPane* rows = view->Header(kRowHeader0);
    const RECT columnPane = columns->RectOffsetByParents(), rowPane = rows->RectOffsetByParents();
    // The extent is in twips, so dividing by 15 gives pixels. The check below keeps rows tall
    // enough for a point at half their height to fall well inside them.
    const int rowPixels = static_cast<int>(view->RowAxis()->ItemAt(*rows->FirstVisible())->GetExtent()) / 15;
    ASSERT_GT(rowPixels, 4);
    // The n-th entry (0 the first) of a header's axis.
    auto nth = [](GridHeaderPane* h, int n) {
        // Steps a clone, so the header's own first visible position stays where it is.
        std::unique_ptr<grid::VPos> p = h->FirstVisible()->Clone();
        for (int i = 0; i < n; ++i) p->Next();
        return p;
    };
    auto equal = [](app::GridSubObject* held, const grid::VPos& wanted) {
        // An empty slot of the body's selection gives false, so a missing position fails the check
        // instead of being followed.
        auto* p = static_cast<grid::VPos*>(held);
        return p && p->Equal(wanted);
    };
    grid::GridBody* body = view->GridBodyPart();
    // The ends of both axes. A run of columns has to reach from the first row to the last, and a
    // run of rows from the first column to the last.
    std::unique_ptr<grid::VPos> firstRow(view->RowAxis()->First()->Clone()), lastRow(view->RowAxis()->Last()->Clone());
    std::unique_ptr<grid::VPos> firstColumn(view->ColumnAxis()->First()->Clone()),
        lastColumn(view->ColumnAxis()->Last()->Clone());

    // press and reached are in the order of the drag, low and high in the order of the axis:
    // pressing entry 2 and going back to 0 still gives the run 0 to 2. In the single mode the
    // press does not count, so 0 to 2 gives only entry 2.
    struct Case {
        const char* name;
        GridHeaderPane* header;
        uint16_t mode;
        int press, reached;  // entries
        int low, high;       // the selected run
    } cases[] = {
        {"columns dragged right", columns, kModeSelectDrag, 1, 3, 1, 3},
        {"columns dragged back past the press", columns, kModeSelectDrag, 2, 0, 0, 2},
        {"one column at a time", columns, kModeSelectSingle, 0, 2, 2, 2},
        {"rows dragged down", rows, kModeSelectDrag, 1, 4, 1, 4},
    };
    for (const Case& c : cases) {
        const bool across = c.header == columns;
        c.header->SetAxis(c.header->FirstVisible());
        // No button message is sent; the entry where the drag began is written straight into the
        // press position, which the move then works from.
        c.header->PressPosition()->Assign(*nth(c.header, c.press));
        c.header->mode = c.mode;
        // Cleared after the setup and just before the move, so the counts checked below belong to
        // this one move.
        for (int i : {kColumnHeader0, kRowHeader0}) view->Header(i)->selectionRepaints = 0;
        const RECT& pane = across ? columnPane : rowPane;
        // Aims at the middle of the entry reached: for column 3 that is 100 * 3 + 50 = 350 pixels
        // from the pane's left. Rows use their measured height, so with 20 pixels row 4 is met at
        // 90.
        PaneMessage move = across ? Move(window, pane, pane.left + 100 * c.reached + 50, pane.top + 5)
                                  : Move(window, pane, pane.left + 5, pane.top + rowPixels * c.reached + rowPixels / 2);
        ASSERT_EQ(c.header->OnMouseMove(move), 1) << c.name;
        const std::unique_ptr<grid::VPos> low = nth(c.header, c.low), high = nth(c.header, c.high);
        const grid::PositionPair& run = c.header->Axis()->selection;
        ASSERT_FALSE(run.Empty()) << c.name;
        EXPECT_TRUE(run.start->Equal(*low) && run.end->Equal(*high)) << c.name << ": the axis' run, in order";
        if (across) {
            // The body's four slots run like a rectangle: 0 and 2 hold the first and last column,
            // 1 and 3 the first and last row.
            EXPECT_TRUE(equal(body->selection[0], *low) && equal(body->selection[2], *high)) << c.name;
            EXPECT_TRUE(equal(body->selection[1], *firstRow) && equal(body->selection[3], *lastRow)) << c.name;
        } else {
            EXPECT_TRUE(equal(body->selection[1], *low) && equal(body->selection[3], *high)) << c.name;
            EXPECT_TRUE(equal(body->selection[0], *firstColumn) && equal(body->selection[2], *lastColumn)) << c.name;
        }
        // Message 2100 told the headers of this axis only.
        EXPECT_EQ(view->Header(kColumnHeader0)->selectionRepaints, across ? 1 : 0) << c.name;
        // One repaint for the whole move, however many entries the run gained.
        EXPECT_EQ(view->Header(kRowHeader0)->selectionRepaints, across ? 0 : 1) << c.name;
        c.header->mode = kModeIdle;
    }
}

TEST_F(HeaderModesTest, AtTheFirstEdgeTheEdgeCursorShowsAndTheDragCursorsAreAuthored) {
    auto definition = Worksheet(&source, {1500, 1500});
    GridView* view = Host(*definition, 400, 300);
    ASSERT_NE(view, nullptr);
    HINSTANCE resources = app::App().resources;
    // Checked first, because the comparison of cursors further down would also hold if both sides
    // were null.
    for (int id : {kCursorDrag, kCursorFirstEdge, kCursorNoDrop})
        EXPECT_NE(LoadCursorA(resources, MAKEINTRESOURCE(id)), nullptr) << "cursor " << id;
    GridHeaderPane* columns = view->Header(kColumnHeader0);
    const RECT pane = columns->RectOffsetByParents();
    columns->mode = kModeFirstEdge;
    // Two pixels from the pane's left counts as on the first edge, 60 pixels as away from it. The
    // edge comes first, so the second move also shows that the cursor changes back.
    PaneMessage onEdge = Move(window, pane, pane.left + 2, pane.top + 3);
    EXPECT_EQ(columns->OnMouseMove(onEdge), 1);
    // Loading a cursor resource again gives the same handle, so handles can be compared.
    EXPECT_EQ(columns->Cursor(), LoadCursorA(resources, MAKEINTRESOURCE(kCursorFirstEdge)));
    PaneMessage away = Move(window, pane, pane.left + 60, pane.top + 3);
    columns->OnMouseMove(away);
    EXPECT_EQ(columns->Cursor(), LoadCursorA(nullptr, IDC_ARROW));
    columns->mode = kModeIdle;
}

TEST_F(HeaderModesTest, MarksInTheMarkedStateAreHatchedNotInverted) {
    auto definition = Worksheet(&source, {1500, 1500});
    GridView* view = Host(*definition, 400, 300);
    ASSERT_NE(view, nullptr);
    GridHeaderPane* columns = view->Header(kColumnHeader0);
    std::unique_ptr<grid::VPos> second = columns->FirstVisible()->Clone();
    second->Next();
    // Start and end are the same position: a run of just the second column.
    view->ColumnAxis()->selection.Set(second.get(), second.get());
    const RECT pane = columns->RectOffsetByParents();
    // The second column's heading, clear of its edges.
    const RECT inside{pane.left + 100 + 4, pane.top + 2, pane.left + 200 - 4, pane.bottom - 3};
    auto marked = [&](uint32_t state) {
        view->markedState = state;
        HDC dc = GetDC(window);
        // The twips mapping is undone by RestoreDC before the context is released, so it does not
        // outlast the call.
        SaveDC(dc);
        SetTwipsMapping(dc);
        const RECT twips = columns->GetLogicalRect(dc);
        // PaintMarks is called outside a paint pass, so the clip is set by hand, to the header's
        // whole rectangle and in the same twips.
        view->clip = twips;
        int width = 0;
        const std::vector<uint32_t> before = Pixels(&width);
        columns->PaintMarks(dc, view->ColumnAxis()->selection);
        RestoreDC(dc, -1);
        ReleaseDC(window, dc);
        const std::vector<uint32_t> after = Pixels(&width);
        int inverted = 0, hatched = 0, other = 0;
        for (int y = inside.top; y < inside.bottom; ++y)
            for (int x = inside.left; x < inside.right; ++x) {
                const size_t k = static_cast<size_t>(y * width + x);
                // Sorts each pixel by how it changed. A white one turns 0x000000 where it is
                // inverted and 0x3F3F3F under the hatch's grey; a pixel left alone counts as
                // other.
                if (after[k] == (before[k] ^ 0xFFFFFFu)) ++inverted;
                else if (after[k] == (before[k] ^ 0xC0C0C0u)) ++hatched;
                else ++other;
            }
        return std::vector<int>{inverted, hatched, other};
    };
    const std::vector<int> plain = marked(0);
    EXPECT_GT(plain[0], 0);
    EXPECT_EQ(plain[1] + plain[2], 0) << "inverted";
    // Invalidating only marks the window; UpdateWindow paints it at once, before the second call
    // takes its own first image.
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    const std::vector<int> hatch = marked(1);
    EXPECT_GT(hatch[1], 0) << "the hatch's grey lines";
    EXPECT_GT(hatch[0], hatch[1]) << "the white between them";
    // No pixel may be left out: the hatch touches the whole heading, either in full or in grey.
    EXPECT_EQ(hatch[2], 0);
}

TEST_F(HeaderModesTest, ARowHeaderKeepsAWindowOfRecordsAroundTheCurrentOne) {
    // Set before the grid is hosted, so that there are records enough to move far from both ends.
    source.n = 200;
    auto definition = Worksheet(&source, {1500});
    // The counts follow from the row header's height in rows.
    GridView* view = Host(*definition, 400, 90);
    ASSERT_NE(view, nullptr);
    GridHeaderPane* rows = view->Header(kRowHeader0);
    const int rowTwips = static_cast<int>(static_cast<grid::GridRecordPart*>(view->RowAxis())->RowExtent());
    ASSERT_GT(rowTwips, 0);
    // Rows that fit, a partly shown one included: 60 pixels with rows of 255 twips give 900 / 255
    // + 1 = 4. It is worked out at each call, since the window grows later on.
    auto fit = [&] { return (rows->Rect().bottom - rows->Rect().top) * 15 / rowTwips + 1; };
    ASSERT_LT(fit(), 5) << "fewer than 5 rows shown";
    // This is the body's own position and not a copy, so skipping it moves the current row that
    // SetRecordWindow goes by.
    grid::RecordPos* current = view->GridBodyPart()->CurrentRow()->AsRecordPosition();
    ASSERT_NE(current, nullptr);
    current->SkipForward(20);
    ASSERT_EQ(current->recordIndex, 20u);

    source.nexts = 0;
    rows->SetRecordWindow(false);
    EXPECT_EQ(rows->recordWindowCount, 10) << "at least 10 records";
    // With 4 rows fitting, the spare is 10 - 4 = 6 and the window starts at 20 - 2 = 18.
    EXPECT_EQ(rows->recordWindowFirst, 20 - (10 - fit()) / 3) << "a third of the spare before the current record";
    EXPECT_EQ(source.nexts, 10) << "the records of the window stepped through";

    source.nexts = 0;
    // Record 22 still lies in the window of 10 that starts at 17 or 18.
    current->SkipForward(2);
    rows->SetRecordWindow(false);
    EXPECT_EQ(source.nexts, 0) << "inside the window nothing is read again";
    rows->SetRecordWindow(true);
    EXPECT_EQ(source.nexts, 10) << "forced, it is";
    EXPECT_EQ(rows->recordWindowFirst, 22 - (10 - fit()) / 3);

    // A taller window keeps two screens.
    SetWindowPos(window, nullptr, 0, 0, 400, 400, SWP_NOZORDER | SWP_NOMOVE);
    platform::PumpPendingMessages();
    ASSERT_GT(fit(), 5);
    // From 22 to 122, far outside the old window, so it is read again without being forced.
    current->SkipForward(100);
    rows->SetRecordWindow(false);
    EXPECT_EQ(rows->recordWindowCount, 2 * fit());
    // The window is two screens, so the spare is one: with 16 rows it holds 32 records and starts
    // at 122 - 5 = 117.
    EXPECT_EQ(rows->recordWindowFirst, 122 - fit() / 3);

    // Near the first record the window starts at it.
    current->SkipBack(121);
    rows->SetRecordWindow(true);
    EXPECT_EQ(rows->recordWindowFirst, 0);

    // With the view's option the layout keeps the window.
    rows->recordWindowCount = 0;
    view->options |= kOptionRecordWindow;
    view->Layout();
    EXPECT_EQ(rows->recordWindowCount, 2 * fit());
}

}  // namespace
