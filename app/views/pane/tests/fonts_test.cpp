// Fonts and colours: the face table's searches, the character-set suffixes,
// fonts made from font parts, the 16-entry cache, the palette and colour
// list resources, the drawing cache's rebuild rules.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core_fixture.h"
#include "objects/obj_default.h"
#include "pane/colours.h"
#include "pane/draw_state.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "pane/fonts.h"
#include "pane/layout_services.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_gdi.h"
#include "view_context.h"
#include "VLMRES_ids.h"

using namespace views;

namespace {

// Checks the text and drawing support of the pane against state that outlives a single call: the
// face table, the font cache, the cached pens and the current view context. Fixtures therefore
// empty or reset that state on both sides of a test, and tests name faces by their index in the
// order SetUp added them. Faces feed the font cache, and fonts and pens reach the device context
// through the drawing cache. The later tests cover the tab chain, style copying, preferences and
// transparent bitmaps, mostly on data they build themselves.
class FaceTable : public ::testing::Test {
protected:
    void SetUp() override {
        // Emptying the table first makes the indices predictable: Arial 0, Arial Cyr 1, Courier
        // New 2, Symbol 3. Adding a face in between would shift the numbers the tests expect.
        FontFreeAll();
        FontAddFace("Arial", 0, 0x22);
        FontAddFace("Arial Cyr", 204, 0x22);
        FontAddFace("Courier New", 0, 0x31);
        FontAddFace("Symbol", 2, 0x12);
    }
    void TearDown() override { FontFreeAll(); }
};

// A name matches whatever its case. An unknown name gives -1, while an index outside the table, on
// either side, gives a null name.
TEST_F(FaceTable, SearchesByNameAndCharacterSet) {
    EXPECT_EQ(FontFindFace("arial"), 0);
    EXPECT_EQ(FontFindFace("Nope"), -1);
    EXPECT_STREQ(FontFaceName(2), "Courier New");
    EXPECT_EQ(FontFaceName(4), nullptr);
    EXPECT_EQ(FontFaceName(-1), nullptr);
    // Mode 1 searches by the pitch and family byte alone; in the other cases the mode is itself
    // the character set wanted. For 0x30 no entry matches exactly, so the high four bits, 3, find
    // Courier New with 0x31. For 0x22 with set 238 no entry has that set, so Arial, the first with
    // 0x22 in set 0, is returned.
    struct Case {
        int key, mode, want;
    } cases[] = {
        {0x31, 1, 2},      // pitch and family exactly
        {0x30, 1, 2},      // else the family (high four bits)
        {0x50, 1, -1},
        {0x22, 204, 1},    // the exact character set
        {0x22, 238, 0},    // 238: the first entry of set 0 stands in
        {0x22, 161, 0},
        {0x22, 77, -1},    // other sets have no stand-in
        {0x12, 2, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(FontFindByCharset(c.key, c.mode), c.want) << c.key << " " << c.mode;
}

// The last argument chooses the job: 0 records the face, and a positive value is a countdown
// returned less one. The result follows the GDI enumeration rule that nonzero continues and zero
// stops.
TEST_F(FaceTable, EnumerationSkipsRasterFontsAndKnownFaces) {
    LOGFONTA lf{};
    std::strcpy(lf.lfFaceName, "Fixedsys");
    EXPECT_EQ(FontEnumProc(&lf, nullptr, RASTER_FONTTYPE, 0), 1);
    EXPECT_EQ(FontFindFace("Fixedsys"), -1);
    std::strcpy(lf.lfFaceName, "ARIAL");
    EXPECT_EQ(FontEnumProc(&lf, nullptr, TRUETYPE_FONTTYPE, 0), 1);
    // Still the four faces of SetUp: the raster font was refused and "ARIAL" was recognised as the
    // Arial already there.
    EXPECT_EQ(FontFaceCount(), 4);
    std::strcpy(lf.lfFaceName, "Georgia");
    lf.lfCharSet = 0;
    EXPECT_EQ(FontEnumProc(&lf, nullptr, TRUETYPE_FONTTYPE, 0), 1);
    EXPECT_EQ(FontFindFace("Georgia"), 4);
    // A counting call records nothing.
    EXPECT_EQ(FontEnumProc(&lf, nullptr, TRUETYPE_FONTTYPE, 3), 2);
    // The countdown reaches 0 here, which ends the enumeration.
    EXPECT_EQ(FontEnumProc(&lf, nullptr, TRUETYPE_FONTTYPE, 1), 0);
}

// A stored face missing from the table: the same pitch, family and set,
// then the family's substitutes from the language strings, then the family
// in any set.
class FaceMatching : public CoreTest {
protected:
    // Old Roman (0) and Zed Sans (2) stand before DejaVu Serif (1) and Liberation Sans (3) with
    // the same pitch and family. A plain family search would stop at them, so results 1 and 3
    // prove that the language strings' substitutes are tried earlier. Reordering these calls would
    // lose that proof.
    void SetUp() override {
        CoreTest::SetUp();
        FontFreeAll();
        FontAddFace("Old Roman", 0, 0x12);
        FontAddFace("DejaVu Serif", 0, 0x12);
        FontAddFace("Zed Sans", 0, 0x22);
        FontAddFace("Liberation Sans", 0, 0x22);
        FontAddFace("Liberation Mono", 0, 0x31);
        FontAddFace("Arial Cyr", 204, 0x22);
        FontAddFace("Comic", 0, 0x42);
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp, with the faces dropped while the core environment
        // is still up.
        FontFreeAll();
        CoreTest::TearDown();
    }
};

// Each case fails the steps before the one it tests. "liberation mono" wins by name although its
// 0x12 disagrees with the table's 0x31. Helvetica with 0x2A equals no stored pitch and family, so
// it goes on to the substitutes for family 2. Brush asks for set 77, which no face has, and ends
// at Comic because both have family 4.
TEST_F(FaceMatching, StepsInOrder) {
    struct Case {
        const char* face;
        int charset, pitchAndFamily, want;
    } cases[] = {
        {"liberation mono", 0, 0x12, 4},  // by name first
        {"Helvetica", 204, 0x22, 5},      // same pitch, family and set
        {"Helvetica", 0, 0x2A, 3},        // swiss: the first of 8200-8202 in the table
        {"Times", 0, 0x1A, 1},            // roman: 8211 when 8210 is missing
        {"Courier", 0, 0x3A, 4},          // modern
        {"Brush", 77, 0x42, 6},           // no substitutes: the family in any set
    };
    for (const Case& c : cases)
        EXPECT_EQ(FontMatchFace(c.face, c.charset, c.pitchAndFamily), c.want) << c.face << " " << c.pitchAndFamily;
}

// The code page matters only for character set 0 in these cases: 1251 turns it into 204 and
// appends " Cyr", while 1252 leaves both name and set alone. Set 2 keeps its name even under 1251.
TEST(FontSuffix, ByTheSystemCodePage) {
    struct Case {
        int charset;
        unsigned codePage;
        const char* face;
        int want;
    } cases[] = {
        {0, 1251, "Arial Cyr", 204}, {0, 1250, "Arial CE", 238}, {0, 1253, "Arial Greek", 161},
        {0, 1252, "Arial", 0},       {2, 1251, "Arial", 2},
    };
    for (const Case& c : cases) {
        // Refilled for each case because the suffix is appended in place.
        char face[kFaceNameSize] = "Arial";
        EXPECT_EQ(FontAddCharsetSuffix(face, c.charset, c.codePage), c.want);
        EXPECT_STREQ(face, c.face);
    }
    char full[kFaceNameSize];
    // Fills the buffer up to its terminator, leaving no room for a suffix. The character set must
    // still come back as 204 even though the name cannot grow.
    std::memset(full, 'x', sizeof full - 1);
    full[sizeof full - 1] = 0;
    EXPECT_EQ(FontAddCharsetSuffix(full, 0, 1251), 204);
    EXPECT_EQ(std::strlen(full), static_cast<size_t>(kFaceNameSize - 1)) << "never past the face buffer";
}

TEST_F(FaceTable, LogFontsFromFontParts) {
    LOGFONTA lf;
    // The style word packs flags in its low bits and the weight in hundreds from bit 7 up, so 7 <<
    // 7 becomes 700. The height turns negative, which GDI reads as character height rather than
    // cell height.
    FontPartToLogFont(ObjFontPart{240, 2, 0x2 | 0x4 | 0x8 | (7 << 7)}, &lf);
    EXPECT_EQ(lf.lfHeight, -240);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfUnderline, 1);
    EXPECT_EQ(lf.lfStrikeOut, 1);
    EXPECT_EQ(lf.lfQuality, 1);
    EXPECT_STREQ(lf.lfFaceName, "Courier New");
    EXPECT_EQ(lf.lfPitchAndFamily, 0x31);
    // A smaller scale number means a larger picture: 240 at scale 8 becomes 480. It is the same
    // scale that halves a pen at 32 in AZoomRebuildsASolidPen.
    FontPartToLogFont(ObjFontPart{240, 2, 0}, &lf, 8);
    EXPECT_EQ(lf.lfHeight, -480) << "200 %";
    // Two different kinds of missing face: 99 is merely out of range and falls back to entry 0,
    // while kNoFace deliberately leaves the name empty.
    FontPartToLogFont(ObjFontPart{240, 99, 0}, &lf);
    EXPECT_STREQ(lf.lfFaceName, "Arial") << "an index past the table takes the default face";
    FontPartToLogFont(ObjFontPart{240, kNoFace, 0}, &lf);
    EXPECT_STREQ(lf.lfFaceName, "");
    // Size 1 in logical units is held at 4 points.
    HFONT f = FontCreateForPart(ObjFontPart{1, 0, 0}, true);
    ASSERT_NE(f, nullptr);
    // Releasing lowers the use count but keeps the font cached, so the handle can still be queried
    // below.
    FontRelease(f);
    LOGFONTA made{};
    GetObjectA(f, sizeof made, &made);
    // 4 points at 20 twips each make 80.
    EXPECT_EQ(made.lfHeight, -80);
}

TEST_F(FaceTable, CacheEvictsTheOldestUnusedFont) {
    std::vector<HFONT> fonts;
    // Heights run from 200 to 500 in steps of 20, so no two requests are equal and each font takes
    // an entry of its own with a use count of 1.
    for (int i = 0; i < kFontCacheSize; ++i) fonts.push_back(FontCreateForPart(ObjFontPart{200 + 20 * i, 0, 0}, true));
    EXPECT_EQ(FontCacheEntries(), 16);
    // The same font again is a hit.
    EXPECT_EQ(FontCreateForPart(ObjFontPart{200, 0, 0}, true), fonts[0]);
    EXPECT_EQ(FontCacheUseCount(fonts[0]), 2);
    // Two releases are needed, one for the creation and one for the hit above, before the count
    // returns to 0 and the entry may be evicted.
    FontRelease(fonts[0]);
    FontRelease(fonts[0]);
    EXPECT_EQ(FontCacheUseCount(fonts[0]), 0) << "a released font stays cached";
    FontRelease(fonts[5]);
    FontRelease(fonts[3]);   // released later but used earlier than 5? no: 3 was made before 5
    // The 17th font takes the entry of the least recently used unused font:
    // 3 (made before 5; 0 was used again afterwards).
    HFONT seventeenth = FontCreateForPart(ObjFontPart{900, 0, 0}, true);
    EXPECT_EQ(FontCacheEntries(), 16);
    // -1 means the handle is no longer in the cache, unlike 0, which means cached but unused. The
    // order of use decides, not the order of release: 5 was released first and yet stays.
    EXPECT_EQ(FontCacheUseCount(fonts[3]), -1);
    EXPECT_EQ(FontCacheUseCount(fonts[5]), 0);
    EXPECT_EQ(FontCacheUseCount(fonts[0]), 0);
    EXPECT_EQ(FontCacheUseCount(seventeenth), 1);
}

TEST_F(FaceTable, CacheGrowsRatherThanDeletingAFontInUse) {
    int reported = 0;
    // The reporter lambda captures nothing, so it reaches the local count through this static
    // pointer, which needs no capture.
    static int* counter = nullptr;
    counter = &reported;
    FontSetCacheFullReporter([] { ++*counter; });
    std::vector<HFONT> fonts;
    // One font more than the cache holds, none of them released, so no entry may be evicted and
    // the cache has to grow to 17.
    for (int i = 0; i < kFontCacheSize + 1; ++i) fonts.push_back(FontCreateForPart(ObjFontPart{200 + 20 * i, 0, 0}, true));
    EXPECT_EQ(FontCacheEntries(), 17);
    EXPECT_EQ(reported, 1) << "the full cache is reported";
    for (HFONT f : fonts) EXPECT_EQ(FontCacheUseCount(f), 1) << "every font still selected stays alive";
    // The reporter must go before the test returns, because the static pointer would then refer to
    // a dead local.
    FontSetCacheFullReporter(nullptr);
}

// Only widths in the list have an index. 100 lies between listed widths and gives -1 rather than
// the nearest one.
TEST(LineWidths, IndexOfAWidth) {
    EXPECT_EQ(LineWidthIndex(76), 0);
    EXPECT_EQ(LineWidthIndex(320), 2);
    EXPECT_EQ(LineWidthIndex(3840), 6);
    EXPECT_EQ(LineWidthIndex(100), -1);
}

TEST(ColourResources, ImagesAreReadWithinTheirSize) {
    const uint8_t map[] = {0, 3, 2, 0, 0x10, 0xAA, 0x20, 0xBB, 0x30, 0xCC, 0xFF, 0, 0, 0, 0x80, 0};
    std::vector<PALETTEENTRY> entries;
    ASSERT_TRUE(ParseColorMap(map, sizeof map, &entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].peRed, 0x10);
    EXPECT_EQ(entries[0].peGreen, 0x20);
    EXPECT_EQ(entries[0].peBlue, 0x30);
    EXPECT_EQ(entries[1].peBlue, 0x80);
    // An image that ends inside its last entry is refused as a whole; the size passed in bounds
    // the reading.
    EXPECT_FALSE(ParseColorMap(map, sizeof map - 1, &entries)) << "one byte short";
    const uint8_t many[] = {0, 0, 0x01, 0x01};
    // Both bytes of the count are 1, so it reads 257, one more than the 256 allowed.
    EXPECT_FALSE(ParseColorMap(many, sizeof many, &entries)) << "257 entries";
    const uint8_t list[] = {2, 0, 0, 0, 1, 2, 3, 0, 4, 5, 6, 0};
    std::vector<uint32_t> colours;
    ASSERT_TRUE(ParseColorTable(list, sizeof list, &colours));
    // The values are in COLORREF order with red in the lowest byte, so bytes 1, 2, 3 become
    // 0x030201.
    EXPECT_EQ(colours, (std::vector<uint32_t>{0x030201, 0x060504}));
    EXPECT_FALSE(ParseColorTable(list, sizeof list - 1, &colours));
}

class ColourBundle : public CoreTest {
protected:
    void TearDown() override {
        // The loaded palette is kept between calls, so it is freed here to keep it from reaching
        // the next test, and before the core environment goes.
        FreeProgramColours();
        CoreTest::TearDown();
    }
};

TEST_F(ColourBundle, ThePaletteAndColourListOfTheLanguageLibrary) {
    HPALETTE palette = LoadColorMapPalette();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(LoadColorMapPalette(), palette) << "made once";
    WORD entries = 0;
    // For a palette GetObject stores just the number of entries, as one WORD.
    EXPECT_EQ(GetObjectA(palette, sizeof entries, &entries), static_cast<int>(sizeof entries));
    EXPECT_EQ(entries, 256);
    const std::vector<uint32_t>* list = LoadColorTable();
    ASSERT_NE(list, nullptr);
    EXPECT_GT(list->size(), 16u);
    EXPECT_TRUE(shown.empty());
}

TEST_F(ColourBundle, MissingResourcesShowTheMessageAndPaintingGoesOn) {
    // The engine's message bundle holds neither resource.
    HMODULE other = platform::testing::LoadBuildTreeBundle("EXPSTR");
    ASSERT_NE(other, nullptr);
    // One answer is queued for each of the two loads below, since each missing resource brings up
    // its own message box.
    for (int i = 0; i < 2; ++i) platform::AnswerDialog(IDD_MSGBOX_OK_HELP, {platform::DialogStep::Press(IDOK)});
    EXPECT_EQ(LoadColorMapPalette(other), nullptr);
    EXPECT_EQ(LoadColorTable(other), nullptr);
    FreeLibrary(other);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].id, kMsgResourceMissing);
    EXPECT_EQ(shown[0].style, static_cast<UINT>(MB_ICONHAND));
}

