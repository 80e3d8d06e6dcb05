// The find and replace dialogs: modeless, reporting each button to the owner
// with the registered "commdlg_FindReplace" message.
#include <cstring>
#include <map>

#include "COMDLG_ids.h"
#include "comdlg_internal.h"

namespace platform::comdlg {
namespace {

// Runs modeless find and replace dialogs on top of the caller's FINDREPLACEA. RunFindDialog
// validates the request and creates the window. FindDialogProc then stores a FindDialog per window
// handle in a shared map at WM_INITDIALOG, looks it up for later messages and erases it at
// WM_DESTROY. Button presses go through Report, which writes the controls' state back into the
// caller's structure and sends it to the owner. Only a pointer to that structure and its text
// buffers is held, so they must outlive the dialog.
struct FindDialog {
    FINDREPLACEA* fr = nullptr;
    bool replace = false;
    UINT message = 0;
};

std::map<HWND, FindDialog>& FindDialogs() {
    static std::map<HWND, FindDialog> dialogs;
    return dialogs;
}

UINT_PTR CallFindHook(const FindDialog& fd, HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    // The flags are read from the caller's structure on each message, so a change made while the
    // dialog is open takes effect.
    if (!(fd.fr->Flags & FR_ENABLEHOOK) || !fd.fr->lpfnHook) return 0;
    return fd.fr->lpfnHook(dialog, message, wp, lp);
}

void ReadText(HWND dialog, int id, LPSTR buffer, WORD size) {
    if (buffer && size) GetDlgItemTextA(dialog, id, buffer, size);
}

// Copies the dialog's state into the FINDREPLACE and tells the owner.
void Report(const FindDialog& fd, HWND dialog, DWORD action) {
    FINDREPLACEA& fr = *fd.fr;
    ReadText(dialog, IDC_FIND_WHAT, fr.lpstrFindWhat, fr.wFindWhatLen);
    if (fd.replace) ReadText(dialog, IDC_FIND_REPLACE_WITH, fr.lpstrReplaceWith, fr.wReplaceWithLen);
    // Option and action bits are cleared first so that none survive from the previous press, while
    // setup bits such as FR_ENABLEHOOK and FR_SHOWHELP stay.
    DWORD keep = fr.Flags & ~static_cast<DWORD>(FR_DOWN | FR_WHOLEWORD | FR_MATCHCASE | FR_FINDNEXT | FR_REPLACE |
                                                 FR_REPLACEALL | FR_DIALOGTERM);
    DWORD options = 0;
    if (IsDlgButtonChecked(dialog, IDC_FIND_WHOLE_WORD) == BST_CHECKED) options |= FR_WHOLEWORD;
    if (IsDlgButtonChecked(dialog, IDC_FIND_MATCH_CASE) == BST_CHECKED) options |= FR_MATCHCASE;
    // Replacing is reported as a downward search whatever the caller's flags said; only the find
    // dialog consults the radio button.
    if (fd.replace || IsDlgButtonChecked(dialog, IDC_FIND_DOWN) == BST_CHECKED) options |= FR_DOWN;
    fr.Flags = keep | options | action;
    // SendMessageA returns after the owner has handled the report, so the owner sees the structure
    // as filled in here.
    SendMessageA(fr.hwndOwner, fd.message, 0, reinterpret_cast<LPARAM>(&fr));
}

void Hide(HWND dialog, int id) {
    // A control that the template lacks is skipped, which lets one setup routine serve both
    // dialogs.
    if (HWND control = GetDlgItem(dialog, id)) ShowWindow(control, SW_HIDE);
}

void Disable(HWND dialog, int id) {
    if (HWND control = GetDlgItem(dialog, id)) EnableWindow(control, FALSE);
}

void InitFindDialog(const FindDialog& fd, HWND dialog) {
    const FINDREPLACEA& fr = *fd.fr;
    if (fr.lpstrFindWhat) SetDlgItemTextA(dialog, IDC_FIND_WHAT, fr.lpstrFindWhat);
    if (fd.replace && fr.lpstrReplaceWith) SetDlgItemTextA(dialog, IDC_FIND_REPLACE_WITH, fr.lpstrReplaceWith);
    CheckDlgButton(dialog, IDC_FIND_WHOLE_WORD, (fr.Flags & FR_WHOLEWORD) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_FIND_MATCH_CASE, (fr.Flags & FR_MATCHCASE) ? BST_CHECKED : BST_UNCHECKED);
    // CheckRadioButton clears the rest of the id range, so exactly one direction starts out
    // chosen.
    if (!fd.replace) CheckRadioButton(dialog, IDC_FIND_UP, IDC_FIND_DOWN, (fr.Flags & FR_DOWN) ? IDC_FIND_DOWN : IDC_FIND_UP);
    if (fr.Flags & FR_NOWHOLEWORD) Disable(dialog, IDC_FIND_WHOLE_WORD);
    if (fr.Flags & FR_NOMATCHCASE) Disable(dialog, IDC_FIND_MATCH_CASE);
    if (fr.Flags & FR_NOUPDOWN) {
        Disable(dialog, IDC_FIND_UP);
        Disable(dialog, IDC_FIND_DOWN);
    }
    if (fr.Flags & FR_HIDEWHOLEWORD) Hide(dialog, IDC_FIND_WHOLE_WORD);
    if (fr.Flags & FR_HIDEMATCHCASE) Hide(dialog, IDC_FIND_MATCH_CASE);
    if (fr.Flags & FR_HIDEUPDOWN)
        for (int id : {IDC_FIND_UP, IDC_FIND_DOWN, IDC_FIND_DIRECTION}) Hide(dialog, id);
    if (!(fr.Flags & FR_SHOWHELP)) Hide(dialog, IDC_FIND_HELP);
    char text[2];
    // Two bytes hold one character and the terminator, enough to tell empty text from any other.
    bool empty = GetDlgItemTextA(dialog, IDC_FIND_WHAT, text, sizeof text) == 0;
    for (int id : {IDOK, IDC_FIND_REPLACE, IDC_FIND_REPLACE_ALL})
        if (HWND b = GetDlgItem(dialog, id)) EnableWindow(b, !empty);
}

INT_PTR CALLBACK FindDialogProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_INITDIALOG) {
        auto* init = reinterpret_cast<FindDialog*>(lp);
        // The incoming pointer refers to a local of RunFindDialog, so the record is copied into
        // the map to last as long as the window.
        FindDialog& fd = FindDialogs()[dialog] = *init;
        InitFindDialog(fd, dialog);
        CallFindHook(fd, dialog, WM_INITDIALOG, wp, reinterpret_cast<LPARAM>(fd.fr));
        return TRUE;
    }
    auto found = FindDialogs().find(dialog);
    // Messages that arrive before WM_INITDIALOG have no entry yet and get default handling.
    if (found == FindDialogs().end()) return FALSE;
    // Working on a copy keeps the record valid if a hook or the owner destroys the dialog during
    // the call, which erases the map entry.
    FindDialog fd = found->second;
    if (message == WM_DESTROY) {
        CallFindHook(fd, dialog, message, wp, lp);
        FindDialogs().erase(found);
        return FALSE;
    }
    // A nonzero result from the hook means it has dealt with the message, so even button presses
    // stop here.
    if (CallFindHook(fd, dialog, message, wp, lp)) return TRUE;
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wp)) {
    case IDOK: Report(fd, dialog, FR_FINDNEXT); return TRUE;
    case IDC_FIND_REPLACE: Report(fd, dialog, FR_REPLACE); return TRUE;
    case IDC_FIND_REPLACE_ALL: Report(fd, dialog, FR_REPLACEALL); return TRUE;
    case IDCANCEL:
        // The closing report goes out while the window still exists, because Report reads the text
        // and check boxes from its controls.
        Report(fd, dialog, FR_DIALOGTERM);
        DestroyWindow(dialog);
        return TRUE;
    case IDC_FIND_WHAT:
        // The action buttons follow the text: clearing it disables them, typing one character
        // enables them again.
        if (HIWORD(wp) == EN_CHANGE) {
            bool empty = GetWindowTextLengthA(GetDlgItem(dialog, IDC_FIND_WHAT)) == 0;
            for (int id : {IDOK, IDC_FIND_REPLACE, IDC_FIND_REPLACE_ALL})
                if (HWND b = GetDlgItem(dialog, id)) EnableWindow(b, !empty);
        }
        return TRUE;
    default: return FALSE;
    }
}

