/*
 * Fills the engine's international record from the profile's intl section and passes the result on
 * to the expression settings. The defaults are loaded from the language library first, because the
 * profile reads fall back on them. Country and language are then compared with those already in
 * the record, and when both match the rest is skipped. The record is thus output and memory of the
 * last read at once, so these two fields need defined values before the first call.
 */
#include "intl_settings.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "QENGRS_ids.h"
#include "expr_types.h"
#include "platform/win_profile.h"
#include "platform/win_resources.h"
#include "platform/win_text.h"

namespace qengine {
namespace {

struct IntlDefaults {
    std::string country = "1", language = "ENU", measure = "1", shortDate = "m/d/yy";
    std::string timeSep = ":", morning = "AM", afternoon = "PM", currency = "$";
    std::string listSep = ",", thousandsSep = ",", decimalSep = ".";
};

// Leaves out unchanged when the string is missing or empty; longer strings are cut at 255
// characters.
bool LoadText(HMODULE library, UINT id, std::string& out) {
    char buffer[256] = {};
    if (LoadStringA(library, id, buffer, sizeof buffer) <= 0) return false;
    out = buffer;
    return true;
}

// The engine strings, or the built-in defaults when any of them is missing.
IntlDefaults LoadDefaults(HMODULE library) {
    IntlDefaults d;
    IntlDefaults loaded;
    // The chain stops at the first missing string, which leaves loaded half filled. Returning the
    // untouched d instead avoids a mixture, such as a decimal comma from the library beside the
    // built-in thousands comma.
    const bool all = LoadText(library, IDS_INTL_COUNTRY, loaded.country) &&
                     LoadText(library, IDS_INTL_LANGUAGE, loaded.language) &&
                     LoadText(library, IDS_INTL_MEASURE, loaded.measure) &&
                     LoadText(library, IDS_INTL_SHORT_DATE, loaded.shortDate) &&
                     LoadText(library, IDS_INTL_TIME_SEPARATOR, loaded.timeSep) &&
                     LoadText(library, IDS_INTL_MORNING, loaded.morning) &&
                     LoadText(library, IDS_INTL_AFTERNOON, loaded.afternoon) &&
                     LoadText(library, IDS_INTL_CURRENCY, loaded.currency) &&
                     LoadText(library, IDS_INTL_LIST_SEPARATOR, loaded.listSep) &&
                     LoadText(library, IDS_INTL_THOUSANDS_SEPARATOR, loaded.thousandsSep) &&
                     LoadText(library, IDS_INTL_DECIMAL_SEPARATOR, loaded.decimalSep);
    return all ? loaded : d;
}

// Cuts a longer value instead of rejecting it: with maxChars 1 an entry of "abc" gives "a". An
// empty entry gives an empty string, which FirstChar replaces.
std::string Profile(const char* key, const std::string& fallback, size_t maxChars) {
    char buffer[64] = {};
    GetProfileStringA("intl", key, fallback.c_str(), buffer, sizeof buffer);
    return std::string(buffer).substr(0, maxChars);
}

void CopyText(char* out, size_t size, const std::string& text) {
    std::strncpy(out, text.c_str(), size - 1);
    // strncpy writes no terminator when the text fills the field, so the last byte is set in any
    // case. The size must be at least 1.
    out[size - 1] = '\0';
}

char FirstChar(const std::string& text, char fallback) { return text.empty() ? fallback : text[0]; }

// Derives order, separator and digit flags from the pattern. "dd.MM.yyyy" gives day first, '.',
// two-digit day and month and a four-digit year; "m/d/yy" gives month first, '/' and no flag set.
void ReadShortDate(InternationalSettingsRecord& r, const std::string& fallback) {
    std::string format = Profile("sShortDate", fallback, 63);
    for (char& c : format) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    r.monthTwoDigits = format.find("MM") != std::string::npos;
    r.dayTwoDigits = format.find("DD") != std::string::npos;
    r.fourDigitYear = format.find("YYY") != std::string::npos;
    const size_t first = format.find_first_of("DMY");
    r.dateOrder = 0;
    r.dateSeparator = '/';
    // A pattern without day, month or year letters keeps month first and '/'.
    if (first == std::string::npos) return;
    const char letter = format[first];
    r.dateOrder = letter == 'D' ? 1 : (letter == 'Y' ? 2 : 0);
    // The first character that differs from the leading letter is taken as the separator: in
    // "DD.MM.YYYY" that is the '.' at index 2.
    const size_t after = format.find_first_not_of(letter, first);
    if (after != std::string::npos) r.dateSeparator = format[after];
}

bool IsSeparator(char c) { return c == ',' || c == ';' || c == '.'; }

void ReadSeparators(InternationalSettingsRecord& r, const IntlDefaults& d) {
    r.decimalSeparator = FirstChar(Profile("sDecimal", d.decimalSep, 1), '.');
    r.thousandsSeparator = FirstChar(Profile("sThousand", d.thousandsSep, 1), ',');
    r.listSeparator = FirstChar(Profile("sList", d.listSep, 1), ',');
    // The two corrections come before the comparison, as either can create a clash. Decimal ','
    // with list ',' ends with list ';', and a ';' for both ends with list ','. The thousands
    // separator may be another character, such as a space.
    if (!IsSeparator(r.listSeparator)) r.listSeparator = ',';
    if (!IsSeparator(r.decimalSeparator)) r.decimalSeparator = '.';
    if (r.listSeparator == r.decimalSeparator) r.listSeparator = r.listSeparator == ';' ? ',' : ';';
}

// Copies the fields the expression library formats with; code page, country, language, measurement
// system and the currency layout numbers stay in the engine's record.
void CopyToExpression(const InternationalSettingsRecord& r, ExpressionSettingsRecord& x) {
    x.decimalSep = r.decimalSeparator;
    x.thousandSep = r.thousandsSeparator;
    x.listSep = r.listSeparator;
    x.use24Hour = r.clock24;
    x.timeSep = r.timeSeparator;
    CopyText(x.amText, sizeof x.amText, r.morningText);
    CopyText(x.pmText, sizeof x.pmText, r.afternoonText);
    CopyText(x.currencySymbol, sizeof x.currencySymbol, r.currencyText);
    x.hourLeadingZero = r.hourLeadingZero;
    x.monthLeadingZero = r.monthTwoDigits;
    x.dayLeadingZero = r.dayTwoDigits;
    x.fourDigitYear = r.fourDigitYear;
    x.dateOrder = r.dateOrder;
    x.dateSep = r.dateSeparator;
}

}  // namespace

int ReadIntlSettings(HMODULE languageLibrary, InternationalSettingsRecord& r, ExpressionSettingsRecord* expression) {
    // Code page and measurement system are stored before the comparison below, so they are
    // refreshed even when the function returns 0.
    r.ansiCodePage = static_cast<uint16_t>(GetPrivateProfileIntA("boot", "wincodepage", 1252, "system.ini"));
    const IntlDefaults d = LoadDefaults(languageLibrary);
    const auto country = static_cast<uint32_t>(GetProfileIntA("intl", "iCountry", std::atoi(d.country.c_str())));
    const std::string language = Profile("sLanguage", d.language, 8);
    r.measurementSystem = GetProfileIntA("intl", "iMeasure", std::atoi(d.measure.c_str()));
    // The language is compared without case. On this return the expression settings are not
    // touched either.
    if (country == r.countryCode && lstrcmpiA(language.c_str(), r.language) == 0) return 0;
    r.countryCode = country;
    CopyText(r.language, sizeof r.language, language);

    r.clock24 = GetProfileIntA("intl", "iTime", 0);
    r.timeSeparator = FirstChar(Profile("sTime", d.timeSep, 1), ':');
    CopyText(r.morningText, sizeof r.morningText, Profile("s1159", d.morning, 7));
    CopyText(r.afternoonText, sizeof r.afternoonText, Profile("s2359", d.afternoon, 7));
    r.hourLeadingZero = GetProfileIntA("intl", "iTLZero", 0);
    ReadShortDate(r, d.shortDate);
    ReadSeparators(r, d);
    CopyText(r.currencyText, sizeof r.currencyText, Profile("sCurrency", d.currency, 4));
    r.currencyPosition = static_cast<uint16_t>(GetProfileIntA("intl", "iCurrency", 0));
    r.currencyDigits = static_cast<uint16_t>(GetProfileIntA("intl", "iCurrDigits", 2));
    r.negativeCurrencyFormat = static_cast<uint16_t>(GetProfileIntA("intl", "iNegCurr", 0));
    // Comes last because it copies from the finished record; a null pointer leaves this step out.
    if (expression) CopyToExpression(r, *expression);
    return 1;
}

}  // namespace qengine
