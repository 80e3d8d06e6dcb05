// Walking the combinations of 100,000 customers with their 300,000 orders
// (dBASE tables, orders in scattered file order) through the rows of a view
// (RowMoveTableRecord over the customers, the join odometer over their
// orders) beside sqlite3 stepping the same LEFT JOIN in this process. Min
// and median over several runs, their ratios, and the read and write system
// calls and the allocations per record of our side are printed. --small for CI. Runs under the
// tests' engine starter (the program starts itself again with a private
// copy of the engine).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "engine_start.h"
#include "dbf_head.h"
#include "joins.h"
#include "linked_engine.h"
#include "open_document.h"
#include "qengine.h"
#include "rec_pos.h"
#include "rows.h"
#include "schema.h"
#include "table_helpers.h"
#include "table_open.h"
#include "view_context.h"

// Builds the same customers and orders twice, as dBASE files and as in-memory sqlite3 tables,
// walks both in turn and expects equal numbers of combinations. CustomerOf links orders to
// customers for both sides, so the data cannot drift apart. The test sets the table sizes from its
// arguments before anything is written. RowsWalk opens the engine, document, join and row buffer
// once, and each Walk then attaches the view afresh. The macro on this line supports the
// allocation counter that Walk reads.
BENCH_COUNT_ALLOCATIONS

namespace {

namespace fs = std::filesystem;

uint32_t g_customers = 100'000;
uint32_t g_orders = 300'000;

// 7919 shares no factor with either customer count, so orders jump about the customers yet spread
// evenly: 300,000 orders give each of 100,000 customers exactly three. Order 1 belongs to customer
// 7920 and order 13 to 2948 (102,947 % 100,000 + 1). The 64-bit product cannot wrap for larger
// order numbers.
uint32_t CustomerOf(uint32_t order) { return static_cast<uint32_t>((uint64_t{order} * 7919u) % g_customers) + 1; }

using bench::DbfHead;

void WriteTables(const std::string& folder) {
    char text[64];
    std::ofstream customers(folder + "/CUSTOMER.DBF", std::ios::binary);
    customers << DbfHead({{"CUSTNO", 'N', 8, 0}, {"NAME", 'C', 20, 0}}, g_customers);
    for (uint32_t i = 1; i <= g_customers; ++i) {
        // A space for the deletion flag, 8 characters for the number and "Customer " padded by 11
        // to 20 make a record of 29 bytes, which must agree with the header.
        std::snprintf(text, sizeof text, " %8uCustomer %-11u", i, i);
        customers.write(text, 1 + 8 + 20);
    }
    customers.put(0x1A);
    std::ofstream orders(folder + "/ORDERS.DBF", std::ios::binary);
    orders << DbfHead({{"ORDNO", 'N', 8, 0}, {"CUSTNO", 'N', 8, 0}, {"AMOUNT", 'N', 10, 2}}, g_orders);
    for (uint32_t i = 1; i <= g_orders; ++i) {
        // 27 bytes a record. The amount cycles through 0.25 to 999.25; order 30 gets 110.25, from
        // 1110 % 1000.
        std::snprintf(text, sizeof text, " %8u%8u%10.2f", i, CustomerOf(i), (i * 37u % 1000u) + 0.25);
        orders.write(text, 1 + 8 + 8 + 10);
    }
    orders.put(0x1A);
}

// The same rows in sqlite3, with the index its join would want.
sqlite3* SqliteTables() {
    // The caller owns the returned connection and must close it; null means it could not be
    // opened. All rows go in under one transaction.
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) return nullptr;
    sqlite3_exec(db, "CREATE TABLE customer (CUSTNO INTEGER, NAME TEXT); CREATE TABLE orders (ORDNO INTEGER, "
                     "CUSTNO INTEGER, AMOUNT REAL); BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* c = nullptr;
    sqlite3_stmt* o = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO customer VALUES (?, ?)", -1, &c, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO orders VALUES (?, ?, ?)", -1, &o, nullptr);
    char name[32];
    for (uint32_t i = 1; i <= g_customers; ++i) {
        std::snprintf(name, sizeof name, "Customer %u", i);
        sqlite3_bind_int(c, 1, static_cast<int>(i));
        sqlite3_bind_text(c, 2, name, -1, SQLITE_TRANSIENT);
        sqlite3_step(c);
        // Readies the statement for the next row; each pass binds every parameter again, so no old
        // value carries over.
        sqlite3_reset(c);
    }
    for (uint32_t i = 1; i <= g_orders; ++i) {
        sqlite3_bind_int(o, 1, static_cast<int>(i));
        sqlite3_bind_int(o, 2, static_cast<int>(CustomerOf(i)));
        sqlite3_bind_double(o, 3, (i * 37u % 1000u) + 0.25);
        sqlite3_step(o);
        sqlite3_reset(o);
    }
    sqlite3_finalize(c);
    sqlite3_finalize(o);
    // Built after the load, so the index is made in one go and not updated at every insert.
    sqlite3_exec(db, "COMMIT; CREATE INDEX orders_customer ON orders (CUSTNO)", nullptr, nullptr, nullptr);
    return db;
}

