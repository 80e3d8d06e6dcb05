// The engine start over a real query engine in a sandbox with a test
// plug-in: the plug-in sees the host services in their slots, the wait
// cursor and the owner window answer through them, the error reporter's
// engine link is filled, and the engine ends at shutdown.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app_object.h"
#include "app_state.h"
#include "engine_sandbox.h"
#include "engine_start.h"
#include "host_services.h"
#include "message_box.h"
#include "neighbours.h"
#include "error_report.h"
#include "name_maps.h"
#include "platform/keyio.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_registry.h"
#include "platform/display.h"
#include "platform/win_dialogs.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "preferences.h"
#include "startup_state.h"
#include "view_context.h"
#include "VLMRES_ids.h"

namespace {

class EngineStart : public ::testing::Test {
protected:
    void SetUp() override {
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1024, 768));
        app::App() = app::AppState{};
        app::Startup() = app::StartupState{};
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        setenv("TMPDIR", "/tmp", 1);
        box = std::make_unique<EngineSandbox>();
        sandbox().AddDriver("one", "lqprobe.so");
        app::EngineEntries& e = app::EngineCalls();
        e.init = sandbox().api.init;
        e.exit = sandbox().api.exit;
        e.setLaunchState = sandbox().api.setLaunchState;
        e.execEnd = sandbox().Export<decltype(&XExecEnd)>("XExecEnd");
        e.getPKProperty = sandbox().Export<int (*)(int, SlotWord, SlotWord, SlotWord)>("XGetPKProperty");
    }
    void TearDown() override {
        app::EngineCalls().exit = nullptr;  // the sandbox ends its engine
        app::Engine() = app::EngineLink{};
        app::EngineCalls() = app::EngineEntries{};
        app::AppSettingsClose();
        app::App() = app::AppState{};
    }
    // Made per test: a sandbox points TMPDIR at its folder, which ends with it.
    std::unique_ptr<EngineSandbox> box;
    EngineSandbox& sandbox() { return *box; }
};

TEST_F(EngineStart, PlugInSeesTheHostServicesInTheirSlots) {
    app::RegWriteUserNumber(IDS_SQL_KEY, IDS_SQL_READONLY_VALUE, 1);
    app::EngineStartResult r = app::AppStartEngine();
    ASSERT_EQ(r.status, 0);
    ASSERT_NE(r.types, nullptr);
    EXPECT_GT(r.typeCount, 0u);
    EXPECT_NE(r.intl, nullptr);
    EXPECT_NE(r.exprSettings, nullptr);
    EXPECT_EQ(app::Engine().types, r.types);
    EXPECT_EQ(app::Engine().typeCount, r.typeCount);
    EXPECT_NE(app::Engine().getPKProperty, nullptr);

    const HostCallbackTable* seen =
        reinterpret_cast<const HostCallbackTable* (*)()>(sandbox().DriverExport("lqprobe.so", "FakeHostSeen"))();
    // Slot 1 is the program's own lock question; 0 and 2 to 6 wait for the
    // files subsystem and the dialog kit.
    EXPECT_EQ(seen->checkTableName, nullptr);
    EXPECT_EQ(seen->askRetryLocked, &app::EngineAskRetryLocked);
    EXPECT_EQ(seen->progressStep, nullptr);
    EXPECT_EQ(seen->progressSetTotal, nullptr);
    EXPECT_EQ(seen->progressSetPhase, nullptr);
    EXPECT_EQ(seen->progressOpen, nullptr);
    EXPECT_EQ(seen->progressClose, nullptr);
    // 7 and 8: the program's wait cursor.
    ASSERT_NE(seen->beginWaitCursor, nullptr);
    ASSERT_NE(seen->endWaitCursor, nullptr);
    const unsigned before = app::WaitCursorLevel();
    seen->beginWaitCursor();
    EXPECT_EQ(app::WaitCursorLevel(), before + 1);
    seen->endWaitCursor();
    EXPECT_EQ(app::WaitCursorLevel(), before);
    // 9: the lock-prompt suppression flag; 10: the setting read at start.
    EXPECT_EQ(seen->indexBuildFlag, &app::IndexBuildLockFlag());
    EXPECT_EQ(seen->sqlReadOnlyPreference, &app::SqlReadOnlySetting());
    EXPECT_EQ(*seen->sqlReadOnlyPreference, 1);
    // 11: the owner of the engine's dialogs is the main frame.
    ASSERT_NE(seen->ownerWindow, nullptr);
    HWND frame = CreateWindowExA(0, "STATIC", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                 nullptr, nullptr, nullptr);
    app::App().mainWindow = frame;
    EXPECT_EQ(seen->ownerWindow(), frame);
    DestroyWindow(frame);
}

