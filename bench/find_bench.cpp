// Finds that scan a dBASE table beside SQLite's SELECT rowid ... WHERE over
// the same rows (the sqlite3 library from Debian, in this process): a find
// with two conditions, and statements' WHERE conditions made into finds
// (a text, LIKE, IN, an OR across fields). Min and median over several runs
// and their ratios are printed. The first find on a freshly opened table
// (no index file beside it) is timed on its own: each run opens the table
// anew. Small size with --small (CI), --rows N; --syscalls for strace -c
// (the first find; index-prepare/index-find: a begins-with find through
// the index; index-again: that find once more); --only NAME runs one of them
// (with --profile, indexed-NAME: a statement once CITY has its index).
#include <dlfcn.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "city_rows.h"
#include "dbase_sharing.h"
#include "find/find_block.h"
#include "find_sandbox.h"

BENCH_COUNT_ALLOCATIONS

namespace {

uint32_t g_rows = 1'000'000;

// The WHERE conditions of the statements; SQLite runs each as it stands
// ("SELECT rowid FROM t WHERE ..."), ours as a find made from
// "select * from rows where ...". Each finds the same rows on both sides.
struct StatementCase {
    const char* name;
    const char* where;
};
constexpr StatementCase kStatements[] = {
    {"text", "city = 'Oslo'"},
    {"like", "city LIKE '%er%'"},
    {"like-begins", "city LIKE 'os%'"},
    {"in", "city IN ('Oslo', 'Berlin')"},
    {"or-fields", "city = 'Oslo' OR amount > 700"},
};

struct FindRun {
    FindSandbox box;
    std::unique_ptr<TestDocument> doc;
    uint16_t table = 0;
    EngineFind* find = nullptr;

    bool Prepare(uint32_t rows, bool unshared) {
        if (unshared && !bench::PreferUnsharedTables()) return false;
        HostCallbackTable host{};
        if (box.Start(&host) != 0) return false;
        bench::WriteCityDbf(box.File("rows.dbf"), rows);
        doc = std::make_unique<TestDocument>(box.api);
        table = doc->AddDbfTable(box.File("rows.dbf"), box.DbaseType(), "rows");
        return TwoConditions();
    }

    // Closes the table, removes any index file the engine left beside it
    // and opens it again: the next find is a first find.
    bool Reopen() {
        if (find) box.api.FndFree(find);
        find = nullptr;
        doc.reset();
        for (const char* name : {"rows.VDX", "rows.OYZ"}) std::filesystem::remove(box.File(name));
        doc = std::make_unique<TestDocument>(box.api);
        table = doc->AddDbfTable(box.File("rows.dbf"), box.DbaseType(), "rows");
        return true;
    }

    bool IndexFileBeside() {
        return std::filesystem::exists(box.File("rows.VDX")) || std::filesystem::exists(box.File("rows.OYZ"));
    }

    // "paris" on CITY alone.
    bool OneCondition() {
        if (find) box.api.FndFree(find);
        find = box.api.FndAlloc(1, 3);
        int first = -1;
        if (box.api.FndParse("paris", &find, table, doc->FieldIndex(table, "CITY"), &first, doc->doc()) != 0) return false;
        qengine::find::Part(find, qengine::find::PartCount(find) - 1)->connector = qengine::find::kConnectLastRequest;
        box.api.FndAddTblPtr(&find, 0, table, static_cast<uint16_t>(first));
        return true;
    }

    // "paris" on CITY and ">100" on AMOUNT, both to hold.
    bool TwoConditions() {
        if (find) box.api.FndFree(find);
        find = box.api.FndAlloc(1, 3);
        int first = -1, second = -1;
        if (box.api.FndParse("paris", &find, table, doc->FieldIndex(table, "CITY"), &first, doc->doc()) != 0) return false;
        qengine::find::Part(find, qengine::find::PartCount(find) - 1)->connector = qengine::find::kConnectNextCell;
        if (box.api.FndParse(">100", &find, table, doc->FieldIndex(table, "AMOUNT"), &second, doc->doc()) != 0) return false;
        qengine::find::Part(find, qengine::find::PartCount(find) - 1)->connector = qengine::find::kConnectLastRequest;
        box.api.FndAddTblPtr(&find, 0, table, static_cast<uint16_t>(first));
        return true;
    }

