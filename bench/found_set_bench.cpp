// A find with two conditions and a sort on a text key run for a view over a
// dBASE table of 1,000,000 records (FindRunForView), then the whole found
// set read through the rows of the view (RowMoveTableRecord), beside
// sqlite3 stepping SELECT ... WHERE ... ORDER BY over the same rows in this
// process. Min and median over several runs, their ratios, and the read and
// write system calls and allocations per record of our side are printed.
// The view sort: the whole table sorted on CITY as the sort command of a view
// does (SortViewByFields' run), with the peak memory it takes above the
// table's open size, beside sqlite3 stepping ORDER BY CITY COLLATE NOCASE.
// --small for CI; --runs N; --profile runs only our side (for perf);
// --only find|sort picks one of them. Runs under the tests' engine starter.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "engine_start.h"
#include "condition_matrix.h"
#include "dbf_head.h"
#include "expression_parts.h"
#include "find_compile.h"
#include "find_record.h"
#include "find_run.h"
#include "found_set.h"
#include "found_set_services.h"
#include "field_values.h"
#include "formulas.h"
#include "linked_engine.h"
#include "names.h"
#include "open_document.h"
#include "qengine.h"
#include "rec_pos.h"
#include "rows.h"
#include "schema.h"
#include "table_helpers.h"
#include "table_open.h"
#include "view_context.h"
#include "view_data_state.h"
#include "vlmrexpr.h"

// The counting operator new frees with free(), as it allocates with malloc().
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
BENCH_COUNT_ALLOCATIONS

namespace {

namespace fs = std::filesystem;

uint32_t g_records = 1'000'000;
const char* const kCities[] = {"Berlin", "Bern", "Paris", "Oslo", "Rome", "Bonn", "Lima", "Baku"};

// Names in a scattered order so that the sort has work to do.
uint32_t NameOf(uint32_t item) { return static_cast<uint32_t>((uint64_t{item} * 2654435761u) % 100'000'000u); }
double AmountOf(uint32_t item) { return (item * 37u % 1000u) + 0.25; }
const char* CityOf(uint32_t item) { return kCities[item % 8]; }

void WriteTable(const std::string& folder) {
    std::ofstream items(folder + "/ITEMS.DBF", std::ios::binary);
    items << bench::DbfHead({{"ITEMNO", 'N', 8, 0}, {"NAME", 'C', 20, 0}, {"AMOUNT", 'N', 10, 2}, {"CITY", 'C', 12, 0}},
                            g_records);
    char text[80];
    for (uint32_t i = 1; i <= g_records; ++i) {
        std::snprintf(text, sizeof text, " %8uItem %08u%7s%10.2f%-12s", i, NameOf(i), "", AmountOf(i), CityOf(i));
        items.write(text, 1 + 8 + 20 + 10 + 12);
    }
    items.put(0x1A);
}

sqlite3* SqliteTable() {
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) return nullptr;
    sqlite3_exec(db, "CREATE TABLE items (ITEMNO INTEGER, NAME TEXT, AMOUNT REAL, CITY TEXT); BEGIN", nullptr,
                 nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO items VALUES (?, ?, ?, ?)", -1, &s, nullptr);
    char name[32];
    for (uint32_t i = 1; i <= g_records; ++i) {
        std::snprintf(name, sizeof name, "Item %08u", NameOf(i));
        sqlite3_bind_int(s, 1, static_cast<int>(i));
        sqlite3_bind_text(s, 2, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(s, 3, AmountOf(i));
        sqlite3_bind_text(s, 4, CityOf(i), -1, SQLITE_STATIC);
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return db;
}

std::vector<int> SqliteSelect(sqlite3* db) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT ITEMNO FROM items WHERE AMOUNT > 500 AND lower(CITY) LIKE 'b%' ORDER BY NAME COLLATE "
                       "NOCASE",
                       -1, &s, nullptr);
    std::vector<int> numbers;
    while (sqlite3_step(s) == SQLITE_ROW) numbers.push_back(sqlite3_column_int(s, 0));
    sqlite3_finalize(s);
    return numbers;
}

uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }
int SchemaTexts(int id, char* buffer, int size) {
    std::snprintf(buffer, static_cast<size_t>(size), "%s", id == schema::kStringNoField ? "NoField" : "");
    return static_cast<int>(std::strlen(buffer));
}

