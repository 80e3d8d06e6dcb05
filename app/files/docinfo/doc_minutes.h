// The time base of document information: a moment as minutes, day serial x
// 1440 + time / 6000 (the day serial counts 1 January of year 1 as 1, the
// time is in hundredths of a second since midnight; seconds are dropped).
#pragma once

#include <cstdint>

namespace files {

inline constexpr int32_t kSundaySerial = 726943;

uint32_t DateTimeToMinutes(int32_t daySerial, int32_t hundredths);
int32_t MinutesToDay(uint32_t minutes);
int32_t MinutesToTime(uint32_t minutes);
// 1 Sunday to 7 Saturday.
int32_t DayOfWeekFromSerial(int32_t daySerial);

// second, minute, hour, day, month, year - 1900, weekday.
struct TimeParts {
    int32_t second, minute, hour, day, month, yearSince1900, weekday;
};
TimeParts MinutesToTimeParts(uint32_t minutes);

}  // namespace files
