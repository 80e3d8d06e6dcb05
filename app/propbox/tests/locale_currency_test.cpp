// Currency format texts of the named number formats: the text built from a
// locale's conventions, the conventions read from the user's settings or the
// language's strings, the separator entry left for decimal-place editing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "app_state.h"
#include "locale_settings.h"
#include "name_maps.h"
#include "pbx_format_lists.h"
#include "pbx_locale_currency.h"
#include "pbx_target.h"
#include "platform/display.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "platform/win_profile.h"

using namespace pbx;

namespace {

struct PatternCase {
    uint16_t locale;
    CurrencyConventions conventions;
    char decimal, thousand;
    const char* wanted;
};

TEST(LocaleCurrency, PatternsFollowPlacementAndNegativeForm) {
    const PatternCase cases[] = {
        {1033, {"$", 2, 0, 0}, '.', ',', "\"$\"#,##0.00;(\"$\"#,##0.00)"},
        {1033, {"$", 2, 0, 1}, '.', ',', "\"$\"#,##0.00;-\"$\"#,##0.00"},
        {1031, {"\x80", 2, 3, 8}, ',', '.', "#.##0,00\" \x80\";-#.##0,00\" \x80\""},
        {1040, {"\x80", 2, 2, 9}, ',', '.', "\"\x80 \"#.##0,00;-\"\x80 \"#.##0,00"},
        {1053, {"kr", 2, 1, 5}, ',', '.', "#.##0,00\"kr\";-#.##0,00\"kr\""},
        {1043, {"\x80", 2, 2, 12}, ',', '.', "\"\x80 \"#.##0,00;\"\x80 \"-#.##0,00"},
        {3084, {"$", 2, 3, 15}, ',', '.', "#.##0,00\" $\";(#.##0,00\" $\")"},
        {1033, {"$", 2, 0, 2}, '.', ',', "\"$\"#,##0.00;\"$\"-#,##0.00"},
        {1033, {"$", 2, 0, 3}, '.', ',', "\"$\"#,##0.00;\"$\"#,##0.00-"},
        {1033, {"$", 2, 1, 4}, '.', ',', "#,##0.00\"$\";(#,##0.00\"$\")"},
        {1033, {"$", 2, 1, 6}, '.', ',', "#,##0.00\"$\";#,##0.00-\"$\""},
        {1033, {"$", 2, 1, 7}, '.', ',', "#,##0.00\"$\";#,##0.00\"$\"-"},
        {1033, {"$", 2, 3, 10}, '.', ',', "#,##0.00\" $\";#,##0.00\" $\"-"},
        {1033, {"$", 2, 2, 11}, '.', ',', "\"$ \"#,##0.00;\"$ \"#,##0.00-"},
        {1033, {"$", 2, 3, 13}, '.', ',', "#,##0.00\" $\";#,##0.00-\" $\""},
        {1033, {"$", 2, 2, 14}, '.', ',', "\"$ \"#,##0.00;(\"$ \"#,##0.00)"},
        // The custom pseudo-locale puts its symbol first, and builds 15 as 14.
        {kLocaleCustom, {"$", 2, 3, 15}, '.', ',', "\"$ \"#,##0.00;(\"$ \"#,##0.00)"},
        {kLocaleCustom, {"$", 2, 3, 14}, '.', ',', "\"$ \"#,##0.00;(\"$ \"#,##0.00)"},
        // No digits, no decimal or no thousands separator.
        {1033, {"$", 0, 0, 1}, '.', ',', "\"$\"#,##0;-\"$\"#,##0"},
        {1033, {"$", 3, 0, 1}, 0, ',', "\"$\"#,##0;-\"$\"#,##0"},
        {1033, {"$", 1, 0, 1}, '.', 0, "\"$\"##0.0;-\"$\"##0.0"},
        // An empty symbol leaves no empty quotes behind.
        {1033, {"", 2, 2, 9}, '.', ',', "\" \"#,##0.00;-\" \"#,##0.00"},
        {1033, {"", 2, 0, 1}, '.', ',', "#,##0.00;-#,##0.00"},
    };
    for (const PatternCase& c : cases) {
        EXPECT_EQ(LocaleCurrencyPattern(c.locale, c.conventions, c.decimal, c.thousand), c.wanted)
            << c.locale << " placement " << c.conventions.placement << " negative " << c.conventions.negative;
    }
}

class LocaleCurrencySettings : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string root = std::filesystem::temp_directory_path().string() + "/pbx-currency-XXXXXX";
        ASSERT_NE(mkdtemp(root.data()), nullptr);
        Root() = root;
        setenv("VELLOMAR_CONFIG_DIR", (root + "/config").c_str(), 1);
        std::filesystem::create_directories(root + "/config");
        setenv("LC_ALL", "C", 1);
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
    }
    static void TearDownTestSuite() {
        app::LocaleReset();
        std::filesystem::remove_all(Root());
    }
    void SetUp() override {
        WriteProfileStringA("intl", nullptr, nullptr);
        Ctx().formatEntries.clear();
    }
    static void Intl(const char* key, const char* value) { WriteProfileStringA("intl", key, value); }
    static std::string& Root() {
        static std::string root;
        return root;
    }
};

