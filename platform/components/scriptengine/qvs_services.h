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
};

// A script extension module's message procedure: (message, instance,
// module handle) -> 0 on success.
using QvsExtensionProc = uint32_t (*)(uint32_t message, void* instance, void* module);

// The exports of the service manager library, bound by name.
using QvsSrvMgrInitFn = void* (*)();
using QvsServiceInitFn = QvsService* (*)(uint32_t tag);
using QvsServiceTermFn = void (*)(uint32_t tag);
using QvsQsxGetMsgProcFn = QvsExtensionProc (*)(const char* path, void** moduleData);

}  // extern "C"
