// Layout units, window conversions with their clamp, zoom steps, page
// metrics from what a device reports and the printing offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core_fixture.h"
#include "layout/page_metrics.h"
#include "layout/units.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "objects/obj_slots.h"
#include "platform/win_print.h"
#include "platform/win_user.h"
#include "view_context.h"

using namespace views;

// Sixteen layout units make one logical unit and half a unit rounds up, so 7 gives 0 and 8 gives
// 1. Window coordinates must also stay within the signed 16-bit range.
TEST(ViewUnits, ConversionsRoundAsIntegersAndWindowCoordinatesClamp) {
    EXPECT_EQ(UnitsToLogical(7), 0);
    EXPECT_EQ(UnitsToLogical(8), 1);
    EXPECT_EQ(UnitsToLogical(-24), -1);  // (-24 + 8) / 16 truncates toward zero
    EXPECT_EQ(UnitsFromLogical(1440), 23040);
    // INT32_MIN must come through unscaled, while an ordinary coordinate is multiplied by 16: 10
    // gives 160.
    POINT none = LayoutPointFromTwips(INT32_MIN, 10);
    EXPECT_EQ(none.x, INT32_MIN);
    EXPECT_EQ(none.y, 160);
    // Each row subtracts the origin, divides by the scale with rounding, then clamps. At scale 16,
    // 167 gives 175 / 16 = 10 and 168 gives 176 / 16 = 11. In the last row the difference
    // INT32_MAX - INT32_MIN does not fit in 32 bits, so a subtraction that wrapped would miss the
    // upper clamp.
    struct Case {
        int32_t c, origin;
        uint32_t scale;
        int32_t expected;
    } cases[] = {
        {160, 0, 16, 10},         {167, 0, 16, 10},       {168, 0, 16, 11},  {320, 160, 16, 10},
        {32766 * 16, 0, 16, 32766}, {32767 * 16, 0, 16, 32767}, {INT32_MAX, 0, 8, 32767},
        {INT32_MIN, 0, 64, -32768}, {-32767 * 16 - 8, 0, 16, -32767}, {-32768 * 16 - 16, 0, 16, -32768},
        {INT32_MAX, INT32_MIN, 16, 32767},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ViewLayoutToWindow(c.c, c.origin, c.scale), c.expected) << c.c << " " << c.origin;
    const int32_t origin[2] = {1600, 0};
    // Each edge is converted and clamped by itself: the top is 3200 / 16 = 200, while right and
    // bottom lie far outside and stop at opposite limits. The result may therefore be inverted,
    // with its bottom above its top.
    LRect w = ViewLayoutToWindowRect(LRect{1600, 3200, 1 << 30, -(1 << 30)}, origin, 16);
    EXPECT_EQ(w.left, 0);
    EXPECT_EQ(w.top, 200);
    EXPECT_EQ(w.right, 32767);
    EXPECT_EQ(w.bottom, -32768);
}

