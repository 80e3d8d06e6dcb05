// Finds pushed down to real data sources: the records and counts the driver
// gets from SQLite and PostgreSQL equal what the tools select for the same
// condition, hostile find values never change the statement, and key
// searches and indexes behave as the engine expects.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "pushdown_fixture.h"
#include "sql/query_file.h"
#include "query_files.h"
#include "select_cursors.h"

using namespace lqodbc;
using namespace odbctest;

namespace {

// Field numbers of the table: 1 id, 2 name, 3 amount.
TEST_P(PushDown, FindsEqualTheToolsRows) {
    struct Case {
        Code code;
        std::string where;
    };
    std::vector<Case> cases;
    cases.push_back({Code().Field(1, 2).Text("O'Brien").Op(8), "name = 'O''Brien'"});
    cases.push_back({Code().Field(1, 2).Text("'; DROP TABLE people; --").Op(8), "name = '''; DROP TABLE people; --'"});
    cases.push_back({Code().Text("50%").Field(1, 2).Op(19).Function(39, 2), "id = 3"});
    cases.push_back({Code().Text("a_").Field(1, 2).Op(19).Function(39, 2), "id = 5"});
    cases.push_back({Code().Text("back\\").Field(1, 2).Op(19).Function(39, 2), "id = 9"});
    // Case counts in "begins with" (SQLite's LIKE would ignore it).
    cases.push_back({Code().Text("O").Field(1, 2).Op(19).Function(39, 2), "id = 1"});
    cases.push_back({Code().Text("[a*").Field(1, 2).Op(19).Function(39, 2), "id < 0"});
    cases.push_back({Code().Field(1, 2).Text("a?b").Function(27, 2), "name IN ('a_b','axb')"});
    cases.push_back({Code().Field(1, 2).Function(24, 1), "name IS NULL OR name = ''"});
    cases.push_back({Code().Field(0, 3).Number(30).Op(4).Field(0, 3).Number(60).Op(3).Op(6),
                     "amount >= 30 AND amount <= 60"});
    cases.push_back({Code().Field(0, 3).Number(20).Op(1).Field(1, 2).Text("Zed").Op(8).Op(7),
                     "amount < 20 OR name = 'Zed'"});
    // Bytes of the engine's code page that are no UTF-8 of their own.
    cases.push_back({Code().Field(1, 2).Text("\xE9\\%").Op(8), "name = 'x' AND id < 0"});
    cases.push_back({Code().Text("\xE9").Field(1, 2).Op(19).Function(39, 2), "name = 'x' AND id < 0"});
    // A blank is smaller than every value for the engine, never unknown.
    cases.push_back({Code().Field(1, 2).Text("Zed").Op(9), "name <> 'Zed' OR name IS NULL"});
    cases.push_back({Code().Field(1, 2).Text("Zed").Op(8).Op(18).Op(5), "NOT (name = 'Zed') OR name IS NULL"});
    cases.push_back({Code().Field(1, 2).Text("b").Op(1), "name < 'b' OR name IS NULL"});
    for (Case& c : cases) {
        int32_t count = -1;
        const std::string expected = Expected(c.where);
        EXPECT_EQ(Find(c.code, &count), expected) << c.where;
        EXPECT_EQ(count, expected.empty() ? 0 : static_cast<int32_t>(std::count(expected.begin(), expected.end(), ',') + 1))
            << c.where;
    }
    EXPECT_EQ(Tool("SELECT COUNT(*) FROM " + T("people") + ";"), "10\n");  // the table survived
}

TEST_P(PushDown, TheEngineAsksForSqlText) {
    Code code;
    code.Field(0, 3).Number(50).Op(4);
    char out[128];
    uint32_t size = sizeof out;
    ASSERT_EQ(ExprToSqlSlot(login->connection, code.End(), out, &size, 1, "P", &PeopleField, table), 0);
    EXPECT_STREQ(out, "((P.\"amount\">=50 AND NOT P.\"amount\" IS NULL))");
    EXPECT_EQ(size, std::strlen(out));
    size = 10;
    EXPECT_EQ(ExprToSqlSlot(login->connection, code.bytes.data(), out, &size, 1, "P", &PeopleField, table), -2000);
    size = sizeof out;
    EXPECT_EQ(ExprToSqlSlot(login->connection, code.bytes.data(), out, &size, 1, "P", nullptr, nullptr), -2003);
}

// The engine compiles finds for texts without regard to case: pushed down
// they find what the engine finds, or are left to the engine.
TEST_P(PushDown, CaselessFindsFindAnyCase) {
    int status = 0;
    int32_t count = -1;
    const std::string ids = Find(Code(false).Field(1, 2).Text("ZED").Op(8), &count, &status);
    RecordProperty("translated", status == 0 ? "yes" : "no");
    if (status == -2003) {
        EXPECT_FALSE(login->connection->functionMasks[2] & SQL_FN_STR_UCASE);
        return;
    }
    EXPECT_EQ(ids, "10");
    EXPECT_EQ(Find(Code(false).Text("OB").Field(1, 2).Op(19).Function(39, 2)), "2");
}

// Texts found without regard to case, over mixed-case and accented values:
// a pushed-down find gives the records the engine's own evaluation of the
// same formula gives; a source that cannot match the engine's case folding
// leaves the find to the engine (-2003).
TEST_P(PushDown, CaselessFindsGiveTheEnginesRecords) {
    const bool pg = GetParam();
    Tool("DROP TABLE IF EXISTS " + T("words") + "; CREATE TABLE " + T("words") +
         " (id INTEGER PRIMARY KEY, word VARCHAR(20)); INSERT INTO " + T("words") +
         " VALUES (1,'Zed'),(2,'zed'),(3,'ZED'),(4,'Zürich'),(5,'ZÜRICH'),(6,'zürich'),(7,'Émile'),(8,'émile'),"
         "(9,'emile'),(10,'Straße'),(11,'STRASSE'),(12,'a_b'),(13,'A_B'),(14,'€uro'),(15,'€URO'),(16,NULL),"
         "(17,''),(18,'[x]'),(19,'Xy'),(20,'ªb');");
    OdbcTableRecord* people = SwapIn("words");
    ASSERT_NE(people, nullptr);
    struct Case {
        Code code;
        bool pushedOnSqlite;  // PostgreSQL has UCASE: every match is pushed there
    };
    // Constants are engine text (code page 1252).
    const std::vector<Case> cases = {
        {Code(false).Field(1, 2).Text("zED").Op(8), true},
        {Code(false).Field(1, 2).Text("Zed").Op(9), true},
        {Code(false).Field(1, 2).Text("\x80uRO").Op(8), true},      // € has no other case
        {Code(false).Field(1, 2).Text("stra\xdf" "e").Op(8), true},    // nor has ß
        {Code(false).Field(1, 2).Text("\xaa" "B").Op(8), true},
        {Code(false).Field(1, 2).Text("Z\xfcRICH").Op(8), false},   // ü and Ü: SQLite folds ASCII alone
        {Code(false).Field(1, 2).Text("\xc9MILE").Op(8), false},
        {Code(false).Field(1, 2).Text("EMILE").Op(8), true},
        {Code(false).Text("ST").Field(1, 2).Op(19).Function(39, 2), true},
        {Code(false).Text("z\xfc").Field(1, 2).Op(19).Function(39, 2), false},
        {Code(false).Text("A_").Field(1, 2).Op(19).Function(39, 2), true},
        {Code(false).Field(1, 2).Text("*E").Function(27, 2), true},
        {Code(false).Field(1, 2).Text("Z?D*").Function(27, 2), true},
        // Orderings are the engine's own ("[" and "\x80" before letters).
        {Code(false).Field(1, 2).Text("x").Op(2), false},
        {Code(false).Field(1, 2).Text("zed").Op(4), false},
    };
    for (const Case& c : cases) {
        int status = 0;
        const std::string expected = EngineFinds(c.code);
        Code code = c.code;
        const std::string found = Find(code, nullptr, &status);
        const bool ordering = c.code.bytes.back() == 2 || c.code.bytes.back() == 4;
        if (ordering || (!pg && !c.pushedOnSqlite)) {
            EXPECT_EQ(status, -2003) << &c - cases.data() << " " << expected;
            continue;
        }
        EXPECT_EQ(status, 0) << &c - cases.data() << " " << expected;
        EXPECT_EQ(found, expected) << &c - cases.data();
    }
    SwapBack(people);
}

// down, comparisons with a text find what the engine's own evaluation finds,
// and on SQLite an equal still searches the column's index.
TEST_P(PushDown, TextsStoredWithTrailingBlanksAreFoundAsTheEngineReadsThem) {
    Tool("DROP TABLE IF EXISTS " + T("padded") + "; CREATE TABLE " + T("padded") +
         " (id INTEGER PRIMARY KEY, name VARCHAR(20)); CREATE INDEX padded_name ON " + T("padded") +
         " (name); INSERT INTO " + T("padded") +
         " VALUES (1,'x'),(2,'x  '),(3,'x y'),(4,'x!'),(5,'X  '),(6,'xa'),(7,NULL),(8,'  '),(9,'w'),"
         "(10,'x%  '),(11,'x_ '),(12,'xx '),(13,'a_b  '),(14,'axb'),(15,'x\t'),(16,'x y  '),(17,'O''B ');");
    OdbcTableRecord* people = SwapIn("padded");
    ASSERT_NE(people, nullptr);
    const std::vector<Code> cases = {
        Code().Field(1, 2).Text("x").Op(8),
        Code().Field(1, 2).Text("x").Op(9),
        Code().Field(1, 2).Text("x").Op(3),             // <=
        Code().Field(1, 2).Text("x").Op(2),             // >
        Code().Field(1, 2).Text("x").Op(4),             // >=
        Code().Field(1, 2).Text("x").Op(1),             // <
        Code().Text("x").Field(1, 2).Op(8),             // the constant in front
        Code().Text("x").Field(1, 2).Op(1),             // "x" < name: name > "x"
        Code().Text("x").Field(1, 2).Op(4),             // "x" >= name: name <= "x"
        Code().Field(1, 2).Text("x y").Op(8),
        Code().Field(1, 2).Text("x%").Op(8),
        Code().Field(1, 2).Text("x_").Op(8),
        Code().Field(1, 2).Text("O'B").Op(8),
        Code().Field(1, 2).Text("x").Op(8).Op(18).Op(5),  // not (name = "x")
        Code(false).Field(1, 2).Text("X").Op(8),
        Code(false).Field(1, 2).Text("X").Op(9),
        Code().Field(1, 2).Text("a?b").Function(27, 2),
        Code().Field(1, 2).Text("x*").Function(27, 2),
        Code().Text("x ").Field(1, 2).Op(19).Function(39, 2),
        // Values ending in a blank: no text the driver reads ends in one.
        Code().Field(1, 2).Text("xx ").Op(8),
        Code().Field(1, 2).Text("x ").Op(9),
        Code().Field(1, 2).Text("x ").Op(3),
        Code().Field(1, 2).Text("x ").Op(2),
        Code().Field(1, 2).Text("x ").Op(4),
        Code().Field(1, 2).Text("x ").Op(1),
        Code().Text("x ").Field(1, 2).Op(1),
        Code(false).Field(1, 2).Text("XX ").Op(8),
    };
    ExpectTheEnginesRecords(cases);
    EXPECT_EQ(EngineFinds(cases[0]), "1,2");  // the padded row is the engine's too
    // The engine's rule for a value ending in a blank is the source's over
    // its texts without their trailing blanks (a blank before every text).
    for (const auto& [at, where] : std::vector<std::pair<size_t, std::string>>{
             {19, "rtrim(name) = 'xx '"}, {21, "rtrim(name) <= 'x ' OR name IS NULL"}, {22, "rtrim(name) > 'x '"},
             {23, "rtrim(name) >= 'x '"}, {24, "rtrim(name) < 'x ' OR name IS NULL"}, {25, "rtrim(name) > 'x '"}}) {
        std::string ids;
        for (const char ch : Tool("SELECT id FROM " + T("padded") + " WHERE " + where + " ORDER BY id;"))
            ids += ch == '\n' ? ',' : ch;
        if (!ids.empty()) ids.pop_back();
        EXPECT_EQ(EngineFinds(cases[at]), ids) << where;
    }
    EXPECT_EQ(Tool("SELECT count(*) FROM " + T("padded") + " WHERE name = 'xx ';"), "1\n");  // stored so
    // A key search for a text finds it as well, in key order.
    ListOwner nameKey{Code().Field(1, 2).List(kValueText, 21)};
    int32_t byName = 0;
    ASSERT_EQ(Index(table, nameKey.list, &byName), 0);
    for (const auto& [value, ids] : std::vector<std::pair<std::string, std::string>>{
             {"x", "1,2"}, {"x y", "3,16"}, {"x_", "11"}, {"O'B", "17"}, {"x%", "10"}, {"xx ", ""}, {"x ", ""}}) {
        std::vector<uint8_t> key(22, 0);
        std::memcpy(key.data() + 1, value.data(), value.size());
        EXPECT_EQ(Ascending(Read(byName, key.data(), 0)), ids) << value;
    }
    // Key searches by ">" and "<=" (kinds 1 and 4) as the engine compares the
    // same values; the key search leaves NULL out where the engine counts a
    // blank smaller than every value.
    auto withoutNull = [](std::string ids) {
        if (ids.rfind("7,", 0) == 0) return ids.substr(2);
        const size_t at = ids.find(",7,");
        return at == std::string::npos ? ids : ids.erase(at, 2);
    };
    for (const std::string value : {"x", "x ", "x y"}) {
        std::vector<uint8_t> key(22, 0);
        std::memcpy(key.data() + 1, value.data(), value.size());
        EXPECT_EQ(Ascending(Read(byName, key.data(), 1)), EngineFinds(Code().Field(1, 2).Text(value).Op(2))) << value;
        EXPECT_EQ(Ascending(Read(byName, key.data(), 4)), withoutNull(EngineFinds(Code().Field(1, 2).Text(value).Op(3))))
            << value;
    }
    if (!GetParam()) {
        // The equal keeps the index: each half of the OR is a search of it.
        Code code = cases[0];
        char where[512];
        uint32_t size = sizeof where;
        ASSERT_EQ(ExprToSqlSlot(login->connection, code.End(), where, &size, 1, "", &PeopleField, table), 0);
        const std::string plan = Tool(std::string("EXPLAIN QUERY PLAN SELECT id FROM padded WHERE ") + where + ";");
        EXPECT_NE(plan.find("INDEX padded_name"), std::string::npos) << where << "\n" << plan;
        EXPECT_EQ(plan.find("SCAN"), std::string::npos) << where << "\n" << plan;
    }
    SwapBack(people);
}

// Texts in the engine's order where case counts (byte by byte) whatever
// the source's collation. On PostgreSQL the column takes a language's
// collation (ICU's root), which puts 'x' before 'X' and 'b' before 'B':
// pushed orderings, sorted finds and key walks keep the engine's order.
TEST_P(PushDown, TextOrderIsTheEnginesInAnyCollation) {
    const bool pg = GetParam();
    if (pg && Tool("SELECT count(*) FROM pg_collation WHERE collname = 'und-x-icu';") != "1\n")
        GTEST_SKIP() << "the server has no ICU collation";
    Tool("DROP TABLE IF EXISTS " + T("ordered") + "; CREATE TABLE " + T("ordered") +
         " (id INTEGER PRIMARY KEY, name VARCHAR(20)" + (pg ? " COLLATE \"und-x-icu\"" : "") +
         "); CREATE INDEX ordered_name ON " + T("ordered") + " (name); INSERT INTO " + T("ordered") +
         " VALUES (1,'x'),(2,'X'),(3,'x y'),(4,'xa'),(5,'a'),(6,'B'),(7,'b'),(8,'_z'),(9,'a-c'),(10,'ab'),"
         "(11,'Xb'),(12,'x  ');");
    OdbcTableRecord* people = SwapIn("ordered");
    ASSERT_NE(people, nullptr);
    const std::vector<Code> cases = {
        Code().Field(1, 2).Text("X").Op(2),   Code().Field(1, 2).Text("X").Op(1),
        Code().Field(1, 2).Text("b").Op(3),   Code().Field(1, 2).Text("a-c").Op(4),
        Code().Field(1, 2).Text("x").Op(2),   Code().Field(1, 2).Text("x").Op(3),
        Code().Text("Xb").Field(1, 2).Op(1),  Code().Field(1, 2).Text("X ").Op(2),
    };
    ExpectTheEnginesRecords(cases);
    // Byte order: upper case before '_' before lower case, ' ' and '-' before
    // letters ('x  ', read as 'x', after 'x' as a prefix).
    const std::string byBytes = "6,2,11,8,5,9,10,7,1,12,3,4";
    ListOwner nameKey{Code().Field(1, 2).List(kValueText, 21)};
    int32_t byName = 0;
    ASSERT_EQ(Index(table, nameKey.list, &byName), 0);
    EXPECT_EQ(Read(byName, nullptr, 5), byBytes);
    EXPECT_EQ(Read(byName, nullptr, 6), "4,3,12,1,7,10,9,5,8,11,2,6");
    std::vector<uint8_t> key(22, 0);
    key[1] = 'X';
    EXPECT_EQ(Read(byName, key.data(), 1), "11,8,5,9,10,7,1,12,3,4");  // after 'X'
    // A find sorted on the name comes in that order too.
    int32_t sorted = 0;
    ASSERT_EQ(ExtCreate(table, nameKey.list, &sorted, nullptr, nullptr), 0);
    ListOwner all{Code().Field(0, 1).Number(0).Op(2).List()};
    ASSERT_EQ(ExtAddExpr(table, sorted, all.list), 0);
    EXPECT_EQ(Read(sorted, nullptr, 0), byBytes);
    DeleteIndex(table, sorted);
    SwapBack(people);
}

// How the source orders each text column is read at open. A column in byte
// order already (PostgreSQL's "C" and "POSIX", and its default where the
// database's is C; SQLite's BINARY and RTRIM) is compared and sorted as it stands, so the source keeps
// searching its index; one in other rules (an ICU collation, SQLite's NOCASE)
// is compared and sorted in byte order. Either way the records found and
// their order are the engine's.
TEST_P(PushDown, ColumnsInByteOrderKeepTheirIndexAndOthersFollowTheEngine) {
    const bool pg = GetParam();
    if (pg && Tool("SELECT count(*) FROM pg_collation WHERE collname = 'und-x-icu';") != "1\n")
        GTEST_SKIP() << "the server has no ICU collation";
    const std::string lc = pg ? Tool("SELECT datcollate FROM pg_database WHERE datname = current_database();") : "";
    const bool defaultInBytes = !pg || lc == "C\n" || lc == "POSIX\n";
    Tool("DROP TABLE IF EXISTS " + T("collated") + "; CREATE TABLE " + T("collated") +
         " (id INTEGER PRIMARY KEY, b VARCHAR(20) COLLATE " + (pg ? "\"C\"" : "BINARY") + ", o VARCHAR(20) COLLATE " +
         (pg ? "\"und-x-icu\"" : "NOCASE") + ", d VARCHAR(20), p VARCHAR(20) COLLATE " + (pg ? "\"POSIX\"" : "RTRIM") +
         "); CREATE INDEX collated_p ON " + T("collated") + " (p); CREATE INDEX collated_b ON " + T("collated") +
         " (b); CREATE INDEX collated_o ON " + T("collated") + " (o); CREATE INDEX collated_d ON " + T("collated") +
         " (d); INSERT INTO " + T("collated") + " (id, b) VALUES (1,'x'),(2,'X'),(3,'x y'),(4,'xa'),(5,'a'),(6,'B'),"
         "(7,'b'),(8,'_z'),(9,'a-c'),(10,'ab'),(11,'Xb'); UPDATE " + T("collated") + " SET o = b, d = b, p = b;");
    OdbcTableRecord* people = SwapIn("collated");
    ASSERT_NE(people, nullptr);
    ASSERT_EQ(table->textOrders.size(), 5u);
    EXPECT_EQ(table->textOrders[0], TextOrder::kUnknown);  // a number
    EXPECT_EQ(table->textOrders[1], TextOrder::kBytes);
    EXPECT_EQ(table->textOrders[2], pg ? TextOrder::kOther : TextOrder::kFolded);  // NOCASE: 'b' = 'B'
    EXPECT_EQ(table->textOrders[3], defaultInBytes ? TextOrder::kBytes : TextOrder::kOther) << lc;
    EXPECT_EQ(table->textOrders[4], TextOrder::kBytes);
    const std::string byBytes = "6,2,11,8,5,9,10,7,1,3,4";
    for (uint32_t field : {2u, 3u, 4u, 5u}) {
        const bool inBytes = field == 2 || field == 5 || (field == 4 && defaultInBytes);
        // The text sent, and whether the source searches the column's index for it.
        Code code = Code().Field(1, field).Text("x").Op(2);
        char where[512];
        uint32_t size = sizeof where;
        ASSERT_EQ(ExprToSqlSlot(login->connection, code.End(), where, &size, 1, "", &PeopleField, table), 0);
        EXPECT_EQ(std::string(where).find("COLLATE") == std::string::npos, inBytes) << where;
        if (inBytes) {
            // The tool reads no ODBC escapes: {fn RTRIM(x)} as rtrim(x).
            std::string text = where;
            for (size_t at; (at = text.find("{fn RTRIM(")) != std::string::npos;) {
                text.replace(at, 10, "rtrim(");
                text.erase(text.find(")}", at) + 1, 1);
            }
            const std::string plan =
                pg ? Tool("SET enable_seqscan = off; EXPLAIN SELECT id FROM " + T("collated") + " WHERE " + text + ";")
                   : Tool("EXPLAIN QUERY PLAN SELECT id FROM collated WHERE " + text + ";");
            // The comparison itself bounds the search of the index.
            const std::string index = std::string("collated_") + "?bodp"[field - 1];
            bool bounded = plan.find("INDEX " + index + " (") != std::string::npos;
            for (size_t at = 0; pg && (at = plan.find("Index Cond:", at)) != std::string::npos; ++at)
                bounded = bounded || plan.substr(at, plan.find('\n', at) - at).find("> 'x'") != std::string::npos;
            EXPECT_TRUE(bounded) << text << "\n" << plan;
            if (pg) {
                EXPECT_NE(plan.find(index), std::string::npos) << plan;
            }
        }
        // The records are the engine's, and a walk of the column's key is in its order.
        ExpectTheEnginesRecords({Code().Field(1, field).Text("X").Op(2), Code().Field(1, field).Text("X").Op(1),
                                 Code().Field(1, field).Text("b").Op(3), Code().Field(1, field).Text("a-c").Op(4),
                                 Code().Text("Xb").Field(1, field).Op(1), Code().Field(1, field).Text("x ").Op(2)});
        ListOwner key{Code().Field(1, field).List(kValueText, 21)};
        int32_t index = 0;
        ASSERT_EQ(Index(table, key.list, &index), 0);
        EXPECT_EQ(Read(index, nullptr, 5), byBytes) << field;
        std::vector<uint8_t> value(22, 0);
        value[1] = 'X';
        EXPECT_EQ(Read(index, value.data(), 1), "11,8,5,9,10,7,1,3,4") << field;  // after 'X'
    }
    SwapBack(people);
}

TEST_P(PushDown, GroupsOfConditionsAndRefusals) {
    int32_t handle = 0;
    ASSERT_EQ(ExtCreate(table, nullptr, &handle, nullptr, nullptr), 0);
    ListOwner low{Code().Field(0, 3).Number(20).Op(1).List()};
    ListOwner high{Code().Field(0, 3).Number(90).Op(2).List()};
    ASSERT_EQ(ExtAddExpr(table, handle, low.list), 0);
    ASSERT_EQ(ExtAddExpr(table, handle, nullptr), 0);  // OR
    ASSERT_EQ(ExtAddExpr(table, handle, high.list), 0);
    EXPECT_EQ(Read(handle, nullptr, 0), "1,10");
    int32_t count = 0;
    EXPECT_EQ(SearchCount(table, handle, &count, 0), kErrBadArgument);
    EXPECT_EQ(SearchCount(table, 12345, &count, 16), kErrBadArgument);
    // A memo-less table still refuses a pattern that holds its own wildcard.
    int status = 0;
    Find(Code().Field(1, 2).Text("50%").Function(27, 2), nullptr, &status);
    EXPECT_EQ(status, -2003);
    DeleteIndex(table, handle);
    EXPECT_EQ(FindPushDown(handle), nullptr);
    EXPECT_EQ(ExtJoinTrue(table, table), 1);
    EXPECT_EQ(ExtJoinTrue(table, nullptr), 0);
}

TEST_P(PushDown, KeySearchesAndIndexes) {
    ListOwner idKey{Code().Field(0, 1).List(kValueNumber, 8)};
    int32_t index = 0;
    ASSERT_EQ(Index(table, idKey.list, &index), 0);
    int32_t again = 0;
    ASSERT_EQ(Index(table, idKey.list, &again), 0);
    EXPECT_EQ(again, index);
    uint8_t value[9] = {0};
    const double eight = 8;
    std::memcpy(value + 1, &eight, 8);
    EXPECT_EQ(Read(index, value, 2), "8,9,10");
    EXPECT_EQ(Read(index, value, 3), "1,2,3,4,5,6,7");
    EXPECT_EQ(Read(index, value, 0), "8");
    EXPECT_EQ(Read(index, nullptr, 6), "10,9,8,7,6,5,4,3,2,1");
    SlotWord cursor = 0;
    int32_t count = 1;
    uint8_t area[512];
    EXPECT_EQ(SeqSearchStart(table, &cursor, index, value, 7, &count, sizeof area,
                             reinterpret_cast<RecordBuffer*>(area)),
              kErrNotSupported);
    // A blank key value is compared with IS NULL, never bound.
    ListOwner nameKey{Code().Field(1, 2).List(kValueText, 41)};
    int32_t byName = 0;
    ASSERT_EQ(Index(table, nameKey.list, &byName), 0);
    std::vector<uint8_t> blank(42, 0);
    blank[0] = 0x80;
    EXPECT_EQ(Read(byName, blank.data(), 0), "7");
    std::vector<uint8_t> obrien(42, 0);
    std::memcpy(obrien.data() + 1, "O'Brien", 7);
    EXPECT_EQ(Read(byName, obrien.data(), 0), "1");
    // 255 indexes, then no more.
    int status = 0;
    for (int k = 0; k < 300 && status == 0; ++k) {
        ListOwner expression{Code().Field(0, 3).Number(k).Op(10).List(kValueNumber, 8)};
        int32_t h = 0;
        status = Index(table, expression.list, &h);
    }
    EXPECT_EQ(status, -1028);
    DeleteIndex(table, index);
    int32_t reused = 0;
    ListOwner other{Code().Field(0, 3).List(kValueNumber, 8)};
    EXPECT_EQ(Index(table, other.list, &reused), 0);
    EXPECT_EQ(reused, index);  // the freed place is taken again
    int32_t asKey = -2;
    std::vector<uint8_t> keyMap(8, 0);
    std::memcpy(keyMap.data(), &asKey, 4);
    ASSERT_EQ(GetIndexes(table, keyMap.data()), 0);
    // sqlite3odbc names the row id (_ROWID_) as the key: it matches no field,
    // so every field that can be sorted on stands for the key.
    const bool rowId = !table->keys.empty() && std::string(table->keys[0].columnName) == "_ROWID_";
    EXPECT_EQ(std::vector<uint8_t>(keyMap.begin(), keyMap.begin() + 3),
              (std::vector<uint8_t>{1, static_cast<uint8_t>(rowId ? 1 : 0), static_cast<uint8_t>(rowId ? 1 : 0)}));
    std::vector<uint8_t> sortable(8, 0);
    ASSERT_EQ(GetIndexes(table, sortable.data()), 0);
    EXPECT_EQ(std::vector<uint8_t>(sortable.begin(), sortable.begin() + 3), (std::vector<uint8_t>{2, 2, 2}));
}

TEST_P(PushDown, IndexRowsGroupsAndValueLists) {
    // Field 2 is NAME (text 40), field 3 AMOUNT.
    ListOwner names{Code().Field(1, 2).List(kValueText, 41)};
    int32_t handle = 0;
    ASSERT_EQ(ExtCreate(table, names.list, &handle, nullptr, nullptr), 0);
    ListOwner big{Code().Field(0, 3).Number(30).Op(2).List()};
    ASSERT_EQ(ExtAddExpr(table, handle, big.list), 0);
    std::vector<uint8_t> rows(42 * 20);
    int32_t count = 3;
    SlotWord cursor = 0;
    ASSERT_EQ(SeqSearchIdx(table, handle, &count, rows.data(), &cursor, 0), 0) << TakeLastErrorText();
    std::string got = RowsText(rows.data(), count, {{kValueText, 41}}, 0);
    for (int guard = 0; count == 3 && guard < 10; ++guard) {
        count = 3;
        ASSERT_EQ(SeqMoreIdx(table, cursor, &count, rows.data(), 0xFFFFFFFF), 0);
        got += RowsText(rows.data(), count, {{kValueText, 41}}, 0);
    }
    // An empty text is blank as NULL is, one value; where it sorts is the source's own.
    auto withoutBlanks = [](std::string rows) {
        for (size_t at; (at = rows.find("-\n")) != std::string::npos && (at == 0 || rows[at - 1] == '\n');)
            rows.erase(at, 2);
        return rows;
    };
    EXPECT_EQ(withoutBlanks(got), Tool("SELECT name FROM " + T("people") +
                                       " WHERE amount > 30 AND name <> '' GROUP BY name ORDER BY name;"));
    EXPECT_EQ(got.size() - withoutBlanks(got).size(), 2u) << got;  // NULL and '' once
    DeleteIndex(table, handle);

    // Groups with their sums.
    ASSERT_EQ(ExtCreate(table, nullptr, &handle, nullptr, nullptr), 0);
    ListOwner firsts{Code().Field(1, 2).List(kValueText, 41)};
    ASSERT_EQ(ExtAddGroupBy(0, handle, firsts.list, nullptr, nullptr), 0);
    ListOwner sum{Code().Skip(8).Field(0, 3).Summary(63).List(kValueNumber, 8)};
    ASSERT_EQ(ExtAddSummary(table, handle, sum.list, 0, 0), 0) << TakeLastErrorText();
    ListOwner some{Code().Field(0, 3).Number(60).Op(1).List()};
    ASSERT_EQ(ExtAddExpr(table, handle, some.list), 0);
    count = 20;
    ASSERT_EQ(SeqSearchIdx(table, handle, &count, rows.data(), &cursor, 4), 0) << TakeLastErrorText();
    got = RowsText(rows.data(), count, {{kValueText, 41}, {kValueNumber, 8}}, 4);
    EXPECT_EQ(got, Tool("SELECT name, CAST(SUM(amount) AS INTEGER) FROM " + T("people") +
                        " WHERE amount < 60 GROUP BY name ORDER BY name;"));
    // With room for a record id each group names its first record.
    const uint32_t idSize = table->head.recordIdSize;
    std::vector<uint8_t> withIds((idSize + 42 + 9) * 20);
    count = 20;
    ASSERT_EQ(SeqSearchIdx(table, handle, &count, withIds.data(), &cursor, idSize), 0) << TakeLastErrorText();
    ASSERT_EQ(count, 5);
    EXPECT_EQ(RowsText(withIds.data(), count, {{kValueText, 41}, {kValueNumber, 8}}, idSize), got);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* row = withIds.data() + static_cast<size_t>(i) * (idSize + 42 + 9);
        std::vector<uint8_t> record(table->head.recordSize + 64);
        int32_t one = 1;
        ASSERT_EQ(ReadRecord(table, &one, row, record.size(), reinterpret_cast<RecordBuffer*>(record.data()), 0), 0)
            << TakeLastErrorText();
        EXPECT_STREQ(static_cast<const char*>(DataBuffGetValuePtr(&table->head.fields[1],
                                                                  reinterpret_cast<RecordBuffer*>(record.data()))),
                     reinterpret_cast<const char*>(row + idSize + 1));
    }
    DeleteIndex(table, handle);
}

