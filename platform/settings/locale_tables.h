// Internal: the languages and countries the international settings know by name.
#pragma once

#include <string_view>

#include "platform/win_types.h"

namespace platform::settings {

struct LanguageInfo {
    std::string_view code;       // WIN.INI sLanguage, lower case ("enu")
    std::string_view iso;        // ISO 639-1 language ("en")
    std::string_view territory;  // ISO 3166 territory ("US"); empty: any
    WORD langId;
    std::string_view name;       // "English (United States)"
    std::string_view english;    // "English"
};

struct CountryInfo {
    std::string_view territory;
    int code;                    // WIN.INI iCountry (telephone prefix)
    std::string_view name;
};

const LanguageInfo* LanguageByCode(std::string_view code);
const LanguageInfo* LanguageById(WORD langId);
// The entry for a language and territory; the language's first entry when the
// territory is not listed.
const LanguageInfo* LanguageByLocale(std::string_view iso, std::string_view territory);
const CountryInfo* CountryByTerritory(std::string_view territory);

}  // namespace platform::settings
