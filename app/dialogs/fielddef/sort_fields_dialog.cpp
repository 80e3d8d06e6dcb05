/*
 * Lets the user build a sort order in a modal dialog, using the chosen list box itself as the only
 * store of the order: line order is key order, and each line's item data packs field id and
 * direction. Setup fills the list from the caller's sort, and the handlers then edit its lines.
 * The offered list is derived from the selected table minus the chosen fields, so it is rebuilt
 * after the table changes or chosen lines go. OK reads the lines back once and turns them into an
 * expression list. The shared state hangs on the window as a property.
 */
#include "sort_fields_dialog.h"

#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "app_services.h"
#include "app_state.h"
#include "dialog_kit.h"
#include "list_fill.h"
#include "message_box.h"
#include "names.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "prop_atoms.h"
#include "sort_keys.h"
#include "sort_list.h"
#include "vlmrexpr.h"
#include "view_context.h"

namespace {

// Offered fields: no memo or picture data fields, no variables, no summary
// calculations (their order depends on the parts they are shown in).
constexpr uint32_t kPictureType = 0x40;
constexpr uint32_t kOfferedFlags = kListNoCalculatedMemo | kPictureType | kListNoSummaryCalculated | kListNoVariables;
// A start key that reports this value gets no line in OnInit, so it is also absent from the sort
// built on OK.
constexpr uint32_t kNoField = 0xAAAAAAAA;

// Lives on the stack of SortFieldsDialogRun and is reached through a window property, so it must
// outlive the dialog. The table member follows the combo; the others stay as the caller set them.
struct SortDialogState {
    DocumentRecord* doc = nullptr;
    uint16_t table = 0;
    const ExpressionList* start = nullptr;
    ExpressionList** chosen = nullptr;
};

// A chosen line's item data: the field id in the low half, the direction
// word above it.
LPARAM ChosenData(uint32_t field, uint32_t direction) {
    // Needs a 64-bit LPARAM, or the direction would be cut off. Field 0x00010002 with direction 1
    // packs to 0x0000000100010002.
    return static_cast<LPARAM>(field | (static_cast<uint64_t>(direction) << 32));
}
uint32_t ChosenField(LPARAM data) { return static_cast<uint32_t>(static_cast<uint64_t>(data)); }
uint32_t ChosenDirection(LPARAM data) { return static_cast<uint32_t>(static_cast<uint64_t>(data) >> 32); }

// Null until OnInit has set the property and again after WM_DESTROY; the helpers below dereference
// it unchecked, relying on the test in SortFieldsHandler.
SortDialogState* State(HWND dialog) { return static_cast<SortDialogState*>(GetPropA(dialog, app::PropName(0))); }

LRESULT Send(HWND dialog, int item, UINT message, WPARAM w = 0, LPARAM l = 0) {
    return SendDlgItemMessageA(dialog, item, message, w, l);
}

std::string LoadText(int id) {
    char text[128] = {};
    app::UtilLoadString(id, text, sizeof text);
    return text;
}

std::string FieldName(DocumentRecord* doc, uint32_t field, uint32_t flags = 0) {
    char name[256] = {};
    schema::FldGetDisplayName(doc, field, name, sizeof name, flags);
    return name;
}

std::vector<LPARAM> ChosenItems(HWND dialog) {
    std::vector<LPARAM> items;
    const LRESULT count = Send(dialog, IDC_SORT_CHOSEN, LB_GETCOUNT);
    for (LRESULT i = 0; i < count; ++i) items.push_back(Send(dialog, IDC_SORT_CHOSEN, LB_GETITEMDATA, i));
    return items;
}

bool IsChosen(HWND dialog, uint32_t field) {
    for (LPARAM data : ChosenItems(dialog))
        if (ChosenField(data) == field) return true;
    return false;
}

// The direction of the next field moved into the order.
uint32_t SelectedDirection(HWND dialog) {
    // Index 1 is descending because OnInit adds the ascending text first. No selection (-1) counts
    // as ascending.
    return Send(dialog, IDC_SORT_DIRECTION, CB_GETCURSEL) == 1 ? sorts::kDescending : sorts::kAscending;
}

// Writes line `index` of the order, keeping it selected, or appends one
// for -1.
void PutChosen(HWND dialog, int index, uint32_t field, uint32_t direction) {
    SortDialogState* s = State(dialog);
    const std::string text = FieldName(s->doc, field) + "  (" +
                             LoadText(direction == sorts::kDescending ? IDS_SORT_DESCENDING : IDS_SORT_ASCENDING) + ")";
    // A list box cannot change a line's text in place, so the line is deleted and inserted again
    // at the same index. That loses its item data and selection, which are set anew below. With
    // three lines and index 2, two remain after the delete and inserting at 2 puts it last again.
    if (index >= 0) Send(dialog, IDC_SORT_CHOSEN, LB_DELETESTRING, static_cast<WPARAM>(index));
    const LRESULT at = Send(dialog, IDC_SORT_CHOSEN, index >= 0 ? LB_INSERTSTRING : LB_ADDSTRING,
                            static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str()));
    if (at < 0) return;
    Send(dialog, IDC_SORT_CHOSEN, LB_SETITEMDATA, static_cast<WPARAM>(at), ChosenData(field, direction));
    // An appended line is not selected, so the selection stays in the offered list and Add can be
    // pressed repeatedly.
    if (index >= 0) Send(dialog, IDC_SORT_CHOSEN, LB_SETCURSEL, static_cast<WPARAM>(at));
}

