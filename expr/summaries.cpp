/*
 * Keeps running totals for the summary functions of an expression while records are added or taken
 * back. For each record the code is walked from summary to summary; the argument code in front of
 * each is copied out, evaluated on its own and folded into that summary's part of the state block.
 * The part's offset is stored in the summary's op, and exprSumInit must have cleared the parts
 * before the first record. Adding, removing and pushing a result all address a part by fixed byte
 * offsets, so a change of layout must be made in all of them.
 */
#include "summaries.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "code_ops.h"
#include "function_tables.h"
#include "value_stack.h"
#include "vlmrexpr.h"

namespace expr {
namespace {

enum SummaryFunction : int {
    kAverage = 61, kCount = 62, kSum = 63, kMinimum = 64, kMaximum = 65,
    kStdDev = 66, kVariance = 67, kPresentValue = 68,
};

// Average: bits of its count word.
constexpr uint32_t kCountMask = 0x3FFFFFFFu;
constexpr uint32_t kDateBit = 0x40000000u;
constexpr uint32_t kTimeBit = 0x80000000u;
// Minimum and maximum: kinds of the kept value.
constexpr uint32_t kKindNone = 0, kKindNumber = 1, kKindTime = 2, kKindDate = 4;
// Passed as both length and decimals, so up to 32 + 32 + 1 = 65 characters of a text are read.
constexpr int kTextNumberLimit = 32;

// Copies bytes because a part's fields need not be aligned: KeepExtreme has a double at offset 4.
template <typename T>
T Load(const uint8_t* state, size_t offset) {
    T v;
    std::memcpy(&v, state + offset, sizeof v);
    return v;
}
template <typename T>
void Store(uint8_t* state, size_t offset, T v) {
    std::memcpy(state + offset, &v, sizeof v);
}

// One value of a summary's argument, as the record gives it.
struct ArgumentValue {
    bool blank = true;
    uint32_t type = kValueNumber;
    double number = 0;  // the value as a number (day number, hundredths ...)
    uint32_t word = 0;  // dates and times
};

// The value stays blank until the last step, so an unsupported type or a text that is no number
// comes out blank and Apply leaves it out. Numeric texts change their type to number.
ArgumentValue ReadResult(const ExprResult& r) {
    ArgumentValue v;
    v.type = r.type;
    if (r.blank || !r.value) return v;
    switch (r.type) {
        case kValueNumber: std::memcpy(&v.number, r.value, 8); break;
        case kValueDate:
        case kValueTime: std::memcpy(&v.word, r.value, 4); v.number = v.word; break;
        case kValueBoolean: { int16_t b; std::memcpy(&b, r.value, 2); v.number = b != 0; break; }
        case kValueText:
        case kValueMemo: {
            int error = 0;
            // The copy supplies the terminating null at `length` that atodouble stops at.
            const std::string text(static_cast<const char*>(r.value), r.length);
            v.number = atodouble(text.c_str(), kTextNumberLimit, kTextNumberLimit, &error);
            if (error) return v;
            v.type = kValueNumber;
            break;
        }
        default: return v;
    }
    v.blank = false;
    return v;
}

// Where one summary's argument code lies: after its op 22, up to its op 15.
struct SummarySite {
    const uint8_t* argument = nullptr;
    const uint8_t* summaryOp = nullptr;
    int number = 0;
};

// A function op holds its number in the two bytes after the op code. A summary also holds the
// offset of its part at byte 5, which Apply and exprSumInit read.
int SummaryNumber(const uint8_t* op) {
    if (op[0] != kOpFunction) return 0;
    const int number = ReadCode<uint16_t>(op + 1);
    return IsSummaryFunction(number) ? number : 0;
}

// The next summary from `p` on; 1 found, 0 the end of the code, or -2007.
int NextSummary(const uint8_t*& p, SummarySite* site) {
    for (; *p != kOpEnd; p += OpLength(p)) {
        if (SummaryNumber(p)) return kExprSummaryNotDelimited;
        if (*p != kOpSkip) continue;
        site->argument = p + OpLength(p);
        for (const uint8_t* q = site->argument;; q += OpLength(q)) {
            if (*q == kOpEnd || *q == kOpSkip) return kExprSummaryNotDelimited;
            if ((site->number = SummaryNumber(q)) != 0) {
                site->summaryOp = q;
                p = q + OpLength(q);
                return 1;
            }
        }
    }
    return 0;
}

// Evaluates the argument code followed by `tail` and an end.
int EvaluateArgument(uint8_t caseOp, const SummarySite& site, const std::vector<uint8_t>& tail,
                     ExprFieldFn callback, void* user, ArgumentValue* value) {
    std::vector<uint8_t> code;
    // The case op stands at the start of the whole code, outside the copied argument, so it is put
    // in front again to keep text comparisons the same.
    if (caseOp == kOpCaseSensitive) code.push_back(caseOp);
    code.insert(code.end(), site.argument, site.summaryOp);
    code.insert(code.end(), tail.begin(), tail.end());
    code.push_back(kOpEnd);
    ExprResult result{};
    if (int s = exprEval(code.data(), &result, callback, nullptr, user)) return s;
    *value = ReadResult(result);
    return kExprOk;
}

// For the net present value the argument code leaves the value and the rate:
// the value is read by blanking the rate (a division by 0) and keeping the
// value through function 7 (the first argument unless it is blank).
std::vector<uint8_t> KeepFirstOfTwo() {
    // An op byte and the eight bytes of the double 0. The stack goes from value, rate, 0 to value,
    // blank after the division, and function 7 with its two arguments then leaves the value.
    std::vector<uint8_t> tail(9, 0);
    tail[0] = kOpNumber;
    tail.push_back(kOpDivide);
    const uint8_t ifBlank[5] = {kOpFunction, 7, 0, 2, 0};
    tail.insert(tail.end(), ifBlank, ifBlank + 5);
    return tail;
}

// The first value counted decides whether the sum is a 32-bit date or time sum or a double; both
// share the start of the part. The two top bits of the count word remember that choice.
void AddAverage(uint8_t* part, const ArgumentValue& v, double sign) {
    uint32_t count = Load<uint32_t>(part, 8);
    if ((count & kCountMask) == 0 && (v.type == kValueDate || v.type == kValueTime))
        count |= v.type == kValueDate ? kDateBit : kTimeBit;
    if (count & (kDateBit | kTimeBit)) {
        const uint32_t delta = static_cast<uint32_t>(static_cast<int64_t>(v.number));
        Store<uint32_t>(part, 0, Load<uint32_t>(part, 0) + (sign > 0 ? delta : 0u - delta));
    } else {
        Store<double>(part, 0, Load<double>(part, 0) + sign * v.number);
    }
    // Adding the mask takes one away within 30 bits: 3 + 0x3FFFFFFF is 0x40000002, and masking
    // leaves 2. The type bits are put back separately, so a carry cannot reach them.
    const uint32_t n = (count & kCountMask) + (sign > 0 ? 1u : kCountMask);
    Store<uint32_t>(part, 8, (count & ~kCountMask) | (n & kCountMask));
}

void KeepExtreme(uint8_t* part, const ArgumentValue& v, bool smallest) {
    const uint32_t kind = v.type == kValueDate ? kKindDate : (v.type == kValueTime ? kKindTime : kKindNumber);
    const uint32_t kept = Load<uint32_t>(part, 0);
    const double old = Load<double>(part, 4);
    // The first value is taken whatever it is, since the cleared 0 in the part is no real extreme.
    // Its kind then stays, even when a value of another type replaces it.
    if (kept == kKindNone || (smallest ? v.number < old : v.number > old)) {
        Store<uint32_t>(part, 0, kept == kKindNone ? kind : kept);
        Store<double>(part, 4, v.number);
    }
}

// Sum, sum of squares and count are enough for PushSpread, and each can be undone by the opposite
// sign. Adding 0xFFFFFFFF lowers the unsigned count by one.
void AddMoments(uint8_t* part, double x, double sign) {
    Store<double>(part, 0, Load<double>(part, 0) + sign * x);
    Store<double>(part, 8, Load<double>(part, 8) + sign * x * x);
    Store<uint32_t>(part, 16, Load<uint32_t>(part, 16) + (sign > 0 ? 1u : 0xFFFFFFFFu));
}

int Apply(uint8_t caseOp, const SummarySite& site, uint8_t* state, ExprFieldFn callback, void* user, bool adding) {
    uint8_t* part = state + ReadCode<uint16_t>(site.summaryOp + 5);
    const double sign = adding ? 1 : -1;
    ArgumentValue v;
    const std::vector<uint8_t> tail = site.number == kPresentValue ? KeepFirstOfTwo() : std::vector<uint8_t>{};
    if (int s = EvaluateArgument(caseOp, site, tail, callback, user, &v)) return s;
    // A blank value changes nothing, not even a count, and for the present value it does not use
    // up a period.
    if (v.blank) return kExprOk;
    switch (site.number) {
        case kAverage: AddAverage(part, v, sign); break;
        case kCount: Store<double>(part, 0, Load<double>(part, 0) + sign); break;
        case kSum: Store<double>(part, 0, Load<double>(part, 0) + sign * v.number); break;
        case kMinimum:
        case kMaximum:
            // An extreme cannot be taken back, because the next best value is not stored. Removing
            // a record leaves it unchanged.
            if (adding) KeepExtreme(part, v, site.number == kMinimum);
            break;
        case kStdDev:
        case kVariance: AddMoments(part, v.number, sign); break;
        case kPresentValue: {
            // Each term was discounted by its position in the sequence, so removal is ignored here
            // too.
            if (!adding) break;
            ArgumentValue rate;
            // The same argument code without the tail ends with the rate on top, so this second
            // evaluation yields the rate.
            if (int s = EvaluateArgument(caseOp, site, {}, callback, user, &rate)) return s;
            const uint32_t count = Load<uint32_t>(part, 8) + 1;
            const double r = rate.blank ? 0 : rate.number;
            Store<uint32_t>(part, 8, count);
            // The first value is already discounted by one period: at a rate of 0.1, 110 followed
            // by 121 adds 100 and 100.
            Store<double>(part, 0, Load<double>(part, 0) + v.number / std::pow(1 + r, count));
            break;
        }
        default: break;
    }
    return kExprOk;
}

// Stops at the first error; summaries earlier in the code have then already taken in this record.
int Feed(const uint8_t* code, ExprFieldFn callback, void* state, void* user, bool adding) {
    if (!code || !state) return kExprSummaryNotDelimited;
    SummarySite site;
    for (const uint8_t* p = code;;) {
        const int found = NextSummary(p, &site);
        if (found <= 0) return found;
        if (int s = Apply(code[0], site, static_cast<uint8_t*>(state), callback, user, adding)) return s;
    }
}

int PushWordValue(uint32_t type, uint32_t word) {
    ValueCell* cell = PushCell();
    if (!cell) return kExprStackOverflow;
    SetWord(*cell, type, word);
    return kExprOk;
}

int PushNumberValue(double value, bool blank) {
    ValueCell* cell = PushCell();
    if (!cell) return kExprStackOverflow;
    // A blank result writes nothing and relies on the state in which PushCell hands out a cell.
    if (!blank) SetNumber(*cell, value);
    return kExprOk;
}

int PushAverage(const uint8_t* part) {
    const uint32_t count = Load<uint32_t>(part, 8);
    const uint32_t n = count & kCountMask;
    if (n == 0) return PushNumberValue(0, true);
    if (count & (kDateBit | kTimeBit)) {
        // Rounds down to a whole day or hundredth: days 10 and 13 give floor(23.5 / 2) = 11. The
        // added half keeps an exact quotient from falling just below its whole number and cannot
        // lift the result to the next one.
        const double mean = std::floor((Load<uint32_t>(part, 0) + 0.5) / n);
        return PushWordValue(count & kDateBit ? kValueDate : kValueTime, static_cast<uint32_t>(mean));
    }
    return PushNumberValue(Load<double>(part, 0) / n, false);
}

int PushExtreme(const uint8_t* part) {
    const uint32_t kind = Load<uint32_t>(part, 0);
    const double value = Load<double>(part, 4);
    if (kind == kKindDate || kind == kKindTime)
        return PushWordValue(kind == kKindDate ? kValueDate : kValueTime, static_cast<uint32_t>(value));
    return PushNumberValue(value, kind == kKindNone);
}

// Population variance, (n * squares - sum * sum) / (n * n), or its root. For 2 and 4 it is (2 * 20
// - 36) / 4 = 1. Rounding can push the difference slightly below zero, where the square root would
// give NaN, hence the floor of 0.
int PushSpread(const uint8_t* part, bool root) {
    const double n = Load<uint32_t>(part, 16);
    if (n == 0) return PushNumberValue(0, true);
    const double sum = Load<double>(part, 0), squares = Load<double>(part, 8);
    const double spread = std::max(0.0, n * squares - sum * sum);
    return PushNumberValue(root ? std::sqrt(spread) / n : spread / (n * n), false);
}

}  // namespace

// Takes the address of one summary's part, not of the whole block as Feed does. With no values,
// count, sum and present value give 0, while the others give a blank.
int PushRunningSummary(int number, const uint8_t* state) {
    switch (number) {
        case kAverage: return PushAverage(state);
        case kCount:
        case kSum:
        case kPresentValue: return PushNumberValue(Load<double>(state, 0), false);
        case kMinimum:
        case kMaximum: return PushExtreme(state);
        case kStdDev:
        case kVariance: return PushSpread(state, number == kStdDev);
        default: return kExprUnknownFunction;
    }
}

}  // namespace expr