TEST(ViewUnits, RectanglesCountTheirEdges) {
    LRect out{};
    // Rectangles that share just a corner still intersect, giving the single point 10, 10, because
    // right and bottom belong to the rectangle.
    EXPECT_TRUE(RectIntersect(&out, LRect{0, 0, 10, 10}, LRect{10, 10, 20, 20}));
    EXPECT_EQ(out.left, 10);
    EXPECT_EQ(out.right, 10);
    // Known values go in first so that a write to the output on the disjoint path would show.
    out = LRect{1, 2, 3, 4};
    EXPECT_FALSE(RectIntersect(&out, LRect{0, 0, 10, 10}, LRect{11, 0, 20, 20}));
    EXPECT_EQ(out.left, 1) << "disjoint rectangles store nothing";
    EXPECT_TRUE(RectContainsPoint(LRect{0, 0, 10, 10}, 10, 0));
    EXPECT_FALSE(RectContainsPoint(LRect{0, 0, 10, 10}, 11, 0));
    LRect r{0, 0, 100, 10};
    // Shrinking by 20 leaves 20 to 80 across. Shrinking a height of 10 by 8 at both ends would
    // cross the edges (8 and 2), so they meet at the centre, 5, instead.
    RectInflateCentered(&r, -20, -8);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.right, 80);
    EXPECT_EQ(r.top, 5);
    EXPECT_EQ(r.bottom, 5);
    LRect g{-32760, 0, 32760, 10};
    // Growing by 100 would reach -32860 and 32860. The limit is symmetric here, -32767 and 32767,
    // unlike the -32768 that window coordinates may take.
    RectGrowClamped(&g, 100, 1);
    EXPECT_EQ(g.left, -32767);
    EXPECT_EQ(g.right, 32767);
    // Scale 16, pixel 15: the outline band is 1920 wide.
    const LRect box{0, 0, 10000, 10000};
    // The band lies on both sides of an edge: 1900 inside the top and 1900 outside the left both
    // hit, while 2000 outside misses.
    EXPECT_TRUE(RectOnOutline(box, 5000, 1900, 16, 15));
    EXPECT_FALSE(RectOnOutline(box, 5000, 5000, 16, 15));
    EXPECT_TRUE(RectOnOutline(box, -1900, 5000, 16, 15));
    EXPECT_FALSE(RectOnOutline(box, -2000, 5000, 16, 15));
}

// The slopes of 1e300 check that steep lines settle at plus or minus a quarter turn; squaring such
// a value would overflow a double.
TEST(ViewUnits, AtanIsTheAngleOfASlope) {
    const double quarter = std::acos(-1.0) / 4;
    const struct {
        double x, angle;
    } cases[] = {{0, 0}, {1, quarter}, {-1, -quarter}, {1e300, 2 * quarter}, {-1e300, -2 * quarter}};
    for (const auto& c : cases) EXPECT_NEAR(Atan(c.x), c.angle, 1e-12) << c.x;
}

// A smaller scale means a larger picture, so zooming in lowers the number and stops at 8, and
// zooming out raises it and stops at 64.
TEST_F(CoreTest, ZoomStepsStopAtTheEndsAndPercentagesFollowTheTable) {
    EXPECT_EQ(ViewZoomIn(8), 8u);
    EXPECT_EQ(ViewZoomOut(64), 64u);
    EXPECT_EQ(ViewZoomIn(16), 8u);
    EXPECT_EQ(ViewZoomOut(16), 19u);
    EXPECT_EQ(ViewZoomOut(21), 32u);
    EXPECT_EQ(ViewZoomIndex(17), 1) << "a scale outside the table counts as 100 %";
    EXPECT_TRUE(ViewIsMaxZoom(8));
    EXPECT_TRUE(ViewIsMinZoom(64));
    // The percentages are nominal table entries, not quotients: 1600 / 19 would give 84 and 1600 /
    // 21 would give 76, where 85 and 75 are expected.
    const std::pair<uint32_t, int> percents[] = {{8, 200}, {16, 100}, {19, 85}, {21, 75}, {32, 50}, {64, 25}};
    for (auto [scale, percent] : percents) EXPECT_EQ(ViewZoomPercent(scale), percent) << scale;
    EXPECT_EQ(ViewZoomText(19), "85%");
}

TEST(ViewZoom, TheCentreStaysWhenTheScaleChanges) {
    // The view size is measured at the old scale. From 16 to 32 the visible width grows from 400
    // to 800, so the centre 1000 + 200 = 1200 stays put when the origin becomes 1200 - 400 = 800.
    POINT p = ViewKeepCenterOnZoom(POINT{1000, 2000}, 16, 32, 400, 300);
    EXPECT_EQ(p.x, 800);
    EXPECT_EQ(p.y, 1850);
    p = ViewKeepCenterOnZoom(POINT{0, 2000}, 32, 16, 400, 300);
    EXPECT_EQ(p.x, 0) << "a coordinate at 0 stays";
    EXPECT_EQ(p.y, 2075);
    p = ViewKeepCenterOnZoom(POINT{5, 6}, 16, 16, 400, 300);
    EXPECT_EQ(p.x, 5);
}

