// Engine buffers from moveable global memory, locked for their whole life;
// the memory handle sits in the 4 bytes in front of the returned address.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lqpdx {

// A zeroed buffer of `size` bytes, or nullptr without memory.
uint8_t* PxAlloc(size_t size);
void PxFree(uint8_t* p);

}  // namespace lqpdx
