/*
 * Writes day numbers and times as text in numbered styles. For a date, the day number is split
 * into its parts, joined with the names from the current settings, and one printf pattern per
 * style puts them in order. A time is built up piece by piece from the hours, with separators and
 * the closing suffix supplied by the caller. Both formatters return false for an unknown style and
 * then leave the output text unchanged.
 */
#include "date_time_text.h"

#include <cstdio>
#include <cstdlib>

#include "expr_state.h"
#include "vlmrexpr.h"

namespace expr {
namespace {

// Values ready for the patterns below. The name pointers are borrowed from the settings and serve
// only during one call.
struct DateNames {
    unsigned year, y2, month, day, quarter;
    const char *monthName, *shortMonth, *dayName, *shortDay, *quarterName;
};

// Keeps null away from %s, for which printf defines no result.
const char* Or(const char* text) { return text ? text : ""; }

// Results are cut at 255 characters. The argument types must match the pattern, as nothing
// converts them on the way to snprintf.
std::string Printed(const char* format, auto... values) {
    char out[256];
    std::snprintf(out, sizeof out, format, values...);
    return out;
}

}  // namespace

// Day 1, 1 January of year 1, was a Monday.
int WeekdayOf(uint32_t dayNumber) { return static_cast<int>(dayNumber % 7) + 1; }

bool FormatDateStyle(uint32_t dayNumber, char c, int style, std::string* text) {
    int year = 0, month = 0, day = 0;
    if (convDate(dayNumber, &year, &month, &day) != 0) return false;
    const ExpressionSettingsRecord& s = Settings();
    // WeekdayOf counts from 1, while the name tables start at 0 with Sunday.
    const int weekday = WeekdayOf(dayNumber) - 1;
    const DateNames n{static_cast<unsigned>(year), static_cast<unsigned>(year % 100), static_cast<unsigned>(month),
                      static_cast<unsigned>(day), static_cast<unsigned>((month - 1) / 3 + 1),
                      Or(s.monthNames[month - 1]), Or(s.shortMonthNames[month - 1]), Or(s.dayNames[weekday]),
                      Or(s.shortDayNames[weekday]), Or(s.quarterNames[(month - 1) / 3])};
    switch (style) {
        case 1: *text = Printed("%u%c%u%c%u", n.month, c, n.day, c, n.y2); break;
        case 2: *text = Printed("%u%c%u%c%u", n.day, c, n.month, c, n.y2); break;
        case 3: *text = Printed("%u%c%u%c%u", n.y2, c, n.month, c, n.day); break;
        case 4: *text = Printed("%u%c%u", n.month, c, n.y2); break;
        case 5: *text = Printed("%u %s, %u", n.day, n.shortMonth, n.y2); break;
        case 6: *text = Printed("%s %u", n.monthName, n.year); break;
        case 7: *text = Printed("%u %s, %u", n.day, n.monthName, n.year); break;
        case 8: *text = Printed("%s %u, %u", n.shortMonth, n.day, n.year); break;
        case 9: *text = Printed("%s %u, %u", n.monthName, n.day, n.year); break;
        case 10: *text = Printed("%s, %s %u, %u", n.shortDay, n.shortMonth, n.day, n.year); break;
        case 11: *text = Printed("%s, %u %s, %u", n.shortDay, n.day, n.shortMonth, n.year); break;
        case 12: *text = Printed("%s, %s %u, %u", n.dayName, n.monthName, n.day, n.year); break;
        case 13: *text = Printed("%s, %u %s, %u", n.dayName, n.day, n.monthName, n.year); break;
        case 14: *text = Printed("Q%u %u", n.quarter, n.year); break;
        case 15: *text = Printed("%s Quarter, %u", n.quarterName, n.year); break;
        case 16: *text = Printed("%u %s %u", n.day, n.monthName, n.year); break;
        case 17: *text = Printed("%s, %u %s %u", n.dayName, n.day, n.monthName, n.year); break;
        default: return false;
    }
    return true;
}

bool FormatTimeStyle(uint32_t time, int style, const TimeTextParts& parts, std::string* text) {
    // The sign only affects the hour's width. At 9:05:07, style 2 starts with "9:05:07" and style
    // -2 with "09:05:07", each followed by the suffix.
    const int detail = std::abs(style);
    if (detail < 1 || detail > 4) return false;
    int hours = 0, minutes = 0, seconds = 0, hundredths = 0;
    convTime(time, &hours, &minutes, &seconds, &hundredths);
    // On a 24-hour clock this stays the choice at any hour, so pmText then acts as a general
    // suffix.
    const std::string* suffix = &parts.pmText;
    if (parts.twelveHourClock) {
        // The suffix is chosen before the hour is changed: 0 becomes 12 with amText, 12 stays 12
        // with pmText, and 13 becomes 1 with pmText.
        if (hours < 12) suffix = &parts.amText;
        if (hours == 0) hours = 12;
        else if (hours > 12) hours -= 12;
    }
    std::string out = Printed(style < 0 ? "%02d" : "%d", hours);
    const char sep = parts.separator;
    if (detail <= 3) out += Printed("%c%02d", sep, minutes);
    if (detail <= 2) out += Printed("%c%02d", sep, seconds);
    if (detail == 1) out += Printed("%c%02d", parts.decimal, hundredths);
    *text = out + *suffix;
    return true;
}

}  // namespace expr