TEST_F(CoreTest, PageMetricsNoResolutionGivesTheDefaultPaperOfTheCountry) {
    // Letter is 8.5 by 11 inches, hence 2550 by 3300 dots at 300 dpi. At 254 dpi there are ten
    // dots to the millimetre, so A4 reads directly as 2100 by 2970.
    SIZE letter = DefaultPaperForCountry(1, 300);
    EXPECT_EQ(letter.cx, 2550);
    EXPECT_EQ(letter.cy, 3300);
    SIZE a4 = DefaultPaperForCountry(44, 254);
    EXPECT_EQ(a4.cx, 2100);
    EXPECT_EQ(a4.cy, 2970);
    // The English bundle's string 560 is "1": Letter at the screen's 96 dpi.
    PageMetrics m;
    // An empty device record reports no resolution, so the 96 dpi passed in is used. An inch is
    // 1440 * 16 = 23040 units, and the page starts 960 units from the surface's left edge.
    PageMetricsFromDevice(kKindForm, PageDeviceInfo{}, 96, 96, &m);
    EXPECT_EQ(m.resolution[0], 96);
    EXPECT_EQ(m.page.left, 960);
    EXPECT_EQ(m.page.right - m.page.left, 8 * 23040 + 23040 / 2);
    EXPECT_EQ(m.page.bottom, 11 * 23040);
    EXPECT_EQ(m.printable.right, m.page.right) << "without a printer the printable area is the page";
    EXPECT_EQ(m.surfaceExtent[0], m.page.right + 4800);
    EXPECT_EQ(m.surfaceExtent[1], m.page.bottom + 4800);
}

TEST(PageMetrics, PrinterPageAndPrintableOffsets) {
    PageDeviceInfo d;
    d.dpiX = d.dpiY = 600;
    d.printerCount = 1;
    d.physicalWidth = 4960;   // A4 at 600 dpi
    d.physicalHeight = 7016;
    d.offsetX = 100;
    d.offsetY = 50;
    d.printableWidth = 4760;
    d.printableHeight = 6916;
    PageMetrics m;
    PageMetricsFromDevice(kKindReport, d, 96, 96, &m);
    // Pixels become twips before they become units: 4960 * 1440 / 600 = 11904, times 16 is 190464.
    // The horizontal edges also carry the 960 margin, whereas the top offset has none.
    EXPECT_EQ(m.page.right, 960 + 4960 * 1440 / 600 * 16);
    EXPECT_EQ(m.printable.left, 960 + 100 * 1440 / 600 * 16);
    EXPECT_EQ(m.printable.top, 50 * 1440 / 600 * 16);
    EXPECT_EQ(m.printable.right, m.printable.left + 4760 * 1440 / 600 * 16);
    // A page given by a label definition stays, and so does its printable area.
    PageMetrics given;
    given.page = LRect{10, 20, 30, 40};
    given.printable = LRect{11, 21, 29, 39};
    // The page-given flag is combined with the kind, and it keeps the preset rectangles even
    // though the device reports a valid page.
    PageMetricsFromDevice(kKindLabels | kKindPageGiven, d, 96, 96, &given);
    EXPECT_EQ(given.page.right, 30);
    EXPECT_EQ(given.printable.left, 11);
}

