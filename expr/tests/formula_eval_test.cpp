// Evaluating compiled formulas against field values.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "formula_support.h"
#include "test_support.h"

namespace {

using namespace formulatest;

// Values the field callback hands out, by field id; a missing id is blank.
struct Record {
    std::map<uint32_t, double> numbers;
    std::map<uint32_t, uint32_t> words;  // dates and times
    std::map<uint32_t, std::string> texts;
    int calls = 0;
};

// Hands one field value to the evaluator: destination holds the address of the buffer to fill, and
// user is the Record given to exprEval. A nonzero return stops the evaluation.
int FetchField(uint32_t id, void* destination, uint32_t* blank, void* user) {
    Record& r = *static_cast<Record*>(user);
    ++r.calls;
    // The evaluator does not pass this 5 on; it reports -2004.
    if (id == 11) return 5;  // the field "bad" always fails
    *blank = 0;
    if (auto it = r.numbers.find(id); it != r.numbers.end()) {
        std::memcpy(*static_cast<void**>(destination), &it->second, 8);
    } else if (auto w = r.words.find(id); w != r.words.end()) {
        std::memcpy(*static_cast<void**>(destination), &w->second, 4);
    } else if (auto t = r.texts.find(id); t != r.texts.end()) {
        if (id == 9) {
            auto* memo = *static_cast<ExprMemoValue**>(destination);
            memo->text = t->second.data();
            // The evaluator must drop this NUL: "memo text" is handed over with length 10, yet
            // Length(m) is 9.
            memo->length = static_cast<uint32_t>(t->second.size() + 1);  // with its NUL
        } else {
            std::strcpy(*static_cast<char**>(destination), t->second.c_str());
        }
    } else {
        *blank = 1;
    }
    return 0;
}

// Renders a result for comparison. Booleans keep their raw number here, because a true result can
// be 1 or -1.
std::string Show(const ExprResult& r) {
    if (r.blank) return "blank";
    char text[64];
    switch (r.type) {
        case kValueNumber: std::snprintf(text, sizeof text, "%.10g", *static_cast<const double*>(r.value)); return text;
        case kValueText: return "'" + std::string(static_cast<const char*>(r.value), r.length) + "'";
        case kValueDate: return "date " + std::to_string(*static_cast<const uint32_t*>(r.value));
        case kValueTime: return "time " + std::to_string(*static_cast<const uint32_t*>(r.value));
        case kValueBoolean: return "bool " + std::to_string(*static_cast<const int16_t*>(r.value));
        default: return "type " + std::to_string(r.type);
    }
}

// Runs formulas against record_, which starts empty in each test. Eval compiles a text and passes
// the code to Run; tests that build or alter code themselves call Run directly.
class FormulaEval : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        exprtest::FreshConfigDir();
        exprtest::SetYearWindow(80);
        exprtest::StartWithUsLocale();
    }
    std::string Eval(const std::string& formula, int* status = nullptr) {
        ParseResult p = Parse(formula);
        EXPECT_EQ(p.status, 0) << formula;
        return Run(p.code, status);
    }
    std::string Run(const Code& code, int* status = nullptr) {
        ExprResult result{};
        int s = exprEval(code.data(), &result, FetchField, nullptr, &record_);
        if (status) *status = s;
        // The value is turned into a string while the code and the record still exist.
        return s == 0 ? Show(result) : "error " + std::to_string(s);
    }
    Record record_;
};

TEST_F(FormulaEval, OperatorsAndBlanks) {
    const uint32_t day = toDate(1999, 2, 5);
    record_.words[7] = day;
    // Times count hundredths of a second: 23:00 is 8280000, and adding 360000 reaches 8640000, a
    // full day, which wraps to 0.
    record_.words[8] = toTime(23, 0, 0, 0);
    record_.texts[2] = "abc";
    const std::string dayText = std::to_string(day);
    // The number field n stays blank: it counts as 0 in arithmetic, but dividing by it gives
    // blank, as dividing by 0 does, and it compares below 0. Text is read as a number in sums ('x'
    // is 0), while '10' < 9 compares as text and is true. A comparison can yield -1, as in 2 <> 3.
    // "not 1 = 2" is true because not applies after the comparison.
    const struct {
        std::string formula;
        std::string expected;
    } cases[] = {
        {"1 + 2 * 3 - 4 / 8", "6.5"},
        {"-2 * -3", "6"},
        {"n + 5", "5"},
        {"5 - n", "5"},
        {"n - 5", "-5"},
        {"5 / n", "blank"},
        {"5 / 0", "blank"},
        {"n / 5", "0"},
        {"n * 5", "0"},
        {"-n", "0"},
        {"'4' + 1", "5"},
        {"'x' + 1", "1"},
        {"'10' < 9", "bool 1"},
        {"10 < 9", "bool 0"},
        {"2 <> 3", "bool -1"},
        {"3 <> 2", "bool 1"},
        {"n = n", "bool 1"},
        {"n < 0", "bool 1"},
        {"s = 'ABC'", "bool 1"},
        {"s < 'abd'", "bool 1"},
        {"d - d", "0"},
        {"d + 1.7", "date " + std::to_string(day + 1)},
        {"d - 1", "date " + std::to_string(day - 1)},
        {"d > " + dayText + " - 1", "bool 1"},
        {"d = '2/5/1999'", "bool 1"},
        {"t + 360000", "time 0"},
        {"t - t", "0"},
        {"not n", "bool 1"},
        {"n and 1", "bool 0"},
        {"n or 1", "bool 1"},
        {"1 and 0 or 1", "bool 1"},
        {"not 1 = 2", "bool 1"},
        {"(1 + 2) * 3", "9"},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.formula), c.expected) << c.formula;
}

