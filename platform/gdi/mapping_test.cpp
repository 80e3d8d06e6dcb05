// Mapping modes and conversions at 96 dots per inch.
#include <gtest/gtest.h>

#include "test_support.h"

namespace {
// Window 1440 against viewport 96 leaves 15 logical units to a pixel, so (1440, 720) lands on (96,
// 48). The last case pins rounding to nearest: 7/15 gives 0 and 8/15 gives 1.
TEST(Mapping, TwipReferenceContextGives1440UnitsPerInch) {
    HDC dc = CreateCompatibleDC(nullptr);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1440, 1440, nullptr);
    SetViewportExtEx(dc, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), nullptr);
    struct Case {
        POINT logical, device;
    } cases[] = {{{1440, 720}, {96, 48}}, {{15, 15}, {1, 1}}, {{-2880, 0}, {-192, 0}}, {{7, 8}, {0, 1}}};
    for (const Case& c : cases) {
        POINT p = c.logical;
        LPtoDP(dc, &p, 1);
        EXPECT_EQ(p.x, c.device.x);
        EXPECT_EQ(p.y, c.device.y);
    }
    // The inverse multiplies by 15 again: 96 gives 1440 and 48 gives 720.
    POINT back{96, 48};
    DPtoLP(dc, &back, 1);
    EXPECT_EQ(back.x, 1440);
    EXPECT_EQ(back.y, 720);
    // Origins: window origin subtracts before scaling, viewport adds after.
    SetWindowOrgEx(dc, 1440, 0, nullptr);
    SetViewportOrgEx(dc, 10, 20, nullptr);
    // x is (2880 - 1440) / 15 + 10 = 106, and y is 1440 / 15 + 20 = 116.
    POINT q{2880, 1440};
    LPtoDP(dc, &q, 1);
    EXPECT_EQ(q.x, 10 + 96);
    EXPECT_EQ(q.y, 20 + 96);
    DeleteDC(dc);
}

// One inch in each mode's own unit must come out as 96 pixels, with y negative because these modes
// count upwards while device rows count downwards.
TEST(Mapping, MetricModesGrowUpwards) {
    HDC dc = CreateCompatibleDC(nullptr);
    struct Case {
        int mode, perInch;
    } cases[] = {{MM_TWIPS, 1440}, {MM_LOENGLISH, 100}, {MM_HIENGLISH, 1000}, {MM_LOMETRIC, 254}, {MM_HIMETRIC, 2540}};
    for (const Case& c : cases) {
        SetMapMode(dc, c.mode);
        POINT p{c.perInch, c.perInch};
        LPtoDP(dc, &p, 1);
        EXPECT_EQ(p.x, 96) << c.mode;
        EXPECT_EQ(p.y, -96) << c.mode;
        // Extents cannot be changed in fixed modes.
        SetWindowExtEx(dc, 1, 1, nullptr);
        SIZE ext;
        GetWindowExtEx(dc, &ext);
        EXPECT_EQ(ext.cx, c.perInch);
    }
    DeleteDC(dc);
}

// The requested scales are 0.4 across and 0.2 down. The smaller one wins for both axes, so the
// viewport width shrinks from 400 to 200 while the height keeps its negative sign.
TEST(Mapping, IsotropicKeepsUnitsSquare) {
    HDC dc = CreateCompatibleDC(nullptr);
    SetMapMode(dc, MM_ISOTROPIC);
    SetWindowExtEx(dc, 1000, 1000, nullptr);
    SetViewportExtEx(dc, 400, -200, nullptr);
    SIZE vp;
    GetViewportExtEx(dc, &vp);
    EXPECT_EQ(vp.cx, 200);
    EXPECT_EQ(vp.cy, -200);
    POINT p{1000, 1000};
    LPtoDP(dc, &p, 1);
    EXPECT_EQ(p.x, 200);
    EXPECT_EQ(p.y, -200);
    // Text mode resets the extents.
    SetMapMode(dc, MM_TEXT);
    POINT q{5, 6};
    LPtoDP(dc, &q, 1);
    EXPECT_EQ(q.x, 5);
    EXPECT_EQ(q.y, 6);
    DeleteDC(dc);
}

TEST(Mapping, DrawingFollowsTheMappingAndSaveRestore) {
    TestCanvas c(100, 100);
    // Saved before the mapping changes, so that RestoreDC brings back MM_TEXT along with the old
    // extents.
    int saved = SaveDC(c.dc);
    SetMapMode(c.dc, MM_ANISOTROPIC);
    SetWindowExtEx(c.dc, 1440, 1440, nullptr);
    SetViewportExtEx(c.dc, 96, 96, nullptr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT r{0, 0, 720, 720};  // half an inch: 48 pixels
    FillRect(c.dc, &r, red);
    RestoreDC(c.dc, saved);
    EXPECT_EQ(c.Count(RGB(255, 0, 0)), 48 * 48);
    EXPECT_EQ(GetMapMode(c.dc), MM_TEXT);
    // In text mode this covers 10x10 pixels inside the area that is already red, so the count must
    // not move.
    RECT small{0, 0, 10, 10};
    FillRect(c.dc, &small, red);
    EXPECT_EQ(c.Count(RGB(255, 0, 0)), 48 * 48);
    // The one saved state has been used up, so a relative restore has nothing to return to.
    EXPECT_FALSE(RestoreDC(c.dc, -1));
    DeleteObject(red);
}
}  // namespace
