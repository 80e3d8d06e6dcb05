// Body cell texts: the value a cell shows (cut at 256 characters, memo
// texts whole, formula columns empty or "#ERR#"), the text its editor starts
// with (formulas for designers only, read-only and picture fields, both
// items with fields), storing typed text; and which header pane shows a
// part of a split grid.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "grid_definition.h"
#include "grid_items.h"
#include "grid_view.h"
#include "grid_view_fixture.h"

using namespace gridview;
using namespace gridview_test;

namespace {

// Field 1 text, 2 number (calculated: formula "Price*2"), 3 memo, 4 picture,
// 5 read-only, 6 text; values from a table, stores recorded.
struct Cells : CellTextSource {
    std::map<uint32_t, std::string> values;
    bool designer = true;
    std::vector<std::string> stored;
    bool CellText(uint32_t field, const grid::GridRow& record, std::string* text) override {
        *text = values.count(field) ? values[field] : std::to_string(field) + ":" + std::to_string(record.record);
        return true;
    }
    bool IsNumberField(uint32_t field) override { return field == 2; }
    bool IsMemoField(uint32_t field) override { return field == 3; }
    bool IsPictureField(uint32_t field) override { return field == 4; }
    bool FormulaText(uint32_t field, std::string* text) override {
        if (field != 2) return false;
        *text = "Price*2";
        return true;
    }
    bool MayChangeDesign() override { return designer; }
    bool PrepareChange(uint32_t field, const grid::GridRow&, int) override { return field != 5; }
    bool StoreText(uint32_t field, const grid::GridRow& record, const std::string& text) override {
        stored.push_back(std::to_string(field) + "@" + std::to_string(record.record) + "=" + text);
        return true;
    }
};

class BodyCellsTest : public GridViewTest {
protected:
    static std::unique_ptr<grid::VPos> Nth(grid::GridPart* axis, int n) {
        std::unique_ptr<grid::VPos> p = axis->First()->Clone();
        for (int i = 0; i < n; ++i) p->Next();
        return p;
    }
    grid::FieldColumnItem& Column(GridView* view, size_t i) {
        auto& items = static_cast<grid::GridListPart*>(view->ColumnAxis())->items;
        return *static_cast<grid::FieldColumnItem*>(*std::next(items.begin(), static_cast<long>(i)));
    }
};

TEST_F(BodyCellsTest, CellsShowTheirValueCutOrWholeAndFormulaColumnsEmptyOrMarked) {
    auto definition = Worksheet(&source, {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000});
    GridView* view = Host(*definition);
    ASSERT_NE(view, nullptr);
    Cells cells;
    view->SetCellTextSource(&cells);
    const std::string longText(300, 'x');
    cells.values[1] = longText;
    cells.values[3] = longText;
    // Column 7 holds a formula that did not compile, column 8 an empty one.
    Column(view, 6).substitute = "Price*";
    Column(view, 7).substitute = "";
    struct Case {
        size_t column;
        int record;
        std::string wanted;
    } cases[] = {
        {0, 3, std::string(256, 'x')},  // cut at 256
        {2, 3, longText},               // a memo text whole
        {5, 7, "6:7"},                  // another record
        {6, 0, "#ERR#"},
        {7, 0, ""},
    };
    for (const Case& c : cases) {
        std::unique_ptr<grid::VPos> column = Nth(view->ColumnAxis(), static_cast<int>(c.column));
        std::unique_ptr<grid::VPos> row = Nth(view->RowAxis(), c.record);
        std::string text = "unchanged";
        ASSERT_TRUE(view->CellText(*column, *row, &text)) << c.column;
        EXPECT_EQ(text, c.wanted) << "column " << c.column;
    }
    // A column without a field shows nothing to ask.
    Column(view, 5).fieldId = 0;
    std::unique_ptr<grid::VPos> column = Nth(view->ColumnAxis(), 5), row = Nth(view->RowAxis(), 0);
    std::string text;
    EXPECT_FALSE(view->CellText(*column, *row, &text));
}

TEST_F(BodyCellsTest, EditorsStartWithTheValueOrTheFormulaAndRefuseWhatMayNotChange) {
    auto definition = Worksheet(&source, {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000});
    GridView* view = Host(*definition);
    ASSERT_NE(view, nullptr);
    Cells cells;
    view->SetCellTextSource(&cells);
    // Column 7 is unbound with the formula its user typed; column 8 a
    // calculated column whose new formula did not compile.
    grid::FieldColumnItem& unbound = Column(view, 6);
    unbound.fieldId = grid::kNoField;
    unbound.flags |= grid::kItemNoField;
    unbound.substitute = "Qty+";
    Column(view, 7).fieldId = 2;
    Column(view, 7).substitute = "Price*";
    struct Case {
        size_t column;
        bool designer;
        int request;
        bool editable;
        std::string wanted;
    } cases[] = {
        {0, false, 3, true, "1:4"},       // a plain field: its value
        {1, true, 3, true, "Price*2"},    // calculated: its formula, for a designer
        {1, false, 3, false, ""},         // ... and not for anyone else
        {7, true, 3, true, "Price*"},     // the column's own text before the formula
        {6, true, 3, true, "Qty+"},       // unbound: the typed formula
        {6, false, 3, false, ""},
        {3, true, 2, true, ""},           // a picture opens without text
        {3, true, 3, false, ""},
        {4, true, 3, false, ""},          // read-only
    };
    for (const Case& c : cases) {
        cells.designer = c.designer;
        std::unique_ptr<grid::VPos> column = Nth(view->ColumnAxis(), static_cast<int>(c.column));
        std::unique_ptr<grid::VPos> row = Nth(view->RowAxis(), 4);
        std::string text = c.editable ? "left over" : "unchanged";
        EXPECT_EQ(view->CellEditText(*column, *row, c.request, &text), c.editable) << "column " << c.column;
        EXPECT_EQ(text, c.editable ? c.wanted : "unchanged") << "column " << c.column;
    }
}

// A grid whose rows are a list of fields too: every cell crosses two fields
// and cannot be edited; what it shows comes from the column's field.
TEST_F(BodyCellsTest, ACellCrossingTwoFieldsIsNotEditedAndTextsAreStoredIntoTheColumnsFieldAndRecord) {
    auto sheet = Worksheet(&source, {1000, 1000});
    auto other = Worksheet(&source, {1000, 1000, 1000});
    grid::GridSpec crossed;
    crossed.Assemble(sheet->first, other->first, sheet->body, nullptr, false);
    GridView* view = Host(crossed);
    ASSERT_NE(view, nullptr);
    Cells cells;
    view->SetCellTextSource(&cells);
    std::unique_ptr<grid::VPos> column = Nth(view->ColumnAxis(), 1), row = Nth(view->RowAxis(), 2);
    std::string text = "unchanged";
    EXPECT_FALSE(view->CellEditText(*column, *row, 3, &text));
    EXPECT_EQ(text, "unchanged");
    EXPECT_FALSE(view->StoreCellText(*column, *row, "7")) << "no record to store into";

    GridView* records = Host(*Worksheet(&source, {1000, 1000}));
    records->SetCellTextSource(&cells);
    column = Nth(records->ColumnAxis(), 1);
    row = Nth(records->RowAxis(), 6);
    EXPECT_TRUE(records->StoreCellText(*column, *row, "12.5"));
    EXPECT_EQ(cells.stored, std::vector<std::string>{"2@6=12.5"});
}

TEST_F(BodyCellsTest, TheHeaderOfAPartIsTheActiveHalfsInASplitGrid) {
    GridView* view = Host(*Worksheet(&source, {1500, 1500, 1500, 1500}), 500, 400);
    ASSERT_NE(view, nullptr);
    grid::GridPart* columns = view->ColumnAxis();
    grid::GridPart* rows = view->RowAxis();
    EXPECT_EQ(GridFindPane(view, columns), view->Header(kColumnHeader0));
    EXPECT_EQ(GridFindPane(view, rows), view->Header(kRowHeader0));
    EXPECT_EQ(GridFindPane(view, nullptr), view->Header(kColumnHeader0)) << "no key: the first header";
    EXPECT_EQ(GridFindPane(nullptr, columns), nullptr);

    // Split both ways with the bottom-right body active: its own headers.
    view->SetSplit(3000, 2000);
    view->Layout();
    view->Header(kColumnHeader1)->SetAxis(columns->First());
    view->Header(kRowHeader1)->SetAxis(rows->First());
    view->SetCurrentBody(view->Body(kBodyBottomRight));
    EXPECT_EQ(GridFindPane(view, columns), view->Header(kColumnHeader1));
    EXPECT_EQ(GridFindPane(view, rows), view->Header(kRowHeader1));
}

}  // namespace
