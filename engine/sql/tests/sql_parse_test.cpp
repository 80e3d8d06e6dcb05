// The SQL dialect's scanner and parser: the code it compiles, evaluated by
// the expression library over fields whose values the tests give, and the
// errors of malformed statements.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "qengine_sql.h"
#include "query_file.h"
#include "source_path.h"
#include "sql_parser.h"
#include "test_support.h"
#include "vlmrexpr.h"

using namespace qengine::sql;

namespace {

// Compiles short statements with SqlParse and checks them by evaluating the compiled code, by
// looking at the parsed tables and columns, or by comparing error codes. Where and Item hand the
// code to Evaluate: exprFindFld first calls ResolveRef to write ids, types and lengths into it,
// then exprEval calls FieldValue with those ids. The Values object links the two callbacks, so
// resolving must come first. The later tests cover the neighbouring text rules: read-only
// statements, query files, the removal of password lines and the splitting of source paths. This
// environment sets up configuration and locale before the first test runs.
class ExpressionLibrary : public ::testing::Environment {
public:
    void SetUp() override {
        exprtest::FreshConfigDir();
        exprtest::StartWithUsLocale();
    }
};
// The initializer runs before main, early enough for RUN_ALL_TESTS to see the environment.
// GoogleTest owns the object and deletes it.
const auto* const g_library = ::testing::AddGlobalTestEnvironment(new ExpressionLibrary);

// Field values by column name; every column is a number field here unless
// given as text.
struct Values {
    std::map<std::string, double> numbers;
    std::map<std::string, std::string> texts;
    // Filled by ResolveRef and read by FieldValue, which is given nothing but the id.
    std::map<uint32_t, std::string> byId;
};

struct Resolve {
    SqlParse* parse;
    Values* values;
    std::map<std::string, uint32_t> ids;
};

// On entry the four bytes after the first name a column node of the parse; on return they hold the
// field id. The same bytes serve both, so a piece of code can be resolved only once.
int ResolveRef(uint8_t* operands, void* user) {
    auto* r = static_cast<Resolve*>(user);
    uint32_t operand;
    std::memcpy(&operand, operands + 1, 4);
    const ColumnNode* node = r->parse->ColumnOf(operand);
    if (!node || node->kind != kColumnSingle) return -2002;
    // Ids start at 1. A column used twice finds its entry already there and keeps its id, since
    // emplace does not overwrite.
    auto [it, added] = r->ids.emplace(node->name, static_cast<uint32_t>(r->ids.size() + 1));
    r->values->byId[it->second] = node->name;
    const bool text = r->values->texts.count(node->name) != 0;
    operands[0] = text ? kValueText : kValueNumber;
    std::memcpy(operands + 1, &it->second, 4);
    // The 40 bounds the texts a test may give, as FieldValue copies them whole; a number takes the
    // 8 bytes of a double.
    const uint16_t length = text ? 40 : 8;
    std::memcpy(operands + 5, &length, 2);
    return 0;
}

int FieldValue(uint32_t id, void* destination, uint32_t* blank, void* user) {
    auto* v = static_cast<Values*>(user);
    const std::string& name = v->byId[id];
    // The destination is the address of a pointer to the value's storage, hence the extra step.
    void* target = *static_cast<void**>(destination);
    if (auto t = v->texts.find(name); t != v->texts.end()) {
        std::strcpy(static_cast<char*>(target), t->second.c_str());
        *blank = t->second.empty() ? 1 : 0;
        return 0;
    }
    // An unknown column yields 0 with the blank flag set, not an error. The tests use this for
    // their "missing" column.
    const double d = v->numbers.count(name) ? v->numbers[name] : 0;
    std::memcpy(target, &d, 8);
    *blank = v->numbers.count(name) ? 0 : 1;
    return 0;
}

// The value of compiled code as text: "true"/"false", a number, 'text'.
std::string Evaluate(std::vector<uint8_t> code, SqlParse& parse, Values& values) {
    Resolve r{&parse, &values, {}};
    if (int s = exprFindFld(code.data(), ResolveRef, &r); s != 0) return "resolve " + std::to_string(s);
    ExprResult result{};
    if (int s = exprEval(code.data(), &result, FieldValue, nullptr, &values); s != 0) return "error " + std::to_string(s);
    // Tested before the type, so the value of a blank result is not read.
    if (result.blank) return "blank";
    switch (result.type) {
        case kValueBoolean: return *static_cast<const int16_t*>(result.value) ? "true" : "false";
        case kValueNumber: {
            char b[64];
            // Six significant digits, so 10 / 3 / 2 comes out as "1.66667".
            snprintf(b, sizeof b, "%g", *static_cast<const double*>(result.value));
            return b;
        }
        // The text is taken by its length and does not rely on a closing zero.
        case kValueText: return "'" + std::string(static_cast<const char*>(result.value), result.length) + "'";
        case kValueDate: return "date " + std::to_string(*static_cast<const uint32_t*>(result.value));
        case kValueTime: return "time " + std::to_string(*static_cast<const uint32_t*>(result.value));
        default: return "type " + std::to_string(result.type);
    }
}

// Code of part n of an expression list (the list's byte layout).
std::vector<uint8_t> PartCode(const ExpressionList* list, uint32_t n) {
    const auto* base = reinterpret_cast<const uint8_t*>(list);
    uint32_t offset, length;
    std::memcpy(&offset, base + kListPartsOffset + n * kListPartSize, 4);
    std::memcpy(&length, base + kListPartsOffset + n * kListPartSize + 12, 4);
    return std::vector<uint8_t>(base + offset, base + offset + length);
}

uint32_t PartCount(const ExpressionList* list) {
    uint32_t n;
    std::memcpy(&n, reinterpret_cast<const uint8_t*>(list) + kListCountOffset, 4);
    return n;
}

// The two members are independent. A malformed statement can give 1 with error 0, while one that
// fits the grammar but breaks another rule gives 0 with an error, so a caller has to look at both.
struct Outcome {
    int accepted;  // 0 or 1 as Parse returns
    int error;
};

Outcome ParseOnly(const std::string& sql, int mode = kModeOpen) {
    SqlParse p(sql, mode);
    const int r = p.Parse();
    return {r, p.error()};
}

// The WHERE condition of "select * from t where <condition>" evaluated.
std::string Where(const std::string& condition, Values values) {
    SqlParse p("select * from t where " + condition, kModeOpen);
    // Parse is looked at before the error, so a condition that is refused with an error code of
    // its own still reads "syntax error" here.
    if (p.Parse() != 0) return "syntax error";
    if (p.error()) return "error " + std::to_string(p.error());
    return Evaluate(p.whereCode(), p, values);
}

// The single select item of "select <item> from t" evaluated.
std::string Item(const std::string& item, Values values) {
    SqlParse p("select " + item + " from t", kModeOpen);
    if (p.Parse() != 0) return "syntax error";
    if (p.error()) return "error " + std::to_string(p.error());
    // Guards the PartCode call below, which takes part 0 for granted.
    if (!p.selectList() || PartCount(p.selectList()) != 1) return "items";
    return Evaluate(PartCode(p.selectList(), 0), p, values);
}

TEST(SqlParse, BindingAndGrouping) {
    // "or" binds looser than "and": a = 1 or (b = 2 and c = 3).
    for (int bits = 0; bits < 8; ++bits) {
        const bool a = bits & 1, b = bits & 2, c = bits & 4;
        Values v;
        // A false comparison gets the value 0 and not a missing column, so the outcome rests on
        // the grouping and not on the rule for blanks.
        v.numbers = {{"A", a ? 1 : 0}, {"B", b ? 2 : 0}, {"C", c ? 3 : 0}};
        // With bits = 1 only a holds: this condition is true, while the parenthesized one below is
        // false. That case tells the two groupings apart.
        EXPECT_EQ(Where("a = 1 or b = 2 and c = 3", v), (a || (b && c)) ? "true" : "false") << bits;
        EXPECT_EQ(Where("(a = 1 or b = 2) and c = 3", v), ((a || b) && c) ? "true" : "false") << bits;
    }
    Values v;
    v.numbers = {{"A", 10}, {"B", 3}, {"C", 2}};
    // The values tell the groupings apart: 10 - 3 - 2 is 5 from the left but 9 from the right, and
    // 10 / 3 / 2 is 1.66667 and not 6.66667. A doubled quote inside a text stands for one.
    const std::pair<const char*, const char*> items[] = {
        {"a - b - c", "5"},        {"- a * b", "-30"},      {"a + b * c", "16"},  {"(a + b) * c", "26"},
        {"a / b / c", "1.66667"},  {"-(a - b)", "-7"},      {"+a", "10"},         {"a - -b", "13"},
        {"12.5", "12.5"},          {".5", "0.5"},           {"7.", "7"},          {"'it''s'", "'it's'"},
    };
    for (const auto& [item, expected] : items) EXPECT_EQ(Item(item, v), expected) << item;
}

TEST(SqlParse, ParenthesesOpenConditionsOrExpressions) {
    Values v;
    v.numbers = {{"A", 1}, {"B", 2}};
    // After an opening parenthesis the parser cannot yet know whether a condition or an expression
    // follows. "(a) = 1" and "(a = 1)" must both work, but a condition in parentheses is no
    // operand, so "(a = 1) = 1" is refused. "between 3 and 3" holds for 3 because both ends belong
    // to the range.
    const std::pair<const char*, const char*> cases[] = {
        {"(a) = 1", "true"},
        {"(a = 1)", "true"},
        {"((a + 1) * 2 = 4)", "true"},
        {"(a = 2 or b = 2) and (b) = 2", "true"},
        {"((a = 1)) and ((b = 3))", "false"},
        {"(a + b) between 3 and 3", "true"},
        {"(a = 1) = 1", "syntax error"},
    };
    for (const auto& [condition, expected] : cases) EXPECT_EQ(Where(condition, v), expected) << condition;
}

TEST(SqlParse, Predicates) {
    Values v;
    // EMPTY is blank through its empty text, MISSING through being in neither map, so blanks of
    // both value types are covered.
    v.numbers = {{"N", 5}};
    v.texts = {{"NAME", "Berlin"}, {"EMPTY", ""}};
    // In "n between 1 and 4 or n = 5" the first "and" belongs to the range. "missing + 1 > 0 or n
    // = 5" shows that a blank operand fails its own predicate and not the whole condition. IFNULL
    // replaces a blank by 99, so the test against 30 shows which value was used: 99 for the blank
    // column, 5 for n.
    const std::pair<const char*, const char*> cases[] = {
        {"n between 1 and 5", "true"},
        {"n not between 1 and 4", "true"},
        {"n between 1 and 4 or n = 5", "true"},
        {"n in (1, 5, 7)", "true"},
        {"n not in (1, 7)", "true"},
        {"name in ('Paris', 'Berlin')", "true"},
        {"name like 'Ber%'", "true"},
        {"name like 'B_rlin'", "true"},
        {"name not like '%x%'", "true"},
        {"empty is null", "true"},
        {"empty is not null", "false"},
        {"name is null", "false"},
        {"name is not null", "true"},
        {"n <> 5", "false"},
        {"n >= 5 and n <= 5 and n > 4 and n < 6", "true"},
        // A predicate over a blank column does not hold, negated or not.
        {"missing <> 5", "false"},
        {"missing not between 1 and 4", "false"},
        {"missing not in (1, 7)", "false"},
        {"empty not like 'x%'", "false"},
        {"missing + 1 > 0 or n = 5", "true"},
        {"n = 5 and empty is null", "true"},
        {"{fn IFNULL(missing, 99)} > 30", "true"},
        {"{fn IFNULL(n, 99)} < 30", "true"},
        // Lists hold literals only; a pattern is a text literal.
        {"n in (1, n)", "syntax error"},
        {"name like name", "syntax error"},
        {"n in ()", "syntax error"},
        {"name is", "syntax error"},
        {"not n = 5", "syntax error"},
        {"n = 1e3", "syntax error"},
        {"n = 5 and", "syntax error"},
    };
    for (const auto& [condition, expected] : cases) EXPECT_EQ(Where(condition, v), expected) << condition;
}

// The hint a find's statement leaves on the not-blank test of its one
// column: set only where the comparison itself fails on a blank value.
TEST(SqlParse, NotBlankTestsCarryWhetherTheComparisonMakesThemNeedless) {
    // Finds the first not-blank test in the code and steps back over the field operation before
    // it; the byte after that operation's first one is the hint. Returns -1 when the statement
    // does not parse and -2 when there is no such test, values that must not coincide with a hint.
    const auto hintOf = [](const std::string& condition, int mode) {
        SqlParse p("select * from t where " + condition, mode);
        if (p.Parse() != 0 || p.error()) return -1;
        const std::vector<uint8_t>& code = p.whereCode();
        const uint8_t test[] = {15, 24, 0, 1, 0, 5, 6};  // is-blank of one argument, not, and
        const auto at = std::search(code.begin(), code.end(), test, test + sizeof test);
        if (at == code.end() || at - code.begin() < static_cast<std::ptrdiff_t>(kFieldOpSize)) return -2;
        return static_cast<int>(*(at - static_cast<std::ptrdiff_t>(kFieldOpSize) + 1));
    };
    // A hint lets ConvertStatement drop the test once the column's type is known, so a hint set
    // wrongly would let blank rows into a find. "n > -3" carries one although 0 would pass: a
    // blank number orders below -3 and is not taken as 0. "5 <= n" is the same comparison as "n >=
    // 5" with the sides exchanged.
    const std::pair<const char*, int> cases[] = {
        {"n = 5", kGuardImpliedForNumber},
        {"n > -3", kGuardImpliedForNumber},
        {"n >= 5", kGuardImpliedForNumber},
        {"5 <= n", kGuardImpliedForNumber},
        {"n between 1 and 9", kGuardImpliedForNumber},
        {"n in (1, 2.5)", kGuardImpliedForNumber},
        {"name = 'Oslo'", kGuardImpliedForText},
        {"'Oslo' = name", kGuardImpliedForText},
        {"name in ('Oslo', 'Rome')", kGuardImpliedForText},
        {"name like '%er%'", kGuardImpliedForText},
        // A blank value orders below the constant, or equals it, or the
        // comparison reads more than a column and a constant.
        {"n < 5", kGuardNeeded},
        {"5 >= n", kGuardNeeded},
        {"n <> 5", kGuardNeeded},
        {"n not between 1 and 9", kGuardNeeded},
        {"n not in (1, 2)", kGuardNeeded},
        {"n in (1, 'x')", kGuardNeeded},
        {"name in ('Oslo', ' ')", kGuardNeeded},
        {"name = ' '", kGuardNeeded},
        {"name = ''", kGuardNeeded},
        {"name > 'A'", kGuardNeeded},
        {"name between 'A' and 'C'", kGuardNeeded},
        {"name like '%_ '", kGuardNeeded},
        {"name not like 'x%'", kGuardNeeded},
        {"n + 1 > 5", kGuardNeeded},
        {"-n > 5", kGuardNeeded},
        {"n = m", kGuardNeeded},
    };
    for (const auto& [condition, hint] : cases) EXPECT_EQ(hintOf(condition, kModeFind), hint) << condition;
    // Statements that are opened keep their tests as they are.
    EXPECT_EQ(hintOf("n = 5", kModeOpen), kGuardNeeded);
}

// A number, a text and a date may share one list. With the column that is tested they make the
// four arguments looked for below.
TEST(SqlParse, ListTestCallsTheListFunctionWithEveryLiteral) {
    SqlParse p("select * from t where a in (1, 'x', {d '2000-01-01'})", kModeOpen);
    ASSERT_EQ(p.Parse(), 0);
    const std::vector<uint8_t>& code = p.whereCode();
    // ... function 106 with 4 arguments.
    const uint8_t call[] = {15, 106, 0, 4, 0};
    EXPECT_NE(std::search(code.begin(), code.end(), call, call + 5), code.end());
}

TEST(SqlParse, EscapesForDatesTimesAndFunctions) {
    Values v;
    v.texts = {{"NAME", "Berlin"}};
    v.numbers = {{"N", -2.5}};
    // Worked out by the library, so that the test does not depend on how days are numbered.
    const std::string day = "date " + std::to_string(toDate(1999, 2, 5));
    // Both spellings of an escape are covered, and each must close the way it opened: "{" with
    // "*)--" is an error. Times count hundredths of a second: 23:59:59 is 86399 seconds, so
    // 8639900. Parts of a date may have one digit, but the day must exist, which 30 February does
    // not. A wrong number of arguments (-2001) and an unknown function (-2008) have codes of their
    // own.
    const std::pair<const char*, std::string> cases[] = {
        {"{d '1999-02-05'}", day},
        {"--(*d '1999-02-05'*)--", day},
        {"{D '1999-2-5'}", day},
        {"{t '10:30:00.5'}", "time 3780005"},
        {"{t '23:59:59'}", "time 8639900"},
        {"{fn LEFT(name, 3)}", "'Ber'"},
        {"--(*fn ucase(name)*)--", "'BERLIN'"},
        {"{fn ABS(n)} * 2", "5"},
        {"{fn PI()} * 2", "6.28319"},
        {"{fn CONCAT(name, 'er')}", "'Berliner'"},
        {"1 - --(*fn ABS(n)*)--", "-1.5"},
        {"{d '1999-02-30'}", "error -2002"},
        {"{d '1999-02'}", "error -2002"},
        {"{d '19999-01-01'}", "error -2002"},
        {"{t '10:30'}", "error -2002"},
        {"{x '10:30:00'}", "error -2002"},
        {"{d '1999-02-05'*)--", "error -2002"},
        {"--(*fn ucase(name)}", "error -2002"},
        {"{fn LEFT(name)}", "error -2001"},
        {"{fn NOSUCH(name)}", "error -2008"},
        {"{fx LEFT(name, 1)}", "error -2002"},
    };
    for (const auto& [item, expected] : cases) EXPECT_EQ(Item(item, v), expected) << item;
}

TEST(SqlParse, ScannerErrorsAndLimits) {
    // One character over the limit: 256 are refused, and the same text without its first
    // character, 255, is accepted.
    const std::string longText(256, 'x');
    // Each case gives the statement, the result of Parse and the error. Unclosed quotes stop the
    // parse and set an error; a misplaced word stops it with error 0. Too many name parts or a
    // table named twice fit the grammar, so Parse returns 0 and only the error tells.
    const std::tuple<std::string, int, int> cases[] = {
        {"select 'abc from t", 1, kSqlTextNotClosed},
        {"select \"abc from t", 1, kSqlNameNotClosed},
        {"select '" + longText + "' from t", 0, -2002},
        {"select '" + longText.substr(1) + "' from t", 0, 0},
        {"select a.b.c.d from t", 0, -2002},
        {"select a.b.c from o.t", 0, 0},
        {"select a from x.y.t", 0, -2002},
        {"select * from t, t where t.a = 1", 0, -2002},
        {"select * from t order by a", 0, -2002},  // find-conversion mode below
        {"select * from t where a = 1 order by a desc, 2 asc", 0, 0},
        {"select *, a from t", 1, 0},
        {"select a from t where", 1, 0},
        {"select a b from t", 1, 0},
        {"SELECT \"my col\" FROM \"my table\" WHERE \"my col\" = 'a''b'", 0, 0},
    };
    for (const auto& [sql, accepted, error] : cases) {
        const bool findMode = sql == "select * from t order by a";
        const Outcome o = ParseOnly(sql, findMode ? kModeFind : kModeOpen);
        EXPECT_EQ(o.accepted, accepted) << sql;
        EXPECT_EQ(o.error, error) << sql;
    }
    // The same statement passes in open mode, so the error in the table comes from the find mode
    // and not from the grammar.
    EXPECT_EQ(ParseOnly("select * from t order by a").error, 0);
}

TEST(SqlParse, TablesAliasesAndColumnNodes) {
    {
        SqlParse p("select * from t", kModeOpen);
        ASSERT_EQ(p.Parse(), 0);
        EXPECT_FALSE(p.hasWhere());
        ASSERT_EQ(PartCount(p.selectList()), 1u);
        // The star makes a single column node. Its table is kEveryTable here, whereas "t.*"
        // further down names its table by index.
        ASSERT_EQ(p.columns().size(), 1u);
        EXPECT_EQ(p.columns()[0].kind, kColumnAll);
        EXPECT_EQ(p.columns()[0].table, kEveryTable);
        ASSERT_EQ(p.tables().size(), 1u);
        EXPECT_EQ(p.tables()[0].name, "T");
        EXPECT_EQ(p.tables()[0].kind, kTableNamed);
    }
    {
        // The alias names the table; the table's own name is then another table.
        SqlParse p("select x.a, t.b, c from owner.t x", kModeOpen);
        ASSERT_EQ(p.Parse(), 0);
        ASSERT_EQ(p.columns().size(), 3u);
        // The unknown qualifier "t" gets an entry of its own after the real table.
        // ResolveReference relies on the kind to refuse such a column.
        ASSERT_EQ(p.tables().size(), 2u);
        EXPECT_EQ(p.columns()[0].table, 0);
        EXPECT_EQ(p.tables()[0].kind, kTableNamed);
        EXPECT_EQ(p.tables()[0].qualifier, "OWNER");
        EXPECT_EQ(p.tables()[0].alias, "X");
        EXPECT_EQ(p.columns()[1].table, 1);
        EXPECT_EQ(p.tables()[1].kind, kTableQualifierOnly);
        EXPECT_EQ(p.columns()[2].table, kNoQualifierTable);
    }
    {
        SqlParse p("select t.*, \"Mixed Case\" from t order by 2 desc, a", kModeOpen);
        ASSERT_EQ(p.Parse(), 0);
        // Select items and order items share one vector in the order they are read: the star, the
        // quoted name, the number 2 and then a.
        ASSERT_EQ(p.columns().size(), 4u);
        EXPECT_EQ(p.columns()[0].kind, kColumnAll);
        EXPECT_EQ(p.columns()[0].table, 0);
        // A quoted name keeps its case and loses its quotes.
        EXPECT_EQ(p.columns()[1].name, "Mixed Case");
        EXPECT_EQ(p.columns()[2].kind, kColumnNumber);
        EXPECT_EQ(p.columns()[2].number, 2);
        ASSERT_NE(p.orderList(), nullptr);
        ASSERT_EQ(PartCount(p.orderList()), 2u);
        uint32_t ascending;
        // Byte 16 of the first part's entry holds the sort direction; "2 desc" leaves 0 there.
        std::memcpy(&ascending, reinterpret_cast<const uint8_t*>(p.orderList()) + kListPartsOffset + 16, 4);
        EXPECT_EQ(ascending, 0u);
        // The recorded range points into the statement as written, so the quotes that the column's
        // name has lost are still in it.
        EXPECT_EQ(p.text().substr(p.selectTexts()[1].start, p.selectTexts()[1].end - p.selectTexts()[1].start),
                  "\"Mixed Case\"");
    }
}

TEST(SqlParse, KeywordsAndReadOnlyStatements) {
    // Case does not matter, but the whole word must match: "selects" is no keyword.
    for (const char* w : {"select", "SELECT", "Where", "const", "between", "null"}) EXPECT_EQ(SqlIsKeyword(w), 1) << w;
    for (const char* w : {"selects", "", "top", "date"}) EXPECT_EQ(SqlIsKeyword(w), 0) << w;
    // A result of 1 means the rows cannot be changed through the select. One table with plain
    // columns gives 0, even with an alias, an order or a nested select in its WHERE; a nested
    // select in FROM gives 1. "minimum" must not be taken for the function min. Statements that
    // are not selects count as read-only too.
    const std::pair<const char*, int> statements[] = {
        {"select a, b from t where a = 1", 0},
        {"SELECT * FROM owner.t x WHERE a IN (1,2) ORDER BY a", 0},
        {"select a from t x order by a", 0},
        {"select distinct a from t", 1},
        {"select all a from t", 1},
        {"select count(*) from t", 1},
        {"select a, sum(b) from t group by a", 1},
        {"select max(a) from t", 1},
        {"select a from t, u where t.k = u.k", 1},
        {"select a from t x , u", 1},
        {"select a from t left outer join u on t.k = u.k", 1},
        {"select a from t group by a", 1},
        {"update t set a = 1", 1},
        {"select minimum from t", 0},
        // Joins of every kind, combined selects and nested selects in FROM.
        {"select a from t join u on t.k = u.k", 1},
        {"select a from t inner join u on t.k = u.k where a = 1", 1},
        {"select a from t left join u on t.k = u.k", 1},
        {"select a from t natural join u", 1},
        {"select a from t where a = 1 union select b from u", 1},
        {"select a from t except select a from u", 1},
        {"select a from (select a from u) x", 1},
        {"select a from t where a in (select b from u)", 0},
        // Line breaks and tabs count as blanks.
        {"select distinct\r\n a\r\nfrom t", 1},
        {"select a,\n\tcount(b)\nfrom t", 1},
        {"select a\r\nfrom t,\r\n u", 1},
        {"select a\r\nfrom t\r\nwhere a = 1", 0},
    };
    for (const auto& [sql, readOnly] : statements) EXPECT_EQ(SqlStatementIsReadOnly(sql), readOnly) << sql;
}

}  // namespace

