/*
 * Compiles, lists and runs the procedures of document scripts and ties them to loading, saving,
 * macros, events and the Application object. Source text is read from the document's storage and
 * compiled anew for each use; no compiled module is kept here. A run goes from a check that the
 * procedure exists, through compiling, to RunCompiled, which sets and restores the engine state
 * around the call. Loading a document lists its procedures into the macro array, whose numbers are
 * moved along when the list changes. The last function registers the callbacks and has to run
 * before the first document is loaded.
 */
#include "script_procedures.h"
#include "script_classes.h"

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app_services.h"
#include "class_descriptor.h"
#include "macro_model.h"
#include "macro_run.h"
#include "message_box.h"
#include "open_document.h"
#include "platform/win_user.h"
#include "script_application.h"
#include "script_callbacks.h"
#include "script_debugger.h"
#include "script_document.h"
#include "script_host_services.h"
#include "script_members.h"
#include "script_editor_frame.h"
#include "script_modules.h"
#include "script_program.h"
#include "script_registry.h"
#include "script_run.h"
#include "script_schema.h"
#include "script_storage.h"
#include "script_tables.h"
#include "script_yield.h"
#include "trace.h"
#include "view_context.h"

namespace app::script {

namespace {

using scriptengine::CompiledModule;

// A source that is not script text is named once per document and session.
std::set<const DocumentRecord*>& NamedUnreadable() {
    // The keys are record addresses, so Forgetting erases a document's entry; otherwise a later
    // record at the same address would not be reported.
    static std::set<const DocumentRecord*> named;
    return named;
}

void ReportUnreadable(DocumentRecord* doc, const std::string& what) {
    if (!doc || !NamedUnreadable().insert(doc).second) return;
    ShowMessageId(kMsgUnreadableScripts, MB_OK | MB_ICONEXCLAMATION, {doc->name, what.c_str()});
}

enum class Source { Missing, Text, Unreadable };

Source ReadSource(AScriptObject* wrapper, std::string* text) {
    text->clear();
    // The module is opened once just to tell a missing one from one that fails to read, as
    // ScrReadModuleText answers false for both. An empty module counts as Text; Compile and
    // ScrObjectProcedures test for blank text themselves.
    ScrModuleHandle* handle = ScrOpenModule(wrapper, kModuleSource, false);
    if (!handle) return Source::Missing;
    ScrCloseModule(handle);
    if (!ScrReadModuleText(wrapper, kModuleSource, text) || !ScrIsScriptText(*text)) {
        text->clear();
        return Source::Unreadable;
    }
    return Source::Text;
}

// The object's script compiled; null without a script, engine or module.
// Compile errors go to `onError` (quiet while only listing).
std::shared_ptr<CompiledModule> Compile(AScriptObject* wrapper, scriptengine::RunErrorCallback onError,
                                        bool* readable) {
    *readable = true;
    std::string text;
    const Source source = ReadSource(wrapper, &text);
    if (source == Source::Unreadable) {
        *readable = false;
        ReportUnreadable(static_cast<DocumentRecord*>(wrapper->OwningDocument()), wrapper->ScriptName());
    }
    scriptengine::EngineInstance* instance = ScriptEngineInstance();
    // Null has several causes, and only an unreadable source clears `readable`: a blank source, a
    // missing engine and a compile error look alike to the caller.
    if (source != Source::Text || !instance || text.find_first_not_of(" \t\r\n") == std::string::npos) return nullptr;
    return instance->CompileText(text, std::move(onError));
}

void Quiet(const scriptengine::ErrorReport&) {}

// Editor entries that act on a document's scripts.
constexpr int kEditorEntryCompileDocument = 13, kEditorEntryDocumentScripts = 27;
constexpr int kShowScripts = 4, kOpenedDocument = 8, kOpenedOlderDocument = 2;
constexpr uint32_t kFirstVersionWithScriptKinds = 0x8000012Eu;
// Run states of the busy calls: compiling, running, and a compile error met.
constexpr int kStateCompiling = 1, kStateBusy = 3, kStateErrorMet = 4;

// The run state and cursor of a busy call, restored as it ends.
class BusyState {
public:
    // SetCursor returns the cursor it replaces, and the old state is read before the new one is
    // set in the body. Nested objects unwind in reverse order and so end at the outermost state.
    explicit BusyState(int state) : state_(ScrEngineState()), cursor_(SetCursor(LoadCursorA(nullptr, IDC_WAIT))) {
        ScrSetEngineState(state);
    }
    ~BusyState() {
        SetCursor(cursor_);
        ScrSetEngineState(state_);
    }
    BusyState(const BusyState&) = delete;
    BusyState& operator=(const BusyState&) = delete;

private:
    int state_;
    HCURSOR cursor_;
};

// The state found at entry is put back rather than 0, because a procedure may start while another
// state holds. The break is cleared on both sides, so that one left over neither reaches this run
// nor outlasts it. The engine's result words are dropped; its status is returned whole, though
// only the low 16 bits are traced. Without an engine the status is 1.
uint32_t RunCompiled(const CompiledModule& module, const std::string& name, std::vector<scriptengine::Value>& args) {
    scriptengine::EngineInstance* instance = ScriptEngineInstance();
    if (!instance) return 1;
    uint32_t result[5] = {};
    const int state = ScrEngineState();
    ScrClearBreak();
    ScrSetEngineState(3);
    Trace("script procedure %s started", name.c_str());
    const uint32_t status = instance->RunProcedure(module, name, args, result);
    Trace("script procedure %s ended %u", name.c_str(), static_cast<unsigned>(status & 0xFFFF));
    ScrSetEngineState(state);
    ScrClearBreak();
    return status;
}

// Macro numbers of procedures are parked here while they are renumbered,
// so that a move never meets a number still to be moved.
constexpr int kParkedProcedure = -20000;

// `before` refers to the array's own list, so the caller may store the new list only afterwards.
// Going from A, B, C to B, A: A's number first+0 is parked at -20001, B's first+1 at -20000, and
// C's becomes kNoMacro; the second pass turns -20000 into first+0 and -20001 into first+1. Without
// parking, moving A straight to first+1 would merge it with B.
void RenumberProcedures(macros::AMacroArray* array, const std::vector<std::string>& now) {
    const std::vector<std::string>& before = array->procedures;
    for (size_t i = 0; i < before.size(); ++i) {
        if (i < now.size() && now[i] == before[i]) continue;
        int target = macros::kNoMacro;
        for (size_t j = 0; j < now.size(); ++j)
            if (now[j] == before[i]) target = kParkedProcedure - static_cast<int>(j);
        array->RenumberAll(macros::kFirstProcedure + static_cast<int>(i), target);
    }
    for (size_t j = 0; j < now.size(); ++j)
        array->RenumberAll(kParkedProcedure - static_cast<int>(j), macros::kFirstProcedure + static_cast<int>(j));
}

void Loaded(DocumentRecord* doc, int unreadable) {
    // A document with scripts gets its wrappers now, and the engine if it
    // is not running yet: the macros offer its procedures from the start.
    ScrDocumentWrapper(doc, true);
    // Compiling needs a running engine, so this comes before the listing at the end; without one,
    // ScrObjectProcedures fails for a script with text and the macros get no list.
    ScrEnsureEngine();
    if (void* workspace = ScriptEditorWorkspace()) ScrCallBusy(workspace, doc, ScrOpenedDocumentKind(doc));
    // This report comes before the listing because only the first one per document is shown: the
    // count wins over the object name that compiling would report.
    if (unreadable > 0) ReportUnreadable(doc, std::to_string(unreadable));
    ScrListDocumentProcedures(doc);
}

void Forgetting(DocumentRecord* doc) {
    // The document's editor goes with it; what it holds is not written back.
    using ObjectFn = uint32_t (*)(void*, void*, void*);
    if (auto forget = reinterpret_cast<ObjectFn>(ScriptEditorEntry(kEditorEntryScriptObject)))
        forget(ScriptEditorWorkspace(), doc, nullptr);
    if (HWND frame = ScrFindEditorFrame(doc)) DestroyWindow(frame);
    // The change marks go while the wrappers still exist, so this stays ahead of
    // ScrReleaseDocumentWrapper.
    if (AScriptObject* globals = ScrDocumentScriptObject(doc)) ScrForgetChangedScript(globals);
    ScrClearChangedScripts(doc);
    ScrReleaseDocumentWrapper(doc);
    ScrForgetForeignCode(doc);
    NamedUnreadable().erase(doc);
}

constexpr int kGlobalDocument = 2;

AScriptObject* GlobalObject(int index) {
    return index == kGlobalDocument ? ScrDocumentWrapper(CurrentView().document, true) : nullptr;
}

DocumentRecord* CurrentDocument() { return CurrentView().document; }

std::vector<DocumentRecord*> OpenDocumentRecords() {
    std::vector<DocumentRecord*> docs;
    for (const docopen::OpenDocument& open : docopen::OpenDocuments())
        if (open.document) docs.push_back(open.document);
    return docs;
}

// A document opened hidden gets no window on screen; one open already is
// only found.
DocumentRecord* OpenDocumentFile(const std::string& path, bool visible) {
    HWND window = nullptr;
    if (visible) {
        window = docopen::OpenDocumentFromFrame(path.c_str(), 0);
    } else {
        // The comparison with an open document's name is exact, case included. A visible open
        // makes no such search here.
        for (const docopen::OpenDocument& open : docopen::OpenDocuments())
            if (open.document && path == open.document->name) return open.document;
        docopen::OpenRequest request;
        request.path = path;
        request.flags = docopen::kOpenHidden;
        window = docopen::OpenDocumentFile(request);
    }
    if (!window) return nullptr;
    for (const docopen::OpenDocument& open : docopen::OpenDocuments())
        if (open.window == window) return open.document;
    return nullptr;
}

// A script's call: the procedure runs with the text as its one argument.
void RunWithArgument(DocumentRecord* doc, const std::string& name, const std::string& argument) {
    AScriptObject* script = ScrDocumentScriptObject(doc);
    // A script that does not compile ends here without a message, because the procedure list is
    // made with the quiet callback and then fails.
    if (!script || !ScrHasProcedure(doc, name.c_str())) return;
    bool readable = true;
    const std::shared_ptr<CompiledModule> module = Compile(script, &ScrReportRunError, &readable);
    if (!module) return;
    std::vector<scriptengine::Value> args{scriptengine::Value::String(argument)};
    RunCompiled(*module, name, args);
}

// A wrapper that goes leaves what the host keeps of it.
void WrapperGone(AScriptObject* wrapper) {
    // Both records are kept by wrapper, so they are dropped as it goes and neither is left naming
    // a deleted object.
    ScrForgetChangedScript(wrapper);
    ScrForgetEventList(wrapper);
}

ScrTableRequest TableRequest(const std::vector<std::string>& texts) {
    const auto at = [&texts](size_t i) { return i < texts.size() ? texts[i] : std::string(); };
    return ScrTableRequest{at(0), at(1), at(2), at(3), at(4)};
}
bool CreateTableFromScript(const std::vector<std::string>& texts) { return ScrCreateTable(TableRequest(texts)); }
bool DeleteTableFromScript(const std::vector<std::string>& texts) { return ScrDeleteTable(TableRequest(texts)); }

int RunFromMacro(DocumentRecord* doc, const char* name) {
    if (!ScrDocumentScriptObject(doc) || !ScrHasProcedure(doc, name)) return macros::kRunNotFound;
    return ScrRunDocumentProcedure(doc, name, ScriptRunWay::RunStep);
}

}  // namespace

// True means the list can be relied on, including an empty one for a missing or blank script.
// False covers a null wrapper, an unreadable source, text that does not compile and text met
// without an engine. ScrListDocumentProcedures then keeps the old list, so that a passing syntax
// error does not cut the macros off from their procedures.
bool ScrObjectProcedures(AScriptObject* wrapper, std::vector<std::string>* names) {
    names->clear();
    if (!wrapper) return false;
    bool readable = true;
    std::string text;
    const std::shared_ptr<CompiledModule> module = Compile(wrapper, &Quiet, &readable);
    if (!readable) return false;
    if (!module) {
        // No module: no script, or one that does not compile.
        return ReadSource(wrapper, &text) != Source::Text || text.find_first_not_of(" \t\r\n") == std::string::npos;
    }
    ScriptEngineInstance()->EnumerateProcedures(*module, [names](const std::string& name) {
        names->push_back(name);
        return true;
    });
    return true;
}

// Without a script object the answer is true, so callers that mean to run something test the
// object themselves. Names are compared exactly, case included.
bool ScrHasProcedure(DocumentRecord* doc, const char* name) {
    AScriptObject* script = ScrDocumentScriptObject(doc);
    if (!script) return true;
    if (!name) return false;
    std::vector<std::string> names;
    if (!ScrObjectProcedures(script, &names)) return false;
    for (const std::string& n : names)
        if (n == name) return true;
    return false;
}

int ScrRunProcedure(DocumentRecord* doc, const char* name) {
    AScriptObject* script = ScrDocumentScriptObject(doc);
    if (!doc || !script || !name || !*name || !ScrHasProcedure(doc, name)) return macros::kRunNotFound;
    bool readable = true;
    const std::shared_ptr<CompiledModule> module = Compile(script, &ScrReportRunError, &readable);
    if (!module) return macros::kRunNotFound;
    std::vector<scriptengine::Value> args;
    // The 0 returned below tells that the run was attempted, not that it succeeded: its own status
    // goes to AppSetScriptState.
    AppSetScriptState(static_cast<int>(RunCompiled(*module, name, args)));
    return 0;
}

int ScrRunDocumentProcedure(DocumentRecord* doc, const char* name, ScriptRunWay way) {
    if (!doc || !ScrDocumentScriptObject(doc) || !name || !ScrHasProcedure(doc, name)) return macros::kRunNotFound;
    // Permission is asked only for a procedure that exists, and a refusal answers 0, not
    // kRunNotFound, so the caller does not take the procedure for missing.
    if (!ScrMayRunDocumentScript(doc, way, name)) return 0;
    return ScrRunProcedure(doc, name);
}

int ScrListDocumentProcedures(DocumentRecord* doc) {
    AScriptObject* script = ScrDocumentScriptObject(doc);
    if (!script) return 1;
    std::vector<std::string> names;
    if (!ScrObjectProcedures(script, &names)) return 1;
    if (macros::AMacroArray* array = macros::MacArray(doc)) {
        // The numbers move first, while the array still holds the old list to compare with. A
        // document without an array gets one only when there is something to list.
        RenumberProcedures(array, names);
        array->procedures = names;
    } else if (!names.empty()) {
        macros::MacArrayEnsure(doc)->procedures = names;
    }
    return 0;
}

namespace {

// The object's script compiled for the save: through the editor when it is
// bound (a failure asks the compile question, request 17), else here.
uint32_t CompileForSave(DocumentRecord* doc, AScriptObject* wrapper) {
    using Entry = uint32_t (*)(void*, void*, void*, uintptr_t);
    auto entry = reinterpret_cast<Entry>(ScriptEditorEntry(kEditorEntryCompileObject));
    std::string text;
    // A source that is not script text is named here and not compiled.
    if (entry && ReadSource(wrapper, &text) == Source::Text)
        return entry(ScriptEditorWorkspace(), doc, wrapper, kCompileAsks);
    // With the editor bound, this path is left for missing and unreadable sources. They do not
    // reach the error callback, so they give 0 and the caller drops their change mark.
    bool failed = false, readable = true;
    Compile(
        wrapper,
        [&failed](const scriptengine::ErrorReport&) {
            failed = true;
            ScrAskScriptChange();
        },
        &readable);
    return failed ? 1 : 0;
}

}  // namespace

int ScrCompileChangedScripts(DocumentRecord* doc) {
    const std::vector<AScriptObject*> changed = ScrChangedScripts(doc);
    if (changed.empty()) return 0;
    // The state must not be 0 on entry to the loop, as 0 after a compile is read as the choice to
    // correct the script. That choice ends the loop with 1 and leaves the remaining scripts
    // marked. A script that failed stays marked too, so the next save tries it again.
    ScrSetEngineState(kStateCompiling);
    for (AScriptObject* wrapper : changed) {
        // A script that compiles is not compiled again by the next save.
        if (CompileForSave(doc, wrapper) == 0) ScrForgetChangedScript(wrapper);
        if (ScrEngineState() == 0) {
            // The user corrects it: the editor shows the script.
            using Entry = uint32_t (*)(void*, void*, uintptr_t);
            if (auto show = reinterpret_cast<Entry>(ScriptEditorEntry(kEditorEntryDocumentScripts)))
                show(ScriptEditorWorkspace(), CurrentView().document, kShowScripts);
            return 1;
        }
    }
    ScrSetEngineState(0);
    return 0;
}

int ScrCallBusy(void* workspace, DocumentRecord* doc, int kind) {
    using Entry = uint32_t (*)(void*, void*, uintptr_t);
    auto entry = reinterpret_cast<Entry>(ScriptEditorEntry(kEditorEntryDocumentScripts));
    // The busy state lasts until the function returns, so the check for kStateErrorMet below still
    // sees what was set during the call; the old state comes back only after it.
    BusyState busy(kStateBusy);
    if (ScrDebuggerInterface* debugger = ScrBoundDebugger()) debugger->AboutToRun(CurrentView().document);
    if (entry) entry(workspace, doc, static_cast<uintptr_t>(kind));
    if (ScrEngineState() == kStateErrorMet) MessageBeep(MB_OK);
    return 1;
}

int ScrCompileScripts(void* workspace, DocumentRecord* doc) {
    using Entry = uint32_t (*)(void*, void*);
    auto entry = reinterpret_cast<Entry>(ScriptEditorEntry(kEditorEntryCompileDocument));
    BusyState busy(kStateCompiling);
    if (entry) entry(workspace, doc);
    if (ScrDebuggerInterface* debugger = ScrBoundDebugger()) debugger->Compiled(CurrentView().document);
    return 1;
}

int ScrOpenedDocumentKind(const DocumentRecord* doc) {
    // The threshold itself counts as new: 0x8000012E gives 8 and 0x8000012D gives 2, as does a
    // null document.
    return doc && doc->formatVersion >= kFirstVersionWithScriptKinds ? kOpenedDocument : kOpenedOlderDocument;
}

uint32_t ScrPrepareScriptsOf(const std::vector<DocumentRecord*>& docs) {
    using Entry = uint32_t (*)(void*, void*, void*, uintptr_t);
    auto entry = reinterpret_cast<Entry>(ScriptEditorEntry(kEditorEntryCompileObject));
    if (!entry) return 0;
    // A failure does not stop the loop. With statuses 0, 5 and 7 the answer is 5, while
    // AppSetScriptState last received 7.
    uint32_t first = 0;
    for (DocumentRecord* doc : docs) {
        AScriptObject* script = ScrDocumentScriptObject(doc);
        if (!script) continue;
        const uint32_t status = entry(ScriptEditorWorkspace(), doc, script, 0);
        AppSetScriptState(static_cast<int>(status));
        if (status && !first) first = status;
    }
    return first;
}

uint32_t ScrPrepareWindowScripts() {
    std::vector<DocumentRecord*> docs;
    for (const docopen::OpenDocument& open : docopen::OpenDocuments())
        if (open.window) docs.push_back(open.document);
    return ScrPrepareScriptsOf(docs);
}

int ScrNewScriptStorage(DocumentRecord* doc) { return docio::DocNewScriptStorage(doc); }

// A class has its own events and those of the classes it derives from (a
// Form's view timer is View's UserTimer).
std::string ScrEventName(const AScriptObject* wrapper, uint32_t eventId) {
    if (!wrapper) return {};
    // The search starts at the wrapper's own class, so its event wins over one with the same id in
    // a base. It ends at a base of 0 or an unknown class, which gives an empty name.
    for (int c = wrapper->ClassNumber(); c;) {
        for (const ScriptMember& member : ScriptClassMembers(c))
            if (member.kind == MemberKind::Event && member.id == eventId) return member.name;
        const ScriptClassInfo* info = ScriptClassByNumber(c);
        c = info ? info->base : 0;
    }
    return {};
}

uint32_t ScrFireEventRequest(const ScrEventRequest& request) {
    AScriptObject* wrapper = request.wrapper;
    if (!wrapper || !ScrWrapperLive(wrapper)) return 0;
    auto* doc = static_cast<DocumentRecord*>(request.document ? request.document : wrapper->OwningDocument());
    const std::string name = ScrEventName(wrapper, request.eventId);
    scriptengine::EngineInstance* instance = ScriptEngineInstance();
    if (name.empty() || !instance) return 0;
    bool readable = true;
    const std::shared_ptr<CompiledModule> module = Compile(wrapper, &ScrReportRunError, &readable);
    int index = 0;
    // FindProcedure answers nonzero when the module has no procedure named after the event. An
    // event without a handler is no error and gives 0, and because permission is asked only
    // afterwards, it raises no question either.
    if (!module || instance->FindProcedure(*module, name, &index)) return 0;
    if (!ScrMayRunDocumentScript(doc, ScriptRunWay::Event, name.c_str())) return 0;
    std::vector<scriptengine::Value> args(request.arguments.size());
    for (size_t i = 0; i < args.size(); ++i)
        instance->RecordToValue(request.arguments[i], scriptengine::kTypeVariant, &args[i]);
    return RunCompiled(*module, name, args);
}

// Until this has run, loading, saving and closing a document do not reach the code above. Macros
// come in through RunFromMacro and events through ScrFireEventRequest, and both paths ask
// ScrMayRunDocumentScript before a procedure runs.
void ScrInstallDocumentScripts() {
    ScrInstallEditorFrame();
    docio::ScriptStorageHooks hooks;
    hooks.loaded = &Loaded;
    hooks.forgetting = &Forgetting;
    hooks.beforeSave = &ScrCompileChangedScripts;
    docio::DocSetScriptStorageHooks(hooks);
    ScrInstallHostNeighbour();
    macros::MacInstallProcedureRunner(&RunFromMacro);
    SetScrEventFiring(&ScrFireEventRequest);
    ScrSetWrapperGoneHook(&WrapperGone);
    SetScriptGlobalObjects(&GlobalObject);
    ScrApplicationServices application;
    application.currentDocument = &CurrentDocument;
    application.openDocuments = &OpenDocumentRecords;
    application.openDocument = &OpenDocumentFile;
    application.runProcedure = &RunWithArgument;
    application.createTable = &CreateTableFromScript;
    application.deleteTable = &DeleteTableFromScript;
    SetScrApplicationServices(application);
    ScrInstallSchemaServices(&CurrentDocument);
}

}  // namespace app::script
