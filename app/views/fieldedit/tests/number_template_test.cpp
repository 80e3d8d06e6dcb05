// Number entry templates over compiled pictures: the integer part typed
// from the right within the width, decimals after the point, the sign
// toggled by "-" and the negative section shown only while negative.
#include <gtest/gtest.h>

#include <string>

#include "number_template.h"

namespace views {
namespace {

// "#,##0.00" and "0.00;(0.00)" as compiled codes.
const std::string kGrouped("\x0A\x05\x0A\x0A\x08\x07\x08\x08", 8);
const std::string kParenthesised("\x08\x07\x08\x08\x01(\x08\x07\x08\x08)", 11);

TEST(NumberTemplate, DigitsFillTheIntegerPartThenTheDecimals) {
    NumberTemplate t(kGrouped, 6, '.', ',');
    EXPECT_EQ(t.Shown(), "______.__");
    EXPECT_EQ(t.Value(), "");
    for (char c : std::string("1234")) EXPECT_TRUE(t.Type(c));
    EXPECT_EQ(t.Shown(), "__1,234.__");
    EXPECT_TRUE(t.Type('.'));
    EXPECT_FALSE(t.Type('.'));   // a second decimal separator
    EXPECT_TRUE(t.Type('5'));
    EXPECT_EQ(t.Shown(), "__1,234.5_");
    EXPECT_TRUE(t.Type('6'));
    EXPECT_FALSE(t.Type('7'));   // both decimal places typed
    EXPECT_EQ(t.Value(), "1234.56");
    t.Backspace();
    t.Backspace();
    t.Backspace();               // past the point back into the integer part
    t.Backspace();
    EXPECT_EQ(t.Value(), "123");

    NumberTemplate full(kGrouped, 3, '.', ',');
    for (char c : std::string("1234")) full.Type(c);
    EXPECT_EQ(full.Value(), "123");
}

TEST(NumberTemplate, MinusTogglesTheSignAndTheNegativeSection) {
    NumberTemplate plain(kGrouped, 4, '.', ',');
    plain.SetValue("12.5");
    EXPECT_TRUE(plain.Type('-'));
    EXPECT_EQ(plain.Value(), "-12.5");
    EXPECT_EQ(plain.Shown(), "-__12.5_");
    EXPECT_TRUE(plain.Type('-'));
    EXPECT_EQ(plain.Value(), "12.5");

    NumberTemplate brackets(kParenthesised, 3, ',', '.');
    brackets.SetValue("-12,5");
    EXPECT_TRUE(brackets.Negative());
    EXPECT_EQ(brackets.Shown(), "(_12,5_)");
    brackets.Type('-');
    EXPECT_EQ(brackets.Shown(), "_12,5_");
    EXPECT_EQ(brackets.Value(), "12,5");
}

TEST(NumberTemplate, LettersAreNeverTaken) {
    NumberTemplate t(kGrouped, 6, '.', ',');
    EXPECT_FALSE(t.Type('a'));
    EXPECT_FALSE(t.Paste("abc"));
    EXPECT_EQ(t.Value(), "");
    EXPECT_TRUE(t.Paste("1x2y3"));
    EXPECT_EQ(t.Value(), "123");
    const std::string quoted("\x0C" "kg\x0C\x08", 5);   // 'kg'0: quoted letters shown as they stand
    NumberTemplate kg(quoted, 2, '.', ',');
    kg.Type('7');
    EXPECT_EQ(kg.Shown(), "kg_7");
}

}  // namespace
}  // namespace views
