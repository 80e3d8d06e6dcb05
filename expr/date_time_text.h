// Dates and times written out in the fixed styles of the date-text and
// time-text functions.
#pragma once

#include <cstdint>
#include <string>

namespace expr {

// 1 = Sunday to 7 = Saturday.
int WeekdayOf(uint32_t dayNumber);

// Styles 1 to 17 with separator character `separator`; false for another
// style or a day number that is no date.
bool FormatDateStyle(uint32_t dayNumber, char separator, int style, std::string* text);

struct TimeTextParts {
    std::string amText, pmText;
    char separator = ':';
    char decimal = '.';
    bool twelveHourClock = true;
};

// Styles 1 (to hundredths), 2 (seconds), 3 (minutes), 4 (hours only); a
// negative style writes two-digit hours. False for another style.
bool FormatTimeStyle(uint32_t time, int style, const TimeTextParts& parts, std::string* text);

}  // namespace expr
