// The service manager library of the script engine: the eight services by
// tag, each started on its first request and counted; the registry of the
// services that other engine libraries make ("QSI ", "ADPT"); the platform
// loader; and the lookup of a script extension module's message procedure.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/win_module.h"
#include "platform/win_user.h"
#include "extension_library.h"
#include "extension_module.h"
#include "key_player.h"
#include "qvs_services.h"
#include "service_table_modules.h"

namespace {

constexpr uint32_t kTags[] = {QvsTag("MEM "), QvsTag("SAM "), QvsTag("DLIB"), QvsTag("CLS "),
                              QvsTag("ESTR"), QvsTag("IPC "), QvsTag("PLAT"), QvsTag("FILE")};
constexpr int kServiceCount = sizeof kTags / sizeof kTags[0];
constexpr uint32_t kStatusBound = 10;
constexpr uint32_t kStatusInvalid = 5;

uint32_t StartClasses(QvsService*, uintptr_t option) { return option == 0 ? 0 : 87; }
// Keys go only to a window of the program: the caller's focused window.
uint32_t PlayKeys(QvsService*, const char* text) { return scriptengine::PlaySendKeys(GetFocus(), text); }
void SetLoad(QvsService* self, QvsDlibLoad load) { self->load = load; }
void SetFree(QvsService* self, QvsDlibFree free) { self->free = free; }
void SetGetProc(QvsService* self, QvsDlibGetProc getProc) { self->getProc = getProc; }

// The program's own module as the loader answers it: a token only the
// engine compares, never a library.
char g_hostModule;

void* HostModule(QvsLoader*, uintptr_t, uint32_t key, uint32_t request, uint32_t, uintptr_t) {
    return key == kQvsHostKey && request == kQvsClassProcRequest ? &g_hostModule : nullptr;
}

// Libraries by name; an extension module's name follows the extensions' rule.
void* LoadByName(QvsLoader*, const char* name, uintptr_t, uintptr_t, uint32_t, uintptr_t, uint32_t) {
    if (!name) return nullptr;
    if (HMODULE library = LoadLibraryA(name)) return library;
    return scriptengine::LoadExtensionLibrary(name);
}

QvsLoader g_loader{&HostModule, &LoadByName};

void* ClassProcedure(QvsService* self, const char* module, uint32_t classNumber) {
    if (!self->load || !self->getProc || !module) return nullptr;
    void* handle = self->load(module, 0, 0, self->loader, 0);
    if (!handle) return nullptr;
    // The program answers for its own module; an extension module gives
    // its class procedures itself.
    void* procedure = nullptr;
    if (handle == &g_hostModule) {
        procedure = self->getProc(0, kQvsClassProcRequest, reinterpret_cast<uintptr_t>(handle), classNumber, 0);
    } else if (auto get = reinterpret_cast<scriptengine::ExtensionClassProcFn>(
                   GetProcAddress(static_cast<HMODULE>(handle), scriptengine::kExtensionClassProcName))) {
        procedure = reinterpret_cast<void*>(get(classNumber));
    } else {
        procedure = reinterpret_cast<void*>(scriptengine::BoundClassProcedure(module, classNumber));
    }
    // A library that gave no procedure is not kept; one that did stays
    // loaded while its procedure may be called.
    if (!procedure && handle != &g_hostModule) FreeLibrary(static_cast<HMODULE>(handle));
    return procedure;
}

struct Bound {
    QvsComponentService* service = nullptr;
    void* library = nullptr;
};

struct Manager {
    std::recursive_mutex lock;
    QvsService services[kServiceCount]{};
    QvsManager face{};
    QvsRegistry registry{};
    int32_t uses = 0;
    std::map<uint32_t, std::string> libraries;
    std::map<uint32_t, Bound> bound;
    std::map<std::string, HMODULE> extensions;  // by base name, for their message procedures

