#include "code_ops.h"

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
