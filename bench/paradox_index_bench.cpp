// The Paradox driver's secondary indexes: an index on a text column built
// over a keyed table through the Index slot (the build sorts every record's
// entry and writes the index files), and equal searches through it with the
// Search slot, beside SQLite's CREATE INDEX and indexed lookups on the same
// rows (the sqlite3 library from Debian, in this process). Min and median
// over several runs, their ratios, the allocations per record (build) and
// per search, and the read and write system calls of the last build and
// search run are printed. Small size with --small (CI).
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <paradox.h>
}

#include "bench_runs.h"
#include "byte_order.h"
#include "px_driver_state.h"
#include "px_slots.h"
#include "px_table.h"
#include "px_values.h"
#include "pxlib_keyed.h"

// Compares building and searching a secondary index on a text column in a Paradox table and in
// SQLite. Both tables are filled with the same generated rows, and both sides get the same list of
// names to look up, some of them absent. On each side a build opens the table and leaves it open,
// and the search that follows uses that handle and closes it, so the two must run as a pair. The
// exit status requires that all timings succeeded and that both sides found the same number of
// records.
BENCH_COUNT_ALLOCATIONS

namespace {

uint32_t g_rows = 1'000'000;
uint32_t g_searches = 100'000;
// A small run has 20,000 rows, fewer than this cycle, so no name occurs twice there.
constexpr uint32_t kNameCycle = 50'000;

// Names repeat every kNameCycle rows, so each name has rows / kNameCycle records.
std::string Name(uint32_t id) {
    // Two letters and ten digits give 12 characters, the exact width of the NAME column.
    // Multiplying by 7919 scatters neighbouring ids: id 1 gives 7919 and id 7 gives 55433 % 50000
    // = 5433, so rows do not arrive in name order.
    char name[16];
    std::snprintf(name, sizeof name, "NM%010u", (id * 7919u) % kNameCycle);
    return name;
}

// Lays out one record in the table's field encoding: 4 bytes of id, 12 of name from byte 4, and 8
// of amount from byte 16, 24 in all. These widths must agree with the columns given to
// WriteKeyedTable.
std::string Stored(uint32_t id) {
    std::string s(24, '\0');
    auto* p = reinterpret_cast<uint8_t*>(s.data());
    lqpdx::PutLongField(static_cast<int32_t>(id), p);
    lqpdx::PutTextField(Name(id), 12, p + 4);
    lqpdx::PutNumberField((id % 1000) * 0.25, p + 16);
    return s;
}

// The key list of the NAME column: one ascending plain field reference.
std::vector<uint8_t> NameKeyList() {
    // The list is 46 bytes in three parts of 14, 20 and 12 bytes, zero except where set below. The
    // 34 written at byte 14 equals 14 + 20, the position where the last part begins.
    std::vector<uint8_t> list(14 + 20 + 12, 0);
    bytes::Put32(list.data() + 10, 1);
    bytes::Put32(list.data() + 14, 34);
    bytes::Put32(list.data() + 30, 1);
    list[34] = 21;
    bytes::Put16(list.data() + 36, 1);
    return list;
}

// Byte 0 stays zero and the text starts at byte 1. A 12-character name fills bytes 1 to 12,
// leaving byte 13 as a zero terminator; a longer name would need a larger key.
std::vector<uint8_t> SearchKey(const std::string& name) {
    std::vector<uint8_t> k(14, 0);
    std::memcpy(k.data() + 1, name.data(), name.size());
    return k;
}

bench::SystemCalls Since(const bench::SystemCalls& before) {
    const bench::SystemCalls now = bench::CountSystemCalls();
    return {now.reads - before.reads, now.writes - before.writes};
}

// Build opens the table and stores the handle and index slot that Search needs, and Search closes
// the table again. The counters are replaced on each run, so they describe the last one.
struct Ours {
    std::string stem;
    std::vector<std::vector<uint8_t>> keys;
    uint64_t buildAllocations = 0, searchAllocations = 0, found = 0;
    bench::SystemCalls buildCalls, searchCalls;  // of the last run
    TableHandle* table = nullptr;
    int32_t slot = 0;

