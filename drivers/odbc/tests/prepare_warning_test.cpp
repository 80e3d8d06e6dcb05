// A data source that prepares a search with a warning and then finds no row
// has refused it: the search answers -6 and leaves no cursor, while the same
// warning with rows found, or no warning, is an ordinary result. An insert
// the data source runs with a warning has inserted its row: it succeeds once
// and the warning's text is kept. Neither SQLite's nor PostgreSQL's ODBC
// driver warns there, so this program puts the warnings where the driver
// manager answers the driver: its own SQLPrepare, SQLExecute and SQLError
// come before the driver manager's (the driver's objects are linked into
// it), run those and answer SQL_SUCCESS_WITH_INFO for every statement on
// the table "warned" at prepare, and for an insert into "noted" at execute.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "byte_code.h"
#include "driver_session.h"
#include "odbc_slots.h"
#include "pushdown_query.h"
#include "qengine.h"
#include "search_queries.h"
#include "vlmrexpr.h"

namespace {
// Statements prepared as an insert into "noted", and those whose warning
// SQLError has not given yet.
std::set<SQLHSTMT> g_noted, g_warningDue;
}  // namespace

extern "C" SQLRETURN SQL_API SQLPrepare(SQLHSTMT statement, SQLCHAR* text, SQLINTEGER length) {
    using Prepare = SQLRETURN (*)(SQLHSTMT, SQLCHAR*, SQLINTEGER);
    static const auto manager = reinterpret_cast<Prepare>(dlsym(RTLD_NEXT, "SQLPrepare"));
    const SQLRETURN r = manager(statement, text, length);
    const char* sql = reinterpret_cast<const char*>(text);
    g_noted.erase(statement);
    if (r == SQL_SUCCESS && sql && std::strncmp(sql, "INSERT INTO \"noted\"", 19) == 0) g_noted.insert(statement);
    if (r == SQL_SUCCESS && sql && std::strstr(sql, "warned")) return SQL_SUCCESS_WITH_INFO;
    return r;
}

extern "C" SQLRETURN SQL_API SQLExecute(SQLHSTMT statement) {
    using Execute = SQLRETURN (*)(SQLHSTMT);
    static const auto manager = reinterpret_cast<Execute>(dlsym(RTLD_NEXT, "SQLExecute"));
    const SQLRETURN r = manager(statement);
    if (r != SQL_SUCCESS || !g_noted.count(statement)) return r;
    g_warningDue.insert(statement);
    return SQL_SUCCESS_WITH_INFO;
}

extern "C" SQLRETURN SQL_API SQLError(SQLHENV environment, SQLHDBC connection, SQLHSTMT statement, SQLCHAR* state,
                                      SQLINTEGER* native, SQLCHAR* message, SQLSMALLINT room, SQLSMALLINT* length) {
    using Error = SQLRETURN (*)(SQLHENV, SQLHDBC, SQLHSTMT, SQLCHAR*, SQLINTEGER*, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*);
    static const auto manager = reinterpret_cast<Error>(dlsym(RTLD_NEXT, "SQLError"));
    if (!statement || !g_warningDue.erase(statement))
        return manager(environment, connection, statement, state, native, message, room, length);
    const char text[] = "row noted";
    std::memcpy(state, "01000", 6);
    if (native) *native = 0;
    std::snprintf(reinterpret_cast<char*>(message), static_cast<size_t>(room), "%s", text);
    if (length) *length = static_cast<SQLSMALLINT>(sizeof text - 1);
    return SQL_SUCCESS;
}

using namespace lqodbc;
using namespace odbctest;

namespace {

enum class Search { kKey, kPushDown, kIndexRows };

struct Case {
    const char* table;
    Search search;
    double value;  // the key searched for, or the id the records found are above
    int status;
    int32_t rows;
};

class PrepareWarning : public ::testing::Test {
protected:
    void SetUp() override {
        SqliteQuery("DROP TABLE IF EXISTS warned; DROP TABLE IF EXISTS quiet;"
                    "CREATE TABLE warned (id INTEGER PRIMARY KEY, name VARCHAR(10));"
                    "CREATE TABLE quiet (id INTEGER PRIMARY KEY, name VARCHAR(10));"
                    "INSERT INTO warned VALUES (1,'a'),(2,'b'); INSERT INTO quiet VALUES (1,'a'),(2,'b');");
        login = std::make_unique<LoginBuffers>("", "", "");
        ASSERT_EQ(login->Login(TypeCodeOf(kSqliteDriver)), 0) << TakeLastErrorText();
    }
    void TearDown() override { login.reset(); }

    // Statements of the login's pool held by a cursor or a search.
    int SlotsInUse() const {
        int n = 0;
        for (const auto& block : login->connection->pool)
            for (const auto& slot : block->slots) n += slot->useMark != 0;
        return n;
    }

