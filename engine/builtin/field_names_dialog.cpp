/*
 * Runs a modal dialog with one check box and returns its state through a record shared by the
 * whole process. AskFieldNames resets part of that record, then waits in DialogBoxParamA while
 * FieldNamesProc loads the check box from the record and, on OK only, writes it back. The code
 * passed to EndDialog, 1 or 0, tells an answer from a cancel. The record is one static object, so
 * a second dialog open at the same time would write to the same answer.
 */
#include "field_names_dialog.h"

#include "../core/engine_internal.h"
#include "QENGRS_ids.h"
#include "platform/win_dialogs.h"

namespace qengine {
namespace {

constexpr const char* kFrameClass = "VellomarWClass";
constexpr WORD kHelpCommand = 2007;

INT_PTR CALLBACK FieldNamesProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            CheckDlgButton(dialog, IDC_FIRST_ROW_NAMES, FieldNames().firstRowNames ? BST_CHECKED : BST_UNCHECKED);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                    FieldNames().firstRowNames = IsDlgButtonChecked(dialog, IDC_FIRST_ROW_NAMES) == BST_CHECKED ? 1 : 0;
                    EndDialog(dialog, 1);
                    return TRUE;
                case IDCANCEL:
                    EndDialog(dialog, 0);
                    return TRUE;
                case IDC_FIELD_NAMES_HELP:
                    // The main program answers with its context help; nothing is awaited.
                    if (HWND frame = FindWindowA(kFrameClass, nullptr))
                        PostMessageA(frame, WM_COMMAND, MAKEWPARAM(kHelpCommand, IDD_FIELD_NAMES),
                                     reinterpret_cast<LPARAM>(GetDlgItem(frame, kHelpCommand)));
                    return TRUE;
            }
            break;
    }
    return FALSE;
}

}  // namespace

FieldNamesAnswer& FieldNames() {
    static FieldNamesAnswer answer{};
    return answer;
}

void ClearFieldNamesAnswer() { FieldNames() = FieldNamesAnswer{}; }

int AskFieldNames(uint32_t* firstRowNames) {
    FieldNamesAnswer& answer = FieldNames();
    answer.worksheet = nullptr;
    // Must be set before the dialog runs, because WM_INITDIALOG takes the check box state from
    // here; a cancel leaves this 1 in the record.
    answer.firstRowNames = 1;
    const HostCallbackTable& host = Engine().host;
    HWND owner = host.ownerWindow ? host.ownerWindow() : nullptr;
    const INT_PTR r = DialogBoxParamA(Engine().languageLibrary, MAKEINTRESOURCE(IDD_FIELD_NAMES), owner,
                                      FieldNamesProc, 0);
    // -1 is DialogBoxParamA's own failure and 0 is what IDCANCEL passes to EndDialog; either way
    // the caller's variable keeps its value.
    if (r == -1) return kEngineOutOfMemory;
    if (r == 0) return kEngineCancelled;
    if (firstRowNames) *firstRowNames = answer.firstRowNames;
    return 0;
}

}  // namespace qengine
