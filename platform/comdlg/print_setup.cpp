// The print set-up dialog: the printer (default or a chosen one), the
// orientation and the paper.
#include <algorithm>
#include <map>

#include "COMDLG_ids.h"
#include "print_devices.h"

namespace platform::comdlg {
namespace {

// Runs the modal print set-up dialog on a working copy of the caller's printer choice.
// RunSetupDialog passes a SetupDialog to SetupProc, which registers it by window at WM_INITDIALOG,
// fills the controls and offers each later message to the caller's hook first. Choosing another
// printer changes the working copy at once and reloads the papers, while paper and orientation are
// read from the controls at OK. The caller's choice is overwritten only when the dialog ends with
// IDOK, so cancelling drops everything.
struct SetupDialog {
    PrinterChoice working;
    HookProc hook = nullptr;
    LPARAM hookData = 0;
    std::vector<std::string> printers;
    std::string defaultPrinter;
    // Belongs to the printer whose papers were last shown. The combo is filled from `names` and
    // its index is used in `codes`, so the two must stay parallel.
    PaperList papers;
    HelpRequest help;
    // Set once WM_INITDIALOG arrives, so that RunSetupDialog can tell a dialog that never opened
    // from one that did.
    bool created = false;
};

std::map<HWND, SetupDialog*>& SetupDialogs() {
    static std::map<HWND, SetupDialog*> dialogs;
    return dialogs;
}

// Has to run again whenever `working.device` changes. A paper the device doesn't list gives -1, no
// selection.
void ShowPapers(SetupDialog& sd, HWND dialog) {
    sd.papers = PapersOf(sd.working.device);
    auto at = std::find(sd.papers.codes.begin(), sd.papers.codes.end(), sd.working.mode.dmPaperSize);
    int selected = at == sd.papers.codes.end() ? -1 : static_cast<int>(at - sd.papers.codes.begin());
    FillCombo(dialog, IDC_SETUP_PAPER, sd.papers.names, selected);
}

void InitSetupDialog(SetupDialog& sd, HWND dialog) {
    sd.printers = platform::PrinterNames();
    sd.defaultPrinter = platform::DefaultPrinterName();
    SetDlgItemTextA(dialog, IDC_SETUP_DEFAULT_NAME, BundleString(IDS_PRINT_DEFAULT, sd.defaultPrinter).c_str());
    auto at = std::find(sd.printers.begin(), sd.printers.end(), sd.working.device);
    FillCombo(dialog, IDC_SETUP_PRINTERS, sd.printers, at == sd.printers.end() ? -1 : static_cast<int>(at - sd.printers.begin()));
    // The default button is checked only if the working device is the default printer by name.
    CheckRadioButton(dialog, IDC_SETUP_DEFAULT, IDC_SETUP_SPECIFIC,
                     sd.working.device == sd.defaultPrinter ? IDC_SETUP_DEFAULT : IDC_SETUP_SPECIFIC);
    bool landscape = sd.working.mode.dmOrientation == DMORIENT_LANDSCAPE;
    CheckRadioButton(dialog, IDC_SETUP_PORTRAIT, IDC_SETUP_LANDSCAPE, landscape ? IDC_SETUP_LANDSCAPE : IDC_SETUP_PORTRAIT);
    ShowPapers(sd, dialog);
    FillCombo(dialog, IDC_SETUP_SOURCE, {BundleString(IDS_PRINT_SOURCE_AUTO)}, 0);
    ShowHelpButton(sd.help, dialog);
}

// The default button outranks the list, whatever entry is selected there. With no valid selection
// the current device stays.
std::string ChosenPrinter(const SetupDialog& sd, HWND dialog) {
    if (IsDlgButtonChecked(dialog, IDC_SETUP_DEFAULT) == BST_CHECKED) return sd.defaultPrinter;
    int at = ComboSelection(dialog, IDC_SETUP_PRINTERS);
    return at >= 0 && at < static_cast<int>(sd.printers.size()) ? sd.printers[at] : sd.working.device;
}

void AcceptSetup(SetupDialog& sd, HWND dialog) {
    int paper = ComboSelection(dialog, IDC_SETUP_PAPER);
    // Without a valid selection the paper in `working` stays as it was, custom size included.
    if (paper >= 0 && paper < static_cast<int>(sd.papers.codes.size())) {
        sd.working.mode.dmPaperSize = static_cast<short>(sd.papers.codes[paper]);
        // A listed paper replaces a custom size.
        sd.working.mode.dmFields = (sd.working.mode.dmFields | DM_PAPERSIZE) & ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
    }
    if (IsDlgButtonChecked(dialog, IDC_SETUP_LANDSCAPE) == BST_CHECKED)
        sd.working.mode.dmOrientation = DMORIENT_LANDSCAPE;
    else if (IsDlgButtonChecked(dialog, IDC_SETUP_PORTRAIT) == BST_CHECKED)
        sd.working.mode.dmOrientation = DMORIENT_PORTRAIT;
    sd.working.mode.dmFields |= DM_ORIENTATION;
    // Called after paper and orientation have been stored, so it works on the mode the user has
    // just chosen.
    SwitchPrinter(sd.working, ChosenPrinter(sd, dialog));
}

UINT_PTR CallSetupHook(const SetupDialog& sd, HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    // Without a hook the answer is 0, which SetupProc reads as not handled.
    return sd.hook ? sd.hook(dialog, message, wp, lp) : 0;
}

INT_PTR CALLBACK SetupProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_INITDIALOG) {
        auto* sd = reinterpret_cast<SetupDialog*>(lp);
        // Registered before the controls are filled, so that a notification sent back during the
        // filling finds its state.
        SetupDialogs()[dialog] = sd;
        sd->created = true;
        InitSetupDialog(*sd, dialog);
        // The hook gets the caller's own data in place of `lp`, which carries the SetupDialog
        // pointer. Its answer is not used here.
        CallSetupHook(*sd, dialog, WM_INITDIALOG, wp, sd->hookData);
        return TRUE;
    }
    auto found = SetupDialogs().find(dialog);
    // Messages can arrive before WM_INITDIALOG and after WM_DESTROY; they have no entry and get
    // the default handling.
    if (found == SetupDialogs().end()) return FALSE;
    SetupDialog& sd = *found->second;
    if (message == WM_DESTROY) {
        // The hook hears of the destruction while the state is still registered.
        CallSetupHook(sd, dialog, message, wp, lp);
        SetupDialogs().erase(found);
        return FALSE;
    }
    // A nonzero answer keeps the message from the code below. For IDOK this means that nothing is
    // accepted and the dialog isn't closed here.
    if (CallSetupHook(sd, dialog, message, wp, lp)) return TRUE;
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wp)) {
    case IDOK:
        AcceptSetup(sd, dialog);
        EndDialog(dialog, IDOK);
        return TRUE;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
    case IDC_PRINT_HELP: SendHelp(sd.help, dialog); return TRUE;
    case IDC_SETUP_PRINTERS:
        if (HIWORD(wp) == CBN_SELCHANGE) {
            // The button has to change first, because ChosenPrinter would otherwise still return
            // the default printer. ShowPapers comes last, as it reads the new device.
            CheckRadioButton(dialog, IDC_SETUP_DEFAULT, IDC_SETUP_SPECIFIC, IDC_SETUP_SPECIFIC);
            SwitchPrinter(sd.working, ChosenPrinter(sd, dialog));
            ShowPapers(sd, dialog);
        }
        return TRUE;
    default: return FALSE;
    }
}

}  // namespace

bool RunSetupDialog(HWND owner, PrinterChoice& choice, const TemplateChoice& templ, HookProc hook, LPARAM hookData,
                    bool& failed, const HelpRequest& help) {
    SetupDialog sd;
    sd.help = help;
    sd.working = choice;
    sd.hook = hook;
    sd.hookData = hookData;
    bool created = false;
    INT_PTR result = RunPrintTemplate(templ, IDD_PRINT_SETUP, owner, SetupProc, reinterpret_cast<LPARAM>(&sd), created);
    // A result of -1 counts as a failure only if WM_INITDIALOG never came. A cancelled dialog
    // returns false with `failed` false.
    failed = result == -1 && !sd.created;
    if (result != IDOK) return false;
    choice = sd.working;
    return true;
}

}  // namespace platform::comdlg
