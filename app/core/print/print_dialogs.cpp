/*
 * Runs the common Print Setup and Page Setup dialogs for the current layout and printer. Both fill
 * a dialog record, run it, take the chosen printer as the current one and hand the device mode
 * back to the caller. The hooks find that record again through a window property. The page range
 * kept here is shared state that the print dialog writes through the setters, and the walk over
 * the document windows brings the views in line after a change of printer.
 */
#include "print_dialogs.h"

#include "app_state.h"
#include "device_modes.h"
#include "dialog_runners.h"
#include "error_report.h"
#include "locale_settings.h"
#include "platform/win_memory.h"
#include "platform/win_mdi.h"
#include "platform/win_text.h"
#include "platform/win_user.h"
#include "print_layout.h"
#include "view_context.h"

namespace app {
namespace {

// Every page until a dialog or a caller bounds them.
struct PageRange {
    int first = 1;
    int last = kPrintLastPageAll;
};
PageRange& Range() {
    static PageRange range;
    return range;
}

// Controls of the set-up dialog that a form letter keeps fixed.
constexpr int kFormLetterLocked[] = {1084, 1056, 1057, 1072};
// Page set-up controls the shared dialog library leaves alone.
constexpr int kPageSetupFirstKept = 1080, kPageSetupLastKept = 1082;
constexpr UINT kHelpQuery = 1997;

bool LocaleIsMetric() { return Locale().measurement != 1; }

// Margins in thousandths of an inch, or hundredths of a millimetre.
LONG MarginUnits(LONG layoutUnits, bool metric) {
    // The product is made in 64 bits because units times 1000 would pass 32 bits at about 93
    // inches. With 23040 units to the inch, 2304 units give 100 thousandths, then 100 * 127 / 50 =
    // 254 hundredths of a millimetre.
    const LONG thousandths = static_cast<LONG>(int64_t{layoutUnits} * 1000 / kLayoutUnitsPerInch);
    return metric ? thousandths * 127 / 50 : thousandths;
}

// A dialog's device mode handed back: kept in `devMode`, or freed.
void TakeBackDevMode(HGLOBAL returned, HGLOBAL* devMode) {
    if (devMode) *devMode = returned;
    else if (returned) GlobalFree(returned);
}

}  // namespace

void PrintReportDialogFailure(DWORD extendedError) {
    // The report borrows the text of these names, so the current printer must stay as it is until
    // the report returns.
    const PrinterName& current = CurrentPrinter();
    ErrorReportRecord record;
    record.status = -900;
    record.subCode = extendedError;
    record.messageId = 33104;
    record.msgArg1 = current.driver.c_str();
    record.msgArg4 = current.device.c_str();
    record.msgArg5 = current.port.c_str();
    ReportError(&record);
}

bool PrintTakeChosenPrinter(HGLOBAL devNames) {
    const PrinterName chosen = PrintReadDevNames(devNames);
    // Without a device name the current printer is kept and no change is told.
    if (chosen.device.empty()) return false;
    // Compared before the new printer is set, since setting it replaces the old name. Case is
    // ignored, and a new port or driver on the same device is taken but does not count as a
    // change.
    const bool changed = lstrcmpiA(chosen.device.c_str(), CurrentPrinter().device.c_str()) != 0;
    PrintSetCurrentPrinter(chosen);
    return changed;
}

int PrintSetupDialog(HGLOBAL* devMode, bool* changed) {
    if (changed) *changed = false;
    const LayoutPrintInfo layout = CurrentLayoutPrint();
    PRINTDLGA pd{};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = AppGetOwnerWindow();
    pd.hDevMode = devMode ? *devMode : nullptr;
    pd.hDevNames = PrintMakeDevNames(CurrentPrinter());
    pd.Flags = PD_PRINTSETUP | PD_HIDEPRINTTOFILE;
    if (layout.setupHook) {
        pd.Flags |= PD_ENABLESETUPHOOK;
        pd.lpfnSetupHook = &PrintSetupHook;
    }
    // The hook reads the print kind from here to know a form letter.
    pd.lCustData = layout.printKind;
    const BOOL confirmed = DlgPrintDlg(&pd);
    // An extended error of 0 after a refusal means the user cancelled, so only real failures are
    // reported.
    if (confirmed) {
        const bool other = PrintTakeChosenPrinter(pd.hDevNames);
        if (changed) *changed = other;
    } else if (const DWORD error = CommDlgExtendedError()) {
        PrintReportDialogFailure(error);
    }
    // Done after a cancel as well as after OK, because the dialog may have put another handle into
    // the record.
    TakeBackDevMode(pd.hDevMode, devMode);
    if (pd.hDevNames) GlobalFree(pd.hDevNames);
    return confirmed ? 1 : 0;
}

int PageSetupDialog(HGLOBAL* devMode, bool* changed) {
    if (changed) *changed = false;
    const LayoutPrintInfo layout = CurrentLayoutPrint();
    const bool metric = LocaleIsMetric();
    PAGESETUPDLGA psd{};
    psd.lStructSize = sizeof psd;
    psd.hwndOwner = AppGetOwnerWindow();
    psd.hDevMode = devMode ? *devMode : nullptr;
    psd.hDevNames = PrintMakeDevNames(CurrentPrinter());
    // The margins are shown but cannot be edited, so they are not read back afterwards.
    psd.Flags = PSD_MARGINS | (metric ? PSD_INHUNDREDTHSOFMILLIMETERS : PSD_INTHOUSANDTHSOFINCHES) |
                PSD_ENABLEPAGESETUPHOOK | PSD_DISABLEMARGINS;
    if (layout.disableOrientation) psd.Flags |= PSD_DISABLEORIENTATION;
    // Each margin is the gap between the page's edge and the printable area's. A page from 960
    // with a printable area from 3264 has a left margin of 2304 units, a tenth of an inch.
    psd.rtMargin = RECT{MarginUnits(layout.printable.left - layout.page.left, metric),
                        MarginUnits(layout.printable.top - layout.page.top, metric),
                        MarginUnits(layout.page.right - layout.printable.right, metric),
                        MarginUnits(layout.page.bottom - layout.printable.bottom, metric)};
    psd.lCustData = layout.printKind;
    psd.lpfnPageSetupHook = &PageSetupHook;
    BOOL confirmed = FALSE;
    {
        ModalState state;
        // The modal state is left again before any failure is reported.
        AppEnterModalState(&state, 0, psd.hwndOwner);
        confirmed = PageSetupDlgA(&psd);
        AppLeaveModalState(&state);
    }
    if (confirmed) {
        const bool other = PrintTakeChosenPrinter(psd.hDevNames);
        if (changed) *changed = other;
    } else if (const DWORD error = CommDlgExtendedError()) {
        PrintReportDialogFailure(error);
    }
    TakeBackDevMode(psd.hDevMode, devMode);
    if (psd.hDevNames) GlobalFree(psd.hDevNames);
    return confirmed ? 1 : 0;
}

UINT_PTR CALLBACK PrintSetupHook(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // Only WM_INITDIALOG carries the record in lParam, so it is kept as a property for the
        // help query and removed when the dialog is destroyed.
        SetPropA(dialog, kPrintRecordProp, reinterpret_cast<HANDLE>(lParam));
        const auto* pd = reinterpret_cast<const PRINTDLGA*>(lParam);
        if (pd && pd->lCustData == kPrintKindFormLetter)
            for (int id : kFormLetterLocked)
                if (HWND control = GetDlgItem(dialog, id)) EnableWindow(control, FALSE);
        return 0;
    }
    if (message == kHelpQuery) {
        const auto* pd = static_cast<const PRINTDLGA*>(GetPropA(dialog, kPrintRecordProp));
        if (pd && pd->lCustData == kPrintKindFormLetter) {
            // A dialog answers a message with a value by storing it in DWLP_MSGRESULT and
            // returning TRUE.
            SetWindowLongPtrA(dialog, DWLP_MSGRESULT, kFormLetterSetupHelp);
            return TRUE;
        }
    }
    if (message == WM_DESTROY) RemovePropA(dialog, kPrintRecordProp);
    return 0;
}

