// Engine conditions as @-formulas: byte code compiled by the expression
// library from condition text, translated by the driver, compared with the
// formula text expected and compiled by the client stand-in.
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "formula_translation.h"
#include "vlmrexpr.h"
#include "vorlo_records.h"

namespace {

using namespace lqvorlo;
using namespace vorlo;

constexpr uint32_t kCalculatedField = 0x7FFD0001u;

struct TestField {
    const char* name;     // as the condition names it and as the item is called
    uint32_t valueType;   // the engine's
    uint16_t itemType;
    uint32_t flags;
    const char* formula;  // the default formula
};

const TestField kFields[] = {
    {"Name", kValueText, kTypeText, 0, nullptr},
    {"Amount", kValueNumber, kTypeNumber, 0, nullptr},
    {"Due", kValueDate, kTypeTime, 0, nullptr},
    {"At", kValueTime, kTypeTime, 0, nullptr},
    {"Paid", kValueBoolean, kTypeNumber, 0, nullptr},
    {"Tags", kValueText, kTypeTextList, 0, nullptr},
    {"Total", kValueNumber, kTypeNumber, kFieldComputed, "Amount*2"},
    {"Body", kValueText, kTypeComposite, 0, nullptr},
    {"Later", kValueNumber, kTypeNumber, kFieldComputed | kFieldDefaultOnChange, "Amount+1"},
    {"Code7", kValueText, kTypeText, 0, nullptr},
};
constexpr uint32_t kFieldCount = sizeof kFields / sizeof kFields[0];

int Resolve(const char* qualifier, const char* name, uint32_t* id, uint32_t* type, uint32_t* length,
            uint32_t* caseSensitive, void*) {
    if (qualifier) return 1;
    *caseSensitive = 0;
    if (std::strcmp(name, "Calc") == 0) {
        *id = kCalculatedField, *type = kValueNumber, *length = 8;
        return 0;
    }
    for (uint32_t i = 0; i < kFieldCount; ++i) {
        if (std::strcmp(name, kFields[i].name) != 0) continue;
        *id = i;
        *type = kFields[i].valueType;
        *length = kFields[i].valueType == kValueText ? 20 : kFields[i].valueType == kValueNumber ? 8 : 4;
        return 0;
    }
    return 1;
}

std::vector<uint8_t> Compile(const std::string& text) {
    std::vector<uint8_t> code(4096);
    uint32_t length = static_cast<uint32_t>(code.size());
    uint32_t summary = 0, error = 0;
    EXPECT_EQ(exprParse(text.c_str(), &length, code.data(), Resolve, &summary, &error, nullptr), 0) << text;
    code.resize(length);
    return code;
}

std::string ThisYear() {
    uint8_t stamp[8];
    ClientEntry<CurrentTimeFn>(kSlotCurrentTime)(stamp);
    char text[80] = {};
    ClientEntry<TimeToTextFn>(kSlotTimeToText)(stamp, text, 79);
    return std::string(text, 4);
}

class FormulaTranslationTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        StartWithClient();
        ASSERT_EQ(ExprInit(LoadLibraryA("QENGRSEN.DLL"), nullptr, nullptr, 0, "EN"), 0);
        size_t at = 0;
        for (uint32_t i = 0; i < kFieldCount; ++i) {
            const TestField& f = kFields[i];
            infos_[i] = reinterpret_cast<VorloFieldInfo*>(&infoBytes_[at]);
            const uint16_t formulaLength = f.formula ? static_cast<uint16_t>(std::strlen(f.formula)) : 0;
            at += PackFieldInfo(&infoBytes_[at], f.itemType, 0, f.flags, f.name, f.formula, formulaLength, nullptr,
                                0, nullptr, 0);
            at = (at + 7) & ~size_t{7};
        }
        table_.head.fieldCount = kFieldCount;
        table_.fieldInfos = infos_;
    }

    int Translate(const std::string& condition, std::string& formula, bool boolean = true,
                  VorloSummaryInfo* summary = nullptr) {
        const std::vector<uint8_t> code = Compile(condition);
        char out[2048];
        const int r = TranslateExpression(table_, code.data(), code.size(), out, sizeof out, boolean, summary);
        formula = r == 0 ? out : "";
        return r;
    }

    // The stand-in reads the formula (as a compute it could run).
    static bool ClientReads(const std::string& formula) {
        Handle compute = 0;
        if (ClientEntry<ComputeStartFn>(kSlotComputeStart)(0, formula.c_str(),
                                                           static_cast<uint16_t>(formula.size()), &compute) != 0)
            return false;
        ClientEntry<ComputeEndFn>(kSlotComputeEnd)(compute);
        return true;
    }

    std::vector<uint8_t> infoBytes_ = std::vector<uint8_t>(2048);
    VorloFieldInfo* infos_[kFieldCount] = {};
    VorloTable table_{};
};

