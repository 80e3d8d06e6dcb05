// Dates as text: the user's date and time patterns, writing a date value in
// them and reading the forms people type (the short and long date, ISO
// year-month-day, a time of day) back into a date value.
#pragma once

#include <string>
#include <string_view>

namespace scriptlang {

// Patterns use the letters of the system's settings: d dd ddd dddd, M MM MMM
// MMMM, y yy yyyy; h hh (12-hour), H HH (24-hour), m mm, s ss, t tt (the
// morning or afternoon text); text between apostrophes is written as it is.
struct DateConventions {
    std::string shortDate = "M/d/yyyy";
    std::string longDate = "dddd, MMMM dd, yyyy";
    std::string time = "h:mm:ss tt";
    std::string am = "AM";
    std::string pm = "PM";
};

// The conventions the language writes and reads dates by, for the whole
// process (the engine sets them from the user's settings when it starts).
void SetDateConventions(const DateConventions& conventions);
DateConventions CurrentDateConventions();

// A date value in a pattern.
std::string FormatDatePattern(double serial, std::string_view pattern, const DateConventions& conventions);

// A date value as CStr writes it: the short date, then the time when the
// value has one; day 0 writes only its time.
std::string FormatDateValue(double serial, const DateConventions& conventions);

// Reads a date, a time or both: numbers in the short date's order with any
// of the separators / - . and blank, month names (full or three letters,
// with the day before or after), a leading weekday name, ISO
// yyyy-mm-dd[Thh:mm[:ss]], and h:mm[:ss] with an optional morning or
// afternoon text. Two-digit years below 30 are 20xx, others 19xx. False
// for anything else and for days, months or times out of their range.
bool ParseDateText(std::string_view text, const DateConventions& conventions, double* serial);

}  // namespace scriptlang
