// Styles applied to objects played by a fake procedure and to part style
// blocks: only what still shows the old style's value changes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "model/view_records.h"
#include "objects/obj_slots.h"
#include "shapes/object_common.h"
#include "shapes/text_object.h"
#include "shapes/text_operations.h"
#include "document_records.h"
#include "objects/obj_default.h"
#include "style_apply.h"
#include "style_stream.h"
#include "view_context.h"

using namespace styles;
using views::kOmSet;

namespace {

// An object's attributes as its messages show them.
struct FakeObject {
    // The tests use 1 for fill, 2 for line colour and 4 for text.
    uint32_t colours[16] = {};  // by the low four bits of the colour wparam
    bool answersColours = true;
    views::ObjStyleBlock line{};
    uint16_t borders = 0;
    intptr_t option96 = 0;
    intptr_t textOption = 0;
    // Height 200 is size 10 at 20 units a point, and 4 in the bits from 7 up is weight 400.
    views::ObjFontPart font{200, 1, 0x10 | (4u << 7)};
    uint32_t label = 0x20;
    // Counts each message that carries the set bit, even one the fake then refuses or does not
    // know.
    int sets = 0;
};
// The object procedure is a plain function with no room for the fixture, so SetUp points this at
// the running test's object.
FakeObject* fake = nullptr;

// Plays an object's side of the messages: with the set bit lparam brings the new value, without it
// lparam is in most cases where to store the present one. The two option messages return their
// state as the result instead.
intptr_t FakeProc(views::ObjSlot*, UINT m, WPARAM w, LPARAM l) {
    FakeObject& o = *fake;
    const bool set = (w & kOmSet) != 0;
    if (set) ++o.sets;
    switch (m) {
        case views::OM_COLORS:
            // Returns before lparam is used, so a caller asking for a colour finds its variable
            // unchanged and must go by the result.
            if (!o.answersColours) return 2;
            if (set) o.colours[w & 0xF] = static_cast<uint32_t>(l);
            else *reinterpret_cast<uint32_t*>(l) = o.colours[w & 0xF];
            return set ? 0 : 1;
        case views::OM_LINE:
            if (set) o.line = *reinterpret_cast<views::ObjStyleBlock*>(l);
            else *reinterpret_cast<views::ObjStyleBlock*>(l) = o.line;
            return set ? 0 : 1;
        case kMsgBorders:
            if (set) o.borders = static_cast<uint16_t>(l);
            else *reinterpret_cast<uint16_t*>(l) = o.borders;
            return 1;
        case kMsgOption96:
            // On is kept as 2, whatever nonzero value was sent, so code that reads it must not
            // compare with 1.
            if (set) o.option96 = l ? 2 : 0;
            return o.option96;
        case kMsgTextOption:
            if (set) o.textOption = l;
            return o.textOption;
        case kMsgFont: {
            // A font request with 0x400 gets 0 and an untouched spec, so the fake has one font to
            // offer.
            if (w & 0x400) return 0;
            auto* wanted = reinterpret_cast<objects::FontSpec*>(l);
            if (set) o.font = wanted->font;
            else wanted->font = o.font;
            return 1;
        }
        case kMsgLabel:
            if (set) o.label = static_cast<uint32_t>(l);
            else *reinterpret_cast<uint32_t*>(l) = o.label;
            return 1;
        default:
            return 0;
    }
}

// Gives each test a fresh object behind a slot whose procedure is the fake; the shared pointer is
// cleared afterwards so it never outlives the object.
class StyleApply : public ::testing::Test {
protected:
    void SetUp() override {
        fake = &object_;
        views::ObjInitSlot(&slot_);
        slot_.proc = FakeProc;
    }
    void TearDown() override { fake = nullptr; }
    FakeObject object_;
    views::ObjSlot slot_{};
};

// The flags decide which of the three colours count as defined; the others are stored but carry no
// meaning for the style.
AObjectStyle Colours(uint16_t flags, uint32_t fill, uint32_t line, uint32_t text) {
    AObjectStyle s;
    s.flags = flags;
    s.fill = fill;
    s.lineColour = line;
    s.text = text;
    return s;
}

TEST_F(StyleApply, OnlyColoursStillShowingTheOldStyleChange) {
    object_.colours[1] = 0xAAAAAA;  // fill as the old style
    object_.colours[2] = 0x123456;  // line colour the user set
    object_.colours[4] = 0x000000;  // text: the old style does not define it
    // The old fill 0xAAAAAA matches the object, so the fill follows to 0xBBBBBB; the old line
    // colour 0 does not match 0x123456, so that one is the user's.
    const AObjectStyle old = Colours(kDefFill | kDefLineColour, 0xAAAAAA, 0x000000, 0);
    const AObjectStyle now = Colours(kDefFill | kDefLineColour | kDefText, 0xBBBBBB, 0xCCCCCC, 0x000000);
    ObjectStyleApplyToObject(now, &slot_, old);
    EXPECT_EQ(object_.colours[1], 0xBBBBBBu);
    EXPECT_EQ(object_.colours[2], 0x123456u) << "the user's line colour stays";
    EXPECT_EQ(object_.colours[4], 0x000000u);
}

TEST_F(StyleApply, ColoursTheObjectDoesNotAnswerAreLeftAlone) {
    object_.answersColours = false;
    const AObjectStyle read = ObjectStyleFromObject(&slot_);
    EXPECT_EQ(read.flags & (kDefFill | kDefLineColour | kDefShadow | kDefText | kDefLabelText), 0);
    // Reading the style has sent messages too; clearing the count here makes the next check cover
    // the apply step alone.
    object_.sets = 0;
    ObjectStyleApplyToObject(Colours(kDefFill, 1, 0, 0), &slot_, Colours(kDefFill, 0, 0, 0));
    EXPECT_EQ(object_.sets, 0 + 1) << "only the border word is written back";
}

TEST_F(StyleApply, LinesBordersAndOptions) {
    object_.line.lineWidth = 320;
    object_.line.lineKind = 0;
    object_.borders = 0x0F;
    object_.option96 = 2;
    AObjectStyle old, now;
    old.flags = now.flags = kDefLine | kDefBorders;
    old.line = ABorderWidth{0, 320};
    now.line = ABorderWidth{3, 640};
    old.borders.bits = 0x0F;
    now.borders.bits = 0x05;
    // The object holds 2 for this option, which has to count as on and so match the old style's 1;
    // the new style then switches it off.
    old.option96 = 1;
    now.option96 = 0;
    // Undetermined on both sides, so this option takes no part in the change.
    old.textOption = now.textOption = -1;
    ObjectStyleApplyToObject(now, &slot_, old);
    EXPECT_EQ(object_.line.lineKind, 3u);
    EXPECT_EQ(object_.line.lineWidth, 640);
    EXPECT_EQ(object_.borders, 0x05);
    EXPECT_EQ(object_.option96, 0);
}

// A real text object: its message-41 word is its border bits, and the
// alignment of its text travels with the font, so a style that changes the
// borders leaves an alignment the user set where it is.
TEST(StyleApplyText, BordersFollowAndTheUsersAlignmentStays) {
    views::ObjSlot s{};
    views::ObjInitSlot(&s);
    s.proc = views::TextObjProc;
    s.typeData = views::TextBlockMake("Total");
    // 0x0800 lies outside the five border bits 0x1F, which lets the test see that writing the
    // borders keeps the rest of the word.
    s.flags = 0x0800;
    s.font = views::ObjFontPart{240, 0, 0x10 | (4u << 7)};  // left-aligned
    const AStyleSheet old = StyleFromObject(&s);
    ASSERT_TRUE(old.objectStyle.flags & kDefBorders) << "a text object answers its border bits";
    ASSERT_TRUE(old.font.align.Defined());
    EXPECT_EQ(old.font.align.value, 0u);
    // Changed after the old style was taken, so the alignment no longer matches it: old 0x10, now
    // 0x40.
    s.font.style = 0x40 | (4u << 7);  // the user right-aligns the text
    AStyleSheet now = old;
    now.objectStyle.borders.bits = 0x0F;
    now.font.align.value = 1;  // the new style centres
    StyleApplyToObject(now, &s, old);
    EXPECT_EQ(s.flags & 0x1F, 0x0F) << "borders still showing the old style follow the new one";
    EXPECT_EQ(s.flags & ~0x1F, 0x0800) << "the other flags stay";
    // The mask picks the alignment bits and drops the weight, 4 << 7 = 0x200, leaving 0x40.
    EXPECT_EQ(s.font.style & 0x2070, 0x40) << "the user's alignment stays";
    EXPECT_STREQ(views::TextBlockBody(s.typeData), "Total");
    views::TypeDataFree(s.typeData);
}

// A document with two named styles, current while the test runs, and the
// objects applying named styles.
class NamedStyles : public ::testing::Test {
protected:
    // The two styles become references 0x00010000 and 0x00010001, kind 1 with index 0 and 1. The
    // document is made current before the object styles are installed, so the messages a test
    // sends find both.
    void SetUp() override {
        auto arrays = std::make_unique<AStyleArrayArray>();
        auto own = std::make_unique<AStyleArray>();
        own->AddStyle(Named(0xAAAAAA, 0x111111, 240));
        own->AddStyle(Named(0xBBBBBB, 0x222222, 360));
        arrays->SetAt(1, std::move(own));
        StyleArraysSet(&doc_, std::move(arrays));
        app::CurrentView().document = &doc_;
        InstallObjectStyles();
    }
    void TearDown() override {
        // The styles are unhooked and the document is no longer current before its arrays are
        // freed, so destroying the text object last cannot reach freed styles. A test that made no
        // object leaves proc null.
        UninstallObjectStyles();
        app::CurrentView().document = nullptr;
        StyleArraysFree(&doc_);
        if (text_.proc) ObjSend(&text_, views::OM_DESTROY);
    }
    // Makes styles that differ in each checked value. For 0xAAAAAA and 240 the font size is 12,
    // the part fill 0xA5A5A5 and the part borders 2; for 0xBBBBBB and 360 they are 18, 0xB4B4B4
    // and 3. The part fill differs from the object fill so a test can tell which of the two was
    // applied.
    static AStyleSheet Named(uint32_t fill, uint32_t line, int32_t twips) {
        AStyleSheet s;
        s.objectStyle.flags = kDefFill | kDefLineColour;
        s.objectStyle.fill = fill;
        s.objectStyle.lineColour = line;
        s.font = AFont(-1, twips / 20, 0);
        s.partStyle.flags = kDefFill | kDefLineColour | kDefBorders;
        s.partStyle.fill = fill ^ 0x0F0F0F;
        s.partStyle.lineColour = line;
        s.partStyle.borders.bits = static_cast<uint16_t>(twips / 120);  // 2 or 3
        s.name = "N";
        return s;
    }
    // A new text object made through its creation message.
    views::ObjSlot& NewText() {
        // Creation goes through the object's own message, since that is where the default style is
        // taken up; filling in the slot by hand would miss it.
        views::ObjInitSlot(&text_);
        text_.proc = views::TextObjProc;
        views::ObjCreateParams p;
        p.rect = views::LRect{320, 320, 3200, 800};
        p.text = "Total";
        EXPECT_EQ(ObjSend(&text_, views::OM_CREATE, 0, reinterpret_cast<LPARAM>(&p)), 1);
        return text_;
    }
    DocumentRecord doc_{};
    views::ObjSlot text_{};
};

TEST_F(NamedStyles, NewObjectsTakeTheDefaultStyle) {
    views::ObjSlot& s = NewText();
    EXPECT_EQ(s.style.fillColour, 0xAAAAAAu);
    EXPECT_EQ(s.style.lineColour, 0x111111u);
    EXPECT_EQ(s.font.height, 240);
    // Kind 1 in the high word and index 0 in the low word: the document's first style is the
    // default.
    EXPECT_EQ(views::StyleRefWord(s.styleRef), 0x00010000u);
}

TEST_F(NamedStyles, SettingTheReferenceAppliesOverTheOldStyle) {
    views::ObjSlot& s = NewText();
    // The low four bits, 2, choose the line colour.
    ObjSend(&s, views::OM_COLORS, 0x2002, 0x00FF00);  // the user's line colour
    // The fill 0xAAAAAA and height 240 still match the first style and move to the second; the
    // line colour no longer matches 0x111111 and stays.
    ObjSend(&s, views::OM_STYLEREF, kOmSet, 0x00010001);
    EXPECT_EQ(s.style.fillColour, 0xBBBBBBu) << "the fill still showed the old style";
    EXPECT_EQ(s.style.lineColour, 0x00FF00u) << "the user's line colour stays";
    EXPECT_EQ(s.font.height, 360);
    EXPECT_EQ(views::StyleRefWord(s.styleRef), 0x00010001u);
    // A reference the document lacks is stored and changes nothing.
    ObjSend(&s, views::OM_STYLEREF, kOmSet, 0x00010009);
    // The document has two styles, so index 9 finds nothing: the look stays and the word is kept
    // as given.
    EXPECT_EQ(s.style.fillColour, 0xBBBBBBu);
    EXPECT_EQ(views::StyleRefWord(s.styleRef), 0x00010009u);
    // A style given whole: the object's present attributes are the old ones.
    AStyleSheet given = Named(0xCCCCCC, 0x333333, 200);
    // With no reference in wparam the style comes from lparam. The old values are read from the
    // object itself, so they all match, and even the line colour the user set gives way to
    // 0x333333.
    EXPECT_EQ(ObjSend(&s, views::OM_APPLYSTYLE, static_cast<WPARAM>(0xFFFFFFFFu), reinterpret_cast<LPARAM>(&given)), 1);
    EXPECT_EQ(s.style.fillColour, 0xCCCCCCu);
    EXPECT_EQ(s.style.lineColour, 0x333333u);
}

TEST_F(NamedStyles, WithoutTheStylesTheReferenceIsOnlyStored) {
    // Undone before the object is made, so creation finds no styles. TearDown calls it again, so a
    // second call must do no harm.
    UninstallObjectStyles();
    views::ObjSlot& s = NewText();
    EXPECT_NE(s.style.fillColour, 0xAAAAAAu);
    ObjSend(&s, views::OM_STYLEREF, kOmSet, 0x00010001);
    EXPECT_NE(s.style.fillColour, 0xBBBBBBu);
    // 0 says that nobody applied the style, against 1 in the test above.
    EXPECT_EQ(ObjSend(&s, views::OM_APPLYSTYLE, 0x00010001, 0), 0);
}

TEST_F(NamedStyles, PartsAndBandsTakeAStyleAndKeepTheUsersColours) {
    views::PartRecord part;
    // The block starts with the line colour and then the fill; its fifth value is the line width.
    part.style = views::ObjStyleBlock{0x010101, 0x020202, 0, 0, 320, 0};
    part.frameFlags = 0x08;
    // The part names no style yet, so there are no old values to compare with and each defined
    // attribute is taken: the fill becomes 0xA5A5A5 and the borders 240 / 120 = 2.
    StyleApplyToPart(0x00010000, &part);
    EXPECT_EQ(part.style.fillColour, 0xA5A5A5u) << "a part without a style follows wholly";
    EXPECT_EQ(part.style.lineColour, 0x111111u);
    EXPECT_EQ(part.frameFlags, 2);
    EXPECT_EQ(views::StyleRefWord(part.styleRef), 0x00010000u);
    part.style.lineColour = 0x00FF00;  // the user's
    // The fill 0xA5A5A5 and borders 2 still show the first style and move on to 0xB4B4B4 and 3.
    StyleApplyToPart(0x00010001, &part);
    EXPECT_EQ(part.style.fillColour, 0xB4B4B4u);
    EXPECT_EQ(part.style.lineColour, 0x00FF00u) << "the user's line colour stays";
    EXPECT_EQ(part.frameFlags, 3);
    // All bits set means no style: the reference is cleared to -1, -1 and the look stays.
    StyleApplyToPart(0xFFFFFFFF, &part);
    EXPECT_EQ(part.style.fillColour, 0xB4B4B4u) << "no style changes nothing";
    EXPECT_EQ(part.styleRef.index, -1);
    EXPECT_EQ(part.styleRef.kind, -1);

    views::BandEntry band;
    band.style = views::ObjStyleBlock{0, 0xC0C0C0, 0, 0, 320, 0};
    // Bands take the part style as parts do, hence 0xB4B4B4 and not the object fill 0xBBBBBB.
    StyleApplyToBand(0x00010001, &band);
    EXPECT_EQ(band.style.fillColour, 0xB4B4B4u);
    EXPECT_EQ(views::StyleRefWord(band.styleRef), 0x00010001u);
    views::StyleRef ref;
    // The index comes before the kind in the call, while the combined word has the kind on top.
    StyleRefSet(&ref, 4, 1);
    EXPECT_EQ(views::StyleRefWord(ref), 0x00010004u);
}

TEST_F(NamedStyles, StylesDefinedFromAnObjectAndAPart) {
    views::ObjSlot& s = NewText();
    // Makes the object differ from its style, so the new style's fill shows whether it was read
    // from the object or copied from the parent.
    ObjSend(&s, views::OM_COLORS, 0x2001, 0x00FFFF);
    EXPECT_EQ(StyleCreateFromObject(&doc_, &s, "Yellow"), 0);
    EXPECT_EQ(StyleCreateFromObject(&doc_, &s, "Yellow"), kMsgNameExists);
    // Colons are refused because they separate array and style name in the form StyleFormatName
    // writes.
    EXPECT_EQ(StyleCreateFromObject(&doc_, &s, "A:B"), kMsgNameHasColon);
    const AStyleArray* own = StyleArraysOf(&doc_)->At(1);
    // Two styles from SetUp and one new: the two refused calls added nothing.
    ASSERT_EQ(own->entries.size(), 3u);
    const AStyleSheet* made = own->StyleAt(2);
    EXPECT_EQ(made->name, "Yellow");
    EXPECT_EQ(made->objectStyle.fill, 0x00FFFFu);
    EXPECT_EQ(made->parent, (StyleRef{0, 1})) << "based on the style the object named";

    auto layout = std::make_unique<views::LayoutRecord>();
    views::PartRecord root;
    root.style = views::ObjStyleBlock{0x010101, 0x808080, 0, 0xFF000000u, 640, 0};
    root.frameFlags = 0x05;
    root.bandCount = 1;
    root.bands[0].code = 257;
    root.bands[0].style.fillColour = 0x404040;
    // The layout borrows a local part; no part is allocated for the test.
    layout->root = &root;
    // The page reference has no owner part and stands for the root, so the new style shows the
    // root's values.
    EXPECT_EQ(StyleCreateFromPart(&doc_, layout.get(), views::PartRef{views::kPartPage, nullptr}, "Body"), 0);
    EXPECT_EQ(StyleCreateFromPart(&doc_, layout.get(), views::PartRef{257, &root}, "Band"), 0);
    // The root has one band, code 257, so 258 finds none and no style is added.
    EXPECT_EQ(StyleCreateFromPart(&doc_, layout.get(), views::PartRef{258, &root}, "None"), -1);
    const AStyleSheet* body = own->StyleAt(3);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->partStyle.fill, 0x808080u);
    EXPECT_EQ(body->partStyle.lineColour, 0x010101u);
    EXPECT_EQ(body->partStyle.line.width, 640);
    EXPECT_EQ(body->partStyle.borders.bits, 0x05);
    EXPECT_EQ(body->objectStyle.flags, 0) << "a part defines no object attributes";
    EXPECT_TRUE(body->parent.None());
    // Index 4 follows Yellow at 2 and Body at 3, and the fill is the band's own, not the root's
    // 0x808080.
    EXPECT_EQ(own->StyleAt(4)->partStyle.fill, 0x404040u);
    // root is declared after layout and so is destroyed first; the pointer is cleared so the
    // layout does not end holding the address of a dead local.
    layout->root = nullptr;
}

