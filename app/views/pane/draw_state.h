// The drawing state the views paint with: one cached pen, brush, shadow
// brush, background colour, font and text colour of the current drawing
// DC, made from an object's style block and kept while the next object
// asks for the same; the reset around every change of DC; small geometry
// services of views with repeated rows.
#pragma once

#include <cstdint>

#include "model/view_records.h"
#include "platform/win_gdi.h"

namespace views {

// The style block and font part exchanged with the object code (the
// 30-byte group of an object slot; parts carry no font).
struct StyleWithFont {
    ObjStyleBlock style;
    ObjFontPart font;
};
StyleWithFont StyleOfSlot(const ObjSlot* slot);
StyleWithFont StyleOfPart(const ObjStyleBlock& style);

// What is cached, as tests see it.
struct DrawCacheState {
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HBRUSH shadowBrush = nullptr;
    HFONT font = nullptr;
    uint32_t lineColour = 0;
    uint32_t lineKind = 0;
    uint16_t lineWidth = 0;
    uint32_t fillColour = 0;
    uint32_t shadowColour = 0;
    uint32_t backgroundKey = 0;
    uint32_t textColour = 0;
    uint32_t penScale = 0;
    uint32_t fontScale = 0;
    uint32_t scale = 16;
    ObjFontPart fontKey{};
    bool fontKeySet = false;
    HDC fontDC = nullptr;
    bool measuringHasFont = false;
    int32_t lineWidthCode = 4095;
    TEXTMETRICA measureMetrics{};
    TEXTMETRICA referenceMetrics{};
    bool suspended = false;   // the grid sets it while its cell renderer draws
};
DrawCacheState& DrawCache();

// Start-up state: nothing cached, the selection-handle template.
void DrawInitGlobals();
// Selects the stock pen, brush and font and deletes what was cached.
void DrawResetGdiCache();
// Selects the style's pen, brush and background (and with flags bit 0x1 its
// font and text colour) into the current drawing DC through the cache.
void DrawSelectObjectPens(const StyleWithFont& style, uint32_t flags);
// The same with black line and text, no fill and no shadow.
void DrawSelectPensNoFill(const StyleWithFont& style, uint32_t flags);
// Converts points of a DC's pixels in place to millimetres: at a zoom other
// than 100 % each coordinate is first brought to 100 % (x 100 / zoom), then
// x x 25.4 / the DC's horizontal and y / its vertical pixels per inch, each
// rounded. Returns the DC.
HDC DrawPixelsToMillimetres(HDC dc, POINT* points, int count, int zoom);
// The outline of a layout rectangle in window coordinates: solid blue,
// one drawing unit, no brush.
void DrawMarkFrame(const LRect& rect);

// Repeated rows: a row origin (row index, x, y) and the inverse.
struct RowOrigin {
    int32_t row = 1;
    int32_t x = 0;
    int32_t y = 0;
};
RowOrigin ViewRepeatRowOrigin(const RowOrigin& position, int32_t firstRow, int32_t rowHeight);
RowOrigin ViewRowAtPoint(int32_t x, int32_t y, int32_t firstRow, int32_t rowHeight);
POINT ViewScalePoint(int32_t x, int32_t y, uint32_t scale);

// An object style block of a document of `version` (old formats derive the
// text, shadow and line kind).
bool ObjStyleBlockRead(ObjStyleBlock* block, uint32_t version);

}  // namespace views
