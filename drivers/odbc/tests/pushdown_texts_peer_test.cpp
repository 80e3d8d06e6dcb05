// Texts pushed down to SQLite and PostgreSQL as the engine reads them:
// summaries over texts, equality on columns whose collation ignores case,
// and letters beyond ASCII in finds, sorts and value lists.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/win_text.h"
#include "pushdown_fixture.h"

using namespace lqodbc;
using namespace odbctest;

namespace {

// A summary's value as text: "-" for a blank, numbers with %g, dates and
// times as their day number or hundredths.
std::string ValueText(uint32_t type, const void* value) {
    if (!value) return "-";
    char text[64];
    if (type == kValueDate || type == kValueTime) {
        uint32_t word = 0;
        std::memcpy(&word, value, 4);
        std::snprintf(text, sizeof text, "%u", word);
    } else {
        double v = 0;
        std::memcpy(&v, value, 8);
        std::snprintf(text, sizeof text, "%g", v);
    }
    return text;
}

// One summary over every record of the table as the engine computes it
// (exprSumInc record by record).
std::string EngineSummary(OdbcTableRecord* table, Code code) {
    EXPECT_EQ(StartEvaluator(), 0);
    code.End();
    std::vector<uint8_t> state(64, 0);
    EXPECT_EQ(exprSumInit(code.bytes.data(), state.data()), 0);
    std::vector<uint8_t> all;
    for (const uint8_t* p : AllRecords(table, all)) {
        WordRecord record{table, p};
        EXPECT_EQ(exprSumInc(code.bytes.data(), WordField, state.data(), &record), 0);
    }
    ExprResult result{};
    EXPECT_EQ(exprEval(code.bytes.data(), &result, WordField, state.data(), nullptr), 0);
    return ValueText(result.type, result.blank ? nullptr : result.value);
}

// The same summary pushed down: its value, or the status that refused it.
std::string PushedSummary(OdbcTableRecord* table, Code code, uint32_t type) {
    int32_t handle = 0;
    EXPECT_EQ(ExtCreate(table, nullptr, &handle, nullptr, nullptr), 0);
    ListOwner sum{code.List(type, type == kValueNumber ? 8 : 4)};
    std::string out;
    if (const int added = ExtAddSummary(table, handle, sum.list, 0, 0); added != 0) {
        out = std::to_string(added);
    } else {
        std::vector<uint8_t> row(64);
        int32_t count = 1;
        SlotWord cursor = 0;
        const int r = SeqSearchIdx(table, handle, &count, row.data(), &cursor, 0);
        out = r != 0 ? "failed " + std::to_string(r) : count != 1 ? "no row" : ValueText(type, row[0] & 0x80 ? nullptr : &row[1]);
    }
    DeleteIndex(table, handle);
    return out;
}

}  // namespace