TEST_P(PushDown, ValueListsContinueOrStartAfterAValue) {
    Tool("DROP TABLE IF EXISTS " + T("cities") + "; CREATE TABLE " + T("cities") +
         " (id INTEGER PRIMARY KEY, land VARCHAR(10), city VARCHAR(10));"
         " INSERT INTO " + T("cities") + " VALUES (1,'DE','Bonn'),(2,'DE','Aachen'),(3,'FR','Lyon'),"
         "(4,'DE','Celle'),(5,'DE','Bonn'),(6,'DE','Dorf''s'),(7,'FR','Albi');");
    OdbcTableRecord* cities = nullptr;
    SlotWord flags[2] = {};
    ASSERT_EQ(OpenTable(login->connection, "cities", &cities, flags, 0), 0) << TakeLastErrorText();
    // The cities of one land: the land is the leading part.
    ListOwner key{Code().Field(1, 2).List(kValueText, 11)};
    ListOwner city{Code().Field(1, 3).List(kValueText, 11)};
    // Two parts: land, then city.
    ExpressionList* both = nullptr;
    ASSERT_EQ(exprExtractS(key.list, 0xAAAA, &both, nullptr, nullptr), 0);
    Code cityCode;
    cityCode.Field(1, 3).bytes.push_back(0);
    ASSERT_EQ(exprAddS(cityCode.bytes.data(), static_cast<uint32_t>(cityCode.bytes.size()), kValueText, 11, 1, &both),
              0);
    ListOwner two{both};
    int32_t index = 0;
    ASSERT_EQ(Index(cities, two.list, &index), 0);
    // Entries are a flag byte and the listed part's key length.
    const uint32_t width = ListPartWord(FindIndexList(cities, index), 1, 2);
    const uint32_t landWidth = ListPartWord(FindIndexList(cities, index), 0, 2);
    std::vector<uint8_t> land(1 + landWidth, 0);
    std::memcpy(land.data() + 1, "DE", 2);
    std::vector<uint8_t> out((1 + width) * 10);
    int32_t count = 2;
    ASSERT_EQ(List(cities, index, land.data(), &count, out.data()), 0) << TakeLastErrorText();
    EXPECT_EQ(RowsText(out.data(), count, {{kValueText, width}}, 0), "Aachen\nBonn\n");

    std::vector<uint8_t> last(out.begin() + 1 + width, out.begin() + 2 * (1 + width));
    count = 5;
    ASSERT_EQ(ListNext(cities, index, land.data(), last.data(), &count, out.data()), 0);
    EXPECT_EQ(RowsText(out.data(), count, {{kValueText, width}}, 0), "Celle\nDorf's\n");
    // Another value starts a new list after it.
    std::vector<uint8_t> after(1 + width, 0);
    std::memcpy(after.data() + 1, "Bonn", 4);
    count = 5;
    ASSERT_EQ(ListNext(cities, index, land.data(), after.data(), &count, out.data()), 0);
    EXPECT_EQ(RowsText(out.data(), count, {{kValueText, width}}, 0), "Celle\nDorf's\n");
    // A single-part list: the lands.
    int32_t lands = 0;
    ASSERT_EQ(Index(cities, key.list, &lands), 0);
    count = 10;
    ASSERT_EQ(List(cities, lands, nullptr, &count, out.data()), 0);
    EXPECT_EQ(RowsText(out.data(), count, {{kValueText, ListPartWord(FindIndexList(cities, lands), 0, 2)}}, 0),
              "DE\nFR\n");
    CloseTable(cities);
}

