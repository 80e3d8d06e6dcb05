// Values of running summaries as exprEval pushes them.
#include "function_dispatch.h"
#include "summaries.h"

namespace expr {

int PushSummaryValue(int number, const uint8_t* state) { return PushRunningSummary(number, state); }

}  // namespace expr
