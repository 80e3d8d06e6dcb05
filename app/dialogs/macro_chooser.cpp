/*
 * Runs a modal list of a document's macros and returns the index of the one picked. The request
 * lives on the caller's stack and reaches the dialog handler through a static pointer set around
 * the modal call. Each line carries its macro index as item data, which OK passes to EndDialog as
 * the result; a double click takes the same route by posting an OK command.
 */
#include "macro_chooser.h"

#include <string>

#include "VLMRES_ids.h"
#include "app_services.h"
#include "app_state.h"
#include "dialog_classes.h"
#include "dialog_kit.h"
#include "list_controls.h"
#include "message_box.h"
#include "neighbour_objects.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace {

constexpr int kMacroList = IDC_MACRO_CHOOSER_LIST;
constexpr int kNameColumnUnits = 83;  // dialog units to the function-key column

struct MacroChooserRequest {
    DocumentRecord* doc;
    int preselect;
    int unused;
};

MacroChooserRequest*& ChooserRequest() {
    static MacroChooserRequest* request = nullptr;
    return request;
}

// One line per macro, "name" or "name<Tab>F<n>", its index as item data;
// the count, or -1 when an item could not be added.
int FillMacros(HWND list, DocumentRecord* doc) {
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    app::MacroServices* macros = app::Neighbour().macros;
    if (!macros) return 0;
    // The three values are filled anew by MacListEntry for each index, and the loop ends at the
    // first index it refuses. A macro "Print" with key 5 shows as "Print", a tab and "F5"; a key
    // of 0 or less shows the name alone.
    std::string name;
    int key = 0;
    uint16_t flags = 0;
    int index = 0;
    for (; macros->MacListEntry(doc, index, &name, &key, &flags); ++index) {
        const std::string line = key > 0 ? name + "\tF" + std::to_string(key) : name;
        const LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
        if (at < 0) return -1;
        // The position in the list box may differ from the macro's index if the list sorts, so the
        // index travels with the line.
        SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), index);
    }
    return index;
}

void UpdateOk(HWND dialog) {
    // LB_GETCURSEL answers a negative value without a selection, which turns OK off.
    EnableWindow(GetDlgItem(dialog, IDOK), SendDlgItemMessageA(dialog, kMacroList, LB_GETCURSEL, 0, 0) >= 0);
}

LRESULT MacroChooserHandler(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    MacroChooserRequest* r = ChooserRequest();
    switch (message) {
    case WM_INITDIALOG: {
        HWND list = GetDlgItem(dialog, kMacroList);
        // The single tab stop lines up the function keys in a second column; it is given in dialog
        // units, not pixels.
        int stop = kNameColumnUnits;
        SendMessageA(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
        if (FillMacros(list, r ? r->doc : nullptr) < 0) {
            app::FatalMessageBox(3);
            EndDialog(dialog, -1);
            return TRUE;
        }
        ListSelectItemData(list, r ? r->preselect : -1);
        UpdateOk(dialog);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: {
            const LRESULT data = app::CtlGetSelectedData(GetDlgItem(dialog, kMacroList));
            // Index 0 is a valid choice, so a missing selection has to be told apart as -1.
            EndDialog(dialog, data >= 0 ? data : -1);
            return TRUE;
        }
        case IDCANCEL: EndDialog(dialog, -1); return TRUE;
        case kMacroList:
            // The command is posted, so the list box finishes its own double-click handling before
            // the dialog ends.
            if (HIWORD(wParam) == LBN_DBLCLK && IsWindowEnabled(GetDlgItem(dialog, IDOK)))
                PostMessageA(dialog, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
            else if (HIWORD(wParam) == LBN_SELCHANGE)
                UpdateOk(dialog);
            return TRUE;
        default: return app::DlgDefDialogProc(dialog, message, wParam, lParam);
        }
    case DLGM_GETHELPCONTEXT: return IDD_MACRO_CHOOSER;
    default: return app::DlgDefDialogProc(dialog, message, wParam, lParam);
    }
}

INT_PTR CALLBACK MacroChooserProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DlgRunHandler(MacroChooserHandler, dialog, message, wParam, lParam);
}

}  // namespace

int DlgChooseMacro(DocumentRecord* doc, int preselect, int unused) {
    MacroChooserRequest request{doc, preselect, unused};
    // Saving the earlier pointer lets a chooser opened inside another one put the outer request
    // back when it closes.
    MacroChooserRequest* outer = ChooserRequest();
    ChooserRequest() = &request;
    const INT_PTR result = app::Neighbour().dialogs->DlgBoxParam(app::App().resources, IDD_MACRO_CHOOSER,
                                                                 app::AppGetOwnerWindow(), MacroChooserProc, 0);
    ChooserRequest() = outer;
    return result < 0 ? -1 : static_cast<int>(result);
}