class FoundSetRun {
public:
    bool Open(const std::string& folder) {
        const bench::StartedEngine engine = bench::StartEngineForDbase(&host_);
        started_ = engine.started;
        dbaseType_ = engine.dbaseType;
        if (!started_) return false;
        schema::SetPreferenceReader(&NoPreference);
        schema::SetStringReader(&SchemaTexts);
        doc_ = schema::DocCreate("found", 0);
        if (!doc_ || !Attach(1, folder + "/ITEMS.DBF") || !app::DocLayoutRecPosFor(doc_)) return false;
        app::CurrentView().document = doc_;
        app::CurrentView().view = &view_;
        rows::InstallRowsServices();
        foundsets::InstallFoundSetServices();
        if (!foundsets::ViewDataStateCreate(&view_, doc_, 1, 0)) return false;
        row_ = app::RecPosAllocFor(doc_, 0);
        // AMOUNT > 500 and CITY beginning with b, sorted by NAME.
        find_ = finds::FindNewSlot(doc_, true);
        finds::FindRecord* f = finds::FindAt(doc_, find_);
        if (!f) return false;
        finds::FindAddRef(doc_, find_);
        char* amount = schema::DocHeapStrDup(">500", doc_->segment);
        char* city = schema::DocHeapStrDup("b", doc_->segment);
        finds::ConditionCell* request = finds::MatrixRow(f->matrix, 0);
        if (finds::FindMatrixSetCell(MakeFieldId(1, 3), request, f->matrix->columns, amount) != 1 ||
            finds::FindMatrixSetCell(MakeFieldId(1, 4), request, f->matrix->columns, city) != 1 ||
            (finds::FindCompile(doc_, f), !f->engineFind))
            return false;
        // AMOUNT above 900 or below 50, unsorted: the engine delivers it as
        // the view reads on.
        orFind_ = finds::FindNewSlot(doc_, true);
        finds::FindRecord* o = finds::FindAt(doc_, orFind_);
        if (!o || !finds::FindMatrixAppendRow(doc_, o)) return false;
        finds::FindAddRef(doc_, orFind_);
        const char* const amounts[] = {">900", "<50"};
        for (uint16_t r = 0; r < 2; ++r)
            if (finds::FindMatrixSetCell(MakeFieldId(1, 3), finds::MatrixRow(o->matrix, r), o->matrix->columns,
                                         schema::DocHeapStrDup(amounts[r], doc_->segment)) != 1)
                return false;
        finds::FindCompile(doc_, o);
        if (!o->engineFind) return false;
        uint8_t* block = nullptr;
        if (schema::FormulaCompile("NAME", doc_, 1, 0, &block) != 0) return false;
        viewbind::ListAppendBlock(&sort_, block);
        schema::FormulaFree(block);
        block = nullptr;
        if (schema::FormulaCompile("CITY", doc_, 1, 0, &block) != 0) return false;
        viewbind::ListAppendBlock(&citySort_, block);
        schema::FormulaFree(block);
        return row_ != nullptr && sort_ != nullptr && citySort_ != nullptr;
    }
    ~FoundSetRun() {
        foundsets::ViewDataStateRelease(&view_);
        if (sort_) exprDelS(sort_);
        if (citySort_) exprDelS(citySort_);
        if (row_) app::RecPosFree(row_);
        if (doc_) {
            if (find_) finds::FindRelease(doc_, find_);
            if (orFind_) finds::FindRelease(doc_, orFind_);
            app::DocFreeRecPos(doc_);
            docopen::DocCloseAndDestroy(doc_);
        }
        if (started_) XExit();
    }
    // One run and one read of the whole found set; the item numbers in order.
    int Once(std::vector<int>* numbers) {
        const auto start = std::chrono::steady_clock::now();
        if (const int status = foundsets::FindRunForView(find_, sort_, 0, nullptr)) return status;
        findSeconds = bench::Seconds(start);
        numbers->clear();
        for (int moved = rows::RowMoveTableRecord(row_, 1, rows::kMoveFirst); moved == 1;
             moved = rows::RowMoveTableRecord(row_, 1, rows::kMoveNext))
            numbers->push_back(ItemNumber());
        return 0;
    }
    // The "or" find: the seconds until its first record shows, then every
    // record read on; the item numbers in order.
    int OrFind(std::vector<int>* numbers, double* firstSeconds) {
        const auto start = std::chrono::steady_clock::now();
        if (const int status = foundsets::FindRunForView(orFind_, nullptr, 0, nullptr)) return status;
        numbers->clear();
        int moved = rows::RowMoveTableRecord(row_, 1, rows::kMoveFirst);
        *firstSeconds = bench::Seconds(start);
        for (; moved == 1; moved = rows::RowMoveTableRecord(row_, 1, rows::kMoveNext)) numbers->push_back(ItemNumber());
        return 0;
    }

