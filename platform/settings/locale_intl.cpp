/*
 * Derives the WIN.INI [intl] values from the C library's locale data. Each result starts as a copy
 * of the US English table, and the numeric, time and monetary passes then overwrite the keys they
 * can work out. A pass that cannot open its locale, or cannot use an item, leaves the earlier
 * value standing. The time pass also sets language, country and measure, which it reads from the
 * locale's name. Each pass opens and frees its own locale handle, and the monetary pass alone
 * switches the calling thread's locale for a moment.
 */
#include "locale_intl.h"

#include <langinfo.h>
#include <locale.h>

#include <climits>
#include <cstdlib>

#include "ini_document.h"
#include "locale_tables.h"
#include "platform/text_edge.h"

namespace platform::settings {

namespace {

// This table also fixes which keys exist: Set replaces values but adds none, so a new key must be
// listed here before a pass can fill it.
const IntlValues kUs = {
    {"iCountry", "1"},       {"sCountry", "United States"},
    {"sLanguage", "enu"},    {"iMeasure", "1"},
    {"iTime", "0"},          {"sTime", ":"},
    {"s1159", "AM"},         {"s2359", "PM"},
    {"iTLZero", "0"},        {"sShortDate", "M/d/yyyy"},
    {"sLongDate", "dddd, MMMM dd, yyyy"},
    {"iDate", "0"},          {"sDate", "/"},
    {"sDecimal", "."},       {"sThousand", ","},
    {"sList", ","},          {"sCurrency", "$"},
    {"iCurrency", "0"},      {"iCurrDigits", "2"},
    {"iNegCurr", "0"},       {"iDigits", "2"},
    {"iLZero", "1"},
};

// A key that is not in the list is silently ignored.
void Set(IntlValues& values, std::string_view key, std::string value)
{
    for (auto& [name, text] : values) {
        if (name == key) {
            text = std::move(value);
            return;
        }
    }
}

// Locale name of a category the way the C library picks it from the environment.
std::string CategoryLocaleName(const char* category)
{
    // LC_ALL overrides the category's own variable, and LANG comes last. A variable set to an
    // empty string counts as unset.
    for (const char* variable : {"LC_ALL", category, "LANG"}) {
        if (const char* value = std::getenv(variable); value && *value)
            return value;
    }
    return "C";
}

// "C.UTF-8" counts as plain C too, so it keeps the US values.
bool IsPlainC(std::string_view name)
{
    return name == "C" || name == "POSIX" || name.starts_with("C.");
}

// A locale of one category, or none for the C locale and unknown names.
class CategoryLocale {
public:
    // `forced`: one locale name for every category in place of the environment's.
    CategoryLocale(int mask, const char* category, const std::string* forced)
        : name_(forced ? *forced : CategoryLocaleName(category))
    {
        // The handle stays null for plain C and for names the machine lacks. Callers must check
        // get() before Item, because nl_langinfo_l needs a valid locale.
        if (!IsPlainC(name_))
            locale_ = newlocale(mask, name_.c_str(), nullptr);
    }
    ~CategoryLocale()
    {
        if (locale_)
            freelocale(locale_);
    }
    // The object owns the handle; a copy would free it twice.
    CategoryLocale(const CategoryLocale&) = delete;
    CategoryLocale& operator=(const CategoryLocale&) = delete;

