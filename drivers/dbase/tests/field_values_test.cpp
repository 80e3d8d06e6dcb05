// Number, date, time, boolean and memo field text to values and back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "field_values.h"
#include "vlmrexpr.h"

using namespace lqdbf;

namespace {

double Parse(const std::string& text, uint32_t decimals, bool* blank) {
    return ParseDbfNumber(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), decimals,
                          blank);
}

// Here length counts the places before the point, so with decimals the text is length + decimals +
// 1 characters: 3 and 2 give 6. The result is cut by that count and does not depend on a
// terminator; the total has to stay within 64.
std::string Format(double v, uint32_t length, uint32_t decimals) {
    char out[64] = {};
    FormatDbfNumber(v, length, decimals, out);
    return std::string(out, decimals ? length + decimals + 1 : length);
}

// storedWidth is what the field occupies in the record: 8 for an X field whatever its declared
// width. The one-byte width cannot hold more than 255, so a field of 300 keeps its true size in
// storedWidth alone.
DbfField Field(uint32_t type, char typeChar, uint32_t width, uint8_t decimals = 0) {
    DbfField f;
    f.valueType = type;
    f.typeChar = static_cast<uint8_t>(typeChar);
    f.width = static_cast<uint8_t>(width);
    f.storedWidth = typeChar == 'X' ? 8 : width;
    f.decimals = decimals;
    return f;
}

// Passes 0 as the code page, so text comes back without conversion. The text given must cover the
// field's stored width.
FieldValue Read(const DbfField& f, const std::string& text) {
    return DbfFieldToValue(f, reinterpret_cast<const uint8_t*>(text.data()), false);
}

}  // namespace

