// The formula @-functions on time stamps and on numbers. A stamp value is
// the stored 8 bytes read as one little-endian number: the time of day in
// hundredths in the low half, the day number in the high half (kNoPart for
// a missing half).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formula_eval.h"

namespace vorlo {

// The function's own spelling of a name in any case and the bounds of its
// argument count; false when it is none of these.
bool TimeOrNumberFunction(const std::string& name, const char*& known, int& minArgs, int& maxArgs);
// Evaluates one of them on its evaluated arguments.
FormulaValue CallTimeOrNumberFunction(const std::string& name, const std::vector<FormulaValue>& args);
// A stamp plus or minus seconds, or the seconds from one stamp to another;
// false when neither operand is a stamp.
bool StampArithmetic(const FormulaValue& a, const FormulaValue& b, const std::string& op, FormulaValue& out);
// A stamp as the client writes it ("2026-12-15 03:25:00.00", either half alone).
std::string StampText(uint64_t stamp);

}  // namespace vorlo
