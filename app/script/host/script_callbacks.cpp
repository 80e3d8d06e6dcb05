/*
 * Answers the requests that the script engine and its editor make of the program, all through
 * ScrEngineCallback, which switches on the request number. What `argument` and `result` point to
 * depends on the request, and the return value is a status, not the answer. Two things outlive a
 * call: the run and break flags, which also decide whether the main window takes input, and the
 * event lists kept for each wrapper. Object requests walk the document's wrappers through Target,
 * while module requests pass a handle from opening through reading or writing to closing.
 */
#include "script_callbacks.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app_services.h"
#include "app_state.h"
#include "editor_requests.h"
#include "icon_bar_manager.h"
#include "macro_recorder.h"
#include "macro_recorder_host.h"
#include "message_box.h"
#include "msg_args.h"
#include "neighbours.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "save_commands.h"
#include "script_editor_run.h"
#include "script_document.h"
#include "script_editor_commands.h"
#include "script_editor_frame.h"
#include "script_editor_print.h"
#include "script_procedures.h"
#include "script_program.h"
#include "script_modules.h"
#include "script_object.h"
#include "script_registry.h"
#include "script_yield.h"
#include "view_context.h"

namespace app::script {

namespace {

constexpr uint32_t kEditorBusyStatus = 1032;  // the script runs and cannot be changed

// Editor entry `position` with the workspace, the document and a number.
uint32_t CallEditorEntry(int position, const DocumentRecord* doc, uintptr_t number) {
    using EntryFn = uint32_t (*)(void*, const void*, uintptr_t);
    // A missing entry answers 0, which callers cannot tell from an entry that returned 0.
    auto entry = reinterpret_cast<EntryFn>(ScriptEditorEntry(position));
    return entry ? entry(ScriptEditorWorkspace(), doc, number) : 0;
}

struct RunFlags {
    bool running = false;
    bool breakMode = false;
};
RunFlags& Flags() {
    static RunFlags flags;
    return flags;
}

// The key is the wrapper's address, so ScrForgetEventList has to be called when a wrapper goes;
// otherwise a new wrapper at the same address would inherit the old list.
std::map<const AScriptObject*, std::vector<uint32_t>>& EventLists() {
    static std::map<const AScriptObject*, std::vector<uint32_t>> lists;
    return lists;
}

// Adds or removes one event id. Adding 5 twice leaves a single 5, and removing an id that is not
// listed changes nothing.
void ChangeEventList(const ScrEventListRecord* record) {
    if (!record || !ScrWrapperLive(record->wrapper)) return;
    std::vector<uint32_t>& list = EventLists()[record->wrapper];
    auto at = std::find(list.begin(), list.end(), record->eventId);
    // push_back may invalidate `at`, but the next line tests record->add first and so does not
    // touch it after an addition.
    if (record->add && at == list.end()) list.push_back(record->eventId);
    if (!record->add && at != list.end()) list.erase(at);
    // Indexing the map above creates an entry even for a removal. Dropping empty ones means that
    // ScrObjectEventList answers null, not an empty list, for a wrapper without events.
    if (list.empty()) EventLists().erase(record->wrapper);
}

// Requests 19 and 20: the text in a box titled with string 11002 (there is
// no script editor frame or in-place frame to own it here).
void ShowScriptText(const char* text) {
    const std::string title = UtilLoadText(kStrScriptMessageTitle);
    DlgMessageBox(App().mainWindow, text ? text : "", title.c_str(), MB_ICONEXCLAMATION, 0);
}

struct ChoiceState {
    const ScrChoiceTexts* texts;
};

INT_PTR CALLBACK ChoiceProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        const auto* texts = reinterpret_cast<const ScrChoiceTexts*>(lParam);
        char format[512] = {}, text[1024] = {};
        // The text control's own text from the dialog resource is the format; it is read, filled
        // in and written back over itself.
        GetDlgItemTextA(dialog, kChoiceText, format, sizeof format);
        FormatMessageText(text, sizeof text, format,
                          {MsgArg(texts && texts->first ? texts->first : ""),
                           MsgArg(texts && texts->second ? texts->second : "")});
        SetDlgItemTextA(dialog, kChoiceText, text);
        return TRUE;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        // The four button ids must be consecutive: the third one, kChoiceFirstButton + 2, ends the
        // dialog with 3.
        if (id >= kChoiceFirstButton && id < kChoiceFirstButton + 4) {
            EndDialog(dialog, id - kChoiceFirstButton + 1);
            return TRUE;
        }
        return FALSE;
    }
    default: return FALSE;
    }
}