TEST(NumberText, ParsesAsOtherProgramsWriteIt) {
    // Blank and zero are different results: blanks alone set the flag, while "     0" is a value.
    // Reading stops at the first character that does not belong, so 12x4 gives 12, and 3.14159
    // with 2 decimals gives 3.14.
    struct Case { const char* text; uint32_t decimals; double value; bool blank; } cases[] = {
        {"      ", 2, 0, true},      {"     0", 0, 0, false},       {"  -.25", 2, -0.25, false},
        {"  12.50", 2, 12.5, false}, {"-123456789012", 0, -123456789012.0, false},
        {" 0.05", 2, 0.05, false},   {"  3.14159", 2, 3.14, false}, {"+7", 0, 7, false},
        {"1234567890.123456", 6, 1234567890.123456, false},         {"12x4", 0, 12, false},
    };
    for (const Case& c : cases) {
        bool blank = false;
        const double v = Parse(c.text, c.decimals, &blank);
        EXPECT_EQ(blank, c.blank) << c.text;
        EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
}

TEST(NumberText, FormatsRightAlignedWithStarsWhenTooWide) {
    // The sign uses one of the whole-digit places: -1234 fits 5 and -12345 does not. When only the
    // leading zero is in the way it gives up its place, so -0.5 with 1 and 2 becomes "-.50".
    // Rounding comes first, and -0.999 needs room for -1.00.
    struct Case { double value; uint32_t length, decimals; const char* text; } cases[] = {
        {-0.5, 3, 2, " -0.50"},  {123456, 5, 0, "*****"}, {12345, 5, 0, "12345"},  {-1234, 5, 0, "-1234"},
        {-12345, 5, 0, "*****"}, {0.5, 1, 2, "0.50"},     {-0.5, 1, 2, "-.50"},    {3.14159, 4, 2, "   3.14"},
        {0.05, 3, 2, "  0.05"},  {0, 4, 0, "   0"},       {-0.999, 2, 2, "-1.00"}, {1e300, 10, 0, "**********"},
    };
    for (const Case& c : cases) EXPECT_EQ(Format(c.value, c.length, c.decimals), c.text) << c.value;
}

TEST(NumberText, FormattedValuesReadBack) {
    for (double v : {0.0, 1.5, -2.25, 99999.99, -0.01, 1234567.89}) {
        const std::string text = Format(v, 10, 2);
        // Starts as true, so the check below proves that the parser clears it.
        bool blank = true;
        EXPECT_DOUBLE_EQ(Parse(text, 2, &blank), v) << text;
        EXPECT_FALSE(blank);
    }
}

TEST(FieldText, DatesTimesBooleansMemosAndText) {
    const FieldValue date = Read(Field(kValDate, 'D', 8), "20240229");
    ASSERT_FALSE(date.blank);
    int y, m, d;
    // The word is a day number, so it is turned back into year, month and day and put together as
    // 20240229 for the comparison.
    convDate(date.word, &y, &m, &d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20240229);
    EXPECT_TRUE(Read(Field(kValDate, 'D', 8), "20230229").blank);  // no such day
    EXPECT_TRUE(Read(Field(kValDate, 'D', 8), "        ").blank);

    // Eight digits are hours, minutes, seconds and hundredths: 13:45:07.99 is 4680000 + 270000 +
    // 700 + 99 = 4950799. A field of six digits lacks the hundredths and reads as blank.
    const FieldValue time = Read(Field(kValTime, 'C', 8), "13450799");
    EXPECT_EQ(time.word, 13u * 360000 + 45 * 6000 + 7 * 100 + 99);
    EXPECT_TRUE(Read(Field(kValTime, 'C', 6), "134507").blank);

    for (const char* no : {"F", "f", "N", "n", "0"}) EXPECT_EQ(Read(Field(kValBoolean, 'L', 1), no).boolean, 0) << no;
    EXPECT_EQ(Read(Field(kValBoolean, 'L', 1), "T").boolean, 1);
    EXPECT_TRUE(Read(Field(kValBoolean, 'L', 1), "?").blank);   // unknown, as other programs write it
    EXPECT_TRUE(Read(Field(kValBoolean, 'L', 1), " ").blank);

    EXPECT_EQ(Read(Field(kValMemo, 'M', 10), "        42").word, 42u);
    EXPECT_TRUE(Read(Field(kValMemo, 'M', 10), "         0").blank);
    // No value as other programs and older files write it: zeros, blanks or NULs.
    for (const std::string& none : {std::string(10, '0'), std::string(10, ' '), std::string(10, '\0')})
        EXPECT_TRUE(Read(Field(kValMemo, 'M', 10), none).blank);
    // Leading zeros are as good as leading blanks; only a block number of zero means there is no
    // memo.
    EXPECT_EQ(Read(Field(kValMemo, 'M', 10), "0000000042").word, 42u);

    // Trailing blanks are padding and go, while the blank between the words belongs to the value.
    EXPECT_EQ(Read(Field(kValText, 'C', 8), "ab cd   ").text, "ab cd");
    EXPECT_TRUE(Read(Field(kValText, 'C', 4), "    ").blank);
}

TEST(FieldText, XFieldsHoldTheDoubleAndAllOnesIsBlank) {
    const DbfField x = Field(kValNumber, 'X', 12, 2);
    uint8_t bytes[8];
    // A null value pointer writes the blank form, which has to be told apart from a real number
    // when it is read back.
    ValueToDbfField(x, nullptr, false, bytes);
    EXPECT_TRUE(DbfFieldToValue(x, bytes, false).blank);
    const double v = -1234.5;
    ValueToDbfField(x, &v, false, bytes);
    // Compared for exact equality, because the field holds the double itself and no decimal text
    // comes in between.
    EXPECT_EQ(DbfFieldToValue(x, bytes, false).number, v);
}

TEST(FieldText, WrittenValuesRoundTrip) {
    // Fields are written without a terminator, so the checks build their strings with explicit
    // lengths.
    uint8_t out[16];
    const uint32_t day = toDate(1999, 12, 31);
    ValueToDbfField(Field(kValDate, 'D', 8), &day, false, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 8), "19991231");
    const uint32_t block = 1234567;
    ValueToDbfField(Field(kValMemo, 'M', 4), &block, false, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "1234");  // first width digits
    const int16_t yes = 1;
    ValueToDbfField(Field(kValBoolean, 'L', 1), &yes, false, out);
    EXPECT_EQ(out[0], 'T');
    ValueToDbfField(Field(kValText, 'C', 6), "abcdefgh", false, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), "abcdef");
}

