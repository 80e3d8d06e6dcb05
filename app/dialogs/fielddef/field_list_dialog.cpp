/*
 * Runs the modal dialog in which the user builds an ordered list of fields, each with a direction,
 * and turns it into an ExpressionList. FldListDialogRun hands the request to FldListInitDialog,
 * which stores it in the shared fieldlist::State() beside the icon list and the direction combo;
 * the handlers work on that state until FldListOnDestroy releases it. Chosen fields carry a mark,
 * and the offered lists are refilled from the marks, so marks have to be updated before a refill.
 * Selection changes made by code are posted as notifications and handled later. At OK,
 * FldListBuildExprSet writes the result into the request's slot.
 */
#include "field_list_dialog.h"

#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "app_services.h"
#include "app_state.h"
#include "control_drawing.h"
#include "dialog_kit.h"
#include "expression_parts.h"
#include "field_list_state.h"
#include "list_fill.h"
#include "message_box.h"
#include "names.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_listview.h"
#include "platform/win_user.h"
#include "schema.h"
#include "sort_keys.h"
#include "sort_list.h"
#include "table_helpers.h"
#include "trace.h"
#include "view_context.h"
#include "vlmrexpr.h"

namespace {

constexpr uint32_t kPictureType = 0x40;
// Offered data fields: not chosen, no memo or picture fields, no variables,
// no summaries; mode 2 no calculated fields at all.
constexpr uint32_t kOfferedFlags =
    kListNoRemapped | kListNoVariables | kListNoSummaryCalculated | kPictureType | kListNoCalculatedMemo;
// Has to lie above the 6 units ToggleSummarySection leaves below the button when it closes the
// section, or a closed dialog would be taken for an open one.
constexpr int kFieldListSummaryGap = 42;

// Null once FldListOnDestroy has run, and FldListInitDialog can store a null too, so callers test
// it.
FieldListRequest* Request() { return fieldlist::State().request; }

uint16_t SelectedTable(HWND window) {
    return ListChosenTable(GetDlgItem(window, IDC_SORT_TABLE));
}

// The slot of the request's set: the edited table's in mode 2, else the one.
ExpressionList** SetSlot(FieldListRequest* request) {
    if (!request || !request->sets) return nullptr;
    if (request->mode != kFieldListPerTable) return &request->sets[0];
    // Table numbers start at 1, so table 3 uses sets[2]. With a setCount of 0 the upper end is not
    // checked, and the caller must provide a slot for each table that can be shown.
    if (request->table == 0 || (request->setCount > 0 && request->table > request->setCount)) return nullptr;
    return &request->sets[request->table - 1];
}

// LB_SETCURSEL does not notify the parent, so a selection made by code needs this message. Posting
// lets the running handler finish before OnOfferedSelection sees the change.
void PostSelChange(HWND window, int list) {
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(list, LBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(window, list)));
}

// Finds a line by its item data because a refill can change line numbers. Without a match the
// selection stays as it is.
void SelectByData(HWND window, int list, LPARAM data) {
    for (LRESULT i = 0, n = fieldlist::Send(window, list, LB_GETCOUNT); i < n; ++i)
        if (fieldlist::Send(window, list, LB_GETITEMDATA, static_cast<WPARAM>(i)) == data) {
            fieldlist::Send(window, list, LB_SETCURSEL, static_cast<WPARAM>(i));
            return;
        }
}

// Drops the lines of a filled list whose field is chosen (calculated fields
// are not left out by the fill itself).
void DropMarked(HWND window, int list) {
    // Runs from the last line to the first, so a deletion does not shift lines still to be looked
    // at.
    for (LRESULT i = fieldlist::Send(window, list, LB_GETCOUNT) - 1; i >= 0; --i)
        if (fieldlist::Marked(static_cast<uint32_t>(fieldlist::Send(window, list, LB_GETITEMDATA, static_cast<WPARAM>(i)))))
            fieldlist::Send(window, list, LB_DELETESTRING, static_cast<WPARAM>(i));
}

