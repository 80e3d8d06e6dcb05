// The engine's services as the program reaches them through the service
// manager library: a service is found by a four-character tag kept in
// memory order as one 32-bit value. These are C structures: the library
// and the program meet across a shared-library boundary.
#pragma once

#include <cstdint>

// What the engine's libraries export.
#define QVS_EXPORT __attribute__((visibility("default")))

extern "C" {

// The tag of four characters, first character in the lowest byte.
constexpr uint32_t QvsTag(const char (&text)[5]) {
    return static_cast<uint32_t>(static_cast<unsigned char>(text[0])) |
           static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

struct QvsService;

// The engine's loader record that the "DLIB" load callback answers through:
// hostModule gives the module of the program itself (the key and request
// are the engine's: 52429 and 1034); load loads any other library by name.
struct QvsLoader {
    void* (*hostModule)(QvsLoader* self, uintptr_t zero, uint32_t key, uint32_t request, uint32_t one, uintptr_t c);
    void* (*load)(QvsLoader* self, const char* name, uintptr_t a, uintptr_t b, uint32_t one, uintptr_t c,
                  uint32_t alsoOne);
};
constexpr uint32_t kQvsHostKey = 52429;
constexpr uint32_t kQvsClassProcRequest = 1034;

// The library callbacks of the "DLIB" service: load a module by name, free
// it, and give procedure number `index` of request `request`.
using QvsDlibLoad = void* (*)(const char* module, uintptr_t a, uintptr_t b, void* loader, uintptr_t c);
using QvsDlibFree = void (*)(uintptr_t a, uintptr_t b, uintptr_t c);
using QvsDlibGetProc = void* (*)(uintptr_t a, uint32_t request, uintptr_t b, uint32_t index, uintptr_t c);

// One service. Every service has its tag and a use count; the operations a
// service does not have are null.
struct QvsService {
    uint32_t tag;
    int32_t uses;
    // "CLS ": prepares the class service; 0 on success.
    uint32_t (*start)(QvsService* self, uintptr_t option);
    // "DLIB": the three library callbacks.
    void (*setLoad)(QvsService* self, QvsDlibLoad load);
    void (*setFree)(QvsService* self, QvsDlibFree free);
    void (*setGetProc)(QvsService* self, QvsDlibGetProc getProc);
    QvsDlibLoad load;
    QvsDlibFree free;
    QvsDlibGetProc getProc;
    // "DLIB": the engine's own loader record, and how the engine reaches a
    // module's class procedure: the module through the load callback, then
    // procedure `classNumber` of request 1034 through the get-procedure
    // callback. Null when a callback is missing or answers null.
    QvsLoader* loader;
    void* (*classProcedure)(QvsService* self, const char* module, uint32_t classNumber);
    // "IPC ": the key player. Plays a send-keys text as keyboard messages
    // into the focused window of the calling thread, which is the program's
    // own: 0, or 5 for a text it cannot read (nothing is played then).
    uint32_t (*playKeys)(QvsService* self, const char* text);
};

// A script extension module's message procedure: (message, instance,
// module handle) -> 0 on success.
using QvsExtensionProc = uint32_t (*)(uint32_t message, void* instance, void* module);

// A service that a component library makes through its entry and the
// registry keeps: counted references; at the last release it is gone.
struct QvsComponentService {
    uint32_t tag;
    int32_t references;
    void (*addRef)(QvsComponentService* self);
    int32_t (*release)(QvsComponentService* self);  // the references left
};

// The service registry: which library makes the service of a tag, and the
// services bound under tags with the libraries that made them.
struct QvsRegistry {
    uint32_t (*registerLibrary)(QvsRegistry* self, uint32_t tag, const char* library);
    const char* (*libraryOf)(QvsRegistry* self, uint32_t tag);  // null when none
    // The service bound under the tag, with a reference added; null when none.
    QvsComponentService* (*find)(QvsRegistry* self, uint32_t tag);
    // Keeps a reference of the service and the library until the tag is
    // freed or the manager's last use ends. 0, or status 10 for a tag bound.
    uint32_t (*bind)(QvsRegistry* self, uint32_t tag, QvsComponentService* service, void* library);
    void (*free)(QvsRegistry* self, uint32_t tag);
};

// The service manager: its registry, its uses, and the platform loader the
// program loads the engine's libraries through.
struct QvsManager {
    void* context;
    QvsRegistry* (*registry)(QvsManager* self);
    void (*addRef)(QvsManager* self);
    int32_t (*release)(QvsManager* self);  // the uses left; at 0 the bound services go
    void* (*loadLibrary)(QvsManager* self, const char* nameOrPath);
    void* (*entry)(QvsManager* self, void* library, const char* name);
    void (*freeLibrary)(QvsManager* self, void* library);
    // The service under `tag` as the manager keeps it, without a use of its
    // own: what the manager's other libraries reach ("DLIB" for the class
    // procedures). Null for a tag the engine has no service for.
    QvsService* (*service)(QvsManager* self, uint32_t tag);
};

// The exports of the service manager library, bound by name. Each call of
// QVSSrvMgrInit is one use of the manager.
using QvsSrvMgrInitFn = QvsManager* (*)();
using QvsServiceInitFn = QvsService* (*)(uint32_t tag);
using QvsServiceTermFn = void (*)(uint32_t tag);
using QvsQsxGetMsgProcFn = QvsExtensionProc (*)(const char* path, void** moduleData);

}  // extern "C"
