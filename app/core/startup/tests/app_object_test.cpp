// The application object: the engine's end of work on every message, the
// order of the message filters, one idle task per call in the table's
// order, tasks that clear their own flag repeating, and the fallback.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app_object.h"
#include "app_state.h"
#include "engine_start.h"
#include "loop_services.h"
#include "program_steps.h"
#include "file_dialog_hook.h"
#include "preferences.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_module.h"
#include "VLMRES_ids.h"
#include "startup_state.h"
#include "platform/display.h"
#include "platform/win_resources.h"

namespace {

// Points at the log of the running test's loop, so that a plain function can write into the same
// sequence as the filters. It is null between tests, when CountExecEnd only counts.
std::vector<std::string>* journal = nullptr;
int execEnds = 0;
int CountExecEnd() {
    ++execEnds;
    if (journal) journal->push_back("XExecEnd");
    return 0;
}

// Records each filter and task; claims the message at the filter named in `claim`.
class RecordingLoop : public app::LoopServices {
public:
    std::vector<std::string> log;
    std::string claim;
    bool inPlace = false;
    bool fallbackStyles = false, fallbackCountries = false;
    // The base versions of the tasks clear their own idle flag. When this is false the overrides
    // skip them, the flag stays set and the next idle call picks the same task again.
    bool clearOwnFlags = true;

    // Logs the name before it answers, so the filter that claims a message is itself the last
    // entry. With no name in `claim` every filter answers false and the log shows the whole chain.
    bool Filter(const char* name) {
        log.push_back(name);
        return claim == name;
    }
    bool OleKeyFilter(MSG*) override { return Filter("ole"); }
    bool PropboxKeyFilter(MSG*) override { return Filter("propbox"); }
    bool ScriptEditorFilter(MSG*) override { return Filter("script editor"); }
    bool DialogEditorPreFilter(MSG*) override { return Filter("dialog editor"); }
    bool InPlaceObjectActive() override { return inPlace; }
    bool InPlaceTranslateAccelerator(MSG*) override { return Filter("in-place"); }
    bool MacroRunQueue(MSG*) override { return Filter("macro"); }

    void Task(const char* name) { log.push_back(name); }
    void RelayoutViewTabBar() override { Task("1 tab bar"); }
    void PropboxSyncSelection() override { Task("2 propbox"); }
    void RestoreLayoutMenu() override {
        Task("3 menu");
        if (clearOwnFlags) LoopServices::RestoreLayoutMenu();
    }
    void IconBarUpdateContext() override {
        Task("4 icon context");
        if (clearOwnFlags) LoopServices::IconBarUpdateContext();
    }
    void IconBarRefreshButtons() override {
        Task("5 icon buttons");
        if (clearOwnFlags) LoopServices::IconBarRefreshButtons();
    }
    void StatusBarRebuild() override {
        Task("7 status");
        if (clearOwnFlags) LoopServices::StatusBarRebuild();
    }
    void FieldPickerShow() override { Task("9 field picker"); }
    void IconBarTellSecondState() override { Task("10 second state"); }
    void OleContainerUpdates() override {
        Task("11 container");
        if (clearOwnFlags) LoopServices::OleContainerUpdates();
    }
    void OleNotifyServerItem() override { Task("12 server item"); }
    // The answer says whether work was done: true ends the fallback and makes OnIdle ask for
    // another call, false lets the next fallback step run.
    bool BuildDefaultStyles() override {
        Task("fallback styles");
        return fallbackStyles;
    }
    bool BuildCountryList() override {
        Task("fallback countries");
        return fallbackCountries;
    }
};

// Gives each test a fresh application state, a recording loop and a settings folder of its own.
// The loop and the engine entry are installed globally, so TearDown has to take both out again
// before the fixture's members are destroyed.
class AppObject : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/app-object-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // Set before a test touches preferences, so that stored values land in the temporary
        // folder and not in the user's own settings.
        setenv("VELLOMAR_CONFIG_DIR", root_.c_str(), 1);
        // Windows can be created without a screen, which the test of the window to close needs.
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1024, 768));
        app::App() = app::AppState{};
        app::InstallLoopServices(&loop);
        app::EngineCalls().execEnd = CountExecEnd;
        execEnds = 0;
        journal = &loop.log;
    }
    void TearDown() override {
        // The log belongs to `loop`, which dies with the fixture; a pointer left here would dangle
        // into the next test.
        journal = nullptr;
        app::InstallLoopServices(nullptr);
        app::EngineCalls() = app::EngineEntries{};
        app::App() = app::AppState{};
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    // Idle calls from the second of an idle period on (the first is the
    // class library's own).
    void IdleCalls(int n) {
        // Each call must answer true, that is, ask for another one. So n may not be larger than
        // the number of pending tasks while the fallback finds nothing to do.
        for (int i = 0; i < n; ++i) EXPECT_TRUE(theApp.OnIdle(1 + i)) << "call " << i;
    }

    RecordingLoop loop;
    app::CApp theApp;
    std::string root_;
};

