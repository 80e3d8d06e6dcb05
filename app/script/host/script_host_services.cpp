/*
 * Connects windows, timers and documents with the script engine. An event from a window is traced
 * to its document, then to the document window's wrapper, and goes on only if that script has a
 * procedure for it; it is then fired directly or handed to the event queue. Timer ticks take a
 * similar way through the layout's view wrapper but are never queued. ScrInstallHostNeighbour puts
 * both service objects in place, after which the program's calls arrive here.
 */
#include "script_host_services.h"

#include <string>
#include <vector>

#include "forwarding_services.h"
#include "open_document.h"
#include "script_doc_window.h"
#include "script_editor_text.h"
#include "script_event_queue.h"
#include "script_members.h"
#include "script_procedures.h"
#include "script_program.h"
#include "script_registry.h"
#include "script_trust.h"
#include "script_view.h"
#include "script_yield.h"
#include "view_context.h"

namespace app::script {

namespace {

// The list of open documents is searched first; the current view is the fallback for a window that
// is not in it. Null means that no document is known for the window, and the callers then raise
// nothing.
DocumentRecord* DocumentOfWindow(HWND window) {
    if (!window) return nullptr;
    for (const docopen::OpenDocument& open : docopen::OpenDocuments())
        if (open.window == window) return open.document;
    return CurrentView().window == window ? CurrentView().document : nullptr;
}

// Whether the object's script handles any event of its class.
bool HandlesAnyEvent(AScriptObject* wrapper) {
    std::vector<std::string> names;
    if (!wrapper || !ScrObjectProcedures(wrapper, &names)) return false;
    // A procedure counts only if its name equals, letter for letter, that of a member of kind
    // Event; other procedures of the script do not make it a handler.
    for (const ScriptMember& member : ScriptClassMembers(wrapper->ClassNumber()))
        if (member.kind == MemberKind::Event)
            for (const std::string& name : names)
                if (name == member.name) return true;
    return false;
}

// The commands' side: whether the engine runs, and the event after a
// command (55500) of the current view window.
class ScriptEventCommands final : public ForwardingCommandServices {
public:
    bool ScriptEngineRunning() override { return ScriptEngineInstance() != nullptr; }
    void ScrRaiseObjectEvent(HWND view, int event) override { ScrRaiseWindowEvent(view, static_cast<uint32_t>(event)); }
    void ScrRaiseAppEvent(int event, LPARAM value) override {
        // For the timer event the value carries the layout pointer. The event is still passed on
        // afterwards, so the services behind this one see it too.
        if (event == kEventUserTimer) ScrRaiseViewTimer(reinterpret_cast<void*>(value));
        ForwardingCommandServices::ScrRaiseAppEvent(event, value);
    }
};

}  // namespace

// The event id is turned into a name for this object's class and compared exactly with the
// script's procedures. An id without a name gives false.
bool ScrObjectHandlesEvent(AScriptObject* wrapper, uint32_t eventId) {
    const std::string name = ScrEventName(wrapper, eventId);
    std::vector<std::string> names;
    if (name.empty() || !ScrObjectProcedures(wrapper, &names)) return false;
    for (const std::string& n : names)
        if (n == name) return true;
    return false;
}

int ScrRaiseWindowEvent(HWND window, uint32_t eventId) {
    DocumentRecord* doc = DocumentOfWindow(window);
    // Without a running engine the event is dropped here rather than queued, so it does not run
    // later when an engine starts.
    if (!doc || !ScriptEngineInstance()) return 0;
    AScriptDocWindow* wrapper = ScrDocWindowWrapper(window, doc, true);
    if (!wrapper || !ScrObjectHandlesEvent(wrapper, eventId)) return 0;
    if (eventId == kEventFiredAtOnce) {
        ScrPrepareWindowScripts();
        // The request lives on the stack, which is enough because it is used only during this
        // call; a queued event gets a heap copy in ScrQueueEvent.
        ScrEventRequest request;
        request.wrapper = wrapper;
        request.document = doc;
        request.eventId = eventId;
        return static_cast<int>(ScrFireEventRequest(request));
    }
    return ScrQueueEvent(nullptr, doc, wrapper, eventId, 0, nullptr, 0);
}

int ScrRaiseViewTimer(void* layout) {
    // The cast gives null when the layout has no wrapper or one of another class, and the tick is
    // then ignored.
    auto* view = layout ? dynamic_cast<AScriptView*>(ScrWrapperOfObject(layout)) : nullptr;
    if (!view || !view->LiveLayout() || !ScriptEngineInstance()) return 0;
    // One tick at a time: a tick that comes while a script runs (through
    // its yields) is let go.
    const int state = ScrEngineState();
    if (state == 1 || state == 3 || state == 4) return 0;
    if (!ScrObjectHandlesEvent(view, kEventUserTimer)) return 0;
    ScrEventRequest request;
    request.wrapper = view;
    request.document = view->OwningDocument();
    request.eventId = kEventUserTimer;
    return static_cast<int>(ScrFireEventRequest(request));
}

void ScriptHostNeighbour::ScrLayoutGoing(HGLOBAL layout) {
    auto* view = layout ? dynamic_cast<AScriptView*>(ScrWrapperOfObject(layout)) : nullptr;
    if (!view) return;
    // The view lets go of its layout before the wrapper is released; the pointer is not used after
    // that.
    view->Forget();
    ScrReleaseWrapper(view);
}

void ScriptHostNeighbour::DocumentOpened(DocumentRecord* doc) { ScrAskAsDocumentOpens(doc); }

// The qualified name reaches the free function; without it the call would find this member again
// and recurse without end. The same holds for ScrEditorTakeText below.
int ScriptHostNeighbour::ScrPlaySendKeys(const char* text) { return app::script::ScrPlaySendKeys(text); }
int ScriptHostNeighbour::ScrEditorTakeText(DocumentRecord* doc, const char* name, const char* text) {
    return app::script::ScrEditorTakeText(doc, name, text);
}

int ScriptHostNeighbour::ScrEditorRecording(DocumentRecord* doc, bool starts) {
    if (!doc) return 0;
    const int operation = starts ? scriptengine::kWorkspaceRecordingStarts : scriptengine::kWorkspaceRecordingEnds;
    // The document travels as an integer operand of the workspace operation.
    return static_cast<int>(ScrWorkspaceOperation(operation, reinterpret_cast<uintptr_t>(doc)));
}

int ScriptHostNeighbour::ScrRaiseViewEvent(HWND view, int event, intptr_t) {
    return ScrRaiseWindowEvent(view, static_cast<uint32_t>(event));
}

bool ScriptHostNeighbour::ViewHasScriptHandlers(const void* view) {
    const CurrentViewContext& current = CurrentView();
    // The answer is given only for the current view; for any other view it is false, even if that
    // view's document has handlers.
    if (!view || current.view != view || !current.document) return false;
    return HandlesAnyEvent(ScrDocWindowWrapper(current.window, current.document, true));
}

// Without an object key the event is the current view window's, run at
// once; design objects have no wrappers here yet.
int ScriptHostNeighbour::ScrCallEvent(void*, uint32_t objectKey, int event, int, const void*) {
    const CurrentViewContext& current = CurrentView();
    if (objectKey || !current.document || !ScriptEngineInstance()) return 0;
    AScriptDocWindow* wrapper = ScrDocWindowWrapper(current.window, current.document, true);
    if (!wrapper || !ScrObjectHandlesEvent(wrapper, static_cast<uint32_t>(event))) return 0;
    // The request keeps its empty argument list, so the handler is run without arguments.
    ScrEventRequest request;
    request.wrapper = wrapper;
    request.document = current.document;
    request.eventId = static_cast<uint32_t>(event);
    return static_cast<int>(ScrFireEventRequest(request));
}

void ScrInstallHostNeighbour() {
    static ScriptHostNeighbour services;
    // The present set is copied and only its script member replaced, which leaves the other
    // services as they are. The services object is static because the installed set keeps a
    // pointer to it.
    Neighbours n = Neighbour();
    n.script = &services;
    InstallNeighbours(n);
    static ScriptEventCommands* commands = nullptr;
    // The guard keeps a repeated call from putting a second command service in front of the first.
    if (!commands) {
        commands = new ScriptEventCommands;
        commands->InstallInFront();
    }
}

}  // namespace app::script