    locale_t get() const { return locale_; }
    const std::string& name() const { return name_; }
    // The 1252 form of an item, nothing when it has none.
    std::optional<std::string> Item(nl_item item) const
    {
        return ToAnsi(nl_langinfo_l(item, locale_));
    }
    // Returns an owned string, so the result outlives the locale the text came from. It is static
    // so that localeconv's strings can go through it as well.
    static std::optional<std::string> ToAnsi(const char* utf8)
    {
        std::string out;
        if (!utf8 || !Utf8ToAnsi(utf8, out))
            return std::nullopt;
        return out;
    }

private:
    std::string name_;
    locale_t locale_ = nullptr;
};

void FromNumeric(IntlValues& values, const std::string* forced)
{
    const CategoryLocale numeric(LC_NUMERIC_MASK, "LC_NUMERIC", forced);
    if (!numeric.get())
        return;
    const auto decimal = numeric.Item(RADIXCHAR);
    // The decimal mark must be a single 1252 byte. Otherwise all three separators keep their
    // defaults, so they still fit together.
    if (!decimal || decimal->size() != 1)
        return;
    auto thousand = numeric.Item(THOUSEP).value_or("");
    // A missing separator or a no-break space (0xA0) becomes the usual partner of the decimal
    // mark: "." beside ",", otherwise ",". A longer one is cut to its first byte.
    if (thousand.size() != 1)
        thousand = thousand == "\xA0" || thousand.empty() ? (*decimal == "," ? "." : ",") : thousand.substr(0, 1);
    // The two marks must differ, or a number could not be read back: "," for both turns the
    // thousands mark into ".".
    if (thousand == *decimal)
        thousand = *decimal == "," ? "." : ",";
    Set(values, "sDecimal", *decimal);
    Set(values, "sThousand", thousand);
    // With a decimal comma the list separator is ";", so that "1,5;2,5" remains two items.
    Set(values, "sList", *decimal == "," ? ";" : ",");
}

struct TimeShape {
    bool found = false;
    bool hours24 = false;
    bool leadingZero = false;
    char separator = ':';
};

// Expands the combined conversions, then takes everything from the first hour conversion it meets.
// "%T" becomes "%H:%M:%S", which gives 24 hours, a leading zero and ':'.
TimeShape ShapeOfTime(std::string format, const CategoryLocale& time)
{
    // Spell out the combined conversions first.
    for (size_t at; (at = format.find("%T")) != std::string::npos;)
        format.replace(at, 2, "%H:%M:%S");
    for (size_t at; (at = format.find("%R")) != std::string::npos;)
        format.replace(at, 2, "%H:%M");
    for (size_t at; (at = format.find("%r")) != std::string::npos;)
        format.replace(at, 2, time.Item(T_FMT_AMPM).value_or("%I:%M:%S %p"));
    TimeShape shape;
    for (size_t i = 0; i + 1 < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        const char c = format[i + 1];
        if (c == 'H' || c == 'k' || c == 'I' || c == 'l') {
            shape = TimeShape{true, c == 'H' || c == 'k', c == 'H' || c == 'I', ':'};
            // The separator is the character right after the hour: "%H.%M" gives '.'. When another
            // conversion or the end follows, ':' stays.
            if (i + 2 < format.size() && format[i + 2] != '%')
                shape.separator = format[i + 2];
            return shape;
        }
        // Steps over the conversion letter, so in "%%H" the second '%' does not start an hour.
        ++i;
    }
    return shape;
}

struct DateShape {
    std::string pattern;  // Windows picture ("dd.MM.yyyy")
    // -1 marks a format that could not be used.
    int order = -1;       // 0 month-day-year, 1 day-month-year, 2 year-month-day
    char separator = 0;
};

// Builds the picture field by field and notes the order of the fields. "%d.%m.%Y" gives
// "dd.MM.yyyy", fields "dmy", order 1 and separator '.'.
DateShape ShapeOfDate(std::string_view format)
{
    DateShape shape;
    std::string first;  // order of the day, month and year fields
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            shape.pattern += format[i];
            // Text before the first day, month or year field is not taken, so the space after a
            // leading weekday does not become the date separator.
            if (!first.empty() && !shape.separator)
                shape.separator = format[i];
            continue;
        }
        char c = format[++i];
        // Skips one glibc padding flag, as in "%-d", to reach the conversion letter.
        if ((c == '-' || c == '_' || c == '0') && i + 1 < format.size())
            c = format[++i];
        switch (c) {
        case 'd': shape.pattern += "dd"; first += 'd'; break;
        case 'e': shape.pattern += "d"; first += 'd'; break;
        case 'm': shape.pattern += "MM"; first += 'm'; break;
        case 'b': case 'h': shape.pattern += "MMM"; first += 'm'; break;
        case 'B': shape.pattern += "MMMM"; first += 'm'; break;
        case 'y': shape.pattern += "yy"; first += 'y'; break;
        case 'Y': shape.pattern += "yyyy"; first += 'y'; break;
        case 'a': shape.pattern += "ddd"; break;
        case 'A': shape.pattern += "dddd"; break;
        // The expansions contain neither D nor F, so the recursion ends after one level.
        case 'D': return ShapeOfDate("%m/%d/%y");
        case 'F': return ShapeOfDate("%Y-%m-%d");
        // One unknown conversion rejects the whole format, and the caller keeps the earlier date
        // values.
        default: return DateShape{};
        }
    }
    if (first.size() < 3)
        return DateShape{};
    // The first field alone decides: month 0, day 1, year 2.
    shape.order = first[0] == 'm' ? 0 : first[0] == 'd' ? 1 : 2;
    return shape;
}

