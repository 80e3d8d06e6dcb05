// Fuzz inputs for the sharing files: the first byte picks the reader (0 a
// new-form lock block, 1 an old-form lock file image, 2 PDOXUSRS.LCK, 3 and
// 4 the control file of the new and old form), the rest is the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

int PxFuzzNetOne(const uint8_t* data, size_t size);
// A valid file of each kind (with its selector byte): seeds.
std::vector<std::vector<uint8_t>> PxFuzzNetSeeds();
