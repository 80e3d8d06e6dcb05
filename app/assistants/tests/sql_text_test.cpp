// The clause buffer, names, condition texts over a fake source, and whole
// statements; the relative month conditions and literals are evaluated by
// sqlite3 on a fixed date.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/win_memory.h"
#include "sql_text.h"

namespace {

// A new buffer holds 128 bytes, and its capacity counts the terminating zero. 200 characters need
// 201 bytes, so the capacity doubles once to 256. The same zero is why one more character after
// 255 doubles it again to 512.
TEST(ClauseBuffer, GrowsByDoublingAndOnlyWhenNeeded) {
    AsstTextBuffer b;
    ASSERT_TRUE(AsstTextBufferInit(&b));
    EXPECT_EQ(b.capacity, 128);
    // A null text is refused with a null result, and the length stays 0.
    EXPECT_EQ(AsstTextBufferAppend(&b, nullptr), nullptr);
    EXPECT_EQ(b.length, 0);
    const std::string text200(200, 'x');
    ASSERT_NE(AsstTextBufferAppend(&b, text200.c_str()), nullptr);
    EXPECT_EQ(b.capacity, 256);
    EXPECT_EQ(b.length, 200);
    // 56 bytes free: a 55-character text fits exactly.
    ASSERT_NE(AsstTextBufferAppend(&b, std::string(55, 'y').c_str()), nullptr);
    EXPECT_EQ(b.capacity, 256);
    ASSERT_NE(AsstTextBufferAppendChar(&b, 'z'), nullptr);
    EXPECT_EQ(b.capacity, 512);
    // The caller owns the block it gets back here, so the test unlocks it and then frees it
    // itself.
    HGLOBAL block = AsstTextBufferText(&b);
    const auto* held = static_cast<const char*>(GlobalLock(block));
    EXPECT_EQ(std::string(held), text200 + std::string(55, 'y') + "z");
    GlobalUnlock(block);
    GlobalFree(block);
}

// A name can be plain and still be quoted: "Customers" passes SqlIdentIsPlain, yet
// SqlQuoteIdentParts puts quotes round it because of its lower-case letters.
TEST(SqlNames, PlainNamesAndQuoting) {
    const struct {
        const char* text;
        int plain;
    } plain[] = {
        {"Customers", 1},     {"A_b#$9", 1},        {"a-b", 0},         {"a b", 0},
        {"9lives", 0},        {"_x", 0},            {"SELECT", 0},      {"x.select", 0},
        {"ok..SELECT", 1},    {"Caf\xe9", 0},       {"\xe9t\xe9", 0},   {"\xc9te", 1},
    };
    // The table fixes the edges: a leading digit or underscore, a hyphen, a space or a keyword in
    // any letter case makes a name not plain. Byte 0xE9 is refused at either end of a name, while
    // 0xC9 is accepted at the start.
    for (const auto& c : plain) EXPECT_EQ(SqlIdentIsPlain(c.text), c.plain) << c.text;

    // Each part is judged by itself. Upper-case parts and parts already in quotes stay as they
    // are, so quoting a second time adds no second pair of quotes.
    EXPECT_EQ(SqlQuoteIdentParts("Customers.Name"), "\"Customers\".\"Name\"");
    EXPECT_EQ(SqlQuoteIdentParts("CUSTOMERS.\"Name\""), "CUSTOMERS.\"Name\"");
    EXPECT_EQ(SqlQuoteIdentParts("A.my col"), "A.\"my col\"");
    // Three parts are quoted as two: the first two together, then the last.
    EXPECT_EQ(SqlQuoteIdentPartsWith("db.owner.orders", "\""), "\"db.owner\".\"orders\"");
    EXPECT_EQ(SqlQuoteIdentPartsWith("DB.ORDERS", "\""), "DB.ORDERS");
    // An empty quote mark means that the source has no quoting, so even lower-case parts come back
    // unchanged.
    EXPECT_EQ(SqlQuoteIdentPartsWith("a.b", ""), "a.b");
}

// A source without SQL of its own, or one that speaks SQL with the answers
// listed (a missing answer fails).
class FakeSource : public AsstCondSource {
public:
    // False stands for a source whose conditions are written with ODBC escapes; true sends them
    // through the format maps below.
    bool sql = false;
    // The key is the property number. A format without %1, such as "NOW()", replaces the given
    // text altogether.
    std::map<int, std::string> sourceFormat;  // %1: the text given
    std::map<int, std::string> fieldFormat;
    std::map<int, uint32_t> numbers;
    bool SpeaksSql() const override { return sql; }
    bool SourceText(int property, std::string* text) override { return Apply(sourceFormat, property, text); }
    bool FieldText(int property, std::string* text) override { return Apply(fieldFormat, property, text); }
    bool SourceNumber(int property, uint32_t* value) override {
        // A number that is not listed returns false and leaves the caller's value untouched.
        auto it = numbers.find(property);
        if (it == numbers.end()) return false;
        *value = it->second;
        return true;
    }

private:
    static bool Apply(const std::map<int, std::string>& formats, int property, std::string* text) {
        // A missing property returns false before the text is changed, so the caller still holds
        // what it passed in. Otherwise the text is both input and output: "x" with the format
        // "YEAR(%1)" becomes "YEAR(x)".
        auto it = formats.find(property);
        if (it == formats.end()) return false;
        *text = AsstFormatText(it->second, {*text});
        return true;
    }
};

std::string ChoiceWords(int id) {
    static const std::map<int, std::string> words = {
        {asstop::kThisMonth, "this month"}, {asstop::kNextMonth, "next month"}, {asstop::kLastMonth, "last month"},
        {40117, "January"}, {40119, "March"}, {asstop::kDecember, "December"},
        {asstop::kToday, "today"}, {asstop::kTomorrow, "tomorrow"}, {asstop::kYesterday, "yesterday"},
        {asstop::kMonday, "Monday"}, {asstop::kSunday, "Sunday"}, {asstop::kYes, "Yes"}, {asstop::kNo, "No"},
    };
    // An id that is not listed gives an empty word, so tests can only choose the words named
    // above.
    auto it = words.find(id);
    return it == words.end() ? std::string() : it->second;
}

constexpr uint32_t kNumberField = 0, kTextField = 1, kDateField = 2, kBooleanField = 5;
const std::string kColumn = "\"Customers\".\"Born\"";

// Builds a condition on the fixed column with ChoiceWords as its word list. Tests pass the words a
// user would see, such as "January", and expect the number in the SQL. Those that need another
// column overwrite it afterwards.
AsstCondition Cond(uint32_t type, int op, std::string tmpl, AsstChoiceSet choices = AsstChoiceSet::kNone) {
    AsstCondition c;
    c.fieldType = type;
    c.operatorName = op;
    c.sqlTemplate = std::move(tmpl);
    c.column = kColumn;
    c.choices = choices;
    c.choiceText = ChoiceWords;
    return c;
}

// Without SQL of its own, the source gets ODBC {fn ...} escapes. A relative month compares month
// and year, while a named month compares the month number alone and so holds in every year.
TEST(ConditionText, MonthsAndDaysWithoutSqlOfTheirOwn) {
    FakeSource dbase;
    const auto months = Cond(kDateField, asstop::kMonth, "%1 = %2", AsstChoiceSet::kMonths);
    EXPECT_EQ(AsstCondSqlFromList(months, {"this month"}, dbase).text,
              "(({fn MONTH(" + kColumn + ")} = {fn MONTH({fn CURDATE()})} AND {fn YEAR(" + kColumn +
                  ")} = {fn YEAR({fn CURDATE()})}))");
    // The blank entry in the middle is skipped and leaves no stray "or" behind.
    EXPECT_EQ(AsstCondSqlFromList(months, {"January", "", "March"}, dbase).text,
              "({fn MONTH(" + kColumn + ")} = 1 or {fn MONTH(" + kColumn + ")} = 3)");
    // An empty choice list gives an empty condition, not a pair of empty brackets.
    EXPECT_TRUE(AsstCondSqlFromList(months, {}, dbase).text.empty());
    // Today compares the date itself, a weekday the day of the week.
    const auto days = Cond(kDateField, asstop::kDay, "%1 = %2", AsstChoiceSet::kDays);
    EXPECT_EQ(AsstCondSqlFromList(days, {"today"}, dbase).text, "(" + kColumn + " = {fn CURDATE()})");
    EXPECT_EQ(AsstCondSqlFromList(days, {"yesterday"}, dbase).text, "(" + kColumn + " = {fn CURDATE()}-1)");
    // DAYOFWEEK counts from Sunday as 1, so Monday is 2 and Sunday, though listed last, is 1.
    EXPECT_EQ(AsstCondSqlFromList(days, {"Monday", "Sunday"}, dbase).text,
              "({fn DAYOFWEEK(" + kColumn + ")} = 2 or {fn DAYOFWEEK(" + kColumn + ")} = 1)");
}

// The expected text shows the order of rewriting. Property 10 gives NOW(), 16 wraps it as
// PREV(NOW()), and 8 and 7 then take the month and year of that. Taking the year after the shift
// keeps January's last month in the old year.
TEST(ConditionText, SourcesThatSpeakSqlRewriteThroughTheDriver) {
    FakeSource odbc;
    odbc.sql = true;
    odbc.sourceFormat = {{7, "YEAR(%1)"}, {8, "MONTH(%1)"}, {10, "NOW()"}, {16, "PREV(%1)"}};
    odbc.fieldFormat = {{2, "DATE(%1)"}};
    const auto months = Cond(kDateField, asstop::kMonth, "%1 = %2", AsstChoiceSet::kMonths);
    EXPECT_EQ(AsstCondSqlFromList(months, {"last month"}, odbc).text,
              "((MONTH(" + kColumn + ") = MONTH(PREV(NOW())) AND YEAR(" + kColumn + ") = YEAR(PREV(NOW()))))");
    // Both sides go through field property 2, so the column and the date literal are compared in
    // the same form.
    const auto on = Cond(kDateField, asstop::kDateFirst, "%1 = %2");
    EXPECT_EQ(AsstCondSqlFromValue(on, "2026-12-24", odbc).text, "(DATE(" + kColumn + ") = DATE({d '2026-12-24'}))");
    // A rewrite the driver cannot answer (next month: no property 15) leaves
    // the panel not ready rather than writing half a condition.
    EXPECT_FALSE(AsstCondSqlFromList(months, {"next month"}, odbc).ready);
}

// Typed values must never reach the statement as SQL. Each is either written as a literal of the
// field's type or refused as a whole.
TEST(ConditionText, ValuesAreLiteralsOrThePanelIsNotReady) {
    FakeSource dbase;
    const auto text = Cond(kTextField, 40068, "%1 = '%2'");
    // The quote inside the value is doubled, so O'Brien remains one literal between the template's
    // own quotes.
    EXPECT_EQ(AsstCondSqlFromList(text, {"O'Brien"}, dbase).text, "(" + kColumn + " = 'O''Brien')");
    // Each value fails for its own field type: a number followed by more text, a blank, month 13,
    // or a word that is neither Yes nor No.
    const struct {
        const char* what;
        AsstCondition c;
        std::string value;
    } bad[] = {
        {"number", Cond(kNumberField, 40058, "%1 = %2"), "12 OR 1=1"},
        {"empty-looking number", Cond(kNumberField, 40058, "%1 = %2"), " "},
        {"date", Cond(kDateField, asstop::kDateFirst, "%1 = %2"), "no date"},
        {"month", Cond(kDateField, asstop::kMonth, "%1 = %2", AsstChoiceSet::kMonths), "13"},
        {"day", Cond(kDateField, asstop::kDay, "%1 = %2", AsstChoiceSet::kDays), "1) OR (1=1"},
        {"year", Cond(kDateField, asstop::kYear, "%1 = %2"), "2026 OR 1"},
        {"yes/no", Cond(kBooleanField, 40200, "%1 = %2", AsstChoiceSet::kYesNo), "maybe"},
    };
    for (const auto& b : bad) {
        // On refusal the result names the offending value exactly as typed and carries no text, so
        // no partial condition can be used by mistake.
        const AsstCondText t = AsstCondSqlFromValue(b.c, b.value, dbase);
        EXPECT_FALSE(t.ready) << b.what;
        EXPECT_EQ(t.badValue, b.value) << b.what;
        EXPECT_TRUE(t.text.empty()) << b.what;
    }
    // A sign, a decimal point and an exponent are all part of a valid number, and the value is
    // written as typed.
    EXPECT_EQ(AsstCondSqlFromValue(Cond(kNumberField, 40058, "%1 = %2"), "-1.5e3", dbase).text,
              "(" + kColumn + " = -1.5e3)");
    // The second pair has a blank lower end and is skipped, so its "x" does not spoil the first
    // pair.
    EXPECT_EQ(AsstCondSqlFromRange(Cond(kDateField, asstop::kDateRange, "%1 BETWEEN %2 AND %3"),
                                   {{"2026-01-01", "2026-01-31"}, {"", "x"}}, dbase)
                  .text,
              "(" + kColumn + " BETWEEN {d '2026-01-01'} AND {d '2026-01-31'})");
    // Here the lower end is filled in, so the bad upper end "x" counts and the whole condition is
    // refused.
    EXPECT_FALSE(AsstCondSqlFromRange(Cond(kNumberField, 40104, "%1 BETWEEN %2 AND %3"), {{"1", "x"}}, dbase).ready);
}

// A source that speaks SQL is asked for number 20. Answer 0 gives quoted digits such as '1', and
// answer 1 gives bare digits. A source without SQL gets bare digits and needs no answer.
TEST(ConditionText, YesNoFollowsTheSourcesNumberAnswer) {
    const auto yesNo = Cond(kBooleanField, 40200, "%1 = %2", AsstChoiceSet::kYesNo);
    FakeSource dbase, quoted, bare;
    quoted.sql = bare.sql = true;
    quoted.numbers = {{20, 0}};
    bare.numbers = {{20, 1}};
    EXPECT_EQ(AsstCondSqlFromValue(yesNo, "Yes", dbase).text, "(" + kColumn + " = 1)");
    EXPECT_EQ(AsstCondSqlFromValue(yesNo, "No", quoted).text, "(" + kColumn + " = '0')");
    EXPECT_EQ(AsstCondSqlFromValue(yesNo, "Yes", quoted).text, "(" + kColumn + " = '1')");
    EXPECT_EQ(AsstCondSqlFromValue(yesNo, "No", bare).text, "(" + kColumn + " = 0)");
}

// A driver that wraps the text it is given in F(...) within its 256-byte
// property buffer, as the drivers copy their answers.
int WrappingDriver(TableHandle*, intptr_t, intptr_t, intptr_t value) {
    // The value argument is the caller's buffer, used for both the question and the answer. The
    // answer is built in a separate string first, because copying straight into the buffer would
    // overwrite the text still being read.
    auto* text = reinterpret_cast<char*>(value);
    const std::string answer = "F(" + std::string(text, strnlen(text, AsstEngineCondSource::kPropertyText)) + ")";
    // A long answer is cut to one byte less than the buffer and the call still returns 0, so the
    // caller can't learn from the return value that text was lost.
    const size_t n = std::min(answer.size(), AsstEngineCondSource::kPropertyText - 1);
    std::memcpy(text, answer.data(), n);
    text[n] = '\0';
    return 0;
}

TEST(ConditionText, DriverRewritesThatDoNotFitLeaveTheConditionNotReady) {
    // The handle is only a non-null value; WrappingDriver ignores it, so nothing reads from that
    // address.
    auto* table = reinterpret_cast<TableHandle*>(uintptr_t{0x1000});
    AsstEngineCondSource source(table, true, 3, &WrappingDriver);
    // 200 characters and the three of "F(" and ")" make 203, which fits the 256-byte buffer with
    // room to spare.
    std::string fits(200, 'c');
    ASSERT_TRUE(source.FieldText(2, &fits));
    EXPECT_EQ(fits, "F(" + std::string(200, 'c') + ")");
    // 253 and 3 make 256 characters, one more than fits beside the terminator. The driver cuts the
    // answer to 255, and the source must take the full buffer as a sign of loss.
    std::string cut(253, 'c');  // the answer would fill the buffer
    EXPECT_FALSE(source.FieldText(2, &cut));
    std::string tooLong(300, 'c');
    EXPECT_FALSE(source.FieldText(2, &tooLong));
    // After a refusal the text is still the original, not a cut piece of it.
    EXPECT_EQ(tooLong, std::string(300, 'c'));
    // Through a condition: a long date column leaves the panel not ready.
    auto on = Cond(kDateField, asstop::kDateFirst, "%1 = %2");
    // The literal alone would fit, so the failure comes from the 260-character column. With the
    // short column "k" the same condition succeeds.
    on.column = std::string(260, 'k');
    EXPECT_FALSE(AsstCondSqlFromValue(on, "2026-12-24", source).ready);
    on.column = "k";
    EXPECT_EQ(AsstCondSqlFromValue(on, "2026-12-24", source).text, "(F(k) = F({d '2026-12-24'}))");
}

// Runs one query through sqlite3; its output without the line end.
std::string Sqlite(const std::string& sql) {
    // The process id in the file name keeps test processes that run at the same time from
    // overwriting each other's query.
    const std::string path = ::testing::TempDir() + "asst_sql_" + std::to_string(getpid()) + ".sql";
    // The temporary stream closes at the end of this statement, so the whole query is on disk
    // before sqlite3 opens the file.
    std::ofstream(path) << sql << ";\n";
    FILE* p = popen(("sqlite3 :memory: < " + path).c_str(), "r");
    std::string out;
    char chunk[256];
    while (p && std::fgets(chunk, sizeof chunk, p)) out += chunk;
    if (p) pclose(p);
    std::remove(path.c_str());
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    // Only line ends at the very end are removed. Two results keep the one between them, as in
    // "2\n3".
    return out;
}

// The ODBC escapes of a condition in sqlite3's words, the clock fixed.
std::string InSqlite(std::string text, const std::string& today) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text can't make the loop run forever.
    auto replaceAll = [&](const std::string& from, const std::string& to) {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    };
    // This must come before the replacement of ")}", since "{fn CURDATE()}" itself ends in those
    // characters. As a Julian day number the date also allows arithmetic in whole days.
    replaceAll("{fn CURDATE()}", "julianday('" + today + "')");
    replaceAll("{fn DAYOFMONTH(", "CAST(strftime('%d',");
    replaceAll("{fn MONTH(", "CAST(strftime('%m',");
    replaceAll("{fn YEAR(", "CAST(strftime('%Y',");
    // Closes each CAST opened above: {fn MONTH(x)} ends up as CAST(strftime('%m',x) AS INT), a
    // number that compares with 1 to 12.
    replaceAll(")}", ") AS INT)");
    return text;
}

