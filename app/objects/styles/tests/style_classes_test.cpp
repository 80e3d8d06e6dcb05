// The style values, merging when a parent changes, and the operations of a
// style array: deletion re-bases derived styles, names, derivation.
#include <gtest/gtest.h>

#include "style_classes.h"

using namespace styles;

namespace {

AStyleSheet Named(const std::string& name, StyleRef parent = {}) {
    AStyleSheet s;
    s.name = name;
    s.parent = parent;
    return s;
}

TEST(StyleValues, ThreeStateAndCompactFont) {
    EXPECT_TRUE(ThreeState(2).On());
    EXPECT_TRUE(ThreeState(-1).Undetermined());
    EXPECT_FALSE(ThreeState(0).On());

    const AFont plain(-1, -1, 0);
    EXPECT_EQ(plain.strike, ThreeState(0));
    EXPECT_EQ(plain.underline, ThreeState(0));
    EXPECT_TRUE(plain.style.Defined());
    EXPECT_FALSE(plain.style.Italic());
    EXPECT_EQ(plain.style.weight, 400);
    EXPECT_TRUE(plain.align.Defined());
    EXPECT_EQ(plain.align.value, 0u);
    EXPECT_TRUE(plain.effect.Defined());
    EXPECT_EQ(AFont(-1, -1, 0x0001).style.weight, 700);
    // The weight also sits in the word as hundreds: 6 shifted left by 7 reads back as 600, without
    // the 0x0001 bit that gives 700.
    const AFont decorated(2, 11, 0x2000 | 0x8000 | 0x08 | 0x02 | (6u << 7));
    EXPECT_EQ(decorated.align.value, 3u);
    EXPECT_EQ(decorated.effect.value, 2u);
    EXPECT_TRUE(decorated.strike.On());
    EXPECT_TRUE(decorated.style.Italic());
    EXPECT_EQ(decorated.style.weight, 600);
}

TEST(StyleValues, BitConversionsAndEquality) {
    struct Case {
        uint32_t bits;
        int h, v;
    };
    // Bits 4 and 5 give h, bits 6 and 7 give v, and the value 3 falls back to 0. So 0x60 is h 2
    // and v 1, while 0xF0 holds 3 twice and becomes 0, 0.
    for (const Case& c : {Case{0x00, 0, 0}, Case{0x30, 0, 0}, Case{0xF0, 0, 0}, Case{0x10, 1, 0}, Case{0xA0, 2, 2},
                          Case{0x60, 2, 1}}) {
        const APicturePos p = APicturePos::FromBits(c.bits);
        EXPECT_EQ(p.h, c.h) << std::hex << c.bits;
        EXPECT_EQ(p.v, c.v) << std::hex << c.bits;
    }
    for (uint32_t bits : {0x00u, 0x20u, 0x40u, 0x60u, 0x80u, 0xA0u, 0xC0u, 0xE0u})
        EXPECT_EQ(ALabelPos::FromBits(bits).Bits(), bits) << std::hex << bits;

    ALabelPos a = ALabelPos::FromBits(0x80), b = ALabelPos::FromBits(0x40);
    a.shown = b.shown = -1;
    EXPECT_TRUE(a.Equals(b)) << "undetermined labels are equal wherever they sit";
    a.shown = b.shown = 0;
    EXPECT_FALSE(a.Equals(b));

    // The first member decides whether the width counts: with 3 the widths 320 and 640 compare
    // equal, with 0 they differ.
    EXPECT_TRUE((ABorderWidth{3, 320}.Equals(ABorderWidth{3, 640})));
    EXPECT_FALSE((ABorderWidth{0, 320}.Equals(ABorderWidth{0, 640})));

    AObjectStyle x, y;
    x.fill = 0x123456;
    y.fill = 0x654321;
    EXPECT_TRUE(x.Equals(y)) << "colours that are not defined do not count";
    x.flags = y.flags = kDefFill;
    EXPECT_FALSE(x.Equals(y));

    AStyleSheet s = Named("one"), t = Named("two");
    t.description = "other";
    EXPECT_TRUE(s.Equals(t)) << "name and description do not count";
}

// Merge3 goes value by value: where the derived style still equals the old parent it takes the new
// one, otherwise it keeps its own. Fill 0xFF0000 matches the old parent and becomes 0x00FF00; text
// 0x0000FF differs from the old 0x000000 and stays.
TEST(StyleValues, MergeKeepsWhatTheDerivedStyleChanged) {
    AObjectStyle old, now, current;
    old.flags = now.flags = current.flags = kDefFill | kDefText | kDefLine;
    old.fill = current.fill = 0xFF0000;
    now.fill = 0x00FF00;
    old.text = 0x000000;
    current.text = 0x0000FF;  // the derived style's own
    now.text = 0x111111;
    old.line = current.line = ABorderWidth{0, 320};
    now.line = ABorderWidth{0, 960};
    AObjectStyle result = current;
    result.Merge3(old, now, current);
    EXPECT_EQ(result.fill, 0x00FF00u);
    EXPECT_EQ(result.text, 0x0000FFu);
    EXPECT_EQ(result.line.width, 960);

    // Old parent, new parent and derived font. The parts of the packed word merge separately, so
    // the weight moves from 400 to 700 while the underline, set by 0x04 in the derived font alone,
    // is kept.
    AFont fo(-1, 10, 0), fn(4, 14, 0x01), fc(-1, 10, 0x04);
    AFont f = fc;
    f.Merge3(fo, fn, fc);
    EXPECT_EQ(f.size, 14);
    EXPECT_EQ(f.face, 4);
    EXPECT_EQ(f.style.weight, 700);
    EXPECT_TRUE(f.underline.On()) << "the derived style's underline stays";
}

// Standard style 1, style 3 based on 1, style 5 based on 3.
class StyleArrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The kind has to match the second value of the parent references below, which are index
        // then kind.
        array.kind = 1;
        for (int i = 0; i < 6; ++i) array.AddStyle(Named("S" + std::to_string(i)));
        for (int i : {1, 3, 5}) array.StyleAt(i)->objectStyle.flags = kDefText | kDefFill;
        array.StyleAt(1)->objectStyle.text = 0x0000AA;
        array.StyleAt(3)->objectStyle.text = 0x00BB00;
        array.StyleAt(3)->parent = StyleRef{1, 1};
        array.StyleAt(5)->objectStyle.text = 0x00BB00;  // shows 3's
        array.StyleAt(5)->objectStyle.fill = 0x777777;  // its own
        array.StyleAt(5)->parent = StyleRef{3, 1};
    }
    AStyleArray array;
};

