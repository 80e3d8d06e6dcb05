#include "code_ops.h"

#include <vector>

#include "expr_code_walk.h"
#include "vlmrexpr.h"

#include "function_tables.h"

namespace expr {

bool IsSummaryFunction(int function) {
    return function >= 0 && function < 123 && kSummaryStateSizes[function] != 0;
}

size_t OpLength(const uint8_t* op) {
    switch (op[0]) {
        case kOpFunction: return IsSummaryFunction(ReadCode<uint16_t>(op + 1)) ? 7 : 5;
        case kOpNumber: return 9;
        case kOpText:
        case kOpNumberFormat:
        case kOpDateFormat: return static_cast<size_t>(op[1]) + 3;
        case kOpField: return 8;
        case kOpSkip: return 3;
        case kOpDate:
        case kOpTime: return 5;
        default: return 1;
    }
}

}  // namespace expr

using namespace expr;

VLMR_EXPORT uint32_t exprOpLength(const uint8_t* op) { return op ? static_cast<uint32_t>(OpLength(op)) : 0; }

VLMR_EXPORT int exprCodeFits(const uint8_t* code, uint32_t length) {
    if (!code) return 0;
    // Where operations begin, and where skips land: a skip from outside
    // code must land on an operation of it, never past its end operation.
    std::vector<bool> starts(static_cast<size_t>(length) + 1, false);
    std::vector<size_t> targets;
    size_t at = 0;
    while (at < length) {
        const uint8_t op = code[at];
        starts[at] = true;
        if (op == kOpEnd) {
            for (size_t target : targets)
                if (target > at || !starts[target]) return 0;
            return 1;
        }
        // The length of a function operation depends on its number (2 bytes).
        if (op == kOpFunction && length - at < 3) return 0;
        if ((op == kOpText || op == kOpNumberFormat || op == kOpDateFormat) && length - at < 2) return 0;
        const size_t n = OpLength(code + at);
        if (n > length - at) return 0;
        if (op == kOpSkip) targets.push_back(at + n + ReadCode<uint16_t>(code + at + 1));
        at += n;
    }
    return 0;
}
