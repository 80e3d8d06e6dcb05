/*
 * Lets the user mark entries of a caller-owned array in a multi-select list and, where allowed,
 * add one more. FieldSelectDialogRun packs its arguments into a request on its own stack; OnInit
 * stores that in Current(), where the command handlers find it until the run ends. Each row
 * carries its entry's index as item data, so rows and array may differ in order. The added entry
 * sits one past the counted ones, and the count grows only when OnOk accepts it.
 */
#include "field_select_dialog.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "VLMRES_ids.h"
#include "app_services.h"
#include "app_state.h"
#include "dialog_kit.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "schema.h"
#include "view_context.h"

namespace {

constexpr int kInsertFailedMessage = 32769;
constexpr int kLowMemoryMessage = 3;

struct FieldSelectRequest {
    FieldSelectEntry* entries;
    uint32_t* count;
    DocumentRecord* doc;
    uint16_t table;
    FieldSelectOptions options;
};

// One dialog at a time.
FieldSelectRequest*& Current() {
    static FieldSelectRequest* request = nullptr;
    return request;
}

LRESULT ListSend(HWND dialog, UINT message, WPARAM w = 0, LPARAM l = 0) {
    return SendDlgItemMessageA(dialog, IDC_FIELD_SELECT_LIST, message, w, l);
}

// Outside a multi-select list LB_GETSELCOUNT answers LB_ERR, which is below zero and leaves OK
// disabled unless an empty choice is allowed.
void UpdateOk(HWND dialog) {
    const FieldSelectRequest* r = Current();
    EnableWindow(GetDlgItem(dialog, IDOK), r && (r->options.emptyChoice || ListSend(dialog, LB_GETSELCOUNT) > 0));
}

void OnInit(HWND dialog, FieldSelectRequest* r) {
    // Commands that arrive before this find no request and are ignored.
    Current() = r;
    ShowWindow(GetDlgItem(dialog, IDC_FIELD_SELECT_REMOVE), SW_HIDE);
    EnableWindow(GetDlgItem(dialog, IDC_FIELD_SELECT_REMOVE), FALSE);
    ShowWindow(GetDlgItem(dialog, IDC_FIELD_SELECT_ADD), r->options.addField ? SW_SHOW : SW_HIDE);
    EnableWindow(GetDlgItem(dialog, IDC_FIELD_SELECT_ADD), r->options.addField);
    std::string name;
    if (TableRecord* table = schema::DocGetTable(r->doc, r->table)) {
        name = table->displayName;
        // The cast to unsigned char matters because toupper is undefined for negative values,
        // which accented characters can be where char is signed.
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (name.empty()) name = table->fileName;
    }
    char caption[400] = {};
    std::snprintf(caption, sizeof caption, app::UtilLoadText(IDS_FIELD_SELECT_CAPTION).c_str(), name.c_str());
    SetDlgItemTextA(dialog, IDC_FIELD_SELECT_CAPTION, caption);
    for (uint32_t i = 0; i < *r->count; ++i) {
        const LRESULT at = ListSend(dialog, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r->entries[i].name));
        if (at < 0) continue;
        // The row returned by LB_ADDSTRING can differ from i in a sorted list, so the index is
        // kept with the row itself.
        ListSend(dialog, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
        if (r->entries[i].state == kFieldPreselected) ListSend(dialog, LB_SETSEL, TRUE, at);
    }
    // LB_SETSEL sends no selection notice, so one is posted to set the OK button once
    // initialisation is over.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_FIELD_SELECT_LIST, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_FIELD_SELECT_LIST)));
}

// Uses the slot just past the counted entries, so the caller must have left room for it. The count
// stays as it is here; OnRemove and OnOk recognise the added row by that.
void OnAdd(HWND dialog, FieldSelectRequest& r) {
    const uint32_t n = *r.count;
    FieldSelectEntry& added = r.entries[n];
    added = FieldSelectEntry{};
    added.type = r.options.addedType;
    FieldSelectNewName(r.entries, n, added.name, sizeof added.name);
    // LB_INSERTSTRING puts the row at the top even when the list sorts its strings.
    const LRESULT at = ListSend(dialog, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(added.name));
    if (at < 0) {
        if (at == LB_ERRSPACE) app::FatalMessageBox(kLowMemoryMessage);
        else app::ShowMessageId(kInsertFailedMessage, MB_ICONSTOP, {app::MsgArg(static_cast<int32_t>(at))});
        return;
    }
    ListSend(dialog, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(n));
    // Row -1 addresses the whole list: earlier selections are dropped and just the new field ends
    // up selected.
    ListSend(dialog, LB_SETSEL, FALSE, -1);
    ListSend(dialog, LB_SETSEL, TRUE, at);
    // Swapping the two buttons limits the dialog to one added field at a time.
    ShowWindow(GetDlgItem(dialog, IDC_FIELD_SELECT_ADD), SW_HIDE);
    ShowWindow(GetDlgItem(dialog, IDC_FIELD_SELECT_REMOVE), SW_SHOW);
    EnableWindow(GetDlgItem(dialog, IDC_FIELD_SELECT_REMOVE), TRUE);
    // The button hidden above may have held the focus and the default state, so both move on to
    // visible controls.
    SendMessageA(dialog, DM_SETDEFID, IDOK, 0);
    SetFocus(GetDlgItem(dialog, IDC_FIELD_SELECT_LIST));
    UpdateOk(dialog);
}

// Finds the added row by its item data, which equals the unchanged count. The array slot keeps its
// old content, and a later OnAdd resets it before use.
void OnRemove(HWND dialog, const FieldSelectRequest& r) {
    for (LRESULT i = 0, count = ListSend(dialog, LB_GETCOUNT); i < count; ++i)
        if (static_cast<uint32_t>(ListSend(dialog, LB_GETITEMDATA, static_cast<WPARAM>(i))) == *r.count) {
            ListSend(dialog, LB_DELETESTRING, static_cast<WPARAM>(i));
            break;
        }
    ShowWindow(GetDlgItem(dialog, IDC_FIELD_SELECT_REMOVE), SW_HIDE);
    ShowWindow(GetDlgItem(dialog, IDC_FIELD_SELECT_ADD), SW_SHOW);
    UpdateOk(dialog);
}

void OnOk(HWND dialog, FieldSelectRequest& r) {
    // Taken before the loop because the count can grow inside it. With 5 entries the added row has
    // index 5: selected, it makes the count 6 and the result 2; unselected, it is passed over and
    // the result stays 1.
    const uint32_t n = *r.count;
    int result = 1;
    for (LRESULT i = 0, count = ListSend(dialog, LB_GETCOUNT); i < count; ++i) {
        const auto index = static_cast<uint32_t>(ListSend(dialog, LB_GETITEMDATA, static_cast<WPARAM>(i)));
        const bool selected = ListSend(dialog, LB_GETSEL, static_cast<WPARAM>(i)) > 0;
        if (index >= n) {
            if (!selected) continue;
            r.entries[index].state = kFieldAdded;
            ++*r.count;
            result = 2;
        } else {
            r.entries[index].state = selected ? kFieldSelected : kFieldNotSelected;
        }
    }
    EndDialog(dialog, result);
}

LRESULT FieldSelectHandler(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: OnInit(dialog, reinterpret_cast<FieldSelectRequest*>(lParam)); return TRUE;
    case WM_COMMAND: {
        FieldSelectRequest* r = Current();
        if (!r) return 0;
        switch (LOWORD(wParam)) {
        case IDC_FIELD_SELECT_LIST:
            // OK is recomputed on each selection change; a double click counts as OK only while
            // that button is enabled.
            if (HIWORD(wParam) == LBN_SELCHANGE) UpdateOk(dialog);
            else if (HIWORD(wParam) == LBN_DBLCLK && IsWindowEnabled(GetDlgItem(dialog, IDOK))) OnOk(dialog, *r);
            break;
        case IDC_FIELD_SELECT_ADD: OnAdd(dialog, *r); break;
        case IDC_FIELD_SELECT_REMOVE: OnRemove(dialog, *r); break;
        case IDOK: OnOk(dialog, *r); break;
        case IDCANCEL: EndDialog(dialog, 0); break;
        default: break;
        }
        return 0;
    }
    default: return app::DlgDefDialogProc(dialog, message, wParam, lParam);
    }
}

