// A find pushed down to the data source through the ODBC driver over
// sqlite3odbc, beside the very statement the driver sends run in a bare
// ODBC loop (SQLExecDirect, bound columns, SQLFetch: what the driver adds
// is the difference), beside the same WHERE run by the sqlite3 library and
// beside the engine's way without push-down: every record read through the
// driver's sequential cursor and the find evaluated on it. Min and median
// over several runs, their ratios and allocations per found record are
// printed. Small size with --small (CI).
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "byte_order.h"
#include "driver_session.h"
#include "odbc_api.h"  // the ODBC headers beside the platform's types
#include "pushdown_query.h"
#include "search_queries.h"
#include "platform/win_module.h"
#include "qengine.h"
#include "vlmrexpr.h"

// Supplies the bench::g_allocations counter that PushedDown reads before and after a search.
BENCH_COUNT_ALLOCATIONS

using namespace lqodbc;
using namespace odbctest;

namespace {

// main lowers this for --small before filling the table.
uint32_t g_rows = 1'000'000;
// Has to express the same condition as FindCode, or the counts compared at the end of main differ.
// Of every 1000 consecutive rows it matches two, with amounts 100 and 100.25: 2,000 of 1,000,000
// rows, or 40 of 20,000.
constexpr char kWhere[] = "amount >= 100 AND amount < 100.5";

// Rebuilds the finds table from nothing. Once a step fails, ok keeps the later SQL from running,
// while the statement and the connection are still released.
bool Fill(const std::string& file, uint32_t rows) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return false;
    // The BEGIN puts all inserts into one transaction; otherwise SQLite would commit every row by
    // itself, which is far slower.
    bool ok = sqlite3_exec(db,
                           "DROP TABLE IF EXISTS finds; CREATE TABLE finds (k INT PRIMARY KEY, name VARCHAR(20), "
                           "amount DOUBLE PRECISION); BEGIN;",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO finds VALUES (?, ?, ?)", -1, &st, nullptr) == SQLITE_OK;
    for (uint32_t i = 1; ok && i <= rows; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "N%07u", i);
        sqlite3_bind_int(st, 1, static_cast<int>(i));
        // SQLITE_TRANSIENT makes SQLite take its own copy, as name is a local buffer of this pass.
        sqlite3_bind_text(st, 2, name, -1, SQLITE_TRANSIENT);
        // Amounts run from 0 to 249.75 in quarters and then repeat: row 400 gets 100, row 401 gets
        // 100.25, and row 402 gets 100.5, just outside the find.
        sqlite3_bind_double(st, 3, (i % 1000) * 0.25);
        ok = sqlite3_step(st) == SQLITE_DONE;
        // A stepped statement has to be reset before new values can be bound to it.
        sqlite3_reset(st);
    }
    // Comes before the close, because sqlite3_close refuses a connection that still has
    // statements. Finalizing a null statement does nothing.
    sqlite3_finalize(st);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The find as the formula compiler writes it: amount >= 100 and amount < 100.5.
std::vector<uint8_t> FindCode() {
    // Operands come before their operators: the field and 100 followed by their comparison, the
    // field and 100.5 followed by theirs, then the byte that joins the two results.
    std::vector<uint8_t> code{24};
    auto field = [&] {
        // Table 1 in the high half and field 3, amount, in the low half, which RecordField takes
        // apart again. The value 65539 is stored low byte first as 3, 0, 1, 0.
        const uint32_t id = (1u << 16) | 3;
        code.push_back(21);
        code.push_back(kValueNumber);
        for (int i = 0; i < 4; ++i) code.push_back(static_cast<uint8_t>(id >> (8 * i)));
        code.push_back(8);
        code.push_back(0);
    };
    auto number = [&](double v) {
        code.push_back(16);
        // Appends the eight bytes of the double as they lie in memory.
        code.insert(code.end(), reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + 8);
    };
    field();
    number(100);
    code.push_back(4);
    field();
    number(100.5);
    code.push_back(1);
    code.push_back(6);
    code.push_back(0);
    return code;
}

// The clock starts after the file is opened, so preparing, stepping and finalizing are timed but
// connecting isn't, as on the driver's side.
double SqliteFind(const std::string& file, uint64_t* rows) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return -1;
    const auto start = std::chrono::steady_clock::now();
    sqlite3_stmt* st = nullptr;
    const std::string text = std::string("SELECT k,name,amount FROM finds WHERE ") + kWhere;
    sqlite3_prepare_v2(db, text.c_str(), -1, &st, nullptr);
    *rows = 0;
    double sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        // Reads the columns as a caller would, so that fetching their values is part of the
        // measured work.
        sum += sqlite3_column_int(st, 0) + sqlite3_column_double(st, 2);
        if (sqlite3_column_text(st, 1)) ++*rows;
    }
    sqlite3_finalize(st);
    const double s = bench::Seconds(start);
    sqlite3_close(db);
    // Keys and matching amounts are positive, so the sum can't be negative; testing it keeps the
    // column reads from being optimized away.
    return sum >= 0 ? s : -1;
}