// Reads the marks through DropMarked, so any SetMark for a changed choice must come before this
// call.
void FillOffered(HWND window) {
    const FieldListRequest* request = Request();
    const bool perTable = request && request->mode == kFieldListPerTable;
    ListFillFields(fieldlist::Doc(), SelectedTable(window), window, IDC_SORT_OFFERED,
                   kOfferedFlags | (perTable ? kListNoCalculated : 0));
    DropMarked(window, IDC_SORT_OFFERED);
}

// Summary fields that may be chosen: sortable ones, and those placed on the
// current layout (each placement can be chosen as a key).
void FillSummaries(HWND window) {
    // The list is emptied before the mode is tested, so the modes without summaries end up with an
    // empty list rather than an old one.
    fieldlist::Send(window, IDC_SORT_SUMMARIES, LB_RESETCONTENT);
    const FieldListRequest* request = Request();
    if (request && (request->mode == kFieldListPerTable || request->mode == kFieldListNoSummaries)) return;
    DocumentRecord* doc = fieldlist::Doc();
    TableRecord* calculated = doc ? schema::DocGetTable(doc, kTableCalculated) : nullptr;
    if (!calculated || !calculated->fields) return;
    for (uint16_t i = 0; i < calculated->fieldCount; ++i) {
        const uint32_t id = MakeFieldId(kTableCalculated, static_cast<uint16_t>(i + 1));
        if (!fieldlist::IsSummary(id) || fieldlist::Marked(id)) continue;
        const FieldRecord& f = calculated->fields[i];
        if ((f.dataType & 0xFFFF) == fieldlist::kMemoType) continue;
        // A summary is left out only when it fails both tests: not sortable by itself and not
        // placed anywhere.
        if (sorts::FldIsSortable(doc, id) != 1 && fieldlist::PlacementCount(id) == 0) continue;
        const std::string name = fieldlist::DisplayName(id);
        const LRESULT at = fieldlist::Send(window, IDC_SORT_SUMMARIES, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        if (at >= 0) fieldlist::Send(window, IDC_SORT_SUMMARIES, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(id));
    }
}

// The direction image chosen in the combo for the next field added.
int NextImage() {
    // The combo's item data is the image number plus one: data 2 gives image 1, descending. Data
    // 0, no selection or a missing combo give image 0, ascending.
    const LRESULT data = fieldlist::State().directions.m_hWnd ? fieldlist::State().directions.GetSelItemData() : -1;
    return data > 0 ? static_cast<int>(data) - 1 : 0;
}

// Takes the selected line of the offered list or, failing that, of the summary list. An ordinary
// field leaves its list at once; a summary stays while it has further placements to choose.
void OnAdd(HWND window) {
    int source = IDC_SORT_OFFERED;
    LRESULT at = fieldlist::Send(window, source, LB_GETCURSEL);
    if (at < 0) {
        source = IDC_SORT_SUMMARIES;
        at = fieldlist::Send(window, source, LB_GETCURSEL);
    }
    if (at < 0) return;
    uint32_t id = static_cast<uint32_t>(fieldlist::Send(window, source, LB_GETITEMDATA, static_cast<WPARAM>(at)));
    // Captures id by reference and marks whatever it holds when called, so it has to run before id
    // is replaced by a placement's instance.
    auto removeLine = [&] {
        fieldlist::Send(window, source, LB_DELETESTRING, static_cast<WPARAM>(at));
        const LRESULT left = fieldlist::Send(window, source, LB_GETCOUNT);
        if (left > 0) fieldlist::Send(window, source, LB_SETCURSEL, static_cast<WPARAM>(at < left ? at : left - 1));
        else EnableWindow(GetDlgItem(window, IDC_SORT_ADD), FALSE);
        fieldlist::SetMark(id, true);
    };
    if (source == IDC_SORT_OFFERED) {
        removeLine();
    } else {
        // Forgets the last summary, so that OnOfferedSelection does not skip the next selection of
        // the same field as a repeat.
        if (FieldListRequest* request = Request()) request->lastSummary = 0;
        const bool lastPlacement = fieldlist::Send(window, IDC_SORT_PLACEMENT, CB_GETCOUNT) < 2;
        if (lastPlacement) removeLine();
        const fieldlist::SummaryPlacement* placement = fieldlist::SelectedPlacement(window);
        // A summary sortable by itself is added under its own id; only the others are turned into
        // an instance for the selected placement.
        if (sorts::FldIsSortable(fieldlist::Doc(), id) != 1 && placement) id = fieldlist::InstanceFor(id, *placement);
    }
    const std::string name = fieldlist::DisplayName(id);
    fieldlist::State().icons.AppendItem(name.c_str(), NextImage(), static_cast<LPARAM>(id));
    SetFocus(fieldlist::State().icons.m_hWnd);
}

void OnRemove(HWND window) {
    AIconCtrl& icons = fieldlist::State().icons;
    const std::vector<int> selected = icons.GetSelectedIndices();
    if (selected.empty()) return;
    const uint16_t shownTable = SelectedTable(window);
    std::vector<uint32_t> ids;
    // The ids are copied first; the items themselves are deleted only after the offered lists have
    // been refilled.
    for (int index : selected) ids.push_back(static_cast<uint32_t>(icons.GetItemData(index)));
    for (uint32_t id : ids) {
        const uint32_t field = fieldlist::CalculatedOf(id);
        // Must precede the refills below, which leave out marked fields; otherwise the removed
        // field would not come back.
        fieldlist::SetMark(field, false);
        if (FieldIdTable(id) == kTablePlacedCalc || fieldlist::IsSummary(field)) {
            FillSummaries(window);
            SelectByData(window, IDC_SORT_SUMMARIES, static_cast<LPARAM>(field));
            PostSelChange(window, IDC_SORT_SUMMARIES);
            SetFocus(GetDlgItem(window, IDC_SORT_SUMMARIES));
        } else if (FieldIdTable(id) == shownTable || FieldIdTable(id) == kTableCalculated) {
            // Refilling is worthwhile only when the shown table can offer the field. A field of
            // another table reappears when that table is chosen.
            FillOffered(window);
            SelectByData(window, IDC_SORT_OFFERED, static_cast<LPARAM>(id));
            PostSelChange(window, IDC_SORT_OFFERED);
            SetFocus(GetDlgItem(window, IDC_SORT_OFFERED));
        }
    }
    icons.DeleteSelected();
    const int count = icons.GetItemCount();
    // Position, after the deletion, of the item that followed the last selected one, given
    // ascending indices: removing 2, 3 and 5 gives 5 - 2 = 3, where old item 6 now stands. Past
    // the end, the last item is selected instead.
    const int next = selected.back() - static_cast<int>(selected.size() - 1);
    if (count > 0) icons.SelectItem(next < count ? next : count - 1);
    SetFocus(icons.m_hWnd);
    FldListUpdateButtons(window, icons.m_hWnd);
}

void OnClear(HWND window) {
    const LRESULT at = fieldlist::Send(window, IDC_SORT_OFFERED, LB_GETCURSEL);
    // The selection is remembered as a field id, since refilling changes the line numbers; -1
    // stands for none.
    const LPARAM selected = at >= 0 ? fieldlist::Send(window, IDC_SORT_OFFERED, LB_GETITEMDATA, static_cast<WPARAM>(at)) : -1;
    // Comes before both refills, because they leave out the fields that are still marked.
    schema::DocResetTableCounters(fieldlist::Doc());
    fieldlist::State().icons.DeleteAllItems();
    FldListUpdateButtons(window, fieldlist::State().icons.m_hWnd);
    FillOffered(window);
    SetFocus(GetDlgItem(window, IDC_SORT_OFFERED));
    if (selected != -1) SelectByData(window, IDC_SORT_OFFERED, selected);
    FillSummaries(window);
    PostSelChange(window, IDC_SORT_SUMMARIES);
}

// A selection in one offered list clears the other's: the add button and
// the placements follow the one selected field.
void OnOfferedSelection(HWND window, int list) {
    FieldListRequest* request = Request();
    const int other = list == IDC_SORT_OFFERED ? IDC_SORT_SUMMARIES : IDC_SORT_OFFERED;
    const LRESULT at = fieldlist::Send(window, list, LB_GETCURSEL);
    // Reached also by the message posted after the other list took the selection: that list still
    // has one, so the add button stays enabled and the exchange ends here.
    if (at < 0) {
        if (fieldlist::Send(window, other, LB_GETCURSEL) < 0) EnableWindow(GetDlgItem(window, IDC_SORT_ADD), FALSE);
        return;
    }
    const auto id = static_cast<uint32_t>(fieldlist::Send(window, list, LB_GETITEMDATA, static_cast<WPARAM>(at)));
    // A repeated notification for the same summary is ignored, so the placements are not filled
    // again while the user picks among them.
    if (request && request->lastSummary != 0 && static_cast<uint32_t>(request->lastSummary) == id) return;
    EnableWindow(GetDlgItem(window, IDC_SORT_ADD), TRUE);
    if (request) request->lastSummary = list == IDC_SORT_SUMMARIES ? static_cast<int32_t>(id) : 0;
    if (fieldlist::Send(window, other, LB_GETCURSEL) >= 0) {
        fieldlist::Send(window, other, LB_SETCURSEL, static_cast<WPARAM>(-1));
        PostSelChange(window, other);
    }
    FldListFillFields(window, id, nullptr, IDC_SORT_PLACEMENT, IDC_SORT_CHOSEN);
    // Must precede FldListUpdateButtons: with a chosen item still selected, that function would
    // clear the offered selection just made and reset lastSummary.
    fieldlist::State().icons.ClearSelection();
    FldListUpdateButtons(window, fieldlist::State().icons.m_hWnd);
}

// Another placement for the selected instance: it becomes that
// placement's instance.
void OnPlacementChange(HWND window) {
    // Acts on the first selected item only, and only if it is an instance from the placed table.
    // Replacing the item data keeps its position and direction.
    AIconCtrl& icons = fieldlist::State().icons;
    const int item = icons.GetNextSelected(-1);
    const fieldlist::SummaryPlacement* placement = fieldlist::SelectedPlacement(window);
    if (item < 0 || !placement) return;
    const auto id = static_cast<uint32_t>(icons.GetItemData(item));
    if (FieldIdTable(id) != kTablePlacedCalc) return;
    const uint32_t field = fieldlist::CalculatedOf(id);
    icons.SetItemData(item, static_cast<LPARAM>(fieldlist::InstanceFor(field, *placement)));
    // The summary is marked, and so leaves the offered list, only when every placement is in use;
    // a changed placement can free one again.
    fieldlist::SetMark(field, FldListAllPlacementsChosen(icons.m_hWnd, field) == 1);
    FillSummaries(window);
    PostSelChange(window, IDC_SORT_SUMMARIES);
}

void OnTableChange(HWND window) {
    FieldListRequest* request = Request();
    const uint16_t table = SelectedTable(window);
    if (request && request->mode == kFieldListPerTable && table != 0 && table != request->table) {
        // The chosen list is saved while request->table still names the old table, because SetSlot
        // picks the slot by it. Only then may the table change and its own list be shown.
        FldListBuildExprSet(window, IDC_SORT_CHOSEN, nullptr, 0, nullptr, nullptr, request);
        request->table = table;
        FldListShowChosen(window, IDC_SORT_CHOSEN, IDC_SORT_SUMMARIES, request);
    }
    // Follows FldListShowChosen, which sets the marks for the new table's list that this fill
    // relies on.
    FillOffered(window);
    PostSelChange(window, IDC_SORT_OFFERED);
}

// Shows or hides the summary section below button 120 (only the height
// changes).
void ToggleSummarySection(HWND window) {
    RECT button{}, dialog{}, summaries{};
    GetWindowRect(GetDlgItem(window, IDC_SORT_SUMMARY_SECTION), &button);
    GetWindowRect(window, &dialog);
    GetWindowRect(GetDlgItem(window, IDC_SORT_SUMMARIES), &summaries);
    // The dialog's height itself tells whether the section is open. With the button's bottom at
    // 300, a dialog ending at 500 exceeds 342 and shrinks to 306; at 306 the next call extends it
    // to 10 below the summary list.
    const LONG bottom = dialog.bottom > button.bottom + kFieldListSummaryGap ? button.bottom + 6 : summaries.bottom + 10;
    SetWindowPos(window, nullptr, 0, 0, dialog.right - dialog.left, bottom - dialog.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void BindControls(HWND window) {
    fieldlist::FieldListState& s = fieldlist::State();
    CWnd* parent = CWnd::FromHandle(window);
    // The two control objects live in the shared state, not in the dialog, so any earlier binding
    // has to be released before they attach to this window's controls.
    if (s.icons.m_hWnd) s.icons.UnsubclassWindow();
    if (s.directions.m_hWnd) s.directions.UnsubclassWindow();
    s.icons.AttachItem(IDC_SORT_CHOSEN, parent);
    s.directions.SubclassDlgItem(IDC_SORT_DIRECTION, parent);
    // The icon list and the direction combo are linked both ways, so each can reach the other.
    s.icons.SetBuddy(&s.directions);
    s.directions.m_pIconCtrl = &s.icons;
    HINSTANCE resources = app::App().resources;
    HIMAGELIST images = ImageList_LoadImageA(resources, MAKEINTRESOURCE(IDB_SORT_DIRECTIONS), 16, 3,
                                             RGB(0, 128, 128), IMAGE_BITMAP, 0);
    if (images) ImageList_SetBkColor(images, GetSysColor(COLOR_WINDOW));
    HMENU menu = LoadMenuA(resources, MAKEINTRESOURCE(IDM_SORT_DIRECTIONS));
    // The menu and the images are destroyed right after this call, so SetIconMenu must not rely on
    // either handle later.
    if (menu) s.icons.SetIconMenu(images, GetSubMenu(menu, 0), 0);
    if (menu) DestroyMenu(menu);
    if (images) ImageList_Destroy(images);
}

// Offers a control's notification to its own class object first; true
// when that object took it.
bool Reflected(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    // Looks only for an object already attached to the control, without creating a temporary one.
    // A command without a control handle goes straight to the dialog's own handling.
    CWnd* object = control ? CWnd::FromHandlePermanent(control) : nullptr;
    LRESULT result = 0;
    return object && object->OnChildNotify(message, wParam, lParam, &result);
}

}  // namespace

BOOL FldListInitDialog(HWND window, FieldListRequest* request) {
    // Stored first, because the helpers below read the mode through Request().
    fieldlist::State().request = request;
    BindControls(window);
    if (request) request->lastSummary = 0;
    ListFillTables(fieldlist::Doc(), GetDlgItem(window, IDC_SORT_TABLE), 0);
    const uint16_t shown = request ? request->table : 1;
    ListChooseTable(GetDlgItem(window, IDC_SORT_TABLE), shown);
    // If the requested table is not in the combo, its first line is taken.
    if (fieldlist::Send(window, IDC_SORT_TABLE, CB_GETCURSEL) < 0) fieldlist::Send(window, IDC_SORT_TABLE, CB_SETCURSEL, 0);
    // Handled after initialization, when the marks of the chosen fields are set; OnTableChange
    // then refills the offered list without them.
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_SORT_TABLE, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(window, IDC_SORT_TABLE)));
    if (request && (request->mode == kFieldListPerTable || request->mode == kFieldListNoSummaries)) {
        // Aligns the request with the table really shown, so the posted table change does not save
        // and reload the set needlessly. With no table selected, 1 is used.
        if (request->mode == kFieldListPerTable) request->table = SelectedTable(window) ? SelectedTable(window) : 1;
        ShowWindow(GetDlgItem(window, IDC_SORT_SUMMARY_SECTION), SW_HIDE);
        // The call flips the height, so it closes a dialog that starts open; with the button
        // hidden the user cannot open it again.
        ToggleSummarySection(window);
    }
    FillOffered(window);
    FldListShowChosen(window, IDC_SORT_CHOSEN, IDC_SORT_SUMMARIES, request);
    return TRUE;
}