// The engine sums texts as the numbers they read as ("12abc" as 12, "abc" as
// blank) where a source's conversion fails (PostgreSQL) or reads other
// numbers (SQLite: "abc" as 0, "1e2" as 100); dates it averages and sums as
// day numbers; it counts a field's values that are not blank (texts only
// where they read as numbers). Those summaries are left to the engine; the
// others pushed down give the engine's value and the tool's.
TEST_P(PushDown, SummariesOverTextsAreLeftToTheEngine) {
    Tool("DROP TABLE IF EXISTS " + T("amounts") + "; CREATE TABLE " + T("amounts") +
         " (id INTEGER PRIMARY KEY, said VARCHAR(20), n DOUBLE PRECISION, d DATE); INSERT INTO " + T("amounts") +
         " VALUES (1,'12',12,'2020-01-05'),(2,'9',9,'2020-03-01'),(3,'100',100,NULL),(4,'abc',NULL,'2019-12-31'),"
         "(5,NULL,NULL,NULL),(6,'',NULL,NULL),(7,'1e2',0.5,NULL),(8,'12abc',12,NULL);");
    OdbcTableRecord* people = SwapIn("amounts");
    ASSERT_NE(people, nullptr);
    struct Case {
        uint16_t number;
        uint8_t field;  // 2 the text, 3 the number, 4 the date
        const char* tool;  // the tool's own summary of the number, or null: refused
    };
    const Case cases[] = {
        {61, 2, nullptr}, {63, 2, nullptr}, {64, 2, nullptr}, {65, 2, nullptr}, {66, 2, nullptr},
        {61, 3, "AVG(n)"}, {63, 3, "SUM(n)"}, {64, 3, "MIN(n)"}, {65, 3, "MAX(n)"},
        {61, 4, nullptr}, {63, 4, nullptr}, {64, 4, ""}, {65, 4, ""},
        // A count is of the values that are not blank, never of the records.
        {62, 2, nullptr}, {62, 3, "COUNT(n)"}, {62, 4, "COUNT(d)"},
    };
    for (const Case& c : cases) {
        const uint32_t type = c.field == 2 ? kValueText : c.field == 3 ? kValueNumber : kValueDate;
        Code code = Code().Skip(8).Field(static_cast<uint8_t>(type), c.field).Summary(c.number);
        const uint32_t resultType = c.number == 64 || c.number == 65 ? type : kValueNumber;
        const std::string pushed = PushedSummary(table, code, resultType);
        const std::string label = std::to_string(c.number) + " over field " + std::to_string(c.field);
        if (!c.tool) {
            EXPECT_EQ(pushed, "-2003") << label;
            continue;
        }
        EXPECT_EQ(pushed, EngineSummary(table, code)) << label;
        if (*c.tool) {
            const std::string tool = Tool(std::string("SELECT ") + c.tool + " FROM " + T("amounts") + ";");
            EXPECT_DOUBLE_EQ(std::stod(pushed), std::stod(tool)) << label;
        }
    }
    // The engine's own reading of the texts, which the sources do not share.
    EXPECT_EQ(EngineSummary(table, Code().Skip(8).Field(kValueText, 2).Summary(64)), "1");
    EXPECT_EQ(EngineSummary(table, Code().Skip(8).Field(kValueText, 2).Summary(63)), "134");
    SwapBack(people);
}

// A TIMESTAMP column is a date and a time field. The least or greatest moment
// holds the least or greatest date, but not the least or greatest time: the
// time half's minimum and maximum are the engine's own; its count and the
// date half's summaries are pushed down and give the engine's values.
TEST_P(PushDown, SummariesOfADateTimePairTakeEachHalfAsTheEngineDoes) {
    Tool("DROP TABLE IF EXISTS " + T("moments") + "; CREATE TABLE " + T("moments") +
         " (id INTEGER PRIMARY KEY, at TIMESTAMP); INSERT INTO " + T("moments") +
         " VALUES (1,'2020-01-01 23:00:00'),(2,'2020-01-02 08:00:00'),(3,'2019-05-05 12:30:00'),(4,NULL);");
    OdbcTableRecord* people = SwapIn("moments");
    ASSERT_NE(people, nullptr);
    ASSERT_EQ(table->head.fieldCount, 3u);
    ASSERT_EQ(table->head.fields[2].valueType, kValueTime);
    struct Case {
        uint16_t number;
        uint8_t field;  // 2 the date half, 3 the time half
        bool pushed;
    };
    const Case cases[] = {{64, 2, true}, {65, 2, true}, {62, 2, true},
                          {64, 3, false}, {65, 3, false}, {62, 3, true}};
    for (const Case& c : cases) {
        const uint32_t type = c.field == 2 ? kValueDate : kValueTime;
        Code code = Code().Skip(8).Field(static_cast<uint8_t>(type), c.field).Summary(c.number);
        const std::string pushed = PushedSummary(table, code, c.number == 62 ? kValueNumber : type);
        const std::string label = std::to_string(c.number) + " over field " + std::to_string(c.field);
        EXPECT_EQ(pushed, c.pushed ? EngineSummary(table, code) : "-2003") << label;
    }
    // 08:00 and 23:00 in hundredths: the times of neither the first nor the last moment.
    EXPECT_EQ(EngineSummary(table, Code().Skip(8).Field(kValueTime, 3).Summary(64)), "2880000");
    EXPECT_EQ(EngineSummary(table, Code().Skip(8).Field(kValueTime, 3).Summary(65)), "8280000");
    SwapBack(people);
}

