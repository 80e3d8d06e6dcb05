// A document's own script: its procedures listed for the macros (numbers
// 8001 and up), found and run by name, run by the macros' Run steps and by
// the events of its objects; each way of running by itself asks the trust
// decision first. Installed into the document code's storage hooks and the
// macro runner by ScrInstallDocumentScripts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document_records.h"
#include "script_event_queue.h"
#include "script_trust.h"

namespace app::script {

// Editor entry 26 compiles one object's script as the document stores it;
// with kCompileAsks a failure asks the compile question (request 17) and a
// script that compiles gets its code module.
inline constexpr int kEditorEntryCompileObject = 26;
inline constexpr uintptr_t kCompileAsks = 8;

class AScriptObject;

// The names of the procedures of an object's script, in the script's
// order; false when the script cannot be read or compiled (a missing
// script has no procedures and is read).
bool ScrObjectProcedures(AScriptObject* wrapper, std::vector<std::string>* names);

// Whether the document's script has a procedure of exactly this name (case
// counts). A document without a script object answers true.
bool ScrHasProcedure(DocumentRecord* doc, const char* name);
// Runs the named procedure of the document's script: -2 without a
// document, script object or name, or when no such procedure exists (the
// engine is not touched); else 0. The caller has decided that it may run.
int ScrRunProcedure(DocumentRecord* doc, const char* name);
// The same when the document runs it by itself: the trust decision first;
// a procedure that may not run answers 0 without running.
int ScrRunDocumentProcedure(DocumentRecord* doc, const char* name, ScriptRunWay way);
// Refreshes the procedure names the document's macro list offers (8001 +
// position), keeping the macros' references to procedures on the same
// names (a procedure that went leaves its references empty). 0 when
// refreshed, 1 otherwise.
int ScrListDocumentProcedures(DocumentRecord* doc);

// The compile pass before a save: the scripts written since the last save
// are compiled; at the first that does not, the user is asked (message
// 8162) whether to correct it: Yes answers 1 and the save stops; No lets
// the save go on without asking again in this pass. Scripts that compiled
// leave the changed set. 0: the save goes on.
int ScrCompileChangedScripts(DocumentRecord* doc);

// The editor's entries that act on a document's scripts, each under the
// busy state (the run state it found is restored after) with the wait
// cursor: ScrCallBusy tells the editor of a document (kind 8 for one of
// format version 0x8000012E or later, 2 for older ones, 4 shows its
// scripts) and beeps when the call met a compile error; ScrCompileScripts
// compiles the document's script as its editor shows it. Both answer 1.
int ScrCallBusy(void* workspace, DocumentRecord* doc, int kind);
int ScrCompileScripts(void* workspace, DocumentRecord* doc);
// The kind ScrCallBusy is given as a document was opened.
int ScrOpenedDocumentKind(const DocumentRecord* doc);
// Compiles the script of every document window's document that has a
// script object (ScrPrepareScriptsOf: of these documents). The first
// failing status, else 0.
uint32_t ScrPrepareWindowScripts();
uint32_t ScrPrepareScriptsOf(const std::vector<DocumentRecord*>& docs);

// A new document gets an empty script storage: 0, 1 on failure.
int ScrNewScriptStorage(DocumentRecord* doc);

// The name of an event of the wrapper's class (its handler's name in the
// object's script); empty when the class has no such event.
std::string ScrEventName(const AScriptObject* wrapper, uint32_t eventId);
// Runs a queued (or immediate) event: the handler of that name in the
// wrapper's script, with the request's arguments, when the document's
// scripts may run for events. Answers the engine's status (0 when there is
// no handler or it may not run).
uint32_t ScrFireEventRequest(const ScrEventRequest& request);

// The storage hooks (a loaded document lists its procedures and names its
// unreadable scripts once; a document that goes lets go of its wrappers),
// the macro runner for procedures (Run steps) and the event firing.
void ScrInstallDocumentScripts();

}  // namespace app::script