void FromTime(IntlValues& values, const std::string* forced)
{
    const CategoryLocale time(LC_TIME_MASK, "LC_TIME", forced);
    if (!time.get())
        return;
    if (const auto format = time.Item(T_FMT)) {
        const auto shape = ShapeOfTime(*format, time);
        if (shape.found) {
            Set(values, "iTime", shape.hours24 ? "1" : "0");
            Set(values, "iTLZero", shape.leadingZero ? "1" : "0");
            Set(values, "sTime", std::string(1, shape.separator));
            // The fallback applies only when the marker has no 1252 form; a 24-hour clock then
            // gets none.
            Set(values, "s1159", time.Item(AM_STR).value_or(shape.hours24 ? "" : "AM"));
            Set(values, "s2359", time.Item(PM_STR).value_or(shape.hours24 ? "" : "PM"));
        }
    }
    if (const auto format = time.Item(D_FMT)) {
        const auto shape = ShapeOfDate(*format);
        if (shape.order >= 0) {
            // Indexed by DateShape::order, so the entries must stay in the order month, day, year
            // first.
            static constexpr const char* kLong[] = {"dddd, MMMM dd, yyyy", "dddd, d MMMM yyyy", "yyyy MMMM d"};
            Set(values, "sShortDate", shape.pattern);
            Set(values, "iDate", std::to_string(shape.order));
            Set(values, "sLongDate", kLong[shape.order]);
            if (shape.separator)
                Set(values, "sDate", std::string(1, shape.separator));
        }
    }
    // Language and country from the name: language_TERRITORY.codeset@modifier
    const auto& name = time.name();
    // "de_AT.UTF-8" splits into "de" and "AT"; a bare "de" gives an empty territory, which matches
    // no country.
    const auto iso = name.substr(0, name.find_first_of("_.@"));
    const auto underscore = name.find('_');
    const auto territory =
        underscore == std::string::npos ? std::string() : name.substr(underscore + 1, 2);
    if (const auto* language = LanguageByLocale(iso, territory))
        Set(values, "sLanguage", std::string(language->code));
    if (const auto* country = CountryByTerritory(territory)) {
        Set(values, "iCountry", std::to_string(country->code));
        Set(values, "sCountry", std::string(country->name));
        Set(values, "iMeasure", territory == "US" ? "1" : "0");
    }
}

// Windows negative currency format (0-15) from the C library's description.
int NegativeCurrencyFormat(bool symbolFirst, bool space, int signPosition)
{
    // The sign position is the C library's n_sign_posn, where 0 means parentheses. Symbol last,
    // with a space and position 1, gives 8, written "-1.1 $". Unknown positions give 0.
    switch (signPosition) {
    case 0: return symbolFirst ? (space ? 14 : 0) : (space ? 15 : 4);
    case 1: return symbolFirst ? (space ? 9 : 1) : (space ? 8 : 5);
    case 2: return symbolFirst ? (space ? 11 : 3) : (space ? 10 : 7);
    case 3: return symbolFirst ? (space ? 9 : 1) : (space ? 13 : 6);
    case 4: return symbolFirst ? (space ? 12 : 2) : (space ? 10 : 7);
    default: return 0;
    }
}