void FldListShowChosen(HWND window, int listId, int summaryListId, FieldListRequest* request) {
    AIconCtrl& icons = fieldlist::State().icons;
    if (icons.m_hWnd) icons.DeleteAllItems();
    else fieldlist::Send(window, listId, LVM_DELETEALLITEMS);
    schema::DocResetTableCounters(fieldlist::Doc());
    ExpressionList** slot = SetSlot(request);
    const ExpressionList* set = slot ? *slot : nullptr;
    // A part whose code names several fields becomes one item per field, all with the part's
    // direction.
    for (uint32_t part = 0; part < viewbind::ListPartCount(set); ++part) {
        const viewbind::ListPart p = viewbind::ListPartAt(set, part);
        for (uint32_t id : fieldlist::CodeFields(p.code)) {
            const std::string name = fieldlist::DisplayName(id);
            icons.AppendItem(name.c_str(), p.ascending ? 0 : 1, static_cast<LPARAM>(id));
        }
    }
    // Marking waits until all items are in, because a placed summary is marked only if the whole
    // list covers its placements.
    for (int i = 0, n = icons.GetItemCount(); i < n; ++i) {
        const auto id = static_cast<uint32_t>(icons.GetItemData(i));
        if (FieldIdTable(id) != kTablePlacedCalc) fieldlist::SetMark(id, true);
        else if (FldListAllPlacementsChosen(icons.m_hWnd, fieldlist::CalculatedOf(id)) == 1)
            fieldlist::SetMark(fieldlist::CalculatedOf(id), true);
    }
    if (summaryListId == IDC_SORT_SUMMARIES) {
        FillSummaries(window);
        PostSelChange(window, IDC_SORT_SUMMARIES);
    }
    FldListUpdateButtons(window, icons.m_hWnd);
}

