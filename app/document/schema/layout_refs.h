// Where a field is shown on a layout, as the layout's objects report their
// field references (the views answer through their neighbour interface).
#pragma once

#include <cstdint>

namespace schema {

// The smallest reference index above start whose reference names the field;
// 0 when there is none.
uint32_t LayoutForEachFieldRef(uint32_t fieldId, const void* layout, uint32_t start);

}  // namespace schema