TEST(StyleApplyPart, PartKeepsWhatTheUserChanged) {
    views::ObjStyleBlock block{};
    block.fillColour = 0xC0C0C0;
    block.lineColour = 0x112233;  // the user's
    block.lineWidth = 320;
    uint16_t borders = 0x03;
    // The old style's line colour is 0 while the block shows 0x112233, so that is the one
    // attribute that counts as the user's; fill, line and borders match and follow.
    AObjectStyle old = ObjectStyleFromBlock(views::ObjStyleBlock{0, 0xC0C0C0, 0, 0, 320, 0}, 0x03);
    AObjectStyle now = old;
    now.fill = 0xFFFFCC;
    now.lineColour = 0x445566;
    now.line = ABorderWidth{0, 960};
    now.borders.bits = 0x0F;
    ObjectStyleApplyToBlock(now, &block, &borders, old);
    EXPECT_EQ(block.fillColour, 0xFFFFCCu);
    EXPECT_EQ(block.lineColour, 0x112233u);
    EXPECT_EQ(block.lineWidth, 960);
    EXPECT_EQ(borders, 0x0F);
    EXPECT_EQ(old.flags & (kDefText | kDefLabelText), 0) << "a part's style never carries text colours";
}

TEST_F(StyleApply, FontsMergeAndMovedLabelsStay) {
    // Taken from the fake's font: height 200 / 20 is size 10, and weight field 4 is 400.
    AStyleSheet old = StyleFromObject(&slot_);  // size 10, weight 400
    EXPECT_EQ(old.font.size, 10);
    AStyleSheet now = old;
    now.font.size = 14;
    now.font.style.SetWeight(700);
    now.label = ALabelPos::FromBits(0x20 | 0x40);
    // These two changes come after the old style was read, which is what marks them as the user's.
    object_.font.style |= 0x04;   // the user underlined it
    object_.label = 0x20 | 0x80;  // and moved the label
    // Size and weight still match and change to height 280 and weight field 7. Underline is merged
    // bit by bit with them, so it survives in the same style word.
    StyleApplyToObject(now, &slot_, old);
    EXPECT_EQ(object_.font.height, 14 * 20);
    EXPECT_EQ((object_.font.style >> 7) & 0xF, 7);
    EXPECT_TRUE(object_.font.style & 0x04) << "the user's underline stays";
    EXPECT_EQ(object_.label, 0x20u | 0x80u) << "the moved label stays";
    // Back at the old style's position, the label counts as unmoved, and the second apply takes it
    // to 0x20 | 0x40 = 0x60.
    object_.label = 0x20;
    StyleApplyToObject(now, &slot_, old);
    EXPECT_EQ(object_.label, 0x60u);
}