// Request 21: the dialog's own text with the two texts put in; its four
// buttons answer 1 to 4.
int RunChoice(const ScrChoiceTexts* texts) {
    // The active window is preferred as owner because the request may come from an editor window;
    // the main window serves when this thread has none active.
    HWND owner = GetActiveWindow();
    const INT_PTR answer = Neighbour().dialogs->DlgBoxParam(App().resources, kDlgScriptChoice,
                                                            owner ? owner : App().mainWindow, ChoiceProc,
                                                            reinterpret_cast<LPARAM>(texts));
    // A dialog that could not be opened gives a value outside 1 to 4, which becomes 0, meaning no
    // choice.
    return answer >= 1 && answer <= 4 ? static_cast<int>(answer) : 0;
}

// Requests 25 to 27: while a script runs or waits in the debugger the main
// window takes no input.
void SetRunning(bool running, bool breakMode) {
    // Both flags are replaced together, so the window's state follows from this call alone and a
    // stop request enables it again whichever state came before.
    Flags().running = running;
    Flags().breakMode = breakMode;
    if (running || breakMode) ScrClearBreak();
    if (App().mainWindow) EnableWindow(App().mainWindow, !(running || breakMode));
}

bool EndsWith(const char* name, const char* ending) {
    const size_t n = std::strlen(name), e = std::strlen(ending);
    // The length test comes first so that name + n - e cannot point before the start of a short
    // name; case is ignored, so ".QSO" fits too.
    return n >= e && strcasecmp(name + n - e, ending) == 0;
}

// Request 57: the file-name part of the document's path.
void DocumentFileName(const DocumentRecord* doc, char* out) {
    if (!out) return;
    // strnlen stops at the end of the array, so a name that fills it without a final zero is still
    // read within bounds.
    const std::string path = doc ? std::string(doc->name, strnlen(doc->name, sizeof doc->name)) : std::string();
    const size_t slash = path.find_last_of("\\/");
    // A path "C:\work\plan.doc" gives "plan.doc", and no document gives "". The caller's buffer
    // must hold kDocumentFileNameMax + 1 bytes; a longer name is cut.
    std::snprintf(out, kDocumentFileNameMax + 1, "%s", path.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
}

// A document's top level is a chain: the holder of its global script, then
// the Document.
AScriptObject* TopFirst(const DocumentRecord* doc) { return ScrDocumentScriptObject(doc); }
AScriptObject* TopLast(DocumentRecord* doc) { return ScrDocumentWrapper(doc, false); }

// The two top-level objects are chained here by hand, not by sibling links, so they are tested
// before nextSibling() is used. Previous mirrors this and must change with it.
AScriptObject* Next(DocumentRecord* doc, AScriptObject* wrapper) {
    if (wrapper == TopFirst(doc)) return TopLast(doc);
    if (wrapper == TopLast(doc)) return nullptr;
    return wrapper->nextSibling();
}

AScriptObject* Previous(DocumentRecord* doc, AScriptObject* wrapper) {
    if (wrapper == TopLast(doc)) return TopFirst(doc);
    if (wrapper == TopFirst(doc)) return nullptr;
    return wrapper->previousSibling();
}

// Finds the wrapper an object request asks for, or null. From no wrapper, first child gives the
// global script's holder, next gives the Document, and next again gives null, which ends the walk.
AScriptObject* Target(DocumentRecord* doc, int request, AScriptObject* wrapper) {
    // A wrapper that is no longer live counts as none, so a first-child or last-child request on
    // it answers with the document's top level.
    if (wrapper && !ScrWrapperLive(wrapper)) wrapper = nullptr;
    switch (request) {
    case kReqFirstChild: return wrapper ? wrapper->firstChild() : TopFirst(doc);
    case kReqLastChild: return wrapper ? wrapper->lastChild() : TopLast(doc);
    case kReqNextObject: return wrapper ? Next(doc, wrapper) : nullptr;
    case kReqPreviousObject: return wrapper ? Previous(doc, wrapper) : nullptr;
    case kReqParentObject: return wrapper ? wrapper->Parent() : nullptr;
    case kReqSelf: return wrapper;
    case kReqScriptObjectIdentity: return TopFirst(doc);
    default: return nullptr;
    }
}

}  // namespace

