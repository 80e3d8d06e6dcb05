// Fonts, text metrics, measurement and text output.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

namespace {
// Checks font mapping, measurement, drawing and enumeration through the public text calls. Each
// test makes its own DC or canvas, selects fonts from this helper and puts the original font back
// before deleting them. Expected values come from the measuring calls where possible, so that
// drawing and measuring are held to each other, with tolerances where the font decides the exact
// size.
HFONT Font(int height, const char* face, int weight = FW_NORMAL) {
    return CreateFont(height, 0, 0, 0, weight, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, face);
}

TEST(Text, FacesMapToMetricCompatibleFonts) {
    EXPECT_STREQ(platform::MappedFontFace("Arial"), "Liberation Sans");
    // Lower case on purpose: the lookup must not depend on case.
    EXPECT_STREQ(platform::MappedFontFace("times new roman"), "Liberation Serif");
    EXPECT_STREQ(platform::MappedFontFace("Courier New"), "Liberation Mono");
    EXPECT_STREQ(platform::MappedFontFace("MS Sans Serif"), "Liberation Sans");
}

TEST(Text, MetricsAndExtentsAreStableAndConsistent) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = Font(-16, "Arial");
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRIC tm;
    ASSERT_TRUE(GetTextMetrics(dc, &tm));
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GE(tm.tmHeight, 16);
    EXPECT_LE(tm.tmHeight, 20);
    EXPECT_GT(tm.tmAveCharWidth, 4);
    SIZE whole, first, second;
    GetTextExtentPoint32(dc, "Hello, world", 12, &whole);
    GetTextExtentPoint32(dc, "Hello,", 6, &first);
    GetTextExtentPoint32(dc, " world", 6, &second);
    // Holds because the extent is a plain sum of advances with no kerning, and the default mapping
    // of one pixel per unit adds no rounding.
    EXPECT_EQ(whole.cx, first.cx + second.cx);
    EXPECT_EQ(whole.cy, tm.tmHeight);
    SIZE again;
    GetTextExtentPoint32(dc, "Hello, world", 12, &again);
    EXPECT_EQ(again.cx, whole.cx);
    // Arial's metrics: "Hello, world" at 16 pixels is about 85 pixels wide.
    EXPECT_NEAR(whole.cx, 85, 6);
    // Fixed pitch: every character is as wide as every other.
    HFONT mono = Font(-13, "Courier New");
    SelectObject(dc, mono);
    SIZE i, w;
    GetTextExtentPoint32(dc, "iiii", 4, &i);
    GetTextExtentPoint32(dc, "WWWW", 4, &w);
    // Narrow and wide letters are compared because only a fixed-pitch font gives them equal
    // widths.
    EXPECT_EQ(i.cx, w.cx);
    // Twips: a 12-point font is 240 logical units high.
    SetMapMode(dc, MM_TWIPS);
    HFONT twelve = Font(-240, "Times New Roman");
    SelectObject(dc, twelve);
    GetTextMetrics(dc, &tm);
    // Height less internal leading is the character height that a negative font height asks for.
    // The tolerance covers rounding to whole pixels, each worth 15 twips at 96 dots per inch.
    EXPECT_NEAR(tm.tmHeight - tm.tmInternalLeading, 240, 20);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteObject(mono);
    DeleteObject(twelve);
    DeleteDC(dc);
}

// A height no screen or page holds (a damaged document may ask for one) is
// made at the largest 16-bit coordinate.
TEST(Text, HeightsPastAnyPageStopAtTheLargestCoordinate) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT huge = Font(-2000000000, "Arial");
    HGDIOBJ old = SelectObject(dc, huge);
    TEXTMETRIC tm;
    ASSERT_TRUE(GetTextMetrics(dc, &tm));
    EXPECT_GT(tm.tmHeight, 30000);
    // Internal leading is taken off because the limit applies to the character height; the full
    // cell may be taller than 32767.
    EXPECT_LE(tm.tmHeight - tm.tmInternalLeading, 32767);
    SelectObject(dc, old);
    DeleteObject(huge);
    DeleteDC(dc);
}