TEST(PageMetrics, AnEnvelopeFedSidewaysSwapsItsResolutions) {
    PageDeviceInfo d;
    d.dpiX = 300;
    d.dpiY = 600;
    d.printerCount = 1;
    d.physicalWidth = 2000;
    d.physicalHeight = 2000;
    // At 300 dpi, 100 pixels are 7680 units, under 8 % of the page's 100000. That shortfall is
    // what triggers the exchange of both the resolutions and the printable sides.
    d.printableWidth = 100;   // far under 90 % of the envelope
    d.printableHeight = 2000;
    PageMetrics m;
    m.page = LRect{0, 0, 100000, 200000};
    PageMetricsFromDevice(kKindEnvelope, d, 96, 96, &m);
    EXPECT_EQ(m.page.right, 100000) << "an envelope keeps its page";
    EXPECT_EQ(m.resolution[0], 600);
    EXPECT_EQ(m.resolution[1], 300);
    EXPECT_EQ(m.printable.right, 2000 * 1440 / 600 * 16) << "turned: x and y exchanged";
    // Now 2000 pixels at 300 dpi cover 153600 units, more than the 60000 wide page, so nothing is
    // exchanged.
    d.printableWidth = 2000;
    PageMetrics wide;
    wide.page = LRect{0, 0, 60000, 60000};
    PageMetricsFromDevice(kKindEnvelope, d, 96, 96, &wide);
    EXPECT_EQ(wide.resolution[0], 300) << "enough printable area: unchanged";
}

namespace {

// Printer settings of the PDF printer in a block of `blockSize` bytes whose
// size words state `driverExtra` bytes after the device mode.
HGLOBAL PdfSettings(size_t blockSize, WORD dmSize, WORD driverExtra, short paper, short orientation) {
    // The block is zeroed, so bytes beyond the copied device mode are defined. The caller owns the
    // handle and must release it with GlobalFree.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, blockSize);
    auto* bytes = static_cast<BYTE*>(GlobalLock(h));
    DEVMODEA dm{};
    std::snprintf(reinterpret_cast<char*>(dm.dmDeviceName), sizeof dm.dmDeviceName, "%s", platform::kPdfPrinterName);
    dm.dmSize = dmSize;
    dm.dmDriverExtra = driverExtra;
    dm.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
    dm.dmPaperSize = paper;
    dm.dmOrientation = orientation;
    // The copy stops at the smaller size, so a short block really lacks the tail of the structure
    // while its size words may still claim it.
    std::memcpy(bytes, &dm, std::min(blockSize, sizeof dm));
    GlobalUnlock(h);
    return h;
}

}  // namespace

TEST_F(CoreTest, PrinterSettingsCutShorterThanTheyStateGiveWayToTheDefaultPrinter) {
    constexpr WORD kFull = sizeof(DEVMODEA);
    // Settings fit when the stated size plus the driver's bytes lies inside the block. The 38-byte
    // case ends just after dmSize, before dmDriverExtra, so the second size word cannot even be
    // read.
    struct Case {
        const char* what;
        size_t block;
        WORD dmSize, extra;
        bool fit;
    } cases[] = {
        {"whole", kFull, kFull, 0, true},
        {"whole with its driver's bytes", kFull + 40, kFull, 40, true},
        {"driver's bytes past the block", kFull, kFull, 4000, false},
        {"device mode past the block", 60, kFull, 0, false},
        {"too short for its size words", 38, 38, 0, false},
        {"size words of nothing", kFull, 0, 0, false},
    };
    for (const Case& c : cases) {
        HGLOBAL h = PdfSettings(c.block, c.dmSize, c.extra, DMPAPER_A4, DMORIENT_LANDSCAPE);
        EXPECT_EQ(PrinterSettingsFit(h), c.fit) << c.what;
        GlobalFree(h);
    }
    EXPECT_FALSE(PrinterSettingsFit(nullptr));

    // A4 across stated whole is measured on the PDF printer; cut short, the
    // same settings give the default printer's page.
    PageMetrics fallback, whole, cut;
    // The page obtained with no settings is measured first and serves as the reference for the cut
    // block below.
    PrintGetPageMetrics(kKindReport, nullptr, 96, 96, &fallback);
    HGLOBAL good = PdfSettings(kFull, kFull, 0, DMPAPER_A4, DMORIENT_LANDSCAPE);
    PrintGetPageMetrics(kKindReport, good, 96, 96, &whole);
    EXPECT_GT(whole.page.right - whole.page.left, whole.page.bottom - whole.page.top) << "A4 across";
    HGLOBAL bad = PdfSettings(kFull, kFull, 4000, DMPAPER_A4, DMORIENT_LANDSCAPE);
    PrintGetPageMetrics(kKindReport, bad, 96, 96, &cut);
    EXPECT_EQ(cut.page.right, fallback.page.right);
    EXPECT_EQ(cut.page.bottom, fallback.page.bottom);
    EXPECT_EQ(cut.resolution[0], fallback.resolution[0]);
    GlobalFree(good);
    GlobalFree(bad);
}

