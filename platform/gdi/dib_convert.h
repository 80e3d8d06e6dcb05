// Device-independent bitmaps to and from pixel arrays.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win_gdi.h"

namespace platform::gdi {

// Pixels of a DIB, top row first, as 0x00RRGGBB. Reads uncompressed and bit
// field DIBs, and run-length encoded ones (BI_RLE8/BI_RLE4, bottom-up, with
// the stream's length in biSizeImage). False for other formats and for
// sizes beyond reason.
bool DibToPixels(const BITMAPINFO* info, const void* bits, UINT usage, std::vector<uint32_t>& pixels, int& width,
                 int& height);
int DibRowBytes(int width, int bitsPerPixel);
int DibColorCount(const BITMAPINFOHEADER& header);
// Writes `lines` rows of pixels (top-down array) into DIB bits of the format
// `header` describes (bottom-up unless the height is negative). Palette
// formats take the colour table in `colors`, matched to the nearest entry.
void PixelsToDib(const std::vector<uint32_t>& pixels, int width, int height, const BITMAPINFOHEADER& header,
                 const RGBQUAD* colors, uint8_t* bits);

}  // namespace platform::gdi