namespace {

using qengine::sql::ParseQueryText;
using qengine::sql::QueryHeader;

// Expects bare "\n" line ends, since an existing "\r" would be copied through.
std::string WithLineEnds(const std::string& text, const std::string& end) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += end;
        else out.push_back(c);
    }
    return out;
}

TEST(QueryFile, HeaderAndStatementWithAnyLineEnds) {
    // Path and Server set the same value and the later line wins. Keys take "=" or ":", and
    // unknown ones such as Colour are skipped. Quotes are removed but protect the blank at the end
    // of the password.
    const std::string text =
        "TYPE = \"Fake server\"\n"
        "\n"
        "Server =  \\\\host\\share  \t\n"
        "USERNAME:ann\n"
        "Pwd = \"s3 cr3t \"\n"
        "Database=sales\n"
        "Path = later wins\n"
        "Colour = ignored\n"
        "SELECT name,\n  city\nFROM t\n";
    for (const char* end : {"\n", "\r", "\r\n"}) {
        QueryHeader h;
        ASSERT_EQ(ParseQueryText(WithLineEnds(text, end), &h), 0) << int(end[0]);
        EXPECT_EQ(h.type, "Fake server");
        EXPECT_EQ(h.server, "later wins");
        EXPECT_TRUE(h.userGiven);
        EXPECT_EQ(h.user, "ann");
        EXPECT_TRUE(h.passwordGiven);
        EXPECT_EQ(h.password, "s3 cr3t ");
        EXPECT_EQ(h.database, "sales");
        // Each line-end character in the statement becomes one blank, so "\r\n" leaves two.
        const std::string spaces(std::string(end).size(), ' ');
        EXPECT_EQ(h.sql, "SELECT name," + spaces + "  city" + spaces + "FROM t" + spaces) << int(end[0]);
    }
}