UINT_PTR CALLBACK PageSetupHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    static const UINT subclassQuery = RegisterWindowMessageA("QRNDLG_SUBCLASSWND");
    if (message == WM_INITDIALOG) {
        SetPropA(dialog, kPrintRecordProp, reinterpret_cast<HANDLE>(lParam));
        return 0;
    }
    // The answer goes back through lParam, so a query without it is passed over.
    if (message == subclassQuery && lParam) {
        const int id = GetDlgCtrlID(reinterpret_cast<HWND>(wParam));
        if (id >= kPageSetupFirstKept && id <= kPageSetupLastKept) *reinterpret_cast<int32_t*>(lParam) = 0;
        return 0;
    }
    if (message == WM_DESTROY) RemovePropA(dialog, kPrintRecordProp);
    return 0;
}

int PrintGetFirstPage() { return Range().first; }
int PrintGetLastPage() { return Range().last; }
// Neither setter checks the page against the other bound or the page count, so a caller that
// narrows the range sets both.
int PrintSetFirstPage(int page) {
    const int old = Range().first;
    Range().first = page;
    return old;
}
int PrintSetLastPage(int page) {
    const int old = Range().last;
    Range().last = page;
    return old;
}

void ViewApplyPageSetupToAll(HGLOBAL block) {
    // Remembered first, because the walk makes one view after another current.
    const HWND mainView = CurrentView().window;
    if (HWND client = App().mdiClient) {
        for (HWND child = GetWindow(client, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            HWND pane = WndFindViewPane(child);
            if (!pane) continue;
            ViewMakeCurrent(pane);
            PrintLayouts().ApplyPageSetup(pane, CurrentView().layout, block);
        }
    }
    if (mainView && IsWindow(mainView)) {
        // The layout's properties are read from the current view, so the main view must be current
        // again before its redraw flag is asked for.
        ViewMakeCurrent(mainView);
        if (CurrentLayoutPrint().redrawAfterSetup) PrintLayouts().RedrawView(mainView);
    }
    // The same block went to each pane, so it can be freed only after the walk.
    if (block) GlobalFree(block);
}

}  // namespace app
