// Finds that need more than a scan of one table, beside SQLite on the same
// rows (the sqlite3 library from Debian, in this process): a find on the
// customers of 1,000,000 orders (100,000 customers) beside SQLite's JOIN,
// and a range of one indexed field beside SQLite's indexed WHERE. Min and
// median over several runs and their ratios are printed. --small for CI.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "dbase_sharing.h"
#include "find/find_block.h"
#include "find_sandbox.h"

BENCH_COUNT_ALLOCATIONS

namespace {

uint32_t g_orders = 1'000'000;
uint32_t g_customers = 100'000;
const char* kCities[] = {"Berlin", "bern", "Paris", "PARIS", "Oslo", ""};

uint32_t CustomerOf(uint32_t order) { return static_cast<uint32_t>((uint64_t{order} * 7919u) % g_customers) + 1; }
double AmountOf(uint32_t order) { return static_cast<double>((order * 37u) % 1000u) - 200 + (order % 4) * 0.25; }
const char* CityOf(uint32_t customer) { return kCities[customer % 6]; }

void Put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }
void Put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

struct Field {
    const char* name;
    char type;
    uint8_t length, decimals;
};

std::string DbfHead(const std::vector<Field>& fields, uint32_t rows) {
    uint16_t recordLength = 1;
    for (const Field& f : fields) recordLength = static_cast<uint16_t>(recordLength + f.length);
    std::string head;
    head.push_back(0x03);
    head.append({char(126), char(1), char(1)});
    Put32(head, rows);
    Put16(head, static_cast<uint16_t>(32 + 32 * fields.size() + 1));
    Put16(head, recordLength);
    head.append(20, '\0');
    for (const Field& f : fields) {
        char d[32] = {};
        std::strncpy(d, f.name, 10);
        d[11] = f.type;
        d[16] = static_cast<char>(f.length);
        d[17] = static_cast<char>(f.decimals);
        head.append(d, 32);
    }
    head.push_back(0x0D);
    return head;
}

void WriteTables(const std::string& folder) {
    std::ofstream orders(folder + "/orders.dbf", std::ios::binary);
    orders << DbfHead({{"ONO", 'N', 8, 0}, {"CUST", 'C', 7, 0}, {"AMOUNT", 'N', 10, 2}}, g_orders);
    char text[64];
    for (uint32_t i = 1; i <= g_orders; ++i) {
        std::snprintf(text, sizeof text, " %8uC%06u%10.2f", i, CustomerOf(i), AmountOf(i));
        orders.write(text, 1 + 8 + 7 + 10);
    }
    orders.put(0x1A);
    std::ofstream customers(folder + "/customer.dbf", std::ios::binary);
    customers << DbfHead({{"CUST", 'C', 7, 0}, {"CITY", 'C', 10, 0}}, g_customers);
    for (uint32_t c = 1; c <= g_customers; ++c) {
        std::snprintf(text, sizeof text, " C%06u%-10s", c, CityOf(c));
        customers.write(text, 1 + 7 + 10);
    }
    customers.put(0x1A);
}

struct SqliteRun {
    sqlite3* db = nullptr;
    ~SqliteRun() { sqlite3_close(db); }

