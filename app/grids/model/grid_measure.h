// Measuring grid text: the line height and text width of a cell format's
// font, and the part operations built on them (heading line height, column
// widths from titles, row heights from the formats in use).
#pragma once

#include <cstdint>
#include <string>

#include "cell_format.h"

namespace grid {

// What the grids measure with, in twips. The default measures on a memory
// device context of the platform; tests may put their own in.
struct GridTextMetrics {
    int32_t (*lineHeight)(const CellFormat& format) = nullptr;
    int32_t (*textWidth)(const CellFormat& format, const std::string& text) = nullptr;
};
GridTextMetrics& TextMetrics();
// The platform's measure: the format's font (its height in twips, the
// default face) selected into a memory device context.
int32_t PlatformLineHeight(const CellFormat& format);
int32_t PlatformTextWidth(const CellFormat& format, const std::string& text);

}  // namespace grid
