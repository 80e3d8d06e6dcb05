// Built-in functions over numbers and money, called from formulas.
#include <cmath>

#include "family_support.h"

namespace {

using familytest::Case;
using Numbers = familytest::FamilyTest;

// Most functions read a blank number as 0, so Acos(n) is half of pi and Exp(n) is 1, while Ln(n)
// is blank because zero has no logarithm. Atan2 takes y before x, yet a blank in either place
// gives 0: Atan2(1, n) differs from Atan2(1, 0). The tangent is blank at its poles, though the
// rounded value of pi would give a huge finite number there.
TEST_F(Numbers, TrigonometryLogarithmsAndBlanks) {
    ExpectAll({
        {"Acos(n)", "1.570796327"}, {"Acos(2)", "blank"},          {"Acos(-1)", "3.141592654"},
        {"Asin(n)", "0"},           {"Asin(-1.5)", "blank"},       {"Atan(1)", "0.7853981634"},
        {"Atan2(1, 0)", "1.570796327"}, {"Atan2(n, 5)", "0"},      {"Atan2(1, n)", "0"},
        {"Atan2(0, 0)", "blank"},   {"Atan2(0, -1)", "3.141592654"},
        {"Cos(n)", "1"},            {"Sin(n)", "0"},               {"Tan(n)", "0"},
        {"Tan(Pi()/2)", "blank"},   {"Tan(-Pi()/2 - Pi())", "blank"}, {"Tan(Pi()/4)", "1"},
        {"Degrees(Pi())", "180"},   {"Radians(180)", "3.141592654"}, {"Degrees(n)", "0"},
        {"Exp(n)", "1"},            {"Exp(1)", "2.718281828"},
        {"Ln(0)", "blank"},         {"Ln(-3)", "blank"},           {"Ln(n)", "blank"},
        {"Log(1000)", "3"},         {"Log(0)", "blank"},
        {"Sqrt(16)", "4"},          {"Sqrt(-1)", "blank"},         {"Sqrt(n)", "0"},
        {"Sign(-0.5)", "-1"},       {"Sign(n)", "0"},              {"Sign(7)", "1"},
        {"Abs(-3)", "3"},
    });
}

// Mod follows the floor: -7 - 3 * (-3) = 2. Round moves halves upwards, so -2.5 becomes -2, and
// Truncate also goes down, so -2.5 becomes -3. Mod(0.3, 0.1) and Round(1.005, 2) need a tolerance,
// as none of these decimals is exact in binary. 170 is the largest number whose factorial fits a
// double.
TEST_F(Numbers, FactorialModuloPowerAndRounding) {
    ExpectAll({
        {"Fact(n)", "1"},        {"Fact(5)", "120"},      {"Fact(5.9)", "120"},  {"Fact(170)", "7.257415615e+306"},
        {"Fact(171)", "blank"},  {"Fact(1000)", "blank"}, {"Fact(-3)", "1"},
        {"Mod(7, 0)", "blank"},  {"Mod(n, 3)", "0"},      {"Mod(7, n)", "blank"}, {"Mod(7, 3)", "1"},
        {"Mod(-7, 3)", "2"},     {"Mod(0.3, 0.1)", "0"},  {"Mod(5.5, 2)", "1.5"},
        {"Power(2, 10)", "1024"}, {"Power(0, 0)", "blank"}, {"Power(0, -1)", "blank"},
        {"Power(-8, 1/3)", "blank"}, {"Power(-2, 3)", "-8"}, {"Power(n, 2)", "0"}, {"Power(2, n)", "0"},
        {"Round(2.5)", "3"},     {"Round(-2.5)", "-2"},   {"Round(1.005, 2)", "1.01"}, {"Round(n)", "0"},
        {"Truncate(2.99)", "2"}, {"Truncate(-2.5)", "-3"}, {"Truncate(1.239, 2)", "1.23"},
        {"Truncate(n, 2)", "0"}, {"Truncate()", "blank"}, {"Truncate(1.5, 1, 9)", "1.5"},
        {"Truncate(123.456, 99)", "123.456"}, {"Truncate(123.456, -2)", "123"},
        {"Pi()", "3.141592654"},
    });
}

// Mean skips blanks in both sum and count: (1 + 2 + 6) / 3 = 3. The variance divides by the full
// count: the squared distances from the mean 5 add up to 32, and 32 / 8 = 4.
TEST_F(Numbers, ListsOfNumbers) {
    ExpectAll({
        {"Mean(1, 2, n, 6)", "3"},       {"Mean(n, n)", "blank"},          {"Mean('4', 2)", "3"},
        {"ListVariance(2, 4, 4, 4, 5, 5, 7, 9)", "4"}, {"ListStdDev(2, 4, 4, 4, 5, 5, 7, 9)", "2"},
        {"ListStdDev(n)", "blank"},      {"ListVariance(5)", "0"},         {"ListStdDev(1000000000000000, 1000000000000000)", "0"},
    });
}

TEST_F(Numbers, RandomStaysInItsRange) {
    for (int i = 0; i < 300; ++i) {
        const std::string r = Eval("Random()");
        const double v = std::stod(r);
        ASSERT_GE(v, 0) << r;
        ASSERT_LE(v, 1) << r;
        // The value comes back as rounded text, so scaling it by 32767 enlarges the rounding error
        // and the check needs a margin.
        ASSERT_NEAR(std::round(v * 32767), v * 32767, 1e-4) << r;  // a multiple of 1/32,767
    }
}

// Periods rounds up to whole payments: 1000 at 10% repaid by 500 needs about 2.34, hence 3. A
// payment of 100 only covers the interest of 1000 * 0.1, so the debt never ends and the result is
// blank. A zero rate gives blank in each of the functions tested with it.
TEST_F(Numbers, MoneyFunctions) {
    ExpectAll({
        {"Round(Payment(1000, 0.1, 2), 4)", "576.1905"}, {"Payment(1000, 0, 12)", "blank"},
        {"Round(PresentValue(576.19047619, 0.1, 2), 4)", "1000"}, {"PresentValue(100, 0, 5)", "blank"},
        {"PresentValue(100, -1, 5)", "blank"},
        {"FutureValue(100, 0.1, 2)", "210"}, {"FutureValue(100, 0, 2)", "blank"},
        {"Periods(0.1, 1000, 576.2)", "2"}, {"Periods(0.1, 1000, 500)", "3"}, {"Periods(0.1, 1000, 100)", "blank"},
        {"Periods(0, 1000, 100)", "blank"}, {"Periods(-1, 1000, 100)", "blank"},
        {"Depreciation(1000, 100, 9)", "100"}, {"Depreciation(1000, 100, 0)", "blank"},
        {"Depreciation(1000, n, 10)", "100"},
    });
}

}  // namespace