// An existing fill colour is returned unchanged. Without one, the text colour (third value)
// decides: dark text gets white, light text black. The change falls between 254 and 255, as the
// last two cases show with pure red.
TEST(Background, ContrastsWithTheTextWhenThereIsNoFill) {
    EXPECT_EQ(BackgroundColourFor(ObjStyleBlock{0, 0x123456, 0, 0, 0, 0}), 0x123456u);
    EXPECT_EQ(BackgroundColourFor(ObjStyleBlock{0, kColourNone, 0x000000, 0, 0, 0}), 0xFFFFFFu);
    EXPECT_EQ(BackgroundColourFor(ObjStyleBlock{0, kColourNone, 0xFFFFFF, 0, 0, 0}), 0x000000u);
    EXPECT_EQ(BackgroundColourFor(ObjStyleBlock{0, kColourNone, 0x00007F, 0, 0, 0}), 0xFFFFFFu) << "127 + 0";
    EXPECT_EQ(BackgroundColourFor(ObjStyleBlock{0, kColourNone, 0x0000FE, 0, 0, 0}), 0xFFFFFFu) << "254 + 0";
    EXPECT_EQ(BackgroundColourFor(ObjStyleBlock{0, kColourNone, 0x0000FF, 0, 0, 0}), 0x000000u) << "255 + 0";
}