TEST_F(LocaleCurrencySettings, OutOfRangeSettingsComeBackInRange) {
    Intl("iDigits", "12");
    Intl("iCurrency", "5");
    Intl("iNegCurr", "20");
    Intl("sCurrency", "\xA3");
    const CurrencyConventions got = LocaleCurrencyConventions(1033);
    EXPECT_EQ(got.symbol, "\xA3");
    EXPECT_EQ(got.digits, 2);
    EXPECT_EQ(got.placement, 0);
    EXPECT_EQ(got.negative, 0);
}

TEST_F(LocaleCurrencySettings, WithoutASymbolTheLanguageStringsAnswer) {
    // The user's locale without a currency: strings 8095 to 8098, not the
    // digits the settings hold.
    Intl("sCurrency", "");
    Intl("iDigits", "3");
    Intl("iCurrency", "2");
    const CurrencyConventions plain = LocaleCurrencyConventions(1033);
    EXPECT_EQ(plain.symbol, "$");
    EXPECT_EQ(plain.digits, 2);
    EXPECT_EQ(plain.placement, 0);
    // A pseudo-locale never has a system symbol; its own strings answer.
    const CurrencyConventions custom = LocaleCurrencyConventions(kLocaleCustom);
    EXPECT_EQ(custom.symbol, "$");
    EXPECT_EQ(custom.digits, 2);
    // A locale id the machine lacks takes the plain strings.
    EXPECT_EQ(LocaleCurrencyConventions(0x0419).symbol, "$");
}

TEST_F(LocaleCurrencySettings, TheFormatUsesTheUsersSeparatorsAndLeavesAnEntry) {
    Intl("sDecimal", ",");
    Intl("sThousand", ".");
    Intl("sCurrency", "\x80");
    Intl("iCurrency", "3");
    Intl("iNegCurr", "8");
    Intl("iDigits", "2");
    app::LocaleReset();
    app::LocaleLoadSettings(nullptr);
    char text[kCurrencyFormatRoom];
    std::memset(text, 'x', sizeof text);
    const int length = LocaleCurrencyFormat(1033, text);
    EXPECT_STREQ(text, "#.##0,00\" \x80\";-#.##0,00\" \x80\"");
    EXPECT_EQ(length, static_cast<int>(std::strlen(text)));
    ASSERT_EQ(Ctx().formatEntries.count(1033), 1u);
    const auto& entry = Ctx().formatEntries.at(1033);
    EXPECT_EQ(entry[0], ',');
    EXPECT_EQ(entry[4], '.');
    EXPECT_STREQ(reinterpret_cast<const char*>(&entry[8]), "\"\x80\"");
    EXPECT_EQ(entry[38] | entry[39] << 8, 8);
    // An existing entry is kept as it is.
    Intl("iNegCurr", "5");
    LocaleCurrencyFormat(1033, text);
    EXPECT_EQ(Ctx().formatEntries.at(1033)[38], 8);
    // A symbol too long for the entry is cut before the negative code.
    Ctx().formatEntries.clear();
    Intl("sCurrency", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
    LocaleCurrencyFormat(1033, text);
    const auto& cut = Ctx().formatEntries.at(1033);
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(&cut[8])), 29u);
    EXPECT_EQ(cut[38], 5);
    app::LocaleReset();
}

// The format dialog's country list and combo: every entry of the country
// map, built on first use, with its locale id; the named format's separator.
TEST_F(LocaleCurrencySettings, TheCountryListsHoldTheMapsEntries) {
    setenv("VELLOMAR_DISPLAY", "headless", 1);
    platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
    HWND dialog = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    HWND list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | LBS_HASSTRINGS, 0, 0, 200, 200, dialog,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(kFormatCountryList)), nullptr, nullptr);
    HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST | CBS_HASSTRINGS, 0, 0, 200, 200,
                                 dialog, reinterpret_cast<HMENU>(static_cast<intptr_t>(kFormatNamedCombo)), nullptr,
                                 nullptr);
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("stale"));
    app::AppClearCountries();
    app::LocaleReset();
    ASSERT_EQ(FmtFillCountryLists(dialog), 1);

    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    ASSERT_GE(count, 5);  // the user's own locale and the four program locales at least
    ASSERT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), count);
    LRESULT us = -1;
    for (LRESULT i = 0; i < count; ++i) {
        const auto id = static_cast<uint16_t>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
        EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0), id);
        EXPECT_EQ(PbxGetMapValue(kCountryValueMap, id), kCountryListed) << id;
        char name[128] = {}, format[128] = {};
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(name));
        SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(format));
        EXPECT_STRNE(name, "stale");
        if (id == 1033) {
            us = i;
            EXPECT_STREQ(name, "United States");
            EXPECT_STREQ(format, "\"$\"#,##0.00;(\"$\"#,##0.00)");
        }
        if (id == kLocaleCustom) {
            EXPECT_STREQ(name, "Custom");
        }
    }
    ASSERT_GE(us, 0);
    EXPECT_EQ(PbxGetMapValue(kCountryValueMap, 0), kCountryListed);
    EXPECT_EQ(PbxGetMapValue(kCountryValueMap, 0x0419), 0xFF);

    // No choice: the user's separator; a choice: its entry's.
    EXPECT_EQ(FmtNamedDecimalSeparator(dialog), '.');
    Ctx().formatEntries.at(1033)[0] = ',';
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(us), 0);
    EXPECT_EQ(FmtNamedDecimalSeparator(dialog), ',');
    DestroyWindow(dialog);
    app::AppClearCountries();
}

}  // namespace
