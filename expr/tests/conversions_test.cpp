// Text <-> number, date, time and boolean conversions under a US locale.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <utility>

#include "test_support.h"

namespace {

// Tests may change the locale settings freely through Locale(): the record is copied once after
// start-up, and TearDown writes the copy back after each test.
class Conversions : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        exprtest::FreshConfigDir();
        // The window decides the century of two-digit years and is set before the library starts.
        // The date tests depend on it: 99 is read as 1999 and 01 as 2001.
        exprtest::SetYearWindow(80);
        settings_ = exprtest::StartWithUsLocale();
        saved_ = *settings_;
    }
    void TearDown() override { *settings_ = saved_; }
    ExpressionSettingsRecord& Locale() { return *settings_; }

    static ExpressionSettingsRecord* settings_;
    static ExpressionSettingsRecord saved_;
};
ExpressionSettingsRecord* Conversions::settings_ = nullptr;
ExpressionSettingsRecord Conversions::saved_{};

struct NumberCase {
    const char* text;
    int limit;
    int decimals;
    double expected;
    int error;
};

TEST_F(Conversions, ReadsNumbers) {
    // The limit cuts digits, so "12345" with 3 reads as 123. Decimals beyond the third field are
    // cut, not rounded: 0.05 with one decimal is 0. With -1 they are all kept. Parentheses mean a
    // negative number and must be closed, and a repeated sign, percent or currency mark is an
    // error. Errors return 0, so only the error output tells "abc" from "0".
    const NumberCase cases[] = {
        {"12.5%", 10, 64, 0.125, 0},       {"(3)", 10, -1, -3, 0},
        {"(3", 10, -1, 0, 1},              {"abc", 10, -1, 0, 1},
        {"0", 10, -1, 0, 0},               {"$1,234.50", 10, 2, 1234.5, 0},
        {"-12.75", 10, 2, -12.75, 0},      {"12-", 10, 0, -12, 0},
        {"--3", 10, 0, 0, 1},              {")3", 10, 0, 0, 1},
        {"%%5", 10, 0, 0, 1},              {"$$5", 10, 0, 0, 1},
        {"1.23456", 10, 2, 1.23, 0},       {"0.05", 10, 1, 0, 0},
        {"50%", 10, 2, 0.5, 0},            {"1,234,567", 10, 0, 1234567, 0},
        {"  7  ", 10, 0, 7, 0},            {"1234567890123", 20, 0, 1234567890123.0, 0},
        {"12.7", 10, 0, 12, 0},            {"12345", 3, 0, 123, 0},
        {".25", 10, 2, 0.25, 0},           {"000", 10, 0, 0, 0},
        {"(4.5)$", 10, 2, -4.5, 0},        {"3.14159265358979", 10, -1, 3.14159265358979, 0},
    };
    for (const NumberCase& c : cases) {
        // Starting from -1 shows that the function sets the error itself, on success too. The
        // other loops of this file do the same.
        int error = -1;
        double v = atodouble(c.text, c.limit, c.decimals, &error);
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_DOUBLE_EQ(v, c.expected) << c.text;
    }
}

TEST_F(Conversions, ReadsNumbersWithCommaDecimals) {
    // The separators swap roles, so both must change together; otherwise one character would have
    // two meanings.
    Locale().decimalSep = ',';
    Locale().thousandSep = '.';
    int error = 0;
    EXPECT_DOUBLE_EQ(atodouble("1.234,5", 10, 2, &error), 1234.5);
    EXPECT_EQ(error, 0);
}

struct FormatCase {
    double value;
    int width;
    const char* expected;
};

TEST_F(Conversions, WritesNumbersIntoWidth) {
    // The width includes the terminating zero. Decimals are cut until the number fits, so 987.654
    // in 6 bytes becomes "987.6". If the whole part does not fit, the field is filled with width -
    // 1 stars: 123 in 3 bytes gives two. "[OVERFLOW]" needs 11 bytes, so a narrower field gets
    // stars. At most 15 decimals are written.
    const FormatCase cases[] = {
        {987.654, 6, "987.6"},        {1234567, 5, "****"},     {1e200, 11, "[OVERFLOW]"},
        {1e200, 5, "****"},           {1e-12, 10, "0"},         {-2.5, 10, "-2.5"},
        {1200, 10, "1200"},           {0.25, 10, "0.25"},       {-0.5, 5, "-0.5"},
        {0.5, 3, "0"},                {0, 5, "0"},              {123, 4, "123"},
        {123, 3, "**"},               {1.0 / 3, 20, "0.333333333333333"},
        {2.0 / 3, 20, "0.666666666666667"},                     {1e-10, 20, "0.0000000001"},
        {-1234567, 9, "-1234567"},    {-1234567, 8, "*******"}, {12.5, 3, "12"},
        {1e15, 20, "1000000000000000"},
    };
    for (const FormatCase& c : cases) {
        char buffer[32];
        std::memset(buffer, 'x', sizeof buffer);
        doubletoa(c.value, c.width, buffer);
        EXPECT_STREQ(buffer, c.expected) << c.value << " width " << c.width;
        EXPECT_LT(std::strlen(buffer), static_cast<size_t>(c.width));
    }
    char untouched[4] = "abc";
    // Width 0 leaves no room even for a terminator, so the buffer must stay as it was.
    doubletoa(5, 0, untouched);
    EXPECT_STREQ(untouched, "abc");
}

