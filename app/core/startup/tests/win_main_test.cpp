// WinMain's order of start-up and shutdown steps, recorded by a fake, with
// the language fallback, a failed start, the broadcast and hidden starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "startup_state.h"
#include "win_main.h"

namespace {

using Steps = std::vector<std::string>;

// Stands in for the real steps: actions append a name to log and answer from the fields below,
// while the plain queries for languages, the spreadsheet and the maximized state return their
// field and leave no entry.
class RecordingSteps : public app::StartupSteps {
public:
    Steps log;
    std::set<std::string> bundles{"EN"};  // codes that load
    std::set<std::string> failing;        // steps that fail
    std::string defaultLanguage = "EN";
    std::string installed = "EN,DE";
    std::map<std::string, int> shown;     // show command per ShowFrame, "NoWilkom"
    bool maximized = false;
    bool broadcastDelivered = true;
    bool spreadsheetQuery = false;        // the spreadsheet product's atom exists
    std::string spreadsheetLanguage;

    // Logs before looking at failing, so a step that fails still shows in the log. The void
    // overrides drop the result, so listing their names in failing changes nothing.
    bool Step(const std::string& name) {
        log.push_back(name);
        return !failing.count(name);
    }
    std::string InstalledLanguages() override { return installed; }
    std::string DefaultLanguage() override { return defaultLanguage; }
    // Step is called first, so the attempt is logged even when broadcastDelivered is false.
    bool PostBroadcast(uint32_t value) override { return Step("broadcast " + std::to_string(value)) && broadcastDelivered; }
    bool SpreadsheetQueryRunning() override { return spreadsheetQuery; }
    std::string SpreadsheetLanguage() override { return spreadsheetLanguage; }
    // Success depends on bundles, not on failing. The handle 1 is only a non-null marker and must
    // not be used as a real module.
    HMODULE LoadLanguageBundle(const std::string& code) override {
        log.push_back("bundle " + code);
        return bundles.count(code) ? reinterpret_cast<HMODULE>(1) : nullptr;
    }
    void NoLanguageBundle() override { Step("no bundle box"); }
    void ReadPreference339() override { Step("pref 339"); }
    bool InitWinApp() override { return Step("InitWinApp"); }
    bool OleStart() override { return Step("OleStart"); }
    bool AddPropAtoms() override { return Step("atoms"); }
    void ShowSplash() override { Step("splash"); }
    void RegisterSounds() override { Step("sounds"); }
    void PlayEventSound(int id) override { Step("sound " + std::to_string(id)); }
    bool InitApplication() override { return Step("InitApplication"); }
    bool InitInstance() override { return Step("InitInstance"); }
    bool StartScriptEngine() override { return Step("script engine"); }
    void CreateScriptQueue() override { Step("script queue"); }
    bool FrameWasMaximized() override { return maximized; }
    void ShowFrame(int show, bool noStartupDialog) override {
        Step("show " + std::to_string(show) + (noStartupDialog ? " NoWilkom" : ""));
    }
    void SendStartupArgs(bool post) override { Step(post ? "post args" : "send args"); }
    void StoreStartupPreference() override { Step("pref 591"); }
    // 7 differs from the 1 that a failed start returns, so an exit code from the loop can be told
    // from one that never reached it.
    int Run() override { return Step("Run") ? 0 : 7; }
    void FreeStartupExpressions() override { Step("free expressions"); }
    void ClearViewHook() override { Step("view hook"); }
    void CloseExtraConnections() override { Step("connections"); }
    void StopEngine() override { Step("XExit"); }
    void DeleteAtoms() override { Step("delete atoms"); }
    void ShutPropbox() override { Step("propbox"); }
    void FreeRichText() override { Step("rich text"); }
    void DeleteScriptQueue() override { Step("delete queue"); }
    void OleStop() override { Step("OleStop"); }
    void FreeLanguageBundle() override { Step("free bundle"); }
};

// The tail shared by normal and failed starts. "free expressions" is left out because it belongs
// to the steps before it, and a failed start is compared on this tail alone.
const Steps kShutdown{"sound 9301", "view hook", "connections", "XExit", "delete atoms", "propbox",
                      "rich text", "delete queue", "OleStop", "free bundle"};

// Takes the first list by value, so it can be extended and returned without touching kShutdown or
// the caller's list.
Steps Concat(Steps a, const Steps& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class WinMainTest : public ::testing::Test {
protected:
    // Startup() is one state shared by all runs in the process, so each test begins from a fresh
    // one. Tests that loop over several runs assign it again themselves.
    void SetUp() override { app::Startup() = app::StartupState{}; }
    void TearDown() override { app::WipeDefaultLogin(); }
};

TEST_F(WinMainTest, NormalStartRunsEveryStepInOrder) {
    RecordingSteps steps;
    EXPECT_EQ(app::WinMain({}, 1, steps), 0);
    EXPECT_EQ(steps.log, Concat({"bundle EN", "pref 339", "InitWinApp", "OleStart", "atoms", "sounds", "sound 9300",
                                 "InitApplication", "InitInstance", "script engine", "script queue", "show 1",
                                 "send args", "pref 591", "Run", "free expressions"},
                                kShutdown));
}

TEST_F(WinMainTest, LanguageFallsBackToEnglishAndWithoutAnyBundleShowsTheBox) {
    RecordingSteps steps;
    steps.defaultLanguage = "DE";
    app::WinMain({"/L=DE"}, 1, steps);
    // Only "EN" is in bundles, so DE fails and EN is tried next. Three entries are enough: "pref
    // 339" straight after shows that the search ended there.
    EXPECT_EQ(Steps(steps.log.begin(), steps.log.begin() + 3), (Steps{"bundle DE", "bundle EN", "pref 339"}));

    app::Startup() = app::StartupState{};
    RecordingSteps none;
    none.bundles.clear();
    app::WinMain({}, 1, none);
    // The default is already EN, and the fallback asks for EN again, hence the same entry twice
    // before the box.
    EXPECT_EQ(Steps(none.log.begin(), none.log.begin() + 4),
              (Steps{"bundle EN", "bundle EN", "no bundle box", "pref 339"}))
        << "start-up goes on after the box";
    EXPECT_EQ(none.log.back(), "free bundle");
}

// Embedded beside the spreadsheet product, the product's language is tried
// first; started otherwise, or without the product's link, it is not asked.
TEST_F(WinMainTest, SpreadsheetLanguageWinsWhenEmbeddedBesideIt) {
    // The expected embedding value is 2 when embedded with the spreadsheet's atom present, even if
    // its language is empty, 1 when embedded without it, and 0 otherwise. In the first row FR is
    // asked for, does not load, and EN follows.
    struct Case {
        std::vector<std::string> args;
        bool query;
        std::string language;
        int embedding;
        Steps bundles;
    } cases[] = {
        {{"-EMBEDDING"}, true, "FR", 2, {"bundle FR", "bundle EN", "pref 339"}},
        {{"-EMBEDDING"}, true, "", 2, {"bundle EN", "pref 339"}},
        {{"-EMBEDDING"}, false, "FR", 1, {"bundle EN", "pref 339"}},
        {{}, true, "FR", 0, {"bundle EN", "pref 339"}},
    };
    for (const Case& c : cases) {
        app::Startup() = app::StartupState{};
        RecordingSteps steps;
        steps.bundles = {"EN"};
        steps.spreadsheetQuery = c.query;
        steps.spreadsheetLanguage = c.language;
        app::WinMain(c.args, 1, steps);
        EXPECT_EQ(app::Startup().startedForEmbedding, c.embedding) << c.language << c.query;
        // Compares just as many entries as the case lists. Each list ends in "pref 339", so an
        // extra bundle attempt would push that entry back and fail the test.
        EXPECT_EQ(Steps(steps.log.begin(), steps.log.begin() + static_cast<long>(c.bundles.size())), c.bundles)
            << c.language << c.query;
    }
}

TEST_F(WinMainTest, FailedStartSkipsTheLoopButShutsDown) {
    // These four steps can each stop the start. Whichever fails, the result is 1 and the shutdown
    // tail still runs.
    for (const char* failing : {"InitApplication", "InitInstance", "OleStart", "script engine"}) {
        app::Startup() = app::StartupState{};
        RecordingSteps steps;
        steps.failing = {failing};
        SCOPED_TRACE(failing);
        EXPECT_EQ(app::WinMain({}, 1, steps), 1);
        EXPECT_EQ(std::count(steps.log.begin(), steps.log.end(), "Run"), 0);
        EXPECT_EQ(std::count(steps.log.begin(), steps.log.end(), "script queue"), 1) << "runs after a failed start";
        Steps expected = kShutdown;
        // OLE that never started is not stopped, so "OleStop" leaves the expected tail for that
        // one case, making it nine entries instead of ten.
        if (failing == std::string("OleStart")) expected.erase(std::find(expected.begin(), expected.end(), "OleStop"));
        // Must be an ASSERT: with a shorter log, the subtraction in the next check would step
        // before the beginning of the vector.
        ASSERT_GE(steps.log.size(), expected.size());
        EXPECT_EQ(Steps(steps.log.end() - static_cast<long>(expected.size()), steps.log.end()), expected);
    }
}

// The number is read up to the first non-digit, so "12a" posts 12. The whole log is compared,
// which shows that neither start-up nor shutdown steps run, and the result is 0 whether or not the
// broadcast was delivered. The user argument after it leaves no login behind.
TEST_F(WinMainTest, BroadcastPostsAndEndsAtOnce) {
    for (bool running : {true, false}) {
        app::Startup() = app::StartupState{};
        RecordingSteps steps;
        steps.broadcastDelivered = running;
        EXPECT_EQ(app::WinMain({"/BROADCAST=12a", "/USER=x"}, 1, steps), 0);
        EXPECT_EQ(steps.log, (Steps{"broadcast 12"}));
        EXPECT_EQ(app::Startup().defaultUser, nullptr);
    }
    RecordingSteps bad;
    EXPECT_EQ(app::WinMain({"/BROADCAST=abc"}, 1, bad), 0);
    EXPECT_TRUE(bad.log.empty()) << "no number: nothing is sent";
}

TEST_F(WinMainTest, ShowCommandsAndHiddenStarts) {
    // With show 1, a frame that was maximized is shown with 3, and an embedded start with 0, which
    // hides it. A minimized start keeps its 7 but, like the embedded one, suppresses the start-up
    // dialog. Automation with a document posts its arguments before the frame is shown; the other
    // rows send them afterwards.
    struct Case {
        std::vector<std::string> args;
        int show;
        bool maximized;
        Steps expected;
    } cases[] = {
        {{}, 7 /* SW_SHOWMINNOACTIVE */, false, {"show 7 NoWilkom", "send args"}},
        {{}, 1, true, {"show 3", "send args"}},
        {{"/Embedding"}, 1, false, {"show 0 NoWilkom", "send args"}},
        {{"/Automation", "doc.vlm"}, 1, false, {"post args", "show 1"}},
    };
    for (const Case& c : cases) {
        app::Startup() = app::StartupState{};
        RecordingSteps steps;
        steps.maximized = c.maximized;
        app::WinMain(c.args, c.show, steps);
        // "script queue" comes right before the frame is shown, so the two entries after it hold
        // the show command and the arguments in their order.
        auto at = std::find(steps.log.begin(), steps.log.end(), "script queue");
        ASSERT_NE(at, steps.log.end());
        EXPECT_EQ(Steps(at + 1, at + 3), c.expected);
    }
}

TEST_F(WinMainTest, LoginIsWipedAtShutdown) {
    RecordingSteps steps;
    app::WinMain({"/USER=someone", "/PWD=secret"}, 1, steps);
    // Checked before TearDown wipes the login itself, so null here can only come from WinMain's
    // own run.
    EXPECT_EQ(app::Startup().defaultUser, nullptr);
    EXPECT_EQ(app::Startup().defaultPassword, nullptr);
}

}  // namespace
