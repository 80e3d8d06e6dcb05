// Compiling formulas: the byte code written, error codes and positions.
#include <gtest/gtest.h>

#include <string>

#include "formula_support.h"
#include "test_support.h"

namespace {

using namespace formulatest;

// The settings record is shared by the whole suite: the library starts once, and a test that
// changes a separator changes it for the tests after it.
class FormulaParse : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        exprtest::FreshConfigDir();
        settings_ = exprtest::StartWithUsLocale();
    }
    // Puts back both separators that CommaAsDecimalSeparator changes. Left at ';', the list
    // separator would make formulas such as "Abs(1, 2)" parse differently in later tests.
    void TearDown() override {
        settings_->decimalSep = '.';
        settings_->listSep = ',';
    }
    static ExpressionSettingsRecord* settings_;
};
ExpressionSettingsRecord* FormulaParse::settings_ = nullptr;

struct CodeCase {
    const char* formula;
    Code expected;  // without the case marker and end op
    // 25 opens ordinary code. The row comparing the case-sensitive field cs expects 24 instead.
    uint8_t marker = 25;
};

TEST_F(FormulaParse, FormulasCompileToPostfixCode) {
    // Operands come before their operator, so "1-2-3" gives 1, 2, op 11, 3, op 11, which groups
    // from the left. Parentheses leave op 18 behind their content. A summary is preceded by a skip
    // whose length covers its argument: Skip(8) for the eight bytes of one field. Number literals
    // keep nine decimals, so 1.1234567891234 is stored as 1.123456789.
    const CodeCase cases[] = {
        {"1+2*3", Num(1) + Num(2) + Num(3) + Op(12) + Op(10)},
        {"1-2-3", Num(1) + Num(2) + Op(11) + Num(3) + Op(11)},
        {"(1+2)*3", Num(1) + Num(2) + Op(10) + Op(18) + Num(3) + Op(12)},
        {"-n*2", Field(0, 1, 8) + Op(14) + Num(2) + Op(12)},
        {"1 < 2 or 2 >= 3 and 4 <> 5", Num(1) + Num(2) + Op(1) + Num(2) + Num(3) + Op(4) + Num(4) + Num(5) + Op(9) +
                                             Op(6) + Op(7)},
        {"not 1 = 2 AND 3", Num(1) + Num(2) + Op(8) + Op(5) + Num(3) + Op(6)},
        {"1 <= 2 / 4 > 0", Num(1) + Num(2) + Num(4) + Op(13) + Op(3) + Num(0) + Op(2)},
        {"12abc + 1", Field(0, 3, 8) + Num(1) + Op(10)},
        {"'It''s'", Text("It's")},
        {"T.x", Field(0, 5, 8)},
        {"\"My Field\"", Field(1, 6, 10)},
        {"cs = 'a'", Field(1, 4, 10) + Text("a") + Op(8), 24},
        {"Concat()", Op(20) + Fn(9, 0)},
        {"concat(s, 'x', 1)", Field(1, 2, 10) + Text("x") + Op(19) + Num(1) + Op(19) + Fn(9, 3)},
        {"Upper(Left(s, 2))", Field(1, 2, 10) + Num(2) + Op(19) + Fn(25, 2) + Fn(58, 1)},
        {"1.25", Num(1.25)},
        {".5", Num(0.5)},
        {"1.1234567891234", Num(1.123456789)},
        {"Sum(n) * 2", Skip(8) + Field(0, 1, 8) + Summary(63, 1, 0) + Num(2) + Op(12)},
        {"2 * Sum(n)", Num(2) + Skip(8) + Field(0, 1, 8) + Summary(63, 1, 0) + Op(12)},
    };
    for (const CodeCase& c : cases) {
        ParseResult r = Parse(c.formula);
        ASSERT_EQ(r.status, 0) << c.formula;
        Code expected = Op(c.marker) + c.expected + Op(0);
        EXPECT_EQ(Hex(r.code), Hex(expected)) << c.formula;
        // After a successful parse the position stands at the end of the text.
        EXPECT_EQ(r.errorPosition, std::string(c.formula).size()) << c.formula;
    }
}

TEST_F(FormulaParse, CommaAsDecimalSeparator) {
    settings_->decimalSep = ',';
    settings_->listSep = ';';
    EXPECT_EQ(Hex(Parse(",5").code), Hex(Op(25) + Num(0.5) + Op(0)));
    EXPECT_EQ(Hex(Parse("1,5").code), Hex(Op(25) + Num(1.5) + Op(0)));
    // With these separators the comma belongs to the number, so the call has two arguments, 1.5
    // and 2. The code itself is the same as for a decimal point.
    EXPECT_EQ(Hex(Parse("Concat(1,5; 2)").code), Hex(Op(25) + Num(1.5) + Num(2) + Op(19) + Fn(9, 2) + Op(0)));
}

struct ErrorCase {
    const char* formula;
    int status;
    uint32_t position;
};

