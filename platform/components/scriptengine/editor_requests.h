// What the editor library asks of the program through the engine callback
// it was given with its workspace: the records of the module requests and
// the request numbers it sends.
#pragma once

#include <cstdint>

namespace scriptengine {

// (context, document, request, argument, result); 0 when answered.
using EditorCallback = uint32_t (*)(void* context, void* document, int request, void* argument, void* result);

enum EditorRequest : int {
    kRequestOpenModule = 12,
    kRequestModuleSize = 13,
    kRequestReadModule = 14,
    kRequestWriteModule = 15,
    kRequestCloseModule = 16,
    kRequestCreateFrame = 33,
    kRequestShowHost = 35,
};

// Request 12: the module of a script object (kind 1 its source); the
// handle comes back through the result.
struct ModuleRequest {
    int kind = 1;
    int write = 0;
    void* object = nullptr;
};
// Requests 14 and 15: `count` bytes at `buffer`; `done` the bytes moved.
struct TransferRecord {
    uint32_t count = 0;
    uint32_t done = 0;
    void* buffer = nullptr;
};

}  // namespace scriptengine
