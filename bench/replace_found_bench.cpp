// Replacing one field's value in every record of a view's found set (the
// replace command: the value stored and committed record by record through
// the view's rows) over a 100,000-record dBASE table, beside sqlite3
// changing the same rows with one UPDATE … WHERE on a file in the same
// folder, in turn in the same run. Min and median over several runs, their
// ratio, and the read and write system calls and allocations per record of
// our side are printed. Each of our records is committed on its own, and
// every commit ends a unit of work that flushes the table file to disk, so
// sqlite3 is also timed updating rows one transaction per record.
// --small for CI, --records N for another table size. Runs under the tests'
// engine starter.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "app_state.h"
#include "bench_runs.h"
#include "engine_start.h"
#include "browse_install.h"
#include "current_record.h"
#include "dbf_head.h"
#include "edit_snapshot.h"
#include "found_set_services.h"
#include "joins.h"
#include "layout/layouts.h"
#include "layout/view_instance.h"
#include "layout/views_services.h"
#include "linked_engine.h"
#include "neighbours.h"
#include "open_document.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "qengine.h"
#include "rec_pos.h"
#include "record_moves.h"
#include "rows.h"
#include "schema.h"
#include "table_helpers.h"
#include "table_open.h"
#include "view_activate.h"
#include "view_context.h"
#include "view_data_state.h"

// The counting operator new frees with free(), as it allocates with malloc().
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
BENCH_COUNT_ALLOCATIONS

