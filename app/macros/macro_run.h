// Running macros: the document's run queue and the process-wide flags that
// hold it, the step-command table, the direct runs from menus, view events
// and scripts, and the runner that plays a macro's steps through the
// program's own commands.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "document_records.h"
#include "macro_model.h"
#include "platform/win_types.h"
#include "rec_pos.h"

namespace macros {

// Results of a run besides 0 (completed) and the message numbers a run can
// end with (33008, 33110, 32769, 32800, 32826, 32827).
inline constexpr int kRunStopped = -1;
inline constexpr int kRunNotFound = -2;
inline constexpr int kRunSetFailed = -5;
inline constexpr int kRunNoView = -7;
inline constexpr int kRunClosePosted = -8;
inline constexpr int kRunExportRefused = -9931;
inline constexpr int kRunImportRefused = -9932;

// Option bit of a document: its macros do not run.
inline constexpr uint16_t kDocOptionNoMacros = 0x2000;

// A copy of a record position of the document (null for none).
RecKey MacCopyKey(DocumentRecord* doc, const app::RecPosBuffer* key);

// Process-wide flags; each setter returns the previous value.
bool MacSetQueueEnabled(DocumentRecord* doc, bool on);
bool MacSetQueueReady(bool on);
int MacSetFindResult(int code);
bool MacQueueEnabled();
bool MacQueueReady();
int MacFindResult();

// The step-command table: {870 + step type, command id} pairs of the
// language library's data 26995, read once. A missing table is reported
// (32770) and leaves it empty.
inline constexpr int kResStepCommands = 26995;
inline constexpr int kStepCommandBase = 870;
const std::vector<std::pair<uint16_t, uint16_t>>& MacBuildCommandTable();
void MacFreeCommandTable();
// The command of a step type; 0 when the table has none.
UINT MacStepCommand(int type);

// Appends a request to run macro n with a copy of the key (null: none)
// when queueing is enabled and the current view is not in find mode;
// wakes the loop of a view that waits for it. 1.
int MacQueueRun(DocumentRecord* doc, int n, const app::RecPosBuffer* key);
// The same for code the document brings along that runs without the user
// asking (as its start-up code does): its steps pass the trust gate.
int MacQueueDocumentCode(DocumentRecord* doc, int n);
int QueueRun(DocumentRecord* doc, int n, const app::RecPosBuffer* key, bool documentCode);
// The message filter's turn: runs the requests queued on the document of
// `window` (the current view window, a document child, or a view pane).
int MacProcessRunQueue(HWND window);
// Runs macro n (or script procedure n from 8001) of the document with a
// private copy of the key: the run's result; 0 without running in design
// and find mode; -2 for an unknown number or a crosstab that refuses.
int MacRunInDoc(DocumentRecord* doc, int n, const app::RecPosBuffer* key);
// The same for a request that comes from the document's start-up code.
int RunInDoc(DocumentRecord* doc, int n, const app::RecPosBuffer* key, bool startupCode);
// Runs macro n for the current view window (view and object events).
void MacRunForView(int n);
// The runner; `request` (may be null) gives the key and the first step.
int RunMacro(DocumentRecord* doc, Macro30* macro, const MacRunRequest* request);
// After a commit moved the current record from `old`: queued requests from
// the head keyed on `old` take the view's new current position.
void MacQueueUpdatePositions(DocumentRecord* doc, const app::RecPosBuffer* old, uint32_t length);

// The document's start-up macro (-1 none); from then until its queue is
// first processed, requests queued on it are start-up code.
int MacStartupIndex(DocumentRecord* doc);

// Script procedures run through the script host; a program without it
// answers -2. Tests install their own.
using ProcedureRunner = int (*)(DocumentRecord* doc, const char* name);
void MacInstallProcedureRunner(ProcedureRunner runner);

}  // namespace macros