TEST(Text, TextOutPaintsInsideItsExtentWithOpaqueBackground) {
    TestCanvas c(200, 40);
    HFONT font = Font(-20, "Arial", FW_BOLD);
    HGDIOBJ old = SelectObject(c.dc, font);
    SetTextColor(c.dc, RGB(0, 0, 0));
    SetBkColor(c.dc, RGB(255, 255, 0));
    SIZE size;
    GetTextExtentPoint32(c.dc, "Wig", 3, &size);
    TextOut(c.dc, 10, 5, "Wig", 3);
    int black = c.Count(RGB(0, 0, 0)), yellow = c.Count(RGB(255, 255, 0));
    EXPECT_GT(black, 40);
    // Only pure background pixels match, so ink and smoothed edges reduce the count; a third of
    // the cell leaves room for bold glyphs.
    EXPECT_GT(yellow, size.cx * size.cy / 3);
    // The whole cell is painted (ink, background, or smoothed edges between
    // them) and nothing outside it.
    int left = 0;
    for (int y = 5; y < 5 + size.cy; ++y)
        for (int x = 10; x < 10 + size.cx; ++x) left += GetPixel(c.dc, x, y) == RGB(255, 255, 255);
    EXPECT_EQ(left, 0);
    // With no white left inside the cell, the white pixels must number 8000 less the cell's area,
    // so a single pixel painted outside would show.
    EXPECT_EQ(c.Count(RGB(255, 255, 255)), 200 * 40 - size.cx * size.cy);
    // Column 10 + size.cx is the first one past the cell, as the extent's right edge is exclusive.
    for (int y = 0; y < 40; ++y) EXPECT_EQ(GetPixel(c.dc, 10 + size.cx, y), RGB(255, 255, 255));
    SelectObject(c.dc, old);
    DeleteObject(font);
}

TEST(Text, DrawTextWrapsAlignsAndMeasures) {
    TestCanvas c(300, 200);
    HFONT font = Font(-14, "Arial");
    HGDIOBJ old = SelectObject(c.dc, font);
    TEXTMETRIC tm;
    GetTextMetrics(c.dc, &tm);
    const char* text = "one two three four five six seven eight nine ten";
    // Only the width of 80 matters on input; DT_CALCRECT draws nothing and sets the bottom to the
    // height needed.
    RECT calc{0, 0, 80, 0};
    int height = DrawText(c.dc, text, -1, &calc, DT_WORDBREAK | DT_CALCRECT);
    // Wrapped text takes whole lines, so the height is a multiple of the line height.
    EXPECT_EQ(height % tm.tmHeight, 0);
    EXPECT_GE(height / tm.tmHeight, 4);
    EXPECT_LE(calc.right, 80);
    EXPECT_EQ(calc.bottom, height);
    RECT one{0, 0, 300, 0};
    EXPECT_EQ(DrawText(c.dc, "&File", -1, &one, DT_SINGLELINE | DT_CALCRECT), tm.tmHeight);
    SIZE file;
    GetTextExtentPoint32(c.dc, "File", 4, &file);
    EXPECT_EQ(one.right, file.cx);  // the prefix character takes no room
    // Right alignment puts the ink against the right edge.
    SetBkMode(c.dc, TRANSPARENT);
    RECT box{0, 0, 300, 40};
    DrawText(c.dc, "Right", -1, &box, DT_SINGLELINE | DT_RIGHT | DT_VCENTER);
    int leftmost = 300;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 300; ++x)
            if (GetPixel(c.dc, x, y) == RGB(0, 0, 0)) leftmost = std::min(leftmost, x);
    SIZE right;
    GetTextExtentPoint32(c.dc, "Right", 5, &right);
    // Ink may start a little right of the text's left edge but not before it, which is 300 less
    // the measured width.
    EXPECT_GE(leftmost, 300 - right.cx);
    SelectObject(c.dc, old);
    DeleteObject(font);
}

// Gathers names into the vector passed through the LPARAM. A font not flagged as TrueType gets a
// "?" added, so that searches for its plain name fail, and returning 1 keeps the listing going.
int CALLBACK Collect(const LOGFONTA* lf, const TEXTMETRICA*, DWORD type, LPARAM data) {
    auto* names = reinterpret_cast<std::vector<std::string>*>(data);
    names->push_back(std::string(lf->lfFaceName) + (type & TRUETYPE_FONTTYPE ? "" : "?"));
    return 1;
}

TEST(Text, EnumFontFamiliesListsFamiliesAndStyles) {
    HDC dc = CreateCompatibleDC(nullptr);
    std::vector<std::string> names;
    // The result is the last callback's return value, here 1.
    EXPECT_EQ(EnumFontFamilies(dc, nullptr, Collect, reinterpret_cast<LPARAM>(&names)), 1);
    EXPECT_NE(std::find(names.begin(), names.end(), "Arial"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Times New Roman"), names.end());
    // The vector is reused, so the earlier names must go before the next count.
    names.clear();
    EnumFontFamilies(dc, "Courier New", Collect, reinterpret_cast<LPARAM>(&names));
    // Naming a family lists its regular, bold, italic and bold italic styles.
    EXPECT_EQ(names.size(), 4u);
    DeleteDC(dc);
}
}  // namespace
