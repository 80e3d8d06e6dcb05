/*
 * Fills one record from the [intl] profile values, with defaults from the language bundle, and
 * formats dates, times and lists by it. Locale() loads the record on first use for the formatters;
 * a later LocaleLoadSettings refills it only when country or language differs. The expression
 * settings given to a load are remembered, because the date pattern functions later take their
 * format letters from them. Those pattern functions ask the system's user locale for the pattern
 * itself, not the record.
 */
#include "locale_settings.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "app_state.h"
#include "expr_types.h"
#include "message_box.h"
#include "platform/win_profile.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "VLMRES_ids.h"

namespace app {

namespace {

// Allocated on first need and afterwards only refilled, so a reference from Locale() stays valid
// across reloads and resets.
LocaleRecord* record = nullptr;
bool loaded = false;
// The expression library's settings the last load copied into: their format
// letters localize the date patterns.
ExpressionSettingsRecord* expressionSettings = nullptr;

// The size counts the closing null: the usual 15 leaves 14 characters. It is capped at the local
// buffer.
std::string Intl(const char* key, const char* fallback, DWORD size = 15) {
    char buffer[64] = {};
    GetProfileStringA("intl", key, fallback, buffer, size < sizeof buffer ? size : sizeof buffer);
    return buffer;
}

// Reduces a profile text to its first character; the fallback keeps a null character out of the
// record when the text is empty.
char First(const std::string& text, char fallback) { return text.empty() ? fallback : text[0]; }

struct Defaults {
    int country = 1;
    std::string language = "ENU";
    int measurement = 1;
    std::string shortDate = "m/d/yy", timeSep = ":", am = "AM", pm = "PM", list = ",", thousand = ",", decimal = ".";
};

// The language bundle's defaults (strings 560-562 and 97-104), else the
// built-in ones when any is missing.
Defaults BundleDefaults() {
    Defaults d;
    // The order matters: each id's position is the index its text is read back from below.
    const int ids[] = {IDS_LOCALE_COUNTRY, IDS_LOCALE_LANGUAGE, IDS_LOCALE_MEASURE, IDS_LOCALE_SHORT_DATE,
                       IDS_LOCALE_TIME_SEP, IDS_LOCALE_AM, IDS_LOCALE_PM, IDS_LOCALE_LIST_SEP,
                       IDS_LOCALE_THOUSAND_SEP, IDS_LOCALE_DECIMAL_SEP};
    std::string text[10];
    for (int i = 0; i < 10; ++i) {
        char buffer[17] = {};
        // Fields are assigned only after the loop has all ten texts, so this return gives purely
        // built-in values, never a mixture. An empty string also counts as missing.
        if (!App().resources || LoadStringA(App().resources, static_cast<UINT>(ids[i]), buffer, sizeof buffer) <= 0)
            return d;
        text[i] = buffer;
    }
    d.country = std::atoi(text[0].c_str());
    d.language = text[1];
    d.measurement = std::atoi(text[2].c_str());
    d.shortDate = text[3];
    d.timeSep = text[4];
    d.am = text[5];
    d.pm = text[6];
    d.list = text[7];
    d.thousand = text[8];
    d.decimal = text[9];
    return d;
}

// The characters allowed as list or decimal separator; the thousands separator is not checked
// against them.
bool Acceptable(char c) { return c == ',' || c == ';' || c == '.'; }

void CopyText(char* to, size_t size, const std::string& from) {
    std::snprintf(to, size, "%s", from.c_str());
}

// Runs at the end of a load, after the separators have been put right, so that formulas split and
// read numbers as the record says. The currency position, digit count and negative style are not
// passed on.
void CopyToExpression(const LocaleRecord& l, ExpressionSettingsRecord* e) {
    if (!e) return;
    e->thousandSep = l.thousandSep;
    e->decimalSep = l.decimalSep;
    e->listSep = l.listSep;
    e->use24Hour = static_cast<uint32_t>(l.clock24);
    e->timeSep = l.timeSep;
    std::memcpy(e->amText, l.amText, sizeof e->amText);
    std::memcpy(e->pmText, l.pmText, sizeof e->pmText);
    std::memcpy(e->currencySymbol, l.currency, sizeof e->currencySymbol);
    e->hourLeadingZero = static_cast<uint32_t>(l.hourLeadingZero);
    e->monthLeadingZero = static_cast<uint32_t>(l.monthTwoDigits);
    e->dayLeadingZero = static_cast<uint32_t>(l.dayTwoDigits);
    e->fourDigitYear = static_cast<uint32_t>(l.fourDigitYear);
    e->dateOrder = static_cast<uint32_t>(l.dateOrder);
    e->dateSep = l.dateSep;
}

// Apostrophes become double quotes.
int PatternOf(LCTYPE type, char* buffer, int size) {
    if (!buffer) return 0;
    // On success the count includes the closing null, so the scan below stops at the null as well.
    // A failure gives 0 and nothing is scanned.
    const int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, size);
    for (int i = 0; i < n && buffer[i]; ++i)
        if (buffer[i] == '\'') buffer[i] = '"';
    return n;
}

// The day, month and year letters of the expression library's format
// letters (its first three positions are month, day and year).
struct DateLetters {
    char day, month, year;
};

bool ExpressionDateLetters(DateLetters& out) {
    const ExpressionSettingsRecord* e = expressionSettings;
    if (!e || !e->separators) return false;
    // The source holds month before day while the struct holds day first, hence the crossed
    // indexes.
    out = DateLetters{e->separators[1], e->separators[0], e->separators[2]};
    // A null letter written into a pattern would cut it short, so an incomplete set is refused and
    // the pattern keeps its own letters.
    return out.day && out.month && out.year;
}

// Replaces the date letters outside quoted runs. One double quote opens or
// closes a run; two in a row are a literal quote.
void LocalizeDateLetters(char* pattern, int length, const DateLetters& letters) {
    // With T, M and J as the day, month and year letters, d "de" yyyy becomes T "de" JJJJ: the d
    // inside the quotes stays.
    bool quoted = false;
    for (int i = 0; i < length && pattern[i]; ++i) {
        char& c = pattern[i];
        if (c == '"') {
            // The pair is stepped over without changing the quoted state, so in d""m both letters
            // are still replaced.
            if (pattern[i + 1] == '"') {
                ++i;
                continue;
            }
            quoted = !quoted;
            continue;
        }
        if (quoted) continue;
        switch (c) {
            case 'D': case 'd': c = letters.day; break;
            case 'M': case 'm': c = letters.month; break;
            case 'Y': case 'y': c = letters.year; break;
            default: break;
        }
    }
}

int DatePatternOf(LCTYPE type, char* buffer, int size, bool localize) {
    // This has to come first: it turns apostrophes into double quotes, the only quotes
    // LocalizeDateLetters recognises.
    const int n = PatternOf(type, buffer, size);
    DateLetters letters{};
    if (localize && n > 0 && ExpressionDateLetters(letters)) LocalizeDateLetters(buffer, n, letters);
    return n;
}

}  // namespace