TEST_F(EngineStart, EngineStartsOnceAndEndsAtShutdown) {
    app::Startup().startedForEmbedding = 1;
    ASSERT_EQ(app::AppStartEngine().status, 0);
    // A second start hands back the same type table (the engine starts once).
    DataSourceTypeRecord* types = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(sandbox().api.init(&types, &count, nullptr, nullptr, nullptr, nullptr, nullptr, "EN", 0, 0), 0);
    EXPECT_EQ(types, app::EngineStarted().types);
    app::AppStopEngine();
    app::EngineCalls().exit = nullptr;  // ended: the sandbox ends it once more itself
    EXPECT_EQ(app::Engine().types, nullptr);
    EXPECT_EQ(app::Engine().getPKProperty, nullptr);
}

TEST_F(EngineStart, InitApplicationStartsTheEngineAndCompilesTheStartupFormulas) {
    char key[80] = {}, name[32] = {};
    LoadStringA(app::App().resources, IDS_PREFS_KEY, key, sizeof key);
    LoadStringA(app::App().resources, IDS_MACHINE_SWITCH_2, name, sizeof name);
    ASSERT_TRUE(KeyIoWriteNumber(app::AppSettingsHandle(), HKEY_LOCAL_MACHINE, key, name, 1));
    app::CApp theApp;
    ASSERT_TRUE(theApp.InitApplication());
    EXPECT_NE(app::Engine().types, nullptr);
    EXPECT_EQ(theApp.MachineSwitches(), 2u) << "help available";
    const uint8_t* block = theApp.StartupExpressions();
    ASSERT_NE(block, nullptr) << "Today() and Now() compile";
    uint16_t first = 0, second = 0;
    std::memcpy(&first, block + 20, 2);
    ASSERT_GT(first, 0);
    std::memcpy(&second, block + 22 + first + 20, 2);
    EXPECT_GT(second, 0);
    uint32_t type = 0;
    std::memcpy(&type, block + 4, 4);
    EXPECT_NE(type, 0u) << "the value type of today's date";
    EXPECT_NE(app::AppShortDateFormat(), nullptr) << "formats cached";
    theApp.FreeStartupExpressions();
    EXPECT_EQ(theApp.StartupExpressions(), nullptr);
}

// A files subsystem and dialog kit that record what the engine's plug-in
// asks of them through the host services.
struct RecordingFiles : app::FilesServices {
    bool OffersTableNameCheck() const override { return true; }
    int TblCheckFileName(char* name, int, int typeIndex) override {
        names.push_back(std::string(name) + "@" + std::to_string(typeIndex));
        return -5507;
    }
    std::vector<std::string> names;
};
struct RecordingDialogs : app::DialogKitServices {
    bool OffersProgress() const override { return true; }
    int DlgProgressStep() override {
        calls.push_back("step");
        return stop;
    }
    void DlgProgressSetRange(int32_t t) override { calls.push_back("range " + std::to_string(t)); }
    void DlgProgressSetPhase(int32_t s, int32_t p) override {
        calls.push_back("phase " + std::to_string(s) + " " + std::to_string(p));
    }
    void DlgProgressOpen(int32_t n) override { calls.push_back("open " + std::to_string(n)); }
    void DlgProgressClose() override { calls.push_back("close"); }
    std::vector<std::string> calls;
    int stop = 0;
};
struct RecordingViews : app::ViewsServices {
    void ViewSetRedraw(HWND, bool on) override { calls.push_back(on ? "redraw on" : "redraw off"); }
    bool ViewRedrawDeferred(HWND) override { return deferred; }
    void ViewSetProgressStop(HWND, bool stop) override { calls.push_back(stop ? "stop" : "go"); }
    std::vector<std::string> calls;
    bool deferred = false;
};

