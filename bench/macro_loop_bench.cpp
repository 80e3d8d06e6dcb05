// A macro that walks a 10,000-record dBASE table (Set CITY, Records next,
// Run itself without return) in a view window of the frame, every step
// going through the runner and the frame's command dispatcher as in the
// program, beside python3-dbf setting the same field in every record of a
// copy of the table, in turn in the same run. Min and median over several
// runs, their ratio, and the allocations and read and write system calls
// per step of our side are printed. --small for CI, --records N for
// another table size. Runs under the tests' engine starter.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "browse_install.h"
#include "current_record.h"
#include "dbf_head.h"
#include "dispatcher.h"
#include "edit_snapshot.h"
#include "engine_start.h"
#include "formulas.h"
#include "found_set_binding.h"
#include "found_set_services.h"
#include "frame_fixture.h"
#include "joins.h"
#include "layout/layouts.h"
#include "layout/view_instance.h"
#include "layout/views_services.h"
#include "linked_engine.h"
#include "macro_model.h"
#include "macro_run.h"
#include "macro_services.h"
#include "open_document.h"
#include "pane/view_pane.h"
#include "platform/testing/debian_python.h"
#include "platform/testing/python_session.h"
#include "platform/win_mdi.h"
#include "qengine.h"
#include "rec_pos.h"
#include "rows.h"
#include "schema.h"
#include "table_open.h"
#include "view_activate.h"
#include "view_context.h"
#include "view_data_state.h"

// The counting operator new frees with free(), as it allocates with malloc().
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
BENCH_COUNT_ALLOCATIONS

namespace {

namespace fs = std::filesystem;

// Set from the command line in SetUp before the table is written; WriteTable, the check on the
// peer's count and the per-step division read it afterwards, so it has to stay fixed once the file
// exists.
uint32_t g_records = 10'000;
// Has to agree with the number of steps MakeLoop pushes, as it is the divisor behind the per-step
// figures.
constexpr int kStepsPerRecord = 3;

// Writes fixed-width records of 24 bytes: a blank deletion flag, ID right-aligned in 8 and CITY
// left-aligned in 15. Record 1 is a blank, seven spaces, "1", then "Austin" and nine spaces. The
// widths have to match the two field descriptions given to DbfHead.
void WriteTable(const std::string& path) {
    char text[64];
    std::ofstream people(path, std::ios::binary);
    people << bench::DbfHead({{"ID", 'N', 8, 0}, {"CITY", 'C', 15, 0}}, g_records);
    for (uint32_t i = 1; i <= g_records; ++i) {
        std::snprintf(text, sizeof text, " %8u%-15s", i, "Austin");
        // The explicit length leaves out the zero that snprintf appends, which would shift the
        // following records by a byte.
        people.write(text, 1 + 8 + 15);
    }
    // The end-of-file byte of the dBASE format, after the last record.
    people.put(0x1A);
}

// python3-dbf sets CITY in every record of its copy; prints the count.
constexpr char kPeer[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_WRITE)
n = 0
for r in t:
    with r:
        r.city = sys.argv[2]
    n += 1
t.close()
print(n)
)";

// What every record's CITY holds, as python3-dbf reads it: the distinct
// values, one a line.
constexpr char kReader[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
print('\n'.join(sorted(set(r.city.strip() for r in t))))
t.close()
)";

// Hands back the caller's default whatever preference is asked for, so settings stored on the
// machine can't alter the measured run.
uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }

// A running total; RunOurs takes the difference of two readings.
uint64_t SystemCalls() {
    const bench::SystemCalls calls = bench::CountSystemCalls();
    return calls.reads + calls.writes;
}

// The document window: the frame's commands go to the view pane.
HWND g_pane = nullptr;
// While g_pane is null, as during the child's own creation and in TearDown, commands fall through
// to the default MDI handling.
LRESULT CALLBACK ChildProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_COMMAND && g_pane) return SendMessageA(g_pane, m, wp, lp);
    return DefMDIChildProcA(w, m, wp, lp);
}