uint64_t SystemCalls() {
    // The file holds pairs of a name and a number, of which the read and write call counts are
    // added up. They cover the whole process, this function's own reads included, so callers use
    // the difference of two results. If the file cannot be opened, the total is 0.
    std::ifstream io("/proc/self/io");
    uint64_t total = 0;
    for (std::string key; io >> key;) {
        uint64_t value = 0;
        io >> value;
        if (key == "syscr:" || key == "syscw:") total += value;
    }
    return total;
}

// Answers each preference with the caller's own default, so the walk does not depend on stored
// settings.
uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }

class RowsWalk {
public:
    // Stops at the first step that fails. The members set so far tell the destructor what to undo,
    // so a half-finished Open can be destroyed too.
    bool Open(const std::string& folder) {
        const bench::StartedEngine engine = bench::StartEngineForDbase(&host_);
        started_ = engine.started;
        dbaseType_ = engine.dbaseType;
        if (!started_) return false;
        schema::SetPreferenceReader(&NoPreference);
        doc_ = schema::DocCreate("walk", 0);
        // The conditions run left to right: customers become table 1 before a second table is
        // appended for the orders. The join and Walk name that second table as 2.
        if (!doc_ || !Attach(1, folder + "/CUSTOMER.DBF") ||
            !Attach(schema::DocAppendTable(doc_)->tableId, folder + "/ORDERS.DBF"))
            return false;
        const uint16_t join = static_cast<uint16_t>(joins::JoinNew(doc_));
        joins::JoinSetTables(doc_, join, 2, 0, 1, 0);
        // Pairs the second field of the orders with the first field of the customers, the CUSTNO
        // of each. The pair must be in place before the matrix is built from the joins.
        joins::JoinAddFieldPair(doc_, join, MakeFieldId(2, 2), MakeFieldId(1, 1));
        if (joins::JoinBuildMatrix(doc_) != 1 || !app::DocLayoutRecPosFor(doc_)) return false;
        app::CurrentView().document = doc_;
        app::CurrentView().view = &view_;
        rows::InstallRowsServices();
        row_ = app::RecPosAllocFor(doc_, 0);
        return row_ != nullptr;
    }
    ~RowsWalk() {
        // Taken down from the user to the used: the view's rows, the row buffer, the document's
        // positions, the document itself and last the engine that serves its tables.
        rows::RowsDetachView(&view_);
        if (row_) app::RecPosFree(row_);
        if (doc_) {
            app::DocFreeRecPos(doc_);
            docopen::DocCloseAndDestroy(doc_);
        }
        if (started_) XExit();
    }
    // One walk from a fresh view (its cache and related index built anew):
    // the combinations seen; *calls the read and write system calls,
    // *allocations the allocations.
    uint64_t Walk(uint64_t* calls, uint64_t* allocations) {
        rows::RowsDetachView(&view_);
        rows::ViewRowsSetup setup;
        setup.mainTable = 1;
        setup.detailTable = 2;
        rows::RowsAttachView(&view_, setup);
        // Both counters are read after the view is attached, so attaching is left out of the
        // per-record figures, although the test's clock covers it.
        const uint64_t before = SystemCalls();
        const uint64_t allocationsBefore = bench::g_allocations.load();
        uint64_t combinations = 0;
        for (int moved = rows::RowMoveTableRecord(row_, 1, rows::kMoveFirst); moved;
             moved = rows::RowMoveTableRecord(row_, 1, rows::kMoveNext)) {
            // The seek's result is not needed: a customer without orders still counts as one
            // combination, as in a LEFT JOIN. With three orders the seek accounts for the first
            // and two successful steps for the others, giving 3.
            rows::RowSeekJoinedFirst(row_, 1, 2, 0);
            ++combinations;
            while (rows::RowStepJoinedNext(row_, 1, 2, 0)) ++combinations;
        }
        if (calls) *calls = SystemCalls() - before;
        if (allocations) *allocations = bench::g_allocations.load() - allocationsBefore;
        return combinations;
    }

private:
    // Opens the file through the engine and hands the handle to the document under the given table
    // number; both steps must succeed.
    bool Attach(uint16_t id, const std::string& path) {
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        if (XOpenTable(dbaseType_, 0, path.c_str(), &h, &block) != 0) return false;
        return docopen::TblAttach(doc_, id, path.c_str(), h, static_cast<uint32_t>(dbaseType_), nullptr, nullptr,
                                  nullptr, {}, 0) == 1;
    }
    HostCallbackTable host_{};
    bool started_ = false;
    int dbaseType_ = -1;
    DocumentRecord* doc_ = nullptr;
    app::RecPosBuffer* row_ = nullptr;
    // Only the address is used, to identify the view to the rows calls; this class never reads the
    // value.
    int view_ = 0;
};