void FldListUpdateButtons(HWND window, HWND iconControl) {
    const AIconCtrl& icons = fieldlist::State().icons;
    const bool any = icons.m_hWnd && icons.GetItemCount() > 0;
    // Clear acts on the whole order, selected or not.
    EnableWindow(GetDlgItem(window, IDC_SORT_CLEAR), any);
    // If the given control is not the bound icon list, the selection counts as empty and the
    // remove button is disabled.
    const std::vector<int> selected =
        icons.m_hWnd == iconControl ? icons.GetSelectedIndices() : std::vector<int>{};
    EnableWindow(GetDlgItem(window, IDC_SORT_REMOVE), !selected.empty());
    // With nothing selected among the chosen fields, the offered lists keep their selection and
    // the add button its state.
    if (selected.empty()) return;
    if (selected.size() == 1)
        FldListFillFields(window, static_cast<uint32_t>(icons.GetItemData(selected[0])), nullptr, IDC_SORT_PLACEMENT,
                          IDC_SORT_CHOSEN);
    else fieldlist::ClearPlacements(window);
    // A selection among the chosen fields takes the selection away from both offered lists. The
    // posted changes then reach OnOfferedSelection, which disables the add button once neither
    // list has one.
    for (int list : {IDC_SORT_OFFERED, IDC_SORT_SUMMARIES})
        if (fieldlist::Send(window, list, LB_GETCURSEL) >= 0) {
            fieldlist::Send(window, list, LB_SETCURSEL, static_cast<WPARAM>(-1));
            PostSelChange(window, list);
        }
    if (FieldListRequest* request = Request()) request->lastSummary = 0;
}

