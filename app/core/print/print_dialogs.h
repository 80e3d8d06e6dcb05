// Print Setup and Page Setup through the common dialogs with the program's
// hooks, the page range of a print job, and the page set-up applied again
// to every view after the printer changed.
#pragma once

#include "platform/win_commdlg.h"
#include "printer_state.h"

namespace app {

// Print kinds: the dialog record's custom data.
inline constexpr int kPrintKindOnePage = 1;
inline constexpr int kPrintKindPageRanges = 2;
inline constexpr int kPrintKindPlain = 4;
inline constexpr int kPrintKindFormLetter = 8;
inline constexpr int kPrintKindSixteen = 16;
inline constexpr int kPrintKindSpecial = 32;

// The help context the set-up dialog answers for form letters.
inline constexpr LRESULT kFormLetterSetupHelp = 333339;
// The window property that keeps a dialog's record.
inline constexpr char kPrintRecordProp[] = "VlmrPrintRecord";

// Print set-up of a device mode (in/out; null: none kept); `changed` tells
// whether another printer was chosen. 1 when confirmed.
int PrintSetupDialog(HGLOBAL* devMode, bool* changed);
// Page set-up of the current layout; the same results.
int PageSetupDialog(HGLOBAL* devMode, bool* changed);

UINT_PTR CALLBACK PrintSetupHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
UINT_PTR CALLBACK PageSetupHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Reports a common-dialog failure other than a cancel: status -900 with the
// extended error, message 33104 and the current printer's names.
void PrintReportDialogFailure(DWORD extendedError);
// Takes the printer of a confirmed dialog's device names as the current
// one; whether it is another device than before.
bool PrintTakeChosenPrinter(HGLOBAL devNames);

// The page range of the next print job (the setters give the old value);
// every page (1 to kPrintLastPageAll) until one is set.
inline constexpr int kPrintLastPageAll = 32767;
int PrintGetFirstPage();
int PrintGetLastPage();
int PrintSetFirstPage(int page);
int PrintSetLastPage(int page);

// For every document window that shows a view: its view made current and
// its page set-up applied again (a block handed to each view, then freed);
// the main view current again and redrawn when its layout asks for it.
void ViewApplyPageSetupToAll(HGLOBAL block);

}  // namespace app