void UpdateButtons(HWND dialog) {
    const bool offered = Send(dialog, IDC_SORT_OFFERED, LB_GETCURSEL) >= 0;
    const LRESULT chosen = Send(dialog, IDC_SORT_CHOSEN, LB_GETCURSEL);
    EnableWindow(GetDlgItem(dialog, IDC_SORT_ADD), offered);
    EnableWindow(GetDlgItem(dialog, IDC_SORT_REMOVE), chosen >= 0);
    EnableWindow(GetDlgItem(dialog, IDC_SORT_CLEAR), Send(dialog, IDC_SORT_CHOSEN, LB_GETCOUNT) > 0);
    if (chosen >= 0) {
        const LPARAM data = Send(dialog, IDC_SORT_CHOSEN, LB_GETITEMDATA, static_cast<WPARAM>(chosen));
        // Setting the combo by message sends no CBN_SELCHANGE, so this does not run OnDirection.
        // Without a chosen line the combo keeps its value for the next Add.
        Send(dialog, IDC_SORT_DIRECTION, CB_SETCURSEL, ChosenDirection(data) == sorts::kDescending ? 1 : 0);
    }
}

// The fields of the table selected in the combo that are not chosen yet.
void FillOffered(HWND dialog) {
    SortDialogState* s = State(dialog);
    const LRESULT selected = Send(dialog, IDC_SORT_TABLE, CB_GETCURSEL);
    // The combo's item data carries the table number above its low 16 bits: 0x00030000 gives table
    // 3. With nothing selected, the table already in the state stays in force.
    if (selected >= 0)
        s->table = static_cast<uint16_t>(Send(dialog, IDC_SORT_TABLE, CB_GETITEMDATA, static_cast<WPARAM>(selected)) >> 16);
    ListFillFields(s->doc, s->table, dialog, IDC_SORT_OFFERED, kOfferedFlags);
    // Runs from the last line up because a delete shifts the later lines down; counting upwards
    // would skip the line that moves into the gap. An empty list starts at -1 and does nothing.
    for (LRESULT i = Send(dialog, IDC_SORT_OFFERED, LB_GETCOUNT) - 1; i >= 0; --i)
        if (IsChosen(dialog, static_cast<uint32_t>(Send(dialog, IDC_SORT_OFFERED, LB_GETITEMDATA, i))))
            Send(dialog, IDC_SORT_OFFERED, LB_DELETESTRING, static_cast<WPARAM>(i));
    UpdateButtons(dialog);
}