LocaleRecord& Locale() {
    if (!record) {
        record = static_cast<LocaleRecord*>(MemAllocZeroed(sizeof(LocaleRecord)));
        if (!record) {
            // Without memory a static record serves instead, so callers get a usable reference in
            // any case.
            static LocaleRecord fallback;
            record = &fallback;
        }
        *record = LocaleRecord{};
    }
    // Loading with null fills the record but leaves the remembered expression settings as they
    // are.
    if (!loaded) LocaleLoadSettings(nullptr);
    return *record;
}

// Keeps the memory and returns its contents to the defaults; the next Locale() reads the profile
// again.
void LocaleReset() {
    loaded = false;
    expressionSettings = nullptr;
    if (record) *record = LocaleRecord{};
}

void ParseShortDate(const char* pattern, LocaleRecord& out) {
    std::string p = pattern ? pattern : "";
    for (char& c : p) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    out.monthTwoDigits = p.find("MM") != std::string::npos;
    out.dayTwoDigits = p.find("DD") != std::string::npos;
    // Three letters are enough to count as a four-digit year; yy is not.
    out.fourDigitYear = p.find("YYY") != std::string::npos;
    const size_t first = p.find_first_of("DYM");
    // Set before the early return, so a null pattern or one without date letters means
    // month-day-year with slashes.
    out.dateOrder = 0;
    out.dateSep = '/';
    if (first == std::string::npos) return;
    // The first date letter alone decides the order; the sequence of the other two is not looked
    // at.
    out.dateOrder = p[first] == 'D' ? 1 : p[first] == 'Y' ? 2 : 0;
    // Skips the run of the first letter; the character behind it is the separator. In yyyy-MM-dd
    // the run ends at index 4, the hyphen.
    size_t after = first;
    while (after < p.size() && p[after] == p[first]) ++after;
    if (after < p.size()) out.dateSep = p[after];  // code page 1252 has no lead bytes
}

