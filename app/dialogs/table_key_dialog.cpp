/*
 * Runs the modal question for a new table's primary key and turns its end into the caller's 0, 1
 * or 2. DlgTableKeyRun puts a request on its own stack and publishes its address through
 * Current(), where the dialog procedure finds it; the dialog's lParam is passed as 0. Init fills
 * the controls from the request, and Accept writes the marks back just before the dialog ends. In
 * between, the answer lives in the radio buttons and the list selection, so Refresh has to follow
 * each change to them to keep OK in step with what Accept will take.
 */
#include "table_key_dialog.h"

#include <cstdio>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "dialog_classes.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"

namespace {

// The pointers are borrowed from the caller and must last as long as the dialog runs; names and
// chosen each hold count entries.
struct KeyRequest {
    const char* table;
    const char* const* names;
    int count;
    uint8_t* chosen;
};

// Returns the slot by reference so that a run can set and restore it; null means no run is in
// progress.
KeyRequest*& Current() {
    static KeyRequest* request = nullptr;
    return request;
}

// LB_GETSELCOUNT answers LB_ERR, which is -1, for a single-selection list, so callers compare with
// 0 by order, not by equality.
int ChosenCount(HWND dialog) {
    return static_cast<int>(SendDlgItemMessageA(dialog, IDC_TABLE_KEY_FIELDS, LB_GETSELCOUNT, 0, 0));
}

bool Automatic(HWND dialog) { return IsDlgButtonChecked(dialog, IDC_TABLE_KEY_AUTOMATIC) == BST_CHECKED; }

// The list serves only the chosen-fields answer; OK needs an answer.
void Refresh(HWND dialog) {
    const bool automatic = Automatic(dialog);
    EnableWindow(GetDlgItem(dialog, IDC_TABLE_KEY_FIELDS), !automatic);
    EnableWindow(GetDlgItem(dialog, IDOK), automatic || ChosenCount(dialog) > 0);
}

void Init(HWND dialog, const KeyRequest& r) {
    char format[256] = {};
    GetDlgItemTextA(dialog, IDC_TABLE_KEY_TEXT, format, sizeof format);
    char text[512] = {};
    // The control's own text is the format that the table name is put into; a result over 511
    // characters is cut.
    std::snprintf(text, sizeof text, format, r.table ? r.table : "");
    SetDlgItemTextA(dialog, IDC_TABLE_KEY_TEXT, text);
    // Accept reads the selection back by index, so the list must keep the order of names; a sorted
    // list would mark the wrong fields.
    for (int i = 0; i < r.count; ++i)
        SendDlgItemMessageA(dialog, IDC_TABLE_KEY_FIELDS, LB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(r.names[i] ? r.names[i] : ""));
    CheckRadioButton(dialog, IDC_TABLE_KEY_AUTOMATIC, IDC_TABLE_KEY_CHOSEN, IDC_TABLE_KEY_AUTOMATIC);
    Refresh(dialog);
}

int Accept(HWND dialog, KeyRequest& r) {
    if (Automatic(dialog)) return 2;
    // -1 keeps the dialog open, since the caller ends it for positive answers.
    if (ChosenCount(dialog) <= 0) return -1;
    // Each mark is written, so old ones are cleared; LB_ERR counts as not chosen.
    for (int i = 0; i < r.count; ++i)
        r.chosen[i] = SendDlgItemMessageA(dialog, IDC_TABLE_KEY_FIELDS, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0;
    return 1;
}

INT_PTR CALLBACK TableKeyDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    KeyRequest* r = Current();
    switch (message) {
    case WM_INITDIALOG:
        if (r) Init(dialog, *r);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            if (r) {
                if (const int answer = Accept(dialog, *r); answer > 0) EndDialog(dialog, answer);
            }
            return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        case IDC_TABLE_KEY_AUTOMATIC:
        case IDC_TABLE_KEY_CHOSEN:
            CheckRadioButton(dialog, IDC_TABLE_KEY_AUTOMATIC, IDC_TABLE_KEY_CHOSEN, LOWORD(wParam));
            Refresh(dialog);
            return TRUE;
        case IDC_TABLE_KEY_FIELDS:
            if (HIWORD(wParam) == LBN_SELCHANGE) {
                // Choosing a field answers with the chosen fields.
                CheckRadioButton(dialog, IDC_TABLE_KEY_AUTOMATIC, IDC_TABLE_KEY_CHOSEN, IDC_TABLE_KEY_CHOSEN);
                Refresh(dialog);
            }
            return TRUE;
        default: return FALSE;
        }
    // A dialog procedure's own return value says just "handled"; the sender gets its answer from
    // DWLP_MSGRESULT.
    case DLGM_GETHELPCONTEXT: SetWindowLongPtrA(dialog, DWLP_MSGRESULT, IDD_TABLE_KEY); return TRUE;
    default: return FALSE;
    }
}

}  // namespace

int DlgTableKeyRun(const char* tableName, const char* const* fieldNames, int count, uint8_t* chosen) {
    // Zero fields may come with null arrays; the automatic key is then the one answer OK accepts.
    if (count < 0 || (count > 0 && (!fieldNames || !chosen))) return 0;
    KeyRequest request{tableName, fieldNames, count, chosen};
    // Restored after the run, so a nested question leaves the outer one its request.
    KeyRequest* outer = Current();
    Current() = &request;
    const INT_PTR result = app::Neighbour().dialogs->DlgBoxParam(app::App().resources, IDD_TABLE_KEY,
                                                                 app::AppGetOwnerWindow(), TableKeyDlgProc, 0);
    Current() = outer;
    // A dialog that could not be opened counts as cancelled.
    return result == 1 || result == 2 ? static_cast<int>(result) : 0;
}
