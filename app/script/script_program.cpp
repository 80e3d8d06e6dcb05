#include "script_program.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app_object.h"
#include "app_state.h"
#include "loop_services.h"
#include "main_thread_messages.h"
#include "message_box.h"
#include "platform/keyio.h"
#include "platform/win_files.h"
#include "platform/win_gdi.h"
#include "platform/win_menus.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "script_classes.h"
#include "script_constants.h"
#include "script_engine_start.h"
#include "shared_components.h"
#include "startup_state.h"
#include "str_helpers.h"
#include "trace.h"
#include "qvs_services.h"

// The window system's name for RegisterClassA would rename the engine's
// class registration; this file calls RegisterClassA by its own name.
#undef RegisterClass

namespace app::script {

namespace {
using scriptengine::ScriptInstance;
using scriptengine::Value;

constexpr int kServiceComponent = 12;
constexpr int kFrameIcon = 29987;
constexpr int kFrameWindowBytes = 12;
constexpr int kFunctionRunMacro = 21, kFunctionDial = 22;
// Errors a script hears for what the program does not answer yet.
constexpr int kErrCannotCreateObject = 429;
constexpr int kErrInvalidCall = 5;

// The editor's frame windows: plain windows until the script editor comes.
LRESULT CALLBACK ScriptFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// The program's side of the start and the stop, over the engine linked in.
class ProgramScriptSteps final : public ScriptEngineSteps, private scriptengine::InstanceHost {
public:
    void NoteMainThread() { messages_.NoteMainThread(); }
    bool OnMainThread() const { return messages_.OnMainThread(); }

    // The service library is looked for on the main thread: a missing one
    // is reported with a message box.
    void LoadServiceLibrary() {
        if (servicesLoadTried_ || !OnMainThread()) return;
        servicesLoadTried_ = true;
        services_ = LoadSharedComponent(kServiceComponent);
    }
    // The window class and the menus belong to the main thread too: a
    // start on the worker finds them made before it began.
    void PrepareWindowSide() {
        LoadServiceLibrary();
        if (windowSideReady_) return;
        WNDCLASSA wc{};
        wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_CLASSDC;
        wc.lpfnWndProc = ScriptFrameProc;
        wc.cbWndExtra = kFrameWindowBytes;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hIcon = LoadIconA(App().resources, MAKEINTRESOURCE(kFrameIcon));
        wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = "ScrFrameWindow";
        RegisterClassA(&wc);
        editMenu_ = LoadMenuA(App().resources, "IDMENU_SCRIPT_RIGHT_EDIT_MENU");
        debugMenu_ = LoadMenuA(App().resources, "IDMENU_SCRIPT_RIGHT_DEBUG_MENU");
        windowSideReady_ = true;
    }
    // A message the worker could not show, shown now on the main thread.
    void ShowPendingMessage() { messages_.ShowPending(); }
    ScriptInstance* instance() const { return instance_.get(); }
    // Where the instance was made (read once the start is over).
    bool startedOnMainThread() const { return startedOnMainThread_; }

