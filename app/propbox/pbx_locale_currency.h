// Named number formats, one per country locale: the display name of a
// country-locale entry and its currency format text, from the system's
// locale information or, for the program's own pseudo-locales and locales
// without a currency symbol, from the language's strings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace app {
struct NamedTexts;
}

namespace pbx {

// The pseudo-locales of the format panels; 61437 puts its symbol first.
inline constexpr uint16_t kLocaleDocument = 61435, kLocaleProgram = 61436, kLocaleCustom = 61437,
                          kLocaleSystem = 61438;
// Language strings of a currency without a system symbol.
inline constexpr int kStringCurrencySymbol = 8095, kStringCurrencyDigits = 8096, kStringCurrencyPlacement = 8097,
                     kStringCurrencyNegative = 8098;
inline constexpr int kStringPseudoSymbol = 59008, kStringPseudoDigits = 59012, kStringPseudoPlacement = 59013,
                     kStringPseudoNegative = 59015;
inline constexpr int kCurrencyFormatRoom = 100;

// Symbol, digits, symbol placement (0..3) and negative form (0..15).
struct CurrencyConventions {
    std::string symbol;
    int digits = 2;
    int placement = 0;
    int negative = 0;
};

// The conventions of a locale: the system's when it gives a symbol, else
// the language's strings; out-of-range values brought back in range.
CurrencyConventions LocaleCurrencyConventions(uint16_t locale);
// The currency format text "positive;negative" of `conventions` with the
// given separators (0: none), e.g. "\"$\"#,##0.00;-\"$\"#,##0.00".
std::string LocaleCurrencyPattern(uint16_t locale, const CurrencyConventions& conventions, char decimal,
                                  char thousand);
// The locale's format text into `buffer` (room for kCurrencyFormatRoom bytes)
// with the user's separators; adds the locale's separator entry to the
// Propbox's format-entry map when it has none. The text's length.
int LocaleCurrencyFormat(uint16_t locale, char* buffer);
// The locale's country name (the language added after " - " when another
// locale of `localeIds` has the same country name, cut at the first "(")
// into `buffer` (room for 100 bytes); its length, 0 when it has none.
int LocaleCountryName(uint16_t locale, const std::vector<uint16_t>& localeIds, char* buffer);
// Fills an entry of the application's country map: name and currency
// format. 1 when it got a name, else 0 after dropping the locale from the map.
int LocaleEntryBuild(uint16_t locale, app::NamedTexts* entry);
// Builds every entry of the application's country map again (names and
// currency formats with the user's current separators).
void PbxPrepareLocaleData();

}  // namespace pbx
