// One fuzz input: the bytes become a table file whose header is parsed, whose
// blocks are read as index blocks and which is opened and walked through the
// block cache.
#pragma once

#include <cstddef>
#include <cstdint>

int PxFuzzOne(const uint8_t* data, size_t size);
