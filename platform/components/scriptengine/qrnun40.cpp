// The script editor library: the editor table's 89 entries and the
// workspace notification, exported under names that carry their ordinals.
// The workspace lives here: its making, opening (the shared procedures'
// library is compiled then), ending, time slice and the state kept per
// document. A document's editor is a plain multi-line edit in the host
// window the program's frame gives it (request 33), showing the source of
// the document's script object; its text goes back to the document as the
// frame closes. Entries not built answer that they are not available.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "editor_requests.h"
#include "editor_text.h"
#include "engine_instance.h"
#include "platform/paths.h"
#include "platform/win_controls.h"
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
};

struct EditorWorkspace {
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
};

constexpr uint32_t kStatusInvalid = 5;
constexpr uint32_t kStatusNotOpen = 91;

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

bool ReadSource(const EditorWorkspace& w, void* document, void* object, std::string* text) {
    text->clear();
    scriptengine::ModuleRequest request{1, 0, object};
    void* handle = nullptr;
    if (!object || Ask(w, document, scriptengine::kRequestOpenModule, &request, &handle) != 0) return false;
    if (!handle) return true;  // no script yet: an empty one
    uint32_t size = 0;
    Ask(w, document, scriptengine::kRequestModuleSize, handle, &size);
    bool ok = size <= kMaxModuleText;
    if (ok && size) {
        text->assign(size, '\0');
        scriptengine::TransferRecord transfer{size, 0, text->data()};
        ok = Ask(w, document, scriptengine::kRequestReadModule, handle, &transfer) == 0 && transfer.done == size;
    }
    Ask(w, document, scriptengine::kRequestCloseModule, handle, nullptr);
    if (!ok) text->clear();
    return ok && text->find('\0') == std::string::npos;
}

bool WriteSource(const EditorWorkspace& w, void* document, void* object, const std::string& text) {
    scriptengine::ModuleRequest request{1, 1, object};
    void* handle = nullptr;
    if (!object || Ask(w, document, scriptengine::kRequestOpenModule, &request, &handle) != 0 || !handle) return false;
    std::string bytes = text;
    scriptengine::TransferRecord transfer{static_cast<uint32_t>(bytes.size()), 0, bytes.data()};
    const bool ok = Ask(w, document, scriptengine::kRequestWriteModule, handle, &transfer) == 0;
    Ask(w, document, scriptengine::kRequestCloseModule, handle, nullptr);
    return ok;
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

// Editor flag bits the frame's menu rules read.
constexpr uint32_t kFlagFind = 1u << 0, kFlagSelectAll = 1u << 1, kFlagDelete = 1u << 2, kFlagFindNext = 1u << 6,
                   kFlagReplace = 1u << 7, kFlagCut = 1u << 8, kFlagCopy = 1u << 9, kFlagPaste = 1u << 10;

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
    uint32_t flags = kFlagFind | kFlagFindNext | kFlagReplace | kFlagPaste;
    if (GetWindowTextLengthA(e->edit) > 0) flags |= kFlagSelectAll;
    if (end > start) flags |= kFlagCut | kFlagCopy | kFlagDelete;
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
    FitToHost(e);
    SetFocus(e.edit);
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

// Entry 17: the script object whose source the document's editor shows.
QVS_EXPORT uint32_t QrnEditor323(EditorWorkspace* w, void* document, void* object) {
    if (!w || !document) return kStatusInvalid;
    w->editors[document].object = object;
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
    if (SendMessageA(e->edit, EM_GETMODIFY, 0, 0)) WriteSource(*w, document, e->object, EditText(e->edit));
    e->edit = nullptr;
    e->host = nullptr;
    return 0;
}

// Entry 64: the text replaces the editor's selection.
QVS_EXPORT uint32_t QrnEditor613(EditorWorkspace* w, void* document, const char* text) {
    DocumentEditor* e = OpenEditor(w, document);
    if (!e || !text) return kStatusInvalid;
    SendMessageA(e->edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(ForEdit(text).c_str()));
    return 0;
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
EDITOR_UNAVAILABLE(301)
EDITOR_UNAVAILABLE(309)
EDITOR_UNAVAILABLE(308)
EDITOR_UNAVAILABLE(319)
EDITOR_UNAVAILABLE(322)
EDITOR_UNAVAILABLE(324)
EDITOR_UNAVAILABLE(325)
EDITOR_UNAVAILABLE(320)
EDITOR_UNAVAILABLE(330)
EDITOR_UNAVAILABLE(400)
EDITOR_UNAVAILABLE(401)
EDITOR_UNAVAILABLE(405)
EDITOR_UNAVAILABLE(402)
EDITOR_UNAVAILABLE(403)
EDITOR_UNAVAILABLE(411)
EDITOR_UNAVAILABLE(412)
EDITOR_UNAVAILABLE(404)
EDITOR_UNAVAILABLE(406)
EDITOR_UNAVAILABLE(410)
EDITOR_UNAVAILABLE(408)
EDITOR_UNAVAILABLE(409)
EDITOR_UNAVAILABLE(614)
EDITOR_UNAVAILABLE(504)
EDITOR_UNAVAILABLE(500)
EDITOR_UNAVAILABLE(501)
EDITOR_UNAVAILABLE(502)
EDITOR_UNAVAILABLE(503)
EDITOR_UNAVAILABLE(505)
EDITOR_UNAVAILABLE(506)
EDITOR_UNAVAILABLE(600)
EDITOR_UNAVAILABLE(601)
EDITOR_UNAVAILABLE(602)
EDITOR_UNAVAILABLE(333)
EDITOR_UNAVAILABLE(603)
EDITOR_UNAVAILABLE(604)
EDITOR_UNAVAILABLE(605)
EDITOR_UNAVAILABLE(606)
EDITOR_UNAVAILABLE(607)
EDITOR_UNAVAILABLE(608)
EDITOR_UNAVAILABLE(609)
EDITOR_UNAVAILABLE(610)
EDITOR_UNAVAILABLE(611)
EDITOR_UNAVAILABLE(612)
EDITOR_UNAVAILABLE(615)
EDITOR_UNAVAILABLE(315)
EDITOR_UNAVAILABLE(316)
EDITOR_UNAVAILABLE(317)
EDITOR_UNAVAILABLE(318)
EDITOR_UNAVAILABLE(314)
EDITOR_UNAVAILABLE(332)
EDITOR_UNAVAILABLE(331)
EDITOR_UNAVAILABLE(311)
EDITOR_UNAVAILABLE(312)
EDITOR_UNAVAILABLE(306)
EDITOR_UNAVAILABLE(307)
EDITOR_UNAVAILABLE(305)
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