TEST_F(CoreTest, ThePrintingOffsetStartsAtTheCurrentLayoutsPage) {
    HGLOBAL settings = PdfSettings(sizeof(DEVMODEA), sizeof(DEVMODEA), 0, DMPAPER_LETTER, DMORIENT_PORTRAIT);
    auto* dm = static_cast<DEVMODEA*>(GlobalLock(settings));
    HDC printer = CreateDCA("WINSPOOL", platform::kPdfPrinterName, nullptr, dm);
    GlobalUnlock(settings);
    ASSERT_NE(printer, nullptr);
    POINT device{-1, -1};
    // The device's own offset is asked for directly, so the expectations below hold whatever
    // margins the printer reports.
    ASSERT_EQ(Escape(printer, GETPRINTINGOFFSET, 0, nullptr, &device), 1);
    HDC memory = CreateCompatibleDC(nullptr);

    // This must run before a layout is made current: even a real printer DC then yields 0, 0.
    POINT none = PrintGetPrintingOffset(printer);
    EXPECT_EQ(none.x, 0) << "no current layout";
    EXPECT_EQ(none.y, 0);
    LayoutRecord layout;
    // Left and top differ, so a mix-up of the axes would show in the sums below.
    layout.page = LRect{960, 320, 960 + 8 * 23040, 11 * 23040};
    layout.printerDpi[0] = layout.printerDpi[1] = 600;
    // The shared view context now points at a local variable, so it has to be reset before this
    // test returns.
    app::CurrentView().layout = &layout;
    POINT p = PrintGetPrintingOffset(printer);
    EXPECT_EQ(p.x, 960 + UnitsFromPixels(device.x, 600));
    EXPECT_EQ(p.y, 320 + UnitsFromPixels(device.y, 600));
    POINT screen = PrintGetPrintingOffset(memory);
    EXPECT_EQ(screen.x, 960) << "a DC without the escape has no offset";
    EXPECT_EQ(screen.y, 320);
    app::CurrentView() = app::CurrentViewContext{};
    DeleteDC(memory);
    DeleteDC(printer);
    GlobalFree(settings);
}

TEST(ViewScroll, ThumbPositionsOfTheDesignSurface) {
    bool end = false;
    // The step per thumb position is rounded before it is multiplied: 99950 / 100 rounds to 1000,
    // times 10 is 10000. Multiplying first would give 9995.
    EXPECT_EQ(ViewThumbToPosition(true, 10, 100, 99950, &end), ((50 + 99950) / 100) * 10);
    EXPECT_FALSE(end);
    // A thumb at the full range returns the whole extent and reports the end.
    EXPECT_EQ(ViewThumbToPosition(false, 100, 100, 200000, &end), 200000);
    EXPECT_TRUE(end);
    EXPECT_EQ(ViewThumbToPosition(false, 1, 3, 10, &end), (10 + 1) / 3);
    // A range of 0 must give 0 rather than divide by it.
    EXPECT_EQ(ViewThumbToPosition(false, 5, 0, 10, &end), 0) << "no range";
}

