// The About box: the program's picture and its version number, run modally
// from the main window's About command.
#pragma once

#include "platform/win_dialogs.h"
#include "platform/win_gdi.h"

// Runs template 32764 of the language bundle modally over the owner window;
// the dialog's result (1 however it is closed, -1 when it cannot be shown).
INT_PTR AboutDialogRun();
// The dialog procedure of template 32764; whether it handled the message.
INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Appends the version to the version line (item 105): "9.50", followed by
// ".1" while the Alt key is held down.
void AboutShowVersion(HWND dialog);
// Draws `bitmap` unscaled at the top-left corner of `place` (logical units
// of `dc`), clipped to it; false when the bitmap cannot be read.
bool AboutDrawPicture(HDC dc, HBITMAP bitmap, const RECT& place);