    // Runs one search; its status, the rows of its first batch, the slots in
    // use right after it and the rows its cursor gives after the first batch.
    int Run(OdbcTableRecord* t, const Case& c, int32_t& rows, int& inUse, int32_t& more) {
        std::vector<uint8_t> area(4096);
        SlotWord cursor = 0;
        rows = 3;
        more = 0;
        int32_t handle = 0;
        int r = 0;
        if (c.search == Search::kKey) {
            ListOwner key{Code().Field(0, 1).List(kValueNumber, 8)};
            EXPECT_EQ(Index(t, key.list, &handle), 0);
            uint8_t value[9] = {0};
            std::memcpy(value + 1, &c.value, 8);
            r = SeqSearchStart(t, &cursor, handle, value, 0, &rows, area.size(),
                               reinterpret_cast<RecordBuffer*>(area.data()));
        } else {
            ListOwner names{Code().Field(1, 2).List(kValueText, 11)};
            EXPECT_EQ(ExtCreate(t, c.search == Search::kIndexRows ? names.list : nullptr, &handle, nullptr, nullptr),
                      0);
            ListOwner above{Code().Field(0, 1).Number(c.value).Op(2).List()};
            EXPECT_EQ(ExtAddExpr(t, handle, above.list), 0);
            r = c.search == Search::kIndexRows
                    ? SeqSearchIdx(t, handle, &rows, area.data(), &cursor, 0)
                    : SeqSearchStart(t, &cursor, handle, nullptr, 0, &rows, area.size(),
                                     reinterpret_cast<RecordBuffer*>(area.data()));
        }
        inUse = SlotsInUse();
        more = 3;
        if (c.search == Search::kIndexRows)
            SeqMoreIdx(t, cursor, &more, area.data(), 0xFFFFFFFF);
        else
            SeqReadMore(t, cursor, &more, area.size(), reinterpret_cast<RecordBuffer*>(area.data()));
        SeqClose(t, cursor);
        DeleteIndex(t, handle);
        return r;
    }

    std::unique_ptr<LoginBuffers> login;
};

TEST_F(PrepareWarning, ASearchTheSourceWarnedAboutAndThatFoundNothingIsRefused) {
    const std::vector<Case> cases = {
        {"warned", Search::kKey, 9, -6, 0},       {"warned", Search::kKey, 1, 0, 1},
        {"quiet", Search::kKey, 9, 0, 0},         {"warned", Search::kPushDown, 5, -6, 0},
        {"warned", Search::kPushDown, 0, 0, 2},   {"quiet", Search::kPushDown, 5, 0, 0},
        {"warned", Search::kIndexRows, 5, -6, 0}, {"warned", Search::kIndexRows, 0, 0, 2},
        {"quiet", Search::kIndexRows, 5, 0, 0},
    };
    for (const char* name : {"warned", "quiet"}) {
        OdbcTableRecord* t = nullptr;
        SlotWord flags[2] = {};
        ASSERT_EQ(OpenTable(login->connection, name, &t, flags, 0), 0) << TakeLastErrorText();
        for (const Case& c : cases) {
            if (std::strcmp(c.table, name) != 0) continue;
            int32_t rows = 0, more = 0;
            int inUse = 0;
            EXPECT_EQ(Run(t, c, rows, inUse, more), c.status) << &c - cases.data();
            EXPECT_EQ(rows, c.rows) << &c - cases.data();
            EXPECT_EQ(more, 0) << &c - cases.data();
            if (c.status != 0) {
                EXPECT_EQ(inUse, 0) << &c - cases.data();  // a refused search leaves no cursor
            }
        }
        CloseTable(t);
    }
}

// The insert is done and counted once; a retry would have doubled the row.
TEST_F(PrepareWarning, AnInsertTheSourceWarnedAboutHasInsertedItsRow) {
    SqliteQuery("DROP TABLE IF EXISTS noted; CREATE TABLE noted (id INTEGER PRIMARY KEY, name VARCHAR(10));");
    OdbcTableRecord* t = nullptr;
    SlotWord flags[2] = {};
    ASSERT_EQ(OpenTable(login->connection, "noted", &t, flags, 0), 0) << TakeLastErrorText();
    std::vector<uint8_t> record(t->head.recordSize + 64);
    auto* b = reinterpret_cast<RecordBuffer*>(record.data());
    DataBuffInit(t->head.fieldCount, t->head.recordIdSize, b);
    const double id = 7;
    DataBuffSetValue(&t->head.fields[0], b, static_cast<uint32_t>(record.size()), &id);
    DataBuffSetValue(&t->head.fields[1], b, static_cast<uint32_t>(record.size()), "seven");
    const int32_t before = t->rowCount;
    TakeLastErrorText();
    EXPECT_EQ(InsertRecord(t, b, 0), 0);
    char text[512] = {};
    EXPECT_EQ(GetPKProperty(0, 27, 0, text), 0);
    EXPECT_STREQ(text, "row noted");
    EXPECT_EQ(t->rowCount, before + 1);
    EXPECT_EQ(SqliteQuery("SELECT id, name FROM noted;"), "7|seven\n");
    CloseTable(t);
}

}  // namespace
