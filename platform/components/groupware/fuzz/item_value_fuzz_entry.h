// One fuzz input for the item-value decoders and the view design readers:
// the first byte picks the reader, the rest is the value.
#pragma once

#include <cstddef>
#include <cstdint>

int FuzzItemValue(const uint8_t* data, size_t size);
