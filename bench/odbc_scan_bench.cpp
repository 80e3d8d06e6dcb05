// The ODBC driver over sqlite3odbc: a full scan through the driver's
// sequential cursor beside a bare SQLFetch loop over the same data source and
// beside the sqlite3 library itself; keyed reads by record id beside a
// prepared keyed SELECT; a bulk insert beside a bare loop inserting the same
// rows in one transaction. Min and median over several runs, their ratios
// and allocations per record are printed. Small size with --small (CI).
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "byte_order.h"
#include "driver_session.h"
#include "qengine.h"
#include "table_handles.h"

// Measures three workloads (scan, keyed reads, bulk insert) with the driver on one side and plain
// ODBC calls on the other, plus a direct sqlite3 scan. Two tables are filled first, then both
// sides connect, and one untimed driver scan collects record ids. Those ids supply the keyed reads
// on both sides: the driver takes the id itself, the bare loop the integer key cut out of it.
// Every timed method returns seconds, or -1 when a call it checks fails. The exit status also
// depends on all three scans having seen the full row count.
BENCH_COUNT_ALLOCATIONS

using namespace lqodbc;
using namespace odbctest;

namespace {

// The sizes are variables because main shrinks them for a small run. That has to happen before the
// tables are filled, since the same values later serve as divisors for the per-record figures.
uint32_t g_rows = 1'000'000;
uint32_t g_reads = 10'000;
uint32_t g_inserts = 100'000;

// Drops and recreates one table, then inserts the rows in a single transaction. Each step runs
// only while ok holds, so a failure skips the COMMIT and closing the connection rolls the inserts
// back. With rows == 0 the loop is skipped and an empty table remains, which is how the bulk table
// is prepared.
bool Fill(const std::string& file, const char* table, uint32_t rows) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return false;
    // INT PRIMARY KEY, unlike INTEGER PRIMARY KEY, does not make k an alias of SQLite's rowid, so
    // keyed reads go through a separate unique index.
    const std::string create = std::string("DROP TABLE IF EXISTS ") + table + "; CREATE TABLE " + table +
                               " (k INT PRIMARY KEY, name VARCHAR(20), amount DOUBLE PRECISION);";
    bool ok = sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    const std::string insert = std::string("INSERT INTO ") + table + " VALUES (?, ?, ?)";
    ok = ok && sqlite3_prepare_v2(db, insert.c_str(), -1, &st, nullptr) == SQLITE_OK;
    for (uint32_t i = 1; ok && i <= rows; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "N%07u", i);
        sqlite3_bind_int(st, 1, static_cast<int>(i));
        // SQLITE_TRANSIENT makes SQLite copy the text. The binding outlasts name, which goes out
        // of scope at the end of each pass.
        sqlite3_bind_text(st, 2, name, -1, SQLITE_TRANSIENT);
        // The amounts repeat every 1000 rows: row 1003 gets 3 * 0.25 = 0.75.
        sqlite3_bind_double(st, 3, (i % 1000) * 0.25);
        ok = sqlite3_step(st) == SQLITE_DONE;
        // A stepped statement must be reset before it accepts new bindings for the next row.
        sqlite3_reset(st);
    }
    // Finalizing comes before sqlite3_close, which refuses to close while a statement is alive. A
    // null statement, left by a failed prepare, is accepted here.
    sqlite3_finalize(st);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The bare ODBC side: its own connection to the same data source.
