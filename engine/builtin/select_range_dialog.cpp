/*
 * Runs a modal list dialog and turns the user's pick into a number and a flag. The record that
 * FieldNames() returns carries data both ways: AskSelectRange puts a pointer to the choices and
 * the check box default in it, SelectRangeProc fills the controls from it, and Accept writes the
 * answer back before ending the dialog. The dialog's result, 1 or 0, then decides whether the
 * caller's outputs are written.
 */
#include "select_range_dialog.h"

#include "../core/engine_internal.h"
#include "QENGRS_ids.h"
#include "field_names_dialog.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"

namespace qengine {
namespace {

// OK, or a double click in the list: the box and the selected item are the
// answer; without a selected item the dialog ends as cancelled.
void Accept(HWND dialog) {
    FieldNamesAnswer& answer = FieldNames();
    const LRESULT selected = SendDlgItemMessageA(dialog, IDC_RANGE_LIST, LB_GETCURSEL, 0, 0);
    if (selected == LB_ERR) {
        EndDialog(dialog, 0);
        return;
    }
    answer.firstRowNames = IsDlgButtonChecked(dialog, IDC_FIRST_ROW_NAMES) == BST_CHECKED ? 1 : 0;
    answer.chosenItem = static_cast<uint32_t>(SendDlgItemMessageA(dialog, IDC_RANGE_LIST, LB_GETITEMDATA,
                                                                  static_cast<WPARAM>(selected), 0));
    EndDialog(dialog, 1);
}

INT_PTR CALLBACK SelectRangeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            const auto* choices = static_cast<const std::vector<RangeChoice>*>(FieldNames().worksheet);
            for (const RangeChoice& c : *choices) {
                const LRESULT at = SendDlgItemMessageA(dialog, IDC_RANGE_LIST, LB_ADDSTRING, 0,
                                                       reinterpret_cast<LPARAM>(c.label.c_str()));
                // The value is attached at the index the list box returned, not at a loop counter,
                // so label and value stay paired even in a list that sorts its items.
                SendDlgItemMessageA(dialog, IDC_RANGE_LIST, LB_SETITEMDATA, static_cast<WPARAM>(at), c.value);
            }
            // With no choices this selects nothing, and OK then takes the LB_ERR path in Accept
            // and counts as cancelled.
            SendDlgItemMessageA(dialog, IDC_RANGE_LIST, LB_SETCURSEL, 0, 0);
            CheckDlgButton(dialog, IDC_FIRST_ROW_NAMES, FieldNames().firstRowNames ? BST_CHECKED : BST_UNCHECKED);
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK: Accept(dialog); return TRUE;
                case IDCANCEL: EndDialog(dialog, 0); return TRUE;
                case IDC_RANGE_LIST:
                    if (HIWORD(wParam) == LBN_DBLCLK) Accept(dialog);
                    return TRUE;
            }
            break;
    }
    return FALSE;
}

}  // namespace

int AskSelectRange(const std::vector<RangeChoice>& choices, uint32_t* firstRowNames, uint32_t* chosen) {
    FieldNamesAnswer& answer = FieldNames();
    answer.worksheet = const_cast<std::vector<RangeChoice>*>(&choices);
    answer.firstRowNames = 1;
    const HostCallbackTable& host = Engine().host;
    HWND owner = host.ownerWindow ? host.ownerWindow() : nullptr;
    const INT_PTR r = DialogBoxParamA(Engine().languageLibrary, MAKEINTRESOURCE(IDD_SELECT_RANGE), owner,
                                      SelectRangeProc, 0);
    // The choices belong to the caller, so the pointer is dropped as soon as the modal call is
    // over.
    answer.worksheet = nullptr;
    // -1 comes from DialogBoxParamA itself; the procedure ends the dialog with 0 or 1 only.
    if (r == -1) return kEngineOutOfMemory;
    if (r == 0) return kEngineCancelled;
    *firstRowNames = answer.firstRowNames;
    *chosen = answer.chosenItem;
    return 0;
}

}  // namespace qengine
