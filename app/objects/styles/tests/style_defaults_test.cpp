// The document default style built from the preferences, stored back into
// them, and the arrays a document gets on first use.
#include "core_fixture.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "VLMRES_ids.h"
#include "document_records.h"
#include "pane/fonts.h"
#include "platform/win_controls.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "shapes/drawing_objects.h"
#include "style_apply.h"
#include "preferences.h"
#include "style_defaults.h"
#include "style_lists.h"
#include "style_stream.h"
#include "view_context.h"

using namespace styles;

namespace {

class StyleDefaults : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        views::FontBuildFaceTable();
    }
    void TearDown() override {
        // Runs after each test, so it has to accept a document that never got arrays, as in
        // WithoutPreferences. The arrays are released while the core is still up.
        StyleArraysFree(&doc_);
        CoreTest::TearDown();
    }
    DocumentRecord doc_{};
};

TEST_F(StyleDefaults, WithoutPreferences) {
    auto array = StyleBuildDocumentDefaults();
    ASSERT_EQ(array->entries.size(), 1u);
    const AStyleSheet& s = *array->entries[0];
    EXPECT_EQ(s.name, "Default");
    EXPECT_FALSE(s.description.empty());
    EXPECT_TRUE(s.parent.None());
    const AObjectStyle& o = s.objectStyle;
    EXPECT_EQ(o.flags, 0x7F);
    EXPECT_EQ(o.fill, 0xFFFFFFu);
    EXPECT_EQ(o.lineColour, 0u);
    EXPECT_EQ(o.text, 0u);
    // The shadow value lies above the 24-bit colours, so it cannot be mistaken for black, which is
    // 0.
    EXPECT_EQ(o.shadow, 0xFF000000u) << "no shadow";
    EXPECT_EQ(o.line.width, 320);
    EXPECT_EQ(o.line.style, 2u);
    EXPECT_EQ(o.borders.bits, 0x0F);
    EXPECT_TRUE(o.option96.On());
    EXPECT_TRUE(o.textOption.Undetermined());
    EXPECT_EQ(s.partStyle.fill, 0xC0C0C0u);
    EXPECT_EQ(s.font.size, 10);
    EXPECT_EQ(s.labelFont.size, 8);
    EXPECT_TRUE(s.label.shown.On());
    EXPECT_EQ(s.label.Bits(), 0x20u) << "shown above the field";
    EXPECT_TRUE(s.shrinkPicture.On());
    EXPECT_FALSE(s.enlargePicture.On());
    EXPECT_EQ(s.font.face, views::FontDefaultFace());
}

TEST_F(StyleDefaults, SizesOutOfRangeAreReplaced) {
    // Zero and 500 are both refused. The replacements 12 and 10 are not the 10 and 8 that a
    // document without preferences gets.
    for (int size : {0, 500}) {
        StyleValues v;
        v.size = size;
        v.labelSize = size;
        const AStyleSheet s = StyleFromValues(v);
        EXPECT_EQ(s.font.size, 12) << size;
        EXPECT_EQ(s.labelFont.size, 10) << size;
    }
}

TEST_F(StyleDefaults, SavedDefaultsReadBackTheSame) {
    // The third argument asks for the array to be made. Style 0 of the document's own array is the
    // default style that the save below writes out.
    AStyleArray* own = StyleGetArray(1, &doc_, true);
    ASSERT_TRUE(own);
    AStyleSheet* s = own->StyleAt(0);
    ASSERT_TRUE(s);
    s->objectStyle.fill = 0x123456;
    // Undetermined states survive the round; the part style shares the
    // object style's options in the preferences.
    s->objectStyle.option96 = s->partStyle.option96 = -1;
    s->objectStyle.textOption = s->partStyle.textOption = 0;
    s->partStyle.line = ABorderWidth{4, 640};
    s->font.size = 17;
    s->font.underline = 1;
    s->label = ALabelPos::FromBits(0x80 | 0x20);
    s->enlargePicture = 1;
    ASSERT_TRUE(StyleSaveDefaultsToPrefs(&doc_));
    const AStyleSheet saved = *s;

    auto again = StyleBuildDocumentDefaults();
    const AStyleSheet& back = *again->entries[0];
    EXPECT_TRUE(back.objectStyle.option96.Undetermined());
    EXPECT_EQ(back.objectStyle.textOption, ThreeState(0));
    EXPECT_TRUE(back.Equals(saved)) << "saving the defaults does not change the style";
    EXPECT_EQ(back.font.size, 17);
    EXPECT_EQ(back.partStyle.line.width, 640);
}