struct Bare {
    // Both handles start null so that the destructor releases only what Connect managed to
    // allocate.
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool Connect() {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        // The ODBC version has to be set on the environment before a connection handle can be
        // allocated from it.
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        const std::string text = std::string("DSN=") + kSqliteDsn;
        return SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)text.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                              SQL_DRIVER_NOPROMPT));
    }
    // Release runs from the inside out: disconnect, free the connection, then free the environment
    // that owns it.
    ~Bare() {
        if (dbc) {
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    // Times the whole life of a statement, from allocating it to freeing it. The fetch loop stops
    // at the end of the data and on an error alike, so the row count handed back is what shows a
    // complete scan.
    double Scan(uint64_t* rows) {
        const auto start = std::chrono::steady_clock::now();
        SQLHSTMT st;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        SQLINTEGER k = 0;
        char name[24];
        double amount = 0;
        SQLLEN ind[3];
        if (!SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)"SELECT k,name,amount FROM scan", SQL_NTS))) return -1;
        // Columns are bound once, and each SQLFetch then writes the next row into these same
        // variables. The 24-byte name buffer holds the column's 20 characters and the terminator.
        SQLBindCol(st, 1, SQL_C_LONG, &k, 0, &ind[0]);
        SQLBindCol(st, 2, SQL_C_CHAR, name, sizeof name, &ind[1]);
        SQLBindCol(st, 3, SQL_C_DOUBLE, &amount, 0, &ind[2]);
        *rows = 0;
        while (SQL_SUCCEEDED(SQLFetch(st))) ++*rows;
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return bench::Seconds(start);
    }
    // Prepares the SELECT once and runs it for each key. The parameter is bound by address, so
    // assigning key is all it takes to change the value the next SQLExecute sends. A missing row,
    // or a row with another k, fails the whole run.
    double Reads(const std::vector<int32_t>& keys) {
        const auto start = std::chrono::steady_clock::now();
        SQLHSTMT st;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        SQLPrepare(st, (SQLCHAR*)"SELECT k,name,amount FROM scan WHERE k = ?", SQL_NTS);
        SQLINTEGER key = 0, k = 0;
        char name[24];
        double amount = 0;
        SQLLEN ind[3], keyInd = 0;
        SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &key, 0, &keyInd);
        SQLBindCol(st, 1, SQL_C_LONG, &k, 0, &ind[0]);
        SQLBindCol(st, 2, SQL_C_CHAR, name, sizeof name, &ind[1]);
        SQLBindCol(st, 3, SQL_C_DOUBLE, &amount, 0, &ind[2]);
        for (int32_t want : keys) {
            key = want;
            if (!SQL_SUCCEEDED(SQLExecute(st)) || !SQL_SUCCEEDED(SQLFetch(st)) || k != want) return -1;
            // SQL_CLOSE ends the open cursor but keeps the prepared statement and its bindings.
            // Without it the next SQLExecute would fail because a cursor is still open.
            SQLFreeStmt(st, SQL_CLOSE);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return bench::Seconds(start);
    }
    double Insert(uint32_t rows) {
        SQLHSTMT st;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        // Emptying the table happens before the clock starts and while autocommit is on, so it is
        // neither timed nor part of the insert transaction.
        SQLExecDirect(st, (SQLCHAR*)"DELETE FROM bulk", SQL_NTS);
        const auto start = std::chrono::steady_clock::now();
        // With autocommit off, all the inserts share one transaction, ended by the SQLEndTran
        // below. The clock covers that commit as well.
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
        SQLPrepare(st, (SQLCHAR*)"INSERT INTO bulk (k,name,amount) VALUES (?,?,?)", SQL_NTS);
        SQLINTEGER k = 0;
        char name[24];
        double amount = 0;
        // SQL_NTS tells ODBC to find the length of name from its terminator at each execution. The
        // fixed-size parameters share an indicator of zero, which only has to differ from
        // SQL_NULL_DATA.
        SQLLEN nameInd = SQL_NTS, zero = 0;
        SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &k, 0, &zero);
        SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, name, sizeof name, &nameInd);
        SQLBindParameter(st, 3, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &amount, 0, &zero);
        for (uint32_t i = 1; i <= rows; ++i) {
            k = static_cast<SQLINTEGER>(i);
            std::snprintf(name, sizeof name, "B%07u", i);
            amount = i * 0.5;
            if (!SQL_SUCCEEDED(SQLExecute(st))) return -1;
        }
        SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
        const double s = bench::Seconds(start);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return s;
    }
};

// Scans with the library alone; opening and closing the file stay outside the timing. All three
// columns are read, as on the ODBC sides. Testing the sum at the end keeps the reads in use, and
// as keys and amounts are never negative the test holds for the filled table.
double SqliteScan(const std::string& file, uint64_t* rows) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return -1;
    const auto start = std::chrono::steady_clock::now();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT k,name,amount FROM scan", -1, &st, nullptr);
    *rows = 0;
    double sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        sum += sqlite3_column_int(st, 0) + sqlite3_column_double(st, 2);
        if (sqlite3_column_text(st, 1)) ++*rows;
    }
    sqlite3_finalize(st);
    const double s = bench::Seconds(start);
    sqlite3_close(db);
    return sum >= 0 ? s : -1;
}

// The driver's side keeps both tables open for all runs. Scan and Reads share the area buffer, and
// each timed method overwrites allocations, so a caller has to copy that number before it starts
// the next kind of run.
struct Ours {
    LoginBuffers login{"", "", ""};
    OdbcTableRecord* scan = nullptr;
    OdbcTableRecord* bulk = nullptr;
    std::vector<uint8_t> area;
    uint64_t allocations = 0;