HWND RunFindDialog(LPFINDREPLACEA fr, bool replace) {
    SetExtendedError(0);
    if (!fr || fr->lStructSize != sizeof(FINDREPLACEA)) {
        SetExtendedError(CDERR_STRUCTSIZE);
        return nullptr;
    }
    // Both lengths matter for replace, while find ignores the replacement buffer entirely.
    if (!fr->lpstrFindWhat || fr->wFindWhatLen == 0 || (replace && (!fr->lpstrReplaceWith || fr->wReplaceWithLen == 0))) {
        SetExtendedError(FRERR_BUFFERLENGTHZERO);
        return nullptr;
    }
    // An owner is mandatory since it is the only recipient of the reports.
    if (!fr->hwndOwner || !IsWindow(fr->hwndOwner)) {
        SetExtendedError(CDERR_DIALOGFAILURE);
        return nullptr;
    }
    if ((fr->Flags & FR_ENABLEHOOK) && !fr->lpfnHook) {
        SetExtendedError(CDERR_NOHOOK);
        return nullptr;
    }
    HMODULE bundle = Bundle();
    if (!bundle) {
        SetExtendedError(CDERR_FINDRESFAILURE);
        return nullptr;
    }
    FindDialog fd{fr, replace, RegisterWindowMessageA(FINDMSGSTRINGA)};
    // WM_INITDIALOG is delivered before this call returns, so passing the address of the local
    // record is sound.
    HWND dialog = CreateDialogParamA(bundle, MAKEINTRESOURCE(replace ? IDD_REPLACE : IDD_FIND), fr->hwndOwner,
                                     FindDialogProc, reinterpret_cast<LPARAM>(&fd));
    if (!dialog) {
        SetExtendedError(CDERR_DIALOGFAILURE);
        return nullptr;
    }
    ShowWindow(dialog, SW_SHOW);
    return dialog;
}

}  // namespace
}  // namespace platform::comdlg

extern "C" PLATFORM_API HWND FindTextA(LPFINDREPLACEA fr) { return platform::comdlg::RunFindDialog(fr, false); }

extern "C" PLATFORM_API HWND ReplaceTextA(LPFINDREPLACEA fr) { return platform::comdlg::RunFindDialog(fr, true); }
