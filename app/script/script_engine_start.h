// Starting and stopping the script engine once per process: the start state,
// its lock, the worker thread, and the order of the steps. The steps that
// reach the engine's libraries, windows and resources come through
// ScriptEngineSteps, so that the order and the state can be driven alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace app::script {

enum ScriptEngineStartState : int32_t {
    kEngineNotStarted = 0,
    kEngineStarted = 1,
    kEngineAttempted = 2,  // in progress, or failed for the rest of the process
};

constexpr int kMsgNoScriptServices = 11003;
constexpr int kMsgScriptEngineFailed = 11004;

// Everything the start and the stop do outside this file.
class ScriptEngineSteps {
public:
    virtual ~ScriptEngineSteps() = default;
    virtual void ShowMessage(int id) = 0;
    // Start, in order.
    virtual bool BindServices() = 0;
    virtual uint32_t CreateInstance() = 0;  // status: low 16 bits 0 on success
    virtual std::string LanguageCode() = 0;  // the program's two letters
    virtual void SetLanguageMode(int mode) = 0;
    virtual uint32_t RegisterClasses() = 0;
    virtual void RegisterGlobalFunctions() = 0;
    virtual void RegisterFrameClassAndMenus() = 0;
    virtual bool BindEditorTable() = 0;
    virtual std::string ProgramFolder() = 0;          // ends in a separator
    virtual std::string ServiceComponentFolder() = 0; // the folder of shared component 12
    virtual bool FileExists(const std::string& path) = 0;
    virtual bool CreateWorkspace(const std::string& libraryPath) = 0;
    virtual void WorkspaceOpened(const std::string& modulePath) = 0;
    virtual std::string EditorComponentFolder() = 0;  // the folder of shared component 13
    virtual void CreateApplicationWrappers() = 0;
    virtual void RegisterConstants() = 0;
    virtual void RegisterGlobals() = 0;
    virtual void LoadDataExtension(const std::string& path) = 0;
    virtual void PostInitComplete() = 0;
    // Stop, in order.
    virtual bool TakeWorkspace() = 0;  // true when there was one; it is forgotten
    virtual void EndDebugger() = 0;
    virtual void EndWorkspace() = 0;
    virtual bool HasInstance() = 0;
    virtual void ReleaseInstance() = 0;
    virtual void DestroyMenus() = 0;
    virtual void ClearRegistry() = 0;
    virtual void FreeEditorLibrary() = 0;
    virtual void EndServices() = 0;
};

// "JA" in any case asks for the Japanese mode 81; everything else 1.
int ScriptLanguageMode(const std::string& languageCode);
// The shared procedures' library: beside the program when it is there, else
// in the service component's folder.
std::string ScriptLibraryPath(const std::string& programFolder, const std::string& componentFolder,
                              const std::function<bool(const std::string&)>& exists);

class ScriptEngineHost {
public:
    explicit ScriptEngineHost(ScriptEngineSteps& steps) : steps_(steps) {}
    ~ScriptEngineHost();
    ScriptEngineHost(const ScriptEngineHost&) = delete;
    ScriptEngineHost& operator=(const ScriptEngineHost&) = delete;

    // Any thread, any number of times: the state after the attempt.
    int Start();
    // Start on a worker thread; answers at once.
    bool StartOnWorkerThread();
    // Start on this thread (waiting for a start in progress); true when started.
    bool Ensure();
    void Stop();

    // Read without the lock: the state is published with release order
    // after every step of the start is done.
    int state() const { return state_.load(std::memory_order_acquire); }
    bool exists() const { return state() == kEngineStarted; }

private:
    int StartLocked();

    ScriptEngineSteps& steps_;
    std::mutex lock_;
    std::atomic<int> state_{kEngineNotStarted};
    std::mutex threadLock_;
    std::thread worker_;
};

}  // namespace app::script