TEST(StyleFontSpec, Conversions) {
    objects::FontSpec wanted;
    objects::FontSpecInit(&wanted);
    // The mask has 0x01 but not 0x02, so the italic bit in the style is not taken over, and a
    // weight field of 0 reads as 400. Attributes outside the mask come out undetermined or
    // undefined.
    wanted.styleMask = 0x01;
    wanted.font.style = 0x02;  // italic, weight field 0
    const AFont f = FontFromSpec(wanted);
    EXPECT_FALSE(f.style.Italic());
    EXPECT_EQ(f.style.weight, 400);
    EXPECT_TRUE(f.underline.Undetermined());
    EXPECT_FALSE(f.align.Defined());

    objects::FontSpec target;
    objects::FontSpecInit(&target);
    // The target already asks for an effect, so the test can see whether a font without one
    // overwrites it.
    target.styleMask = 0xC000;
    target.font.style = 0x4000;
    AFont noEffect(-1, 12, 0);
    // With the effect undefined, the mask 0xC000 and the bit 0x4000 must both survive. The size
    // still goes over as 12 * 20 = 240, and face -1 leaves faceGiven false.
    noEffect.effect = AFlagged{};
    FontToSpec(noEffect, &target, true);
    EXPECT_EQ(target.styleMask & 0xC000, 0xC000);
    EXPECT_EQ(target.font.style & 0xC000, 0x4000);
    EXPECT_EQ(target.font.height, 240);
    EXPECT_FALSE(target.faceGiven);
}

}  // namespace
