// Run-length encoded DIB bits (BI_RLE8, BI_RLE4) to one colour index per
// pixel. The decoder never writes outside the image, whatever the stream.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace platform::gdi {

enum class RleResult {
    Complete,   // the stream ended with its end-of-bitmap mark
    Truncated,  // the data ran out first; what was decoded stays
    Overrun,    // runs or moves went past the image; those pixels were dropped
};

// `indexes` gets width*height entries in stored row order (row 0 is the
// first row of the stream, the bottom of a bottom-up DIB); pixels the stream
// skips keep index 0.
RleResult DecodeRle(std::span<const uint8_t> stream, int bitsPerPixel, int width, int height,
                    std::vector<uint8_t>& indexes);

}  // namespace platform::gdi
