// Programs and their results by the language's rules: coercion, comparison,
// errors, ByRef and Optional, arrays, For Each, On Error, Select Case.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "script_lang.h"

namespace {

using namespace scriptlang;

// A collection of three named items whose default member is its Text.
class FakeItem : public ScriptObject {
public:
    explicit FakeItem(std::string text) : text_(std::move(text)) {}
    std::string ClassName() const override { return "Field"; }
    // An empty member name is how the default member arrives, so T = f reads the text. On a Put
    // the new value is the last argument and result is left untouched.
    int Invoke(const std::string& member, MemberAccess access, std::vector<Value>& args, Value* result) override {
        if (member.empty() || member == "Text" || member == "text") {
            if (access == MemberAccess::Put) { text_ = ToText(args.back()); return 0; }
            *result = Value::String(text_);
            return 0;
        }
        return kErrNoSuchMember;
    }
    std::string text_;
};

class FakeCollection : public ScriptObject {
public:
    std::string ClassName() const override { return "Fields"; }
    int Invoke(const std::string& member, MemberAccess, std::vector<Value>& args, Value* result) override {
        if (member == "Count") { *result = Value::Long(3); return 0; }
        // Positions are zero-based, so Item(1) is b. at() throws std::out_of_range past the last
        // item instead of returning an error number, so scripts here must stay within 0 to 2.
        if (member == "Item" && args.size() == 1) { *result = Value::Object(items_.at(static_cast<size_t>(args[0].number()))); return 0; }
        return kErrNoSuchMember;
    }
    int Enumerate(std::vector<Value>* items) override {
        for (auto& i : items_) items->push_back(Value::Object(i));
        return 0;
    }
    std::vector<std::shared_ptr<FakeItem>> items_{std::make_shared<FakeItem>("a"), std::make_shared<FakeItem>("b"),
                                                  std::make_shared<FakeItem>("c")};
};

// Script changes to the shared items, the logged calls and the statement count stay in the host
// after a run, so the table-driven tests make a new one for each case.
class RecordingHost : public ScriptHost {
public:
    bool Yield() override { return ++statements < statementLimit; }
    bool LookupGlobal(const std::string& name, Value* value) override {
        if (name == "Fields") { *value = Value::Object(fields); return true; }
        if (name == "VlmWorkSheet") { *value = Value::Constant(0x3F000010); return true; }
        return false;
    }
    // found and the return value are separate answers: an unknown name gives found false with
    // status 0, and the engine then raises kErrUndefinedProc itself. For a known one each argument
    // is logged with a bar after it, so hi, 0 and t become hi|0|t|.
    int CallFunction(const std::string& name, std::vector<Value>& args, Value* result, bool* found) override {
        *found = name == "MessageBox";
        if (*found) {
            std::string line;
            for (auto& a : args) line += ToText(a) + "|";
            calls.push_back(line);
            *result = Value::Integer(1);
        }
        return 0;
    }
    int CreateObject(const std::string& className, std::vector<Value>& args, Value* result) override {
        if (className != "Field") return kErrUndefinedProc;
        *result = Value::Object(std::make_shared<FakeItem>(args.empty() ? "" : ToText(args[0])));
        return 0;
    }
    std::shared_ptr<FakeCollection> fields = std::make_shared<FakeCollection>();
    std::vector<std::string> calls;
    long statements = 0;
    long statementLimit = 1000000;
};

// status is 0 on success, the positive number for a run-time error and the negated number for a
// compile error, so a test that expects a run-time error cannot pass on a source that failed to
// compile.
struct Outcome {
    int status = 0;
    int line = 0;
    Value value;
    std::string compileError;
};

Outcome RunText(const std::string& source, RecordingHost& host, const std::string& proc = "T") {
    Outcome o;
    CompileError ce;
    auto m = Compile(source, &ce);
    if (!m) {
        o.status = -ce.number;
        o.line = ce.line;
        o.compileError = ce.message;
        return o;
    }
    std::vector<Value> args;
    RunError re;
    o.status = Run(*m, proc, args, host, &o.value, &re);
    o.line = re.line;
    return o;
}

// The body of Function T; the result is its value as text and its tag.
struct Case {
    const char* body;
    const char* text;
    Tag tag;
};

// Powers group from the left, 2 ^ 3 ^ 2 = 8 ^ 2 = 64, and bind tighter than the sign, so -2 ^ 2 =
// -4. A sum too big for its type widens, Integer to Long at 32768 and Long to Double at
// 2147483648. Plus adds when one side is a number but joins two strings, and 5 = "5" is False
// because comparison does not convert.
TEST(ScriptLanguage, ExpressionsAndStatementsGiveTheirValues) {
    // CInt rounds halves to the even number, so 2.5, 3.5 and -2.5 give 2, 4 and -2. A For counter
    // ends one step past its limit, 0 after 3 To 1 Step -1, but keeps its value on Exit For.
    // Assigning an array copies it. Dim a(3) has the indexes 0 to 3, so a(3) = 9, UBound 3 and
    // LBound 0 join to 930.
    const Case cases[] = {
        {"T = 1 + 2 * 3", "7", Tag::Integer},
        {"T = 2 ^ 3 ^ 2", "64", Tag::Double},
        {"T = -2 ^ 2", "-4", Tag::Double},
        {"T = 32767 + 1", "32768", Tag::Long},
        {"T = 2147483647 + 1", "2147483648", Tag::Double},
        {"T = 7 \\ 2 & \"/\" & 7 Mod 3 & \"/\" & -7 Mod 3", "3/1/-1", Tag::String},
        {"T = 1 / 4", "0.25", Tag::Double},
        {"T = 0.1 + 0.2", "0.3", Tag::Double},
        {"T = \"4\" + 1", "5", Tag::Double},
        {"T = \"4\" + \"1\"", "41", Tag::String},
        {"T = \"a\" & 1 & True", "a1True", Tag::String},
        {"T = \"ab\"\"c\"", "ab\"c", Tag::String},
        {"T = (1 < 2) And (\"b\" > \"a\")", "True", Tag::Boolean},
        {"T = 5 = \"5\"", "False", Tag::Boolean},
        {"T = Not True Or False", "False", Tag::Boolean},
        {"T = 6 And 3", "2", Tag::Integer},
        {"T = Not 0", "-1", Tag::Integer},
        {"T = x = Empty", "True", Tag::Boolean},
        {"T = &HFF + &H10000", "65791", Tag::Long},
        {"T = CInt(2.5) & CInt(3.5) & CInt(-2.5)", "24-2", Tag::String},
        {"T = Len(\"abc\") & Left(\"abcd\", 2) & Right(\"abcd\", 1) & Mid(\"abcdef\", 2, 3)", "3abdbcd", Tag::String},
        {"T = InStr(\"hello\", \"l\") & InStr(4, \"hello\", \"l\") & InStr(\"x\", \"y\")", "340", Tag::String},
        {"T = UCase(\"aB\") & LCase(\"aB\") & \"[\" & Trim(\"  x \") & \"]\"", "ABab[x]", Tag::String},
        {"If 1 > 2 Then T = \"a\" Else T = \"b\"", "b", Tag::String},
        {"If 1 > 2 Then\n T = 1\nElseIf 2 > 1 Then\n T = 2\nElse\n T = 3\nEnd If", "2", Tag::Integer},
        {"For i = 1 To 10 Step 3\n T = T & i\nNext i", "14710", Tag::String},
        {"For i = 3 To 1 Step -1\n T = T & i\nNext\nT = T & i", "3210", Tag::String},
        {"For i = 1 To 0\n T = \"ran\"\nNext", "", Tag::Empty},
        {"For i = 1 To 10\n If i = 4 Then Exit For\nNext\nT = i", "4", Tag::Integer},
        {"Do While n < 5\n n = n + 2\nLoop\nT = n", "6", Tag::Integer},
        {"Do\n n = n + 1\nLoop Until n >= 3\nT = n", "3", Tag::Integer},
        {"Do\n n = n + 1\n If n = 7 Then Exit Do\nLoop\nT = n", "7", Tag::Integer},
        {"While n < 3\n n = n + 1\nWend\nT = n", "3", Tag::Integer},
        {"Dim a(3)\nFor i = 0 To 3\n a(i) = i * i\nNext\nT = a(3) & UBound(a) & LBound(a)", "930", Tag::String},
        {"Dim g(1 To 2, 0 To 1)\ng(2, 1) = \"x\"\nT = g(2, 1) & UBound(g, 2) & LBound(g, 1)", "x11", Tag::String},
        {"Dim a(2)\na(0) = 1\nb = a\nb(0) = 2\nT = a(0) & b(0)", "12", Tag::String},
        {"Dim a()\nReDim a(2)\na(2) = 5\nReDim Preserve a(4)\nT = a(2) & UBound(a)", "54", Tag::String},
        {"For Each v In Array(1, \"b\", 3)\n T = T & v\nNext", "1b3", Tag::String},
        {"For Each f In Fields\n T = T & f.Text\nNext", "abc", Tag::String},
        {"T = Fields.Item(1) & Fields.Count", "b3", Tag::String},
        {"Set f = Fields.Item(2)\nf.Text = \"z\"\nT = Fields.Item(2).Text", "z", Tag::String},
        {"Dim f As New Field(\"q\")\nT = f", "q", Tag::String},
        {"Set f = Nothing\nT = f Is Nothing", "True", Tag::Boolean},
        {"T = $VlmWorkSheet = &H3F000010", "True", Tag::Boolean},
        {"Const K = 4\nT = K * 2", "8", Tag::Integer},
        {"T = MessageBox(\"hi\", 0, \"t\")", "1", Tag::Integer},
        {"T = MessageBox(\"hi\", , \"t\")", "1", Tag::Integer},
        {"x = 1 + _\n 2\nT = x", "3", Tag::Integer},
        {"x = 1: y = 2: T = x + y ' comment\nRem more", "3", Tag::Integer},
        {"~my~ var = 5\nT = ~my~ var", "5", Tag::Integer},
        {"T = VarType(1) & VarType(100000) & VarType(1.5) & VarType(\"\") & VarType(True)", "235811", Tag::String},
        {"Dim a(2)\nSet f = New Field(\"q\")\nT = TypeName(1) & TypeName(x) & TypeName(a) & TypeName(f) & TypeName(Nothing)",
         "IntegerEmptyVariant()FieldNothing", Tag::String},
    };
    for (const auto& c : cases) {
        RecordingHost host;
        Outcome o = RunText(std::string("Function T()\n") + c.body + "\nEnd Function\n", host);
        EXPECT_EQ(o.status, 0) << c.body << " line " << o.line << " " << o.compileError;
        EXPECT_EQ(ToText(o.value), c.text) << c.body;
        EXPECT_EQ(o.value.tag(), c.tag) << c.body;
    }
}

// Date values count days from 30 December 1899, the time of day as the
// fraction, and read as m/d/yyyy h:mm:ss.
TEST(ScriptLanguage, DatesCountDaysFromTheEndOf1899) {
    // Month and day may run over either way: month -1 of 2025 is November 2024, and its day 31
    // becomes 1 December. The fraction counts forward even for negative values, so -1.25 is day
    // -1, 29 December 1899, at 6:00 AM. 46372.9999999 is less than a hundredth of a second short
    // of midnight and rounds up to the next day. A day part of zero prints the time alone, other
    // whole numbers the date alone.
    const Case cases[] = {
        {"T = DateSerial(2026, 12, 16)", "12/16/2026", Tag::Date},
        {"T = CDbl(DateSerial(2026, 12, 16))", "46372", Tag::Double},
        {"T = DateSerial(2026, 13, 1)", "1/1/2027", Tag::Date},
        {"T = DateSerial(2024, 3, 0)", "2/29/2024", Tag::Date},
        {"T = DateSerial(2025, -1, 31)", "12/1/2024", Tag::Date},
        {"T = DateSerial(1900, 3, 1) - DateSerial(1900, 2, 28)", "1", Tag::Double},
        {"T = CDate(0)", "12:00:00 AM", Tag::Date},
        {"T = CDate(0.75)", "6:00:00 PM", Tag::Date},
        {"T = CDate(-1.25)", "12/29/1899 6:00:00 AM", Tag::Date},
        {"T = DateSerial(2026, 12, 16) + 1.5", "12/17/2026 12:00:00 PM", Tag::Date},
        {"T = 1 + DateSerial(2026, 12, 16)", "12/17/2026", Tag::Date},
        {"T = CDate(46372.9999999)", "12/17/2026", Tag::Date},
        {"d = CDate(46372 + (13 * 3600 + 5 * 60 + 9) / 86400)\n"
         "T = Year(d) & \"-\" & Month(d) & \"-\" & Day(d) & \" \" & Hour(d) & \":\" & Minute(d) & \":\" & Second(d)",
         "2026-12-16 13:5:9", Tag::String},
        {"T = VarType(CDate(1)) & TypeName(CDate(1))", "7Date", Tag::String},
        {"T = DateSerial(2026, 1, 1) < DateSerial(2026, 1, 2)", "True", Tag::Boolean},
        {"T = CDate(\"December 16, 2026 6:00 PM\") - DateSerial(2026, 12, 16)", "0.75", Tag::Double},
        {"T = CDate(\"2026-12-16\") + 1", "12/17/2026", Tag::Date},
        {"T = Year(\"12/16/2026\") & Month(\"2026-2-1\") & Hour(\"2:30 PM\")", "2026214", Tag::String},
        {"T = IsDate(\"12/16/2026\") & IsDate(\"2/30/2026\") & IsDate(Now0) & IsDate(CDate(1))", "TrueFalseFalseTrue",
         Tag::String},
    };
    for (const auto& c : cases) {
        RecordingHost host;
        Outcome o = RunText(std::string("Function T()\n") + c.body + "\nEnd Function\n", host);
        EXPECT_EQ(o.status, 0) << c.body << " line " << o.line << " " << o.compileError;
        EXPECT_EQ(ToText(o.value), c.text) << c.body;
        EXPECT_EQ(o.value.tag(), c.tag) << c.body;
    }
    // Errors split by cause: numbers outside the date range overflow, while text that is no date,
    // such as 30 February or hour 25, is a type mismatch. The string 2020 alone is not read as a
    // year.
    const struct { const char* body; int number; } errors[] = {
        {"T = DateSerial(10000, 1, 1)", kErrOverflow},
        {"T = CDate(-657435)", kErrOverflow},
        {"T = CDate(\"2/30/2020\")", kErrTypeMismatch},
        {"T = CDate(\"soon\")", kErrTypeMismatch},
        {"T = CDate(\"1/1/99 25:00\")", kErrTypeMismatch},
        {"T = Year(\"2020\")", kErrTypeMismatch},
        {"T = DateSerial(2020, 1)", kErrWrongArgCount},
    };
    for (const auto& c : errors) {
        RecordingHost host;
        EXPECT_EQ(RunText(std::string("Function T()\n") + c.body + "\nEnd Function\n", host).status, c.number)
            << c.body;
    }
}

// Singles keep seven digits; with integers they stay Single, with a
// Double or Long they give a Double.
TEST(ScriptLanguage, SinglesKeepSevenDigits) {
    // CSng(0.1) is stored as about 0.10000000149, and adding the Double 0.2 brings that difference
    // to light as 0.300000001490116. The literal 100000 is a Long, being above 32767, so the sum
    // with it is a Double, whereas dividing by the Integer 3 stays Single. Raising to a power
    // gives a Double even from a Single.
    const Case cases[] = {
        {"T = CSng(0.1)", "0.1", Tag::Single},
        {"T = CSng(1) / 3", "0.3333333", Tag::Single},
        {"T = CSng(2.5) * 2 + CSng(1)", "6", Tag::Single},
        {"T = CSng(0.1) + 0.2", "0.300000001490116", Tag::Double},
        {"T = CSng(1) + 100000", "100001", Tag::Double},
        {"T = CSng(2) ^ 2", "4", Tag::Double},
        {"T = VarType(CSng(1)) & TypeName(CSng(1))", "4Single", Tag::String},
        {"T = CInt(CSng(2.5))", "2", Tag::Integer},
    };
    for (const auto& c : cases) {
        RecordingHost host;
        Outcome o = RunText(std::string("Function T()\n") + c.body + "\nEnd Function\n", host);
        EXPECT_EQ(o.status, 0) << c.body << " line " << o.line << " " << o.compileError;
        EXPECT_EQ(ToText(o.value), c.text) << c.body;
        EXPECT_EQ(o.value.tag(), c.tag) << c.body;
    }
    RecordingHost host;
    // 1E+39 exceeds the largest Single, about 3.4E+38, and has to give an overflow error instead
    // of infinity.
    EXPECT_EQ(RunText("Function T()\nT = CSng(1E+39)\nEnd Function\n", host).status, kErrOverflow);
}

TEST(ScriptLanguage, SelectCaseMatchesValuesRangesAndComparisons) {
    // The first matching clause wins. Text ranks above numbers, so "y" satisfies Is > 10 and gives
    // big, while "x" gives text because its own clause comes first. The 10 shows that a range
    // includes its upper end.
    const struct { const char* value; const char* expected; } cases[] = {
        {"1", "one"}, {"3", "list"}, {"5", "list"}, {"7", "range"}, {"10", "range"}, {"11", "big"},
        {"-1", "else"}, {"\"x\"", "text"}, {"\"y\"", "big"},
    };
    const std::string src =
        "Function T(v)\n"
        " Select Case v\n"
        "  Case 1: T = \"one\"\n"
        "  Case 3, 5\n   T = \"list\"\n"
        "  Case 6 To 10\n   T = \"range\"\n"
        "  Case \"x\"\n   T = \"text\"\n"
        "  Case Is > 10\n   T = \"big\"\n"
        "  Case Else\n   T = \"else\"\n"
        " End Select\n"
        "End Function\n"
        "Function Probe()\n";
    for (const auto& c : cases) {
        RecordingHost host;
        Outcome o = RunText(src + " Probe = T(" + c.value + ")\nEnd Function\n", host, "Probe");
        EXPECT_EQ(o.status, 0) << c.value << " " << o.compileError;
        EXPECT_EQ(ToText(o.value), c.expected) << c.value;
    }
}

TEST(ScriptLanguage, ByRefByValAndOptionalArguments) {
    RecordingHost host;
    // x starts at 1. The first Bump adds 1, the default 10 and, d being left out, 100, giving 112,
    // while the ByVal y stays 1. With 0 and 1 passed it adds just 1, giving 113. The parentheses
    // in (x) pass a copy, so x stays 113. An empty place between commas takes the default too: 113
    // + 1 + 10 = 124, then 124 + 1 + 10 + 100 = 235.
    Outcome o = RunText(
        "Sub Bump(ByRef a, ByVal b, Optional c = 10, Optional d)\n"
        " a = a + 1\n b = b + 1\n a = a + c\n If IsEmpty(d) Then a = a + 100\n"
        "End Sub\n"
        "Sub Fill(arr)\n arr(0) = \"set\"\nEnd Sub\n"
        "Function T()\n"
        " x = 1: y = 1\n Bump x, y\n T = x & \",\" & y\n"
        " Bump x, y, 0, 1\n T = T & \",\" & x\n"
        " Call Bump((x), y)\n T = T & \",\" & x\n"
        " Dim a(1)\n Fill a\n T = T & \",\" & a(0)\n"
        " Bump x, y, , 1\n T = T & \",\" & x\n"
        " Call Bump(x, y, , )\n T = T & \",\" & x\n"
        "End Function\n",
        host);
    EXPECT_EQ(o.status, 0) << o.compileError;
    EXPECT_EQ(ToText(o.value), "112,1,113,113,set,124,235");
    // Only an Optional parameter may be left out.
    RecordingHost host2;
    // b is not Optional, so the gap is refused at run time, on the line of the call and not of the
    // Sub.
    o = RunText("Sub Bump(a, b, Optional c)\nEnd Sub\nSub T()\n Bump 1, , 3\nEnd Sub\n", host2);
    EXPECT_EQ(o.status, kErrArgumentNotOptional);
    EXPECT_EQ(o.line, 4);
}

// A name that is nothing yet, passed by reference, becomes the caller's
// variable; names of constants, globals and functions pass their values.
TEST(ScriptLanguage, UndeclaredNamesPassedByReferenceBecomeVariables) {
    RecordingHost host;
    // fresh goes from Empty to 1 and then 2, by the plain call and by the Call form. Inc changes a
    // copy of VlmWorkSheet and of the result of Seven, so its n + 1 is lost and both read as
    // before.
    Outcome o = RunText(
        "Sub Inc(n)\n n = n + 1\nEnd Sub\n"
        "Function Seven()\n Seven = 7\nEnd Function\n"
        "Function T()\n"
        " Inc fresh\n Call Inc(fresh)\n Inc VlmWorkSheet\n Inc Seven\n"
        " T = fresh & \",\" & (VlmWorkSheet = &H3F000010) & \",\" & Seven\n"
        "End Function\n",
        host);
    EXPECT_EQ(o.status, 0) << o.compileError;
    EXPECT_EQ(ToText(o.value), "2,True,7");
}

TEST(ScriptLanguage, RecursionAndFunctionResults) {
    RecordingHost host;
    // Inside Fact the bare name on the left sets the result, while Fact(n - 1) calls again, so
    // each level needs its own n and result. From 8! = 40320 on, the product no longer fits an
    // Integer and has to widen.
    Outcome o = RunText(
        "Function Fact(n)\n If n <= 1 Then\n  Fact = 1\n Else\n  Fact = n * Fact(n - 1)\n End If\nEnd Function\n"
        "Function T()\n T = Fact(10)\nEnd Function\n",
        host);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(ToText(o.value), "3628800");
}

// Run-time errors arrive by number with the line they happened on.
TEST(ScriptLanguage, RunTimeErrorsByNumberAndLine) {
    const struct { const char* body; int number; int line; } cases[] = {
        {"x = 1\nT = 1 / 0", kErrDivideByZero, 3},
        {"T = 0 / 0", kErrOverflow, 2},
        {"T = 5 \\ 0", kErrDivideByZero, 2},
        {"T = \"a\" + 1", kErrTypeMismatch, 2},
        {"T = CInt(40000)", kErrOverflow, 2},
        {"Dim a(2)\nT = a(3)", kErrSubscript, 3},
        {"Dim a(2)\nT = a(1, 1)", kErrSubscript, 3},
        {"Set x = Nothing\nT = x.Text", kErrObjectNotSet, 3},
        {"x = 5\nT = x.Text", kErrObjectRequired, 3},
        {"T = Fields.Nope", kErrNoSuchMember, 2},
        {"Undefined 1, 2", kErrUndefinedProc, 2},
        {"x = 1\nT = Recurse(x, )", kErrWrongArgCount, 3},
        {"T = Mid(\"abc\", 0)", kErrInvalidCall, 2},
        {"For Each v In 5\nNext", kErrNotEnumerable, 2},
        {"Err.Raise 1234", 1234, 2},
        {"T = Recurse(1)", kErrOutOfStack, 5},
        {"x = Space(20000000)", kErrOutOfMemory, 2},
        {"Dim a(5000, 5000)", kErrOutOfMemory, 2},
    };
    for (const auto& c : cases) {
        RecordingHost host;
        Outcome o = RunText(std::string("Function T()\n") + c.body +
                                "\nEnd Function\nFunction Recurse(n)\n Recurse = Recurse(n + 1)\nEnd Function\n",
                            host);
        EXPECT_EQ(o.status, c.number) << c.body << " " << o.compileError;
        EXPECT_EQ(o.line, c.line) << c.body;
    }
}

// The engine's error texts, as its bundle would give them.
std::string BundleText(int number) {
    // Number 1 serves as the prefix for numbers that have no text of their own, which an empty
    // string signals.
    switch (number) {
    case 1: return "Run-time error ";
    case kErrDivideByZero: return "Division by zero";
    case kErrTypeMismatch: return "Type mismatch";
    default: return "";
    }
}

TEST(ScriptLanguage, ErrorTextsComeFromTheEngineTexts) {
    SetErrorTexts(&BundleText);
    EXPECT_EQ(ErrorText(kErrTypeMismatch), "Type mismatch");
    EXPECT_EQ(ErrorText(kErrSubscript), "Run-time error 9");
    EXPECT_EQ(ErrorText(1), "Run-time error 1");
    SetErrorTexts(nullptr);
    // With no text function installed there is no prefix either, and a plain Error 13 remains.
    EXPECT_EQ(ErrorText(kErrTypeMismatch), "Error 13");
}

TEST(ScriptLanguage, OnErrorResumeNextAndGoToSetErr) {
    SetErrorTexts(&BundleText);
    RecordingHost host;
    // The failed division leaves x Empty, hence the gap in 11,,0. d saves the description before
    // Err.Clear wipes it. Under GoTo Handler the failed product jumps past the next assignment to
    // the label, and Exit Function would keep a run without error from falling into the handler.
    Outcome o = RunText(
        "Function T()\n"
        " On Error Resume Next\n"
        " x = 1 / 0\n"
        " T = Err.Number & \",\" & x\n"
        " d = Err.Description\n"
        " Err.Clear\n"
        " T = T & \",\" & Err.Number\n"
        " On Error GoTo Handler\n"
        " y = \"a\" * 2\n"
        " T = \"not reached\"\n"
        " Exit Function\n"
        "Handler:\n"
        " T = T & \",\" & Err.Number & \",\" & d & \",\" & Err.Description\n"
        "End Function\n",
        host);
    EXPECT_EQ(o.status, 0) << o.compileError;
    EXPECT_EQ(ToText(o.value), "11,,0,13,Division by zero,Type mismatch");
    SetErrorTexts(nullptr);

    // After On Error GoTo 0 an error reaches the caller again.
    RecordingHost host2;
    Outcome o2 = RunText("Function T()\n On Error Resume Next\n On Error GoTo 0\n x = 1 / 0\nEnd Function\n", host2);
    EXPECT_EQ(o2.status, kErrDivideByZero);
}

TEST(ScriptLanguage, BreakEndsAnEndlessLoop) {
    RecordingHost host;
    host.statementLimit = 1000;
    Outcome o = RunText("Function T()\n Do\n Loop\nEnd Function\n", host);
    EXPECT_EQ(o.status, kErrUserInterrupt);
    // Without the reset the count would already stand at the limit, and the second run would stop
    // at its first yield, before its loop is tried.
    host.statements = 0;
    // A break is not an error that Resume Next may skip, or this loop could never be stopped.
    o = RunText("Function T()\n On Error Resume Next\n While True\n  x = 1\n Wend\nEnd Function\n", host);
    EXPECT_EQ(o.status, kErrUserInterrupt);
}

TEST(ScriptLanguage, CompileErrorsNameTheLine) {
    const struct { const char* source; int line; int number; } cases[] = {
        {"Sub A()\n x = \"open\nEnd Sub\n", 2, kErrSyntax},
        {"Sub A()\n If x Then\n  y = 1\nEnd Sub\n", 4, kErrSyntax},
        {"Sub A()\n For i = 1 To 2\n  y = 1\n", 4, kErrSyntax},
        {"Sub A()\n x = (1 + \nEnd Sub\n", 2, kErrSyntax},
        {"x = 1\n", 1, kErrSyntax},
        {"Sub A()\nEnd Sub\nSub a()\nEnd Sub\n", 3, kErrSyntax},
        {"Sub A()\n On Error GoTo Nowhere\nEnd Sub\n", 2, kErrSyntax},
        {"Sub A()\n For i = 1 To 2\n Next j\nEnd Sub\n", 3, kErrSyntax},
        {"Sub A()\n Select Case 1\n  Case Else\n  Case 2\n End Select\nEnd Sub\n", 4, kErrSyntax},
    };
    for (const auto& c : cases) {
        CompileError e;
        EXPECT_EQ(Compile(c.source, &e), nullptr) << c.source;
        EXPECT_EQ(e.line, c.line) << c.source << " " << e.message;
        EXPECT_EQ(e.number, c.number) << c.source;
    }
    CompileError e;
    // The depth of 100000 parentheses must end in an ordinary refusal, because a recursive parser
    // without a depth limit would overrun the real stack and take the test process down.
    std::string deep = "Sub A()\n x = " + std::string(100000, '(') + "1" + std::string(100000, ')') + "\nEnd Sub\n";
    EXPECT_EQ(Compile(deep, &e), nullptr);
    EXPECT_EQ(e.number, kErrOutOfStack);
    EXPECT_EQ(e.line, 2);
}

TEST(ScriptLanguage, ProcedureNamesInSourceOrder) {
    CompileError e;
    // The module-level Dim is no procedure and is left out, the Private one is listed, and Mid2
    // shows that the parentheses may be missing. Spelling is kept, and Zed before alpha shows that
    // nothing is sorted.
    auto m = Compile("Dim shared\nPrivate Sub Zed()\nEnd Sub\nFunction alpha(x)\nEnd Function\nSub Mid2\nEnd Sub\n", &e);
    ASSERT_NE(m, nullptr) << e.message;
    EXPECT_EQ(ProcedureNames(*m), (std::vector<std::string>{"Zed", "alpha", "Mid2"}));
}

}  // namespace