TEST_F(FormulaEval, TextComparisonFollowsTheCaseFlag) {
    record_.texts[2] = "abc";
    // The same text in both fields, so only the case flag of cs can make the results differ.
    record_.texts[4] = "abc";
    EXPECT_EQ(Eval("s = 'ABC'"), "bool 1");
    EXPECT_EQ(Eval("cs = 'ABC'"), "bool 0");
    EXPECT_EQ(Eval("cs > 'ABC'"), "bool 1");
    EXPECT_EQ(Eval("cs = 'abc'"), "bool 1");
    EXPECT_EQ(Eval("cs < 'abcd'"), "bool 1");
    // The flag lives in the code: marking the plain formula changes its result.
    ParseResult p = Parse("s = 'ABC'");
    EXPECT_EQ(exprIsCaseSens(p.code.data()), 0);
    // Answers yes for whatever field id it is asked about.
    auto yes = [](uint32_t, uint32_t* caseSensitive, void*) {
        *caseSensitive = 1;
        return 0;
    };
    EXPECT_EQ(exprSetCase(p.code.data(), yes, nullptr), 0);
    EXPECT_EQ(exprIsCaseSens(p.code.data()), 1);
    // Runs the altered bytes; Eval would compile the formula anew and lose the flag.
    EXPECT_EQ(Run(p.code), "bool 0");
}

TEST_F(FormulaEval, FieldsThroughTheCallback) {
    record_.numbers[1] = 4;
    record_.numbers[5] = 2.5;
    record_.texts[2] = "hello";
    record_.texts[6] = "quoted";
    record_.texts[9] = "memo text";
    // 4 * 2.5, from the fields with ids 1 and 5.
    EXPECT_EQ(Eval("n * T.x"), "10");
    EXPECT_EQ(Eval("Concat(s, '-', \"My Field\")"), "'hello-quoted'");
    EXPECT_EQ(Eval("Length(m)"), "9");
    EXPECT_EQ(Eval("m"), "'memo text'");
    // An empty text evaluates to blank even though the callback reports the field as not blank.
    record_.texts[2] = "";
    EXPECT_EQ(Eval("s"), "blank");
    int status = 0;
    // The 1 is already on the stack when the field fails, so the evaluator has a cell to give
    // back.
    EXPECT_EQ(Eval("1 + bad", &status), "error -2004");
    // The failed evaluation left the stack as it was: a full stack still fits.
    Code full = Op(25);
    for (int i = 0; i < 220; ++i) full = full + Num(1);
    // Each addition turns two cells into one, so 219 of them reduce 220 ones to the single result
    // 220. One cell left over from the failure would make the last literal overflow.
    for (int i = 0; i < 219; ++i) full = full + Op(10);
    EXPECT_EQ(Run(full + Op(0)), "220");
}

TEST_F(FormulaEval, StackHoldsTwoHundredTwentyCells) {
    Code code = Op(25);
    // One literal more than the stack holds; the error comes before any addition runs.
    for (int i = 0; i < 221; ++i) code = code + Num(1);
    for (int i = 0; i < 220; ++i) code = code + Op(10);
    EXPECT_EQ(Run(code + Op(0)), "error -2005");
    // Code built by a caller may hold date and time literals.
    EXPECT_EQ(Run(Op(25) + Word(27, 100) + Num(2) + Op(10) + Op(0)), "date 102");
    // The difference of two times is a plain number, not a time.
    EXPECT_EQ(Run(Op(25) + Word(28, 100) + Word(28, 50) + Op(11) + Op(0)), "50");
}