    bool Prepare(const std::string& folder) {
        std::filesystem::remove(folder + "/joins.db");
        if (sqlite3_open((folder + "/joins.db").c_str(), &db) != SQLITE_OK) return false;
        sqlite3_exec(db, "CREATE TABLE orders(ono INTEGER, cust TEXT, amount REAL);"
                         "CREATE TABLE customers(cust TEXT, city TEXT); BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* o = nullptr;
        sqlite3_stmt* c = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO orders VALUES(?, ?, ?)", -1, &o, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO customers VALUES(?, ?)", -1, &c, nullptr);
        char code[16];
        for (uint32_t i = 1; i <= g_orders; ++i) {
            std::snprintf(code, sizeof code, "C%06u", CustomerOf(i));
            sqlite3_bind_int(o, 1, static_cast<int>(i));
            sqlite3_bind_text(o, 2, code, -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(o, 3, AmountOf(i));
            if (sqlite3_step(o) != SQLITE_DONE) return false;
            sqlite3_reset(o);
        }
        for (uint32_t k = 1; k <= g_customers; ++k) {
            std::snprintf(code, sizeof code, "C%06u", k);
            sqlite3_bind_text(c, 1, code, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(c, 2, CityOf(k), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(c) != SQLITE_DONE) return false;
            sqlite3_reset(c);
        }
        sqlite3_finalize(o);
        sqlite3_finalize(c);
        return sqlite3_exec(db, "COMMIT; CREATE INDEX customers_cust ON customers(cust);"
                                "CREATE INDEX orders_amount ON orders(amount)", nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    double Once(const char* sql, uint32_t* found) {
        const auto start = std::chrono::steady_clock::now();
        sqlite3_stmt* query = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &query, nullptr) != SQLITE_OK) return -1;
        *found = 0;
        while (sqlite3_step(query) == SQLITE_ROW) ++*found;
        sqlite3_finalize(query);
        return bench::Seconds(start);
    }
};

constexpr int kRangeFinds = 100;
constexpr char kJoinSql[] =
    "SELECT o.rowid FROM orders o JOIN customers c ON c.cust = o.cust WHERE c.city LIKE 'oslo%'";
constexpr char kRangeSql[] = "SELECT rowid FROM orders WHERE amount > 100 AND amount < 102";

struct FindRun {
    FindSandbox box;
    std::unique_ptr<TestDocument> doc;
    uint16_t orders = 0, customers = 0;

    bool Prepare(bool unshared) {
        if (unshared && !bench::PreferUnsharedTables()) return false;
        HostCallbackTable host{};
        if (box.Start(&host) != 0) return false;
        WriteTables(box.folder());
        doc = std::make_unique<TestDocument>(box.api);
        orders = doc->AddDbfTable(box.File("orders.dbf"), box.DbaseType(), "orders");
        customers = doc->AddDbfTable(box.File("customer.dbf"), box.DbaseType(), "customers");
        doc->Join(orders, doc->FieldIndex(orders, "CUST"), customers, doc->FieldIndex(customers, "CUST"));
        return true;
    }

    EngineFind* Make(uint16_t table, const char* field, const char* text) {
        EngineFind* f = box.api.FndAlloc(1, 4);
        int first = -1;
        if (box.api.FndParse(text, &f, table, doc->FieldIndex(table, field), &first, doc->doc()) != 0) return nullptr;
        qengine::find::Part(f, qengine::find::PartCount(f) - 1)->connector = qengine::find::kConnectLastRequest;
        box.api.FndAddTblPtr(&f, 0, table, static_cast<uint16_t>(first));
        return f;
    }

    // Seconds of one find run for the orders; the found count and strategy go out.
    double Once(EngineFind* f, uint32_t* found, int* strategy) {
        const auto start = std::chrono::steady_clock::now();
        FindResult* result = nullptr;
        uint32_t sortNumber = 0;
        if (box.api.FndExecStart(&f, &result, nullptr, nullptr, 4, &sortNumber, nullptr, nullptr, nullptr, strategy,
                                 orders, doc->doc()) != 0)
            return -1;
        const double s = bench::Seconds(start);
        int32_t count = 0;
        box.api.FndExecCount(nullptr, result, &count);
        *found = static_cast<uint32_t>(count);
        box.api.dsortFree(sortNumber);
        box.api.FndResultFree(result);
        return s;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options(argc, argv);
    if (options.small) {
        g_orders = 20'000;
        g_customers = 2'000;
    }
    if (!getenv("VLMR_BUILD_DIR")) {
        const std::string exe = std::filesystem::canonical("/proc/self/exe").string();
        setenv("VLMR_BUILD_DIR", std::filesystem::path(exe).parent_path().parent_path().parent_path().c_str(), 1);
    }
    FindRun run;
    if (!run.Prepare(options.unshared)) {
        std::fprintf(stderr, "the tables could not be prepared\n");
        return 1;
    }
    EngineFind* joined = run.Make(run.customers, "CITY", "oslo");
    EngineFind* range = run.Make(run.orders, "AMOUNT", ">100 & <102");
    if (!joined || !range) return 1;
    // First runs: the indexes of the join key and of the range's field are built.
    uint32_t joinFound = 0, rangeFound = 0;
    int joinStrategy = -1, rangeStrategy = -1;
    if (run.Once(joined, &joinFound, &joinStrategy) < 0 || run.Once(range, &rangeFound, &rangeStrategy) < 0) return 1;
    // --syscalls prepare|range: the set-up and first runs only, or also
    // kRangeFinds range finds (for strace -c: system calls per find).
    if (!options.syscalls.empty()) {
        if (options.syscalls == "range")
            for (int i = 0; i < kRangeFinds; ++i)
                if (run.Once(range, &rangeFound, &rangeStrategy) < 0) return 1;
        return 0;
    }
    if (options.profile) {
        for (int i = 0; i < options.runs; ++i)
            if (run.Once(joined, &joinFound, &joinStrategy) < 0 || run.Once(range, &rangeFound, &rangeStrategy) < 0)
                return 1;
        return 0;
    }
    const uint64_t before = bench::g_allocations.load();
    run.Once(joined, &joinFound, &joinStrategy);
    const uint64_t joinAllocations = bench::g_allocations.load() - before;
    const uint64_t beforeRange = bench::g_allocations.load();
    run.Once(range, &rangeFound, &rangeStrategy);
    const uint64_t rangeAllocations = bench::g_allocations.load() - beforeRange;

    SqliteRun sqlite;
    if (!sqlite.Prepare(run.box.folder())) {
        std::fprintf(stderr, "sqlite3 could not load the rows\n");
        return 1;
    }
    uint32_t sqliteJoin = 0, sqliteRange = 0;
    const auto [join, peerJoin] = bench::RepeatInTurn(
        options.runs, [&] { return run.Once(joined, &joinFound, &joinStrategy); },
        [&] { return sqlite.Once(kJoinSql, &sqliteJoin); });
    const auto [ranged, peerRange] = bench::RepeatInTurn(
        options.runs, [&] { return run.Once(range, &rangeFound, &rangeStrategy); },
        [&] { return sqlite.Once(kRangeSql, &sqliteRange); });
    std::printf("orders %u, customers %u (%s), %d runs\n", g_orders, g_customers,
                options.unshared ? "unshared" : "shared", options.runs);
    std::printf("joined find: found %u (engine, strategy %d) and %u (sqlite3)\n", joinFound, joinStrategy, sqliteJoin);
    bench::PrintLine("find on the customers", join, "sqlite3 JOIN ... WHERE", peerJoin);
    std::printf("allocations of one joined find: %llu, %.4f per order\n",
                static_cast<unsigned long long>(joinAllocations), static_cast<double>(joinAllocations) / g_orders);
    std::printf("range find: found %u (engine, strategy %d) and %u (sqlite3)\n", rangeFound, rangeStrategy,
                sqliteRange);
    bench::PrintLine("indexed range find", ranged, "sqlite3 indexed WHERE", peerRange);
    std::printf("allocations of one range find: %llu, %.2f per found record\n",
                static_cast<unsigned long long>(rangeAllocations),
                rangeFound ? static_cast<double>(rangeAllocations) / rangeFound : 0.0);
    run.box.api.FndFree(joined);
    run.box.api.FndFree(range);
    return join.ok() && peerJoin.ok() && ranged.ok() && peerRange.ok() && joinFound == sqliteJoin &&
                   rangeFound == sqliteRange && rangeStrategy == 3
               ? 0
               : 1;
}
