// Pixels of a DC become millimetres at its own resolution, after the zoom is
// taken out, each coordinate rounded on its own.
#include <gtest/gtest.h>

#include <cstdlib>

#include "pane/draw_state.h"
#include "platform/display.h"
#include "platform/win_gdi.h"
#include "platform/win_print.h"
#include "platform/win_user.h"

namespace {

TEST(DrawPixelsToMillimetres, ScreenAndPrinterResolutionsAndZoom) {
    setenv("VELLOMAR_DISPLAY", "headless", 1);
    platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
    HDC screen = GetDC(nullptr);
    ASSERT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
    struct Case {
        POINT in;
        int zoom;
        POINT out;
    };
    const Case cases[] = {
        {{96, 192}, 100, {25, 51}},    // one and two inches
        {{378, 0}, 100, {100, 0}},     // 100.01 mm
        {{100, 100}, 200, {13, 13}},   // 50 px at 100 %: 13.2 mm
        {{10, 30}, 50, {5, 16}},       // 20 and 60 px: 5.3 and 15.9 mm
        {{-96, 5}, 100, {-25, 1}},
    };
    for (const Case& c : cases) {
        POINT p[2] = {c.in, c.in};
        EXPECT_EQ(views::DrawPixelsToMillimetres(screen, p, 2, c.zoom), screen);
        EXPECT_EQ(p[0].x, c.out.x) << c.in.x << " at " << c.zoom;
        EXPECT_EQ(p[1].y, c.out.y) << c.in.y << " at " << c.zoom;
    }
    ReleaseDC(nullptr, screen);
    // The printer's own resolution.
    HDC printer = CreateDCA("WINSPOOL", platform::kPdfPrinterName, nullptr, nullptr);
    ASSERT_NE(printer, nullptr);
    const int dpi = GetDeviceCaps(printer, LOGPIXELSX);
    POINT p{dpi, dpi * 2};
    views::DrawPixelsToMillimetres(printer, &p, 1, 100);
    EXPECT_EQ(p.x, 25);
    EXPECT_EQ(p.y, 51);
    DeleteDC(printer);
}

}  // namespace