TEST_F(FormulaTranslationTest, ConditionsBecomeTheFormulasThatMeanThem) {
    const std::string year = ThisYear();
    const struct {
        const char* condition;
        std::string formula;
    } cases[] = {
        {"Name = 'Smith'", "(@UpperCase(@Text(Name))=@UpperCase(\"Smith\"))"},
        {"Name <> 'a\"b\\c'", "(@UpperCase(@Text(Name))!=@UpperCase(\"a\\\"b\\\\c\"))"},
        {"Due = '3/4'", "(@Date(Due)=@Date(" + year + ";03;04))"},
        {"Due >= '12/31/2024'", "(@Date(Due)>=@Date(2024;12;31))"},
        {"At < '1:30 pm'", "(@Time(At)<@Time(13;30;00))"},
        {"At = '12:05:09.50 am'", "(@Time(At)=@Time(00;05;10))"},
        {"Paid = 'yes'", "(@If(Paid=0;\"NO\";\"YES\")=@UpperCase(\"yes\"))"},
        {"Amount > 10 and not (Amount = 12)", "(Amount>10&!(Amount=12))"},
        {"Amount * 2 - 1 >= -3 or Name = ''", "(Amount*2-1>=-3|@UpperCase(@Text(Name))=@UpperCase(\"\"))"},
        {"Total > 5", "((Amount*2)>5)"},
        {"Later > 5", "(Later>5)"},
        {"Due + 1 > Due", "(@Date(Due+1)>@Date(Due))"},
        {"Upper(Name) = 'X'", "(@UpperCase(@UpperCase(@Text(Name)))=@UpperCase(\"X\"))"},
        {"If(Amount > 1, Amount, 0) = 3", "(@If(Amount>1;Amount;0)=3)"},
        {"Date(3, 4, 2020) = Due", "(@Date(@Date(2020;3;4))=@Date(Due))"},
        {"Amount > Pi()", "(Amount>3.141593)"},
        {"Like(Name, 'a*{b}|!+&\\')", "(@Matches(@Text(Name);\"a*\\\\{b\\\\}\\\\|\\\\!\\\\+\\\\&\\\\\\\\\"))"},
    };
    for (const auto& c : cases) {
        std::string formula;
        EXPECT_EQ(Translate(c.condition, formula), 0) << c.condition;
        EXPECT_EQ(formula, c.formula) << c.condition;
        if (!formula.empty()) {
            EXPECT_TRUE(ClientReads(formula)) << formula;
        }
    }
}

TEST_F(FormulaTranslationTest, WhatCannotBeWrittenStaysWithTheEngine) {
    const struct {
        const char* condition;
        int status;
    } cases[] = {
        {"Calc > 1", kErrNotTranslatable},              // the engine's calculated field
        {"Sum(Amount)", kErrNotTranslatable},           // a summary where no summary is asked for
        {"Body = 'x'", kErrNotTranslatable},            // composite item
        {"Tags = 'x'", kErrListField},
        {"Amount", kErrNotTranslatable},                // not a condition
        {"Due = '1/2/3/4'", kErrNotTranslatable},       // more date groups than a date has
        {"Due = '99999/1/1'", kErrNotTranslatable},
        {"Due = '13/40'", kErrNotTranslatable},
        {"Due = 'soon'", kErrNotTranslatable},
        {"At = '25:61:61 pm'", kErrNotTranslatable},
        {"At = '10:60'", kErrNotTranslatable},
        {"Due = Code7", kErrNotTranslatable},           // a field's text is no date literal
        {"At = Code7", kErrNotTranslatable},
        {"Ascii(Name) = 65", kErrNotTranslatable},       // no formula function for it
    };
    for (const auto& c : cases) {
        std::string formula;
        EXPECT_EQ(Translate(c.condition, formula), c.status) << c.condition;
    }
}