using namespace expr;

// All zeros is the valid empty state for every summary: no count, no sum and no kept kind. Calling
// it again starts a new group.
VLMR_EXPORT int exprSumInit(const uint8_t* code, void* state) {
    if (!code || !state) return kExprOk;
    for (const uint8_t* p = code; *p != kOpEnd; p += OpLength(p)) {
        if (const int number = SummaryNumber(p))
            std::memset(static_cast<uint8_t*>(state) + ReadCode<uint16_t>(p + 5), 0,
                        static_cast<size_t>(kSummaryStateSizes[number]));
    }
    return kExprOk;
}

VLMR_EXPORT int exprSumInc(const uint8_t* code, ExprFieldFn fieldCallback, void* state, void* userData) {
    return Feed(code, fieldCallback, state, userData, true);
}

// Undoes a record only if the callback returns the same field values as when it was added.
// Minimum, maximum and present value stay as they are.
VLMR_EXPORT int exprSumDec(const uint8_t* code, ExprFieldFn fieldCallback, void* state, void* userData) {
    return Feed(code, fieldCallback, state, userData, false);
}

// Returns the number of the first summary in the code, or 0 if there is none.
VLMR_EXPORT int exprGetSummaryFunction(const uint8_t* code) {
    if (!code) return 0;
    for (const uint8_t* p = code; *p != kOpEnd; p += OpLength(p))
        if (const int number = SummaryNumber(p)) return number;
    return 0;
}