    double Build() {
        // The index files of the previous run are removed before the table is opened, so each run
        // builds the index from nothing.
        for (const char* ext : {".X02", ".Y02", ".XG0", ".YG0"}) std::filesystem::remove(stem + ext);
        SlotWord block[2] = {lqpdx::kOpenNoCompanion, 0};
        if (OpenTable(0, (stem + ".DB").c_str(), &table, block, nullptr) != 0) return -1;
        // SQLite compares text case-sensitively by default, and this gives the driver's index the
        // same rule.
        lqpdx::AsPx(table)->caseInsensitive = false;
        const std::vector<uint8_t> list = NameKeyList();
        const uint64_t before = bench::g_allocations.load();
        const bench::SystemCalls callsBefore = bench::CountSystemCalls();
        const auto start = std::chrono::steady_clock::now();
        // Only this call is timed. On success it sets slot, which names the new index in the
        // searches.
        const int r = Index(table, list.data(), &slot, 1, nullptr);
        const double s = bench::Seconds(start);
        buildAllocations = bench::g_allocations.load() - before;
        buildCalls = Since(callsBefore);
        return r == 0 ? s : -1;
    }
    // Looks up each key and adds up the records returned. Needs a successful Build beforehand for
    // the open table and the slot.
    double Search() {
        std::vector<uint8_t> space(256);
        const uint64_t before = bench::g_allocations.load();
        const bench::SystemCalls callsBefore = bench::CountSystemCalls();
        const auto start = std::chrono::steady_clock::now();
        found = 0;
        for (const std::vector<uint8_t>& key : keys) {
            // At most one record is asked for per key, and the call replaces count with the number
            // delivered. It must be set again for each key, or a miss would carry over into the
            // next request.
            int32_t count = 1;
            if (::Search(table, slot, key.data(), 0, &count, static_cast<SlotWord>(space.size()),
                         reinterpret_cast<RecordBuffer*>(space.data())) != 0)
                return -1;
            found += static_cast<uint64_t>(count);
        }
        const double s = bench::Seconds(start);
        searchAllocations = bench::g_allocations.load() - before;
        searchCalls = Since(callsBefore);
        // Closing comes after the clock and counters are read, and it lets the next Build remove
        // the files and open the table afresh.
        CloseTable(table);
        table = nullptr;
        return s;
    }
};

// Mirrors the driver's side: Fill opens and closes the database by itself, while Build leaves it
// open for Search to close.
struct Theirs {
    std::string path;
    std::vector<std::string> names;
    sqlite3* db = nullptr;
    uint64_t found = 0;

