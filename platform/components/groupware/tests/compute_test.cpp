// Computes of the client stand-in through its procedure table: formulas
// started once and evaluated on documents, results as item values, the
// SELECT answer, and formulas that do not read.
#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "client_fixture.h"
#include "value_codec.h"

namespace {

using namespace vorlo;

// Runs formulas against one stored document, which is opened for each test and kept in doc_. Run
// takes a formula through start, evaluate and end and turns the result into text, so the tests are
// tables of formulas and expected strings. In these, 1280 is text, 1281 a text list, 768 a number
// and 769 a number list, while status 1025 answers a formula that does not read.
class ComputeTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        Builder b(table_);
        // The file name is the same for each test, so a file left by an earlier one must go first.
        // remove does not fail when there is none.
        std::filesystem::remove(Path("compute.vkb"));
        ASSERT_EQ(b.CreateDatabase(Path("compute.vkb"), "Compute", db_), 0);
        uint32_t id = 0;
        // The extra blanks in Customer give @Trim something to do. No item may be called
        // "Missing", since the tests use that name for an absent one.
        ASSERT_EQ(b.AddDocument(db_, "Order",
                                {{"Customer", std::string("  jane   doe ")}, {"Amount", 12.5},
                                 {"Tags", TextList{{"red", "blue"}}}},
                                id),
                  0);
        ASSERT_EQ(E<DocOpenFn>(kSlotDocOpen)(db_, id, 0, &doc_), 0);
    }
    void TearDown() override {
        E<DocCloseFn>(kSlotDocClose)(doc_);
        Builder(table_).CloseDatabase(db_);
    }
    // Starts, evaluates and ends; the result as "type:text" (numbers in %g,
    // list entries joined by ","), or "status N".
    std::string Run(const std::string& formula, uint16_t* selected = nullptr) {
        Handle compute = 0;
        // A formula that does not read ends here, with no compute to close. The size is cast to 16
        // bits, so a formula must stay below 65,536 bytes.
        if (Status s = E<ComputeStartFn>(kSlotComputeStart)(0, formula.data(),
                                                             static_cast<uint16_t>(formula.size()), &compute))
            return "status " + std::to_string(s);
        Handle result = 0;
        uint32_t length = 0;
        // 9 is a value that no test expects, so an answer left unset would show.
        uint16_t chosen = 9;
        const Status s = E<ComputeEvaluateFn>(kSlotComputeEvaluate)(compute, doc_, nullptr, nullptr, &chosen,
                                                                      nullptr, &result, &length);
        // The compute is ended before the evaluation's status is looked at, so a failed evaluation
        // does not leave it open. The result has its own handle and is read and freed afterwards.
        EXPECT_EQ(E<ComputeEndFn>(kSlotComputeEnd)(compute), 0);
        EXPECT_EQ(E<ComputeEndFn>(kSlotComputeEnd)(compute), kStatusBadHandle);
        if (s) return "status " + std::to_string(s);
        if (selected) *selected = chosen;
        const auto* p = static_cast<const uint8_t*>(E<MemLockFn>(kSlotMemLock)(result));
        const std::vector<uint8_t> bytes(p, p + length);
        E<MemUnlockFn>(kSlotMemUnlock)(result);
        E<MemFreeFn>(kSlotMemFree)(result);
        // Types not handled below give just their number and a colon, which is why the date tests
        // turn times into text or numbers first.
        const uint16_t type = bytes::Get16(bytes.data());
        std::string out = std::to_string(type) + ":";
        if (type == kTypeNumber || type == kTypeNumberList) {
            // A single number follows the type directly, 2 + 8 = 10 bytes. A list has 4 more bytes
            // before its entries, so two numbers take 6 + 16 = 22.
            const size_t head = type == kTypeNumber ? 2 : 6;
            for (size_t at = head; at + 8 <= bytes.size(); at += 8) {
                const uint64_t bits = bytes::Get64(bytes.data() + at);
                double d;
                // Copying the bits keeps the double as stored; a cast would convert the integer's
                // value.
                std::memcpy(&d, &bits, 8);
                char text[32];
                std::snprintf(text, sizeof text, "%s%g", at == head ? "" : ",", d);
                out += text;
            }
        } else if (type == kTypeText) {
            out.append(bytes.begin() + 2, bytes.end());
        } else if (type == kTypeTextList) {
            std::vector<std::string_view> entries;
            EXPECT_TRUE(DecodeTextList(bytes.data() + 2, bytes.size() - 2, entries));
            for (size_t k = 0; k < entries.size(); ++k) out += (k ? "," : "") + std::string(entries[k]);
        }
        return out;
    }
    Handle db_ = 0, doc_ = 0;
};