// Texts another program stored with blanks after them, and blank ones: the
// driver reads 'x  ' as 'x' and '' or '  ' as blank, so a value list and the
// index rows give each value as the engine reads it, once, in byte order.
TEST_P(PushDown, ValueListsGiveEachValueOnceAsTheEngineReadsIt) {
    const bool pg = GetParam();
    Tool("DROP TABLE IF EXISTS " + T("listed") + "; CREATE TABLE " + T("listed") +
         " (id INTEGER PRIMARY KEY, name VARCHAR(10)); INSERT INTO " + T("listed") +
         " VALUES (1,'x'),(2,'x  '),(3,'x y'),(4,'X'),(5,NULL),(6,''),(7,'  '),(8,'w '),(9,'x y '),(10,'w');");
    // The tool's own distinct values without trailing blanks, in byte order.
    const std::string distinct = Tool(std::string("SELECT DISTINCT rtrim(name)") + (pg ? " COLLATE \"C\"" : "") +
                                      " FROM " + T("listed") + " WHERE rtrim(name) <> '' ORDER BY 1;");
    ASSERT_EQ(distinct, "X\nw\nx\nx y\n");
    OdbcTableRecord* listed = nullptr;
    SlotWord flags[2] = {};
    ASSERT_EQ(OpenTable(login->connection, "listed", &listed, flags, 0), 0) << TakeLastErrorText();
    ListOwner name{Code().Field(1, 2).List(kValueText, 11)};
    int32_t index = 0;
    ASSERT_EQ(Index(listed, name.list, &index), 0);
    const uint32_t width = ListPartWord(FindIndexList(listed, index), 0, 2);
    const std::vector<std::pair<uint32_t, uint32_t>> layout{{kValueText, width}};
    std::vector<uint8_t> out((1 + width) * 10);
    int32_t count = 10;
    ASSERT_EQ(List(listed, index, nullptr, &count, out.data()), 0) << TakeLastErrorText();
    const std::string blank = "-\n";  // one blank, first or last as the source sorts NULL
    const std::string all = RowsText(out.data(), count, layout, 0);
    EXPECT_EQ(all, pg ? distinct + blank : blank + distinct);
    // Continued in batches of two, and started again after a value.
    count = 2;
    ASSERT_EQ(List(listed, index, nullptr, &count, out.data()), 0);
    std::string walked = RowsText(out.data(), count, layout, 0);
    for (int guard = 0; count == 2 && guard < 10; ++guard) {
        std::vector<uint8_t> last(out.begin() + (1 + width), out.begin() + 2 * (1 + width));
        ASSERT_EQ(ListNext(listed, index, nullptr, last.data(), &count, out.data()), 0);
        walked += RowsText(out.data(), count, layout, 0);
    }
    EXPECT_EQ(walked, all);
    std::vector<uint8_t> after(1 + width, 0);
    after[1] = 'w';
    count = 10;
    ASSERT_EQ(ListNext(listed, index, nullptr, after.data(), &count, out.data()), 0);
    EXPECT_EQ(RowsText(out.data(), count, layout, 0), "x\nx y\n");  // a blank comes before every value
    // The distinct values of a pushed-down query likewise.
    std::swap(listed, table);
    int32_t handle = 0;
    ASSERT_EQ(ExtCreate(table, name.list, &handle, nullptr, nullptr), 0);
    ListOwner any{Code().Field(0, 1).Number(0).Op(2).List()};
    ASSERT_EQ(ExtAddExpr(table, handle, any.list), 0);
    count = 10;
    SlotWord cursor = 0;
    std::vector<uint8_t> rows(12 * 10);
    ASSERT_EQ(SeqSearchIdx(table, handle, &count, rows.data(), &cursor, 0), 0) << TakeLastErrorText();
    EXPECT_EQ(RowsText(rows.data(), count, {{kValueText, 11}}, 0), all);
    DeleteIndex(table, handle);
    std::swap(listed, table);
    CloseTable(listed);
}

