// Printing a view: the print dialog with the program's templates and hooks,
// the job's printer, copies and paper, a printer DC mapped in twips, the
// progress dialog, and the view printing its pages on message 1224.
#pragma once

#include <string>

#include "platform/win_commdlg.h"
#include "platform/win_user.h"

namespace app {

// The view window prints its pages on the printer DC in wParam.
inline constexpr UINT kMsgPrintPages = 1224;
// The command the view gets after the printer changed.
inline constexpr UINT kCmdPrinterChanged = 4349;

// Flags of PrintView: special jobs (each names the job its own way); any
// bit outside them prints without the dialog.
inline constexpr int kPrintSpecialJobs = 0x7C;
inline constexpr int kPrintNoDialog = 0x01;

// Templates of the print dialog and of its progress dialog.
inline constexpr int kPrintTemplate = 32706;
inline constexpr int kPrintTemplateOld = 32657;
inline constexpr int kPrintTemplateOnePage = 32709;
inline constexpr int kPrintTemplateRanges = 32701;
inline constexpr int kPrintTemplateRangesOld = 32658;
inline constexpr int kPrintProgressTemplate = 32723;

// Controls of the page-range template and of the progress dialog.
inline constexpr int kRangeAll = 2001, kRangeCurrent = 2002, kRangePages = 2003;
inline constexpr int kRangeFrom = 2005, kRangeTo = 2007;
inline constexpr int kProgressPrinter = 201, kProgressDocument = 203;

// Prints the view of `view` (a view pane or its document window). A given
// print record chooses the printer by its device names and mode when they
// name a printer that exists; otherwise it receives the current printer's.
// 1 when the job was printed, 0 otherwise.
int PrintView(HWND view, int flags, PRINTDLGA* options);

// The print kind of the current layout for `flags`.
int PrintKindFor(int flags);
// The print dialog's template for a print kind; without the new shell's
// look, the older ones.
int PrintTemplateFor(int kind);
// The job's name: the product, a separator, then the document's file name
// or the special job's name; at most 59 characters.
std::string PrintJobName(int flags, const char* documentPath);

UINT_PTR CALLBACK PrintDialogHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PrintProgressDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// A printer another than the current one that a macro or script chose for
// the next jobs (empty: the current printer).
void PrintSetJobPrinter(const char* name);
// The file the next job that prints to a file writes, kept by a macro
// step; that job does not ask for it. Null or empty: the job asks.
void PrintSetJobOutput(const char* path);
// Macro-driven jobs confirm the dialog at once; a pending cancel cancels it.
void PrintSetMacroDriven(bool driven);
void PrintSetCancelPending(bool pending);

// Starts a page of the job: the printer DC becomes the drawing DC, the
// drawing caches are reset and the twip mapping set again.
int PrintStartPage(HDC printer);
// The next band of the page; nonzero to stop (no more bands, the view's
// progress was cancelled or the job was aborted).
int PrintNextBand(RECT* band);
// Whether the running job was aborted from its progress dialog.
bool PrintAborted();

// What the running job prints, as the dialog (or a given print record
// when no dialog runs) chose: all, the selection, or pages from..to.
// Outside a job: all.
struct PrintJobRange {
    bool selection = false;
    bool pages = false;
    int from = 0, to = 0;
};
const PrintJobRange& PrintCurrentRange();

}  // namespace app
