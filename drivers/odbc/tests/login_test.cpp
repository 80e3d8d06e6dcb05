// Logins to the fixture's SQLite and PostgreSQL data sources through the
// driver manager, the statement pool, cancelled statements and the catalogue.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <thread>
#include <filesystem>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "driver_session.h"
#include "platform/win_registry.h"

using namespace lqodbc;
using namespace odbctest;

namespace {

// Runs one of the driver's listing calls and collects the names it reports. The callback captures
// nothing, so that it can be a plain function pointer; the vector's address travels through the
// SlotWord instead and must stay valid until the call returns.
std::vector<std::string> Names(int (*list)(OdbcConnection*, NameCallback, SlotWord), OdbcConnection* c,
                               int* status = nullptr) {
    std::vector<std::string> names;
    const int r = list(
        c, [](const char* name, SlotWord value) {
            reinterpret_cast<std::vector<std::string>*>(value)->push_back(name);
            return 0;
        },
        reinterpret_cast<SlotWord>(&names));
    if (status) *status = r;
    return names;
}

// Gives the number of pool blocks, each with a connection of its own, and fills in how many
// statement slots each block holds.
int PoolShape(const OdbcConnection* c, std::vector<size_t>& perBlock) {
    perBlock.clear();
    for (const auto& b : c->pool) perBlock.push_back(b->slots.size());
    return static_cast<int>(c->pool.size());
}

// The driver's settings, the cancel counters and the last error text belong to the whole process,
// so each test starts by resetting them. Otherwise a cancel or an error left by one test would
// show up in the next.
class Login : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Types().empty());
        g_cancelFromCall = 0;
        g_progressCalls = 0;
        Driver().activeStatementsOverride.reset();
        TakeLastErrorText();
    }
    void TearDown() override {
        Driver().activeStatementsOverride.reset();
        // Some tests shorten the waits after a cancel. TearDown runs even when an assertion ended
        // the test early, so the usual 10 is back for the next one.
        Driver().cancelWaits = 10;
    }
};

TEST_F(Login, SqliteThroughItsDriverType) {
    LoginBuffers b("", "", "");
    ASSERT_EQ(b.Login(TypeCodeOf(kSqliteDriver)), 0) << TakeLastErrorText();
    ASSERT_NE(b.connection, nullptr);
    EXPECT_STREQ(b.connection->dataSourceName, kSqliteDsn);
    // The server text comes back in the form that splits again at "!".
    const std::string server = b.server;
    EXPECT_EQ(server.substr(0, 2), "!!") << server;
    EXPECT_NE(server.find("DSN=lite"), std::string::npos) << server;
    // The server text is handed back to the caller, so a password must not be in it.
    EXPECT_EQ(server.find("PWD="), std::string::npos) << server;
    EXPECT_FALSE(b.connection->dbmsName.empty());
    EXPECT_NE(b.connection->catalogue, nullptr);
    // An ODBC 2 application sees the 2.x date and time types.
    ASSERT_TRUE(b.connection->typeRows[2] && b.connection->typeRows[3] && b.connection->typeRows[4]);
    EXPECT_EQ(b.connection->typeRows[2]->dataType, SQL_TIMESTAMP);
    EXPECT_EQ(b.connection->typeRows[3]->dataType, SQL_DATE);
    EXPECT_EQ(b.connection->typeRows[4]->dataType, SQL_TIME);
    const std::vector<std::string> tables = Names(&GetTables, b.connection);
    EXPECT_NE(std::find(tables.begin(), tables.end(), "customers"), tables.end());
    EXPECT_NE(std::find(tables.begin(), tables.end(), "orders"), tables.end());
}

TEST_F(Login, NamedDataSourceAndTheRewrittenServerText) {
    LoginBuffers b("", "", std::string("!") + kSqliteDsn);
    ASSERT_EQ(b.Login(kTypeGeneric), 0) << TakeLastErrorText();
    EXPECT_EQ(b.connection->typeCode, kTypeGeneric);
    const std::string server = b.server;
    EXPECT_EQ(server.rfind("!lite!", 0), 0u) << server;
    // Logging in again with the text written back reaches the same source.
    LoginBuffers again("", "", server);
    ASSERT_EQ(again.Login(kTypeGeneric), 0) << TakeLastErrorText();
    EXPECT_STREQ(again.connection->dataSourceName, kSqliteDsn);
    // The length goes in as the size of the buffer and comes back as the length of the category,
    // here 0 because this source has none open.
    uint32_t length = 100;
    char category[100];
    EXPECT_EQ(GetCurrentCat(again.connection, &length, category), 0);
    EXPECT_EQ(length, 0u);
}