TEST_P(PushDown, SavedQueryFileSelectsWhatTheToolSelects) {
    const std::filesystem::path folder = std::filesystem::path(Env().folder) / "queries.dir";
    std::filesystem::create_directories(folder);
    ListOwner condition{Code().Field(0, 3).Number(30).Op(4).List()};
    ListOwner sort{Code().Field(1, 2).List(kValueText, 41, 0)};
    const uint32_t fields[] = {1, 2, 9};  // a field index past the table's is passed over
    const std::string name = (folder / "sales.TXT").string();
    ASSERT_EQ(CreateQuery(table, condition.list, sort.list, fields, 3, name.c_str()), 0) << TakeLastErrorText();
    const std::string text = ReadTextFile((folder / "sales.QRY").string());
    ASSERT_EQ(text.rfind("TYPE = ", 0), 0u) << text;
    EXPECT_NE(text.find("\r\nUSER = "), std::string::npos) << text;
    EXPECT_EQ(text.find("PWD"), std::string::npos);
    // The login's data source is named; a login without one names none.
    EXPECT_NE(text.find("\r\nCONNECTION = \""), std::string::npos) << text;
    {
        OdbcConnection& c = *login->connection;
        const std::string named = c.dataSourceName;
        c.dataSourceName[0] = '\0';
        ASSERT_EQ(CreateQuery(table, condition.list, sort.list, fields, 3, name.c_str()), 0);
        std::snprintf(c.dataSourceName, sizeof c.dataSourceName, "%s", named.c_str());
        const std::string unnamed = ReadTextFile((folder / "sales.QRY").string());
        EXPECT_EQ(unnamed.find("CONNECTION"), std::string::npos) << unnamed;
        EXPECT_EQ(unnamed.substr(unnamed.find("\r\n")), text.substr(text.find("\r\nUSER")));
    }
    const size_t select = text.find("SELECT\r\n    ");
    ASSERT_NE(select, std::string::npos);
    std::string sql = text.substr(select);
    for (char& ch : sql)
        if (ch == '\r' || ch == '\n') ch = ' ';
    EXPECT_EQ(Tool(sql + ";"), Tool("SELECT name, amount FROM " + T("people") + " WHERE amount >= 30 ORDER BY name DESC;"));
    // The engine's reader takes the file as written: its type, data source,
    // user and statement, and no password.
    qengine::sql::QueryHeader header;
    ASSERT_EQ(qengine::sql::ParseQueryText(text, &header), 0);
    EXPECT_EQ("TYPE = " + header.type + "\r\n", text.substr(0, text.find("\r\n") + 2));
    // The engine keeps the first 260 characters of the connection.
    const size_t connection = text.find("\r\nCONNECTION = \"") + 16;
    EXPECT_EQ(text.compare(connection, header.server.size(), header.server), 0) << header.server;
    EXPECT_LE(header.server.size(), 260u);
    EXPECT_TRUE(header.userGiven);
    EXPECT_FALSE(header.passwordGiven);
    EXPECT_EQ(header.sql, sql);

    // Many columns wrap before column 80, never before a line's first column.
    std::vector<uint32_t> many(14, 1);
    ASSERT_EQ(CreateQuery(table, nullptr, nullptr, many.data(), many.size(), name.c_str()), 0);
    const std::string wide = ReadTextFile((folder / "sales.QRY").string());
    size_t lines = 0;
    for (size_t at = wide.find("SELECT\r\n"), end; at != std::string::npos && at < wide.find("\r\n FROM"); at = end + 2) {
        end = wide.find("\r\n", at);
        const std::string line = wide.substr(at, end - at);
        EXPECT_LE(line.size(), 80u) << line;
        EXPECT_NE(line.rfind("    ,", 0), 0u) << line;
        ++lines;
    }
    EXPECT_GT(lines, 2u) << wide;

    // A sort of 17 parts is refused and leaves no file.
    std::filesystem::remove(folder / "sales.QRY");
    ExpressionList* seventeen = nullptr;
    ASSERT_EQ(exprCreateS(&seventeen), 0);
    for (int i = 0; i < 17; ++i) {
        Code part;
        part.Field(0, 3).bytes.push_back(0);
        exprAddS(part.bytes.data(), static_cast<uint32_t>(part.bytes.size()), kValueNumber, 8, 1, &seventeen);
    }
    ListOwner tooLong{seventeen};
    EXPECT_EQ(CreateQuery(table, nullptr, tooLong.list, fields, 2, name.c_str()), -2003);
    EXPECT_FALSE(std::filesystem::exists(folder / "sales.QRY"));
    const uint32_t none[] = {7};
    EXPECT_EQ(CreateQuery(table, nullptr, nullptr, none, 1, name.c_str()), -2008);
    EXPECT_FALSE(std::filesystem::exists(folder / "sales.QRY"));
}