// The four cases of the drawing cache.
class DrawCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        FontFreeAll();
        FontAddFace("Arial", 0, 0x22);
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        // Made from the screen's context, because a new memory context holds a monochrome bitmap
        // and would yield another monochrome one.
        bitmap_ = CreateCompatibleBitmap(screen, 100, 100);
        ReleaseDC(nullptr, screen);
        SelectObject(dc_, bitmap_);
        // The drawing code finds its device context and view through the current view context, so
        // both are set before DrawInitGlobals.
        app::CurrentView().drawDC = dc_;
        app::CurrentView().view = &view_;
        DrawInitGlobals();
    }
    void TearDown() override {
        // The order matters. Cached GDI objects are let go while the device context still exists,
        // then the context that points into this fixture is cleared. The device context goes
        // before the bitmap, since GDI does not delete a bitmap that is still selected.
        DrawResetGdiCache();
        app::CurrentView() = app::CurrentViewContext{};
        DeleteDC(dc_);
        DeleteObject(bitmap_);
        FontFreeAll();
    }
    // Varies only the line; fill, text, shadow and font stay fixed, so a changed pen can be traced
    // to the argument that changed.
    static StyleWithFont Style(uint32_t line, uint16_t width, uint32_t kind) {
        StyleWithFont s;
        s.style = ObjStyleBlock{line, 0xFFFFFF, 0, kColourNone, width, kind};
        s.font = ObjFontPart{240, 0, 0};
        return s;
    }
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    ViewInstance view_;
};