int LocaleLoadSettings(ExpressionSettingsRecord* expr) {
    if (!record) {
        record = static_cast<LocaleRecord*>(MemAllocZeroed(sizeof(LocaleRecord)));
        if (!record) return 0;
        *record = LocaleRecord{};
    }
    LocaleRecord& l = *record;
    // Kept even when nothing is reloaded below. The settings must therefore outlive later
    // localized pattern calls, or be forgotten through LocaleReset.
    if (expr) expressionSettings = expr;
    char codePage[16] = {};
    GetPrivateProfileStringA("boot", "wincodepage", "1252", codePage, sizeof codePage, "system.ini");
    l.codePage = static_cast<int16_t>(std::atoi(codePage));
    const Defaults d = BundleDefaults();
    const int country = static_cast<int>(GetProfileIntA("intl", "iCountry", d.country));
    const std::string language = Intl("sLanguage", d.language.c_str(), 9);
    l.measurement = static_cast<int32_t>(GetProfileIntA("intl", "iMeasure", d.measurement));
    // Code page and measurement have already been refreshed by now; everything further down stays
    // as it was when country and language, ignoring case, are the same. The loaded flag keeps a
    // blank record from passing as unchanged.
    if (loaded && country == l.country && strcasecmp(language.c_str(), l.language) == 0) return 0;
    loaded = true;
    l.country = country;
    CopyText(l.language, sizeof l.language, language);
    l.clock24 = static_cast<int32_t>(GetProfileIntA("intl", "iTime", 0));
    l.timeSep = First(Intl("sTime", d.timeSep.c_str()), ':');
    CopyText(l.amText, 8, Intl("s1159", d.am.c_str(), 8));
    CopyText(l.pmText, 8, Intl("s2359", d.pm.c_str(), 8));
    l.hourLeadingZero = static_cast<int32_t>(GetProfileIntA("intl", "iTLZero", 0));
    ParseShortDate(Intl("sShortDate", d.shortDate.c_str()).c_str(), l);
    l.decimalSep = First(Intl("sDecimal", d.decimal.c_str()), '.');
    l.thousandSep = First(Intl("sThousand", d.thousand.c_str()), ',');
    l.listSep = First(Intl("sList", d.list.c_str()), ',');
    CopyText(l.currency, 5, Intl("sCurrency", "$", 5));
    l.currencyPosition = static_cast<int16_t>(GetProfileIntA("intl", "iCurrency", 0));
    l.currencyDigits = static_cast<int16_t>(GetProfileIntA("intl", "iCurrDigits", 2));
    l.negativeCurrency = static_cast<int16_t>(GetProfileIntA("intl", "iNegCurr", 0));
    if (!Acceptable(l.listSep)) l.listSep = ',';
    if (!Acceptable(l.decimalSep)) l.decimalSep = '.';
    // Formulas could not tell the two apart if they were equal, so the list separator gives way.
    // With a decimal comma, a list separator of | first becomes a comma above and then a semicolon
    // here. This check must follow the other two, which can create the clash.
    if (l.listSep == l.decimalSep) l.listSep = l.listSep == ';' ? ',' : ';';
    CopyToExpression(l, expr);
    return 1;
}

