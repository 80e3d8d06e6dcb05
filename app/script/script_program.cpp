#include "script_program.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app_object.h"
#include "app_state.h"
#include "loop_services.h"
#include "main_thread_messages.h"
#include "script_input_box.h"
#include "script_yield.h"
#include "message_box.h"
#include "platform/keyio.h"
#include "platform/win_files.h"
#include "platform/win_gdi.h"
#include "platform/win_mdi.h"
#include "platform/win_menus.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "class_protocol.h"
#include "script_application.h"
#include "script_class_procs.h"
#include "script_classes.h"
#include "script_descriptors.h"
#include "script_constants.h"
#include "script_engine_start.h"
#include "script_event_queue.h"
#include "script_registry.h"
#include "shared_components.h"
#include "startup_state.h"
#include "str_helpers.h"
#include "trace.h"
#include "qsi_service.h"
#include "qvs_services.h"
#include "editor_requests.h"
#include "script_editor_table.h"

// The window system's name for RegisterClassA would rename the engine's
// class registration; this file calls RegisterClassA by its own name.
#undef RegisterClass

namespace app::script {

namespace {
using scriptengine::EngineInstance;
using scriptengine::Value;

constexpr int kServiceComponent = 12;
constexpr int kEditorComponent = 13;
// Statuses of the instance's making when a library or service is missing.
constexpr uint32_t kStatusNoServiceManager = 15;
constexpr uint32_t kStatusNoInstanceService = 27;
constexpr int kFrameIcon = 29987;
constexpr char kEditorFrameClass[] = "ScrFrameWindow";
constexpr UINT kLastKeyboardMessage = 264;  // WM_KEYDOWN to 264: the keyboard's messages
// The icon-bar manager window, the frame's bar and its document's view
// window, each pointer wide.
constexpr int kFrameWindowBytes = 3 * sizeof(LONG_PTR);
constexpr int kFunctionRunMacro = 21, kFunctionDial = 22;
constexpr int kGlobalApplication = 1;
// Errors a script hears for what the program does not answer yet.
constexpr int kErrCannotCreateObject = 429;
constexpr int kErrInvalidCall = 5;

scriptengine::EditorCallback& EditorCallbackTarget() {
    static scriptengine::EditorCallback target = nullptr;
    return target;
}

// What the editor library asks of the program, handed to the script host.
uint32_t EditorCallbackTrampoline(void* context, void* document, int request, void* argument, void* result) {
    scriptengine::EditorCallback target = EditorCallbackTarget();
    return target ? target(context, document, request, argument, result) : 1;
}

WNDPROC& FrameProc() {
    static WNDPROC proc = DefWindowProcA;
    return proc;
}

// The editor's frame windows: the procedure the script host installs.
LRESULT CALLBACK ScriptFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return FrameProc()(window, message, wParam, lParam);
}

// The program's side of the start and the stop, over the engine's libraries.
ScriptFunctionHandler& FunctionHandler() {
    static ScriptFunctionHandler handler;
    return handler;
}

ScriptGlobalObjects& GlobalObjects() {
    static ScriptGlobalObjects objects = nullptr;
    return objects;
}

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
        LoadEditorLibrary();
        if (windowSideReady_) return;
        WNDCLASSA wc{};
        wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_CLASSDC;
        wc.lpfnWndProc = ScriptFrameProc;
        wc.cbWndExtra = kFrameWindowBytes;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hIcon = LoadIconA(App().resources, MAKEINTRESOURCE(kFrameIcon));
        wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = kEditorFrameClass;
        RegisterClassA(&wc);
        editMenu_ = LoadMenuA(App().resources, "IDMENU_SCRIPT_RIGHT_EDIT_MENU");
        debugMenu_ = LoadMenuA(App().resources, "IDMENU_SCRIPT_RIGHT_DEBUG_MENU");
        windowSideReady_ = true;
    }
    // A message the worker could not show, shown now on the main thread.
    void ShowPendingMessage() { messages_.ShowPending(); }
    EngineInstance* instance() const { return instance_; }
    void* workspace() const { return workspace_; }
    void* editorEntry(int position) const {
        return position >= 0 && position < scriptengine::kEditorEntryCount ? editorTable_[static_cast<size_t>(position)]
                                                                            : nullptr;
    }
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
    // The instance comes from the instance service that the service
    // manager's registry binds, loading the instance library when needed.
    uint32_t CreateInstance() override {
        startedOnMainThread_ = OnMainThread();
        if (!LoadServiceManager()) return kStatusNoServiceManager;
        QvsRegistry* registry = manager_->registry(manager_);
        if (!registry) return kStatusNoServiceManager;
        registry->registerLibrary(registry, QvsTag("QSI "), "qrnin40.dll");
        registry->registerLibrary(registry, QvsTag("ADPT"), "qrlrn40.dll");
        auto* found = registry->find(registry, QvsTag("QSI "));
        instanceService_ = found ? reinterpret_cast<QsiService*>(found) : LoadInstanceService(*registry);
        uint32_t status = kStatusNoInstanceService;
        if (instanceService_) {
            status = instanceService_->create(instanceService_, "Vellomar", "VellomarDoc",
                                              static_cast<scriptengine::InstanceHost*>(this),
                                              LanguageCode().c_str(), 1, 768, 0, &instance_, manager_, 1);
        }
        // Without an instance the stop has nothing to release: what was
        // taken for it goes now.
        if ((status & 0xFFFF) || !instance_) {
            instance_ = nullptr;
            ReleaseEngineLibraries();
            if (!(status & 0xFFFF)) status = kStatusNoInstanceService;
        }
        return status;
    }
    std::string LanguageCode() override { return Startup().languageCode; }
    void SetLanguageMode(int mode) override { instance_->SetLanguageMode(mode); }
    uint32_t RegisterClasses() override {
        ScrBindLibraryCallbacks(Service(QvsTag("DLIB")));
        std::snprintf(helpStem_, sizeof helpStem_, "QVSN60%s", LanguageCode().c_str());
        return RegisterScriptClasses([this](const ScriptClassInfo& c) {
            scriptengine::ScrClassDescriptor& descriptor = ScrClassDescriptors()[c.number - 1];
            descriptor.helpStem = helpStem_;
            return instance_->RegisterClass("vellomar.exe", c.number, ScrClassIdTable().data(), &descriptor);
        });
    }
    void RegisterGlobalFunctions() override {
        instance_->RegisterFunction("RunVellomarMacro", kFunctionRunMacro);
        instance_->RegisterFunction("VellomarDial", kFunctionDial);
    }
    void RegisterFrameClassAndMenus() override {
        if (OnMainThread()) PrepareWindowSide();
    }
    // The editor library's 89 entries and its notification, by the names
    // that carry their ordinals; every one is needed.
    bool BindEditorTable() override {
        LoadEditorLibrary();
        if (!editor_) return false;
        char name[16];
        for (int i = 0; i < scriptengine::kEditorEntryCount; ++i) {
            scriptengine::EditorEntryName(scriptengine::kEditorOrdinals[i], name);
            editorTable_[i] = reinterpret_cast<void*>(GetProcAddress(editor_, name));
            if (!editorTable_[i]) return false;
        }
        scriptengine::EditorEntryName(scriptengine::kNotifyWorkspaceOrdinal, name);
        notifyWorkspace_ = reinterpret_cast<void*>(GetProcAddress(editor_, name));
        return notifyWorkspace_ != nullptr;
    }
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
        using MakeFn = uint32_t (*)(void*, void*, void*, EngineInstance*, uintptr_t, const char*, uintptr_t,
                                    const char*, void**);
        using OpenFn = uint32_t (*)(void*, uint32_t);
        auto make = reinterpret_cast<MakeFn>(editorTable_[scriptengine::kEditorMakeWorkspace]);
        auto open = reinterpret_cast<OpenFn>(editorTable_[scriptengine::kEditorOpenWorkspace]);
        void* made = nullptr;
        if (make(GetModuleHandleA(nullptr), App().mainWindow, reinterpret_cast<void*>(&EditorCallbackTrampoline),
                 instance_, 0, libraryPath.c_str(), 0,
                 "Vellomar", &made) != 0 || !made)
            return false;
        workspace_ = made;
        return open(workspace_, 1) == 0;
    }
    void WorkspaceOpened(const std::string& modulePath) override {
        instance_->WorkspaceOpened();
        instance_->SetModulePath(modulePath);
    }
    std::string EditorComponentFolder() override {
        char folder[261] = {};
        GetSharedComponentPath(kEditorComponent, folder, sizeof folder);
        std::string text = folder;
        if (text.empty()) return ProgramFolderWithoutSlash();
        if (text.back() == '\\' || text.back() == '/') text.pop_back();
        return text;
    }
    // The Application (its window comes with the window objects).
    void CreateApplicationWrappers() override { ScrCreateApplicationWrappers(); }
    void RegisterConstants() override {
        RegisterConstantList(kConstantsShort, kConstantsShortType, 2, 1);
        RegisterConstantList(kConstantsLong, kConstantsLongType, 4, 2);
        RegisterConstantList(kConstantsEnumerated, kConstantsEnumeratedType, 4, 2);
    }
    void RegisterGlobals() override {
        const char* const names[] = {"CurrentApplication", "CurrentDocument", "CurrentWindow", "CurrentView"};
        for (int i = 0; i < 4; ++i) instance_->RegisterGlobal(names[i], i + 1);
    }
    // The data extension, when there is one, hears the instance; without it
    // scripts run without data access.
    void LoadDataExtension(const std::string& path) override {
        scriptengine::ExtensionModule* module = nullptr;
        instance_->LoadExtension(path, &module);
        void* moduleData = nullptr;
        bool heard = false;
        if (extensionProc_) {
            if (QvsExtensionProc proc = extensionProc_(path.c_str(), &moduleData))
                heard = (proc(2, instance_, module) & 0xFFFF) == 0;
        }
        if (module) instance_->ReleaseExtension(module);
        Trace("script data extension %s", heard ? "loaded" : "not loaded");
    }
    void PostInitComplete() override {
        if (App().mainWindow && AppMessages().scriptInitComplete)
            PostMessageA(App().mainWindow, AppMessages().scriptInitComplete, 0, 0);
    }

    bool TakeWorkspace() override {
        endingWorkspace_ = workspace_;
        workspace_ = nullptr;
        return endingWorkspace_ != nullptr;
    }
    void EndDebugger() override {}  // no debugger library
    void EndWorkspace() override {
        using EndFn = uint32_t (*)(void*);
        if (editorTable_[scriptengine::kEditorEndWorkspace])
            reinterpret_cast<EndFn>(editorTable_[scriptengine::kEditorEndWorkspace])(endingWorkspace_);
        endingWorkspace_ = nullptr;
    }
    bool HasInstance() override { return instance_ != nullptr; }
    // The instance ends with the service's last reference, the service with
    // the manager's last use; then the manager's library goes.
    void ReleaseInstance() override {
        instance_->Terminate();
        instance_ = nullptr;
        ReleaseEngineLibraries();
    }
    void ReleaseEngineLibraries() {
        if (instanceService_) instanceService_->base.release(&instanceService_->base);
        instanceService_ = nullptr;
        if (manager_) manager_->release(manager_);
        manager_ = nullptr;
        if (managerLibrary_) FreeLibrary(managerLibrary_);
        managerLibrary_ = nullptr;
    }
    void DestroyMenus() override {
        if (editMenu_) DestroyMenu(editMenu_);
        if (debugMenu_) DestroyMenu(debugMenu_);
        editMenu_ = debugMenu_ = nullptr;
    }
    void ClearRegistry() override {
        ScrForgetApplicationWrappers();
        ScrClearRegistry();
    }
    void FreeEditorLibrary() override {
        editorTable_.fill(nullptr);
        notifyWorkspace_ = nullptr;
        if (editor_) FreeLibrary(editor_);
        editor_ = nullptr;
        editorLoadTried_ = false;
    }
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
    // CurrentApplication is the engine-wide Application; the current
    // document, window and view come with their objects.
    int GlobalValue(int index, Value* value) override {
        *value = Value::Nothing();
        AScriptObject* object = index == kGlobalApplication ? ScrApplicationObject()
                                : GlobalObjects()                ? GlobalObjects()(index)
                                                                 : nullptr;
        if (!object || !instance_) return 0;
        scriptengine::ScrValueRecord record;
        ScrMakeObjectValue(object, &record);
        return static_cast<int>(instance_->RecordToValue(record, scriptengine::kTypeVariant, value));
    }
    // RunVellomarMacro and VellomarDial reach the program through the
    // handler the document side installs.
    int CallFunction(int id, std::vector<Value>& args, Value* result) override {
        return FunctionHandler() ? FunctionHandler()(id, args, result) : kErrInvalidCall;
    }
    int CreateObject(int, std::vector<Value>&, Value*) override { return kErrCannotCreateObject; }
    // Before every statement: false ends the script (Ctrl+Break).
    bool Step() override { return ScrYield(); }
    std::string ShowInputBox(const std::string& prompt, const std::string& caption, const std::string& initial,
                             int x, int y) override {
        return ScrShowInputBox(prompt, caption, initial, x, y);
    }
    int ShowMessageBox(const std::string& text, const std::string& caption, int style) override {
        HWND owner = GetActiveWindow();
        return static_cast<int>(DlgMessageBox(owner ? owner : App().mainWindow, text.c_str(), caption.c_str(),
                                              static_cast<UINT>(style & 0xFFFF), 0));
    }

    // The service manager by the library's plain name (the platform looks
    // only in the program's own library folders), else from component 12's
    // folder; one use of it.
    bool LoadServiceManager() {
        managerLibrary_ = LoadLibraryA("qrnsn40.dll");
        if (!managerLibrary_) {
            std::string folder = ServiceComponentFolder();
            if (!folder.empty()) {
                if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
                managerLibrary_ = LoadLibraryA((folder + "qrnsn40.dll").c_str());
            }
        }
        if (!managerLibrary_) return false;
        auto init = reinterpret_cast<QvsSrvMgrInitFn>(GetProcAddress(managerLibrary_, "QVSSrvMgrInit"));
        manager_ = init ? init() : nullptr;
        if (!manager_) {
            FreeLibrary(managerLibrary_);
            managerLibrary_ = nullptr;
        }
        return manager_ != nullptr;
    }
    // The instance library through the manager's loader: by plain name, then
    // from the program's folder; its entry makes the service, which the
    // registry keeps with the library. One reference stays ours.
    QsiService* LoadInstanceService(QvsRegistry& registry) {
        const char* name = registry.libraryOf(&registry, QvsTag("QSI "));
        if (!name) return nullptr;
        void* library = manager_->loadLibrary(manager_, name);
        if (!library) library = manager_->loadLibrary(manager_, (ProgramFolder() + name).c_str());
        if (!library) return nullptr;
        auto entry = reinterpret_cast<QsiEntryFn>(manager_->entry(manager_, library, "QSI"));
        QsiService* service = entry ? entry(manager_->context, scriptengine::kQsiVersion, manager_->context, 0) : nullptr;
        if (!service || registry.bind(&registry, QvsTag("QSI "), &service->base, library) != 0) {
            if (service) service->base.release(&service->base);
            manager_->freeLibrary(manager_, library);
            return nullptr;
        }
        return service;
    }
    // The editor library is looked for on the main thread, like the services.
    void LoadEditorLibrary() {
        if (editorLoadTried_ || !OnMainThread()) return;
        editorLoadTried_ = true;
        editor_ = LoadSharedComponent(kEditorComponent);
    }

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
    HMODULE managerLibrary_ = nullptr;
    QvsManager* manager_ = nullptr;
    QsiService* instanceService_ = nullptr;
    EngineInstance* instance_ = nullptr;
    HMODULE editor_ = nullptr;
    bool editorLoadTried_ = false;
    std::array<void*, scriptengine::kEditorEntryCount> editorTable_{};
    void* notifyWorkspace_ = nullptr;
    void* workspace_ = nullptr;
    void* endingWorkspace_ = nullptr;
    std::string libraryPath_;
    // "QVSN60" and the language code; the descriptors point at it for the
    // life of the process.
    char helpStem_[200] = {};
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
    int ScriptEngineState() override { return ScrEngineState(); }
    bool ScriptEditorFilter(MSG* message) override {
        return ScrPreTranslateForEditor(message) || ForwardingLoopServices::ScriptEditorFilter(message);
    }
    void CreateScriptQueue() override { ScrCreateEventQueue(); }
    void DeleteScriptQueue() override { ScrDeleteEventQueue(); }
    // The pump asks only when the engine takes events; it must still exist
    // for each request.
    void RunScriptEvents() override {
        ScrDrainEvents([] { return Host().exists(); });
    }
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