struct DateCase {
    const char* text;
    uint32_t order;
    int year, month, day;  // 0 = invalid
};

TEST_F(Conversions, ReadsDates) {
    // Order 0 reads the month first, 1 the day first and 2 the year first, but the order gives way
    // where the numbers rule it out: 13/2/99 becomes 13 February, and a four-digit year is
    // recognised at either end. An empty year after the last separator counts as 00, hence 2000.
    const DateCase cases[] = {
        {"2/29/1999", 0, 0, 0, 0},      {"2/29/2000", 0, 2000, 2, 29},  {"13/2/99", 0, 1999, 2, 13},
        {"3/4/", 0, 2000, 3, 4},        {"1999-12-31", 0, 1999, 12, 31}, {"12/11/2001", 0, 2001, 12, 11},
        {"12/11/2001", 1, 2001, 11, 12}, {"2001.12.11", 2, 2001, 12, 11}, {"31/12/1999", 2, 1999, 12, 31},
        {"4/31/2001", 0, 0, 0, 0},      {"0/5/2001", 0, 0, 0, 0},
        // A year of three or four digits is never a two-digit one.
        {"1/1/0001", 0, 1, 1, 1},       {"12/31/0099", 0, 99, 12, 31},  {"0099-12-31", 0, 99, 12, 31},
        {"31/12/0050", 1, 50, 12, 31},  {"1/1/01", 0, 2001, 1, 1},      {"1/1/099", 0, 99, 1, 1},
    };
    for (const DateCase& c : cases) {
        Locale().dateOrder = c.order;
        int error = -1;
        uint32_t day = atodate(c.text, &error);
        if (c.year == 0) {
            EXPECT_EQ(error, 1) << c.text;
            EXPECT_EQ(day, kInvalidDate) << c.text;
        } else {
            EXPECT_EQ(error, 0) << c.text;
            EXPECT_EQ(day, toDate(c.year, c.month, c.day)) << c.text;
        }
    }
    int error = 0;
    // Text without any digit returns 0 along with the error, unlike the impossible dates above,
    // which return kInvalidDate.
    EXPECT_EQ(atodate("no digits", &error), 0u);
    EXPECT_EQ(error, 1);
}

TEST_F(Conversions, ShortDatesTakeTheCurrentYearAndMonth) {
    int error = 0;
    // A lone number is a day of the current month. 15 is used because every month has that day.
    uint32_t today = atodate("15", &error);
    ASSERT_EQ(error, 0);
    int y, m, d;
    convDate(today, &y, &m, &d);
    EXPECT_EQ(d, 15);
    uint32_t monthDay = atodate("6/7", &error);
    ASSERT_EQ(error, 0);
    int y2, m2, d2;
    convDate(monthDay, &y2, &m2, &d2);
    // The expected year comes from the first conversion, so the test need not read the clock
    // itself.
    EXPECT_EQ(y2, y);
    EXPECT_EQ(m2, 6);
    EXPECT_EQ(d2, 7);
}

// Day 1 is 1 January of year 1. The two differences check the century rule: 29 February lies
// between the dates in 2000 but not in 1900.
TEST_F(Conversions, DayNumbersRoundTrip) {
    EXPECT_EQ(toDate(1, 1, 1), 1u);
    EXPECT_EQ(toDate(2000, 1, 1), 730120u);
    EXPECT_EQ(toDate(2000, 3, 1) - toDate(2000, 2, 28), 2u);
    EXPECT_EQ(toDate(1900, 3, 1) - toDate(1900, 2, 28), 1u);
    for (auto [y, m, d] : {std::tuple{0, 1, 1}, {2000, 13, 1}, {2000, 0, 1}, {2000, 1, 0}, {1999, 2, 29}, {2100, 2, 29}}) {
        EXPECT_EQ(toDate(y, m, d), kInvalidDate) << y << "-" << m << "-" << d;
    }
    const uint32_t last = toDate(9998, 12, 31);
    // A step of 97 days keeps the loop short, yet visits varying days and months over almost ten
    // thousand years. Each day number must survive the way to a calendar date and back.
    for (uint32_t day = 1; day <= last; day += 97) {
        int y, m, d;
        ASSERT_EQ(convDate(day, &y, &m, &d), 0);
        ASSERT_EQ(toDate(y, m, d), day) << y << "-" << m << "-" << d;
    }
    int y, m, d;
    EXPECT_EQ(convDate(kInvalidDate, &y, &m, &d), -1);
    // Years beyond 9999 still have day numbers, but splitting them caps the year at 9999, so such
    // dates do not round-trip.
    ASSERT_EQ(convDate(toDate(12000, 6, 1), &y, &m, &d), 0);
    EXPECT_EQ(y, 9999);
}

