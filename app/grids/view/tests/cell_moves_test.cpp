// Moving a worksheet's current cell by keys under the headless backend:
// the single-cell rules (wrap at the last column, not past the last row,
// hidden columns skipped), a selected block walked row by row and wrapped,
// row events only on row changes, the page keys, and the body scrolled so
// the current cell stays shown.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cell_ranges.h"
#include "grid_definition.h"
#include "grid_parts.h"
#include "grid_view.h"
#include "grid_view_fixture.h"

using namespace gridview;
using namespace gridview_test;

namespace {

// Records the row events and records left, in order.
struct RowEventCells : TableCells {
    std::vector<std::string> events;
    void RaiseRowEvent(int event, const grid::GridRow& record) override {
        events.push_back(std::to_string(event) + "/" + std::to_string(record.record));
    }
    bool LeaveRecord(const grid::GridRow& record) override {
        events.push_back("left " + std::to_string(record.record));
        return true;
    }
};

class CellMovesTest : public GridViewTest {
protected:
    GridView* Sheet(std::vector<uint32_t> widths) {
        definition_ = Worksheet(&source, std::move(widths));
        GridView* view = Host(*definition_);
        if (view) view->SetCellTextSource(&cells);
        return view;
    }
    // Positions of the view's axes at column c and row r.
    std::pair<std::unique_ptr<grid::VPos>, std::unique_ptr<grid::VPos>> Pair(GridView* view, uint32_t c, uint32_t r) {
        auto column = view->ColumnAxis()->First()->Clone();
        auto row = view->RowAxis()->First()->Clone();
        for (uint32_t i = 0; i < c; ++i) column->Next();
        for (uint32_t i = 0; i < r; ++i) row->Next();
        return {std::move(column), std::move(row)};
    }
    bool Place(GridView* view, uint32_t c, uint32_t r) {
        auto [column, row] = Pair(view, c, r);
        return view->SetCurrentCell(view->CurrentBody(), *column, *row, 0, 0);
    }
    static std::pair<uint32_t, uint32_t> Current(GridView* view) {
        grid::GridBody* body = view->GridBodyPart();
        return {body->CurrentColumn()->Index(), body->CurrentRow()->Index()};
    }
    void Key(WPARAM key) { SendMessageA(window, WM_KEYDOWN, key, 0); }