TEST_P(PushDown, PrintRunsReadWithoutTheKeyAndKeepTheirOrder) {
    const uint32_t idSize = table->head.recordIdSize;
    ListOwner byAmount{Code().Field(0, 3).List(kValueNumber, 8, 0)};
    int32_t handle = 0;
    ASSERT_EQ(ExtCreate(table, byAmount.list, &handle, nullptr, nullptr), 0);
    EXPECT_EQ(Read(handle, nullptr, 0), "10,9,8,7,6,5,4,3,2,1");
    startingprint = 1;
    // A search of the print run: no record ids, the order of the last search.
    int32_t plain = 0;
    ASSERT_EQ(ExtCreate(table, nullptr, &plain, nullptr, nullptr), 0);
    EXPECT_EQ(Read(plain, nullptr, 0), "10,9,8,7,6,5,4,3,2,1");
    EXPECT_EQ(table->head.recordIdSize, 0u);
    EXPECT_TRUE(table->keys.empty());
    startingprint = 0;
    doneprint = 1;
    SlotWord cursor = 0;
    int32_t count = 5;
    uint8_t area[1024];
    EXPECT_EQ(SeqSearchStart(table, &cursor, plain, nullptr, 0, &count, sizeof area,
                             reinterpret_cast<RecordBuffer*>(area)),
              0);
    EXPECT_EQ(count, 0);
    doneprint = 0;
    EXPECT_EQ(table->head.recordIdSize, idSize);
    EXPECT_FALSE(table->keys.empty());
    // Right after printing the saved order is used once more, then no longer.
    EXPECT_EQ(Read(plain, nullptr, 0), "10,9,8,7,6,5,4,3,2,1");
    EXPECT_EQ(Read(plain, nullptr, 0), "1,2,3,4,5,6,7,8,9,10");
    DeleteIndex(table, plain);
    DeleteIndex(table, handle);
}