TEST_F(AppObject, EngineEndOfWorkComesFirstOnEveryMessageEvenWhenClaimed) {
    MSG key{nullptr, WM_KEYDOWN, 'A', 0, 0, {}};
    EXPECT_FALSE(theApp.PreTranslateMessage(&key));
    EXPECT_EQ(loop.log, (std::vector<std::string>{"XExecEnd", "ole", "propbox", "script editor", "dialog editor",
                                                  "macro"}));
    // The second pass starts from an empty log; with "ole" claiming the key, the four filters
    // behind it must not appear.
    loop.log.clear();
    loop.claim = "ole";
    EXPECT_TRUE(theApp.PreTranslateMessage(&key));
    EXPECT_EQ(loop.log, (std::vector<std::string>{"XExecEnd", "ole"}));
    loop.claim = "macro";
    MSG paint{nullptr, WM_PAINT, 0, 0, 0, {}};
    EXPECT_TRUE(theApp.PreTranslateMessage(&paint));
    // One end of work for each of the three messages: the unclaimed key, the key claimed by the
    // first filter and the paint message claimed by the last.
    EXPECT_EQ(execEnds, 3);
}

TEST_F(AppObject, InPlaceObjectGetsKeysBeforeTheMacroQueueButNotOtherMessages) {
    loop.inPlace = true;
    MSG key{nullptr, WM_SYSKEYDOWN, VK_F10, 0, 0, {}};
    theApp.PreTranslateMessage(&key);
    EXPECT_EQ(loop.log, (std::vector<std::string>{"XExecEnd", "ole", "propbox", "script editor", "dialog editor",
                                                  "in-place", "macro"}));
    loop.log.clear();
    // The object is still active here, so only the kind of message keeps the in-place filter out
    // of the log.
    MSG mouse{nullptr, WM_LBUTTONDOWN, 0, 0, 0, {}};
    theApp.PreTranslateMessage(&mouse);
    EXPECT_EQ(std::count(loop.log.begin(), loop.log.end(), "in-place"), 0);
}

// A menu key read before the idle time that rebuilds the view's menu bar
// (right after a document opened) gets the new bar first; other input waits.
TEST_F(AppObject, AMenuKeyGetsAPendingMenuBarBuiltFirst) {
    struct Case {
        UINT message;
        WPARAM key;
        bool rebuilt;
    } cases[] = {{WM_SYSKEYDOWN, 'W', true}, {WM_SYSCHAR, 'w', true}, {WM_SYSKEYUP, VK_MENU, true},
                 {WM_KEYDOWN, 'W', false},   {WM_CHAR, 'w', false},   {WM_LBUTTONDOWN, 0, false}};
    for (const Case& c : cases) {
        loop.log.clear();
        // Set again in each round, because a round that rebuilds the bar clears the flag through
        // the base RestoreLayoutMenu.
        app::App().idle.menuBar = true;
        MSG msg{nullptr, c.message, c.key, 0, 0, {}};
        theApp.PreTranslateMessage(&msg);
        EXPECT_EQ(std::count(loop.log.begin(), loop.log.end(), "3 menu"), c.rebuilt ? 1 : 0) << c.message;
        // When the bar is not rebuilt the flag must survive, or the later idle time would not know
        // that the bar is still pending.
        EXPECT_EQ(app::App().idle.menuBar, !c.rebuilt) << c.message;
    }
    loop.log.clear();
    app::App().idle.menuBar = false;
    MSG key{nullptr, WM_SYSKEYDOWN, 'W', 0, 0, {}};
    theApp.PreTranslateMessage(&key);
    EXPECT_EQ(std::count(loop.log.begin(), loop.log.end(), "3 menu"), 0) << "a bar that is current is left alone";
}

