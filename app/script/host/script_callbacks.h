// The engine's questions about a document's objects and its modules: the
// object chain the editor walks (first and last child, next and previous,
// parent, the object itself), the lists of module names an object's script
// sees, and the module stream requests (open, size, read, write, close).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document_records.h"

namespace app::script {

class AScriptObject;

enum ScrEngineRequest : int {
    kReqFirstChild = 0,
    kReqLastChild = 1,
    kReqNextObject = 2,
    kReqPreviousObject = 3,
    kReqParentObject = 4,
    kReqSelf = 5,
    kReqModuleNames = 8,
    kReqNextModuleName = 9,
    kReqFreeModuleNames = 10,
    kReqOpenModule = 12,
    kReqModuleSize = 13,
    kReqReadModule = 14,
    kReqWriteModule = 15,
    kReqCloseModule = 16,
    kReqScriptObjectIdentity = 50,
};

// Request 12's record; the handle comes back through the result.
struct ScrModuleRequest {
    int kind = 1;  // kModuleSource or kModuleObjectCode
    int write = 0;
    AScriptObject* wrapper = nullptr;
};
// Requests 14 and 15: `count` bytes at `buffer`; `done` the bytes moved.
struct ScrTransferRecord {
    uint32_t count = 0;
    uint32_t done = 0;
    void* buffer = nullptr;
};
// Request 8's list, read with request 9 and freed with request 10.
struct ScrModuleNameList {
    std::vector<std::string> names;
    size_t position = 0;
};

constexpr uint32_t kReqNoObject = 1;  // the chain has no such object
constexpr uint32_t kReqUnknown = 1;   // a request this program does not answer

// The engine callback: `doc` is the document the request concerns. Object
// requests fill the ScrIdentity at `result`; 0, or kReqNoObject when there
// is no such object (the record stays as it was).
uint32_t ScrEngineCallback(void* instance, DocumentRecord* doc, int request, void* argument, void* result);

}  // namespace app::script