TEST_P(PushDown, ACancelledCountEndsAtOnceAndTheLoginGoesOn) {
    if (!GetParam()) GTEST_SKIP() << "only PostgreSQL can be made to wait";
    Tool("DROP VIEW IF EXISTS postgres.slow; CREATE VIEW postgres.slow AS SELECT id, name, amount FROM "
         "postgres.people WHERE pg_sleep(3) IS NOT NULL;");
    OdbcTableRecord* slow = nullptr;
    SlotWord flags[2] = {};
    ASSERT_EQ(OpenTable(login->connection, "slow", &slow, flags, 0), 0) << TakeLastErrorText();
    int32_t handle = 0;
    ASSERT_EQ(ExtCreate(slow, nullptr, &handle, nullptr, nullptr), 0);
    g_progressCalls = 0;
    g_cancelFromCall = 2;  // the user cancels once the statement runs
    const auto start = std::chrono::steady_clock::now();
    int32_t count = -1;
    EXPECT_EQ(SearchCount(slow, handle, &count, 16), -999);
    g_cancelFromCall = 0;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    // A cancel at the very first question, before the statement started,
    // still stops it.
    g_progressCalls = 0;
    g_cancelFromCall = 1;
    const auto early = std::chrono::steady_clock::now();
    EXPECT_EQ(SearchCount(slow, handle, &count, 16), -999);
    g_cancelFromCall = 0;
    EXPECT_LT(std::chrono::steady_clock::now() - early, std::chrono::seconds(3));
    DeleteIndex(slow, handle);
    CloseTable(slow);
    // The login still counts.
    EXPECT_EQ(Find(Code().Field(0, 3).Number(50).Op(4), &count), "5,6,7,8,9,10");
    EXPECT_EQ(count, 6);
}

