// The script editor library: the editor table's 89 entries and the
// workspace notification, exported under names that carry their ordinals.
// The workspace lives here: its making, opening (the shared procedures'
// library is compiled then), ending, time slice and the state kept per
// document. Entries that need the editor window answer that it is not
// available: there is no editor window in this engine yet.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "engine_instance.h"
#include "platform/paths.h"
#include "qvs_services.h"
#include "script_editor_table.h"

namespace {

using scriptengine::EngineInstance;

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

// Entry 36: the editor flags of a document's editor; no editor window is open.
QVS_EXPORT uint32_t QrnEditor329(EditorWorkspace*, const void*) { return 0; }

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
EDITOR_UNAVAILABLE(300)
EDITOR_UNAVAILABLE(310)
EDITOR_UNAVAILABLE(302)
EDITOR_UNAVAILABLE(334)
EDITOR_UNAVAILABLE(303)
EDITOR_UNAVAILABLE(304)
EDITOR_UNAVAILABLE(328)
EDITOR_UNAVAILABLE(301)
EDITOR_UNAVAILABLE(309)
EDITOR_UNAVAILABLE(308)
EDITOR_UNAVAILABLE(319)
EDITOR_UNAVAILABLE(323)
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
EDITOR_UNAVAILABLE(407)
EDITOR_UNAVAILABLE(614)
EDITOR_UNAVAILABLE(321)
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
EDITOR_UNAVAILABLE(613)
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
