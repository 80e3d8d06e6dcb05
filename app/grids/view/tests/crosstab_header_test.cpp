// A crosstab's header panes: outer headings span the entries they stand
// over, and entries of no extent leave a line where they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "grid_definition.h"
#include "grid_env.h"
#include "grid_items.h"
#include "grid_parts.h"
#include "grid_view.h"
#include "grid_view_fixture.h"
#include "header_zones.h"
#include "platform/testing/client_pixels.h"
#include "platform/win_gdi.h"
#include "platform/win_metafile.h"
#include "platform/win_user.h"

using namespace gridview;
using namespace gridview_test;

namespace {

// The values of the grouping fields, field id n at index n - 1.
struct Values : grid::CrosstabSummaryContext {
    std::vector<std::vector<std::string>> texts;
    uint32_t ValueCount(uint16_t index) const override {
        return index < texts.size() ? static_cast<uint32_t>(texts[index].size()) : 0;
    }
    bool ValueText(uint16_t index, int32_t value, uint16_t, std::string* text) const override {
        if (index >= texts.size() || value < 0 || static_cast<size_t>(value) >= texts[index].size()) return false;
        *text = texts[index][static_cast<size_t>(value)];
        return true;
    }
};

// Fields 1 to 9 exist while it lives: numbers named "F<id>".
struct KnownFields {
    KnownFields() : saved(grid::FieldServices()) {
        grid::FieldServices().fieldType = [](uint32_t id) { return id >= 1 && id <= 9 ? 0 : -1; };
        grid::FieldServices().displayName = [](uint32_t id, std::string& name) {
            name = "F" + std::to_string(id);
            return true;
        };
    }
    ~KnownFields() { grid::FieldServices() = saved; }
    grid::GridFieldServices saved;
};

// Every heading of `axis` counts its values in `values`; the headings of
// level 0 are `inner` twips long (the first of them `first`), each band
// `band` twips deep.
void Measure(grid::GridPart* part, const Values& values, bool across, uint32_t first, uint32_t inner, uint16_t band) {
    auto* axis = static_cast<grid::CrosstabAxis*>(part);
    for (int level = 0; level < axis->levelCount; ++level) {
        bool firstOne = true;
        for (grid::GridItem* item : axis->Level(level)->items) {
            auto* heading = static_cast<grid::CrosstabHeading*>(item);
            const uint16_t index = static_cast<uint16_t>(heading->fieldId ? heading->fieldId - 1 : 0xFFFF);
            heading->Measure(*axis, &values, index, axis->levelCount, across, false);
            heading->depth = band;
            if (level == 0) heading->SetExtent(firstOne ? first : inner);
            firstOne = false;
        }
    }
}

// One year over its four quarters of 1500 twips: the year's caption is
// drawn once, across the four (0 to 6000 from the first quarter's start),
// and each quarter under it; two years repeat that after 6000.
TEST_F(GridViewTest, AnOuterHeadingSpansItsInnerHeadings) {
    KnownFields fields;
    struct Case {
        std::vector<std::string> years;
        int width;  // of the grid window
    } cases[] = {
        {{"1997"}, 600},
        {{"1997", "1998"}, 900},
        // The window ends inside the first year: its caption stays inside.
        {{"1997", "1998"}, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Values values;
        values.texts = {c.years, {"Q1", "Q2", "Q3", "Q4"}, {"East"}};
        grid::CrosstabAxisSpec columns, rows;
        columns.groupFields = {1, 2};
        rows.groupFields = {3};
        auto definition = grid::GridSpec::InitCrosstab(columns, rows);
        ASSERT_TRUE(definition);
        Measure(definition->first, values, true, 1500, 1500, 300);
        Measure(definition->second, values, false, 300, 300, 1200);
        GridView* view = Host(*definition, c.width, 200);
        ASSERT_NE(view, nullptr);
        HDC mf = CreateMetaFileA(nullptr);
        SetTwipsMapping(mf);
        view->PaintAsObject(mf);
        HMETAFILE picture = CloseMetaFile(mf);
        ASSERT_NE(picture, nullptr);
        const std::vector<TextRecord> texts = TextsOf(picture);
        DeleteMetaFile(picture);
        std::vector<const TextRecord*> years, quarters;
        for (const TextRecord& t : texts) {
            if (t.text.size() == 4 && t.text[0] == '1') years.push_back(&t);
            if (t.text.size() == 2 && t.text[0] == 'Q') quarters.push_back(&t);
        }
        ASSERT_FALSE(quarters.empty());
        ASSERT_FALSE(years.empty());
        const int start = quarters[0]->clip.left;
        EXPECT_EQ(years[0]->text, "1997");
        EXPECT_EQ(years[0]->clip.left, start);
        if (c.width >= 600) {
            EXPECT_EQ(years[0]->clip.right - start, 6000);
            EXPECT_EQ(years.size(), c.years.size()) << "each year once";
            EXPECT_EQ(quarters.size(), 4 * c.years.size());
            if (years.size() > 1) {
                EXPECT_EQ(years[1]->clip.left - start, 6000);
            }
        } else {
            EXPECT_EQ(years.size(), 1u) << "the second year is not reached";
            EXPECT_LT(years[0]->clip.right - start, 6000) << "cut at the pane's end";
            EXPECT_GT(years[0]->clip.right, quarters.back()->clip.left) << "it reaches the last quarter shown";
        }
    }
}

// Summaries of no extent between two shown ones: one black line along the
// leading edge of the next shown entry, across the innermost band only.
TEST_F(GridViewTest, EntriesOfNoExtentLeaveOneLine) {
    KnownFields fields;
    struct Case {
        const char* what;
        uint32_t firstSummary;  // extent of the first summary heading
        int lines;              // black vertical lines in the header
    } cases[] = {
        {"both summaries shown", 1500, 0},
        {"the first summary of each year hidden", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Values values;
        values.texts = {{"1997", "1998"}, {}, {"East"}};
        grid::CrosstabAxisSpec columns, rows;
        columns.groupFields = {1};
        columns.summaryFields = {4, 5};
        rows.groupFields = {3};
        auto definition = grid::GridSpec::InitCrosstab(columns, rows);
        ASSERT_TRUE(definition);
        definition->first->partFlags |= 0x1;  // the summaries have a band
        Measure(definition->first, values, true, c.firstSummary, 1500, 300);
        Measure(definition->second, values, false, 300, 300, 1200);
        GridView* view = Host(*definition, 600, 200);
        ASSERT_NE(view, nullptr);
        InvalidateRect(window, nullptr, TRUE);
        UpdateWindow(window);
        platform::testing::ClientPixels image;
        ASSERT_TRUE(image.Capture(parent, window));
        const RECT header = view->PaneAt(kColumnHeader0)->Rect();
        ASSERT_GE(header.bottom - header.top, 40);
        // Columns with a black run as deep as the lower band (20 pixels).
        std::vector<int> at;
        for (int x = header.left; x < header.right; ++x) {
            int run = 0, longest = 0;
            for (int y = header.top; y < header.bottom; ++y) {
                run = (image.At(x, y) & 0xFFFFFFu) == 0 ? run + 1 : 0;
                longest = std::max(longest, run);
            }
            if (longest >= 18) at.push_back(x - header.left);
        }
        ASSERT_EQ(static_cast<int>(at.size()), c.lines);
        // The second year's shown summary starts 1500 twips in.
        if (c.lines) {
            EXPECT_EQ(at[0], 1500 / 15);
        }
    }
}

// A cell shows its summary, and only its background while field names show.
TEST_F(GridViewTest, CrosstabCellsAreEmptyWhileFieldNamesShow) {
    KnownFields fields;
    Values values;
    values.texts = {{"1997"}, {}, {"East"}};
    grid::CrosstabAxisSpec columns, rows;
    columns.groupFields = {1};
    rows.groupFields = {3};
    auto definition = grid::GridSpec::InitCrosstab(columns, rows);
    ASSERT_TRUE(definition);
    Measure(definition->first, values, true, 1500, 1500, 300);
    Measure(definition->second, values, false, 300, 300, 1200);
    GridView* view = Host(*definition);
    ASSERT_NE(view, nullptr);
    struct Summaries : CrosstabCellSource {
        bool CellText(const grid::CrosstabPosition&, const grid::CrosstabPosition&, std::string* text) override {
            *text = "42";
            return true;
        }
    } summaries;
    view->SetCrosstabCells(&summaries);
    std::unique_ptr<grid::VPos> column = view->ColumnAxis()->First()->Clone();
    std::unique_ptr<grid::VPos> row = view->RowAxis()->First()->Clone();
    EXPECT_EQ(view->CrosstabCellValue(*column, *row).text, "42");
    const grid::GridViewOptions saved = grid::ViewOptions();
    grid::ViewOptions().fieldNamesOnly = true;
    EXPECT_EQ(view->CrosstabCellValue(*column, *row).text, "");
    grid::ViewOptions() = saved;
}

// Two years over four quarters of 1500 twips, each band 300 twips deep:
// which zone of which heading a point of the column header lies in, and
// its cursor; without design access nothing is sized.
TEST_F(GridViewTest, CrosstabHeaderZonesAndTheirCursors) {
    KnownFields fields;
    Values values;
    values.texts = {{"1997", "1998"}, {"Q1", "Q2", "Q3", "Q4"}, {"East"}};
    grid::CrosstabAxisSpec columns, rows;
    columns.groupFields = {1, 2};
    rows.groupFields = {3};
    auto definition = grid::GridSpec::InitCrosstab(columns, rows);
    ASSERT_TRUE(definition);
    Measure(definition->first, values, true, 1500, 1500, 300);
    Measure(definition->second, values, false, 300, 300, 1200);
    GridView* view = Host(*definition, 1000, 300);
    ASSERT_NE(view, nullptr);
    struct DesignCells : TableCells {
        bool design = true;
        bool MayChangeDesign() override { return design; }
    } cells;
    view->SetCellTextSource(&cells);
    GridHeaderPane* header = view->Header(kColumnHeader0);
    const int depth = (header->Rect().bottom - header->Rect().top) * 15;
    ASSERT_GE(depth, 600);
    ASSERT_GE((header->Rect().right - header->Rect().left) * 15, 12000);
    const int quarter = 300 + (depth - 300) * 2 / 3;  // below the quarters' outer third
    struct Case {
        const char* what;
        POINT at;
        bool design;
        int zone, cursor;
    } cases[] = {
        {"inside a quarter", {700, quarter}, true, kZoneItem, kCursorArrow},
        {"a quarter's outer third", {700, 320}, true, kZoneItem | kZoneOuterThird, kCursorArrow},
        {"a quarter's end", {1500 - 30, quarter}, true, kZoneBoundary, kCursorColumnSize},
        {"the last quarter's end", {12000 - 30, quarter}, true, kZoneBoundary | kZoneLevelEnd, kCursorColumnSize},
        {"the quarters' band edge", {700, depth - 30}, true, kZoneBandEdge | kZoneBoundary, kCursorRowSize},
        {"a year across its quarters", {3700, 200}, true, kZoneItem, kCursorArrow},
        {"the first year's end", {6000 - 30, 200}, true, kZoneBoundary, kCursorColumnSize},
        {"the years' band edge", {3700, 300 - 30}, true, kZoneBandEdge | kZoneBoundary, kCursorRowSize},
        {"the header's start", {30, quarter}, true, kZoneItem, kCursorArrow},
        {"after the last quarter", {12000 + 300, quarter}, true, kZoneAfterLast, kCursorNone},
        {"a band edge without design access", {3700, 300 - 30}, false, kZoneBandEdge | kZoneItem, kCursorNone},
        {"a quarter's end without design access", {1500 - 30, quarter}, false, kZoneItem, kCursorNone},
    };
    for (const Case& c : cases) {
        cells.design = c.design;
        const int zone = header->ZoneTest(c.at);
        EXPECT_EQ(zone, c.zone) << c.what;
        EXPECT_EQ(CrosstabCursorForZone(zone, 1, c.design, false), c.cursor) << c.what;
    }
    // A row header sizes its band's depth along x: the cursors swap.
    EXPECT_EQ(CrosstabCursorForZone(kZoneBoundary, 0, true, false), kCursorRowSize);
    EXPECT_EQ(CrosstabCursorForZone(kZoneBandEdge | kZoneBoundary, 0, true, false), kCursorColumnSize);
    EXPECT_EQ(CrosstabCursorForZone(kZoneItem, 1, true, true), kCursorMove) << "inside the selection";
    EXPECT_EQ(CrosstabCursorForZone(kZoneBoundary | kZoneOuterThird, 1, true, false), kCursorColumnAdd);
}

}  // namespace
