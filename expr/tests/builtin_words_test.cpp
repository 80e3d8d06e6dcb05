// Numbers written out in words, and the logical functions.
#include "family_support.h"

namespace {

using familytest::Case;
using Words = familytest::FamilyTest;

// Values of 10^12 and above in size are refused in words, with the sign still spoken. The second
// argument sets how many decimals are read and names their unit: 0.5 with 2 is fifty hundredths.
// The unit is singular only for one, so zero takes the plural. With no decimals the fraction is
// dropped, not rounded: 12.75 is twelve.
TEST_F(Words, NumbersInWords) {
    ExpectAll({
        {"NumberWords(0, 0)", "'Zero'"},   {"NumberWords(7, 0)", "'Seven'"},  {"NumberWords(42, 0)", "'Forty-two'"},
        {"NumberWords(100, 0)", "'One hundred'"}, {"NumberWords(1001, 0)", "'One thousand one'"},
        {"NumberWords(1234567, 0)", "'One million two hundred thirty-four thousand five hundred sixty-seven'"},
        {"NumberWords(999999999999, 0)",
         "'Nine hundred ninety-nine billion nine hundred ninety-nine million nine hundred ninety-nine thousand "
         "nine hundred ninety-nine'"},
        {"NumberWords(1000000000000, 0)", "'Too big'"}, {"NumberWords(-1000000000000, 0)", "'Minus too big'"},
        {"NumberWords(-15, 0)", "'Minus fifteen'"}, {"NumberWords(12.75, 0)", "'Twelve'"},
        {"NumberWords(12.3, 1)", "'Twelve and three tenths'"}, {"NumberWords(12.1, 1)", "'Twelve and one tenth'"},
        {"NumberWords(0.5, 2)", "'Zero and fifty hundredths'"}, {"NumberWords(3.01, 2)", "'Three and one hundredth'"},
        {"NumberWords(3, 2)", "'Three and zero hundredths'"}, {"NumberWords(1.125, 3)", "'One and one hundred twenty-five thousandths'"},
        {"NumberWords(n, 0)", "blank text"}, {"NumberWords(5, n)", "'Five'"},
    });
}

TEST_F(Words, WithoutScaleWordsDigitsAreSpokenOneByOne) {
    // The flag belongs to the settings the library works with, so it is saved here and put back at
    // the end; otherwise the later tests would get digits instead of words.
    const uint32_t flag = settings_->scaleWordsFlag;
    settings_->scaleWordsFlag = 0;
    ExpectAll({
        {"NumberWords(42, 0)", "'Four two'"}, {"NumberWords(1234, 0)", "'One two three four'"},
        {"NumberWords(7.5, 1)", "'Seven and five'"}, {"NumberWords(0, 0)", "'Zero'"},
    });
    settings_->scaleWordsFlag = flag;
}

// The result type depends on both arguments, not only on the one returned: IfBlank(3, 'x') gives
// the text '3', and a number replacing a blank date becomes a date. Between includes its bounds.
// Between(9, '10', 20) holds because '9' sorts after '10' as text and 9 is below 20 as a number.
TEST_F(Words, LogicalFunctions) {
    ExpectAll({
        {"IfBlank(n, 5)", "5"},            {"IfBlank(3, 5)", "3"},           {"IfBlank(3, 'x')", "'3'"},
        {"IfBlank(d, '2/5/1999')", "'2/5/1999'"}, {"IfBlank(d, 730000)", "date 730000"}, {"IfBlank(n, s)", "blank text"},
        {"If(1 = 1, 5, 'x')", "'5'"},
        {"InList(3, 1, 2, 3)", "bool 1"},  {"InList(4, 1, 2, 3)", "bool 0"}, {"InList('b', 'A', 'B')", "bool 1"},
        {"InList(n, 1, n)", "bool 1"},     {"InList(5)", "bool 0"},         {"InList(10, '10', 9)", "bool 1"},
        {"Between(5, 1, 10)", "bool 1"},   {"Between(1, 1, 10)", "bool 1"}, {"Between(11, 1, 10)", "bool 0"},
        {"Between(Date(2, 5, 1999), Date(1, 1, 1999), Date(12, 31, 1999))", "bool 1"},
        {"Between('b', 'a', 'c')", "bool 1"}, {"Between(9, '10', 20)", "bool 1"},
        {"IsLastRecord()", "bool 0"},
    });
}

// The user pointer is the last argument given to exprEval, here the address of the loop's answer.
int LastRecordAnswer(void* user) { return *static_cast<int*>(user); }

TEST_F(Words, LastRecordAsksTheCallback) {
    ExpressionCallbackTable* callbacks = nullptr;
    ExpressionSettingsRecord* settings = nullptr;
    ASSERT_EQ(ExprInit(exprtest::EngineBundle(), &settings, &callbacks, 1, "EN"), 0);
    callbacks->lastRecordTest = LastRecordAnswer;
    formulatest::ParseResult p = formulatest::Parse("IsLastRecord()");
    ASSERT_EQ(p.status, 0);
    // The formula is parsed once and evaluated twice, so differing results prove that the callback
    // is asked at evaluation and not while parsing.
    for (int answer : {0, 1}) {
        ExprResult result{};
        ASSERT_EQ(exprEval(p.code.data(), &result, familytest::FetchField, nullptr, &answer), 0);
        EXPECT_EQ(familytest::Show(result), answer ? "bool 1" : "bool 0");
    }
}

}  // namespace
