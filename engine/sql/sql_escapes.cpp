/*
 * Looks up escape functions by name and parses the date and time texts of SQL escapes. Both
 * parsers move one position through the text with Digits and Separator, which advance it only past
 * what they accept. A parse succeeds only if the whole text is used up, and the output is written
 * only on success.
 */
#include "sql_escapes.h"

#include <strings.h>

#include "vlmrexpr.h"

namespace qengine::sql {
namespace {

// Searched in this order; FLOOR and TRUNCATE share one function.
constexpr EscapeFunction kEscapeFunctions[] = {
    {"ASCII", 1, 2},       {"CHAR", 1, 8},       {"CONCAT", 2, 9},     {"INSERT", 4, 43},
    {"LCASE", 1, 30},      {"LEFT", 2, 25},      {"LENGTH", 1, 26},    {"LOCATE", 3, 37},
    {"REPEAT", 2, 20},     {"RIGHT", 2, 44},     {"SUBSTRING", 3, 31}, {"UCASE", 1, 58},
    {"ABS", 1, 0},         {"ACOS", 1, 1},       {"ASIN", 1, 3},       {"ATAN", 1, 4},
    {"ATAN2", 2, 5},       {"COS", 1, 10},       {"DEGREES", 1, 16},   {"EXP", 1, 18},
    {"FLOOR", 1, 57},      {"LOG", 1, 29},       {"MOD", 2, 33},       {"PI", 0, 36},
    {"POWER", 2, 38},      {"RADIANS", 1, 41},   {"ROUND", 2, 45},     {"SIN", 1, 48},
    {"SQRT", 1, 51},       {"TAN", 1, 52},       {"TRUNCATE", 2, 57},  {"CURDATE", 0, 54},
    {"CURTIME", 0, 78},    {"DAYNAME", 1, 13},   {"DAYOFMONTH", 1, 12}, {"DAYOFWEEK", 1, 14},
    {"DAYOFYEAR", 1, 15},  {"HOUR", 1, 21},      {"MINUTE", 1, 32},    {"MONTH", 1, 34},
    {"MONTHNAME", 1, 35},  {"SECOND", 1, 46},    {"WEEK", 1, 59},      {"YEAR", 1, 60},
    {"IFNULL", 2, 7},
};

// Up to `most` digits at `at`; false when there is none.
bool Digits(const std::string& text, size_t& at, int most, int* value) {
    int n = 0, v = 0;
    // Stops after `most` digits and leaves any further ones, so an overlong field fails at the
    // separator or end test that follows. Four digits at most also keep v from overflowing.
    while (at < text.size() && n < most && text[at] >= '0' && text[at] <= '9') {
        v = v * 10 + (text[at++] - '0');
        ++n;
    }
    *value = v;
    return n > 0;
}

bool Separator(const std::string& text, size_t& at, char c) {
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
}

}  // namespace

// Ignores case and returns a pointer into the static table, which the caller must not free, or
// null for an unknown name.
const EscapeFunction* FindEscapeFunction(const std::string& name) {
    for (const EscapeFunction& f : kEscapeFunctions)
        if (strcasecmp(f.name, name.c_str()) == 0) return &f;
    return nullptr;
}

bool ParseEscapeDate(const std::string& text, uint32_t* day) {
    size_t at = 0;
    int y = 0, m = 0, d = 0;
    // Fields may be shorter than their limit, so "2024-2-5" passes this test, while "2024-02-05 "
    // fails on its trailing blank.
    if (!Digits(text, at, 4, &y) || !Separator(text, at, '-') || !Digits(text, at, 2, &m) ||
        !Separator(text, at, '-') || !Digits(text, at, 2, &d) || at != text.size())
        return false;
    // The digits are not range-checked here; toDate reports an impossible date through
    // kInvalidDate.
    const uint32_t n = toDate(y, m, d);
    if (n == kInvalidDate) return false;
    *day = n;
    return true;
}

// Yields hundredths of a second since midnight: "01:02:03.04" gives 360000 + 12000 + 300 + 4 =
// 372304.
bool ParseEscapeTime(const std::string& text, uint32_t* time) {
    size_t at = 0;
    int h = 0, m = 0, s = 0, f = 0;
    if (!Digits(text, at, 2, &h) || !Separator(text, at, ':') || !Digits(text, at, 2, &m) ||
        !Separator(text, at, ':') || !Digits(text, at, 2, &s))
        return false;
    // The fraction is optional, but a point must be followed by a digit. A third digit is left
    // over and fails the end test below.
    if (Separator(text, at, '.') && !Digits(text, at, 2, &f)) return false;
    if (at != text.size() || h > 23 || m > 59 || s > 59) return false;
    *time = static_cast<uint32_t>(h) * 360000u + static_cast<uint32_t>(m) * 6000u + static_cast<uint32_t>(s) * 100u +
            static_cast<uint32_t>(f);
    return true;
}

}  // namespace qengine::sql
