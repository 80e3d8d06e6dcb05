// Placement of two-digit years in the window read from the registry.
#include <gtest/gtest.h>

#include <tuple>

#include "day_numbers.h"
#include "test_support.h"

TEST(YearWindow, PlacesTwoDigitYears) {
    // The window is the hundred years starting at current - range. For 2000 and 80 it runs from
    // 1920 to 2019, so 19 becomes 2019 and 20 becomes 1920.
    for (auto [year, current, range, expected] :
         {std::tuple{0, 2000, 80, 2000}, {19, 2000, 80, 2019}, {20, 2000, 80, 1920}, {99, 2000, 80, 1999},
          {5, 2025, 80, 2005}, {50, 2025, 80, 1950}, {24, 2025, 0, 2124}, {25, 2025, 0, 2025},
          {24, 2025, 100, 2024}, {25, 2025, 100, 1925}, {99, 2099, 1, 2099}, {97, 2099, 1, 2197}}) {
        EXPECT_EQ(expr::WindowedYear(year, current, range), expected) << year << " in " << current << "/" << range;
    }
}

TEST(YearWindow, RangeAbove100ReadsAsDefault) {
    exprtest::FreshConfigDir();
    // 101 is the first value past the limit. It goes into the fresh folder's settings.
    exprtest::SetYearWindow(101);
    EXPECT_EQ(expr::YearWindowRange(), 80);
}
