// The evaluator's operators: each works on the top cells of the value stack
// and leaves its result in place of its left (or only) operand.
#pragma once

#include <cstdint>

#include "expr_types.h"

namespace expr {

// The evaluator's case flag: texts compare case-sensitively while it is set.
bool CaseSensitiveTexts();
void SetCaseSensitiveTexts(bool on);

// Compare result of two cells (-1, 0, 1) by the evaluator's rules; may
// convert either cell in place. Returns 0 or -2000 through `status`.
int CompareCells(ValueCell& left, ValueCell& right, int* status);
// Whether CompareCells converts its left cell for these value types.
bool CompareConvertsLeft(uint32_t leftType, uint32_t rightType);

// Ops 1 to 14 on the stack; 0 or an error code.
int ApplyOperator(uint8_t op);

}  // namespace expr