TEST_F(StyleDefaults, ArraysAreMadeOnFirstUse) {
    // With false the call only looks, and returns null while nothing is there. Kind -1 stands for
    // the document's own array, kind 1, so the later lookup with 1 gives the same pointer.
    EXPECT_FALSE(StyleGetArray(1, &doc_, false));
    AStyleArray* own = StyleGetArray(-1, &doc_, true);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->kind, 1);
    EXPECT_EQ(StyleGetArray(1, &doc_, false), own);
    AStyleArray* standard = StyleGetArray(0, &doc_, true);
    ASSERT_TRUE(standard);
    EXPECT_EQ(standard->kind, 0);
    EXPECT_NE(standard, own);
}

// A rectangle drawn in a document that never had styles takes the default
// style built from the preferences: white fill and a black 1-point line
// with none stored, the stored fill once there is one.
TEST_F(StyleDefaults, ANewRectangleInADocumentWithoutStylesTakesTheDefaultStyle) {
    // The create message carries no document, so it is taken from the current view. The pointer is
    // cleared at the end because doc_ is a member of the fixture and ends with the test.
    app::CurrentView().document = &doc_;
    InstallObjectStyles();
    // Each call starts from a zeroed slot, so a fill of 0 afterwards would mean that no style was
    // applied.
    auto drawn = [] {
        views::ObjSlot s{};
        views::ObjInitSlot(&s);
        s.proc = views::RectObjProc;
        views::ObjCreateParams p;
        p.rect = views::LRect{320, 320, 3200, 1600};
        EXPECT_EQ(views::ObjSend(&s, views::OM_CREATE, 0, reinterpret_cast<LPARAM>(&p)), 1);
        return s;
    };
    const views::ObjSlot plain = drawn();
    EXPECT_EQ(plain.style.fillColour, 0xFFFFFFu) << "the default fill is white, not the cleared block's black";
    EXPECT_EQ(plain.style.lineColour, 0u);
    EXPECT_EQ(plain.style.lineWidth, 320);
    // The word is kind << 16 | index: kind 1 and index 0, the document's default style.
    EXPECT_EQ(views::StyleRefWord(plain.styleRef), 0x00010000u);
    ASSERT_TRUE(StyleGetArray(1, &doc_, false)) << "the document's styles were made";

    // The default style is built once and then kept in the document's array. Without freeing it
    // the second rectangle would still be white, whatever the preference says.
    StyleArraysFree(&doc_);
    app::PrefSetIntApp(VFLD_PREF_FILL_COLOUR, 0x33CCFF);
    EXPECT_EQ(drawn().style.fillColour, 0x33CCFFu);
    UninstallObjectStyles();
    app::CurrentView().document = nullptr;
}

}  // namespace

namespace {

TEST_F(StyleDefaults, QualifiedNames) {
    AStyleArray* own = StyleGetArray(1, &doc_, true);
    AStyleArray* standard = StyleGetArray(0, &doc_, true);
    standard->entries.clear();  // two standard styles of the test's own
    AStyleSheet s;
    s.name = "Plain";
    standard->AddStyle(s);
    s.name = "Title";
    standard->AddStyle(s);
    own->AddStyle(s);  // index 1 beside the default style
    // A leading colon asks for the standard styles, no colon for the document's own. Title is at
    // index 1 in both arrays, so only the kind in the result tells them apart. A missing name, or
    // a word before the colon as in the last case, gives the empty reference.
    struct Case {
        const char* name;
        StyleRef want;
    } cases[] = {
        {":Title", StyleRef{1, 0}},
        {"Title", StyleRef{1, 1}},
        {"Default", StyleRef{0, 1}},
        {":Nope", StyleRef{}},
        {"Elsewhere:Title", StyleRef{}},
    };
    for (const Case& c : cases) EXPECT_EQ(StyleResolveName(&doc_, c.name), c.want) << c.name;
    EXPECT_EQ(StyleFormatName(&doc_, StyleRef{1, 0}), ":Title");
    EXPECT_EQ(StyleFormatName(&doc_, StyleRef{1, 1}), "Title");
    EXPECT_EQ(StyleFormatName(&doc_, StyleRef{}), "");
    // The colon comes from kind 0 alone; index 9 has no style, so no name follows it.
    EXPECT_EQ(StyleFormatName(&doc_, StyleRef{9, 0}), ":");

    // A deep copy: it has arrays of its own, with the same styles at the same indices. A null
    // source gives null.
    auto copy = StyleArraysCopy(StyleArraysOf(&doc_));
    ASSERT_TRUE(copy && copy->At(1) && copy->At(0));
    EXPECT_NE(copy->At(1), own);
    EXPECT_EQ(copy->At(1)->StyleAt(1)->name, "Title");
    EXPECT_FALSE(StyleArraysCopy(nullptr));
}

}  // namespace

