// The script editor's run and debug commands: running the procedure at the
// caret, ending a run, the debugger's commands (handed to the editor's
// entries), context help and starting the script debugger.
#pragma once

#include <cstdint>
#include <string>

#include "document_records.h"
#include "platform/win32.h"

namespace app::script {

inline constexpr int kMsgScriptBusy = 11006;       // the script cannot be changed while it runs
inline constexpr int kMsgUpgradeForDebugger = -9991;
inline constexpr uint32_t kDebuggerFileVersion = 0x80000136u;

// Commands 1308, 1325 to 1351 and 1997 for the frame's document; false for
// any other command.
bool ScrEditorRunCommand(HWND frame, const DocumentRecord* doc, UINT command);

// Command 1997: context help from editor entry 76; the help file and
// window follow the help id. What WinHelp was asked, for the checks.
struct ScrHelpCall {
    std::string file, key;  // the key: the word looked up
    UINT command = 0;
    uintptr_t data = 0;
};
ScrHelpCall ScrEditorContextHelp(const DocumentRecord* doc);
// The script help's file stem for the program's language (request 58).
std::string ScrScriptHelpStem();
// Request 38: help id `helpId` of `file`, in the window its id range
// gives within the script help (any other file: the overview window).
ScrHelpCall ScrOpenEditorHelp(const std::string& file, uint32_t helpId);

// Command 1359: starts the script debugger for the current document: with
// design access; a document of an older file version is upgraded first
// after question -9991 (No ends the command). 0 when refused.
int ScrStartDebugger(DocumentRecord* doc);

}  // namespace app::script
