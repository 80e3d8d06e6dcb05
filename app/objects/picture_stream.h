// A filter stream over a locked picture value's data (the bytes after its
// header), named "Picture" as an image opened from a value is.
#pragma once

#include "image_filters.h"
#include "picture_value.h"

namespace objects {

struct PictStream {
    PictStream(const uint8_t* value, const PictHeader& header) {
        stream.data = value + memo_header::kSize;
        stream.length = header.totalLength - memo_header::kSize;
        stream.position = 0;
    }
    imgfilt::ImgStream stream;
};

}  // namespace objects