struct DateTextCase {
    uint32_t order;
    char sep;
    uint32_t monthZero, dayZero, fourDigits;
    int force;
    const char* expected;
};

TEST_F(Conversions, WritesDatesInLocaleOrder) {
    const uint32_t fifthFeb = toDate(1999, 2, 5);
    // The force argument asks for a four-digit year even when the locale has two. The zero
    // settings for month and day pad each part separately.
    const DateTextCase cases[] = {
        {0, '/', 0, 0, 0, 0, "2/5/99"},   {0, '/', 0, 0, 0, 1, "2/5/1999"}, {0, '/', 1, 1, 0, 0, "02/05/99"},
        {1, '.', 0, 0, 0, 0, "5.2.99"},   {2, '-', 0, 0, 1, 0, "1999-2-5"},
    };
    for (const DateTextCase& c : cases) {
        Locale().dateOrder = c.order;
        Locale().dateSep = c.sep;
        Locale().monthLeadingZero = c.monthZero;
        Locale().dayLeadingZero = c.dayZero;
        Locale().fourDigitYear = c.fourDigits;
        char buffer[16];
        int error = -1;
        datetoa(fifthFeb, sizeof buffer, buffer, &error, c.force);
        EXPECT_EQ(error, 0);
        EXPECT_STREQ(buffer, c.expected);
    }
}

TEST_F(Conversions, DateTextNeverOverrunsItsBuffer) {
    char buffer[16];
    int error = 0;
    // A length of 9 is refused even though "2/5/99" would need only 7 bytes with its terminator.
    datetoa(toDate(1999, 2, 5), 9, buffer, &error, 0);
    EXPECT_EQ(error, 1);
    datetoa(kInvalidDate, sizeof buffer, buffer, &error, 0);
    EXPECT_EQ(error, 1);
    std::memset(buffer, 'x', sizeof buffer);
    // The text is cut to 9 characters plus the terminator. The 'x' behind the stated length proves
    // that nothing was written past it, since the real buffer is larger.
    datetoa(toDate(1999, 12, 31), 10, buffer, &error, 1);  // "12/31/1999" needs 11 bytes
    EXPECT_EQ(error, 1);
    EXPECT_EQ(buffer[10], 'x');
    EXPECT_EQ(std::strlen(buffer), 9u);
}

struct TimeCase {
    const char* text;
    uint32_t use24;
    uint32_t expected;
    int error;
};

