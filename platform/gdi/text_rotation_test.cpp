// Text in fonts with an escapement: drawn turned counter-clockwise about
// the reference point; measurement stays along the baseline.
#include <gtest/gtest.h>

#include <algorithm>

#include "test_support.h"

namespace {

// Draws a short line of text at the centre of a square canvas with fonts turned by different
// escapements, then finds the box of one exact colour to see where it went. The parameterised test
// checks the direction and length of the ink, and the last test checks the opaque background cell.
// Both compare pixels with the measured extent, which must not change with the angle.
constexpr int kSide = 240, kRefX = 120, kRefY = 120;
const char kText[] = "WWWWW";
constexpr int kLength = 5;

struct Box {
    // Starts inside out, so right stays -1 when no pixel matches; the tests assert on that before
    // using the box. Edges are inclusive, hence the + 1 in the sizes.
    int left = kSide, top = kSide, right = -1, bottom = -1;
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

Box BoundsOf(const TestCanvas& canvas, COLORREF colour) {
    Box b;
    // Only exact matches count, so smoothed edge pixels are left out and the box can be slightly
    // smaller than the drawing.
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (GetPixel(canvas.dc, x, y) == colour) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

HFONT Turned(int escapement) {
    // Escapement turns the line and orientation the characters, both in tenths of a degree, so
    // they are kept equal.
    return CreateFontA(-20, 0, escapement, escapement, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
}

struct TurnCase {
    int escapement;
    bool upright;  // the line runs vertically
    // Which side of the reference point the line extends to.
    int dx, dy;
};

class RotatedText : public ::testing::TestWithParam<TurnCase> {};

TEST_P(RotatedText, RunsFromTheReferencePointInTheFontsDirection) {
    const TurnCase& c = GetParam();
    TestCanvas canvas(kSide, kSide);
    HFONT font = Turned(c.escapement);
    HGDIOBJ old = SelectObject(canvas.dc, font);
    SetTextAlign(canvas.dc, TA_BASELINE | TA_LEFT);
    SetBkMode(canvas.dc, TRANSPARENT);
    SIZE extent{};
    ASSERT_TRUE(GetTextExtentPoint32A(canvas.dc, kText, kLength, &extent));
    ASSERT_TRUE(TextOutA(canvas.dc, kRefX, kRefY, kText, kLength));
    const Box b = BoundsOf(canvas, RGB(0, 0, 0));
    ASSERT_GE(b.right, 0) << "nothing drawn";
    // A line turned by a quarter runs along y, so height and width swap roles.
    const int along = c.upright ? b.Height() : b.Width(), across = c.upright ? b.Width() : b.Height();
    EXPECT_NEAR(along, extent.cx, 4);
    EXPECT_LT(across, extent.cy + 2);
    // A direction of 0 means that axis is not checked, since the glyphs lie across it.
    if (c.dx > 0) {
        EXPECT_GE(b.left, kRefX - 2);
    } else if (c.dx < 0) {
        EXPECT_LE(b.right, kRefX + 2);
    }
    if (c.dy > 0) {
        EXPECT_GE(b.top, kRefY - 2);
    } else if (c.dy < 0) {
        EXPECT_LE(b.bottom, kRefY + 2);
    }
    SelectObject(canvas.dc, old);
    DeleteObject(font);
}

// 2700 and -900 are the same turn and expect the same downward line.
INSTANTIATE_TEST_SUITE_P(Escapements, RotatedText,
                         ::testing::Values(TurnCase{0, false, 1, 0}, TurnCase{900, true, 0, -1},
                                           TurnCase{1800, false, -1, 0}, TurnCase{2700, true, 0, 1},
                                           TurnCase{-900, true, 0, 1}));

TEST(RotatedTextCell, OpaqueBackgroundTurnsWithTheTextAndExtentsDoNot) {
    TestCanvas canvas(kSide, kSide);
    HFONT upright = Turned(0), turned = Turned(900);
    HGDIOBJ old = SelectObject(canvas.dc, upright);
    SIZE flat{}, turnedSize{};
    GetTextExtentPoint32A(canvas.dc, kText, kLength, &flat);
    // The first select already saved the DC's original font, so this result can be dropped.
    SelectObject(canvas.dc, turned);
    GetTextExtentPoint32A(canvas.dc, kText, kLength, &turnedSize);
    EXPECT_EQ(turnedSize.cx, flat.cx);
    EXPECT_EQ(turnedSize.cy, flat.cy);

    SetBkMode(canvas.dc, OPAQUE);
    SetBkColor(canvas.dc, RGB(0, 200, 0));
    TextOutA(canvas.dc, kRefX, kRefY, kText, kLength);
    const Box cell = BoundsOf(canvas, RGB(0, 200, 0));
    ASSERT_GE(cell.right, 0);
    // A quarter turn swaps the sides: the cell is as tall as the text is long.
    EXPECT_NEAR(cell.Height(), flat.cx, 3);
    EXPECT_NEAR(cell.Width(), flat.cy, 3);
    // TA_TOP: the cell's top edge, turned, is the left edge at the point.
    EXPECT_NEAR(cell.left, kRefX, 2);
    // The line climbs from the reference point, so the cell ends there at the bottom.
    EXPECT_NEAR(cell.bottom, kRefY, 2);
    SelectObject(canvas.dc, old);
    DeleteObject(upright);
    DeleteObject(turned);
}

}  // namespace