    // The view back to the whole table unsorted, as after opening it.
    void DropFoundSet() {
        foundsets::ViewDataState* state = foundsets::CurrentDataState();
        foundsets::FoundSetFree(doc_, state->foundSet);
        foundsets::ViewDataStateSetFoundSet(state, nullptr);
    }
    // The view's sort command on CITY over the whole table, then its first
    // screen of records read; their item numbers.
    int SortByCity(std::vector<int>* numbers, uint32_t screen) {
        if (const int status = foundsets::FindRunForView(finds::kCurrentFind, citySort_, 0, nullptr)) return status;
        numbers->clear();
        for (int moved = rows::RowMoveTableRecord(row_, 1, rows::kMoveFirst); moved == 1 && numbers->size() < screen;
             moved = rows::RowMoveTableRecord(row_, 1, rows::kMoveNext))
            numbers->push_back(ItemNumber());
        return 0;
    }

private:
    int ItemNumber() {
        FieldDescriptor scratch{};
        const TableRecord* t = doc_->tables[0];
        const FieldDescriptor* d = schema::FldDescriptor(t, &t->fields[0], &scratch);
        const void* value = DataBuffGetValuePtr(d, rows::RowRecord(row_, 1));
        double number = 0;
        if (value) std::memcpy(&number, value, sizeof number);
        return static_cast<int>(number);
    }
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
    uint16_t find_ = 0, orFind_ = 0;
    ExpressionList* sort_ = nullptr;
    ExpressionList* citySort_ = nullptr;
    int view_ = 0;

public:
    double findSeconds = 0;   // of the last run: the find and sort alone
};

bench::Options Options(int* runs) {
    std::vector<std::string> argvs = ::testing::internal::GetArgvs();
    std::vector<char*> argv;
    for (std::string& a : argvs) argv.push_back(a.data());
    const bench::Options options(static_cast<int>(argv.size()), argv.data());
    *runs = options.runs;
    if (options.small) {
        g_records = 20'000;
        *runs = 2;
    }
    return options;
}

// The table, written once per process.
std::string TableFolder() {
    static const std::string folder = [] {
        const std::string f = schema_test::EngineFolder() + "/bench";
        fs::create_directories(f);
        WriteTable(f);
        return f;
    }();
    return folder;
}

