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
#include "header_zones.h"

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
    GridView* Sheet(int width = 400) {
        definition_ = Worksheet(&source, {1500, 1500, 1500, 1500});
        GridView* view = Host(*definition_, width);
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

// Presses and releases of the mouse on the column header, in pixels from
// the pane's corner; the view is wide enough to show every column.
int Send(GridHeaderPane* header, UINT message, int x, int y, WPARAM keys = 0) {
    // Through the grid window, which routes the mouse to the pane under it
    // (or to the pane holding the capture).
    const RECT pane = header->RectOffsetByParents();
    return static_cast<int>(
        SendMessageA(header->Owner()->HostWindow(), message, keys, MAKELPARAM(pane.left + x, pane.top + y)));
}

TEST_F(HeaderColumnsTest, TheSelectedRunIsDraggedBeforeOrAfterTheColumnUnderTheRelease) {
    struct Case {
        const char* name;
        uint32_t from, to;    // the selected run
        int pressX, releaseX;  // pixels; each column is 100 wide
        std::vector<std::string> titles;
        uint32_t low, high;  // the run selected afterwards
    } cases[] = {
        {"after the last column", 1, 2, 150, 380, {"F1", "F4", "F2", "F3"}, 2, 3},
        {"before the first column", 1, 2, 250, 20, {"F2", "F3", "F1", "F4"}, 0, 1},
        {"one column after its neighbour", 0, 0, 50, 170, {"F2", "F1", "F3", "F4"}, 1, 1},
        {"onto itself: nothing moves", 1, 2, 150, 240, {"F1", "F2", "F3", "F4"}, 1, 2},
    };
    for (const Case& c : cases) {
        GridView* view = Sheet(700);
        ASSERT_NE(view, nullptr);
        GridHeaderPane* header = view->Header(kColumnHeader0);
        const RECT pane = header->Rect();
        const int y = (pane.bottom - pane.top) * 2 / 3;
        // The current cell stays on its column wherever that goes.
        ASSERT_TRUE(view->SetCurrentCell(view->Body(kBodyTopLeft), *Column(view, 3), *view->RowAxis()->First(), 0, 0));
        // The run is selected by a click and a Shift click.
        Send(header, WM_LBUTTONDOWN, static_cast<int>(c.from) * 100 + 50, y);
        Send(header, WM_LBUTTONUP, static_cast<int>(c.from) * 100 + 50, y);
        Send(header, WM_LBUTTONDOWN, static_cast<int>(c.to) * 100 + 50, y, MK_SHIFT);
        Send(header, WM_LBUTTONUP, static_cast<int>(c.to) * 100 + 50, y);
        Send(header, WM_LBUTTONDOWN, c.pressX, y);
        EXPECT_EQ(header->mode, kModeDragItem) << c.name;
        Send(header, WM_MOUSEMOVE, c.pressX + (c.releaseX > c.pressX ? 30 : -30), y);
        Send(header, WM_MOUSEMOVE, c.releaseX, y);
        Send(header, WM_LBUTTONUP, c.releaseX, y);
        EXPECT_EQ(header->mode, kModeIdle) << c.name;
        EXPECT_EQ(Titles(Columns(view)), c.titles) << c.name;
        const grid::PositionPair& run = Columns(view).selection;
        ASSERT_FALSE(run.Empty()) << c.name;
        EXPECT_EQ(run.start->Index(), c.low) << c.name;
        EXPECT_EQ(run.end->Index(), c.high) << c.name;
        auto* selected = static_cast<grid::VPos*>(view->GridBodyPart()->selection[0]);
        ASSERT_NE(selected, nullptr) << c.name;
        EXPECT_EQ(selected->Index(), c.low) << c.name << ": the body's selection follows the run";
        auto* current = static_cast<grid::VPos*>(view->GridBodyPart()->current[0]);
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(**Columns(view).ItemAt(*current)->GetTitle(), "F4") << c.name;
        ASSERT_NE(header->FirstVisible(), nullptr);
        EXPECT_EQ(header->FirstVisible()->Index(), 0u) << c.name << ": the grid still shows its first column";
        DestroyWindow(window);
    }
}

TEST_F(HeaderColumnsTest, PressesSelectSizeAndAddColumnsAndADoubleClickEditsTheCaption) {
    GridView* view = Sheet(900);
    ASSERT_NE(view, nullptr);
    GridHeaderPane* header = view->Header(kColumnHeader0);
    const RECT pane = header->Rect();
    const int low = (pane.bottom - pane.top) * 2 / 3;  // below the outer third
    const int outer = 1;
    grid::PositionPair& run = Columns(view).selection;

    // A click selects the column across every row; Shift stretches it.
    Send(header, WM_LBUTTONDOWN, 150, low);
    Send(header, WM_LBUTTONUP, 150, low);
    ASSERT_FALSE(run.Empty());
    EXPECT_EQ(run.start->Index(), 1u);
    EXPECT_EQ(run.end->Index(), 1u);
    auto* lastRow = static_cast<grid::VPos*>(view->GridBodyPart()->selection[3]);
    ASSERT_NE(lastRow, nullptr);
    EXPECT_TRUE(lastRow->IsLast()) << "down to the last row";
    Send(header, WM_LBUTTONDOWN, 350, low, MK_SHIFT);
    Send(header, WM_LBUTTONUP, 350, low);
    EXPECT_EQ(run.start->Index(), 1u);
    EXPECT_EQ(run.end->Index(), 3u);
    // A click on the selected run without moving keeps the pressed column alone.
    Send(header, WM_LBUTTONDOWN, 250, low);
    Send(header, WM_LBUTTONUP, 250, low);
    EXPECT_EQ(run.start->Index(), 2u);
    EXPECT_EQ(run.end->Index(), 2u);

    // A column's end dragged further ends where the mouse was let go.
    const uint32_t width = Columns(view).ItemAtIndex(0)->GetExtent();
    Send(header, WM_LBUTTONDOWN, 98, low);
    EXPECT_EQ(header->mode, kModeSizeItem);
    Send(header, WM_MOUSEMOVE, 138, low);
    EXPECT_EQ(Send(header, WM_LBUTTONUP, 138, low), 1);
    EXPECT_EQ(Columns(view).ItemAtIndex(0)->GetExtent(), 138u * 15) << "its start to the release";
    EXPECT_NE(width, 138u * 15);
    const int first = static_cast<int>(Columns(view).ItemAtIndex(0)->GetExtent()) / 15;

    // In the outer third a boundary adds an empty column after it, the
    // header's first edge before the first column; a moved release adds none.
    Send(header, WM_LBUTTONDOWN, first + 98, outer);
    EXPECT_EQ(header->mode, kModeFirstEdge);
    Send(header, WM_LBUTTONUP, first + 98, outer);
    EXPECT_EQ(Titles(Columns(view)), (std::vector<std::string>{"F1", "F2", "", "F3", "F4"}));
    Send(header, WM_LBUTTONDOWN, 2, outer);
    Send(header, WM_LBUTTONUP, 2, outer);
    EXPECT_EQ(Titles(Columns(view)), (std::vector<std::string>{"", "F1", "F2", "", "F3", "F4"}));
    EXPECT_EQ(header->FirstVisible()->Index(), 0u);
    Send(header, WM_LBUTTONDOWN, 2, outer);
    Send(header, WM_LBUTTONUP, 60, outer);
    EXPECT_EQ(Titles(Columns(view)).size(), 6u);

    // A double click opens the caption of the column under it.
    const int f1 = 1080 / 15 + 10;
    Send(header, WM_LBUTTONDOWN, f1, low);
    Send(header, WM_LBUTTONUP, f1, low);
    Send(header, WM_LBUTTONDBLCLK, f1, low);
    HWND caption = header->CaptionEditor();
    ASSERT_TRUE(caption && IsWindow(caption));
    SetWindowTextA(caption, "City");
    SendMessageA(caption, WM_CHAR, '\r', 0);
    EXPECT_EQ(Titles(Columns(view))[1], "City");
    EXPECT_EQ(header->mode, kModeIdle);
}

// What the formula dialog answers and what became of its formula.
struct FormulaAnswers {
    int dialog = 0;           // 1 OK, 0 cancelled
    uint32_t made = 0;        // the field made of the formula, 0 none
    int asked = 0;            // dialogs run
    int taken = 0;            // formulas handed on for a field
} answers;

TEST_F(HeaderColumnsTest, AColumnAddedAtTheEdgeAsksForItsFormula) {
    struct Case {
        const char* name;
        int dialog;
        uint32_t made;
        uint32_t field;  // the new column's afterwards
        bool answer;     // of a second ask, on F2 with its first cell
    } cases[] = {
        {"OK, a field made", 1, 0x7F000009, 0x7F000009, true},
        {"OK, no field made", 1, 0, grid::kNoField, true},
        {"cancelled", 0, 0x7F000009, grid::kNoField, false},
    };
    const grid::GridFieldServices kept = grid::FieldServices();
    InstallFormulaDialogRunner([](HWND, uint8_t** formula) {
        ++answers.asked;
        if (answers.dialog) *formula = new uint8_t[8]{};
        return answers.dialog;
    });
    grid::FieldServices().makeFieldOfFormula = [](uint8_t* formula) {
        ++answers.taken;
        delete[] formula;
        return answers.made;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answers = {c.dialog, c.made, 0, 0};
        GridView* view = Sheet(900);
        ASSERT_NE(view, nullptr);
        GridHeaderPane* header = view->Header(kColumnHeader0);
        // A click at the first edge of the header's outer third adds a column first.
        Send(header, WM_LBUTTONDOWN, 2, 1);
        Send(header, WM_LBUTTONUP, 2, 1);
        ASSERT_EQ(Titles(Columns(view)).size(), 5u);
        EXPECT_EQ(answers.asked, 1);
        EXPECT_EQ(answers.taken, c.dialog);
        EXPECT_EQ(Columns(view).ItemAtIndex(0)->GetFieldId(), c.field);

        // Asked for a shown column with its first cell: the column is
        // selected and current; cancelled, it shows no field any more.
        const std::unique_ptr<grid::VPos> f2 = Column(view, 2);
        const uint32_t shown = Columns(view).ItemAtIndex(2)->GetFieldId();
        EXPECT_EQ(header->AskColumnFormula(f2.get(), true), c.answer);
        grid::GridBody* body = view->GridBodyPart();
        ASSERT_NE(body->CurrentColumn(), nullptr);
        EXPECT_EQ(body->CurrentColumn()->Index(), 2u);
        EXPECT_EQ(body->CurrentRow()->Index(), 0u);
        EXPECT_EQ(Columns(view).selection.start->Index(), 2u);
        EXPECT_EQ(Columns(view).selection.end->Index(), 2u);
        // A formula that gave no field leaves the column as it was.
        EXPECT_EQ(Columns(view).ItemAtIndex(2)->GetFieldId(), !c.dialog ? grid::kNoField : c.made ? c.made : shown);
        // The record axis takes no formula.
        const std::unique_ptr<grid::VPos> row = view->RowAxis()->First()->Clone();
        EXPECT_FALSE(view->Header(kRowHeader0)->AskColumnFormula(row.get(), false));
        EXPECT_EQ(answers.asked, 2);
        DestroyWindow(view->HostWindow());
    }
    InstallFormulaDialogRunner(nullptr);
    grid::FieldServices() = kept;
}

// The titles and widths (pixels) of the columns, in order.
std::string Shown(grid::GridListPart& list) {
    std::string shown;
    for (grid::GridItem* item : list.items) {
        const std::optional<std::string>* title = item->GetTitle();
        shown += (title && *title ? **title : "?") + ":" + std::to_string(item->GetExtent() / 15) + " ";
    }
    return shown;
}

TEST_F(HeaderColumnsTest, AColumnChangeIsTakenBackOnceAndThenForgotten) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> drags;  // press and release x, pixels
        bool doubleClick;                        // then a caption typed at the first press
        const char* changed;
    } cases[] = {
        {"sized", {{98, 138}}, false, "F1:138 F2:100 F3:100 F4:100 "},
        {"hidden", {{98, 0}}, false, "F1:0 F2:100 F3:100 F4:100 "},
        {"moved", {{150, 150}, {150, 380}}, false, "F1:100 F3:100 F4:100 F2:100 "},
        {"renamed", {{150, 150}}, true, "F1:100 City:100 F3:100 F4:100 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridView* view = Sheet(700);
        ASSERT_NE(view, nullptr);
        GridHeaderPane* header = view->Header(kColumnHeader0);
        const int y = (header->Rect().bottom - header->Rect().top) * 2 / 3;
        const std::string before = Shown(Columns(view));
        EXPECT_FALSE(view->HasUndo());
        for (const auto& [press, release] : c.drags) {
            Send(header, WM_LBUTTONDOWN, press, y);
            Send(header, WM_MOUSEMOVE, (press + release) / 2, y);
            Send(header, WM_MOUSEMOVE, release, y);
            Send(header, WM_LBUTTONUP, release, y);
        }
        if (c.doubleClick) {
            Send(header, WM_LBUTTONDBLCLK, c.drags[0].first, y);
            ASSERT_TRUE(header->CaptionEditor());
            SetWindowTextA(header->CaptionEditor(), "City");
            SendMessageA(header->CaptionEditor(), WM_CHAR, '\r', 0);
        }
        ASSERT_EQ(Shown(Columns(view)), c.changed);
        ASSERT_TRUE(view->HasUndo());
        // The undo command takes it back once; a second undo finds nothing kept.
        EXPECT_EQ(SendMessageA(view->HostWindow(), WM_COMMAND, kCommandUndo, 0), 1);
        EXPECT_EQ(Shown(Columns(view)), before);
        EXPECT_FALSE(view->HasUndo());
        EXPECT_FALSE(view->CanUndo());
        EXPECT_FALSE(view->UndoChange());
        EXPECT_EQ(Shown(Columns(view)), before);
        DestroyWindow(view->HostWindow());
    }
}

