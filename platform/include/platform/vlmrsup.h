// The support library's single entry: called with no arguments wherever a
// component finds an impossible state. It reports and returns; the caller
// carries on.
#pragma once

#include "platform/win_types.h"

extern "C" {
// Writes one line naming the calling module to standard error and counts.
PLATFORM_API void VlmrSupInternalError(void);
}

namespace platform {
// Reports made so far in this process (tests compare before and after).
PLATFORM_API unsigned long InternalErrorCount();
}  // namespace platform
