// Editing 10,000 records of a 100,000-record dBASE table one field each and
// committing them one at a time through the rows of a view (the typed text,
// the edit snapshot, the locked re-read and compare, the modify), beside
// sqlite3 updating the same rows one statement each in autocommit on a file
// in the same folder. Each commit ends the engine's unit of work, where the
// driver flushes the table file to disk (one fsync per commit): the peer
// with the same durability is sqlite3 in WAL mode with synchronous=FULL (one
// flush of the log per commit); synchronous=OFF shows the cost of the work
// without the flush, and the rollback journal with FULL its own four.
// Min and median over several runs, their ratio, and the read and write
// system calls, allocations and processor time per commit of our side are
// printed. --small for CI; --profile runs only our side (for perf, strace -c,
// --runs N). Runs under the tests' engine starter.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "engine_start.h"
#include "dbf_head.h"
#include "editing.h"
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

BENCH_COUNT_ALLOCATIONS

namespace {

namespace fs = std::filesystem;

uint32_t g_records = 100'000;
uint32_t g_step = 10;  // every tenth record is edited

void WriteTable(const std::string& folder) {
    char text[64];
    std::ofstream customers(folder + "/CUSTOMER.DBF", std::ios::binary);
    customers << bench::DbfHead({{"CUSTNO", 'N', 8, 0}, {"NAME", 'C', 20, 0}}, g_records);
    for (uint32_t i = 1; i <= g_records; ++i) {
        std::snprintf(text, sizeof text, " %8uCustomer %-11u", i, i);
        customers.write(text, 1 + 8 + 20);
    }
    customers.put(0x1A);
}

// A new sqlite3 file holding the customers; `journal` and `synchronous` are
// the pragmas' values.
sqlite3* SqliteTable(const std::string& folder, const char* journal, const char* synchronous) {
    sqlite3* db = nullptr;
    const std::string file = folder + "/edit-" + journal + "-" + synchronous + ".db";
    fs::remove(file);
    fs::remove(file + "-wal");
    fs::remove(file + "-shm");
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return nullptr;
    const std::string pragmas =
        std::string("PRAGMA journal_mode=") + journal + "; PRAGMA synchronous=" + synchronous + ";";
    sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE TABLE customer (CUSTNO INTEGER, NAME TEXT); BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* c = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO customer VALUES (?, ?)", -1, &c, nullptr);
    char name[32];
    for (uint32_t i = 1; i <= g_records; ++i) {
        std::snprintf(name, sizeof name, "Customer %u", i);
        sqlite3_bind_int(c, 1, static_cast<int>(i));
        sqlite3_bind_text(c, 2, name, -1, SQLITE_TRANSIENT);
        sqlite3_step(c);
        sqlite3_reset(c);
    }
    sqlite3_finalize(c);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return db;
}

uint64_t SystemCalls() {
    const bench::SystemCalls calls = bench::CountSystemCalls();
    return calls.reads + calls.writes;
}

// Processor time (user and kernel together: Linux splits the two by clock
// ticks, too coarse for a commit) of this process so far.
double ProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The processor time since `start`, in milliseconds per commit.
void PrintProcessorPer(const char* what, double start, uint32_t commits) {
    std::printf("processor time per commit, %s: %.3f ms\n", what,
                commits ? (ProcessorSeconds() - start) * 1e3 / commits : 0.0);
}

uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }

class EditCommits {
public:
    bool Open(const std::string& folder) {
        const bench::StartedEngine engine = bench::StartEngineForDbase(&host_);
        started_ = engine.started;
        dbaseType_ = engine.dbaseType;
        if (!started_) return false;
        schema::SetPreferenceReader(&NoPreference);
        doc_ = schema::DocCreate("edit", 0);
        if (!doc_ || !Attach(1, folder + "/CUSTOMER.DBF")) return false;
        if (!app::DocLayoutRecPosFor(doc_)) return false;
        app::CurrentView().document = doc_;
        app::CurrentView().view = &view_;
        rows::InstallRowsServices();
        rows::ViewRowsSetup setup;
        setup.mainTable = 1;
        rows::RowsAttachView(&view_, setup);
        row_ = app::RecPosAllocFor(doc_, 0);
        return row_ != nullptr;
    }
    ~EditCommits() {
        editing::EditSnapshotFreeFor(&view_);
        rows::RowsDetachView(&view_);
        if (row_) app::RecPosFree(row_);
        if (doc_) {
            app::DocFreeRecPos(doc_);
            docopen::DocCloseAndDestroy(doc_);
        }
        if (started_) XExit();
    }
    // Edits every g_step-th record's name and commits it; the commits that
    // succeeded, *calls the read and write system calls.
    uint32_t Run(int round, uint64_t* calls) {
        const uint64_t before = SystemCalls();
        uint32_t committed = 0;
        char name[32];
        int moved = rows::RowMoveTableRecord(row_, 1, rows::kMoveFirst);
        for (uint32_t n = 1; moved && n <= g_records; n += g_step) {
            std::snprintf(name, sizeof name, "Edited %d.%u", round, n);
            int flags = 0;
            uint16_t out = 0;
            if (editing::FldSetText(row_, MakeFieldId(1, 2), name, &flags) == 1 && editing::RowCommit(row_, &out) == 1)
                ++committed;
            for (uint32_t k = 0; k < g_step && moved; ++k) moved = rows::RowMoveTableRecord(row_, 1, rows::kMoveNext);
        }
        if (calls) *calls = SystemCalls() - before;
        return committed;
    }

private:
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
    int view_ = 0;
};

