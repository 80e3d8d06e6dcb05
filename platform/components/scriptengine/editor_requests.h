// What the editor library asks of the program through the engine callback
// it was given with its workspace: the records of the module requests and
// the request numbers it sends.
#pragma once

#include <cstddef>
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
    kRequestRunning = 26,
    kRequestStopped = 27,
    kRequestIconBar = 32,
    kRequestCreateFrame = 33,
    kRequestShowHost = 35,
    kRequestOpenEditor = 59,
};

// Request 59: the value the program keeps while an editor is open (the
// workspace), or none when `present` is 0: the last editor closed.
struct OpenEditorRecord {
    void* value = nullptr;
    uint16_t present = 0;
};

// Entry 76, context help: the help id it answers: the program's help
// contents, or the selected word (or the word at the caret) looked up.
inline constexpr uint32_t kHelpContents = 1024, kHelpSelectedWord = 1027;

// Request 32's argument while a script of the editor runs (its icon bar
// shows the run set); any other value: the editing set.
inline constexpr uintptr_t kIconBarRunning = 2, kIconBarEditing = 1;

// Request 12: the module of a script object (kind 1 its source, 0 its
// compiled code); the handle comes back through the result.
inline constexpr int kModuleCodeKind = 0, kModuleSourceKind = 1;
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

// Entries 72 and 73: the editor's settings: five colours (text,
// background, keywords, comments, selection), the tab width (2 to 16) and
// two options (automatic indent, syntax check).
struct EditorSettings {
    uint32_t colours[5] = {};
    uint32_t tabWidth = 0;
    uint16_t options[2] = {};
};

// Entry 75 without a path: each line of the script text (without its line
// end) is handed to `add`.
struct TextLineSink {
    void (*add)(void* context, const char* line, size_t length) = nullptr;
    void* context = nullptr;
};

// Entry 75's kind bits: the lines go to a sink; only the selection.
inline constexpr uint32_t kExportToLines = 0x1, kExportSelection = 0x2;

// Statuses of the editor's file entries.
inline constexpr uint32_t kEditorFileNotFound = 53, kEditorFileRefused = 5, kEditorNotFound = 1;
// Entry 40's answer while a procedure of the workspace already runs.
inline constexpr uint32_t kEditorBusy = 1032;

// The workspace is an object whose own operations the program calls by
// number, the workspace first: a table of `kWorkspaceOperationCount` slots
// (empty slots are null) at the start of the object entry 1 made.
enum WorkspaceOperationNumber : int {
    kWorkspaceKeyMessage = 10,       // (MSG*): non-zero when the editor took the key
    kWorkspaceRecordingStarts = 53,  // (document): its answer goes to the recorder
    kWorkspaceRecordingEnds = 54,    // (document)
};
constexpr int kWorkspaceOperationCount = 96;
using WorkspaceOperation = uintptr_t (*)(void* workspace, uintptr_t first);
struct WorkspaceObject {
    const WorkspaceOperation* operations = nullptr;
};

// Operation 53's answer for a document already being recorded.
constexpr uintptr_t kWorkspaceAlreadyRecording = 1;

}  // namespace scriptengine
