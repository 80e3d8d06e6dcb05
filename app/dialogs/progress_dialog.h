// The progress dialog of long operations (finds, sorts, imports, and every
// table operation of the engine and the drivers). It shows only after an
// operation has run for three seconds: a phase text, a gauge and a Cancel
// button that stops the operation at its next step. Messages are let
// through at most every half second. Operations nest: each open pushes a
// record, each close pops it.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/win_dialogs.h"

// Template and items of the dialog.
inline constexpr int kProgressTemplate = 32415;
inline constexpr int kProgressPhaseText = 100;
inline constexpr int kProgressGauge = 113;

// Non-zero (the open time) on success; 0 without a current view or record.
uint64_t DlgProgressOpen(int phases);
// One step; the stop flag (non-zero: the user asked to stop).
int DlgProgressStep();
void DlgProgressSetPhase(int32_t step, int32_t phase);
void DlgProgressSetScale(int32_t step);
// Ends the innermost progress.
int DlgProgressClose();
// Lets waiting messages through while the main window is disabled.
void DlgProgressPump();
// The current modeless dialog (and its parents below the main window)
// takes the message as a dialog message; non-zero when one did.
BOOL DlgIsDialogMessage(MSG* msg);
// Busy: without a modeless dialog the application's busy flag, with one
// whether it lies wholly outside the desktop.
bool DlgAppIsBusy();
// The current modeless window (the application's, which its message
// filter offers every message to).
HWND DlgCurrentModeless();
// The stop flag of the current operation.
bool& DlgStopFlag();

// The phase text's string of a phase code (0 for codes without one) and
// whether the phase has no known length.
int ProgressPhaseString(int phase);
bool ProgressPhaseIndeterminate(int phase);

// The progress dialog's procedure and the stop-dialog handlers it shares
// with the floating stop dialog.
INT_PTR CALLBACK DlgProgressDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DlgStopPrepare(HWND dialog);
// OK or Cancel set the stop flag (true when the command was one of them).
bool DlgStopOnCommand(WPARAM wParam);
// The wait cursor over the dialog while the application is busy.
bool DlgStopOnSetCursor(HWND dialog, WPARAM wParam);
// The window that held the capture gets it back; the current modeless
// window becomes the dialog's parent (none for the main window).
void DlgStopOnNcDestroy(HWND dialog);
// What a place preference is read with: none stored.
inline constexpr DWORD kPlaceUnset = 0x80000000;
// The shared dialog library's options while a progress or stop dialog is up.
inline constexpr DWORD kDialogLibraryOptions = 11;

// A stored place (preferences `prefX`, `prefY`, read with kPlaceUnset for
// none) for a dialog, pulled back within the desktop's right and bottom
// edges (the corrected values are stored).
void DlgPlaceAtStored(HWND dialog, int prefX, int prefY);
// Whether the dialog has been placed: moves before that (its creation)
// are not the user's and are not stored.
bool DlgPlaced(HWND dialog);

// The clock (milliseconds) and the wait of a closing progress; tests give
// a fake clock (null: the system's).
void DlgSetProgressClock(std::function<uint64_t()> now, std::function<void(uint64_t ms)> wait);
// Frees the records kept for reuse and their dialogs (at shutdown, and
// between tests).
void DlgProgressReleaseRecords();
// For tests: the innermost record's dialog and whether it is shown.
HWND DlgProgressWindow();
bool DlgProgressShown();
