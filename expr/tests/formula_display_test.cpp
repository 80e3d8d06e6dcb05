// Byte code shown as formula text again, and as a tree of conditions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "formula_support.h"
#include "test_support.h"

namespace {

using namespace formulatest;

// Turns byte code back into formula text with exprDisplay and into a tree of conditions with
// exprCreateTree; both learn field names through this callback. Display wraps the first call and
// checks its size accounting, while Shape flattens a tree into one comparable line. Most code
// comes from the parser, and the rest is put together from Op, Num, Text, Word and Field, starting
// with operation 25 and ending with 0. That way the tests reach malformed code as well.
int NameOf(uint32_t fieldId, uint32_t* size, char* buffer, void*) {
    for (const auto& [name, info] : KnownFields()) {
        if (info.id != fieldId) continue;
        if (name.size() + 1 > *size) return -2000;
        // The NUL is copied but not deducted from the remaining size, so size drops by the length
        // of the name alone.
        std::memcpy(buffer, name.c_str(), name.size() + 1);
        *size -= static_cast<uint32_t>(name.size());
        return 0;
    }
    return -77;  // unknown field: the caller's own error comes back
}

std::string Display(const Code& code, int* status = nullptr, uint32_t room = 512) {
    std::string buffer(room, '\0');
    uint32_t size = room;
    const int s = exprDisplay(code.data(), &size, buffer.data(), NameOf, nullptr);
    if (status) *status = s;
    // On success size comes back as the room left without counting the NUL: "n + 2 * n" has 9
    // characters, so 512 becomes 503. After a failure the size is not checked.
    EXPECT_TRUE(s != 0 || size == room - std::strlen(buffer.c_str()));
    return s == 0 ? std::string(buffer.c_str()) : "";
}

class FormulaDisplay : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        exprtest::FreshConfigDir();
        exprtest::StartWithUsLocale();
    }
};

TEST_F(FormulaDisplay, TextOfCompiledFormulas) {
    // The text is normalized, not restored: spacing, the case of function names and format letters
    // are unified. Unary operators bring their own leading space, hence " -n * 2" and the double
    // space before not.
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"n+2*n", "n + 2 * n"},
        {"(n+2)*n", "(n + 2) * n"},
        {"'O''Neil'", "'O''Neil'"},
        {"-n*2", " -n * 2"},
        {"n<=1 or n<>2 AND not b", "n <= 1 or n <> 2 and  not b"},
        {"concat(s,'x',1.25)", "Concat(s, 'x', 1.25)"},
        {"Concat()", "Concat()"},
        {"Sum(n)*2", "Sum(n) * 2"},
        {"T.x >= 3", "T.x >= 3"},
        {"FormatNumber(n, '#,##0.00')", "FormatNumber(n, '#,##0.00')"},
        {"FormatDate(d, 'mmmm d, \"o''clock\" yyyy')", "FormatDate(d, 'MMMM D, \"o''clock\" YYYY')"},
    };
    for (const auto& c : cases) {
        ParseResult p = Parse(c.formula);
        ASSERT_EQ(p.status, 0) << c.formula;
        EXPECT_EQ(Display(p.code), c.shown) << c.formula;
    }
}

TEST_F(FormulaDisplay, ShownTextCompilesToTheSameCode) {
    for (const char* formula : {"n+2*n", "(n + 2) * n", "-(n - 1) / 3", "not (n = 1 and s <> 'It''s') or b",
                                "Upper(Left(s, 2)) = 'AB'", "\"My Field\" > 'x'", "cs = 'a'", "12abc + 0.5",
                                "Concat('a', Concat(), Sum(n) * 2)", "FormatNumber(n, '0.0;(0.0)')", "d - 1 > d",
                                "FormatDate(d, 'dd.mm.yy')"}) {
        ParseResult first = Parse(formula);
        ASSERT_EQ(first.status, 0) << formula;
        const std::string shown = Display(first.code);
        ParseResult again = Parse(shown);
        ASSERT_EQ(again.status, 0) << shown;
        // Comparing bytes instead of texts shows that nothing was lost: "n+2*n" and its display "n
        // + 2 * n" differ as text but must give equal code.
        EXPECT_EQ(Hex(again.code), Hex(first.code)) << formula << " shown as " << shown;
    }
}