namespace {

// The standard styles come from the bundle's table: the "Default" record
// is the document's default style based on it, the grid print layout's
// title, date and page number styles are where it looks for them.
TEST_F(StyleDefaults, StandardStylesFromTheBundle) {
    // Making the standard styles also makes the document's own array, since they are based on its
    // default style. That is why the lookup with false below can be dereferenced at once.
    const AStyleArray* standard = StyleGetArray(0, &doc_, true);
    ASSERT_TRUE(standard);
    ASSERT_EQ(standard->entries.size(), 113u);
    const AStyleSheet* base = StyleGetArray(1, &doc_, false)->StyleAt(0);
    const AStyleSheet* copy = standard->StyleAt(0);
    EXPECT_EQ(copy->name, base->name);
    EXPECT_EQ(copy->parent, (StyleRef{0, 1}));
    // The parents are levelled first, as the copy is based on {0, 1} and the default style is not;
    // what is left to compare is the values.
    AStyleSheet same = *copy;
    same.parent = base->parent;
    EXPECT_TRUE(same.Equals(*base)) << "the default style's values";
    struct Case {
        int index;
        const char* name;
        uint32_t align;
        int32_t size;
        uint16_t weight;
    } cases[] = {{40, "Report title", 1, 18, 700}, {55, "Print date", 2, 10, 400}, {56, "Print page number", 1, 10, 400}};
    for (const Case& c : cases) {
        const AStyleSheet* s = standard->StyleAt(c.index);
        ASSERT_TRUE(s) << c.index;
        EXPECT_EQ(s->name, c.name);
        EXPECT_EQ(s->font.align.value, c.align) << c.name;
        EXPECT_TRUE(s->font.align.Defined()) << c.name;
        EXPECT_EQ(s->font.size, c.size) << c.name;
        EXPECT_EQ(s->font.style.weight, c.weight) << c.name;
        EXPECT_GE(s->font.face, 0) << "a face of the table matched: " << c.name;
        EXPECT_EQ(s->parent, (StyleRef{0, 1})) << c.name;
        EXPECT_EQ(s->partStyle.fill, 0xC0C0C0u) << c.name;
    }
    // The last but one of the 113 styles: a wrong record length would have drifted far off by
    // here.
    EXPECT_EQ(standard->StyleAt(111)->name, "Mailing label field");
}

// A table cut inside a record, without its end record, or with a parent
// past its styles: whole records only, stray parents dropped.
TEST_F(StyleDefaults, DamagedStandardTables) {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    HRSRC found = FindResourceA(app::App().resources, MAKEINTRESOURCE(kStandardStylesId), MAKEINTRESOURCE(kStandardStylesType));
    ASSERT_TRUE(found);
    bytes = static_cast<const uint8_t*>(LockResource(LoadResource(app::App().resources, found)));
    size = SizeofResource(app::App().resources, found);
    ASSERT_EQ(size, 113 * kStandardStyleRecord + 30);
    // The copy starts after record 0, so indices in the short table are one lower than in the full
    // one. Its index 1 gets parent 77 and its index 2 gets parent 1.
    std::vector<uint8_t> table(bytes + kStandardStyleRecord, bytes + 4 * kStandardStyleRecord);  // styles 1 to 3
    table[kStandardStyleRecord + 184] = 77;     // parent past the table
    table[2 * kStandardStyleRecord + 184] = 1;  // based on standard style 1
    // With 186 bytes to a record, 185 gives no style, 186 gives one, 472 gives two with the 100
    // spare bytes ignored, and the full 558 gives three.
    for (size_t cut : {size_t{0}, size_t{185}, size_t{186}, size_t{2 * 186 + 100}, table.size()}) {
        AStyleArray array;
        array.kind = 0;
        StyleAddStandardStyles(table.data(), cut, &doc_, &array);
        EXPECT_EQ(array.entries.size(), cut / kStandardStyleRecord) << cut;
        if (array.entries.size() >= 2) {
            EXPECT_TRUE(array.StyleAt(1)->parent.None()) << "parent 77 dropped";
        }
        if (array.entries.size() == 3) {
            EXPECT_EQ(array.StyleAt(2)->parent, (StyleRef{1, 0}));
        }
    }
    StyleAddStandardStyles(nullptr, 186, &doc_, nullptr);
}

}  // namespace

