// Finds that need more than a scan of one table, beside SQLite on the same
// rows (the sqlite3 library from Debian, in this process): a find on the
// customers of 1,000,000 orders (100,000 customers) beside SQLite's JOIN,
// a range of one indexed field beside SQLite's indexed WHERE, and the whole
// orders table sorted by amount (read through the amount's index) and by
// amount and number beside SQLite's ORDER BY, and SELECT statements through
// SQLOpen (rows read from the result table) beside SQLite's. Min and median
// over several runs and their ratios are printed. --small for CI, where the
// orders also come out in SQLite's order.
#include <sqlite3.h>

#include <dlfcn.h>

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
#include "dbf_head.h"
#include "dbase_sharing.h"
#include "find/find_block.h"
#include "find_sandbox.h"
#include "qengine_sql.h"

BENCH_COUNT_ALLOCATIONS

namespace {

// The three table sizes keep fixed ratios: ten orders to a customer and two customers to a region.
// main may lower them, but only before the tables are written, because both loaders and the pass
// checks read them again.
uint32_t g_orders = 1'000'000;
uint32_t g_customers = 100'000;
// Picked by customer % 6. The mixed spellings matter: the find asks for "oslo" while the rows hold
// "Oslo", so the counts agree only if case is ignored, as SQLite's LIKE does for ASCII letters.
// Customer 4 gives "Oslo", customer 5 the empty city.
const char* kCities[] = {"Berlin", "bern", "Paris", "PARIS", "Oslo", ""};

// The multiplier shares no factor with either customer count, so g_customers consecutive orders
// reach each customer exactly once, in scattered order. The product needs 64 bits: 1,000,000 *
// 7919 is about 7.9 billion. Order 1 belongs to customer 7920 at full size and to 1920 with
// --small.
uint32_t CustomerOf(uint32_t order) { return static_cast<uint32_t>((uint64_t{order} * 7919u) % g_customers) + 1; }
// Runs from -200 to 799.75. Order 1 gives 37 - 200 + 0.25 = -162.75. Quarters are exact both in
// binary and in two decimals, so the text in the DBF and the double bound in SQLite mean the same
// value. The amount depends only on order % 1000, so there are 1,000 distinct amounts, each shared
// by g_orders / 1000 orders.
double AmountOf(uint32_t order) { return static_cast<double>((order * 37u) % 1000u) - 200 + (order % 4) * 0.25; }
const char* CityOf(uint32_t customer) { return kCities[customer % 6]; }
// Each customer's region, two joins from the orders: every tenth region code
// has no region.
uint32_t g_regions = 50'000;
// Picked by region % 5, so regions ending in 2 or 7 exist with an empty zone, while those ending
// in 0 have no row at all. Both must count as "no zone" in the two-join scan: 10% and 20% of the
// regions, which makes 300,000 of 1,000,000 orders.
const char* kZones[] = {"north", "south", "", "east", "west"};
// 31 shares no factor with the region counts, so the customers spread evenly, two to each region
// code, including the codes without a row.
uint32_t RegionOf(uint32_t customer) { return static_cast<uint32_t>((uint64_t{customer} * 31u) % g_regions) + 1; }
bool RegionExists(uint32_t region) { return region % 10 != 0; }
const char* ZoneOf(uint32_t region) { return kZones[region % 5]; }

using bench::DbfHead;

// Writes the three tables as fixed-width DBF records, one after another behind the header. Each
// field width is repeated in three places: the header list, the format string and the byte count
// given to write. They must change together, or every later record shifts.
void WriteTables(const std::string& folder) {
    std::ofstream orders(folder + "/orders.dbf", std::ios::binary);
    orders << DbfHead({{"ONO", 'N', 8, 0}, {"CUST", 'C', 7, 0}, {"AMOUNT", 'N', 10, 2}}, g_orders);
    char text[64];
    for (uint32_t i = 1; i <= g_orders; ++i) {
        // The leading space is the DBF mark of a record that is not deleted. Order 1 at full size
        // becomes a space, "       1", "C007920" and "   -162.75", 26 bytes in all. The codes stay
        // at seven characters only up to 999,999 customers.
        std::snprintf(text, sizeof text, " %8uC%06u%10.2f", i, CustomerOf(i), AmountOf(i));
        // The length is given as a number so that the terminating zero of snprintf stays out of
        // the file.
        orders.write(text, 1 + 8 + 7 + 10);
    }
    // 0x1A is the end-of-file byte of the DBF format.
    orders.put(0x1A);
    std::ofstream customers(folder + "/customer.dbf", std::ios::binary);
    customers << DbfHead({{"CUST", 'C', 7, 0}, {"CITY", 'C', 10, 0}, {"REGION", 'C', 6, 0}}, g_customers);
    for (uint32_t c = 1; c <= g_customers; ++c) {
        std::snprintf(text, sizeof text, " C%06u%-10sR%05u", c, CityOf(c), RegionOf(c));
        customers.write(text, 1 + 7 + 10 + 6);
    }
    customers.put(0x1A);
    // The header comes first in the file and holds the record count, so the existing regions are
    // counted before any is written: 45,000 of 50,000.
    uint32_t regionCount = 0;
    for (uint32_t r = 1; r <= g_regions; ++r) regionCount += RegionExists(r) ? 1 : 0;
    std::ofstream regions(folder + "/regions.dbf", std::ios::binary);
    regions << DbfHead({{"REGION", 'C', 6, 0}, {"ZONE", 'C', 8, 0}}, regionCount);
    for (uint32_t r = 1; r <= g_regions; ++r) {
        // Skipping the row leaves customers whose region code points nowhere, which is the case
        // the second LEFT JOIN needs.
        if (!RegionExists(r)) continue;
        std::snprintf(text, sizeof text, " R%05u%-8s", r, ZoneOf(r));
        regions.write(text, 1 + 6 + 8);
    }
    regions.put(0x1A);
}

// The SQLite side of the comparison. Prepare loads the same rows from the same generator functions
// that fill the DBF files, and Once times one statement. The connection is closed with the object,
// and sqlite3_close accepts null if it was never opened.
struct SqliteRun {
    sqlite3* db = nullptr;
    ~SqliteRun() { sqlite3_close(db); }

