/*
 * Shows the modal dialog for the outer-join bits of two join-type words. DlgJoinOptionsRun puts
 * the caller's names and word pointers into a request on its own stack and publishes it through
 * Current(), where the dialog procedure picks it up. WM_INITDIALOG fills the texts and check boxes
 * from the request, and OK writes the boxes back through its pointers. The request is valid only
 * while DlgBoxParam runs.
 */
#include "join_options.h"

#include <cstdio>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "dialog_classes.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace {

struct JoinOptionsRequest {
    const char* first;
    const char* second;
    uint16_t* firstWord;
    uint16_t* secondWord;
};

JoinOptionsRequest*& Current() {
    static JoinOptionsRequest* request = nullptr;
    return request;
}

constexpr uint16_t kAllRecords = 2;  // bit 1
constexpr uint16_t kOnlyUnmatched = 1;  // bit 0

// The static's own text is the format of the two names.
void FormatStatic(HWND dialog, int id, const char* a, const char* b) {
    // The control's text is used as a printf format, so it may hold at most two placeholders, both
    // %s. A null name prints as an empty string.
    char format[256] = {};
    GetDlgItemTextA(dialog, id, format, sizeof format);
    char text[800] = {};
    std::snprintf(text, sizeof text, format, a ? a : "", b ? b : "");
    SetDlgItemTextA(dialog, id, text);
}

void CheckBit(HWND dialog, int id, uint16_t word, uint16_t bit) {
    CheckDlgButton(dialog, id, (word & bit) ? BST_CHECKED : BST_UNCHECKED);
}

void TakeBit(HWND dialog, int id, uint16_t* word, uint16_t bit) {
    // The other bits survive: with kAllRecords unchecked, 0x0012 becomes 0x0010.
    if (IsDlgButtonChecked(dialog, id) == BST_CHECKED) *word = static_cast<uint16_t>(*word | bit);
    else *word = static_cast<uint16_t>(*word & ~bit);
}

INT_PTR CALLBACK JoinOptionsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    JoinOptionsRequest* r = Current();
    switch (message) {
    case WM_INITDIALOG:
        if (!r) return TRUE;
        // The first side's texts take the names in swapped order, so in all four texts the first
        // placeholder receives the other side's table.
        FormatStatic(dialog, IDC_JOIN_FIRST_ALL_TEXT, r->second, r->first);
        FormatStatic(dialog, IDC_JOIN_FIRST_ONLY_TEXT, r->second, r->first);
        FormatStatic(dialog, IDC_JOIN_SECOND_ALL_TEXT, r->first, r->second);
        FormatStatic(dialog, IDC_JOIN_SECOND_ONLY_TEXT, r->first, r->second);
        CheckBit(dialog, IDC_JOIN_FIRST_ALL, *r->firstWord, kAllRecords);
        CheckBit(dialog, IDC_JOIN_FIRST_ONLY, *r->firstWord, kOnlyUnmatched);
        CheckBit(dialog, IDC_JOIN_SECOND_ALL, *r->secondWord, kAllRecords);
        CheckBit(dialog, IDC_JOIN_SECOND_ONLY, *r->secondWord, kOnlyUnmatched);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            if (r) {
                TakeBit(dialog, IDC_JOIN_FIRST_ALL, r->firstWord, kAllRecords);
                TakeBit(dialog, IDC_JOIN_FIRST_ONLY, r->firstWord, kOnlyUnmatched);
                TakeBit(dialog, IDC_JOIN_SECOND_ALL, r->secondWord, kAllRecords);
                TakeBit(dialog, IDC_JOIN_SECOND_ONLY, r->secondWord, kOnlyUnmatched);
            }
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        case IDC_JOIN_HELP:
            if (HWND frame = app::App().mainWindow)
                PostMessageA(frame, WM_COMMAND, CMD_DIALOG_HELP,
                             reinterpret_cast<LPARAM>(GetDlgItem(frame, CMD_DIALOG_HELP)));
            return FALSE;
        default: return FALSE;
        }
    // A dialog procedure hands back a message's value through DWLP_MSGRESULT, and TRUE says that
    // the value is set.
    case DLGM_GETHELPCONTEXT: SetWindowLongPtrA(dialog, DWLP_MSGRESULT, IDD_JOIN_OPTIONS); return TRUE;
    default: return FALSE;
    }
}

}  // namespace

int DlgJoinOptionsRun(const char* firstTable, const char* secondTable, uint16_t* firstWord, uint16_t* secondWord) {
    if (!firstWord || !secondWord) return 0;
    JoinOptionsRequest request{firstTable, secondTable, firstWord, secondWord};
    // The former request is put back after the dialog, so a nested run does not leave the outer
    // dialog with a pointer to a dead stack frame.
    JoinOptionsRequest* outer = Current();
    Current() = &request;
    const INT_PTR result = app::Neighbour().dialogs->DlgBoxParam(app::App().resources, IDD_JOIN_OPTIONS,
                                                                 app::AppGetOwnerWindow(), JoinOptionsDlgProc, 0);
    Current() = outer;
    // Results other than IDOK become 0, so callers see just two outcomes.
    return result == IDOK ? IDOK : 0;
}
