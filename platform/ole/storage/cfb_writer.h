// Writing an element tree as a version 3 compound file image.
#pragma once

#include "byte_store.h"
#include "element.h"

namespace platform::cfb {

// Where a stream's bytes lie in a new image (one contiguous run each).
struct Placement {
    Element* stream;
    uint64_t offset;
};

// Builds the complete image of the tree. Streams not held in memory are read
// from `medium` (the image the tree was read from or last written to).
HRESULT BuildImage(Element& root, ByteStore& medium, std::vector<uint8_t>& image, std::vector<Placement>& placed);

}  // namespace platform::cfb