    void ShowMessage(int id) override { messages_.Report(id); }
    // The service manager library: its three entries and the services by
    // tag; every one but "MEM " is needed.
    bool BindServices() override {
        LoadServiceLibrary();
        if (!services_) return false;
        serviceInit_ = reinterpret_cast<QvsServiceInitFn>(GetProcAddress(services_, "QVSServiceInit"));
        serviceTerm_ = reinterpret_cast<QvsServiceTermFn>(GetProcAddress(services_, "QVSServiceTerm"));
        extensionProc_ = reinterpret_cast<QvsQsxGetMsgProcFn>(GetProcAddress(services_, "QVSQSXGetMsgProc"));
        if (!serviceInit_ || !serviceTerm_ || !extensionProc_) return false;
        bool all = true;
        for (size_t i = 0; i < kServiceTags.size(); ++i) {
            serviceByTag_[i] = serviceInit_(kServiceTags[i]);
            if (!serviceByTag_[i] && kServiceTags[i] != QvsTag("MEM ")) all = false;
        }
        if (QvsService* classes = Service(QvsTag("CLS ")); classes && classes->start) classes->start(classes, 0);
        return all;
    }
    uint32_t CreateInstance() override {
        startedOnMainThread_ = OnMainThread();
        instance_ = std::make_unique<ScriptInstance>(static_cast<scriptengine::InstanceHost&>(*this));
        return 0;
    }
    std::string LanguageCode() override { return Startup().languageCode; }
    void SetLanguageMode(int mode) override { instance_->SetLanguageMode(mode); }
    uint32_t RegisterClasses() override {
        return RegisterScriptClasses(
            [this](const ScriptClassInfo& c) { return instance_->RegisterClass(c.name, c.number); });
    }
    void RegisterGlobalFunctions() override {
        instance_->RegisterFunction("RunVellomarMacro", kFunctionRunMacro);
        instance_->RegisterFunction("VellomarDial", kFunctionDial);
    }
    void RegisterFrameClassAndMenus() override {
        if (OnMainThread()) PrepareWindowSide();
    }
    bool BindEditorTable() override { return true; }
    std::string ProgramFolder() override {
        char folder[261] = {};
        return AppGetProgramFolder(folder) ? folder : "";
    }
    std::string ServiceComponentFolder() override {
        char folder[261] = {};
        GetSharedComponentPath(kServiceComponent, folder, sizeof folder);
        return folder;
    }
    bool FileExists(const std::string& path) override {
        const DWORD attributes = GetFileAttributesA(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    bool CreateWorkspace(const std::string& libraryPath) override {
        libraryPath_ = libraryPath;
        sharedProcedures_.reset();
        // The shared procedures' library, when there is one, is source text.
        if (FileExists(libraryPath)) {
            std::ifstream in(libraryPath, std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            sharedProcedures_ = instance_->CompileText(text, [](const scriptengine::ErrorReport& e) {
                Trace("script library error %d line %d", e.number, e.line);
            });
        }
        workspace_ = true;
        return true;
    }
    void WorkspaceOpened(const std::string& modulePath) override { instance_->SetModulePath(modulePath); }
    std::string EditorComponentFolder() override { return ProgramFolderWithoutSlash(); }
    void CreateApplicationWrappers() override {}  // the object model's Application and its window
    void RegisterConstants() override {
        RegisterConstantList(kConstantsShort, kConstantsShortType, 2, 1);
        RegisterConstantList(kConstantsLong, kConstantsLongType, 4, 2);
        RegisterConstantList(kConstantsEnumerated, kConstantsEnumeratedType, 4, 2);
    }
    void RegisterGlobals() override {
        const char* const names[] = {"CurrentApplication", "CurrentDocument", "CurrentWindow", "CurrentView"};
        for (int i = 0; i < 4; ++i) instance_->RegisterGlobal(names[i], i + 1);
    }
    // Extension modules are not loaded yet; scripts run without data access.
    void LoadDataExtension(const std::string&) override {}
    void PostInitComplete() override {
        if (App().mainWindow && AppMessages().scriptInitComplete)
            PostMessageA(App().mainWindow, AppMessages().scriptInitComplete, 0, 0);
    }

    bool TakeWorkspace() override {
        const bool had = workspace_;
        workspace_ = false;
        return had;
    }
    void EndDebugger() override {}  // no debugger library
    void EndWorkspace() override { sharedProcedures_.reset(); }
    bool HasInstance() override { return instance_ != nullptr; }
    void ReleaseInstance() override {
        instance_->Terminate();
        instance_.reset();
    }
    void DestroyMenus() override {
        if (editMenu_) DestroyMenu(editMenu_);
        if (debugMenu_) DestroyMenu(debugMenu_);
        editMenu_ = debugMenu_ = nullptr;
    }
    void ClearRegistry() override {}
    void FreeEditorLibrary() override {}
    void EndServices() override {
        if (serviceTerm_) {
            for (uint32_t tag : kServiceStopOrder) serviceTerm_(tag);
        }
        serviceByTag_.fill(nullptr);
        serviceInit_ = nullptr;
        serviceTerm_ = nullptr;
        extensionProc_ = nullptr;
        if (services_) FreeLibrary(services_);
        services_ = nullptr;
        servicesLoadTried_ = false;
    }
    // The service bound under `tag`, or null.
    QvsService* Service(uint32_t tag) const {
        for (size_t i = 0; i < kServiceTags.size(); ++i)
            if (kServiceTags[i] == tag) return serviceByTag_[i];
        return nullptr;
    }

private:
    int GlobalValue(int, Value* value) override {
        *value = Value::Nothing();
        return 0;
    }
    int CallFunction(int, std::vector<Value>&, Value*) override { return kErrInvalidCall; }
    int CreateObject(int, std::vector<Value>&, Value*) override { return kErrCannotCreateObject; }

    std::string ProgramFolderWithoutSlash() {
        std::string folder = ProgramFolder();
        if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
        return folder;
    }
    void RegisterConstantList(int id, int type, int valueBytes, int kind) {
        HMODULE bundle = App().resources;
        HRSRC found = bundle ? FindResourceA(bundle, MAKEINTRESOURCE(id), MAKEINTRESOURCE(type)) : nullptr;
        if (!found) return;
        const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(bundle, found)));
        for (const ScriptConstant& c : ReadConstantList(data, SizeofResource(bundle, found), valueBytes)) {
            const Value value = kind == 1 ? Value::Integer(static_cast<int16_t>(c.value)) : Value::Long(c.value);
            instance_->RegisterConstant(c.name, kind, value);
        }
    }

    static constexpr std::array<uint32_t, 8> kServiceTags = {QvsTag("MEM "), QvsTag("SAM "), QvsTag("DLIB"),
                                                             QvsTag("CLS "), QvsTag("ESTR"), QvsTag("IPC "),
                                                             QvsTag("PLAT"), QvsTag("FILE")};
    static constexpr std::array<uint32_t, 8> kServiceStopOrder = {QvsTag("IPC "), QvsTag("ESTR"), QvsTag("CLS "),
                                                                  QvsTag("FILE"), QvsTag("PLAT"), QvsTag("DLIB"),
                                                                  QvsTag("SAM "), QvsTag("MEM ")};
    HMODULE services_ = nullptr;
    bool servicesLoadTried_ = false;
    QvsServiceInitFn serviceInit_ = nullptr;
    QvsServiceTermFn serviceTerm_ = nullptr;
    QvsQsxGetMsgProcFn extensionProc_ = nullptr;
    std::array<QvsService*, 8> serviceByTag_{};
    MainThreadMessages messages_{[](int id) { ShowMessageId(id, MB_OK | MB_ICONSTOP, {}); }};
    bool startedOnMainThread_ = false;
    bool windowSideReady_ = false;
    HMENU editMenu_ = nullptr, debugMenu_ = nullptr;
    std::unique_ptr<ScriptInstance> instance_;
    bool workspace_ = false;
    std::string libraryPath_;
    std::shared_ptr<scriptengine::CompiledModule> sharedProcedures_;
};

ProgramScriptSteps& Steps() {
    static ProgramScriptSteps steps;
    return steps;
}

ScriptEngineHost& Host() {
    static ScriptEngineHost host(Steps());
    return host;
}

class ScriptLoop final : public ForwardingLoopServices {
public:
    using ForwardingLoopServices::ForwardingLoopServices;
    bool ScriptEngineExists() override { return Host().exists(); }
    // Idle: the program runs no script procedures yet, so events never wait.
    int ScriptEngineState() override { return 0; }
    bool StartScriptEngine(bool background) override {
        return background ? ScrStartEngineThread() : ScrEnsureEngine();
    }
    void StopScriptEngine() override { script::StopScriptEngine(); }
    void ScriptEngineStartAnswered() override {
        if (Host().exists() && !told_) {
            told_ = true;
            Trace("script engine started on the %s thread", Steps().startedOnMainThread() ? "main" : "worker");
        }
        Steps().ShowPendingMessage();
    }
    int ScriptEngineStartState() override { return Host().state(); }

private:
    bool told_ = false;
};
}  // namespace

void InstallScriptHost() {
    Steps().NoteMainThread();
    static ScriptLoop loop(&Loop());
    InstallLoopServices(&loop);
}

bool ScrStartEngineThread() {
    Steps().PrepareWindowSide();
    return Host().StartOnWorkerThread();
}

bool ScrEnsureEngine() { return Host().Ensure(); }

void StopScriptEngine() {
    Host().Stop();
    Trace("script engine stopped");
}

int ScriptEngineStartState() { return Host().state(); }

ScriptInstance* ScriptEngineInstance() { return Host().exists() ? Steps().instance() : nullptr; }

}  // namespace app::script
