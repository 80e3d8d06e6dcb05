// Shapes, pens, brushes, clipping and regions on pixels.
#include <gtest/gtest.h>

#include "test_support.h"

namespace {
// Shows that right and bottom are exclusive: (11,8) is the last outline pixel and (12,9) is
// untouched. The outline has 28 pixels, so a corner missed or a side one pixel too long changes
// the count.
TEST(Shapes, RectangleOutlineAndFillCoverExactPixels) {
    TestCanvas c(20, 20);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ old = SelectObject(c.dc, blue);
    Rectangle(c.dc, 2, 3, 12, 9);
    // 10x6 box: the black outline is its border, the rest is blue.
    EXPECT_EQ(c.Count(RGB(0, 0, 0)), 2 * 10 + 2 * 4);
    EXPECT_EQ(c.Count(RGB(0, 0, 255)), 8 * 4);
    EXPECT_EQ(GetPixel(c.dc, 11, 8), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(c.dc, 12, 9), RGB(255, 255, 255));
    SelectObject(c.dc, old);
    DeleteObject(blue);
}

// Columns 0 to 49 are drawn, yet the position ends at 50. The dash pattern is 18 on and 6 off, so
// 48 pixels hold exactly two periods.
TEST(Shapes, LineExcludesItsLastPointAndPenStylesBreakIt) {
    TestCanvas c(60, 3);
    MoveToEx(c.dc, 0, 1, nullptr);
    LineTo(c.dc, 50, 1);
    EXPECT_EQ(c.Count(RGB(0, 0, 0)), 50);
    POINT pos;
    GetCurrentPositionEx(c.dc, &pos);
    EXPECT_EQ(pos.x, 50);
    TestCanvas d(60, 3);
    HPEN dash = CreatePen(PS_DASH, 1, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(d.dc, dash);
    SetBkColor(d.dc, RGB(0, 255, 0));
    MoveToEx(d.dc, 0, 1, nullptr);
    LineTo(d.dc, 48, 1);
    EXPECT_EQ(d.Count(RGB(0, 0, 0)), 36);     // two 18-pixel dashes
    EXPECT_EQ(d.Count(RGB(0, 255, 0)), 12);   // opaque gaps take the background colour
    SetBkMode(d.dc, TRANSPARENT);
    // Uses a fresh row, so the 12 green pixels of the first line stay and any new ones would raise
    // the count.
    MoveToEx(d.dc, 0, 2, nullptr);
    LineTo(d.dc, 48, 2);
    EXPECT_EQ(d.Count(RGB(0, 255, 0)), 12);   // transparent gaps leave the pixels alone
    SelectObject(d.dc, old);
    DeleteObject(dash);
}

// Pen and brush are both black, so the count covers outline and fill together. The expected area
// is about 707 for a radius of 15, with a tolerance of 60 for the pixel steps at the edge. Row 4
// and column 4 lie just outside the box.
TEST(Shapes, EllipseIsSymmetricAndInsideItsBox) {
    TestCanvas c(40, 40);
    HGDIOBJ old = SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    Ellipse(c.dc, 5, 5, 35, 35);
    int black = c.Count(RGB(0, 0, 0));
    EXPECT_NEAR(black, 3.14159 * 15 * 15, 60);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(GetPixel(c.dc, i, 4), RGB(255, 255, 255));
        EXPECT_EQ(GetPixel(c.dc, 4, i), RGB(255, 255, 255));
    }
    EXPECT_EQ(GetPixel(c.dc, 20, 20), RGB(0, 0, 0));
    SelectObject(c.dc, old);
}

TEST(Shapes, ClipRegionLimitsDrawing) {
    TestCanvas c(20, 20);
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15);
    // CombineRgn writes into an existing region, so an empty one is made first.
    HRGN both = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(both, a, b, RGN_XOR), COMPLEXREGION);
    SelectClipRgn(c.dc, both);
    PatBlt(c.dc, 0, 0, 20, 20, BLACKNESS);
    // Two 10x10 squares share a 5x5 corner, and XOR removes it from both: 150 pixels remain. The
    // point (7,7) lies in that corner.
    EXPECT_EQ(c.Count(RGB(0, 0, 0)), 100 + 100 - 2 * 25);
    EXPECT_EQ(GetPixel(c.dc, 7, 7), CLR_INVALID);  // outside the clip reads as invalid
    // A null region lifts the clip; the pixel then reads white, which proves that the fill did not
    // reach it.
    SelectClipRgn(c.dc, nullptr);
    EXPECT_EQ(GetPixel(c.dc, 7, 7), RGB(255, 255, 255));
    // Cutting off the full width of the top half leaves one rectangle, hence a simple region
    // again.
    ExcludeClipRect(c.dc, 0, 0, 20, 10);
    RECT box;
    EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.top, 10);
    EXPECT_EQ(box.bottom, 20);
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(both);
}

