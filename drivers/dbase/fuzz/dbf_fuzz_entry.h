// One fuzz input: the bytes become a table file that is opened, counted and
// walked in both directions through the driver's slots.
#pragma once

#include <cstddef>
#include <cstdint>

int DbfFuzzOne(const uint8_t* data, size_t size);