struct JoinTables {
    OdbcTableRecord* people;
    OdbcTableRecord* orders;
};

// Field ids of table 1 are the people's, of table 2 the orders'.
int JoinField(uint32_t fieldId, TableHandle** table, uint32_t* field, void* context) {
    const auto* tables = static_cast<const JoinTables*>(context);
    *table = reinterpret_cast<TableHandle*>((fieldId >> 16) == 2 ? tables->orders : tables->people);
    *field = (fieldId & 0xFFFF) - 1;
    return 0;
}

TEST_P(PushDown, JoinsFindEachRecordOnce) {
    Tool("DROP TABLE IF EXISTS " + T("orders") + "; CREATE TABLE " + T("orders") +
         " (id INTEGER PRIMARY KEY, person INTEGER, total DOUBLE PRECISION);"
         " INSERT INTO " + T("orders") + " VALUES (1,1,50),(2,1,150),(3,1,250),(4,3,500),(5,4,5),(6,10,101);");
    OdbcTableRecord* orders = nullptr;
    SlotWord flags[2] = {};
    ASSERT_EQ(OpenTable(login->connection, "orders", &orders, flags, 0), 0) << TakeLastErrorText();
    JoinTables tables{table, orders};
    int32_t handle = 0;
    ASSERT_EQ(ExtCreate(table, nullptr, &handle, &JoinField, &tables), 0);
    ListOwner personId{Code().Field(0, 1).List(kValueNumber, 8)};
    Code orderPerson;
    orderPerson.bytes = {24, 21, 0, 2, 0, 2, 0, 8, 0};
    ListOwner person{orderPerson.List(kValueNumber, 8)};
    ASSERT_EQ(ExtAddJoin(0, handle, table, personId.list, orders, person.list), 0) << TakeLastErrorText();
    ASSERT_EQ(ExtAddJoin(0, handle, table, personId.list, orders, person.list), 0);
    EXPECT_EQ(FindPushDown(handle)->joins.size(), 1u);
    Code big;
    big.bytes = {24, 21, 0, 3, 0, 2, 0, 8, 0};
    big.Number(100).Op(2);
    ListOwner condition{big.List()};
    ASSERT_EQ(ExtAddExpr(table, handle, condition.list), 0) << TakeLastErrorText();
    int32_t count = -1;
    ASSERT_EQ(SearchCount(table, handle, &count, 16), 0) << TakeLastErrorText();
    EXPECT_EQ(count, 3);
    EXPECT_EQ(SearchCount(orders, handle, &count, 16), kErrBadArgument);  // the query is the people's
    std::string ids = Read(handle, nullptr, 0);
    std::vector<std::string> sorted;
    for (size_t at = 0; at <= ids.size();) {
        const size_t comma = std::min(ids.find(',', at), ids.size());
        sorted.push_back(ids.substr(at, comma - at));
        at = comma + 1;
    }
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"1", "10", "3"}));
    // Two queries combined: the second's conditions and joins join the first's.
    int32_t other = 0;
    ASSERT_EQ(ExtCreate(table, nullptr, &other, nullptr, nullptr), 0);
    ListOwner low{Code().Field(0, 3).Number(50).Op(1).List()};
    ASSERT_EQ(ExtAddExpr(table, other, low.list), 0);
    ASSERT_EQ(ExtCombine(0, other, handle), 0);
    ASSERT_EQ(SearchCount(table, other, &count, 16), 0) << TakeLastErrorText();
    EXPECT_EQ(count, 2);  // persons 1 and 3 spend under 50 and ordered over 100
    DeleteIndex(table, other);
    // A query that names a table goes when that table closes.
    int32_t ordered = 0;
    ASSERT_EQ(ExtCreate(table, nullptr, &ordered, &JoinField, &tables), 0);
    FindPushDown(ordered)->outputs.push_back({orders, 2, 1});
    CloseTable(orders);
    EXPECT_EQ(FindPushDown(ordered), nullptr);
    EXPECT_EQ(FindPushDown(handle), nullptr);  // it joined the orders
    EXPECT_EQ(ExtJoinTrue(table, orders), 0);  // a closed table joins nothing
}

// Rows of an open select: field `field` of each as text (numbers whole).
std::vector<std::string> SelectRows(OdbcTableRecord* s, uint32_t field) {
    std::vector<std::string> rows;
    std::vector<uint8_t> buffer(s->head.recordSize + 64);
    auto* b = reinterpret_cast<RecordBuffer*>(buffer.data());
    SlotWord end = 0;
    for (int guard = 0; guard < 100; ++guard) {
        EXPECT_EQ(ReadSelect(s, buffer.size(), b, &end), 0) << TakeLastErrorText();
        if (end) break;
        const FieldDescriptor& f = s->head.fields[field];
        const void* v = DataBuffGetValuePtr(&f, b);
        if (!v) rows.push_back("-");
        else if (f.valueType == kValueText) rows.push_back(static_cast<const char*>(v));
        else {
            double d = 0;
            std::memcpy(&d, v, 8);
            rows.push_back(std::to_string(static_cast<long long>(d)));
        }
    }
    return rows;
}