    bool Open() {
        Types();
        if (login.Login(TypeCodeOf(kSqliteDriver)) != 0) return false;
        SlotWord flags[2] = {};
        if (OpenTable(login.connection, "scan", &scan, flags, 0) != 0) return false;
        if (OpenTable(login.connection, "bulk", &bulk, flags, 0) != 0) return false;
        // The buffer can be sized only after the table is open, because the record size comes from
        // its handle. It has room for 256 records of that size.
        area.assign(static_cast<size_t>(scan->head.recordSize) * 256, 0);
        return true;
    }
    // Reads the table in batches: SeqReadStart fills the first and yields the cursor, SeqReadMore
    // the following ones, and a batch of zero records ends the loop before SeqClose. When ids is
    // given, each record's id is copied out, which the timed runs avoid by passing null.
    double Scan(uint64_t* rows, std::vector<std::vector<uint8_t>>* ids) {
        const uint64_t before = bench::g_allocations.load();
        const auto start = std::chrono::steady_clock::now();
        SlotWord cursor = 0;
        int32_t count = -1;
        auto* b = reinterpret_cast<RecordBuffer*>(area.data());
        if (SeqReadStart(scan, &cursor, 0, &count, area.size(), b) != 0) return -1;
        *rows = 0;
        while (count > 0) {
            *rows += static_cast<uint64_t>(count);
            if (ids) {
                const uint8_t* p = area.data();
                // Records lie one after another with their own length in the first four bytes, so
                // p moves on by that value after each pass.
                for (int32_t i = 0; i < count; ++i, p += bytes::Get32(p)) {
                    // The id follows 9 bytes and one 4-byte entry per field; with the three
                    // columns of this table it starts at 9 + 12 = 21.
                    const uint8_t* id = p + 9 + 4 * scan->head.fieldCount;
                    // The id is copied because the next batch overwrites area. At most a million
                    // are kept.
                    if (ids->size() < 1'000'000) ids->emplace_back(id, id + scan->head.recordIdSize);
                }
            }
            // count is both input and output: it now holds the size of the last batch and must be
            // set back to -1 before the next request.
            count = -1;
            if (SeqReadMore(scan, cursor, &count, area.size(), b) != 0) return -1;
        }
        SeqClose(scan, cursor);
        allocations = bench::g_allocations.load() - before;
        return bench::Seconds(start);
    }
    // Fetches one record per id, each overwriting the last in area. Each pointer must lead to a
    // full record id that stays alive throughout the run.
    double Reads(const std::vector<const uint8_t*>& ids) {
        const uint64_t before = bench::g_allocations.load();
        const auto start = std::chrono::steady_clock::now();
        for (const uint8_t* id : ids) {
            int32_t count = 1;
            if (ReadRecord(scan, &count, id, area.size(), reinterpret_cast<RecordBuffer*>(area.data()), 0) != 0)
                return -1;
        }
        allocations = bench::g_allocations.load() - before;
        return bench::Seconds(start);
    }
    // Empties the table through the bare connection, which therefore has to be connected already,
    // and frees that statement before the driver starts inserting. The timing runs from
    // BeginInsert through EndInsert.
    double Insert(uint32_t rows, Bare& bare) {
        SQLHSTMT st;
        SQLAllocHandle(SQL_HANDLE_STMT, bare.dbc, &st);
        SQLExecDirect(st, (SQLCHAR*)"DELETE FROM bulk", SQL_NTS);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        std::vector<uint8_t> record(bulk->head.recordSize + 64);
        auto* b = reinterpret_cast<RecordBuffer*>(record.data());
        const uint64_t before = bench::g_allocations.load();
        const auto start = std::chrono::steady_clock::now();
        if (BeginInsert(bulk) != 0) return -1;
        for (uint32_t i = 1; i <= rows; ++i) {
            // The one buffer serves every row, so it is initialised again before the new values
            // are placed in it.
            DataBuffInit(bulk->head.fieldCount, bulk->head.recordIdSize, b);
            // Both numbers are handed over as doubles, the integer key included, while the name
            // goes in as text.
            const double k = i, amount = i * 0.5;
            char name[24];
            std::snprintf(name, sizeof name, "B%07u", i);
            DataBuffSetValue(&bulk->head.fields[0], b, static_cast<uint32_t>(record.size()), &k);
            DataBuffSetValue(&bulk->head.fields[1], b, static_cast<uint32_t>(record.size()), name);
            DataBuffSetValue(&bulk->head.fields[2], b, static_cast<uint32_t>(record.size()), &amount);
            if (InsertRecord(bulk, b, 0) != 0) return -1;
        }
        if (EndInsert(bulk) != 0) return -1;
        allocations = bench::g_allocations.load() - before;
        return bench::Seconds(start);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options(argc, argv);
    if (options.small) {
        g_rows = 20'000;
        g_reads = 1'000;
        g_inserts = 5'000;
    }
    const std::string file = Env().sqliteFile;
    if (!Fill(file, "scan", g_rows) || !Fill(file, "bulk", 0)) {
        std::fprintf(stderr, "cannot fill %s\n", file.c_str());
        return 1;
    }
    Ours ours;
    Bare bare;
    if (!ours.Open() || !bare.Connect()) {
        std::fprintf(stderr, "cannot open the data source: %s\n", TakeLastErrorText().c_str());
        return 1;
    }
    // The chosen list below points into these vectors, so ids must stay alive and unchanged until
    // the keyed reads are done.
    std::vector<std::vector<uint8_t>> ids;
    uint64_t ourRows = 0, bareRows = 0, sqliteRows = 0;
    if (ours.Scan(&ourRows, &ids) < 0) return 1;
    // A fixed seed gives the same sequence of reads each time the program runs. Rows are drawn
    // with replacement, so one may come up more than once.
    std::mt19937 random(42);
    std::vector<const uint8_t*> chosen;
    std::vector<int32_t> keys;
    for (uint32_t i = 0; i < g_reads; ++i) {
        const auto& id = ids[random() % ids.size()];
        chosen.push_back(id.data());
        // The key value sits at byte 4 of the record id. Taking it from there makes both sides
        // read the same row at the same position in their lists.
        keys.push_back(static_cast<int32_t>(bytes::Get32(id.data() + 4)));
    }

    const auto [scan, bareScan] = bench::RepeatInTurn(
        options.runs, [&] { return ours.Scan(&ourRows, nullptr); }, [&] { return bare.Scan(&bareRows); });
    // Saved here because the keyed reads overwrite the same counter. It belongs to the last scan
    // run, not to a sum over the runs.
    const uint64_t scanAllocations = ours.allocations;
    const bench::Figures sqliteScan = bench::Repeat(options.runs, [&] { return SqliteScan(file, &sqliteRows); });
    const auto [reads, bareReads] =
        bench::RepeatInTurn(options.runs, [&] { return ours.Reads(chosen); }, [&] { return bare.Reads(keys); });
    const uint64_t readAllocations = ours.allocations;
    const auto [inserts, bareInserts] = bench::RepeatInTurn(
        options.runs, [&] { return ours.Insert(g_inserts, bare); }, [&] { return bare.Insert(g_inserts); });
    const uint64_t insertAllocations = ours.allocations;
    if (!scan.ok() || !reads.ok() || !inserts.ok() || !sqliteScan.ok()) {
        std::fprintf(stderr, "a run failed: %s\n", TakeLastErrorText().c_str());
        return 1;
    }
    std::printf("rows %u (driver %llu, bare %llu, sqlite3 %llu), keyed reads %u, inserts %u, %d runs\n", g_rows,
                static_cast<unsigned long long>(ourRows), static_cast<unsigned long long>(bareRows),
                static_cast<unsigned long long>(sqliteRows), g_reads, g_inserts, options.runs);
    bench::PrintLine("scan (driver)", scan, "bare SQLFetch loop", bareScan);
    bench::PrintLine("scan (driver)", scan, "sqlite3 library", sqliteScan);
    bench::PrintLine("keyed reads (ReadRecord)", reads, "bare prepared SELECT", bareReads);
    bench::PrintLine("bulk insert", inserts, "bare loop, one commit", bareInserts);
    std::printf("allocations per record: scan %.2f, keyed read %.2f, insert %.2f\n",
                static_cast<double>(scanAllocations) / g_rows, static_cast<double>(readAllocations) / g_reads,
                static_cast<double>(insertAllocations) / g_inserts);
    // Success needs each of the three scans to have returned exactly the number of rows filled in.
    return ourRows == g_rows && bareRows == g_rows && sqliteRows == g_rows ? 0 : 1;
}