TEST_F(Login, PoolFollowsTheStatementLimit) {
    // A new pool holds two statements. A limit of 1 needs two connections with one slot each,
    // while 0, 2 and 7 all fit both slots on one connection; 0 counts as no limit.
    struct Case { int limit; std::vector<size_t> blocks; };
    const Case cases[] = {{0, {2}}, {1, {1, 1}}, {2, {2}}, {7, {2}}};
    for (const Case& c : cases) {
        // The override has to be set before the login, which is when the pool is laid out.
        Driver().activeStatementsOverride = c.limit;
        LoginBuffers b("", "", "");
        ASSERT_EQ(b.Login(TypeCodeOf(kSqliteDriver)), 0) << TakeLastErrorText();
        std::vector<size_t> shape;
        PoolShape(b.connection, shape);
        EXPECT_EQ(shape, c.blocks) << "limit " << c.limit;
    }
    // One statement per connection: growing to 3 opens one more connection.
    Driver().activeStatementsOverride = 1;
    LoginBuffers b("", "", "");
    ASSERT_EQ(b.Login(TypeCodeOf(kSqliteDriver)), 0);
    ASSERT_EQ(GrowStatementPool(b.connection, 3), 0);
    std::vector<size_t> shape;
    EXPECT_EQ(PoolShape(b.connection, shape), 3);
    EXPECT_EQ(shape, (std::vector<size_t>{1, 1, 1}));
}

TEST_F(Login, SyntaxErrorAndItsText) {
    LoginBuffers b("", "", "");
    ASSERT_EQ(b.Login(TypeCodeOf(kSqliteDriver)), 0);
    OdbcStatementSlot* slot = GetFreeStatementSlot(b.connection);
    ASSERT_NE(slot, nullptr);
    // GetFreeStatementSlot only finds a slot; the caller marks it as used. Without the mark the
    // same slot could be handed out again while its statement runs.
    slot->useMark = 1;
    // sqlite3odbc reports a syntax error with the general SQLSTATE S1000.
    EXPECT_EQ(RunStatement(slot, b.connection->pool.front()->connection, "SELEC 1"), -7044);
    char text[512] = {};
    EXPECT_EQ(GetPKProperty(0, 27, 0, text), 0);
    EXPECT_NE(std::string(text).find("syntax error"), std::string::npos) << text;
    // Reading the error text also clears it, so a second read finds nothing and gives -3001.
    EXPECT_EQ(GetPKProperty(0, 27, 0, text), -3001);
    ReleaseStatementSlot(slot);
    // A statement that finishes at once gives its own return code.
    slot = GetFreeStatementSlot(b.connection);
    slot->useMark = 1;
    EXPECT_EQ(RunStatement(slot, b.connection->pool.front()->connection, "SELECT 1"), 0);
    ReleaseStatementSlot(slot);
}

// Threads of this process that may still run code of their own: a thread
// that has begun to exit (the kernel's PF_EXITING flag, set before a joiner
// is woken) or is dead no longer does, though the kernel may list it a
// moment longer.
size_t ThreadsOfThisProcess() {
    // Counts the entries of /proc/self/task whose state and flags show a thread that can still run
    // code.
    constexpr unsigned long kExiting = 0x4;
    size_t n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream stat(task.path() / "stat");
        std::string line;
        // A thread may end between the listing and the reading of its stat file; it is then simply
        // not counted.
        if (!std::getline(stat, line)) continue;
        // The command name stands in parentheses and may hold blanks or parentheses itself, so the
        // fields are counted from the last ')'.
        const size_t end = line.rfind(')');
        if (end == std::string::npos) continue;
        std::istringstream fields(line.substr(end + 1));
        std::string state, skipped;
        unsigned long flags = 0;
        fields >> state;
        // The state is the third field of the line and the flags are the ninth, so five fields lie
        // between them.
        for (int i = 0; i < 5; ++i) fields >> skipped;  // ppid pgrp session tty_nr tpgid
        if (!(fields >> flags)) continue;
        if (state != "X" && state != "Z" && !(flags & kExiting)) ++n;
    }
    return n;
}

