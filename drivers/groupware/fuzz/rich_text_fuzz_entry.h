// One fuzz input for the rich-text memo value reader: the whole input is the
// value; every part the reader hands back must lie inside it.
#pragma once

#include <cstddef>
#include <cstdint>

int FuzzRichTextValue(const uint8_t* data, size_t size);
