#include <gtest/gtest.h>

#include <climits>

#include "platform/win_system.h"

TEST(MulDiv, RoundsHalfAwayFromZeroAndReportsFailureAsMinusOne) {
    struct Case {
        int number, numerator, denominator, expected;
    } cases[] = {
        {10, 3, 4, 8},             // 7.5 rounds up
        {-10, 3, 4, -8},           // -7.5 rounds away from zero
        {10, -3, -4, 8},
        {7, 1, 3, 2},              // 2.33
        {1440, 96, 1440, 96},      // twips to pixels
        {INT_MAX, 2, 2, INT_MAX},  // the product needs 64 bits
        {INT_MAX, 2, 1, -1},       // result overflows
        {INT_MIN, 1, 1, INT_MIN},
        {5, 5, 0, -1},             // no division by zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
            << c.number << " * " << c.numerator << " / " << c.denominator;
}
