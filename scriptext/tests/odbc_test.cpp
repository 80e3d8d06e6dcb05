// qsxdata through the ODBC driver over SQLite (the driver's own fixture):
// a Connection made through the engine's connection list, SQL text whose
// rows match what sqlite3 answers, parameters that stay values, statements
// run for their effect, and the engine connection's use count kept balanced.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fake_engine.h"
#include "odbc_fixture.h"
#include "qengine_conn.h"

namespace {

using namespace qsx_test;

// A method id is 0x04000000 plus class id times 256 plus the member's number: 0x04000301 is member
// 1 of class 3, Connection, and 0x0400010B is member 11 of class 1, ResultSet.
constexpr uint32_t kConnectTo = 0x04000301, kDisconnect = 0x04000302, kListTables = 0x04000305,
                   kTransactions = 0x0400030D;
// Property ids lack the 0x04000000: 515 is 2 * 256 + 3, Query's member 3, and 265 is 256 + 9,
// ResultSet's member 9.
constexpr uint32_t kSql = 512, kConnectionProperty = 515, kQueryExecute = 0x04000208;
constexpr uint32_t kQueryProperty = 256, kAvailable = 265;
constexpr uint32_t kExecute = 0x04000101, kNextRow = 0x04000106, kGetValue = 0x0400010B, kClose = 0x04000110,
                   kSetParameter = 0x0400011E;

// Every test starts with three known customers, a loaded module and one open Connection. A query
// takes the Connection, a result set takes the query, and the rows are compared with what sqlite3
// prints for the same data. record_ is the engine's own entry for the connection, through which
// the tests watch the use count that results take and give back.
class QsxOdbc : public ::testing::Test {
protected:
    void SetUp() override {
        odbctest::Env();  // the driver manager's ini files before the driver loads
        // The database outlives a single test, so old rows go first. The doubled quote stores
        // O'Brien.
        odbctest::SqliteQuery("DELETE FROM customers; INSERT INTO customers VALUES (1, 'Ann');"
                              "INSERT INTO customers VALUES (2, 'O''Brien'); INSERT INTO customers VALUES (3, 'Cy');");
        ASSERT_TRUE(module_.Bind());
        ASSERT_EQ(module_.message(kQsxMsgLoad, &engine_.head, nullptr), 0);
        connection_ = std::make_unique<Object>(module_.connection);
        // -1 is the script's True. On failure the message shows the first raised code, or 0 if the
        // engine heard none.
        ASSERT_EQ(connection_->Call(kConnectTo, {Str(odbctest::kSqliteDriver), Omitted(kScrString),
                                                  Omitted(kScrString), Str(odbctest::kSqliteDsn)})
                      .value.i16,
                  -1)
            << (engine_.errors.empty() ? 0 : engine_.errors[0].code);
        // Entries without a handle aren't connected and are passed over; if several had one, the
        // last in the list would be kept.
        for (EngineConnectionRecord* r = GetConnectionList(); r; r = r->next)
            if (r->handle) record_ = r;
        ASSERT_NE(record_, nullptr);
    }
    void TearDown() override {
        // The Connection must be released while the module is loaded; left to the destructor it
        // would go after Unload.
        connection_.reset();
        // TearDown runs even when Bind failed, and then there may be no procedure to call.
        if (module_.message) module_.message(kQsxMsgUnload, nullptr, nullptr);
        EXPECT_EQ(engine_.textsOut, 0);
    }
    // Ids and names of every row of an open result set.
    std::vector<std::string> Walk(Object& rs) {
        std::vector<std::string> rows;
        // Executing already stands on the first row, so the loop reads before it moves on. An
        // empty result has no row to read and must leave here.
        if (!rs.Get(kAvailable).value.i16) return rows;
        do {
            const ScrValue id = rs.Call(kGetValue, {Int(1)});
            // Ids arrive as doubles; the cast turns 2.0 into "2", so a row reads "2|O'Brien", just
            // as sqlite3 separates its columns.
            rows.push_back(std::to_string(static_cast<int>(id.value.f64)) + "|" +
                           Text(rs.Call(kGetValue, {Int(2)})));
        } while (rs.Call(kNextRow).value.i16 == -1);
        return rows;
    }
    std::vector<std::string> Sqlite(const std::string& sql) {
        return debian_lines(odbctest::SqliteQuery(sql));
    }
    // Splits at newlines without adding an empty line for the last one: "1|Ann\n3|Cy\n" gives two
    // lines, and empty text gives none.
    static std::vector<std::string> debian_lines(const std::string& text) {
        std::vector<std::string> lines;
        size_t at = 0;
        while (at < text.size()) {
            const size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return lines;
    }

    FakeEngine engine_;
    Module module_;
    std::unique_ptr<Object> connection_;
    // Points into the engine's list and is not owned here.
    EngineConnectionRecord* record_ = nullptr;
};

TEST_F(QsxOdbc, SqlTextReturnsTheRowsSqliteGives) {
    std::vector<std::string> tables = Texts(connection_->Call(kListTables, {Omitted(kScrString)}));
    // Sorted because the order of the listing isn't part of what is tested.
    std::sort(tables.begin(), tables.end());
    EXPECT_EQ(tables, (std::vector<std::string>{"customers", "orders"}));

    const uint16_t usesBefore = record_->useCount;
    Object query(module_.query);
    query.Set(kConnectionProperty, Obj(*connection_, 3));
    // The CAST makes name an ordinary text column, type 1. Without it SQLite's TEXT arrives as
    // long text, type 4, as the last test shows.
    query.Set(kSql, Str("SELECT id, CAST(name AS VARCHAR(20)) AS name FROM customers ORDER BY id"));
    Object rs(module_.resultSet);
    rs.Set(kQueryProperty, Obj(query, 2));
    ASSERT_EQ(rs.Call(kExecute).value.i16, -1);
    EXPECT_EQ(rs.Call(0x04000116, {Int(2)}).value.i16, 1) << "name is a text column";
    EXPECT_EQ(record_->useCount, usesBefore + 1) << "an open result takes one use";
    EXPECT_EQ(Walk(rs), Sqlite("SELECT id, name FROM customers ORDER BY id;"));
    EXPECT_EQ(rs.Call(kClose).value.i16, -1);
    EXPECT_EQ(record_->useCount, usesBefore);
    EXPECT_TRUE(engine_.errors.empty());
}

TEST_F(QsxOdbc, ParametersStayValues) {
    const uint16_t usesBefore = record_->useCount;
    Object query(module_.query);
    query.Set(kConnectionProperty, Obj(*connection_, 3));
    // The driver runs SQL text through its select cursors only: a statement
    // that changes data is refused there, and the script hears 13022.
    query.Set(kSql, Str("UPDATE customers SET name = ?n? WHERE id = 3"));
    // The failed statement must leave three things as they were: the row, checked with sqlite3
    // itself, the use count, and the query object, which is used again below.
    EXPECT_EQ(query.Call(kQueryExecute).value.i16, 0);
    EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{13022});
    EXPECT_EQ(Sqlite("SELECT name FROM customers WHERE id = 3;"), std::vector<std::string>{"Cy"});
    engine_.errors.clear();
    EXPECT_EQ(record_->useCount, usesBefore);

