#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "platform/win_error.h"
#include "platform/win_profile.h"
#include "settings_fixture.h"

// The C library's newlocale keeps a copy of LOCPATH it never frees (only
// the locale test below sets LOCPATH); tell the leak checker so. The
// symbolizer may name the function by either of its glibc names
// (__argz_add_sep, argz_add_sep); the pattern matches both.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:argz_add_sep\n";
}

namespace {

class IntlTest : public SettingsTest {
protected:
    std::string Intl(const char* key)
    {
        char buffer[64];
        GetProfileStringA("intl", key, "<default>", buffer, sizeof buffer);
        return buffer;
    }
    std::string Info(LCID locale, LCTYPE type)
    {
        char buffer[64];
        const int length = GetLocaleInfoA(locale, type, buffer, sizeof buffer);
        if (length == 0)
            return "<failed>";
        EXPECT_EQ(static_cast<size_t>(length), std::strlen(buffer) + 1);
        return buffer;
    }
    // Builds a locale from the system's sources into a folder of its own;
    // false when the machine cannot.
    bool MakeLocale(const std::string& name, const std::string& source)
    {
        const auto folder = root_ + "/locales";
        std::filesystem::create_directories(folder);
        const auto command = "localedef -i " + source + " -f UTF-8 " + folder + "/" + name + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return false;
        setenv("LOCPATH", folder.c_str(), 1);
        return true;
    }
    // Several locales built side by side (one at a time takes long).
    bool MakeLocales(const std::vector<std::string>& sources)
    {
        const auto folder = root_ + "/locales";
        std::filesystem::create_directories(folder);
        std::string command;
        for (const auto& source : sources)
            command += "localedef -i " + source + " -f UTF-8 " + folder + "/" + source + ".UTF-8 >/dev/null 2>&1 & ";
        if (std::system((command + "wait").c_str()) != 0)
            return false;
        for (const auto& source : sources) {
            if (!std::filesystem::exists(folder + "/" + source + ".UTF-8/LC_MONETARY"))
                return false;
        }
        setenv("LOCPATH", folder.c_str(), 1);
        return true;
    }
    void TearDown() override
    {
        unsetenv("LOCPATH");
        SettingsTest::TearDown();
    }
};

const std::vector<std::pair<const char*, const char*>> kUsEnglish = {
    {"iCountry", "1"},       {"sCountry", "United States"}, {"sLanguage", "enu"},   {"iMeasure", "1"},
    {"iTime", "0"},          {"sTime", ":"},                {"s1159", "AM"},        {"s2359", "PM"},
    {"iTLZero", "0"},        {"sShortDate", "M/d/yyyy"},    {"iDate", "0"},         {"sDate", "/"},
    {"sDecimal", "."},       {"sThousand", ","},            {"sList", ","},         {"sCurrency", "$"},
    {"iCurrency", "0"},      {"iCurrDigits", "2"},          {"iNegCurr", "0"},      {"iDigits", "2"},
    {"iLZero", "1"},         {"sLongDate", "dddd, MMMM dd, yyyy"},
};

TEST_F(IntlTest, CAndPosixLocalesGiveUsEnglish)
{
    for (const char* locale : {"C", "POSIX", "C.UTF-8"}) {
        setenv("LC_ALL", locale, 1);
        for (const auto& [key, expected] : kUsEnglish)
            EXPECT_EQ(Intl(key), expected) << locale << " " << key;
    }
    EXPECT_EQ(GetProfileIntA("intl", "iCountry", 0), 1u);
    EXPECT_EQ(Intl("sNotAnIntlKey"), "<default>");
    EXPECT_FALSE(std::filesystem::exists(Path("WIN.INI")));
}

TEST_F(IntlTest, AnExplicitEntryWins)
{
    ASSERT_TRUE(WriteProfileStringA("intl", "sDecimal", ","));
    ASSERT_TRUE(WriteProfileStringA("intl", "iCountry", "49"));
    EXPECT_EQ(Intl("sDecimal"), ",");
    EXPECT_EQ(GetProfileIntA("intl", "iCountry", 0), 49u);
    EXPECT_EQ(Intl("sThousand"), ",");
    EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL), ",");
}

TEST_F(IntlTest, SystemIniCodePagesHaveDefaults)
{
    EXPECT_EQ(GetPrivateProfileIntA("boot", "wincodepage", 0, "system.ini"), 1252u);
    char buffer[16];
    GetPrivateProfileStringA("boot.description", "codepage", "", buffer, sizeof buffer, "SYSTEM.INI");
    EXPECT_STREQ(buffer, "437");
    WritePrivateProfileStringA("boot", "wincodepage", "1250", "SYSTEM.INI");
    EXPECT_EQ(GetPrivateProfileIntA("boot", "wincodepage", 0, "SYSTEM.INI"), 1250u);
    EXPECT_EQ(GetPrivateProfileIntA("boot", "wincodepage", 0, "OTHER.INI"), 0u);
}