TEST_F(HeaderColumnsTest, OnlyTheLastColumnChangeIsKeptAndAGridControlKeepsNone) {
    GridView* view = Sheet(700);
    ASSERT_NE(view, nullptr);
    GridHeaderPane* header = view->Header(kColumnHeader0);
    const int y = (header->Rect().bottom - header->Rect().top) * 2 / 3;
    for (const auto& [press, release] : {std::pair{98, 138}, std::pair{236, 200}}) {
        Send(header, WM_LBUTTONDOWN, press, y);
        Send(header, WM_MOUSEMOVE, release, y);
        Send(header, WM_LBUTTONUP, release, y);
    }
    ASSERT_EQ(Shown(Columns(view)), "F1:138 F2:62 F3:100 F4:100 ");
    ASSERT_TRUE(view->UndoChange());
    EXPECT_EQ(Shown(Columns(view)), "F1:138 F2:100 F3:100 F4:100 ") << "only the second change taken back";
    DestroyWindow(view->HostWindow());

    view = Sheet(700);
    ASSERT_NE(view, nullptr);
    view->controlStyle = 1;
    EXPECT_EQ(view->BeginChange(), 0);
    EXPECT_FALSE(view->HasUndo());
    EXPECT_FALSE(view->UndoChange());
    DestroyWindow(view->HostWindow());
}

}  // namespace

