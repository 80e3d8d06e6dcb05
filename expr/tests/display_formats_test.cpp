// Number and date display formats: compiling, formatting and the shown form.
#include <cmath>
#include <gtest/gtest.h>

#include <string>

#include "formula_support.h"
#include "test_support.h"

namespace {

using namespace formulatest;

// Takes display formats through their whole life: the parser compiles the typed text into a stored
// form inside formula code, the formatters apply that form to a value, and the reverse conversion
// restores readable text. The fixture cuts the stored number format out of real parser output, so
// the number tests depend on the code layout as well as on NumFormat. Date formats are partly
// written directly as control bytes and once taken from the parser. The last test starts from code
// that still holds plain format text and has it compiled before evaluation.
class DisplayFormats : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        exprtest::FreshConfigDir();
        exprtest::StartWithUsLocale();
    }
    // The stored form of a number format, compiled the way the parser does.
    static std::string StoredNumberFormat(const std::string& shown) {
        ParseResult p = Parse("FormatNumber(1, '" + shown + "')");
        EXPECT_EQ(p.status, 0) << shown;
        // EXPECT does not stop the function, so this return keeps the lines below from indexing
        // code that a failed parse may not have produced.
        if (p.status != 0) return "";
        const size_t at = 1 + 9;  // after the marker and the number
        EXPECT_EQ(p.code[at], 23);
        // The format stands as opcode 23, a length byte, then that many characters without a NUL.
        // The std::string built here supplies the terminator the formatters need.
        return std::string(reinterpret_cast<const char*>(&p.code[at + 2]), p.code[at + 1]);
    }
    static std::string Format(const std::string& shown, double v) {
        const std::string stored = StoredNumberFormat(shown);
        char out[128];
        int n = NumFormat(stored.c_str(), v, out, sizeof out);
        // The returned count includes the NUL: "25%" gives 4.
        EXPECT_EQ(static_cast<size_t>(n), std::strlen(out) + 1);
        return out;
    }
};

TEST_F(DisplayFormats, NumberFormats) {
    // Sections are parted by '|' and may open with a condition on the count of whole digits: under
    // "=1 ...|0" the value 5 takes the first section and 55 the second. With no matching section,
    // as for ">2 0" and 5, the result is empty. The double nearest 1.005 lies slightly below it,
    // yet 1.01 is expected, so rounding must follow the decimal digits.
    const struct {
        const char* format;
        double value;
        const char* expected;
    } cases[] = {
        {"#,##0.00", 1234.5, "1,234.50"},
        {"#,##0.00", -1234.5, "-1,234.50"},
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"0.0;(0.0)", -2, "(2.0)"},
        {"0.0;(0.0)", 2, "2.0"},
        {">2 0", 5, ""},
        {">2 0|0.0", 5, "5.0"},
        {"=1 \"one digit\"|0", 5, "one digit"},
        {"=1 \"one digit\"|0", 55, "55"},
        {"<3 #|\"big\"", 12, "12"},
        {"<3 #|\"big\"", 123, "big"},
        {"0.##", 2.5, "2.5"},
        {"0.##", 2, "2"},
        {"#.00", 0.5, ".50"},
        {"000", 7, "007"},
        {"0%", 0.25, "25%"},
        {"0.00E+00", 12345, "1.23E+04"},
        {"0.0e-0", 0.00123, "1.2e-3"},
        {"$#,##0", 1000, "$1,000"},
        {"0.00", 1.005, "1.01"},
        {"\"say \"\"hi\"\"\" 0", 3, "say \"hi\" 3"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format(c.format, c.value), c.expected) << c.format << " " << c.value;
}

TEST_F(DisplayFormats, NumberFormatHonoursTheBufferSize) {
    const std::string stored = StoredNumberFormat("0");
    char out[16];
    // 1e300 cannot fit in 16 bytes, so the buffer is filled with 15 stars and a NUL, and the count
    // returned is the full 16.
    EXPECT_EQ(NumFormat(stored.c_str(), 1e300, out, sizeof out), 16);
    EXPECT_EQ(std::string(out), std::string(15, '*'));
    EXPECT_EQ(NumFormat(stored.c_str(), 42, out, sizeof out), 3);
    EXPECT_STREQ(out, "42");
    // An overflowed formula result has no digits: stars, never a crash.
    for (double v : {HUGE_VAL, -HUGE_VAL, std::nan("")}) {
        EXPECT_EQ(NumFormat(stored.c_str(), v, out, sizeof out), 16);
        EXPECT_EQ(std::string(out), std::string(15, '*'));
    }
}