TEST_F(DrawCacheTest, NoLineColourThenAColourMakesANewPen) {
    // Width and kind are the same in both calls, so the colour alone must make the cache replace
    // its null pen.
    DrawSelectObjectPens(Style(kColourNone, 320, 0), 0);
    EXPECT_EQ(DrawCache().pen, nullptr) << "the null pen";
    DrawSelectObjectPens(Style(0x0000FF, 320, 0), 0);
    EXPECT_NE(DrawCache().pen, nullptr);
}

TEST_F(DrawCacheTest, FontsOnlyWithTheFontFlag) {
    StyleWithFont s = Style(0, 320, 0);
    DrawSelectObjectPens(s, 1);
    HFONT first = DrawCache().font;
    ASSERT_NE(first, nullptr);
    // The same part with another style bit. The cache must ignore the difference until a call
    // passes the font flag.
    s.font.style = 0x2;
    DrawSelectObjectPens(s, 0);
    EXPECT_EQ(DrawCache().font, first) << "without the flag the font stays";
    DrawSelectObjectPens(s, 1);
    EXPECT_NE(DrawCache().font, first) << "italic: a new font";
}

TEST_F(DrawCacheTest, DashedLinesAreOnePixelWide) {
    // Kind 3 gives a dashed pen. GDI draws such pens dashed only at width 1, so the stated width
    // is dropped, and going from 960 to 640 has nothing to rebuild.
    DrawSelectObjectPens(Style(0, 960, 3), 0);
    LOGPEN lp{};
    ASSERT_NE(DrawCache().pen, nullptr);
    GetObjectA(DrawCache().pen, sizeof lp, &lp);
    EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_DASH));
    EXPECT_EQ(lp.lopnWidth.x, 1);
    HPEN pen = DrawCache().pen;
    DrawSelectObjectPens(Style(0, 640, 3), 0);
    EXPECT_EQ(DrawCache().pen, pen) << "a width change alone keeps a dashed pen";
}

