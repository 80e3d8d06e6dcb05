// Image lists: adding cells from strips, masks, drawing styles, removal.
#include <cstdint>

#include "platform/win_listview.h"
#include "user_test_support.h"

namespace {

// Checks image lists by drawing them into small memory bitmaps and reading single pixels back.
// Both tests feed on the same strip of three 4x4 cells, whose one magenta pixel serves as the
// colour key in the first test and as an ordinary colour in the second. The first test covers
// colour keys, draw styles, clipping of indexes and removal; the second covers mask bitmaps,
// replacing, image info and duplication. Later steps in each test depend on the images and indexes
// left by earlier ones.
constexpr COLORREF kListRed = RGB(200, 0, 0), kListGreen = RGB(0, 160, 0), kListBlue = RGB(0, 0, 180), kListMagenta = RGB(255, 0, 255);

// A strip of 4x4 cells: red, green (its top-left pixel magenta), blue.
HBITMAP Strip() {
    HBITMAP b = platform::CreateSurfaceBitmap(12, 4);
    HDC dc = CreateCompatibleDC(nullptr);
    // The former bitmap is selected back before the DC goes, so the strip is free to be used and
    // deleted by the caller.
    HGDIOBJ old = SelectObject(dc, b);
    COLORREF colours[] = {kListRed, kListGreen, kListBlue};
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 4; ++y) SetPixel(dc, x, y, colours[x / 4]);
    // Pixel 4, 0 of the strip is pixel 0, 0 of the second cell, as cells are 4 wide.
    SetPixel(dc, 4, 0, kListMagenta);
    SelectObject(dc, old);
    DeleteDC(dc);
    return b;
}

class ImageListTest : public WindowTest {};

TEST_F(ImageListTest, AddsMaskedStripsAndDrawsWithEachStyle) {
    HIMAGELIST list = ImageList_Create(4, 4, ILC_MASK | ILC_COLOR32, 4, 4);
    ASSERT_NE(list, nullptr);
    HBITMAP strip = Strip();
    // The result is the index of the first new image, not the number added; 12 pixels at width 4
    // make three.
    EXPECT_EQ(ImageList_AddMasked(list, strip, kListMagenta), 0);
    EXPECT_EQ(ImageList_GetImageCount(list), 3);
    int cx = 0, cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
    EXPECT_EQ(cx, 4);
    EXPECT_EQ(cy, 4);

    // The target is larger than a cell, which leaves room to check drawing at an offset.
    HBITMAP target = platform::CreateSurfaceBitmap(8, 8);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, target);
    // Each case gives an image, how to draw it, one pixel to read and the colour expected there.
    struct Case {
        int image;
        COLORREF background;
        UINT style;
        int x, y;
        COLORREF expected;
    } cases[] = {
        {0, CLR_NONE, ILD_NORMAL, 1, 1, kListRed},
        {1, CLR_NONE, ILD_NORMAL, 1, 1, kListGreen},
        {1, CLR_NONE, ILD_NORMAL, 0, 0, RGB(255, 255, 255)},   // transparent: the white below shows
        {1, kListBlue, ILD_NORMAL, 0, 0, kListBlue},                    // background colour fills the mask
        {1, kListBlue, ILD_TRANSPARENT, 0, 0, RGB(255, 255, 255)},  // ... unless drawn transparent
        {1, CLR_NONE, ILD_MASK, 0, 0, RGB(255, 255, 255)},
        {1, CLR_NONE, ILD_MASK, 2, 2, RGB(0, 0, 0)},
        {1, CLR_NONE, ILD_IMAGE, 0, 0, kListMagenta},
        {2, CLR_NONE, ILD_NORMAL, 3, 3, kListBlue},
    };
    for (const Case& c : cases) {
        // The target is whitened before each case, so a white result in the transparent cases
        // means the pixel was left untouched.
        RECT all{0, 0, 8, 8};
        FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        ASSERT_TRUE(ImageList_DrawEx(list, c.image, dc, 0, 0, 0, 0, c.background, CLR_DEFAULT, c.style));
        EXPECT_EQ(GetPixel(dc, c.x, c.y), c.expected) << c.image << " style " << c.style;
    }
    // Blending mixes the image half and half with the given colour.
    ImageList_DrawEx(list, 0, dc, 0, 0, 0, 0, CLR_NONE, RGB(0, 0, 200), ILD_BLEND50);
    // Red is (200 * 50 + 0 * 50) / 100 = 100, and blue likewise. No fill is needed before this
    // draw, because image 0 has no transparent pixel.
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(100, 0, 100));
    // Drawing at an offset leaves the rest alone.
    RECT all{0, 0, 8, 8};
    FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ASSERT_TRUE(ImageList_Draw(list, 2, dc, 4, 4, ILD_NORMAL));
    // Target pixel 5, 5 is pixel 1, 1 of the cell drawn at 4, 4, while 3, 3 lies just outside it.
    EXPECT_EQ(GetPixel(dc, 5, 5), kListBlue);
    EXPECT_EQ(GetPixel(dc, 3, 3), RGB(255, 255, 255));
    // With three images, index 3 is the first invalid one.
    EXPECT_FALSE(ImageList_Draw(list, 3, dc, 0, 0, ILD_NORMAL));

    EXPECT_TRUE(ImageList_Remove(list, 0));
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ImageList_Draw(list, 1, dc, 0, 0, ILD_NORMAL);
    // Blue was image 2 and has moved down to 1 with the removal of image 0.
    EXPECT_EQ(GetPixel(dc, 1, 1), kListBlue);
    EXPECT_FALSE(ImageList_Remove(list, 5));
    EXPECT_TRUE(ImageList_Remove(list, -1));
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
    // The target is still selected into the DC, so the DC has to go before the bitmap can be
    // deleted.
    DeleteDC(dc);
    DeleteObject(target);
    DeleteObject(strip);
    EXPECT_TRUE(ImageList_Destroy(list));
}

