// Fixed facts about the built-in functions, by function number 0 to 122.
#pragma once

#include <cstdint>

namespace expr {

// Arguments each function takes; -1 for any number.
extern const int32_t kArgumentCounts[123];
// Bytes of running-summary state; 0 for every function that is no summary.
extern const int32_t kSummaryStateSizes[123];

}  // namespace expr
