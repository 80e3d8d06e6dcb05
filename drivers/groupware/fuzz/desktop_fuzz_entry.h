// One fuzz input for the desktop-file reader: the whole input is the desktop
// object; every entry it keeps must have a title and path within their limits.
#pragma once

#include <cstddef>
#include <cstdint>

int FuzzDesktopFile(const uint8_t* data, size_t size);
