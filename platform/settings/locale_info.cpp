// Locale information answered from the WIN.INI [intl] values.
#include <cstdio>
#include <cstring>
#include <functional>

#include "locale_intl.h"
#include "locale_tables.h"
#include "platform/win_error.h"
#include "platform/win_profile.h"

using namespace platform::settings;

namespace {

// 1033 is 0x0409, the id of the "enu" row in the language table. It stands in when sLanguage
// matches no row, and it selects the built-in US values.
constexpr WORD kUsEnglish = 1033;

using Reader = std::function<std::string(std::string_view key)>;

// A missing key comes back as an empty string through the "" default, so callers can't tell it
// from a key set to nothing. The key is copied first because a string_view need not end in a null.
std::string UserIntl(std::string_view key)
{
    char buffer[128];
    const std::string name(key);
    GetProfileStringA("intl", name.c_str(), "", buffer, sizeof buffer);
    return buffer;
}

// The match is case-sensitive, so the keys asked for in Answer must be spelled exactly as in the
// US table.
std::string UsIntl(std::string_view key)
{
    for (const auto& [name, value] : UsIntlValues()) {
        if (name == key)
            return value;
    }
    return {};
}

// "h:mm:ss tt" and its kin from the time settings.
std::string TimeFormat(const Reader& intl)
{
    const bool hours24 = intl("iTime") == "1";
    const bool zero = intl("iTLZero") == "1";
    const auto separator = intl("sTime");
    // iTime "0", iTLZero "0" and sTime ":" give "h:mm:ss tt"; iTime "1" with iTLZero "1" gives
    // "HH:mm:ss".
    std::string hour = hours24 ? (zero ? "HH" : "H") : (zero ? "hh" : "h");
    auto format = hour + separator + "mm" + separator + "ss";
    if (!hours24)
        format += " tt";
    return format;
}

// No value means the type is not supported; an empty string is a valid answer. The same switch
// serves every source of values because it reads through `intl` alone.
std::optional<std::string> Answer(LCTYPE type, const Reader& intl)
{
    const auto* language = LanguageByCode(intl("sLanguage"));
    const WORD langId = language ? language->langId : kUsEnglish;
    switch (type) {
    case LOCALE_ILANGUAGE: {
        char hex[8];
        // Four digits with leading zeros: 0x0407 becomes "0407".
        std::snprintf(hex, sizeof hex, "%04x", langId);
        return hex;
    }
    case LOCALE_SLANGUAGE: return language ? std::string(language->name) : intl("sLanguage");
    case LOCALE_SENGLANGUAGE: return language ? std::string(language->english) : intl("sLanguage");
    case LOCALE_SABBREVLANGNAME: {
        auto code = intl("sLanguage");
        // Shifts ASCII letters only, whatever the C locale is: "deu" becomes "DEU".
        for (char& c : code)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 0x20 : c);
        return code;
    }
    case LOCALE_ICOUNTRY: return intl("iCountry");
    case LOCALE_SCOUNTRY:
    case LOCALE_SENGCOUNTRY: return intl("sCountry");
    case LOCALE_SLIST: return intl("sList");
    case LOCALE_IMEASURE: return intl("iMeasure");
    case LOCALE_SDECIMAL: return intl("sDecimal");
    case LOCALE_STHOUSAND: return intl("sThousand");
    case LOCALE_IDIGITS: return intl("iDigits");
    case LOCALE_ILZERO: return intl("iLZero");
    case LOCALE_SCURRENCY: return intl("sCurrency");
    case LOCALE_ICURRDIGITS: return intl("iCurrDigits");
    case LOCALE_ICURRENCY: return intl("iCurrency");
    case LOCALE_INEGCURR: return intl("iNegCurr");
    case LOCALE_SDATE: return intl("sDate");
    case LOCALE_STIME: return intl("sTime");
    case LOCALE_SSHORTDATE: return intl("sShortDate");
    case LOCALE_SLONGDATE: return intl("sLongDate");
    case LOCALE_IDATE: return intl("iDate");
    case LOCALE_ITIME: return intl("iTime");
    case LOCALE_ITLZERO: return intl("iTLZero");
    case LOCALE_S1159: return intl("s1159");
    case LOCALE_S2359: return intl("s2359");
    case LOCALE_STIMEFORMAT: return TimeFormat(intl);
    case LOCALE_IDEFAULTANSICODEPAGE: return "1252";
    case LOCALE_IDEFAULTCODEPAGE: return "437";
    default: return std::nullopt;
    }
}

// The values of a locale id of the language table from the machine's locale
// data ("de_AT.UTF-8" for 0x0C07); none when the id or the locale is unknown.
Reader LocaleIdReader(WORD langId)
{
    // Two rows share 0x0414; the first one wins, so that id asks for "nb_NO.UTF-8".
    const auto* language = LanguageById(langId);
    if (!language || language->territory.empty())
        return {};
    const auto values = IntlValuesOfLocale(std::string(language->iso) + "_" + std::string(language->territory) +
                                           ".UTF-8");
    if (!values)
        return {};
    // The lambda keeps its own copy of the values, since the local optional is gone once this
    // function returns.
    return [values = *values](std::string_view key) {
        for (const auto& [name, value] : values) {
            if (name == key)
                return value;
        }
        return std::string();
    };
}

WORD UserLangId()
{
    const auto* language = LanguageByCode(UserIntl("sLanguage"));
    return language ? language->langId : kUsEnglish;
}

}  // namespace

extern "C" {

int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR buffer, int size)
{
    // The switch in Answer compares the whole type, so the flag bit has to go first.
    type &= ~LOCALE_NOUSEROVERRIDE;
    const WORD user = UserLangId();
    // The low word of a locale id is the language id; the sort order above it is ignored.
    const WORD asked = static_cast<WORD>(locale & 0xFFFF);
    Reader reader;
    // The user's own language is tested before US English, so a US user gets the profile's values
    // rather than the built-in ones.
    if (locale == 0 || locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT || asked == user)
        reader = UserIntl;
    else if (asked == kUsEnglish)
        reader = UsIntl;
    else
        reader = LocaleIdReader(asked);
    // An empty reader marks an unknown locale id. A null buffer is accepted only with size 0, the
    // length query.
    if (!reader || size < 0 || (size > 0 && !buffer)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto answer = Answer(type, reader);
    if (!answer) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    // The count includes the final null: "1252" needs 5.
    const int needed = static_cast<int>(answer->size()) + 1;
    if (size == 0)
        return needed;
    // A short buffer is left untouched; nothing is cut to fit.
    if (size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, answer->c_str(), static_cast<size_t>(needed));
    return needed;
}

LANGID GetUserDefaultLangID(void)
{
    return UserLangId();
}

LANGID GetSystemDefaultLangID(void)
{
    return UserLangId();
}

LCID GetUserDefaultLCID(void)
{
    // Widening the language id leaves the upper word zero, which is the default sort order.
    return UserLangId();
}

LCID GetSystemDefaultLCID(void)
{
    return UserLangId();
}

}  // extern "C"