// The engine unloads the driver at its exit: a statement's worker thread
// still running the driver's code then would crash the program, so none may
// outlive the statement it ran.
TEST_F(Login, NoStatementWorkerOutlivesItsStatement) {
    LoginBuffers b("", "", "");
    ASSERT_EQ(b.Login(TypeCodeOf(kSqliteDriver)), 0);
    // Counted after the login, so threads that the driver manager or the driver started while
    // connecting are part of the baseline.
    const size_t before = ThreadsOfThisProcess();
    // A worker that outlives its statement shows only now and then, hence the many rounds. Odd
    // rounds succeed and even rounds fail, so both ways for a statement to end are covered.
    for (int i = 0; i < 1000; ++i) {
        OdbcStatementSlot* slot = GetFreeStatementSlot(b.connection);
        ASSERT_NE(slot, nullptr);
        slot->useMark = 1;
        const char* text = i % 2 ? "SELECT 1" : "SELEC 1";
        RunStatement(slot, b.connection->pool.front()->connection, text);
        // Checked right after RunStatement returns and before the slot is released, so the release
        // cannot be what ends the worker.
        ASSERT_EQ(ThreadsOfThisProcess(), before) << "after statement " << i;
        ReleaseStatementSlot(slot);
    }
    TakeLastErrorText();
}

TEST_F(Login, CancelledRecursiveQuery) {
    LoginBuffers b("", "", "");
    ASSERT_EQ(b.Login(TypeCodeOf(kSqliteDriver)), 0);
    OdbcStatementSlot* slot = GetFreeStatementSlot(b.connection);
    slot->useMark = 1;
    // The cancel comes at the second progress call. The recursion has no end of its own, so
    // nothing but the cancel can bring RunStatement back.
    g_cancelFromCall = 2;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunStatement(slot, b.connection->pool.front()->connection,
                           "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT count(*) FROM n"),
              -999);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(slot->useMark, 0);  // released after the cancel
    // The slot serves the next statement.
    OdbcStatementSlot* next = GetFreeStatementSlot(b.connection);
    ASSERT_NE(next, nullptr);
    next->useMark = 1;
    // Has to be off again before the next statement, which would otherwise be cancelled as well if
    // it lasted long enough to be polled.
    g_cancelFromCall = 0;
    EXPECT_EQ(RunStatement(next, b.connection->pool.front()->connection, "SELECT 2"), 0);
    ReleaseStatementSlot(next);
}

// Three kinds of failure keep their own statuses: -7051 when no data source can be found, -35 when
// the source is found but the connection fails, and -5100 or -5102 when an argument is missing.
TEST_F(Login, FailuresGiveClearStatuses) {
    {
        LoginBuffers b("", "", "!nosuchsource");
        EXPECT_EQ(b.Login(kTypeGeneric), -7051);
        EXPECT_EQ(b.connection, nullptr);
    }
    {
        LoginBuffers b("", "", "");
        EXPECT_EQ(b.Login(9999), -7051);
    }
    {
        LoginBuffers b("", "", std::string("!") + kBrokenDsn);
        EXPECT_EQ(b.Login(kTypeGeneric), -35);
        char text[512] = {};
        EXPECT_EQ(GetPKProperty(0, 27, 0, text), 0);
        EXPECT_NE(text[0], 0);
    }
    {
        // A driver type without any data source: the add-data-source step is refused.
        LoginBuffers b("", "", "");
        EXPECT_EQ(b.Login(TypeCodeOf(kUnusedDriver)), -7051);
    }
    {
        LoginBuffers b("", "", "");
        EXPECT_EQ(b.Login(TypeCodeOf(kBrokenDriver)), -35);
    }
    {
        LoginBuffers b("", "", std::string("!") + kClosedDsn);
        EXPECT_EQ(b.Login(kTypeGeneric), -35);
    }
    char user[41] = {}, password[32] = {}, server[261] = {};
    OdbcConnection* c = nullptr;
    // Each text argument is null in turn. A missing user or password gives -5100 and a missing
    // server -5102, and the connection pointer stays null.
    EXPECT_EQ(DBLogin(kTypeGeneric, nullptr, password, server, nullptr, &c, nullptr, 0), -5100);
    EXPECT_EQ(DBLogin(kTypeGeneric, user, nullptr, server, nullptr, &c, nullptr, 0), -5100);
    EXPECT_EQ(DBLogin(kTypeGeneric, user, password, nullptr, nullptr, &c, nullptr, 0), -5102);
    EXPECT_EQ(c, nullptr);
}