void OnInit(HWND dialog, SortDialogState* s) {
    // Must come first: PutChosen and FillOffered below fetch the state through this property.
    SetPropA(dialog, app::PropName(0), s);
    Send(dialog, IDC_SORT_DIRECTION, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadText(IDS_SORT_ASCENDING).c_str()));
    Send(dialog, IDC_SORT_DIRECTION, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadText(IDS_SORT_DESCENDING).c_str()));
    Send(dialog, IDC_SORT_DIRECTION, CB_SETCURSEL, 0);
    ListFillTables(s->doc, GetDlgItem(dialog, IDC_SORT_TABLE), 0);
    for (LRESULT i = 0, n = Send(dialog, IDC_SORT_TABLE, CB_GETCOUNT); i < n; ++i)
        if ((Send(dialog, IDC_SORT_TABLE, CB_GETITEMDATA, static_cast<WPARAM>(i)) >> 16) == s->table)
            Send(dialog, IDC_SORT_TABLE, CB_SETCURSEL, static_cast<WPARAM>(i));
    for (uint32_t k = 0; k < sorts::SortListKeyCount(s->start); ++k) {
        const uint32_t field = sorts::SortListKeyField(s->start, k);
        if (field != kNoField) PutChosen(dialog, -1, field, sorts::SortListKeyDirection(s->start, k));
    }
    // Comes after the start keys are listed, since it leaves out the fields already chosen.
    FillOffered(dialog);
}

// Deletes line `at` of a list and selects the line now there (the last
// one when it was the last).
void DeleteAndSelectNext(HWND dialog, int list, LRESULT at) {
    Send(dialog, list, LB_DELETESTRING, static_cast<WPARAM>(at));
    const LRESULT left = Send(dialog, list, LB_GETCOUNT);
    if (left > 0) Send(dialog, list, LB_SETCURSEL, static_cast<WPARAM>(at < left ? at : left - 1));
}

void OnAdd(HWND dialog) {
    const LRESULT at = Send(dialog, IDC_SORT_OFFERED, LB_GETCURSEL);
    if (at < 0) return;
    const auto field = static_cast<uint32_t>(Send(dialog, IDC_SORT_OFFERED, LB_GETITEMDATA, static_cast<WPARAM>(at)));
    PutChosen(dialog, -1, field, SelectedDirection(dialog));
    // Only this line is dropped, without a refill, so the selection moves on to the next field.
    DeleteAndSelectNext(dialog, IDC_SORT_OFFERED, at);
    UpdateButtons(dialog);
}

void OnRemove(HWND dialog) {
    const LRESULT at = Send(dialog, IDC_SORT_CHOSEN, LB_GETCURSEL);
    if (at < 0) return;
    DeleteAndSelectNext(dialog, IDC_SORT_CHOSEN, at);
    // A refill puts the field back in its usual place, and only if it belongs to the table shown.
    // A field listed twice stays out of the offered list until both lines are gone. FillOffered
    // also updates the buttons.
    FillOffered(dialog);
}

// The selected line takes the direction just chosen.
void OnDirection(HWND dialog) {
    const LRESULT at = Send(dialog, IDC_SORT_CHOSEN, LB_GETCURSEL);
    if (at < 0) return;
    // Read before PutChosen, which deletes the line together with its data.
    const LPARAM data = Send(dialog, IDC_SORT_CHOSEN, LB_GETITEMDATA, static_cast<WPARAM>(at));
    PutChosen(dialog, static_cast<int>(at), ChosenField(data), SelectedDirection(dialog));
}