TEST_F(FormulaDisplay, LiteralsBuiltByHand) {
    EXPECT_EQ(Display(Op(25) + Word(27, toDate(1999, 1, 5)) + Op(0)), "'1/5/1999'");
    // So small a number is displayed as 0, so this text would not compile back to the same value.
    EXPECT_EQ(Display(Op(25) + Num(1e-12) + Op(0)), "0");
    EXPECT_EQ(Display(Op(25) + Text("") + Op(0)), "''");
}

TEST_F(FormulaDisplay, Failures) {
    int status = 0;
    // Sixteen bytes cannot hold this text.
    Display(Parse("Concat(s, 'a long text literal')").code, &status, 16);
    EXPECT_EQ(status, -2000);
    // Two values with no operator to join them are rejected, as is an operator without operands
    // below.
    Display(Op(25) + Num(1) + Num(2) + Op(0), &status);
    EXPECT_EQ(status, -2003);
    Display(Op(25) + Op(10) + Op(0), &status);
    EXPECT_EQ(status, -2003);
    // The error of NameOf is passed on unchanged.
    Display(Op(25) + Field(0, 999, 8) + Op(0), &status);
    EXPECT_EQ(status, -77);
    // All 41 numbers are pending before the first addition, which is too deep for the display
    // although the evaluator accepts 220 cells.
    Code deep = Op(25);
    for (int i = 0; i < 41; ++i) deep = deep + Num(i);
    for (int i = 0; i < 40; ++i) deep = deep + Op(10);
    Display(deep + Op(0), &status);
    EXPECT_EQ(status, -2000);
}

// Writes a leaf as [text] and an inner node as (left kind:text right), recursively; a missing
// child shows as "null".
std::string Shape(const ExpressionTree* t) {
    if (!t) return "null";
    if (t->kind == kTreeText) return std::string("[") + t->text + "]";
    return "(" + Shape(t->left) + " " + std::to_string(t->kind) + ":" + t->text + " " + Shape(t->right) + ")";
}

TEST_F(FormulaDisplay, TreesKeepTheLogicalStructure) {
    // Only and, or and comparisons outside any other operation become nodes. Arithmetic, calls and
    // not stay whole as leaf text, so "(n = 1) + 1" is a single leaf despite its comparison.
    const struct {
        const char* formula;
        const char* shape;
    } cases[] = {
        {"n = 1 and s <> 'x' or b", "((([n] 3:= [1]) 2:and ([s] 4:<> ['x'])) 1:or [b])"},
        {"(n + 1) * 2 > 3", "([(n + 1) * 2] 5:> [3])"},
        {"n < 1 or (n >= 5 and n <= 9)", "(([n] 7:< [1]) 1:or (([n] 6:>= [5]) 2:and ([n] 8:<= [9])))"},
        {"Upper(s)", "[Upper(s)]"},
        {"not (n > 2)", "[ not (n > 2)]"},
        {"(n = 1) + 1", "[(n = 1) + 1]"},
    };
    for (const auto& c : cases) {
        ParseResult p = Parse(c.formula);
        ASSERT_EQ(p.status, 0) << c.formula;
        ExpressionTree* tree = nullptr;
        ASSERT_EQ(exprCreateTree(p.code.data(), NameOf, nullptr, &tree), 0) << c.formula;
        EXPECT_EQ(Shape(tree), c.shape) << c.formula;
        // The caller owns the tree and releases it once Shape has copied what it needs.
        EXPECT_EQ(exprDestroyTree(tree), 0);
    }
    EXPECT_EQ(exprDestroyTree(nullptr), 0);
    ExpressionTree* tree = nullptr;
    EXPECT_EQ(exprCreateTree((Op(25) + Op(18) + Op(0)).data(), NameOf, nullptr, &tree), -2003);
    // A failed call must leave no tree behind to destroy.
    EXPECT_EQ(tree, nullptr);
}

}  // namespace