// The engine takes ODBC tables as case-sensitive: its "=" finds only the same
// text. A column whose collation ignores case (SQLite's NOCASE, PostgreSQL's
// collations that are not deterministic) would find 'X' for 'x' by its own
// "="; pushed down, equalities, key searches and value lists are the engine's.
TEST_P(PushDown, EqualityOnCaseBlindColumnsIsTheEngines) {
    const bool pg = GetParam();
    if (pg && Tool("SELECT count(*) FROM pg_collation WHERE collname = 'und-x-icu';") != "1\n")
        GTEST_SKIP() << "the server has no ICU collation";
    if (pg)
        Tool("DROP COLLATION IF EXISTS postgres.blind; CREATE COLLATION postgres.blind (provider = icu, "
             "locale = 'und-u-ks-level2', deterministic = false);");
    Tool("DROP TABLE IF EXISTS " + T("blind") + "; CREATE TABLE " + T("blind") +
         " (id INTEGER PRIMARY KEY, name VARCHAR(20) COLLATE " + (pg ? "postgres.blind" : "NOCASE") +
         "); CREATE INDEX blind_name ON " + T("blind") + " (name); INSERT INTO " + T("blind") +
         " VALUES (1,'x'),(2,'X'),(3,'x  '),(4,'X  '),(5,'Zed'),(6,'zed'),(7,'ZED'),(8,NULL),(9,'ab'),(10,'AB'),"
         "(11,'a_b'),(12,'A_B');");
    OdbcTableRecord* people = SwapIn("blind");
    ASSERT_NE(people, nullptr);
    ASSERT_EQ(table->textOrders.size(), 2u);
    EXPECT_EQ(table->textOrders[1], TextOrder::kFolded);
    ExpectTheEnginesRecords({
        Code().Field(1, 2).Text("x").Op(8),
        Code().Field(1, 2).Text("x").Op(9),
        Code().Text("zed").Field(1, 2).Op(8),
        Code().Field(1, 2).Text("Zed").Op(8).Op(18).Op(5),
        Code().Field(1, 2).Text("X ").Op(8),
        Code().Field(1, 2).Text("ab").Function(69, 2),
        Code().Field(1, 2).Text("a_b").Op(8),
        Code().Text("Z").Field(1, 2).Op(19).Function(39, 2),
        Code().Text("A_").Field(1, 2).Op(19).Function(39, 2),
        Code().Field(1, 2).Text("x").Op(2),
        Code(false).Field(1, 2).Text("ZED").Op(8),
        Code(false).Field(1, 2).Text("*D").Function(27, 2),
    });
    EXPECT_EQ(EngineFinds(Code().Field(1, 2).Text("x").Op(8)), "1,3");
    // A key search finds the same text only.
    ListOwner nameKey{Code().Field(1, 2).List(kValueText, 21)};
    int32_t byName = 0;
    ASSERT_EQ(Index(table, nameKey.list, &byName), 0);
    for (const auto& [value, ids] : std::vector<std::pair<std::string, std::string>>{
             {"x", "1,3"}, {"ZED", "7"}, {"ab", "9"}}) {
        std::vector<uint8_t> key(22, 0);
        std::memcpy(key.data() + 1, value.data(), value.size());
        EXPECT_EQ(Ascending(Read(byName, key.data(), 0)), ids) << value;
    }
    // The value list holds every case once, in byte order.
    const uint32_t width = ListPartWord(FindIndexList(table, byName), 0, 2);
    std::vector<uint8_t> out((1 + width) * 20);
    int32_t count = 20;
    ASSERT_EQ(List(table, byName, nullptr, &count, out.data()), 0) << TakeLastErrorText();
    const std::string values = "AB\nA_B\nX\nZED\nZed\na_b\nab\nx\nzed\n";
    const std::string blank = "-\n";
    EXPECT_EQ(RowsText(out.data(), count, {{kValueText, width}}, 0), pg ? values + blank : blank + values);
    SwapBack(people);
}

