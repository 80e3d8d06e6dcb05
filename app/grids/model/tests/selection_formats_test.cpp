// Formats of a part's selection: which items and cells a change reaches,
// which stamps it leaves, what a gather reports common, and the text that
// names the selection.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cell_format.h"
#include "grid_definition.h"
#include "grid_items.h"
#include "grid_parts.h"
#include "selection_formats.h"

using namespace grid;

namespace {

constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kBlue = 0xFF0000;

class SelectionFormats : public ::testing::Test {
protected:
    void SetUp() override {
        FieldServices().displayName = [](uint32_t id, std::string& name) {
            name = std::string(1, static_cast<char>('A' + id - 1));
            return true;
        };
        for (uint32_t id : {1u, 2u, 3u, 4u}) columns.items.push_back(new FieldColumnItem(id, "", 1000));
    }
    void TearDown() override { FieldServices() = GridFieldServices(); }
    // Selects columns `from` to `to` (indexes).
    void Select(GridListPart& part, uint32_t from, uint32_t to) {
        ListPos a(&part), b(&part);
        a.GoFirst();
        a.SkipForward(from);
        b.GoFirst();
        b.SkipForward(to);
        part.selection.Set(&a, &b);
    }
    static CellFormat Filled(uint32_t colour) {
        CellFormat f;
        f.fillColour = colour;
        f.lineColour = colour;
        f.textColour = colour;
        return f;
    }
    GridListPart columns;
};

TEST_F(SelectionFormats, ChangeReachesTheSelectedItemsOnly) {
    Select(columns, 1, 2);
    uint16_t counter = 6;
    ApplyFormatToSelection(columns, {}, counter, Filled(kRed), FontMask{}, kChangeBody | kChangeFill);
    EXPECT_EQ(counter, 7);
    EXPECT_EQ(columns.ItemAtIndex(0)->bodyFormat, nullptr);
    EXPECT_EQ(columns.ItemAtIndex(3)->bodyFormat, nullptr);
    for (size_t i : {1u, 2u}) {
        const CellFormat* f = columns.ItemAtIndex(i)->bodyFormat.get();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(f->IsStamped());
        EXPECT_EQ(f->fillColour, kRed);
        EXPECT_EQ(static_cast<const StampedCellFormat*>(f)->stamps[kStampFill], 7);
    }
    EXPECT_EQ(columns.bodyFormat.fillColour, 0xFFFFFFu);  // the part's own stays
}

TEST_F(SelectionFormats, HeadingsKeepTheirLinesAndWholeAxisChangesThePart) {
    // A heading change never takes the line colour: the raised borders stay.
    Select(columns, 0, 0);
    uint16_t counter = 0;
    ApplyFormatToSelection(columns, {}, counter, Filled(kRed), FontMask{}, kChangeHeading | kChangeFill | kChangeLine);
    const CellFormat* heading = columns.ItemAtIndex(0)->headingFormat.get();
    ASSERT_NE(heading, nullptr);
    EXPECT_FALSE(heading->IsStamped());
    EXPECT_EQ(heading->fillColour, kRed);
    EXPECT_EQ(heading->lineColour, columns.headingFormat.lineColour);

    // The whole axis selected: the part's format changes, items without a
    // format of their own follow it, the one with its own changes too.
    Select(columns, 0, 3);
    ApplyFormatToSelection(columns, {}, counter, Filled(kBlue), FontMask{}, kChangeHeading | kChangeFill);
    EXPECT_EQ(columns.headingFormat.fillColour, kBlue);
    EXPECT_EQ(columns.ItemAtIndex(0)->headingFormat->fillColour, kBlue);
    EXPECT_EQ(columns.ItemAtIndex(2)->headingFormat, nullptr);
}

TEST_F(SelectionFormats, RecordPartsAreNotFormattedThisWay) {
    GridRecordPart rows(225);
    RecordPos a(&rows);
    rows.selection.Set(&a, &a);
    uint16_t counter = 3;
    ApplyFormatToSelection(rows, {}, counter, Filled(kRed), FontMask{}, kChangeBody | kChangeFill);
    EXPECT_EQ(counter, 3);
    EXPECT_EQ(rows.rowItem.bodyFormat, nullptr);
}

TEST_F(SelectionFormats, CellsCrossingAFormattedItemGetOverridesOnTop) {
    // Second axis: three entries, the middle one with its own body colour.
    GridListPart rows;
    for (uint32_t id : {11u, 12u, 13u}) rows.items.push_back(new FieldColumnItem(id, "", 300));
    rows.ItemAtIndex(1)->bodyFormat = std::make_unique<CellFormat>(Filled(kBlue));
    ListPos c(&columns), r(&rows);
    c.GoFirst();
    r.GoFirst();
    WorksheetBody body(&c, &r);
    // A cell formatted earlier in column 3, row 3.
    ListPos c3(&columns), r3(&rows);
    c3.GoFirst();
    c3.SkipForward(3);
    r3.GoFirst();
    r3.SkipForward(2);
    body.AddOverride(c3, r3, std::make_unique<CellFormat>());

    Select(columns, 2, 3);
    uint16_t counter = 0;
    ApplyFormatToSelection(columns, {&rows, &body, true}, counter, Filled(kRed), FontMask{}, kChangeBody | kChangeText);
    // The earlier override took the change; the middle row's colour made an
    // override for each selected column, with its colour and the change.
    ASSERT_EQ(body.overrides.size(), 3u);
    EXPECT_EQ(body.overrides[0].format->textColour, kRed);
    for (size_t i : {1u, 2u}) {
        const CellOverride& made = body.overrides[i];
        EXPECT_EQ(made.second->index, 1u);
        EXPECT_EQ(made.first->index, i + 1);
        EXPECT_EQ(made.format->fillColour, kBlue);
        EXPECT_EQ(made.format->textColour, kRed);
    }
}

TEST_F(SelectionFormats, GatherMarksMixedValues) {
    struct Case {
        uint16_t second;  // the alignment of the second selected column
        uint16_t wantedStyleCommon;
    };
    const Case cases[] = {{0x10, 0x70}, {0x40, 0}};  // left and left: common; left and right: mixed
    for (const Case& c : cases) {
        columns.ItemAtIndex(1)->bodyFormat = std::make_unique<CellFormat>();
        columns.ItemAtIndex(1)->bodyFormat->fontStyle = 0x10;
        columns.ItemAtIndex(2)->bodyFormat = std::make_unique<CellFormat>();
        columns.ItemAtIndex(2)->bodyFormat->fontStyle = c.second;
        columns.ItemAtIndex(2)->bodyFormat->fillColour = kRed;
        Select(columns, 1, 2);
        CellFormat common;
        FontMask mask;
        uint16_t types = 0;
        uint16_t change = kChangeFirst | kChangeFont | kChangeFill;
        GatherFormatOfSelection(columns, common, mask, types, &change);
        EXPECT_EQ(mask.styleCommon & 0x70, c.wantedStyleCommon) << c.second;
        EXPECT_EQ(common.fillColour, kNoColour);  // white and red
    }
}

TEST_F(SelectionFormats, CommonValuesAndSelectionText) {
    uint16_t value = 0;
    EXPECT_FALSE(CommonOfSelectedItems(columns, [](GridItem& i) { return i.depth; }, &value));
    EXPECT_EQ(SelectionText(columns), "");
    Select(columns, 0, 2);
    columns.ItemAtIndex(0)->depth = columns.ItemAtIndex(1)->depth = columns.ItemAtIndex(2)->depth = 300;
    ASSERT_TRUE(CommonOfSelectedItems(columns, [](GridItem& i) { return i.depth; }, &value));
    EXPECT_EQ(value, 300);
    columns.ItemAtIndex(2)->depth = 200;
    ASSERT_TRUE(CommonOfSelectedItems(columns, [](GridItem& i) { return i.depth; }, &value));
    EXPECT_EQ(value, 0xFFFF);
    int visited = 0;
    ForEachSelectedItem(columns, [&](GridItem&) { ++visited; });
    EXPECT_EQ(visited, 3);
    EXPECT_EQ(SelectionText(columns), "A..C");
    Select(columns, 1, 1);
    EXPECT_EQ(SelectionText(columns), "B");
}

TEST_F(SelectionFormats, CrosstabAxisSelectedWholeChangesEveryLevel) {
    FieldServices().fieldType = [](uint32_t) { return 1; };
    CrosstabAxis axis({1, 2}, {}, false, nullptr, nullptr, -1);
    ASSERT_EQ(axis.levelCount, 2);
    axis.Level(0)->items.push_back(new CrosstabHeading(*static_cast<CrosstabHeading*>(axis.Level(0)->ItemAtIndex(0))));
    CrosstabPosition first(&axis), last(&axis);
    first.GoFirst();
    last.GoLast();
    axis.selection.Set(&first, &last);
    uint16_t counter = 40;
    ApplyFormatToSelection(axis, {}, counter, Filled(kRed), FontMask{}, kChangeBody | kChangeFill);
    EXPECT_EQ(axis.bodyFormat.fillColour, kRed);
    // Headings without formats follow the axis; none was given one.
    for (int level : {0, 1})
        for (GridItem* item : axis.Level(level)->items) EXPECT_EQ(item->bodyFormat, nullptr);
    // One with its own format on the outer level is reached and stamped.
    axis.Level(1)->ItemAtIndex(0)->bodyFormat = std::make_unique<StampedCellFormat>();
    ApplyFormatToSelection(axis, {}, counter, Filled(kBlue), FontMask{}, kChangeBody | kChangeFill);
    const auto* outer = static_cast<const StampedCellFormat*>(axis.Level(1)->ItemAtIndex(0)->bodyFormat.get());
    EXPECT_EQ(outer->fillColour, kBlue);
    EXPECT_EQ(outer->stamps[kStampFill], 42);
}

}  // namespace