TEST_F(ImageListTest, SeparateMaskBitmapAndReplace) {
    HIMAGELIST list = ImageList_Create(4, 4, ILC_MASK, 1, 1);
    HBITMAP strip = Strip();
    HBITMAP mask = platform::CreateSurfaceBitmap(12, 4);
    HDC mdc = CreateCompatibleDC(nullptr);
    SelectObject(mdc, mask);
    RECT all{0, 0, 12, 4};
    // Black in the mask means opaque, so the strip starts out fully visible.
    FillRect(mdc, &all, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // Column 9 is 2 * 4 + 1, so this is pixel 1, 2 of image 2, which the checks below read.
    SetPixel(mdc, 9, 2, RGB(255, 255, 255));  // one clear pixel in the third cell
    DeleteDC(mdc);
    EXPECT_EQ(ImageList_Add(list, strip, mask), 0);
    // The second strip lands after the first three images. It has neither mask nor key colour, so
    // images 3 to 5 are opaque.
    EXPECT_EQ(ImageList_Add(list, strip, nullptr), 3);
    EXPECT_EQ(ImageList_GetImageCount(list), 6);

    HBITMAP target = platform::CreateSurfaceBitmap(4, 4);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, target);
    RECT cell{0, 0, 4, 4};
    FillRect(dc, &cell, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ImageList_Draw(list, 2, dc, 0, 0, ILD_TRANSPARENT);
    // The masked pixel keeps the white of the target; its left neighbour shows that the mask hides
    // only that one.
    EXPECT_EQ(GetPixel(dc, 1, 2), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 0, 2), kListBlue);

    // Replacing image 4 (green) with the strip's first cell (red).
    ASSERT_TRUE(ImageList_Replace(list, 4, strip, nullptr));
    ImageList_Draw(list, 4, dc, 0, 0, ILD_NORMAL);
    // Pixel 0, 0 was magenta in the old image 4, so red proves that the whole cell was replaced.
    EXPECT_EQ(GetPixel(dc, 0, 0), kListRed);
    EXPECT_FALSE(ImageList_Replace(list, 6, strip, nullptr));

    IMAGEINFO info{};
    ASSERT_TRUE(ImageList_GetImageInfo(list, 2, &info));
    EXPECT_EQ(info.rcImage.right, 4);
    int w = 0, h = 0, stride = 0;
    uint32_t* maskPixels = platform::BitmapPixels(info.hbmMask, &w, &h, &stride);
    ASSERT_NE(maskPixels, nullptr);
    // The stride is in bytes, so row 2 starts at 2 * (stride / 4); column 1 is the transparent
    // pixel set above.
    EXPECT_EQ(maskPixels[2 * (stride / 4) + 1] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(maskPixels[2 * (stride / 4) + 0] & 0xFFFFFF, 0u);
    // The bitmaps were created for this call and belong to the caller.
    DeleteObject(info.hbmImage);
    DeleteObject(info.hbmMask);

    HIMAGELIST copy = ImageList_Duplicate(list);
    EXPECT_EQ(ImageList_GetImageCount(copy), 6);
    // The original is used after its copy is destroyed, which would fail if they shared pixels.
    ImageList_Destroy(copy);
    // The setter returns the former background, which is CLR_NONE in a new list.
    EXPECT_EQ(ImageList_SetBkColor(list, kListGreen), CLR_NONE);
    EXPECT_EQ(ImageList_GetBkColor(list), kListGreen);
    DeleteDC(dc);
    DeleteObject(target);
    DeleteObject(mask);
    DeleteObject(strip);
    ImageList_Destroy(list);
    EXPECT_EQ(ImageList_Create(0, 4, ILC_MASK, 1, 1), nullptr);
}

}  // namespace
