// UpdateColors leaves true-colour pixels as drawn and refuses what is not a DC.
#include <gtest/gtest.h>

#include "platform/win_error.h"
#include "test_support.h"

// Exercises the palette calls against a small canvas and short colour tables. One test realizes a
// palette on a canvas and expects the update to keep each pixel, the other reads a table back and
// looks colours up in it. Both build a LOGPALETTE whose further entries lie directly behind it,
// since the structure itself declares room for one.
TEST(PaletteUpdate, PixelsStayAsDrawnAndOnlyDcsAreAccepted) {
    TestCanvas canvas(4, 4, RGB(12, 200, 7));
    struct {
        LOGPALETTE head;
        PALETTEENTRY more[1];
    } grey{{0x300, 2, {{128, 128, 128, 0}}}, {{0, 0, 0, 0}}};
    HPALETTE palette = CreatePalette(&grey.head);
    ASSERT_NE(palette, nullptr);
    HPALETTE old = SelectPalette(canvas.dc, palette, FALSE);
    RealizePalette(canvas.dc);
    EXPECT_TRUE(UpdateColors(canvas.dc));
    EXPECT_EQ(canvas.Count(RGB(12, 200, 7)), 16);
    SelectPalette(canvas.dc, old, FALSE);
    DeleteObject(palette);

    HDC deleted = CreateCompatibleDC(nullptr);
    DeleteDC(deleted);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    // The last error is reset before each call, so a code left by the previous handle cannot
    // satisfy the check.
    for (HDC bad : {static_cast<HDC>(nullptr), deleted, reinterpret_cast<HDC>(brush)}) {
        SetLastError(0);
        EXPECT_FALSE(UpdateColors(bad));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    DeleteObject(brush);
}

TEST(PaletteEntries, CopiesBoundedAndFindsTheNearest) {
    struct {
        LOGPALETTE head;
        PALETTEENTRY more[2];
    } three{{0x300, 3, {{0, 0, 0, 0}}}, {{250, 0, 0, 0}, {0, 0, 250, 0}}};
    HPALETTE palette = CreatePalette(&three.head);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 3u);
    PALETTEENTRY out[4] = {};
    EXPECT_EQ(GetPaletteEntries(palette, 1, 4, out), 2u);  // never past the end
    EXPECT_EQ(out[0].peRed, 250);
    EXPECT_EQ(out[1].peBlue, 250);
    EXPECT_EQ(GetPaletteEntries(palette, 3, 1, out), 0u);
    // In squared differences this colour is 50²+20²+10² = 3000 from entry 1 and 40500 from the
    // black entry 0.
    EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(200, 20, 10)), 1u);
    EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(0, 10, 200)), 2u);
    EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(5, 5, 5)), 0u);
    DeleteObject(palette);
    EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(5, 5, 5)), CLR_INVALID);
    EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 0u);
}