TEST_F(AppObject, OneIdleTaskPerCallInTheTablesOrder) {
    app::IdleFlags& f = app::App().idle;
    // Eleven flags for eleven calls, set in the reverse of the order expected below, so the order
    // in the log can only come from the table. The log holds ten names, since the task for the
    // icon bar uses up a call without reaching the recorder.
    f.oleServerItem = f.oleContainer = f.iconBarSecondState = f.fieldPicker = f.iconBarAgain = true;
    f.statusBar = f.iconBarButtons = f.iconBarContext = f.menuBar = f.propboxSync = f.viewTabBar = true;
    IdleCalls(11);
    EXPECT_EQ(loop.log, (std::vector<std::string>{"1 tab bar", "2 propbox", "3 menu", "4 icon context",
                                                  "5 icon buttons", "7 status", "9 field picker", "10 second state",
                                                  "11 container", "12 server item"}))
        << "task 8 finds the icon bar shown and sends nothing";
    loop.log.clear();
    EXPECT_FALSE(theApp.OnIdle(20)) << "nothing left: the fallback finds no work";
    // Both fallback steps are tried because the first one answers false.
    EXPECT_EQ(loop.log, (std::vector<std::string>{"fallback styles", "fallback countries"}));
}

TEST_F(AppObject, TasksThatClearTheirOwnFlagRepeatUntilTheyDo) {
    loop.clearOwnFlags = false;
    app::App().idle.menuBar = true;
    app::App().idle.viewTabBar = true;
    // The tab bar goes first although its flag was set second. Its override never clears a flag,
    // yet it runs once, so the caller clears that one; the menu's flag is left to the task, which
    // therefore fills the other three calls.
    IdleCalls(4);
    EXPECT_EQ(loop.log, (std::vector<std::string>{"1 tab bar", "3 menu", "3 menu", "3 menu"}));
    loop.clearOwnFlags = true;
    loop.log.clear();
    // Now the task clears its flag, so one call is enough and the next finds only the fallback,
    // which answers false.
    IdleCalls(1);
    EXPECT_FALSE(theApp.OnIdle(9));
    EXPECT_EQ(loop.log.front(), "3 menu");
}

TEST_F(AppObject, FirstIdleCallIsTheClassLibrarysAndTheFallbackStopsAtFirstWork) {
    app::App().idle.viewTabBar = true;
    // Count 0 answers true but leaves the tab bar's flag pending; the call with count 1 below is
    // the one that uses it up.
    EXPECT_TRUE(theApp.OnIdle(0));
    EXPECT_TRUE(loop.log.empty()) << "count 0 runs no deferred task";
    EXPECT_TRUE(theApp.OnIdle(1));
    loop.log.clear();
    loop.fallbackStyles = true;
    EXPECT_TRUE(theApp.OnIdle(2));
    // The styles reported work, so the countries are not asked in the same call.
    EXPECT_EQ(loop.log, (std::vector<std::string>{"fallback styles"}));
}

