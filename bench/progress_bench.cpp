// What the progress dialog costs a long operation: a find with two
// conditions over a dBASE table through the real engine, once with the
// engine's progress slots (2 to 6) answered by the dialog kit under a
// current view, as the program runs it, once with those slots empty, and
// SQLite's SELECT rowid ... WHERE over the same rows. The find itself is
// timed (the progress bracket around it is not); min and median and their
// ratios are printed, with the read/write system calls per record of each
// engine side. Small size with --small (CI); --sorted sorts the found
// records by AMOUNT (the run that steps the progress); --empty-first
// measures the empty slots first.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app_state.h"
#include "bench_runs.h"
#include "city_rows.h"
#include "dialog_kit.h"
#include "find/find_block.h"
#include "find_sandbox.h"
#include "host_services.h"
#include "platform/display.h"
#include "platform/win_resources.h"
#include "progress_dialog.h"
#include "view_context.h"

namespace {

uint32_t g_rows = 1'000'000;

// The program links the engine: the sandbox's own copy would answer for
// some calls and the linked one for others, so every call goes to the
// linked engine (which finds its drivers beside it, as the program's does).
void UseLinkedEngine(FindApi& api) {
#define USE_LINKED(name) api.name = &::name;
    FIND_SANDBOX_EXPORTS(USE_LINKED)
#undef USE_LINKED
}

// Counts the steps that reach the dialog kit through a wrapper of slot 2.
int (*g_kitStep)() = nullptr;
uint64_t g_steps = 0;
int CountedStep() {
    ++g_steps;
    return g_kitStep();
}

// One engine in its sandbox, started with or without the progress slots.
struct FindRun {
    FindSandbox box;
    HostCallbackTable host{};
    std::unique_ptr<TestDocument> doc;
    uint16_t table = 0;
    EngineFind* find = nullptr;
    ExpressionList* sortList = nullptr;  // with --sorted: AMOUNT descending

    ~FindRun() {
        if (find) box.api.FndFree(find);
        if (sortList) box.api.exprDelS(sortList);
        doc.reset();
    }

    bool Prepare(uint32_t rows, bool progress, bool sorted) {
        UseLinkedEngine(box.api);
        if (progress) app::FillInstalledHostServices(host);
        if (progress && !host.progressStep) return false;
        // The engine keeps its own copy of the table: the steps are counted
        // through a wrapper of slot 2 installed before it starts.
        if (progress) {
            g_kitStep = host.progressStep;
            host.progressStep = CountedStep;
        }
        if (box.Start(&host) != 0) return false;
        bench::WriteCityDbf(box.File("rows.dbf"), rows);
        doc = std::make_unique<TestDocument>(box.api);
        table = doc->AddDbfTable(box.File("rows.dbf"), box.DbaseType(), "rows");
        find = box.api.FndAlloc(1, 3);
        int first = -1, second = -1;
        if (box.api.FndParse("paris", &find, table, doc->FieldIndex(table, "CITY"), &first, doc->doc()) != 0)
            return false;
        qengine::find::Part(find, qengine::find::PartCount(find) - 1)->connector = qengine::find::kConnectNextCell;
        if (box.api.FndParse(">100", &find, table, doc->FieldIndex(table, "AMOUNT"), &second, doc->doc()) != 0)
            return false;
        qengine::find::Part(find, qengine::find::PartCount(find) - 1)->connector =
            qengine::find::kConnectLastRequest;
        box.api.FndAddTblPtr(&find, 0, table, static_cast<uint16_t>(first));
        if (!sorted) return true;
        uint8_t code[10] = {25, 21, 0};
        const uint32_t fieldId = MakeFieldId(table, static_cast<uint16_t>(doc->FieldIndex(table, "AMOUNT") + 1));
        const uint16_t length = 8;
        std::memcpy(code + 3, &fieldId, 4);
        std::memcpy(code + 7, &length, 2);
        return box.api.exprCreateS(&sortList) == 0 && box.api.exprAddS(code, sizeof code, 0, 8, 0, &sortList) == 0;
    }

