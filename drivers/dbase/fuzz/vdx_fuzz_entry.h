// One fuzz input for the own index file: a list of byte patches (and a cut)
// applied to a valid .VDX of a small table, which is then opened, searched,
// listed and written through the driver's slots.
#pragma once

#include <cstddef>
#include <cstdint>

int VdxFuzzOne(const uint8_t* data, size_t size);

// True once the valid table and index the patches apply to were made.
bool VdxFuzzSeedReady();