// The statement in a bare ODBC loop of its own connection: every row
// fetched into bound columns, as an application would read it.
struct BareOdbc {
    // The connection belongs to the environment, so the destructor releases them in the opposite
    // order to Connect.
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;

    // May stop halfway; whatever handles it got stay in the members for the destructor.
    bool Connect() {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return false;
        // ODBC requires the version to be set before a connection handle is allocated from the
        // environment.
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) return false;
        const std::string in = std::string("DSN=") + kSqliteDsn;
        return SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(in.c_str())),
                                              SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
    }
    ~BareOdbc() {
        if (dbc != SQL_NULL_HDBC) {
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env);
    }

    // Every column of each row bound by its position, numbers as numbers.
    double Run(const std::string& text, uint64_t* rows) {
        // Starts before the statement handle is allocated, so executing, describing and binding
        // count as well as fetching.
        const auto start = std::chrono::steady_clock::now();
        SQLHSTMT st = SQL_NULL_HSTMT;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st))) return -1;
        bool ok = SQL_SUCCEEDED(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS));
        SQLSMALLINT columns = 0;
        ok = ok && SQL_SUCCEEDED(SQLNumResultCols(st, &columns));
        // One 256-byte buffer per column. The driver keeps the addresses given to SQLBindCol, so
        // neither this vector nor lengths may be resized until the statement is freed.
        std::vector<std::vector<char>> values(static_cast<size_t>(std::max<SQLSMALLINT>(columns, 0)),
                                              std::vector<char>(256));
        std::vector<SQLLEN> lengths(values.size());
        // ODBC numbers result columns from 1, hence c + 1 beside the zero-based buffers.
        for (SQLUSMALLINT c = 0; ok && c < values.size(); ++c) {
            SQLCHAR name[128];
            SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            ok = SQL_SUCCEEDED(SQLDescribeCol(st, c + 1, name, sizeof name, &nameLength, &type, &size, &digits, &nullable));
            const bool integer = type == SQL_INTEGER || type == SQL_SMALLINT || type == SQL_BIGINT || type == SQL_TINYINT;
            const bool real = type == SQL_DOUBLE || type == SQL_FLOAT || type == SQL_REAL || type == SQL_NUMERIC ||
                              type == SQL_DECIMAL;
            // Integers are fetched as 64-bit values and other numbers as doubles, which fit the
            // buffer easily; the remaining types arrive as text of up to 255 characters and a
            // terminating zero.
            const SQLSMALLINT as = integer ? SQL_C_SBIGINT : real ? SQL_C_DOUBLE : SQL_C_CHAR;
            ok = ok && SQL_SUCCEEDED(SQLBindCol(st, c + 1, as, values[c].data(), static_cast<SQLLEN>(values[c].size()),
                                                &lengths[c]));
        }
        *rows = 0;
        SQLRETURN r = SQL_SUCCESS;
        while (ok && SQL_SUCCEEDED(r = SQLFetch(st))) ++*rows;
        // The loop also stops on a fetch error, so only SQL_NO_DATA counts as having read the
        // whole result.
        ok = ok && r == SQL_NO_DATA;
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return ok ? bench::Seconds(start) : -1;
    }
};

// Passed through exprEval's user pointer to RecordField. It borrows both pointers and is built
// anew for each record.
struct RecordContext {
    const OdbcTableRecord* table;
    const uint8_t* record;
};

// Called by the evaluator for a field's value. The low 16 bits of the id are a position counted
// from 1, so 65539 gives 3 and index 2, amount. It doesn't check the range; the id has to name a
// field of the table.
int RecordField(uint32_t fieldId, void* destination, uint32_t* blank, void* user) {
    const auto* c = static_cast<const RecordContext*>(user);
    const FieldDescriptor& f = c->table->head.fields[(fieldId & 0xFFFF) - 1];
    // A null pointer here means the field has no value and is reported as blank.
    const void* v = DataBuffGetValuePtr(&f, reinterpret_cast<RecordBuffer*>(const_cast<uint8_t*>(c->record)));
    *blank = v ? 0 : 1;
    // destination points to a pointer to the buffer. The fixed 8 bytes suit a double such as
    // amount; a field of another size would need its own length.
    if (v) std::memcpy(*static_cast<void**>(destination), v, 8);
    return 0;
}