    // Seconds of the find; the program's progress bracket around it when
    // the slots are filled.
    double Once(uint32_t* found) {
        if (host.progressOpen) host.progressOpen(1);
        const auto start = std::chrono::steady_clock::now();
        FindResult* result = nullptr;
        uint32_t sortNumber = 0;
        const int r = box.api.FndExecStart(&find, &result, nullptr, nullptr, 4, &sortNumber, sortList, nullptr,
                                           nullptr, nullptr, table, doc->doc());
        const double s = bench::Seconds(start);
        if (host.progressClose) host.progressClose();
        if (r != 0) return -1;
        int32_t count = 0;
        box.api.FndExecCount(nullptr, result, &count);
        *found = static_cast<uint32_t>(count);
        box.api.dsortFree(sortNumber);
        box.api.FndResultFree(result);
        return s;
    }
};

struct Side {
    bench::Figures figures;
    uint32_t found = 0;
    double callsPerRecord = 0;
    uint64_t steps = 0;
};

bool g_sorted = false;

bool Measure(bool progress, const bench::Options& options, Side& side) {
    FindRun run;
    if (!run.Prepare(g_rows, progress, g_sorted)) return false;
    g_steps = 0;
    if (run.Once(&side.found) < 0) return false;  // the dialog made, its places read
    const bench::SystemCalls before = bench::CountSystemCalls();
    if (run.Once(&side.found) < 0) return false;
    const bench::SystemCalls after = bench::CountSystemCalls();
    side.callsPerRecord = static_cast<double>((after.reads - before.reads) + (after.writes - before.writes)) / g_rows;
    side.steps = g_steps / 2;
    side.figures = bench::Repeat(options.runs, [&] { return run.Once(&side.found); });
    return side.figures.ok();
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options(argc, argv);
    if (options.small) g_rows = 20'000;
    if (!getenv("VLMR_BUILD_DIR")) {
        // bin/bench/progress_bench -> the build tree.
        const std::string exe = std::filesystem::canonical("/proc/self/exe").string();
        setenv("VLMR_BUILD_DIR", std::filesystem::path(exe).parent_path().parent_path().parent_path().c_str(), 1);
    }
    const std::string build = getenv("VLMR_BUILD_DIR");
    platform::display::UseBackend(platform::display::MakeHeadlessBackend(1024, 768));
    app::App().resources = platform::LoadLanguageBundle((build + "/lib/vellomar").c_str(), "VLMRES", "EN");
    if (!app::App().resources || !DlgRegisterClasses(nullptr)) {
        std::fprintf(stderr, "the program bundle could not be loaded\n");
        return 1;
    }
    DlgInstallKit();
    static int viewFake = 0;
    app::CurrentView().view = &viewFake;

    Side withProgress, empty;
    // The side measured second runs on an engine started again; that order
    // is kept the other way round with --empty-first.
    bool emptyFirst = false;
    for (int i = 1; i < argc; ++i) {
        emptyFirst |= std::strcmp(argv[i], "--empty-first") == 0;
        g_sorted |= std::strcmp(argv[i], "--sorted") == 0;
    }
    const bool measured = emptyFirst ? Measure(false, options, empty) && Measure(true, options, withProgress)
                                     : Measure(true, options, withProgress) && Measure(false, options, empty);
    if (!measured) {
        std::fprintf(stderr, "the find could not be run\n");
        return 1;
    }
    bench::SqliteCityRun sqlite;
    uint32_t sqliteFound = 0;
    const std::string folder = std::filesystem::temp_directory_path() / ("progress-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    if (!sqlite.Prepare(folder, g_rows)) {
        std::fprintf(stderr, "sqlite3 could not load the rows\n");
        return 1;
    }
    const bench::Figures peer = bench::Repeat(options.runs, [&] { return sqlite.Once(&sqliteFound); });
    std::filesystem::remove_all(folder);

    std::printf("rows %u, %d runs; found %u (with progress), %u (empty slots), %u (sqlite3); %llu progress steps\n",
                g_rows, options.runs, withProgress.found, empty.found, sqliteFound,
                static_cast<unsigned long long>(withProgress.steps));
    bench::PrintLine("find, progress slots", withProgress.figures, "find, empty slots", empty.figures);
    bench::PrintLine("find, progress slots", withProgress.figures, "sqlite3 SELECT rowid WHERE", peer);
    bench::PrintLine("find, empty slots", empty.figures, "sqlite3 SELECT rowid WHERE", peer);
    std::printf("read/write system calls per record: %.4f with progress, %.4f with empty slots\n",
                withProgress.callsPerRecord, empty.callsPerRecord);
    DlgProgressReleaseRecords();
    const bool same = withProgress.found == empty.found && empty.found == sqliteFound;
    return same ? 0 : 1;
}
