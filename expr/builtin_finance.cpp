// Built-in financial functions: payment, present and future value, number
// of periods and straight-line depreciation. A blank argument counts as 0.
#include <cmath>

#include "builtin_support.h"
#include "builtin_tables.h"

namespace expr {
namespace {

// The three arguments as numbers; blanks read as 0.
int ThreeNumbers(FunctionCall& f, double v[3]) {
    for (int i = 0; i < 3; ++i) {
        int status = kExprOk;
        // The 0 is stored for a blank and for a failure alike; the status test that follows tells
        // them apart.
        if (!NumberArg(f.args[i], &v[i], &status)) v[i] = 0;
        if (status) return status;
    }
    return kExprOk;
}

int Blank(FunctionCall& f) { return BlankResult(f.args[0], kValueNumber); }

int Payment(FunctionCall& f) {
    double v[3];
    if (int s = ThreeNumbers(f, v)) return s;
    const double principal = v[0], rate = v[1], power = std::pow(1 + rate, v[2]);
    // A rate of 0 or 0 periods makes the power 1 and the divisor below 0.
    if (power == 1) return Blank(f);
    // 1000 at 0.1 over 2 periods: power 1.21, so 0.1 * 1.21 * 1000 / 0.21 = 576.19.
    return NumberResult(f.args[0], rate * power * principal / (power - 1));
}

int PresentValue(FunctionCall& f) {
    double v[3];
    if (int s = ThreeNumbers(f, v)) return s;
    const double payment = v[0], rate = v[1], power = std::pow(1 + rate, v[2]);
    // The power is 0 for a rate of -1 over a positive number of periods; either zero would end up
    // in the divisor.
    if (rate == 0 || power == 0) return Blank(f);
    // The inverse of Payment: 576.19 at 0.1 over 2 periods gives 1000 again.
    return NumberResult(f.args[0], (power - 1) * payment / (rate * power));
}

int FutureValue(FunctionCall& f) {
    double v[3];
    if (int s = ThreeNumbers(f, v)) return s;
    const double payment = v[0], rate = v[1], power = std::pow(1 + rate, v[2]);
    if (rate == 0) return Blank(f);
    // 100 at 0.1 over 2 periods gives 0.21 * 100 / 0.1 = 210.
    return NumberResult(f.args[0], (power - 1) * payment / rate);
}

int Periods(FunctionCall& f) {
    double v[3];
    if (int s = ThreeNumbers(f, v)) return s;
    const double rate = v[0], present = v[1], payment = v[2];
    // A payment that does not exceed one period's interest never repays the amount, and both
    // logarithms below need positive arguments.
    if (rate == 0 || payment <= rate * present || payment < 0 || rate <= -1) return Blank(f);
    // Rounded up to whole periods: 1000 at 0.1 with payments of 400 gives log(400 / 300) /
    // log(1.1) = 3.02, so 4.
    return NumberResult(f.args[0], std::ceil(std::log(payment / (payment - rate * present)) / std::log(1 + rate)));
}

int Depreciation(FunctionCall& f) {
    double v[3];
    if (int s = ThreeNumbers(f, v)) return s;
    if (v[2] == 0) return Blank(f);
    // 1000, 100 and 9 give 100 per period.
    return NumberResult(f.args[0], (v[0] - v[1]) / v[2]);
}

}  // namespace

const FunctionEntry kFinanceFunctionEntries[] = {
    {73, Payment}, {74, PresentValue}, {75, FutureValue}, {76, Periods}, {77, Depreciation},
};
const size_t kFinanceFunctionEntryCount = sizeof kFinanceFunctionEntries / sizeof kFinanceFunctionEntries[0];

}  // namespace expr
