// Walking expression byte code operation by operation (display formats read
// back by the format dialog).
#pragma once

#include <cstdint>

#include "vlmr_export.h"

// Bytes of the operation at `op` (an end operation counts 1); for code that
// exprCodeFits accepted.
VLMR_EXPORT uint32_t exprOpLength(const uint8_t* op);
