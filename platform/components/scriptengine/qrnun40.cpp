// The script editor library: the editor table's 89 entries and the
// workspace notification, exported under names that carry their ordinals.
// The workspace lives here: its making, opening (the shared procedures'
// library is compiled then), ending, time slice and the state kept per
// document. A document's editor is a plain multi-line edit in the host
// window the program's frame gives it (request 33), showing the source of
// the document's script object; its text goes back to the document as the
// frame closes. Entries not built answer that they are not available.
#include <strings.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "editor_requests.h"
#include "editor_text.h"
#include "engine_instance.h"
#include "object_code.h"
#include "platform/paths.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_system.h"
#include "platform/win_user.h"
#include "qvs_services.h"
#include "script_editor_table.h"

namespace {

using scriptengine::EngineInstance;

// A document's editor: the script object whose source it shows, the host
// window of its frame and the edit in it.
struct DocumentEditor {
    void* object = nullptr;
    HWND host = nullptr;
    HWND edit = nullptr;
    std::string lastFind;  // what the last find looked for, and how
    uint32_t lastFindOptions = 0;
    std::string checked;  // the text entry 13 compiled last, and its answer
    uint32_t checkedStatus = 0;
};

// The workspace's operation table comes first: the program reads it through
// the address entry 1 handed out.
struct EditorWorkspace : scriptengine::WorkspaceObject {
    void* programInstance = nullptr;
    void* mainWindow = nullptr;
    void* engineCallback = nullptr;
    EngineInstance* instance = nullptr;
    std::string libraryPath;
    std::string title;
    bool open = false;
    std::shared_ptr<scriptengine::CompiledModule> sharedProcedures;
    std::map<const void*, uint32_t> states;
    std::map<void*, DocumentEditor> editors;
    std::set<const void*> recording;  // documents whose actions the recorder takes
    const void* running = nullptr;    // the document whose procedure runs from its editor
    bool told = false;                // the program holds the open-editor value (request 59)
    // Per document: the script object whose last compile failed, and where.
    std::map<const void*, std::pair<void*, scriptengine::ErrorReport>> failed;
    scriptengine::EditorSettings settings{{0x000000, 0xFFFFFF, 0x800000, 0x008000, 0xC0C0C0}, 4, {1, 0}};
};

constexpr uint32_t kStatusInvalid = 5;
constexpr uint32_t kStatusNotOpen = 91;
constexpr int kErrNoSuchProcedure = 35;  // "Sub or Function not defined"
// Entry 26's kind bit that asks about a failure, the request it asks with,
// and entry 27's kind that shows a document's scripts.
constexpr uintptr_t kCompileAsks = 8, kShowScripts = 4;
constexpr int kRequestCompileQuestion = 17;

// The shared procedures' library is module source; none is a library
// without procedures.
void CompileSharedProcedures(EditorWorkspace& w) {
    std::string host;
    if (w.libraryPath.empty() || !platform::HostPath(w.libraryPath.c_str(), host)) return;
    std::ifstream in(host, std::ios::binary);
    if (!in) return;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    w.sharedProcedures = w.instance->CompileText(text, nullptr);
}

uint32_t Ask(const EditorWorkspace& w, void* document, int request, void* argument, void* result) {
    auto callback = reinterpret_cast<scriptengine::EditorCallback>(w.engineCallback);
    return callback ? callback(nullptr, document, request, argument, result) : kStatusInvalid;
}

// A module is read and written whole through the program's module requests.
constexpr uint32_t kMaxModuleText = 16u << 20;

// The module of `kind` (1 the source, 0 the compiled code); a module not
// yet written reads as empty.
bool ReadModule(const EditorWorkspace& w, void* document, void* object, int kind, std::string* bytes) {
    bytes->clear();
    scriptengine::ModuleRequest request{kind, 0, object};
    void* handle = nullptr;
    if (!object || Ask(w, document, scriptengine::kRequestOpenModule, &request, &handle) != 0) return false;
    if (!handle) return true;
    uint32_t size = 0;
    Ask(w, document, scriptengine::kRequestModuleSize, handle, &size);
    bool ok = size <= kMaxModuleText;
    if (ok && size) {
        bytes->assign(size, '\0');
        scriptengine::TransferRecord transfer{size, 0, bytes->data()};
        ok = Ask(w, document, scriptengine::kRequestReadModule, handle, &transfer) == 0 && transfer.done == size;
    }
    Ask(w, document, scriptengine::kRequestCloseModule, handle, nullptr);
    if (!ok) bytes->clear();
    return ok;
}

bool ReadSource(const EditorWorkspace& w, void* document, void* object, std::string* text) {
    return ReadModule(w, document, object, scriptengine::kModuleSourceKind, text) &&
           text->find('\0') == std::string::npos;
}

bool WriteModule(const EditorWorkspace& w, void* document, void* object, int kind, const std::string& bytes) {
    scriptengine::ModuleRequest request{kind, 1, object};
    void* handle = nullptr;
    if (!object || Ask(w, document, scriptengine::kRequestOpenModule, &request, &handle) != 0 || !handle) return false;
    std::string copy = bytes;
    scriptengine::TransferRecord transfer{static_cast<uint32_t>(copy.size()), 0, copy.data()};
    const bool ok = Ask(w, document, scriptengine::kRequestWriteModule, handle, &transfer) == 0 && transfer.done == copy.size();
    Ask(w, document, scriptengine::kRequestCloseModule, handle, nullptr);
    return ok;
}

bool WriteSource(const EditorWorkspace& w, void* document, void* object, const std::string& text) {
    return WriteModule(w, document, object, scriptengine::kModuleSourceKind, text);
}

// The object's code module gets the code of the source that compiled; code
// already stored as it would be is not written again (the document stays
// unchanged).
void StoreObjectCode(const EditorWorkspace& w, void* document, void* object, const std::string& source) {
    const std::string code = scriptengine::MakeObjectCode(source);
    std::string stored;
    if (ReadModule(w, document, object, scriptengine::kModuleCodeKind, &stored) && stored == code) return;
    WriteModule(w, document, object, scriptengine::kModuleCodeKind, code);
}

// The edit shows lines ending in CR LF.
std::string ForEdit(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

std::string WithoutLastLineEnd(std::string text) {
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
    return text;
}

std::string EditText(HWND edit) {
    const int length = GetWindowTextLengthA(edit);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    GetWindowTextA(edit, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

DocumentEditor* OpenEditor(EditorWorkspace* w, void* document) {
    if (!w) return nullptr;
    auto it = w->editors.find(document);
    return it != w->editors.end() && it->second.edit && IsWindow(it->second.edit) ? &it->second : nullptr;
}

void FitToHost(const DocumentEditor& e) {
    RECT client{};
    GetClientRect(e.host, &client);
    MoveWindow(e.edit, 0, 0, client.right, client.bottom, TRUE);
}

struct Selection {
    size_t start = 0, end = 0;
};
Selection SelectionOf(HWND edit) {
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
}

// Copies `text` into a caller's buffer of `size` bytes, cut to fit.
void CopyOut(const std::string& text, char* buffer, uintptr_t size) {
    if (!buffer || size == 0) return;
    const size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

void ApplySettings(const EditorWorkspace& w, HWND edit) {
    const INT stop = static_cast<INT>(w.settings.tabWidth * 4);  // dialog units: four to a character
    SendMessageA(edit, EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
}

bool ReadFileCapped(const char* path, std::string* bytes) {
    std::string host;
    if (!path || !platform::HostPath(path, host)) return false;
    std::ifstream in(host, std::ios::binary);
    if (!in) return false;
    bytes->assign(scriptengine::kMaxScriptFile + 1, '\0');
    in.read(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    bytes->resize(static_cast<size_t>(in.gcount()));
    return !in.bad();
}

bool IsCodeFile(const char* path, const std::string& bytes) {
    const size_t n = std::strlen(path);
    if (n >= 4 && strcasecmp(path + n - 4, ".qso") == 0) return true;
    return bytes.compare(0, sizeof scriptengine::kObjectCodeTag - 1, scriptengine::kObjectCodeTag) == 0;
}

// Editor flag bits the frame's menu rules read.
constexpr uint32_t kFlagRun = 1u << 18, kFlagBreak = 1u << 19, kFlagEndRun = 1u << 20;
constexpr uint32_t kFlagSelectAll = 1u << 1, kFlagDelete = 1u << 2, kFlagUndo = 1u << 3, kFlagFindNext = 1u << 6,
                   kFlagReplace = 1u << 7, kFlagCut = 1u << 8, kFlagCopy = 1u << 9, kFlagPaste = 1u << 10;

uint32_t SendToEdit(EditorWorkspace* w, void* document, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    DocumentEditor* e = OpenEditor(w, document);
    if (!e) return kStatusInvalid;
    SendMessageA(e->edit, message, wParam, lParam);
    return 0;
}

// Request 59: the program learns when the first editor opens and when the
// last one closes; while it holds the value it offers keys to the editors.
void TellOpenEditors(EditorWorkspace& w, void* document) {
    bool any = false;
    for (const auto& [doc, e] : w.editors) any = any || (e.edit && IsWindow(e.edit));
    if (any == w.told) return;
    scriptengine::OpenEditorRecord record{any ? static_cast<void*>(&w) : nullptr, static_cast<uint16_t>(any ? 1 : 0)};
    Ask(w, document, scriptengine::kRequestOpenEditor, &record, nullptr);
    w.told = any;
}

void SelectLine(HWND edit, int line) {
    if (!edit || line <= 0) return;
    const LRESULT start = SendMessageA(edit, EM_LINEINDEX, static_cast<WPARAM>(line - 1), 0);
    if (start < 0) return;
    const LRESULT length = SendMessageA(edit, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
    SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(start), start + length);
    SendMessageA(edit, EM_SCROLLCARET, 0, 0);
}

// A compile or run error of a run from the editor: its line is selected
// and the error shown over the frame.
void ShowRunError(const EditorWorkspace& w, void* document, const scriptengine::ErrorReport& report) {
    auto it = w.editors.find(document);
    HWND edit = it != w.editors.end() && it->second.edit && IsWindow(it->second.edit) ? it->second.edit : nullptr;
    SelectLine(edit, report.line);
    char caption[160];
    std::snprintf(caption, sizeof caption, "%s: error %d", w.title.c_str(), report.number & 0xFFFF);
    std::string text = report.text.empty() ? std::to_string(report.number) : report.text;
    if (report.line > 0) text += " (" + (report.procedure.empty() ? std::string() : report.procedure + ", ") +
                                 "line " + std::to_string(report.line) + ")";
    HWND owner = edit ? GetParent(GetParent(edit)) : nullptr;
    MessageBoxA(owner, text.c_str(), caption, MB_OK | MB_ICONEXCLAMATION);
}

// Runs procedure `name` of the editor's text; the program hears that a
// run starts and ends (requests 26 and 27). The error number, or 0.
uint32_t RunFromEditor(EditorWorkspace& w, void* document, const std::string& text, const std::string& name) {
    scriptengine::ErrorReport failure;
    bool failed = false;
    const auto note = [&](const scriptengine::ErrorReport& report) {
        failure = report;
        failed = true;
    };
    std::shared_ptr<scriptengine::CompiledModule> module = w.instance->CompileText(text, note);
    int index = 0;
    if (module && w.instance->FindProcedure(*module, name, &index) != 0) {
        note(scriptengine::ErrorReport{kErrNoSuchProcedure, 0, false, name, "Sub or Function not defined: " + name});
        module.reset();
    }
    if (!module) {
        if (!failed) note(scriptengine::ErrorReport{kStatusInvalid, 0, true, name, std::string()});
        ShowRunError(w, document, failure);
        return static_cast<uint32_t>(failure.number);
    }
    std::vector<scriptengine::Value> args;
    uint32_t result[5] = {};
    w.running = document;
    Ask(w, document, scriptengine::kRequestRunning, nullptr, nullptr);
    Ask(w, document, scriptengine::kRequestIconBar, reinterpret_cast<void*>(scriptengine::kIconBarRunning), nullptr);
    const uint32_t status = w.instance->RunProcedure(*module, name, args, result);
    w.running = nullptr;
    Ask(w, document, scriptengine::kRequestStopped, nullptr, nullptr);
    Ask(w, document, scriptengine::kRequestIconBar, reinterpret_cast<void*>(scriptengine::kIconBarEditing), nullptr);
    if (status != 0 && failed) ShowRunError(w, document, failure);
    return status;
}

// Compiles script text for a check only: 0, or the error (its number).
uint32_t CheckText(const EditorWorkspace& w, const std::string& text, scriptengine::ErrorReport* failure) {
    bool failed = false;
    const auto note = [&](const scriptengine::ErrorReport& report) {
        *failure = report;
        failed = true;
    };
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return 0;
    const std::shared_ptr<scriptengine::CompiledModule> module = w.instance->CompileText(text, note);
    if (module) return 0;
    if (!failed) *failure = scriptengine::ErrorReport{static_cast<int>(kStatusInvalid), 0, true, {}, {}};
    return static_cast<uint32_t>(failure->number & 0xFFFF);
}

// Compiles an object's script as the document stores it; a failure is
// kept for the document, so that showing its scripts can go to it.
uint32_t CheckObject(EditorWorkspace& w, void* document, void* object, std::string* source = nullptr) {
    std::string text;
    if (!ReadSource(w, document, object, &text)) return kStatusInvalid;
    if (source) *source = text;
    scriptengine::ErrorReport failure;
    const uint32_t status = CheckText(w, text, &failure);
    if (status) w.failed[document] = {object, failure};
    else if (w.failed.count(document) && w.failed[document].first == object) w.failed.erase(document);
    return status;
}

// The editor's own keys: the commands of its frame they stand for.
struct EditorKey {
    WPARAM key;
    bool ctrl;
    UINT command;
};
constexpr EditorKey kEditorKeys[] = {
    {'S', true, 1280},     // save
    {'P', true, 1284},     // print
    {'A', true, 1304},     // select all
    {'Z', true, 1306},     // undo
    {'H', true, 1310},     // replace
    {VK_F3, false, 1309},  // find next
    {VK_F4, true, 1289},   // close the editor
    {VK_F5, false, 1340},  // run the procedure at the caret
};

// Operation 10: a key going down in a document's editor becomes its
// frame's command when it is one of the editor's keys.
uintptr_t OfferKeyMessage(void* self, uintptr_t first) {
    auto* w = static_cast<EditorWorkspace*>(self);
    const auto* msg = reinterpret_cast<const MSG*>(first);
    if (!w || !msg || msg->message != WM_KEYDOWN) return 0;
    for (const auto& [document, e] : w->editors) {
        if (!e.edit || !IsWindow(e.edit) || (msg->hwnd != e.edit && !IsChild(e.host, msg->hwnd))) continue;
        const bool ctrl = GetKeyState(VK_CONTROL) < 0;
        if (GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_MENU) < 0) return 0;
        for (const EditorKey& k : kEditorKeys) {
            if (k.key != msg->wParam || k.ctrl != ctrl) continue;
            SendMessageA(GetParent(e.host), WM_COMMAND, k.command, 0);
            return 1;
        }
        return 0;
    }
    return 0;
}

// Operations 53 and 54: the recorder starts and ends for a document; a
// second start without an end is answered, not taken.
uintptr_t RecordingStarts(void* self, uintptr_t document) {
    auto* w = static_cast<EditorWorkspace*>(self);
    if (!w || !w->open || !document) return kStatusNotOpen;
    return w->recording.insert(reinterpret_cast<const void*>(document)).second
               ? 0
               : scriptengine::kWorkspaceAlreadyRecording;
}

uintptr_t RecordingEnds(void* self, uintptr_t document) {
    auto* w = static_cast<EditorWorkspace*>(self);
    if (w) w->recording.erase(reinterpret_cast<const void*>(document));
    return 0;
}

using OperationTable = std::array<scriptengine::WorkspaceOperation, scriptengine::kWorkspaceOperationCount>;
constexpr OperationTable MakeOperations() {
    OperationTable table{};
    table[scriptengine::kWorkspaceKeyMessage] = &OfferKeyMessage;
    table[scriptengine::kWorkspaceRecordingStarts] = &RecordingStarts;
    table[scriptengine::kWorkspaceRecordingEnds] = &RecordingEnds;
    return table;
}
constexpr OperationTable kWorkspaceOperations = MakeOperations();

}  // namespace

#define EDITOR_UNAVAILABLE(ordinal)                                                                                   \
    QVS_EXPORT uint32_t QrnEditor##ordinal(EditorWorkspace*, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, \
                                           uintptr_t, uintptr_t) {                                                   \
        return scriptengine::kEditorNotAvailable;                                                                     \
    }

extern "C" {

// Entry 1: makes the workspace over an engine instance.
QVS_EXPORT uint32_t QrnEditor212(void* programInstance, void* mainWindow, void* engineCallback,
                                 EngineInstance* instance, uintptr_t, const char* libraryPath, uintptr_t,
                                 const char* title, EditorWorkspace** workspace) {
    if (!workspace) return kStatusInvalid;
    *workspace = nullptr;
    if (!instance || instance->terminated()) return kStatusInvalid;
    auto made = std::make_unique<EditorWorkspace>();
    made->operations = kWorkspaceOperations.data();
    made->programInstance = programInstance;
    made->mainWindow = mainWindow;
    made->engineCallback = engineCallback;
    made->instance = instance;
    made->libraryPath = libraryPath ? libraryPath : "";
    made->title = title ? title : "";
    *workspace = made.release();
    return 0;
}

// Entry 2: opens the workspace; the shared procedures are compiled now.
QVS_EXPORT uint32_t QrnEditor203(EditorWorkspace* w, uint32_t) {
    if (!w) return kStatusInvalid;
    if (!w->open) CompileSharedProcedures(*w);
    w->open = true;
    return 0;
}

// Entry 3: ends the workspace.
QVS_EXPORT uint32_t QrnEditor201(EditorWorkspace* w) {
    if (!w) return kStatusInvalid;
    delete w;
    return 0;
}

// Entry 5: a time slice; nothing waits in this engine between statements.
QVS_EXPORT uint32_t QrnEditor202(EditorWorkspace* w) { return w && w->open ? 0 : kStatusNotOpen; }

// Entry 36: the editor flags of a document's editor; 0 without one.
QVS_EXPORT uint32_t QrnEditor329(EditorWorkspace* w, void* document) {
    const DocumentEditor* e = OpenEditor(w, document);
    if (!e) return 0;
    DWORD start = 0, end = 0;
    SendMessageA(e->edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    uint32_t flags = kFlagReplace | kFlagPaste;
    if (GetWindowTextLengthA(e->edit) > 0) flags |= kFlagSelectAll;
    if (!e->lastFind.empty()) flags |= kFlagFindNext;
    if (SendMessageA(e->edit, EM_CANUNDO, 0, 0)) flags |= kFlagUndo;
    if (end > start) flags |= kFlagCut | kFlagCopy | kFlagDelete;
    if (!w->running) flags |= kFlagRun;
    if (w->running == document) flags |= kFlagBreak | kFlagEndRun;
    return flags;
}

// Entry 6: opens the document's editor: the program makes the frame and
// gives its host window; the edit shows the script object's source (entry
// 17 named it). An editor already open is shown again.
QVS_EXPORT uint32_t QrnEditor300(EditorWorkspace* w, void* document, uint32_t) {
    if (!w || !w->open || !document) return kStatusInvalid;
    if (DocumentEditor* open = OpenEditor(w, document)) {
        Ask(*w, document, scriptengine::kRequestShowHost, open->host, nullptr);
        return 0;
    }
    DocumentEditor& e = w->editors[document];
    e.lastFind.clear();
    e.checked.clear();
    e.checkedStatus = 0;
    std::string text;
    if (!ReadSource(*w, document, e.object, &text)) return kStatusInvalid;  // not script text: left alone
    HWND host = nullptr;
    if (Ask(*w, document, scriptengine::kRequestCreateFrame, nullptr, &host) != 0 || !host) return kStatusInvalid;
    e.host = host;
    e.edit = CreateWindowExA(0, "EDIT", "",
                             WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
                                 ES_AUTOHSCROLL | ES_WANTRETURN,
                             0, 0, 0, 0, host, nullptr, nullptr, nullptr);
    if (!e.edit) return kStatusInvalid;
    SetWindowTextA(e.edit, ForEdit(text).c_str());
    SendMessageA(e.edit, EM_SETMODIFY, FALSE, 0);
    ApplySettings(*w, e.edit);
    FitToHost(e);
    SetFocus(e.edit);
    TellOpenEditors(*w, document);
    return 0;
}

// Entry 8: the frame was sized.
QVS_EXPORT uint32_t QrnEditor302(EditorWorkspace* w, void* document) {
    if (const DocumentEditor* e = OpenEditor(w, document)) FitToHost(*e);
    return 0;
}

// Entry 12: the frame took the focus.
QVS_EXPORT uint32_t QrnEditor328(EditorWorkspace* w, void* document) {
    if (const DocumentEditor* e = OpenEditor(w, document)) SetFocus(e->edit);
    return 0;
}

// Entry 17: the script object whose source the document's editor shows;
// none: the document goes, and all the editor kept for it with it.
QVS_EXPORT uint32_t QrnEditor323(EditorWorkspace* w, void* document, void* object) {
    if (!w || !document) return kStatusInvalid;
    if (!object) {
        w->editors.erase(document);
        w->recording.erase(document);
        w->failed.erase(document);
        TellOpenEditors(*w, document);
    } else {
        w->editors[document].object = object;
    }
    return 0;
}

// Entry 35: adds or replaces a procedure of the document's script: in the
// open editor, and in the document either way.
QVS_EXPORT uint32_t QrnEditor407(EditorWorkspace* w, void* document, uintptr_t, uintptr_t, uintptr_t,
                                 const char* name, uintptr_t, const char* text, uintptr_t) {
    if (!w || !document || !name || !*name) return kStatusInvalid;
    auto it = w->editors.find(document);
    if (it == w->editors.end() || !it->second.object) return kStatusInvalid;
    DocumentEditor& e = it->second;
    std::string module;
    if (DocumentEditor* open = OpenEditor(w, document))
        module = EditText(open->edit);
    else if (!ReadSource(*w, document, e.object, &module))
        return kStatusInvalid;
    module = scriptengine::PutProcedure(module, name, text ? text : "");
    if (DocumentEditor* open = OpenEditor(w, document)) {
        module = ForEdit(module);
        SetWindowTextA(open->edit, module.c_str());
        SendMessageA(open->edit, EM_SETMODIFY, FALSE, 0);
    }
    return WriteSource(*w, document, e.object, module) ? 0 : kStatusInvalid;
}

// Entry 38: the frame is closing; the edited text goes back to the document.
QVS_EXPORT uint32_t QrnEditor321(EditorWorkspace* w, void* document) {
    DocumentEditor* e = OpenEditor(w, document);
    if (!e) return 0;
    if (SendMessageA(e->edit, EM_GETMODIFY, 0, 0)) {
        // Text the program already saved (command 1280) is not written
        // again: that would mark the saved document changed.
        const std::string text = EditText(e->edit);
        std::string stored;
        if (!ReadSource(*w, document, e->object, &stored) || WithoutLastLineEnd(ForEdit(stored)) != WithoutLastLineEnd(text))
            WriteSource(*w, document, e->object, text);
    }
    e->edit = nullptr;
    e->host = nullptr;
    TellOpenEditors(*w, document);
    return 0;
}

// Entry 64: the text replaces the editor's selection.
QVS_EXPORT uint32_t QrnEditor613(EditorWorkspace* w, void* document, const char* text) {
    DocumentEditor* e = OpenEditor(w, document);
    if (!e || !text) return kStatusInvalid;
    SendMessageA(e->edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(ForEdit(text).c_str()));
    return 0;
}

// Entry 16: a new, empty procedure `name` (kind 2 a Function, else a Sub)
// at the end of the editor's text, the caret on its empty line. Refused
// for a name that is not one or that the script already has.
QVS_EXPORT uint32_t QrnEditor319(EditorWorkspace* w, void* document, uintptr_t kind, uintptr_t, const char* name,
                                 uintptr_t, uintptr_t) {
    DocumentEditor* e = OpenEditor(w, document);
    if (!e || !name || !scriptengine::IsProcedureName(name)) return kStatusInvalid;
    std::string text = EditText(e->edit);
    if (scriptengine::HasProcedure(text, name)) return kStatusInvalid;
    const std::string word = kind == 2 ? "Function" : "Sub";
    std::string add;
    if (!text.empty() && text.back() != '\n') add += "\r\n";
    if (!text.empty()) add += "\r\n";
    add += word + " " + name + "()\r\n";
    const size_t caret = text.size() + add.size();
    add += "\r\nEnd " + word + "\r\n";
    SendMessageA(e->edit, EM_SETSEL, text.size(), text.size());
    SendMessageA(e->edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(add.c_str()));
    SendMessageA(e->edit, EM_SETSEL, caret, caret);
    return 0;
}

// Entry 53: finds `what` from the selection (find options word) and
// selects it; 1 when it does not occur.
QVS_EXPORT uint32_t QrnEditor603(EditorWorkspace* w, void* document, const char* what, uintptr_t options) {
    DocumentEditor* e = OpenEditor(w, document);
    if (!e || !what) return kStatusInvalid;
    e->lastFind = what;
    e->lastFindOptions = static_cast<uint32_t>(options);
    const Selection sel = SelectionOf(e->edit);
    const size_t at = scriptengine::FindInText(EditText(e->edit), what, sel.start, sel.end, static_cast<uint32_t>(options));
    if (at == std::string::npos) return scriptengine::kEditorNotFound;
    SendMessageA(e->edit, EM_SETSEL, at, at + std::strlen(what));
    SendMessageA(e->edit, EM_SCROLLCARET, 0, 0);
    return 0;
}

// Entry 60: finds again what the last find looked for.
QVS_EXPORT uint32_t QrnEditor610(EditorWorkspace* w, void* document) {
    const DocumentEditor* e = OpenEditor(w, document);
    if (!e || e->lastFind.empty()) return scriptengine::kEditorNotFound;
    const std::string what = e->lastFind;
    return QrnEditor603(w, document, what.c_str(), e->lastFindOptions);
}

// Entries 47, 48, 49, 54, 55 and 57: cut, copy, paste, delete, select all
// and undo in the editor (SendToEdit).
QVS_EXPORT uint32_t QrnEditor600(EditorWorkspace* w, void* document) { return SendToEdit(w, document, WM_CUT); }
QVS_EXPORT uint32_t QrnEditor601(EditorWorkspace* w, void* document) { return SendToEdit(w, document, WM_COPY); }
QVS_EXPORT uint32_t QrnEditor602(EditorWorkspace* w, void* document) { return SendToEdit(w, document, WM_PASTE); }
QVS_EXPORT uint32_t QrnEditor604(EditorWorkspace* w, void* document) { return SendToEdit(w, document, WM_CLEAR); }
QVS_EXPORT uint32_t QrnEditor605(EditorWorkspace* w, void* document) {
    return SendToEdit(w, document, EM_SETSEL, 0, -1);
}
QVS_EXPORT uint32_t QrnEditor607(EditorWorkspace* w, void* document) { return SendToEdit(w, document, EM_UNDO); }

// Entry 61: 1 when the editor has a selection.
QVS_EXPORT uint32_t QrnEditor611(EditorWorkspace* w, void* document) {
    const DocumentEditor* e = OpenEditor(w, document);
    if (!e) return 0;
    const Selection sel = SelectionOf(e->edit);
    return sel.end > sel.start ? 1 : 0;
}

// Entry 62: the selected text into the buffer.
QVS_EXPORT uint32_t QrnEditor612(EditorWorkspace* w, void* document, char* buffer, uintptr_t size) {
    const DocumentEditor* e = OpenEditor(w, document);
    CopyOut("", buffer, size);
    if (!e) return kStatusInvalid;
    const Selection sel = SelectionOf(e->edit);
    const std::string text = EditText(e->edit);
    if (sel.end > sel.start && sel.end <= text.size()) CopyOut(text.substr(sel.start, sel.end - sel.start), buffer, size);
    return 0;
}

// Entry 63: the word at the caret into the buffer.
QVS_EXPORT uint32_t QrnEditor615(EditorWorkspace* w, void* document, char* buffer, uintptr_t size) {
    const DocumentEditor* e = OpenEditor(w, document);
    CopyOut("", buffer, size);
    if (!e) return kStatusInvalid;
    const std::string text = EditText(e->edit);
    size_t begin = std::min(SelectionOf(e->edit).start, text.size()), end = begin;
    while (begin > 0 && IsWordChar(text[begin - 1])) --begin;
    while (end < text.size() && IsWordChar(text[end])) ++end;
    CopyOut(text.substr(begin, end - begin), buffer, size);
    return 0;
}

// Entries 72 and 73: the editor's settings, read and set.
QVS_EXPORT uint32_t QrnEditor311(EditorWorkspace* w, scriptengine::EditorSettings* settings) {
    if (!w || !settings) return kStatusInvalid;
    *settings = w->settings;
    return 0;
}

QVS_EXPORT uint32_t QrnEditor312(EditorWorkspace* w, const scriptengine::EditorSettings* settings) {
    if (!w || !settings || settings->tabWidth < 2 || settings->tabWidth > 16) return kStatusInvalid;
    w->settings = *settings;
    for (auto& [document, e] : w->editors)
        if (e.edit && IsWindow(e.edit)) ApplySettings(*w, e.edit);
    return 0;
}

// Entry 74: imports script text from a file at the caret. A file that is
// not script text (too large, a NUL byte, bytes outside Windows-1252, a
// very long line) changes nothing.
QVS_EXPORT uint32_t QrnEditor306(EditorWorkspace* w, void* document, uintptr_t, const char* path, uintptr_t) {
    DocumentEditor* e = OpenEditor(w, document);
    if (!e) return kStatusInvalid;
    std::string bytes;
    if (!ReadFileCapped(path, &bytes)) return scriptengine::kEditorFileNotFound;
    // A code file (named so, or carrying the tag) brings the source it was
    // made from; one without the tag, cut short or damaged is refused.
    if (IsCodeFile(path, bytes)) {
        std::string source;
        if (scriptengine::ReadObjectCode(bytes, &source) != scriptengine::ObjectCodeCheck::kAccepted)
            return scriptengine::kEditorFileRefused;
        bytes = std::move(source);
    }
    if (scriptengine::CheckScriptText(bytes) != scriptengine::ScriptTextCheck::kAccepted)
        return scriptengine::kEditorFileRefused;
    SendMessageA(e->edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(ForEdit(bytes).c_str()));
    return 0;
}

// Entry 75: exports the editor's text (or its selection) to a file, or as
// lines to a sink.
QVS_EXPORT uint32_t QrnEditor307(EditorWorkspace* w, void* document, uintptr_t kind, const char* path,
                                 const scriptengine::TextLineSink* sink) {
    const DocumentEditor* e = OpenEditor(w, document);
    if (!e) return kStatusInvalid;
    std::string text = EditText(e->edit);
    if (kind & scriptengine::kExportSelection) {
        const Selection sel = SelectionOf(e->edit);
        text = sel.end > sel.start && sel.end <= text.size() ? text.substr(sel.start, sel.end - sel.start) : "";
    }
    if (kind & scriptengine::kExportToLines) {
        if (!sink || !sink->add) return kStatusInvalid;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            const size_t next = end == std::string::npos ? text.size() : end + 1;
            if (end == std::string::npos) end = text.size();
            const size_t length = end > at && text[end - 1] == '\r' ? end - 1 - at : end - at;
            sink->add(sink->context, text.data() + at, length);
            at = next;
        }
        return 0;
    }
    std::string host;
    if (!path || !platform::HostPath(path, host)) return scriptengine::kEditorFileNotFound;
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    return out ? 0 : scriptengine::kEditorFileNotFound;
}

// Entry 40: runs the procedure the caret is in, or Main when it is in
// none. One run at a time: a second answers busy.
QVS_EXPORT uint32_t QrnEditor504(EditorWorkspace* w, void* document) {
    const DocumentEditor* e = OpenEditor(w, document);
    if (!e || !w->instance || w->instance->terminated()) return kStatusInvalid;
    if (w->running) return scriptengine::kEditorBusy;
    const std::string text = EditText(e->edit);
    std::string name = scriptengine::ProcedureAt(text, SelectionOf(e->edit).start);
    if (name.empty()) name = "Main";
    return RunFromEditor(*w, document, text, name);
}

// Entries 41 and 42: break and end. This engine has no break mode: both
// end the document's running procedure at its next statement.
QVS_EXPORT uint32_t QrnEditor500(EditorWorkspace* w, void* document) {
    if (!w || !w->instance || w->running != document || !document) return kStatusInvalid;
    return w->instance->RunStep(document, scriptengine::kRunStepEndRun);
}
QVS_EXPORT uint32_t QrnEditor501(EditorWorkspace* w, void* document) { return QrnEditor500(w, document); }

// Entry 76: context help for the editor: with a word at the caret or
// selected, that word is looked up, else the help contents open; the help
// file is the program's (an empty name).
QVS_EXPORT uint32_t QrnEditor305(EditorWorkspace* w, void* document, char* file, uintptr_t size, uint32_t* helpId) {
    CopyOut("", file, size);
    if (!helpId) return kStatusInvalid;
    char word[2] = {};
    const bool selected = QrnEditor611(w, document) == 1;
    const uint32_t got = selected ? QrnEditor612(w, document, word, sizeof word) : QrnEditor615(w, document, word, sizeof word);
    *helpId = got == 0 && word[0] ? scriptengine::kHelpSelectedWord : scriptengine::kHelpContents;
    return 0;
}

// Entry 13: compiles the document's script as its editor shows it (the
// frame was activated, or the document saved). A failure selects its line
// in the editor; text compiled already answers as it did then.
QVS_EXPORT uint32_t QrnEditor301(EditorWorkspace* w, void* document) {
    if (!w || !w->open) return kStatusNotOpen;
    DocumentEditor* e = OpenEditor(w, document);
    if (!e) return 0;
    std::string text = EditText(e->edit);
    if (text == e->checked) return e->checkedStatus;
    scriptengine::ErrorReport failure;
    const uint32_t status = CheckText(*w, text, &failure);
    e->checked = std::move(text);
    e->checkedStatus = status;
    if (!status) {
        w->failed.erase(document);
        return 0;
    }
    w->failed[document] = {e->object, failure};
    SelectLine(e->edit, failure.line);
    return status;
}

// Entry 26: compiles one object's script as the document stores it. With
// kind bit 8 (the program's compile before a save or an export) a failure
// asks the program whether to correct it (request 17), and a script that
// compiles has its code stored. 0, or the error number.
QVS_EXPORT uint32_t QrnEditor402(EditorWorkspace* w, void* document, void* object, uintptr_t kind) {
    if (!w || !w->open) return kStatusNotOpen;
    if (!document || !object) return kStatusInvalid;
    std::string source;
    const uint32_t status = CheckObject(*w, document, object, &source);
    if (!(kind & kCompileAsks)) return status;
    if (status) {
        int answer = 0;
        Ask(*w, document, kRequestCompileQuestion, nullptr, &answer);
    } else if (source.find_first_not_of(" \t\r\n") != std::string::npos) {
        StoreObjectCode(*w, document, object, source);
    }
    return status;
}

// Entry 27: acts on a document's scripts. Kind 4 shows them: the editor
// opens (on the script whose compile failed last, its line selected);
// kinds 2 and 8 say the document was opened: nothing of an earlier
// document at its place is kept.
QVS_EXPORT uint32_t QrnEditor403(EditorWorkspace* w, void* document, uintptr_t kind) {
    if (!w || !w->open) return kStatusNotOpen;
    if (!document) return kStatusInvalid;
    if (kind != kShowScripts) {
        w->failed.erase(document);
        return 0;
    }
    const auto failed = w->failed.find(document);
    if (failed != w->failed.end() && !OpenEditor(w, document)) w->editors[document].object = failed->second.first;
    const uint32_t status = QrnEditor300(w, document, 0);
    if (status == 0 && failed != w->failed.end())
        if (DocumentEditor* e = OpenEditor(w, document)) SelectLine(e->edit, failed->second.second.line);
    return status;
}

// Entry 39: the editor's state for a document; it has no editor open.
QVS_EXPORT uint32_t QrnEditor313(EditorWorkspace*, const void*) { return 0; }

// Entries 50 and 51: a document's state, set and read.
QVS_EXPORT uint32_t QrnEditor326(EditorWorkspace* w, const void* document, uint32_t state) {
    if (!w || !w->open || !document) return kStatusInvalid;
    if (state == 0)
        w->states.erase(document);
    else
        w->states[document] = state;
    return 0;
}

QVS_EXPORT uint32_t QrnEditor327(EditorWorkspace* w, const void* document) {
    if (!w || !document) return 0;
    auto it = w->states.find(document);
    return it == w->states.end() ? 0 : it->second;
}

// The workspace notification: heard, nothing to do without an editor window.
QVS_EXPORT uint32_t QrnEditor219(EditorWorkspace* w, uint32_t, uintptr_t) { return w ? 0 : kStatusInvalid; }

// Whether the workspace holds compiled shared procedures (for the program's checks).
QVS_EXPORT const scriptengine::CompiledModule* QrnEditorSharedProcedures(EditorWorkspace* w) {
    return w ? w->sharedProcedures.get() : nullptr;
}

EDITOR_UNAVAILABLE(200)
EDITOR_UNAVAILABLE(209)
EDITOR_UNAVAILABLE(310)
EDITOR_UNAVAILABLE(334)
EDITOR_UNAVAILABLE(303)
EDITOR_UNAVAILABLE(304)
EDITOR_UNAVAILABLE(309)
EDITOR_UNAVAILABLE(308)
EDITOR_UNAVAILABLE(322)
EDITOR_UNAVAILABLE(324)
EDITOR_UNAVAILABLE(325)
EDITOR_UNAVAILABLE(320)
EDITOR_UNAVAILABLE(330)
EDITOR_UNAVAILABLE(400)
EDITOR_UNAVAILABLE(401)
EDITOR_UNAVAILABLE(405)
EDITOR_UNAVAILABLE(411)
EDITOR_UNAVAILABLE(412)
EDITOR_UNAVAILABLE(404)
EDITOR_UNAVAILABLE(406)
EDITOR_UNAVAILABLE(410)
EDITOR_UNAVAILABLE(408)
EDITOR_UNAVAILABLE(409)
EDITOR_UNAVAILABLE(614)
EDITOR_UNAVAILABLE(502)
EDITOR_UNAVAILABLE(503)
EDITOR_UNAVAILABLE(505)
EDITOR_UNAVAILABLE(506)
EDITOR_UNAVAILABLE(333)
EDITOR_UNAVAILABLE(606)
EDITOR_UNAVAILABLE(608)
EDITOR_UNAVAILABLE(609)
EDITOR_UNAVAILABLE(315)
EDITOR_UNAVAILABLE(316)
EDITOR_UNAVAILABLE(317)
EDITOR_UNAVAILABLE(318)
EDITOR_UNAVAILABLE(314)
EDITOR_UNAVAILABLE(332)
EDITOR_UNAVAILABLE(331)
EDITOR_UNAVAILABLE(701)
EDITOR_UNAVAILABLE(700)
EDITOR_UNAVAILABLE(702)
EDITOR_UNAVAILABLE(703)
EDITOR_UNAVAILABLE(704)
EDITOR_UNAVAILABLE(705)
EDITOR_UNAVAILABLE(806)
EDITOR_UNAVAILABLE(206)
EDITOR_UNAVAILABLE(204)
EDITOR_UNAVAILABLE(205)
EDITOR_UNAVAILABLE(208)
EDITOR_UNAVAILABLE(207)

}  // extern "C"
