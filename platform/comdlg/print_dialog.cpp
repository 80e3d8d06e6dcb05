// The print dialog (printer, page range, copies, collation, print to file)
// and, with PD_PRINTSETUP, the print set-up dialog in its place.
#include <algorithm>
#include <cstdlib>
#include <map>

#include "COMDLG_ids.h"
#include "print_devices.h"

namespace platform::comdlg {
namespace {

// Marks a page number the caller left open. InitPrintDialog compares nFromPage and nToPage with it
// separately, so one field can be filled while the other stays empty.
constexpr WORD kNoPage = 0xFFFF;

// The state of one open print dialog. It lives on PrintDlgA's stack while the modal dialog runs;
// printer changes go into `working` first, so Cancel leaves the caller's handles as they were.
struct PrintDialog {
    PRINTDLGA* pd = nullptr;
    PrinterChoice working;
    // The combo is filled from this list and PrintProc uses the selected row as an index into it,
    // so the two must keep the same order.
    std::vector<std::string> printers;
    // Set on WM_INITDIALOG. It lets PrintDlgA tell a result of -1 from a dialog that never opened
    // from the same result of one that ran.
    bool created = false;
};

// Finds the state for a window, since a dialog procedure gets it as a parameter only with
// WM_INITDIALOG. The entries don't own their PrintDialog; WM_DESTROY removes them before
// PrintDlgA's local goes out of scope.
std::map<HWND, PrintDialog*>& PrintDialogs() {
    static std::map<HWND, PrintDialog*> dialogs;
    return dialogs;
}

// The handle flag wins when both template flags are set: the name is then null, which is how
// TemplateChoice says that the handle counts.
TemplateChoice PrintTemplate(const PRINTDLGA& pd) {
    TemplateChoice t;
    t.custom = pd.Flags & (PD_ENABLEPRINTTEMPLATE | PD_ENABLEPRINTTEMPLATEHANDLE);
    t.instance = pd.hInstance;
    t.name = (pd.Flags & PD_ENABLEPRINTTEMPLATEHANDLE) ? nullptr : pd.lpPrintTemplateName;
    t.handle = (pd.Flags & PD_ENABLEPRINTTEMPLATEHANDLE) ? pd.hPrintTemplate : nullptr;
    return t;
}

TemplateChoice SetupTemplate(const PRINTDLGA& pd) {
    TemplateChoice t;
    t.custom = pd.Flags & (PD_ENABLESETUPTEMPLATE | PD_ENABLESETUPTEMPLATEHANDLE);
    t.instance = pd.hInstance;
    t.name = (pd.Flags & PD_ENABLESETUPTEMPLATEHANDLE) ? nullptr : pd.lpSetupTemplateName;
    t.handle = (pd.Flags & PD_ENABLESETUPTEMPLATEHANDLE) ? pd.hSetupTemplate : nullptr;
    return t;
}

HookProc SetupHook(const PRINTDLGA& pd) { return (pd.Flags & PD_ENABLESETUPHOOK) ? pd.lpfnSetupHook : nullptr; }

// Takes the record by reference because its address becomes the `data` sent to the owner: it must
// be the caller's own structure, not a copy.
HelpRequest PrintHelp(PRINTDLGA& pd) {
    return HelpRequest{(pd.Flags & PD_SHOWHELP) != 0, pd.hwndOwner, reinterpret_cast<LPARAM>(&pd)};
}

// Returns 0 without a hook, the same as a hook that leaves the message to the dialog.
UINT_PTR CallPrintHook(const PrintDialog& p, HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    if (!(p.pd->Flags & PD_ENABLEPRINTHOOK) || !p.pd->lpfnPrintHook) return 0;
    return p.pd->lpfnPrintHook(dialog, message, wp, lp);
}

// A working printer that is not in the list gives row -1, so no entry is selected.
void ShowPrinter(PrintDialog& p, HWND dialog) {
    auto at = std::find(p.printers.begin(), p.printers.end(), p.working.device);
    FillCombo(dialog, IDC_PRINT_PRINTER, p.printers, at == p.printers.end() ? -1 : static_cast<int>(at - p.printers.begin()));
}

void InitPrintDialog(PrintDialog& p, HWND dialog) {
    const PRINTDLGA& pd = *p.pd;
    p.printers = platform::PrinterNames();
    ShowPrinter(p, dialog);
    // PD_PAGENUMS is tested first, so it wins over PD_SELECTION when a caller sets both.
    // CheckRadioButton then clears every button with an id from IDC_PRINT_ALL to IDC_PRINT_PAGES,
    // so the selection button's id has to lie between them.
    int range = (pd.Flags & PD_PAGENUMS) ? IDC_PRINT_PAGES : (pd.Flags & PD_SELECTION) ? IDC_PRINT_SELECTION : IDC_PRINT_ALL;
    CheckRadioButton(dialog, IDC_PRINT_ALL, IDC_PRINT_PAGES, range);
    EnableItem(dialog, IDC_PRINT_SELECTION, !(pd.Flags & PD_NOSELECTION));
    for (int id : {IDC_PRINT_PAGES, IDC_PRINT_FROM, IDC_PRINT_TO, IDC_PRINT_FROM_LABEL, IDC_PRINT_TO_LABEL})
        EnableItem(dialog, id, !(pd.Flags & PD_NOPAGENUMS));
    if (!(pd.Flags & PD_NOPAGENUMS)) {
        // 0xFFFF is "no page given": the field stays empty for the user.
        if (pd.nFromPage != kNoPage) SetDlgItemInt(dialog, IDC_PRINT_FROM, pd.nFromPage, FALSE);
        if (pd.nToPage != kNoPage) SetDlgItemInt(dialog, IDC_PRINT_TO, pd.nToPage, FALSE);
    }
    // A count of 0, as in a zeroed record, is shown as 1; without the lower bound a negative
    // dmCopies would turn into a huge unsigned number.
    int copies = (pd.Flags & PD_USEDEVMODECOPIES) ? p.working.mode.dmCopies : pd.nCopies;
    SetDlgItemInt(dialog, IDC_PRINT_COPIES, static_cast<UINT>(std::max(1, copies)), FALSE);
    CheckDlgButton(dialog, IDC_PRINT_COLLATE, (pd.Flags & PD_COLLATE) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_PRINT_TO_FILE, (pd.Flags & PD_PRINTTOFILE) ? BST_CHECKED : BST_UNCHECKED);
    EnableItem(dialog, IDC_PRINT_TO_FILE, !(pd.Flags & PD_DISABLEPRINTTOFILE));
    if (pd.Flags & PD_HIDEPRINTTOFILE) ShowWindow(GetDlgItem(dialog, IDC_PRINT_TO_FILE), SW_HIDE);
    ShowHelpButton(PrintHelp(*p.pd), dialog);
}

void Warn(HWND dialog, const std::string& text, int focus) {
    MessageBoxA(dialog, text.c_str(), BundleString(IDS_PRINT_TITLE).c_str(), MB_OK | MB_ICONEXCLAMATION);
    if (HWND control = GetDlgItem(dialog, focus)) SetFocus(control);
}

// A whole number typed in an edit; false when it is not one.
bool ReadNumber(HWND dialog, int id, long& value) {
    char text[32] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    // An empty field fails on *text, and "12a" fails because strtol stops at the "a" instead of
    // the end. A minus sign is accepted here, so callers check the bounds themselves.
    return *text && end && *end == 0;
}

// Reads the choices into the PRINTDLG; false (after telling the user)
// when the page range or the copies are out of bounds.
bool AcceptPrint(PrintDialog& p, HWND dialog) {
    PRINTDLGA& pd = *p.pd;
    bool pages = IsDlgButtonChecked(dialog, IDC_PRINT_PAGES) == BST_CHECKED;
    long from = 0, to = 0, copies = 1;
    if (pages) {
        // `from` needs no upper check of its own: from <= to and to <= nMaxPage imply it. With
        // bounds 1 to 10, "3" to "11" fails on `to` and "7" to "3" on the order.
        bool ok = ReadNumber(dialog, IDC_PRINT_FROM, from) && ReadNumber(dialog, IDC_PRINT_TO, to) &&
                  from >= pd.nMinPage && to <= pd.nMaxPage && from <= to;
        if (!ok) {
            Warn(dialog, BundleString(IDS_PRINT_PAGE_RANGE, std::to_string(pd.nMinPage) + " to " + std::to_string(pd.nMaxPage)),
                 IDC_PRINT_FROM);
            return false;
        }
    }
    // A caller's template may have no copies field; the check is then skipped and `copies` keeps
    // its 1.
    if (GetDlgItem(dialog, IDC_PRINT_COPIES) && (!ReadNumber(dialog, IDC_PRINT_COPIES, copies) || copies < 1 || copies > 999)) {
        Warn(dialog, BundleString(IDS_PRINT_COPIES), IDC_PRINT_COPIES);
        return false;
    }
    // Reached only after all checks have passed, so a refused OK leaves the caller's record
    // untouched. The four flags are cleared first because the code below only sets them.
    pd.Flags &= ~static_cast<DWORD>(PD_SELECTION | PD_PAGENUMS | PD_COLLATE | PD_PRINTTOFILE);
    if (pages) {
        pd.Flags |= PD_PAGENUMS;
        pd.nFromPage = static_cast<WORD>(from);
        pd.nToPage = static_cast<WORD>(to);
    } else if (IsDlgButtonChecked(dialog, IDC_PRINT_SELECTION) == BST_CHECKED) {
        pd.Flags |= PD_SELECTION;
    }
    bool collate = IsDlgButtonChecked(dialog, IDC_PRINT_COLLATE) == BST_CHECKED;
    if (collate) pd.Flags |= PD_COLLATE;
    p.working.toFile = IsDlgButtonChecked(dialog, IDC_PRINT_TO_FILE) == BST_CHECKED;
    if (p.working.toFile) pd.Flags |= PD_PRINTTOFILE;
    // The copies go to the device mode or to nCopies, never both.
    DEVMODEA& mode = p.working.mode;
    if (pd.Flags & PD_USEDEVMODECOPIES) {
        mode.dmCopies = static_cast<short>(copies);
        mode.dmCollate = collate ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
        mode.dmFields |= DM_COPIES | DM_COLLATE;
        pd.nCopies = 1;
    } else {
        mode.dmCopies = 1;
        pd.nCopies = static_cast<WORD>(copies);
    }
    return true;
}

// Messages that arrive before WM_INITDIALOG or after WM_DESTROY find no entry in the map and get
// the default handling.
INT_PTR CALLBACK PrintProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_INITDIALOG) {
        auto* p = reinterpret_cast<PrintDialog*>(lp);
        PrintDialogs()[dialog] = p;
        p->created = true;
        InitPrintDialog(*p, dialog);
        // The hook runs after the controls are filled, so it can change them, and it gets the
        // caller's PRINTDLG in place of the internal PrintDialog pointer. Its return value is not
        // used here.
        CallPrintHook(*p, dialog, WM_INITDIALOG, wp, reinterpret_cast<LPARAM>(p->pd));
        return TRUE;
    }
    auto found = PrintDialogs().find(dialog);
    if (found == PrintDialogs().end()) return FALSE;
    PrintDialog& p = *found->second;
    if (message == WM_DESTROY) {
        CallPrintHook(p, dialog, message, wp, lp);
        PrintDialogs().erase(found);
        return FALSE;
    }
    // A nonzero answer from the hook ends the handling, even for IDOK and IDCANCEL.
    if (CallPrintHook(p, dialog, message, wp, lp)) return TRUE;
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wp)) {
    case IDOK:
        if (AcceptPrint(p, dialog)) EndDialog(dialog, IDOK);
        return TRUE;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
    case IDC_PRINT_SETUP_BUTTON: {
        bool failed = false;
        // The set-up dialog works on p.working, so a confirmed printer still reaches the caller
        // only if the print dialog is confirmed too. ShowPrinter then brings the combo in line
        // with it.
        if (RunSetupDialog(dialog, p.working, SetupTemplate(*p.pd), SetupHook(*p.pd), reinterpret_cast<LPARAM>(p.pd), failed,
                           PrintHelp(*p.pd)))
            ShowPrinter(p, dialog);
        return TRUE;
    }
    case IDC_PRINT_HELP: SendHelp(PrintHelp(*p.pd), dialog); return TRUE;
    case IDC_PRINT_PRINTER:
        if (HIWORD(wp) == CBN_SELCHANGE) {
            int at = ComboSelection(dialog, IDC_PRINT_PRINTER);
            if (at >= 0 && at < static_cast<int>(p.printers.size())) SwitchPrinter(p.working, p.printers[at]);
        }
        return TRUE;
    // The focus test tells typing from SetDlgItemInt in InitPrintDialog, which also raises
    // EN_CHANGE and would otherwise switch a dialog opened on "All" to the page range.
    case IDC_PRINT_FROM:
    case IDC_PRINT_TO:
        // Typing a page number chooses the page range.
        if (HIWORD(wp) == EN_CHANGE && GetFocus() == GetDlgItem(dialog, LOWORD(wp)))
            CheckRadioButton(dialog, IDC_PRINT_ALL, IDC_PRINT_PAGES, IDC_PRINT_PAGES);
        return TRUE;
    default: return FALSE;
    }
}

