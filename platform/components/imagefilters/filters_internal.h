// The built-in formats.
#pragma once

#include "image_filters.h"

namespace imgfilt {

FilterDef BmpFilter();
FilterDef PcxFilter();
FilterDef PngFilter();
FilterDef JpegFilter();
FilterDef TiffFilter();
FilterDef GifFilter();

// Row stride of 24-bit rows.
inline size_t Rows24Bytes(uint32_t width) { return ((static_cast<size_t>(width) * 24 + 31) / 32) * 4; }

}  // namespace imgfilt