// Acts like a click on the remove button, and only while that is enabled. Posting lets the icon
// list finish its double-click before items are deleted.
void FldListPostRemove(HWND window) {
    if (IsWindowEnabled(GetDlgItem(window, IDC_SORT_REMOVE)))
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_SORT_REMOVE, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, IDC_SORT_REMOVE)));
}

LRESULT FldListOnNotify(HWND window, const NMHDR* header) {
    if (!header || header->idFrom != static_cast<UINT_PTR>(IDC_SORT_CHOSEN)) return 0;
    if (header->code == static_cast<UINT>(NM_DBLCLK)) FldListPostRemove(window);
    else if (header->code == static_cast<UINT>(LVN_ITEMCHANGED)) {
        // The direction combo is brought in line with the selected items before the buttons and
        // placements are updated.
        if (fieldlist::State().directions.m_hWnd) fieldlist::State().directions.SelectFromIcons();
        FldListUpdateButtons(window, header->hwndFrom);
    }
    return 0;
}

namespace {

// The sort order taken at OK, for the program's trace: each field's name
// with "+" ascending or "-" descending.
void TraceChosen() {
    const AIconCtrl& icons = fieldlist::State().icons;
    if (!icons.m_hWnd) return;
    std::string chosen;
    for (int i = 0, n = icons.GetItemCount(); i < n; ++i) {
        chosen += (i ? " " : "") + fieldlist::DisplayName(static_cast<uint32_t>(icons.GetItemData(i)));
        chosen += icons.GetItemImage(i) == 1 ? "-" : "+";
    }
    app::Trace("field list chosen: %s", chosen.c_str());
}

}  // namespace

