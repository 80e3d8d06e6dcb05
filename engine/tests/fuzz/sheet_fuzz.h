// One damaged file through the engine's spreadsheet readers; the open status
// (or the close status after reading).
#pragma once

#include <cstddef>
#include <cstdint>

int FuzzSheetOnce(const uint8_t* data, size_t size);