TEST_F(EngineStart, InstalledNameCheckAndProgressDialogFillTheirSlots) {
    RecordingFiles files;
    RecordingDialogs dialogs;
    app::InstallNeighbours({nullptr, nullptr, &dialogs, nullptr, nullptr, &files, nullptr});
    ASSERT_EQ(app::AppStartEngine().status, 0);
    app::InstallNeighbours({});
    const HostCallbackTable* seen =
        reinterpret_cast<const HostCallbackTable* (*)()>(sandbox().DriverExport("lqprobe.so", "FakeHostSeen"))();
    ASSERT_NE(seen->checkTableName, nullptr);
    ASSERT_NE(seen->progressStep, nullptr);
    ASSERT_NE(seen->progressSetTotal, nullptr);
    ASSERT_NE(seen->progressSetPhase, nullptr);
    ASSERT_NE(seen->progressOpen, nullptr);
    ASSERT_NE(seen->progressClose, nullptr);
    // The table copies reach the services installed at the time of the call.
    app::InstallNeighbours({nullptr, nullptr, &dialogs, nullptr, nullptr, &files, nullptr});
    char name[] = "\" \"";
    EXPECT_EQ(seen->checkTableName(name, 7, 3), -5507);
    EXPECT_EQ(files.names, std::vector<std::string>{"\" \"@3"});
    seen->progressOpen(2);
    seen->progressSetPhase(1, 5);
    seen->progressSetTotal(40);
    EXPECT_EQ(seen->progressStep(), 0);
    dialogs.stop = 1;
    EXPECT_EQ(seen->progressStep(), 1);
    seen->progressClose();
    EXPECT_EQ(dialogs.calls,
              (std::vector<std::string>{"open 2", "phase 1 5", "range 40", "step", "step", "close"}));
    app::InstallNeighbours({});
}

// The join-path callback the expression library gets is the installed
// records subsystem's; without one no table is reachable.
TEST(JoinPathCallback, AnswersThroughTheInstalledRecords) {
    struct Joined : app::RecordsServices {
        int JoinPathTableOf(uint32_t tableId, uint32_t fieldId, uint16_t* fieldTable) override {
            *fieldTable = static_cast<uint16_t>(fieldId >> 16);
            return *fieldTable == tableId;
        }
    } joined;
    uint16_t table = 9;
    EXPECT_EQ(app::JoinPathTableOf(2, 0x20001, &table), 0);
    EXPECT_EQ(table, 0);
    app::Neighbours n{};
    n.records = &joined;
    app::InstallNeighbours(n);
    EXPECT_EQ(app::JoinPathTableOf(2, 0x20001, &table), 1);
    EXPECT_EQ(table, 2);
    EXPECT_EQ(app::JoinPathTableOf(3, 0x20001, &table), 0);
    app::InstallNeighbours({});
}