uint64_t SqliteWalk(sqlite3* db) {
    sqlite3_stmt* s = nullptr;
    // Ordering by rowid follows insertion order, matching the file order in which the other side
    // visits its customers.
    sqlite3_prepare_v2(db,
                       "SELECT c.CUSTNO, o.ORDNO FROM customer c LEFT JOIN orders o ON o.CUSTNO = c.CUSTNO "
                       "ORDER BY c.rowid, o.rowid",
                       -1, &s, nullptr);
    uint64_t rows = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        // The volatile targets keep the fetched values from being discarded as unused, so each row
        // costs two column reads here as well.
        volatile int a = sqlite3_column_int(s, 0);
        volatile int b = sqlite3_column_int(s, 1);
        (void)a;
        (void)b;
        ++rows;
    }
    sqlite3_finalize(s);
    return rows;
}

TEST(RowsWalkBench, CustomersWithTheirOrdersBesideSqlite) {
    // Small mode keeps three orders per customer, so the shape of the walk is the same at both
    // sizes.
    int runs = 5;
    for (const std::string& a : ::testing::internal::GetArgvs()) {
        if (a == "--small") {
            g_customers = 2'000;
            g_orders = 6'000;
            runs = 2;
        }
    }
    const std::string folder = schema_test::EngineFolder() + "/bench";
    fs::create_directories(folder);
    WriteTables(folder);
    sqlite3* db = SqliteTables();
    ASSERT_NE(db, nullptr);
    RowsWalk walk;
    ASSERT_TRUE(walk.Open(folder));
    // Each run overwrites these, so the counts compared and printed below are those of the last
    // run, while the times cover all runs.
    uint64_t ours = 0, theirs = 0, calls = 0, allocations = 0;
    const auto [a, b] = bench::RepeatInTurn(
        runs,
        [&] {
            const auto start = std::chrono::steady_clock::now();
            ours = walk.Walk(&calls, &allocations);
            return bench::Seconds(start);
        },
        [&] {
            const auto start = std::chrono::steady_clock::now();
            theirs = SqliteWalk(db);
            return bench::Seconds(start);
        });
    sqlite3_close(db);
    EXPECT_EQ(ours, theirs) << "both sides see the same combinations";
    // The divisor is the records in both tables, 400,000 at full size, and not the 300,000
    // combinations.
    const double records = static_cast<double>(g_customers + g_orders);
    std::printf("%u customers, %u orders, %llu combinations\n", g_customers, g_orders,
                static_cast<unsigned long long>(ours));
    bench::PrintLine("rows walk (RowMoveTableRecord)", a, "sqlite3 LEFT JOIN step", b);
    std::printf("system calls per record (read and write): %.3f\n", records > 0 ? calls / records : 0.0);
    std::printf("allocations per record: %.3f\n", records > 0 ? allocations / records : 0.0);
}

}  // namespace