    RowEventCells cells;
    std::unique_ptr<grid::GridSpec> definition_;
};

struct MoveCase {
    uint32_t c, r;
    WPARAM key;
    uint32_t toC, toR;
    bool hideMiddle;  // the second column has no width
};

TEST_F(CellMovesTest, ArrowsFollowTheSingleCellRules) {
    source.n = 6;
    const MoveCase cases[] = {
        {0, 0, VK_RIGHT, 1, 0, false},
        {2, 0, VK_RIGHT, 0, 1, false},  // wraps to the next row's first column
        {2, 5, VK_RIGHT, 2, 5, false},  // but not past the last row
        {0, 1, VK_LEFT, 2, 0, false},   // back to the previous row's last column
        {0, 0, VK_LEFT, 0, 0, false},
        {1, 2, VK_DOWN, 1, 3, false},
        {1, 5, VK_DOWN, 1, 5, false},
        {1, 0, VK_UP, 1, 0, false},
        {1, 3, VK_UP, 1, 2, false},
        {0, 2, VK_RIGHT, 2, 2, true},  // a hidden column is skipped either way
        {2, 2, VK_LEFT, 0, 2, true},
        {0, 3, VK_LEFT, 2, 2, true},
        {0, 0, VK_HOME, 0, 0, false},
        {0, 4, VK_END, 2, 4, false},
        {2, 4, VK_HOME, 0, 4, false},
        {1, 1, VK_NEXT, 1, 5, false},  // a page down stops at the last row
        {1, 5, VK_PRIOR, 1, 0, false},
    };
    for (const MoveCase& c : cases) {
        GridView* view = Sheet({1500, c.hideMiddle ? 0u : 1500u, 1500});
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(Place(view, c.c, c.r));
        Key(c.key);
        EXPECT_EQ(Current(view), std::make_pair(c.toC, c.toR))
            << "from " << c.c << "," << c.r << " key " << c.key << (c.hideMiddle ? " hidden" : "");
        DestroyWindow(window);
    }
}

TEST_F(CellMovesTest, ABlockIsWalkedRowByRowAndWrapsWhileItStaysSelected) {
    GridView* view = Sheet({1500, 1500, 1500, 1500});
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(Place(view, 1, 3));
    // A 3 x 2 block: columns 1..3 of rows 3 and 4, the current cell at its start.
    auto [from0, from1] = Pair(view, 1, 3);
    auto [to0, to1] = Pair(view, 3, 4);
    grid::GridBody* body = view->GridBodyPart();
    body->SetSelection(from0.get(), from1.get(), to0.get(), to1.get());
    const std::vector<std::pair<uint32_t, uint32_t>> forward{{2, 3}, {3, 3}, {1, 4}, {2, 4}, {3, 4}, {1, 3}};
    for (const auto& expected : forward) {
        Key(VK_RIGHT);
        EXPECT_EQ(Current(view), expected);
    }
    // Down walks the block's columns top to bottom, then the next column.
    Key(VK_DOWN);
    EXPECT_EQ(Current(view), std::make_pair(1u, 4u));
    Key(VK_DOWN);
    EXPECT_EQ(Current(view), std::make_pair(2u, 3u));
    Key(VK_LEFT);
    EXPECT_EQ(Current(view), std::make_pair(1u, 3u));
    Key(VK_LEFT);
    EXPECT_EQ(Current(view), std::make_pair(3u, 4u)) << "backward wraps from the start to the end";
    EXPECT_EQ(static_cast<const grid::VPos*>(body->selection[0])->Index(), 1u);
    EXPECT_EQ(static_cast<const grid::VPos*>(body->selection[1])->Index(), 3u);
    EXPECT_EQ(static_cast<const grid::VPos*>(body->selection[2])->Index(), 3u);
    EXPECT_EQ(static_cast<const grid::VPos*>(body->selection[3])->Index(), 4u);
}

TEST_F(CellMovesTest, RowEventsComeOnlyWhenTheRowChanges) {
    GridView* view = Sheet({1500, 1500});
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(Place(view, 0, 0));
    cells.events.clear();
    Key(VK_RIGHT);
    EXPECT_TRUE(cells.events.empty()) << "a move along the row raises nothing";
    Key(VK_RIGHT);  // wraps to row 1
    EXPECT_EQ(cells.events, (std::vector<std::string>{"33002/0", "left 0", "33001/1"}));
    cells.events.clear();
    Key(VK_UP);
    EXPECT_EQ(cells.events, (std::vector<std::string>{"33002/1", "left 1", "33001/0"}));
    cells.events.clear();
    Key(VK_UP);  // the first row: nothing moves, nothing is raised
    EXPECT_TRUE(cells.events.empty());
}

// Typing on past the last cell (Right from its editor) or Enter stores the
// edit and writes the record; a refused write keeps the current cell where
// it was. Right without an editor there changes nothing.
TEST_F(CellMovesTest, MovingOnFromTheLastCellWritesTheRecordOrStaysWhenRefused) {
    struct TypedCells : RowEventCells {
        bool refuse = false;
        bool PrepareChange(uint32_t, const grid::GridRow&, int) override { return true; }
        bool StoreText(uint32_t field, const grid::GridRow& record, const std::string& text) override {
            events.push_back("stored " + std::to_string(field) + "@" + std::to_string(record.record) + "=" + text);
            return true;
        }
        bool LeaveRecord(const grid::GridRow& record) override {
            events.push_back((refuse ? "refused " : "left ") + std::to_string(record.record));
            return !refuse;
        }
    };
    struct Case {
        bool edit;
        WPARAM key;   // a key down, or '\r' as a character
        bool refuse;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {true, VK_RIGHT, false, {"stored 2@2=x", "left 2"}},
        {true, VK_RIGHT, true, {"stored 2@2=x", "refused 2"}},
        {false, VK_RIGHT, false, {}},
        {true, '\r', false, {"stored 2@2=x", "left 2"}},
        {true, '\r', true, {"stored 2@2=x", "refused 2"}},
    };
    source.n = 3;
    for (const Case& c : cases) {
        TypedCells typed;
        definition_ = Worksheet(&source, {1500, 1500});
        GridView* view = Host(*definition_);
        ASSERT_NE(view, nullptr);
        view->SetCellTextSource(&typed);
        ASSERT_TRUE(Place(view, 1, 2));
        if (c.edit) {
            ASSERT_TRUE(view->BeginCellEdit(2, 0));
            SendMessageA(view->cellEditor, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x"));
            SendMessageA(view->cellEditor, EM_SETMODIFY, TRUE, 0);
        }
        typed.events.clear();
        typed.refuse = c.refuse;
        if (c.key == '\r') SendMessageA(window, WM_CHAR, c.key, 0);
        else Key(c.key);
        EXPECT_EQ(typed.events, c.events) << "key " << c.key << (c.refuse ? " refused" : "");
        EXPECT_EQ(Current(view), std::make_pair(1u, 2u));
        EXPECT_EQ(view->ActiveEditor(), nullptr);
        view->SetCellTextSource(&cells);
        DestroyWindow(window);
    }
}

TEST_F(CellMovesTest, TheBodyScrollsSoTheCurrentCellStaysShown) {
    GridView* view = Sheet({3000, 3000, 3000, 3000, 3000, 3000});  // 200 pixels each, 400 wide
    ASSERT_NE(view, nullptr);
    GridBodyPane* pane = view->CurrentBody();
    auto shown = [&] {
        grid::GridBody* body = view->GridBodyPart();
        const grid::VPos* c = body->CurrentColumn();
        const grid::VPos* r = body->CurrentRow();
        RECT cell{};
        if (!RangeRect(*view, *pane, nullptr, CellRange{c, r, c, r}, &cell, true, false)) return false;
        const int px = view->PixelTwips();
        return cell.right <= (pane->Rect().right - pane->Rect().left) * px &&
               cell.bottom <= (pane->Rect().bottom - pane->Rect().top) * px;
    };
    for (int i = 0; i < 30; ++i) Key(VK_DOWN);
    EXPECT_EQ(Current(view).second, 30u);
    EXPECT_GT(pane->RowHeader()->FirstVisible()->Index(), 0u);
    EXPECT_TRUE(shown());
    for (int i = 0; i < 4; ++i) Key(VK_RIGHT);
    EXPECT_EQ(Current(view).first, 4u);
    EXPECT_GT(pane->ColumnHeader()->FirstVisible()->Index(), 0u);
    EXPECT_TRUE(shown());
    Key(VK_HOME);
    EXPECT_EQ(pane->ColumnHeader()->FirstVisible()->Index(), 0u) << "back at the first column it shows again";
    for (int i = 0; i < 30; ++i) Key(VK_UP);
    EXPECT_EQ(pane->RowHeader()->FirstVisible()->Index(), 0u);
    EXPECT_TRUE(shown());
}

}  // namespace