TEST_F(FormulaTranslationTest, TwoDigitYearsFollowTheExpressionLibrarysWindow) {
    std::string formula;
    ASSERT_EQ(Translate("Due = '1/2/05'", formula), 0);
    EXPECT_EQ(formula, "(@Date(Due)=@Date(" + std::to_string(exprWindowYear(5)) + ";01;02))");
    EXPECT_EQ(exprWindowYear(5), 2005);  // the default window of 80 years back
}

TEST_F(FormulaTranslationTest, ASummaryColumnGivesItsFunctionAndTheFormulaItSummarises) {
    VorloSummaryInfo summary;
    std::string formula;
    ASSERT_EQ(Translate("Sum(Amount * 2)", formula, false, &summary), 0);
    EXPECT_EQ(formula, "(Amount*2)");
    EXPECT_TRUE(summary.summary);
    EXPECT_EQ(summary.function, 63);
    EXPECT_EQ(summary.type, kOperandNumber);
    ASSERT_EQ(Translate("Amount * 2", formula, false, &summary), 0);
    EXPECT_FALSE(summary.summary);
}

TEST_F(FormulaTranslationTest, ByteCodeIsReadOnlyWithinItsLength) {
    const std::vector<uint8_t> code = Compile("Name = 'abc' and Amount > 1");
    char out[512];
    // Every shorter piece of the code, the end operation cut off, is refused
    // without reading past it (the sanitizer tree watches the copies).
    for (size_t n = 0; n + 1 < code.size(); ++n) {
        std::vector<uint8_t> piece(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_NE(TranslateExpression(table_, piece.data(), piece.size(), out, sizeof out, true, nullptr), 0) << n;
    }
    // A skipped block longer than the rest, and one that is no summary.
    const uint8_t longSkip[] = {22, 0xFF, 0x7F, 0};
    EXPECT_EQ(TranslateExpression(table_, longSkip, sizeof longSkip, out, sizeof out, false, nullptr),
              kErrSkippedBlock);
    // Output too small, and more operands than the stack holds.
    EXPECT_EQ(TranslateExpression(table_, code.data(), code.size(), out, 20, true, nullptr), kErrBufferSmall);
    std::vector<uint8_t> many;
    for (int i = 0; i < 181; ++i) {
        many.push_back(16);
        const double one = 1;
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&one);
        many.insert(many.end(), p, p + 8);
    }
    for (int i = 0; i < 180; ++i) many.push_back(10);
    many.push_back(0);
    EXPECT_EQ(TranslateExpression(table_, many.data(), many.size(), out, sizeof out, false, nullptr),
              kErrBufferSmall);
}

TEST_F(FormulaTranslationTest, HostileLiteralsStayInsideTheirQuotes) {
    const char* literals[] = {"\"; SELECT @All; REM \"", "a\\\"; @Command([FileExit])", "}{\\\\\"\"", "REM \"x\";"};
    for (const char* literal : literals) {
        std::string condition = "Name = '";
        condition += literal;
        condition += "'";
        std::string formula;
        ASSERT_EQ(Translate(condition, formula), 0) << literal;
        EXPECT_TRUE(ClientReads(formula)) << formula;
        // One statement: the formula evaluates on an empty document to a truth value, not a list of statements.
        char cleaned[1024];
        std::strcpy(cleaned, formula.c_str());
        CleanSelectionFormula(cleaned);
        EXPECT_EQ(std::string(cleaned), formula) << "a literal's text is no statement";
    }
}

// Random byte code of known length, built from pieces of real operations
// and stray bytes: each answer is a formula the stand-in reads or one of the
// refusals, and nothing is read past the code (the sanitizer tree watches).
TEST_F(FormulaTranslationTest, RandomByteCodeGivesAReadableFormulaOrARefusal) {
    const std::vector<std::vector<uint8_t>> pieces = {
        Compile("Name = 'a\"b'"), Compile("Amount > 3"), Compile("Due = '3/4/05'"), Compile("Paid = 'yes'"),
        Compile("Like(Name, '*x?')"), Compile("Sum(Amount)"), Compile("If(Amount > 1, 2, 3) = 2"),
        {1}, {2}, {5}, {6}, {7}, {8}, {10}, {14}, {18}, {19}, {20}, {22, 4, 0}, {15, 7, 0, 2, 0}, {15, 63, 0, 1, 0, 0, 0},
        {17, 3, '"', ';', '\\', 0}, {21, 1, 0, 0, 0, 0, 0, 0}, {21, 0, 1, 0, 0xFD, 0x7F, 0, 0}, {0xEE}, {0},
    };
    std::mt19937 random(51);
    int readable = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> code;
        const int count = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < count; ++i) {
            std::vector<uint8_t> piece = pieces[random() % pieces.size()];
            if (!piece.empty() && piece.back() == 0 && random() % 2) piece.pop_back();  // drop an end
            code.insert(code.end(), piece.begin(), piece.end());
        }
        std::vector<uint8_t> exact(code);  // a block of exactly the code's length
        char out[1024];
        VorloSummaryInfo summary;
        const int r = TranslateExpression(table_, exact.data(), exact.size(), out, sizeof out, random() % 2 == 0,
                                          random() % 2 ? &summary : nullptr);
        if (r == 0) {
            ++readable;
            EXPECT_TRUE(ClientReads(out)) << out;
        } else {
            EXPECT_TRUE(r == kErrNotTranslatable || r == kErrBufferSmall || r == kErrSkippedBlock || r == kErrListField)
                << r;
        }
    }
    EXPECT_GT(readable, 50);
}

