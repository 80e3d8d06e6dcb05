// Tables of the built-in function families, by function number. The
// dispatcher looks a number up in each of them.
#pragma once

#include <cstddef>

#include "function_dispatch.h"

namespace expr {

extern const FunctionEntry kNumberFunctionEntries[];
extern const size_t kNumberFunctionEntryCount;
extern const FunctionEntry kFinanceFunctionEntries[];
extern const size_t kFinanceFunctionEntryCount;
extern const FunctionEntry kTextFunctionEntries[];
extern const size_t kTextFunctionEntryCount;
extern const FunctionEntry kDateFunctionEntries[];
extern const size_t kDateFunctionEntryCount;
extern const FunctionEntry kLogicFunctionEntries[];
extern const size_t kLogicFunctionEntryCount;
extern const FunctionEntry kSoundFunctionEntries[];
extern const size_t kSoundFunctionEntryCount;
extern const FunctionEntry kWordFunctionEntries[];
extern const size_t kWordFunctionEntryCount;

// The handler of `number` in the family tables above; null when none has it.
FunctionHandler FindFamilyHandler(int number);

}  // namespace expr
