// Built-in functions over dates and times: making and taking apart, names of
// days and months, today and now, conversions and month tests.
#include <cctype>
#include <cstdlib>

#include "builtin_support.h"
#include "builtin_tables.h"
#include "date_time_text.h"
#include "day_numbers.h"
#include "expr_state.h"
#include "platform/win_system.h"
#include "value_stack.h"
#include "vlmrexpr.h"

namespace expr {
namespace {

// Implements the date and time functions as handlers that read f.args and leave their result in
// f.args[0]. Dates are held as day numbers and times as hundredths of a second, and the parts are
// worked out from those by division or through DateOf. The argument readers return false both for
// a blank and for a failed conversion, so handlers look at the status before they treat an
// argument as blank. DatePart, TimePart, NameOf and MonthTest carry that pattern and take the
// varying step as a parameter. The names come from the settings and the current day and time from
// the system.
constexpr uint32_t kHundredthsPerHour = 360000;
constexpr uint32_t kHundredthsPerMinute = 6000;

struct CalendarDate {
    int year = 0, month = 0, day = 0;
};

CalendarDate DateOf(uint32_t dayNumber) {
    CalendarDate d;
    convDate(dayNumber, &d.year, &d.month, &d.day);
    return d;
}

// Numbered through toDate like other dates, so that MonthTest can compare the two.
uint32_t TodayNumber() {
    CalendarDate d;
    Today(&d.year, &d.month, &d.day);
    return toDate(d.year, d.month, d.day);
}

// Applies `part` to the date argument; a blank date gives `blankGives`, or a
// blank number when `blankGives` is null.
int DatePart(FunctionCall& f, const double* blankGives, double (*part)(uint32_t)) {
    uint32_t day = 0;
    int status = kExprOk;
    // Day number 0 and kInvalidDate count as blank here, so `part` is never called with them.
    if (!DateArg(f.args[0], &day, &status) || day == kInvalidDate || day == 0) {
        if (status) return status;
        return blankGives ? NumberResult(f.args[0], *blankGives) : BlankResult(f.args[0], kValueNumber);
    }
    return NumberResult(f.args[0], part(day));
}

// Needs an address, because DatePart takes a pointer and reads null as "give a blank".
const double kZero = 0;

int Day(FunctionCall& f) { return DatePart(f, nullptr, [](uint32_t d) { return double(DateOf(d).day); }); }
// A blank date gives the number 0 here, whereas Day, Weekday, DayOfYear and WeekOfYear give a
// blank.
int Month(FunctionCall& f) { return DatePart(f, &kZero, [](uint32_t d) { return double(DateOf(d).month); }); }
int Weekday(FunctionCall& f) { return DatePart(f, nullptr, [](uint32_t d) { return double(WeekdayOf(d)); }); }
int DayOfYear(FunctionCall& f) {
    // The 1 added makes 1 January day 1; 1 February is 31 days later and gives 32.
    return DatePart(f, nullptr, [](uint32_t d) { return double(d - toDate(DateOf(d).year, 1, 1) + 1); });
}
// Weeks start on Sunday; week 1 holds 1 January.
int WeekOfYear(FunctionCall& f) {
    return DatePart(f, nullptr, [](uint32_t d) {
        const uint32_t first = toDate(DateOf(d).year, 1, 1);
        // Shifting by the weekday of 1 January lines the division up with Sundays. If 1 January is
        // a Wednesday (4), Saturday the 4th gives (3 + 3) / 7 + 1 = 1 and Sunday the 5th gives (4
        // + 3) / 7 + 1 = 2.
        return double((d - first + WeekdayOf(first) - 1) / 7 + 1);
    });
}

int TimePart(FunctionCall& f, double (*part)(uint32_t)) {
    uint32_t time = 0;
    int status = kExprOk;
    // A blank time gives 0 for each part, so the result does not tell it from midnight.
    if (!TimeArg(f.args[0], &time, &status)) return status ? status : NumberResult(f.args[0], 0);
    return NumberResult(f.args[0], part(time));
}
int Hour(FunctionCall& f) { return TimePart(f, [](uint32_t t) { return double(t / kHundredthsPerHour); }); }
// Whole minutes since midnight, less the full hours: 13:45:30.25 is 4953025 hundredths, which is
// 825 minutes, and 825 % 60 = 45.
int Minute(FunctionCall& f) { return TimePart(f, [](uint32_t t) { return double(t / kHundredthsPerMinute % 60); }); }
int Second(FunctionCall& f) { return TimePart(f, [](uint32_t t) { return double(t / 100 % 60); }); }
int Hundredths(FunctionCall& f) { return TimePart(f, [](uint32_t t) { return double(t % 100); }); }

// 11: month, day, year; month and day capped at 3,000, the year at 30,000.
int MakeDate(FunctionCall& f) {
    double v[3] = {0, 0, 0};
    bool present[3];
    for (int i = 0; i < 3; ++i) {
        int status = kExprOk;
        present[i] = NumberArg(f.args[i], &v[i], &status);
        // Leaving here on an error, but not on a blank, means a bad year is reported even when the
        // month is blank.
        if (status) return status;
    }
    // A blank year is not tested here; it goes on to toDate, which decides whether the date is
    // valid.
    if (!present[0] || !present[1]) return BlankResult(f.args[0], kValueDate);
    // The caps keep the narrowing to int from losing digits of a huge argument.
    const int month = static_cast<int>(CappedInteger(v[0], -1, 3000));
    const int day = static_cast<int>(CappedInteger(v[1], -1, 3000));
    const int year = static_cast<int>(CappedInteger(v[2], -1, 30000));
    // The argument order changes here: 3, 15, 2024 becomes toDate(2024, 3, 15).
    const uint32_t date = toDate(year, month, day);
    if (date == kInvalidDate) return BlankResult(f.args[0], kValueDate);
    SetWord(f.args[0], kValueDate, date);
    return kExprOk;
}

// 53: hours, minutes, seconds, hundredths, capped at 23, 60, 59 and 99.
int MakeTime(FunctionCall& f) {
    static const double kCaps[4] = {23, 60, 59, 99};
    int parts[4];
    for (int i = 0; i < 4; ++i) {
        double v = 0;
        int status = kExprOk;
        // The first blank part ends the call, so later arguments are not converted and their
        // errors are not reported, unlike in MakeDate.
        if (!NumberArg(f.args[i], &v, &status)) return status ? status : BlankResult(f.args[0], kValueTime);
        parts[i] = static_cast<int>(CappedInteger(v, 0, kCaps[i]));
    }
    SetWord(f.args[0], kValueTime, toTime(parts[0], parts[1], parts[2], parts[3]));
    return kExprOk;
}

int TodayDate(FunctionCall& f) {
    SetWord(f.args[0], kValueDate, TodayNumber());
    return kExprOk;
}

int Now(FunctionCall& f) {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    // Milliseconds are cut to whole hundredths: 257 gives 25.
    SetWord(f.args[0], kValueTime, toTime(t.wHour, t.wMinute, t.wSecond, t.wMilliseconds / 10));
    return kExprOk;
}

// A text names a date when anything but blanks follows its first number;
// otherwise it is read as a number.
bool TextIsDate(const std::string& text) {
    size_t i = text.find_first_not_of(' ');
    if (i != std::string::npos && (text[i] == '-' || text[i] == '+')) ++i;
    while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) ++i;
    // "12.5 " leaves only blanks and is a number, while "12/5" leaves "/5" and "May 5" leaves
    // everything, so both are dates. An empty text is not a date.
    return text.find_first_not_of(' ', i) != std::string::npos;
}

// 13 and 35: the name of a date's weekday or month, or of a number.
int NameOf(FunctionCall& f, const char* const* names, int count, double cap, int (*ofDate)(uint32_t)) {
    ValueCell& arg = f.args[0];
    // A blank cell takes the number path whatever its type, and so do numbers, times and booleans.
    const bool asDate = !arg.blank && (arg.type == kValueDate || (arg.type == kValueText && TextIsDate(CellText(arg))));
    int status = kExprOk;
    int index = 1;
    if (asDate) {
        uint32_t day = 0;
        if (!DateArg(arg, &day, &status) || day == kInvalidDate || day == 0) return status ? status : BlankResult(arg, kValueText);
        index = ofDate(day);
    } else {
        double v = 1;
        // A blank counts as 1 and so gives the first name; a failed conversion is returned by the
        // next line.
        if (!NumberArg(arg, &v, &status)) v = 1;
        if (status) return status;
        // The cap needs only to lie above `count`, so that an oversized number still fails the
        // range test below instead of becoming the last name.
        index = static_cast<int>(CappedInteger(v, -1, cap));
    }
    // Names are numbered from 1 but stored from 0. A name pointer that is null gives a blank, like
    // a number out of range.
    if (index < 1 || index > count || !names[index - 1]) return BlankResult(arg, kValueText);
    return SetResultText(arg, names[index - 1]);
}
int DayName(FunctionCall& f) { return NameOf(f, Settings().dayNames, 7, 10, WeekdayOf); }
int MonthName(FunctionCall& f) {
    return NameOf(f, Settings().monthNames, 12, 20, [](uint32_t d) { return DateOf(d).month; });
}

// The cell is converted in place, and as the first argument it already is the result.
int ConvertTo(FunctionCall& f, uint32_t type) { return ConvertCell(f.args[0], type); }
int ToTime(FunctionCall& f) { return ConvertTo(f, kValueTime); }
int ToDate(FunctionCall& f) { return ConvertTo(f, kValueDate); }
int ToBoolean(FunctionCall& f) { return ConvertTo(f, kValueBoolean); }

// Months counted from year 1, so that "the month before" crosses years.
int MonthIndex(uint32_t day) {
    const CalendarDate d = DateOf(day);
    // December 2023 gives 2023 * 12 + 11 = 24287 and January 2024 gives 24288, so neighbouring
    // months always differ by 1.
    return d.year * 12 + d.month - 1;
}

// The date cell is passed separately because InMonth has its date in the second argument, while
// the result still goes to the first.
int MonthTest(FunctionCall& f, ValueCell& dateCell, int offsetFromCurrent) {
    uint32_t day = 0;
    int status = kExprOk;
    if (!DateArg(dateCell, &day, &status) || day == kInvalidDate || day == 0) {
        return status ? status : BlankResult(f.args[0], kValueBoolean);
    }
    return BooleanResult(f.args[0], MonthIndex(day) == MonthIndex(TodayNumber()) + offsetFromCurrent);
}

int LastMonth(FunctionCall& f) { return MonthTest(f, f.args[0], -1); }

// 122: n = 1 the current month, n = 2 the next month; other n false.
int InMonth(FunctionCall& f) {
    double n = 0;
    int status = kExprOk;
    NumberArg(f.args[0], &n, &status);
    if (status) return status;
    // Tested before n, so a blank date gives a blank even for an n that would otherwise give
    // false.
    if (f.args[1].blank) return BlankResult(f.args[0], kValueBoolean);
    // Compared as a double without rounding, so 1.5 gives false.
    if (n != 1 && n != 2) return BooleanResult(f.args[0], false);
    return MonthTest(f, f.args[1], n == 1 ? 0 : 1);
}

int DateText(FunctionCall& f) {
    uint32_t day = 0;
    std::string separator;
    double style = 0;
    int status = kExprOk;
    // Blankness is only remembered here, so that conversion errors in the later arguments are
    // still reported first.
    const bool present = DateArg(f.args[0], &day, &status);
    if (status) return status;
    TextArg(f.args[1], &separator, &status);
    if (status) return status;
    const bool styled = NumberArg(f.args[2], &style, &status);
    if (status) return status;
    std::string text;
    // Only the first character of the separator is used. A blank date, a blank style or a style
    // that FormatDateStyle refuses gives a blank text.
    if (!present || !styled || !FormatDateStyle(day, separator.empty() ? '/' : separator[0],
                                                static_cast<int>(CappedInteger(style, -1, 100)), &text)) {
        return BlankResult(f.args[0], kValueText);
    }
    return SetResultText(f.args[0], text);
}

// 80: time, style, clock, AM text, PM text, separator [, decimal character].
int TimeText(FunctionCall& f) {
    // This test must stay ahead of the reads below, which use the sixth argument unconditionally
    // and the seventh when the count is 7.
    if (f.count != 6 && f.count != 7) return BlankResult(f.args[0], kValueText);
    uint32_t time = 0;
    double style = 0, clock = 0;
    TimeTextParts parts;
    int status = kExprOk;
    const bool present = TimeArg(f.args[0], &time, &status);
    if (status) return status;
    const bool styled = NumberArg(f.args[1], &style, &status);
    // The comma drops the reader's return value and tests the status alone, so a blank clock is no
    // error. The AM, PM, separator and decimal texts below are read the same way.
    if (status || (NumberArg(f.args[2], &clock, &status), status)) return status;
    if ((TextArg(f.args[3], &parts.amText, &status), status) || (TextArg(f.args[4], &parts.pmText, &status), status))
        return status;
    std::string separator, decimal;
    if ((TextArg(f.args[5], &separator, &status), status)) return status;
    if (f.count == 7 && (TextArg(f.args[6], &decimal, &status), status)) return status;
    parts.separator = separator.empty() ? '/' : separator[0];
    parts.decimal = decimal.empty() ? DecimalSeparator() : decimal[0];
    parts.twelveHourClock = clock == 0;
    std::string text;
    // The lower cap is -100, not -1 as in DateText, so different negative styles reach
    // FormatTimeStyle as different values.
    if (!present || !styled || !FormatTimeStyle(time, static_cast<int>(CappedInteger(style, -100, 100)), parts, &text))
        return BlankResult(f.args[0], kValueText);
    return SetResultText(f.args[0], text);
}

}  // namespace

// The handlers are local to this file and reachable from outside only through these pairs of
// function number and handler.
const FunctionEntry kDateFunctionEntries[] = {
    {11, MakeDate},   {12, Day},       {13, DayName},     {14, Weekday},     {15, DayOfYear},  {21, Hour},
    {22, Hundredths}, {32, Minute},    {34, Month},       {35, MonthName},   {46, Second},     {53, MakeTime},
    {54, TodayDate},  {59, WeekOfYear}, {78, Now},        {79, DateText},    {80, TimeText},   {81, ToTime},
    {82, ToDate},     {83, ToBoolean}, {121, LastMonth},  {122, InMonth},
};
// Derived from the array, so a new row needs no second edit.
const size_t kDateFunctionEntryCount = sizeof kDateFunctionEntries / sizeof kDateFunctionEntries[0];

}  // namespace expr