// The usual "  -123.45" form is read by a shorter path; a NUL after the
// field's text sends the same text through the general path (which stops at
// the NUL), so both must give the very same double.
TEST(NumberText, UsualFormGivesTheGeneralReadingBitForBit) {
    // The fixed seed gives the same 20000 texts in each run, so a failure can be repeated.
    std::mt19937 random(22);
    auto digits = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + random() % 10));
        return s;
    };
    for (int i = 0; i < 20000; ++i) {
        const uint32_t decimals = random() % 6;
        std::string text = random() % 5 == 0 ? "-" : "";
        text += digits(1 + static_cast<int>(random() % 10));
        // The fraction has from 1 to decimals + 1 digits, so some texts carry one digit more than
        // the field declares, and both paths must treat it alike.
        if (decimals > 0 && random() % 4 != 0) text += "." + digits(1 + static_cast<int>(random() % (decimals + 1)));
        text.insert(0, random() % 4, ' ');
        text.append(random() % 3, ' ');
        bool fastBlank = true, generalBlank = true;
        const double fast = Parse(text, decimals, &fastBlank);
        const double general = Parse(text + '\0', decimals, &generalBlank);
        // Compares the bytes, because == would take 0.0 and -0.0 for equal and hide a difference
        // between the two paths.
        ASSERT_EQ(std::memcmp(&fast, &general, sizeof fast), 0) << '"' << text << "\" decimals " << decimals;
        ASSERT_EQ(fastBlank, generalBlank) << text;
    }
    bool blank = true;
    const double zero = Parse("  -0.00", 2, &blank);
    EXPECT_FALSE(std::signbit(zero));  // never minus zero
    EXPECT_FALSE(blank);
}

// The record reader's conversion without a string per field gives the
// values of DbfFieldToValue, for every kind of field, OEM text included.
TEST(FieldText, ValuePointerMatchesFieldValue) {
    // The last member is the code page to convert from, with 0 for none; the same bytes are tried
    // both ways. The 300-byte text ends in a character that needs converting, so the whole length
    // has to be worked through, and the one with a NUL inside shows where both readings stop.
    struct Case { DbfField field; std::string bytes; uint32_t oemPage; } cases[] = {
        {Field(kValText, 'C', 8), "ab cd   ", 0},          {Field(kValText, 'C', 8), "\x8e\x84rger  ", 437},
        {Field(kValText, 'C', 8), "\x8e\x84rger  ", 0},    {Field(kValText, 'C', 6), std::string("ab\0cd ", 6), 0},
        {Field(kValText, 'C', 4), "    ", 437},               {Field(kValText, 'C', 300), std::string(299, 'x') + "\x81", 437},
        {Field(kValNumber, 'N', 8, 2), "  -12.50", 0},     {Field(kValNumber, 'N', 8, 2), " 1.5E+03", 0},
        {Field(kValNumber, 'N', 6), "      ", 0},          {Field(kValNumber, 'N', 6), "  12x4", 0},
        {Field(kValDate, 'D', 8), "20240229", 0},          {Field(kValDate, 'D', 8), "        ", 0},
        {Field(kValBoolean, 'L', 1), "T", 0},              {Field(kValBoolean, 'L', 1), "?", 0},
        {Field(kValText, 'C', 4), "\x9b\xbd  ", 850},  {Field(kValMemo, 'M', 10), "        42", 0},       {Field(kValRaw, 'B', 4), std::string("\0\1\2\3", 4), 0},
    };
    for (const Case& c : cases) {
        // Both conversions read storedWidth bytes, so a case whose text is shorter would make them
        // read past its end.
        ASSERT_EQ(c.bytes.size(), c.field.storedWidth);
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
        const FieldValue expected = DbfFieldToValue(c.field, bytes, c.oemPage);
        // The pointer returned below may point into this scratch space, so it has to live until
        // the value has been compared. A new one per case keeps an earlier result from being
        // mistaken for this one.
        FieldScratch scratch;
        const void* got = DbfFieldValuePointer(c.field, bytes, c.oemPage, &scratch);
        ASSERT_EQ(got == nullptr, expected.blank) << c.bytes;
        if (!got) continue;
        switch (c.field.valueType) {
            case kValText: EXPECT_EQ(static_cast<const char*>(got), expected.text) << c.bytes; break;
            // Raw bytes may contain NULs, so they are compared by count; 4 is the width of the raw
            // case above.
            case kValRaw: EXPECT_EQ(std::memcmp(got, expected.text.data(), 4), 0); break;
            case kValNumber: EXPECT_EQ(*static_cast<const double*>(got), expected.number) << c.bytes; break;
            case kValBoolean: EXPECT_EQ(*static_cast<const int16_t*>(got), expected.boolean); break;
            default: EXPECT_EQ(*static_cast<const uint32_t*>(got), expected.word) << c.bytes; break;
        }
    }
}