int LocaleLongDateFormat(char* buffer, int size, bool localize) {
    return DatePatternOf(LOCALE_SLONGDATE, buffer, size, localize);
}
int LocaleShortDateFormat(char* buffer, int size, bool localize) {
    return DatePatternOf(LOCALE_SSHORTDATE, buffer, size, localize);
}
int LocaleTimeFormat(char* buffer, int size) { return PatternOf(LOCALE_STIMEFORMAT, buffer, size); }

// Writes eight characters and a null, so the buffer needs nine bytes. With order 1 and a dot, 5
// March 2024 becomes 05.03.24.
int FormatTodayDate(char* buffer) {
    const LocaleRecord& l = Locale();
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // The library counts months from 0 and years from 1900: 2024 arrives as 124, and the remainder
    // is 24.
    const int day = t.tm_mday, month = t.tm_mon + 1, year = t.tm_year % 100;
    int a = month, b = day, c = year;
    if (l.dateOrder == 1) a = day, b = month, c = year;
    if (l.dateOrder == 2) a = year, b = month, c = day;
    return std::sprintf(buffer, "%02d%c%02d%c%02d", a, l.dateSep, b, l.dateSep, c);
}

int UtilFormatCurrentTime(char* buffer, long now) {
    const LocaleRecord& l = Locale();
    if (now < 0) {
        const std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        now = tm.tm_hour * 3600L + tm.tm_min * 60L + tm.tm_sec;
    }
    // For 47105 this gives 13, 5 and 5: 13:05:05, or 01:05:05 PM on the 12-hour clock. Hours wrap,
    // so 86400 shows as midnight.
    const int hour = static_cast<int>(now / 3600 % 24), minute = static_cast<int>(now / 60 % 60),
              second = static_cast<int>(now % 60);
    if (l.clock24) return std::sprintf(buffer, "%02d%c%02d%c%02d", hour, l.timeSep, minute, l.timeSep, second);
    // Hours 0 and 12 both show as 12; the text after the time tells them apart.
    const int shown = hour % 12 == 0 ? 12 : hour % 12;
    return std::sprintf(buffer, "%02d%c%02d%c%02d %s", shown, l.timeSep, minute, l.timeSep, second,
                        hour < 12 ? l.amText : l.pmText);
}

int LoadStringLocalized(int id, char* buffer, int size) {
    char placeholder[4] = {};
    // Checked before the wanted string is loaded, so the buffer is untouched when the placeholder
    // is missing.
    if (!App().resources || LoadStringA(App().resources, IDS_LOCALE_LIST_SEP, placeholder, sizeof placeholder) <= 0)
        return 0;
    const int n = App().resources ? LoadStringA(App().resources, static_cast<UINT>(id), buffer, size) : 0;
    if (n <= 0) return 0;
    const char list = Locale().listSep;
    for (int i = 0; i < n; ++i)
        if (buffer[i] == placeholder[0]) buffer[i] = list;
    return n;
}

// With flags 3, a comma as list separator and "and" as the word, the texts a, b, c become "a", "b"
// and "c"; with flags 4 they become a, b, c.
char* StrJoinValueList(int count, const char* const* texts, unsigned flags) {
    const char quote = (flags & 8) ? '\'' : '"';
    const std::string separator = std::string(1, Locale().listSep) + " ";
    std::string last = separator;
    if (!(flags & 4) && count >= 2) {
        char word[10] = {};
        UtilLoadString((flags & 1) ? IDS_LIST_AND : IDS_LIST_OR, word, sizeof word);
        last = std::string(" ") + word + " ";
    }
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += i == count - 1 ? last : separator;
        // A null entry is joined as an empty text and keeps its place between separators.
        const std::string text = texts[i] ? texts[i] : "";
        out += (flags & 2) ? quote + text + quote : text;
    }
    // The extra zeroed byte ends the text. No texts give an empty string; null means the
    // allocation failed.
    char* result = static_cast<char*>(MemAllocZeroed(out.size() + 1));
    if (result) std::memcpy(result, out.c_str(), out.size());
    return result;
}

}  // namespace app