// Holds the engine, document, view and windows for one test. SetUp builds them in order of
// dependence and TearDown takes them down, using the null handles and started_ to tell how far
// SetUp came.
class MacroLoopBench : public commands_test::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so it has to be
        // checked before going on.
        if (HasFatalFailure()) return;
        const std::vector<std::string> args = ::testing::internal::GetArgvs();
        // Later options override earlier ones: "--small --records 500" gives 500 records in 2
        // runs.
        for (size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "--small") {
                g_records = 1'000;
                runs_ = 2;
            } else if (args[i] == "--records" && i + 1 < args.size()) {
                // atoi gives 0 for text that is no number, and max raises that to 1, so the table
                // has at least one record. The ++i steps over the value.
                g_records = static_cast<uint32_t>(std::max(1, std::atoi(args[++i].c_str())));
            }
        }
        folder_ = root + "/data";
        fs::create_directories(folder_);
        WriteTable(folder_ + "/PEOPLE.DBF");
        const bench::StartedEngine engine = bench::StartEngineForDbase(&host_);
        // Stored before the assertion, so TearDown knows whether XExit is due even when SetUp
        // stops here.
        started_ = engine.started;
        ASSERT_TRUE(started_);
        schema::SetPreferenceReader(&NoPreference);
        ASSERT_TRUE(MakeFrame());
        rows::InstallRowsServices();
        views::InstallViewsServices();
        foundsets::InstallFoundSetServices();
        app::SetFoundSetBinder(&foundsets::FoundSetBindPreparedView);
        browse::InstallBrowse();
        macros::InstallMacros();
        app::InstallCommandPath(&path_);
        doc_ = schema::DocCreate("loop", 0);
        ASSERT_NE(doc_, nullptr);
        const std::string table = folder_ + "/PEOPLE.DBF";
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        ASSERT_EQ(XOpenTable(engine.dbaseType, 0, table.c_str(), &h, &block), 0);
        ASSERT_EQ(docopen::TblAttach(doc_, 1, table.c_str(), h, static_cast<uint32_t>(engine.dbaseType), nullptr,
                                     nullptr, nullptr, {}, 0),
                  1);
        ASSERT_EQ(joins::JoinBuildMatrix(doc_), 1);
        ASSERT_NE(app::DocLayoutRecPosFor(doc_), nullptr);
        instance_ = views::ViewInstanceCreate(nullptr);
        layout_ = views::LayoutCreate(doc_, views::kKindForm, nullptr, true);
        ASSERT_NE(instance_, nullptr);
        ASSERT_NE(layout_, nullptr);
        // view_ points into the locked block of instance_, so the lock is held until TearDown has
        // finished with the view.
        view_ = static_cast<views::ViewInstance*>(GlobalLock(instance_));
        view_->document = doc_;
        view_->layout = layout_;
        view_->mode = views::kViewModeData;
        app::CurrentViewContext& c = app::CurrentView();
        // The current view is shared program state, filled in place with handles and locked
        // pointers to the same view and layout. TearDown has to blank it once those are freed.
        c.viewHandle = instance_;
        c.view = view_;
        c.layoutHandle = layout_;
        c.layout = GlobalLock(layout_);
        c.document = doc_;
        ASSERT_NE(foundsets::ViewDataStateCreate(view_, doc_, 1, 0), nullptr);
        app::ViewPrepareBrowse();
        // Comes last because the windows carry instance_ and write the pane into view_.
        MakeWindow();
    }
    // GoogleTest calls this even after a fatal failure in SetUp, hence the conditions around the
    // steps.
    void TearDown() override {
        // Cleared first, so a command arriving while the windows are destroyed isn't sent on to a
        // pane that is going away.
        g_pane = nullptr;
        if (owner_ && IsWindow(owner_)) {
            RemovePropA(owner_, views::kInstanceProp);
            SendMessageA(frame->m_hWndMDIClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(owner_), 0);
        }
        if (doc_) {
            // The snapshot and the data state are reached through view_, so they go before its
            // block is unlocked and freed. The document follows, after the view and layout that
            // refer to it.
            editing::EditSnapshotFreeFor(view_);
            views::InstalledViewDataStateServices().release(view_);
            GlobalUnlock(layout_);
            views::LayoutFree(layout_);
            GlobalUnlock(instance_);
            views::ViewInstanceFree(instance_);
            app::CurrentView() = app::CurrentViewContext{};
            app::DocFreeRecPos(doc_);
            docopen::DocCloseAndDestroy(doc_);
        }
        app::SetFoundSetBinder(nullptr);
        app::InstallNeighbours(app::Neighbours{});
        schema::SetPreferenceReader(nullptr);
        // Shuts the engine down after the document holding its open table has been closed.
        if (started_) XExit();
        FrameFixture::TearDown();
    }
    // Builds two layers: an MDI child whose ChildProc forwards commands, and inside it the view
    // pane that receives them.
    void MakeWindow() {
        views::RegisterViewPaneClass();
        WNDCLASSA wc{};
        wc.lpfnWndProc = &ChildProc;
        wc.lpszClassName = "MacroLoopChild";
        RegisterClassA(&wc);
        MDICREATESTRUCTA create{};
        create.szClass = wc.lpszClassName;
        create.szTitle = "PEOPLE";
        create.cx = 600;
        create.cy = 400;
        // WM_MDICREATE returns the new child's handle as its message result, hence the cast.
        owner_ = reinterpret_cast<HWND>(
            SendMessageA(frame->m_hWndMDIClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&create)));
        ASSERT_NE(owner_, nullptr);
        SetPropA(owner_, views::kInstanceProp, instance_);
        // For a child window the menu argument carries the control's identifier, here 666.
        g_pane = CreateWindowExA(0, views::kViewPaneClassName, "", WS_CHILD | WS_VISIBLE, 0, 0, 580, 380, owner_,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(666)), nullptr, nullptr);
        ASSERT_NE(g_pane, nullptr);
        SetPropA(g_pane, views::kPaneOwnerProp, owner_);
        view_->pane = g_pane;
        app::ViewMakeCurrent(g_pane);
    }
    // The Loop macro setting CITY to the text.
    void MakeLoop(const char* city) {
        // Empties the document's macro array and appends one macro, so index 0 is the current Loop
        // in every round.
        macros::AMacroArray* array = macros::MacArrayEnsure(doc_);
        array->macros.clear();
        auto m = std::make_unique<macros::Macro30>();
        m->name = "Loop";
        macros::MacStep set(macros::kStepSet);
        // CITY is the second field in the header WriteTable writes.
        set.value = MakeFieldId(1, 2);
        uint8_t* block = nullptr;
        // The quotes make the text a constant of the formula: City 2 is compiled as 'City 2'.
        const std::string formula = std::string("'") + city + "'";
        ASSERT_EQ(schema::FormulaCompile(formula.c_str(), doc_, 1, 0, &block), 0);
        // The step takes its formula from the compiled block before that block is freed.
        set.formula = macros::CopyFormula(block);
        schema::FormulaFree(block);
        macros::MacStep next(macros::kStepRecords);
        next.option = macros::kRecordsNext;
        // Closes the loop. None of the three steps tests for the end of the table; RunOurs expects
        // the run to stop by itself with result 0.
        macros::MacStep again(macros::kStepRun);
        again.option = 0;
        m->steps.push_back(std::move(set));
        m->steps.push_back(std::move(next));
        m->steps.push_back(std::move(again));
        array->Append(std::move(m));
    }
    // One run from the first record: seconds, or -1.
    double RunOurs(int round, uint64_t* calls, uint64_t* allocations) {
        char city[16];
        // A new text in each round makes every Set change the field, and lets the test tell the
        // last round's values from older ones.
        std::snprintf(city, sizeof city, "City %d", round);
        MakeLoop(city);
        // The previous run moved the view through the table. SendMessage returns after the command
        // is handled, so the move stays outside the counters and the clock.
        SendMessageA(frameWindow, WM_COMMAND, MAKEWPARAM(4411, 0), 0);  // first record
        // Read before the allocation counter, and read again after it at the end, so that
        // allocations made while counting system calls stay out of the figure.
        const uint64_t before = SystemCalls();
        const uint64_t allocatedBefore = bench::g_allocations.load();
        const auto start = std::chrono::steady_clock::now();
        const int result = macros::MacRunInDoc(doc_, 0, nullptr);
        const double seconds = bench::Seconds(start);
        *allocations = bench::g_allocations.load() - allocatedBefore;
        *calls = SystemCalls() - before;
        // A run that ended with an error yields no time, and the test's ok() check is there to
        // stop on it.
        return result == 0 ? seconds : -1;
    }

    app::ProgramCommandPath path_{nullptr};
    int runs_ = 3;
    HostCallbackTable host_{};
    bool started_ = false;
    std::string folder_;
    DocumentRecord* doc_ = nullptr;
    HGLOBAL instance_ = nullptr;
    HGLOBAL layout_ = nullptr;
    views::ViewInstance* view_ = nullptr;
    HWND owner_ = nullptr;
};

