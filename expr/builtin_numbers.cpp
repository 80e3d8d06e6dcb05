// Built-in functions over numbers: trigonometry, logarithms, rounding,
// remainders, powers, lists of numbers and the random number.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "builtin_support.h"
#include "builtin_tables.h"
#include "platform/win_system.h"
#include "value_stack.h"

namespace expr {
namespace {

// Computes the numeric functions, with each handler reading f.args and writing its result over
// f.args[0]. Functions of one number go through Unary or Logarithm, which settle blanks, errors
// and the domain before the mathematics runs, so the library is not asked for values that would be
// NaN or infinite there. The list functions share CollectMoments, which gathers in one pass what
// mean, variance and deviation need. Random alone keeps state between calls.
constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kNearZero = 1e-10;
constexpr double kTruncateBias = 1e-10;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr int kRandomReseedEvery = 101;

using UnaryMath = double (*)(double);

// A function of one number with the result a blank argument gives; a domain
// check that fails makes the result blank.
int Unary(FunctionCall& f, double blankGives, UnaryMath math, bool (*inDomain)(double) = nullptr) {
    double x = 0;
    int status = kExprOk;
    // The status comes first, because false stands for a blank as well as for a failed conversion.
    if (!NumberArg(f.args[0], &x, &status)) return status ? status : NumberResult(f.args[0], blankGives);
    // Without a domain check every number is accepted.
    if (inDomain && !inDomain(x)) return BlankResult(f.args[0], kValueNumber);
    return NumberResult(f.args[0], math(x));
}

bool UnitRange(double x) { return x >= -1 && x <= 1; }
bool Positive(double x) { return x > 0; }
bool NotNegative(double x) { return x >= 0; }

// The result for a blank is the function's value at 0, here pi / 2. For the same reason Cos and
// Exp pass 1, and the other functions built on Unary pass 0.
int Acos(FunctionCall& f) { return Unary(f, kHalfPi, [](double x) { return std::acos(x); }, UnitRange); }
int Asin(FunctionCall& f) { return Unary(f, 0, [](double x) { return std::asin(x); }, UnitRange); }
int Atan(FunctionCall& f) { return Unary(f, 0, [](double x) { return std::atan(x); }); }
int Cos(FunctionCall& f) { return Unary(f, 1, [](double x) { return std::cos(x); }); }
int Sin(FunctionCall& f) { return Unary(f, 0, [](double x) { return std::sin(x); }); }
int Degrees(FunctionCall& f) { return Unary(f, 0, [](double x) { return x * kDegreesPerRadian; }); }
int Radians(FunctionCall& f) { return Unary(f, 0, [](double x) { return x * kRadiansPerDegree; }); }
int Exp(FunctionCall& f) { return Unary(f, 1, [](double x) { return std::exp(x); }); }
int Sqrt(FunctionCall& f) { return Unary(f, 0, [](double x) { return std::sqrt(x); }, NotNegative); }
int Sign(FunctionCall& f) { return Unary(f, 0, [](double x) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); }); }

// Logarithms of a blank stay blank, like those of 0.
int Logarithm(FunctionCall& f, UnaryMath math) {
    double x = 0;
    int status = kExprOk;
    // A blank, 0 and negative numbers all end here with a blank number, unless the conversion
    // itself failed.
    if (!NumberArg(f.args[0], &x, &status) || !Positive(x)) return status ? status : BlankResult(f.args[0], kValueNumber);
    return NumberResult(f.args[0], math(x));
}
int Ln(FunctionCall& f) { return Logarithm(f, [](double x) { return std::log(x); }); }
int Log10(FunctionCall& f) { return Logarithm(f, [](double x) { return std::log10(x); }); }

// Tangent: blank near the poles, where the absolute angle modulo pi is
// between 1.57075 and 1.5708.
bool AwayFromPole(double x) {
    // fmod keeps the sign of its first operand, so the absolute value lets one window serve the
    // poles on both sides of 0. For 3 * pi / 2 the remainder is pi / 2, inside the window.
    const double m = std::fmod(std::fabs(x), kPi);
    return !(m >= 1.57075 && m <= 1.5708);
}
int Tan(FunctionCall& f) { return Unary(f, 0, [](double x) { return std::tan(x); }, AwayFromPole); }

int Atan2(FunctionCall& f) {
    double y = 0, x = 0;
    int status = kExprOk;
    if (!NumberArg(f.args[0], &y, &status)) return status ? status : NumberResult(f.args[0], 0);
    // A blank in either argument gives 0, while two actual zeros have no direction and give a
    // blank below.
    if (!NumberArg(f.args[1], &x, &status)) return status ? status : NumberResult(f.args[0], 0);
    if (x == 0 && y == 0) return BlankResult(f.args[0], kValueNumber);
    return NumberResult(f.args[0], std::atan2(y, x));
}

int Factorial(FunctionCall& f) {
    double x = 0;
    int status = kExprOk;
    if (!NumberArg(f.args[0], &x, &status)) return status ? status : NumberResult(f.args[0], 1);
    // The cap bounds the loop and needs only to lie above 170, the largest n whose factorial fits
    // a double.
    const int64_t n = CappedInteger(x, -1, 180);
    if (n > 170) return BlankResult(f.args[0], kValueNumber);
    double product = 1;
    // Starts at 2, so 0 and 1 leave the product at 1.
    for (int64_t i = 2; i <= n; ++i) product *= static_cast<double>(i);
    return NumberResult(f.args[0], product);
}