// Runs before any printer is read or dialog opened; returns 0 or the error for
// CommDlgExtendedError.
DWORD CheckPrintRequest(const PRINTDLGA& pd) {
    if ((pd.Flags & PD_ENABLEPRINTHOOK) && !pd.lpfnPrintHook) return CDERR_NOHOOK;
    if ((pd.Flags & PD_ENABLESETUPHOOK) && !pd.lpfnSetupHook) return CDERR_NOHOOK;
    if ((pd.Flags & PD_ENABLEPRINTTEMPLATEHANDLE) && !pd.hPrintTemplate) return CDERR_NOTEMPLATE;
    if ((pd.Flags & PD_ENABLESETUPTEMPLATEHANDLE) && !pd.hSetupTemplate) return CDERR_NOTEMPLATE;
    if (DWORD e = CheckTemplate(PrintTemplate(pd))) return e;
    if (DWORD e = CheckTemplate(SetupTemplate(pd))) return e;
    // Defaults are returned in new handles, so handles passed in are an error. No dialog opens in
    // this mode, so the page bounds below don't matter.
    if (pd.Flags & PD_RETURNDEFAULT) return (pd.hDevMode || pd.hDevNames) ? PDERR_RETDEFFAILURE : 0;
    bool printMode = !(pd.Flags & PD_PRINTSETUP);
    if (printMode && !(pd.Flags & PD_NOPAGENUMS)) {
        if (pd.nMinPage > pd.nMaxPage) return PDERR_INITFAILURE;
        // The pages are checked only when the range is preselected, so a caller without
        // PD_PAGENUMS may pass 0xFFFF. Their order is not tested here; AcceptPrint does that on
        // OK.
        if ((pd.Flags & PD_PAGENUMS) &&
            (pd.nFromPage < pd.nMinPage || pd.nFromPage > pd.nMaxPage || pd.nToPage < pd.nMinPage || pd.nToPage > pd.nMaxPage))
            return PDERR_INITFAILURE;
    }
    return 0;
}

