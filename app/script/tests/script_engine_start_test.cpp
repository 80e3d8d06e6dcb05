// The engine start and stop against a recording fake of their steps: order,
// the start state, failures and their messages, concurrent starts, a stop
// that arrives while the worker thread is still starting.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include "script_engine_start.h"

namespace {

using namespace app::script;

// Waits until thread `id` of this process sleeps (state S in its stat
// line: blocked on a lock or a condition); false when it ended instead.
bool WaitUntilBlocked(const std::atomic<pid_t>& id) {
    while (id == 0) std::this_thread::yield();
    // The kernel's own thread number names the entry here, so callers pass the gettid value; a
    // std::thread::id would not fit the path.
    const std::string path = "/proc/self/task/" + std::to_string(id.load()) + "/stat";
    for (;;) {
        // Opened anew on each pass, because a stat line already read does not follow later changes
        // of the thread's state.
        std::ifstream in(path);
        std::string line;
        // A thread that has ended loses its task entry, so the open or the read fails and the wait
        // ends instead of spinning for ever.
        if (!std::getline(in, line)) return false;
        // The thread's name stands in parentheses and may itself hold spaces or a closing
        // parenthesis, so the last one is looked for. In "42 (a) b) S 1" it is the one before "
        // S", and the state letter lies two characters after it.
        const size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S') return true;
        std::this_thread::yield();
    }
}

// The defaults describe a start that succeeds; a test changes one field before the start to make
// one step fail or answer differently. The mutex guards the log alone, so the other fields must be
// set before a second thread runs.
class RecordingSteps : public ScriptEngineSteps {
public:
    void Log(std::string s) {
        std::lock_guard<std::mutex> g(m);
        log.push_back(std::move(s));
    }
    int Count(const std::string& s) {
        std::lock_guard<std::mutex> g(m);
        int n = 0;
        for (auto& l : log) n += l == s;
        return n;
    }
    void ShowMessage(int id) override { Log("message " + std::to_string(id)); }
    bool BindServices() override { Log("services"); return services; }
    uint32_t CreateInstance() override {
        Log("instance");
        // The step is logged before the wait, so a test that counts "instance" knows that the
        // start is held in here. A promise hands out its future once only, so one promise serves a
        // single CreateInstance.
        if (blockInstance) blockInstance->get_future().wait();
        return instanceStatus;
    }
    std::string LanguageCode() override { return language; }
    void SetLanguageMode(int mode) override { Log("mode " + std::to_string(mode)); }
    uint32_t RegisterClasses() override { Log("classes"); return classesStatus; }
    void RegisterGlobalFunctions() override { Log("functions"); }
    void RegisterFrameClassAndMenus() override { Log("frame"); }
    bool BindEditorTable() override { Log("editor"); return editor; }
    std::string ProgramFolder() override { return "/opt/vellomar/"; }
    std::string ServiceComponentFolder() override { return componentFolder; }
    bool FileExists(const std::string& path) override { return path == existing; }
    bool CreateWorkspace(const std::string& libraryPath) override {
        Log("workspace " + libraryPath);
        // Remembered for TakeWorkspace; a workspace that failed leaves nothing to take.
        hasWorkspace = workspace;
        return workspace;
    }
    void WorkspaceOpened(const std::string& modulePath) override { Log("opened " + modulePath); }
    std::string EditorComponentFolder() override { return "/opt/quarn"; }
    void CreateApplicationWrappers() override { Log("wrappers"); }
    void RegisterConstants() override { Log("constants"); }
    void RegisterGlobals() override { Log("globals"); }
    void LoadDataExtension(const std::string& path) override { Log("extension " + path); }
    void PostInitComplete() override { Log("posted"); }
    // Taking clears the flag, so a second call answers false. The call is not logged and therefore
    // has no entry in the expected orders.
    bool TakeWorkspace() override {
        bool had = hasWorkspace;
        hasWorkspace = false;
        return had;
    }
    void EndDebugger() override { Log("end debugger"); }
    void EndWorkspace() override { Log("end workspace"); }
    bool HasInstance() override { return instanceStatus == 0; }
    void ReleaseInstance() override { Log("release instance"); }
    void DestroyMenus() override { Log("destroy menus"); }
    void ClearRegistry() override { Log("clear registry"); }
    void FreeEditorLibrary() override { Log("free editor"); }
    void EndServices() override { Log("end services"); }

