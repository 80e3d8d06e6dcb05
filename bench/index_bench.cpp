// The dBASE driver's own index: an index built over a table and keyed reads
// through it, beside SQLite's CREATE INDEX and indexed lookups of the same
// rows (the sqlite3 library from Debian, in this process); min and median
// over several runs and their ratios are printed. Small size with --small
// (CI); --syscalls for strace -c.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "index_slots.h"
#include "platform/win_module.h"
#include "slots.h"
#include "vlmrexpr.h"

BENCH_COUNT_ALLOCATIONS

namespace {

// Both counts must have their final values before any key is made: g_rows is the modulus in NameOf
// and the row count in the table header, and g_reads is the number of hits expected at the end.
uint32_t g_rows = 1'000'000;
uint32_t g_reads = 100'000;

// Rows in scrambled key order.
std::string NameOf(uint32_t row) {
    // 7919 shares no factor with 1,000,000 or 20,000, so rows 1 to g_rows map to distinct keys and
    // every lookup matches exactly one row. A new row count must keep this property. With 20,000
    // rows, row 3 gives 23757 % 20000, so N0003757. The ull suffix matters because 1,000,000 *
    // 7919 exceeds 32 bits.
    char name[16];
    std::snprintf(name, sizeof name, "N%07u", static_cast<uint32_t>((row * 7919ull) % g_rows));
    return name;
}

// The bytes are copied in host order, which gives the little-endian numbers a dBASE header needs
// only on a little-endian machine.
void Put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }
void Put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

// A dBASE III table: NAME C(8), AMOUNT N(10,2).
void WriteDbf(const std::string& path) {
    // The header is built in memory as 32 fixed bytes, 32 for each field and a terminator, then
    // written ahead of the records.
    std::string head;
    head.push_back(0x03);
    head.append({char(126), char(1), char(1)});
    Put32(head, g_rows);
    // Header length, 32 + 64 + 1 = 97, which is also the offset of the first record. It has to
    // grow by 32 with each added field.
    Put16(head, 32 + 32 * 2 + 1);
    // Record length, 19: the deletion mark, 8 bytes of NAME and 10 of AMOUNT. The record loop must
    // write exactly this many bytes.
    Put16(head, 1 + 8 + 10);
    head.append(20, '\0');
    const struct { const char* name; char type; uint8_t length, decimals; } fields[] = {{"NAME", 'C', 8, 0},
                                                                                        {"AMOUNT", 'N', 10, 2}};
    for (const auto& f : fields) {
        // Zero filling pads the name and leaves the unused descriptor bytes at 0; copying at most
        // 10 characters keeps byte 10 as the name's terminator.
        char d[32] = {};
        std::strncpy(d, f.name, 10);
        d[11] = f.type;
        d[16] = static_cast<char>(f.length);
        d[17] = static_cast<char>(f.decimals);
        head.append(d, 32);
    }
    head.push_back(0x0D);
    std::ofstream out(path, std::ios::binary);
    out << head;
    char text[64];
    for (uint32_t i = 1; i <= g_rows; ++i) {
        // The leading blank marks the record as not deleted. AMOUNT runs from 0.00 to 249.75 (row
        // 999: 999 * 0.25), so it fits its ten columns, and SqliteRun stores the same values.
        std::snprintf(text, sizeof text, " %-8s%10.2f", NameOf(i).c_str(), (i % 1000) * 0.25);
        out.write(text, 19);
    }
    out.put(0x1A);
}

std::vector<std::string> ReadKeys() {
    // The fixed seed gives the same keys on every run. Row numbers stay within 1 to g_rows, so
    // every key exists in the table, though a key may be drawn more than once.
    std::mt19937 rng(5);
    std::vector<std::string> keys;
    for (uint32_t i = 0; i < g_reads; ++i) keys.push_back(NameOf(1 + rng() % g_rows));
    return keys;
}

// The engine's side. Prepare comes first and needs folder set; Build then leaves the open table
// and the index number that Reads uses.
struct EngineRun {
    std::string folder;
    TableHandle* table = nullptr;
    int32_t index = 0;
    uint32_t found = 0;