void FldListHandleMessage(HWND window, int id, HWND control, int code) {
    switch (id) {
    case IDC_SORT_TABLE:
        if (code == CBN_SELCHANGE) OnTableChange(window);
        break;
    case IDC_SORT_OFFERED:
    case IDC_SORT_SUMMARIES:
        if (code == LBN_SELCHANGE) OnOfferedSelection(window, id);
        else if (code == LBN_DBLCLK && IsWindowEnabled(GetDlgItem(window, IDC_SORT_ADD)))
            PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_SORT_ADD, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(window, IDC_SORT_ADD)));
        break;
    case IDC_SORT_PLACEMENT:
        if (code == CBN_SELCHANGE && fieldlist::HasPlacements()) OnPlacementChange(window);
        break;
    case IDC_SORT_ADD: OnAdd(window); break;
    case IDC_SORT_REMOVE: OnRemove(window); break;
    case IDC_SORT_CLEAR: OnClear(window); break;
    case IDC_SORT_SUMMARY_SECTION: ToggleSummarySection(window); break;
    case IDOK:
        TraceChosen();
        // Has to run before EndDialog, since it reads the order from the icon list, which is gone
        // with the window.
        FldListBuildExprSet(window, IDC_SORT_CHOSEN, nullptr, 0, nullptr, nullptr, Request());
        // An OK command without a control handle stores the order but leaves the dialog open.
        if (control) EndDialog(window, 1);
        break;
    case IDCANCEL: EndDialog(window, 0); break;
    default: break;
    }
}

