// The Paradox driver's reads: every record of one keyed table walked in key
// order through the driver's slots (batches through the block cache) beside
// pxlib reading the same file record by record, and keyed reads through the
// primary index tree beside SQLite's indexed lookups of the same rows (the
// sqlite3 library from Debian, in this process); min and median over several
// runs and their ratios are printed; then the same walk and reads logged in
// to a network directory (the table shared) against the unshared figures:
// what sharing costs a reader; and the read system calls of one more walk
// and of the keyed reads. Small size with --small (CI).
extern "C" {
#include <paradox.h>
}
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
#include <tuple>
#include <vector>

#include "bench_runs.h"
#include "driver_interface.h"
#include "px_driver_state.h"
#include "px_slots.h"
#include "px_values.h"
#include "pxlib_keyed.h"

namespace {

uint32_t g_rows = 1'000'000;
uint32_t g_reads = 100'000;

std::string Row(uint32_t id) {
    std::string r(4 + 12 + 8, '\0');
    auto* p = reinterpret_cast<uint8_t*>(r.data());
    lqpdx::PutLongField(static_cast<int32_t>(id), p);
    char name[16];
    std::snprintf(name, sizeof name, "N%07u", id);
    lqpdx::PutAlphaValue(name, 12, false, p + 4);
    lqpdx::PutNumberField((id % 1000) * 0.25, p + 16);
    return r;
}

void Quiet(pxdoc_t*, int, const char*, void*) {}

// Read calls per record of one more run of `phase` (its figures are not
// timed): what the block cache saves against one call per record.
template <typename Phase>
void PrintReadCalls(const char* what, uint64_t records, Phase phase) {
    const uint64_t before = bench::CountSystemCalls().reads;
    phase();
    const uint64_t calls = bench::CountSystemCalls().reads - before;
    std::printf("%-28s read calls %llu for %llu records (%.4f per record)\n", what,
                static_cast<unsigned long long>(calls), static_cast<unsigned long long>(records),
                records ? static_cast<double>(calls) / static_cast<double>(records) : 0.0);
}

struct Run {
    std::string stem;
    TableHandle* table = nullptr;
    std::vector<uint8_t> space;
    uint64_t walked = 0, found = 0;