TEST_F(DrawCacheTest, AZoomRebuildsASolidPen) {
    DrawSelectObjectPens(Style(0, 960, 0), 0);
    HPEN pen = DrawCache().pen;
    LOGPEN lp{};
    GetObjectA(pen, sizeof lp, &lp);
    EXPECT_EQ(lp.lopnWidth.x, 60) << "3 points at 100 %: 60 twips";
    // Reaches the cache through the view pointer stored in SetUp. The style is unchanged, so the
    // scale alone must trigger the rebuild: 960 / 16 = 60 before, 960 / 32 = 30 now.
    view_.scale = 32;
    DrawSelectObjectPens(Style(0, 960, 0), 0);
    EXPECT_NE(DrawCache().pen, pen);
    GetObjectA(DrawCache().pen, sizeof lp, &lp);
    EXPECT_EQ(lp.lopnWidth.x, 30);
}

}  // namespace

namespace {

// Before the rebuild tabNext holds a stored position, and afterwards a link to the next object. A
// tabPrevious of 0xFFFF marks an object not yet placed in the chain.
TEST(LayoutServices, TabChainFromStoredNumbers) {
    LayoutPageEntry page;
    ASSERT_TRUE(LayoutPageEnsureTable(&page));
    // Objects 1..4 in list order with stored numbers 3, 0, 1, 2.
    const uint16_t numbers[] = {3, 0, 1, 2};
    for (uint16_t i = 1; i <= 4; ++i) {
        ObjInitSlot(&page.objects[i]);
        page.objects[i].proc = ObjDefaultProc;
        // List links count from 1, and 0 ends the list in both directions.
        page.objects[i].next = i < 4 ? static_cast<uint16_t>(i + 1) : 0;
        page.objects[i].previous = static_cast<uint16_t>(i - 1);
        page.objects[i].tabNext = numbers[i - 1];
        page.objects[i].tabPrevious = 0xFFFF;
    }
    page.firstObject = 1;
    page.lastObject = 4;
    // Object 3 holds the lowest number, 1, so it is taken first. Taking it also overwrites its
    // tabPrevious.
    EXPECT_EQ(TabOrderTakeNext(&page), 3);
    EXPECT_EQ(page.objects[3].tabPrevious, 0);
    // Put back to the unplaced mark, otherwise the rebuild would pass over object 3.
    page.objects[3].tabPrevious = 0xFFFF;
    TabOrderRebuild(&page);
    std::vector<int> chain;
    // Follows the links by ascending stored number: object 3 had 1, object 4 had 2 and object 1
    // had 3. The signed index lets the loop stop at 0 or at a negative value.
    for (int16_t i = page.tabFirst; i > 0; i = static_cast<int16_t>(page.objects[i].tabNext)) chain.push_back(i);
    EXPECT_EQ(chain, (std::vector<int>{3, 4, 1})) << "object 2 has no number: outside the chain";
    EXPECT_EQ(page.objects[2].tabPrevious, 0xFFFF);
    // Object 2 is still unplaced, but its number 0 excludes it, so there is nothing left to take.
    EXPECT_EQ(TabOrderTakeNext(&page), 0);
    LayoutPageFreeTable(&page);
}

// Fields count from 1, so asking for field 1 skips nothing. Asking past the last field gives an
// empty string, not null.
TEST(LayoutServices, SkippingFieldsAndConvertingStyles) {
    const char* text = "a|bb|ccc";
    EXPECT_STREQ(StrSkipFields(text, 1, '|'), "a|bb|ccc");
    EXPECT_STREQ(StrSkipFields(text, 2, '|'), "bb|ccc");
    EXPECT_STREQ(StrSkipFields(text, 3, '|'), "ccc");
    EXPECT_STREQ(StrSkipFields(text, 5, '|'), "");
    // A style without a weight receives one in bits 7 and up: 4 << 7 = 0x200 normally, or 7 << 7 =
    // 0x380 when bit 0 is set, so 0x1 becomes 0x381. The last case already carries a weight and
    // stays as it is.
    struct Case {
        uint16_t in, out;
    } cases[] = {{16, 16 | 0x200}, {0x1, 0x381}, {0x4001, 0x4381}, {0x2 | (7 << 7), 0x2 | (7 << 7)}};
    for (const Case& c : cases) EXPECT_EQ(FontStyleConvert(c.in), c.out) << c.in;
}

TEST(LayoutServices, StyleCopiesByMask) {
    ObjStyleBlock target{1, 2, 3, 4, 5, 6};
    const ObjStyleBlock source{0x1000011, 0x1000012, 0x1000013, 0x1000014, 320, 3};
    // Fields the mask does not name keep the target's values, which is why the line colour is
    // still 1 afterwards.
    ObjStyleCopy(&target, source, 0x2 | 0x4000 | 0x8);
    EXPECT_EQ(target.fillColour, 0x1000012u);
    EXPECT_EQ(target.shadowColour, 0x1000014u);
    EXPECT_EQ(target.lineColour, 1u);
    ObjStyleCopy(&target, ObjStyleBlock{0xFF000000, 0, 0, 0, 0, 0}, 0x1 | 0x8);
    // The limit is a bit mask, not a maximum: 0xFF000000 & 0x3FFFFFF leaves 0x3000000.
    EXPECT_EQ(target.lineColour, 0x3000000u) << "limited to 0x3FFFFFF";
    ObjStyleCopy(&target, source, 0x4 | 0x8000 | 0x2000);
    EXPECT_EQ(target.lineWidth, 320);
    EXPECT_EQ(target.lineKind, 3u);
    EXPECT_EQ(target.textColour, 0x1000013u);
}

TEST_F(FaceTable, DefaultObjectStyleFromThePreferences) {
    // Stand for an empty set of preferences: the number reader hands back the default it was
    // offered and the name reader reports that nothing is stated. The first result thus shows the
    // built-in style.
    auto defaults = [](int, uint32_t d) { return d; };
    auto noFace = [](int, char*, int) { return false; };
    DefaultObjectStyle d = ObjStyleFromPreferences(defaults, noFace);
    EXPECT_EQ(d.style.fillColour, 0xFFFFFFu);
    EXPECT_EQ(d.style.lineColour, 0u);
    EXPECT_EQ(d.style.textColour, 0u);
    EXPECT_EQ(d.style.shadowColour, kColourNone);
    EXPECT_EQ(d.style.lineWidth, 320);
    EXPECT_EQ(d.font.height, 240);
    EXPECT_EQ(d.secondFont.height, 200);
    EXPECT_EQ(d.font.style, 16 | 0x200);
    EXPECT_EQ(d.font.face, 0) << "no face named: the default face";
    EXPECT_EQ(d.words[0], 2u);
    EXPECT_EQ(d.words[1], 32u);
    // Only id 340 names a face in the table, at index 2; any other id gets a name that is not
    // there, so the second font falls back to face 0.
    auto courier = [](int id, char* b, int n) {
        std::snprintf(b, static_cast<size_t>(n), "%s", id == 340 ? "Courier New" : "Nope");
        return true;
    };
    // States two numbers, one for the line colour and one for the unit code, and leaves the others
    // at their defaults.
    auto stated = [](int id, uint32_t d) { return id == 336 ? 0x0000FFu : id == 352 ? 10u : d; };
    d = ObjStyleFromPreferences(stated, courier);
    EXPECT_EQ(d.style.textColour, 0x0000FFu) << "the text takes the line colour";
    EXPECT_EQ(d.font.face, 2);
    EXPECT_EQ(d.secondFont.face, 0) << "a face not in the table: the default";
    EXPECT_EQ(d.unitCode, 10);
}

}  // namespace