// Times both sides in turn on separate files, then checks the peer's record count and our stored
// values before printing, so that speed is reported beside proof that the work was done.
TEST_F(MacroLoopBench, AMacroWalkingTheTableBesidePython3DbfSettingTheSameField) {
    if (!debian_python::PythonModuleAvailable("dbf")) GTEST_SKIP() << "python3-dbf is not installed";
    const std::string copy = folder_ + "/COPY.DBF";
    // Copied before the first run, so both sides start from identical bytes and don't write to the
    // same file.
    fs::copy_file(folder_ + "/PEOPLE.DBF", copy);
    const std::string script = folder_ + "/peer.py";
    // The temporary stream closes at the end of the statement, so the script is complete on disk
    // before it is run.
    std::ofstream(script) << kPeer;
    debian_python::PythonSession python;
    int round = 0, peerRound = 0;
    uint64_t calls = 0, allocations = 0;
    std::string peerOut;
    // calls and allocations are overwritten by each of our runs, so the printed per-step figures
    // come from the last one.
    const auto [a, b] = bench::RepeatInTurn(
        runs_, [&] { return RunOurs(++round, &calls, &allocations); },
        [&] {
            int status = -1;
            // The clock spans the whole script, including opening and closing the table, while our
            // side is timed with its table already open.
            const auto start = std::chrono::steady_clock::now();
            peerOut = python.Run({script, copy, "City " + std::to_string(++peerRound)}, &status);
            return status == 0 ? bench::Seconds(start) : -1.0;
        });
    ASSERT_TRUE(a.ok() && b.ok()) << peerOut;
    EXPECT_EQ(std::atoi(peerOut.c_str()), static_cast<int>(g_records));
    // Every record of ours holds the last run's value.
    const std::string reader = folder_ + "/reader.py";
    std::ofstream(reader) << kReader;
    int status = -1;
    const std::string cities = python.Run({reader, folder_ + "/PEOPLE.DBF"}, &status);
    // The reader prints distinct values, so a single line means that all records agree. A record
    // that was never set would add an "Austin" line.
    EXPECT_EQ(cities, "City " + std::to_string(round) + "\n");
    std::printf("%u records, %d steps each\n", g_records, kStepsPerRecord);
    bench::PrintLine("macro: Set, Records next, Run itself", a, "python3-dbf setting the field record by record", b);
    // For 10,000 records this is 30,000 steps.
    const double steps = static_cast<double>(g_records) * kStepsPerRecord;
    std::printf("per step: %.2f read/write system calls, %.2f allocations\n", static_cast<double>(calls) / steps,
                static_cast<double>(allocations) / steps);
}

}  // namespace