TEST_F(FormulaParse, ErrorsAndPositions) {
    // Kept in a named string because the table below stores only its c_str() pointer.
    const std::string longLiteral = "'" + std::string(256, 'x') + "'";
    const ErrorCase cases[] = {
        {"'abc", 33010, 0},
        {"1 + \"abc", 33011, 1},
        {"(1+2", 33012, 0},
        {"Abs((1)", 33012, 0},
        {"1+2)", 33013, 3},
        {"1 +", -2002, 1},
        {"1 2", -2002, 1},
        {"n + zz", -2004, 1},
        {"pic", -2004, 0},
        {"Nothing(1)", -2008, 0},
        {"Abs(1, 2)", -2001, 0},
        {"Sum(n) + n", -2009, 6},
        {"n + Sum(n)", -2009, 1},
        {"Sum(n) + Count(n)", -2009, 6},
        {"Sum(n) + Count(1)", -2011, 6},
        {"1 + 2 * ", -2002, 1},
        {"1 * 2 + ", -2002, 5},
        {longLiteral.c_str(), -2002, 0},
    };
    // The position is the end of the last complete part, not the place of the faulty token. "1 * 2
    // + " reports 5, just after the product, while "1 + 2 * " falls back to 1 because the product
    // was never completed.
    for (const ErrorCase& c : cases) {
        ParseResult r = Parse(c.formula);
        EXPECT_EQ(r.status, c.status) << c.formula;
        EXPECT_EQ(r.errorPosition, c.position) << c.formula;
    }
    // 255 characters is the longest literal accepted; the table above has the failing case with
    // 256.
    EXPECT_EQ(Parse("'" + std::string(255, 'x') + "'").status, 0);
}

TEST_F(FormulaParse, SummaryNeedsPermissionAndReportsStateSize) {
    // Passing false makes Parse hand over a null size pointer, which is how a caller refuses
    // summaries.
    EXPECT_EQ(Parse("Sum(n)", false).status, -2006);
    ParseResult r = Parse("Average(n * 2) + 1");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.summarySize, 12u);
    EXPECT_EQ(Parse("Abs(n)").summarySize, 0u);
}

TEST_F(FormulaParse, CodeBufferCapacity) {
    // Marker, two numbers, the add and the end: 21 bytes.
    EXPECT_EQ(Parse("1+2", true, 21).status, 0);
    // One byte short of the 1 + 9 + 9 + 1 + 1 needed, so the end op no longer fits.
    EXPECT_EQ(Parse("1+2", true, 20).status, -2000);
    EXPECT_EQ(Parse("1+2", true, 0).status, -2000);
    EXPECT_EQ(Parse("Sum(n)", true, 1 + 8 + 7 + 1).status, -2000);  // no room for the inserted skip
    // The three bytes more than in the line above are exactly the skip, which goes in front of the
    // field.
    EXPECT_EQ(Parse("Sum(n)", true, 1 + 3 + 8 + 7 + 1).status, 0);
    // A number of 100 digits is refused with the same status, although the default 1024 bytes of
    // code space are plenty for one literal.
    EXPECT_EQ(Parse("1" + std::string(99, '0')).status, -2000);
}

TEST_F(FormulaParse, FormatArgumentsAreStoredCompiled) {
    ParseResult number = Parse("FormatNumber(n, '#,##0.00')");
    ASSERT_EQ(number.status, 0);
    // The format literal is stored with op 23 instead of 17 and holds one byte for each of the
    // eight format characters. Its length byte and closing zero stay as in a plain text.
    EXPECT_EQ(Hex(number.code), Hex(Op(25) + Field(0, 1, 8) + Text("\x0B\x05\x0A\x0A\x08\x07\x08\x08", 23) + Op(19) +
                                     Fn(84, 2) + Op(0)));
    ParseResult date = Parse("FormatDate(d, 'mmm d, yyyy')");
    ASSERT_EQ(date.status, 0);
    // Date formats use op 26. The spaces and the comma are kept as they are between the converted
    // letters.
    EXPECT_EQ(Hex(date.code), Hex(Op(25) + Field(2, 7, 4) + Text("\x01\x01\x01 \x02, \x03\x03\x03\x03", 26) + Op(19) +
                                   Fn(17, 2) + Op(0)));
    // The format is compiled during the parse, so an unclosed quote inside it fails the whole
    // formula instead of a later evaluation.
    EXPECT_EQ(Parse("FormatNumber(n, '\"abc')").status, -2002);
}

TEST_F(FormulaParse, ManyTextsInOneFormulaReuseTheTokenBuffer) {
    std::string formula = "Concat(";
    for (int i = 0; i < 150; ++i) formula += (i ? ", '" : "'") + std::string(40, static_cast<char>('a' + i % 26)) + "'";
    formula += ")";
    ParseResult r = Parse(formula, true, 16384);
    ASSERT_EQ(r.status, 0);
    // Byte 0 is the marker, so the first text has its op at 1, its length at 2 and its characters
    // from 3. If later texts overwrote the first one, the 'a' run checked next would be broken.
    EXPECT_EQ(r.code[1], 17);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r.code[3]), 40), std::string(40, 'a'));
    // More names than text slots.
    std::string tooMany = "Concat(";
    for (int i = 0; i < 200; ++i) tooMany += i ? ", n" : "n";
    // The code would need only about 1800 bytes, so the failure comes from the number of names and
    // not from the capacity.
    EXPECT_EQ(Parse(tooMany + ")", true, 16384).status, -2000);
}

}  // namespace