namespace {

TEST(TransparentBitmaps, TheTransparentColourLetsTheBackgroundThrough) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP target = CreateCompatibleBitmap(screen, 20, 20);
    HDC pictureDc = CreateCompatibleDC(screen);
    HBITMAP picture = CreateCompatibleBitmap(screen, 4, 4);
    ReleaseDC(nullptr, screen);
    SelectObject(dc, target);
    const RECT all{0, 0, 20, 20};
    // COLORREF keeps blue in the high byte, so 0xFF0000 is blue and 0x0000FF is red.
    HBRUSH blue = CreateSolidBrush(0xFF0000);
    FillRect(dc, &all, blue);
    // The picture: red, its right half green (the transparent colour).
    HGDIOBJ old = SelectObject(pictureDc, picture);
    HBRUSH red = CreateSolidBrush(0x0000FF), green = CreateSolidBrush(0x00FF00);
    const RECT left{0, 0, 2, 4}, right{2, 0, 4, 4};
    FillRect(pictureDc, &left, red);
    FillRect(pictureDc, &right, green);
    // Takes the picture out of this context, because a bitmap can be selected into only one at a
    // time and the drawing calls below receive just its handle.
    SelectObject(pictureDc, old);
    DrawBitmapTransparent(dc, picture, 5, 5, 0x00FF00);
    // The picture starts at x = 5, so x = 5 shows its column 0, red, and x = 8 its column 3,
    // green. Mirroring swaps these two columns.
    EXPECT_EQ(GetPixel(dc, 5, 5), 0x0000FFu) << "red drawn";
    EXPECT_EQ(GetPixel(dc, 8, 5), 0xFF0000u) << "green left out";
    // Mirrored across x: the red half lands on the right.
    FillRect(dc, &all, blue);
    DrawTransparentBitmap(dc, picture, 5, 5, 4, 4, 0x00FF00, 0, 0, true, false);
    EXPECT_EQ(GetPixel(dc, 5, 5), 0xFF0000u);
    EXPECT_EQ(GetPixel(dc, 8, 5), 0x0000FFu);
    DeleteObject(red);
    DeleteObject(green);
    DeleteObject(blue);
    // The contexts go before the bitmaps, since target is still selected into dc.
    DeleteDC(pictureDc);
    DeleteDC(dc);
    DeleteObject(picture);
    DeleteObject(target);
}

}  // namespace

namespace {

TEST(LayoutServices, ClearedRequestsAndBlocks) {
    AlignRequest r;
    r.flags = kAlignLeft;
    r.reference = LRect{1, 2, 3, 4};
    r.result = LRect{5, 6, 7, 8};
    r.spacing = 9;
    AlignRequestClear(&r);
    EXPECT_EQ(r.reference.right, 0);
    EXPECT_EQ(r.result.bottom, 0);
    EXPECT_EQ(r.flags, kAlignLeft) << "only the rectangles";
    EXPECT_EQ(r.spacing, 9);
    // One byte longer than the block, so that the last 0xAB shows whether the clearing stops where
    // it must.
    std::vector<uint8_t> block(kFldObjDataSize + 1, 0xAB);
    FldInitObjData(block.data());
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[kFldObjDataSize - 1], 0);
    EXPECT_EQ(block[kFldObjDataSize], 0xAB) << "never past the block";
}

}  // namespace