    std::mutex m;
    std::vector<std::string> log;
    bool services = true, editor = true, workspace = true, hasWorkspace = false;
    uint32_t instanceStatus = 0, classesStatus = 0;
    std::string language = "en", componentFolder = "C:\\Quarn\\", existing;
    std::promise<void>* blockInstance = nullptr;
};

// The texts follow from the fake's defaults: language "en" gives mode 1, and with no existing file
// the library path comes from the component folder. The module path joins the program folder,
// without its final slash, and the editor folder with a semicolon; the extension path keeps the
// slash.
const std::vector<std::string> kStartOrder = {
    "services", "instance", "mode 1", "classes", "functions", "frame", "editor",
    "workspace C:\\Quarn\\QRNP40.QSL", "opened /opt/vellomar;/opt/quarn", "wrappers", "constants", "globals",
    "extension /opt/vellomar/qsxdata.qsx", "posted"};
const std::vector<std::string> kStopOrder = {"end debugger", "end workspace", "release instance", "destroy menus",
                                             "clear registry", "free editor", "end services"};

TEST(ScriptEngineStart, StartsInOrderAndStopsInOrder) {
    RecordingSteps steps;
    ScriptEngineHost host(steps);
    EXPECT_EQ(host.state(), kEngineNotStarted);
    EXPECT_EQ(host.Start(), kEngineStarted);
    EXPECT_TRUE(host.exists());
    EXPECT_EQ(steps.log, kStartOrder);
    // A second start does nothing but tell the window again.
    EXPECT_EQ(host.Start(), kEngineStarted);
    EXPECT_EQ(steps.Count("services"), 1);
    EXPECT_EQ(steps.Count("posted"), 2);

    // Cleared without the lock, which is fine only because no other thread runs in this test.
    steps.log.clear();
    host.Stop();
    // Stop on a started engine posts the completion message once more before its first ending
    // step.
    std::vector<std::string> expected = {"posted"};
    expected.insert(expected.end(), kStopOrder.begin(), kStopOrder.end());
    EXPECT_EQ(steps.log, expected);
}

TEST(ScriptEngineStart, FailuresLeaveTheStateAttemptedWithTheirMessage) {
    struct Case {
        const char* name;
        void (*arrange)(RecordingSteps&);
        const char* message;  // null: none
    };
    // 0x10005 fails through its low half, 5; the high half does not count. A failed class
    // registration is the one case here that shows no message.
    const Case cases[] = {
        {"services", [](RecordingSteps& s) { s.services = false; }, "message 11003"},
        {"instance", [](RecordingSteps& s) { s.instanceStatus = 0x10005; }, "message 11004"},
        {"classes", [](RecordingSteps& s) { s.classesStatus = 7; }, nullptr},
        {"editor", [](RecordingSteps& s) { s.editor = false; }, "message 11004"},
        {"workspace", [](RecordingSteps& s) { s.workspace = false; }, "message 11004"},
    };
    for (const auto& c : cases) {
        RecordingSteps steps;
        c.arrange(steps);
        ScriptEngineHost host(steps);
        EXPECT_EQ(host.Start(), kEngineAttempted) << c.name;
        // The sum over both numbers catches a second or a wrong message; the check after it tells
        // which of the two was shown.
        EXPECT_EQ(steps.Count("message 11003") + steps.Count("message 11004"), c.message ? 1 : 0) << c.name;
        if (c.message) {
            EXPECT_EQ(steps.Count(c.message), 1) << c.name;
        }
        // The globals come after every step that fails here, so a count of zero shows that the
        // start broke off.
        EXPECT_EQ(steps.Count("globals"), 0) << c.name;
        // Never tried again; every call still posts the completion message.
        EXPECT_EQ(host.Start(), kEngineAttempted) << c.name;
        EXPECT_FALSE(host.Ensure()) << c.name;
        EXPECT_EQ(steps.Count("services"), 1) << c.name;
        // Two calls of Start and one of Ensure make three.
        EXPECT_EQ(steps.Count("posted"), 3) << c.name;
        EXPECT_FALSE(host.exists()) << c.name;
    }
    // Only the low 16 bits of the instance status mean failure.
    RecordingSteps steps;
    // The low half of 0x50000 is 0, so this nonzero status still counts as success.
    steps.instanceStatus = 0x50000;
    ScriptEngineHost host(steps);
    EXPECT_EQ(host.Start(), kEngineStarted);
}

TEST(ScriptEngineStart, LanguageModeAndLibraryPath) {
    // Case is ignored but the whole code must match: "jap" and "j" get mode 1 like any other
    // language.
    for (const char* ja : {"ja", "JA", "Ja", "jA"}) EXPECT_EQ(ScriptLanguageMode(ja), 81) << ja;
    for (const char* other : {"en", "de", "", "jap", "j"}) EXPECT_EQ(ScriptLanguageMode(other), 1) << other;

    auto none = [](const std::string&) { return false; };
    // A missing separator is added in the folder's own style, a backslash for "C:\\Quarn", and an
    // existing one is not doubled. A library beside the program wins over the component folder.
    EXPECT_EQ(ScriptLibraryPath("/opt/v/", "C:\\Quarn\\", none), "C:\\Quarn\\QRNP40.QSL");
    EXPECT_EQ(ScriptLibraryPath("/opt/v/", "C:\\Quarn", none), "C:\\Quarn\\QRNP40.QSL");
    EXPECT_EQ(ScriptLibraryPath("/opt/v/", "/usr/lib/quarn/", none), "/usr/lib/quarn/QRNP40.QSL");
    EXPECT_EQ(ScriptLibraryPath("/opt/v/", "C:\\Quarn", [](const std::string& p) { return p == "/opt/v/QRNP40.QSL"; }),
              "/opt/v/QRNP40.QSL");

    RecordingSteps steps;
    steps.language = "JA";
    steps.existing = "/opt/vellomar/QRNP40.QSL";
    ScriptEngineHost host(steps);
    host.Start();
    EXPECT_EQ(steps.Count("mode 81"), 1);
    EXPECT_EQ(steps.Count("workspace /opt/vellomar/QRNP40.QSL"), 1);
}

TEST(ScriptEngineStart, ConcurrentStartsRunTheStepsOnce) {
    RecordingSteps steps;
    ScriptEngineHost host(steps);
    EXPECT_TRUE(host.StartOnWorkerThread());
    std::vector<std::thread> threads;
    std::vector<int> results(4);
    // Each thread writes its own element, so the results need no lock; i is captured by value
    // because the loop goes on changing it.
    for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { results[static_cast<size_t>(i)] = host.Start(); });
    for (auto& t : threads) t.join();
    EXPECT_TRUE(host.Ensure());
    for (int r : results) EXPECT_EQ(r, kEngineStarted);
    EXPECT_EQ(steps.Count("services"), 1);
    EXPECT_EQ(steps.Count("globals"), 1);
    host.Stop();
    // Counted after Stop, since the joins cover the four threads but not the worker: 1 + 4 + 1 + 1
    // = 7.
    EXPECT_EQ(steps.Count("posted"), 7);  // worker, four threads, Ensure, Stop
}

