// The data-source type records of the driver's three types.
#pragma once

#include <cstdint>

#include "driver_interface.h"

namespace lqvorlo {

inline constexpr uint32_t kTypeLocal = 17;
inline constexpr uint32_t kTypeServer = 18;
inline constexpr uint32_t kTypeDesktop = 19;
inline constexpr uint32_t kTypeCount = 3;

// Fills the record of type number 1, 2 or 3; `haveDesktop` tells whether the
// desktop list was read at start.
void FillTypeRecord(DataSourceTypeRecord* record, uint32_t number, bool haveDesktop);

}  // namespace lqvorlo