// The conditions are run, not compared as text. In January 2027 last month must hold for December
// 2026 and not for December 2027. The dates on the 31st check that stepping to a shorter month
// does not skip it.
TEST(ConditionText, RelativeMonthsTakeTheYearOfTheShiftedMonth) {
    if (system("command -v sqlite3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "sqlite3 is not installed";
    FakeSource dbase;
    auto months = Cond(kDateField, asstop::kMonth, "%1 = %2", AsstChoiceSet::kMonths);
    // The column must be a day number, like the replaced CURDATE. D is a placeholder that each
    // case swaps for its own date.
    months.column = "julianday(D)";
    const struct {
        const char* choice;
        const char* today;
        const char* date;
        const char* holds;
    } cases[] = {
        {"last month", "2027-01-15", "2026-12-03", "1"},
        {"last month", "2027-01-15", "2027-12-03", "0"},
        {"last month", "2027-03-31", "2027-02-28", "1"},
        {"next month", "2026-12-10", "2027-01-31", "1"},
        {"next month", "2026-12-10", "2026-01-31", "0"},
        {"next month", "2027-01-31", "2027-02-01", "1"},
        {"this month", "2027-01-15", "2027-01-01", "1"},
        {"this month", "2027-01-15", "2026-01-01", "0"},
    };
    for (const auto& c : cases) {
        const std::string clause = AsstCondSqlFromList(months, {c.choice}, dbase).text;
        ASSERT_FALSE(clause.empty());
        std::string query = InSqlite(clause, c.today);
        // Looks for "D)" and replaces only the D, so the bracket that closes julianday( stays and
        // capital Ds elsewhere are left alone.
        for (size_t at = query.find("D)"); at != std::string::npos; at = query.find("D)", at + 1))
            query.replace(at, 1, std::string("'") + c.date + "'");
        // Sqlite prints a comparison as 1 or 0, which is what the last column of the cases holds.
        EXPECT_EQ(Sqlite("SELECT " + query), c.holds) << c.choice << " on " << c.today << " for " << c.date;
    }
}

// Runs the clause against a real table with three rows. The first count is 2 because both typed
// values match their rows as plain text; the second is 3, which shows that the table was not
// dropped.
TEST(ConditionText, ATypedStatementStaysOneLiteral) {
    if (system("command -v sqlite3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "sqlite3 is not installed";
    FakeSource dbase;
    auto name = Cond(kTextField, 40068, "%1 = '%2'");
    name.column = "name";
    const std::string typed = "'; DROP TABLE t; --";
    const std::string clause = AsstCondSqlFromList(name, {typed, "O'Brien"}, dbase).text;
    const std::string rows = Sqlite(
        "CREATE TABLE t(name TEXT); INSERT INTO t VALUES ('''; DROP TABLE t; --'), ('O''Brien'), ('x');"
        " SELECT count(*) FROM t WHERE " + clause + "; SELECT count(*) FROM t");
    EXPECT_EQ(rows, "2\n3");
}

// The short name equals the display name, so the table is no second instance. Tests set speaksSql
// themselves where they need it.
SqlTableFacts DbaseTable(std::string path, std::string name) {
    SqlTableFacts t;
    t.storedPath = std::move(path);
    t.displayName = std::move(name);
    t.shortName = t.displayName;
    return t;
}

TEST(SqlNames, TablesAndColumnsOfFileSourcesAndSqlSources) {
    const SqlTableFacts customers = DbaseTable("/data/customers.dbf", "Customers");
    const std::string name = "Name";
    // A file source is written as its quoted path followed by the name that the columns use.
    EXPECT_EQ(AsstFromList({customers}, {}).value(), "\"/data/customers.dbf\" Customers");
    EXPECT_EQ(SqlColumnReference(customers, &name), "\"Customers\".\"Name\"");
    // A null column asks for the table alone, here without quotes, unlike in a full column
    // reference.
    EXPECT_EQ(SqlColumnReference(customers, nullptr), "Customers");
    // Without tables there is no FROM list at all, which is told apart from an empty text.
    EXPECT_FALSE(AsstFromList({}, {}).has_value());

    SqlTableFacts odbc;
    odbc.speaksSql = true;
    odbc.storedPath = "SALES/ORDERS";
    odbc.displayName = "ORDERS";
    const std::string total = "TOTAL";
    // The stored path separates its parts with a slash, and SQL needs a dot there.
    EXPECT_EQ(SqlTablePathToName(odbc), "SALES.ORDERS");
    EXPECT_EQ(SqlTableReference(odbc), "SALES.ORDERS");
    EXPECT_EQ(SqlColumnReference(odbc, &total), "SALES.ORDERS.TOTAL");
    // Once the driver supplies a name, it is used exactly as given instead of the one made from
    // the stored path.
    odbc.driverName = "\"sales\".\"Orders\"";
    EXPECT_EQ(SqlTableReference(odbc), "\"sales\".\"Orders\"");
    // A second instance is written with its short name, quoted when a keyword.
    SqlTableFacts second = odbc;
    // With the driver's name cleared, the reference falls back to the stored path, and the short
    // name is added only because alias is set.
    second.driverName.reset();
    second.alias = true;
    second.shortName = "ORDER";
    EXPECT_EQ(SqlTableReference(second), "SALES.ORDERS \"ORDER\"");
}

// Tables inside the escape are left out of the comma list, so only C stands before it; listing A
// or B twice would join them twice.
TEST(SqlNames, OuterJoinsAreWrittenOnlyInsideTheirEscape) {
    std::vector<SqlTableFacts> tables = {DbaseTable("A", "A"), DbaseTable("B", "B"), DbaseTable("C", "C")};
    for (SqlTableFacts& t : tables) t.speaksSql = true;
    AsstJoinText join;
    // Kind 3 swaps the sides of the join and of each comparison, giving B.A_ID = A.ID. The pair
    // with a blank column name is dropped.
    join.kind = 3;  // B first
    join.a = 0;
    join.b = 1;
    join.pairs = {{"ID", "A_ID"}, {"", "X"}};
    EXPECT_EQ(AsstFromList(tables, {join}).value(),
              "C, {oj B LEFT OUTER JOIN A ON (B.A_ID = A.ID) }");
    join.kind = 2;
    EXPECT_EQ(AsstFromList(tables, {join}).value(), "C, {oj A LEFT OUTER JOIN B ON (A.ID = B.A_ID) }");
    // Kind 1 writes no escape, so all three tables stand in the plain list in their given order.
    join.kind = 1;
    EXPECT_EQ(AsstFromList(tables, {join}).value(), "A,B,C");
}

// Each clause ends with its own line break, and clauses without content leave no line.
TEST(Statement, ClausesAssembleInTheirPlaces) {
    const std::string crlf = "\r\n";
    AsstClauses one;
    one.fields = "\"Customers\".\"Name\"";
    one.tables = "\"/data/customers.dbf\" Customers";
    EXPECT_EQ(AsstBuildSqlText(one),
              "SELECT \"Customers\".\"Name\"" + crlf + "FROM \"/data/customers.dbf\" Customers" + crlf);
    AsstClauses joined = one;
    joined.joins = "A.id = B.a_id";
    EXPECT_EQ(AsstBuildSqlText(joined), AsstBuildSqlText(one) + "WHERE (A.id = B.a_id)" + crlf);
    AsstClauses single = one;
    // A single panel's condition already has its brackets, so none are added.
    single.conditions = {"(x = 1)"};
    single.conditionPanels = 1;
    EXPECT_EQ(AsstBuildSqlText(single), AsstBuildSqlText(one) + "WHERE (x = 1)" + crlf);
    AsstClauses both = joined;
    // The second condition brings its own " AND " with it; the builder only joins the pieces. With
    // two panels an outer pair of brackets holds them together, so an "or" among them could not
    // loosen the join condition before it.
    both.conditions = {"(x = 1)", " AND (y = 2)"};
    both.conditionPanels = 2;
    both.sort = "x DESC,y";
    EXPECT_EQ(AsstBuildSqlText(both), AsstBuildSqlText(one) + "WHERE (A.id = B.a_id)" + crlf +
                                          "AND ((x = 1) AND (y = 2))" + crlf + "ORDER BY x DESC,y" + crlf);
}

}  // namespace