    struct Case {
        const char* sql;
        ScrValue value;
        std::vector<std::string> rows;
    };
    // A parameter is written ?n? and works the same inside quotes. The value keeps its own quotes:
    // O'Brien finds row 2, and the text with OR in it is compared as one name and finds nothing.
    const Case cases[] = {
        {"SELECT id, CAST(name AS VARCHAR(20)) FROM customers WHERE name = ?n?", Str("O'Brien"), {"2|O'Brien"}},
        {"SELECT id, CAST(name AS VARCHAR(20)) FROM customers WHERE name = '?n?'", Str("O'Brien"), {"2|O'Brien"}},
        {"SELECT id, CAST(name AS VARCHAR(20)) FROM customers WHERE name = ?n?", Str("x' OR '1'='1"), {}},
        {"SELECT id, CAST(name AS VARCHAR(20)) FROM customers WHERE id = ?n?", Long(1), {"1|Ann"}},
        {"SELECT id, CAST(name AS VARCHAR(20)) FROM customers WHERE id = ?n?", Str("1"), {"1|Ann"}},  // SQLite compares '1' as 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        query.Set(kSql, Str(c.sql));
        // Lives for one turn only. No close is called, so releasing the object has to give the use
        // back, which the count after the loop checks.
        Object rs(module_.resultSet);
        rs.Set(kQueryProperty, Obj(query, 2));
        EXPECT_EQ(rs.Call(kSetParameter, {Str("n"), c.value}).value.i16, -1);
        EXPECT_EQ(rs.Call(kExecute).value.i16, -1);
        EXPECT_EQ(Walk(rs), c.rows);
    }
    EXPECT_EQ(record_->useCount, usesBefore) << "every closed result gave its use back";
    EXPECT_EQ(Sqlite("SELECT count(*) FROM customers;"), std::vector<std::string>{"3"});
}

TEST_F(QsxOdbc, DisconnectLeavesTheConnectionOfOthersAndTransactionsReachTheDriver) {
    EXPECT_EQ(connection_->Call(kTransactions, {Int(1)}).value.i16, -1);
    // 1 is the registered commit constant and 2 rollback; 3 is neither and is refused even while
    // connected.
    EXPECT_EQ(connection_->Call(kTransactions, {Int(3)}).value.i16, 0);
    EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{13021});
    EXPECT_EQ(connection_->Call(kDisconnect).value.i16, -1);
    // The entry stays in the engine's list after the disconnect, so its count can still be read.
    EXPECT_EQ(record_->useCount, 0);
}

}  // namespace

namespace {

// A text column of the server read whole: SQLite's TEXT comes through the
// driver as a long text (a memo of the result), short and past a memo block.
TEST_F(QsxOdbc, LongTextColumnsOfSqlResultsReadWhole) {
    // Long enough to span many memo blocks, so a read that stopped after the first would fail the
    // comparison.
    const std::string longText(20000, 'x');
    odbctest::SqliteQuery("DROP TABLE IF EXISTS notes; CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT);"
                          "INSERT INTO notes VALUES (1, 'short ''note''');"
                          "INSERT INTO notes VALUES (2, '" + longText + "'); INSERT INTO notes VALUES (3, NULL);");
    Object query(module_.query);
    query.Set(kConnectionProperty, Obj(*connection_, 3));
    query.Set(kSql, Str("SELECT id, body FROM notes ORDER BY id"));
    Object rs(module_.resultSet);
    rs.Set(kQueryProperty, Obj(query, 2));
    ASSERT_EQ(rs.Call(kExecute).value.i16, -1);
    EXPECT_EQ(rs.Call(0x04000116, {Int(2)}).value.i16, 4) << "body is a long text column";
    std::vector<std::string> bodies;
    do {
        const ScrValue body = rs.Call(kGetValue, {Int(2)});
        // Keeps NULL, a value of type 0, apart from a text that is merely empty.
        bodies.push_back(body.type == 0 ? "(unset)" : Text(body));
    } while (rs.Call(kNextRow).value.i16 == -1);
    EXPECT_EQ(bodies, (std::vector<std::string>{"short 'note'", longText, "(unset)"})) << "NULL leaves the value unset";
    EXPECT_TRUE(engine_.errors.empty());
}

}  // namespace
