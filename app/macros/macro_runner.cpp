// The runner: one step after another through the program's commands, with
// the floating stop dialog up, messages pumped between steps, calls into
// other macros and return points on the document's queue.
#include "macro_run_state.h"

#include "app_state.h"
#include "browse_state.h"
#include "current_record.h"
#include "layout/view_instance.h"
#include "model/view_records.h"
#include "neighbours.h"
#include "platform/win_user.h"
#include "progress_dialog.h"
#include "rec_navigation.h"
#include "rows.h"
#include "startup_state.h"
#include "status_bar.h"
#include "stop_dialog.h"
#include "trace.h"
#include "view_activate.h"
#include "view_context.h"

namespace macros {
namespace {

constexpr int kRecorderRunStep = 16;
constexpr uint16_t kViewModeMacroRunning = 0x10;


// A null key counts as a record that does not exist.
bool KeyRecordExists(app::RecPosBuffer* key) { return key && rows::RecPosRefreshFromSort(key) != 0; }

// Steps before which the pending field edit is not ended: a Delete of the
// current record, Edit, Send keys, a new record and empty steps.
bool KeepsFieldEdit(const MacStep& s) {
    switch (s.type) {
    case kStepDelete: return (s.Option1() & 0x3) == 0;
    case kStepEdit:
    case kStepSendKeys:
    case kStepEmpty: return true;
    case kStepRecords: return s.Option1() == 570;
    default: return false;
    }
}

// RunMacro lifts the painting lock before a step of these types and takes it again afterwards,
// unless paintingUnlockedForGood has been set by then.
bool UnlocksPainting(int16_t type) {
    return type == kStepDelete || type == kStepMail || type == kStepMessage || type == kStepPrint || type == kStepTab;
}

// Ends the field edit of the current record before a step.
bool EndFieldEdit(MacRunState& run) {
    // The window is noted before ViewRefreshRecord runs so that the same view can be made current
    // afterwards; IsWindow covers a window destroyed in between.
    HWND window = app::CurrentView().window;
    if (browse::ViewRefreshRecord(0, 1) == 0) return false;
    if (window && IsWindow(window)) app::ViewMakeCurrent(window);
    run.editCommitted = true;
    return true;
}

// LockWindowUpdate holds one window at a time and null releases it, so unlocking does not depend
// on which view is current by then.
void LockPainting(bool lock) { LockWindowUpdate(lock ? app::CurrentView().window : nullptr); }

// After the last step of a macro: the head of the queue (a return point or
// a request queued meanwhile) says where the run goes on. False when the run
// is over.
bool TakeQueueHead(MacRunState& run) {
    // Requests whose macro is gone or whose step lies outside it are dropped: resume step 5 of a
    // macro that now has five steps (0 to 4) is skipped, and so is any request for an empty macro.
    // Each recursive call has removed one request first, so the search ends at the latest with an
    // empty queue.
    if (!run.array || run.array->queue.empty()) return false;
    MacRunRequest request = std::move(run.array->queue.front());
    run.array->queue.pop_front();
    Macro30* macro = run.array->At(request.macro);
    if (!macro || request.resumeStep < 0 || static_cast<size_t>(request.resumeStep) >= macro->steps.size())
        return TakeQueueHead(run);
    run.macro = macro;
    run.next = static_cast<size_t>(request.resumeStep);
    return true;
}

}  // namespace

// A zero from DlgFloatPump is the request to stop.
bool MacStopCheck(MacRunState&) { return DlgFloatPump() != 0; }

// The lParam tells the frame's command handler whether the program was started for automation (1)
// or not (0).
LRESULT MacSendCommand(UINT id) { return MacSendCommand(id, app::Startup().startedForAutomation ? 1 : 0); }
LRESULT MacSendCommand(UINT id, LPARAM lParam) {
    HWND frame = app::App().mainWindow;
    return frame ? SendMessageA(frame, WM_COMMAND, MAKEWPARAM(id, 0), lParam) : 0;
}

void MacUpdateKey(MacRunState& run) {
    run.key.reset();
    if (const app::RecPosBuffer* row = browse::CurrentRow()) {
        run.key = MacCopyKey(run.doc, row);
        run.keyExists = KeyRecordExists(run.key.get());
    }
    run.recordCommitted = false;
}

// Until MacUpdateKey clears recordCommitted, further calls answer 1 without committing again. A
// refused commit leaves both the key and the mark as they were.
int MacCommitForStep(MacRunState& run) {
    if (run.recordCommitted) return 1;
    const app::RecPosBuffer* row = browse::CurrentRow();
    // This must be compared before the commit, which can move the record. Only a key that named
    // the current row follows it to the new position; a key for some other record stays untouched.
    const bool wasCurrent = run.key && row && app::RecPosEqual(run.key.get(), row, app::kVariableTableId);
    const int committed = app::RecCommitCurrent(1, 0);
    if (!committed) return 0;
    row = browse::CurrentRow();
    if (wasCurrent && row && !app::RecPosEqual(run.key.get(), row, app::kVariableTableId))
        run.key = MacCopyKey(run.doc, row);
    run.recordCommitted = true;
    return committed;
}

bool MacContinueIn(MacRunState& run, int n, bool comeBack) {
    Macro30* target = run.array ? run.array->At(n) : nullptr;
    if (!target) return false;
    // The return point goes to the front of the queue, ahead of waiting requests, so nested calls
    // come back innermost first. At step 2 of a five-step macro it resumes at step 3; at step 4
    // nothing would be left to do, so none is pushed.
    if (comeBack && !run.IsLastStep()) {
        MacRunRequest back;
        // MacroNumber looks up run.macro, so the return point has to be built before run.macro is
        // replaced by the target.
        back.macro = static_cast<int16_t>(run.MacroNumber());
        back.resumeStep = static_cast<int16_t>(run.step + 1);
        run.array->queue.push_front(std::move(back));
    }
    run.macro = target;
    run.next = 0;
    return true;
}

void MacCloseStopDialog(MacRunState& run) {
    if (run.stopDialogOpen) DlgFloatClose();
    run.stopDialogOpen = false;
    // Painting is unlocked even when no dialog was open.
    LockPainting(false);
}

void MacReopenStopDialog(MacRunState& run) {
    // After a Message step has closed the dialog for good, this does nothing, so painting is not
    // locked again either.
    if (run.stopDialogClosedForGood) return;
    if (!run.paintingUnlockedForGood) LockPainting(true);
    if (!run.stopDialogOpen) run.stopDialogOpen = DlgFloatOpen(kStopDialogMacro, nullptr, app::App().mainWindow) != 0;
}

bool MacViewRefusesChanges() {
    const views::ViewInstance* v = View();
    return v && (v->options & views::kViewOptPageView) && !(v->mode & views::kViewModeFind);
}

// Plays steps until one sets a nonzero result, or until the macro has ended and TakeQueueHead
// finds nothing to go on with. Steps steer the run through run.macro and run.next, so calls into
// other macros need no recursion here.
int RunMacro(DocumentRecord* doc, Macro30* macro, const MacRunRequest* request) {
    MacRunState run;
    run.doc = doc;
    run.array = MacArray(doc);
    run.macro = macro;
    // This return comes before the view mark, the dialog and the painting lock are set, so there
    // is nothing to undo.
    if (!run.array || !macro) return kRunNotFound;
    app::MacroServices* services = app::Neighbour().macros;
    if (services->MacRecorderIsRecording()) {
        int number = run.MacroNumber();
        services->MacRecorderAddStep(kRecorderRunStep, &number, nullptr);
    }
    views::ViewInstance* marked = View();
    if (marked) marked->mode |= kViewModeMacroRunning;
    status::StatusBarSyncMode();
    run.stopDialogOpen = DlgFloatOpen(kStopDialogMacro, nullptr, app::App().mainWindow) != 0;
    LockPainting(true);
    run.startupCode = request && request->startupCode;
    if (request && request->key) {
        run.key = MacCopyKey(doc, request->key.get());
        run.keyExists = KeyRecordExists(run.key.get());
    }
    run.next = request && request->resumeStep > 0 ? static_cast<size_t>(request->resumeStep) : 0;
    while (run.result == 0) {
        // Reached after the last step, after MacEndCurrentMacro and for an empty macro.
        // TakeQueueHead sets both macro and next, and the loop then tests them afresh.
        if (run.next >= run.macro->steps.size()) {
            if (!TakeQueueHead(run)) break;
            continue;
        }
        run.step = run.next;
        // The following step is set before the current one executes, so that MacExecuteStep can
        // override it with a jump, a call or an early end.
        run.next = run.step + 1;
        const MacStep& step = run.macro->steps[run.step];
        if (!MacStopCheck(run)) {
            // With the mark cleared, the clean-up after the loop does not close the dialog a
            // second time.
            run.stopDialogOpen = false;
            run.result = kRunStopped;
            break;
        }
        // The tests run from left to right, so EndFieldEdit is called only for a step that needs
        // it and while editCommitted is not set.
        if (!KeepsFieldEdit(step) && !run.editCommitted && !EndFieldEdit(run)) {
            run.result = kRunStopped;
            break;
        }
        // The type is copied so that the test after the step does not go through the reference
        // into the macro's step list.
        const int16_t type = step.type;
        const bool unlock = UnlocksPainting(type);
        if (unlock) LockPainting(false);
        MacExecuteStep(run);
        run.lastWasTab = type == kStepTab;
        if (unlock && !run.paintingUnlockedForGood) LockPainting(true);
    }
    // Told to a driver from outside: a run's end, and whether it was stopped.
    app::Trace("macro run ended %d", run.result);
    LockPainting(false);
    if (run.stopDialogOpen) DlgFloatClose();
    if (run.result == kRunSetFailed) app::ViewPrepareBrowse();
    // The mark is removed only if the same view is still current; a step may have switched or
    // closed it, and the old pointer is then not touched.
    if (marked && View() == marked) marked->mode &= static_cast<uint16_t>(~kViewModeMacroRunning);
    status::StatusBarSyncMode();
    // The window is read again because steps can change the view. Focus is left alone after a
    // final Tab step and when the main window is not the active one.
    HWND window = app::CurrentView().window;
    if (!run.lastWasTab && window && IsWindow(window) && GetActiveWindow() == app::App().mainWindow) SetFocus(window);
    return run.result;
}

}  // namespace macros