void FldListOnDestroy(HWND window) {
    fieldlist::ClearPlacements(window);
    fieldlist::FieldListState& s = fieldlist::State();
    // The shared objects are released only if their controls belong to this window, so a binding
    // to another dialog is left alone.
    if (s.icons.m_hWnd && GetParent(s.icons.m_hWnd) == window) s.icons.UnsubclassWindow();
    if (s.directions.m_hWnd && GetParent(s.directions.m_hWnd) == window) s.directions.UnsubclassWindow();
    // The request may be a local of FldListRunForSort, so the pointer must not outlive the dialog.
    s.request = nullptr;
}

LRESULT FldListDlgHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: return FldListInitDialog(window, reinterpret_cast<FieldListRequest*>(lParam));
    case WM_DESTROY: FldListOnDestroy(window); return 0;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // A notification the control's own object takes goes no further, so FldListOnNotify does
        // not see it.
        if (header && Reflected(header->hwndFrom, message, wParam, lParam)) return 0;
        return FldListOnNotify(window, header);
    }
    case WM_COMMAND: {
        auto* control = reinterpret_cast<HWND>(lParam);
        if (Reflected(control, message, wParam, lParam)) return 0;
        FldListHandleMessage(window, LOWORD(wParam), control, HIWORD(wParam));
        return 0;
    }
    default: return app::DlgDefDialogProc(window, message, wParam, lParam);
    }
}

INT_PTR CALLBACK FldListDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DlgRunHandler(FldListDlgHandler, window, message, wParam, lParam);
}

int FldListDialogRun(FieldListRequest* request) {
    if (!request || !fieldlist::Doc()) return -1;
    const INT_PTR result = app::Neighbour().dialogs->DlgBoxParam(
        app::App().resources, IDD_SORT_FIELDS, app::AppGetOwnerWindow(), FldListDlgProc, reinterpret_cast<LPARAM>(request));
    // OK ends the dialog with 1 and Cancel with 0; IDCANCEL is also read as a cancel, and any
    // other result becomes -1.
    return result == 1 ? 1 : result == 0 || result == IDCANCEL ? 0 : -1;
}