TEST_F(Conversions, ReadsTimes) {
    // Half past midnight is 30 * 6000 = 180000. Hour 25 wraps to 1. Digits after the point are a
    // fraction of a second, so .4 is 40 hundredths and .456 is cut to 45: 360000 + 12000 + 300 +
    // 45 = 372345. On the 24-hour clock "pm" is ignored and 7 stays 7.
    const TimeCase cases[] = {
        {"12:30 AM", 0, 180000, 0},     {"7 pm", 0, 19 * 360000, 0},    {"25:00", 0, 360000, 0},
        {"12:00 PM", 0, 12 * 360000, 0}, {"12:00", 0, 12 * 360000, 0},  {"1:2:3.4", 0, 372340, 0},
        {"1:2:3.456", 0, 372345, 0},    {"7 pm", 1, 7 * 360000, 0},     {"abc", 0, 0, 1},
        {"23:59:59.99", 0, 8639999, 0},
    };
    for (const TimeCase& c : cases) {
        Locale().use24Hour = c.use24;
        int error = -1;
        EXPECT_EQ(atotime(c.text, &error), c.expected) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST_F(Conversions, BuildsAndSplitsTimes) {
    EXPECT_EQ(toTime(23, 59, 59, 99), 8639999u);
    // Exactly 60 minutes is accepted and carries into the hour, while 61 minutes or 60 seconds
    // make the time invalid.
    EXPECT_EQ(toTime(0, 60, 0, 0), 360000u);
    for (auto [h, m, s, hh] : {std::tuple{0, 61, 0, 0}, {24, 0, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 100}, {-1, 0, 0, 0}}) {
        EXPECT_EQ(toTime(h, m, s, hh), kInvalidTime);
    }
    int h, m, s, hh;
    convTime(8639999, &h, &m, &s, &hh);
    EXPECT_EQ((std::tuple{h, m, s, hh}), (std::tuple{23, 59, 59, 99}));
    // 9000000 is 25 hours, and the hour is capped at 23. Null may be passed for parts the caller
    // does not want.
    convTime(9000000, &h, nullptr, nullptr, nullptr);
    EXPECT_EQ(h, 23);
}

struct TimeTextCase {
    uint32_t time;
    int parts;
    int length;
    uint32_t use24, leadingZero;
    const char* expected;
    int error;
};

TEST_F(Conversions, WritesTimes) {
    const uint32_t t1305 = toTime(13, 5, 0, 0), t130507 = toTime(13, 5, 7, 0), full = toTime(13, 5, 7, 25);
    // The parts value sets the finest unit, from 0 for hours to 3 for hundredths, and zero seconds
    // are left out even when asked for. If the text is too long, the hundredths go first: "1:05:07
    // PM" needs exactly 11 bytes. With 6 bytes only "1:05" fits, and the missing suffix is
    // reported as an error. A null expectation leaves the text unchecked.
    const TimeTextCase cases[] = {
        {t1305, 1, 20, 0, 0, "1:05 PM", 0},           {toTime(0, 30, 0, 0), 1, 20, 0, 0, "12:30 AM", 0},
        {t1305, 0, 20, 0, 0, "1 PM", 0},              {t1305, 2, 20, 0, 0, "1:05 PM", 0},
        {t130507, 2, 20, 0, 0, "1:05:07 PM", 0},      {full, 3, 20, 0, 0, "1:05:07.25 PM", 0},
        {full, 3, 11, 0, 0, "1:05:07 PM", 0},             {t1305, 1, 20, 0, 1, "01:05 PM", 0},
        {t1305, 1, 20, 1, 0, "13:05", 0},             {t1305, 1, 6, 0, 0, "1:05", 1},
        {t1305, 4, 20, 0, 0, "", 1},                  {t1305, 1, 2, 0, 0, nullptr, 1},
    };
    for (const TimeTextCase& c : cases) {
        Locale().use24Hour = c.use24;
        Locale().hourLeadingZero = c.leadingZero;
        // The 24-hour row expects no suffix, so the PM text is emptied for it and put back at the
        // end of each round for the rows that follow.
        if (c.use24) Locale().pmText[0] = '\0';
        char buffer[24] = "";
        int error = -1;
        timetoa(c.time, c.length, c.parts, buffer, &error);
        EXPECT_EQ(error, c.error) << c.time << " parts " << c.parts;
        if (c.expected) {
            EXPECT_STREQ(buffer, c.expected);
        }
        std::strcpy(Locale().pmText, "PM");
    }
}

TEST_F(Conversions, ReadsAndWritesBooleans) {
    // "Nope" is false like "N", while unknown text such as "x" is true. Only the truth of the
    // result is compared, so the function may return any nonzero value for true.
    for (auto [text, value] : {std::pair{"Yes", 1}, {"no", 0}, {"N", 0}, {"", 0}, {"0", 0}, {"1", 1}, {"x", 1},
                               {"Nope", 0}, {"yes", 1}}) {
        EXPECT_EQ(atobool(text) != 0, value != 0) << text;
    }
    char buffer[8];
    EXPECT_STREQ(booltoa(1, buffer, sizeof buffer), "Yes");
    EXPECT_STREQ(booltoa(0, buffer, sizeof buffer), "No");
    // Any nonzero value is written as the yes text, and a buffer of 2 bytes keeps one character
    // and the terminator.
    EXPECT_STREQ(booltoa(7, buffer, 2), "Y");
    BooleanTexts texts{};
    EXPECT_EQ(exprGetValue(kValueText, &texts), 0);
    EXPECT_STREQ(texts.yesText, "Yes");
    EXPECT_EQ(texts.noLength, 2u);
    // The structure is filled only for the text type here; asking with the number type returns an
    // error code.
    EXPECT_EQ(exprGetValue(kValueNumber, &texts), -3001);
}

TEST_F(Conversions, ReadsLeadingUnsignedNumbers) {
    // Reading skips leading spaces and stops at the first other character or at the given length,
    // so "12345" with 3 gives 123. No digits give 0 without any error signal. The last row is the
    // largest 32-bit value, which both functions must return without overflow.
    for (auto [text, length, value] : {std::tuple{"abc123def", 20, 123u}, {"12345", 3, 123u}, {"xx", 2, 0u},
                                       {"  42 7", 10, 42u}, {"4294967295", 10, 4294967295u}}) {
        EXPECT_EQ(atoword(text, length), value) << text;
        EXPECT_EQ(atodword(text, length), value) << text;
    }
}

}  // namespace
