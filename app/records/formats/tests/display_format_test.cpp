// Display formats: compiling format texts, showing values through a format
// or by their type, the locale's shared formats.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "byte_order.h"
#include "format_fixture.h"
#include "format_list.h"
#include "format_records.h"
#include "platform/vlmrsup.h"

using namespace records;

namespace {

class DisplayFormats : public formattest::FormatFixture {
protected:
    static std::vector<uint8_t> Compiled(const char* text) {
        std::vector<uint8_t> format(kFormatBlobMax, 0);
        FmtCompileFormula(text, format.data());
        format.resize(bytes::Get16(format.data()));
        return format;
    }
    // The value shown through format text `text` (compiled into the list).
    std::string Shown(uint32_t type, const void* value, const char* text, int length = 256) {
        const std::vector<uint8_t> format = Compiled(text);
        return Shown(type, value, FmtFindOrAdd(doc_, format.data()), length);
    }
    static std::string Shown(uint32_t type, const void* value, uint16_t format, int length = 256) {
        FieldRecord field{};
        field.dataType = type;
        field.width = type == kValueText ? 20 : 8;
        std::vector<char> text(static_cast<size_t>(length), 'x');
        const int n = FmtFormatValue(text.data(), length, value, &field, format);
        EXPECT_EQ(n, static_cast<int>(std::strlen(text.data())));
        return text.data();
    }
    static uint32_t Day(int year, int month, int day) { return toDate(year, month, day); }
};

TEST_F(DisplayFormats, CompiledFormatsKeepTheirValueReference) {
    const std::vector<uint8_t> date = Compiled("FormatDate(Value, 'dd/MM/yyyy')");
    ASSERT_GT(date.size(), kFormatHeaderSize);
    EXPECT_EQ(bytes::Get32(date.data() + 4), 0u);
    const uint16_t position = bytes::Get16(date.data() + 2);
    ASSERT_NE(position, kNoValueReference);
    // The operation before the operands is the value reference (21) and its
    // field id is 0, whatever the name was.
    EXPECT_EQ(date[kFormatHeaderSize + position - 1], 21);
    EXPECT_EQ(bytes::Get32(date.data() + kFormatHeaderSize + position + 1), 0u);
    EXPECT_EQ(Compiled("FormatDate(Anything, 'dd/MM/yyyy')"), date);
    // A format without a name has no value reference.
    EXPECT_EQ(bytes::Get16(Compiled("'fixed'").data() + 2), kNoValueReference);
}

TEST_F(DisplayFormats, TextsThatDoNotCompileGetTheFallback) {
    const std::vector<uint8_t> fallback = Compiled("Value");
    std::string tooLong = "Concat(Value";
    for (int i = 0; i < 120; ++i) tooLong += ", 'abcdefgh'";
    tooLong += ")";
    for (const char* bad : {"FormatDate(Value, ", "Value +", "NoSuchFunction(Value)", "", tooLong.c_str()})
        EXPECT_EQ(Compiled(bad), fallback) << bad;
    // The fallback shows the value as it is.
    const double number = 2.5;
    EXPECT_EQ(Shown(kValueNumber, &number, "FormatNumber(Value,"), "2.5");
    // Without the language bundle not even the fallback compiles: no format.
    HMODULE bundle = app::App().resources;
    app::App().resources = nullptr;
    std::vector<uint8_t> format(kFormatBlobMax, 0xEE);
    EXPECT_EQ(FmtCompileFormula("Value +", format.data()), 0);
    EXPECT_EQ(bytes::Get16(format.data()), 0);
    app::App().resources = bundle;
}

TEST_F(DisplayFormats, ValuesWithoutFormatShowByTheirType) {
    const double number = -1234.5;
    const uint32_t date = Day(2024, 12, 31), time = toTime(13, 5, 9, 0);
    const int16_t yes = 1, no = 0;
    const char text[] = "plain text";
    struct Case {
        uint32_t type;
        const void* value;
        int length;
        std::string shown;
    } cases[] = {
        {kValueNumber, &number, 40, "-1234.5"},
        {kValueNumber, &number, 5, "****"},  // too narrow: stars
        {kValueText, text, 40, "plain text"},
        {kValueText, text, 6, "plain"},
        {kValueDate, &date, 40, "12/31/2024"},
        {kValueDate, &date, 4, "12/"},
        {kValueTime, &time, 40, "1:05:09 PM"},
        {kValueBoolean, &yes, 40, "Yes"},
        {kValueBoolean, &no, 40, "No"},
        {kValueBoolean, &yes, 2, "Y"},  // the word cut to the length asked for
        {kValueMemo, text, 40, "(memo)"},
        {kValuePicture, text, 40, "(memo)"},
        {kValueNumber, nullptr, 40, ""},
        {kValueDate, nullptr, 40, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Shown(c.type, c.value, kFormatNone, c.length), c.shown) << c.type << " " << c.length;
    // 0xFFFF is taken as no format.
    EXPECT_EQ(Shown(kValueNumber, &number, kFormatUnchecked), "-1234.5");
}

TEST_F(DisplayFormats, FormatsShapeTheValue) {
    const double number = 1234.5;
    const uint32_t date = Day(1967, 2, 5);
    const char text[] = "o'brien";
    EXPECT_EQ(Shown(kValueNumber, &number, "FormatNumber(Value, '#,##0.00')"), "1,234.50");
    EXPECT_EQ(Shown(kValueDate, &date, "FormatDate(Value, 'dddd d MMMM yyyy')"), "Sunday 5 February 1967");
    EXPECT_EQ(Shown(kValueText, text, "Upper(Value)"), "O'BRIEN");
    EXPECT_EQ(Shown(kValueText, text, "Concat(Value, ' [', Length(Value), ']')"), "o'brien [7]");
    // Every name of a format is the value, whatever its type.
    EXPECT_EQ(Shown(kValueNumber, &number, "Concat(Value * 2, ' ', Value)"), "2469 1234.5");
    // A format text result longer than the destination is cut.
    EXPECT_EQ(Shown(kValueDate, &date, "FormatDate(Value, 'dddd d MMMM yyyy')", 7), "Sunday");
    // No value: the format gives no text, and no value shows as nothing.
    EXPECT_EQ(Shown(kValueDate, nullptr, "FormatDate(Value, 'dd/MM/yyyy')"), "");
    // A format that gives no text (a number) leaves the plain text.
    EXPECT_EQ(Shown(kValueNumber, &number, "Value * 2"), "1234.5");
}

TEST_F(DisplayFormats, ApostrophesOfPatternsAreDoubled) {
    std::vector<uint8_t> format(kFormatBlobMax, 0);
    ASSERT_GT(FmtCompileArgFormula("FormatDate(Value, '%s')", format.data(), "d 'of' MMMM"), kFormatHeaderSize);
    const uint32_t date = Day(2001, 3, 4);
    char text[64] = {};
    int n = 0;
    ASSERT_EQ(FmtEvalFormulaText(kValueDate, format.data(), &date, &n, text, sizeof text), 1);
    EXPECT_STREQ(text, "4 of March");
}

TEST_F(DisplayFormats, NumbersPastTheListShowPlain) {
    const double number = 7.25;
    const std::vector<uint8_t> format = Compiled("FormatNumber(Value, '0.000')");
    ASSERT_EQ(FmtFindOrAdd(doc_, format.data()), 1);
    EXPECT_EQ(Shown(kValueNumber, &number, 1), "7.250");
    // A number past the list is a program error, reported; the value shows plain.
    const unsigned long reports = platform::InternalErrorCount();
    EXPECT_EQ(Shown(kValueNumber, &number, 2), "7.25");
    EXPECT_EQ(Shown(kValueNumber, &number, 0x1FFF), "7.25");
    EXPECT_EQ(platform::InternalErrorCount(), reports + 2);
}

TEST_F(DisplayFormats, DamagedFormatsAreNotRun) {
    std::vector<uint8_t> format = Compiled("FormatNumber(Value, '0.000')");
    const double number = 3;
    char text[32] = {};
    int n = 0;
    ASSERT_EQ(FmtEvalFormulaText(kValueNumber, format.data(), &number, &n, text, sizeof text), 1);
    EXPECT_STREQ(text, "3.000");
    // Cut short (as a damaged file could give it): whole operations missing.
    bytes::Put16(format.data(), static_cast<uint16_t>(format.size() - 3));
    EXPECT_EQ(FmtEvalFormulaText(kValueNumber, format.data(), &number, &n, text, sizeof text), 0);
    EXPECT_EQ(n, 0);
    // A length past the largest format.
    bytes::Put16(format.data(), kFormatBlobMax + 1);
    EXPECT_EQ(FmtEvalFormulaText(kValueNumber, format.data(), &number, &n, text, sizeof text), 0);
}

// Formats read from a damaged file: random code behind a valid header, and
// real formats with bytes changed, run on values of every type or refused.
TEST_F(DisplayFormats, DamagedFormatsFromFilesAreSafeToRun) {
    std::mt19937 random(57);
    const std::vector<uint8_t> real = Compiled("Concat(FormatNumber(Value, '#,##0.00'), ' ', Upper(Value))");
    const double number = 12.5;
    const uint32_t day = Day(2020, 2, 29);
    const char text[] = "text";
    const int16_t flag = 1;
    const struct {
        uint32_t type;
        const void* value;
    } values[] = {{kValueNumber, &number}, {kValueDate, &day}, {kValueTime, &day}, {kValueText, text},
                  {kValueBoolean, &flag},  {kValueMemo, text},  {kValueNumber, nullptr}};
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> format;
        if (round % 2) {
            format = real;
            for (int k = 0; k < 3; ++k) format[kFormatHeaderSize + random() % (format.size() - kFormatHeaderSize)] = static_cast<uint8_t>(random());
        } else {
            format.resize(kFormatHeaderSize + 1 + random() % kFormatCodeMax);
            for (uint8_t& b : format) b = static_cast<uint8_t>(random());
            bytes::Put16(format.data(), static_cast<uint16_t>(format.size()));
        }
        if (round % 3 == 0) bytes::Put16(format.data() + 2, static_cast<uint16_t>(random()));
        char shown[32];
        int n = 0;
        for (const auto& v : values) {
            if (FmtEvalFormulaText(v.type, format.data(), v.value, &n, shown, sizeof shown)) {
                ASSERT_EQ(static_cast<size_t>(n), std::strlen(shown)) << round;
            }
        }
    }
}

TEST_F(DisplayFormats, LocaleFormatsServeEveryDocument) {
    Intl("sShortDate", "dd.MM.yyyy");
    Intl("sLongDate", "dddd, d. MMMM yyyy");
    Intl("iTime", "1");
    Intl("iTLZero", "1");
    Intl("sTime", ".");
    ReloadLocale();
    const uint32_t date = Day(2024, 12, 31), time = toTime(9, 5, 7, 0);
    char text[64] = {};
    EXPECT_GT(FmtFormatDate(text, sizeof text, date, kFormatShortDate), 0);
    EXPECT_STREQ(text, "31.12.2024");
    FmtFormatDate(text, sizeof text, date, kFormatLongDate);
    EXPECT_STREQ(text, "Tuesday, 31. December 2024");
    FmtFormatTime(text, sizeof text, time, kFormatTime);
    EXPECT_STREQ(text, "09.05.07");
    Intl("iTime", "0");
    Intl("iTLZero", "0");
    Intl("sTime", ":");
    Intl("sLongDate", "MMMM d, yyyy");
    ReloadLocale();
    FmtFormatTime(text, sizeof text, toTime(21, 30, 0, 0), kFormatTime);
    EXPECT_STREQ(text, "9:30:00 PM");
    FmtFormatDate(text, sizeof text, date, kFormatLongDate);
    EXPECT_STREQ(text, "December 31, 2024");
}

TEST_F(DisplayFormats, ShortDateWithoutALocaleFormatFallsBack) {
    Intl("sShortDate", "");
    ReloadLocale();
    ASSERT_EQ(FmtDefaultFormat(kFormatShortDate), nullptr);
    const uint32_t date = Day(2024, 7, 4);
    char text[64] = {};
    FmtFormatDate(text, sizeof text, date, kFormatShortDate);
    EXPECT_STREQ(text, "7/4/24");
    // A kind with a list number takes the list's format when the default is
    // missing.
    std::vector<uint8_t> format = Compiled("FormatDate(Value, 'yyyy-MM-dd')");
    ASSERT_EQ(FmtFindOrAdd(doc_, format.data()), 1);
    FmtFormatDate(text, sizeof text, date, kFormatShortDate | 1);
    EXPECT_STREQ(text, "2024-07-04");
}

}  // namespace