TEST(QueryFile, ValuesAndMissingLines) {
    QueryHeader h;
    // NETTYPE goes in front of the path with a colon, giving "F:" and then the path. SERVER2 must
    // not pass for SERVER, or the server would be "x".
    ASSERT_EQ(ParseQueryText("type=dbase\r\nNETTYPE=F\r\nPATH=\\\\srv\\data\r\nSERVER2=x\r\nselect * from t", &h), 0);
    EXPECT_EQ(h.type, "dbase");
    EXPECT_EQ(h.server, "F:\\\\srv\\data");
    EXPECT_FALSE(h.userGiven);
    EXPECT_FALSE(h.passwordGiven);
    QueryHeader unquoted;
    // Without quotes the blanks around a value go, while those inside it stay.
    ASSERT_EQ(ParseQueryText("TYPE=x\nUSER=  a b  \t \nSELECT 1 FROM t", &unquoted), 0);
    EXPECT_EQ(unquoted.user, "a b");
    const std::string longValue(300, 'v');
    QueryHeader cut;
    ASSERT_EQ(ParseQueryText("TYPE=" + longValue + "\nSELECT", &cut), 0);
    // A value of 300 characters is cut to 259 without an error.
    EXPECT_EQ(cut.type.size(), 259u);
    QueryHeader noSelect, noType, empty;
    EXPECT_EQ(ParseQueryText("TYPE=dbase\nSERVER=x\n", &noSelect), qengine::sql::kQueryNoSelect);
    EXPECT_EQ(ParseQueryText("SERVER=x\nSELECT * FROM t", &noType), qengine::sql::kQueryNoType);
    // An empty text lacks both the type and the select; the missing select is what gets reported.
    EXPECT_EQ(ParseQueryText("", &empty), qengine::sql::kQueryNoSelect);
    EXPECT_EQ(qengine::sql::QueryFileName("/d/x.dbf"), "/d/x.QRY");
    // A dot in a directory name does not start an extension, so ".QRY" is added and nothing is
    // replaced.
    EXPECT_EQ(qengine::sql::QueryFileName("/d.v/x"), "/d.v/x.QRY");
}

}  // namespace

