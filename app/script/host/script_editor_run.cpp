/*
 * Carries the editor's run, debug, find and help commands to the editor library and starts the
 * debugger. ScrEditorRunCommand maps a command number to a library entry, in some cases asking a
 * state entry first to choose the argument. The library calls go through RunEntryCall, which adds
 * the workspace and the document. Context help asks the library for a file and an id, then goes to
 * WinHelp or to the main window. ScrStartDebugger stands apart: it checks design access and the
 * document's file version before it opens the debugger.
 */
#include "script_editor_run.h"

#include <cstring>
#include <string>

#include "app_services.h"
#include "app_state.h"
#include "script_callbacks.h"
#include "editor_requests.h"
#include "dispatcher.h"
#include "doc_layout.h"
#include "message_box.h"
#include "platform/win_help.h"
#include "platform/win_user.h"
#include "script_debugger.h"
#include "script_editor_rules.h"
#include "script_program.h"
#include "view_context.h"

namespace app::script {
namespace {

// ScrStartDebugger upgrades documents to this version; if it were not the current one, an upgraded
// document could still count as older and the question would come again.
static_assert(kDebuggerFileVersion == docfile::kVersionCurrent);

constexpr uint32_t kRunBusyStatus = 1032;   // a run of the workspace is under way
constexpr size_t kContextHelpFileMax = 259, kContextHelpWordMax = 127;

// Editor entries by table position.
enum : int {
    kRunEntryFirst = 40,
    kRunEntryState = 50,
    kRunEntryBookmarks = 52,
    kRunEntryFindDialog = 59,
    kRunEntryFindAgain = 60,
    kRunEntryHasSelection = 61,
    kRunEntrySelectedText = 62,
    kRunEntryWordAtCaret = 63,
    kRunEntryBreakpointState = 65,
    kRunEntryBreakpoint = 66,
    kRunEntryWatch = 67,
    kRunEntryStatementState = 68,
    kRunEntryStatement = 69,
    kRunEntryCallStack = 70,
    kRunEntryWatchWindow = 71,
    kRunEntryContextHelp = 76,
};

// The argument types form the entry's signature, so callers must pass the exact widths, as in
// uint32_t{1}; another integer type would call through a different function type. An absent entry
// answers 0.
template <typename... Args>
uint32_t RunEntryCall(int position, const DocumentRecord* doc, Args... args) {
    using EntryFn = uint32_t (*)(void*, const void*, Args...);
    auto entry = reinterpret_cast<EntryFn>(ScriptEditorEntry(position));
    return entry ? entry(ScriptEditorWorkspace(), doc, args...) : 0;
}

bool AnswerHasBit2(uint32_t answer) { return (answer & 0x4) != 0; }

// Commands 1340 to 1344: run, break, end and the two steps; a run that
// cannot start while another runs says so.
void RunOrBreakCommand(const DocumentRecord* doc, UINT command) {
    // 1340 to 1344 map to entries 40 to 44 in order, so 1342 calls 42. The status is recorded
    // before the busy message is shown.
    const uint32_t status = RunEntryCall(kRunEntryFirst + static_cast<int>(command - 1340), doc);
    AppSetScriptState(static_cast<int>(status));
    if (status == kRunBusyStatus) ShowMessageId(kMsgScriptBusy, MB_OK | MB_ICONEXCLAMATION, {});
}

std::string ContextHelpWord(const DocumentRecord* doc) {
    char word[kContextHelpWordMax + 1] = {};
    // Answer 1 picks the selected text, any other answer the word at the caret. A nonzero answer
    // from that second call gives an empty word.
    const int entry = RunEntryCall(kRunEntryHasSelection, doc) == 1 ? kRunEntrySelectedText : kRunEntryWordAtCaret;
    if (RunEntryCall(entry, doc, word, static_cast<uintptr_t>(sizeof word)) != 0) return std::string();
    return std::string(word, strnlen(word, sizeof word));
}

}  // namespace

std::string ScrScriptHelpStem() { return std::string("QVSN60") + App().languageCode; }

ScrHelpCall ScrEditorContextHelp(const DocumentRecord* doc) {
    ScrHelpCall call;
    char file[kContextHelpFileMax + 1] = {};
    uint32_t helpId = 0;
    if (RunEntryCall(kRunEntryContextHelp, doc, file, static_cast<uintptr_t>(kContextHelpFileMax), &helpId) != 0) return call;
    if (helpId == scriptengine::kHelpContents) {
        // The main frame's Help > Contents.
        call.command = HELP_CONTENTS;
        // Posted, not sent, so this command finishes before the main window acts on it.
        if (App().mainWindow) PostMessageA(App().mainWindow, WM_COMMAND, kCmdHelpFinder, 0);
        return call;
    }
    std::string name(file, strnlen(file, sizeof file));
    // With no file named by the library, the script help in the program's language is used.
    if (name.empty()) name = ScrScriptHelpStem();
    if (helpId != scriptengine::kHelpSelectedWord) return ScrOpenEditorHelp(name, helpId);
    call.file = name + ScrHelpWindow(name, ScrScriptHelpStem(), helpId);
    {
        // The word is looked up in the script help's index.
        call.key = ContextHelpWord(doc);
        // HELP_PARTIALKEY takes a pointer to the word, unlike HELP_CONTEXT, whose data is the id
        // itself.
        call.command = HELP_PARTIALKEY;
        call.data = reinterpret_cast<uintptr_t>(call.key.c_str());
    }
    WinHelpA(App().mainWindow, call.file.c_str(), call.command, call.data);
    return call;
}

// The window name is joined to the file name: id 62000 of the script help opens in ">Classdef",
// the same id of another file in ">Overview".
ScrHelpCall ScrOpenEditorHelp(const std::string& file, uint32_t helpId) {
    ScrHelpCall call;
    call.file = file + ScrHelpWindow(file, ScrScriptHelpStem(), helpId);
    call.command = HELP_CONTEXT;
    call.data = helpId;
    WinHelpA(App().mainWindow, call.file.c_str(), call.command, call.data);
    return call;
}

// True means the command number is known here, whatever the library answered; false leaves it to
// the caller.
bool ScrEditorRunCommand(HWND frame, const DocumentRecord* doc, UINT command) {
    (void)frame;
    switch (command) {
    case 1308: {
        // Entry 61 is asked before and after the dialog; if its answer has not changed, entry 60
        // is called as well.
        const uint32_t before = RunEntryCall(kRunEntryHasSelection, doc);
        RunEntryCall(kRunEntryFindDialog, doc);
        if (RunEntryCall(kRunEntryHasSelection, doc) == before) RunEntryCall(kRunEntryFindAgain, doc);
        return true;
    }
    case 1325: RunEntryCall(kRunEntryWatchWindow, doc); return true;
    case 1326: RunEntryCall(kRunEntryCallStack, doc); return true;
    case 1328: RunEntryCall(kRunEntryBookmarks, doc); return true;
    // The state numbers do not follow the command numbers: 1331 passes 2 while 1329 passes 3.
    case 1327: RunEntryCall(kRunEntryState, doc, uint32_t{1}); return true;
    case 1329: RunEntryCall(kRunEntryState, doc, uint32_t{3}); return true;
    case 1330: RunEntryCall(kRunEntryState, doc, uint32_t{4}); return true;
    case 1331: RunEntryCall(kRunEntryState, doc, uint32_t{2}); return true;
    case 1332: RunEntryCall(kRunEntryState, doc, uint32_t{5}); return true;
    case 1340: case 1341: case 1342: case 1343: case 1344: RunOrBreakCommand(doc, command); return true;
    // State 1 passes 4, any other state passes 1.
    case 1345: RunEntryCall(kRunEntryBreakpoint, doc, uint32_t{RunEntryCall(kRunEntryBreakpointState, doc) == 1 ? 4u : 1u}); return true;
    case 1346: RunEntryCall(kRunEntryBreakpoint, doc, uint32_t{1}); return true;
    case 1347: {
        const uint32_t state = RunEntryCall(kRunEntryBreakpointState, doc);
        // State 1 does nothing. A state with bit 2 set, such as 4, passes 2, and one without it,
        // such as 0, passes 4.
        if (state != 1) RunEntryCall(kRunEntryWatch, doc, uint32_t{AnswerHasBit2(state) ? 2u : 4u});
        return true;
    }
    case 1348:
        if (RunEntryCall(kRunEntryBreakpointState, doc) != 1) RunEntryCall(kRunEntryWatch, doc, uint32_t{4});
        return true;
    case 1349: RunEntryCall(kRunEntryStatement, doc, uint32_t{1}); return true;
    // The answer of entry 68 decides: 4 has bit 2 set and passes 2, 0 passes 4.
    case 1350: RunEntryCall(kRunEntryStatement, doc, uint32_t{AnswerHasBit2(RunEntryCall(kRunEntryStatementState, doc)) ? 2u : 4u}); return true;
    case 1351: RunEntryCall(kRunEntryStatement, doc, uint32_t{4}); return true;
    case 1997: ScrEditorContextHelp(doc); return true;
    default: return false;
    }
}

// Returns 0 when there is no document or design access is refused. A declined upgrade or a
// debugger that cannot be had still returns 1.
int ScrStartDebugger(DocumentRecord* doc) {
    if (!doc || !ViewCheckDesignAccess(CurrentView().layout, 0)) return 0;
    // A document never read from a file is written in the current version.
    if (docfile::IsOlderVersion(doc->formatVersion)) {
        if (ShowMessageId(kMsgUpgradeForDebugger, MB_YESNO | MB_ICONQUESTION, {}) != IDYES) return 1;
        // The version change alters the document, so it counts as modified; both stay set even if
        // no debugger can be had afterwards.
        doc->flags |= kDocModified;
        doc->formatVersion = kDebuggerFileVersion;
    }
    ScrDebuggerInterface* debugger = ScrInitDebugger();
    if (!debugger) return 1;
    debugger->SetDocument(doc);
    debugger->Open(doc, App().mainWindow);
    return 1;
}

}  // namespace app::script