// Answers 1 when scripts may be changed and 0 when not, moving the engine state on the way. States
// 0 and 4 pass silently, 3 beeps once and becomes 4, 2 beeps and refuses, and 1 asks the user.
int ScrAskScriptChange() {
    int state = ScrEngineState();
    // State 2 skips the access check, so after one refusal with a message later attempts only
    // beep.
    if (state != 2 && !ViewCheckDesignAccess(CurrentView().layout, 0)) {
        ScrSetEngineState(2);
        ShowMessageId(kMsgScriptsHaveErrors, MB_OK | MB_ICONEXCLAMATION, {});
        return 0;
    }
    if (state != 0 && state != 4) MessageBeep(MB_OK);
    if (state == 3) ScrSetEngineState(state = 4);
    if (state == 1) {
        const bool correct = ShowMessageId(kMsgScriptsHaveErrors, MB_YESNO | MB_ICONQUESTION, {}) == IDYES;
        // Yes goes to state 0 and allows the change; No goes to 2, so the question is not put
        // again while that state lasts.
        ScrSetEngineState(correct ? 0 : 2);
        return correct ? 1 : 0;
    }
    return state == 2 ? 0 : 1;
}

// The pointer leads into the map itself, so it holds only until the list is emptied or forgotten;
// do not keep it across either.
const std::vector<uint32_t>* ScrObjectEventList(const AScriptObject* wrapper) {
    auto it = EventLists().find(wrapper);
    return it == EventLists().end() ? nullptr : &it->second;
}

void ScrForgetEventList(const AScriptObject* wrapper) { EventLists().erase(wrapper); }

bool ScrScriptRunning() { return Flags().running; }
bool ScrScriptInBreakMode() { return Flags().breakMode; }

