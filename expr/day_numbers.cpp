// Day numbers of the proleptic Gregorian calendar (day 1 = 1 January of year 1).
#include "day_numbers.h"

#include "vlmrexpr.h"

namespace expr {

// Days before month m (entry 13 is the year length).
const int kDaysBeforeMonth[14] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Takes months 1 to 12 only. December works through the table's extra entry: 365 - 334 = 31.
int DaysInMonth(int year, int month) {
    int days = kDaysBeforeMonth[month + 1] - kDaysBeforeMonth[month];
    return (month == 2 && IsLeapYear(year)) ? days + 1 : days;
}

int64_t DayNumberOf(int64_t year, int month, int day) {
    int64_t y = year - 1;
    // Leap days of the completed years come from the divisions; this year's is added below, from
    // March on. For 1 March 2024: 738395 + 505 - 20 + 5 + 59 + 1, plus 1, is 738946.
    int64_t n = 365 * y + y / 4 - y / 100 + y / 400 + kDaysBeforeMonth[month] + day;
    if (month > 2 && IsLeapYear(static_cast<int>(year))) n += 1;
    return n;
}

}  // namespace expr

using namespace expr;

VLMR_EXPORT uint32_t toDate(int year, int month, int day) {
    // The month is checked before DaysInMonth uses it as a table index.
    if (year <= 0 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return kInvalidDate;
    int64_t n = DayNumberOf(year, month, day);
    return n >= static_cast<int64_t>(kInvalidDate) ? kInvalidDate : static_cast<uint32_t>(n);
}

// Returns -1 and leaves the outputs alone for 0 and kInvalidDate. Null outputs are skipped.
VLMR_EXPORT int convDate(uint32_t dayNumber, int* year, int* month, int* day) {
    if (dayNumber == kInvalidDate || dayNumber == 0) return -1;
    int64_t y = static_cast<int64_t>(dayNumber / 365.2425);
    // The estimate is at most one year off in either direction.
    if (y < 1) y = 1;
    while (y > 1 && DayNumberOf(y, 1, 1) > dayNumber) --y;
    while (DayNumberOf(y + 1, 1, 1) <= dayNumber) ++y;
    int dayOfYear = static_cast<int>(dayNumber - DayNumberOf(y, 1, 1)) + 1;
    bool leap = IsLeapYear(static_cast<int>(y));
    // Searches back from December. Day 60 of a leap year is not past the 60 days before March, so
    // it falls in February: 60 - 31 = 29.
    int m = 12;
    while (m > 1 && kDaysBeforeMonth[m] + ((leap && m > 2) ? 1 : 0) >= dayOfYear) --m;
    int d = dayOfYear - kDaysBeforeMonth[m] - ((leap && m > 2) ? 1 : 0);
    // Only the year is capped; month and day still belong to the real year.
    if (year) *year = y > 9998 ? 9999 : static_cast<int>(y);
    if (month) *month = m;
    if (day) *day = d;
    return 0;
}