// Updates every g_step-th customer's name, at most `most` of them; the
// updates that succeeded.
uint32_t SqliteUpdates(sqlite3* db, int round, uint32_t most = UINT32_MAX) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "UPDATE customer SET NAME = ? WHERE rowid = ?", -1, &s, nullptr);
    uint32_t done = 0;
    char name[32];
    for (uint32_t n = 1; n <= g_records && done < most; n += g_step) {
        std::snprintf(name, sizeof name, "Edited %d.%u", round, n);
        sqlite3_bind_text(s, 1, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 2, static_cast<int>(n));
        if (sqlite3_step(s) == SQLITE_DONE) ++done;
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    return done;
}

// The benchmark's options from the test program's command line.
bench::Options CommandLine() {
    std::vector<std::string> args = ::testing::internal::GetArgvs();
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    bench::Options options(static_cast<int>(argv.size()), argv.data());
    if (options.small) {
        g_records = 2'000;
        if (std::find(args.begin(), args.end(), "--runs") == args.end()) options.runs = 2;
    }
    return options;
}

TEST(EditCommitBench, OneFieldEditedAndCommittedPerRecordBesideSqlite) {
    const bench::Options options = CommandLine();
    const int runs = options.runs;
    const std::string folder = schema_test::EngineFolder() + "/bench";
    fs::create_directories(folder);
    WriteTable(folder);
    const uint32_t expected = (g_records + g_step - 1) / g_step;
    if (options.profile) {
        EditCommits edits;
        ASSERT_TRUE(edits.Open(folder));
        for (int round = 1; round <= runs; ++round) EXPECT_EQ(edits.Run(round, nullptr), expected);
        return;
    }
    sqlite3* db = SqliteTable(folder, "DELETE", "OFF");
    ASSERT_NE(db, nullptr);
    EditCommits edits;
    ASSERT_TRUE(edits.Open(folder));
    uint32_t ours = 0, theirs = 0;
    uint64_t calls = 0;
    int round = 0, sqliteRound = 0;
    const auto [a, b] = bench::RepeatInTurn(
        runs,
        [&] {
            const auto start = std::chrono::steady_clock::now();
            ours = edits.Run(++round, &calls);
            return bench::Seconds(start);
        },
        [&] {
            const auto start = std::chrono::steady_clock::now();
            theirs = SqliteUpdates(db, ++sqliteRound);
            return bench::Seconds(start);
        });
    // Processor time of one more run of each, and our allocations.
    const uint64_t allocationsBefore = bench::g_allocations.load();
    double processor = ProcessorSeconds();
    const uint32_t extra = edits.Run(++round, nullptr);
    PrintProcessorPer("ours", processor, extra);
    const uint64_t allocations = bench::g_allocations.load() - allocationsBefore;
    processor = ProcessorSeconds();
    PrintProcessorPer("sqlite3 synchronous=OFF", processor, SqliteUpdates(db, ++sqliteRound));
    sqlite3_close(db);
    // The peers that flush on each commit, as the driver does. A flush takes
    // milliseconds, so they time at most 1,000 commits, scaled to all of ours.
    const uint32_t flushedCommits = std::min<uint32_t>(expected, 1'000);
    const double scale = static_cast<double>(expected) / flushedCommits;
    const auto durable = [&](const char* journal) {
        sqlite3* flushed = SqliteTable(folder, journal, "FULL");
        if (!flushed) return bench::Figures{};
        int durableRound = 0;
        const bench::Figures f = bench::Repeat(runs, [&] {
            const auto start = std::chrono::steady_clock::now();
            const bool all = SqliteUpdates(flushed, ++durableRound, flushedCommits) == flushedCommits;
            return all ? bench::Seconds(start) * scale : -1.0;
        });
        sqlite3_close(flushed);
        return f;
    };
    const bench::Figures wal = durable("WAL");
    const bench::Figures full = durable("DELETE");
    EXPECT_TRUE(wal.ok() && full.ok());
    EXPECT_EQ(ours, expected) << "every edit committed";
    EXPECT_EQ(extra, expected);
    EXPECT_EQ(theirs, expected);
    std::printf("%u records, %u edited and committed one at a time (sqlite3 with FULL: %u, scaled)\n", g_records,
                expected, flushedCommits);
    const char* what = "edit + commit (FldSetText, RowCommit)";
    bench::PrintLine(what, a, "sqlite3 UPDATE autocommit, WAL, synchronous=FULL", wal);
    bench::PrintLine(what, a, "sqlite3 UPDATE autocommit, synchronous=FULL", full);
    bench::PrintLine(what, a, "sqlite3 UPDATE autocommit, synchronous=OFF", b);
    std::printf("system calls per commit (read and write): %.2f\n", ours ? static_cast<double>(calls) / ours : 0.0);
    std::printf("allocations per commit: %.1f\n", extra ? static_cast<double>(allocations) / extra : 0.0);
}

}  // namespace
