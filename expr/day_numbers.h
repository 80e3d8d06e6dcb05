// Calendar arithmetic behind the date conversions.
#pragma once

#include <cstdint>

namespace expr {

extern const int kDaysBeforeMonth[14];
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// Day number of a date that is known to exist.
int64_t DayNumberOf(int64_t year, int month, int day);

// Places a two-digit year in the window of 100 years that starts `range`
// years before `currentYear`.
int WindowedYear(int twoDigitYear, int currentYear, int range);
// The window read once from the current user's registry (80 when unreadable).
int YearWindowRange();
// Today's date as year, month, day.
void Today(int* year, int* month, int* day);

}  // namespace expr
