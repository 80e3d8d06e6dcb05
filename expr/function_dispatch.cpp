#include "function_dispatch.h"

#include "builtin_tables.h"

#include "builtin_functions.h"
#include "function_tables.h"
#include "value_stack.h"

namespace expr {
namespace {

FunctionHandler LookUpHandler(int number) {
    for (size_t i = 0; i < kBuiltinFunctionTableSize; ++i)
        if (kBuiltinFunctionTable[i].number == number) return kBuiltinFunctionTable[i].handler;
    return FindFamilyHandler(number);
}

// Every function's handler by its number, looked up once: a formula
// evaluated for each record of a scan calls its functions every time.
struct HandlerTable {
    FunctionHandler byNumber[kBuiltinFunctionCount];
    HandlerTable() {
        for (int n = 0; n < kBuiltinFunctionCount; ++n) byNumber[n] = LookUpHandler(n);
    }
};

FunctionHandler FindHandler(int number) {
    static const HandlerTable table;
    return table.byNumber[number];
}

}  // namespace

int CallFunction(int number, int count, void* userData) {
    if (number < 0 || number >= kBuiltinFunctionCount || count < 0) return kExprWrongArgumentCount;
    const int32_t expected = kArgumentCounts[number];
    if ((expected != -1 && expected != count) || StackDepth() < count) return kExprWrongArgumentCount;
    FunctionHandler handler = FindHandler(number);
    if (!handler) return kExprOk;  // numbers without an operation leave the stack as it was
    if (count == 0 && !PushCell()) return kExprStackOverflow;
    const int cells = count == 0 ? 1 : count;
    FunctionCall call{StackCell(StackDepth() - cells), count, userData};
    const int status = handler(call);
    if (status != kExprOk) return status;
    UnwindStack(StackDepth() - cells + 1);
    return kExprOk;
}

}  // namespace expr