TEST_F(FormulaEval, NestedFunctionCalls) {
    record_.words[7] = toDate(1999, 2, 5);
    record_.numbers[1] = -2.5;
    // If gives text when one branch is text, so the chosen 3 comes out as '3'; with two numeric
    // branches it stays a number. Round moves halves upward, 2.5 to 3 but -2.5 to -2, unlike the
    // number formats, which move them away from zero. Round(1.005, 2) must give 1.01 although the
    // nearest double lies slightly below 1.005.
    const struct {
        const char* formula;
        const char* expected;
    } cases[] = {
        {"Concat(Upper(Left('hello', 3)), '-', Length('abcd'))", "'HEL-4'"},
        {"If(1 > 2, 'yes', 3)", "'3'"},
        {"If(Abs(n) = 2.5, n * 2, 0)", "-5"},
        {"Round(2.5)", "3"},
        {"Round(n)", "-2"},
        {"Round(1.005, 2)", "1.01"},
        {"Year(d) + 1", "2000"},
        {"FormatNumber(1234.5, '#,##0.00')", "'1,234.50'"},
        {"FormatNumber(-1234.5, '#,##0.00')", "'-1,234.50'"},
        {"FormatDate(d, 'mmmm d, yyyy')", "'February 5, 1999'"},
        {"FormatDate(d, 'dddd yy')", "'Friday 99'"},
        {"Concat()", "blank"},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.formula), c.expected) << c.formula;
}

TEST_F(FormulaEval, LongTextsGrowTheSharedBuffer) {
    record_.texts[2] = std::string(10, 'x');
    // 50 texts of 210 characters (and 151 names and literals while compiling,
    // within the 180 text slots); the buffer grows while
    // earlier texts on the stack stay valid.
    std::string formula = "Concat(s";
    // Each inner call yields the 10 characters of s followed by 200 equal letters, and the letter
    // changes with i so that misplaced pieces show.
    for (int i = 0; i < 50; ++i) formula += ", Concat(s, '" + std::string(200, static_cast<char>('a' + i % 26)) + "')";
    formula += ")";
    ParseResult p = Parse(formula, true, 32768);
    ASSERT_EQ(p.status, 0);
    ExprResult result{};
    // Called directly instead of through Run, because the length and the raw bytes are examined.
    ASSERT_EQ(exprEval(p.code.data(), &result, FetchField, nullptr, &record_), 0);
    ASSERT_EQ(result.length, 10u + 50u * 210u);
    std::string text(static_cast<const char*>(result.value), result.length);
    // The outer s fills positions 0 to 9, so the first inner text starts at 10 with its own ten x,
    // and its letters a start at 20. It was built first and must have survived every later growth.
    EXPECT_EQ(text.substr(10, 10), std::string(10, 'x'));
    EXPECT_EQ(text.substr(20, 200), std::string(200, 'a'));
    // The last piece has i = 49, and 49 % 26 = 23 gives the letter x.
    EXPECT_EQ(text.substr(text.size() - 200), std::string(200, static_cast<char>('a' + 49 % 26)));
}

}  // namespace

namespace {

// Code from outside (a file) fits only when its skips land on operations of
// it, so that running it never leaves it.
TEST(CodeFromOutside, SkipsMustLandOnOperations) {
    // Builds 23 bytes: the start 25, operation 22 with its two-byte skip, two number literals of 9
    // bytes each, and the closing 0.
    const auto code = [](uint16_t skip) {
        // The skip is stored low byte first.
        std::vector<uint8_t> c = {25, 22, static_cast<uint8_t>(skip & 0xFF), static_cast<uint8_t>(skip >> 8)};
        for (int literal = 0; literal < 2; ++literal) {
            c.push_back(16);
            const double one = 1;
            const auto* bytes = reinterpret_cast<const uint8_t*>(&one);
            c.insert(c.end(), bytes, bytes + 8);
        }
        c.push_back(0);
        return c;
    };
    struct Case {
        uint16_t skip;
        int fits;
    } cases[] = {{0, 1}, {9, 1}, {18, 1}, {5, 0}, {19, 0}, {1000, 0}, {0xFFFF, 0}};
    // Skips count from byte 4, just behind the operand: 0 and 9 reach the two literals and 18 the
    // closing 0 at byte 22. A skip of 5 lands inside the first literal, and 19 is already one byte
    // past the end.
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = code(c.skip);
        EXPECT_EQ(exprCodeFits(bytes.data(), static_cast<uint32_t>(bytes.size())), c.fits) << c.skip;
    }
}

}  // namespace