TEST_P(PushDown, SelectsReadWhatTheToolSelectsAndRunNothingElse) {
    OdbcTableRecord* s = nullptr;
    SlotWord flags[2] = {};
    ASSERT_EQ(OpenSelect(login->connection, "SELECT * FROM people WHERE amount >= 50 ORDER BY id", &s, flags, nullptr, 0),
              0)
        << TakeLastErrorText();
    EXPECT_EQ(flags[0] & 1, 0) << "one keyed table: updatable";
    EXPECT_GT(s->head.recordIdSize, 0u);
    ASSERT_EQ(s->head.fieldCount, 3u);
    EXPECT_STREQ(s->head.fields[1].name, "name");
    EXPECT_EQ(SelectRows(s, 0), (std::vector<std::string>{"5", "6", "7", "8", "9", "10"}));
    EXPECT_EQ(CloseSelect(s), 0);

    // An alias names the key in front of the list.
    ASSERT_EQ(OpenSelect(login->connection, "SELECT p.name FROM people p WHERE p.amount > 80 ORDER BY p.id", &s,
                         flags, nullptr, 0),
              0)
        << TakeLastErrorText();
    ASSERT_EQ(s->head.fieldCount, 1u);
    EXPECT_EQ(SelectRows(s, 0), (std::vector<std::string>{"back\\slash", "Zed"}));
    CloseSelect(s);

    // Two tables: read, not updatable.
    ASSERT_EQ(OpenSelect(login->connection, "SELECT a.name FROM people a, people b WHERE a.id = b.id AND a.id < 3 "
                                            "ORDER BY a.id",
                         &s, flags, nullptr, 0),
              0)
        << TakeLastErrorText();
    EXPECT_EQ(flags[0] & 1, 1);
    EXPECT_EQ(s->head.recordIdSize, 0u);
    EXPECT_EQ(SelectRows(s, 0), (std::vector<std::string>{"O'Brien", "obrien"}));
    CloseSelect(s);

    // The records of an updatable select change in its table.
    ASSERT_EQ(OpenSelect(login->connection, "SELECT id, name FROM people WHERE amount >= 90 ORDER BY id", &s, flags,
                         nullptr, 0),
              0)
        << TakeLastErrorText();
    std::vector<uint8_t> row(s->head.recordSize + 64);
    auto* b = reinterpret_cast<RecordBuffer*>(row.data());
    SlotWord end = 1;
    ASSERT_EQ(ReadSelect(s, row.size(), b, &end), 0);
    ASSERT_EQ(end, 0);
    const std::vector<uint8_t> id(row.begin() + 9 + 4 * s->head.fieldCount,
                                  row.begin() + 9 + 4 * s->head.fieldCount + s->head.recordIdSize);
    ASSERT_EQ(DataBuffSetValue(&s->head.fields[1], b, static_cast<uint32_t>(row.size()), "nine"), 0);
    ASSERT_EQ(ModifySelectRecord(s, b, nullptr), 0) << TakeLastErrorText();
    EXPECT_EQ(Tool("SELECT name FROM " + T("people") + " WHERE id = 9;"), "nine\n");
    std::vector<uint8_t> again(row.size());
    int32_t one = 1;
    ASSERT_EQ(ReadSelectRecord(s, &one, id.data(), reinterpret_cast<RecordBuffer*>(again.data()), again.size(), 0), 0)
        << TakeLastErrorText();
    EXPECT_STREQ(static_cast<const char*>(DataBuffGetValuePtr(&s->head.fields[1],
                                                              reinterpret_cast<RecordBuffer*>(again.data()))),
                 "nine");
    ASSERT_EQ(DeleteSelectRecord(s, 1, id.data()), 0) << TakeLastErrorText();
    EXPECT_EQ(Tool("SELECT COUNT(*) FROM " + T("people") + " WHERE id = 9;"), "0\n");
    std::vector<uint8_t> fresh(row.size());
    auto* f = reinterpret_cast<RecordBuffer*>(fresh.data());
    DataBuffInit(s->head.fieldCount, s->head.recordIdSize, f);
    const double eleven = 11;
    DataBuffSetValue(&s->head.fields[0], f, static_cast<uint32_t>(fresh.size()), &eleven);
    DataBuffSetValue(&s->head.fields[1], f, static_cast<uint32_t>(fresh.size()), "eleven");
    ASSERT_EQ(InsertSelectRecord(s, f, 0), 0) << TakeLastErrorText();
    EXPECT_EQ(Tool("SELECT name FROM " + T("people") + " WHERE id = 11;"), "eleven\n");
    EXPECT_EQ(ReadSelect(s, row.size(), b, &end), 0);  // the cursor goes on
    CloseSelect(s);
    ASSERT_EQ(OpenSelect(login->connection, "SELECT DISTINCT name FROM people", &s, flags, nullptr, 0), 0);
    EXPECT_EQ(ModifySelectRecord(s, b, nullptr), -6);
    EXPECT_EQ(DeleteSelectRecord(s, 1, id.data()), -6);
    CloseSelect(s);
    Tool("DELETE FROM " + T("people") + " WHERE id = 11; INSERT INTO " + T("people") +
         " VALUES (9,'back\\slash',90);");

    // Anything but one reading statement is refused before it runs.
    for (const char* hostile : {"SELECT 1; DROP TABLE people", "DROP TABLE people", "DELETE FROM people",
                                "SELECT 1 -- quiet\n; DELETE FROM people"}) {
        EXPECT_EQ(OpenSelect(login->connection, hostile, &s, flags, nullptr, 0), -5510) << hostile;
        EXPECT_EQ(s, nullptr);
    }
    // A statement of 100 KB in one line (a saved query file's), a second
    // statement at its end.
    const std::string wide = "SELECT '" + std::string(100000, 'x') + "' FROM " + T("people") + "; DROP TABLE people";
    EXPECT_EQ(OpenSelect(login->connection, wide.c_str(), &s, flags, nullptr, 0), -5510);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(Tool("SELECT COUNT(*) FROM " + T("people") + ";"), "10\n");
}

TEST(PushDownAcross, TablesOfTwoSourcesDoNotJoin) {
    SKIP_WITHOUT_POSTGRES();
    EnsurePostgresSchema();
    PsqlQuery("DROP TABLE IF EXISTS postgres.across; CREATE TABLE postgres.across (id INTEGER PRIMARY KEY);");
    SqliteQuery("DROP TABLE IF EXISTS across; CREATE TABLE across (id INTEGER PRIMARY KEY);");
    LoginBuffers lite("", "", ""), pg("", "", std::string("!!DSN=") + kPgDsn);
    ASSERT_EQ(lite.Login(TypeCodeOf(kSqliteDriver)), 0) << TakeLastErrorText();
    ASSERT_EQ(pg.Login(TypeCodeOf(kPgDriver)), 0) << TakeLastErrorText();
    OdbcTableRecord *a = nullptr, *b = nullptr, *a2 = nullptr;
    SlotWord flags[2] = {};
    ASSERT_EQ(OpenTable(lite.connection, "across", &a, flags, 0), 0);
    ASSERT_EQ(OpenTable(pg.connection, "across", &b, flags, 0), 0);
    ASSERT_EQ(OpenTable(lite.connection, "across", &a2, flags, 0), 0);
    EXPECT_EQ(ExtJoinTrue(a, b), 0);
    EXPECT_EQ(ExtJoinTrue(a, a2), 1);
    int32_t handle = 0;
    ASSERT_EQ(ExtCreate(a, nullptr, &handle, nullptr, nullptr), 0);
    Code one, other;
    ListOwner left{one.Field(0, 1).List(kValueNumber, 8)}, right{other.Field(0, 1).List(kValueNumber, 8)};
    EXPECT_EQ(ExtAddJoin(0, handle, a, left.list, b, right.list), kErrBadArgument);
    DeleteIndex(a, handle);
    for (OdbcTableRecord* t : {a, b, a2}) CloseTable(t);
}

INSTANTIATE_TEST_SUITE_P(Sources, PushDown, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

}  // namespace
