// Columns of a worksheet's header: a heading's caption edited in place, the
// selected headings copied in order or cut out (and pasted back), an empty
// column inserted after the press position, a list of columns
// pasted after it or before the first one shown, and the positions into
// the axis (current cell, selection, first visible column) still naming
// their columns afterwards.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "grid_definition.h"
#include "grid_items.h"
#include "grid_parts.h"
#include "grid_view.h"
#include "grid_view_fixture.h"

using namespace gridview;
using namespace gridview_test;

namespace {

std::vector<std::string> Titles(grid::GridListPart& list) {
    std::vector<std::string> titles;
    for (grid::GridItem* item : list.items) {
        const std::optional<std::string>* title = item->GetTitle();
        titles.push_back(title && *title ? **title : "?");
    }
    return titles;
}

// Cells that may be edited.
struct HeaderCells : TableCells {
    bool PrepareChange(uint32_t, const grid::GridRow&, int) override { return true; }
    bool StoreText(uint32_t, const grid::GridRow&, const std::string&) override { return true; }
};

class HeaderColumnsTest : public GridViewTest {
protected:
    GridView* Sheet() {
        definition_ = Worksheet(&source, {1500, 1500, 1500, 1500});
        GridView* view = Host(*definition_);
        if (view) view->SetCellTextSource(&cells);
        return view;
    }
    std::unique_ptr<grid::VPos> Column(GridView* view, uint32_t c) {
        auto column = view->ColumnAxis()->First()->Clone();
        for (uint32_t i = 0; i < c; ++i) column->Next();
        return column;
    }
    grid::GridListPart& Columns(GridView* view) { return *static_cast<grid::GridListPart*>(view->ColumnAxis()); }
    HeaderCells cells;
    std::unique_ptr<grid::GridSpec> definition_;
};

TEST_F(HeaderColumnsTest, TheSelectedHeadingsAreCopiedInOrder) {
    GridView* view = Sheet();
    ASSERT_NE(view, nullptr);
    GridHeaderPane* header = view->Header(kColumnHeader0);
    EXPECT_EQ(header->CopySelectedItems(), nullptr) << "nothing selected";
    Columns(view).selection.Set(Column(view, 1).get(), Column(view, 2).get());
    std::unique_ptr<grid::GridListPart> copy = header->CopySelectedItems();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Titles(*copy), (std::vector<std::string>{"F2", "F3"}));
    EXPECT_EQ(Titles(Columns(view)), (std::vector<std::string>{"F1", "F2", "F3", "F4"}));
    // The row header's axis holds records: no columns to copy or insert.
    EXPECT_EQ(view->Header(kRowHeader0)->CopySelectedItems(), nullptr);
    EXPECT_FALSE(view->Header(kRowHeader0)->InsertEmptyColumn());
}

TEST_F(HeaderColumnsTest, InsertedColumnsGoAfterThePressOrBeforeTheFirstShownAndPositionsFollowTheirColumns) {
    struct Case {
        bool list;           // paste F2..F3 copied, else one empty column
        bool atFirstEdge;
        std::vector<std::string> titles;
        uint32_t press;      // the press position's index afterwards
        uint32_t firstShown;
    };
    const Case cases[] = {
        {false, false, {"F1", "F2", "", "F3", "F4"}, 2, 1},
        {true, false, {"F1", "F2", "F2", "F3", "F3", "F4"}, 3, 1},
        {true, true, {"F1", "F2", "F3", "F2", "F3", "F4"}, 2, 1},
    };
    for (const Case& c : cases) {
        GridView* view = Sheet();
        ASSERT_NE(view, nullptr);
        GridHeaderPane* header = view->Header(kColumnHeader0);
        // The press and the first column shown stand on F2; the current
        // cell on F4, the axis selection on F3.
        header->SetAxis(Column(view, 1).get());
        auto row = view->RowAxis()->First()->Clone();
        ASSERT_TRUE(view->SetCurrentCell(view->CurrentBody(), *Column(view, 3), *row, 0, 0));
        Columns(view).selection.Set(Column(view, 2).get(), Column(view, 2).get());
        std::unique_ptr<grid::GridListPart> copied;
        if (c.list) {
            Columns(view).selection.Set(Column(view, 1).get(), Column(view, 2).get());
            copied = header->CopySelectedItems();
            Columns(view).selection.Set(Column(view, 2).get(), Column(view, 2).get());
        }
        ASSERT_TRUE(c.list ? header->PasteItems(copied.get(), c.atFirstEdge) : header->InsertEmptyColumn());
        EXPECT_EQ(Titles(Columns(view)), c.titles);
        EXPECT_EQ(header->PressPosition()->Index(), c.press);
        EXPECT_EQ(header->FirstVisible()->Index(), c.firstShown);
        // Positions name the same columns as before, at their new indexes.
        grid::GridBody* body = view->GridBodyPart();
        const uint32_t shift = static_cast<uint32_t>(c.titles.size() - 4);
        EXPECT_EQ(body->CurrentColumn()->Index(), 3 + shift);
        EXPECT_EQ(*Columns(view).ItemAt(*body->CurrentColumn())->GetTitle(), std::optional<std::string>("F4"));
        const uint32_t selected = Columns(view).selection.start->Index();
        EXPECT_EQ(*Columns(view).ItemAt(*Columns(view).selection.start)->GetTitle(), std::optional<std::string>("F3"))
            << "the selection at " << selected;
        DestroyWindow(window);
    }
}