INT_PTR CALLBACK FieldSelectDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DlgRunHandler(FieldSelectHandler, dialog, message, wParam, lParam);
}

bool NameTaken(const FieldSelectEntry* entries, uint32_t count, const char* name) {
    for (uint32_t i = 0; i < count; ++i)
        if (strcasecmp(entries[i].name, name) == 0) return true;
    return false;
}

}  // namespace

// Tries the plain name first, then numbered ones, comparing without regard to case. If both the
// base name and the base name with 0 are taken, the result ends in 1. The search stops after
// 100000 suffixes and leaves the last name tried.
void FieldSelectNewName(const FieldSelectEntry* entries, uint32_t count, char* name, uint32_t room) {
    if (!name || room == 0) return;
    const std::string base = app::UtilLoadText(IDS_FIELD_SELECT_NEW_NAME);
    std::snprintf(name, room, "%s", base.c_str());
    for (uint32_t suffix = 0; NameTaken(entries, count, name) && suffix < 100000; ++suffix)
        std::snprintf(name, room, "%s%u", base.c_str(), suffix);
}

int FieldSelectDialogRun(DocumentRecord* doc, uint16_t table, FieldSelectEntry* entries, uint32_t* count,
                         const FieldSelectOptions& options) {
    // Missing arguments or a missing caption text give the same result as Cancel.
    if (!entries || !count || app::UtilLoadText(IDS_FIELD_SELECT_CAPTION).empty()) return 0;
    FieldSelectRequest request{entries, count, doc, table, options};
    const INT_PTR result = app::Neighbour().dialogs->DlgBoxParam(app::App().resources, IDD_FIELD_SELECT,
                                                                 app::AppGetOwnerWindow(), FieldSelectDlgProc,
                                                                 reinterpret_cast<LPARAM>(&request));
    // The request lives in this stack frame, so the shared pointer must not outlast the call.
    Current() = nullptr;
    // A dialog that could not be created returns another value, such as -1, which is reported as
    // Cancel.
    return result == 1 || result == 2 ? static_cast<int>(result) : 0;
}
