// A negative amount shown in the currency format built for a locale, with
// the user's settings taken from that same locale, beside what Python's
// locale.currency gives under it. The locales are built into a folder of
// the test's own.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "format_fixture.h"
#include "format_templates.h"
#include "locale_settings.h"
#include "name_maps.h"
#include "pbx_locale_currency.h"
#include "pbx_target.h"
#include "platform/testing/python_session.h"
#include "platform/text_edge.h"

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:argz_add_sep\n";
}

namespace {

struct PeerLocale {
    const char* name;  // the system's locale
    uint16_t id;       // its id in the countries list
};

// Symbol placements 0, 2 and 3 with negative forms 1, 8 and 9: every form
// these locales have where Python's and the C library's readings of the
// sign position agree (they differ for positions 3 and 4).
const PeerLocale kLocales[] = {
    {"en_US", 1033}, {"en_GB", 2057}, {"de_DE", 1031}, {"fr_BE", 2060}, {"it_IT", 1040},
    {"es_ES", 1034}, {"pt_BR", 1046}, {"pt_PT", 2070}, {"hu_HU", 1038},
};

class CurrencyPeer : public formattest::FormatFixture {
protected:
    static void SetUpTestSuite() {
        FormatFixture::SetUpTestSuite();
        const std::string folder = Root() + "/locales";
        std::filesystem::create_directories(folder);
        std::vector<std::string> names = {"en_CA", "fr_CA"};
        for (const PeerLocale& locale : kLocales) names.push_back(locale.name);
        // Built side by side: one at a time takes most of a minute.
        std::string command;
        for (const std::string& name : names)
            command += "localedef -i " + name + " -f UTF-8 " + folder + "/" + name + ".UTF-8 >/dev/null 2>&1 & ";
        std::system((command + "wait").c_str());
        for (const std::string& name : names) {
            if (!std::filesystem::exists(folder + "/" + name + ".UTF-8/LC_MONETARY")) return;
        }
        setenv("LOCPATH", folder.c_str(), 1);
        Built() = true;
    }
    static void TearDownTestSuite() {
        unsetenv("LOCPATH");
        setenv("LC_ALL", "C", 1);
        FormatFixture::TearDownTestSuite();
    }
    static bool& Built() {
        static bool built = false;
        return built;
    }
    // The amount in the locale's currency format, as UTF-8.
    std::string Ours(const PeerLocale& locale, double amount) {
        setenv("LC_ALL", (std::string(locale.name) + ".UTF-8").c_str(), 1);
        WriteProfileStringA("intl", nullptr, nullptr);
        ReloadLocale();
        pbx::Ctx().formatEntries.clear();
        char pattern[pbx::kCurrencyFormatRoom] = {};
        pbx::LocaleCurrencyFormat(locale.id, pattern);
        char templateText[128] = {};
        app::LoadStringLocalized(records::kStringNumberFormatTemplate, templateText, sizeof templateText);
        std::vector<uint8_t> format(records::kFormatBlobMax, 0);
        EXPECT_GT(records::FmtCompileArgFormula(templateText, format.data(), pattern), records::kFormatHeaderSize)
            << pattern;
        char text[128] = {};
        int length = 0;
        records::FmtEvalFormulaText(kValueNumber, format.data(), &amount, &length, text, sizeof text);
        return platform::AnsiToUtf8(text) + "    (" + platform::AnsiToUtf8(pattern) + ")";
    }
};

TEST_F(CurrencyPeer, NegativeAmountsMatchPythonsLocaleCurrency) {
    if (!Built()) GTEST_SKIP() << "localedef or the locale sources are not installed";
    const std::string script = Root() + "/currency.py";
    std::ofstream(script) << "import locale, sys\n"
                             "locale.setlocale(locale.LC_ALL, sys.argv[1])\n"
                             "print(locale.currency(float(sys.argv[2]), grouping=True))\n";
    debian_python::PythonSession python;
    for (const PeerLocale& locale : kLocales) {
        int status = 0;
        const std::string wanted =
            python.Run({script, std::string(locale.name) + ".UTF-8", "-1234.56"}, &status, true);
        if (status == -1) GTEST_SKIP() << "python3 is not installed";
        ASSERT_EQ(status, 0) << wanted;
        const std::string ours = Ours(locale, -1234.56);
        EXPECT_EQ(ours.substr(0, ours.find("    (")), wanted.substr(0, wanted.find('\n')))
            << locale.name << " " << ours;
    }
}

TEST_F(CurrencyPeer, EntriesAreNamedByCountryAndLanguageWhereCountriesRepeat) {
    if (!Built()) GTEST_SKIP() << "localedef or the locale sources are not installed";
    setenv("LC_ALL", "C", 1);
    WriteProfileStringA("intl", nullptr, nullptr);
    ReloadLocale();
    const std::vector<uint16_t> ids = {1033, 4105, 3084, 1040, 0x0419};
    const std::pair<uint16_t, const char*> cases[] = {
        {4105, "Canada - English "}, {3084, "Canada - French "}, {1033, "United States"},
        {1040, "Italy"},             {0x0419, ""},                {pbx::kLocaleCustom, "Custom"},
    };
    for (const auto& [id, wanted] : cases) {
        char name[100];
        std::memset(name, 'x', sizeof name);
        const int length = pbx::LocaleCountryName(id, ids, name);
        EXPECT_EQ(length, static_cast<int>(std::strlen(wanted))) << id;
        if (length) {
            EXPECT_STREQ(name, wanted) << id;
        }
    }

    // Entries of the application's map: a locale without a name leaves it.
    app::AppClearCountries();
    for (uint16_t id : {uint16_t(3084), uint16_t(0x0419), pbx::kLocaleCustom}) app::AppAddCountry(id);
    pbx::PbxPrepareLocaleData();
    EXPECT_FALSE(app::AppHasCountry(0x0419));
    const app::NamedTexts* canada = app::AppGetCountry(3084);
    ASSERT_NE(canada, nullptr);
    EXPECT_STREQ(canada->first, "Canada");
    EXPECT_STREQ(canada->second, "#,##0.00\" $\";(#,##0.00\" $\")");
    const app::NamedTexts* custom = app::AppGetCountry(pbx::kLocaleCustom);
    ASSERT_NE(custom, nullptr);
    EXPECT_STREQ(custom->first, "Custom");
    EXPECT_STREQ(custom->second, "\"$\"#,##0.00;(\"$\"#,##0.00)");
    app::AppClearCountries();
}

}  // namespace