namespace {

TEST(QueryFile, CopiesLeaveOutPasswords) {
    // A password line goes together with its line end, whichever kind that is, and the other lines
    // stay byte for byte, blank ones included. From SELECT on nothing is removed, so "WHERE pwd =
    // 1" survives. The key has to match as a whole: PASSWORDS is kept.
    const std::pair<std::string, std::string> cases[] = {
        {"TYPE=x\r\nUSER=ann\r\nPWD=secret\r\nSELECT a FROM t\r\nWHERE pwd = 1\r\n",
         "TYPE=x\r\nUSER=ann\r\nSELECT a FROM t\r\nWHERE pwd = 1\r\n"},
        {"TYPE=x\n  password = \"a b\"\n\nPass:zz\nSELECT 1 FROM t", "TYPE=x\n\nSELECT 1 FROM t"},
        {"Type=x\rPASSWORDS=kept\rSERVER=s\r", "Type=x\rPASSWORDS=kept\rSERVER=s\r"},
    };
    for (const auto& [file, copy] : cases) {
        EXPECT_EQ(qengine::sql::WithoutPasswords(file), copy);
        QueryHeader h;
        // The result is left unchecked because the last text has no SELECT and so cannot parse
        // without an error; what counts is that no password was read.
        qengine::sql::ParseQueryText(qengine::sql::WithoutPasswords(file), &h);
        EXPECT_FALSE(h.passwordGiven);
    }
}

}  // namespace

