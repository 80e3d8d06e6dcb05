// Locale settings from [intl]: the short date pattern's parts, the repaired
// separators, the formatters, and a German locale with no WIN.INI.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "app_state.h"
#include "expr_types.h"
#include "locale_settings.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_profile.h"
#include "platform/win_resources.h"

namespace {

namespace fs = std::filesystem;

// Gives a test an empty settings folder of its own and a freshly reset locale record. Tests write
// [intl] entries through Intl, load them with LocaleLoadSettings and then check the record or the
// formatters. The record belongs to the process, so it is reset both before and after a test.
class LocaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, which is why the pattern is a writable
        // string. root_ is set after the call has succeeded, so TearDown removes a folder that
        // this test made.
        std::string pattern = (fs::temp_directory_path() / "locale-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        setenv("VELLOMAR_CONFIG_DIR", root_.c_str(), 1);
        setenv("LC_ALL", "C", 1);
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        app::LocaleReset();
    }
    void TearDown() override {
        app::LocaleReset();
        unsetenv("LOCPATH");
        setenv("LC_ALL", "C", 1);
        // Puts the whole application state back to its defaults, the resource bundle pointer
        // included, so nothing loaded here reaches the next test.
        app::App() = app::AppState{};
        // The overload with an error code is used so that a failed removal cannot throw out of
        // TearDown.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    void Intl(const char* key, const char* value) { WriteProfileStringA("intl", key, value); }
    std::string root_;
};

// The order is 0 for month first, 1 for day first and 2 for year first. "M/d/yy" therefore gives
// order 0 with the two-digit and four-digit flags clear. "yy" has no separator of its own and ends
// up with '/'.
TEST_F(LocaleTest, ShortDatePatterns) {
    struct Case {
        const char* pattern;
        int order;
        char sep;
        int month2, day2, year4;
    } cases[] = {{"dd.MM.yyyy", 1, '.', 1, 1, 1}, {"yyyy-MM-dd", 2, '-', 1, 1, 1}, {"M/d/yy", 0, '/', 0, 0, 0},
                 {"yy", 2, '/', 0, 0, 0}};
    for (const Case& c : cases) {
        app::LocaleRecord r;
        app::ParseShortDate(c.pattern, r);
        EXPECT_EQ(r.dateOrder, c.order) << c.pattern;
        EXPECT_EQ(r.dateSep, c.sep) << c.pattern;
        EXPECT_EQ(r.monthTwoDigits, c.month2) << c.pattern;
        EXPECT_EQ(r.dayTwoDigits, c.day2) << c.pattern;
        EXPECT_EQ(r.fourDigitYear, c.year4) << c.pattern;
    }
}

// A list separator equal to the decimal separator would be ambiguous: with ',' for both, the list
// separator becomes ';'. The load returns 1 when the country or language differs from the one
// loaded before and 0 when they are the same.
TEST_F(LocaleTest, SeparatorsAreRepairedAndReachTheExpressionSettings) {
    Intl("iCountry", "31");
    Intl("sLanguage", "nld");
    Intl("sList", ",");
    Intl("sDecimal", ",");
    Intl("sThousand", ".");
    Intl("iTime", "1");
    Intl("sShortDate", "d-M-yyyy");
    auto expr = std::make_unique<ExpressionSettingsRecord>();
    EXPECT_EQ(app::LocaleLoadSettings(expr.get()), 1);
    EXPECT_EQ(app::Locale().listSep, ';');
    EXPECT_EQ(expr->listSep, ';');
    EXPECT_EQ(expr->decimalSep, ',');
    EXPECT_EQ(expr->thousandSep, '.');
    EXPECT_EQ(expr->dateOrder, 1u);
    EXPECT_EQ(expr->dateSep, '-');
    EXPECT_EQ(expr->use24Hour, 1u);
    EXPECT_EQ(app::LocaleLoadSettings(expr.get()), 0) << "same country and language";
    Intl("sLanguage", "fra");
    // A ':' is not accepted as the decimal separator, and '.' takes its place.
    Intl("sDecimal", ":");
    EXPECT_EQ(app::LocaleLoadSettings(expr.get()), 1);
    EXPECT_EQ(app::Locale().decimalSep, '.');
}

// The date patterns take the expression library's month, day and year
// letters outside quoted runs; apostrophes become double quotes first.
TEST_F(LocaleTest, DatePatternsTakeTheFormatLetters) {
    auto expr = std::make_unique<ExpressionSettingsRecord>();
    const char letters[] = "MTJQDHAB\"";  // month, day, year first, as a German bundle names them
    // The first three letters stand for month, day and year, so M stays M, d becomes T and y
    // becomes J: "dd.MM.yyyy" turns into "TT.MM.JJJJ". The settings hold a pointer to this array,
    // so it has to outlive them.
    expr->separators = letters;
    struct Case {
        const char* pattern;
        bool localize;
        const char* shown;
    } cases[] = {
        {"dd.MM.yyyy", true, "TT.MM.JJJJ"},
        {"dd.MM.yyyy", false, "dd.MM.yyyy"},
        {"d' de 'MMMM' de 'yyyy", true, "T\" de \"MMMM\" de \"JJJJ"},
        {"yyyy''dd m", true, "JJJJ\"\"TT M"},     // a doubled quote opens no run
        {"'day' d, 'Year'Y", true, "\"day\" T, \"Year\"J"},
        {"'open d", true, "\"open d"},           // an unclosed run keeps its letters
    };
    for (const Case& c : cases) {
        // Country and language do not change between the cases, so without a reset the load would
        // count as a repeat of the one before. The formatters take no settings argument; the
        // letters reach them through this load.
        app::LocaleReset();
        Intl("sShortDate", c.pattern);
        Intl("sLongDate", c.pattern);
        app::LocaleLoadSettings(expr.get());
        char shortText[64] = {}, longText[64] = {};
        EXPECT_GT(app::LocaleShortDateFormat(shortText, sizeof shortText, c.localize), 0) << c.pattern;
        EXPECT_GT(app::LocaleLongDateFormat(longText, sizeof longText, c.localize), 0) << c.pattern;
        EXPECT_STREQ(shortText, c.shown) << c.pattern;
        EXPECT_STREQ(longText, c.shown) << c.pattern;
    }
    // Without expression settings (or their letters) the pattern stays.
    app::LocaleReset();
    Intl("sShortDate", "d/M/y");
    app::LocaleLoadSettings(nullptr);
    char text[32] = {};
    app::LocaleShortDateFormat(text, sizeof text, true);
    EXPECT_STREQ(text, "d/M/y");
    expr->separators = nullptr;
    app::LocaleLoadSettings(expr.get());
    app::LocaleShortDateFormat(text, sizeof text, true);
    EXPECT_STREQ(text, "d/M/y");
    EXPECT_EQ(app::LocaleShortDateFormat(nullptr, 0, true), 0);
}

// The time is given in seconds after midnight. 5 * 60 + 9 = 309 is 00:05:09, and hour 0 reads as
// 12 on the 12-hour clock; 13 * 3600 is one in the afternoon.
TEST_F(LocaleTest, Formatters) {
    Intl("iTime", "0");
    Intl("s1159", "AM");
    app::LocaleLoadSettings(nullptr);
    char text[64];
    app::UtilFormatCurrentTime(text, 5 * 60 + 9);
    EXPECT_STREQ(text, "12:05:09 AM");
    app::UtilFormatCurrentTime(text, 13 * 3600);
    EXPECT_STREQ(text, "01:00:00 PM");
    // The text depends on the day the test runs, so the returned count is checked instead.
    EXPECT_EQ(app::FormatTodayDate(text), 8);
    const char* one[] = {"Smith"};
    // Flag 2 puts double quotes around the values and flag 1 puts "and" before the last one, while
    // 4, 2 and 8 together give apostrophes and commas throughout. The caller frees the joined text
    // with MemFree.
    char* joined = app::StrJoinValueList(1, one, 2);
    EXPECT_STREQ(joined, "\"Smith\"");
    app::MemFree(joined);
    const char* three[] = {"a", "b", "c"};
    joined = app::StrJoinValueList(3, three, 1);
    EXPECT_STREQ(joined, "a, b and c");
    app::MemFree(joined);
    joined = app::StrJoinValueList(3, three, 4 | 2 | 8);
    EXPECT_STREQ(joined, "'a', 'b', 'c'");
    app::MemFree(joined);
}

TEST_F(LocaleTest, GermanLocaleWithoutWinIni) {
    const std::string folder = root_ + "/locales";
    fs::create_directories(folder);
    // The German locale is compiled into the test's own folder, and LOCPATH makes the C library
    // look there, so the system need not have it installed. If localedef fails, the test is
    // skipped.
    const std::string command = "localedef -i de_DE -f UTF-8 " + folder + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef or the locale sources are not installed";
    setenv("LOCPATH", folder.c_str(), 1);
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    setenv("LANG", "de_DE.UTF-8", 1);
    // Without a WIN.INI the values checked below cannot come from [intl] entries and must come
    // from the C library's locale.
    ASSERT_FALSE(fs::exists(root_ + "/WIN.INI"));
    EXPECT_EQ(app::LocaleLoadSettings(nullptr), 1);
    const app::LocaleRecord& l = app::Locale();
    EXPECT_EQ(l.dateOrder, 1) << "day-month-year";
    EXPECT_EQ(l.dateSep, '.');
    EXPECT_EQ(l.decimalSep, ',');
    EXPECT_EQ(l.listSep, ';');
    EXPECT_EQ(l.clock24, 1);
}

}  // namespace