TEST_F(AppObject, WindowToCloseIsClosedOnceAndAGoneOneIsSkipped) {
    HWND w = CreateWindowExA(0, "STATIC", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(w);
    app::App().idle.windowToClose = w;
    IdleCalls(1);
    EXPECT_FALSE(IsWindow(w)) << "WM_CLOSE destroys it";
    EXPECT_EQ(app::App().idle.windowToClose, nullptr);
    // The handle no longer names a window. The call must still clear the slot and answer true, or
    // the stale handle would come up again in each idle period.
    app::App().idle.windowToClose = w;  // already gone
    IdleCalls(1);
    EXPECT_EQ(app::App().idle.windowToClose, nullptr);
}

TEST_F(AppObject, ScriptEngineStateSetsTheFlags) {
    struct ScriptLoop : RecordingLoop {
        int state = 0;
        bool ScriptEngineExists() override { return true; }
        int ScriptEngineState() override { return state; }
        void RunScriptEvents() override { Task("script events"); }
    } script;
    app::InstallLoopServices(&script);
    MSG m{nullptr, WM_NULL, 0, 0, 0, {}};
    // The fields `busy` and `allowed` are the values expected in scriptOutcomeB and
    // scriptOutcomeA. State 1 gives true and false, state 0 the opposite, and state 3 true for
    // both.
    struct Expect {
        int state;
        bool busy, allowed;
    } cases[] = {{1, true, false}, {3, true, true}, {2, true, false}, {0, false, true}, {9, true, true}};
    for (const Expect& c : cases) {
        // Set before each case, so that a false afterwards shows that the state itself cleared it,
        // as 0 does.
        app::App().scriptOutcomeB = true;
        script.state = c.state;
        theApp.PreTranslateMessage(&m);
        EXPECT_EQ(app::App().scriptOutcomeB, c.busy) << c.state;
        EXPECT_EQ(app::App().scriptOutcomeA, c.allowed) << c.state;
    }
}

// The script engine starts in the background when the program was started
// normally or for embedding beside the spreadsheet product, else at once;
// the start-up step answers what the start answered.
TEST_F(AppObject, ScriptEngineStartsInTheBackgroundOrAtOnce) {
    // Records the `background` argument of each start and returns a chosen answer, so the test
    // sees both what was asked for and what is passed back.
    struct StartLoop : RecordingLoop {
        std::vector<bool> calls;
        bool answer = true;
        bool StartScriptEngine(bool background) override {
            calls.push_back(background);
            return answer;
        }
    } script;
    app::InstallLoopServices(&script);
    // A normal start runs in the background without the atom. Embedding does so only when the atom
    // exists: 1 without it gives false, 1 or 2 with it gives true. Automation stays in the
    // foreground even with the atom.
    struct Case {
        int normally, embedding, automation;
        bool atom, background;
    } cases[] = {
        {1, 0, 0, false, true}, {0, 1, 0, false, false}, {0, 2, 0, true, true}, {0, 1, 0, true, true},
        {0, 0, 1, false, false}, {0, 0, 1, true, false},
    };
    app::StartupState& s = app::Startup();
    // The start-up state is one object for the whole process, so it is put back at the end. The
    // copy holds the login pointers and not their texts, so no login may be replaced or wiped in
    // between.
    const app::StartupState saved = s;
    app::ProgramSteps steps(theApp);
    for (const Case& c : cases) {
        s.startedNormally = c.normally;
        s.startedForEmbedding = c.embedding;
        s.startedForAutomation = c.automation;
        const ATOM atom = c.atom ? GlobalAddAtomA("Tabra QUERY") : 0;
        for (bool answer : {true, false}) {
            script.calls.clear();
            script.answer = answer;
            EXPECT_EQ(steps.StartScriptEngine(), answer);
            EXPECT_EQ(script.calls, std::vector<bool>{c.background}) << c.normally << c.embedding << c.automation << c.atom;
        }
        // Global atoms are counted and outlast the round; one left behind would make a later case
        // without an atom see it.
        if (atom) GlobalDeleteAtom(atom);
    }
    s = saved;
}

// The preference NewShell 0 turns the new-shell flag off for the run and
// the file dialogs follow it; without the preference the flag stays as the
// system gave it.
TEST_F(AppObject, ThePreferenceNewShellChoosesTheClassicStyle) {
    app::App().resources = platform::testing::LoadBuildTreeBundle();
    ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
    // The file dialogs keep this flag outside the application state that TearDown resets, so the
    // test has to restore it itself.
    const bool before = files::FileDlgUseNewShell();
    // The order matters: a stored preference stays for the following rounds, so "absent" can only
    // be tested first.
    const struct {
        const char* what;
        int stored;  // -1: not stored
        bool newShell;
    } cases[] = {{"absent", -1, true}, {"0", 0, false}, {"1", 1, true}};
    for (const auto& c : cases) {
        if (c.stored >= 0) {
            ASSERT_TRUE(app::PrefSetIntApp(IDS_PREF_NEW_SHELL, static_cast<DWORD>(c.stored)));
        }
        // Stands for what the system gave. Without the reset, the round with 0 would leave it
        // false and the round with 1 would fail, since the preference only turns the flag off.
        theApp.newShell = true;
        app::ProgramSteps steps(theApp);
        EXPECT_TRUE(steps.InitWinApp());
        EXPECT_EQ(theApp.newShell, c.newShell) << c.what;
        EXPECT_EQ(files::FileDlgUseNewShell(), c.newShell) << c.what;
    }
    files::FileDlgSetNewShell(before);
    app::AppSettingsClose();
    FreeLibrary(app::App().resources);
}

}  // namespace