// Style 5 is merged with 3 as the old parent and 1 as the new one, so its text, equal to 3's
// 0x00BB00, turns into 0x0000AA.
TEST_F(StyleArrayTest, DeletingAStyleRebasesItsDerivedStyles) {
    array.DeleteStyle(3);
    const AStyleSheet* five = array.StyleAt(5);
    EXPECT_EQ(five->parent, (StyleRef{1, 1}));
    EXPECT_EQ(five->objectStyle.text, 0x0000AAu) << "shows 1's text colour now";
    EXPECT_EQ(five->objectStyle.fill, 0x777777u) << "its own fill stays";
    // The entry is emptied but not removed, so index 5 still means the same style. The empty name
    // marks the entry as deleted, and a search for an empty name finds it.
    EXPECT_TRUE(array.StyleAt(3)->name.empty());
    EXPECT_TRUE(array.StyleAt(3)->parent.None());
    EXPECT_EQ(array.FindByName(""), 3);

    array.DeleteStyle(1);  // no parent: the derived styles keep their values
    EXPECT_TRUE(array.StyleAt(5)->parent.None());
    EXPECT_EQ(array.StyleAt(5)->objectStyle.text, 0x0000AAu);
}

TEST_F(StyleArrayTest, ReplacingAParentFlowsToGrandchildren) {
    // Edited as a copy, because ReplaceStyle needs the old values still in the array to tell which
    // colours of the derived styles followed them.
    AStyleSheet changed = *array.StyleAt(1);
    changed.objectStyle.text = 0xCC0000;
    array.StyleAt(3)->objectStyle.text = 0x0000AA;  // 3 follows 1 now
    array.StyleAt(5)->objectStyle.text = 0x0000AA;
    array.ReplaceStyle(1, changed);
    EXPECT_EQ(array.StyleAt(1)->objectStyle.text, 0xCC0000u);
    EXPECT_EQ(array.StyleAt(3)->objectStyle.text, 0xCC0000u);
    EXPECT_EQ(array.StyleAt(5)->objectStyle.text, 0xCC0000u);
    EXPECT_EQ(array.StyleAt(5)->objectStyle.fill, 0x777777u);
}