    bool Prepare() {
        std::vector<std::string> rows;
        rows.reserve(g_rows);
        for (uint32_t i = 1; i <= g_rows; ++i) rows.push_back(Row(i));
        if (!WriteKeyedTable(stem, {{"ID", pxfLong, 4}, {"NAME", pxfAlpha, 12}, {"AMT", pxfNumber, 8}}, 1, rows, true))
            return false;
        SlotWord block[2] = {0, 0};
        if (OpenTable(0, (stem + ".DB").c_str(), &table, block, nullptr) != 0) return false;
        space.assign(table->recordSize * 256, 0);
        return true;
    }
    // ReadFirst, then ReadNext from the last record of each batch.
    double Walk() {
        const auto start = std::chrono::steady_clock::now();
        walked = 0;
        const uint32_t idAt = 8 + 4 * table->fieldCount + 1;
        std::vector<uint8_t> id(table->recordIdSize);
        auto* out = reinterpret_cast<RecordBuffer*>(space.data());
        for (bool first = true;; first = false) {
            int32_t count = 256;
            const int r = first ? ReadFirst(table, 0, &count, static_cast<SlotWord>(space.size()), out)
                                : ReadNext(table, 0, nullptr, id.data(), &count, static_cast<SlotWord>(space.size()), out);
            if (r != 0) return -1;
            if (count == 0) break;
            const uint8_t* p = space.data();
            for (int32_t i = 0; i + 1 < count; ++i) {
            uint32_t used;
            std::memcpy(&used, p, 4);
            p += used;
        }
            std::memcpy(id.data(), p + idAt, id.size());
            walked += static_cast<uint64_t>(count);
        }
        return bench::Seconds(start);
    }
    double Reads(const std::vector<uint32_t>& keys) {
        const auto start = std::chrono::steady_clock::now();
        found = 0;
        uint8_t id[4];
        for (uint32_t k : keys) {
            lqpdx::PutLongField(static_cast<int32_t>(k), id);
            int32_t count = 1;
            if (ReadRecord(table, &count, id, static_cast<SlotWord>(space.size()),
                           reinterpret_cast<RecordBuffer*>(space.data()), 0) != 0)
                return -1;
            found += static_cast<uint64_t>(count);
        }
        return bench::Seconds(start);
    }
    // The same keys one by one while the engine's hold for a run of reads
    // is on, as an enclosing operation sets it.
    double HeldReads(const std::vector<uint32_t>& keys) {
        if (SetTableProperty(table, kTablePropertyIndexReadHold, 1) != 0) return -1;
        const double seconds = Reads(keys);
        if (SetTableProperty(table, kTablePropertyIndexReadHold, 0) != 0) return -1;
        return seconds;
    }
    // The same keys in runs of kRun ids per call, as the engine reads the
    // records of a found set or a join.
    static constexpr size_t kRun = 50;
    double RunReads(const std::vector<uint32_t>& keys) {
        const auto start = std::chrono::steady_clock::now();
        found = 0;
        std::vector<uint8_t> ids(kRun * 4);
        for (size_t from = 0; from < keys.size(); from += kRun) {
            const size_t n = std::min(kRun, keys.size() - from);
            for (size_t i = 0; i < n; ++i) lqpdx::PutLongField(static_cast<int32_t>(keys[from + i]), &ids[i * 4]);
            int32_t count = static_cast<int32_t>(n);
            if (ReadRecord(table, &count, ids.data(), static_cast<SlotWord>(space.size()),
                           reinterpret_cast<RecordBuffer*>(space.data()), 0) != 0)
                return -1;
            found += static_cast<uint64_t>(count);
        }
        return bench::Seconds(start);
    }
};

// pxlib's reading of every record of the same file.
double PxlibWalk(const std::string& path, uint64_t* read) {
    const auto start = std::chrono::steady_clock::now();
    pxdoc_t* doc = PX_new2(Quiet, nullptr, nullptr, nullptr);
    if (PX_open_file(doc, path.c_str()) < 0) return -1;
    std::vector<char> buffer(static_cast<size_t>(PX_get_recordsize(doc)));
    const int n = PX_get_num_records(doc);
    *read = 0;
    for (int i = 0; i < n; ++i)
        if (PX_get_record(doc, i, buffer.data())) ++*read;
    PX_close(doc);
    PX_delete(doc);
    return bench::Seconds(start);
}

struct SqliteRun {
    sqlite3* db = nullptr;
    uint64_t found = 0;
    ~SqliteRun() { sqlite3_close(db); }
    bool Prepare(const std::string& folder) {
        std::filesystem::remove(folder + "/rows.db");
        if (sqlite3_open((folder + "/rows.db").c_str(), &db) != SQLITE_OK) return false;
        if (sqlite3_exec(db, "CREATE TABLE t(id INTEGER, name TEXT, amt REAL); BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        sqlite3_stmt* row = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?, ?)", -1, &row, nullptr);
        bool ok = row != nullptr;
        for (uint32_t i = 1; ok && i <= g_rows; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "N%07u", i);
            sqlite3_bind_int(row, 1, static_cast<int>(i));
            sqlite3_bind_text(row, 2, name, -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(row, 3, (i % 1000) * 0.25);
            ok = sqlite3_step(row) == SQLITE_DONE;
            sqlite3_reset(row);
        }
        sqlite3_finalize(row);
        return ok && sqlite3_exec(db, "COMMIT; CREATE INDEX i ON t(id)", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    double Reads(const std::vector<uint32_t>& keys) {
        const auto start = std::chrono::steady_clock::now();
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT id, name, amt FROM t WHERE id = ?", -1, &q, nullptr) != SQLITE_OK) return -1;
        found = 0;
        for (uint32_t k : keys) {
            sqlite3_bind_int(q, 1, static_cast<int>(k));
            while (sqlite3_step(q) == SQLITE_ROW) ++found;
            sqlite3_reset(q);
        }
        sqlite3_finalize(q);
        return bench::Seconds(start);
    }
    double Walk(uint64_t* read) {
        const auto start = std::chrono::steady_clock::now();
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT id, name, amt FROM t ORDER BY id", -1, &q, nullptr) != SQLITE_OK) return -1;
        *read = 0;
        while (sqlite3_step(q) == SQLITE_ROW) ++*read;
        sqlite3_finalize(q);
        return bench::Seconds(start);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options(argc, argv);
    if (options.small) {
        g_rows = 20'000;
        g_reads = 5'000;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/paradox_bench.XXXXXX";
    std::vector<char> folder(pattern.begin(), pattern.end());
    folder.push_back(0);
    if (!mkdtemp(folder.data())) return 1;
    PX_boot();
    Run run;
    run.stem = std::string(folder.data()) + "/ROWS";
    std::mt19937 rng(42);
    std::vector<uint32_t> keys(g_reads);
    for (uint32_t& k : keys) k = 1 + static_cast<uint32_t>(rng() % g_rows);
    int status = 0;
    if (!run.Prepare()) {
        std::fprintf(stderr, "the table could not be prepared\n");
        status = 1;
    } else if (!options.syscalls.empty()) {
        // --syscalls prepare | shared-walk | shared-reads | shared-held |
        // shared-runs: logged in, one walk, then the keyed reads (one by
        // one, one by one under the engine's hold, or in runs of ids);
        // strace -c of two phases tells the system calls of a shared keyed
        // read.
        CloseTable(run.table);
        run.table = nullptr;
        const std::string network = std::string(folder.data()) + "/net";
        std::filesystem::create_directory(network);
        SlotWord block[2] = {0, 0};
        if (options.syscalls != "prepare") {
            if (DBLogin(2, "bench", 0, network.c_str(), 0, 2, 0, 0) != 0 ||
                OpenTable(0, (run.stem + ".DB").c_str(), &run.table, block, nullptr) != 0 || run.Walk() < 0)
                status = 1;
            else if (options.syscalls == "shared-reads" && run.Reads(keys) < 0)
                status = 1;
            else if (options.syscalls == "shared-held" && (run.HeldReads(keys) < 0 || run.found != g_reads))
                status = 1;
            else if (options.syscalls == "shared-runs" && (run.RunReads(keys) < 0 || run.found != g_reads))
                status = 1;
        }
    } else {
        uint64_t pxlibRead = 0, sqliteWalked = 0;
        SqliteRun sqlite;
        if (!sqlite.Prepare(folder.data())) {
            std::fprintf(stderr, "sqlite3 could not load the rows\n");
            status = 1;
        } else {
            // Each side in turn with its peer, so that both see the same load.
            const auto pxlibWalk = [&] { return PxlibWalk(run.stem + ".DB", &pxlibRead); };
            const auto [walk, peerWalk] = bench::RepeatInTurn(options.runs, [&] { return run.Walk(); }, pxlibWalk);
            const auto [walkAgain, sqliteWalk] = bench::RepeatInTurn(
                options.runs, [&] { return run.Walk(); }, [&] { return sqlite.Walk(&sqliteWalked); });
            const auto [reads, peerReads] = bench::RepeatInTurn(
                options.runs, [&] { return run.Reads(keys); }, [&] { return sqlite.Reads(keys); });
            uint64_t runFound = 0;
            const auto [runReads, sqliteAgain] = bench::RepeatInTurn(
                options.runs, [&] { const double s = run.RunReads(keys); runFound = run.found; return s; },
                [&] { return sqlite.Reads(keys); });
            std::printf("rows %u, keyed reads %u, %d runs; walked %llu (driver), %llu (pxlib), %llu (sqlite3); "
                        "found %llu (driver), %llu (sqlite3)\n",
                        g_rows, g_reads, options.runs, static_cast<unsigned long long>(run.walked),
                        static_cast<unsigned long long>(pxlibRead), static_cast<unsigned long long>(sqliteWalked),
                        static_cast<unsigned long long>(run.found), static_cast<unsigned long long>(sqlite.found));
            bench::PrintLine("walk in key order", walk, "pxlib record by record", peerWalk);
            bench::PrintLine("walk in key order", walkAgain, "sqlite3 ORDER BY id", sqliteWalk);
            bench::PrintLine("keyed reads", reads, "sqlite3 indexed lookups", peerReads);
            bench::PrintLine("keyed reads in runs of 50", runReads, "sqlite3 indexed lookups", sqliteAgain);
            PrintReadCalls("walk in key order", g_rows, [&] { run.Walk(); });
            PrintReadCalls("keyed reads", g_reads, [&] { run.Reads(keys); });
            PrintReadCalls("pxlib record by record", g_rows, [&] { PxlibWalk(run.stem + ".DB", &pxlibRead); });

            // Logged in (the table shared): every slot holds the table's lock
            // file and compares the change counters first.
            CloseTable(run.table);
            run.table = nullptr;
            const std::string network = std::string(folder.data()) + "/net";
            std::filesystem::create_directory(network);
            SlotWord block[2] = {0, 0};
            bench::Figures sharedWalk, sharedReads;
            if (DBLogin(2, "bench", 0, network.c_str(), 0, 2, 0, 0) != 0 ||
                OpenTable(0, (run.stem + ".DB").c_str(), &run.table, block, nullptr) != 0 || IsLocal(run.table) != 0) {
                std::fprintf(stderr, "the shared table could not be opened\n");
                status = 1;
            } else {
                // The shared table beside its peers in turn; beside the
                // unshared figures above (the login cannot alternate).
                bench::Figures pxlibAgain, sqliteReads, sharedRuns, sqliteRuns, heldReads, sharedAgain;
                std::tie(sharedWalk, pxlibAgain) =
                    bench::RepeatInTurn(options.runs, [&] { return run.Walk(); }, pxlibWalk);
                std::tie(sharedReads, sqliteReads) = bench::RepeatInTurn(
                    options.runs, [&] { return run.Reads(keys); }, [&] { return sqlite.Reads(keys); });
                uint64_t sharedRunFound = 0;
                std::tie(sharedRuns, sqliteRuns) = bench::RepeatInTurn(
                    options.runs, [&] { const double s = run.RunReads(keys); sharedRunFound = run.found; return s; },
                    [&] { return sqlite.Reads(keys); });
                // One by one under the hold an enclosing operation sets,
                // in turn with the same reads without it.
                uint64_t heldFound = 0;
                std::tie(heldReads, sharedAgain) = bench::RepeatInTurn(
                    options.runs, [&] { const double s = run.HeldReads(keys); heldFound = run.found; return s; },
                    [&] { return run.Reads(keys); });
                bench::PrintLine("walk logged in (shared)", sharedWalk, "walk unshared", walk);
                bench::PrintLine("walk logged in (shared)", sharedWalk, "pxlib record by record", pxlibAgain);
                bench::PrintLine("keyed reads logged in", sharedReads, "keyed reads unshared", reads);
                bench::PrintLine("keyed reads logged in", sharedReads, "sqlite3 indexed lookups", sqliteReads);
                bench::PrintLine("runs of 50 logged in", sharedRuns, "runs of 50 unshared", runReads);
                bench::PrintLine("runs of 50 logged in", sharedRuns, "sqlite3 indexed lookups", sqliteRuns);
                bench::PrintLine("keyed reads logged in, held", heldReads, "keyed reads logged in", sharedAgain);
                bench::PrintLine("keyed reads logged in, held", heldReads, "keyed reads unshared", reads);
                if (!sharedWalk.ok() || !sharedReads.ok() || !sharedRuns.ok() || !heldReads.ok() ||
                    !sharedAgain.ok() || run.walked != g_rows || run.found != g_reads || sharedRunFound != g_reads ||
                    heldFound != g_reads)
                    status = 1;
            }
            if (!walk.ok() || !reads.ok() || !runReads.ok() || runFound != g_reads || !peerWalk.ok() ||
                !peerReads.ok() || run.walked != g_rows ||
                pxlibRead != g_rows || run.found != g_reads || sqlite.found != g_reads)
                status = 1;
        }
    }
    if (run.table) CloseTable(run.table);
    DBLogout(0);
    lqpdx::PxResetDriverForTests();
    std::error_code ec;
    std::filesystem::remove_all(folder.data(), ec);
    return status;
}
