// Running summaries (functions 61 to 68): the caller's summary state, how
// records are added to and removed from it, and the value a formula reads.
#pragma once

#include <cstdint>

#include "vlmrexpr.h"

namespace expr {

// Pushes the value of summary `number` from its part of the summary state.
int PushRunningSummary(int number, const uint8_t* state);

}  // namespace expr
