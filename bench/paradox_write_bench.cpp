// The Paradox driver's inserts: rows added in random key order to an empty
// keyed table through the driver's InsertRecord slot (ended with ExecEnd and
// closed, so the cost of writing the blocks counts), beside SQLite inserting
// the same rows into a table with a primary key in one transaction (the
// sqlite3 library from Debian, in this process). Min and median over
// several runs, their ratio, and the allocations per inserted row are
// printed; then a shorter run logged in (shared tables) against the same
// rows unshared: what sharing costs a user. The read and write system calls
// per inserted row are printed for each. Small size with --small (CI).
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
#include "px_driver_state.h"
#include "px_slots.h"
#include "px_table.h"
#include "px_values.h"
#include "pxlib_keyed.h"

BENCH_COUNT_ALLOCATIONS

namespace {

uint32_t g_rows = 1'000'000;

std::string Name(uint32_t id) {
    char name[16];
    std::snprintf(name, sizeof name, "N%07u", id);
    return name;
}

// RecordBuffers of the three columns (ID, NAME, AMT), made before the clock
// starts: the engine hands the driver ready buffers.
std::vector<uint8_t> Buffer(uint32_t id) {
    const uint32_t idAt = 8 + 4 * 3 + 1;
    std::vector<uint8_t> b(idAt + 4);
    b[6] = 3;
    const auto put = [&](uint32_t slot, const void* v, size_t size) {
        const uint32_t at = static_cast<uint32_t>(b.size());
        b.insert(b.end(), static_cast<const uint8_t*>(v), static_cast<const uint8_t*>(v) + size);
        std::memcpy(b.data() + 8 + 4 * slot, &at, 4);
    };
    const double key = id, amount = (id % 1000) * 0.25;
    const std::string name = Name(id);
    put(0, &key, 8);
    put(1, name.c_str(), name.size() + 1);
    put(2, &amount, 8);
    const uint32_t size = static_cast<uint32_t>(b.size());
    std::memcpy(b.data(), &size, 4);
    return b;
}

struct Run {
    std::string stem;
    std::vector<std::vector<uint8_t>> buffers;
    uint64_t added = 0, allocations = 0;
    bench::SystemCalls calls;  // of the last run, from the login to the close
    size_t limit = SIZE_MAX;  // rows inserted
    std::string network;      // logged in there (shared tables) when given

    double Insert() {
        std::filesystem::remove(stem + ".DB");
        std::filesystem::remove(stem + ".PX");
        std::filesystem::remove(stem + ".VMX");
        if (!WriteKeyedTable(stem, {{"ID", pxfLong, 4}, {"NAME", pxfAlpha, 12}, {"AMT", pxfNumber, 8}}, 1, {}, true))
            return -1;
        const auto start = std::chrono::steady_clock::now();
        const uint64_t allocationsBefore = bench::g_allocations.load();
        const bench::SystemCalls callsBefore = bench::CountSystemCalls();
        if (!network.empty() && DBLogin(2, "bench", 0, network.c_str(), 0, 2, 0, 0) != 0) return -1;
        SlotWord block[2] = {lqpdx::kOpenNoCompanion, 0};
        TableHandle* table = nullptr;
        if (OpenTable(0, (stem + ".DB").c_str(), &table, block, nullptr) != 0) return -1;
        added = 0;
        const size_t rows = std::min(limit, buffers.size());
        for (size_t i = 0; i < rows; ++i) {
            if (InsertRecord(table, reinterpret_cast<RecordBuffer*>(buffers[i].data()), 0) != 0) break;
            ++added;
        }
        ExecEnd();
        CloseTable(table);
        if (!network.empty()) DBLogout(0);
        allocations = bench::g_allocations.load() - allocationsBefore;
        const bench::SystemCalls callsAfter = bench::CountSystemCalls();
        calls = {callsAfter.reads - callsBefore.reads, callsAfter.writes - callsBefore.writes};
        return added == std::min(limit, buffers.size()) ? bench::Seconds(start) : -1;
    }
};

struct SqliteRun {
    std::string path;
    std::vector<uint32_t> order;
    uint64_t added = 0;