namespace {

// The current document's styles in list and combo controls: names with
// kind << 16 | index, empty entries and deleted styles left out, "(none)"
// after them on request.
TEST_F(StyleDefaults, StyleListsInControls) {
    app::CurrentView().document = &doc_;
    AStyleArray* own = StyleGetArray(1, &doc_, true);
    AStyleSheet s;
    s.name = "Zebra";
    own->AddStyle(s);
    s.name = "";  // a deleted style
    own->AddStyle(s);
    own->entries.push_back(nullptr);
    s.name = "Apple";
    // Pushed straight into entries to land behind the null one. The indices are then Default 0,
    // Zebra 1, the deleted style 2, null 3 and Apple 4, which gives the item data 0x10000, 0x10001
    // and 0x10004.
    own->entries.push_back(std::make_unique<AStyleSheet>(s));
    HWND list = CreateWindowExA(0, "LISTBOX", "", WS_POPUP, 0, 0, 200, 120, nullptr, nullptr, nullptr, nullptr);
    HWND combo = CreateWindowExA(0, "ComboBox", "", WS_POPUP | CBS_DROPDOWNLIST, 0, 0, 200, 120, nullptr, nullptr,
                                 nullptr, nullptr);
    HWND button = CreateWindowExA(0, "BUTTON", "", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(list && combo && button);
    EXPECT_EQ(StyleFillListControl(list, -1), 3);
    ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 3);
    std::vector<LRESULT> data;
    for (int i = 0; i < 3; ++i) data.push_back(SendMessageA(list, LB_GETITEMDATA, i, 0));
    std::sort(data.begin(), data.end());
    EXPECT_EQ(data, (std::vector<LRESULT>{0x10000, 0x10001, 0x10004}));
    // The flag shares the argument with the kind. The combo ends up with four items for the three
    // styles reported, so the return value must not be used as the item count.
    EXPECT_EQ(StyleFillListControl(combo, kStyleListWithNone | 1), 3) << "the none entry is not counted";
    ASSERT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 4);
    char text[32] = {};
    SendMessageA(combo, CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "(none)");
    // Cut to 32 bits before comparing, since LRESULT may be wider and the stored -1 need not come
    // back sign-extended.
    EXPECT_EQ(static_cast<int32_t>(SendMessageA(combo, CB_GETITEMDATA, 3, 0)), -1);
    EXPECT_EQ(StyleFillListControl(list, 0), 113) << "the standard styles";
    // Item 40 holding 40 shows that the three earlier items were cleared first and that none of
    // the standard styles before it was skipped.
    EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 40, 0), 40) << "kind 0";
    // The answer -1 covers both a window that is neither list nor combo and, below, an array with
    // no entries; an empty array is not reported as 0 styles.
    EXPECT_EQ(StyleFillListControl(button, 1), -1);
    own->entries.clear();
    EXPECT_EQ(StyleFillListControl(list, 1), -1);
    DestroyWindow(list);
    DestroyWindow(combo);
    DestroyWindow(button);
    app::CurrentView().document = nullptr;
}

}  // namespace