// The results: the handles, and the DC or IC asked for.
DWORD Finish(PRINTDLGA& pd, const PrinterChoice& choice) {
    // The handles are stored before the DC is made, so they hold the new choice even when the call
    // then fails with PDERR_CREATEICFAILURE.
    if (!WriteChoice(choice, pd.hDevMode, pd.hDevNames)) return CDERR_MEMALLOCFAILURE;
    pd.hDC = nullptr;
    std::string port = choice.toFile ? "FILE:" : PortOf(choice.device);
    if (pd.Flags & PD_RETURNDC)
        pd.hDC = CreateDCA("winspool", choice.device.c_str(), port.c_str(), &choice.mode);
    else if (pd.Flags & PD_RETURNIC)
        pd.hDC = CreateICA("winspool", choice.device.c_str(), port.c_str(), &choice.mode);
    if ((pd.Flags & (PD_RETURNDC | PD_RETURNIC)) && !pd.hDC) return PDERR_CREATEICFAILURE;
    return 0;
}

}  // namespace
}  // namespace platform::comdlg

// The request is checked, the starting choice read or defaulted, a dialog run unless
// PD_RETURNDEFAULT is set, and the result stored by Finish. FALSE with an extended error of 0
// means the user cancelled.
extern "C" PLATFORM_API BOOL PrintDlgA(LPPRINTDLGA pd) {
    using namespace platform::comdlg;
    SetExtendedError(0);
    // The size is tested before any other field is used, since a structure of another size may not
    // have them.
    if (!pd || pd->lStructSize != sizeof(PRINTDLGA)) {
        SetExtendedError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    if (DWORD e = CheckPrintRequest(*pd)) {
        SetExtendedError(e);
        return FALSE;
    }
    PrinterChoice choice;
    if (pd->Flags & PD_RETURNDEFAULT) {
        choice = DefaultChoice();
    } else if (DWORD e = ReadChoice(pd->hDevMode, pd->hDevNames, choice)) {
        SetExtendedError(e);
        return FALSE;
    }
    if (!(pd->Flags & PD_RETURNDEFAULT)) {
        bool confirmed = false, failed = false;
        if (pd->Flags & PD_PRINTSETUP) {
            confirmed = RunSetupDialog(pd->hwndOwner, choice, SetupTemplate(*pd), SetupHook(*pd),
                                       reinterpret_cast<LPARAM>(pd), failed, PrintHelp(*pd));
        } else {
            PrintDialog p;
            p.pd = pd;
            p.working = choice;
            bool created = false;
            INT_PTR result = RunPrintTemplate(PrintTemplate(*pd), IDD_PRINT, pd->hwndOwner, PrintProc,
                                              reinterpret_cast<LPARAM>(&p), created);
            confirmed = result == IDOK;
            failed = result == -1 && !p.created;
            if (confirmed) choice = p.working;
        }
        if (!confirmed) {
            // A dialog that ran and was ended from outside counts as cancelled.
            if (failed) SetExtendedError(CDERR_DIALOGFAILURE);
            return FALSE;
        }
    }
    if (DWORD e = Finish(*pd, choice)) {
        SetExtendedError(e);
        return FALSE;
    }
    return TRUE;
}
