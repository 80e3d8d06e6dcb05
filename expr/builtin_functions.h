// The table of built-in function handlers, by function number.
#pragma once

#include <cstddef>

#include "function_dispatch.h"

namespace expr {

extern const FunctionEntry kBuiltinFunctionTable[];
extern const size_t kBuiltinFunctionTableSize;

}  // namespace expr