TEST_F(Login, CredentialsCannotAddAttributes) {
    const std::string other = Env().folder + "/other.db";
    {
        // The SQLite driver reads "Database=" even inside a braced value: refused.
        LoginBuffers b("u;Database=" + other, "", std::string("!") + kSqliteDsn);
        EXPECT_EQ(b.Login(kTypeGeneric), -5100);
        EXPECT_EQ(b.connection, nullptr);
    }
    {
        LoginBuffers b("", "x;Database=" + other, std::string("!") + kSqliteDsn);
        EXPECT_EQ(b.Login(kTypeGeneric), -5100);
    }
    // SQLite creates a missing database file when it opens one, so a file named "other" in the
    // folder would show that an added Database attribute had been obeyed.
    for (const auto& e : std::filesystem::directory_iterator(Env().folder))
        EXPECT_EQ(e.path().filename().string().find("other"), std::string::npos) << e.path();
    // A password holding ';' and braces goes through braced and adds nothing.
    LoginBuffers b("ann", "p;w}d{", std::string("!") + kSqliteDsn);
    ASSERT_EQ(b.Login(kTypeGeneric), 0) << TakeLastErrorText();
    const std::vector<std::string> tables = Names(&GetTables, b.connection);
    EXPECT_NE(std::find(tables.begin(), tables.end(), "customers"), tables.end()) << b.connection->connectString;
}

TEST_F(Login, HoldAndFlushKinds) {
    LoginBuffers b("", "", "");
    ASSERT_EQ(b.Login(TypeCodeOf(kSqliteDriver)), 0);
    OdbcTableRecord table{};
    table.connection = b.connection;
    OdbcStatementSlot* slot = GetFreeStatementSlot(b.connection);
    slot->useMark = 1;
    slot->owner = &table;
    slot->cursorId = 1000;
    // A kind that is not known is refused before anything changes, so the cursor id is still 1000
    // afterwards.
    EXPECT_EQ(Hold(&table, 2), -2008);
    EXPECT_EQ(Flush(&table, 3), -2008);
    EXPECT_EQ(slot->cursorId, 1000);
    // Holding marks the cursor as held, and FindTableCursor then finds it when asked for held
    // cursors. The two flushes that follow depend on this order: the first only takes the mark
    // off, the second releases the slot.
    EXPECT_EQ(Hold(&table, 1), 0);
    EXPECT_EQ(FindTableCursor(b.connection, &table, true), slot);
    EXPECT_EQ(Flush(&table, 2), 0);  // takes the held mark off
    EXPECT_EQ(FindTableCursor(b.connection, &table, false), slot);
    EXPECT_EQ(Flush(&table, 2), 0);  // releases the current cursor
    EXPECT_EQ(slot->useMark, 0);
}

// Stores one value in the ODBC section of the current user's settings. A failed ASSERT_TRUE leaves
// only this helper, not the test that called it.
void WriteSetting(const char* name, const std::string& text) {
    HKEYIO store = KeyIoOpen("Quarn", 0, "Vellomar\0", "99.0\0", "vellomar.ini");
    ASSERT_TRUE(store);
    KeyIoWriteString(store, HKEY_CURRENT_USER, "ODBC", name, text.c_str());
    KeyIoClose(store);
}