namespace {

namespace fs = std::filesystem;

uint32_t g_records = 100'000;

void WriteTable(const std::string& folder) {
    char text[64];
    std::ofstream people(folder + "/PEOPLE.DBF", std::ios::binary);
    people << bench::DbfHead({{"ID", 'N', 8, 0}, {"CITY", 'C', 15, 0}}, g_records);
    for (uint32_t i = 1; i <= g_records; ++i) {
        std::snprintf(text, sizeof text, " %8u%-15s", i, i % 5 ? "Austin" : "Boston");
        people.write(text, 1 + 8 + 15);
    }
    people.put(0x1A);
}

sqlite3* SqliteTable(const std::string& folder) {
    sqlite3* db = nullptr;
    const std::string file = folder + "/replace.db";
    fs::remove(file);
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return nullptr;
    sqlite3_exec(db, "PRAGMA synchronous=FULL; CREATE TABLE people (ID INTEGER, CITY TEXT); BEGIN", nullptr, nullptr,
                 nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO people VALUES (?, ?)", -1, &s, nullptr);
    for (uint32_t i = 1; i <= g_records; ++i) {
        sqlite3_bind_int(s, 1, static_cast<int>(i));
        sqlite3_bind_text(s, 2, i % 5 ? "Austin" : "Boston", -1, SQLITE_STATIC);
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return db;
}

uint64_t SystemCalls() {
    const bench::SystemCalls calls = bench::CountSystemCalls();
    return calls.reads + calls.writes;
}

uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }

// A form view over the table with its data state: every record is found.
class ReplaceView {
public:
    bool Open(const std::string& folder) {
        const bench::StartedEngine engine = bench::StartEngineForDbase(&host_);
        started_ = engine.started;
        dbaseType_ = engine.dbaseType;
        if (!started_) return false;
        schema::SetPreferenceReader(&NoPreference);
        // The program's strings and preferences come from its language bundle.
        const char* build = getenv("VLMR_BUILD_DIR");
        const std::string bundles = std::string(build ? build : "..") + "/lib/vellomar";
        app::App().resources = platform::LoadLanguageBundle(bundles.c_str(), "VLMRES", "EN");
        if (!app::App().resources) return false;
        rows::InstallRowsServices();
        views::InstallViewsServices();
        foundsets::InstallFoundSetServices();
        browse::InstallBrowse();
        doc_ = schema::DocCreate("replace", 0);
        if (!doc_ || !Attach(folder + "/PEOPLE.DBF") || joins::JoinBuildMatrix(doc_) != 1) return false;
        if (!app::DocLayoutRecPosFor(doc_)) return false;
        // The instance is made here: the program's own maker reads the
        // preferences, which a benchmark without resources has not.
        instance_ = GlobalAlloc(GMEM_MOVEABLE, sizeof(views::ViewInstance));
        layout_ = views::LayoutCreate(doc_, views::kKindForm, nullptr, true);
        if (!instance_ || !layout_) return false;
        view_ = new (GlobalLock(instance_)) views::ViewInstance;
        view_->document = doc_;
        view_->layout = layout_;
        app::CurrentViewContext& c = app::CurrentView();
        c.viewHandle = instance_;
        c.view = view_;
        c.layoutHandle = layout_;
        c.layout = GlobalLock(layout_);
        c.document = doc_;
        if (!foundsets::ViewDataStateCreate(view_, doc_, 1, 0)) return false;
        app::ViewPrepareBrowse();
        return browse::CurrentRow() != nullptr;
    }
    ~ReplaceView() {
        if (view_) {
            editing::EditSnapshotFreeFor(view_);
            views::InstalledViewDataStateServices().release(view_);
            GlobalUnlock(layout_);
            views::LayoutFree(layout_);
            view_->~ViewInstance();
            GlobalUnlock(instance_);
            GlobalFree(instance_);
        }
        app::CurrentView() = app::CurrentViewContext{};
        if (doc_) {
            app::DocFreeRecPos(doc_);
            docopen::DocCloseAndDestroy(doc_);
        }
        if (started_) XExit();
        if (app::App().resources) FreeLibrary(app::App().resources);
        app::App().resources = nullptr;
    }
    // Replaces CITY in every found record; 1 on success.
    int Run(int round, uint64_t* calls, uint64_t* allocations) {
        char city[16];
        std::snprintf(city, sizeof city, "City %d", round);
        const uint64_t before = SystemCalls();
        const uint64_t allocatedBefore = bench::g_allocations.load();
        const int result = browse::ViewReplaceFieldInFound(MakeFieldId(1, 2), city, false);
        if (allocations) *allocations = bench::g_allocations.load() - allocatedBefore;
        if (calls) *calls = SystemCalls() - before;
        return result;
    }

private:
    bool Attach(const std::string& path) {
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        if (XOpenTable(dbaseType_, 0, path.c_str(), &h, &block) != 0) return false;
        return docopen::TblAttach(doc_, 1, path.c_str(), h, static_cast<uint32_t>(dbaseType_), nullptr, nullptr,
                                  nullptr, {}, 0) == 1;
    }
    HostCallbackTable host_{};
    bool started_ = false;
    int dbaseType_ = -1;
    DocumentRecord* doc_ = nullptr;
    HGLOBAL instance_ = nullptr;
    HGLOBAL layout_ = nullptr;
    views::ViewInstance* view_ = nullptr;
};

int SqliteReplace(sqlite3* db, int round) {
    char sql[128];
    std::snprintf(sql, sizeof sql, "UPDATE people SET CITY = 'City %d' WHERE ID BETWEEN 1 AND %u", round, g_records);
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK ? sqlite3_changes(db) : -1;
}

// The first rows changed one UPDATE each, every one its own transaction
// (and so its own sync to disk), as ours commits each record: a sample, as
// the whole table would take minutes. The rows were inserted in ID order, so
// the rowid finds each one without a scan. The rows changed, or -1.
constexpr uint32_t kEachSample = 200;
int SqliteReplaceEach(sqlite3* db, int round) {
    char city[16];
    std::snprintf(city, sizeof city, "City %d", round);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "UPDATE people SET CITY = ? WHERE rowid = ?", -1, &s, nullptr) != SQLITE_OK) return -1;
    int changed = 0;
    for (uint32_t i = 1; i <= std::min(kEachSample, g_records); ++i) {
        sqlite3_bind_text(s, 1, city, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 2, static_cast<int>(i));
        if (sqlite3_step(s) != SQLITE_DONE) break;
        changed += sqlite3_changes(db);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    return changed;
}

TEST(ReplaceFoundBench, OneFieldReplacedInEveryFoundRecordBesideSqliteUpdate) {
    int runs = 3;
    const std::vector<std::string> args = ::testing::internal::GetArgvs();
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--small") {
            g_records = 2'000;
            runs = 2;
        } else if (args[i] == "--records" && i + 1 < args.size()) {
            g_records = static_cast<uint32_t>(std::max(1, std::atoi(args[++i].c_str())));
        }
    }
    const std::string folder = schema_test::EngineFolder() + "/bench";
    fs::create_directories(folder);
    WriteTable(folder);
    sqlite3* db = SqliteTable(folder);
    ASSERT_NE(db, nullptr);
    ReplaceView view;
    ASSERT_TRUE(view.Open(folder));
    int ours = 0, theirs = 0, theirsEach = 0, round = 0, sqliteRound = 0;
    uint64_t calls = 0, allocations = 0;
    std::vector<double> each;
    const auto [a, b] = bench::RepeatInTurn(
        runs,
        [&] {
            const auto start = std::chrono::steady_clock::now();
            ours = view.Run(++round, &calls, &allocations);
            return bench::Seconds(start);
        },
        [&] {
            auto start = std::chrono::steady_clock::now();
            theirsEach = SqliteReplaceEach(db, ++sqliteRound);
            each.push_back(bench::Seconds(start));
            start = std::chrono::steady_clock::now();
            theirs = SqliteReplace(db, ++sqliteRound);
            return bench::Seconds(start);
        });
    sqlite3_close(db);
    EXPECT_EQ(ours, 1) << "every record replaced";
    EXPECT_EQ(theirs, static_cast<int>(g_records));
    const uint32_t sample = std::min(kEachSample, g_records);
    EXPECT_EQ(theirsEach, static_cast<int>(sample));
    std::sort(each.begin(), each.end());
    std::printf("%u records, one field replaced in each\n", g_records);
    bench::PrintLine("replace in found records (4415)", a, "sqlite3 UPDATE ... WHERE, synchronous=FULL", b);
    if (a.ok() && !each.empty()) {
        const double oursEach = 1e6 / g_records, theirsPer = 1e6 / sample;
        std::printf("per record committed: ours min %.1f us median %.1f us | sqlite3 one UPDATE per record in its own "
                    "transaction (first %u rows) min %.1f us median %.1f us\n",
                    a.min * oursEach, a.median * oursEach, sample, each.front() * theirsPer,
                    each[each.size() / 2] * theirsPer);
    }
    std::printf("per record: %.2f read/write system calls, %.2f allocations\n",
                static_cast<double>(calls) / g_records, static_cast<double>(allocations) / g_records);
}

}  // namespace
