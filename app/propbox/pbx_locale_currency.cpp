/*
 * Builds a display name and a currency format text for each country locale in the application's
 * map. PbxPrepareLocaleData walks the map and hands each entry to LocaleEntryBuild, which gets the
 * name first and drops the locale when there is none. The format text is made in two steps: the
 * conventions are gathered from the system or from language strings, then turned into a pattern
 * with the user's separators. Making the text also records the locale's separators in the shared
 * format-entry map.
 */
#include "pbx_locale_currency.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "app_state.h"
#include "locale_settings.h"
#include "message_box.h"
#include "name_maps.h"
#include "pbx_target.h"
#include "platform/win_profile.h"
#include "VLMRES_ids.h"

namespace pbx {

namespace {

// Also the size of the scratch buffer in LocaleEntryBuild, which holds the format text as well, so
// it must not fall below kCurrencyFormatRoom.
constexpr int kNameRoom = 100;
constexpr int kSymbolRoom = 31;
constexpr char kQuotedBlank[] = "\" \"";

// Relies on the four pseudo-locale ids being consecutive, 61435 to 61438; callers also subtract
// the first to get an index from 0 to 3.
bool IsPseudoLocale(uint16_t locale) { return locale >= kLocaleDocument && locale <= kLocaleSystem; }

// `room` counts the terminating zero. A text that does not fit makes the system call fail, so the
// result is then empty rather than cut.
std::string LocaleText(uint16_t locale, LCTYPE type, int room) {
    std::string text(static_cast<size_t>(room), '\0');
    if (GetLocaleInfoA(locale, type, text.data(), room) <= 0) return {};
    text.resize(std::strlen(text.c_str()));
    return text;
}

int LocaleNumber(uint16_t locale, LCTYPE type, int fallback) {
    const std::string text = LocaleText(locale, type, 8);
    return text.empty() ? fallback : std::atoi(text.c_str());
}

std::string StringText(int id) {
    char text[64] = {};
    app::UtilLoadString(id, text, sizeof text);
    return text;
}

int StringNumber(int id) { return std::atoi(StringText(id).c_str()); }

// The negative forms, N the number, S the symbol, _ a quoted blank.
constexpr const char* kNegativeForms[16] = {"(SN)",  "-SN",   "S-N",   "SN-",   "(NS)",  "-NS",  "N-S",   "NS-",
                                            "-N_S",  "-S_N",  "N_S-",  "S_N-",  "S_-N",  "N-_S", "(S_N)", "(N_S)"};

// With the number #,##0 and the symbol "$" in quotes, the form -S_N gives -"$"" "#,##0;
// DropEmptyQuotes later joins the two quoted parts.
std::string Expand(const char* form, const std::string& number, const std::string& symbol) {
    std::string out;
    for (const char* c = form; *c; ++c) {
        if (*c == 'N') out += number;
        else if (*c == 'S') out += symbol;
        else if (*c == '_') out += kQuotedBlank;
        else out += *c;
    }
    return out;
}

// Removes every empty quoted text ("") when the quotes pair up.
void DropEmptyQuotes(std::string& text) {
    if (std::count(text.begin(), text.end(), '"') % 2 != 0) return;
    // Searches from the start each time because an erasure can bring two more quotes together. It
    // also removes the closing and opening quotes between neighbouring quoted texts, so "kr"" "
    // becomes "kr ".
    for (size_t at; (at = text.find("\"\"")) != std::string::npos;) text.erase(at, 2);
}

void AddFormatEntry(uint16_t locale, const CurrencyConventions& conventions, char decimal, char thousand) {
    auto& entries = Ctx().formatEntries;
    // The first entry made for a locale is kept; later calls with other separators do not change
    // it.
    if (entries.count(locale)) return;
    // Zero-filled, so gaps and the rest of a short symbol read as zero. Bytes 0 and 4 hold the
    // separators, the quoted symbol starts at 8 and takes at most 29 bytes, up to 36, and the
    // negative form sits at 38 and 39, low byte first.
    std::array<uint8_t, 40> entry{};
    entry[0] = static_cast<uint8_t>(decimal);
    entry[4] = static_cast<uint8_t>(thousand);
    const std::string quoted = "\"" + conventions.symbol + "\"";
    // The quoted text ends before the code at 38.
    std::memcpy(&entry[8], quoted.data(), std::min<size_t>(quoted.size(), 29));
    entry[38] = static_cast<uint8_t>(conventions.negative & 0xFF);
    entry[39] = static_cast<uint8_t>(conventions.negative >> 8);
    entries.emplace(locale, entry);
}

}  // namespace

CurrencyConventions LocaleCurrencyConventions(uint16_t locale) {
    CurrencyConventions conventions;
    conventions.symbol = LocaleText(locale, LOCALE_SCURRENCY, kSymbolRoom);
    // The symbol decides the source for all four values: once the system gives one, the strings
    // are not consulted and a missing number takes the fallback passed here.
    if (!conventions.symbol.empty()) {
        conventions.digits = LocaleNumber(locale, LOCALE_IDIGITS, 2);
        conventions.placement = LocaleNumber(locale, LOCALE_ICURRENCY, 0);
        conventions.negative = LocaleNumber(locale, LOCALE_INEGCURR, 0);
    } else if (IsPseudoLocale(locale)) {
        // Symbol and negative form have one string per pseudo-locale, placement one per even or
        // odd slot. 61437 is slot 2 and reads strings 59010, 59013 and 59017.
        const int slot = locale - kLocaleDocument;
        conventions.symbol = StringText(kStringPseudoSymbol + slot);
        conventions.digits = StringNumber(kStringPseudoDigits);
        conventions.placement = StringNumber(kStringPseudoPlacement + slot % 2);
        conventions.negative = StringNumber(kStringPseudoNegative + slot);
    } else {
        conventions.symbol = StringText(kStringCurrencySymbol);
        conventions.digits = StringNumber(kStringCurrencyDigits);
        conventions.placement = StringNumber(kStringCurrencyPlacement);
        conventions.negative = StringNumber(kStringCurrencyNegative);
    }
    // These ranges protect later uses: digits becomes a string length, and negative indexes the 16
    // entries of kNegativeForms.
    if (conventions.digits > 8 || conventions.digits < 0) conventions.digits = 2;
    if (conventions.placement > 3 || conventions.placement < 0) conventions.placement = 0;
    if (conventions.negative > 15 || conventions.negative < 0) conventions.negative = 0;
    return conventions;
}

// Symbol kr, 2 digits, placement 3, negative form 8, decimal comma and thousand point: the number
// becomes #.##0,00 and the result is #.##0,00" kr";-#.##0,00" kr".
std::string LocaleCurrencyPattern(uint16_t locale, const CurrencyConventions& conventions, char decimal,
                                  char thousand) {
    const std::string symbol = "\"" + conventions.symbol + "\"";
    std::string number = "##0";
    // Without a decimal separator the decimals are left out altogether, whatever the digit count.
    if (decimal && conventions.digits > 0) number += decimal + std::string(static_cast<size_t>(conventions.digits), '0');
    if (thousand) number = std::string("#") + thousand + number;

    const bool symbolFirst = locale == kLocaleCustom;
    std::string positive;
    switch (conventions.placement) {
    case 0: positive = symbol + number; break;
    case 1: positive = number + symbol; break;
    case 2: positive = symbol + kQuotedBlank + number; break;
    default: positive = symbolFirst ? symbol + kQuotedBlank + number : number + kQuotedBlank + symbol; break;
    }
    // Form 15 is (N_S); the locale that puts its symbol first uses form 14, (S_N), to match its
    // positive part.
    const int form = symbolFirst && conventions.negative == 15 ? 14 : conventions.negative;
    std::string text = positive + ";" + Expand(kNegativeForms[form], number, symbol);
    DropEmptyQuotes(text);
    return text;
}

int LocaleCurrencyFormat(uint16_t locale, char* buffer) {
    const CurrencyConventions conventions = LocaleCurrencyConventions(locale);
    const app::LocaleRecord& user = app::Locale();
    AddFormatEntry(locale, conventions, user.decimalSep, user.thousandSep);
    const std::string text = LocaleCurrencyPattern(locale, conventions, user.decimalSep, user.thousandSep);
    // Cut to 99 bytes to leave room for the terminator; the returned length is that of the cut
    // text.
    const size_t length = std::min<size_t>(text.size(), kCurrencyFormatRoom - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

int LocaleCountryName(uint16_t locale, const std::vector<uint16_t>& localeIds, char* buffer) {
    // The pseudo-locales are named by the language.
    static constexpr int kPseudoNames[] = {IDS_COUNTRY_EFFB, IDS_COUNTRY_EFFC, IDS_COUNTRY_EFFD, IDS_COUNTRY_EFFE};
    std::string name = IsPseudoLocale(locale) ? StringText(kPseudoNames[locale - kLocaleDocument])
                                              : LocaleText(locale, LOCALE_SCOUNTRY, kNameRoom);
    if (name.empty()) return 0;
    // The locale itself is skipped, since `localeIds` normally contains it and it would always
    // match.
    const bool shared = std::any_of(localeIds.begin(), localeIds.end(), [&](uint16_t other) {
        return other != locale && LocaleText(other, LOCALE_SCOUNTRY, kNameRoom) == name;
    });
    if (shared) {
        name += " - " + LocaleText(locale, LOCALE_SLANGUAGE, kNameRoom);
        // A language text such as "German (Switzerland)" loses its bracketed part, but the blank
        // before the bracket stays. Without a bracket find gives npos and the name is kept whole.
        name = name.substr(0, name.find('('));
    }
    name.resize(std::min<size_t>(name.size(), kNameRoom - 1));
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return static_cast<int>(name.size());
}

int LocaleEntryBuild(uint16_t locale, app::NamedTexts* entry) {
    std::vector<uint16_t> ids;
    uintptr_t position = 0;
    // The position is 0 both at the start and at the end, hence the test after the body; the check
    // on texts covers a step that yields no entry.
    do {
        uint16_t id = 0;
        app::NamedTexts* texts = nullptr;
        app::AppNextCountry(position, id, texts);
        if (texts) ids.push_back(id);
    } while (position != 0);
    auto* scratch = static_cast<char*>(app::MemAllocZeroed(kNameRoom));
    if (!scratch) return 0;
    // The name comes first because a locale without one leaves the map; `entry` is not touched
    // after the drop.
    if (LocaleCountryName(locale, ids, scratch) == 0) {
        app::MemFree(scratch);
        app::AppDropCountry(locale);
        return 0;
    }
    // The block is zeroed and one byte longer than the text, which supplies the terminator. A
    // failed allocation gives null.
    auto copy = [](const char* text) {
        const size_t n = std::strlen(text);
        auto* out = static_cast<char*>(app::MemAllocZeroed(n + 1));
        if (out) std::memcpy(out, text, n);
        return out;
    };
    // The entry owns both texts, so the old one is released before its pointer is replaced.
    app::MemFree(entry->first);
    entry->first = copy(scratch);
    LocaleCurrencyFormat(locale, scratch);
    app::MemFree(entry->second);
    entry->second = copy(scratch);
    app::MemFree(scratch);
    return 1;
}

void PbxPrepareLocaleData() {
    // The collected pointers are used while other entries may be dropped, so dropping one must not
    // move the rest.
    std::vector<std::pair<uint16_t, app::NamedTexts*>> entries;
    uintptr_t position = 0;
    do {
        uint16_t id = 0;
        app::NamedTexts* texts = nullptr;
        app::AppNextCountry(position, id, texts);
        if (texts) entries.emplace_back(id, texts);
    } while (position != 0);
    // Entries may drop out as they are built: collected first.
    for (const auto& [id, texts] : entries) LocaleEntryBuild(id, texts);
}

}  // namespace pbx
