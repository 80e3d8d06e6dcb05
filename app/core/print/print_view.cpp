/*
 * Prints a view or a special job from start to end. The job settles its printer and device mode,
 * shows the print dialog unless the flags or a macro decide for it, then opens the printer DC and
 * sends the view a message to print its pages. While the view prints, it calls back here to start
 * pages and fetch bands, and the abort procedure keeps the progress dialog alive. One shared job
 * state links these parts, so one job runs at a time, and the current view's DCs stand for the
 * printer until the job ends.
 */
#include "print_view.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "app_object.h"
#include "app_state.h"
#include "device_modes.h"
#include "dialog_runners.h"
#include "document_records.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/win_memory.h"
#include "platform/win_resources.h"
#include "platform/win_text.h"
#include "preferences.h"
#include "print_dialogs.h"
#include "pending_services.h"
#include "print_layout.h"
#include "printer_state.h"
#include "spooler_library.h"
#include "view_context.h"
#include "VLMRES_ids.h"

namespace app {
namespace {

constexpr size_t kJobNameLimit = 59;
constexpr int kRecorderPrintStep = 13;
constexpr LPARAM kPrinterChangedArg = static_cast<LPARAM>(0x80000000u);
constexpr LPARAM kPrinterChangedSpecialArg = 0x40000000;
// The value a missing preference reads as. It is the lowest 32-bit number, so no real window
// position is taken for it.
constexpr DWORD kNoPosition = 0x80000000u;

// The printer name and the macro flags stay until they are set again. The output file serves one
// call, and the range, DC and progress window belong to the running job.
struct JobControl {
    std::string jobPrinter;   // chosen by a macro or script
    std::string jobOutput;    // the next job's file, kept by a macro step
    bool macroDriven = false;
    bool cancelPending = false;
    bool aborted = false;
    HWND progress = nullptr;
    HWND disabledMain = nullptr;  // the main window, disabled while the job runs
    HDC printer = nullptr;
    bool fillingDialog = false;  // the hook's own changes are no user's choice
    PrintJobRange range;
};
JobControl& Job() {
    static JobControl job;
    return job;
}

std::string Loaded(int id) {
    // Zeroed, so that an id that loads nothing gives an empty string.
    char text[256] = {};
    UtilLoadString(id, text, sizeof text);
    return text;
}


// The dialog's page-count combo boxes hold 1 to the page count.
void FillPages(HWND combo, int from, int count) {
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    // A first page beyond the count leaves the box empty.
    for (int page = from; page <= count; ++page) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", page);
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
}

int SelectedPage(HWND combo) {
    char text[16] = {};
    const LRESULT at = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (at >= 0) SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
    else GetWindowTextA(combo, text, sizeof text);
    return std::atoi(text);
}

void TakePageRange(HWND dialog, const LayoutPrintInfo& layout) {
    if (IsDlgButtonChecked(dialog, kRangeCurrent) == BST_CHECKED) {
        PrintSetFirstPage(layout.currentPage);
        PrintSetLastPage(layout.currentPage);
    } else if (IsDlgButtonChecked(dialog, kRangePages) == BST_CHECKED) {
        PrintSetFirstPage(SelectedPage(GetDlgItem(dialog, kRangeFrom)));
        PrintSetLastPage(SelectedPage(GetDlgItem(dialog, kRangeTo)));
    } else {
        // All pages means 1 to the layout's page count here, not the open-ended default of the
        // range.
        PrintSetFirstPage(1);
        PrintSetLastPage(layout.pageCount);
    }
}

// Refills the last-page box from the chosen first page, keeping the last
// page chosen when it is still offered.
void RefillLastPages(HWND dialog, int pageCount) {
    HWND to = GetDlgItem(dialog, kRangeTo);
    const int first = SelectedPage(GetDlgItem(dialog, kRangeFrom));
    const int last = SelectedPage(to);
    FillPages(to, first > 0 ? first : 1, pageCount);
    // The boxes are selected by index, so the page is turned into a distance from the new first
    // page. With 10 pages and a first page of 4, last page 8 becomes index 4, which is 8 again;
    // last page 2 is no longer offered, so index 6 selects page 10.
    const int keep = last >= first ? last - first : pageCount - first;
    SendMessageA(to, CB_SETCURSEL, static_cast<WPARAM>(keep > 0 ? keep : 0), 0);
}

void InitPrintDialog(HWND dialog, const PRINTDLGA* pd) {
    // While this is set, the hook passes over commands caused by filling the controls.
    Job().fillingDialog = true;
    SetPropA(dialog, kPrintRecordProp, const_cast<PRINTDLGA*>(pd));
    SetDlgItemTextA(dialog, 1056, Loaded(IDS_PRINT_ALL_RECORDS).c_str());
    const int kind = pd ? static_cast<int>(pd->lCustData) : kPrintKindPlain;
    if (kind == kPrintKindPageRanges) {
        const LayoutPrintInfo layout = CurrentLayoutPrint();
        CheckRadioButton(dialog, kRangeAll, kRangePages, kRangeAll);
        FillPages(GetDlgItem(dialog, kRangeFrom), 1, layout.pageCount);
        FillPages(GetDlgItem(dialog, kRangeTo), 1, layout.pageCount);
        SendDlgItemMessageA(dialog, kRangeFrom, CB_SETCURSEL, 0, 0);
        // Indexes start at 0, so the last page is at the count less one.
        SendDlgItemMessageA(dialog, kRangeTo, CB_SETCURSEL, static_cast<WPARAM>(layout.pageCount - 1), 0);
    }
    if (kind == kPrintKindFormLetter || kind == kPrintKindSixteen || kind == kPrintKindSpecial) {
        SetDlgItemTextA(dialog, 1056, Loaded(IDS_PRINT_CURRENT_RECORD_ALL).c_str());
        SetDlgItemTextA(dialog, 1072, Loaded(IDS_PRINT_CURRENT_RECORD).c_str());
        SetDlgItemTextA(dialog, 1058, Loaded(IDS_PRINT_RECORD_PAGES).c_str());
        SetDlgItemTextA(dialog, 1057, Loaded(IDS_PRINT_RECORD_BLANK).c_str());
    }
    if (kind == kPrintKindSpecial)
        for (int id : {1058, 1057})
            if (HWND control = GetDlgItem(dialog, id)) EnableWindow(control, FALSE);
    Job().fillingDialog = false;
    // Posted, not sent, so the button press arrives after the dialog is set up and the filling
    // flag is off; the page range is then taken as from a user. A pending cancel goes before a
    // macro's OK.
    if (Job().cancelPending) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    else if (Job().macroDriven) PostMessageA(dialog, WM_COMMAND, IDOK, 0);
}

// The abort procedure: lets the progress dialog run between pages.
BOOL CALLBACK PrintAbortProc(HDC, int) {
    MSG msg;
    // The loop ends at once when a dispatched message sets the abort flag, and also when the queue
    // is empty.
    while (!Job().aborted && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // The progress dialog gets its keyboard messages first, so that Tab, Enter and Escape work
        // in it.
        if (Job().progress && IsDialogMessageA(Job().progress, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // GDI goes on with the job on TRUE and cancels it on FALSE.
    return !Job().aborted;
}

// Whether a print record's device names name a printer that exists.
bool NamesAPrinter(const PRINTDLGA* options) {
    if (!options || !options->hDevNames) return false;
    const PrinterName given = PrintReadDevNames(options->hDevNames);
    HANDLE printer = nullptr;
    // Opening the printer is the test that it exists; the handle is closed again at once.
    if (given.device.empty() || !PrintOpenPrinter(given.device.c_str(), &printer)) return false;
    PrintClosePrinter(printer);
    return true;
}

// The printer of the job: a given print record's when it names a printer
// that exists, a macro's choice, or the current printer.
PrinterName JobPrinter(PRINTDLGA* options) {
    if (NamesAPrinter(options)) return PrintReadDevNames(options->hDevNames);
    PrinterName name = CurrentPrinter();
    if (!Job().jobPrinter.empty()) {
        const std::string port = PrintGetPrinterPort(Job().jobPrinter.c_str());
        // A macro's printer without a port is passed over and the current printer stays.
        if (!port.empty()) name = PrinterName{Job().jobPrinter, name.driver, port};
    }
    return name;
}

bool PortIsFile(const std::string& port) { return lstrcmpiA(port.c_str(), "FILE:") == 0; }

// Asks for the file a job prints to; empty when the user cancels.
std::string AskOutputFile(HWND owner) {
    std::string filter = Loaded(IDS_PRINT_FILE_FILTER);
    if (!filter.empty()) {
        // The last character of the text is the separator. "PDF|*.pdf|" becomes two strings that
        // each end in a null, and the null added below closes the list as the file dialog
        // requires.
        const char separator = filter.back();
        for (char& c : filter)
            if (c == separator) c = '\0';
    }
    filter.push_back('\0');
    const std::string title = Loaded(IDS_PRINT_FILE_TITLE);
    char file[MAX_PATH + 1] = {};
    OPENFILENAMEA ofn = DlgFileRequest(owner, filter.c_str(), file, sizeof file, title.c_str(),
                                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST);
    ofn.lpstrDefExt = "pdf";
    return DlgGetSaveFileName(&ofn) ? std::string(file) : std::string();
}

// A copy of the device mode with the layout's own paper; null when the
// layout keeps the printer's paper or the printer cannot take it.
HGLOBAL PaperCopy(HGLOBAL devMode, const LayoutPrintInfo& layout) {
    if (layout.paper == kLayoutPaperPrinters || !devMode || PrintGetState() != kPrinterUsable) return nullptr;
    const SIZE_T size = GlobalSize(devMode);
    // The paper is set in a copy, so the layout's own settings keep the printer's paper for later.
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!copy) return nullptr;
    std::memcpy(GlobalLock(copy), GlobalLock(devMode), size);
    GlobalUnlock(devMode);
    auto* dm = static_cast<DEVMODEA*>(GlobalLock(copy));
    const PrinterName& current = CurrentPrinter();
    const int fields = Spooler().deviceCapabilities(current.device.c_str(), current.port.c_str(), DC_FIELDS, nullptr, dm);
    // Fields the driver does not support are cleared. A failed query gives no fields at all.
    dm->dmFields &= fields > 0 ? static_cast<DWORD>(fields) : 0u;
    GlobalUnlock(copy);
    // A custom size passes code 0, and the width and height carry the paper.
    const int code = layout.paper == kLayoutPaperCode ? layout.paperCode : 0;
    // The caller owns the returned copy and frees it after the job.
    if (PrintSetPaperSize(copy, code, layout.pageWidth, layout.pageHeight)) return copy;
    GlobalFree(copy);
    ShowMessageId(IDS_MSG_PRINT_PAPER_UNSUPPORTED, MB_ICONEXCLAMATION, {});
    return nullptr;
}

// The copies the program must print itself once the printer was asked to
// make them (collated sets of two or more).
int CopiesToPrint(HDC dc, int copies, bool collate) {
    if (copies < 2 || !collate) return copies;
    int query = SETCOPYCOUNT;
    // Asks first whether the driver knows the escape; if not, the program prints all the sets
    // itself.
    if (Escape(dc, QUERYESCSUPPORT, sizeof query, reinterpret_cast<LPCSTR>(&query), nullptr) <= 0) return copies;
    int taken = 0;
    // The driver's count is accepted only if it covers the whole request. For 3 collated copies,
    // an answer of 3 leaves one run of the pages, while an answer of 2 leaves all three runs to
    // the program.
    if (Escape(dc, SETCOPYCOUNT, sizeof copies, reinterpret_cast<LPCSTR>(&copies), &taken) > 0 && taken >= copies)
        return 1;
    return copies;
}

void SetContinuousPaper(HDC dc, const LayoutPrintInfo& layout) {
    if (!layout.continuousPaper) return;
    // The height in inches times the layout's scale, multiplied in 64 bits before the division. An
    // 11 inch page at a scale of 1440 gives 15840.
    int length = static_cast<int>(int64_t{layout.pageHeight} * layout.scale / kLayoutUnitsPerInch);
    if (Escape(dc, GETSETPAPERMETRICS, sizeof length, reinterpret_cast<LPCSTR>(&length), nullptr) <= 0)
        ShowMessageId(IDS_MSG_PRINT_PAPER_LENGTH_REFUSED, MB_ICONEXCLAMATION, {});
}

std::string FileNameOf(const char* path) {
    const std::string text = path ? path : "";
    // Both kinds of slash count, so "docs/a\b.txt" gives "b.txt". A path without one is returned
    // whole.
    const size_t slash = text.find_last_of("\\/");
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

// The screen DCs of the current view while the printer DC stands in.
struct SavedDCs {
    HDC paint, draw, reference;
};

SavedDCs UsePrinterDC(HDC printer) {
    CurrentViewContext& c = CurrentView();
    // The three DCs are saved together, since drawing uses the printer for all of them during the
    // job.
    const SavedDCs saved{c.paintDC, c.drawDC, c.referenceDC};
    c.paintDC = c.drawDC = c.referenceDC = printer;
    return saved;
}

void RestoreScreenDCs(const SavedDCs& saved) {
    CurrentViewContext& c = CurrentView();
    c.paintDC = saved.paint;
    c.drawDC = saved.draw;
    c.referenceDC = saved.reference;
}

HWND OpenProgress(const std::string& device) {
    // Cleared here for each job, so an earlier cancel does not stop this one.
    Job().aborted = false;
    HWND progress = DlgCreateFromResource(App().resources, MAKEINTRESOURCE(kPrintProgressTemplate), App().mainWindow,
                                          &PrintProgressDlgProc, reinterpret_cast<LPARAM>(device.c_str()));
    Job().progress = progress;
    // The abort procedure lets messages through while the view prints: the
    // user must not reach the frame's commands (closing the document that is
    // printing) until the job is over; the progress dialog stays usable.
    HWND main = App().mainWindow;
    // Only a window that was enabled is disabled and remembered. One that was already disabled by
    // something else is then left so at the end.
    if (progress && main && IsWindowEnabled(main)) {
        EnableWindow(main, FALSE);
        Job().disabledMain = main;
    }
    return progress;
}

void CloseProgress() {
    // The main window is enabled before the dialog is destroyed. Otherwise Windows would find it
    // disabled when it looks for the next window to activate and could bring another program to
    // the front.
    if (HWND main = Job().disabledMain; main && IsWindow(main)) EnableWindow(main, TRUE);
    Job().disabledMain = nullptr;
    if (Job().progress && IsWindow(Job().progress)) DestroyWindow(Job().progress);
    Job().progress = nullptr;
}

// Runs the job on its DC: the view prints its pages once per copy the
// printer does not make itself.
bool RunJob(HWND view, HDC dc, const std::string& name, const std::string& output, int copies) {
    DOCINFOA doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = name.c_str();
    doc.lpszOutput = output.empty() ? nullptr : output.c_str();
    if (StartDocA(dc, &doc) <= 0) return false;
    // The message is sent, so a whole run of pages is finished before the next copy starts. A
    // cancel is seen between runs here, and inside a run by the abort procedure.
    for (int copy = 0; copy < copies && !Job().aborted; ++copy)
        SendMessageA(view, kMsgPrintPages, reinterpret_cast<WPARAM>(dc), 0);
    if (Job().aborted) {
        // An aborted document is discarded with AbortDoc and not closed with EndDoc.
        AbortDoc(dc);
        return false;
    }
    return EndDoc(dc) > 0;
}

constexpr DWORD kRangeFlags = PD_SELECTION | PD_PAGENUMS;

// The range a dialog record asks for.
PrintJobRange RangeOf(const PRINTDLGA& pd) {
    PrintJobRange range;
    range.pages = (pd.Flags & PD_PAGENUMS) != 0;
    // Page numbers win when both flags are set, so a range is never both.
    range.selection = !range.pages && (pd.Flags & PD_SELECTION) != 0;
    if (range.pages) {
        range.from = pd.nFromPage;
        range.to = pd.nToPage;
    }
    return range;
}

// A given print record replayed without the dialog: its range, copies and
// collation stand for the user's choice.
void TakeRecordedChoice(PRINTDLGA* pd, const PRINTDLGA& options) {
    // The flags are added to those already set. A copy count of 0 in the record keeps the count
    // from the device mode.
    pd->Flags |= options.Flags & (kRangeFlags | PD_COLLATE);
    pd->nFromPage = options.nFromPage;
    pd->nToPage = options.nToPage;
    if (options.nCopies > 0) pd->nCopies = options.nCopies;
}

// The user's choice goes back into the caller's record (the recorder
// keeps it with the print step).
void ReturnChoice(PRINTDLGA* options, const PRINTDLGA& pd) {
    // Only the range and collation bits are replaced; the caller's other flags stay.
    options->Flags = (options->Flags & ~(kRangeFlags | PD_COLLATE)) | (pd.Flags & (kRangeFlags | PD_COLLATE));
    options->nFromPage = pd.nFromPage;
    options->nToPage = pd.nToPage;
    options->nCopies = pd.nCopies;
}

HWND ViewPaneOf(HWND window) {
    HWND pane = WndFindViewPane(window);
    // A window without a view pane, such as that of a special job, stands for itself.
    return pane ? pane : window;
}

}  // namespace

int PrintTemplateFor(int kind) {
    const CApp* program = TheApp();
    // Without a program object the new templates are used.
    const bool oldLook = program && !program->newShell;
    switch (kind) {
    case kPrintKindOnePage:
    case kPrintKindSpecial: return oldLook ? kPrintTemplateOld : kPrintTemplateOnePage;
    case kPrintKindPageRanges: return oldLook ? kPrintTemplateRangesOld : kPrintTemplateRanges;
    // Plain, form letter and report kinds come here. In the old look they share one template with
    // the single-page kind; in the new look that kind has its own.
    default: return oldLook ? kPrintTemplateOld : kPrintTemplate;
    }
}

int PrintKindFor(int flags) {
    // The flags go before the layout, because a special job does not print the current layout's
    // kind.
    if (flags & kPrintSpecialJobs) return kPrintKindSpecial;
    return CurrentLayoutPrint().printKind;
}

std::string PrintJobName(int flags, const char* documentPath) {
    std::string name = Loaded(IDS_PRODUCT_TITLE) + Loaded(IDS_PRINT_JOB_SEPARATOR);
    // With several special flags set, the first one in this order gives the name. Without any, the
    // name is that of the document without its folder.
    if (flags & 0x08) name += Loaded(IDS_PRINT_JOB_SPECIAL_8);
    else if (flags & 0x10) name += Loaded(IDS_PRINT_JOB_SPECIAL_10);
    else if (flags & 0x20) name += Loaded(IDS_PRINT_JOB_SPECIAL_20);
    else if (flags & 0x40) name += Loaded(IDS_PRINT_JOB_SPECIAL_40);
    else name += FileNameOf(documentPath);
    // The limit counts the title and separator too, so a long file name loses its end.
    return name.substr(0, kJobNameLimit);
}

// Returns 1 only for a job that was printed to its end; a cancel, a refusal or a failure gives 0.
// The two early returns come before anything is allocated or the printer is changed, and all later
// paths run to the clean-up at the end.
int PrintView(HWND window, int flags, PRINTDLGA* options) {
    // Taken out before the first check, so a file name meant for this job cannot reach the next
    // one even if this one never starts.
    const std::string keptOutput = std::exchange(Job().jobOutput, std::string());
    if (!PrintCheckDefaultPrinter()) return 0;
    const bool special = (flags & kPrintSpecialJobs) != 0;
    HWND view = ViewPaneOf(window);
    if (!special) {
        ViewMakeCurrent(view);
        // A view that refuses to leave its record stops the job, so unsaved changes are not passed
        // over.
        if (!PrintLayouts().ViewLeaveRecord(view)) return 0;
    }
    LayoutPrintInfo layout = CurrentLayoutPrint();
    // The job's device mode: a given record's, the layout's, or one of its own.
    HGLOBAL ownMode = nullptr;
    const bool givenPrinter = NamesAPrinter(options);
    HGLOBAL* devMode = givenPrinter && options->hDevMode ? &options->hDevMode
                       : layout.devMode                   ? layout.devMode
                                                          : &ownMode;
    // A printer chosen for this job only is the current one while it prints.
    const PrinterName before = CurrentPrinter();
    const PrinterName jobPrinter = JobPrinter(options);
    // Tells the clean-up whether the former printer has to be set back.
    const bool otherPrinter = lstrcmpiA(jobPrinter.device.c_str(), before.device.c_str()) != 0;
    if (otherPrinter) PrintSetCurrentPrinter(jobPrinter);
    bool chosenInDialog = false;
    if (!*devMode) *devMode = PrintGetDefaultDevMode(nullptr);
    else PrintGetDefaultDevMode(devMode);
    if (options && !givenPrinter) PrintCopyDefaultDevNames(options);

    PRINTDLGA pd{};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = special ? window : AppGetOwnerWindow();
    pd.hDevMode = *devMode;
    pd.hDevNames = PrintMakeDevNames(CurrentPrinter());
    if (const auto* dm = *devMode ? static_cast<const DEVMODEA*>(GlobalLock(*devMode)) : nullptr) {
        // The copies start from the device mode, with 1 for a missing or negative count.
        pd.nCopies = static_cast<WORD>(dm->dmCopies > 0 ? dm->dmCopies : 1);
        GlobalUnlock(*devMode);
    } else {
        pd.nCopies = 1;
    }
    pd.Flags = PD_ENABLEPRINTTEMPLATE | PD_ENABLEPRINTHOOK | PD_ENABLESETUPHOOK;
    if (special) pd.Flags |= PD_NOSELECTION | PD_NOPAGENUMS;
    else pd.Flags |= layout.selection ? 0 : PD_NOSELECTION;
    // 0xFFFF in both leaves the common dialog's page numbers blank.
    pd.nFromPage = pd.nToPage = 0xFFFF;
    pd.nMinPage = 1;
    pd.nMaxPage = 32767;
    pd.hInstance = App().resources;
    pd.lCustData = PrintKindFor(flags);
    pd.lpPrintTemplateName = MAKEINTRESOURCE(PrintTemplateFor(static_cast<int>(pd.lCustData)));
    pd.lpfnPrintHook = &PrintDialogHook;
    pd.lpfnSetupHook = &PrintSetupHook;

    int printed = 0;
    bool ready = true;
    // A flag outside the special-job set means printing without the dialog; special-job flags
    // alone still show it.
    const bool dialog = !(flags & ~kPrintSpecialJobs);
    if (!dialog && options) TakeRecordedChoice(&pd, *options);
    if (dialog) {
        // The dialog may replace the device mode handle, so the handle in its record is stored
        // back after OK.
        ready = DlgPrintDlg(&pd) != FALSE;
        if (!ready) {
            if (const DWORD error = CommDlgExtendedError()) PrintReportDialogFailure(error);
        } else {
            *devMode = pd.hDevMode;
            // Choosing another printer touches every view, not just this one: the default printer
            // is refreshed and all page set-ups are applied again.
            if (PrintTakeChosenPrinter(pd.hDevNames)) {
                chosenInDialog = true;
                PrintRefreshDefaultPrinter(0);
                ViewApplyPageSetupToAll(nullptr);
                // The walk over the views changed the current one. The view is made current and
                // its layout read again, because the properties read before it describe the former
                // printer.
                ViewMakeCurrent(view);
                layout = CurrentLayoutPrint();
                if (layout.devMode) devMode = layout.devMode;
                SendMessageA(view, WM_COMMAND, kCmdPrinterChanged,
                             special ? kPrinterChangedSpecialArg : kPrinterChangedArg);
            }
        }
    }
    std::string output;
    if (ready && ((pd.Flags & PD_PRINTTOFILE) || PortIsFile(CurrentPrinter().port))) {
        // A file name kept by a macro step saves the question. Otherwise the user is asked, and an
        // empty answer ends the job without printing.
        output = keptOutput.empty() ? AskOutputFile(pd.hwndOwner) : keptOutput;
        ready = !output.empty();
    }
    if (ready) {
        // Published before the pages are sent, since the view can ask for the range while it
        // prints; cleared again after the job.
        Job().range = RangeOf(pd);
        if (dialog && options) ReturnChoice(options, pd);
        const int copies = pd.nCopies > 0 ? pd.nCopies : 1;
        const bool collate = (pd.Flags & PD_COLLATE) != 0;
        // The device makes one copy; the program prints the rest.
        if (auto* dm = *devMode ? static_cast<DEVMODEA*>(GlobalLock(*devMode)) : nullptr) {
            dm->dmCopies = 1;
            GlobalUnlock(*devMode);
        }
        // Made after the copy count was set to 1, so the copy carries that count as well.
        HGLOBAL paper = PaperCopy(*devMode, layout);
        const std::string device = CurrentPrinter().device;
        OpenProgress(device);
        HDC dc = PrintCreateDefaultDC(paper ? &paper : devMode, true);
        Job().printer = dc;
        // Must be set before the document starts, which happens in the run below.
        SetAbortProc(dc, &PrintAbortProc);
        int sets = CopiesToPrint(dc, copies, collate);
        // A view that keeps a copy count prints each page that many times
        // itself; collated sets are whole runs of the view's pages. Other
        // windows (special jobs, windows without a view) print once per set.
        const bool viewPrints = !special && CurrentView().view && CurrentView().window == view;
        // For 3 uncollated copies the layout's count grows by 3 and the view runs once. For 3
        // collated copies that the driver did not take, it grows by 1 and the view runs three
        // times.
        if (layout.copyCount && viewPrints) {
            *layout.copyCount += collate ? 1 : sets;
            if (!collate) sets = 1;
        }
        SetContinuousPaper(dc, layout);
        // What is set up from here is undone after the run: the progress dialog closes first, then
        // the DC is restored and deleted, then the screen DCs return, and last the layout's
        // printing state ends with the screen in place again.
        const SavedDCs saved = UsePrinterDC(dc);
        PrintLayouts().BeginPrinting(CurrentView().layout, dc);
        const int state = SaveDC(dc);
        const DocumentRecord* document = CurrentView().document;
        const std::string name = PrintJobName(flags, document ? document->name : "");
        printed = RunJob(view, dc, name, output, sets) ? 1 : 0;
        // A cancel is the user's own doing and gets no message.
        if (!printed && !Job().aborted) ShowMessageId(IDS_MSG_PRINT_JOB_FAILED, MB_ICONEXCLAMATION, {});
        CloseProgress();
        Neighbour().views->DrawResetGdiCache();
        // Puts back the objects the DC had before the job, so no pen or font of the drawing is
        // still selected when it is deleted.
        RestoreDC(dc, state);
        DeleteDC(dc);
        Job().printer = nullptr;
        RestoreScreenDCs(saved);
        PrintLayouts().EndPrinting(CurrentView().layout);
        Job().range = PrintJobRange{};
        if (paper) GlobalFree(paper);
        MacroServices* macros = Neighbour().macros;
        // Only a finished job becomes a macro step. The user's choice was already copied into the
        // record if the caller gave one.
        if (printed && macros->MacRecorderIsRecording()) macros->MacRecorderAddStep(kRecorderPrintStep, options, nullptr);
    }
    if (pd.hDevNames) GlobalFree(pd.hDevNames);
    if (ownMode) GlobalFree(ownMode);
    // A printer borrowed for this job is given up again, but one the user picked in the dialog
    // stays current.
    if (otherPrinter && !chosenInDialog) PrintSetCurrentPrinter(before);
    return printed;
}

UINT_PTR CALLBACK PrintDialogHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored the record, which is why the command branch tests it.
    const auto* pd = static_cast<const PRINTDLGA*>(GetPropA(dialog, kPrintRecordProp));
    switch (message) {
    case WM_INITDIALOG: InitPrintDialog(dialog, reinterpret_cast<const PRINTDLGA*>(lParam)); return TRUE;
    case WM_COMMAND: {
        if (!pd || pd->lCustData != kPrintKindPageRanges || Job().fillingDialog) return 0;
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        // The range is read while the controls still exist. Returning 0 lets the dialog handle OK
        // itself and close.
        if (id == IDOK) TakePageRange(dialog, CurrentLayoutPrint());
        if (id == kRangeFrom && code == CBN_SELCHANGE) {
            Job().fillingDialog = true;
            RefillLastPages(dialog, CurrentLayoutPrint().pageCount);
            Job().fillingDialog = false;
        }
        // Picking or typing a page number selects the page range button, so the numbers are not
        // ignored on OK.
        if ((id == kRangeFrom || id == kRangeTo) && (code == CBN_EDITCHANGE || code == CBN_SELCHANGE))
            CheckRadioButton(dialog, kRangeAll, kRangePages, kRangePages);
        return 0;
    }
    case WM_DESTROY: RemovePropA(dialog, kPrintRecordProp); return 0;
    default: return 0;
    }
}

INT_PTR CALLBACK PrintProgressDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        // The control copies the text, so the device name has to last only while the dialog is
        // created.
        SetDlgItemTextA(dialog, kProgressPrinter, reinterpret_cast<const char*>(lParam));
        const DocumentRecord* document = CurrentView().document;
        SetDlgItemTextA(dialog, kProgressDocument, FileNameOf(document ? document->name : "").c_str());
        const DWORD left = GetPreference(IDS_PREF_PROGRESS_LEFT, kNoPosition);
        const DWORD top = GetPreference(IDS_PREF_PROGRESS_TOP, kNoPosition);
        // Both coordinates must be stored; otherwise the dialog stays where it was created.
        if (left != kNoPosition && top != kNoPosition) {
            RECT box{};
            GetWindowRect(dialog, &box);
            int x = static_cast<int>(left), y = static_cast<int>(top);
            const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
            const int width = box.right - box.left, height = box.bottom - box.top;
            // The right and bottom edges are fitted first and the left and top last, so a dialog
            // larger than the screen still shows its upper left corner. On a screen 1920 wide, a
            // 400 wide dialog saved at 1800 moves to 1520, and one saved at -50 moves to 0.
            if (x + width > screenWidth) x = screenWidth - width;
            if (y + height > screenHeight) y = screenHeight - height;
            if (x < 0) x = 0;
            if (y < 0) y = 0;
            if (x != static_cast<int>(left) || y != static_cast<int>(top)) {
                PrefSetInt(IDS_PREF_PROGRESS_LEFT, static_cast<DWORD>(x));
                PrefSetInt(IDS_PREF_PROGRESS_TOP, static_cast<DWORD>(y));
            }
            SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return TRUE;
    }
    case WM_MOVE: {
        RECT box{};
        // The window's screen position is saved, not the client position that WM_MOVE carries,
        // because placing the dialog later needs the outer corner.
        GetWindowRect(dialog, &box);
        PrefSetInt(IDS_PREF_PROGRESS_LEFT, static_cast<DWORD>(box.left));
        PrefSetInt(IDS_PREF_PROGRESS_TOP, static_cast<DWORD>(box.top));
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
            // The flag stops the message loop and the copy loop here. The view is told separately,
            // so that it can stop within its own pages.
            Job().aborted = true;
            if (CurrentView().window) Neighbour().views->ViewSetProgressStop(CurrentView().window, true);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

const PrintJobRange& PrintCurrentRange() { return Job().range; }

// Null clears the choice. Unlike the output file, the printer holds for every later job until it
// is set again.
void PrintSetJobPrinter(const char* name) { Job().jobPrinter = name ? name : ""; }
void PrintSetJobOutput(const char* path) { Job().jobOutput = path ? path : ""; }
void PrintSetMacroDriven(bool driven) { Job().macroDriven = driven; }
void PrintSetCancelPending(bool pending) { Job().cancelPending = pending; }
// Keeps the answer of the last job until the next progress dialog is opened.
bool PrintAborted() { return Job().aborted; }

int PrintStartPage(HDC printer) {
    const int result = StartPage(printer);
    CurrentViewContext& c = CurrentView();
    // The current view's DCs are pointed at the printer again for each page, then the cache is
    // reset and the twips mapping set, so every page starts from the same state.
    c.paintDC = c.drawDC = c.referenceDC = printer;
    Neighbour().views->DrawResetGdiCache();
    PrintMapTwips(printer);
    return result;
}

// Returns 1 when there is nothing more to draw: no job or rectangle, a failed escape, a cancel or
// an empty band. It returns 0 when the band is to be drawn.
int PrintNextBand(RECT* band) {
    HDC printer = Job().printer;
    if (!printer || !band) return 1;
    if (Escape(printer, NEXTBAND, 0, nullptr, band) <= 0) return 1;
    // Tested after the escape, because a cancel can arrive while the driver outputs the last band.
    if (Job().aborted) return 1;
    CurrentViewContext& c = CurrentView();
    c.paintDC = c.drawDC = c.referenceDC = printer;
    PrintMapTwips(printer);
    return IsRectEmpty(band) ? 1 : 0;
}

}  // namespace app