// The index-build flag of slot 9 and the lock question of slot 1, through
// the engine's index call on a plug-in table that stays locked.
TEST_F(EngineStart, IndexBuildFlagSuppressesTheLockQuestion) {
    ASSERT_EQ(app::AppStartEngine().status, 0);
    TableHandle* h = nullptr;
    OpenParameterBlock block{};
    ASSERT_EQ(sandbox().api.openTable(0, 0, "orders", &h, &block), 0);
    auto index = sandbox().Export<decltype(&XIndex)>("XIndex");
    int* c = sandbox().Counters("lqprobe.so");
    std::vector<std::string> shown;
    app::SetMessageObserver([&](int id, UINT style, const app::MsgArgs& args) {
        shown.push_back(std::to_string(id) + " " + std::to_string(style) + " " + args.at(0).Describe() + " " +
                        args.at(1).Describe());
    });
    RecordingViews views;
    app::InstallNeighbours({&views, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    HWND view = CreateWindowExA(0, "STATIC", "view", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                nullptr, nullptr);
    app::CurrentView().window = view;

    // While an index is built the lock comes back at once, unasked.
    c[kLockedAnswers] = -1;
    c[kIndexCalls] = 0;
    app::IndexBuildLockFlag() = 1;
    platform::AnswerDialog(IDD_MSGBOX_RETRYCANCEL, {platform::DialogStep::Press(IDRETRY)});
    EXPECT_EQ(index(h, 0, 0, 0, 0), -3);
    EXPECT_EQ(c[kIndexCalls], 1);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(views.calls.empty());

    // Otherwise the user is asked: Retry calls again, Cancel gives up (-999)
    // and stops the view's progress.
    app::IndexBuildLockFlag() = 0;
    c[kIndexCalls] = 0;
    std::vector<int> answers{IDRETRY, IDCANCEL};
    size_t asked = 0;
    platform::AnswerDialog(IDD_MSGBOX_RETRYCANCEL, {platform::DialogStep::Run([&](HWND d) {
                                                       const int id = answers.at(asked++);
                                                       SendMessageA(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                                                                    reinterpret_cast<LPARAM>(GetDlgItem(d, id)));
                                                   })});
    EXPECT_EQ(index(h, 0, 0, 0, 0), -999);
    EXPECT_EQ(c[kIndexCalls], 2);
    EXPECT_EQ(asked, 2u);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], "-9981 293 text:orders number:-3");
    EXPECT_EQ(views.calls, (std::vector<std::string>{"redraw off", "go", "redraw on", "redraw off", "go", "stop",
                                                      "redraw on"}));
    c[kLockedAnswers] = 1;  // locked once, then free
    views.calls.clear();
    views.deferred = true;  // already deferred: left as it is
    answers = {IDRETRY};
    asked = 0;
    EXPECT_EQ(index(h, 0, 0, 0, 0), 0);
    EXPECT_EQ(asked, 1u);
    EXPECT_EQ(views.calls, std::vector<std::string>{"go"});
    platform::ClearDialogAnswers();

    c[kLockedAnswers] = 0;
    app::CurrentView().window = nullptr;
    DestroyWindow(view);
    app::InstallNeighbours({});
    app::SetMessageObserver(nullptr);
    EXPECT_EQ(sandbox().api.closeTable(h), 0);
}

}  // namespace

// The Database page writes the SQL settings and the ODBC driver reads them
// from the same store, each by the names of its own language bundle: they
// must agree, or the read-only choice never reaches the driver.
TEST(EngineSettingNames, TheProgramStoresTheSqlSettingsUnderTheNamesTheEngineReads) {
    HMODULE program = platform::testing::LoadBuildTreeBundle();
    HMODULE engine = platform::testing::LoadBuildTreeBundle("QENGRS");
    ASSERT_NE(program, nullptr) << "run through ctest";
    ASSERT_NE(engine, nullptr);
    const auto text = [](HMODULE bundle, int id) {
        char buffer[128] = {};
        LoadStringA(bundle, static_cast<UINT>(id), buffer, sizeof buffer);
        return std::string(buffer);
    };
    // Section, read-only and system-tables value names: the same ids in both.
    for (int id : {39003, 39000, 39001}) {
        EXPECT_FALSE(text(engine, id).empty()) << id;
        EXPECT_EQ(text(program, id), text(engine, id)) << id;
    }
    FreeLibrary(engine);
    FreeLibrary(program);
}