// A null `result` is tolerated by most requests, which then do their work without giving an
// answer. Where a request fills a text buffer, the caller must provide kDocumentFileNameMax + 1
// bytes.
uint32_t ScrEngineCallback(void*, DocumentRecord* doc, int request, void* argument, void* result) {
    switch (request) {
    case kReqEventList: ChangeEventList(static_cast<const ScrEventListRecord*>(argument)); return 0;
    case kReqImportModule: {
        // Only the stand-in's own module files are imported (there is no
        // editor to take them here); another engine's ".vlx" is refused;
        // any other name answers as request 50.
        const auto* name = static_cast<const char*>(argument);
        if (name && (EndsWith(name, ".qso") || EndsWith(name, ".vlx"))) return 0;
        return ScrEngineCallback(nullptr, doc, kReqScriptObjectIdentity, nullptr, result);
    }
    case kReqDesignQuestion:
        if (result) *static_cast<int*>(result) = ScrAskScriptChange();
        return 0;
    case kReqDesignChange: {
        const bool may = ViewCheckDesignAccess(CurrentView().layout, 1) != 0;
        if (!may) ShowScriptText(static_cast<const char*>(argument));
        if (result) *static_cast<int*>(result) = may ? 1 : 0;
        return 0;
    }
    // Unlike the design-change request, this one checks nothing: it shows the text and the answer
    // is always 0.
    case kReqRefuseChange:
        ShowScriptText(static_cast<const char*>(argument));
        if (result) *static_cast<int*>(result) = 0;
        return 0;
    case kReqChoice: {
        const int answer = RunChoice(static_cast<const ScrChoiceTexts*>(argument));
        if (result) *static_cast<int*>(result) = answer;
        return 0;
    }
    // The roles are turned round here: `argument` is the list to extend and `result` carries the
    // record to read. Nothing is added unless a, b and text are all set.
    case kReqAddText: {
        auto* list = static_cast<std::vector<std::string>*>(argument);
        const auto* record = static_cast<const ScrAddTextRecord*>(result);
        if (list && record && record->a && record->b && record->text) list->emplace_back(record->text);
        return 0;
    }
    case kReqBreakMode: SetRunning(false, true); return 0;
    case kReqRunning: SetRunning(true, false); return 0;
    case kReqStopped: SetRunning(false, false); return 0;
    case kReqSaveForEditor:
        if (doc) {
            doc->flags |= kDocModified;
            docopen::SaveToItsFile(doc);
            ScrCompileScripts(ScriptEditorWorkspace(), doc);
        }
        return 0;
    case kReqEditorIconBar:
        // Argument 2: the editor's script runs (its bar shows the run set).
        if (HWND frame = ScrFindEditorFrame(doc)) {
            IconBarLoadScriptSet(frame, reinterpret_cast<uintptr_t>(argument) == 2);
            // The size message makes the frame lay itself out again around the changed bar. It is
            // posted, so that happens after this request has returned, and it carries no
            // dimensions.
            PostMessageA(frame, WM_SIZE, SIZE_RESTORED, 0);
        }
        return 0;
    case kReqCreateEditorFrame:
        if (result) *static_cast<HWND*>(result) = ScrCreateEditorFrame(doc);
        return 0;
    case kReqCloseEditorFrame:
        // WM_CLOSE is sent, not posted, so the frame has dealt with it before the request returns.
        if (HWND frame = ScrFindEditorFrame(doc)) SendMessageA(frame, WM_CLOSE, 0, 0);
        return 0;
    case kReqShowEditorHost:
        if (auto* host = static_cast<HWND>(argument)) {
            ShowWindow(host, SW_SHOW);
            SetFocus(host);
        }
        return 0;
    case kReqMainWindow:
        if (result) *static_cast<HWND*>(result) = App().mainWindow;
        return 0;
    case kReqFocusWindow: SetFocus(static_cast<HWND>(argument)); return 0;
    case kReqEditorHelp: {
        const auto* help = static_cast<const ScrEditorHelpRecord*>(argument);
        if (help) ScrOpenEditorHelp(help->file ? help->file : "", help->helpId);
        return 0;
    }
    case kReqEditorContextMenu:
        if (HWND frame = ScrFindEditorFrame(doc)) {
            POINT at{};
            GetCursorPos(&at);
            ScrShowEditorContextMenu(frame, at);
        }
        return 0;
    case kReqOpenEditorValue: {
        const auto* record = static_cast<const scriptengine::OpenEditorRecord*>(argument);
        // A missing record and one marked as not present both clear the value by passing null.
        ScrSetOpenEditorValue(record && record->present ? record->value : nullptr);
        return 0;
    }
    case kReqTemplateDialog: ScrTemplateDialog(doc); return 0;
    case kReqEditorEntry14:
    case kReqEditorEntry15:
        CallEditorEntry(request == kReqEditorEntry14 ? 14 : 15, doc, 2);
        return 0;
    case kReqEditorEntry22: {
        const uint32_t status = CallEditorEntry(22, doc, 0);
        // The state is stored before the message box opens, because the box runs its own message
        // loop and other code may look at the state meanwhile.
        AppSetScriptState(static_cast<int>(status));
        if (status == kEditorBusyStatus) ShowMessageId(kMsgScriptBusy, MB_OK | MB_ICONEXCLAMATION, {});
        return 0;
    }
    case kReqStopRecorder:
        macros::MacAppRecorder().Stop();
        AppRequestMenuRefresh();
        return 0;
    case kReqRecordIntoEditor:
        // The target is set before recording starts, so that the first recorded step already has
        // its destination.
        macros::MacAppRecorder().SetTarget(2, std::string());
        macros::MacAppRecorder().Start();
        AppRequestMenuRefresh();
        return 0;
    case kReqPrintScript:
        if (doc) ScrPrintScript(ScrFindEditorFrame(doc), doc);
        return 0;
    case kReqNothing: return 0;
    case kReqDocumentFileName: DocumentFileName(doc, static_cast<char*>(result)); return 0;
    case kReqHelpFileStem:
        // With an argument given, the buffer is left untouched although the status is still 0.
        if (!argument && result)
            std::snprintf(static_cast<char*>(result), kDocumentFileNameMax + 1, "%s", ScrScriptHelpStem().c_str());
        return 0;
    case kReqFirstChild:
    case kReqLastChild:
    case kReqNextObject:
    case kReqPreviousObject:
    case kReqParentObject:
    case kReqSelf:
    case kReqScriptObjectIdentity: {
        AScriptObject* target = Target(doc, request, static_cast<AScriptObject*>(argument));
        // This status also ends a walk over siblings or parents, so callers should expect it as a
        // normal answer.
        if (!target || !result) return kReqNoObject;
        *static_cast<ScrIdentity*>(result) = target->Identity();
        return 0;
    }
    case kReqModuleNames: {
        // Every object's script sees the document's globals, except the
        // globals' own.
        auto* list = new ScrModuleNameList;
        auto* wrapper = static_cast<AScriptObject*>(argument);
        // Only the globals' own holder gets an empty list; a null wrapper gets the name as well.
        // The list belongs to the caller until kReqFreeModuleNames hands it back.
        if (!wrapper || wrapper != TopFirst(doc)) list->names.push_back(kGlobalsScriptName);
        *static_cast<ScrModuleNameList**>(result) = list;
        return 0;
    }
    case kReqNextModuleName: {
        auto* list = static_cast<ScrModuleNameList*>(argument);
        // Each call moves the list's position on, so a list of one name answers that name and then
        // null. The text lies inside the list and is valid only until the list is freed.
        const char* name = list && list->position < list->names.size() ? list->names[list->position++].c_str() : nullptr;
        if (result) *static_cast<const char**>(result) = name;
        return 0;
    }
    case kReqFreeModuleNames: delete static_cast<ScrModuleNameList*>(argument); return 0;
    case kReqOpenModule: {
        const auto* r = static_cast<const ScrModuleRequest*>(argument);
        // Null stands for a missing request record or a module that did not open. A handle that is
        // given out has to come back through kReqCloseModule.
        ScrModuleHandle* handle = r ? ScrOpenModule(r->wrapper, r->kind, r->write != 0) : nullptr;
        if (result) *static_cast<ScrModuleHandle**>(result) = handle;
        return 0;
    }
    case kReqModuleSize:
        if (result) *static_cast<uint32_t*>(result) = ScrModuleSize(static_cast<ScrModuleHandle*>(argument));
        return 0;
    case kReqReadModule: {
        auto* transfer = static_cast<ScrTransferRecord*>(result);
        // The handle comes in `argument`, while `result` brings the buffer and its size and takes
        // back the number of bytes read.
        if (transfer) transfer->done = ScrReadModule(static_cast<ScrModuleHandle*>(argument), transfer->buffer, transfer->count);
        return 0;
    }
    case kReqWriteModule: {
        auto* transfer = static_cast<ScrTransferRecord*>(result);
        if (!transfer) return kModuleWriteFailed;
        // Here the write's own status is returned, so a nonzero answer means something other than
        // an unknown request; the count written goes into the record.
        return ScrWriteModule(static_cast<ScrModuleHandle*>(argument), transfer->buffer, transfer->count, &transfer->done);
    }
    case kReqCloseModule: ScrCloseModule(static_cast<ScrModuleHandle*>(argument)); return 0;
    default: return kReqUnknown;
    }
}

}  // namespace app::script