TEST_F(HeaderColumnsTest, CutColumnsLeaveNoPositionBehindAndCanBePastedBack) {
    struct Case {
        uint32_t shown, from, to;   // the first column shown; the run cut
        bool keep;
        std::vector<std::string> left;
        std::string firstShown;
    };
    const Case cases[] = {
        {1, 1, 2, true, {"F1", "F4"}, "F1"},    // the first shown goes to the column before the run
        {0, 0, 1, false, {"F3", "F4"}, "F3"},   // none before: the first column left
        {2, 3, 3, true, {"F1", "F2", "F3"}, "F3"},
    };
    for (const Case& c : cases) {
        GridView* view = Sheet();
        ASSERT_NE(view, nullptr);
        GridHeaderPane* header = view->Header(kColumnHeader0);
        header->SetAxis(Column(view, c.shown).get());
        auto row = view->RowAxis()->First()->Clone();
        ASSERT_TRUE(view->SetCurrentCell(view->CurrentBody(), *Column(view, c.to), *row, 0, 0));
        ASSERT_TRUE(view->BeginCellEdit(2, 0)) << "an open editor is closed first";
        Columns(view).selection.Set(Column(view, c.from).get(), Column(view, c.to).get());
        std::unique_ptr<grid::GridListPart> cut = header->CutSelectedItems(c.keep);
        EXPECT_EQ(cut != nullptr, c.keep);
        EXPECT_EQ(Titles(Columns(view)), c.left);
        EXPECT_EQ(view->ActiveEditor(), nullptr);
        EXPECT_TRUE(Columns(view).selection.Empty());
        EXPECT_EQ(view->GridBodyPart()->CurrentColumn(), nullptr);
        ASSERT_FALSE(header->FirstVisible()->AtEnd());
        EXPECT_EQ(*Columns(view).ItemAt(*header->FirstVisible())->GetTitle(), std::optional<std::string>(c.firstShown));
        UpdateWindow(window);   // paints without the cut columns
        if (cut) {
            ASSERT_TRUE(header->PasteItems(cut.get(), false));
            EXPECT_EQ(Titles(Columns(view)).size(), 4u);
        }
        DestroyWindow(window);
    }
    GridView* view = Sheet();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Header(kColumnHeader0)->CutSelectedItems(true), nullptr) << "nothing selected";
    EXPECT_EQ(Titles(Columns(view)).size(), 4u);
}

TEST_F(HeaderColumnsTest, ACaptionTypedOverItsHeadingIsStoredByEnterAndDroppedByEscape) {
    struct Case {
        WPARAM key;
        const char* title;
    };
    const Case cases[] = {{'\r', "Price"}, {27, "F2"}};
    for (const Case& c : cases) {
        GridView* view = Sheet();
        ASSERT_NE(view, nullptr);
        GridHeaderPane* header = view->Header(kColumnHeader0);
        header->SetAxis(Column(view, 1).get());
        ASSERT_TRUE(view->BeginCellEdit(2, 0));
        ASSERT_TRUE(header->BeginCaptionEdit());
        EXPECT_EQ(view->ActiveEditor(), nullptr) << "the cell's editor closed first";
        HWND caption = header->CaptionEditor();
        ASSERT_TRUE(caption && IsWindow(caption));
        char shown[16] = {};
        GetWindowTextA(caption, shown, sizeof shown);
        EXPECT_STREQ(shown, "F2");
        SetWindowTextA(caption, "Price");
        SendMessageA(caption, WM_CHAR, c.key, 0);
        EXPECT_FALSE(IsWindow(caption));
        EXPECT_EQ(header->CaptionEditor(), nullptr);
        EXPECT_EQ(Titles(Columns(view)), (std::vector<std::string>{"F1", c.title, "F3", "F4"})) << c.key;
        DestroyWindow(window);
    }
    // A cell edit begun meanwhile stores the caption typed so far.
    GridView* view = Sheet();
    ASSERT_NE(view, nullptr);
    GridHeaderPane* header = view->Header(kColumnHeader0);
    header->SetAxis(Column(view, 0).get());
    ASSERT_TRUE(header->BeginCaptionEdit());
    SetWindowTextA(header->CaptionEditor(), "Name");
    ASSERT_TRUE(view->BeginCellEdit(2, 0));
    EXPECT_EQ(header->CaptionEditor(), nullptr);
    EXPECT_EQ(Titles(Columns(view)).front(), "Name");
    // Records take no caption.
    EXPECT_FALSE(view->Header(kRowHeader0)->BeginCaptionEdit());
}

}  // namespace
