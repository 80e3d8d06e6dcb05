// Ordering of flagged values: blanks first, tolerant numbers, text by the
// locale or by OEM bytes, unsigned dates and times, booleans by truth.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

class Compare : public ::testing::Test {
protected:
    // Runs once for all tests of the class. The configuration directory is prepared before the
    // library starts, and the US locale fixes the text order that the expected results rely on.
    static void SetUpTestSuite() {
        exprtest::FreshConfigDir();
        exprtest::StartWithUsLocale();
    }
};

// Builds a flag byte followed directly by the raw value. The value is therefore unaligned and has
// to be copied bytewise. T sets the stored width, so callers name it where a literal would give
// another one, as with int16_t for booleans.
template <typename T>
std::vector<uint8_t> CompareFlagged(T value, bool blank = false) {
    std::vector<uint8_t> v(1 + sizeof(T));
    v[0] = blank ? kValueBlankFlag : 0;
    std::memcpy(v.data() + 1, &value, sizeof(T));
    return v;
}

// The two extra bytes are the flag in front and the terminating zero, which the zero-filled vector
// already holds.
std::vector<uint8_t> FlaggedText(const std::string& text, bool blank = false) {
    std::vector<uint8_t> v(text.size() + 2, 0);
    v[0] = blank ? kValueBlankFlag : 0;
    std::memcpy(v.data() + 1, text.data(), text.size());
    return v;
}

struct CompareCase {
    std::vector<uint8_t> a, b;
    uint32_t type;
    int caseSensitive;
    int expected;
    const char* what;
};

TEST_F(Compare, OrdersFlaggedValues) {
    const std::string longA(300, 'a'), longB = std::string(299, 'a') + "b";
    // Blanks are ordered by their flag alone, so 1 and 9 are equal when both are blank. A gap of
    // 1e-11 counts as equal and 1e-7 does not. The date 0x80000000 would be negative, and so come
    // first, if read as signed. Memos and pictures compare as equal whatever they contain.
    const CompareCase cases[] = {
        {CompareFlagged(5.0, true), CompareFlagged(1.0), kValueNumber, 0, -1, "blank before value"},
        {CompareFlagged(1.0), CompareFlagged(5.0, true), kValueNumber, 0, 1, "value after blank"},
        {CompareFlagged(1.0, true), CompareFlagged(9.0, true), kValueNumber, 0, 0, "two blanks"},
        {CompareFlagged(1.00000000001), CompareFlagged(1.0), kValueNumber, 0, 0, "within tolerance"},
        {CompareFlagged(1.0000001), CompareFlagged(1.0), kValueNumber, 0, 1, "beyond tolerance"},
        {CompareFlagged(-3.0), CompareFlagged(2.0), kValueNumber, 0, -1, "negative first"},
        {CompareFlagged<int16_t>(2), CompareFlagged<int16_t>(1), kValueBoolean, 0, 0, "two trues"},
        {CompareFlagged<int16_t>(0), CompareFlagged<int16_t>(1), kValueBoolean, 0, -1, "false first"},
        {CompareFlagged<uint32_t>(0x80000000u), CompareFlagged<uint32_t>(1), kValueDate, 0, 1, "dates unsigned"},
        {CompareFlagged<uint32_t>(100), CompareFlagged<uint32_t>(200), kValueTime, 0, -1, "times"},
        {FlaggedText("abc"), FlaggedText("ABD"), kValueText, 0, -1, "text ignoring case"},
        {FlaggedText("abc"), FlaggedText("ABC"), kValueText, 0, 0, "equal ignoring case"},
        {FlaggedText("abc"), FlaggedText("ABC"), kValueText, 1, 1, "case-sensitive bytes"},
        // In code page 1252 the A-umlaut (C4) comes before e-acute (E9); in
        // the OEM code page (8E against 82) after it.
        {FlaggedText("\xC4"), FlaggedText("\xE9"), kValueText, 1, 1, "OEM order"},
        {FlaggedText(longA), FlaggedText(longB), kValueText, 1, -1, "long texts"},
        {FlaggedText("x"), FlaggedText("y"), kValueMemo, 0, 0, "memo equal"},
        {FlaggedText("x"), FlaggedText("y"), kValuePicture, 0, 0, "picture equal"},
    };
    // Each row runs through both entry points: CmpValues reads the flag from the first byte, while
    // CmpValues2 takes flag and value apart. They must agree.
    for (const CompareCase& c : cases) {
        EXPECT_EQ(CmpValues(c.a.data(), c.b.data(), c.type, c.caseSensitive), c.expected) << c.what;
        EXPECT_EQ(CmpValues2(c.a.data() + 1, c.a[0] & kValueBlankFlag, c.b.data() + 1, c.b[0] & kValueBlankFlag,
                             c.type, c.caseSensitive),
                  c.expected)
            << c.what;
    }
}

}  // namespace
