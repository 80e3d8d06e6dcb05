// Conversions and the Variant rules of the language.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "date_text.h"
#include "script_lang.h"

namespace scriptlang {

// These are the tags for which ToNumber cannot fail. A String is left out even when it holds
// digits, because its conversion depends on the text.
bool Value::IsNumeric() const {
    switch (tag_) {
    case Tag::Empty: case Tag::Integer: case Tag::Long: case Tag::Single: case Tag::Double:
    case Tag::Date: case Tag::Boolean: case Tag::Constant:
        return true;
    default:
        return false;
    }
}

// Date shares the floating field with Single and Double; every other tag reads the integer field,
// so the result means something only for numeric tags.
double Value::number() const {
    return tag_ == Tag::Double || tag_ == Tag::Single || tag_ == Tag::Date ? d_ : static_cast<double>(i_);
}

namespace {
// Days from 1 March of year 0 in the proleptic Gregorian calendar, and back.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    // Years are counted from March, which puts the leap day last; January and February therefore
    // belong to the year before.
    year -= month <= 2;
    // Integer division truncates toward zero, so negative years are shifted first to round down:
    // year -1 gives era -1 and year 399 within it.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // Gives the days before each month counted from March: March 0, April (153 + 2) / 5 = 31, May
    // (306 + 2) / 5 = 61.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra;
}

void CivilFromDays(int64_t days, int64_t* year, int64_t* month, int64_t* day) {
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // The corrections take out leap days before dividing. On the last day of an era, 146096, they
    // give (146096 - 100 + 4 - 1) / 365 = 399; without the final term it would be 400.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shifted = (5 * dayOfYear + 2) / 153;
    *day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    *month = shifted < 10 ? shifted + 3 : shifted - 9;
    *year = yearOfEra + era * 400 + (*month <= 2);
}

// Serial 0 is this day, so 1 January 1900 has serial 2.
const int64_t kDayZero = DaysFromCivil(1899, 12, 30);

}  // namespace

// Month and day may lie outside their usual ranges. Month 14 of 2024 becomes February 2025, and
// day 0 is the last day of the month before.
double DateSerial(int64_t year, int64_t month, int64_t day) {
    const int64_t months = year * 12 + (month - 1);
    // Rounds down for negative totals too, which keeps the month in 1 to 12: a total of -1 gives
    // year -1, month 12.
    const int64_t y = months >= 0 ? months / 12 : (months - 11) / 12;
    return static_cast<double>(DaysFromCivil(y, months - y * 12 + 1, 1) + (day - 1) - kDayZero);
}

// The fraction counts from the day's start in either direction: -1.25 is
// 29 December 1899, 6 AM.
DateParts SplitDate(double serial) {
    double whole = std::trunc(serial);
    // Few clock times are exact in binary, so truncating instead of rounding could show one second
    // too few.
    int64_t seconds = std::llround(std::fabs(serial - whole) * 86400);
    int64_t days = static_cast<int64_t>(whole);
    if (seconds >= 86400) {
        seconds -= 86400;
        days += serial < 0 ? -1 : 1;
    }
    DateParts p{};
    CivilFromDays(days + kDayZero, &p.year, &p.month, &p.day);
    p.hour = static_cast<int>(seconds / 3600);
    p.minute = static_cast<int>(seconds / 60 % 60);
    p.second = static_cast<int>(seconds % 60);
    return p;
}

std::string ToText(const Value& v) {
    switch (v.tag()) {
    case Tag::Empty: return "";
    case Tag::Null: return "Null";
    case Tag::Boolean: return v.integer() ? "True" : "False";
    case Tag::Integer: case Tag::Long: case Tag::Constant: return std::to_string(v.integer());
    case Tag::Date: return FormatDateValue(v.number(), CurrentDateConventions());
    case Tag::Single: case Tag::Double: {
        double d = v.number();
        // Negative zero also compares equal to 0 here; the format below would print it as "-0".
        if (d == 0) return "0";
        char buf[40];
        // Fifteen digits hide binary noise in a Double: 0.1 + 0.2 prints as 0.3.
        std::snprintf(buf, sizeof buf, v.tag() == Tag::Single ? "%.7G" : "%.15G", d);
        return buf;
    }
    case Tag::String: return v.string();
    case Tag::Object: return v.object() ? v.object()->ClassName() : "Nothing";
    case Tag::Array: return "";
    }
    return "";
}

namespace {

// A number written in a string: blanks around, sign, digits, point,
// exponent, or &H hexadecimal. Anything else is no number.
bool ParseNumber(const std::string& s, Value* out) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    if (b == e) return false;
    std::string t = s.substr(b, e - b);
    if (t.size() > 2 && t[0] == '&' && (t[1] == 'h' || t[1] == 'H')) {
        char* end = nullptr;
        unsigned long long v = std::strtoull(t.c_str() + 2, &end, 16);
        // The limit is 32 bits, and the upper half wraps to negative: &HFFFFFFFF becomes -1.
        if (*end || v > 0xFFFFFFFFull) return false;
        *out = Value::Long(static_cast<int32_t>(static_cast<uint32_t>(v)));
        return true;
    }
    // strtod would also take "inf", "nan" and "0x10"; this filter turns them away first.
    for (char c : t) {
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E')) return false;
    }
    char* end = nullptr;
    double d = std::strtod(t.c_str(), &end);
    // Text left over means the characters were allowed but badly ordered, as in "1-2" or "1e".
    if (*end) return false;
    *out = Value::Double(d);
    return true;
}

}  // namespace

// Returns 0 or an error code, and writes *out only on success. True becomes -1, and numbers, dates
// and constants pass through with their tag unchanged.
int ToNumber(const Value& v, Value* out) {
    switch (v.tag()) {
    case Tag::Empty: *out = Value::Integer(0); return 0;
    case Tag::Boolean: *out = Value::Integer(v.integer() ? -1 : 0); return 0;
    case Tag::String: return ParseNumber(v.string(), out) ? 0 : kErrTypeMismatch;
    case Tag::Null: case Tag::Object: case Tag::Array: return kErrTypeMismatch;
    default: *out = v; return 0;
    }
}

}  // namespace scriptlang
