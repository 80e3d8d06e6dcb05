// Tables of number, date and time display: separators of both locales,
// currency, percent, negative styles, rounding, date orders, 12/24 hours.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "formula_support.h"
#include "test_support.h"

namespace {

using namespace formulatest;

// Checks how numbers, dates and times are written under changing locale settings. For FormatNumber
// and FormatDate literals, Stored compiles a small formula and cuts the format out of its byte
// code, and NumFormat or DateFormat then applies it to a value. The plain conversions datetoa,
// atodate and timetoa are called directly after a test has changed the settings. Those settings
// are one record shared by the suite, so TearDown puts the US values back after each test.
class FormatTables : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        exprtest::FreshConfigDir();
        settings_ = exprtest::StartWithUsLocale();
    }
    // Each setting that a test here changes must be reset in this list, or the next test would
    // start with, say, ';' as list separator.
    void TearDown() override {
        settings_->thousandSep = ',';
        settings_->decimalSep = '.';
        settings_->listSep = ',';
        settings_->dateOrder = 0;
        settings_->dateSep = '/';
        settings_->use24Hour = 0;
        settings_->hourLeadingZero = 0;
        std::strcpy(settings_->pmText, "PM");
    }

    // The stored form of a format literal, compiled by the parser in place.
    static std::string Stored(const std::string& function, const std::string& shown) {
        const char list = settings_->listSep;
        // The formula is only compiled, never evaluated, so the date field d serves for
        // FormatNumber too. The format goes between the quotes as it is and must not contain a
        // single quote.
        ParseResult p = Parse(function + "(d" + list + " '" + shown + "')");
        EXPECT_EQ(p.status, 0) << shown;
        if (p.status != 0) return "";
        const size_t at = 1 + 8;  // behind the marker and the field
        // With at = 9, byte 10 holds the length of the literal and its characters start at byte
        // 11.
        return std::string(reinterpret_cast<const char*>(&p.code[at + 2]), p.code[at + 1]);
    }
    static std::string Number(const std::string& shown, double v) {
        const std::string stored = Stored("FormatNumber", shown);
        char out[64];
        const int n = NumFormat(stored.c_str(), v, out, sizeof out);
        // The returned count includes the closing NUL: "999" gives 4.
        EXPECT_EQ(static_cast<size_t>(n), std::strlen(out) + 1) << shown;
        return out;
    }
    static ExpressionSettingsRecord* settings_;
};
ExpressionSettingsRecord* FormatTables::settings_ = nullptr;

struct FormatNumberCase {
    const char* format;
    double value;
    const char* expected;
};

TEST_F(FormatTables, NumbersWithUsSeparators) {
    // Halves move away from zero: 2.5 becomes 3 and -1.25 becomes -01.3. A carry can add digits
    // and a separator, as 999.96 turns into 1,000.0. A second section after ';' formats negatives
    // without an added minus, so -3 under "0;[0]" is [3].
    const FormatNumberCase cases[] = {
        {"#,##0", 1234567, "1,234,567"},
        {"#,##0", 999, "999"},
        {"#,##0", 0, "0"},
        {"#,##0.00", -0.5, "-0.50"},
        {"$#,##0.00", 1234.5, "$1,234.50"},
        {"$#,##0.00;($#,##0.00)", -1234.5, "($1,234.50)"},
        {"$#,##0.00;($#,##0.00)", 1234.5, "$1,234.50"},
        {"0;[0]", -3, "[3]"},
        {"0.0%", 0.1234, "12.3%"},
        {"0%", -0.5, "-50%"},
        {"0", 2.5, "3"},
        {"0", 0.4, "0"},
        {"0.0", 0.96, "1.0"},
        {"0.00", 0.005, "0.01"},
        {"#,##0.0", 999.96, "1,000.0"},
        {"0.000", 1.0005, "1.001"},
        {"00.0", -1.25, "-01.3"},
    };
    for (const FormatNumberCase& c : cases) EXPECT_EQ(Number(c.format, c.value), c.expected) << c.format << " " << c.value;
}

