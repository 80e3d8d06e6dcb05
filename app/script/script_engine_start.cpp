/*
 * Runs the engine's start sequence at most once per process, on the caller's thread or on a
 * worker, and takes it down again in Stop. The lock lock_ is held through the whole sequence, so a
 * second caller waits and then gets the state the first one reached. A separate lock, threadLock_,
 * guards only the worker thread object. Steps run under lock_, which is not recursive, so they
 * must not call Start, Ensure or Stop.
 */
#include "script_engine_start.h"

#include <cctype>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <sys/resource.h>

namespace app::script {

int ScriptLanguageMode(const std::string& languageCode) {
    std::string upper = languageCode;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Only the bare code counts: "ja" gives 81, but "ja-JP" gives 1.
    return upper == "JA" ? 81 : 1;
}

std::string ScriptLibraryPath(const std::string& programFolder, const std::string& componentFolder,
                              const std::function<bool(const std::string&)>& exists) {
    const char* const kLibrary = "QRNP40.QSL";
    // Joined without adding a separator, so programFolder must already end in one.
    std::string beside = programFolder + kLibrary;
    if (exists(beside)) return beside;
    std::string folder = componentFolder.substr(0, 259);
    // A folder without a final separator gets one: "C:\Shared" becomes "C:\Shared\QRNP40.QSL". The
    // path is not checked for existence.
    if (folder.empty() || (folder.back() != '\\' && folder.back() != '/')) folder += '\\';
    return folder + kLibrary;
}

ScriptEngineHost::~ScriptEngineHost() {
    std::lock_guard<std::mutex> g(threadLock_);
    // Destroying a std::thread that is still joinable would end the program.
    if (worker_.joinable()) worker_.join();
}

int ScriptEngineHost::Start() {
    int result;
    {
        std::lock_guard<std::mutex> g(lock_);
        result = StartLocked();
    }
    // Every call, also a repeated or failed one, tells the main window.
    steps_.PostInitComplete();
    return result;
}

int ScriptEngineHost::StartLocked() {
    if (state_.load(std::memory_order_relaxed) != kEngineNotStarted) return state_.load(std::memory_order_relaxed);
    // Set before the first step, so every early return below leaves this state behind and later
    // calls answer it without trying again.
    state_.store(kEngineAttempted, std::memory_order_release);
    if (!steps_.BindServices()) {
        steps_.ShowMessage(kMsgNoScriptServices);
        return kEngineAttempted;
    }
    if (steps_.CreateInstance() & 0xFFFF) {
        steps_.ShowMessage(kMsgScriptEngineFailed);
        return kEngineAttempted;
    }
    steps_.SetLanguageMode(ScriptLanguageMode(steps_.LanguageCode()));
    // Unlike the other failures in this function, this one shows no message here.
    if (steps_.RegisterClasses() & 0xFFFF) return kEngineAttempted;
    steps_.RegisterGlobalFunctions();
    steps_.RegisterFrameClassAndMenus();
    if (!steps_.BindEditorTable()) {
        steps_.ShowMessage(kMsgScriptEngineFailed);
        return kEngineAttempted;
    }
    std::string program = steps_.ProgramFolder();
    std::string library = ScriptLibraryPath(program, steps_.ServiceComponentFolder(),
                                            [this](const std::string& p) { return steps_.FileExists(p); });
    if (!steps_.CreateWorkspace(library)) {
        steps_.ShowMessage(kMsgScriptEngineFailed);
        return kEngineAttempted;
    }
    std::string programFolder = program;
    // Works on a copy, as program still needs its separator for the extension's path. "C:\App\"
    // and "C:\Ed" are passed on as "C:\App;C:\Ed".
    if (!programFolder.empty() && (programFolder.back() == '\\' || programFolder.back() == '/')) programFolder.pop_back();
    steps_.WorkspaceOpened(programFolder.substr(0, 261) + ";" + steps_.EditorComponentFolder().substr(0, 261));
    steps_.CreateApplicationWrappers();
    steps_.RegisterConstants();
    steps_.RegisterGlobals();
    // A missing data extension leaves scripts without it; the start succeeds.
    steps_.LoadDataExtension(program + "qsxdata.qsx");
    state_.store(kEngineStarted, std::memory_order_release);
    return kEngineStarted;
}

bool ScriptEngineHost::StartOnWorkerThread() {
    std::lock_guard<std::mutex> g(threadLock_);
    // Assigning over a joinable thread would end the program, so a repeated call first waits for
    // the earlier worker to finish.
    if (worker_.joinable()) worker_.join();
    worker_ = std::thread([this] {
        // The lowest priority for this thread only (0 is the calling thread).
        setpriority(PRIO_PROCESS, 0, 19);
        Start();
    });
    return true;
}

bool ScriptEngineHost::Ensure() { return Start() == kEngineStarted; }

void ScriptEngineHost::Stop() {
    Ensure();  // waits for a start in progress on the worker thread
    {
        std::lock_guard<std::mutex> g(threadLock_);
        // Joined before lock_ is taken: the worker needs that lock inside Start, and waiting for
        // it while holding the lock would never end.
        if (worker_.joinable()) worker_.join();
    }
    std::lock_guard<std::mutex> g(lock_);
    // Taken after the wait: a start still running when the stop came opens
    // its workspace too, and that one must be ended as well.
    bool workspace = steps_.TakeWorkspace();
    steps_.EndDebugger();
    if (workspace) steps_.EndWorkspace();
    // A start that failed early may have no instance, yet the steps after this one run regardless
    // and have to cope with a partial start.
    if (steps_.HasInstance()) steps_.ReleaseInstance();
    steps_.DestroyMenus();
    steps_.ClearRegistry();
    steps_.FreeEditorLibrary();
    steps_.EndServices();
}

}  // namespace app::script
