/*
 * Runs a modal dialog that lets the user pick fields of one table and returns their ids in a
 * global memory block. A request on the stack of InsertFieldDialogRun travels to the dialog
 * procedure as the init parameter and is then kept as a window property, so later messages find
 * it. Choosing a table refills the field list, and changing the selection re-evaluates the OK
 * button. Accepting stores the block in the request, where the caller picks it up once the dialog
 * has ended.
 */
#include "insert_field_dialog.h"

#include <cstring>
#include <vector>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "field_id_arrays.h"
#include "list_controls.h"
#include "list_fill.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "prop_atoms.h"
#include "view_context.h"

// Named: the unity build puts this file beside others with the same helpers.
namespace insert_field {

// Pictures cannot be inserted as text.
constexpr uint32_t kNoPictures = 0x40;

struct InsertFieldRequest {
    DocumentRecord* doc = nullptr;
    // Null until Accept stores the block; from then on InsertFieldDialogRun must either return it
    // or free it.
    HGLOBAL chosen = nullptr;
};

HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }

uint16_t ChosenTable(HWND dialog) {
    return ListChosenTable(Item(dialog, IDC_INSERT_FIELD_TABLES));
}

// OK needs a current item in the field list.
bool HasCurrentField(HWND dialog) {
    // In a multiple-selection list the caret can rest on an unselected item, so the selection
    // count is tested too. An empty list fails the comparison with the count, even for caret 0.
    HWND list = Item(dialog, IDC_INSERT_FIELD_FIELDS);
    const LRESULT caret = SendMessageA(list, LB_GETCARETINDEX, 0, 0);
    return caret >= 0 && caret < SendMessageA(list, LB_GETCOUNT, 0, 0) && SendMessageA(list, LB_GETSELCOUNT, 0, 0) > 0;
}

void UpdateOk(HWND dialog) { EnableWindow(Item(dialog, IDOK), HasCurrentField(dialog)); }

void FillFields(HWND dialog, const InsertFieldRequest& r) {
    SendMessageA(Item(dialog, IDC_INSERT_FIELD_FIELDS), LB_RESETCONTENT, 0, 0);
    // Table 0 must not reach ListFillFields, which would take it as "all tables"; the list then
    // just stays empty. The flag 0x40 is 1 << 6, so fields of type 6 are left out.
    if (const uint16_t table = ChosenTable(dialog)) ListFillFields(r.doc, table, dialog, IDC_INSERT_FIELD_FIELDS, kNoPictures);
    UpdateOk(dialog);
}

// The selected fields in list order, ended by 0, in moveable memory.
HGLOBAL CollectChosen(HWND dialog) {
    HWND list = Item(dialog, IDC_INSERT_FIELD_FIELDS);
    std::vector<uint32_t> ids;
    const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT k = 0; k < n; ++k)
        if (SendMessageA(list, LB_GETSEL, static_cast<WPARAM>(k), 0) > 0)
            ids.push_back(static_cast<uint32_t>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(k), 0)));
    if (ids.empty()) return nullptr;
    // The terminator is added only after the empty test, so a block holds at least one id: three
    // chosen fields give 4 * 4 = 16 bytes.
    ids.push_back(0);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, ids.size() * sizeof(uint32_t));
    void* at = block ? GlobalLock(block) : nullptr;
    if (!at) {
        if (block) GlobalFree(block);
        return nullptr;
    }
    std::memcpy(at, ids.data(), ids.size() * sizeof(uint32_t));
    GlobalUnlock(block);
    return block;
}

void Accept(HWND dialog, InsertFieldRequest& r) {
    // Checked again because a double-click arrives here without going through the OK button and
    // its enabled state.
    if (!HasCurrentField(dialog)) return;
    r.chosen = CollectChosen(dialog);
    // When no block could be made the dialog ends as if cancelled, so IDOK implies a block.
    EndDialog(dialog, r.chosen ? IDOK : IDCANCEL);
}

INT_PTR CALLBACK InsertFieldProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    constexpr char kRequestProp[] = "VlmInsertField";
    // The property does not exist before WM_INITDIALOG sets it, so messages sent earlier find null
    // and get default handling.
    auto* r = message == WM_INITDIALOG ? reinterpret_cast<InsertFieldRequest*>(l)
                                       : static_cast<InsertFieldRequest*>(GetPropA(dialog, kRequestProp));
    if (!r) return FALSE;
    switch (message) {
    case WM_INITDIALOG: {
        SetPropA(dialog, kRequestProp, r);
        HWND combo = Item(dialog, IDC_INSERT_FIELD_TABLES);
        ListFillTables(r->doc, combo, 0);
        SendMessageA(combo, CB_SETCURSEL, 0, 0);
        // CB_SETCURSEL sends no CBN_SELCHANGE, so the first table's fields are filled in directly.
        FillFields(dialog, *r);
        return TRUE;
    }
    case WM_MEASUREITEM:
        DlgGetItemFontHeight(dialog, reinterpret_cast<MEASUREITEMSTRUCT*>(l));
        return TRUE;
    case WM_DRAWITEM:
        DlgDrawListItem(dialog, reinterpret_cast<const DRAWITEMSTRUCT*>(l));
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(w)) {
        case IDC_INSERT_FIELD_TABLES:
            if (HIWORD(w) == CBN_SELCHANGE) FillFields(dialog, *r);
            break;
        case IDC_INSERT_FIELD_FIELDS:
            if (HIWORD(w) == LBN_SELCHANGE) UpdateOk(dialog);
            else if (HIWORD(w) == LBN_DBLCLK) Accept(dialog, *r);
            break;
        case IDOK: Accept(dialog, *r); break;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); break;
        default: break;
        }
        return TRUE;
    case WM_DESTROY: RemovePropA(dialog, kRequestProp); return FALSE;
    default: return FALSE;
    }
}

}  // namespace insert_field

HGLOBAL InsertFieldDialogRun(DocumentRecord* doc) {
    if (!doc) return nullptr;
    using namespace insert_field;
    InsertFieldRequest request{doc, nullptr};
    HWND main = app::App().mainWindow;
    const char* marker = app::PropName(app::kAtomKeepEdits);
    // A marker that is already present belongs to someone else; it is neither set again here nor
    // removed afterwards.
    const bool marked = main && GetPropA(main, marker);
    if (main && !marked) SetPropA(main, marker, app::PropValue(1));
    const INT_PTR result = app::Neighbour().dialogs->DlgBoxParam(app::App().resources, IDD_INSERT_FIELD,
                                                                 app::AppGetOwnerWindow(), InsertFieldProc,
                                                                 reinterpret_cast<LPARAM>(&request));
    // The main window may have been destroyed while the modal loop ran, hence IsWindow.
    if (main && !marked && IsWindow(main)) RemovePropA(main, marker);
    if (result != IDOK && request.chosen) {
        GlobalFree(request.chosen);
        return nullptr;
    }
    return result == IDOK ? request.chosen : nullptr;
}