TEST_F(StyleArrayTest, NamesAndDerivation) {
    array.AddStyle(Named("N"));
    array.AddStyle(Named("N1"));
    // N and N1 are taken, so counting goes on to 2. An empty wish falls back to the second
    // argument, and a free name is returned without a number.
    EXPECT_EQ(array.MakeUniqueName("N", "Style"), "N2");
    EXPECT_EQ(array.MakeUniqueName("", "Style"), "Style");
    EXPECT_EQ(array.MakeUniqueName("Fresh", "Style"), "Fresh");
    EXPECT_EQ(array.CheckNewName("S1"), kMsgNameExists);
    EXPECT_EQ(array.CheckNewName("a:b"), kMsgNameHasColon);
    array.AddStyle(Named("x:y"));
    EXPECT_EQ(array.CheckNewName("x:y"), kMsgNameExists) << "an existing name is told before the colon";
    EXPECT_EQ(array.CheckNewName("new"), 0);

    AStyleArrayArray arrays;
    arrays.SetAt(1, std::make_unique<AStyleArray>(array));
    // The supposed ancestor comes first: from 5 the walk goes over 3 to 1. An index past the
    // array, 0xFFFF, is answered with 0.
    EXPECT_EQ(StyleIsDerivedFrom(StyleRef{1, 1}, StyleRef{5, 1}, &arrays), 1);
    EXPECT_EQ(StyleIsDerivedFrom(StyleRef{5, 1}, StyleRef{1, 1}, &arrays), 0);
    EXPECT_EQ(StyleIsDerivedFrom(StyleRef{1, 1}, StyleRef{0xFFFF, 1}, &arrays), 0);
}

TEST_F(StyleArrayTest, CyclesAndStrayParentsAreCut) {
    array.StyleAt(1)->parent = StyleRef{5, 1};  // 1 -> 5 -> 3 -> 1
    array.StyleAt(0)->parent = StyleRef{40, 1};
    array.StyleAt(2)->parent = StyleRef{0, 7};
    array.StyleAt(4)->parent = StyleRef{4, 1};
    // One for the loop and three for the strays: index 40 is past the six styles, style 2 names
    // kind 7, and style 4 is its own parent.
    EXPECT_EQ(array.CutBadParents(), 4);
    EXPECT_TRUE(array.StyleAt(0)->parent.None());
    EXPECT_TRUE(array.StyleAt(2)->parent.None());
    EXPECT_TRUE(array.StyleAt(4)->parent.None());
    int withParent = 0;
    for (int i : {1, 3, 5}) withParent += array.StyleAt(i)->parent.None() ? 0 : 1;
    EXPECT_EQ(withParent, 2) << "one link of the loop is gone";
    AStyleArrayArray arrays;
    arrays.SetAt(1, std::make_unique<AStyleArray>(array));
    // The answers are not used. The walks just have to come to an end, in a copy made after the
    // cut.
    for (int i : {1, 3, 5}) StyleIsDerivedFrom(StyleRef{2, 1}, StyleRef{static_cast<uint16_t>(i), 1}, &arrays);
    AStyleSheet changed = *array.StyleAt(3);
    changed.objectStyle.fill = 1;
    array.ReplaceStyle(3, changed);  // ends
}

}  // namespace