TEST_F(DisplayFormats, ShownFormGivesBackTheTypedText) {
    for (const char* shown : {"#,##0.00", "0.0;(0.0)", ">2 0|0.0", "0.00E+00", "\"a\"\"b\" 0%", "<3 #|#"}) {
        std::string stored = StoredNumberFormat(shown);
        // The conversion works in place and cannot change the string's size, so the equality below
        // also shows that stored and shown forms have the same length.
        ASSERT_EQ(ConvNumFmtFrm(stored.data()), 0);
        EXPECT_EQ(stored, shown);
    }
}

TEST_F(DisplayFormats, MaxDigitSectionPicksTheLargestBound) {
    const std::string stored = StoredNumberFormat(">3 #,##0|=2 00|<2 0");
    int length = 0;
    const char* section = NumFmtMaxDigit(stored.c_str(), &length);
    // The section points into the stored format and ends by length, not by a NUL, so it is copied
    // before being converted in place. The condition ">3" is left out, but the blank after it
    // stays.
    std::string shown(section, length);
    ConvNumFmtFrm(shown.data());
    EXPECT_EQ(shown, " #,##0");
}

TEST_F(DisplayFormats, DateFormats) {
    const uint32_t day = toDate(1999, 1, 5);
    // A control byte picks the date part and its repetition the form: \x01 is the month, so one to
    // four of them give 1, 01, Jan and January. \x02 does the same for the day, \x03 for the year
    // and \x04 for the quarter. \x07 encloses literal text.
    const struct {
        std::string format;
        const char* expected;
    } cases[] = {
        {"\x01\x01\x01\x01 \x02, \x03\x03\x03\x03", "January 5, 1999"},
        {"\x01/\x02/\x03\x03", "1/5/99"},
        {"\x01\x01-\x02\x02-\x03\x03\x03", "01-05-1999"},
        {"\x03", "1999"},
        {"\x02\x02\x02 \x01\x01\x01", "Tue Jan"},
        {"Q\x04 \x04\x04 \x04\x04\x04", "Q1 1st First"},
        {"\x05 \x06", "1 1"},
        {"\x07on\"\x09\x07 \x03", "on\" 1999"},
    };
    for (const auto& c : cases) {
        char out[64];
        ASSERT_EQ(DateFormat(c.format.c_str(), day, sizeof out, out), 0) << c.expected;
        EXPECT_STREQ(out, c.expected);
    }
    char small[4];
    // "1999" needs five bytes with its NUL, so four are refused with -2000; a zero date has its
    // own code, -2003.
    EXPECT_EQ(DateFormat("\x03\x03\x03", day, sizeof small, small), -2000);
    EXPECT_EQ(DateFormat("\x03\x03\x03", 0, 64, small), -2003);
}

TEST_F(DisplayFormats, DateFormatCompiledByTheParserShowsBack) {
    ParseResult p = Parse("FormatDate(d, 'mmmm d, \"day\"\"s\" yyyy')");
    ASSERT_EQ(p.status, 0);
    // Skips the marker byte and the 8-byte field reference; opcode 26 introduces a date format, as
    // 23 does a number format.
    const size_t at = 1 + 8;
    ASSERT_EQ(p.code[at], 26);
    std::string stored(reinterpret_cast<const char*>(&p.code[at + 2]), p.code[at + 1]);
    char out[64];
    ASSERT_EQ(DateFormat(stored.c_str(), toDate(1999, 1, 5), sizeof out, out), 0);
    EXPECT_STREQ(out, "January 5, day\"s 1999");
    EXPECT_EQ(ConvDateFmtFrm(stored.data()), 0);
    // The typed lower-case letters come back in upper case, because the stored control bytes do
    // not record case. Quoted text keeps its case and its doubled quote mark.
    EXPECT_EQ(stored, "MMMM D, \"day\"\"s\" YYYY");
}

TEST_F(DisplayFormats, OlderCodeGetsItsFormatsCompiled) {
    Code code = Op(25) + Num(1234.5) + Text("#,##0.00") + Op(19) + Fn(84, 2) + Op(0);
    ASSERT_EQ(exprFmtCvt(code.data(), 0), 0);
    // Offset 10 follows the marker and the 9-byte number, where the plain text's opcode stood
    // before the in-place conversion.
    EXPECT_EQ(code[10], 23);
    ExprResult r{};
    // The formula holds constants only, so evaluation needs no field callback.
    ASSERT_EQ(exprEval(code.data(), &r, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(r.value), r.length), "1,234.50");

    Code date = Op(25) + Word(27, toDate(1999, 1, 5)) + Text("M/D/YY") + Op(19) + Fn(17, 2) + Op(0);
    ASSERT_EQ(exprFmtCvt(date.data(), 0), 0);
    ASSERT_EQ(exprEval(date.data(), &r, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(r.value), r.length), "1/5/99");
}

}  // namespace