INT_PTR FldListRunForSort(int, int mode, uint16_t table, const ExpressionList* start, ExpressionList** chosen) {
    if (!chosen) return -1;
    *chosen = nullptr;
    // The dialog edits a copy, so cancelling leaves start untouched. It may free and replace the
    // set through request.sets, which is why set is read again afterwards.
    ExpressionList* set = start ? sorts::SortListCopy(start) : nullptr;
    FieldListRequest request;
    request.mode = static_cast<uint16_t>(mode);
    request.table = table;
    request.setCount = 1;
    request.sets = &set;
    const int result = FldListDialogRun(&request);
    if (result == 1) {
        *chosen = set;
        return IDOK;
    }
    if (set) exprDelS(set);
    return result < 0 ? -1 : IDCANCEL;
}

// Has two uses. With a window it reads the icon list and stores the new set in the request's slot,
// which then owns it, so the returned pointer must not be freed separately. Without one it takes
// fieldIds and directions and adds them to the set passed in, or to a new one.
ExpressionList* FldListBuildExprSet(HWND window, int listId, const uint32_t* fieldIds, uint32_t count,
                                    const uint32_t* directions, ExpressionList* set, FieldListRequest* request) {
    DocumentRecord* doc = fieldlist::Doc();
    std::vector<uint32_t> ids, ways;
    if (window) {
        const AIconCtrl& icons = fieldlist::State().icons;
        HWND list = GetDlgItem(window, listId);
        if (icons.m_hWnd == list)
            for (int i = 0, n = icons.GetItemCount(); i < n; ++i) {
                ids.push_back(static_cast<uint32_t>(icons.GetItemData(i)));
                ways.push_back(icons.GetItemImage(i) == 1 ? sorts::kDescending : sorts::kAscending);
            }
    } else if (fieldIds) {
        for (uint32_t i = 0; i < count; ++i) {
            ids.push_back(fieldIds[i]);
            ways.push_back(directions ? directions[i] : 0);
        }
    }
    // Remembers whether the caller supplied the set, because only a set made here may be freed
    // here.
    const bool given = set != nullptr;
    bool added = false;
    // Starts with the fields already in the given set and grows with each one added, so a
    // duplicate is skipped without a message.
    std::vector<uint32_t> inSet;
    for (uint32_t part = 0; part < viewbind::ListPartCount(set); ++part)
        for (uint32_t id : fieldlist::CodeFields(viewbind::ListPartAt(set, part).code)) inSet.push_back(id);
    for (size_t i = 0; i < ids.size(); ++i) {
        const uint32_t id = ids[i];
        bool seen = false;
        for (uint32_t other : inSet) seen = seen || other == id;
        if (seen) continue;
        // Each field gets a list of its own first, so one that cannot be sorted is reported and
        // left out while the others still go in.
        ExpressionList* one =
            doc && sorts::FldIsSortable(doc, id) == 1 ? sorts::SortListFromFields(doc, &id, 1, &ways[i], 1) : nullptr;
        if (one && viewbind::ListAppendAll(&set, one) == 0) {
            inSet.push_back(id);
            added = true;
        } else {
            const uint32_t flags = doc && doc->tableCount > 1 ? schema::kNameAlwaysPrefix : 0;
            const std::string name = fieldlist::DisplayName(id, flags);
            app::ShowMessageId(IDS_MSG_SORT_FIELD_UNSORTABLE, MB_ICONSTOP, {app::MsgArg(name.c_str())});
        }
        // Freed whether or not it was appended, so ListAppendAll has to copy the parts rather than
        // take them over.
        if (one) exprDelS(one);
    }
    if (window) {
        ExpressionList** slot = SetSlot(request);
        // The slot's previous set is freed before being overwritten, unless it is the very set
        // being extended.
        if (slot && *slot && *slot != set) exprDelS(*slot);
        if (!added && set && !given) {
            exprDelS(set);
            set = nullptr;
        }
        // A choice from which nothing was added clears the slot, so an emptied list removes the
        // former order.
        if (slot) *slot = added ? set : nullptr;
        return set;
    }
    if (!given && !added && set) {
        exprDelS(set);
        return nullptr;
    }
    return set;
}