// Where case counts the engine compares texts in the OEM code page (437 here):
// letters the page lacks fall to their base letter or "?" there, and the
// page's own letters beyond ASCII come in an order of their own. A find whose
// constant holds such letters, pushed down, gives the engine's records, or is
// left to the engine where the source cannot compare alike.
TEST_P(PushDown, LettersBeyondAsciiFindTheEnginesRecords) {
    ASSERT_EQ(platform::GetOemCodePage(), 437u);
    Tool("DROP TABLE IF EXISTS " + T("letters") + "; CREATE TABLE " + T("letters") +
         " (id INTEGER PRIMARY KEY, name VARCHAR(20)); CREATE INDEX letters_name ON " + T("letters") +
         " (name); INSERT INTO " + T("letters") +
         " VALUES (1,'é'),(2,'ß'),(3,'Ø'),(4,'Øre'),(5,'Ore'),(6,'ore'),(7,'e'),(8,'f'),(9,'z'),(10,'€uro'),"
         "(11,'Euro'),(12,'Straße'),(13,'Strasse'),(14,'Ä'),(15,'A'),(16,'Zürich'),(17,'Zurich'),(18,'Š'),(19,'S'),"
         "(20,'ÿ'),(21,'Œuvre'),(22,'?uro'),(23,'É'),(24,'zürich');");
    OdbcTableRecord* people = SwapIn("letters");
    ASSERT_NE(people, nullptr);
    // Constants are engine text (code page 1252).
    struct Case {
        Code code;
        bool pushed;
    };
    const std::vector<Case> cases = {
        {Code().Field(1, 2).Text("Stra\xdf" "e").Op(8), true},
        {Code().Field(1, 2).Text("\xe9").Op(8), true},
        {Code().Field(1, 2).Text("\xe9").Op(9), true},
        {Code().Field(1, 2).Text("Z\xfcrich").Function(69, 2), true},
        {Code().Text("Z\xfc").Field(1, 2).Op(19).Function(39, 2), true},
        {Code().Text("\xdf").Field(1, 2).Op(8), true},
        // Letters the page lacks: "\xd8re" is "Ore" to the engine, "\x80uro" is "?uro".
        {Code().Field(1, 2).Text("\xd8re").Op(8), false},
        {Code().Field(1, 2).Text("\x80uro").Op(9), false},
        {Code().Text("\x8a").Field(1, 2).Op(19).Function(39, 2), false},
        {Code().Field(1, 2).Text("\xd8re").Function(69, 2), false},
        // Orderings over letters beyond ASCII.
        {Code().Field(1, 2).Text("\xe9").Op(2), false},
        {Code().Field(1, 2).Text("\xdf").Op(4), false},
        {Code().Text("\xc4").Field(1, 2).Op(1), false},
        // Without regard to case the engine's rules are not the page's.
        {Code(false).Field(1, 2).Text("\xc9").Op(8), GetParam()},
    };
    for (const Case& c : cases) {
        int status = 0;
        const std::string expected = EngineFinds(c.code);
        Code code = c.code;
        const std::string found = Find(code, nullptr, &status);
        if (!c.pushed) {
            EXPECT_EQ(status, -2003) << &c - cases.data() << " " << expected;
            continue;
        }
        EXPECT_EQ(status, 0) << &c - cases.data();
        EXPECT_EQ(Ascending(found), expected) << &c - cases.data();
    }
    EXPECT_EQ(EngineFinds(Code().Field(1, 2).Text("\xd8re").Op(8)), "4,5");
    // Sorts and key walks keep the source's order of the characters (the
    // engine's finds over them are its own, above): every record comes once,
    // and a walk after a value beyond ASCII goes on where the source's own
    // comparison puts it, so no batch skips or repeats a record.
    const std::string collate = GetParam() ? " COLLATE \"C\"" : "";
    auto toolIds = [&](const std::string& where) {
        std::string ids = Tool("SELECT id FROM " + T("letters") + where + " ORDER BY name" + collate + ";");
        while (!ids.empty() && ids.back() == '\n') ids.pop_back();
        std::replace(ids.begin(), ids.end(), '\n', ',');
        return ids;
    };
    ListOwner nameKey{Code().Field(1, 2).List(kValueText, 21)};
    int32_t byName = 0;
    ASSERT_EQ(Index(table, nameKey.list, &byName), 0);
    EXPECT_EQ(Read(byName, nullptr, 5), toolIds(""));
    std::vector<uint8_t> key(22, 0);
    key[1] = 0xD8;  // "\xd8", after 'Z' at the source
    EXPECT_EQ(Read(byName, key.data(), 1), toolIds(" WHERE name" + collate + " > '\u00d8'"));
    EXPECT_EQ(Read(byName, key.data(), 3), toolIds(" WHERE name" + collate + " < '\u00d8'"));
    key[1] = 0xC4;  // from "\xc4" on
    EXPECT_EQ(Read(byName, key.data(), 2), toolIds(" WHERE name" + collate + " >= '\u00c4'"));
    SwapBack(people);
}