// Runs the find both ways over one open table. PushedDown and Evaluated share the buffer area, so
// one cursor has to be drained before another starts. Open must have succeeded before the other
// methods are called.
struct Ours {
    LoginBuffers login{"", "", ""};
    OdbcTableRecord* table = nullptr;
    std::vector<uint8_t> area;
    std::vector<uint8_t> code = FindCode();
    ExpressionList* condition = nullptr;
    uint64_t allocations = 0;

    bool Open() {
        Types();
        if (login.Login(TypeCodeOf(kSqliteDriver)) != 0) return false;
        SlotWord flags[2] = {};
        if (OpenTable(login.connection, "finds", &table, flags, 0) != 0) return false;
        // Room for 256 records of the stated size, allocated once here so that it doesn't count in
        // the runs.
        area.assign(static_cast<size_t>(table->head.recordSize) * 256, 0);
        // The list is built from the same bytes Evaluated runs directly, so both ways look for the
        // same records.
        return exprCreateS(&condition) == 0 &&
               exprAddS(code.data(), static_cast<uint32_t>(code.size()), kValueBoolean, 2, 1, &condition) == 0;
    }
    // Tests both members because Open can fail before either is set.
    ~Ours() {
        if (condition) exprDelS(condition);
        if (table) CloseTable(table);
    }
    // Reads the cursor's records to its end; `keep` decides which count.
    template <typename Keep>
    bool Drain(SlotWord cursor, int32_t count, uint64_t* found, Keep keep) {
        // Expects the first batch to lie in area already, as the two start calls leave it; later
        // batches overwrite it, so keep must not hold on to a record.
        auto* b = reinterpret_cast<RecordBuffer*>(area.data());
        while (count > 0) {
            const uint8_t* p = area.data();
            // A record begins with its own length in four bytes, which leads to the next one. The
            // step runs after keep, while p still points at the record just handled.
            for (int32_t i = 0; i < count; ++i, p += bytes::Get32(p))
                if (keep(p)) ++*found;
            // Reset to -1 before the call, as before the first read; the call replaces it with the
            // number of records delivered, and 0 ends the loop.
            count = -1;
            if (SeqReadMore(table, cursor, &count, area.size(), b) != 0) return false;
        }
        SeqClose(table, cursor);
        return true;
    }
    // The statement the driver sends for the pushed-down find.
    std::string Statement() {
        // Prepares the search as PushedDown does but reads the statement text instead of running
        // it. An empty result means that setup failed or that no push-down exists for the find,
        // and main then stops.
        int32_t handle = 0;
        if (ExtCreate(table, nullptr, &handle, nullptr, nullptr) != 0 || ExtAddExpr(table, handle, condition) != 0)
            return {};
        const PushDownQuery* q = FindPushDown(handle);
        // The text is made before DeleteIndex, since q is looked up through the handle that call
        // releases.
        std::string text = q ? PushDownSearchText(*table, *q) : std::string();
        DeleteIndex(table, handle);
        return text;
    }
    // Creating and deleting the search handle falls within both the time and the allocation count,
    // as every pushed-down find needs it.
    double PushedDown(uint64_t* found) {
        const uint64_t before = bench::g_allocations.load();
        const auto start = std::chrono::steady_clock::now();
        int32_t handle = 0;
        if (ExtCreate(table, nullptr, &handle, nullptr, nullptr) != 0 || ExtAddExpr(table, handle, condition) != 0)
            return -1;
        SlotWord cursor = 0;
        int32_t count = -1;
        *found = 0;
        const int r = SeqSearchStart(table, &cursor, handle, nullptr, 0, &count, area.size(),
                                     reinterpret_cast<RecordBuffer*>(area.data()));
        // The data source has already applied the condition, so every delivered record counts.
        const bool ok = r == 0 && Drain(cursor, count, found, [](const uint8_t*) { return true; });
        // Runs whether or not the search succeeded, so the handle is released either way.
        DeleteIndex(table, handle);
        allocations = bench::g_allocations.load() - before;
        return ok ? bench::Seconds(start) : -1;
    }
    // Starts a plain sequential read with no search handle, so every row crosses the driver and
    // the condition is tested here.
    double Evaluated(uint64_t* found) {
        const auto start = std::chrono::steady_clock::now();
        SlotWord cursor = 0;
        int32_t count = -1;
        *found = 0;
        if (SeqReadStart(table, &cursor, 0, &count, area.size(), reinterpret_cast<RecordBuffer*>(area.data())) != 0)
            return -1;
        const bool ok = Drain(cursor, count, found, [&](const uint8_t* record) {
            RecordContext context{table, record};
            ExprResult result{};
            // A failed evaluation or a blank result counts as no match; a wrong total then shows
            // in main's comparison.
            if (exprEval(code.data(), &result, RecordField, nullptr, &context) != 0 || result.blank || !result.value)
                return false;
            // The truth value is read as a 16-bit integer; memcpy makes no demand on the alignment
            // of the result.
            int16_t holds = 0;
            std::memcpy(&holds, result.value, 2);
            return holds != 0;
        });
        return ok ? bench::Seconds(start) : -1;
    }
};

}  // namespace