namespace {

// The index a held selection position stands at; 99 when none is held.
uint32_t IndexOf(app::GridSubObject* position) {
    return position ? static_cast<grid::VPos*>(position)->Index() : 99;
}

}  // namespace

// Every column selected (the records stay unselected), then only the
// heading the selection starts at; a selection of records alone has no
// heading to keep.
TEST_F(HeaderColumnsTest, AllColumnsAreSelectedAndThenOnlyTheFirstOfThem) {
    GridView* view = Sheet();
    ASSERT_NE(view, nullptr);
    grid::GridBody* body = view->GridBodyPart();
    EXPECT_FALSE(view->SelectOneHeading()) << "nothing selected";
    EXPECT_TRUE(view->CanSelectAllColumns());
    for (const int command : {kCommandSelectAllColumns, kCommandSelectColumns}) {
        SCOPED_TRACE(command);
        body->SetSelection(nullptr, nullptr, nullptr, nullptr);
        Columns(view).selection.Set(nullptr, nullptr);
        SendMessageA(view->HostWindow(), WM_COMMAND, static_cast<WPARAM>(command), 0);
        ASSERT_FALSE(Columns(view).selection.Empty());
        EXPECT_EQ(Columns(view).selection.start->Index(), 0u);
        EXPECT_EQ(Columns(view).selection.end->Index(), 3u);
        EXPECT_EQ(IndexOf(body->selection[0]), 0u);
        EXPECT_EQ(IndexOf(body->selection[2]), 3u);
        EXPECT_TRUE(view->RowAxis()->selection.Empty()) << "no record is selected";
        EXPECT_EQ(view->SelectionState() & 0x03, 0x01);
    }

    // The run F2..F4 keeps F2 alone, across every row.
    ASSERT_TRUE(view->Header(kColumnHeader0)->SelectItems(*Column(view, 3), *Column(view, 1)));
    SendMessageA(view->HostWindow(), WM_COMMAND, kCommandSelectOneHeading, 0);
    EXPECT_EQ(Columns(view).selection.start->Index(), 1u);
    EXPECT_EQ(Columns(view).selection.end->Index(), 1u);
    EXPECT_EQ(IndexOf(body->selection[0]), 1u);
    EXPECT_EQ(IndexOf(body->selection[2]), 1u);
    EXPECT_NE(body->selection[1], nullptr);
    EXPECT_NE(body->selection[3], nullptr);

    // Records are no headings to pick one of.
    Columns(view).selection.Set(nullptr, nullptr);
    const std::unique_ptr<grid::VPos> record = view->RowAxis()->First()->Clone();
    EXPECT_FALSE(view->Header(kRowHeader0)->SelectOne(*record));
    ASSERT_TRUE(view->Header(kRowHeader0)->SelectItems(*record, *record));
    EXPECT_FALSE(view->SelectOneHeading());
    EXPECT_EQ(Columns(view).selection.start, nullptr);
}