namespace {

TEST(SourcePath, SplitByTheRulesOfEachType) {
    struct Case {
        uint32_t code;
        const char* path;
        const char* catalog;
        const char* server;
        const char* object;
    };
    // Type 1 splits at the last backslash outside quotes and drops one leading backslash, so
    // "\orders" names a server and "orders" an object. Type 299 does not split. Types 17 and 18
    // split after the database's extension. For type 19 the server comes out as the catalog spells
    // it, not as the path does. Type 14 removes the "<<" and ">>" around the file and the stray
    // quote after the sheet.
    const Case cases[] = {
        {1, "\\\\srv\\data\\orders", "", "\\srv\\data", "orders"},
        {1, "data\\orders", "", "data", "orders"},
        {1, "orders", "", "", "orders"},
        {1, "\\orders", "", "orders", ""},
        {1, "  \"a\\b\"\\c", "", "\"a\\b\"", "c"},
        {1, "", "", "", ""},
        {299, "owner.table\\x", "", "", "owner.table\\x"},
        {17, "C:\\mail\\sales.vkb\\By Region", "", "C:\\mail\\sales.vkb", "By Region"},
        {18, "C:\\mail\\sales.VKB", "", "C:\\mail\\sales.VKB", ""},
        {19, "Server1\\sales\\View", "server1\\SALES", "server1\\SALES", "View"},
        {17, "plain view", "", "", "plain view"},
        // Only ".vkb" or ".VKB" ends a database name; the first one does.
        {17, "mail\\names.Vkb", "", "", "mail\\names.Vkb"},
        {17, "a.vkb\\b.vkb", "", "a.vkb", "b.vkb"},
        {14, "<<C:\\books\\a.wk3>>\\Sheet A\"", "", "C:\\books\\a.wk3", "Sheet A"},
        {14, "\\Sheet1", "", "", "Sheet1"},
        {14, "C:\\books\\b.wk1", "", "C:\\books", "b.wk1"},
    };
    for (const Case& c : cases) {
        const qengine::sql::SplitPath s = qengine::sql::SplitSourcePath(c.code, c.path, c.catalog, false);
        EXPECT_EQ(s.server, c.server) << c.code << " " << c.path;
        EXPECT_EQ(s.object, c.object) << c.code << " " << c.path;
    }
    // With the last argument true the leading blanks stay; the quoted case above, run with false,
    // loses them.
    EXPECT_EQ(qengine::sql::SplitSourcePath(1, "  x", "", true).object, "  x");
}

}  // namespace
