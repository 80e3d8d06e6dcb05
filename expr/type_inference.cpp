// What byte code yields without running it: the value type and key length of
// its result, inferred on a stack of type cells.
#include <algorithm>
#include <cstring>
#include <vector>

#include "code_ops.h"
#include "expr_state.h"
#include "vlmrexpr.h"

namespace expr {
namespace {

// What is known of a value without running the code. dependsOnField becomes 1 once a field has
// gone into the value, and TypeStack::Reduce passes it on to results.
struct TypeCell {
    uint32_t length;
    uint32_t type;
    uint32_t dependsOnField;
};

constexpr uint32_t kNumberLength = 8;
constexpr uint32_t kWordLength = 4;
constexpr uint32_t kBooleanLength = 2;

// Width of a value of the cell's type when shown as text.
uint32_t DisplayWidth(const TypeCell& c) {
    // Memos and unknown types count as 0, which is why functions 9, 20 and 43 test IsMemo before
    // they add up widths.
    switch (c.type) {
        case kValueNumber: return 20;
        case kValueText: return c.length;
        case kValueDate: return 15;
        case kValueTime: return 30;
        case kValueBoolean: return 4;
        default: return 0;
    }
}

TypeCell Typed(uint32_t type, uint32_t length) { return {length, type, 0}; }
TypeCell Number() { return Typed(kValueNumber, kNumberLength); }
TypeCell Boolean() { return Typed(kValueBoolean, kBooleanLength); }
TypeCell Text(uint32_t length) { return Typed(kValueText, length); }
TypeCell Memo() { return Typed(kValueMemo, kWordLength); }
bool IsMemo(const TypeCell& c) { return c.type == kValueMemo; }

bool IsOneOf(int f, std::initializer_list<int> numbers) {
    return std::find(numbers.begin(), numbers.end(), f) != numbers.end();
}

// Functions that give a number whatever their arguments are. 61, 64 and 65 are absent because
// FunctionType looks at their first argument before it asks here.
bool YieldsNumber(int f) {
    return (f >= 0 && f <= 6) ||
           IsOneOf(f, {10, 12, 14, 15, 16, 18, 19, 21, 22, 26, 28, 29, 32, 33, 34, 36, 37, 38, 41, 42, 45, 46, 47, 48,
                      49, 50, 51, 52, 57, 59, 60, 62, 63, 66, 67, 68, 71, 72, 73, 74, 75, 76, 77});
}
bool YieldsBoolean(int f) { return IsOneOf(f, {24, 27, 39, 69, 70, 83, 85}) || (f >= 106 && f <= 108) || (f >= 113 && f <= 122); }

// The type of a call of function `f` over the argument cells `args`.
TypeCell FunctionType(int f, const TypeCell* args, size_t count) {
    // A missing argument stands in as a number, so it counts with a display width of 20 instead of
    // reading past the cells.
    const auto arg = [&](size_t i) { return i < count ? args[i] : Typed(kValueNumber, 0); };
    if (IsOneOf(f, {61, 64, 65})) {
        const TypeCell a = arg(0);
        // A date or time argument keeps its type; anything else gives a number.
        return (a.type == kValueDate || a.type == kValueTime) ? Typed(a.type, kWordLength) : Number();
    }
    if (YieldsNumber(f)) return Number();
    if (YieldsBoolean(f)) return Boolean();
    if (IsOneOf(f, {11, 54, 82})) return Typed(kValueDate, kWordLength);
    if (IsOneOf(f, {53, 78, 81})) return Typed(kValueTime, kWordLength);
    switch (f) {
        case 8: return Text(2);
        case 13:
        case 35: return Text(10);
        case 17:
        case 84:
        case 109:
        case 112: return Text(255);
        case 79: return Text(52);
        case 80: {
            const ExpressionSettingsRecord& s = Settings();
            // The field may be full without a NUL, so the length is bounded by its size. The
            // longer of the two texts sets the width.
            const uint32_t am = static_cast<uint32_t>(strnlen(s.amText, sizeof s.amText));
            const uint32_t pm = static_cast<uint32_t>(strnlen(s.pmText, sizeof s.pmText));
            return Text(std::max(am, pm) + 24);
        }
        case 9: {
            // The widths add up, so a number and a text of 5 give 20 + 5 = 25. One memo among the
            // arguments makes the whole result a memo.
            uint32_t width = 0;
            for (size_t i = 0; i < count; ++i) {
                if (IsMemo(args[i])) return Memo();
                width += DisplayWidth(args[i]);
            }
            return Text(width);
        }
        case 20: {
            if (IsMemo(arg(0))) return Memo();
            const uint32_t w = DisplayWidth(arg(0));
            // The largest whole multiple of the width within 256, plus one: width 20 fits 12
            // times, giving 12 * 20 + 1 = 241.
            return Text(w == 0 ? 1 : w * (256 / w) + 1);  // 0 would divide by zero
        }
        case 43: {
            if (IsMemo(arg(0)) || IsMemo(arg(3))) return Memo();
            // One less than both widths together, held at 0 so that the unsigned length cannot
            // wrap. A number and a text of 5 give 24.
            const uint32_t sum = DisplayWidth(arg(0)) + DisplayWidth(arg(3));
            return Text(sum > 0 ? sum - 1 : 0);
        }
        case 7:
        case 23: {
            // Two candidate results, at arguments 0 and 1 for function 7 and at 1 and 2 for
            // function 23. If neither is text, the first alone decides type and length; otherwise
            // the wider one sets the text length.
            const TypeCell a = f == 7 ? arg(0) : arg(1), b = f == 7 ? arg(1) : arg(2);
            if (a.type != kValueText && b.type != kValueText) return Typed(a.type, a.length);
            if (IsMemo(b)) return Memo();
            return Text(std::max(DisplayWidth(a), DisplayWidth(b)));
        }
        default: {
            // A text or memo argument passes through with its length; other types become text of
            // their display width, so a date gives 15.
            const TypeCell a = arg(0);
            if (a.type == kValueText || IsMemo(a)) return Typed(a.type, a.length);
            return Text(DisplayWidth(a));  // 25, 30, 31, 40, 44, 55, 56, 58, 110, 111
        }
    }
}

// Step leaves the stack alone for these, arguments included, so a call's first argument cell stays
// in place and the argument count is ignored.
bool ChangesNothing(int f) { return f >= 86 && f <= 105; }

// Subtracting two dates or two times gives a number. Otherwise a date on either side makes a date,
// then a time on either side makes a time: date plus time is a date, date minus number is a date.
TypeCell SumType(const TypeCell& left, const TypeCell& right, bool subtract) {
    if (subtract && left.type == right.type && (left.type == kValueDate || left.type == kValueTime)) return Number();
    for (const TypeCell* c : {&right, &left})
        if (c->type == kValueDate) return Typed(kValueDate, kWordLength);
    for (const TypeCell* c : {&right, &left})
        if (c->type == kValueTime) return Typed(kValueTime, kWordLength);
    return Number();
}

// Reads the type from the byte after the opcode and, for text, a 16-bit length at offset 6. `cell`
// is written only for a type that has a key form, so check the status before using it.
int FieldType(const uint8_t* op, TypeCell* cell) {
    const uint32_t type = op[1];
    switch (type) {
        case kValueNumber: *cell = Number(); break;
        case kValueText: *cell = Text(ReadCode<uint16_t>(op + 6)); break;
        case kValueDate:
        case kValueTime:
        case kValueMemo: *cell = Typed(type, kWordLength); break;
        case kValueBoolean: *cell = Boolean(); break;
        default: return kExprNoKeyForm;
    }
    cell->dependsOnField = 1;
    return kExprOk;
}

// Stands in for the value stack and has the same limit of kValueStackCells. Reduce and Top do no
// checking of their own: call Has(n) first, or the index arithmetic runs below the first cell.
class TypeStack {
public:
    bool Push(TypeCell c) {
        if (cells_.size() >= kValueStackCells) return false;
        cells_.push_back(c);
        return true;
    }
    bool Has(size_t n) const { return cells_.size() >= n; }
    // Replaces the top `n` cells by `result`, which takes over their field flags.
    void Reduce(size_t n, TypeCell result) {
        // The flags must be gathered before the resize discards the operands.
        for (size_t i = cells_.size() - n; i < cells_.size(); ++i) result.dependsOnField |= cells_[i].dependsOnField;
        cells_.resize(cells_.size() - n);
        cells_.push_back(result);
    }
    // Points at the deepest of the top `n` cells, so the left operand or first argument is element
    // 0. The pointer does not outlive a Push or Reduce.
    const TypeCell* Top(size_t n) const { return cells_.data() + cells_.size() - n; }
    size_t Depth() const { return cells_.size(); }

private:
    std::vector<TypeCell> cells_;
};

// Applies one instruction to the stack and returns a status. A stack with too few cells is
// reported as kExprInvalidDate here and in exprType.
int Step(const uint8_t* p, TypeStack& stack) {
    const uint8_t op = p[0];
    TypeCell cell{};
    switch (op) {
        case kOpNumber: return stack.Push(Number()) ? kExprOk : kExprStackOverflow;
        case kOpText:
        case kOpNumberFormat:
        // The byte after the opcode plus one: a byte of 9 gives length 10.
        case kOpDateFormat: return stack.Push(Text(p[1] + 1u)) ? kExprOk : kExprStackOverflow;
        case kOpDate: return stack.Push(Typed(kValueDate, kWordLength)) ? kExprOk : kExprStackOverflow;
        case kOpTime: return stack.Push(Typed(kValueTime, kWordLength)) ? kExprOk : kExprStackOverflow;
        case kOpField: {
            const int status = FieldType(p, &cell);
            if (status != kExprOk) return status;
            return stack.Push(cell) ? kExprOk : kExprStackOverflow;
        }
        case kOpNot:
        case kOpNegate:
            if (!stack.Has(1)) return kExprInvalidDate;
            stack.Reduce(1, op == kOpNot ? Boolean() : Number());
            return kExprOk;
        case kOpFunction: {
            const int f = ReadCode<uint16_t>(p + 1);
            const size_t count = ReadCode<uint16_t>(p + 3);
            if (ChangesNothing(f)) return kExprOk;
            if (!stack.Has(count)) return kExprInvalidDate;
            // Worked out before Reduce, because the arguments are read in place on the stack.
            const TypeCell result = FunctionType(f, stack.Top(count), count);
            // Only a call without arguments makes the stack deeper, so only it can overflow;
            // Reduce with one or more cells never grows it.
            if (count == 0) return stack.Push(result) ? kExprOk : kExprStackOverflow;
            stack.Reduce(count, result);
            return kExprOk;
        }
        default:
            // Relies on the codes from kOpLess to kOpDivide being consecutive two-operand
            // instructions. Add and subtract depend on their operands, multiply and divide give
            // numbers, and the rest of the range gives booleans.
            if (op >= kOpLess && op <= kOpDivide) {
                if (!stack.Has(2)) return kExprInvalidDate;
                const TypeCell* operands = stack.Top(2);
                if (op == kOpAdd || op == kOpSubtract) cell = SumType(operands[0], operands[1], op == kOpSubtract);
                else cell = (op == kOpMultiply || op == kOpDivide) ? Number() : Boolean();
                stack.Reduce(2, cell);
            }
            return kExprOk;  // 18 to 20, 22, 24, 25: no value of their own
    }
}

}  // namespace
}  // namespace expr

using namespace expr;

// Walks the code up to kOpEnd, which must be present because no length is passed in. The top cell
// is the answer. Both outputs are optional and stay untouched unless the call returns kExprOk.
VLMR_EXPORT int exprType(const uint8_t* code, uint32_t* valueType, uint32_t* length) {
    if (!code) return kExprInvalidDate;
    TypeStack stack;
    for (const uint8_t* p = code; *p != kOpEnd; p += OpLength(p)) {
        const int status = Step(p, stack);
        if (status != kExprOk) return status;
    }
    if (!stack.Has(1)) return kExprInvalidDate;
    const TypeCell& result = *stack.Top(1);
    if (valueType) *valueType = result.type;
    if (length) *length = result.length;
    return kExprOk;
}
