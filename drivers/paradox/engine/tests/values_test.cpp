// Stored forms of field values: key-order integers and numbers, blanks,
// text, time text and the types read at their own widths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "px_values.h"

using namespace lqpdx;

namespace {
std::vector<uint8_t> Bytes(const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); }
}  // namespace

TEST(PxValues, KeyOrderNumbers) {
    struct Case { double v; std::vector<uint8_t> stored; };
    // The stored form is the big-endian double with its sign bit flipped, or with all bits
    // inverted when negative. 1.0 is 3F F0 00.. and becomes BF F0 00..; -1.0 is BF F0 00.. and
    // becomes 40 0F FF...
    const Case cases[] = {
        {1.0, {0xBF, 0xF0, 0, 0, 0, 0, 0, 0}},
        {-1.0, {0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {100.5, {0xC0, 0x59, 0x20, 0, 0, 0, 0, 0}},
        {0.0, {0x80, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        uint8_t p[8];
        PutNumberField(c.v, p);
        EXPECT_EQ(Bytes(p, 8), c.stored) << c.v;
        // Starts as the opposite of the expected answer, so the check passes only if the getter
        // writes the flag.
        bool blank = true;
        EXPECT_EQ(GetNumberField(p, &blank), c.v);
        EXPECT_FALSE(blank) << "a stored zero is a value, not a blank";
    }
    uint8_t p[8];
    // The blank flag wins over the value: 5.0 is dropped and eight zero bytes are stored, which
    // differ from a real zero by the leading 80.
    PutNumberField(5.0, p, true);
    EXPECT_EQ(Bytes(p, 8), std::vector<uint8_t>(8, 0));
    bool blank = false;
    EXPECT_EQ(GetNumberField(p, &blank), 0.0);
    EXPECT_TRUE(blank);
}

TEST(PxValues, KeyOrderSortsAsUnsignedBytes) {
    // Listed in ascending order, with tiny and huge magnitudes on both sides of zero. Each
    // neighbouring pair must compare the same way under memcmp, which is what lets keys be ordered
    // without decoding them.
    const double values[] = {-1e300, -2.5, -1.0, -1e-300, 0.0, 1e-300, 1.0, 100.5, 1e300};
    for (size_t i = 1; i < std::size(values); ++i) {
        uint8_t a[8], b[8];
        PutKeyDouble(values[i - 1], a);
        PutKeyDouble(values[i], b);
        EXPECT_LT(std::memcmp(a, b, 8), 0) << values[i - 1] << " < " << values[i];
    }
}

// Integers are stored big-endian with the top bit flipped, so negative values sort below zero. For
// example 730000 is 00 0B 23 90 and is stored as 80 0B 23 90, while -1 goes from FF FF FF FF to 7F
// FF FF FF.
TEST(PxValues, KeyOrderIntegers) {
    uint8_t p[4];
    PutKeyInt16(0, p);
    EXPECT_EQ(Bytes(p, 2), (std::vector<uint8_t>{0x80, 0x00}));
    PutKeyInt16(1, p);
    EXPECT_EQ(Bytes(p, 2), (std::vector<uint8_t>{0x80, 0x01}));
    PutKeyInt16(static_cast<uint32_t>(-1), p);
    EXPECT_EQ(Bytes(p, 2), (std::vector<uint8_t>{0x7F, 0xFF}));
    PutKeyInt32(730000, p);
    EXPECT_EQ(Bytes(p, 4), (std::vector<uint8_t>{0x80, 0x0B, 0x23, 0x90}));
    EXPECT_EQ(GetKeyInt32(p), 730000);
    PutKeyInt32(-1, p);
    EXPECT_EQ(Bytes(p, 4), (std::vector<uint8_t>{0x7F, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(GetKeyInt32(p), -1);
    PutKeyInt32(0, p);
    EXPECT_EQ(Bytes(p, 4), (std::vector<uint8_t>{0x80, 0, 0, 0}));
}

TEST(PxValues, ShortsAndTheirBlank) {
    uint8_t p[2] = {9, 9};
    // The lowest value a short field accepts; it is stored as 00 01, one above the blank form.
    EXPECT_TRUE(PutShortField(-32767, p));
    EXPECT_EQ(GetShortField(p), -32767);
    EXPECT_TRUE(PutShortField(32767, p));
    EXPECT_EQ(GetShortField(p), 32767);
    // -32768 would be stored as 00 00, the blank form: refused, field untouched.
    EXPECT_FALSE(PutShortField(-32768, p));
    EXPECT_EQ(GetShortField(p), 32767);
    bool blank = false;
    EXPECT_TRUE(PutShortField(0, p, true));
    EXPECT_EQ(GetShortField(p, &blank), 0);
    EXPECT_TRUE(blank);
}

TEST(PxValues, TextIsCutOrPadded) {
    uint8_t p[6];
    // The sixth byte is a guard: the field is five wide, so the x must survive both writes.
    std::memset(p, 'x', sizeof p);
    PutTextField("abc", 5, p);
    EXPECT_EQ(Bytes(p, 6), (std::vector<uint8_t>{'a', 'b', 'c', 0, 0, 'x'}));
    EXPECT_EQ(GetTextField(p, 5), "abc");
    // A value that fills the field leaves no room for a terminating zero, so the reader has to
    // stop at the width.
    PutTextField("abcdefgh", 5, p);
    EXPECT_EQ(Bytes(p, 6), (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e', 'x'}));
    EXPECT_EQ(GetTextField(p, 5), "abcde");
    EXPECT_EQ(GetTextField(p, 0), "");
}

TEST(PxValues, TimeText) {
    // Times count hundredths of a second: 360000 to the hour, 6000 to the minute and 100 to the
    // second. 13:05:09.42 is therefore 4710942.
    EXPECT_EQ(FormatTimeText(13 * 360000 + 5 * 6000 + 9 * 100 + 42), "13050942");
    EXPECT_EQ(FormatTimeText(25 * 360000 + 100), "23000100");  // hours above 23 written as 23
    EXPECT_EQ(ParseTimeText("13050942"), 13u * 360000 + 5 * 6000 + 9 * 100 + 42);
    // The single digit 4 counts as 4 hundredths, not 40.
    EXPECT_EQ(ParseTimeText("1305094"), 13u * 360000 + 5 * 6000 + 9 * 100 + 4);  // last group one digit
    EXPECT_EQ(ParseTimeText(""), 0u);
}

TEST(PxValues, OwnWidthTypes) {
    uint8_t p[17] = {};
    int32_t v = 0;
    // The zeroed field is blank, which GetLongField reports by returning false.
    EXPECT_FALSE(GetLongField(p, &v));
    PutLongField(-5, p);
    ASSERT_TRUE(GetLongField(p, &v));
    EXPECT_EQ(v, -5);
    uint8_t inc[8];
    PutAutoIncField(7, inc, 8);
    // The number takes the first four bytes in key order, and the rest of the eight-byte field is
    // zeroed.
    EXPECT_EQ(Bytes(inc, 8), (std::vector<uint8_t>{0x80, 0, 0, 7, 0, 0, 0, 0}));
    bool b = false;
    PutLogicalField(true, p);
    EXPECT_EQ(p[0], 0x81);
    ASSERT_TRUE(GetLogicalField(p, &b));
    EXPECT_TRUE(b);
    PutLogicalField(false, p);
    ASSERT_TRUE(GetLogicalField(p, &b));
    EXPECT_FALSE(b);
    // -12.50 with two decimal places, as other programs store it.
    const uint8_t bcd[17] = {0x42, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xED, 0xAF};
    std::string text;
    ASSERT_TRUE(GetBcdField(bcd, &text));
    EXPECT_EQ(text, "-12.50");
    // Bytes that are no valid number must be refused through the return value; the text is not
    // checked afterwards.
    uint8_t bad[17] = {0xC2, 0xAB};
    EXPECT_FALSE(GetBcdField(bad, &text));
}

TEST(PxValues, AlphaValuesInTheOemCodePage) {
    uint8_t p[12] = {};
    // Each hex escape ends at the first character that is no hex digit, here the l after FC and
    // the t after E9.
    const std::string text = "M\xFCller \xE9t\xE9";  // "Müller été" in the ANSI code page
    PutAlphaValue(text, sizeof p, false, p);
    EXPECT_EQ(p[1], 0x81);  // ü in code page 437
    EXPECT_EQ(p[7], 0x82);  // é
    EXPECT_EQ(GetAlphaValue(p, sizeof p, false), text);
    // With the flag set the bytes are stored unconverted, so FC stays FC; both forms must read
    // back as the same text.
    PutAlphaValue(text, sizeof p, true, p);  // a table marked as ANSI text
    EXPECT_EQ(p[1], 0xFC);
    EXPECT_EQ(GetAlphaValue(p, sizeof p, true), text);
}
