// A fixed-seed run over damaged module text: random, truncated and mutated
// programs, deep nesting, unterminated strings and blocks, a long line. Each
// ends in a compiled module or a compile error naming a line; a module that
// compiles runs under a statement budget, so nothing hangs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "script_lang.h"

namespace {

using namespace scriptlang;

// Yield answers true 1999 times and false from the 2000th call on, which ends a script whose loop
// lost its exit through an edit.
class BudgetHost : public ScriptHost {
public:
    bool Yield() override { return ++statements < 2000; }
    long statements = 0;
};

// Mixes many statement kinds in a small valid program, so that edits land in different parts of
// the grammar. Undamaged, Fib(6) is 8 and the first branch of the If is the one chosen.
const char* const kSeed =
    "Dim shared(3)\n"
    "Function Fib(n)\n If n < 2 Then Fib = n Else Fib = Fib(n - 1) + Fib(n - 2)\nEnd Function\n"
    "Sub Main(Optional s = \"x\")\n"
    " Dim a(2, 2), i, t\n On Error Resume Next\n"
    " For i = 0 To 2: a(i, i) = i * 1.5 & s: Next i\n"
    " Do While t < 4\n  t = t + 1\n  Select Case t\n   Case 1, 2: t = t & \"\"\n   Case 3 To 4\n    Exit Do\n   Case Else\n  End Select\n Loop\n"
    " While Len(s) < 5: s = s & \"~\": Wend\n"
    " If Fib(6) = 8 Then\n  Call Fib(2)\n ElseIf s <> \"\" Then\n  t = Not t Or &H10\n Else\n  t = Err.Number\n End If\n"
    " For Each v In Array(1, \"two\", 3.5)\n  shared(0) = shared(0) & v\n Next\n"
    "End Sub\n";

// Returns 1 if the text compiled and 0 if not, so that callers can add up the results.
int CompileAndRun(const std::string& text) {
    CompileError error;
    auto module = Compile(text, &error);
    if (!module) {
        // A compile error names a line of the text (or 0 when memory ran out).
        EXPECT_GE(error.line, 0);
        EXPECT_LE(error.line, static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1);
        EXPECT_NE(error.number, 0);
        return 0;
    }
    // Each procedure gets its own host and with it a full budget.
    for (const auto& name : ProcedureNames(*module)) {
        BudgetHost host;
        std::vector<Value> args;
        Value result;
        RunError runError;
        // The outcome is ignored on purpose: damaged code, or Fib called without its argument, may
        // well end in a run error. Returning at all is what counts.
        Run(*module, name, args, host, &result, &runError);
    }
    return 1;
}

TEST(ScriptFuzzSmoke, DamagedTextNeverCrashesOrHangs) {
    // The seed itself must compile; otherwise nearly all its mutations would stop at the same
    // error and little would be run.
    ASSERT_EQ(CompileAndRun(kSeed), 1);
    // A fixed seed makes a failing round come up again on the next run.
    std::mt19937 rng(20261216);
    const std::string seed = kSeed;
    const char* const fragments[] = {"If ", "Then", "End If", "For i = 1 To 3", "Next", "Do", "Loop", "(", ")", "\"",
                                     "_\n", ":", "Select Case x", "Case", "Sub X()", "End Sub", "~", "$", "&H", "Wend",
                                     "Exit For", "On Error GoTo L", "L:", "Set ", "New ", ".", ","};
    int compiled = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = seed;
        int edits = 1 + static_cast<int>(rng() % 6);
        // The check for empty text keeps the modulo below from dividing by zero: truncating at
        // position 0 leaves nothing for the next edit.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            size_t at = rng() % text.size();
            switch (rng() % 5) {
            case 0: text[at] = static_cast<char>(rng() % 256); break;
            // Removes 1 to 20 characters; erase stops at the end of the text if fewer are left.
            case 1: text.erase(at, 1 + rng() % 20); break;
            case 2: text.insert(at, fragments[rng() % (sizeof fragments / sizeof *fragments)]); break;
            case 3: text.resize(at); break;
            // Copies up to 39 characters from one place to another, which can double a block's
            // opening or its end.
            default: text.insert(at, text.substr(rng() % text.size(), rng() % 40)); break;
            }
        }
        compiled += CompileAndRun(text);
    }
    for (int round = 0; round < 300; ++round) {
        // Pure noise of 0 to 399 characters, so empty text can occur as well.
        std::string text(rng() % 400, ' ');
        for (auto& c : text) c = static_cast<char>(rng() % 128);
        CompileAndRun(text);
    }
    // Shows that some edited programs still compiled, so the rounds tested running and not just
    // refusal.
    EXPECT_GT(compiled, 0);
}

TEST(ScriptFuzzSmoke, HostileShapesEndInACompileError) {
    // Nesting this deep would exhaust the stack of a recursive parser that sets no limit; the
    // compiler has to give up with an error first.
    const std::string deepIf = "Sub A()\n" + [] { std::string s; for (int i = 0; i < 100000; ++i) s += "If x Then\n"; return s; }();
    const std::string deepCall = "Sub A()\n x = " + [] { std::string s; for (int i = 0; i < 100000; ++i) s += "f("; return s; }();
    // Unlike the two above, this text is complete, so its depth is the only reason to refuse it.
    // The same goes for longChain and longSum.
    const std::string deepNot = "Sub A()\n x = " + [] { std::string s; for (int i = 0; i < 100000; ++i) s += "Not -"; return s + "1\nEnd Sub\n"; }();
    // Refused for the missing closing quote, not for its length: the statement line further down
    // is as long and compiles.
    const std::string longLine = "Sub A()\n x = \"" + std::string(1 << 20, 'a') + "\nEnd Sub\n";
    const std::string longChain = "Sub A()\n x = a" + [] { std::string s; for (int i = 0; i < 100000; ++i) s += ".b"; return s + "\nEnd Sub\n"; }();
    const std::string longSum = "Sub A()\n x = 0" + [] { std::string s; for (int i = 0; i < 100000; ++i) s += " + 1"; return s + "\nEnd Sub\n"; }();
    for (const std::string* text : {&deepIf, &deepCall, &deepNot, &longLine, &longChain, &longSum}) {
        CompileError error;
        EXPECT_EQ(Compile(*text, &error), nullptr);
        EXPECT_GE(error.line, 1);
    }
    // A megabyte line of well-formed statements compiles and runs.
    std::string statements;
    while (statements.size() < (1u << 20)) statements += "x = x + 1: ";
    CompileError error;
    auto module = Compile("Function A()\n" + statements + "A = x\nEnd Function\n", &error);
    ASSERT_NE(module, nullptr) << error.message;
    // A plain host rather than BudgetHost, whose budget would end this run long before the last
    // statement.
    ScriptHost host;
    std::vector<Value> args;
    Value result;
    RunError runError;
    EXPECT_EQ(scriptlang::Run(*module, "A", args, host, &result, &runError), 0);
    // Each statement is 11 characters with one colon, so filling 1048576 characters takes 95326 of
    // them. x counts up from empty, so the result must equal the number of colons.
    EXPECT_EQ(result.number(), std::count(statements.begin(), statements.end(), ':'));
}

}  // namespace
