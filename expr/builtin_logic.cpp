// Built-in logical functions: replacing blanks, testing for blanks, lists,
// ranges and the caller's last-record predicate.
#include <string>

#include "builtin_support.h"
#include "builtin_tables.h"
#include "expr_state.h"
#include "operators.h"
#include "value_stack.h"

namespace expr {
namespace {

// Moves the value of `from` into `to` (both cells of the call).
void MoveCell(ValueCell& to, ValueCell& from) {
    ReleaseCellText(to);
    to = from;
    from.textSlot = -1;
}

// 7: a unless it is blank, else b.
int IfBlank(FunctionCall& f) {
    ValueCell& a = f.args[0];
    ValueCell& b = f.args[1];
    if (!a.blank) return b.type == kValueText ? ToTextCell(a) : kExprOk;
    if (b.type != kValueText)
        if (int s = ConvertCell(b, a.type)) return s;
    MoveCell(a, b);
    return kExprOk;
}

int IsBlank(FunctionCall& f) {
    ValueCell& v = f.args[0];
    const bool blank = v.blank || (v.type == kValueText && CellText(v).find_first_not_of(' ') == std::string::npos);
    return BooleanResult(v, blank);
}

int IsLastRecord(FunctionCall& f) {
    const ExpressionCallbackTable* callbacks = Callbacks();
    const bool last = callbacks && callbacks->lastRecordTest && callbacks->lastRecordTest(f.userData) != 0;
    return BooleanResult(f.args[0], last);
}

// The evaluator's comparison of `value` with `other`, on a copy of `value`
// where the comparison would convert it, so that the conversions of one
// comparison do not change the next.
int CompareCopy(ValueCell& value, ValueCell& other, int* result) {
    if (!CompareConvertsLeft(value.type, other.type)) {
        int status = kExprOk;
        *result = CompareCells(value, other, &status);
        return status;
    }
    ValueCell* copy = PushCopy(value);
    if (!copy) return StackDepth() >= kValueStackCells ? kExprStackOverflow : kExprBufferFull;
    int status = kExprOk;
    *result = CompareCells(*copy, other, &status);
    PopCell();
    return status;
}

int InList(FunctionCall& f) {
    bool found = false;
    for (int i = 1; i < f.count && !found; ++i) {
        int order = 0;
        if (int s = CompareCopy(f.args[0], f.args[i], &order)) return s;
        found = order == 0;
    }
    return BooleanResult(f.args[0], found);
}

int Between(FunctionCall& f) {
    int low = 0, high = 0;
    if (int s = CompareCopy(f.args[0], f.args[1], &low)) return s;
    if (int s = CompareCopy(f.args[0], f.args[2], &high)) return s;
    return BooleanResult(f.args[0], low >= 0 && high <= 0);
}

}  // namespace

const FunctionEntry kLogicFunctionEntries[] = {
    {7, IfBlank}, {24, IsBlank}, {85, IsLastRecord}, {106, InList}, {107, Between},
};
const size_t kLogicFunctionEntryCount = sizeof kLogicFunctionEntries / sizeof kLogicFunctionEntries[0];

}  // namespace expr
