// Comparison, arithmetic and logic operators of the evaluator.
#include <cmath>
#include <cstdint>

#include "code_ops.h"
#include "operators.h"
#include "value_stack.h"

namespace expr {
namespace {

// 24 * 60 * 60 * 100, the hundredths of a second in one day.
constexpr int64_t kDayHundredths = 8640000;

bool IsDateOrTime(uint32_t t) { return t == kValueDate || t == kValueTime; }

// Overwrites the left cell with the outcome and drops the right one. On an error it returns before
// the pop, so both operands are still on the stack.
int Compare(uint8_t op) {
    ValueCell& right = *StackTop();
    ValueCell& left = *StackCell(StackDepth() - 2);
    int status = kExprOk;
    const int c = CompareCells(left, right, &status);
    if (status != kExprOk) return status;
    // For "not equal" this can be -1 as well as 1, so a reader must test the boolean against 0, as
    // Truth does, and not against 1.
    int16_t result = 0;
    switch (op) {
        case kOpLess: result = c < 0; break;
        case kOpGreater: result = c > 0; break;
        case kOpLessEqual: result = c <= 0; break;
        case kOpGreaterEqual: result = c >= 0; break;
        case kOpEqual: result = c == 0; break;
        default: result = static_cast<int16_t>(c); break;  // not equal: the compare result itself
    }
    PopCell();
    SetBoolean(left, result);
    return kExprOk;
}

// Text and boolean operands of add and subtract become numbers.
int Numeric(ValueCell& c) {
    return (c.type == kValueText || c.type == kValueBoolean) ? ToNumberCell(c) : kExprOk;
}

// Date and time sums (and a date or time minus another type); the left
// operand's date or time type wins. `sign` is 1 for add, -1 for subtract.
void DateTimeArithmetic(ValueCell& left, ValueCell& right, int sign) {
    const uint32_t type = IsDateOrTime(left.type) ? left.type : right.type;
    ConvertCell(left, type);
    ConvertCell(right, type);
    const uint32_t l = left.blank ? 0 : left.value.word, r = right.blank ? 0 : right.value.word;
    if (sign > 0 && type == kValueTime) {
        // Time sums wrap at midnight: 23:00 plus 2:00 is 8280000 + 720000 = 9000000, which leaves
        // 360000, or 1:00. The 64-bit sum keeps the addition from overflowing before the remainder
        // is taken.
        int64_t sum = (static_cast<int64_t>(l) + static_cast<int64_t>(r)) % kDayHundredths;
        SetWord(left, type, static_cast<uint32_t>(sum < 0 ? sum + kDayHundredths : sum));
        return;
    }
    SetWord(left, type, sign > 0 ? l + r : l - r);
}

// Settles the cases in a fixed order: a memo or picture on the right leaves the left operand as it
// is, then a blank left operand, then dates and times, then plain numbers. The later branches rely
// on the left cell not being blank.
int AddOrSubtract(int sign) {
    ValueCell& right = *StackTop();
    ValueCell& left = *StackCell(StackDepth() - 2);
    if (right.type == kValueMemo || right.type == kValuePicture) {
        PopCell();
        return kExprOk;
    }
    int status = Numeric(left);
    if (status == kExprOk) status = Numeric(right);
    if (status != kExprOk) return status;
    if (left.blank) {
        // A blank left operand takes the right value (negated for subtract).
        if (right.type == kValueNumber || sign < 0) {
            ToNumberCell(right);
            const double v = right.blank ? 0 : right.value.number;
            // Blank minus 5 gives -5, and blank minus a date gives a negative number. Blank plus a
            // date goes to the other branch and stays a date.
            SetNumber(left, sign > 0 ? v : -v);
        } else {
            SetWord(left, right.type, right.blank ? 0 : right.value.word);
        }
        PopCell();
        return kExprOk;
    }
    const bool leftDated = IsDateOrTime(left.type), rightDated = IsDateOrTime(right.type);
    if (leftDated || rightDated) {
        // Two dates or two times subtract to a plain number of days or hundredths. The 64-bit
        // subtraction lets it go below zero: day 100 minus day 103 gives -3.
        const bool difference = sign < 0 && leftDated && right.type == left.type;
        if (difference) {
            const int64_t l = left.value.word, r = right.blank ? 0 : right.value.word;
            SetNumber(left, static_cast<double>(l - r));
        } else {
            DateTimeArithmetic(left, right, sign);
        }
    } else {
        const double r = right.blank ? 0 : right.value.number;
        SetNumber(left, sign > 0 ? left.value.number + r : left.value.number - r);
    }
    PopCell();
    return kExprOk;
}

// A blank factor counts as 0. Dividing by 0 or by a blank gives a blank number, not an error, and
// KeepFirstOfTwo in summaries.cpp depends on that. The divisor is tested first, so a blank divided
// by 0 is blank, while a blank divided by 4 is 0.
int MultiplyOrDivide(bool divide) {
    ValueCell& right = *StackTop();
    ValueCell& left = *StackCell(StackDepth() - 2);
    int status = ToNumberCell(left);
    if (status == kExprOk) status = ToNumberCell(right);
    if (status != kExprOk) return status;
    if (!divide) {
        const bool zero = left.blank || right.blank;
        SetNumber(left, zero ? 0 : left.value.number * right.value.number);
    } else if (right.blank || right.value.number == 0) {
        SetBlank(left, kValueNumber);
    } else {
        SetNumber(left, left.blank ? 0 : left.value.number / right.value.number);
    }
    PopCell();
    return kExprOk;
}

// A blank operand becomes 0 and does not stay blank.
int Negate() {
    ValueCell& c = *StackTop();
    int status = ToNumberCell(c);
    if (status != kExprOk) return status;
    SetNumber(c, c.blank ? 0 : -c.value.number);
    return kExprOk;
}

// A blank counts as false, so "not" of a blank is true and "and" with a blank is false.
bool Truth(const ValueCell& c) { return !c.blank && BooleanOf(c) != 0; }

int Logic(uint8_t op) {
    if (op == kOpNot) {
        ValueCell& c = *StackTop();
        ToBooleanCell(c);
        SetBoolean(c, c.blank ? 1 : (BooleanOf(c) != 0 ? 0 : 1));
        return kExprOk;
    }
    ValueCell& right = *StackTop();
    ValueCell& left = *StackCell(StackDepth() - 2);
    ToBooleanCell(left);
    ToBooleanCell(right);
    bool result;
    if (op == kOpAnd) {
        result = Truth(left) && Truth(right);
    } else if (left.blank || right.blank) {
        result = left.blank ? Truth(right) : Truth(left);
    } else {
        result = Truth(left) || Truth(right);
    }
    PopCell();
    SetBoolean(left, result ? 1 : 0);
    return kExprOk;
}

}  // namespace

// The depth check here is what lets the operator functions take their cells without testing for a
// short stack. Too few operands and an unknown op both end as a syntax error.
int ApplyOperator(uint8_t op) {
    const int needed = (op == kOpNot || op == kOpNegate) ? 1 : 2;
    if (StackDepth() < needed) return kExprSyntaxError;
    switch (op) {
        case kOpLess:
        case kOpGreater:
        case kOpLessEqual:
        case kOpGreaterEqual:
        case kOpEqual:
        case kOpNotEqual: return Compare(op);
        case kOpNot:
        case kOpAnd:
        case kOpOr: return Logic(op);
        case kOpAdd: return AddOrSubtract(1);
        case kOpSubtract: return AddOrSubtract(-1);
        case kOpMultiply: return MultiplyOrDivide(false);
        case kOpDivide: return MultiplyOrDivide(true);
        case kOpNegate: return Negate();
        default: return kExprSyntaxError;
    }
}

}  // namespace expr