TEST(ScriptEngineStart, StopWaitsForAStartOnTheWorkerThread) {
    RecordingSteps steps;
    // Declared before the host, so that it outlives the host and any start still waiting on it.
    std::promise<void> release;
    steps.blockInstance = &release;
    ScriptEngineHost host(steps);
    host.StartOnWorkerThread();
    // Wait until the worker is inside the start, then stop from here.
    while (steps.Count("instance") == 0) std::this_thread::yield();
    // The state already reads attempted while the steps are running, so this value alone does not
    // mean that a start has failed.
    EXPECT_EQ(host.state(), kEngineAttempted);
    // Zero means that the stopper has not yet stored its number; WaitUntilBlocked spins until it
    // has.
    std::atomic<pid_t> stopperId{0};
    std::thread stopper([&] {
        stopperId = static_cast<pid_t>(syscall(SYS_gettid));
        host.Stop();
    });
    // Hold the start until the stop is blocked (a stop that did not wait
    // would have run its steps by then).
    ASSERT_TRUE(WaitUntilBlocked(stopperId));
    EXPECT_EQ(steps.Count("end services"), 0);  // still waiting
    // Lets CreateInstance return, so the worker can finish the start that the stopper is waiting
    // for.
    release.set_value();
    stopper.join();
    // Stop leaves the state at started; it does not go back to not started.
    EXPECT_EQ(host.state(), kEngineStarted);
    // Everything the start made, also its workspace, is ended after it.
    std::vector<std::string> tail(steps.log.end() - static_cast<long>(kStopOrder.size()), steps.log.end());
    // The last seven entries must be exactly the stop steps, so no start step was logged among or
    // after them.
    EXPECT_EQ(tail, kStopOrder);
    EXPECT_EQ(steps.Count("globals"), 1);
}

}  // namespace