TEST_F(IntlTest, LocaleInfoComesFromTheIntlValues)
{
    const std::vector<std::pair<LCTYPE, const char*>> cases = {
        {LOCALE_SSHORTDATE, "M/d/yyyy"},   {LOCALE_SLONGDATE, "dddd, MMMM dd, yyyy"},
        {LOCALE_STIMEFORMAT, "h:mm:ss tt"}, {LOCALE_SCURRENCY, "$"},
        {LOCALE_ICURRENCY, "0"},           {LOCALE_INEGCURR, "0"},
        {LOCALE_IDIGITS, "2"},             {LOCALE_SCOUNTRY, "United States"},
        {LOCALE_SLANGUAGE, "English (United States)"}, {LOCALE_ILANGUAGE, "0409"},
        {LOCALE_SABBREVLANGNAME, "ENU"},   {LOCALE_SLIST, ","},
    };
    for (const auto& [type, expected] : cases) {
        EXPECT_EQ(Info(LOCALE_USER_DEFAULT, type), expected) << type;
        EXPECT_EQ(Info(1033, type | LOCALE_NOUSEROVERRIDE), expected) << type;
    }
    EXPECT_EQ(GetUserDefaultLangID(), 1033);
    EXPECT_EQ(GetSystemDefaultLangID(), 1033);

    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, nullptr, 0), 9);
    char small[4];
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, small, sizeof small), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // A language the tables do not know (Japanese is answered from the
    // machine's locale data when it has it).
    EXPECT_EQ(Info(0x0419, LOCALE_SCURRENCY), "<failed>");
    EXPECT_EQ(Info(LOCALE_USER_DEFAULT, 0x7777), "<failed>");
}

TEST_F(IntlTest, UserSettingsChangeTheLanguageAndTimeFormat)
{
    WriteProfileStringA("intl", "sLanguage", "deu");
    WriteProfileStringA("intl", "iTime", "1");
    WriteProfileStringA("intl", "iTLZero", "1");
    WriteProfileStringA("intl", "sTime", ".");
    EXPECT_EQ(GetUserDefaultLangID(), 0x0407);
    EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT), "HH.mm.ss");
    EXPECT_EQ(Info(0x0407, LOCALE_SLANGUAGE), "German (Germany)");
    // US English stays US English whatever the user chose.
    EXPECT_EQ(Info(1033, LOCALE_STIMEFORMAT), "h:mm:ss tt");
}

TEST_F(IntlTest, AGermanLocaleGivesGermanConventions)
{
    if (!MakeLocale("de_DE.UTF-8", "de_DE"))
        GTEST_SKIP() << "localedef or the locale sources are not installed";
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"sDecimal", ","}, {"sThousand", "."},   {"sList", ";"},          {"iDate", "1"},
        {"sDate", "."},    {"sShortDate", "dd.MM.yyyy"}, {"iTime", "1"},  {"iTLZero", "1"},
        {"sTime", ":"},    {"sLanguage", "deu"}, {"iCountry", "49"},      {"iMeasure", "0"},
        {"sCurrency", "\x80"}, {"iCurrency", "3"}, {"iCurrDigits", "2"}, {"iNegCurr", "8"},
    };
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(Intl(key), expected) << key;
    EXPECT_EQ(GetUserDefaultLangID(), 0x0407);
    // The process locale is left alone.
    EXPECT_EQ(std::string(setlocale(LC_ALL, nullptr)), "C");
}

}  // namespace

namespace {

// Other locale ids answer from the machine's locale data for that locale,
// whatever the user's own; an id the machine lacks fails.
TEST_F(IntlTest, OtherLocaleIdsAnswerFromTheirOwnLocaleData)
{
    if (!MakeLocales({"de_AT", "fr_CA", "pl_PL"}))
        GTEST_SKIP() << "localedef or the locale sources are not installed";
    const std::vector<std::tuple<LCID, LCTYPE, const char*>> cases = {
        {0x0C07, LOCALE_SCOUNTRY, "Austria"},     {0x0C07, LOCALE_SLANGUAGE, "German (Austria)"},
        {0x0C07, LOCALE_SCURRENCY, "\x80"},       {0x0C07, LOCALE_ICURRENCY, "2"},
        {0x0C07, LOCALE_INEGCURR, "9"},           {0x0C07, LOCALE_IDIGITS, "2"},
        {0x0C0C, LOCALE_SCOUNTRY, "Canada"},      {0x0C0C, LOCALE_SLANGUAGE, "French (Canada)"},
        {0x0C0C, LOCALE_SCURRENCY, "$"},          {0x0C0C, LOCALE_ICURRENCY, "3"},
        {0x0C0C, LOCALE_INEGCURR, "15"},          {0x0C0C, LOCALE_SDECIMAL, ","},
        // The zloty's sign has no 1252 form: no currency, not the dollar.
        {0x0415, LOCALE_SCOUNTRY, "Poland"},      {0x0415, LOCALE_SCURRENCY, ""},
        // Not built into the folder, or not a language the table knows.
        {0x0410, LOCALE_SCOUNTRY, "<failed>"},    {0x0419, LOCALE_SCOUNTRY, "<failed>"},
    };
    for (const auto& [locale, type, expected] : cases)
        EXPECT_EQ(Info(locale, type), expected) << std::hex << locale << " " << type;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The user's own values are untouched: still US English.
    EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SCURRENCY), "$");
    EXPECT_EQ(std::string(setlocale(LC_ALL, nullptr)), "C");
}

}  // namespace