    double Insert() {
        std::filesystem::remove(path);
        const auto start = std::chrono::steady_clock::now();
        sqlite3* db = nullptr;
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return -1;
        bool ok = sqlite3_exec(db, "CREATE TABLE t(id INTEGER NOT NULL PRIMARY KEY, name TEXT, amt REAL); BEGIN",
                               nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_stmt* row = nullptr;
        ok = ok && sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?, ?)", -1, &row, nullptr) == SQLITE_OK;
        added = 0;
        for (size_t i = 0; ok && i < order.size(); ++i) {
            const uint32_t id = order[i];
            const std::string name = Name(id);
            sqlite3_bind_int(row, 1, static_cast<int>(id));
            sqlite3_bind_text(row, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(row, 3, (id % 1000) * 0.25);
            ok = sqlite3_step(row) == SQLITE_DONE;
            sqlite3_reset(row);
            if (ok) ++added;
        }
        sqlite3_finalize(row);
        ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return ok ? bench::Seconds(start) : -1;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options(argc, argv);
    if (options.small) g_rows = 20'000;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/paradox_write_bench.XXXXXX";
    std::vector<char> folder(pattern.begin(), pattern.end());
    folder.push_back(0);
    if (!mkdtemp(folder.data())) return 1;
    PX_boot();

    std::vector<uint32_t> order(g_rows);
    for (uint32_t i = 0; i < g_rows; ++i) order[i] = i + 1;
    std::shuffle(order.begin(), order.end(), std::mt19937(42));
    Run run;
    run.stem = std::string(folder.data()) + "/ROWS";
    run.buffers.reserve(g_rows);
    for (uint32_t id : order) run.buffers.push_back(Buffer(id));
    SqliteRun sqlite;
    sqlite.path = std::string(folder.data()) + "/rows.db";
    sqlite.order = order;

    const auto [ours, theirs] =
        bench::RepeatInTurn(options.runs, [&] { return run.Insert(); }, [&] { return sqlite.Insert(); });
    // The table as pxlib reads it: every row, in key order.
    std::vector<std::string> stored;
    const bool readBack = PxlibRecords(run.stem + ".DB", &stored) && stored.size() == g_rows;
    bool inOrder = readBack;
    for (size_t i = 0; inOrder && i < stored.size(); ++i) {
        int32_t id = 0;
        inOrder = lqpdx::GetLongField(reinterpret_cast<const uint8_t*>(stored[i].data()), &id) &&
                  id == static_cast<int32_t>(i + 1);
    }
    std::printf("rows %u in random key order, %d runs; inserted %llu (driver), %llu (sqlite3); "
                "allocations per row (driver) %.2f; pxlib reads them in key order: %s\n",
                g_rows, options.runs, static_cast<unsigned long long>(run.added),
                static_cast<unsigned long long>(sqlite.added),
                g_rows ? static_cast<double>(run.allocations) / g_rows : 0.0, inOrder ? "yes" : "no");
    bench::PrintLine("inserts through the slots", ours, "sqlite3 one transaction", theirs);
    const auto perRow = [](const Run& r, uint64_t n) { return r.added ? static_cast<double>(n) / r.added : 0.0; };
    std::printf("system calls per row (driver, last run): %.3f reads, %.3f writes\n", perRow(run, run.calls.reads),
                perRow(run, run.calls.writes));

    // Shared: logged in, every insert is its own unit of work under the
    // table's lock file, synced before the next user may look. Fewer rows,
    // against an unshared run of the same rows.
    Run shared = run, alone = run;
    // Each shared insert is one synced unit (milliseconds on a busy disk):
    // the small run only shows that sharing works and what it costs.
    shared.limit = alone.limit = options.small ? 50 : 5'000;
    shared.network = std::string(folder.data()) + "/net";
    std::filesystem::create_directory(shared.network);
    shared.stem = std::string(folder.data()) + "/SHARED";
    alone.stem = std::string(folder.data()) + "/ALONE";
    const auto [sharedTimes, aloneTimes] =
        bench::RepeatInTurn(options.runs, [&] { return shared.Insert(); }, [&] { return alone.Insert(); });
    std::printf("shared run: %zu rows, inserted %llu shared, %llu unshared\n", shared.limit,
                static_cast<unsigned long long>(shared.added), static_cast<unsigned long long>(alone.added));
    bench::PrintLine("inserts logged in (shared)", sharedTimes, "the same rows unshared", aloneTimes);
    std::printf("system calls per row: shared %.2f reads, %.2f writes; unshared %.2f reads, %.2f writes\n",
                perRow(shared, shared.calls.reads), perRow(shared, shared.calls.writes),
                perRow(alone, alone.calls.reads), perRow(alone, alone.calls.writes));
    lqpdx::PxResetDriverForTests();
    std::error_code ec;
    std::filesystem::remove_all(folder.data(), ec);
    return ours.ok() && theirs.ok() && sharedTimes.ok() && aloneTimes.ok() && inOrder ? 0 : 1;
}