TEST(FoundSetBench, FindAndSortedReadBesideSqlite) {
    int runs = 0;
    const bench::Options options = Options(&runs);
    if (!options.Runs("find")) GTEST_SKIP();
    FoundSetRun run;
    ASSERT_TRUE(run.Open(TableFolder()));
    std::vector<int> ours, theirs;
    // For a profiler: only our side, --runs times.
    if (options.profile) {
        for (int i = 0; i < runs; ++i) ASSERT_EQ(run.Once(&ours), 0);
        std::printf("%zu found\n", ours.size());
        return;
    }
    sqlite3* db = SqliteTable();
    ASSERT_NE(db, nullptr);
    std::vector<double> findTimes;
    bench::SystemCalls before{}, after{};
    uint64_t allocationsBefore = 0, allocationsAfter = 0;
    const auto [a, b] = bench::RepeatInTurn(
        runs,
        [&] {
            before = bench::CountSystemCalls();
            allocationsBefore = bench::g_allocations.load();
            const auto start = std::chrono::steady_clock::now();
            const int status = run.Once(&ours);
            const double seconds = bench::Seconds(start);
            findTimes.push_back(run.findSeconds);
            after = bench::CountSystemCalls();
            allocationsAfter = bench::g_allocations.load();
            return status == 0 ? seconds : -1.0;
        },
        [&] {
            const auto start = std::chrono::steady_clock::now();
            theirs = SqliteSelect(db);
            return bench::Seconds(start);
        });
    sqlite3_close(db);
    ASSERT_TRUE(a.ok());
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(ours, theirs) << "both sides give the same records in the same order";
    const double records = static_cast<double>(g_records);
    std::printf("%u records, %zu found\n", g_records, ours.size());
    bench::PrintLine("find, sort, read (ours)", a, "sqlite3 WHERE ORDER BY", b);
    std::sort(findTimes.begin(), findTimes.end());
    std::printf("of ours, the find and sort alone: min %.4f s median %.4f s\n", findTimes.front(),
                findTimes[findTimes.size() / 2]);
    std::printf("per record of the table: %.4f read/write system calls, %.4f allocations\n",
                static_cast<double>(after.reads + after.writes - before.reads - before.writes) / records,
                static_cast<double>(allocationsAfter - allocationsBefore) / records);
}

// An unsorted "or" find whose records the engine delivers as the view reads
// on: the time until the first record shows and until the last, beside
// sqlite3's first row and last row of the same selection (a scan of the
// table in rowid order).
TEST(FoundSetBench, FirstRecordOfAnOpenResultBesideSqlite) {
    int runs = 0;
    const bench::Options options = Options(&runs);
    if (options.profile || !options.Runs("find")) GTEST_SKIP() << "the profile covers the sorted find";
    FoundSetRun run;
    ASSERT_TRUE(run.Open(TableFolder()));
    sqlite3* db = SqliteTable();
    ASSERT_NE(db, nullptr);
    std::vector<int> ours, theirs;
    std::vector<double> ourFirst, theirFirst;
    const auto [a, b] = bench::RepeatInTurn(
        runs,
        [&] {
            double first = 0;
            const auto start = std::chrono::steady_clock::now();
            const int status = run.OrFind(&ours, &first);
            ourFirst.push_back(first);
            return status == 0 ? bench::Seconds(start) : -1.0;
        },
        [&] {
            const auto start = std::chrono::steady_clock::now();
            sqlite3_stmt* s = nullptr;
            sqlite3_prepare_v2(db, "SELECT ITEMNO FROM items WHERE AMOUNT > 900 OR AMOUNT < 50", -1, &s, nullptr);
            theirs.clear();
            for (int row = sqlite3_step(s); row == SQLITE_ROW; row = sqlite3_step(s)) {
                if (theirs.empty()) theirFirst.push_back(bench::Seconds(start));
                theirs.push_back(sqlite3_column_int(s, 0));
            }
            sqlite3_finalize(s);
            return bench::Seconds(start);
        });
    sqlite3_close(db);
    ASSERT_TRUE(a.ok());
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(ours, theirs) << "both sides give the same records in the same order";
    std::sort(ourFirst.begin(), ourFirst.end());
    std::sort(theirFirst.begin(), theirFirst.end());
    std::printf("%u records, %zu found by the or find\n", g_records, ours.size());
    bench::PrintLine("first record (ours)", {ourFirst.front(), ourFirst[ourFirst.size() / 2]}, "sqlite3 first row",
                     {theirFirst.front(), theirFirst[theirFirst.size() / 2]});
    bench::PrintLine("every record (ours)", a, "sqlite3 every row", b);
}

