/*
 * Turns device capabilities into a layout's page, printable area, resolution and surface extent.
 * PrintGetPageMetrics picks the DC, PageDeviceInfoFromDC reads it into plain numbers, and
 * PageMetricsFromDevice does the arithmetic without touching a device. A missing DC is no error:
 * its zeroed numbers lead to the screen resolution and a default paper size.
 */
#include "layout/page_metrics.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "layout/units.h"
#include "message_box.h"
#include "pending_services.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "platform/win_print.h"
#include "view_context.h"

namespace views {

namespace {

constexpr int kDefaultPaperString = 560;
// Both distances are in layout units, 23040 to the inch, so the page starts 1/24 inch from the
// surface's left edge.
constexpr int32_t kPageLeft = 960;
constexpr int32_t kSurfaceMargin = 4800;

// A string that cannot be loaded or does not start with a number gives 0, which selects Letter.
int CountryFromStrings() {
    char text[16] = {};
    if (app::UtilLoadString(kDefaultPaperString, text, sizeof text) <= 0) return 0;
    return std::atoi(text);
}

// The device's own size words end here.
constexpr size_t kDevModeSizeEnd = offsetof(DEVMODEA, dmDriverExtra) + sizeof(WORD);

}  // namespace

// The first size test keeps the reads of dmSize and dmDriverExtra inside the block. The block may
// be larger than stated but not smaller: 156 + 100 stated bytes in a block of 200 fail.
bool PrinterSettingsFit(HGLOBAL settings) {
    const size_t size = settings ? GlobalSize(settings) : 0;
    if (size < kDevModeSizeEnd) return false;
    const auto* devmode = static_cast<const DEVMODEA*>(GlobalLock(settings));
    if (!devmode) return false;
    const size_t stated = size_t{devmode->dmSize} + devmode->dmDriverExtra;
    GlobalUnlock(settings);
    return stated >= kDevModeSizeEnd && stated <= size;
}

PageDeviceInfo PageDeviceInfoFromDC(HDC dc) {
    PageDeviceInfo info;
    if (!dc) return info;
    info.dpiX = GetDeviceCaps(dc, LOGPIXELSX);
    info.dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    info.physicalWidth = GetDeviceCaps(dc, PHYSICALWIDTH);
    info.physicalHeight = GetDeviceCaps(dc, PHYSICALHEIGHT);
    info.offsetX = GetDeviceCaps(dc, PHYSICALOFFSETX);
    info.offsetY = GetDeviceCaps(dc, PHYSICALOFFSETY);
    info.printableWidth = GetDeviceCaps(dc, HORZRES);
    info.printableHeight = GetDeviceCaps(dc, VERTRES);
    // Used as a flag: a DC without a physical page, such as a screen's, counts as no printer, and
    // the default paper is taken instead.
    info.printerCount = info.physicalWidth > 0 ? 1 : 0;
    return info;
}

// Multiplies before dividing to keep the fraction until the end: at 300 dpi Letter is 2550 x 3300
// pixels and A4 2480 x 3507.
SIZE DefaultPaperForCountry(int country, int32_t dpi) {
    if (country == 0 || country == 1) return SIZE{dpi * 17 / 2, dpi * 11};
    return SIZE{static_cast<LONG>(int64_t{dpi} * 2100 / 254), static_cast<LONG>(int64_t{dpi} * 2970 / 254)};
}

SIZE PrintGetDefaultPaper(int32_t dpi) { return DefaultPaperForCountry(CountryFromStrings(), dpi); }

bool PrintAreaTooSmall(const LRect& page, const LRect& printable) {
    const int64_t pw = int64_t{page.right} - page.left, ph = int64_t{page.bottom} - page.top;
    const int64_t aw = int64_t{printable.right} - printable.left, ah = int64_t{printable.bottom} - printable.top;
    // Cross-multiplied to stay in integers: for a page 1000 wide, 900 still passes and 899 is too
    // small.
    return aw * 10 < pw * 9 || ah * 10 < ph * 9;
}

// For envelopes `m->page` must be filled in before the call. For other kinds with kKindPageGiven
// both page and printable area must be, since neither is changed here.
void PageMetricsFromDevice(uint16_t kind, const PageDeviceInfo& device, int32_t screenDpiX, int32_t screenDpiY,
                           PageMetrics* m) {
    int32_t dpiX = device.dpiX, dpiY = device.dpiY;
    SIZE paper{0, 0};
    bool ownPrintable = false;
    if (dpiX > 0) {
        if (dpiY <= 0) dpiY = dpiX;
        if (device.printerCount > 0) {
            paper = SIZE{device.physicalWidth, device.physicalHeight};
            ownPrintable = true;
        } else {
            // The device has a resolution but no sheet of its own, so the default paper is
            // measured at that resolution.
            paper = PrintGetDefaultPaper(dpiX);
        }
    } else {
        dpiX = screenDpiX > 0 ? screenDpiX : 96;
        dpiY = screenDpiY > 0 ? screenDpiY : dpiX;
        paper = PrintGetDefaultPaper(dpiX);
    }
    m->resolution[0] = dpiX;
    m->resolution[1] = dpiY;
    const bool envelope = KindIsEnvelope(kind);
    const bool pageGiven = !envelope && (kind & kKindPageGiven);
    if (!envelope && !pageGiven) {
        // Letter at 300 dpi is 2550 pixels or 195840 units wide, so its right edge is at 196800.
        m->page = LRect{kPageLeft, 0, kPageLeft + UnitsFromPixels(paper.cx, dpiX), UnitsFromPixels(paper.cy, dpiY)};
    }
    if (!pageGiven) {
        if (ownPrintable) {
            LRect p{m->page.left + UnitsFromPixels(device.offsetX, dpiX), m->page.top + UnitsFromPixels(device.offsetY, dpiY),
                    0, 0};
            // The device's offsets count from the sheet's corner, hence the page origin added
            // above. A printable size of 0 falls back to the page's edge.
            p.right = device.printableWidth ? p.left + UnitsFromPixels(device.printableWidth, dpiX) : m->page.right;
            p.bottom = device.printableHeight ? p.top + UnitsFromPixels(device.printableHeight, dpiY) : m->page.bottom;
            m->printable = p;
        } else {
            m->printable = m->page;
        }
    }
    // The printable area is turned by exchanging its axes, and the resolutions go with it. Without
    // a printer the area equals the page, so nothing is turned.
    if (envelope && PrintAreaTooSmall(m->page, m->printable)) {
        std::swap(m->resolution[0], m->resolution[1]);
        const LRect p = m->printable;
        m->printable = LRect{p.top, p.left, p.bottom, p.right};
    }
    // Comes last because it depends on the final page rectangle.
    m->surfaceExtent[0] = m->page.right + kSurfaceMargin;
    m->surfaceExtent[1] = m->page.bottom + kSurfaceMargin;
}

void PrintGetPageMetrics(uint16_t kind, HGLOBAL printerSettings, int32_t screenDpiX, int32_t screenDpiY,
                         PageMetrics* metrics) {
    // Without settings of its own a layout is measured on the default
    // printer's reference DC.
    if (!PrinterSettingsFit(printerSettings)) {
        // This DC is not deleted here, unlike the one created below.
        PageMetricsFromDevice(kind, PageDeviceInfoFromDC(app::PrintReferenceDC()), screenDpiX, screenDpiY, metrics);
        return;
    }
    const auto* devmode = static_cast<const DEVMODEA*>(GlobalLock(printerSettings));
    // The stored device name need not end within its field.
    char device[CCHDEVICENAME + 1] = {};
    if (devmode) std::memcpy(device, devmode->dmDeviceName, CCHDEVICENAME);
    // An information context is enough for reading capabilities. The settings stay locked until it
    // is created because `devmode` points into them.
    HDC dc = CreateICA("WINSPOOL", device, nullptr, devmode);
    GlobalUnlock(printerSettings);
    PageMetricsFromDevice(kind, PageDeviceInfoFromDC(dc), screenDpiX, screenDpiY, metrics);
    if (dc) DeleteDC(dc);
}

// The device's pixels are converted at the layout's printer resolution: 75 pixels at 300 dpi add
// 5760 units to the page's corner. Without a DC or the escape, the corner itself is returned.
POINT PrintGetPrintingOffset(HDC dc) {
    POINT offset{0, 0};
    int escape = GETPRINTINGOFFSET;
    if (dc && Escape(dc, QUERYESCSUPPORT, sizeof escape, reinterpret_cast<LPCSTR>(&escape), nullptr) > 0)
        if (Escape(dc, GETPRINTINGOFFSET, 0, nullptr, &offset) <= 0) offset = POINT{0, 0};
    const auto* layout = static_cast<const LayoutRecord*>(app::CurrentView().layout);
    if (!layout) return POINT{0, 0};
    return POINT{layout->page.left + UnitsFromPixels(offset.x, layout->printerDpi[0]),
                 layout->page.top + UnitsFromPixels(offset.y, layout->printerDpi[1])};
}

}  // namespace views
