// One fixture for every ODBC test: driver-manager ini files in a temporary
// folder, a SQLite data source on a temporary file and a PostgreSQL server
// started once per test binary.
#pragma once

#include <string>

namespace odbctest {

struct Fixture {
    std::string folder;         // ODBCSYSINI
    std::string sqliteFile;     // database of the "lite" data source
    std::string traceFile;
    std::string driverManagerTraceFile;  // written when RequestDriverManagerTrace was called
    bool pgRunning = false;
    std::string pgLog;          // why the server did not start
    int pgPort = 0;
};

// Set up on first use (ini files, environment); the server is started by
// StartPostgres, stopped at exit.
Fixture& Env();
bool StartPostgres();
// psql as the server's superuser; true when it succeeded.
bool RunPsql(const std::string& sql);
// The schema "postgres" the tests' tables live in; made once per test
// program (it lives as long as the server). True when it exists.
bool EnsurePostgresSchema();
// Answers of the peers' own tools to a script given on standard input:
// sqlite3 on the "lite" file, psql unaligned without headers ("-At").
std::string SqliteQuery(const std::string& sql);
std::string PsqlQuery(const std::string& sql);
// The driver manager traces every call into Env().driverManagerTraceFile: to be asked
// before the fixture is first used.
void RequestDriverManagerTrace();
std::string ReadTextFile(const std::string& path);

// The names of the fixture's drivers and data sources.
inline constexpr char kSqliteDriver[] = "SQLite3";
inline constexpr char kPgDriver[] = "PostgreSQL ANSI";
inline constexpr char kBrokenDriver[] = "Missing Library";
inline constexpr char kUnusedDriver[] = "No Sources";  // no data source names it
inline constexpr char kSqliteDsn[] = "lite";
inline constexpr char kPgDsn[] = "pg";
inline constexpr char kPgUserDsn[] = "pgb";        // logs in as user b
inline constexpr char kBrokenDsn[] = "broken";     // its driver library is missing
inline constexpr char kClosedDsn[] = "closed";     // PostgreSQL on a port nobody listens on

}  // namespace odbctest

#define SKIP_WITHOUT_POSTGRES()                                                              \
    do {                                                                                     \
        if (!odbctest::StartPostgres())                                                      \
            GTEST_SKIP() << "PostgreSQL server did not start: " << odbctest::Env().pgLog;   \
    } while (0)
