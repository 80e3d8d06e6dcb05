// Raster operations checked on known pixels.
#include <gtest/gtest.h>

#include "platform/win_gdi.h"

namespace {
// A 32-bit memory DC of the given size, filled with one colour.
struct MemDc {
    // Holds a DC, its bitmap and the object the bitmap displaced, so that one scope owns the set
    // and the destructor can undo the selection.
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    MemDc(int w, int h, COLORREF fill, int bpp = 32) {
        dc = CreateCompatibleDC(nullptr);
        // A bpp of 1 gives a monochrome bitmap, which the colour-to-mono test needs; the default
        // of 32 keeps all 24 colour bits, so GetPixel can be compared exactly.
        bitmap = CreateBitmap(w, h, 1, bpp, nullptr);
        old = SelectObject(dc, bitmap);
        HBRUSH brush = CreateSolidBrush(fill);
        RECT r{0, 0, w, h};
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
    ~MemDc() {
        // The old object goes back first, because GDI does not delete a bitmap that is still
        // selected into a DC.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

// Bitwise reference: bit i of the operation byte is the result for the
// operand combination (P, S, D) = bits 2, 1, 0 of i.
COLORREF Reference(uint8_t rop, COLORREF p, COLORREF s, COLORREF d) {
    // Works on one bit position at a time. For SRCCOPY the operation byte is 0xCC, with bits 2, 3,
    // 6 and 7 set; these are exactly the indexes where S is 1, so the result equals the source.
    COLORREF out = 0;
    for (int bit = 0; bit < 24; ++bit) {
        int index = (((p >> bit) & 1) << 2) | (((s >> bit) & 1) << 1) | ((d >> bit) & 1);
        out |= static_cast<COLORREF>((rop >> index) & 1) << bit;
    }
    return out;
}

TEST(RasterOps, EveryTernaryOperationOnKnownBytes) {
    // In each channel the three bytes together run through all eight (P, S, D) combinations. In
    // red, bit i of 0xF0, 0xCC and 0xAA spells i in binary, so the expected red byte is the
    // operation byte itself.
    const COLORREF pattern = RGB(0xF0, 0xCC, 0xAA), source = RGB(0xCC, 0xAA, 0xF0), dest = RGB(0xAA, 0xF0, 0xCC);
    MemDc src(4, 4, source);
    HBRUSH brush = CreateSolidBrush(pattern);
    for (int rop = 0; rop < 256; ++rop) {
        // A new destination for each operation, since the previous blit has changed D.
        MemDc dst(4, 4, dest);
        HGDIOBJ oldBrush = SelectObject(dst.dc, brush);
        // BitBlt takes the operation byte from bits 16 to 23 of its code, hence the shift. The
        // blit covers x and y from 1 to 2, which leaves (0, 0) as a witness that nothing outside
        // is written.
        ASSERT_TRUE(BitBlt(dst.dc, 1, 1, 2, 2, src.dc, 0, 0, static_cast<DWORD>(rop) << 16));
        SelectObject(dst.dc, oldBrush);
        EXPECT_EQ(GetPixel(dst.dc, 1, 1), Reference(static_cast<uint8_t>(rop), pattern, source, dest)) << rop;
        EXPECT_EQ(GetPixel(dst.dc, 0, 0), dest) << "outside the blit, rop " << rop;
    }
    DeleteObject(brush);
}

TEST(RasterOps, NamedOperationsMatchTheirMeaning) {
    struct Case {
        DWORD rop;
        COLORREF expected;
    } cases[] = {
        {SRCCOPY, RGB(0x12, 0x34, 0x56)},       {SRCAND, RGB(0x12 & 0xF0, 0x34 & 0x0F, 0x56 & 0xFF)},
        {SRCPAINT, RGB(0x12 | 0xF0, 0x34 | 0x0F, 0xFF)}, {SRCINVERT, RGB(0x12 ^ 0xF0, 0x34 ^ 0x0F, 0x56 ^ 0xFF)},
        {DSTINVERT, RGB(0x0F, 0xF0, 0x00)},     {BLACKNESS, RGB(0, 0, 0)},
        {WHITENESS, RGB(255, 255, 255)},        {NOTSRCCOPY, RGB(0xED, 0xCB, 0xA9)},
    };
    // Source and destination differ in every channel, so swapped operands show up. For red,
    // NOTSRCCOPY gives ~0x12 = 0xED, while DSTINVERT gives ~0xF0 = 0x0F.
    MemDc src(2, 2, RGB(0x12, 0x34, 0x56));
    for (const Case& c : cases) {
        MemDc dst(2, 2, RGB(0xF0, 0x0F, 0xFF));
        BitBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, c.rop);
        EXPECT_EQ(GetPixel(dst.dc, 1, 1), c.expected) << std::hex << c.rop;
    }
}

TEST(RasterOps, MonoToColourUsesTextAndBackgroundColours) {
    // Row of bits 1010...: set bits are white (background), clear bits black (text).
    const uint8_t bits[2] = {0xA0, 0x00};
    // The leftmost pixel is the highest bit, so 0xA0 reads 1, 0, 1, 0. A row takes two bytes
    // because CreateBitmap expects rows padded to 16 bits.
    HBITMAP mono = CreateBitmap(4, 1, 1, 1, bits);
    HDC src = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(src, mono);
    MemDc dst(4, 1, RGB(0, 0, 0));
    // The colours are set on the destination DC, as that is where a mono-to-colour blit takes them
    // from.
    SetTextColor(dst.dc, RGB(255, 0, 0));
    SetBkColor(dst.dc, RGB(0, 0, 255));
    BitBlt(dst.dc, 0, 0, 4, 1, src, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(dst.dc, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dst.dc, 1, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dst.dc, 2, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dst.dc, 3, 0), RGB(255, 0, 0));
    SelectObject(src, old);
    DeleteDC(src);
    DeleteObject(mono);
}

TEST(RasterOps, ColourToMonoMakesBackgroundColourWhite) {
    MemDc src(2, 1, RGB(10, 20, 30));
    SetPixel(src.dc, 1, 0, RGB(200, 100, 50));
    // In this direction the background colour of the source DC decides: source pixels equal to it
    // become white and others black. Pixel 1 matches and pixel 0 does not.
    SetBkColor(src.dc, RGB(200, 100, 50));
    MemDc dst(2, 1, RGB(0, 0, 0), 1);
    BitBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(dst.dc, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dst.dc, 1, 0), RGB(255, 255, 255));
}

TEST(RasterOps, PatternBrushTilesEightByEightFromTheBrushOrigin) {
    // Eight rows of two bytes each, again padded to 16 bits.
    uint8_t rows[16] = {};
    rows[0] = 0x80;  // only pixel (0,0) of the pattern is white
    HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH brush = CreatePatternBrush(pattern);
    MemDc dst(16, 16, RGB(0, 255, 0));
    SetTextColor(dst.dc, RGB(0, 0, 0));
    SetBkColor(dst.dc, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(dst.dc, brush);
    PatBlt(dst.dc, 0, 0, 16, 16, PATCOPY);
    EXPECT_EQ(GetPixel(dst.dc, 0, 0), RGB(255, 255, 255));
    // With the origin at (0, 0), pixel (8, 8) maps to pattern pixel (8 % 8, 8 % 8) = (0, 0), the
    // white one.
    EXPECT_EQ(GetPixel(dst.dc, 8, 8), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dst.dc, 1, 0), RGB(0, 0, 0));
    SelectObject(dst.dc, old);
    DeleteObject(brush);
    DeleteObject(pattern);
}

TEST(RasterOps, XorDrawingTwiceRestoresTheImage) {
    MemDc dst(40, 40, RGB(30, 60, 90));
    // A diagonal of varied colours, so that restoring a flat background alone would not pass. At x
    // = 39 the red is 234 and the green 21, so no channel leaves 0 to 255.
    for (int x = 0; x < 40; ++x) SetPixel(dst.dc, x, x, RGB(x * 6, 255 - x * 6, 128));
    std::vector<COLORREF> before;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) before.push_back(GetPixel(dst.dc, x, y));
    HPEN pen = CreatePen(PS_DOT, 1, RGB(255, 255, 255));
    HGDIOBJ oldPen = SelectObject(dst.dc, pen);
    HGDIOBJ oldBrush = SelectObject(dst.dc, GetStockObject(NULL_BRUSH));
    // R2_NOTXORPEN is its own inverse: ~(P ^ ~(P ^ D)) = D for any pen, so an identical second
    // pass must bring every pixel back.
    SetROP2(dst.dc, R2_NOTXORPEN);
    auto draw = [&] {
        Rectangle(dst.dc, 3, 4, 30, 33);
        MoveToEx(dst.dc, 0, 39, nullptr);
        LineTo(dst.dc, 39, 2);
        Ellipse(dst.dc, 5, 5, 35, 25);
        RECT focus{2, 2, 20, 20};
        DrawFocusRect(dst.dc, &focus);
    };
    draw();
    // Guards against an empty success: if the first pass drew nothing, the comparison after the
    // second would hold anyway. The index i counts row by row, so i = 85 is x = 5, y = 2.
    bool changed = false;
    for (int i = 0; i < 1600; ++i) changed |= GetPixel(dst.dc, i % 40, i / 40) != before[i];
    EXPECT_TRUE(changed);
    draw();
    for (int i = 0; i < 1600; ++i) ASSERT_EQ(GetPixel(dst.dc, i % 40, i / 40), before[i]) << i;
    SelectObject(dst.dc, oldPen);
    SelectObject(dst.dc, oldBrush);
    DeleteObject(pen);
}

TEST(RasterOps, Rop2TableForEveryMode) {
    // The high nibble of 0xF0 against 0xCC gives the pairs 11 and 10, the low nibble 01 and 00, so
    // one pixel covers the whole truth table of a mode.
    const COLORREF pen = RGB(0xF0, 0xF0, 0xF0), dest = RGB(0xCC, 0xCC, 0xCC);
    for (int mode = R2_BLACK; mode <= R2_WHITE; ++mode) {
        MemDc dst(4, 4, dest);
        HPEN p = CreatePen(PS_SOLID, 1, pen);
        HGDIOBJ old = SelectObject(dst.dc, p);
        SetROP2(dst.dc, mode);
        MoveToEx(dst.dc, 0, 1, nullptr);
        // LineTo leaves out its end point, so the line covers x = 0 to 3 of row 1. Row 2 must keep
        // the old colour.
        LineTo(dst.dc, 4, 1);
        // Bit (P<<1 | D) of (mode - 1) gives the result.
        COLORREF expected = 0;
        // For R2_COPYPEN, which is 13, mode - 1 is binary 1100: bits 2 and 3 are set, the indexes
        // where P is 1, so the pen colour results.
        for (int bit = 0; bit < 24; ++bit) {
            int index = (((pen >> bit) & 1) << 1) | ((dest >> bit) & 1);
            expected |= static_cast<COLORREF>(((mode - 1) >> index) & 1) << bit;
        }
        EXPECT_EQ(GetPixel(dst.dc, 2, 1), expected) << mode;
        EXPECT_EQ(GetPixel(dst.dc, 2, 2), dest) << mode;
        SelectObject(dst.dc, old);
        DeleteObject(p);
    }
}

TEST(RasterOps, StretchBltMirrorsWithNegativeExtent) {
    MemDc src(2, 1, RGB(255, 0, 0));
    SetPixel(src.dc, 1, 0, RGB(0, 0, 255));
    MemDc dst(4, 1, RGB(0, 0, 0));
    // The width of -4 runs leftwards from the right end, so the red source pixel 0 ends up at x =
    // 3 and the blue pixel 1 at x = 0.
    StretchBlt(dst.dc, 3, 0, -4, 1, src.dc, 0, 0, 2, 1, SRCCOPY);
    EXPECT_EQ(GetPixel(dst.dc, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dst.dc, 3, 0), RGB(255, 0, 0));
}

// A blit within one bitmap, as scrolling does: the overlapping source is
// read as it was before the copy wrote over it, in either direction.
TEST(RasterOps, OverlappingBlitWithinOneBitmapMovesTheOldPixels) {
    // Both directions are needed: a plain left-to-right copy spoils the source only for shift 2, a
    // right-to-left one only for shift -2.
    for (const int shift : {2, -2}) {
        SCOPED_TRACE(shift);
        MemDc dc(8, 1, RGB(0, 0, 0));
        for (int x = 0; x < 8; ++x) SetPixel(dc.dc, x, 0, RGB(x * 30, 0, 0));
        // Either way six pixels stay inside the bitmap: 0 to 5 go to 2 to 7, or 2 to 7 go to 0 to
        // 5.
        const int from = shift > 0 ? 0 : 2, to = from + shift;
        ASSERT_TRUE(BitBlt(dc.dc, to, 0, 6, 1, dc.dc, from, 0, SRCCOPY));
        for (int x = 0; x < 6; ++x) EXPECT_EQ(GetPixel(dc.dc, to + x, 0), RGB((from + x) * 30, 0, 0)) << x;
    }
}

// A source extent far beyond a small destination (a damaged picture) paints
// the visible pixels from the source's corner and nothing else.
TEST(RasterOps, HugeSourceExtentPaintsOnlyTheVisibleDestination) {
    MemDc src(2, 2, RGB(0, 200, 0));
    MemDc dst(4, 4, RGB(0, 0, 0));
    // Equal extents mean a scale of one, so (1, 1) reads source pixel (1, 1), while (3, 3) reads
    // beyond the 2 by 2 source.
    ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 30000, 30000, src.dc, 0, 0, 30000, 30000, SRCCOPY));
    EXPECT_EQ(GetPixel(dst.dc, 1, 1), RGB(0, 200, 0));
    EXPECT_EQ(GetPixel(dst.dc, 3, 3), RGB(0, 0, 0)) << "outside the source bitmap the source is black";
}
}  // namespace
