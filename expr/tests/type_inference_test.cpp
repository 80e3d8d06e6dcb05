// Result types of byte code, and the walkers over its field references.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula_support.h"
#include "test_support.h"

namespace {

using namespace formulatest;

// One library start serves the whole suite. These tests don't change the settings, so nothing has
// to be restored between them.
class TypeInference : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        exprtest::FreshConfigDir();
        exprtest::StartWithUsLocale();
    }
};

TEST_F(TypeInference, TypesAndLengthsOfFormulas) {
    // Text lengths include the closing zero, so 'abc' has 4. A date plus or minus a number stays a
    // date, but the difference of two dates is a number. If takes the longer of two texts: 10 for
    // s and 20 for a number written as text give 20. A memo as second choice turns a text into a
    // memo, yet leaves a number a number.
    const struct {
        const char* formula;
        uint32_t type;
        uint32_t length;
    } cases[] = {
        {"d + 1", kValueDate, 4},
        {"1 + d", kValueDate, 4},
        {"d - d", kValueNumber, 8},
        {"t - t", kValueNumber, 8},
        {"t + 1", kValueTime, 4},
        {"d + t", kValueDate, 4},
        {"d * 2", kValueNumber, 8},
        {"n = 1 or s <> 'a'", kValueBoolean, 2},
        {"'abc'", kValueText, 4},
        {"s", kValueText, 10},
        {"m", kValueMemo, 4},
        {"Concat(s, n)", kValueText, 30},
        {"Concat(s, d, t, b)", kValueText, 59},
        {"Concat(m, s)", kValueMemo, 4},
        {"Upper(s)", kValueText, 10},
        {"Upper(n)", kValueText, 20},
        {"Left(d, 2)", kValueText, 15},
        {"If(b, s, n)", kValueText, 20},
        {"If(b, 1, 2)", kValueNumber, 8},
        {"If(b, s, m)", kValueMemo, 4},
        {"If(b, n, m)", kValueNumber, 8},
        {"IfBlank(d, d)", kValueDate, 4},
        {"Min(d)", kValueDate, 4},
        {"Max(t)", kValueTime, 4},
        {"Sum(n) * 2", kValueNumber, 8},
        {"Repeat(s, 3)", kValueText, 251},
        {"Replace(s, 1, 2, 'xy')", kValueText, 12},
        {"DateText(d, 0, 0)", kValueText, 52},
        {"TimeText(t)", kValueText, 26},
        {"FormatNumber(n, '0.00')", kValueText, 255},
        {"Char(65)", kValueText, 2},
        {"Today()", kValueDate, 4},
        {"Now()", kValueTime, 4},
        {"IsBlank(s)", kValueBoolean, 2},
        {"Length(s) + 1", kValueNumber, 8},
    };
    for (const auto& c : cases) {
        ParseResult p = Parse(c.formula);
        ASSERT_EQ(p.status, 0) << c.formula;
        // 99 is not an expected result in the table, so an output that exprType leaves unwritten
        // fails the comparison.
        uint32_t type = 99, length = 99;
        ASSERT_EQ(exprType(p.code.data(), &type, &length), 0) << c.formula;
        EXPECT_EQ(type, c.type) << c.formula;
        EXPECT_EQ(length, c.length) << c.formula;
    }
}

TEST_F(TypeInference, LiteralsAndRefusedFields) {
    uint32_t type = 0, length = 0;
    // Built by hand: op 28 with a four-byte value is a literal of type time.
    ASSERT_EQ(exprType((Op(25) + Word(28, 100) + Op(0)).data(), &type, &length), 0);
    EXPECT_EQ(type, kValueTime);
    // Parse already refuses the field pic, so only hand-made code can bring a picture field as far
    // as exprType.
    EXPECT_EQ(exprType((Op(25) + Field(kValuePicture, 10, 0) + Op(0)).data(), &type, &length), -1038);
}

// A global because the user pointer of Collect already carries the id to stop at. Clear it before
// each walk, or the fields of the last one are counted again.
std::vector<uint32_t> g_seen;
// The operands start after the op byte: first the type, then the four-byte id, hence the + 1. A
// nonzero return ends the walk; 55 is an arbitrary value the tests can recognise.
int Collect(uint8_t* operands, void* user) {
    uint32_t id;
    std::memcpy(&id, operands + 1, 4);
    g_seen.push_back(id);
    return user && *static_cast<uint32_t*>(user) == id ? 55 : 0;
}

TEST_F(TypeInference, FieldReferencesInCodeOrder) {
    ParseResult p = Parse("n + Length(s) + T.x + n");
    ASSERT_EQ(p.status, 0);
    g_seen.clear();
    EXPECT_EQ(exprFindFld(p.code.data(), Collect, nullptr), 0);
    // A field used twice is reported twice, in the order of the code.
    EXPECT_EQ(g_seen, (std::vector<uint32_t>{1, 2, 5, 1}));
    uint32_t stopAt = 2;
    g_seen.clear();
    // The callback's own value is handed back. The field that stopped the walk has been recorded,
    // while those behind it are never visited.
    EXPECT_EQ(exprFindFld(p.code.data(), Collect, &stopAt), 55);
    EXPECT_EQ(g_seen, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(exprUsesFld(p.code.data(), 5), 1);
    EXPECT_EQ(exprUsesFld(p.code.data(), 7), 0);
}

TEST_F(TypeInference, SpecialFunctionsStopTheWalk) {
    const struct {
        const char* formula;
        int expected;
        size_t fieldsSeen;
    } cases[] = {
        {"n + Today() - d", 54, 1}, {"Random() * n", 42, 0},   {"Sum(n)", 63, 1},
        {"Now()", 78, 0},           {"IsLastRecord()", 85, 0}, {"Upper(s) = 'A'", 0, 1},
    };
    for (const auto& c : cases) {
        ParseResult p = Parse(c.formula);
        ASSERT_EQ(p.status, 0) << c.formula;
        g_seen.clear();
        EXPECT_EQ(exprFindFldSpecial(p.code.data(), Collect, nullptr), c.expected) << c.formula;
        EXPECT_EQ(g_seen.size(), c.fieldsSeen) << c.formula;
    }
}

TEST_F(TypeInference, SingleFieldCode) {
    uint32_t id = 0;
    EXPECT_EQ(GetExprField(Parse("d").code.data(), &id), 0);
    EXPECT_EQ(id, 7u);
    // This code has no marker in front, so a field reference is accepted with or without one.
    EXPECT_EQ(GetExprField((Field(0, 9, 8) + Op(0)).data(), &id), 0);
    EXPECT_EQ(id, 9u);
    // Adding zero wouldn't change the value, but the code is no longer a lone field reference and
    // is refused.
    EXPECT_EQ(GetExprField(Parse("d + 0").code.data(), &id), -3001);
    EXPECT_EQ(GetExprField(Parse("1").code.data(), &id), -3001);
}

}  // namespace
