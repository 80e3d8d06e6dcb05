// UpdateColors leaves true-colour pixels as drawn and refuses what is not a DC.
#include <gtest/gtest.h>

#include "platform/win_error.h"
#include "test_support.h"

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
    for (HDC bad : {static_cast<HDC>(nullptr), deleted, reinterpret_cast<HDC>(brush)}) {
        SetLastError(0);
        EXPECT_FALSE(UpdateColors(bad));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    DeleteObject(brush);
}