    Manager();
    QvsService* Find(uint32_t tag) {
        for (QvsService& s : services)
            if (s.tag == tag) return &s;
        return nullptr;
    }
    // Drops the registry's reference of a bound service, then its library.
    void Unbind(uint32_t tag) {
        auto it = bound.find(tag);
        if (it == bound.end()) return;
        const Bound b = it->second;
        bound.erase(it);
        if (b.service && b.service->release) b.service->release(b.service);
        if (b.library) FreeLibrary(static_cast<HMODULE>(b.library));
    }
};

Manager& TheManager() {
    static Manager manager;
    return manager;
}

uint32_t RegisterLibrary(QvsRegistry*, uint32_t tag, const char* library) {
    if (!library || !*library) return kStatusInvalid;
    Manager& m = TheManager();
    std::lock_guard guard(m.lock);
    m.libraries[tag] = library;
    return 0;
}

const char* LibraryOf(QvsRegistry*, uint32_t tag) {
    Manager& m = TheManager();
    std::lock_guard guard(m.lock);
    auto it = m.libraries.find(tag);
    return it == m.libraries.end() ? nullptr : it->second.c_str();
}

QvsComponentService* FindBound(QvsRegistry*, uint32_t tag) {
    Manager& m = TheManager();
    std::lock_guard guard(m.lock);
    auto it = m.bound.find(tag);
    if (it == m.bound.end()) return nullptr;
    QvsComponentService* s = it->second.service;
    s->addRef(s);
    return s;
}

uint32_t Bind(QvsRegistry*, uint32_t tag, QvsComponentService* service, void* library) {
    if (!service || !service->addRef || !service->release) return kStatusInvalid;
    Manager& m = TheManager();
    std::lock_guard guard(m.lock);
    if (m.bound.count(tag)) return kStatusBound;
    service->addRef(service);
    m.bound[tag] = Bound{service, library};
    return 0;
}

void FreeBound(QvsRegistry*, uint32_t tag) {
    Manager& m = TheManager();
    std::lock_guard guard(m.lock);
    m.Unbind(tag);
}

void AddManagerUse(QvsManager*) {
    Manager& m = TheManager();
    std::lock_guard guard(m.lock);
    ++m.uses;
}

// The last use ends every bound service and forgets the registered names:
// a later start binds afresh.
int32_t ReleaseManager(QvsManager*) {
    Manager& m = TheManager();
    std::lock_guard guard(m.lock);
    if (m.uses == 0) return 0;
    if (--m.uses == 0) {
        while (!m.bound.empty()) m.Unbind(m.bound.begin()->first);
        m.libraries.clear();
        for (auto& [name, library] : m.extensions) FreeLibrary(library);
        m.extensions.clear();
    }
    return m.uses;
}

void* LoadEngineLibrary(QvsManager*, const char* nameOrPath) {
    return nameOrPath ? LoadLibraryA(nameOrPath) : nullptr;
}

void* LibraryEntry(QvsManager*, void* library, const char* name) {
    return library ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name)) : nullptr;
}

void FreeEngineLibrary(QvsManager*, void* library) {
    if (library) FreeLibrary(static_cast<HMODULE>(library));
}

QvsService* ServiceOfManager(QvsManager*, uint32_t tag) {
    Manager& m = TheManager();
    std::lock_guard guard(m.lock);
    return m.Find(tag);
}

Manager::Manager() {
    for (int i = 0; i < kServiceCount; ++i) services[i].tag = kTags[i];
    QvsService& classes = *Find(QvsTag("CLS "));
    classes.start = &StartClasses;
    QvsService& dlib = *Find(QvsTag("DLIB"));
    dlib.setLoad = &SetLoad;
    dlib.setFree = &SetFree;
    dlib.setGetProc = &SetGetProc;
    dlib.loader = &g_loader;
    dlib.classProcedure = &ClassProcedure;
    Find(QvsTag("IPC "))->playKeys = &PlayKeys;
    registry = QvsRegistry{&RegisterLibrary, &LibraryOf, &FindBound, &Bind, &FreeBound};
    face = QvsManager{this, [](QvsManager*) { return &TheManager().registry; }, &AddManagerUse, &ReleaseManager,
                      &LoadEngineLibrary, &LibraryEntry, &FreeEngineLibrary, &ServiceOfManager};
}

}  // namespace

extern "C" {

// The service manager itself (one per process); every call is one use.
QVS_EXPORT QvsManager* QVSSrvMgrInit() {
    Manager& m = TheManager();
    m.face.addRef(&m.face);
    return &m.face;
}

// The service under `tag`, counted; null for a tag the engine has no service for.
QVS_EXPORT QvsService* QVSServiceInit(uint32_t tag) {
    Manager& m = TheManager();
    std::lock_guard guard(m.lock);
    QvsService* s = m.Find(tag);
    if (s) ++s->uses;
    return s;
}

// Ends one use of the service under `tag`; the last one forgets its callbacks.
QVS_EXPORT void QVSServiceTerm(uint32_t tag) {
    Manager& m = TheManager();
    std::lock_guard guard(m.lock);
    QvsService* s = m.Find(tag);
    if (!s || s->uses == 0) return;
    if (--s->uses == 0) {
        s->load = nullptr;
        s->free = nullptr;
        s->getProc = nullptr;
    }
}

// An extension module's message procedure, from the module found by its
// base name in the program's library folders; the manager keeps the module
// loaded until its last use. Null for a module that is missing or has none.
QVS_EXPORT QvsExtensionProc QVSQSXGetMsgProc(const char* path, void** moduleData) {
    if (moduleData) *moduleData = nullptr;
    if (!path) return nullptr;
    const std::string name = scriptengine::ExtensionBaseName(path);
    Manager& m = TheManager();
    std::lock_guard guard(m.lock);
    HMODULE library = nullptr;
    if (auto it = m.extensions.find(name); it != m.extensions.end()) {
        library = it->second;
    } else {
        library = scriptengine::LoadExtensionLibrary(name);
        if (!library) return nullptr;
        m.extensions[name] = library;
    }
    // A module of the numbered-service interface is reached through a
    // binding; a library with neither procedure is no extension (it stays
    // loaded: what it loaded may not be unloaded safely).
    auto proc = reinterpret_cast<QvsExtensionProc>(GetProcAddress(library, scriptengine::kExtensionMessageProcName));
    if (!proc) proc = scriptengine::BindServiceTableModule(library, name);
    if (proc && moduleData) *moduleData = library;
    return proc;
}

}  // extern "C"
