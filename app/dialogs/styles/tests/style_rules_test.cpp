// The style dialogs' rules: the values behind the pages' lists, the name
// and description check and the style a new style starts from.
#include "core_fixture.h"

#include "platform/win_resources.h"
#include "shapes/shape_painter.h"
#include "style_dialog_rules.h"

using namespace styles;

namespace {

// Checks the conversions between what the pages' lists show and what a style stores, mostly as
// tables of inputs and expected results. Where a value is loaded into a list and saved again, both
// directions are tested, so that opening and accepting a page does not alter it. These checks need
// no application; the last two groups use the CoreTest fixture because they read string resources
// and preferences.
TEST(StyleRules, LineStylesMapBothWays) {
    const struct {
        int index;
        uint32_t code;
    } rows[] = {{0, 0}, {1, 2}, {2, 1}, {3, 7}, {4, 3}, {5, 4}, {6, 5}, {7, 6}};
    for (const auto& r : rows) {
        EXPECT_EQ(LineStyleCode(r.index), r.code) << r.index;
        EXPECT_EQ(LineStyleIndex(r.code), r.index) << r.code;
    }
    EXPECT_EQ(LineStyleIndex(8), 7) << "any other code is the last entry";
    EXPECT_EQ(LineStyleIndex(0xFFFF), 7);
}

TEST(StyleRules, LineFromTheTwoLists) {
    ABorderWidth kept;
    kept.width = 500;
    ABorderWidth line = LineFromLists(0, 3, kept);
    EXPECT_EQ(line.style, 0u);
    EXPECT_EQ(line.width, 640);
    // Width 500 is not in the list, so loading it selects nothing (-1). Passing that -1 back with
    // the old line keeps 500, and saving an untouched page does not change the width.
    line = LineFromLists(0, -1, kept);
    EXPECT_EQ(line.width, 500) << "no width chosen keeps the width";
    line = LineFromLists(4, 3, kept);
    EXPECT_EQ(line.style, 3u);
    EXPECT_EQ(line.width, kDefaultLineWidth) << "patterned lines take the default width";
    EXPECT_EQ(LineWidthIndex(320), 2);
    EXPECT_EQ(LineWidthIndex(500), -1) << "a width not in the list selects nothing";
}

// The column shown is the entry the list has at the moment. Slant comes from the style, while a
// weight other than 400 or 700 takes its boldness from that entry: italic at 600 over Regular
// gives Italic, not Bold Italic.
TEST(StyleRules, FontStyleEntries) {
    const struct {
        int italic, weight, shown, wanted;
    } rows[] = {
        {0, 400, 0, kStrRegular},          {1, 400, 0, kStrItalic},
        {0, 700, 0, kStrBold},             {1, 700, 0, kStrBoldItalic},
        {1, 400, kStrBold, kStrItalic},    {0, 700, kStrItalic, kStrBold},
        {0, 400, kStrBoldItalic, kStrRegular}, {1, 700, kStrRegular, kStrBoldItalic},
        // A weight that is neither 400 nor 700 leaves the boldness shown.
        {0, 600, kStrBold, kStrBold},      {1, 600, kStrRegular, kStrItalic},
    };
    for (const auto& r : rows) {
        const AFontStyle style(ThreeState(r.italic), static_cast<uint16_t>(r.weight));
        EXPECT_EQ(FontStyleEntry(style, r.shown), r.wanted) << r.italic << " " << r.weight << " " << r.shown;
    }
    EXPECT_EQ(FontStyleEntry(AFontStyle(ThreeState(-1), 400), kStrBold), 0) << "undefined clears the list";
    for (int entry : {kStrRegular, kStrItalic, kStrBold, kStrBoldItalic}) {
        const AFontStyle back = FontStyleFromEntry(entry);
        EXPECT_TRUE(back.Defined());
        EXPECT_EQ(FontStyleEntry(back, 0), entry);
    }
    EXPECT_FALSE(FontStyleFromEntry(-1).Defined()) << "no choice leaves the style undefined";
}

TEST(StyleRules, EffectsAndLabels) {
    for (int index = 0; index < 3; ++index) EXPECT_EQ(EffectIndex(EffectFromIndex(index)), index);
    // Entries 1 and 2 are stored crosswise, as 2 and 1. The round trip above would also pass with
    // a straight mapping, so the stored values are checked too.
    EXPECT_EQ(EffectFromIndex(1).value, 2u);
    EXPECT_EQ(EffectFromIndex(2).value, 1u);
    EXPECT_FALSE(EffectFromIndex(3).Defined());
    EXPECT_EQ(EffectIndex(AFlagged{}), 3);

    for (int item : {kLabelAbove, kLabelBelow, kLabelLeft, kLabelRight}) {
        ALabelPos label;
        LabelFromItem(item, &label);
        EXPECT_TRUE(label.shown.On());
        EXPECT_EQ(LabelItem(label), item);
    }
    ALabelPos left = ALabelPos::FromBits(0x20 | 0x80);
    LabelFromItem(kLabelOff, &left);
    EXPECT_FALSE(left.shown.On());
    // Off and undetermined both fail On(), so this second check is what tells a hidden label from
    // one with no setting.
    EXPECT_FALSE(left.shown.Undetermined());
    EXPECT_EQ(left.h, ALabelPos::FromBits(0x20 | 0x80).h) << "hiding keeps the position";
    EXPECT_EQ(LabelItem(left), kLabelOff);
    LabelFromItem(kLabelUndetermined, &left);
    EXPECT_EQ(LabelItem(left), kLabelUndetermined);
}

TEST(StyleRules, SizesAndNames) {
    // Digits are read up to the first other character, so 14pt gives 14. Text without a number,
    // and zero, give -1.
    const std::pair<const char*, int32_t> sizes[] = {{"12", 12}, {"14pt", 14}, {"", -1}, {"pt", -1}, {"0", -1}, {" 9", 9}};
    for (const auto& [text, wanted] : sizes) EXPECT_EQ(SizeFromText(text), wanted) << '"' << text << '"';

    EXPECT_EQ(StyleCheckNameAndDescription("Title", "Big"), 0);
    // Blanks count as empty. Zero means both texts are acceptable, and two empty texts have a
    // message of their own.
    EXPECT_EQ(StyleCheckNameAndDescription("  ", "Big"), kMsgNameEmpty);
    EXPECT_EQ(StyleCheckNameAndDescription("Title", " "), kMsgDescriptionEmpty);
    EXPECT_EQ(StyleCheckNameAndDescription("", ""), kMsgBothEmpty);
    EXPECT_EQ(StyleTrim("  a b \t"), "a b");
}

// Each entry of the line-style list is named for the frame its code draws.
class LineStyleNames : public CoreTest {};

TEST_F(LineStyleNames, NameTheFrameTheCodeDraws) {
    const struct {
        uint32_t code;
        const char* name;
    } rows[] = {{0, "Solid"},  {views::kLineSunken, "Sunken"}, {views::kLineRaised, "Raised"},
                {views::kLineDouble, "Double"}, {3, "Dashed"}, {4, "Dotted"}, {5, "Dash dot"}, {6, "Dash dot dot"}};
    for (const auto& r : rows) {
        char text[64] = {};
        const int index = LineStyleIndex(r.code);
        // The names are consecutive strings in list order, not code order: code 0 is entry 0 and
        // reads 32200, while code 6 is entry 7 and reads 32207. Reordering either the strings or
        // the mapping breaks the match.
        LoadStringA(app::App().resources, static_cast<UINT>(32200 + index), text, sizeof text);
        EXPECT_STREQ(text, r.name) << "code " << r.code;
    }
}

class NewStyle : public CoreTest {};

// The first sheet is made before any preference is set here and so shows the built-in values. The
// second, made after two preferences change, must show the new ones, so they have to be read on
// each call and not kept from the first.
TEST_F(NewStyle, StartsFromThePreferences) {
    AStyleSheet fresh = StyleNewDefault("Style");
    EXPECT_EQ(fresh.name, "Style");
    EXPECT_TRUE(fresh.parent.None());
    EXPECT_EQ(fresh.objectStyle.flags, 0) << "nothing of the object style is defined";
    EXPECT_EQ(fresh.partStyle.fill, 0xC0C0C0u);
    EXPECT_EQ(fresh.partStyle.shadow, 0xFF000000u);
    EXPECT_EQ(fresh.partStyle.line.width, 320);
    EXPECT_TRUE(fresh.partStyle.option96.On());
    EXPECT_TRUE(fresh.partStyle.textOption.Undetermined());
    EXPECT_EQ(fresh.font.size, 10);
    EXPECT_EQ(fresh.labelFont.size, 8);

    app::PrefSetIntApp(9752, 0x102030);
    app::PrefSetInt(342, 14);
    fresh = StyleNewDefault("Style");
    EXPECT_EQ(fresh.partStyle.fill, 0x102030u);
    EXPECT_EQ(fresh.font.size, 14);
}

}  // namespace
