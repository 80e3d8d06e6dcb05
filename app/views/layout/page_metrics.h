// The page of a layout as the printer gives it: resolution, sheet, printable
// area and the design surface around it.
#pragma once

#include <cstdint>

#include "model/view_records.h"

namespace views {

// What a reference device tells about its page (pixels at its resolution).
struct PageDeviceInfo {
    int32_t dpiX = 0;           // 0: the device reports no resolution
    int32_t dpiY = 0;
    int printerCount = 0;       // installed printers
    int32_t physicalWidth = 0;
    int32_t physicalHeight = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    int32_t printableWidth = 0; // HORZRES, VERTRES
    int32_t printableHeight = 0;
};

// Reads the device capabilities of a reference DC (null: none).
PageDeviceInfo PageDeviceInfoFromDC(HDC dc);

// Letter or A4 by string 560 (0 or 1 Letter), in pixels at the resolution.
SIZE PrintGetDefaultPaper(int32_t dpi);
// Letter or A4 by a country value.
SIZE DefaultPaperForCountry(int country, int32_t dpi);
// Whether the printable area is narrower or lower than 90 % of the page.
bool PrintAreaTooSmall(const LRect& page, const LRect& printable);

struct PageMetrics {
    int32_t resolution[2] = {};
    LRect page;
    int32_t surfaceExtent[2] = {};
    LRect printable;
};

// Whether a printer settings block holds the whole device mode its own
// size words state (a block read from a file may be cut short).
bool PrinterSettingsFit(HGLOBAL settings);

// The page metrics of a layout kind from what the device reports; `page`
// carries the given page rectangle in and the result out.
void PageMetricsFromDevice(uint16_t kind, const PageDeviceInfo& device, int32_t screenDpiX, int32_t screenDpiY,
                           PageMetrics* metrics);

// The same with the reference DC of the printer settings (a DEVMODE block)
// or, without settings or with settings that do not fit their block, the
// default printer's.
void PrintGetPageMetrics(uint16_t kind, HGLOBAL printerSettings, int32_t screenDpiX, int32_t screenDpiY,
                         PageMetrics* metrics);

// The printing offset of a printer DC that supports the GETPRINTINGOFFSET
// escape (else 0, 0), in layout units at the current layout's printer
// resolution from its page's top left corner; 0, 0 without a current layout.
POINT PrintGetPrintingOffset(HDC dc);

}  // namespace views
