// Crosstab headings over a summary context of their own: captions per
// value with the value's own format and extent, names whatever the value,
// formats kept per value, the draw format's alignment by depth, and the
// sizes measured from the values' texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "grid_env.h"
#include "grid_items.h"
#include "grid_measure.h"
#include "grid_parts.h"
#include "screen_units.h"

using namespace grid;

namespace {

// Values by index; a display format other than 0 is written before the text.
struct Values : CrosstabSummaryContext {
    std::vector<std::string> texts;
    uint32_t ValueCount(uint16_t) const override { return static_cast<uint32_t>(texts.size()); }
    bool ValueText(uint16_t, int32_t v, uint16_t displayFormat, std::string* text) const override {
        if (v < 0 || static_cast<size_t>(v) >= texts.size()) return false;
        *text = displayFormat ? "#" + std::to_string(displayFormat) + " " + texts[static_cast<size_t>(v)]
                              : texts[static_cast<size_t>(v)];
        return true;
    }
};

// 195 twips a line, 100 twips a character.
int32_t LineOf195(const CellFormat&) { return 195; }
int32_t HundredTwipsACharacter(const CellFormat&, const std::string& text) { return 100 * static_cast<int32_t>(text.size()); }

class HeadingCaptions : public ::testing::Test {
protected:
    void SetUp() override {
        savedTwips_ = app::ScreenTwipsPerPixel();
        app::ScreenTwipsPerPixel() = 15;
        savedMetrics_ = TextMetrics();
        TextMetrics() = {LineOf195, HundredTwipsACharacter};
        FieldServices().fieldType = [](uint32_t) { return 1; };
        FieldServices().displayName = [](uint32_t id, std::string& name) {
            name = id == 4 ? "Year" : id == 5 ? "Amount" : "Field";
            return true;
        };
        values.texts = {"1999", "20000", ""};
    }
    void TearDown() override {
        app::ScreenTwipsPerPixel() = savedTwips_;
        TextMetrics() = savedMetrics_;
        ViewOptions() = GridViewOptions();
        FieldServices() = GridFieldServices();
    }
    CrosstabHeading Group() {
        CrosstabHeading h(FieldColumnItem(4, "Year", 1000), 0, -1);
        h.summaryContext = &values;
        return h;
    }
    Values values;
    int savedTwips_ = 15;
    GridTextMetrics savedMetrics_;
};

TEST_F(HeadingCaptions, CaptionsPerValueAndNames) {
    CrosstabHeading group = Group();
    group.caption = "1999";
    auto own = std::make_unique<CrosstabHeadingOverride>();
    own->formatA = std::make_unique<CellFormat>(true);
    own->formatA->displayFormat = 7;
    own->extent = 1000;
    group.overrides["1999"] = std::move(own);

    group.RefreshCaption(1);
    EXPECT_EQ(group.caption, "20000");
    EXPECT_EQ(group.overrideExtent, -1);
    // With formats per value, the value's own format formats it again and
    // its extent comes on whole pixels.
    group.RefreshCaption(0, true);
    EXPECT_EQ(group.caption, "#7 1999");
    group.caption = "1999";
    group.RefreshCaption(0, true);
    EXPECT_EQ(group.overrideExtent, 1005);
    ASSERT_NE(group.drawFormat, nullptr);
    EXPECT_EQ(group.drawFormat->displayFormat, 7);
    // The name, whatever value is shown; the caption stays.
    EXPECT_EQ(group.DisplayName(), "Year");
    EXPECT_EQ(group.caption, "#7 1999");
    ViewOptions().fieldNamesOnly = true;
    group.RefreshCaption(1);
    EXPECT_EQ(group.caption, "Year");

    CrosstabHeading sum(FieldColumnItem(5, "Amount", 1000), kItemSummaryValue, 2);
    sum.caption = "kept";
    sum.RefreshCaption(3);
    EXPECT_EQ(sum.caption, "kept");
    sum.RefreshCaption(-1);
    EXPECT_EQ(sum.caption, "Amount");
}

TEST_F(HeadingCaptions, FormatsGoToTheValueOnGroupHeadingsOnly) {
    CrosstabHeading group = Group();
    group.caption = "1999";
    auto red = std::make_unique<CellFormat>();
    red->fillColour = 0x0000FF;
    group.SetFormatB(std::move(red));
    ASSERT_EQ(group.overrides.count("1999"), 1u);
    EXPECT_EQ(group.bodyFormat, nullptr);
    EXPECT_EQ(group.FormatB()->fillColour, 0x0000FFu);
    group.caption = "2000";
    EXPECT_EQ(group.FormatB(), nullptr);  // another value: the heading's own (none)

    CrosstabAxis axis;
    std::unique_ptr<CrosstabHeading> total = axis.MakeTotalHeading("All");
    total->SetFormatA(std::make_unique<CellFormat>(true));
    EXPECT_TRUE(total->overrides.empty());
    EXPECT_EQ(total->FormatA(), total->headingFormat.get());
}

TEST_F(HeadingCaptions, DrawFormatAlignsByDepth) {
    CrosstabAxis axis;
    CrosstabHeading group = Group();
    axis.Level(0)->items = {new CrosstabHeading(Group()), new CrosstabHeading(Group())};
    struct Case {
        uint16_t summaryLevel;
        uint16_t mode;
        int depth;
        uint16_t vertical;
    };
    // Without a summary level values start at depth 1; with one at 2,
    // unless its several values share the groups' band (mode bit 0).
    const Case cases[] = {{0, 0, 1, 0x1000}, {0, 0, 2, 0x0800}, {1, 0, 2, 0x1000},
                          {1, 0, 3, 0x0800}, {1, 1, 2, 0x0800}};
    for (const Case& c : cases) {
        axis.summaryLevelFlag = c.summaryLevel;
        axis.axisMode = c.mode;
        EXPECT_EQ(group.DrawFormat(axis, c.depth).fontStyle & 0x1800, c.vertical)
            << c.summaryLevel << "/" << c.mode << "/" << c.depth;
    }
}

TEST_F(HeadingCaptions, MeasuredFromTheValuesTexts) {
    CrosstabAxis axis;  // marked for layout, as a new axis is
    ASSERT_TRUE(axis.axisMode & kAxisNeedsLayout);
    struct Case {
        const char* name;
        bool total;
        bool across;
        const Values* context;
        uint32_t count;
        int32_t textWidth;
        uint32_t extent, depth;
    };
    const Values none;
    // Widest "20000": 500 + 6 pixels; a line 195 + 2 pixels = 225 on pixels.
    const Case cases[] = {
        {"values across", false, true, &values, 3, 590, 585, 225},
        {"values down", false, false, &values, 3, 590, 225, 675},
        {"no values: the stand-in text", false, true, &none, 0, 590, 585, 225},
        {"total down", true, false, &values, 1, 590, 225, 675},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CrosstabHeading> h =
            c.total ? axis.MakeTotalHeading("All") : std::make_unique<CrosstabHeading>(Group());
        h->Measure(axis, c.context, 3, 1, c.across, true);
        EXPECT_EQ(h->valueCount, c.count);
        EXPECT_EQ(h->summaryIndex, 3);
        EXPECT_EQ(h->textWidth, c.textWidth);
        EXPECT_EQ(h->Extent(), c.extent);
        EXPECT_EQ(h->depth, c.depth);
    }
    // Without text only the values are counted.
    CrosstabHeading counted = Group();
    counted.Measure(axis, &values, 0, 1, true, false);
    EXPECT_EQ(counted.valueCount, 3u);
    EXPECT_EQ(counted.Extent(), 1000u);
}

TEST_F(HeadingCaptions, TotalsSizeTheFirstGroupHeadingOfLevelOne) {
    struct Case {
        uint16_t summaryLevel;
        uint32_t wantedGroup;
    };
    for (const Case& c : {Case{1, 777}, Case{0, 1000}}) {
        CrosstabAxis axis;
        axis.levelCount = 2;
        axis.summaryLevelFlag = c.summaryLevel;
        std::unique_ptr<CrosstabHeading> total = axis.MakeTotalHeading("All");
        CrosstabHeading* group = new CrosstabHeading(Group());
        axis.Level(1)->items = {axis.MakeTotalHeading("First").release(), group};
        total->SetExtentOnAxis(axis, 777, 2);
        EXPECT_EQ(group->Extent(), c.wantedGroup) << c.summaryLevel;
        EXPECT_EQ(total->Extent(), 1080u);  // its own stays
    }
    // A group heading at depth 1 keeps the extent for its caption only.
    CrosstabAxis axis;
    CrosstabHeading group = Group();
    group.caption = "1999";
    group.SetExtentOnAxis(axis, 500, 1);
    EXPECT_EQ(group.overrides.at("1999")->extent, 500);
    EXPECT_EQ(group.Extent(), 1000u);
}

TEST_F(HeadingCaptions, CaptionItemCarriesTheHeaderText) {
    CrosstabHeading group = Group();
    group.caption = "1999";
    std::unique_ptr<FieldColumnItem> item = group.MakeCaptionItem();
    EXPECT_EQ(item->fieldId, 4u);
    EXPECT_EQ(item->title.value_or(""), "1999");
    EXPECT_EQ(item->Extent(), 400u + 90u);
}

}  // namespace
