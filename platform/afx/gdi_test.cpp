// Drawing wrappers: handle ownership and the edge helpers.
#include "afx_test_support.h"
#include "platform/afx/afxgdi.h"

namespace {
// Draws on a memory bitmap and reads pixels back to check which side gets which colour, then
// follows a brush handle from one wrapper to another until it is deleted. A font made from a point
// size closes the second test.
constexpr COLORREF kGdiRed = RGB(255, 0, 0), kGdiBlue = RGB(0, 0, 255), kGdiWhite = RGB(255, 255, 255);

TEST_F(HeadlessTest, Draw3dRectPutsEachColourOnItsTwoSides) {
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(20, 20, 1, 32, nullptr));
    memory.SelectObject(&bitmap);
    memory.FillSolidRect(0, 0, 20, 20, kGdiWhite);
    memory.Draw3dRect(2, 3, 10, 8, kGdiRed, kGdiBlue);
    struct Case { int x, y; COLORREF want; };
    // The rectangle covers x 2 to 11 and y 3 to 10. The corners (11,3) and (2,10) are blue,
    // because the red sides stop one pixel short; (12,3) and (2,11) lie just outside.
    const Case cases[] = {{2, 3, kGdiRed},    {10, 3, kGdiRed},   {2, 9, kGdiRed},    {11, 3, kGdiBlue}, {11, 10, kGdiBlue},
                          {2, 10, kGdiBlue},  {6, 6, kGdiWhite},  {12, 3, kGdiWhite}, {2, 11, kGdiWhite}, {1, 3, kGdiWhite}};
    for (const Case& c : cases)
        EXPECT_EQ(::GetPixel(memory, c.x, c.y), c.want) << c.x << "," << c.y;
    memory.SelectStockObject(BLACK_PEN);  // lets the bitmap go before it is deleted
    BITMAP info{};
    EXPECT_EQ(bitmap.GetBitmap(&info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 20);
}

TEST_F(HeadlessTest, ObjectsOwnTheirHandlesUntilDetached) {
    HGDIOBJ kept = nullptr;
    {
        CBrush brush(kGdiRed);
        ASSERT_NE(brush.m_hObject, nullptr);
        kept = brush.Detach();
        EXPECT_EQ(brush.m_hObject, nullptr);
    }
    EXPECT_NE(::GetObjectType(kept), 0u);  // survived its wrapper
    CBrush again;
    EXPECT_TRUE(again.Attach(kept));
    EXPECT_TRUE(again.DeleteObject());
    EXPECT_EQ(::GetObjectType(kept), 0u);
    // The first delete emptied the wrapper, so there is nothing left to delete.
    EXPECT_FALSE(again.DeleteObject());
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(100, "Arial"));
    LOGFONTA lf{};
    font.GetLogFont(&lf);
    EXPECT_LT(lf.lfHeight, 0);
    EXPECT_STREQ(lf.lfFaceName, "Arial");
}
}  // namespace