// Comparing a list holds when one entry satisfies it, so Tags is both = "blue" and != "red". An
// absent item equals "". Division binds before subtraction: 12.5 - 0.5 / 2 is 12.25. @If needs a
// final default, so @If(1; 2) is refused, and so is a formula that ends in an assignment.
TEST_F(ComputeTest, FormulasEvaluateOnTheDocument) {
    struct Case {
        const char* formula;
        const char* result;
    } cases[] = {
        {"\"Open\"", "1280:Open"},
        {"Amount * 2", "768:25"},
        {"Amount - 0.5 / 2", "768:12.25"},
        {"-Amount + 1", "768:-11.5"},
        {"@Trim(@ProperCase(Customer))", "1280:Jane Doe"},
        {"@UpperCase(Tags)", "1281:RED,BLUE"},
        {"Tags = \"blue\"", "768:1"},
        {"Tags != \"red\"", "768:1"},
        {"Amount > 12 & Amount <= 12.5", "768:1"},
        {"!(Amount = 12.5) | Missing = \"\"", "768:1"},
        {"@If(Amount < 0; @Failure(\"negative\"); @Success)", "768:1"},
        {"@If(Amount > 100; \"big\"; Amount > 10; \"mid\"; \"small\")", "1280:mid"},
        {"@Failure(\"no \\\"quotes\\\" \\\\ here\")", "1280:no \"quotes\" \\ here"},
        {"@Length(Tags)", "769:3,4"},
        {"@IsAvailable(Amount) & @IsUnavailable(Missing)", "768:1"},
        {"\"a\" + Amount", "1280:a12.5"},
        {"@Left(\"abcdef\"; 2) + @Right(\"abcdef\"; 3)", "1280:abdef"},
        {"@Contains(Customer; \"doe\") & @Begins(\"abc\"; \"ab\") & !@Ends(\"abc\"; \"b\")", "768:1"},
        {"REM \"a comment\"; x := 1", "status 1025"},
        {"REM \"a comment\"; Amount", "768:12.5"},
        {"@Unknown(1)", "status 1025"},
        {"@If(1; 2)", "status 1025"},
        {"\"unclosed", "status 1025"},
        {"(Amount", "status 1025"},
        {"", "status 1025"},
    };
    for (const Case& k : cases) EXPECT_EQ(Run(k.formula), k.result) << k.formula;
}

// Dates and times: built from parts or read from text, taken apart, moved
// by seconds and subtracted; the number functions beside them.
TEST_F(ComputeTest, DatesTimesAndNumberFunctions) {
    // Adding to a time counts seconds: February 28 plus 86400 is March 1, shown as 3 * 100 + 1 =
    // 301, and 24.5 hours apart gives 88200. @Round(2.5) goes up to 3, so the sum with 12.3 is
    // 15.3. @Today is compared with <= because midnight may pass before @Now is read.
    struct Case {
        const char* formula;
        const char* result;
    } cases[] = {
        {"@Text(@Date(2026; 12; 15))", "1280:2026-12-15"},
        {"@Text(@Time(13; 30; 5))", "1280:13:30:05.00"},
        {"@Weekday(@Date(2026; 12; 15))", "768:3"},  // a Tuesday; Sunday is 1
        {"@Month(@Date(2026; 2; 28) + 86400) * 100 + @Day(@Date(2026; 2; 28) + 86400)", "768:301"},
        {"@Text(@TextToTime(\"2026-12-31 23:59:30\") + 45)", "1280:2027-01-01 00:00:15.00"},
        {"@Text(@Date(2026; 3; 1) - 1)", "1280:2026-02-28"},
        {"@TextToTime(\"2026-12-15 10:00:00\") - @TextToTime(\"2026-12-14 09:30:00\")", "768:88200"},
        {"@Hour(@Time(13; 30; 0)) + @Minute(@Time(13; 30; 0)) + @Second(@Time(13; 30; 0))", "768:43"},
        {"@Year(@TextToTime(\"1999-07-04 12:00:00\"))", "768:1999"},
        {"@TextToTime(\"2026-03-04\") = @Date(2026; 3; 4)", "768:1"},
        {"@Date(@TextToTime(\"2026-03-04 08:00:00\")) = @Date(2026; 3; 4)", "768:1"},
        {"@Date(2026; 3; 4) < @Date(2026; 3; 5)", "768:1"},
        {"@Year(@Today) > 2000 & @Today <= @Date(@Now)", "768:1"},
        {"@Date(2026; 2; 30)", "1280:"},  // no such day
        {"@Abs(-2) + @Sign(-5) + @Sqrt(16) + @Power(2; 3) + @Modulo(7; 3) + @Integer(2.7)", "768:16"},
        {"@Round(12.345; 0.1) + @Round(2.5)", "768:15.3"},
        {"@Log(1000) + @Ln(@Exp(2)) + @Cos(0) + @Sin(0)", "768:6"},
        {"@Middle(\"abcdef\"; 1; 3) + @Repeat(\"x\"; 3) + @Char(65)", "1280:bcdxxxA"},
        {"@date(2026; 1; 1) = @DATE(2026; 1; 1)", "768:1"},  // names in any case
        {"@Date(2026; 1; 2; 3)", "status 1025"},
        {"@Matchez(1)", "status 1025"},
    };
    for (const Case& k : cases) EXPECT_EQ(Run(k.formula), k.result) << k.formula;
}