    bool Prepare(const std::string& folder) {
        // A database left from an earlier run would make the CREATE TABLE statements fail, so it
        // goes first.
        std::filesystem::remove(folder + "/joins.db");
        if (sqlite3_open((folder + "/joins.db").c_str(), &db) != SQLITE_OK) return false;
        // The BEGIN at the end puts all the inserts into one transaction. Without it each inserted
        // row would be a commit of its own, and loading a million orders would take far longer.
        sqlite3_exec(db, "CREATE TABLE orders(ono INTEGER, cust TEXT, amount REAL);"
                         "CREATE TABLE customers(cust TEXT, city TEXT, region TEXT);"
                         "CREATE TABLE regions(region TEXT, zone TEXT); BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* o = nullptr;
        sqlite3_stmt* c = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO orders VALUES(?, ?, ?)", -1, &o, nullptr);
        sqlite3_stmt* g = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO customers VALUES(?, ?, ?)", -1, &c, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO regions VALUES(?, ?)", -1, &g, nullptr);
        char region[16];
        char code[16];
        // The rows go into an empty table in record order, so SQLite's rowid equals the DBF record
        // number. The comparison of the sorted ids relies on this.
        for (uint32_t i = 1; i <= g_orders; ++i) {
            std::snprintf(code, sizeof code, "C%06u", CustomerOf(i));
            sqlite3_bind_int(o, 1, static_cast<int>(i));
            // SQLITE_TRANSIENT makes SQLite take its own copy of the text, since code is
            // overwritten for the next row.
            sqlite3_bind_text(o, 2, code, -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(o, 3, AmountOf(i));
            if (sqlite3_step(o) != SQLITE_DONE) return false;
            // A statement must be reset before new values can be bound and it can be stepped
            // again.
            sqlite3_reset(o);
        }
        for (uint32_t k = 1; k <= g_customers; ++k) {
            std::snprintf(code, sizeof code, "C%06u", k);
            sqlite3_bind_text(c, 1, code, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(c, 2, CityOf(k), -1, SQLITE_TRANSIENT);
            std::snprintf(region, sizeof region, "R%05u", RegionOf(k));
            sqlite3_bind_text(c, 3, region, -1, SQLITE_TRANSIENT);
            if (sqlite3_step(c) != SQLITE_DONE) return false;
            sqlite3_reset(c);
        }
        for (uint32_t r = 1; r <= g_regions; ++r) {
            // The same gap as in the DBF file, or the LEFT JOIN over regions would find different
            // orders on the two sides.
            if (!RegionExists(r)) continue;
            std::snprintf(region, sizeof region, "R%05u", r);
            sqlite3_bind_text(g, 1, region, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(g, 2, ZoneOf(r), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(g) != SQLITE_DONE) return false;
            sqlite3_reset(g);
        }
        // Finalized before the COMMIT and the index builds. A statement left open would also keep
        // sqlite3_close from closing the connection.
        sqlite3_finalize(o);
        sqlite3_finalize(c);
        sqlite3_finalize(g);
        // The indexes the engine builds for its finds: both join keys and the amount.
        return sqlite3_exec(db, "COMMIT; CREATE INDEX customers_cust ON customers(cust);"
                                "CREATE INDEX regions_region ON regions(region);"
                                "CREATE INDEX orders_cust ON orders(cust);"
                                "CREATE INDEX orders_amount ON orders(amount); ANALYZE", nullptr, nullptr,
                            nullptr) == SQLITE_OK;
    }

    // Seconds from preparing the statement to finalizing it, or -1 if it cannot be prepared. The
    // rows are stepped through and counted, but no column is read. A step that fails ends the loop
    // like the last row does, so it shows up as a count that differs from the engine's.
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
// A thousand distinct amounts over all orders means long runs of ties (1,000 orders each, 20 with
// --small), so the order within a tie is part of what is compared. Since ono rises with the record
// number, sorting by amount and ono gives the same sequence as amount with ties in record order.
constexpr char kSortSql[] = "SELECT rowid FROM orders ORDER BY amount";
constexpr char kTwoKeySortSql[] = "SELECT rowid FROM orders ORDER BY amount, ono";

// The record ids of a query, in its order.
std::vector<uint32_t> SqliteIds(sqlite3* db, const char* sql) {
    // A statement that cannot be prepared gives an empty list, which never equals the engine's
    // list of a filled table.
    std::vector<uint32_t> ids;
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &query, nullptr) != SQLITE_OK) return ids;
    while (sqlite3_step(query) == SQLITE_ROW) ids.push_back(static_cast<uint32_t>(sqlite3_column_int(query, 0)));
    sqlite3_finalize(query);
    return ids;
}
constexpr char kJoinSql[] =
    "SELECT o.rowid FROM orders o JOIN customers c ON c.cust = o.cust WHERE c.city LIKE 'oslo%'";
// A customer's empty city also holds for an order without a customer: the
// engine scans the orders, looking up each one's customer (strategy 4).
constexpr char kScanJoinSql[] =
    "SELECT o.rowid FROM orders o LEFT JOIN customers c ON c.cust = o.cust WHERE c.city IS NULL OR c.city = ''";
// The same two joins away: an order whose customer's region has no zone.
constexpr char kScanTwoJoinsSql[] =
    "SELECT o.rowid FROM orders o LEFT JOIN customers c ON c.cust = o.cust "
    "LEFT JOIN regions r ON r.region = c.region WHERE r.zone IS NULL OR r.zone = ''";
constexpr char kRangeSql[] = "SELECT rowid FROM orders WHERE amount > 100 AND amount < 102";

// SELECT statements over the orders, as SQLite reads them and as SQLOpen
// runs them (the table named by its path).
constexpr const char* kSelects[][2] = {
    {"SELECT ono, amount FROM orders WHERE amount > 790 ORDER BY amount", "orders.dbf"},
    {"SELECT ono, amount FROM orders ORDER BY amount", "orders.dbf"},
    // A text condition: every record is tested (no index range for texts).
    {"SELECT ono, amount FROM orders WHERE cust = 'C000359' OR cust LIKE 'C0013%' ORDER BY ono", "orders.dbf"},
};

// Runs SELECT statements through the engine's exported C functions. Prepare must succeed before
// Once, which calls the stored pointers without testing them. The pointer types come from the
// declarations in the header, so a changed signature is caught at compile time in Once.
struct SqlRun {
    decltype(&::SQLOpen) open = nullptr;
    decltype(&::XReadFirst) readFirst = nullptr;
    decltype(&::XReadNext) readNext = nullptr;
    decltype(&::XCloseTable) close = nullptr;
    int dbaseType = -1;
    std::string folder;

    bool Prepare(int type, const std::string& where) {
        // RTLD_DEFAULT searches only what is already loaded with global visibility in this
        // process, so the engine has to be started before this. A name that is not found gives
        // null, and the return value then reports failure.
        open = reinterpret_cast<decltype(open)>(dlsym(RTLD_DEFAULT, "SQLOpen"));
        readFirst = reinterpret_cast<decltype(readFirst)>(dlsym(RTLD_DEFAULT, "XReadFirst"));
        readNext = reinterpret_cast<decltype(readNext)>(dlsym(RTLD_DEFAULT, "XReadNext"));
        close = reinterpret_cast<decltype(close)>(dlsym(RTLD_DEFAULT, "XCloseTable"));
        dbaseType = type;
        folder = where;
        return open && readFirst && readNext && close;
    }

    // Seconds of the statement opened and every row read; the rows go to *rows.
    double Once(const char* sql, const char* file, uint32_t* rows) {
        std::string text = sql;
        // Replaces the first "orders" (six letters) by the quoted path, so FROM orders becomes
        // FROM "<folder>/orders.dbf". The table name must therefore be the first place where the
        // lowercase word appears in a statement. This is done before the clock starts.
        const size_t at = text.find("orders");
        text.replace(at, 6, "\"" + folder + "/" + file + "\"");
        const auto start = std::chrono::steady_clock::now();
        TableHandle* h = nullptr;
        OpenParameterBlock block{};
        if (open(nullptr, dbaseType, text.c_str(), &h, &block) != 0) return -1;
        std::vector<uint8_t> buffer(64 * 1024);
        // The id's size is taken from the opened table, so the buffer can only be made after the
        // open succeeded.
        std::vector<uint8_t> id(h->recordIdSize);
        // How many rows to ask for at a time, allowing 16 bytes on top of each record. A record
        // size of 48, for example, gives 65,536 / 64 = 1,024 rows a batch.
        const uint32_t perRead = static_cast<uint32_t>(buffer.size() / (h->recordSize + 16));
        // Passed by address and used both ways: it goes in as the number of rows wanted and comes
        // back as the number delivered.
        int32_t count = static_cast<int32_t>(perRead);
        *rows = 0;
        int r = readFirst(h, 0, reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(buffer.size()),
                          reinterpret_cast<SlotWord>(buffer.data()));
        while (r == 0 && count > 0) {
            *rows += static_cast<uint32_t>(count);
            // The id of the last row of the batch: each image starts with its own length.
            const uint8_t* image = buffer.data();
            // Steps over count - 1 images to stand on the last one. The images differ in length,
            // so its place cannot be computed from count alone.
            for (int32_t i = 1; i < count; ++i) image += *reinterpret_cast<const uint32_t*>(image);
            // The id lies behind 8 bytes, 4 bytes for each field and one more byte. For the two
            // fields selected here that is offset 17.
            std::memcpy(id.data(), image + 8 + 4 * h->fieldCount + 1, id.size());
            // The last read left its own row count here. Without setting it back, a short batch
            // would make all later ones as short.
            count = static_cast<int32_t>(perRead);
            // Continues after the row whose id was just copied. The copy is needed because this
            // call overwrites the buffer the id came from.
            r = readNext(h, 0, 0, reinterpret_cast<SlotWord>(id.data()), reinterpret_cast<SlotWord>(&count),
                         static_cast<SlotWord>(buffer.size()), reinterpret_cast<SlotWord>(buffer.data()));
        }
        // Closed before the result is judged, so the handle is released on failure too. Reading
        // may end with 0 and no rows or with -1020; any other code makes the run count as failed.
        // The closing is part of the measured time.
        close(h);
        if (r != 0 && r != -1020) return -1;
        return bench::Seconds(start);
    }
};

// The engine side: a started engine in its own folder, a document with the three joined tables,
// and timed runs of finds and sorts over the orders. Prepare comes first, since the other methods
// use the document and the table numbers it sets.
struct FindRun {
    // Declared before doc on purpose: members are destroyed in reverse order, so the document goes
    // while the engine interface it was built on still exists.
    FindSandbox box;
    std::unique_ptr<TestDocument> doc;
    uint16_t orders = 0, customers = 0, regions = 0;

    // Order matters here: the sharing choice and the driver copy come before the engine starts,
    // and the tables are written before the document opens them. Any failure up to the start
    // returns false, including a driver that is not found under the build folder.
    bool Prepare(bool unshared) {
        if (unshared && !bench::PreferUnsharedTables()) return false;
        // SQLOpen serves its rows through the scratch-table driver.
        const char* build = getenv("VLMR_BUILD_DIR");
        std::error_code error;
        std::filesystem::copy_file(std::string(build ? build : ".") + "/lib/vellomar/lqzdb.so",
                                   box.folder() + "/vellomar/lqzdb.so", error);
        if (error) return false;
        HostCallbackTable host{};
        if (box.Start(&host) != 0) return false;
        WriteTables(box.folder());
        doc = std::make_unique<TestDocument>(box.api);
        orders = doc->AddDbfTable(box.File("orders.dbf"), box.DbaseType(), "orders");
        customers = doc->AddDbfTable(box.File("customer.dbf"), box.DbaseType(), "customers");
        regions = doc->AddDbfTable(box.File("regions.dbf"), box.DbaseType(), "regions");
        // The two joins form a chain, orders to customers to regions. A find on a region field
        // thus reaches an order only through its customer, which is what makes it two joins away.
        doc->Join(orders, doc->FieldIndex(orders, "CUST"), customers, doc->FieldIndex(customers, "CUST"));
        doc->Join(customers, doc->FieldIndex(customers, "REGION"), regions, doc->FieldIndex(regions, "REGION"));
        return true;
    }

    // Builds a find from a condition typed as text on one field, or returns null if the text does
    // not parse. The calls take the address of f, so the pointer must be read again after each of
    // them. The caller frees the result with FndFree after its last run.
    EngineFind* Make(uint16_t table, const char* field, const char* text) {
        EngineFind* f = box.api.FndAlloc(1, 4);
        int first = -1;
        if (box.api.FndParse(text, &f, table, doc->FieldIndex(table, field), &first, doc->doc()) != 0) return nullptr;
        // Set on the last part, at index PartCount - 1, so it can only happen after FndParse has
        // added the parts.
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
        // A result that walks its ids fills the sort file as it is asked.
        while (box.api.FndExecMore(result, nullptr, nullptr, nullptr, 0, nullptr, doc->doc()) == 0) {
        }
        const double s = bench::Seconds(start);
        int32_t count = 0;
        box.api.FndExecCount(nullptr, result, &count);
        *found = static_cast<uint32_t>(count);
        box.api.dsortFree(sortNumber);
        box.api.FndResultFree(result);
        return s;
    }

    // A sort list of number fields of the orders, ascending.
    ExpressionList* SortList(const std::vector<const char*>& fields) {
        ExpressionList* list = nullptr;
        if (box.api.exprCreateS(&list) != 0) return nullptr;
        for (const char* name : fields) {
            // The ten bytes of one field reference: three leading bytes, the field id at offset 3,
            // the length at offset 7 and a zero at the end. memcpy is used because offsets 3 and 7
            // are not aligned for a 4-byte and a 2-byte value.
            uint8_t code[10] = {25, 21, kValueNumber};
            // FieldIndex counts from 0 and the field id from 1, hence the + 1.
            const uint32_t fieldId = MakeFieldId(orders, static_cast<uint16_t>(doc->FieldIndex(orders, name) + 1));
            const uint16_t length = 8;
            std::memcpy(code + 3, &fieldId, 4);
            std::memcpy(code + 7, &length, 2);
            // Each call appends to the list, so the first name is the main sort key and later
            // names only decide its ties. The finished list belongs to the caller, who frees it
            // with exprDelS.
            if (box.api.exprAddS(code, sizeof code, kValueNumber, 8, 1, &list) != 0) return nullptr;
        }
        return list;
    }

    // Seconds of every order sorted by the list and delivered; with `ids`, the order.
    double SortOnce(const ExpressionList* list, uint32_t* found, int* strategy, std::vector<uint32_t>* ids = nullptr) {
        const auto start = std::chrono::steady_clock::now();
        FindResult* result = nullptr;
        uint32_t sortNumber = 0;
        // A null find means no condition, so all orders take part and the list alone decides their
        // sequence.
        if (box.api.FndExecStart(nullptr, &result, nullptr, nullptr, 4, &sortNumber, list, nullptr, nullptr, strategy,
                                 orders, doc->doc()) != 0)
            return -1;
        int more = 0;
        while ((more = box.api.FndExecMore(result, nullptr, nullptr, nullptr, 0, nullptr, doc->doc())) == 0) {
        }
        const double s = bench::Seconds(start);
        // Any ending other than kFindMoreDone means the sort broke off, and its time would look
        // better than it is.
        if (more != kFindMoreDone) return -1;
        *found = 0;
        uint32_t id = 0;
        // Positions in the sort start at 1, so *found + 1 is the next one and the loop ends at the
        // first position that cannot be read. This reading back lies outside the measured time, so
        // collecting ids does not change the figure.
        while (box.api.ReadSort(sortNumber, *found + 1, &id) == 0) {
            ++*found;
            if (ids) ids->push_back(id);
        }
        box.api.dsortFree(sortNumber);
        box.api.FndResultFree(result);
        return s;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options(argc, argv);
    if (options.small) {
        // The ratios between the tables stay the same. 20,000 orders are still more than the
        // 10,000 records above which a field's index is built at its second find, so the small run
        // takes the same paths as the large one.
        g_orders = 20'000;
        g_customers = 2'000;
        g_regions = 1'000;
    }
    if (!getenv("VLMR_BUILD_DIR")) {
        // Climbs three levels from the real path of the program: <build>/a/b/program gives
        // <build>. It must be set before run.Prepare, which copies the driver from there.
        const std::string exe = std::filesystem::canonical("/proc/self/exe").string();
        setenv("VLMR_BUILD_DIR", std::filesystem::path(exe).parent_path().parent_path().parent_path().c_str(), 1);
    }
    FindRun run;
    if (!run.Prepare(options.unshared)) {
        std::fprintf(stderr, "the tables could not be prepared\n");
        return 1;
    }
    // With these cities 16,667 of 100,000 customers match, ten orders each, so 166,670 orders are
    // expected.
    EngineFind* joined = run.Make(run.customers, "CITY", "oslo");
    EngineFind* range = run.Make(run.orders, "AMOUNT", ">100 & <102");
    if (!joined || !range) return 1;
    // First runs: the indexes of the join key and of the range's field are
    // built (on a table of more than 10,000 records a field's first find
    // scans and its second builds the index).
    uint32_t joinFound = 0, rangeFound = 0;
    int joinStrategy = -1, rangeStrategy = -1;
    if (run.Once(joined, &joinFound, &joinStrategy) < 0 || run.Once(range, &rangeFound, &rangeStrategy) < 0 ||
        run.Once(range, &rangeFound, &rangeStrategy) < 0)
        return 1;
    // The scan looking up each order's customer (strategy 4).
    EngineFind* emptyCity = run.Make(run.customers, "CITY", "=");
    EngineFind* emptyZone = run.Make(run.regions, "ZONE", "=");
    if (!emptyCity || !emptyZone) return 1;
    // --syscalls prepare|range|scan|scan2|sql: the set-up and first runs only,
    // or also kRangeFinds range finds (for strace -c: system calls per find),
    // or one scan with joins (scan2: two joins away), or one SQLOpen of the
    // whole orders table by amount with every row read.
    if (!options.syscalls.empty()) {
        // "prepare" matches none of the cases below and so returns right after the first runs.
        // Subtracting its system calls from those of another mode leaves the calls of the finds
        // themselves. SQLite is not opened on any of these paths.
        if (options.syscalls == "range")
            for (int i = 0; i < kRangeFinds; ++i)
                if (run.Once(range, &rangeFound, &rangeStrategy) < 0) return 1;
        uint32_t scanFound = 0;
        int scanStrategy = -1;
        if (options.syscalls == "scan" && (run.Once(emptyCity, &scanFound, &scanStrategy) < 0 || scanStrategy != 4))
            return 1;
        if (options.syscalls == "scan2" && (run.Once(emptyZone, &scanFound, &scanStrategy) < 0 || scanStrategy != 4))
            return 1;
        if (options.syscalls == "sql") {
            SqlRun sql;
            uint32_t rows = 0;
            // The second statement has no WHERE, so anything but g_orders rows is a failure.
            if (!sql.Prepare(run.box.DbaseType(), run.box.folder()) ||
                sql.Once(kSelects[1][0], kSelects[1][1], &rows) < 0 || rows != g_orders)
                return 1;
        }
        return 0;
    }
    // --profile [--only join|range|scan]: our finds alone, for perf.
    if (options.profile) {
        uint32_t scanFound = 0;
        int scanStrategy = -1;
        // The scan is tested against its name directly, so it joins the profile only when asked
        // for; it would otherwise sit in the same profile as the indexed finds.
        for (int i = 0; i < options.runs; ++i)
            if ((options.Runs("join") && run.Once(joined, &joinFound, &joinStrategy) < 0) ||
                (options.Runs("range") && run.Once(range, &rangeFound, &rangeStrategy) < 0) ||
                (options.only == "scan" && run.Once(emptyCity, &scanFound, &scanStrategy) < 0))
                return 1;
        return 0;
    }
    SqliteRun sqlite;
    if (!sqlite.Prepare(run.box.folder())) {
        std::fprintf(stderr, "sqlite3 could not load the rows\n");
        return 1;
    }
    std::printf("orders %u, customers %u (%s), %d runs\n", g_orders, g_customers,
                options.unshared ? "unshared" : "shared", options.runs);
    // They start as true so that a part left out by --only does not turn the exit code into a
    // failure.
    bool findOk = true, sortOk = true, sqlOk = true;
    // --only find|sort|sql: one part.
    if (options.Runs("find")) {
        const uint64_t before = bench::g_allocations.load();
        const bench::SystemCalls joinCallsBefore = bench::CountSystemCalls();
        run.Once(joined, &joinFound, &joinStrategy);
        const uint64_t joinAllocations = bench::g_allocations.load() - before;
        // Serves as the end of the joined find and the start of the range find, so nothing that
        // makes system calls may be put between them.
        const bench::SystemCalls joinCallsAfter = bench::CountSystemCalls();
        const uint64_t beforeRange = bench::g_allocations.load();
        run.Once(range, &rangeFound, &rangeStrategy);
        const uint64_t rangeAllocations = bench::g_allocations.load() - beforeRange;
        const bench::SystemCalls rangeCallsAfter = bench::CountSystemCalls();

        uint32_t sqliteJoin = 0, sqliteRange = 0;
        const auto [join, peerJoin] = bench::RepeatInTurn(
            options.runs, [&] { return run.Once(joined, &joinFound, &joinStrategy); },
            [&] { return sqlite.Once(kJoinSql, &sqliteJoin); });
        const auto [ranged, peerRange] = bench::RepeatInTurn(
            options.runs, [&] { return run.Once(range, &rangeFound, &rangeStrategy); },
            [&] { return sqlite.Once(kRangeSql, &sqliteRange); });
        bench::PrintCallsPer("one joined find", joinCallsBefore, joinCallsAfter, joinFound, "found order");
        bench::PrintCallsPer("one range find", joinCallsAfter, rangeCallsAfter, rangeFound, "found record");
        std::printf("joined find: found %u (engine, strategy %d) and %u (sqlite3)\n", joinFound, joinStrategy, sqliteJoin);
        bench::PrintLine("find on the customers", join, "sqlite3 JOIN ... WHERE", peerJoin);
        std::printf("allocations of one joined find: %llu, %.4f per order\n",
                    static_cast<unsigned long long>(joinAllocations), static_cast<double>(joinAllocations) / g_orders);
        std::printf("range find: found %u (engine, strategy %d) and %u (sqlite3)\n", rangeFound, rangeStrategy,
                    sqliteRange);
        bench::PrintLine("indexed range find", ranged, "sqlite3 indexed WHERE", peerRange);
        // The second figure is printed as 0.00 when nothing was found, instead of dividing by
        // zero.
        std::printf("allocations of one range find: %llu, %.2f per found record\n",
                    static_cast<unsigned long long>(rangeAllocations),
                    rangeFound ? static_cast<double>(rangeAllocations) / rangeFound : 0.0);

        uint32_t scanFound = 0, sqliteScan = 0;
        int scanStrategy = -1;
        const uint64_t beforeScan = bench::g_allocations.load();
        const bench::SystemCalls scanCallsBefore = bench::CountSystemCalls();
        run.Once(emptyCity, &scanFound, &scanStrategy);
        const uint64_t scanAllocations = bench::g_allocations.load() - beforeScan;
        // Counted per order and not per found order, because the scan looks at every order whether
        // it matches or not.
        bench::PrintCallsPer("one scan with joins", scanCallsBefore, bench::CountSystemCalls(), g_orders, "order");
        std::printf("allocations of one scan with joins: %llu, %.4f per order\n",
                    static_cast<unsigned long long>(scanAllocations), static_cast<double>(scanAllocations) / g_orders);
        const auto [scanned, peerScan] = bench::RepeatInTurn(
            options.runs, [&] { return run.Once(emptyCity, &scanFound, &scanStrategy); },
            [&] { return sqlite.Once(kScanJoinSql, &sqliteScan); });
        std::printf("scan with joins: found %u (engine, strategy %d) and %u (sqlite3)\n", scanFound, scanStrategy,
                    sqliteScan);
        bench::PrintLine("scan looking up customers", scanned, "sqlite3 LEFT JOIN ... WHERE", peerScan);

        uint32_t deepFound = 0, sqliteDeep = 0;
        int deepStrategy = -1;
        const bench::SystemCalls deepCallsBefore = bench::CountSystemCalls();
        run.Once(emptyZone, &deepFound, &deepStrategy);
        bench::PrintCallsPer("one scan two joins away", deepCallsBefore, bench::CountSystemCalls(), g_orders, "order");
        const auto [deep, peerDeep] = bench::RepeatInTurn(
            options.runs, [&] { return run.Once(emptyZone, &deepFound, &deepStrategy); },
            [&] { return sqlite.Once(kScanTwoJoinsSql, &sqliteDeep); });
        std::printf("scan two joins away: found %u (engine, strategy %d) and %u (sqlite3)\n", deepFound, deepStrategy,
                    sqliteDeep);
        bench::PrintLine("scan looking up regions", deep, "sqlite3 LEFT JOIN x2 ... WHERE", peerDeep);

        // Equal counts alone would not show that the intended path was measured, so the range find
        // must also report strategy 3 and both scans strategy 4. The joined find's strategy is
        // only printed.
        findOk = join.ok() && peerJoin.ok() && ranged.ok() && peerRange.ok() && scanned.ok() && peerScan.ok() &&
                 joinFound == sqliteJoin && rangeFound == sqliteRange && rangeStrategy == 3 &&
                 scanFound == sqliteScan && scanStrategy == 4 && deep.ok() && peerDeep.ok() &&
                 deepFound == sqliteDeep && deepStrategy == 4;
    }
    if (options.Runs("sort")) {
        // Sorts of the whole table; the first run builds the amount's index.
        ExpressionList* byAmount = run.SortList({"AMOUNT"});
        ExpressionList* byTwo = run.SortList({"AMOUNT", "ONO"});
        if (!byAmount || !byTwo) return 1;
        uint32_t sortFound = 0, twoFound = 0, sqliteSorted = 0, sqliteTwo = 0;
        int sortStrategy = -1, twoStrategy = -1;
        std::vector<uint32_t> oursInOrder, oursTwoInOrder;
        // These runs are not timed. They take the cost of the index build out of the comparison
        // and collect the ids, which are compared with SQLite's only under --small.
        if (run.SortOnce(byAmount, &sortFound, &sortStrategy, &oursInOrder) < 0 ||
            run.SortOnce(byTwo, &twoFound, &twoStrategy, &oursTwoInOrder) < 0)
            return 1;
        // Ties of the amount come in record order on both sides.
        const bool sameOrder = !options.small || (oursInOrder == SqliteIds(sqlite.db, kSortSql) &&
                                                  oursTwoInOrder == SqliteIds(sqlite.db, kTwoKeySortSql));
        const auto [sorted, peerSorted] = bench::RepeatInTurn(
            options.runs, [&] { return run.SortOnce(byAmount, &sortFound, &sortStrategy); },
            [&] { return sqlite.Once(kSortSql, &sqliteSorted); });
        const auto [twoKeys, peerTwoKeys] = bench::RepeatInTurn(
            options.runs, [&] { return run.SortOnce(byTwo, &twoFound, &twoStrategy); },
            [&] { return sqlite.Once(kTwoKeySortSql, &sqliteTwo); });
        std::printf("sorts: %u and %u orders (engine, strategy %d), %u and %u (sqlite3)%s\n", sortFound, twoFound,
                    sortStrategy, sqliteSorted, sqliteTwo, options.small ? (sameOrder ? ", same order" : ", ORDER DIFFERS") : "");
        bench::PrintLine("sort by amount (index)", sorted, "sqlite3 ORDER BY amount", peerSorted);
        bench::PrintLine("sort by amount, number", twoKeys, "sqlite3 ORDER BY amount, ono", peerTwoKeys);
        // The lists are only read by the sorts, so one of each serves all runs and is freed once
        // the last has ended.
        run.box.api.exprDelS(byAmount);
        run.box.api.exprDelS(byTwo);

        sortOk = sorted.ok() && peerSorted.ok() && twoKeys.ok() && peerTwoKeys.ok() && sortFound == sqliteSorted &&
                 twoFound == sqliteTwo && sameOrder;
    }
    if (options.Runs("sql")) {
        SqlRun sql;
        if (!sql.Prepare(run.box.DbaseType(), run.box.folder())) return 1;
        // At full size the three statements should give 10,000 rows (amounts from 790.50 up), all
        // 1,000,000, and 1,010: customer 359 and the hundred codes C001300 to C001399, ten orders
        // each.
        for (const auto& select : kSelects) {
            // Plain names: a lambda cannot capture a structured binding in C++20.
            const char* statement = select[0];
            const char* file = select[1];
            uint32_t ours = 0, theirs = 0;
            const auto [engine, peer] = bench::RepeatInTurn(
                options.runs, [&] { return sql.Once(statement, file, &ours); },
                [&] { return sqlite.Once(statement, &theirs); });
            std::printf("%s: %u rows (SQLOpen) and %u (sqlite3)\n", statement, ours, theirs);
            bench::PrintLine("SQLOpen and read", engine, "sqlite3", peer);
            // One more run of ours for its read calls and allocations per row.
            const bench::SystemCalls callsBefore = bench::CountSystemCalls();
            const uint64_t allocationsBefore = bench::g_allocations.load();
            uint32_t counted = 0;
            sql.Once(statement, file, &counted);
            const bench::SystemCalls calls = bench::CountSystemCalls();
            // Stands in as the divisor when no row was read, so the ratios below stay finite.
            const double rows = counted ? static_cast<double>(counted) : 1.0;
            std::printf("per row of SQLOpen: %.3f read calls, %.3f write calls, %.3f allocations\n",
                        static_cast<double>(calls.reads - callsBefore.reads) / rows,
                        static_cast<double>(calls.writes - callsBefore.writes) / rows,
                        static_cast<double>(bench::g_allocations.load() - allocationsBefore) / rows);
            // One statement that fails or differs keeps this false for the rest of the loop, while
            // the remaining statements are still run and printed.
            sqlOk = sqlOk && engine.ok() && peer.ok() && ours == theirs;
        }
    }
    // Freed through the engine interface held by run, so this has to come before run goes out of
    // scope.
    run.box.api.FndFree(joined);
    run.box.api.FndFree(range);
    run.box.api.FndFree(emptyCity);
    run.box.api.FndFree(emptyZone);
    // The exit code judges correctness only: failed runs, differing counts, order or strategy give
    // 1, and being slower than SQLite does not.
    return findOk && sortOk && sqlOk ? 0 : 1;
}