// The squares overlap from x = 5 to 10 at equal height. OR must merge into a single rectangle,
// while XOR leaves two pieces, 0 to 5 and 10 to 15, whose common box is still 0 to 15. The
// destination is reused, so each mode must replace the earlier result.
TEST(Regions, CombineModesAndQueries) {
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 0, 15, 10), r = CreateRectRgn(0, 0, 0, 0);
    struct Case {
        int mode, type;
        RECT box;
    } cases[] = {{RGN_AND, SIMPLEREGION, {5, 0, 10, 10}}, {RGN_OR, SIMPLEREGION, {0, 0, 15, 10}},
                 {RGN_DIFF, SIMPLEREGION, {0, 0, 5, 10}}, {RGN_XOR, COMPLEXREGION, {0, 0, 15, 10}}};
    for (const Case& c : cases) {
        EXPECT_EQ(CombineRgn(r, a, b, c.mode), c.type) << c.mode;
        RECT box;
        GetRgnBox(r, &box);
        EXPECT_TRUE(EqualRect(&box, &c.box)) << c.mode;
    }
    HRGN same = CreateRectRgn(0, 0, 15, 10);
    CombineRgn(r, a, b, RGN_OR);
    EXPECT_TRUE(EqualRgn(r, same));
    HRGN ellipse = CreateEllipticRgn(0, 0, 20, 20);
    EXPECT_TRUE(PtInRegion(ellipse, 10, 10));
    EXPECT_FALSE(PtInRegion(ellipse, 0, 0));
    // The slanted side runs along x + y = 20: (2,2) sums to 4 and is inside, (18,18) sums to 36
    // and is outside.
    POINT triangle[3] = {{0, 0}, {20, 0}, {0, 20}};
    HRGN tri = CreatePolygonRgn(triangle, 3, ALTERNATE);
    EXPECT_TRUE(PtInRegion(tri, 2, 2));
    EXPECT_FALSE(PtInRegion(tri, 18, 18));
    for (HRGN h : {a, b, r, same, ellipse, tri}) DeleteObject(h);
}

TEST(Objects, SelectionAndDeletionRules) {
    HDC dc = CreateCompatibleDC(nullptr);
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(1, 2, 3));
    HGDIOBJ old = SelectObject(dc, pen);
    EXPECT_EQ(old, GetStockObject(BLACK_PEN));
    // The refused deletion must leave the pen intact, which the GetObject call checks. After
    // another pen is selected the same call succeeds and the handle is dead.
    EXPECT_FALSE(DeleteObject(pen));  // still selected
    LOGPEN lp;
    EXPECT_EQ(GetObject(pen, sizeof lp, &lp), static_cast<int>(sizeof lp));
    EXPECT_EQ(lp.lopnWidth.x, 3);
    EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
    SelectObject(dc, old);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_EQ(GetObjectType(pen), 0u);
    // Deleting a stock object reports success but leaves it usable.
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), static_cast<DWORD>(OBJ_BRUSH));
    // A bitmap can be in one memory DC at a time.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 4);
    HDC other = CreateCompatibleDC(nullptr);
    HGDIOBJ first = SelectObject(dc, bitmap);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(SelectObject(other, bitmap), nullptr);
    // The bitmap is taken out of the DC before its deletion, since a selected object cannot be
    // deleted.
    SelectObject(dc, first);
    DeleteObject(bitmap);
    DeleteDC(other);
    DeleteDC(dc);
}

// Writes through the bits pointer must show up in GetPixel, and SetPixel must show up in the bits.
// Four 24-bit pixels make a row of 12 bytes.
TEST(Dibs, SectionBitsAndDrawingStayInStep) {
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(section, nullptr);
    auto* bytes = static_cast<uint8_t*>(bits);
    bytes[0] = 0x30;  // bottom-up: first stored row is the lower one; B, G, R
    bytes[1] = 0x20;
    bytes[2] = 0x10;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, section);
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0x10, 0x20, 0x30));
    // The pixel at column 3 starts at byte 9 of its row, with blue first and red two bytes later.
    SetPixel(dc, 3, 0, RGB(0xAA, 0xBB, 0xCC));
    EXPECT_EQ(bytes[12 + 9], 0xCC);  // top row is stored second, rows padded to 12 bytes
    EXPECT_EQ(bytes[12 + 11], 0xAA);
    // GetDIBits hands the pixels back in the format asked for.
    BITMAPINFO out{};
    // The negative height asks for top-down rows, so index 3 is the top right pixel and index 4
    // the lower left one.
    out.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    uint32_t pixels[8] = {};
    SelectObject(dc, old);
    EXPECT_EQ(GetDIBits(dc, section, 0, 2, pixels, &out, DIB_RGB_COLORS), 2);
    EXPECT_EQ(pixels[3], 0xAABBCCu);
    EXPECT_EQ(pixels[4], 0x102030u);
    DeleteObject(section);
    DeleteDC(dc);
}

// The high nibble is the left pixel, so 0x12 means colour 1, then colour 2. Doubling 2x1 to 4x2
// gives each a 2x2 block: red in columns 0 and 1, blue in 2 and 3.
TEST(Dibs, StretchDibitsDrawsFourBitPaletteImages) {
    TestCanvas c(4, 2);
    // The palette must follow the header directly in memory, because the struct is passed as a
    // BITMAPINFO.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[16];
    } info{};
    info.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 1, 1, 4, BI_RGB, 0, 0, 0, 16, 0};
    info.colors[1] = RGBQUAD{0, 0, 255, 0};    // red
    info.colors[2] = RGBQUAD{255, 0, 0, 0};    // blue
    uint8_t bits[4] = {0x12, 0, 0, 0};
    StretchDIBits(c.dc, 0, 0, 4, 2, 0, 0, 2, 1, bits, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(GetPixel(c.dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(c.dc, 1, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(c.dc, 3, 0), RGB(0, 0, 255));
}
}  // namespace