// The process's resident and peak resident bytes (Linux's VmRSS and VmHWM).
struct Resident {
    uint64_t now = 0, peak = 0;
};
Resident ResidentBytes() {
    Resident r;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        unsigned long long kb = 0;
        if (std::sscanf(line.c_str(), "VmRSS: %llu kB", &kb) == 1) r.now = kb * 1024;
        if (std::sscanf(line.c_str(), "VmHWM: %llu kB", &kb) == 1) r.peak = kb * 1024;
    }
    return r;
}
// Starts the peak over from the resident size now (false where the kernel
// does not offer it).
bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good();
}

std::vector<int> SqliteByCity(sqlite3* db, const char* order, uint32_t limit) {
    sqlite3_stmt* s = nullptr;
    const std::string sql = std::string("SELECT ITEMNO, CITY FROM items ORDER BY ") + order;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    std::vector<int> numbers;
    for (int row = sqlite3_step(s); row == SQLITE_ROW; row = sqlite3_step(s))
        if (numbers.size() < limit) numbers.push_back(sqlite3_column_int(s, 0));
    sqlite3_finalize(s);
    return numbers;
}

// The view's sort on CITY (a field of eight values: long runs of ties) from
// the key to the first screen, beside sqlite3 stepping every row of ORDER BY
// CITY COLLATE NOCASE; the peak memory of our sort above the open table.
TEST(FoundSetBench, ViewSortBesideSqlite) {
    int runs = 0;
    const bench::Options options = Options(&runs);
    if (!options.Runs("sort")) GTEST_SKIP();
    constexpr uint32_t kScreen = 40;
    FoundSetRun run;
    ASSERT_TRUE(run.Open(TableFolder()));
    std::vector<int> ours, theirs;
    if (options.profile) {
        for (int i = 0; i < runs; ++i) {
            run.DropFoundSet();
            ASSERT_EQ(run.SortByCity(&ours, kScreen), 0);
        }
        return;
    }
    sqlite3* db = SqliteTable();
    ASSERT_NE(db, nullptr);
    uint64_t peakAbove = 0;
    bool peakKnown = true;
    const auto [a, b] = bench::RepeatInTurn(
        runs,
        [&] {
            run.DropFoundSet();
            const Resident open = ResidentBytes();
            peakKnown = peakKnown && ResetPeak();
            const auto start = std::chrono::steady_clock::now();
            const int status = run.SortByCity(&ours, kScreen);
            const double seconds = bench::Seconds(start);
            const Resident after = ResidentBytes();
            peakAbove = std::max(peakAbove, after.peak > open.now ? after.peak - open.now : 0);
            return status == 0 ? seconds : -1.0;
        },
        [&] {
            const auto start = std::chrono::steady_clock::now();
            theirs = SqliteByCity(db, "CITY COLLATE NOCASE", kScreen);
            return bench::Seconds(start);
        });
    // Equal cities stay in record order: the same first screen as sqlite3's
    // with the record number as the second key.
    theirs = SqliteByCity(db, "CITY COLLATE NOCASE, ITEMNO", kScreen);
    sqlite3_close(db);
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(ours, theirs) << "both sides give the same records in the same order";
    std::printf("%u records sorted on CITY\n", g_records);
    bench::PrintLine("view sort, first screen", a, "sqlite3 ORDER BY every row", b);
    if (peakKnown)
        std::printf("peak memory of the sort above the open table: %.1f MB, %.1f bytes per record\n",
                    static_cast<double>(peakAbove) / 1e6, static_cast<double>(peakAbove) / g_records);
}

}  // namespace