    // Initialises the expression library and then the database engine, and writes the table only
    // once both have succeeded.
    bool Prepare() {
        ExpressionSettingsRecord* s = nullptr;
        ExpressionCallbackTable* c = nullptr;
        if (ExprInit(LoadLibraryA("QENGRSEN.DLL"), &s, &c, 1, "EN") != 0) return false;
        HostCallbackTable host{};
        uint32_t number = 1;
        if (DBInfo(nullptr, nullptr, &host, 1, &number, "EN") != 0 || InitDB() != 0) return false;
        DBLogin(1, "NONE", 0, 0, 0, 0, 0, 0);
        WriteDbf(folder + "/rows.dbf");
        return Open();
    }
    // Overwrites the table handle, so a table that is already open has to be closed first, as
    // Build does.
    bool Open() {
        SlotWord block[5] = {0, 1, 0, 0, 0};
        return OpenTable(0, (folder + "/rows.dbf").c_str(), &table, block, nullptr) == 0;
    }
    // A fresh build each time: the index file is removed first.
    double Build() {
        if (table) CloseTable(table);
        std::filesystem::remove(folder + "/rows.VDX");
        if (!Open()) return -1;
        uint8_t code[10] = {25, 21, 1, 0, 0, 0, 0, 8, 0, 0};
        ExpressionList* list = nullptr;
        exprCreateS(&list);
        exprAddS(code, sizeof code, 1, 8, 1, &list);
        // Only the Index call is timed; removing the old file, reopening the table and making the
        // key expression stay outside the figure.
        const auto start = std::chrono::steady_clock::now();
        const int r = Index(table, list, &index, 1, 0);
        const double s = bench::Seconds(start);
        exprDelS(list);
        return r == 0 ? s : -1;
    }
    // Needs a successful Build first. Returns the seconds for all lookups, or -1 at the first
    // failing one, and leaves the total of matches in found.
    double Reads(const std::vector<std::string>& keys) {
        std::vector<uint8_t> key(10), out(64);
        found = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& k : keys) {
            // The key value starts at byte 1. The names are 8 characters long, so bytes 0 and 9
            // stay zero.
            std::memset(key.data(), 0, key.size());
            std::memcpy(key.data() + 1, k.data(), k.size());
            // The count goes in as the number of records wanted and comes back as the number
            // found, so it is set again for each key.
            int32_t count = 1;
            if (SearchIdx(table, index, key.data(), 0, &count, out.data()) != 0) return -1;
            found += static_cast<uint32_t>(count);
        }
        return bench::Seconds(start);
    }
};

// SQLite in this process on the same rows, from a file database as ours:
// CREATE INDEX, the keyed reads as one join against a table of the keys, and
// the same reads one prepared statement call per key.
struct SqliteRun {
    sqlite3* db = nullptr;
    ~SqliteRun() { sqlite3_close(db); }

