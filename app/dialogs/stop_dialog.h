// Two small shared dialogs: the floating stop dialog that stays up while a
// macro runs or a view prints (its OK or Cancel stops the work at the next
// pump), and the number entry that asks for a positive whole number, at
// most a maximum (going to a record or a page).
#pragma once

#include "platform/win_dialogs.h"

inline constexpr int kStopDialogMacro = 32702;
inline constexpr int kNumberEntryRecord = 32700;
inline constexpr int kNumberEntryPage = 32699;
inline constexpr int kNumberEntryField = 101;

// Opens the stop dialog of `templateId` with `proc` (null: the default
// one), parented to the current modeless window or `owner`; 1 when a
// current modeless window exists afterwards.
int DlgFloatOpen(int templateId, DLGPROC proc, HWND owner);
// Lets waiting messages through; 1 while the work may go on, 0 once the
// user stopped it (the dialog is then gone).
int DlgFloatPump();
// The printer's abort procedure: the pump.
BOOL CALLBACK DlgFloatAbortProc(HDC, int);
void DlgFloatClose();
INT_PTR CALLBACK DlgFloatDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The number entered, or 0 when cancelled; a maximum of 0 gives 0 at once
// (-1: no maximum).
long DlgNumberEntry(long maximum, int templateId);