void FromMonetary(IntlValues& values, const std::string* forced)
{
    const CategoryLocale monetary(LC_MONETARY_MASK, "LC_MONETARY", forced);
    if (!monetary.get())
        return;
    // localeconv reads the calling thread's locale: switch this thread only.
    const locale_t previous = uselocale(monetary.get());
    const lconv conventions = *localeconv();
    // The lconv copy holds pointers into library storage, so the symbol is converted to an owned
    // string before the locale is switched back.
    const auto symbol = CategoryLocale::ToAnsi(conventions.currency_symbol);
    // Restored ahead of the early return below; otherwise the thread would keep using a handle
    // that `monetary` frees on leaving.
    uselocale(previous);
    // CHAR_MAX is how the C library says that a convention is not specified.
    if (!symbol || symbol->empty() || conventions.p_cs_precedes == CHAR_MAX)
        return;
    const bool first = conventions.p_cs_precedes == 1;
    const bool space = conventions.p_sep_by_space == 1;
    Set(values, "sCurrency", *symbol);
    // "$1" is 0, "1$" is 1, "$ 1" is 2 and "1 $" is 3.
    Set(values, "iCurrency", std::to_string(first ? (space ? 2 : 0) : (space ? 3 : 1)));
    if (conventions.frac_digits != CHAR_MAX)
        Set(values, "iCurrDigits", std::to_string(conventions.frac_digits));
    // Negative amounts have their own placement and spacing fields, which may differ from the
    // positive ones.
    if (conventions.n_cs_precedes != CHAR_MAX && conventions.n_sign_posn != CHAR_MAX) {
        Set(values, "iNegCurr", std::to_string(NegativeCurrencyFormat(
                                    conventions.n_cs_precedes == 1, conventions.n_sep_by_space == 1,
                                    conventions.n_sign_posn)));
    }
}

}  // namespace

const IntlValues& UsIntlValues()
{
    return kUs;
}

// The categories are looked up separately, so numbers may follow one locale and dates another.
IntlValues IntlValuesFromLocale()
{
    IntlValues values = kUs;
    FromNumeric(values, nullptr);
    FromTime(values, nullptr);
    FromMonetary(values, nullptr);
    return values;
}

std::optional<IntlValues> IntlValuesOfLocale(const std::string& name)
{
    if (IsPlainC(name))
        return std::nullopt;
    // The passes skip a locale they cannot open without a word, so this trial open is what tells a
    // missing locale from one that matches the defaults.
    const locale_t probe = newlocale(LC_ALL_MASK, name.c_str(), nullptr);
    if (!probe)
        return std::nullopt;
    freelocale(probe);
    // A currency the 1252 code page cannot write is no currency rather than
    // the US dollar the defaults hold.
    IntlValues values = kUs;
    Set(values, "sCurrency", "");
    Set(values, "iCurrency", "0");
    Set(values, "iNegCurr", "0");
    // Blanked so that a territory or language absent from the tables is not reported as the United
    // States or "enu".
    Set(values, "sCountry", "");
    Set(values, "sLanguage", "");
    FromNumeric(values, &name);
    FromTime(values, &name);
    FromMonetary(values, &name);
    return values;
}

std::optional<std::string> IntlValueFromLocale(std::string_view key)
{
    // The whole list is built anew on each call, so a changed environment variable shows up at
    // once.
    for (auto& [name, value] : IntlValuesFromLocale()) {
        if (EqualNoCase(name, key))
            return value;
    }
    return std::nullopt;
}

}  // namespace platform::settings