TEST_F(FormatTables, NumbersWithEuropeanSeparators) {
    // Set before any parsing, because Stored joins the arguments with listSep and the formats
    // below use these separators.
    settings_->thousandSep = '.';
    settings_->decimalSep = ',';
    settings_->listSep = ';';
    const FormatNumberCase cases[] = {
        {"#.##0,00", 1234.5, "1.234,50"},
        {"#.##0", 1234567, "1.234.567"},
        {"0,0 \"EUR\"", -2.25, "-2,3 EUR"},
    };
    for (const FormatNumberCase& c : cases) EXPECT_EQ(Number(c.format, c.value), c.expected) << c.format;
    std::string stored = Stored("FormatNumber", "#.##0,00");
    // Converts back in place. The string keeps its size, so the shown form must be exactly as long
    // as the stored one.
    ConvNumFmtFrm(stored.data());
    EXPECT_EQ(stored, "#.##0,00");
}

TEST_F(FormatTables, DatesInEachOrderWithEachSeparator) {
    // Month and day have one digit each, so M and MM, or D and DD, give different texts.
    const uint32_t day = toDate(2004, 2, 9);
    const struct {
        const char* format;
        const char* expected;
    } cases[] = {
        {"M/D/YYYY", "2/9/2004"},   {"MM/DD/YY", "02/09/04"},   {"D.M.YYYY", "9.2.2004"},
        {"DD.MM.YY", "09.02.04"},   {"YYYY-MM-DD", "2004-02-09"}, {"YY-M-D", "04-2-9"},
        {"DDDD, MMMM D", "Monday, February 9"}, {"MMM YYY", "Feb 2004"},
    };
    for (const auto& c : cases) {
        const std::string stored = Stored("FormatDate", c.format);
        char out[64];
        ASSERT_EQ(DateFormat(stored.c_str(), day, sizeof out, out), 0) << c.format;
        EXPECT_STREQ(out, c.expected) << c.format;
    }
    // Order 0 puts the month first, 1 the day and 2 the year.
    const struct {
        uint32_t order;
        char separator;
        const char* expected;
    } locales[] = {{0, '/', "2/9/2004"}, {1, '.', "9.2.2004"}, {2, '-', "2004-2-9"}};
    for (const auto& l : locales) {
        settings_->dateOrder = l.order;
        settings_->dateSep = l.separator;
        char out[16];
        int error = 0;
        datetoa(day, sizeof out, out, &error, 1);
        EXPECT_EQ(error, 0);
        EXPECT_STREQ(out, l.expected);
        // Reading back needs the same order and separator as writing: "9.2.2004" is February 9
        // only while order 1 is set.
        EXPECT_EQ(atodate(out, &error), day) << l.expected;
    }
}

TEST_F(FormatTables, TimesOnBothClocks) {
    // On the 12-hour clock 0:30 is 12:30 AM and 13:05 is 1:05 PM. On the 24-hour clock pmText
    // serves as a suffix at any hour, even midnight ("0:00 h"), and an empty one adds nothing.
    const struct {
        uint32_t use24;
        uint32_t leadingZero;
        const char* pm;
        uint32_t time;
        const char* expected;
    } cases[] = {
        {0, 0, "PM", toTime(0, 30, 0, 0), "12:30 AM"},
        {0, 0, "PM", toTime(12, 0, 0, 0), "12:00 PM"},
        {0, 0, "PM", toTime(13, 5, 0, 0), "1:05 PM"},
        {0, 1, "PM", toTime(9, 5, 0, 0), "09:05 AM"},
        {1, 0, "", toTime(13, 5, 0, 0), "13:05"},
        {1, 1, "", toTime(7, 45, 0, 0), "07:45"},
        {1, 0, "h", toTime(0, 0, 0, 0), "0:00 h"},
    };
    for (const auto& c : cases) {
        settings_->use24Hour = c.use24;
        settings_->hourLeadingZero = c.leadingZero;
        std::strcpy(settings_->pmText, c.pm);
        char out[32];
        int error = 0;
        timetoa(c.time, sizeof out, 1, out, &error);
        EXPECT_EQ(error, 0);
        EXPECT_STREQ(out, c.expected);
    }
}

}  // namespace