int Modulo(FunctionCall& f) {
    double a = 0, b = 0;
    int status = kExprOk;
    if (!NumberArg(f.args[0], &a, &status)) return status ? status : NumberResult(f.args[0], 0);
    // A blank divisor is treated like 0 and gives a blank, whereas a blank first argument gives 0.
    if (!NumberArg(f.args[1], &b, &status) || b == 0) return status ? status : BlankResult(f.args[0], kValueNumber);
    // With floor the result takes the sign of the divisor: -7 and 3 give -7 + 3 * 3 = 2. The small
    // bias repairs quotients just under a whole number: 0.3 / 0.1 comes out slightly below 3 and
    // would otherwise leave a remainder near 0.1.
    double r = a - std::floor(a / b + kNearZero) * b;
    // Clears the rounding residue, such as the tiny negative rest of 0.3 - 3 * 0.1.
    if (std::fabs(r) < kNearZero) r = 0;
    return NumberResult(f.args[0], r);
}

int Pi(FunctionCall& f) { return NumberResult(f.args[0], kPi); }

int Power(FunctionCall& f) {
    double base = 0, exponent = 0;
    int status = kExprOk;
    // If the first argument is blank or fails, the second is not read.
    if (!NumberArg(f.args[0], &base, &status) || !NumberArg(f.args[1], &exponent, &status))
        return status ? status : NumberResult(f.args[0], 0);
    const bool zeroBase = base == 0 && exponent <= 0;
    const bool rootOfNegative = base < 0 && exponent != std::floor(exponent);
    // These cases would give infinity or NaN, except 0 to the power 0, which is made blank too.
    if (zeroBase || rootOfNegative) return BlankResult(f.args[0], kValueNumber);
    return NumberResult(f.args[0], std::pow(base, exponent));
}

int Random(FunctionCall& f) {
    static int calls = 0;
    // The count starts at 0, so the first call seeds the generator, and then calls 102, 203 and so
    // on.
    if (calls++ % kRandomReseedEvery == 0) std::srand(GetTickCount());
    // The mask keeps 15 bits, so the result runs from 0 to 1 with both ends possible.
    return NumberResult(f.args[0], (std::rand() & 0x7FFF) * (1.0 / 32767));
}

// 57: truncated to d decimals (0 to 60); further arguments are dropped.
int Truncate(FunctionCall& f) {
    if (f.count == 0) return BlankResult(f.args[0], kValueNumber);
    double x = 0, d = 0;
    int status = kExprOk;
    const bool present = NumberArg(f.args[0], &x, &status);
    if (status) return status;
    if (f.count >= 2 && NumberArg(f.args[1], &d, &status)) d = static_cast<double>(CappedInteger(d, 0, 60));
    if (status) return status;
    // Tested only after the decimals are read, so an error in them is reported even when the
    // number is blank.
    if (!present) return NumberResult(f.args[0], 0);
    const double scale = std::pow(10.0, d);
    // The bias keeps exact decimals from losing a step: 1.15 * 100 is stored just below 115 and
    // would otherwise give 1.14. It is too small to round up 2.678, which gives 2.67 with 2
    // decimals.
    return NumberResult(f.args[0], std::floor(x * scale + kTruncateBias) / scale);
}

// Count, sum and sum of squares of the nonblank arguments.
struct Moments {
    // Must start at zero, since CollectMoments adds to what is there.
    double n = 0, sum = 0, squares = 0;
};
int CollectMoments(FunctionCall& f, Moments* m) {
    for (int i = 0; i < f.count; ++i) {
        double x = 0;
        int status = kExprOk;
        if (!NumberArg(f.args[i], &x, &status)) {
            if (status) return status;
            // A skipped blank does not raise n either: 2, blank, 4 gives n = 2, sum = 6 and
            // squares = 20, so the mean is 3 and not 2.
            continue;
        }
        m->n += 1;
        m->sum += x;
        m->squares += x * x;
    }
    return kExprOk;
}

int Mean(FunctionCall& f) {
    Moments m;
    if (int s = CollectMoments(f, &m)) return s;
    return m.n == 0 ? BlankResult(f.args[0], kValueNumber) : NumberResult(f.args[0], m.sum / m.n);
}

// Divides by n squared, so this is the variance of the whole list, not a sample estimate: for 2
// and 4 it is (2 * 20 - 36) / 4 = 1. Rounding can push the difference slightly below 0 for equal
// values; max stops that, or ListStdDev would take the root of a negative number. Callers must
// rule out n = 0 first.
double Variance(const Moments& m) { return std::max(0.0, m.n * m.squares - m.sum * m.sum) / (m.n * m.n); }

int ListVariance(FunctionCall& f) {
    Moments m;
    if (int s = CollectMoments(f, &m)) return s;
    return m.n == 0 ? BlankResult(f.args[0], kValueNumber) : NumberResult(f.args[0], Variance(m));
}

int ListStdDev(FunctionCall& f) {
    Moments m;
    if (int s = CollectMoments(f, &m)) return s;
    return m.n == 0 ? BlankResult(f.args[0], kValueNumber) : NumberResult(f.args[0], std::sqrt(Variance(m)));
}

}  // namespace

// Pairs each function number with its handler; the handlers have no other way out of this file.
const FunctionEntry kNumberFunctionEntries[] = {
    {1, Acos},      {3, Asin},     {4, Atan},        {5, Atan2},     {6, Mean},    {10, Cos},
    {16, Degrees},  {18, Exp},     {19, Factorial},  {28, Ln},       {29, Log10},  {33, Modulo},
    {36, Pi},       {38, Power},   {41, Radians},    {42, Random},   {47, Sign},   {48, Sin},
    {51, Sqrt},     {52, Tan},     {57, Truncate},   {71, ListStdDev}, {72, ListVariance},
};
const size_t kNumberFunctionEntryCount = sizeof kNumberFunctionEntries / sizeof kNumberFunctionEntries[0];

}  // namespace expr