    bool Exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    bool Prepare(const std::string& folder, const std::vector<std::string>& keys) {
        std::filesystem::remove(folder + "/rows.db");
        if (sqlite3_open((folder + "/rows.db").c_str(), &db) != SQLITE_OK) return false;
        // One transaction spans all the inserts, which spares a commit for every row.
        if (!Exec("CREATE TABLE t(name TEXT, amount REAL); CREATE TABLE k(name TEXT); BEGIN")) return false;
        sqlite3_stmt* row = nullptr;
        sqlite3_stmt* key = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &row, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO k VALUES(?)", -1, &key, nullptr);
        // A failed prepare leaves its statement null, and then both loops are skipped.
        bool ok = row && key;
        for (uint32_t i = 1; ok && i <= g_rows; ++i) {
            const std::string name = NameOf(i);
            // SQLITE_TRANSIENT makes SQLite copy the text, since name lasts for one pass only; the
            // keys below outlive their statement and are bound without a copy.
            sqlite3_bind_text(row, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(row, 2, (i % 1000) * 0.25);
            ok = sqlite3_step(row) == SQLITE_DONE;
            sqlite3_reset(row);
        }
        for (size_t i = 0; ok && i < keys.size(); ++i) {
            sqlite3_bind_text(key, 1, keys[i].c_str(), -1, SQLITE_STATIC);
            ok = sqlite3_step(key) == SQLITE_DONE;
            sqlite3_reset(key);
        }
        sqlite3_finalize(row);
        sqlite3_finalize(key);
        return ok && Exec("COMMIT");
    }
    // A fresh index each time.
    double Build() {
        // Dropped before the clock starts, so only the creation is measured. The last build's
        // index stays in place for Join and PerCall.
        Exec("DROP INDEX IF EXISTS i");
        const auto start = std::chrono::steady_clock::now();
        return Exec("CREATE INDEX i ON t(name)") ? bench::Seconds(start) : -1;
    }
    double Join(uint32_t* found) {
        const auto start = std::chrono::steady_clock::now();
        sqlite3_stmt* q = nullptr;
        // A key drawn twice is two rows in k and counts twice, so the total equals the number of
        // reads, as in the engine's loop.
        if (sqlite3_prepare_v2(db, "SELECT count(t.rowid) FROM k JOIN t ON t.name = k.name", -1, &q, nullptr) !=
                SQLITE_OK ||
            sqlite3_step(q) != SQLITE_ROW)
            return -1;
        *found = static_cast<uint32_t>(sqlite3_column_int64(q, 0));
        sqlite3_finalize(q);
        return bench::Seconds(start);
    }
    double PerCall(const std::vector<std::string>& keys, uint32_t* found) {
        // The clock includes preparing the statement, which is done once for all keys.
        const auto start = std::chrono::steady_clock::now();
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT rowid FROM t WHERE name = ?", -1, &q, nullptr) != SQLITE_OK) return -1;
        *found = 0;
        for (const std::string& k : keys) {
            sqlite3_bind_text(q, 1, k.c_str(), static_cast<int>(k.size()), SQLITE_STATIC);
            while (sqlite3_step(q) == SQLITE_ROW) ++*found;
            // A statement that has been stepped must be reset before another key can be bound to
            // it.
            sqlite3_reset(q);
        }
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
    std::string folderPattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/index_bench.XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, zero-terminated copy of
    // the pattern.
    std::vector<char> buffer(folderPattern.begin(), folderPattern.end());
    buffer.push_back(0);
    if (!mkdtemp(buffer.data())) return 1;
    EngineRun run;
    run.folder = buffer.data();
    const std::vector<std::string> keys = ReadKeys();
    int status = 0;
    if (!run.Prepare()) {
        std::fprintf(stderr, "the table could not be prepared\n");
        status = 1;
    } else if (options.profile) {
        // For a profiler: index builds, then keyed reads, ours only.
        for (int i = 0; i < options.runs && status == 0; ++i) status = run.Build() < 0 ? 1 : 0;
        // Runs only if every build succeeded, and reads through the index the last one left.
        for (int i = 0; i < options.runs && status == 0; ++i) status = run.Reads(keys) < 0 ? 1 : 0;
    } else if (!options.syscalls.empty()) {
        // Under strace -c: "prepare" opens the table and builds the index,
        // "reads" adds the keyed reads; the difference is theirs.
        status = run.Build() < 0 || (options.syscalls == "reads" && run.Reads(keys) < 0) ? 1 : 0;
    } else {
        SqliteRun sqlite;
        uint32_t joinFound = 0, callFound = 0;
        if (!sqlite.Prepare(run.folder, keys)) {
            std::fprintf(stderr, "sqlite3 could not load the rows\n");
            status = 1;
        } else {
            // Each side in turn, so that both see the same load.
            const auto [build, peerBuild] =
                bench::RepeatInTurn(options.runs, [&] { return run.Build(); }, [&] { return sqlite.Build(); });
            const auto [reads, join] = bench::RepeatInTurn(
                options.runs, [&] { return run.Reads(keys); }, [&] { return sqlite.Join(&joinFound); });
            // Allocations of one build and of the keyed reads, per key.
            uint64_t mark = bench::g_allocations.load();
            // This build replaces the index, and the reads counted next go through the new one.
            // The count covers the whole method, including reopening the table and making the key
            // expression.
            if (run.Build() < 0) status = 1;
            const uint64_t buildAllocations = bench::g_allocations.load() - mark;
            mark = bench::g_allocations.load();
            const bench::SystemCalls callsBefore = bench::CountSystemCalls();
            if (run.Reads(keys) < 0) status = 1;
            const uint64_t readAllocations = bench::g_allocations.load() - mark;
            const bench::SystemCalls callsAfter = bench::CountSystemCalls();
            // The calls per key are repeated on their own, not in turn with the engine.
            const bench::Figures perCall = bench::Repeat(options.runs, [&] { return sqlite.PerCall(keys, &callFound); });
            std::printf("rows %u, reads %u, %d runs; found %u (engine), %u (sqlite3 join), %u (sqlite3 per call)\n",
                        g_rows, g_reads, options.runs, run.found, joinFound, callFound);
            bench::PrintLine("index build", build, "sqlite3 CREATE INDEX", peerBuild);
            bench::PrintLine("keyed reads", reads, "sqlite3 one join", join);
            bench::PrintLine("keyed reads", reads, "sqlite3 a call per key", perCall);
            std::printf("allocations: index build %.4f per key, keyed reads %.4f per lookup\n",
                        static_cast<double>(buildAllocations) / g_rows, static_cast<double>(readAllocations) / g_reads);
            bench::PrintCallsPer("the keyed reads", callsBefore, callsAfter, g_reads, "lookup");
            // A wrong count fails the run as a failed timing does: each key matches one row, so
            // all three totals must equal g_reads.
            if (!build.ok() || !reads.ok() || !peerBuild.ok() || !join.ok() || !perCall.ok() ||
                run.found != g_reads || joinFound != run.found || callFound != run.found)
                status = 1;
        }
    }
    // The table is closed before its folder is deleted, and the SQLite connection has already
    // closed with its block.
    if (run.table) CloseTable(run.table);
    std::filesystem::remove_all(run.folder);
    return status;
}