// A file that cannot be opened gives an empty text, so the checks on its content fail and nothing
// is thrown.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(Login, TraceBlocksAndErrorLog) {
    const std::string trace = Env().folder + "/trace.log", log = Env().folder + "/errors.log";
    WriteSetting("Trace", "1");
    WriteSetting("TraceFile", trace);
    WriteSetting("ErrorLog", log);
    // InitDB reads the settings, so they must be written before it. The second call below, with
    // Trace at 0, ends the tracing before the file is read and keeps later tests out of it.
    ASSERT_EQ(InitDB(), 0);
    for (int i = 0; i < 2; ++i) {
        LoginBuffers b("", "", "");
        ASSERT_EQ(b.Login(TypeCodeOf(kSqliteDriver)), 0);
        // Both logins write a trace block, hence the counts of 2 below; only the second one also
        // runs a faulty statement for the error log.
        if (i == 1) {
            OdbcStatementSlot* slot = GetFreeStatementSlot(b.connection);
            slot->useMark = 1;
            RunStatement(slot, b.connection->pool.front()->connection, "SELEC 1");
            ReleaseStatementSlot(slot);
        }
    }
    WriteSetting("Trace", "0");
    ASSERT_EQ(InitDB(), 0);
    const std::string text = ReadWhole(trace);
    EXPECT_EQ(Count(text, "--SQL_DATA_SOURCE_NAME: lite\r\n"), 2u) << text;
    EXPECT_EQ(Count(text, "--SQL_ODBC_API_CONFORMANCE: SQL_OAC_"), 2u) << text;
    EXPECT_EQ(Count(text, "--SQL_DBMS_VER: "), 2u) << text;
    struct stat st{};
    ASSERT_EQ(stat(trace.c_str(), &st), 0);
    // Only the owner may read or write the trace and the error log, since both can hold statement
    // texts and connection details.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The log is still open and buffered, so without the flush the last lines might not be in the
    // file yet.
    std::fflush(Driver().errorLog);
    EXPECT_NE(ReadWhole(log).find("SQLError (S1000): "), std::string::npos);
    ASSERT_EQ(stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Login, CursorIdsStayPositive) {
    // Adding one to INT_MAX would overflow, so the counter goes on at 1. It skips 0 as well, which
    // FindStatementSlot is given when it searches by owner and not by cursor.
    SetNextCursorIdForTests(INT_MAX);
    EXPECT_EQ(NextCursorId(), INT_MAX);
    EXPECT_EQ(NextCursorId(), 1);
    EXPECT_EQ(NextCursorId(), 2);
    SetNextCursorIdForTests(1000);
}

// Leaves a result set open on the statement; FetchWorks tells whether one is.
void OpenCursor(SQLHSTMT st) {
    // Two rows, so that the result set is still open after a first fetch.
    ASSERT_EQ(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>("SELECT 1 UNION ALL SELECT 2")), SQL_NTS),
              SQL_SUCCESS);
}
bool FetchWorks(SQLHSTMT st) {
    // A fetch moves the cursor on by one row, so a test can ask this only as often as there are
    // rows left.
    const SQLRETURN r = SQLFetch(st);
    return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO;
}

TEST_F(Login, CommitByCursorBehaviour) {
    LoginBuffers b("", "", "");
    ASSERT_EQ(b.Login(TypeCodeOf(kSqliteDriver)), 0);
    OdbcConnection* c = b.connection;
    auto& slots = c->pool.front()->slots;
    ASSERT_GE(slots.size(), 2u);
    // Set by hand, as are the commit behaviours below, so that each path of CommitRecordWork runs
    // whatever the driver reports about itself.
    c->transactionCapable = 1;
    // Delete: every statement of the connection is allocated anew.
    c->cursorCommitBehaviour = SQL_CB_DELETE;
    OpenCursor(slots[1]->statement);
    EXPECT_EQ(CommitRecordWork(c, slots[0]->statement), 0);
    // The handle is read from the slot again after the commit: the old one was freed when the
    // statement was allocated anew, and a copy kept from before must not be used.
    EXPECT_FALSE(FetchWorks(slots[1]->statement));
    // Preserve: only the committing statement is closed.
    c->cursorCommitBehaviour = SQL_CB_PRESERVE;
    OpenCursor(slots[0]->statement);
    OpenCursor(slots[1]->statement);
    EXPECT_EQ(CommitRecordWork(c, slots[0]->statement), 0);
    EXPECT_FALSE(FetchWorks(slots[0]->statement));
    EXPECT_TRUE(FetchWorks(slots[1]->statement));
    // The preserved cursor is closed by hand so that it does not stay open on the connection for
    // the commits that follow.
    CloseStatement(slots[1]->statement);
    EXPECT_EQ(CommitRecordWork(c, nullptr), 0);
    int other = 0;
    // The address of a local variable serves as a handle that matches no slot. It must be refused
    // by comparing it with the pool's statements, before it reaches the driver manager.
    EXPECT_EQ(CommitRecordWork(c, reinterpret_cast<SQLHSTMT>(&other)), -7009);
    c->transactionCapable = 0;
    // Without transactions there is nothing to roll back, and the call succeeds without doing so.
    EXPECT_EQ(RollbackRecordWork(c, slots[0]->statement), 0);
}

