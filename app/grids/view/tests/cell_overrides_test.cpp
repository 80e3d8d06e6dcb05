// Body cells formatted on their own: the override made for a cell is found
// again through other position objects on the same column and record, a
// change of the whole column reaches it, and the cell is painted with it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "cell_format.h"
#include "grid_definition.h"
#include "grid_view.h"
#include "grid_view_fixture.h"
#include "platform/display.h"
#include "platform/win_user.h"

using namespace gridview;
using namespace gridview_test;

namespace {

class CellOverridesTest : public GridViewTest {
protected:
    // The n-th entry (0 the first) of an axis.
    static std::unique_ptr<grid::VPos> Nth(grid::GridPart* axis, int n) {
        std::unique_ptr<grid::VPos> p = axis->First()->Clone();
        for (int i = 0; i < n; ++i) p->Next();
        return p;
    }
    // A pixel of the grid window, 0xRRGGBB.
    uint32_t Pixel(int x, int y) {
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        EXPECT_TRUE(platform::GetWindowImage(parent, pixels, width, height));
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        RECT frame{};
        GetWindowRect(parent, &frame);
        return pixels[static_cast<size_t>((y + origin.y - frame.top) * width + x + origin.x - frame.left)] & 0xFFFFFFu;
    }
};

TEST_F(CellOverridesTest, AFormattedCellKeepsItsOverrideThroughAChangeOfItsWholeColumnAndIsPaintedWithIt) {
    auto definition = Worksheet(&source, {1500, 1500, 1500});
    GridView* view = Host(*definition, 400, 300);
    ASSERT_NE(view, nullptr);
    TableCells cells;
    view->SetCellTextSource(&cells);
    auto* body = static_cast<grid::WorksheetBody*>(view->GridBodyPart());
    ASSERT_EQ(body->TypeCode(), grid::kCodeWorksheetBody);
    grid::GridPart* columns = view->ColumnAxis();
    grid::GridPart* rows = view->RowAxis();
    constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000;  // COLORREF

    // The cell of the second column and record 5 is filled red.
    grid::CellFormat red;
    red.fillColour = kRed;
    {
        std::unique_ptr<grid::VPos> column = Nth(columns, 1), row = Nth(rows, 5);
        body->SetSelection(column.get(), row.get(), column.get(), row.get());
    }
    body->ApplyToSelection(*columns, *rows, red, grid::FontMask{}, grid::kChangeBody | grid::kChangeFill);
    ASSERT_EQ(body->overrides.size(), 1u);

    struct Case {
        int column, record;
        bool found;
    } lookups[] = {{1, 5, true}, {1, 6, false}, {0, 5, false}, {2, 5, false}};
    for (const Case& c : lookups) {
        // New position objects, walked there on their own.
        std::unique_ptr<grid::VPos> column = Nth(columns, c.column), row = Nth(rows, c.record);
        EXPECT_EQ(body->FindOverride(*column, *row) != nullptr, c.found) << c.column << "," << c.record;
    }

    // The whole second column gets blue text: the red cell keeps its fill.
    grid::CellFormat blue;
    blue.textColour = kBlue;
    {
        std::unique_ptr<grid::VPos> column = Nth(columns, 1), first = Nth(rows, 0), last = Nth(rows, 9);
        body->SetSelection(column.get(), first.get(), column.get(), last.get());
    }
    body->ApplyToSelection(*columns, *rows, blue, grid::FontMask{}, grid::kChangeBody | grid::kChangeText);
    EXPECT_EQ(body->overrides.size(), 10u) << "one override per cell, the red cell's reused";
    for (int record : {5, 6}) {
        std::unique_ptr<grid::VPos> column = Nth(columns, 1), row = Nth(rows, record);
        grid::CellOverride* cell = body->FindOverride(*column, *row);
        ASSERT_NE(cell, nullptr) << record;
        EXPECT_EQ(cell->format->textColour, kBlue) << record;
        EXPECT_EQ(cell->format->fillColour == kRed, record == 5) << record;
    }

    // Painted: the red cell is filled, the cell below it is not; a copy of
    // the body keeps the overrides.
    body->SetSelection(nullptr, nullptr, nullptr, nullptr);
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    const RECT pane = view->PaneAt(kBodyTopLeft)->Rect();
    const int rowPixels = static_cast<int>(static_cast<grid::GridRecordPart*>(rows)->RowExtent()) / 15;
    const int x = pane.left + 100 + 95;  // near the second column's right edge, clear of its text
    EXPECT_EQ(Pixel(x, pane.top + 5 * rowPixels + 3), 0xFF0000u) << "record 5 filled red";
    EXPECT_NE(Pixel(x, pane.top + 6 * rowPixels + 3), 0xFF0000u) << "record 6 not";
    std::unique_ptr<grid::GridBody> copy = body->Clone();
    EXPECT_EQ(static_cast<grid::WorksheetBody*>(copy.get())->overrides.size(), 10u);
}

}  // namespace
