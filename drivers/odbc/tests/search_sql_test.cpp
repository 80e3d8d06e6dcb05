// Formulas translated into SQL and the pieces of search statements, checked
// against the exact texts the data sources receive.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LQODBC_ids.h"
#include "byte_code.h"
#include "driver_session.h"
#include "expr_to_sql.h"
#include "expr_types.h"
#include "odbc_types.h"
#include "pushdown_query.h"
#include "query_files.h"
#include "select_cursors.h"
#include "odbc_slots.h"
#include "qengine.h"
#include "search_queries.h"

using namespace lqodbc;

namespace {

using odbctest::Code;

// Operator codes for Code::Op; the cases also pass 2 for > and 4 for >= as bare numbers. kNext
// stands between the second operand and Function(39, 2), while Function(27, 2) follows its two
// operands directly.
constexpr uint8_t kLess = 1, kEq = 8, kAnd = 6, kOr = 7, kNot = 5, kPlus = 10, kNext = 19;

// Fields: 1 NAME text, 2 AMOUNT number, 3 BORN date, 4 AT time, 5 OK boolean, 6 NOTES memo.
std::vector<FieldDescriptor> Fields() {
    // The position in this list is the field id less one, so moving an entry changes which column
    // a formula means. Calls that take a field index instead, such as GetFieldProperty, count from
    // 0.
    std::vector<FieldDescriptor> f(6);
    const char* names[] = {"NAME", "AMOUNT", "BORN", "AT", "OK", "NOTES"};
    const uint32_t types[] = {kValueText, kValueNumber, kValueDate, kValueTime, kValueBoolean, kValueMemo};
    for (size_t i = 0; i < f.size(); ++i) {
        std::snprintf(f[i].name, sizeof f[i].name, "%s", names[i]);
        f[i].valueType = types[i];
        f[i].declaredLength = 10;
    }
    return f;
}

SqlDialect Dialect(const std::string& product = "") {
    odbctest::Types();  // the driver's language library names the products
    SqlDialect d;
    // An empty name leaves the product unknown, and the general ODBC forms are expected; a name,
    // as in the Informix case, brings in the forms of that product.
    d.product.known = !product.empty();
    d.product.text = product;
    d.quote = "\"";
    // These bits decide which {fn ...} calls may be written. SOUNDEX is set, so the refusal of
    // function 70 cannot come from a missing bit; ABS is the one numeric bit, so function 1 is
    // refused. No CONVERT bit is set here, which is why the plain dialect refuses a date
    // comparison.
    d.stringFunctions = SQL_FN_STR_UCASE | SQL_FN_STR_LENGTH | SQL_FN_STR_SOUNDEX | SQL_FN_STR_RTRIM;
    d.numericFunctions = SQL_FN_NUM_ABS;
    return d;
}

// Runs one formula through ExprToSql and hands back its status. With condition true the result has
// to be a truth value, so AMOUNT+1 is refused; with false it is accepted. room is the space for
// the text including its closing NUL.
int Translate(const SqlDialect& d, const uint8_t* code, std::string& out, bool condition = true, size_t room = 4096) {
    // Static because the references handed out below point into this vector; it also lets the
    // lambda use the fields without capturing them.
    static const std::vector<FieldDescriptor> fields = Fields();
    const ExprFieldResolver resolve = [](uint32_t id, ExprFieldRef& ref) -> int {
        // The column number is in the low 16 bits and counts from 1. A low half of 0 wraps round
        // to 4294967295, so the bound test below turns it away just as it does 7. Field 6 passes
        // that test and is refused as a memo.
        const size_t index = (id & 0xFFFF) - 1;
        if (index >= fields.size() || fields[index].valueType == kValueMemo) return kErrNotTranslatable;
        ref = {fields.data(), fields.size(), index, nullptr};
        return 0;
    };
    return ExprToSql(d, code, room, condition, "", resolve, out);
}

// A formula is built operands first: Field, Number(12), Op(kLess) reads as AMOUNT < 12. Code(true)
// compares texts as stored and Code(false) without regard to case. A refused formula has to leave
// the text empty as well as return its status.
TEST(ExprToSql, OperatorsConstantsAndFunctions) {
    struct Case {
        Code code;
        int status;
        std::string sql;
    };
    std::vector<Case> cases;
    auto add = [&](Code c, int status, std::string sql) { cases.push_back({std::move(c), status, std::move(sql)}); };
    // An empty value counts as lower than any other, so < adds OR IS NULL, while = and > add AND
    // NOT IS NULL. Without these parts SQL would answer unknown for a NULL, and under a not the
    // row would be lost.
    add(Code(false).Field(0, 2).Number(12).Op(kLess), 0, "((\"AMOUNT\"<12 OR \"AMOUNT\" IS NULL))");
    // A large whole constant is written with a decimal part: 1234567 becomes 1234567.0, while the
    // 12 above stays 12.
    add(Code(false).Field(0, 2).Number(1234567).Op(kEq), 0, "((\"AMOUNT\"=1234567.0 AND NOT \"AMOUNT\" IS NULL))");
    // Texts compare without regard to case, as the engine compares them.
    add(Code(false).Field(1, 1).Text("O'Brien").Op(kEq), 0, "((({fn UCASE({fn RTRIM(\"NAME\")})}={fn UCASE('O''Brien')}) AND NOT \"NAME\" IS NULL))");
    // The quote in the constant is doubled, so the literal starts with three quotes and the
    // semicolon and DROP stay text within it. The LIKE branch finds the same value stored with
    // blanks after it.
    add(Code(true).Field(1, 1).Text("'; DROP TABLE t; --").Op(kEq), 0, "(((\"NAME\"='''; DROP TABLE t; --' OR (\"NAME\" LIKE '''; DROP TABLE t; -- %' ESCAPE '!' AND "
        "{fn RTRIM(\"NAME\")}='''; DROP TABLE t; --')) AND NOT \"NAME\" IS NULL))");
    // Function 27 is the wildcard match: * becomes % and ? becomes _. With a plain beginning and
    // one closing *, the % also takes blanks stored at the end, so the column needs no RTRIM.
    add(Code(true).Field(1, 1).Text("abc*").Function(27, 2), 0, "(({fn UCASE(\"NAME\")} LIKE {fn UCASE('abc%')} AND NOT \"NAME\" IS NULL))");
    // The escaped \* becomes a plain star, which means nothing special to LIKE, and ? becomes _.
    // The pattern has a fixed end, so blanks after the stored value must be trimmed first.
    add(Code(true).Field(1, 1).Text("a\\*b?c").Function(27, 2), 0, "(({fn UCASE({fn RTRIM(\"NAME\")})} LIKE {fn UCASE('a*b_c')} AND NOT \"NAME\" IS NULL))");
    // The wildcard form carries no ESCAPE clause, so a % of the user's own would act as a
    // wildcard; such a pattern is left to the engine.
    add(Code(true).Field(1, 1).Text("50%*").Function(27, 2), kErrNotTranslatable, "");
    // Function 39 asks whether the field begins with the text, and takes the text first. In 50%_!
    // the characters %, _ and ! each get a ! before them, giving 50!%!_!!, and the % added last
    // stays a wildcard.
    add(Code(true).Text("50%_!").Field(1, 1).Op(kNext).Function(39, 2), 0,
        "((\"NAME\" LIKE '50!%!_!!%' ESCAPE '!' AND NOT \"NAME\" IS NULL))");
    // The beginning has to be a constant, because its characters are escaped while the SQL is
    // written; a column in that place is refused.
    add(Code(true).Field(1, 1).Field(1, 1).Op(kNext).Function(39, 2), kErrNotTranslatable, "");
    add(Code(true).Field(1, 1).Function(24, 1), 0, "((\"NAME\" IS NULL OR \"NAME\"=''))");
    // Sounds-like is the engine's own, also where the source has SOUNDEX.
    add(Code(true).Field(1, 1).Text("Smith").Function(70, 2), kErrNotTranslatable, "");
    // The or is built first from AMOUNT<1 and AMOUNT>5, each with its own NULL part, and the not
    // then covers the whole of it.
    add(Code(false).Field(0, 2).Number(1).Op(kLess).Field(0, 2).Number(5).Op(2).Op(kOr).Op(18).Op(kNot), 0,
        "(not ((\"AMOUNT\"<1 OR \"AMOUNT\" IS NULL) or (\"AMOUNT\">5 AND NOT \"AMOUNT\" IS NULL)))");
    // The NULL part belongs to a bare column; a comparison with a function result such as ABS goes
    // without it.
    add(Code(false).Field(0, 2).Function(0, 1).Number(3).Op(kLess), 0, "({fn ABS(\"AMOUNT\")}<3)");
    add(Code(false).Field(0, 2).Function(1, 1).Number(3).Op(kLess), kErrNotTranslatable, "");  // no ACOS bit
    add(Code(false).Field(1, 1).Number(1).Op(kPlus).Number(1).Op(kEq), kErrNotTranslatable, "");  // text + number
    add(Code(false).Field(0, 2).Number(1).Op(kPlus), kErrNotTranslatable, "");  // not a condition
    add(Code(false).Field(4, 6).Text("x").Op(kEq), kErrNotTranslatable, "");    // a memo
    add(Code(false).Field(2, 3).Text("2020-01-02").Op(kEq), kErrNotTranslatable, "");  // dates need CONVERT
    add(Code(false).Field(5, 5).Text("0").Op(kEq), 0, "((\"OK\"=0 AND NOT \"OK\" IS NULL))");  // a bit column compares with 0 or 1
    for (Case& c : cases) {
        std::string sql;
        const uint8_t* code = c.code.End();
        EXPECT_EQ(Translate(Dialect(), code, sql), c.status) << c.sql;
        EXPECT_EQ(sql, c.sql);
    }
    std::string sql;
    Code sum;
    // The same sum was refused as a condition above; as a plain value it translates.
    EXPECT_EQ(Translate(Dialect(), sum.Field(0, 2).Number(1).Op(kPlus).End(), sql, false), 0);
    EXPECT_EQ(sql, "(\"AMOUNT\"+1)");
}

// Three sources: one with UCASE and RTRIM, SQLite without them, another without.
struct Dialects {
    // All four start from the same function bits. postgres keeps them, as full does, and differs
    // from it by its name alone.
    SqlDialect full = Dialect(), sqlite = Dialect(), other = Dialect(), postgres = Dialect();
    Dialects() {
        // With just LENGTH left there is no {fn UCASE} or {fn RTRIM}. sqlite gets its own upper()
        // and rtrim() by its name, while other has nothing to fold or trim with.
        sqlite.stringFunctions = other.stringFunctions = SQL_FN_STR_LENGTH;
        sqlite.product.dbmsName = "SQLite";
        other.product.dbmsName = "Other";
        postgres.product.dbmsName = "PostgreSQL";
    }
};

struct DialectCase {
    // Borrowed from the Dialects object of the test, which has to outlive the list of cases.
    const SqlDialect* dialect;
    Code code;
    int status;
    std::string sql;
};

void ExpectTranslations(const std::vector<DialectCase>& cases) {
    for (const DialectCase& c : cases) {
        // The list is const, so the formula is closed on a copy, which lives until the translation
        // is done.
        Code code = c.code;
        std::string sql;
        // The pointer difference is the position of the case in the list, which tells apart
        // refused cases that share an empty text.
        EXPECT_EQ(Translate(*c.dialect, code.End(), sql), c.status) << &c - cases.data() << " " << c.sql;
        EXPECT_EQ(sql, c.sql) << &c - cases.data();
    }
}

// Case-less text matches: UCASE where the source has it; SQLite's upper()
// only for constants whose letters outside ASCII have no other case; never
// an ordering.
TEST(ExprToSql, CaselessTextForms) {
    const Dialects d;
    const SqlDialect *ucase = &d.full, *sqlite = &d.sqlite, *other = &d.other;
    // SQLite's built-in upper() changes ASCII letters alone. The constant Z\xfc would therefore
    // miss a value stored with the capital umlaut and is refused, while \x80 and \xdf have no
    // other case to miss. With both sides columns there is no constant to judge, so that is
    // refused too.
    ExpectTranslations({
        {ucase, Code(false).Field(1, 1).Text("zed").Op(kEq), 0,
         "((({fn UCASE({fn RTRIM(\"NAME\")})}={fn UCASE('zed')}) AND NOT \"NAME\" IS NULL))"},
        {sqlite, Code(false).Field(1, 1).Text("O'Brien").Op(kEq), 0,
         "(((upper(rtrim(\"NAME\"))=upper('O''Brien')) AND NOT \"NAME\" IS NULL))"},
        {sqlite, Code(false).Field(1, 1).Text("\x80 \xdf").Op(kEq), 0,
         "(((upper(rtrim(\"NAME\"))=upper('\x80 \xdf')) AND NOT \"NAME\" IS NULL))"},
        {sqlite, Code(false).Text("ab").Field(1, 1).Op(kNext).Function(39, 2), 0,
         "((upper(\"NAME\") LIKE upper('ab%') ESCAPE '!' AND NOT \"NAME\" IS NULL))"},
        {sqlite, Code(false).Field(1, 1).Text("Z\xfc").Op(kEq), kErrNotTranslatable, ""},  // u umlaut
        {sqlite, Code(false).Field(1, 1).Text("\xff").Function(27, 2), kErrNotTranslatable, ""},
        {sqlite, Code(false).Field(1, 1).Field(1, 1).Op(kEq), kErrNotTranslatable, ""},  // no constant
        {sqlite, Code(false).Field(1, 1).Text("b").Op(kLess), kErrNotTranslatable, ""},
        {ucase, Code(false).Field(1, 1).Text("b").Op(kLess), kErrNotTranslatable, ""},
        {other, Code(false).Field(1, 1).Text("b").Op(kEq), kErrNotTranslatable, ""},
        // Texts as stored compare as they are, orderings too.
        {other, Code(true).Field(1, 1).Text("b").Op(kLess), 0, "((\"NAME\"<'b' OR \"NAME\" IS NULL))"},
    });
}

// A text column compared with a text constant holds for the value without
// the blanks stored after it, as the driver reads it; the plain comparison
// stays in front for the column's index.
TEST(ExprToSql, TrailingBlankForms) {
    const Dialects d;
    const SqlDialect *like = &d.full, *sqlite = &d.sqlite, *other = &d.other;
    // In the SQLite form ! is the character after the blank, so NAME>='b ' AND NAME<'b!' covers
    // just the texts starting with "b ", and rtrim then keeps those with nothing but blanks behind
    // the b. For NAME > 'b' these must be taken out again: "b  " sorts above 'b' yet reads as b.
    // NAME < 'b' needs no such part, because added blanks do not bring b below itself. In 'a?*'
    // the _ could match a stored blank, hence the RTRIM despite the closing star.
    ExpectTranslations({
        {like, Code(true).Field(1, 1).Text("a%b").Op(kEq), 0,
         "(((\"NAME\"='a%b' OR (\"NAME\" LIKE 'a!%b %' ESCAPE '!' AND {fn RTRIM(\"NAME\")}='a%b')) AND NOT \"NAME\" "
         "IS NULL))"},
        {sqlite, Code(true).Field(1, 1).Text("O'B").Op(kEq), 0,
         "(((\"NAME\"='O''B' OR (\"NAME\">='O''B ' AND \"NAME\"<'O''B!' AND rtrim(\"NAME\")='O''B')) AND NOT "
         "\"NAME\" IS NULL))"},
        {sqlite, Code(true).Text("b").Field(1, 1).Op(kLess), 0,  // "b" < NAME
         "(((\"NAME\">'b' AND NOT (\"NAME\">='b ' AND \"NAME\"<'b!' AND rtrim(\"NAME\")='b')) AND NOT \"NAME\" IS "
         "NULL))"},
        {sqlite, Code(true).Field(1, 1).Text("b").Op(kLess), 0, "((\"NAME\"<'b' OR \"NAME\" IS NULL))"},
        // A value ending in a blank compares with the column as read, without its own.
        {sqlite, Code(true).Field(1, 1).Text("b ").Op(kEq), 0,
         "(((rtrim(\"NAME\")='b ') AND NOT \"NAME\" IS NULL))"},
        {like, Code(true).Text("b ").Field(1, 1).Op(kLess), 0,  // "b " < NAME
         "((({fn RTRIM(\"NAME\")}>'b ') AND NOT \"NAME\" IS NULL))"},
        {other, Code(true).Field(1, 1).Text("b ").Op(kEq), kErrNotTranslatable, ""},
        // PostgreSQL orders texts byte by byte only in the C collation.
        {&d.postgres, Code(true).Field(1, 1).Text("b").Op(kLess), 0,
         "(((\"NAME\") COLLATE \"C\"<'b' OR \"NAME\" IS NULL))"},
        {&d.postgres, Code(true).Field(1, 1).Text("b").Op(2), 0,  // >
         "((((\"NAME\") COLLATE \"C\">'b' AND NOT (\"NAME\" LIKE 'b %' ESCAPE '!' AND {fn RTRIM(\"NAME\")}='b')) "
         "AND NOT \"NAME\" IS NULL))"},
        {like, Code(false).Field(1, 1).Text("b").Op(kEq), 0,
         "((({fn UCASE({fn RTRIM(\"NAME\")})}={fn UCASE('b')}) AND NOT \"NAME\" IS NULL))"},
        {like, Code(true).Field(1, 1).Text("a*b").Function(27, 2), 0,
         "(({fn UCASE({fn RTRIM(\"NAME\")})} LIKE {fn UCASE('a%b')} AND NOT \"NAME\" IS NULL))"},
        {like, Code(true).Field(1, 1).Text("a?*").Function(27, 2), 0,
         "(({fn UCASE({fn RTRIM(\"NAME\")})} LIKE {fn UCASE('a_%')} AND NOT \"NAME\" IS NULL))"},
        {like, Code(true).Text("a ").Field(1, 1).Op(kNext).Function(39, 2), 0,
         "(({fn RTRIM(\"NAME\")} LIKE 'a %' ESCAPE '!' AND NOT \"NAME\" IS NULL))"},
        // A source that cannot trim leaves these finds to the engine.
        {other, Code(true).Field(1, 1).Text("b").Op(kEq), kErrNotTranslatable, ""},
        {other, Code(true).Field(1, 1).Text("a*b").Function(27, 2), kErrNotTranslatable, ""},
        // The wildcard match ignores case: SQLite's upper() where it folds alike.
        {sqlite, Code(true).Field(1, 1).Text("ab*").Function(27, 2), 0,
         "((upper(\"NAME\") LIKE upper('ab%') AND NOT \"NAME\" IS NULL))"},
        {other, Code(true).Field(1, 1).Text("ab*").Function(27, 2), kErrNotTranslatable, ""},
    });
}

TEST(ExprToSql, ProductDateFormsAndRoom) {
    const std::string informix = lqodbc::OwnString(IDS_ODBC_NAME_211);
    // With an empty name the dialect would count as unknown, and the product's date form would not
    // be tested at all.
    ASSERT_FALSE(informix.empty());
    std::string sql;
    Code date;
    // Op(4) is >=. This product gets DATE() around the column and a constant with the month first:
    // 2020-01-02 becomes 01/02/2020.
    EXPECT_EQ(Translate(Dialect(informix), date.Field(2, 3).Text("2020-01-02").Op(4).End(), sql), 0);
    EXPECT_EQ(sql, "((DATE(\"BORN\")>='01/02/2020' AND NOT \"BORN\" IS NULL))");
    // With CONVERT and the date bit the column is converted; a date text
    // becomes an ISO constant.
    SqlDialect generic = Dialect();
    generic.convertFunctions = SQL_FN_CVT_CONVERT;
    generic.convertTimestamp = SQL_CVT_DATE;
    Code converted;
    EXPECT_EQ(Translate(generic, converted.Field(2, 3).Text("2/1/2020").Op(kEq).End(), sql), 0);
    EXPECT_NE(sql.find("{fn CONVERT(\"BORN\",SQL_DATE)}="), std::string::npos) << sql;
    // Two dates: < needs nothing, = needs the char conversion.
    Code less, equal;
    EXPECT_EQ(Translate(generic, less.Field(2, 3).Field(2, 3).Op(kLess).End(), sql), 0);
    EXPECT_EQ(Translate(generic, equal.Field(2, 3).Field(2, 3).Op(kEq).End(), sql), kErrNotTranslatable);

    // Room: the text and its NUL fit exactly, one byte less does not.
    Code fit;
    const uint8_t* code = fit.Field(0, 2).Number(12).Op(kLess).End();
    ASSERT_EQ(Translate(Dialect(), code, sql), 0);
    // size() leaves out the closing NUL, which the room has to hold as well.
    const size_t need = sql.size() + 1;
    EXPECT_EQ(Translate(Dialect(), code, sql, true, need), 0);
    EXPECT_EQ(Translate(Dialect(), code, sql, true, need - 1), kErrNoRoom);
    // 41 operands on the stack.
    Code deep;
    for (int i = 0; i < 41; ++i) deep.Number(i);
    // Forty operands are the limit. Running out of operand stack reports the same status as
    // running out of text, though this formula is far shorter than the 4096 bytes allowed.
    EXPECT_EQ(Translate(Dialect(), deep.End(), sql), kErrNoRoom);
    Code forty;
    for (int i = 0; i < 40; ++i) forty.Number(i);
    // 39 additions bring the forty operands down to one. The result is a number, so it is
    // translated with condition false.
    for (int i = 0; i < 39; ++i) forty.Op(kPlus);
    EXPECT_EQ(Translate(Dialect(), forty.End(), sql, false), 0);
}

// A table record of two key columns joined to another table, without a
// data source: the statement pieces are plain text.
struct TwoTables {
    // The connection is declared first and so outlives the records pointing to it. A TwoTables
    // must not be copied: the connection and field pointers would still lead into the original.
    OdbcConnection c;
    OdbcTableRecord t, other;
    TwoTables() {
        c.quote = "\"";
        c.typeFlags[1] = c.typeFlags[2] = c.typeFlags[0] = 1;
        for (OdbcTableRecord* r : {&t, &other}) {
            r->connection = &c;
            r->fields = Fields();
            // Taken after the assignment above, because head.fields points into the record's own
            // vector and would dangle if that were filled again.
            r->head.fields = r->fields.data();
            r->head.fieldCount = static_cast<uint32_t>(r->fields.size());
        }
        t.table = "ORDERS";
        t.alias = "T1";
        other.table = "PEOPLE";
        other.alias = "T2";
        // The key columns are not among Fields(), so A and B can reach a statement through the key
        // list alone.
        for (const char* k : {"A", "B"}) {
            KeyColumnRecord key;
            std::snprintf(key.columnName, sizeof key.columnName, "%s", k);
            t.keys.push_back(key);
        }
    }
};

TEST(SearchStatements, CountsJoinsAndConditionGroups) {
    TwoTables s;
    PushDownQuery q;
    q.owner = &s.t;
    EXPECT_EQ(CountText(s.t, q), "SELECT COUNT(*) FROM \"ORDERS\" T1");
    // The empty entry parts two groups: conditions within a group are joined by AND, groups by OR.
    // No inner parentheses are needed, as AND binds tighter: (c1 AND c2) OR c3.
    q.conditions = {"c1", "c2", "", "c3"};
    EXPECT_EQ(ConditionList(q), "((c1) AND (c2) OR (c3))");
    // A join adds its table to the FROM list and puts its own condition in front of the others in
    // the WHERE.
    q.joins.push_back({&s.other, "T1.\"NAME\"=T2.\"NAME\""});
    // Joined rows repeat a record: each counts once, by its two key columns.
    EXPECT_EQ(CountText(s.t, q),
              "SELECT COUNT(DISTINCT {fn CONCAT({fn CONVERT(T1.\"A\", SQL_CHAR)}, {fn CONVERT(T1.\"B\", SQL_CHAR)})}) "
              "FROM \"ORDERS\" T1,\"PEOPLE\" T2 WHERE (T1.\"NAME\"=T2.\"NAME\") AND ((c1) AND (c2) OR (c3))");
    // Field indexes counted from 0, so 0 is NAME and 1 is AMOUNT.
    q.groupBy = {0, 1};
    EXPECT_NE(CountText(s.t, q).find(" GROUP BY \"NAME\",\"AMOUNT\""), std::string::npos);
    // A count, last or not, counts the column's values, as the engine does.
    q.summaries = {"COUNT(T1.\"NAME\")", "SUM(T1.\"AMOUNT\")", "COUNT(T1.\"AMOUNT\")"};
    // The list starts with a comma, so it has to follow a column already in the select list.
    EXPECT_EQ(SummaryList(q, 1), ", COUNT(T1.\"NAME\"), SUM(T1.\"AMOUNT\"), COUNT(T1.\"AMOUNT\")");
}

TEST(SelectTexts, OnlyOneReadingStatementRuns) {
    // A semicolon inside a literal, a quoted name or a comment does not end the statement, and one
    // at the very end is dropped. Anything after it makes the answer empty. A -- comment stops at
    // the line break, so the semicolon on the next line counts. SELECTED shows that the keyword
    // must be a whole word, and an unclosed quote is refused.
    const std::pair<std::string, std::string> cases[] = {
        {"  SELECT a FROM t", "SELECT a FROM t"},
        {"select a from t;  \n", "select a from t"},
        {"WITH x AS (SELECT 1) SELECT * FROM x", "WITH x AS (SELECT 1) SELECT * FROM x"},
        {"SELECT ';' FROM t", "SELECT ';' FROM t"},
        {"SELECT \"a;b\" FROM t", "SELECT \"a;b\" FROM t"},
        {"SELECT 1; DROP TABLE t", ""},
        {"SELECT 1 -- x\n; DROP TABLE t", ""},
        {"SELECT 1 /* ; */ FROM t", "SELECT 1 /* ; */ FROM t"},
        {"SELECT 'open", ""},
        {"DROP TABLE t", ""},
        {"SELECTED FROM t", ""},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(SingleSelect(in), out) << in;
}

TEST(SelectTexts, OneKeyedTableIsUpdatable) {
    SelectShape s = AnalyseSelect("SELECT C.NAME FROM CUSTOMERS C WHERE C.ID > 1");
    EXPECT_TRUE(s.updatable);
    EXPECT_EQ(s.table, "CUSTOMERS");
    EXPECT_EQ(s.alias, "C");
    s = AnalyseSelect("select name from \"My Table\" where x = 1");
    EXPECT_TRUE(s.updatable);
    // The name comes back with its quotes, ready to stand in a statement again.
    EXPECT_EQ(s.table, "\"My Table\"");
    EXPECT_EQ(s.alias, "");
    // In these a result row cannot be traced to one row of one named table, so there is nothing
    // definite to update.
    for (const char* text : {"SELECT a FROM t, u", "SELECT DISTINCT a FROM t", "SELECT a FROM t UNION SELECT b FROM u",
                             "SELECT a FROM t JOIN u ON t.x = u.x", "SELECT a FROM (SELECT 1 AS a) q"})
        EXPECT_FALSE(AnalyseSelect(text).updatable) << text;
    // A star is replaced where a select item starts, after SELECT or a comma. After an operand it
    // multiplies, and inside quotes it is part of a name.
    EXPECT_EQ(ExpandSelectStar("SELECT * FROM t", "\"A\",\"B\""), "SELECT \"A\",\"B\" FROM t");
    EXPECT_EQ(ExpandSelectStar("SELECT a * 2 FROM t", "X"), "SELECT a * 2 FROM t");  // a product stays
    EXPECT_EQ(ExpandSelectStar("SELECT k, * FROM t", "X"), "SELECT k, X FROM t");
    EXPECT_EQ(ExpandSelectStar("SELECT \" * \" FROM t", "X"), "SELECT \" * \" FROM t");
}

TEST(FunctionVector, OffersExactlyTheDriversSlots) {
    const DriverFunctionVector* v = GetFuncVec();
    std::vector<int> filled;
    for (int i = 0; i < kDriverSlotCount; ++i)
        if (v->slots[i]) filled.push_back(i);
    // These are positions, so a function moved to a neighbouring slot fails the test just as one
    // left out does.
    const std::vector<int> expected = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 17, 18, 19, 20, 21, 22,
                                       26, 27, 28, 29, 30, 31, 32, 41, 43, 44, 45, 46, 47, 48, 49, 50, 51,
                                       52, 53, 54, 59, 60, 61, 63, 64, 65, 68, 69, 70, 71, 72, 73, 75, 76,
                                       80, 81, 82, 83, 90, 91, 92, 93, 94, 95, 96, 97, 98, 100, 107, 111, 112,
                                       113, 114, 115, 116, 117, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129};
    EXPECT_EQ(filled, expected);
    EXPECT_EQ(filled.size(), 84u);
}

TEST(FieldProperties, FragmentsAndKeyEntries) {
    TwoTables s;
    char text[256] = "\"BORN\"";
    // Property 7 reads the column text from the buffer and writes the longer fragment over it, so
    // the buffer needs room beyond its input.
    EXPECT_EQ(GetFieldProperty(&s.t, 0, 7, text), 0);
    EXPECT_STREQ(text, "{fn YEAR(\"BORN\")}");
    EXPECT_EQ(GetFieldProperty(&s.t, 1, 1, text), 0);
    EXPECT_STREQ(text, "AMOUNT");
    // Starts at a value other than 0, so the 0 below shows that the property was really written.
    uint32_t answer = 7;
    EXPECT_EQ(GetFieldProperty(&s.t, 0, 6, &answer), 0);
    EXPECT_EQ(answer, 0u);
    EXPECT_EQ(GetFieldProperty(&s.t, 0, 99, text), -3001);
    EXPECT_EQ(GetFieldProperty(&s.t, 9, 1, text), kErrBadArgument);
    // Key entries of records by an output field: the value, or 128 for none.
    int32_t handle = 0;
    ASSERT_EQ(ExtCreate(&s.t, nullptr, &handle, nullptr, nullptr), 0);
    FindPushDown(handle)->outputs.push_back({&s.t, 1, 1});
    s.t.head.recordIdSize = 0;
    // Worked out after recordIdSize is set to 0, since the records below are laid out without a
    // record id.
    s.t.head.recordSize = DataBuffRecSize(&s.t.head);
    std::vector<uint8_t> records(2 * s.t.head.recordSize + 4, 0);
    auto* first = reinterpret_cast<RecordBuffer*>(records.data());
    DataBuffInit(s.t.head.fieldCount, 0, first);
    const double amount = 2.5;
    ASSERT_EQ(DataBuffSetValue(&s.t.fields[1], first, s.t.head.recordSize, &amount), 0);
    uint32_t used = 0;
    // A record begins with its used length in four bytes, and the second record starts right
    // there, not at the full recordSize. AMOUNT is set in the first record and left empty in the
    // second.
    std::memcpy(&used, records.data(), 4);
    DataBuffInit(s.t.head.fieldCount, 0, reinterpret_cast<RecordBuffer*>(records.data() + used));
    // Nine bytes an entry, filled with a mark that shows bytes left unwritten. entries[9] is thus
    // the first byte of the second entry, whose AMOUNT has no value.
    std::vector<uint8_t> entries(2 * 9, 0xEE);
    ASSERT_EQ(GetIdxDataFromRecord(&s.t, handle, 17, 2, entries.data(), 0, records.data()), 0);
    double got = 0;
    std::memcpy(&got, entries.data(), 8);
    EXPECT_EQ(got, 2.5);
    EXPECT_EQ(entries[9], 0x80);
    // The push-down holds a pointer to s.t in its outputs, so it is given up while s still exists.
    DeleteIndex(&s.t, handle);
}

TEST(QueryFiles, NamesTakeTheQueryExtension) {
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\DATA\\SALES.TXT", "C:\\DATA\\SALES.QRY"},
        {"C:\\DATA.DIR\\SALES", "C:\\DATA.DIR\\SALES.QRY"},
        {"/tmp/a.b/sales", "/tmp/a.b/sales.QRY"},
        {"sales.old.txt", "sales.old.QRY"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(QueryFileName(in), out);
}

}  // namespace
