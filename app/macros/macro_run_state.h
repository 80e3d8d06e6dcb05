// The state of one run and the runner's operations the steps use: the stop
// check, sending a command, bringing the record key up to date, committing
// the pending record, and continuing in another macro.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "document_records.h"
#include "macro_model.h"
#include "macro_run.h"
#include "model/view_records.h"
#include "platform/win_types.h"
#include "view_context.h"

namespace macros {

// The current view's instance and layout (null when none).
inline views::ViewInstance* View() { return static_cast<views::ViewInstance*>(app::CurrentView().view); }
inline const views::LayoutRecord* Layout() {
    return static_cast<const views::LayoutRecord*>(app::CurrentView().layout);
}

struct MacRunState {
    DocumentRecord* doc = nullptr;
    AMacroArray* array = nullptr;
    Macro30* macro = nullptr;
    size_t step = 0;       // the step being executed
    size_t next = 0;       // the step to execute after it
    int result = 0;
    RecKey key;
    bool currentFind = false;
    bool keyExists = false;
    bool shownMissingRecord = false;  // message 32809 given in this run
    bool editCommitted = false;
    bool recordCommitted = false;
    bool stopDialogOpen = false;
    bool stopDialogClosedForGood = false;  // after a Message step
    bool paintingUnlockedForGood = false;  // after a Message step that went on in a macro
    bool lastWasTab = false;
    bool startupCode = false;  // the document's start-up code and what it runs

    const char* MacroName() const { return macro ? macro->name.c_str() : ""; }
    int MacroNumber() const { return array ? array->IndexOf(macro) : -1; }
    bool IsLastStep() const { return !macro || step + 1 >= macro->steps.size(); }
};

// The stop check: lets waiting messages through; false once the user (or a
// Message step) asked the run to stop.
bool MacStopCheck(MacRunState& run);
// WM_COMMAND to the main frame with the automation flag; its answer.
LRESULT MacSendCommand(UINT id);
LRESULT MacSendCommand(UINT id, LPARAM lParam);
// The key becomes a copy of the view's current record position (none
// without a record state) and its existence is examined; the
// record-committed mark is cleared.
void MacUpdateKey(MacRunState& run);
// Commits the pending record for a step; the key follows a record that the
// commit moved. 0 when the commit was refused.
int MacCommitForStep(MacRunState& run);
// Continues in macro n of the list from its first step; with `comeBack`
// a return point to the step after the current one is pushed first (not
// after the last step). False when n is not a macro of the list.
bool MacContinueIn(MacRunState& run, int n, bool comeBack);
// The stop dialog closed (painting unlocked) around a step, and opened again.
void MacCloseStopDialog(MacRunState& run);
void MacReopenStopDialog(MacRunState& run);
// Ends the current macro as after its last step.
inline void MacEndCurrentMacro(MacRunState& run) { run.next = run.macro ? run.macro->steps.size() : 0; }

// Executes the current step of the run (run.step); sets run.result and
// run.next.
void MacExecuteStep(MacRunState& run);

// Whether the view's option word has the refused state (flag 0x8) outside
// find mode.
bool MacViewRefusesChanges();

}  // namespace macros