// Patterns, sound codes and the view position (none outside a view).
TEST_F(ComputeTest, PatternsSoundsAndDocumentNumbers) {
    // "+a" stands for zero or more of "a", so "+ab" matches "b" but not "acb". The escaped "&"
    // passes two layers: four backslashes in C++ are two in the formula and one in the pattern.
    // @Soundex skips blanks, and text without letters gives an empty code.
    struct Case {
        const char* formula;
        const char* result;
    } cases[] = {
        {"@Matches(Customer; \"*doe*\")", "768:1"},
        {"@Matches(Customer; \"*Doe*\")", "768:0"},  // case counts
        {"@Matches(\"Jane\"; \"J?ne\") & !@Matches(\"Jane\"; \"J?n\")", "768:1"},
        {"@Matches(\"A7\"; \"{A-C}{0-9}\") & !@Matches(\"D7\"; \"{A-C}{0-9}\")", "768:1"},
        {"@Matches(\"x7\"; \"{!0-9}{0-9}\") & !@Matches(\"77\"; \"{!0-9}{0-9}\")", "768:1"},
        {"@Matches(\"aaab\"; \"+ab\") & @Matches(\"b\"; \"+ab\") & !@Matches(\"acb\"; \"+ab\")", "768:1"},
        {"@Matches(\"50% & more\"; \"*\\\\&*\")", "768:1"},  // an escaped "&" is a character
        {"@Matches(\"cat\"; \"dog|c*\") & @Matches(\"cat\"; \"c*&*t\") & !@Matches(\"cat\"; \"c*&!*t\")", "768:1"},
        {"@Matches(Tags; \"bl*\")", "768:1"},  // any entry of a list
        {"@Soundex(\"Robert\") + @Soundex(\"Rupert\") + @Soundex(\"Tymczak\") + @Soundex(\"Ashcraft\")",
         "1280:R163R163T522A261"},
        {"@Soundex(\"Lee\") + \"/\" + @Soundex(\"42\")", "1280:L000/"},
        {"@Soundex(Customer) = @Soundex(\"jane  doe\")", "768:1"},
        {"@DocNumber", "1280:"},
        {"@Matches(\"a\")", "status 1025"},
    };
    for (const Case& k : cases) EXPECT_EQ(Run(k.formula), k.result) << k.formula;
}

TEST_F(ComputeTest, SelectStatementsAnswerWhetherTheDocumentIsSelected) {
    struct Case {
        const char* formula;
        uint16_t selected;
    } cases[] = {
        {"SELECT @All", 1},
        {"SELECT Amount > 20", 0},
        {"SELECT Tags = \"red\" & Customer != \"\"", 1},
        {"Amount", 1},
    };
    for (const Case& k : cases) {
        // 7 is neither answer, so a value that Run did not fill in fails the comparison. The last
        // case shows that a formula without SELECT counts as selecting the document.
        uint16_t selected = 7;
        // rfind with position 0 looks only at the start of the text and gives 0 exactly when the
        // result begins with "status".
        EXPECT_NE(Run(k.formula, &selected).rfind("status", 0), 0u) << k.formula;
        EXPECT_EQ(selected, k.selected) << k.formula;
    }
}

TEST_F(ComputeTest, DeepNestingIsRefusedNotOverflowed) {
    // 5000 levels must end in a status before the nesting can use up the stack, while 50 must
    // still work. Brackets and negations are tried apart, since each nests in its own way. The
    // text has 10,001 bytes, well within the 16-bit size that Run passes.
    const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
    EXPECT_EQ(Run(deep), "status 1025");
    const std::string negations = std::string(5000, '!') + "1";
    EXPECT_EQ(Run(negations), "status 1025");
    EXPECT_EQ(Run(std::string(50, '(') + "1" + std::string(50, ')')), "768:1");
}

}  // namespace