TEST_F(Login, IdleStatementsAreRenewed) {
    LoginBuffers b("", "", "");
    ASSERT_EQ(b.Login(TypeCodeOf(kSqliteDriver)), 0);
    auto& slots = b.connection->pool.front()->slots;
    slots[0]->useMark = 1;
    OpenCursor(slots[0]->statement);
    OpenCursor(slots[1]->statement);
    EXPECT_EQ(ReallocateIdleStatements(b.connection), 0);
    EXPECT_TRUE(FetchWorks(slots[0]->statement));   // in use: kept with its cursor
    EXPECT_FALSE(FetchWorks(slots[1]->statement));  // idle: a new statement
    // The owner is only compared as an address, so any variable can stand for a table here.
    int table = 0;
    slots[0]->owner = &table;
    // The id carries the held bit, yet the search for plain 1234 must find the slot, so the bit
    // has to be masked out before ids are compared.
    slots[0]->cursorId = 1234 | static_cast<int32_t>(kHeldBit);
    EXPECT_EQ(FindStatementSlot(b.connection, 0, nullptr, 1234, nullptr, nullptr, nullptr, 0), slots[0].get());
    EXPECT_EQ(FindStatementSlot(b.connection, 0, &table, 0, nullptr, nullptr, nullptr, 0), slots[0].get());
    ReleaseTableSlots(b.connection, &table);
    EXPECT_EQ(slots[0]->useMark, 0);
}

TEST_F(Login, ServersAndDataSourcesFromTheStores) {
    // The SQLite driver's template: the server is the data source's Database attribute.
    WriteSetting(kSqliteDriver, "SQLite files;Database;;Database;db,sqlite");
    std::vector<std::string> servers;
    auto collect = [](const char* name, SlotWord value) {
        reinterpret_cast<std::vector<std::string>*>(value)->push_back(name);
        return 0;
    };
    EXPECT_EQ(GetServers(TypeCodeOf(kSqliteDriver), 0, collect, reinterpret_cast<SlotWord>(&servers)), 0);
    EXPECT_EQ(servers, (std::vector<std::string>{Env().sqliteFile}));
    servers.clear();
    EXPECT_EQ(GetServers(TypeCodeOf(kSqliteDriver), 0, collect, reinterpret_cast<SlotWord>(&servers)), 0);
    EXPECT_EQ(servers, (std::vector<std::string>{Env().sqliteFile}));  // from the cache, once
    // A driver whose data sources lack the attribute: the add step is refused.
    WriteSetting(kPgDriver, "x;NoSuchAttribute");
    EXPECT_EQ(GetServers(TypeCodeOf(kPgDriver), 0, collect, reinterpret_cast<SlotWord>(&servers)), -1);
    // The generic type has no driver to take a template from and gives -2008; a type code that no
    // entry has gives -7051.
    EXPECT_EQ(GetServers(kTypeGeneric, 0, collect, 0), -2008);
    EXPECT_EQ(GetServers(9999, 0, collect, 0), -7051);

    DataSourceTypeRecord r{};
    FillTypeRecord(Driver().types[static_cast<size_t>(FindTypeEntry(TypeCodeOf(kSqliteDriver)))], &r);
    EXPECT_STREQ(r.openFilter, "SQLite3 (*.db;*.sqlite)|*.db;*.sqlite|");
    EXPECT_STREQ(r.inlineExtension, "db");

    // The login finds the data source by its database attribute.
    LoginBuffers b("", "", "!" + Env().sqliteFile);
    ASSERT_EQ(b.Login(TypeCodeOf(kSqliteDriver)), 0) << TakeLastErrorText();
    EXPECT_STREQ(b.connection->dataSourceName, kSqliteDsn);

    std::vector<std::string> sources;
    EXPECT_EQ(GetSpecialCategories(kTypeGeneric, 0, collect, reinterpret_cast<SlotWord>(&sources)), 0);
    for (const char* dsn : {kSqliteDsn, kPgDsn, kPgUserDsn, kBrokenDsn, kClosedDsn})
        EXPECT_NE(std::find(sources.begin(), sources.end(), dsn), sources.end()) << dsn;
    // The list of all data sources belongs to the generic type, so asking for it with a driver's
    // type is refused.
    EXPECT_EQ(GetSpecialCategories(TypeCodeOf(kSqliteDriver), 0, collect, 0), -2008);
    // The settings outlive the test, so both templates are emptied for the logins that later tests
    // make through these driver types.
    WriteSetting(kSqliteDriver, "");
    WriteSetting(kPgDriver, "");
}