// Byte code that calls a function with another number of arguments than it
// takes ("@Abs(Amount;2)", "@If" with an even count) is refused: the client
// would not read the formula.
TEST_F(FormulaTranslationTest, FunctionsCalledWithTheWrongArgumentCountAreRefused) {
    const struct {
        const char* condition;
        uint8_t from, to;
    } cases[] = {{"Power(Amount, 2) > 1", 38, 0}, {"Power(Amount, 2) > 1", 38, 23}, {"Abs(Amount) > 1", 0, 42}};
    for (const auto& c : cases) {
        std::vector<uint8_t> code = Compile(c.condition);
        bool patched = false;
        for (size_t i = 0; i + 4 < code.size() && !patched; ++i)
            if (code[i] == 15 && code[i + 1] == c.from && code[i + 2] == 0) {
                code[i + 1] = c.to;
                patched = true;
            }
        ASSERT_TRUE(patched) << c.condition;
        char out[1024];
        EXPECT_EQ(TranslateExpression(table_, code.data(), code.size(), out, sizeof out, true, nullptr),
                  kErrNotTranslatable)
            << c.condition << " as function " << int(c.to);
    }
}

// Number literals the client writes with an exponent are read back; a value
// without a literal (infinite, undefined) is refused rather than written as
// a word the client would take for an item name.
TEST_F(FormulaTranslationTest, NumberLiteralsAreReadBackOrRefused) {
    const struct {
        double value;
        int result;
    } cases[] = {
        {1.5e300, 0}, {-2.5e-7, 0}, {1.77715412809096e-320, 0}, {42, 0},
        {std::numeric_limits<double>::infinity(), kErrNotTranslatable},
        {-std::numeric_limits<double>::infinity(), kErrNotTranslatable},
        {std::numeric_limits<double>::quiet_NaN(), kErrNotTranslatable},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> code(10, 0);
        code[0] = 16;
        std::memcpy(code.data() + 1, &c.value, 8);
        char out[256] = {};
        EXPECT_EQ(TranslateExpression(table_, code.data(), code.size(), out, sizeof out, false, nullptr), c.result)
            << c.value << " " << out;
        if (c.result == 0) {
            EXPECT_TRUE(ClientReads(out)) << out;
        }
    }
}

TEST(SelectionFormulaCleaning, CommentsAndRepeatedSelectsGo) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"SELECT Form = \"A\" & SELECT (x=1)", "SELECT Form = \"A\" &  (x=1)"},
        {"REM \"note; here\"; SELECT @All", " SELECT @All"},
        {"SELECT Form = \"SELECT REM\" & (Premium>1)", "SELECT Form = \"SELECT REM\" & (Premium>1)"},
        {"SELECT a & REM \"open", "SELECT a & REM \"open"},
        {"select x & Select y", "select x &  y"},
        {"SELECT Premium = \"x\"; y", "SELECT Premium = \"x\"; y"},
        {"SELECT PREM = \"x\"; y", "SELECT PREM = \"x\"; y"},
        {"SELECT Form = \"a\\\"SELECT\" & SELECT b", "SELECT Form = \"a\\\"SELECT\" &  b"},
    };
    for (const auto& c : cases) {
        char text[256];
        std::strcpy(text, c.in);
        CleanSelectionFormula(text);
        EXPECT_STREQ(text, c.out) << c.in;
    }
}

}  // namespace