    bool Fill(uint32_t rows) {
        std::filesystem::remove(path);
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
        bool ok = sqlite3_exec(db, "CREATE TABLE t(id INTEGER NOT NULL PRIMARY KEY, name TEXT, amt REAL); BEGIN",
                               nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_stmt* row = nullptr;
        ok = ok && sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?, ?)", -1, &row, nullptr) == SQLITE_OK;
        for (uint32_t id = 1; ok && id <= rows; ++id) {
            const std::string name = Name(id);
            sqlite3_bind_int(row, 1, static_cast<int>(id));
            sqlite3_bind_text(row, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(row, 3, (id % 1000) * 0.25);
            ok = sqlite3_step(row) == SQLITE_DONE;
            sqlite3_reset(row);
        }
        sqlite3_finalize(row);
        ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        db = nullptr;
        return ok;
    }
    double Build() {
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return -1;
        // The old index is dropped before the clock starts, so only its creation is measured. IF
        // EXISTS covers the first run, which has none.
        sqlite3_exec(db, "DROP INDEX IF EXISTS byname", nullptr, nullptr, nullptr);
        const auto start = std::chrono::steady_clock::now();
        const bool ok = sqlite3_exec(db, "CREATE INDEX byname ON t(name)", nullptr, nullptr, nullptr) == SQLITE_OK;
        return ok ? bench::Seconds(start) : -1;
    }
    double Search() {
        sqlite3_stmt* q = nullptr;
        // LIMIT 1 matches the single record the driver is asked for. Without it a repeated name
        // would return several rows and the two totals would differ.
        if (sqlite3_prepare_v2(db, "SELECT id, name, amt FROM t WHERE name = ? LIMIT 1", -1, &q, nullptr) != SQLITE_OK)
            return -1;
        const auto start = std::chrono::steady_clock::now();
        found = 0;
        for (const std::string& name : names) {
            // SQLITE_STATIC avoids a copy, which is valid because the strings in names stay
            // unchanged throughout the search.
            sqlite3_bind_text(q, 1, name.c_str(), -1, SQLITE_STATIC);
            while (sqlite3_step(q) == SQLITE_ROW) ++found;
            sqlite3_reset(q);
        }
        const double s = bench::Seconds(start);
        sqlite3_finalize(q);
        sqlite3_close(db);
        db = nullptr;
        return s;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options(argc, argv);
    if (options.small) {
        g_rows = 20'000;
        g_searches = 5'000;
    }
    // An unset or empty TMPDIR falls back to /tmp.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/paradox_index_bench.XXXXXX";
    // mkdtemp replaces the trailing X characters in place, so it needs a writable, zero-terminated
    // buffer.
    std::vector<char> folder(pattern.begin(), pattern.end());
    folder.push_back(0);
    if (!mkdtemp(folder.data())) return 1;
    PX_boot();

    Ours ours;
    ours.stem = std::string(folder.data()) + "/ROWS";
    {
        // The inner scope frees the prepared records, 24 bytes of data per row, before any timing
        // begins.
        std::vector<std::string> records;
        records.reserve(g_rows);
        for (uint32_t id = 1; id <= g_rows; ++id) records.push_back(Stored(id));
        if (!WriteKeyedTable(ours.stem, {{"ID", pxfLong, 4}, {"NAME", pxfAlpha, 12}, {"AMT", pxfNumber, 8}}, 1,
                             records, true))
            return 1;
    }
    Theirs theirs;
    theirs.path = std::string(folder.data()) + "/rows.db";
    if (!theirs.Fill(g_rows)) return 1;
    std::mt19937 random(7);
    for (uint32_t i = 0; i < g_searches; ++i) {
        // One in ten names is not in the table.
        const uint32_t id = static_cast<uint32_t>(random() % g_rows) + 1;
        // Every tenth search changes the prefix: "NM0000007919" becomes "NX0000007919", which
        // cannot match because all stored names start with NM. Of 100,000 searches, 90,000
        // therefore have a match.
        const std::string name = i % 10 == 9 ? "NX" + Name(id).substr(2) : Name(id);
        ours.keys.push_back(SearchKey(name));
        theirs.names.push_back(name);
    }

    std::vector<double> ourBuild, theirBuild, ourSearch, theirSearch;
    bool ok = true;
    for (int run = 0; ok && run < options.runs; ++run) {
        // The initialisers run from left to right, which guarantees that each Build comes before
        // the Search that depends on it.
        const double a = ours.Build(), b = ours.Search(), c = theirs.Build(), d = theirs.Search();
        ok = a >= 0 && b >= 0 && c >= 0 && d >= 0;
        ourBuild.push_back(a);
        ourSearch.push_back(b);
        theirBuild.push_back(c);
        theirSearch.push_back(d);
    }
    // Takes its argument by value, so sorting leaves the caller's run order alone.
    const auto figures = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return bench::Figures{v.front(), v[v.size() / 2]};
    };
    const bool same = ours.found == theirs.found;
    std::printf("rows %u, %u searches, %d runs; found %llu (driver), %llu (sqlite3); allocations per record "
                "(build) %.2f, per search %.2f\n",
                g_rows, g_searches, options.runs, static_cast<unsigned long long>(ours.found),
                static_cast<unsigned long long>(theirs.found),
                g_rows ? static_cast<double>(ours.buildAllocations) / g_rows : 0.0,
                g_searches ? static_cast<double>(ours.searchAllocations) / g_searches : 0.0);
    // Timings are printed only if every run succeeded, since a -1 would otherwise sort to the
    // front as the minimum.
    if (ok) {
        bench::PrintLine("index build through Index", figures(ourBuild), "sqlite3 CREATE INDEX", figures(theirBuild));
        bench::PrintLine("equal searches through Search", figures(ourSearch), "sqlite3 indexed lookups",
                         figures(theirSearch));
        std::printf("system calls: index build %llu reads, %llu writes (%.4f per record); searches %llu reads "
                    "(%.2f per search)\n",
                    static_cast<unsigned long long>(ours.buildCalls.reads),
                    static_cast<unsigned long long>(ours.buildCalls.writes),
                    g_rows ? static_cast<double>(ours.buildCalls.reads + ours.buildCalls.writes) / g_rows : 0.0,
                    static_cast<unsigned long long>(ours.searchCalls.reads),
                    g_searches ? static_cast<double>(ours.searchCalls.reads) / g_searches : 0.0);
    }
    lqpdx::PxResetDriverForTests();
    // With an error code, a folder that cannot be removed neither throws nor changes the exit
    // status.
    std::error_code ec;
    std::filesystem::remove_all(folder.data(), ec);
    return ok && same ? 0 : 1;
}