class Postgres : public Login {
protected:
    void SetUp() override {
        // The common reset runs first, then the skip. A skip in SetUp keeps the test body from
        // running at all.
        Login::SetUp();
        SKIP_WITHOUT_POSTGRES();
    }
};

TEST_F(Postgres, LoginThroughTheDriverTypeAndTables) {
    LoginBuffers b("", "", std::string("!!DSN=") + kPgDsn);
    ASSERT_EQ(b.Login(TypeCodeOf(kPgDriver)), 0) << TakeLastErrorText();
    EXPECT_STREQ(b.connection->dataSourceName, kPgDsn);
    // The user was passed in empty; the login writes the name it connected with back into the
    // caller's buffer.
    EXPECT_STREQ(b.user, "postgres");
    EXPECT_NE(b.connection->dbmsName.find("POSTGRES"), std::string::npos);
    ASSERT_TRUE(b.connection->typeRows[2] && b.connection->typeRows[3] && b.connection->typeRows[4]);
    EXPECT_EQ(b.connection->typeRows[2]->dataType, SQL_TIMESTAMP);
    EXPECT_EQ(b.connection->typeRows[3]->dataType, SQL_DATE);
    EXPECT_EQ(b.connection->typeRows[4]->dataType, SQL_TIME);
    // Flags 1 to 3 stand for date, time and timestamp, so a sum of 3 means that the source has all
    // of them.
    EXPECT_EQ(b.connection->typeFlags[1] + b.connection->typeFlags[2] + b.connection->typeFlags[3], 3);
    EXPECT_NE(std::string(b.server).find("!!"), std::string::npos);
    // The owner has to be chosen before the tables are listed, since GetTables reports the tables
    // of the open category.
    ASSERT_EQ(OpenCategory(b.connection, 1, "public"), 0);
    const std::vector<std::string> tables = Names(&GetTables, b.connection);
    EXPECT_NE(std::find(tables.begin(), tables.end(), "pt"), tables.end());
}

TEST_F(Postgres, OwnersWithTheUserName) {
    LoginBuffers b("b", "", std::string("!!DSN=") + kPgUserDsn);
    ASSERT_EQ(b.Login(TypeCodeOf(kPgDriver)), 0) << TakeLastErrorText();
    EXPECT_EQ(b.connection->dataSourceUser, "b");
    const std::vector<std::string> owners = Names(&GetCategories, b.connection);
    // A name that is not found gives the size of the list. The assertion on "c" rules that out,
    // and the two checks after it then place "b" and "a" directly before it, which shows they are
    // present and in order.
    auto at = [&](const char* name) { return std::find(owners.begin(), owners.end(), name) - owners.begin(); };
    ASSERT_LT(static_cast<size_t>(at("c")), owners.size());
    EXPECT_EQ(at("b"), at("a") + 1);
    EXPECT_EQ(at("c"), at("b") + 1);
    EXPECT_EQ(OpenCategory(b.connection, 1, "a"), 0);
    EXPECT_EQ(Names(&GetTables, b.connection), (std::vector<std::string>{"t1"}));
    EXPECT_EQ(OpenCategory(b.connection, 1, "nosuchowner"), -4006);
}

