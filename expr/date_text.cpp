// Dates as text: reading typed dates in any of the three part orders, and
// writing them in the locale's short form.
#include <utility>
#include <cstdio>
#include <string>

#include "day_numbers.h"
#include "expr_state.h"
#include "text_compare.h"
#include "vlmrexpr.h"

namespace expr {
namespace {

// Orders as bits: month-day-year, day-month-year, year-month-day.
constexpr int kMonthDayYear = 1, kDayMonthYear = 2, kYearMonthDay = 4;
constexpr int kCanBeMonth = 1, kCanBeDay = 2, kCanBeYear = 4;

struct DateNumbers {
    int value[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};  // as typed, leading zeros counted
    int count = 0;
};

// A year typed with three digits or more is the year itself ("0099" is 99,
// never 1999); only one or two digits go through the two-digit-year window.
constexpr int kWindowedDigits = 2;


// Up to three numbers; any run of non-digits separates them, and a run at the
// very end counts as a further number 0 ("3/4/" gives 3, 4, 0).
DateNumbers ReadNumbers(const char* text) {
    DateNumbers n;
    const char* p = text;
    while (*p && !IsDigit(*p)) ++p;
    while (*p && n.count < 3) {
        int v = 0, digits = 0;
        while (IsDigit(*p)) {
            if (v < 100000) v = v * 10 + (*p - '0');
            ++digits;
            ++p;
        }
        n.digits[n.count] = digits;
        n.value[n.count++] = v;
        if (!*p) break;
        while (*p && !IsDigit(*p)) ++p;
        if (!*p && n.count < 3) n.value[n.count++] = 0;
    }
    return n;
}

int ClassOf(int v, int digits) {
    if (digits > kWindowedDigits) return kCanBeYear;
    if (v <= 12) return kCanBeMonth | kCanBeDay | kCanBeYear;
    if (v <= 31) return kCanBeDay | kCanBeYear;
    return kCanBeYear;
}

int PossibleOrders(const DateNumbers& n) {
    int a = ClassOf(n.value[0], n.digits[0]), b = ClassOf(n.value[1], n.digits[1]),
        c = ClassOf(n.value[2], n.digits[2]);
    bool mdy = (a & kCanBeMonth) && (b & kCanBeDay);
    bool dmy = (a & kCanBeDay) && (b & kCanBeMonth);
    bool ymd = mdy;  // with two numbers year-month-day reads month and day
    if (n.count == 3) {
        mdy = mdy && (c & kCanBeYear);
        dmy = dmy && (c & kCanBeYear);
        ymd = (a & kCanBeYear) && (b & kCanBeMonth) && (c & kCanBeDay);
    }
    return (mdy ? kMonthDayYear : 0) | (dmy ? kDayMonthYear : 0) | (ymd ? kYearMonthDay : 0);
}

int ChooseOrder(int possible) {
    int preferred = 1 << (Settings().dateOrder <= 2 ? Settings().dateOrder : 0);
    if (possible == kMonthDayYear || possible == kDayMonthYear || possible == kYearMonthDay) return possible;
    if (possible & preferred) return preferred;
    if (possible & kMonthDayYear) return kMonthDayYear;
    if (possible & kDayMonthYear) return kDayMonthYear;
    return preferred;
}

}  // namespace
}  // namespace expr

using namespace expr;

VLMR_EXPORT uint32_t atodate(const char* text, int* error) {
    int dummy = 0;
    if (!error) error = &dummy;
    *error = 0;
    DateNumbers n = ReadNumbers(text ? text : "");
    if (n.count == 0) {
        *error = 1;
        return 0;
    }
    int year, month, day;
    Today(&year, &month, &day);
    const int currentYear = year;
    if (n.count == 1) {
        day = n.value[0];
    } else {
        int order = ChooseOrder(PossibleOrders(n));
        int v0 = n.value[0], v1 = n.value[1], v2 = n.value[2];
        if (order == kDayMonthYear) std::swap(v0, v1);
        int yearDigits = 0;
        if (order == kYearMonthDay && n.count == 3) {
            year = v0, month = v1, day = v2;
            yearDigits = n.digits[0];
        } else {
            month = v0, day = v1;
            if (n.count == 3) year = v2, yearDigits = n.digits[2];
        }
        if (n.count == 3 && year < 100 && yearDigits <= kWindowedDigits)
            year = WindowedYear(year, currentYear, YearWindowRange());
    }
    uint32_t result = toDate(year, month, day);
    if (result == kInvalidDate) *error = 1;
    return result;
}

VLMR_EXPORT char* datetoa(uint32_t dayNumber, int bufferLength, char* buffer, int* error, int forceFourDigitYear) {
    int dummy = 0;
    if (!error) error = &dummy;
    *error = 0;
    int year, month, day;
    if (!buffer || bufferLength < 10 || convDate(dayNumber, &year, &month, &day) != 0) {
        *error = 1;
        if (buffer && bufferLength > 0) buffer[0] = '\0';
        return buffer;
    }
    const ExpressionSettingsRecord& s = Settings();
    char monthText[8], dayText[8], yearText[8];
    std::snprintf(monthText, sizeof monthText, s.monthLeadingZero ? "%02u" : "%u", static_cast<unsigned>(month));
    std::snprintf(dayText, sizeof dayText, s.dayLeadingZero ? "%02u" : "%u", static_cast<unsigned>(day));
    if (s.fourDigitYear || forceFourDigitYear) {
        std::snprintf(yearText, sizeof yearText, "%04u", static_cast<unsigned>(year));
    } else {
        std::snprintf(yearText, sizeof yearText, "%02u", static_cast<unsigned>(year % 100));
    }
    const char* const orders[3][3] = {
        {monthText, dayText, yearText}, {dayText, monthText, yearText}, {yearText, monthText, dayText}};
    const char* const* parts = orders[s.dateOrder <= 2 ? s.dateOrder : 0];
    const char sep = DateSeparator();
    std::string out = std::string(parts[0]) + sep + parts[1] + sep + parts[2];
    // A four-digit year with two-digit month and day needs 11 bytes: never
    // write past the buffer, say so instead.
    if (out.size() >= static_cast<size_t>(bufferLength)) {
        *error = 1;
        out.resize(bufferLength - 1);
    }
    out.copy(buffer, out.size());
    buffer[out.size()] = '\0';
    return buffer;
}