// Fills the table, starts the evaluator, opens the driver's side and takes its statement for the
// bare loop, then measures. The exit code is 0 only when all ways found the same, nonzero number
// of records.
int main(int argc, char** argv) {
    const bench::Options options(argc, argv);
    if (options.small) g_rows = 20'000;
    const std::string file = Env().sqliteFile;
    // Done before the driver opens the table, because Fill drops and recreates it.
    if (!Fill(file, g_rows)) {
        std::fprintf(stderr, "cannot fill %s\n", file.c_str());
        return 1;
    }
    // The engine's formula evaluator, started as the engine starts it.
    ExpressionSettingsRecord* settings = nullptr;
    ExpressionCallbackTable* callbacks = nullptr;
    if (ExprInit(LoadLibraryA("QENGRSEN.DLL"), &settings, &callbacks, 1, "EN") != 0) {
        std::fprintf(stderr, "the expression library did not start\n");
        return 1;
    }
    Ours ours;
    if (!ours.Open()) {
        std::fprintf(stderr, "cannot open the data source: %s\n", TakeLastErrorText().c_str());
        return 1;
    }
    const std::string statement = ours.Statement();
    BareOdbc bare;
    if (statement.empty() || !bare.Connect()) {
        std::fprintf(stderr, "no statement or no bare connection\n");
        return 1;
    }
    uint64_t pushed = 0, evaluated = 0, library = 0, fetched = 0;
    // The pushed-down find is measured anew against each rival, so both sides of a ratio come from
    // runs made in turn under the same conditions.
    const auto [driver, loop] = bench::RepeatInTurn(
        options.runs, [&] { return ours.PushedDown(&pushed); }, [&] { return bare.Run(statement, &fetched); });
    const auto [find, sqlite] = bench::RepeatInTurn(
        options.runs, [&] { return ours.PushedDown(&pushed); }, [&] { return SqliteFind(file, &library); });
    // From the last pushed-down run; Evaluated leaves this member alone.
    const uint64_t findAllocations = ours.allocations;
    const bench::Figures scan = bench::Repeat(options.runs, [&] { return ours.Evaluated(&evaluated); });
    if (!find.ok() || !sqlite.ok() || !scan.ok() || !driver.ok() || !loop.ok()) {
        std::fprintf(stderr, "a run failed: %s\n", TakeLastErrorText().c_str());
        return 1;
    }
    std::printf("rows %u, found: pushed down %llu, bare ODBC %llu, sqlite3 %llu, evaluated %llu, %d runs\n", g_rows,
                static_cast<unsigned long long>(pushed), static_cast<unsigned long long>(fetched),
                static_cast<unsigned long long>(library), static_cast<unsigned long long>(evaluated), options.runs);
    std::printf("statement: %s\n", statement.c_str());
    bench::PrintLine("find pushed down", driver, "same statement, bare ODBC", loop);
    bench::PrintLine("find pushed down", find, "sqlite3 library WHERE", sqlite);
    bench::PrintLine("find pushed down", find, "scan, find evaluated", scan);
    // The test for zero avoids a division by zero when nothing was found.
    std::printf("allocations per found record: %.2f\n",
                pushed ? static_cast<double>(findAllocations) / static_cast<double>(pushed) : 0.0);
    // Equal counts show that the ways did the same work; the test for more than zero rejects runs
    // that agree on having found nothing.
    return pushed == library && pushed == evaluated && pushed == fetched && pushed > 0 ? 0 : 1;
}