TEST_F(Postgres, CancelledSleep) {
    LoginBuffers b("", "", std::string("!") + kPgDsn);
    ASSERT_EQ(b.Login(kTypeGeneric), 0) << TakeLastErrorText();
    OdbcStatementSlot* slot = GetFreeStatementSlot(b.connection);
    slot->useMark = 1;
    // The cancel comes at the second poll; a statement that ignored it would sleep 30 seconds and
    // miss the two-second bound by far.
    g_cancelFromCall = 2;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunStatement(slot, b.connection->pool.front()->connection, "SELECT pg_sleep(30)"), -999);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(Postgres, CancelOutlastingTheWaits) {
    LoginBuffers b("", "", std::string("!") + kPgDsn);
    ASSERT_EQ(b.Login(kTypeGeneric), 0) << TakeLastErrorText();
    OdbcStatementSlot* slot = GetFreeStatementSlot(b.connection);
    slot->useMark = 1;
    // With a single wait RunStatement gives up on the worker soon after the cancel, while the
    // block on the server goes on for the rest of its four seconds.
    Driver().cancelWaits = 1;
    // The user cancels at the third poll, once the statement surely runs on
    // the server: a cancel that reached it while it started would end it.
    g_cancelFromCall = 3;
    // A block that swallows cancels and ends by itself after four seconds.
    // The whole wait runs inside the handler's block, so a cancel taken
    // while the loop tests its clock is swallowed too (the driver may send
    // its cancel more than once).
    const char* stubborn =
        "DO $$ DECLARE t timestamptz := clock_timestamp(); BEGIN LOOP BEGIN "
        "WHILE clock_timestamp() < t + interval '4 seconds' LOOP PERFORM pg_sleep(0.05); END LOOP; EXIT; "
        "EXCEPTION WHEN query_canceled THEN NULL; END; END LOOP; END $$";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunStatement(slot, b.connection->pool.front()->connection, stubborn), -999);
    // The bound lies below the block's four seconds, so it can be met only by returning before the
    // statement has ended.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3500));
    // The statement still runs: its slot stays busy and is not handed out.
    EXPECT_FALSE(LingeringEnded(slot));
    EXPECT_EQ(slot->useMark, 1);
    OdbcStatementSlot* other = GetFreeStatementSlot(b.connection);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, slot);
    other->useMark = 1;
    g_cancelFromCall = 0;
    // The first connection is still busy with the cancelled statement, so this one runs on the
    // pool's last connection.
    EXPECT_EQ(RunStatement(other, b.connection->pool.back()->connection, "SELECT 1"), 0);
    ReleaseStatementSlot(other);
    // Once the worker has ended the slot is free again.
    while (!LingeringEnded(slot)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Released only after LingeringEnded has reported the end, as the worker uses the slot's
    // statement until then.
    ReleaseStatementSlot(slot);
    EXPECT_EQ(slot->useMark, 0);
    EXPECT_EQ(slot->lingering, nullptr);
}

TEST_F(Postgres, LogoutWaitsForACancelledWorker) {
    // Held by a pointer so that the logout can be started at a chosen moment, with reset, and not
    // at the end of the scope.
    auto b = std::make_unique<LoginBuffers>("", "", std::string("!") + kPgDsn);
    ASSERT_EQ(b->Login(kTypeGeneric), 0) << TakeLastErrorText();
    OdbcStatementSlot* slot = GetFreeStatementSlot(b->connection);
    slot->useMark = 1;
    // No waits at all, and a cancel at the first poll: RunStatement returns at once and leaves its
    // worker running. The block swallows the cancel but ends by itself after a second, so the
    // logout has to wait only briefly.
    Driver().cancelWaits = 0;
    g_cancelFromCall = 1;
    EXPECT_EQ(RunStatement(slot, b->connection->pool.front()->connection,
                           "DO $$ DECLARE t timestamptz := clock_timestamp(); BEGIN WHILE clock_timestamp() < t + "
                           "interval '1 second' LOOP BEGIN PERFORM pg_sleep(0.05); EXCEPTION WHEN query_canceled THEN "
                           "NULL; END; END LOOP; END $$"),
              -999);
    b.reset();  // logs out while the statement runs; must wait for it, not crash
}

}  // namespace
