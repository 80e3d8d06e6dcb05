// The engine's questions about a document's objects and its modules: the
// object chain the editor walks (first and last child, next and previous,
// parent, the object itself), the lists of module names an object's script
// sees, the module stream requests (open, size, read, write, close), the
// events an object's script handles, the questions and messages of
// scripts, and the engine's run states.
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
    kReqEventList = 7,
    kReqModuleNames = 8,
    kReqNextModuleName = 9,
    kReqFreeModuleNames = 10,
    kReqOpenModule = 12,
    kReqModuleSize = 13,
    kReqReadModule = 14,
    kReqWriteModule = 15,
    kReqCloseModule = 16,
    kReqImportModule = 11,
    kReqDesignQuestion = 17,
    kReqDesignChange = 19,
    kReqRefuseChange = 20,
    kReqChoice = 21,
    kReqAddText = 24,
    kReqBreakMode = 25,
    kReqRunning = 26,
    kReqStopped = 27,
    kReqEditorIconBar = 32,
    kReqCreateEditorFrame = 33,
    kReqCloseEditorFrame = 34,
    kReqShowEditorHost = 35,
    kReqMainWindow = 36,
    kReqTemplateDialog = 43,
    kReqFocusWindow = 37,
    kReqSaveForEditor = 48,
    kReqScriptObjectIdentity = 50,
    kReqNothing = 51,
    kReqDocumentFileName = 57,
    kReqHelpFileStem = 58,
    kReqEditorHelp = 38,
    kReqEditorEntry14 = 41,
    kReqEditorEntry15 = 42,
    kReqStopRecorder = 44,
    kReqRecordIntoEditor = 45,
    kReqEditorEntry22 = 46,
    kReqPrintScript = 52,
    kReqEditorContextMenu = 39,
    kReqOpenEditorValue = 59,
};

// Request 7's record: add (add != 0) or remove the event in the object's
// list of handled events.
// The document record's changed flag.
inline constexpr uint16_t kDocModified = 0x02;

// Request 38: the help file (the script help's stem, or another file) and
// the help id.
struct ScrEditorHelpRecord {
    const char* file = nullptr;
    uint32_t helpId = 0;
};

struct ScrEventListRecord {
    AScriptObject* wrapper = nullptr;
    uint32_t eventId = 0;
    int add = 0;
};
// Request 21's texts, put into the choice dialog's own text.
struct ScrChoiceTexts {
    const char* first = nullptr;
    const char* second = nullptr;
};
// Request 24's record; the list is the request's argument.
struct ScrAddTextRecord {
    uint32_t a = 0;
    uint32_t b = 0;
    const char* text = nullptr;
};
// Requests 57 and 58 write at most this many characters (and a NUL).
constexpr size_t kDocumentFileNameMax = 259;

constexpr int kMsgScriptsHaveErrors = 8162;
constexpr int kStrScriptMessageTitle = 11002;
constexpr int kDlgScriptChoice = 26384;
constexpr int kChoiceText = 110;
constexpr int kChoiceFirstButton = 101;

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

// Request 17: a script is about to be changed (a compile error in the
// compile pass before a save, a design change by the editor). Without
// design access the state becomes refused (2) and message 8162 says so: 0.
// In the compile state (1) message 8162 asks: Yes makes the state 0 (the
// caller stops and shows the script) and answers 1, No makes it refused
// and answers 0. In any other state the answer is 1 unless refused.
int ScrAskScriptChange();

// The events the object's script handles (request 7), in the order added.
const std::vector<uint32_t>* ScrObjectEventList(const AScriptObject* wrapper);
void ScrForgetEventList(const AScriptObject* wrapper);

// Whether a script runs (request 26 until 27) or is stopped in the
// debugger (25 until 27); the main window takes no input meanwhile.
bool ScrScriptRunning();
bool ScrScriptInBreakMode();

}  // namespace app::script
