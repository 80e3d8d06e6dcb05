/*
 * Ties WIN.INI language codes, ISO language and territory names, Windows language ids and country
 * codes together in two constant tables, searched from top to bottom. A lookup returns a pointer
 * into static storage, which callers must not free and which stays valid for the whole run, or
 * null when nothing matches. Text is compared without regard to case. The first matching row wins,
 * so the order of the language rows is part of the behaviour.
 */
#include "locale_tables.h"

#include "ini_document.h"

namespace platform::settings {

namespace {

// The first row of an ISO language is its fallback for territories not listed, so "enu" and "deu"
// must stay ahead of their regional variants. The two "nor" rows differ only in ISO name, letting
// both "nb_NO" and "no_NO" match. An id holds the language in its low ten bits and the variant
// above them: 0x0C07 is language 7, variant 3.
constexpr LanguageInfo kLanguages[] = {
    {"enu", "en", "US", 0x0409, "English (United States)", "English"},
    {"eng", "en", "GB", 0x0809, "English (United Kingdom)", "English"},
    {"ena", "en", "AU", 0x0C09, "English (Australia)", "English"},
    {"enc", "en", "CA", 0x1009, "English (Canada)", "English"},
    {"enz", "en", "NZ", 0x1409, "English (New Zealand)", "English"},
    {"eni", "en", "IE", 0x1809, "English (Ireland)", "English"},
    {"deu", "de", "DE", 0x0407, "German (Germany)", "German"},
    {"des", "de", "CH", 0x0807, "German (Switzerland)", "German"},
    {"dea", "de", "AT", 0x0C07, "German (Austria)", "German"},
    {"fra", "fr", "FR", 0x040C, "French (France)", "French"},
    {"frb", "fr", "BE", 0x080C, "French (Belgium)", "French"},
    {"frc", "fr", "CA", 0x0C0C, "French (Canada)", "French"},
    {"frs", "fr", "CH", 0x100C, "French (Switzerland)", "French"},
    {"ita", "it", "IT", 0x0410, "Italian (Italy)", "Italian"},
    {"its", "it", "CH", 0x0810, "Italian (Switzerland)", "Italian"},
    {"esp", "es", "ES", 0x040A, "Spanish (Spain)", "Spanish"},
    {"esm", "es", "MX", 0x080A, "Spanish (Mexico)", "Spanish"},
    {"nld", "nl", "NL", 0x0413, "Dutch (Netherlands)", "Dutch"},
    {"nlb", "nl", "BE", 0x0813, "Dutch (Belgium)", "Dutch"},
    {"ptb", "pt", "BR", 0x0416, "Portuguese (Brazil)", "Portuguese"},
    {"ptg", "pt", "PT", 0x0816, "Portuguese (Portugal)", "Portuguese"},
    {"sve", "sv", "SE", 0x041D, "Swedish (Sweden)", "Swedish"},
    {"dan", "da", "DK", 0x0406, "Danish (Denmark)", "Danish"},
    {"nor", "nb", "NO", 0x0414, "Norwegian (Bokmal)", "Norwegian"},
    {"nor", "no", "NO", 0x0414, "Norwegian (Bokmal)", "Norwegian"},
    {"fin", "fi", "FI", 0x040B, "Finnish (Finland)", "Finnish"},
    {"jpn", "ja", "JP", 0x0411, "Japanese (Japan)", "Japanese"},
    {"plk", "pl", "PL", 0x0415, "Polish (Poland)", "Polish"},
    {"csy", "cs", "CZ", 0x0405, "Czech (Czech Republic)", "Czech"},
    {"hun", "hu", "HU", 0x040E, "Hungarian (Hungary)", "Hungarian"},
};

// The codes end up in iCountry. They follow the telephone prefixes, except that Canada is 2 to
// keep it apart from the United States. Each territory appears once, so the order of rows does not
// matter here.
constexpr CountryInfo kCountries[] = {
    {"US", 1, "United States"},   {"CA", 2, "Canada"},         {"NL", 31, "Netherlands"},
    {"BE", 32, "Belgium"},        {"FR", 33, "France"},        {"ES", 34, "Spain"},
    {"IT", 39, "Italy"},          {"CH", 41, "Switzerland"},   {"AT", 43, "Austria"},
    {"GB", 44, "United Kingdom"}, {"DK", 45, "Denmark"},       {"SE", 46, "Sweden"},
    {"NO", 47, "Norway"},         {"DE", 49, "Germany"},       {"MX", 52, "Mexico"},
    {"BR", 55, "Brazil"},         {"AU", 61, "Australia"},     {"NZ", 64, "New Zealand"},
    {"JP", 81, "Japan"},          {"PT", 351, "Portugal"},     {"IE", 353, "Ireland"},
    {"FI", 358, "Finland"},       {"PL", 48, "Poland"},        {"CZ", 420, "Czech Republic"},
    {"HU", 36, "Hungary"},
};

}  // namespace

// "nor" finds the "nb" row, the earlier of the two. An empty code matches no row and gives null.
const LanguageInfo* LanguageByCode(std::string_view code)
{
    for (const auto& language : kLanguages) {
        if (EqualNoCase(language.code, code))
            return &language;
    }
    return nullptr;
}

const LanguageInfo* LanguageById(WORD langId)
{
    for (const auto& language : kLanguages) {
        if (language.langId == langId)
            return &language;
    }
    return nullptr;
}

// An exact language and territory pair wins over the language alone: "de" with "AT" gives "dea",
// while "de" with "LU" or with no territory gives "deu". An unknown language gives null, whatever
// the territory.
const LanguageInfo* LanguageByLocale(std::string_view iso, std::string_view territory)
{
    const LanguageInfo* first = nullptr;
    for (const auto& language : kLanguages) {
        if (!EqualNoCase(language.iso, iso))
            continue;
        if (EqualNoCase(language.territory, territory))
            return &language;
        // Only the first row of the language is remembered, and the search goes on because an
        // exact pair may still follow.
        if (!first)
            first = &language;
    }
    return first;
}

// An empty territory matches no row, so a locale name without one leaves the caller's country
// values as they were.
const CountryInfo* CountryByTerritory(std::string_view territory)
{
    for (const auto& country : kCountries) {
        if (EqualNoCase(country.territory, territory))
            return &country;
    }
    return nullptr;
}

}  // namespace platform::settings
