// Colours of the views: the program's palette from the language library's
// COLORMAP, the colour list the property panel offers, colour matching and
// the shared background brush.
#pragma once

#include <cstdint>
#include <vector>

#include "model/view_records.h"
#include "platform/win_gdi.h"

namespace views {

inline constexpr int kMsgResourceMissing = 32769;
inline constexpr int kColourListResource = 26992;
inline constexpr uint32_t kColourListMax = 272;

// The palette entries of a COLORMAP resource image (u16 unused, u16 count,
// count x three u16: the low byte of each counts); false when the image is
// short or holds more than 256 entries.
bool ParseColorMap(const uint8_t* data, size_t size, std::vector<PALETTEENTRY>* out);
// The colours of a colour-list image (u32 count, count x u32); at most 272.
bool ParseColorTable(const uint8_t* data, size_t size, std::vector<uint32_t>* out);

// The palette from the language library (or the module given), made once
// and kept; null (after message 32769) when the resource is missing or
// unreadable.
HPALETTE LoadColorMapPalette(HMODULE from = nullptr);
const std::vector<uint32_t>* LoadColorTable(HMODULE from = nullptr);
// The palette the program made (null before or without one).
HPALETTE ProgramPalette();
void FreeProgramColours();

// A palette-relative colour (bit 0x2000000) on a palette device stays; any
// other the nearest colour of the device.
COLORREF DrawMatchColor(HDC dc, uint32_t colour);
// Background and text colour and opaque mode for a style; a background of
// none becomes black or white, contrasting with the text colour. Returns
// the shared solid brush of that colour, aligned to the window modulo 7.
HBRUSH DrawPrepareBackground(HDC dc, const ObjStyleBlock& style, HWND window = nullptr);
// The background colour chosen for a style (the rule above).
COLORREF BackgroundColourFor(const ObjStyleBlock& style);

}  // namespace views

namespace views {

// Draws a bitmap with one colour left out, through a monochrome mask (AND
// of the mask, then OR of the masked picture); negative extents mirror it.
void DrawTransparentBitmap(HDC dc, HBITMAP bitmap, int x, int y, int width, int height, COLORREF transparent,
                           int sourceX, int sourceY, bool mirrorX, bool mirrorY);
// The whole bitmap at (x, y), its size taken in logical units.
void DrawBitmapTransparent(HDC dc, HBITMAP bitmap, int x, int y, COLORREF transparent);

}  // namespace views
