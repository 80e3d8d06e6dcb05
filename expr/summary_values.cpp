// Values of running summaries as exprEval pushes them.
#include "function_dispatch.h"

namespace expr {

// The summary state and its updates belong with exprSumInit, exprSumInc and
// exprSumDec; until they exist, a formula with a summary cannot be evaluated.
int PushSummaryValue(int /*number*/, const uint8_t* /*state*/) { return kExprNotSupported; }

}  // namespace expr
