// Rectangles of a layout's areas, parts and objects, the drawing origin,
// and a few drawing and dialog measurements.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace app {

// Area codes 1 header, 2 footer, 3 and 4 margins, 5 page; other codes are
// band types of a part record (16 and 17 take every band off); with 0x100
// the band's own rectangle.
inline constexpr int kAreaPage = 5;
inline constexpr int kBandItself = 0x100;
RECT LayoutGetAreaRect(const void* partRecord, int code, uint32_t mask, const RECT& start);
// The rectangle of part n of the current layout.
void LayoutGetPartRect(int part, RECT* rectangle);

// The rectangle of the part that holds objects of a part code: header and
// footer (1, 2) when the layout shows them, margins (3, 4) when page areas
// or data are shown, band rectangles of the current part, else the page;
// moved to the drawing origin while one is active. Twips, the views'
// logical units.
RECT LayoutGetObjectPartRect(int partCode);

// The current drawing origin; callers save and restore it around drawing
// with another origin.
struct DrawOriginRecord {
    POINT origin{0, 0};
    bool active = false;
};
DrawOriginRecord& LayoutGetDrawOrigin();

// The bounding rectangle of the current page's selected objects (every
// object with flags bit 0x4000) of one part (0: any); their widths and
// heights summed into *size. The number of objects taken.
int LayoutGetObjectsRect(RECT* rectangle, SIZE* size, uint32_t flags, int part);

// The default font's id in the font table: face name string 8200, style 34.
inline constexpr int kStringDefaultFace = 8200;
inline constexpr int kDefaultFontStyle = 34;
int FontGetDefaultId();
// The character height of a dialog item's font.
struct DlgItemFontRecord {
    int itemId = 0;
    int height = 0;
};
void DlgGetItemFontHeight(HWND dialog, DlgItemFontRecord* record);
// Draws a bitmap at a position, its size converted to logical units.
BOOL GdiDrawBitmap(HDC dc, HBITMAP bitmap, int x, int y, DWORD rop);

}  // namespace app