    // The find a statement's WHERE makes (the engine is loaded globally).
    bool Statement(const char* where) {
        using ToFind = int (*)(DocumentRecord*, const char*, uint16_t, EngineFind**);
        static const auto toFind = reinterpret_cast<ToFind>(dlsym(RTLD_DEFAULT, "SQLToFnd"));
        if (find) box.api.FndFree(find);
        find = nullptr;
        const std::string text = std::string("select * from rows where ") + where;
        return toFind && toFind(doc->doc(), text.c_str(), table, &find) == 0 && find;
    }

    // Seconds of one run; the found count goes to *found.
    double Once(uint32_t* found) {
        const auto start = std::chrono::steady_clock::now();
        FindResult* result = nullptr;
        uint32_t sortNumber = 0;
        if (box.api.FndExecStart(&find, &result, nullptr, nullptr, 4, &sortNumber, nullptr, nullptr, nullptr,
                                 nullptr, table, doc->doc()) != 0)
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

const char* Where(const std::string& name) {
    for (const StatementCase& c : kStatements)
        if (name == c.name) return c.where;
    return "";
}

// Runs the current find beside SQLite's WHERE in turn; prints times,
// allocations and read/write system calls per record. False when the two
// find different numbers of rows or a run fails.
bool Compare(FindRun& run, bench::SqliteCityRun& sqlite, const bench::Options& options, const char* name,
             const char* where) {
    uint32_t engineFound = 0, sqliteFound = 0;
    const uint64_t allocationsBefore = bench::g_allocations.load();
    const bench::SystemCalls callsBefore = bench::CountSystemCalls();
    if (run.Once(&engineFound) < 0) return false;
    const uint64_t allocations = bench::g_allocations.load() - allocationsBefore;
    const bench::SystemCalls callsAfter = bench::CountSystemCalls();
    const auto [engine, peer] = bench::RepeatInTurn(
        options.runs, [&] { return run.Once(&engineFound); }, [&] { return sqlite.Once(where, &sqliteFound); });
    std::printf("%s: %s; found %u (engine) and %u (sqlite3)\n", name, where, engineFound, sqliteFound);
    bench::PrintLine(name, engine, "sqlite3 SELECT rowid WHERE", peer);
    std::printf("allocations of one find: %llu, %.4f per record\n", static_cast<unsigned long long>(allocations),
                static_cast<double>(allocations) / g_rows);
    bench::PrintCallsPer("one find", callsBefore, callsAfter, g_rows, "record");
    return engine.ok() && peer.ok() && engineFound == sqliteFound;
}

// The first find after a fresh open beside SQLite's query without an index;
// prints whether an index file was left beside the table.
bool CompareFirst(FindRun& run, bench::SqliteCityRun& sqlite, const bench::Options& options, const char* name,
                  bool two, const char* where) {
    uint32_t engineFound = 0, sqliteFound = 0;
    bool leftIndex = false;
    const auto [engine, peer] = bench::RepeatInTurn(
        options.runs,
        [&] {
            if (!run.Reopen() || !(two ? run.TwoConditions() : run.OneCondition())) return -1.0;
            const double s = run.Once(&engineFound);
            leftIndex = leftIndex || run.IndexFileBeside();
            return s;
        },
        [&] { return sqlite.Once(where, &sqliteFound); });
    std::printf("%s: %s; found %u (engine) and %u (sqlite3); index file left beside the table: %s\n", name, where,
                engineFound, sqliteFound, leftIndex ? "yes" : "no");
    bench::PrintLine(name, engine, "sqlite3 WHERE, no index", peer);
    const bool same = engine.ok() && peer.ok() && engineFound == sqliteFound;
    run.Reopen();
    return same && run.TwoConditions();
}

int main(int argc, char** argv) {
    const bench::Options options(argc, argv);
    if (options.small) g_rows = 20'000;
    if (options.rows) g_rows = options.rows;
    if (!getenv("VLMR_BUILD_DIR")) {
        // bin/bench/find_bench -> the build tree.
        const std::string exe = std::filesystem::canonical("/proc/self/exe").string();
        setenv("VLMR_BUILD_DIR", std::filesystem::path(exe).parent_path().parent_path().parent_path().c_str(), 1);
    }
    FindRun run;
    if (!run.Prepare(g_rows, options.unshared)) {
        std::fprintf(stderr, "the find could not be prepared\n");
        return 1;
    }
    uint32_t engineFound = 0;
    // Under strace -c: "prepare" stops here, "find" adds one find; the
    // difference is the find's own system calls.
    // "index-prepare" makes the index of CITY by two finds of "paris" on it
    // alone (the first scans); "index-find" adds a third, which reads the
    // index: the difference is one begins-with find through the index.
    // "index-again" adds a fourth: the same find once more (on a shared
    // table, with the index blocks the third kept).
    if (options.syscalls == "index-prepare" || options.syscalls == "index-find" || options.syscalls == "index-again") {
        const int finds = options.syscalls == "index-again" ? 4 : options.syscalls == "index-find" ? 3 : 2;
        if (!run.OneCondition()) return 1;
        for (int i = 0; i < finds; ++i)
            if (run.Once(&engineFound) < 0) return 1;
        return 0;
    }
    if (!options.syscalls.empty()) return options.syscalls == "find" && run.Once(&engineFound) < 0 ? 1 : 0;
    // For a profiler: only our finds, --runs times.
    if (options.profile) {
        // "indexed-NAME": the statement once CITY has its index.
        const bool indexed = options.only.rfind("indexed-", 0) == 0;
        const std::string statement = indexed ? options.only.substr(8) : options.only;
        if (indexed && (!run.OneCondition() || run.Once(&engineFound) < 0 || run.Once(&engineFound) < 0)) return 1;
        if (!statement.empty() && statement != "two" && !run.Statement(Where(statement))) return 1;
        for (int i = 0; i < options.runs; ++i)
            if (run.Once(&engineFound) < 0) return 1;
        return 0;
    }

    bench::SqliteCityRun sqlite;
    if (!sqlite.Prepare(run.box.folder(), g_rows)) {
        std::fprintf(stderr, "sqlite3 could not load the rows\n");
        return 1;
    }
    std::printf("rows %u (%s), %d runs\n", g_rows, options.unshared ? "unshared" : "shared", options.runs);
    bool same = true;
    if (options.Runs("first")) {
        same &= CompareFirst(run, sqlite, options, "first find, two conditions", true,
                             "city LIKE 'paris%' AND amount > 100");
        same &= CompareFirst(run, sqlite, options, "first find, one condition", false, "city LIKE 'paris%'");
    }
    // A begins-with find of CITY alone through its index (made by the two
    // finds before), beside SQLite with an index for its LIKE.
    if (options.Runs("index")) {
        uint32_t found = 0;
        if (!run.OneCondition() || run.Once(&found) < 0 || run.Once(&found) < 0 || !run.IndexFileBeside()) return 1;
        sqlite3_exec(sqlite.db, "CREATE INDEX IF NOT EXISTS t_city_nocase ON t(city COLLATE NOCASE)", nullptr, nullptr,
                     nullptr);
        same &= Compare(run, sqlite, options, "begins-with, index", "city LIKE 'paris%'");
        sqlite3_exec(sqlite.db, "DROP INDEX t_city_nocase", nullptr, nullptr, nullptr);
        run.Reopen();
        same &= run.TwoConditions();
    }
    if (options.Runs("two"))
        same &= Compare(run, sqlite, options, "two conditions", "city LIKE 'paris%' AND amount > 100");
    for (const StatementCase& c : kStatements) {
        if (!options.Runs(c.name)) continue;
        if (!run.Statement(c.where)) {
            std::fprintf(stderr, "no find for %s\n", c.where);
            return 1;
        }
        same &= Compare(run, sqlite, options, c.name, c.where);
    }
    // The same statements once CITY has an index on both sides: ours made
    // by finds of CITY alone (the second builds it on a large table),
    // SQLite's for its = (binary) and its LIKE (no case).
    if (options.Runs("indexed")) {
        uint32_t found = 0;
        if (!run.OneCondition() || run.Once(&found) < 0 || run.Once(&found) < 0 || !run.IndexFileBeside()) {
            std::fprintf(stderr, "no index of CITY\n");
            return 1;
        }
        if (sqlite3_exec(sqlite.db, "CREATE INDEX t_city ON t(city); CREATE INDEX t_city_nocase ON t(city COLLATE NOCASE)",
                         nullptr, nullptr, nullptr) != SQLITE_OK)
            return 1;
        for (const StatementCase& c : kStatements) {
            if (!run.Statement(c.where)) return 1;
            const std::string name = std::string("indexed ") + c.name;
            same &= Compare(run, sqlite, options, name.c_str(), c.where);
        }
    }
    return same ? 0 : 1;
}
