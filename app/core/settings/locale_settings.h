// The user's number, date, time and currency conventions from WIN.INI's
// [intl] section, kept in one record for the whole run and copied into the
// expression library's settings; and the small formatters beside them.
#pragma once

#include <cstddef>
#include <cstdint>

struct ExpressionSettingsRecord;

namespace app {

struct LocaleRecord {
    int32_t country = 0;
    char language[9] = {};
    int32_t measurement = 0;       // 1 U.S., otherwise metric
    int32_t clock24 = 0;
    char timeSep = ':';
    char amText[9] = {};
    char pmText[9] = {};
    int32_t hourLeadingZero = 0;
    int32_t monthTwoDigits = 0;
    int32_t dayTwoDigits = 0;
    int32_t fourDigitYear = 0;
    int16_t dateOrder = 0;         // 0 month-day-year, 1 day-month-year, 2 year-month-day
    char dateSep = '/';
    char decimalSep = '.';
    char thousandSep = ',';
    char listSep = ',';
    char currency[6] = {};
    int16_t currencyPosition = 0;
    int16_t currencyDigits = 2;
    int16_t negativeCurrency = 0;
    int16_t codePage = 1252;
};

// The record (loaded on first use).
LocaleRecord& Locale();
// Reloads from [intl]; 1 when it was (re)loaded, 0 when country and
// language are unchanged. `expr` (may be null) receives the values formulas use.
int LocaleLoadSettings(ExpressionSettingsRecord* expr);
// Forgets the loaded record (tests).
void LocaleReset();

// The short date pattern's parts: order, separator, digits.
void ParseShortDate(const char* pattern, LocaleRecord& out);

// The user's date patterns with apostrophes turned into double quotes; with
// `localize`, the letters D, M and Y (either case) outside quoted runs become
// the day, month and year letters of the expression settings last loaded.
int LocaleLongDateFormat(char* buffer, int size, bool localize);
int LocaleShortDateFormat(char* buffer, int size, bool localize);
int LocaleTimeFormat(char* buffer, int size);
// Today as two digits each in the date order, with the date separator.
int FormatTodayDate(char* buffer);
// The time of day; `now` in seconds since midnight (-1: the current time).
int UtilFormatCurrentTime(char* buffer, long now = -1);
// String `id` with every placeholder (first character of string 101)
// replaced by the list separator; 0 when a string is missing.
int LoadStringLocalized(int id, char* buffer, int size);
// Joins `count` texts: list separator and blank between them, the last pair
// joined by "and"/"or" (flag 1 or not) or by the separator (flag 4); flag 2
// quotes each text (flag 8: apostrophes). The caller frees with MemFree.
char* StrJoinValueList(int count, const char* const* texts, unsigned flags);

}  // namespace app