void SetScriptFunctionHandler(ScriptFunctionHandler handler) { FunctionHandler() = std::move(handler); }
void SetScriptGlobalObjects(ScriptGlobalObjects objects) { GlobalObjects() = objects; }

void InstallScriptHost() {
    Steps().NoteMainThread();
    ScrInstallObjectClassProcs();
    SetScriptErrorTexts([](int number) {
        char text[256] = {};
        return App().resources && LoadStringA(App().resources, number, text, sizeof text) > 0 ? std::string(text)
                                                                                             : std::string();
    });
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

EngineInstance* ScriptEngineInstance() { return Host().exists() ? Steps().instance() : nullptr; }

void* ScriptEditorWorkspace() { return Host().exists() ? Steps().workspace() : nullptr; }
void* ScriptEditorEntry(int position) { return ScriptEditorWorkspace() ? Steps().editorEntry(position) : nullptr; }
void SetScriptFrameProc(WNDPROC proc) { FrameProc() = proc ? proc : DefWindowProcA; }
void SetScriptEditorCallback(scriptengine::EditorCallback callback) { EditorCallbackTarget() = callback; }

uintptr_t ScrWorkspaceOperation(int number, uintptr_t first) {
    // The operation table heads the workspace object (see editor_requests.h).
    const auto* workspace = static_cast<const scriptengine::WorkspaceObject*>(ScriptEditorWorkspace());
    if (!workspace || !workspace->operations || number < 0 || number >= scriptengine::kWorkspaceOperationCount)
        return 0;
    const scriptengine::WorkspaceOperation operation = workspace->operations[number];
    return operation ? operation(ScriptEditorWorkspace(), first) : 0;
}

namespace {

// Whether the window is an editor frame or lies inside one.
bool InsideEditorFrame(HWND window) {
    char name[sizeof kEditorFrameClass + 1] = {};
    for (HWND w = window; w; w = GetParent(w))
        if (GetClassNameA(w, name, sizeof name) > 0 && std::strcmp(name, kEditorFrameClass) == 0) return true;
    return false;
}

void*& OpenEditorValue() {
    static void* value = nullptr;
    return value;
}

bool (*&DebuggerKeyFilter())(MSG*) {
    static bool (*filter)(MSG*) = nullptr;
    return filter;
}

}  // namespace

void ScrSetOpenEditorValue(void* value) { OpenEditorValue() = value; }
void SetScrDebuggerKeyFilter(bool (*filter)(MSG* message)) { DebuggerKeyFilter() = filter; }
void* ScrOpenEditorValue() { return OpenEditorValue(); }

bool ScrPreTranslateForEditor(MSG* message) {
    if (ScrBreakKeyFilter(message)) return true;
    if (DebuggerKeyFilter() && DebuggerKeyFilter()(message)) return true;
    // Keys typed in an editor are its own: the main frame's accelerators do
    // not see them. Keys for the other windows go on as ever.
    if (!message || message->message < WM_KEYDOWN || message->message > kLastKeyboardMessage) return false;
    if (!ScriptEditorWorkspace() || !OpenEditorValue() || !InsideEditorFrame(message->hwnd)) return false;
    // The editor's own keys before the document windows' (Ctrl+F4 typed in
    // the editor closes the editor, not the document window behind it).
    if (ScrWorkspaceOperation(scriptengine::kWorkspaceKeyMessage, reinterpret_cast<uintptr_t>(message))) return true;
    if (App().mdiClient && TranslateMDISysAccel(App().mdiClient, message)) return true;
    TranslateMessage(message);
    DispatchMessageA(message);
    return true;
}

int ScrPlaySendKeys(const char* text) {
    if (!text || !ScrEnsureEngine()) return -1;
    QvsService* player = Steps().Service(QvsTag("IPC "));
    if (!player || !player->playKeys) return -1;
    return static_cast<int>(player->playKeys(player, text));
}

}  // namespace app::script
