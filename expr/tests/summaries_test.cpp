// Running summaries: a formula's summary state reset, fed record by record
// and read by the evaluation.
#include <vector>

#include "family_support.h"
#include "summaries.h"

namespace {

using familytest::FieldValues;

// Holds one compiled formula with its running state. Compile has to come first; Feed then changes
// the state record by record, and Value evaluates the same code against it.
class Summaries : public familytest::FamilyTest {
protected:
    void Compile(const std::string& formula) {
        formulatest::ParseResult p = formulatest::Parse(formula);
        ASSERT_EQ(p.status, 0) << formula;
        code_ = p.code;
        // Eight bytes more than the formula asked for, all filled with 0xAB. The reset must clear
        // its own part and leave the extra bytes alone, which StateStaysInsideItsPart checks.
        state_.assign(p.summarySize + 8, 0xAB);
        ASSERT_EQ(exprSumInit(code_.data(), state_.data()), 0);
    }
    // Feeds one record: a number in field n (none for a blank).
    int Feed(const FieldValues& r, bool adding = true) {
        // The record is kept, so a later Value() evaluates with the record fed last.
        record_ = r;
        return adding ? exprSumInc(code_.data(), familytest::FetchField, state_.data(), &record_)
                      : exprSumDec(code_.data(), familytest::FetchField, state_.data(), &record_);
    }
    // The keys are the field ids of KnownFields: 1 is n and 7 is d. Numbers, dates or times, and
    // texts each have their own map in FieldValues.
    static FieldValues Number(double v) { return FieldValues{{{1, v}}, {}, {}}; }
    static FieldValues Day(uint32_t v) { return FieldValues{{}, {{7, v}}, {}}; }
    std::string Value() {
        ExprResult result{};
        const int s = exprEval(code_.data(), &result, familytest::FetchField, state_.data(), &record_);
        // An evaluation error becomes text too, so it shows up in the failed comparison instead of
        // passing as a value.
        return s == 0 ? familytest::Show(result) : "error " + std::to_string(s);
    }
    formulatest::Code code_;
    std::vector<uint8_t> state_;
};

TEST_F(Summaries, AverageAddsRemovesAndSkipsBlanks) {
    Compile("Average(n)");
    EXPECT_EQ(Value(), "blank");
    ASSERT_EQ(Feed(Number(2)), 0);
    ASSERT_EQ(Feed(FieldValues{}), 0);  // a blank changes nothing
    ASSERT_EQ(Feed(Number(4)), 0);
    EXPECT_EQ(Value(), "3");
    // Removing 4 leaves a sum of 2 over one record, so the average goes from 6 / 2 to 2 / 1.
    ASSERT_EQ(Feed(Number(4), false), 0);
    EXPECT_EQ(Value(), "2");
    // Resetting the same state is enough to start over; the code needn't be compiled again.
    ASSERT_EQ(exprSumInit(code_.data(), state_.data()), 0);
    EXPECT_EQ(Value(), "blank");
}

TEST_F(Summaries, AverageOfDatesAndTimesKeepsTheirType) {
    const uint32_t d = toDate(1999, 12, 31);
    Compile("Average(d)");
    Feed(Day(d));
    Feed(Day(d + 1));
    // The average of d and d + 1 lies halfway and is rounded down to d. With d + 2 added, the
    // middle day d + 1 comes out exactly.
    EXPECT_EQ(Value(), "date " + std::to_string(d));
    Feed(Day(d + 2));
    EXPECT_EQ(Value(), "date " + std::to_string(d + 1));
    Compile("Average(t)");
    Feed(FieldValues{{}, {{8, 100}}, {}});
    Feed(FieldValues{{}, {{8, 201}}, {}});
    EXPECT_EQ(Value(), "time 150");  // floor((301 + 0.5) / 2)
}

TEST_F(Summaries, CountSumMinMaxSpreadAndPresentValue) {
    struct Row {
        std::string formula, expected;
    };
    // The rows are fed 2, blank, 4 and 8, and the blank doesn't count. The squares add up to 84,
    // so the variance is 84 / 3 - (14 / 3)² = 6.222222222, divided by the count of three and not
    // by two. The last row shows that the rest of the formula is applied to the finished summary:
    // 8 * 2 + 1.
    const std::vector<Row> rows = {
        {"Count(n)", "3"},        {"Sum(n)", "14"},  {"Min(n)", "2"},   {"Max(n)", "8"},
        {"StdDev(n)", "2.494438258"}, {"Variance(n)", "6.222222222"},
        {"Max(n) * 2 + 1", "17"},
    };
    for (const Row& row : rows) {
        Compile(row.formula);
        for (const FieldValues& r : {Number(2), FieldValues{}, Number(4), Number(8)}) ASSERT_EQ(Feed(r), 0);
        EXPECT_EQ(Value(), row.expected) << row.formula;
    }
}

TEST_F(Summaries, ExtremesOfBlanksAndRemovals) {
    Compile("Max(n)");
    Feed(FieldValues{});
    EXPECT_EQ(Value(), "blank");
    // Negative values show that the first number is taken as it is. Compared with the zeroed
    // state, neither would ever become the maximum.
    Feed(Number(-5));
    Feed(Number(-7));
    Feed(Number(-5), false);  // removing does not undo a maximum
    EXPECT_EQ(Value(), "-5");
    Compile("Min(d)");
    Feed(Day(730000));
    Feed(Day(729000));
    EXPECT_EQ(Value(), "date 729000");
}

TEST_F(Summaries, NetPresentValueAndTextArguments) {
    Compile("NPV(n, 0.1)");
    Feed(Number(110));
    Feed(FieldValues{});
    Feed(Number(121));
    // The first value is discounted once and the second twice: 110 / 1.1 + 121 / 1.21 = 200. The
    // blank between them takes up no period.
    EXPECT_EQ(Value(), "200");
    Compile("Sum(s)");
    Feed(FieldValues{{}, {}, {{2, "2.5"}}});
    Feed(FieldValues{{}, {}, {{2, "abc"}}});  // no number: counts as blank
    Feed(FieldValues{{}, {}, {{2, "1"}}});
    EXPECT_EQ(Value(), "3.5");
    Compile("Count(s)");
    Feed(FieldValues{{}, {}, {{2, "abc"}}});
    Feed(FieldValues{{}, {}, {{2, "7"}}});
    // Count takes in only texts that read as numbers, so "abc" is left out and "7" is counted.
    EXPECT_EQ(Value(), "1");
}

TEST_F(Summaries, StateStaysInsideItsPart) {
    Compile("StdDev(n)");
    // 20 bytes of state for StdDev and the 8 extra bytes from Compile.
    ASSERT_EQ(state_.size(), 28u);
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(state_[i], 0) << i;
    for (size_t i = 20; i < 28; ++i) EXPECT_EQ(state_[i], 0xAB) << i;
    Feed(Number(3));
    for (size_t i = 20; i < 28; ++i) EXPECT_EQ(state_[i], 0xAB) << i;
}

TEST_F(Summaries, SummaryFunctionNumberAndBadCode) {
    Compile("Count(n) + 1");
    EXPECT_EQ(exprGetSummaryFunction(code_.data()), 62);
    EXPECT_EQ(exprGetSummaryFunction(formulatest::Parse("Abs(n) + 1").code.data()), 0);
    // Code without a summary is no error: there is nothing to feed and the call returns 0.
    EXPECT_EQ(exprSumInc(formulatest::Parse("Abs(n) + 1").code.data(), familytest::FetchField, state_.data(),
                         &record_),
              0);
    using namespace formulatest;
    // Three broken layouts: a summary with no skip before it, a skip whose argument runs into the
    // end op before any summary, and a second skip inside the first. In the last, Skip(11) has the
    // right length for the 3 + 8 bytes after it, so the nesting alone is refused.
    const Code noSkip = Op(25) + Field(0, 1, 8) + Summary(62, 1, 0) + Op(0);
    const Code endInside = Op(25) + Skip(8) + Field(0, 1, 8) + Op(0);
    const Code skipInside = Op(25) + Skip(11) + Skip(8) + Field(0, 1, 8) + Summary(62, 1, 0) + Op(0);
    for (const Code& bad : {noSkip, endInside, skipInside})
        EXPECT_EQ(exprSumInc(bad.data(), familytest::FetchField, state_.data(), &record_), kExprSummaryNotDelimited)
            << Hex(bad);
}

// A field callback that fails for every field; its nonzero return comes back from exprSumInc as
// kExprUnknownName.
int FailingField(uint32_t, void*, uint32_t*, void*) { return 1; }

TEST_F(Summaries, ErrorsOfTheArgumentComeBack) {
    Compile("Sum(n)");
    EXPECT_EQ(exprSumInc(code_.data(), FailingField, state_.data(), &record_), kExprUnknownName);
    Feed(Number(1));
    // The failed record must leave nothing in the sum, so the 1 fed after it is the whole result.
    EXPECT_EQ(Value(), "1");
}

}  // namespace
