// The service manager library of the script engine: the eight services by
// tag, each started on its first request and counted, and the lookup of a
// script extension module's message procedure.
#include <cstdint>
#include <mutex>

#include "qvs_services.h"

namespace {

constexpr uint32_t kTags[] = {QvsTag("MEM "), QvsTag("SAM "), QvsTag("DLIB"), QvsTag("CLS "),
                              QvsTag("ESTR"), QvsTag("IPC "), QvsTag("PLAT"), QvsTag("FILE")};
constexpr int kServiceCount = sizeof kTags / sizeof kTags[0];

uint32_t StartClasses(QvsService*, uintptr_t option) { return option == 0 ? 0 : 87; }
void SetLoad(QvsService* self, QvsDlibLoad load) { self->load = load; }
void SetFree(QvsService* self, QvsDlibFree free) { self->free = free; }
void SetGetProc(QvsService* self, QvsDlibGetProc getProc) { self->getProc = getProc; }

struct Manager {
    std::mutex lock;
    QvsService services[kServiceCount]{};
    Manager() {
        for (int i = 0; i < kServiceCount; ++i) services[i].tag = kTags[i];
        QvsService& classes = *Find(QvsTag("CLS "));
        classes.start = &StartClasses;
        QvsService& libraries = *Find(QvsTag("DLIB"));
        libraries.setLoad = &SetLoad;
        libraries.setFree = &SetFree;
        libraries.setGetProc = &SetGetProc;
    }
    QvsService* Find(uint32_t tag) {
        for (QvsService& s : services)
            if (s.tag == tag) return &s;
        return nullptr;
    }
};

Manager& TheManager() {
    static Manager manager;
    return manager;
}

}  // namespace

extern "C" {

// The service manager itself (one per process).
QVS_EXPORT void* QVSSrvMgrInit() { return &TheManager(); }

// The service under `tag`, counted; null for a tag the engine has no service for.
QVS_EXPORT QvsService* QVSServiceInit(uint32_t tag) {
    Manager& m = TheManager();
    std::lock_guard<std::mutex> guard(m.lock);
    QvsService* s = m.Find(tag);
    if (s) ++s->uses;
    return s;
}

// Ends one use of the service under `tag`; the last one forgets its callbacks.
QVS_EXPORT void QVSServiceTerm(uint32_t tag) {
    Manager& m = TheManager();
    std::lock_guard<std::mutex> guard(m.lock);
    QvsService* s = m.Find(tag);
    if (!s || s->uses == 0) return;
    if (--s->uses == 0) {
        s->load = nullptr;
        s->free = nullptr;
        s->getProc = nullptr;
    }
}

// Extension modules are not loaded by this engine yet: no message procedure.
QVS_EXPORT QvsExtensionProc QVSQSXGetMsgProc(const char*, void** moduleData) {
    if (moduleData) *moduleData = nullptr;
    return nullptr;
}

}  // extern "C"
