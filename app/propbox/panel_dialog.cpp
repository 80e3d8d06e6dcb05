/*
 * Runs the modal dialog that sets up a panel and turns the result into one memory block.
 * PanelDlgRun fills a PanelRecord on its stack and passes it through WM_INITDIALOG; the handlers
 * then reach it through the shared Current() pointer. Choosing a table refills the field list, Add
 * and Remove change the chosen list, and selection changes enable the buttons, largely through
 * posted notifications. OK writes the controls into the record and ends the dialog with a block
 * holding the record and the field ids, while Cancel ends it with 0. The sort list belongs to the
 * record until a block carries its pointer away.
 */
#include <cstdint>
#include <cstring>
#include <vector>

#include "VLMRES_ids.h"
#include "app_services.h"
#include "app_state.h"
#include "band_dialogs.h"
#include "dialog_kit.h"
#include "document_records.h"
#include "list_controls.h"
#include "list_fill.h"
#include "message_box.h"
#include "names.h"
#include "neighbours.h"
#include "pbx_palette.h"
#include "pbx_target.h"
#include "platform/win_controls.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "prop_atoms.h"
#include "view_context.h"
#include "vlmrexpr.h"

namespace pbx {
namespace panel_dialog {

constexpr uint32_t kNoPictureFields = 0x40;
constexpr int kSortListTemplate = 32714;
constexpr char kColourProp[] = "PanelColour";

// Null until the first WM_INITDIALOG, and put back by PanelDlgRun afterwards, so it does not go on
// pointing at a finished run's stack record.
PanelRecord*& Current() {
    static PanelRecord* record = nullptr;
    return record;
}

bool Has(HWND dialog, int id) { return GetDlgItem(dialog, id) != nullptr; }
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
// A control that the template lacks answers 0, so counts read as empty and the callers need no
// check of their own.
LRESULT Send(HWND dialog, int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    HWND control = GetDlgItem(dialog, id);
    return control ? SendMessageA(control, message, wParam, lParam) : 0;
}
// Queues the notification, so it is handled after the current message is done; list box selections
// set by message send no LBN_SELCHANGE themselves.
void Post(HWND dialog, int id, int code) {
    if (HWND control = GetDlgItem(dialog, id))
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

// The embedded colour control's slot, -1 without one.
int ColourSlot(HWND dialog) {
    // The property holds the slot plus one, because GetPropA returns null for a missing property:
    // slot 0 is stored as 1, and nothing stored gives -1.
    HANDLE stored = GetPropA(dialog, kColourProp);
    return stored ? static_cast<int>(reinterpret_cast<intptr_t>(stored)) - 1 : -1;
}

void FreeSort(PanelRecord& r) {
    if (r.sortList) exprDelS(r.sortList);
    // Cleared so that a second call does nothing; Cancel frees the list here and PanelDlgRun calls
    // this again after the dialog ends.
    r.sortList = nullptr;
}

// The Propbox colour control laid over the placeholder 311.
void EmbedColour(HWND dialog, const PanelRecord& r) {
    HWND placeholder = GetDlgItem(dialog, IDC_PANEL_COLOUR);
    if (!placeholder) return;
    ShowWindow(placeholder, SW_HIDE);
    EnableWindow(placeholder, FALSE);
    RECT at{};
    GetWindowRect(placeholder, &at);
    // Maps both corners of the rectangle from screen to dialog coordinates, which the new child
    // window is placed in.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&at), 2);
    const int slot = PbxCreateCtrl(dialog, IDC_PANEL_COLOUR, at.left, at.top, at.right - at.left, at.bottom - at.top);
    if (slot < 0) return;
    SetPropA(dialog, kColourProp, reinterpret_cast<HANDLE>(static_cast<intptr_t>(slot) + 1));
    PbxSetCtrlValue(slot, PbxColorToIndex(r.colour));
    if (HWND window = PbxGetCtrlWindow(slot))
        SetWindowPos(window, placeholder, 0, 0, 0, 0,
                     SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOMOVE | SWP_NOSIZE);
}

void OnInit(HWND dialog, PanelRecord* r) {
    Current() = r;
    CheckDlgButton(dialog, IDC_PANEL_OPTION, (r->options & kPanelOptNoOption) ? BST_UNCHECKED : BST_CHECKED);
    SetDlgItemInt(dialog, IDC_PANEL_ROWS, r->rows, FALSE);
    if (HWND tables = GetDlgItem(dialog, IDC_PANEL_TABLES)) {
        ListFillTables(app::CurrentView().document, tables, 0);
        if (r->mainTable) {
            // Item data carries the table code in its high word, so table 5 is looked up as
            // 0x50000. The main table is taken out of the choices.
            const int at = ListFindItemData(tables, static_cast<LPARAM>(r->mainTable) << 16);
            if (at >= 0) SendMessageA(tables, CB_DELETESTRING, static_cast<WPARAM>(at), 0);
        }
        ListSelectItemData(tables, static_cast<LPARAM>(r->table) << 16);
        // Sent rather than posted, because FillFields must have filled the field list before the
        // next step selects in it.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_PANEL_TABLES, CBN_SELCHANGE), reinterpret_cast<LPARAM>(tables));
    }
    // An index of -1 addresses every item, so the dialog opens with all fields selected, ready for
    // one Add.
    Send(dialog, IDC_PANEL_FIELDS, LB_SETSEL, TRUE, -1);
    Post(dialog, IDC_PANEL_FIELDS, LBN_SELCHANGE);
    if (HWND remove = GetDlgItem(dialog, IDC_PANEL_REMOVE)) EnableWindow(remove, FALSE);
    EmbedColour(dialog, *r);
}

void FillFields(HWND dialog, const PanelRecord& r) {
    if (!Has(dialog, IDC_PANEL_FIELDS)) return;
    // Picture fields are left out when the record asks for it and also whenever the panel has a
    // main table.
    const uint32_t flags = (r.flags & kPanelNoPictures) || r.mainTable ? kNoPictureFields : 0;
    ListFillFields(app::CurrentView().document, ListChosenTable(GetDlgItem(dialog, IDC_PANEL_TABLES)), dialog,
                   IDC_PANEL_FIELDS, flags);
    Post(dialog, IDC_PANEL_FIELDS, LBN_SELCHANGE);
}

// Add (for the field list) or Remove (for the chosen list) follows whether
// anything is selected there.
void FollowSelection(HWND dialog, int list) {
    const int buttonId = list == IDC_PANEL_FIELDS ? IDC_PANEL_ADD : IDC_PANEL_REMOVE;
    HWND button = GetDlgItem(dialog, buttonId);
    if (!button) return;
    const bool any = Send(dialog, list, LB_GETSELCOUNT) > 0;
    // The focus must move on before the button is disabled, or the keyboard would be left on a
    // control that takes no input.
    if (!any && GetFocus() == button) SendMessageA(dialog, WM_NEXTDLGCTL, 0, FALSE);
    EnableWindow(button, any);
}

bool TooMany(size_t count) {
    if (count <= kPanelMaxFields) return false;
    app::ShowMessageId(IDS_MSG_PANEL_TOO_MANY_FIELDS, MB_ICONSTOP, {kPanelMaxFields});
    return true;
}

void OnAdd(HWND dialog) {
    const LRESULT selected = Send(dialog, IDC_PANEL_FIELDS, LB_GETSELCOUNT);
    if (selected <= 0) return;
    const LRESULT chosen = Send(dialog, IDC_PANEL_CHOSEN, LB_GETCOUNT);
    // The total is checked before anything is added, so a selection that would pass the limit is
    // refused whole and the chosen list stays as it was.
    if (TooMany(static_cast<size_t>(selected + chosen))) return;
    std::vector<int> items(static_cast<size_t>(selected));
    Send(dialog, IDC_PANEL_FIELDS, LB_GETSELITEMS, items.size(), reinterpret_cast<LPARAM>(items.data()));
    HWND into = GetDlgItem(dialog, IDC_PANEL_CHOSEN);
    SendMessageA(into, WM_SETREDRAW, FALSE, 0);
    for (const int item : items) {
        // The field list is not changed in this loop, so the indices fetched above stay valid; the
        // item data is the field's id.
        const auto field = static_cast<uint32_t>(Send(dialog, IDC_PANEL_FIELDS, LB_GETITEMDATA, static_cast<WPARAM>(item)));
        char name[300] = {};
        schema::FldGetDisplayName(app::CurrentView().document, field, name, sizeof name, 0);
        const LRESULT at = SendMessageA(into, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        // The id goes to the index LB_ADDSTRING returned, which need not be the last in a sorted
        // list. A negative index means that the add failed; fields added before it stay.
        if (at < 0 || SendMessageA(into, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(field)) == LB_ERR) {
            app::FatalMessageBox(3);
            break;
        }
    }
    SendMessageA(into, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(into, nullptr, TRUE);
    Post(dialog, IDC_PANEL_CHOSEN, LBN_SELCHANGE);
    if (items.size() == 1) {
        // One field at a time: the next one is offered (after the last, the first).
        const LRESULT count = Send(dialog, IDC_PANEL_FIELDS, LB_GETCOUNT);
        // With 5 fields, adding index 1 offers 2 next, and adding index 4 gives 5 % 5 = 0, the
        // first again.
        const LRESULT next = count > 0 ? (items[0] + 1) % count : 0;
        Send(dialog, IDC_PANEL_FIELDS, LB_SETSEL, FALSE, -1);
        Send(dialog, IDC_PANEL_FIELDS, LB_SETSEL, TRUE, next);
        Post(dialog, IDC_PANEL_FIELDS, LBN_SELCHANGE);
    }
}

void OnRemove(HWND dialog) {
    HWND from = GetDlgItem(dialog, IDC_PANEL_CHOSEN);
    if (!from) return;
    SendMessageA(from, WM_SETREDRAW, FALSE, 0);
    // Runs from the end because each deletion moves the later items down by one, which would make
    // a forward loop skip items.
    for (LRESULT i = SendMessageA(from, LB_GETCOUNT, 0, 0) - 1; i >= 0; --i)
        if (SendMessageA(from, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0)
            SendMessageA(from, LB_DELETESTRING, static_cast<WPARAM>(i), 0);
    SendMessageA(from, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(from, nullptr, TRUE);
    Post(dialog, IDC_PANEL_CHOSEN, LBN_SELCHANGE);
}

void EditSort(HWND dialog, PanelRecord& r) {
    ExpressionList* chosen = nullptr;
    const uint16_t table = ListChosenTable(GetDlgItem(dialog, IDC_PANEL_TABLES));
    // A chosen table takes precedence over the record's, which is only brought up to date on OK.
    const INT_PTR result = app::Neighbour().dialogs->FldListDialogRun(kSortListTemplate, 3, table ? table : r.table,
                                                                      r.sortList, &chosen);
    if (result == IDOK) {
        FreeSort(r);
        r.sortList = chosen;
    } else if (chosen) {
        exprDelS(chosen);
    }
    // Brings the box back in line with the record: ticking it and then cancelling the sort dialog
    // with no list leaves it unticked.
    CheckDlgButton(dialog, IDC_PANEL_SORTED, r.sortList ? BST_CHECKED : BST_UNCHECKED);
}

// The rows typed, within the room a panel has (30 under a main table, else 5).
bool TakeRows(HWND dialog, PanelRecord& r) {
    if (!Has(dialog, IDC_PANEL_ROWS)) return true;
    BOOL number = FALSE;
    const UINT rows = GetDlgItemInt(dialog, IDC_PANEL_ROWS, &number, FALSE);
    // Stored even when refused, which does no harm as the dialog stays open and the next OK reads
    // it again. The check uses the full number, so 65537 is refused although it would be stored as
    // 1.
    r.rows = static_cast<uint16_t>(rows);
    const UINT most = r.mainTable ? 30 : 5;
    if (number && rows >= 1 && rows <= most) return true;
    app::ShowMessageId(r.mainTable ? IDS_MSG_PANEL_ROWS_MAIN : IDS_MSG_PANEL_ROWS, MB_ICONSTOP, {most});
    Send(dialog, IDC_PANEL_ROWS, EM_SETSEL, 0, -1);
    SetFocus(GetDlgItem(dialog, IDC_PANEL_ROWS));
    return false;
}

// The record and the chosen fields' ids in one moveable block; null when
// memory runs out.
HGLOBAL ResultBlock(HWND dialog, const PanelRecord& r) {
    // Needs r.fieldCount to be set from the chosen list first. The ids follow the record directly:
    // with 3 fields the block is sizeof r + 12 bytes, and id i starts at sizeof r + 4 * i.
    std::vector<uint32_t> fields(r.fieldCount);
    for (size_t i = 0; i < fields.size(); ++i)
        fields[i] = static_cast<uint32_t>(Send(dialog, IDC_PANEL_CHOSEN, LB_GETITEMDATA, i));
    const size_t size = sizeof r + fields.size() * sizeof(uint32_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    auto* into = block ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
    if (!into) {
        if (block) GlobalFree(block);
        return nullptr;
    }
    // A bytewise copy, so the block carries the same sortList pointer as the record, not a list of
    // its own.
    std::memcpy(into, &r, sizeof r);
    if (!fields.empty()) std::memcpy(into + sizeof r, fields.data(), fields.size() * sizeof(uint32_t));
    GlobalUnlock(block);
    return block;
}

// Each refusal returns with the dialog open and the record partly updated; the next OK reads the
// controls again.
void OnOk(HWND dialog, PanelRecord& r) {
    if (!TakeRows(dialog, r)) return;
    if (Has(dialog, IDC_PANEL_OPTION)) {
        // The bit has the opposite sense to the box: ticked clears kPanelOptNoOption, unticked
        // sets it.
        if (Checked(dialog, IDC_PANEL_OPTION)) r.options &= static_cast<uint16_t>(~kPanelOptNoOption);
        else r.options |= kPanelOptNoOption;
    }
    if (Has(dialog, IDC_PANEL_FILLED)) {
        const int slot = ColourSlot(dialog);
        // A fill needs both the tick and an embedded colour control; without either, the colour
        // becomes kPanelNoFill.
        if (Checked(dialog, IDC_PANEL_FILLED) && slot >= 0) {
            r.options |= kPanelOptFilled;
            r.colour = PbxIndexToColor(static_cast<int>(PbxGetCtrlValue(slot)));
        } else {
            r.options &= static_cast<uint16_t>(~kPanelOptFilled);
            r.colour = kPanelNoFill;
        }
    }
    if (HWND tables = GetDlgItem(dialog, IDC_PANEL_TABLES)) r.table = ListChosenTable(tables);
    const LRESULT count = Send(dialog, IDC_PANEL_CHOSEN, LB_GETCOUNT);
    if (TooMany(static_cast<size_t>(count))) {
        SetFocus(GetDlgItem(dialog, IDC_PANEL_CHOSEN));
        return;
    }
    r.fieldCount = static_cast<uint16_t>(count);
    // An empty choice passes only for a record flagged kPanelNoPictures.
    if (count <= 0 && !(r.flags & kPanelNoPictures)) {
        app::BeepThenShowMessage(dialog, IDS_MSG_PANEL_NO_FIELD, MB_ICONINFORMATION, {});
        SetFocus(GetDlgItem(dialog, IDC_PANEL_FIELDS));
        return;
    }
    HGLOBAL block = ResultBlock(dialog, r);
    if (!block) app::FatalMessageBox(3);
    // When the allocation failed this ends the dialog with 0, which PanelDlgRun treats like
    // Cancel, freeing the sort list.
    EndDialog(dialog, reinterpret_cast<INT_PTR>(block));
}

void OnCommand(HWND dialog, PanelRecord& r, int id, int code) {
    switch (id) {
    case IDC_PANEL_TABLES:
        if (code == CBN_SELCHANGE) FillFields(dialog, r);
        break;
    case IDC_PANEL_FIELDS:
    case IDC_PANEL_CHOSEN:
        if (code == LBN_SELCHANGE) FollowSelection(dialog, id);
        else if (code == LBN_DBLCLK) {
            const int button = id == IDC_PANEL_FIELDS ? IDC_PANEL_ADD : IDC_PANEL_REMOVE;
            // A double click acts as a press of the matching button, but only while that button is
            // enabled.
            if (IsWindowEnabled(GetDlgItem(dialog, button))) Post(dialog, button, BN_CLICKED);
        }
        break;
    case IDC_PANEL_ADD: OnAdd(dialog); break;
    case IDC_PANEL_REMOVE: OnRemove(dialog); break;
    case IDC_PANEL_COLOUR:
        if (code == 0) CheckDlgButton(dialog, IDC_PANEL_FILLED, BST_CHECKED);
        break;
    case IDC_PANEL_SORTED:
        if (code != 0) break;
        // Unticking discards the sort list at once; ticking opens the sort dialog only when there
        // is no list yet.
        if (!Checked(dialog, IDC_PANEL_SORTED)) FreeSort(r);
        else if (!r.sortList) EditSort(dialog, r);
        break;
    case IDC_PANEL_SORT:
        if (code == 0) EditSort(dialog, r);
        break;
    case IDOK: OnOk(dialog, r); break;
    case IDCANCEL:
        FreeSort(r);
        EndDialog(dialog, 0);
        break;
    default: break;
    }
}

bool OwnList(UINT id) { return id == IDC_PANEL_FIELDS || id == IDC_PANEL_CHOSEN; }

LRESULT PanelDlgHandler(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: OnInit(dialog, reinterpret_cast<PanelRecord*>(lParam)); return 1;
    case WM_COMMAND:
        // Commands that arrive while there is no current record are dropped.
        if (PanelRecord* r = Current()) OnCommand(dialog, *r, LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (!OwnList(item->CtlID)) return 0;
        DlgDrawListItem(dialog, item);
        return 1;
    }
    case WM_MEASUREITEM: {
        auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (!OwnList(item->CtlID)) return 0;
        DlgGetItemFontHeight(dialog, item);
        return 1;
    }
    case WM_DESTROY:
        // The slot must be read and its control destroyed before the property that holds it is
        // removed below.
        if (const int slot = ColourSlot(dialog); slot >= 0) PbxDestroyCtrl(slot);
        RemovePropA(dialog, app::PropName(app::kAtomBeepCounter));
        RemovePropA(dialog, kColourProp);
        return 0;
    default: return app::DlgDefDialogProc(dialog, message, wParam, lParam);
    }
}

INT_PTR CALLBACK PanelDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DlgRunHandler(PanelDlgHandler, dialog, message, wParam, lParam);
}

}  // namespace panel_dialog

PanelRecord* PanelDlgCurrentRecord() { return panel_dialog::Current(); }

// Returns a block handle that the caller then owns, 0 when cancelled or failed, or -3 when
// layoutKind is neither form nor report. With both bits set, form wins.
INT_PTR PanelDlgRun(uint16_t layoutKind, uint16_t table) {
    using namespace panel_dialog;
    int templateId = 0;
    PanelRecord record;
    if (layoutKind & kPanelOfForm) {
        record.flags = kPanelOfForm;
        record.rows = kPanelFormRows;
        templateId = IDD_PANEL_FORM;
    } else if (layoutKind & kPanelOfReport) {
        record.flags = kPanelOfReport;
        templateId = IDD_PANEL_REPORT;
    } else {
        app::ShowMessageId(IDS_MSG_PANEL_KIND, MB_ICONSTOP, {});
        return -3;
    }
    HGLOBAL layout = app::CurrentView().layoutHandle;
    record.mainTable = app::Neighbour().views->LayoutMainTable(layout);
    const views::LayoutRecord* l = CurrentLayoutRecord();
    record.colour = l ? l->defaultStyle.fillColour : kPanelNoFill;
    record.table = table;
    // Kept for a run started while another panel dialog is open: the inner WM_INITDIALOG
    // overwrites the pointer, and the outer dialog needs its own record back.
    PanelRecord* outer = Current();
    const INT_PTR result = app::Neighbour().dialogs->DlgBoxParam(app::App().resources, templateId,
                                                                 app::AppGetOwnerWindow(), PanelDlgProc,
                                                                 reinterpret_cast<LPARAM>(&record));
    Current() = outer;
    // Here no block took over the sort list, so it is freed; on success it must stay alive because
    // the block points to it.
    if (result == -1 || result == 0) {
        FreeSort(record);
        return 0;
    }
    return result;
}

}  // namespace pbx