// The order as a sort: a field chosen twice counts once; a field that
// cannot be a key is named to the user and left out. Null for none.
ExpressionList* BuildSort(HWND dialog) {
    SortDialogState* s = State(dialog);
    std::vector<uint32_t> fields, directions;
    for (LPARAM data : ChosenItems(dialog)) {
        const uint32_t field = ChosenField(data);
        bool seen = false;
        // The first line of a field decides its place and direction: A descending, B ascending, A
        // ascending gives A descending, B ascending.
        for (uint32_t f : fields) seen = seen || f == field;
        if (seen) continue;
        if (sorts::FldIsSortable(s->doc, field) != 1) {
            const std::string name = FieldName(s->doc, field, s->doc->tableCount > 1 ? schema::kNameAlwaysPrefix : 0);
            app::ShowMessageId(IDS_MSG_SORT_FIELD_UNSORTABLE, MB_ICONSTOP, {app::MsgArg(name.c_str())});
            continue;
        }
        fields.push_back(field);
        directions.push_back(ChosenDirection(data));
    }
    if (fields.empty()) return nullptr;
    const auto count = static_cast<uint32_t>(fields.size());
    return sorts::SortListFromFields(s->doc, fields.data(), count, directions.data(), count);
}

void OnCommand(HWND dialog, int id, int code) {
    switch (id) {
    case IDC_SORT_TABLE:
        if (code == CBN_SELCHANGE) FillOffered(dialog);
        break;
    case IDC_SORT_OFFERED:
    case IDC_SORT_CHOSEN:
        if (code == LBN_DBLCLK) {
            if (id == IDC_SORT_OFFERED) OnAdd(dialog);
            else OnRemove(dialog);
        } else if (code == LBN_SELCHANGE) {
            // One list holds the selection the direction and the buttons
            // act on.
            if (Send(dialog, id, LB_GETCURSEL) >= 0)
                Send(dialog, id == IDC_SORT_OFFERED ? IDC_SORT_CHOSEN : IDC_SORT_OFFERED, LB_SETCURSEL,
                     static_cast<WPARAM>(-1));
            UpdateButtons(dialog);
        }
        break;
    case IDC_SORT_DIRECTION:
        if (code == CBN_SELCHANGE) OnDirection(dialog);
        break;
    case IDC_SORT_ADD: OnAdd(dialog); break;
    case IDC_SORT_REMOVE: OnRemove(dialog); break;
    case IDC_SORT_CLEAR:
        Send(dialog, IDC_SORT_CHOSEN, LB_RESETCONTENT);
        FillOffered(dialog);
        break;
    // The sort is stored before the dialog ends, and ownership passes to the caller. It may be
    // null even with IDOK.
    case IDOK:
        *State(dialog)->chosen = BuildSort(dialog);
        EndDialog(dialog, IDOK);
        break;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); break;
    default: break;
    }
}

LRESULT SortFieldsHandler(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: OnInit(dialog, reinterpret_cast<SortDialogState*>(lParam)); return TRUE;
    case WM_COMMAND:
        // Controls can send WM_COMMAND before WM_INITDIALOG has attached the state, and OnCommand
        // needs it.
        if (State(dialog)) OnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
        return 0;
    // Windows expects properties to be removed before the window goes. The state is not freed
    // here, as it belongs to SortFieldsDialogRun.
    case WM_DESTROY: RemovePropA(dialog, app::PropName(0)); return 0;
    default: return app::DlgDefDialogProc(dialog, message, wParam, lParam);
    }
}

INT_PTR CALLBACK SortFieldsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DlgRunHandler(SortFieldsHandler, dialog, message, wParam, lParam);
}

}  // namespace

INT_PTR SortFieldsDialogRun(int templateId, int mode, uint16_t table, const ExpressionList* start,
                            ExpressionList** chosen) {
    // This return leaves *chosen untouched; the later ones leave it null unless the result is
    // IDOK.
    if (!chosen || mode != 1) return -1;
    *chosen = nullptr;
    SortDialogState state;
    state.doc = app::CurrentView().document;
    if (!state.doc) return -1;
    state.table = table;
    state.start = start;
    state.chosen = chosen;
    const INT_PTR result =
        app::Neighbour().dialogs->DlgBoxParam(app::App().resources, templateId, app::AppGetOwnerWindow(),
                                              SortFieldsDlgProc, reinterpret_cast<LPARAM>(&state));
    if (result != IDOK && *chosen) {
        exprDelS(*chosen);
        *chosen = nullptr;
    }
    return result;
}
