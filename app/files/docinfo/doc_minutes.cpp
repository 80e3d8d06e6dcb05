/*
 * Converts between a day serial with a time of day and one unsigned count of minutes, and splits
 * such a count into calendar parts. MinutesToTimeParts divides the minutes itself and leaves the
 * date to CivilFromSerial and the weekday to DayOfWeekFromSerial.
 */
#include "doc_minutes.h"

namespace files {
namespace {

constexpr uint32_t kMinutesPerDay = 1440;
constexpr int32_t kHundredthsPerMinute = 6000;

// Year, month and day of a day serial (1 January of year 1 is 1),
// Gregorian calendar throughout.
void CivilFromSerial(int64_t serial, int32_t* year, int32_t* month, int32_t* day) {
    // Days since 1 March of year 0, in 400-year eras.
    const int64_t z = serial + 305;
    // Division rounds toward zero, so a negative z is shifted first to land in the era below.
    // Serial 1 gives z 306, era 0, day 306 of the March-based year, mp 10, and so 1 January of
    // year 1.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    *year = static_cast<int32_t>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    *month = static_cast<int32_t>(m);
    *day = static_cast<int32_t>(d);
}

}  // namespace

uint32_t DateTimeToMinutes(int32_t daySerial, int32_t hundredths) {
    // Day 2 at 01:01:30 is 2 and 369000, giving 2880 + 61 = 2941; going back yields 2 and 366000.
    // Day serials above 2982616 wrap round in 32 bits.
    return static_cast<uint32_t>(daySerial) * kMinutesPerDay + static_cast<uint32_t>(hundredths / kHundredthsPerMinute);
}

int32_t MinutesToDay(uint32_t minutes) { return static_cast<int32_t>(minutes / kMinutesPerDay); }

int32_t MinutesToTime(uint32_t minutes) {
    return static_cast<int32_t>(minutes % kMinutesPerDay) * kHundredthsPerMinute;
}

int32_t DayOfWeekFromSerial(int32_t daySerial) {
    if (daySerial >= kSundaySerial) return (daySerial - kSundaySerial) % 7 + 1;
    // C++ keeps the dividend's sign: a remainder of 0 to -6.
    return (daySerial - (kSundaySerial - 1)) % 7 + 7;
}

TimeParts MinutesToTimeParts(uint32_t minutes) {
    TimeParts parts{};
    const int32_t serial = MinutesToDay(minutes);
    const uint32_t inDay = minutes % kMinutesPerDay;
    parts.second = 0;
    parts.minute = static_cast<int32_t>(inDay % 60);
    parts.hour = static_cast<int32_t>(inDay / 60);
    int32_t year = 0;
    CivilFromSerial(serial, &year, &parts.month, &parts.day);
    parts.yearSince1900 = year - 1900;
    parts.weekday = DayOfWeekFromSerial(serial);
    return parts;
}

}  // namespace files
