/*
 * Puts up the assistant pages on which the user picks fields to group by, calculate or summarise,
 * and turns what the controls hold into a part for the assistant. A common page base fills the
 * field list from the table shown, copies selected fields into a list of chosen ones and keeps Add
 * and Remove in step with the selections; the derived pages lay their own rules over it. Most of
 * the state lives in the controls, so BuildPart reads the window and needs it to exist. The base's
 * OnInitDialog calls the virtual UpdatePageButtons before a derived page has done its own set-up,
 * so an override must cope with a half-filled page. Controls that a template lacks are skipped,
 * which lets pages share the base with fewer controls.
 */
#include "summary_pages.h"

#include "app_state.h"
#include "assistant_dialog.h"
#include "list_controls.h"
#include "list_fill.h"
#include "message_box.h"
#include "names.h"
#include "platform/win_commctrl.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_gdi.h"
#include "platform/win_menus.h"
#include "platform/win_user.h"
#include "table_helpers.h"

namespace asst {

namespace {

// Stands for no field; CurrentField gives it when nothing is selected. It must be tested before
// the id is used for a type lookup.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kNumberType = 0;

// The options offered for a field of each type in 127 (none for others).
constexpr int kNumberOptions[] = {9450, 9463, 9464, 9465, 9466, 9467, 9468, 9469, 9470, 9471, 9472, 9473};
// Each of these arrays starts with 9450, so a refilled combo begins on the same entry whichever of
// the four types the field has.
constexpr int kTextOptions[] = {9450, 9456, 9457, 9458, 9459, 9460};
constexpr int kDateOptions[] = {9450, 9451, 9452, 9453, 9454, 9455};
constexpr int kTimeOptions[] = {9450, 9461, 9462};

LRESULT Item(HWND page, int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::SendDlgItemMessageA(page, id, message, wParam, lParam);
}

// Tells the two kinds of list box apart by style, because LB_GETCURSEL and LB_SETCURSEL suit
// single-selection lists while LB_GETSEL and LB_SETSEL need the others. A null handle gives false.
bool MultipleSelection(HWND list) {
    return list && (::GetWindowLongA(list, GWL_STYLE) & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)) != 0;
}

// The selected indexes of a list box, its current item for a
// single-selection list.
std::vector<int> SelectedIndexes(HWND list) {
    std::vector<int> out;
    if (!list) return out;
    if (!MultipleSelection(list)) {
        // LB_GETCURSEL gives -1 when nothing is selected, and the result then stays empty rather
        // than holding -1.
        const LRESULT at = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
        if (at >= 0) out.push_back(static_cast<int>(at));
        return out;
    }
    // Indexes come out in ascending order, so front() is the topmost selected item and back() the
    // lowest; CurrentItem and AddChosen rely on that. LB_GETSEL answers -1 on failure, hence the
    // test for more than 0.
    const int count = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        if (::SendMessageA(list, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0) out.push_back(i);
    return out;
}

// Adds to the selection of a multiple-selection list but replaces that of a single-selection one,
// so AddChosen first deselects what it has added. These messages cause no LBN_SELCHANGE; the
// caller refreshes the buttons itself.
void SelectListItem(HWND list, int index) {
    if (MultipleSelection(list)) {
        ::SendMessageA(list, LB_SETSEL, TRUE, index);
        ::SendMessageA(list, LB_SETCARETINDEX, static_cast<WPARAM>(index), 0);
    } else {
        ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
}

// Enables a button; a button losing its enabling while it has the focus
// hands the focus on first.
void EnableButton(HWND page, int id, bool enable) {
    HWND button = ::GetDlgItem(page, id);
    if (!button) return;
    // A disabled window that kept the focus would leave the keyboard without a control to act on,
    // so the focus moves before EnableWindow is called.
    if (!enable && ::GetFocus() == button) ::SendMessageA(page, WM_NEXTDLGCTL, 0, 0);
    ::EnableWindow(button, enable ? TRUE : FALSE);
}

// The buffer starts zeroed, so the name is an empty string if the lookup writes nothing.
std::string DisplayName(DocumentRecord* doc, uint32_t field) {
    char name[256] = {};
    schema::FldGetDisplayName(doc, field, name, sizeof name, 0);
    return name;
}

CDWordArray FieldArray(const std::vector<uint32_t>& fields) {
    CDWordArray out;
    for (uint32_t field : fields) out.Add(field);
    return out;
}

// Takes the ids and leaves the image indexes behind, as the tables depend on the fields alone. A
// field chosen twice appears twice.
CDWordArray FieldArray(const std::vector<BreakFieldData>& fields) {
    CDWordArray out;
    for (const BreakFieldData& data : fields) out.Add(data.field);
    return out;
}

}  // namespace

// ---- AFieldListPageDlg

AFieldListPageDlg::AFieldListPageDlg(AAssistantDlg& dialog, int partType, UINT templateId)
    : APartAssistantDlg(dialog, partType, templateId) {
    inUse = true;
}

// Sets the controls up in order of dependence: the chosen list with its combo, the functions, the
// tables, whose choice fills the field list, and last the selection, which needs a filled list. A
// derived page calls this first and then adds its own controls.
BOOL AFieldListPageDlg::OnInitDialog() {
    const BOOL result = APartAssistantDlg::OnInitDialog();
    if (::GetDlgItem(m_hWnd, kIdChosenList)) {
        m_chosen.AttachItem(kIdChosenList, this);
        if (::GetDlgItem(m_hWnd, kIdChosenCombo)) {
            m_chosenCombo.SubclassDlgItem(kIdChosenCombo, this);
            // List and combo are linked in both directions. Both are members of the page, so the
            // pointers stay valid while its window is in use.
            m_chosen.SetBuddy(&m_chosenCombo);
            m_chosenCombo.m_pIconCtrl = &m_chosen;
        }
    }
    if (HWND functions = ::GetDlgItem(m_hWnd, kIdSummaryFunction)) {
        ListFillStringRange(functions, kFirstFunctionString, kLastFunctionString);
        // Found by item data, not by position, so the default does not depend on the order of the
        // entries.
        ListSetCurSelByData(functions, kDefaultFunctionString);
    }
    if (HWND tables = ::GetDlgItem(m_hWnd, kIdPageTables)) {
        ListFillTables(Dialog().Document(), tables, 0);
        ListChooseTable(tables, Dialog().Assistant().ChooseMainTable(0));
        // Called directly, because CBN_SELCHANGE reports the user's changes and not those made by
        // code.
        TableChosen();
    }
    if (HWND fields = ::GetDlgItem(m_hWnd, kIdPageFields)) {
        // The refresh made by TableChosen ran before this selection, so the buttons and options
        // are refreshed once more after it.
        SelectListItem(fields, 0);
        UpdatePageButtons();
    }
    UpdateRemove();
    return result;
}

void AFieldListPageDlg::TableChosen() {
    uint16_t table = ShownTable(kIdPageTables);
    // With no table combo, or none chosen in it, the list is filled for table 1.
    if (!table) table = 1;
    ListFillFields(Dialog().Document(), table, m_hWnd, kIdPageFields, FieldListFlags());
    // Refilling the list sends no LBN_SELCHANGE, so Add and the options are brought up to date
    // here.
    UpdatePageButtons();
}

uint16_t AFieldListPageDlg::ShownTable(int id) const {
    HWND combo = ::GetDlgItem(m_hWnd, id);
    return combo ? ListChosenTable(combo) : 0;
}

int AFieldListPageDlg::SelectedCount(int id) const {
    return static_cast<int>(SelectedIndexes(::GetDlgItem(m_hWnd, id)).size());
}

// In a multiple-selection list this is the topmost selected item, not the one with the caret: with
// 2, 5 and 7 selected it gives 2. No list and no selection both give -1.
int AFieldListPageDlg::CurrentItem(int id) const {
    HWND list = ::GetDlgItem(m_hWnd, id);
    if (!list) return -1;
    if (!MultipleSelection(list)) return static_cast<int>(::SendMessageA(list, LB_GETCURSEL, 0, 0));
    const std::vector<int> selected = SelectedIndexes(list);
    return selected.empty() ? -1 : selected.front();
}

// The item data of a list entry is its field id. An index of -1 becomes kNone here, so it is not
// passed on to LB_GETITEMDATA.
uint32_t AFieldListPageDlg::CurrentField(int id) const {
    const int at = CurrentItem(id);
    return at < 0 ? kNone : static_cast<uint32_t>(Item(m_hWnd, id, LB_GETITEMDATA, static_cast<WPARAM>(at)));
}

// The handle is tested first because m_chosen is attached only where the template has control
// 1012.
bool AFieldListPageDlg::HasChosenSelection() const {
    return m_chosen.m_hWnd && m_chosen.GetNextSelected(-1) >= 0;
}

// Has to run after a change to the field list's selection and after one to the chosen list, since
// CanAdd may depend on both.
void AFieldListPageDlg::UpdatePageButtons() {
    EnableButton(m_hWnd, kIdPageAdd, CanAdd() && SelectedCount(kIdPageFields) > 0);
    FillFieldOptions();
}

// Offers the options for the topmost selected field. The combo is emptied before the field is
// looked at, so no selection leaves it empty. An earlier choice is not carried over: choosing a
// field again puts the combo back on its first entry.
void AFieldListPageDlg::FillFieldOptions() {
    HWND options = ::GetDlgItem(m_hWnd, kIdFieldOptions);
    if (!options) return;
    ::SendMessageA(options, CB_RESETCONTENT, 0, 0);
    const uint32_t field = CurrentField(kIdPageFields);
    if (field == kNone) return;
    const auto add = [options](const int* first, const int* last) {
        for (const int* id = first; id != last; ++id)
            UtilAddResourceStringItem(options, *id, CB_ADDSTRING, CB_SETITEMDATA);
        ::SendMessageA(options, CB_SETCURSEL, 0, 0);
    };
    switch (schema::FldGetType(Dialog().Document(), field)) {
    case 0: add(std::begin(kNumberOptions), std::end(kNumberOptions)); break;
    case 1: add(std::begin(kTextOptions), std::end(kTextOptions)); break;
    case 2: add(std::begin(kDateOptions), std::end(kDateOptions)); break;
    case 3: add(std::begin(kTimeOptions), std::end(kTimeOptions)); break;
    // A boolean field ends here, with an empty combo.
    default: break;
    }
}

// Kept apart from UpdatePageButtons because Remove follows the chosen list's selection while Add
// follows the field list's.
void AFieldListPageDlg::UpdateRemove() {
    EnableButton(m_hWnd, kIdPageRemove, HasChosenSelection());
}

// Appends the selected fields to the chosen list and leaves just those selected there, so that a
// function picked next applies to them. A selection that would pass the limit is refused whole.
// There is no check for a field that is in the list already.
void AFieldListPageDlg::AddChosen() {
    if (!m_chosen.m_hWnd) return;
    HWND fields = ::GetDlgItem(m_hWnd, kIdPageFields);
    const std::vector<int> indexes = SelectedIndexes(fields);
    if (indexes.empty()) return;
    const int type = PartType();
    // Types 7, 8 and 9 get icons that show the field's type and, in a crosstab, the smaller limit.
    // Other types start from image 0.
    const bool grouping = type == 7 || type == 8 || type == 9;
    const int limit = grouping && Dialog().Assistant().GetCrosstab() ? kMaxCrosstabBreakFields : kMaxChosenFields;
    // In a crosstab with three fields chosen and two selected, 3 + 2 is over the limit of 4, so
    // neither is added.
    if (m_chosen.GetItemCount() + static_cast<int>(indexes.size()) > limit) {
        app::ShowMessageId(kMsgTooManyChosen, MB_ICONHAND, {app::MsgArg(limit)});
        return;
    }
    ::SendMessageA(m_chosen.m_hWnd, WM_SETREDRAW, FALSE, 0);
    // Cleared so that the fields added below end up as the whole selection.
    m_chosen.ClearSelection();
    HWND functions = ::GetDlgItem(m_hWnd, kIdSummaryFunction);
    for (int index : indexes) {
        const auto field = static_cast<uint32_t>(::SendMessageA(fields, LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
        int image = 0;
        if (grouping) {
            m_chosen.SetTypedIcons(TRUE);
            image = AIconCtrl::TypeOffset(schema::FldGetType(Dialog().Document(), field));
        }
        // Where the page has control 204, the image is the position chosen there, counted from 0,
        // and replaces the one set above.
        if (functions) image = static_cast<int>(::SendMessageA(functions, CB_GETCURSEL, 0, 0));
        const int added = m_chosen.AppendItem(DisplayName(Dialog().Document(), field).c_str(), image,
                                              static_cast<LPARAM>(field));
        // An entry that could not be appended stays selected in the field list, and the loop goes
        // on with the next.
        if (added < 0) continue;
        m_chosen.SelectItem(added);
        if (grouping) m_chosen.ShowTypeIcons(field);
        // Added fields stay in the field list, so the indexes gathered before the loop remain
        // right.
        if (MultipleSelection(fields)) ::SendMessageA(fields, LB_SETSEL, FALSE, index);
    }
    ::SendMessageA(m_chosen.m_hWnd, WM_SETREDRAW, TRUE, 0);
    m_chosen.Invalidate();
    // The next field of the list, or the first after the last.
    const int count = static_cast<int>(::SendMessageA(fields, LB_GETCOUNT, 0, 0));
    // With ten fields listed and 2 and 4 selected, 5 comes next; after 9 it is 0. Repeated clicks
    // on Add thus walk the list.
    if (count > 0) SelectListItem(fields, indexes.back() + 1 < count ? indexes.back() + 1 : 0);
    // The chosen list has grown, so CanAdd may now refuse what it allowed before.
    UpdatePageButtons();
    UpdateRemove();
}

// Reads the selected indexes before deleting, because they decide which item is selected
// afterwards.
void AFieldListPageDlg::RemoveChosen() {
    if (!m_chosen.m_hWnd) return;
    const std::vector<int> selected = m_chosen.GetSelectedIndices();
    if (selected.empty()) return;
    ::SendMessageA(m_chosen.m_hWnd, WM_SETREDRAW, FALSE, 0);
    m_chosen.DeleteSelected();
    const int count = m_chosen.GetItemCount();
    // The index dates from before the deletion. With five items and item 1 removed, the former
    // item 2 is now at 1 and gets selected; with item 4 removed, the last one left, 3, is taken.
    // Remove can so be pressed again at once.
    if (count > 0) m_chosen.SelectItem(selected.back() < count ? selected.back() : count - 1);
    ::SendMessageA(m_chosen.m_hWnd, WM_SETREDRAW, TRUE, 0);
    m_chosen.Invalidate();
    UpdateRemove();
    UpdatePageButtons();
    // The page may have lost the last field it needs to be complete, so the dialog looks at its
    // own buttons too.
    Dialog().UpdateButtons();
}

// Reads the control afresh on each call, so a function picked for an item after it was added is
// included.
std::vector<BreakFieldData> AFieldListPageDlg::ChosenFieldData() const {
    std::vector<BreakFieldData> out;
    if (!m_chosen.m_hWnd) return out;
    for (int i = 0; i < m_chosen.GetItemCount(); ++i)
        out.push_back({static_cast<uint32_t>(m_chosen.GetItemData(i)), m_chosen.GetItemImage(i)});
    return out;
}

// A field id carries its table in the high 16 bits: 0x00030007 belongs to table 3. The last chosen
// real field decides, then the field selected in 102, then the table combo. An id that is not a
// real field is passed over, as its high half is not to be read as a table.
uint16_t AFieldListPageDlg::ChosenTable() const {
    const std::vector<BreakFieldData> chosen = ChosenFieldData();
    for (auto it = chosen.rbegin(); it != chosen.rend(); ++it)
        if (AsstIsRealField(it->field)) return static_cast<uint16_t>(it->field >> 16);
    const uint32_t field = CurrentField(kIdPageFields);
    if (AsstIsRealField(field)) return static_cast<uint16_t>(field >> 16);
    return ShownTable(kIdPageTables);
}

// For notifications lParam is the control's handle; it is 0 for menu and accelerator commands,
// which these branches ignore. The message goes on to the base class in each case.
BOOL AFieldListPageDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (lParam && id == kIdPageTables && code == CBN_SELCHANGE) TableChosen();
    if (lParam && id == kIdPageAdd && code == BN_CLICKED) AddChosen();
    if (lParam && id == kIdPageRemove && code == BN_CLICKED) RemoveChosen();
    if (lParam && id == kIdPageFields && code == LBN_SELCHANGE) UpdatePageButtons();
    // A double-click obeys the same rule as the button: while Add is disabled it adds nothing.
    if (lParam && id == kIdPageFields && code == LBN_DBLCLK && ::IsWindowEnabled(::GetDlgItem(m_hWnd, kIdPageAdd))) {
        AddChosen();
        // Forwarded as a click, so the dialog looks at OK again.
        Dialog().PageCommand(id, BN_CLICKED);
    }
    return APartAssistantDlg::OnCommand(wParam, lParam);
}

// A double-click on a chosen field removes it, as long as Remove is enabled, and is the one case
// answered here; the rest goes on to the base.
BOOL AFieldListPageDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && static_cast<int>(header->idFrom) == kIdChosenList) {
        if (header->code == static_cast<UINT>(NM_DBLCLK) && ::IsWindowEnabled(::GetDlgItem(m_hWnd, kIdPageRemove))) {
            RemoveChosen();
            if (result) *result = 0;
            return TRUE;
        }
        // List views send this for changes made by code as well as by the user, so it can arrive
        // while AddChosen or RemoveChosen is still at work.
        if (header->code == static_cast<UINT>(LVN_ITEMCHANGED)) {
            UpdateRemove();
            Dialog().UpdateButtons();
        }
    }
    return APartAssistantDlg::OnNotify(wParam, lParam, result);
}

// ---- AGroupPartAssistantDlg

AGroupPartAssistantDlg::AGroupPartAssistantDlg(AAssistantDlg& dialog, int partType, UINT templateId)
    : AFieldListPageDlg(dialog, partType, templateId) {}

// The fields about to be added count as well as those chosen: with 14 chosen and one selected Add
// is enabled, with 15 chosen it is not.
bool AGroupPartAssistantDlg::CanAdd() const {
    return AsstCanAddBreakFields(SelectedCount(kIdPageFields), m_chosen.m_hWnd ? m_chosen.GetItemCount() : 0, false);
}

std::unique_ptr<APartAssistant> AGroupPartAssistantDlg::BuildPart(AAssistant& assistant, const RECT& rect) {
    const std::vector<BreakFieldData> fields = ChosenFieldData();
    // The tables and the part come from the same copy of the chosen fields, so the two agree.
    assistant.AddTablesOf(FieldArray(fields));
    const StyleWords styles = Dialog().CurrentStyleWords();
    return std::make_unique<AGroupPartAssistant>(PartType(), fields, &assistant, rect, styles.At(8), styles.At(9),
                                                 styles.At(10), styles.At(7));
}

// ---- ACalcPartAssistantDlg

ACalcPartAssistantDlg::ACalcPartAssistantDlg(AAssistantDlg& dialog, int partType, UINT templateId)
    : AFieldListPageDlg(dialog, partType, templateId) {}

BOOL ACalcPartAssistantDlg::OnInitDialog() {
    const BOOL result = AFieldListPageDlg::OnInitDialog();
    HINSTANCE resources = app::App().resources;
    HIMAGELIST images = ImageList_LoadImageA(resources, MAKEINTRESOURCE(kCalcFunctionBitmap), kFunctionImageWidth, 0,
                                             RGB(0, 0, 0), IMAGE_BITMAP, LR_LOADMAP3DCOLORS);
    if (images) ImageList_SetBkColor(images, ::GetSysColor(COLOR_WINDOW));
    HMENU menu = ::LoadMenuA(resources, MAKEINTRESOURCE(kCalcFunctionMenu));
    // Both handles are freed just below, and destroying the menu destroys its submenu too, so
    // SetIconMenu has to take what it needs during the call.
    if (menu && m_chosen.m_hWnd) m_chosen.SetIconMenu(images, ::GetSubMenu(menu, 0), 0);
    if (menu) ::DestroyMenu(menu);
    if (images) ImageList_Destroy(images);
    // The base's refresh ran before the combo had its entries, so the function to show is set now.
    UpdatePageButtons();
    return result;
}

// The flag is set here and not reset, so after the first pick the function stops following the
// field for as long as the page lives.
BOOL ACalcPartAssistantDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The combo handles its own change first (the chosen items take the
    // function), so the choice is noted before.
    if (lParam && LOWORD(wParam) == kIdChosenCombo && HIWORD(wParam) == CBN_SELCHANGE) m_functionTouched = true;
    return AFieldListPageDlg::OnCommand(wParam, lParam);
}

// Replaces the base version instead of extending it, and also chooses the function shown in the
// combo.
void ACalcPartAssistantDlg::UpdatePageButtons() {
    EnableButton(m_hWnd, kIdPageAdd, CanAdd() && CurrentItem(kIdPageFields) >= 0);
    FillFieldOptions();
    HWND combo = ::GetDlgItem(m_hWnd, kIdChosenCombo);
    if (!combo) return;
    const uint32_t field = CurrentField(kIdPageFields);
    const bool number = field != kNone && schema::FldGetType(Dialog().Document(), field) == kNumberType;
    // Before the user has picked, a number field gives 3 (Total), a text field 2 (Count), and no
    // field clears the combo. After a pick the combo is left alone.
    const int shown = AsstCalcFunctionToShow(m_functionTouched, field != kNone, number);
    if (shown == kKeepFunction) return;
    if (shown == kClearFunction) {
        ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        return;
    }
    ListSetCurSelByData(combo, shown);
}

// The function is read before the base adds the fields, because the base then moves to the next
// field and refreshes the page, which can put another function in the combo.
void ACalcPartAssistantDlg::AddChosen() {
    HWND combo = ::GetDlgItem(m_hWnd, kIdChosenCombo);
    LRESULT data = -1;
    if (combo) {
        const LRESULT at = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
        if (at >= 0) data = ::SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0);
    }
    AFieldListPageDlg::AddChosen();
    // The combo's entries are the menu's commands: entry n is image n - 1.
    if (data >= 1) {
        // The base leaves the new fields selected, so the search from the top finds the first of
        // them; data 3 gives it image 2.
        const int first = m_chosen.GetNextSelected(-1);
        if (first >= 0) m_chosen.SetItemImage(first, static_cast<int>(data - 1));
    }
}

std::unique_ptr<APartAssistant> ACalcPartAssistantDlg::BuildPart(AAssistant& assistant, const RECT& rect) {
    const std::vector<BreakFieldData> fields = ChosenFieldData();
    if (PartType() == 31)
        assistant.AddAlternateTablesOf(FieldArray(fields));
    else
        assistant.AddTablesOf(FieldArray(fields));
    const StyleWords styles = Dialog().CurrentStyleWords();
    return std::make_unique<ACalcPartAssistant>(PartType(), fields, &assistant, rect, styles.At(9), styles.At(10),
                                                styles.At(7));
}

// ---- ASummaryPartAssistantDlg

ASummaryPartAssistantDlg::ASummaryPartAssistantDlg(AAssistantDlg& dialog, int partType, UINT templateId)
    : AFieldListPageDlg(dialog, partType, templateId) {}

// Sets up the break table and its field list after the base has done the same for the summarised
// field. BreakTableChosen ends by matching box 252 to the list.
BOOL ASummaryPartAssistantDlg::OnInitDialog() {
    const BOOL result = AFieldListPageDlg::OnInitDialog();
    if (HWND tables = ::GetDlgItem(m_hWnd, kIdBreakTables)) {
        ListFillTables(Dialog().Document(), tables, 0);
        ListChooseTable(tables, Dialog().Assistant().ChooseMainTable(0));
        BreakTableChosen();
    }
    return result;
}

bool ASummaryPartAssistantDlg::Checked(int box) const {
    return ::IsDlgButtonChecked(m_hWnd, box) == BST_CHECKED;
}

void ASummaryPartAssistantDlg::BreakTableChosen() {
    uint16_t table = ShownTable(kIdBreakTables);
    if (!table) table = 1;
    ListFillFields(Dialog().Document(), table, m_hWnd, kIdBreakFields, FieldListFlags());
    BreakFieldChosen();
}

void ASummaryPartAssistantDlg::BreakFieldChosen() {
    EnableButton(m_hWnd, kIdPageAdd, CanAdd() && SelectedCount(kIdBreakFields) > 0);
    if (!::GetDlgItem(m_hWnd, kIdUseBreak)) return;
    if (CurrentItem(kIdBreakFields) >= 0) {
        ::CheckDlgButton(m_hWnd, kIdUseBreak, BST_CHECKED);
        return;
    }
    ::CheckDlgButton(m_hWnd, kIdUseBreak, BST_UNCHECKED);
    // CheckDlgButton sends no BN_CLICKED, so the work of a click is done here.
    UseChanged(kIdUseBreak, kIdBreakFields, m_breakSelection);
}

// Picking a field checks box 251 without a click, and losing the selection unchecks it. The base's
// OnCommand reaches this override when the user picks in the list or changes the table.
void ASummaryPartAssistantDlg::UpdatePageButtons() {
    AFieldListPageDlg::UpdatePageButtons();
    if (!::GetDlgItem(m_hWnd, kIdUseSummarised)) return;
    if (CurrentItem(kIdPageFields) >= 0) {
        ::CheckDlgButton(m_hWnd, kIdUseSummarised, BST_CHECKED);
        return;
    }
    ::CheckDlgButton(m_hWnd, kIdUseSummarised, BST_UNCHECKED);
    UseChanged(kIdUseSummarised, kIdPageFields, m_summarisedSelection);
}

// Hands over the box's new state and the current item, and shows the item that comes back. With
// item 4 picked, unchecking clears the list and checking again brings 4 back. LB_SETCURSEL works
// on single-selection lists, so a template used here needs lists of that kind.
void ASummaryPartAssistantDlg::UseChanged(int box, int list, ACheckedSelection& remembered) {
    const int shown = remembered.Toggle(Checked(box), CurrentItem(list));
    Item(m_hWnd, list, LB_SETCURSEL, static_cast<WPARAM>(shown));
}

BOOL ASummaryPartAssistantDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (lParam && id == kIdBreakTables && code == CBN_SELCHANGE) BreakTableChosen();
    if (lParam && id == kIdBreakFields && code == LBN_SELCHANGE) BreakFieldChosen();
    if (lParam && id == kIdUseSummarised && code == BN_CLICKED)
        UseChanged(kIdUseSummarised, kIdPageFields, m_summarisedSelection);
    if (lParam && id == kIdUseBreak && code == BN_CLICKED) UseChanged(kIdUseBreak, kIdBreakFields, m_breakSelection);
    return AFieldListPageDlg::OnCommand(wParam, lParam);
}

// One field in use is enough, whether break or summarised, and step 31 needs none. A field is in
// use when its list exists, an item is selected and its box, if there is one, is checked.
bool ASummaryPartAssistantDlg::IsComplete() const {
    if (PartType() == 31) return true;
    const auto inUse = [this](int list, int box) {
        return ::GetDlgItem(m_hWnd, list) && (!::GetDlgItem(m_hWnd, box) || Checked(box)) && CurrentItem(list) >= 0;
    };
    return inUse(kIdBreakFields, kIdUseBreak) || inUse(kIdPageFields, kIdUseSummarised);
}

// A box that the template lacks reads as unchecked, so the two has-flags tell that case from a box
// the user has cleared. The function is the entry's string id, or -1 when none is chosen.
SummaryPageState ASummaryPartAssistantDlg::State() const {
    SummaryPageState state;
    state.partType = PartType();
    state.summarised = CurrentField(kIdPageFields);
    state.breakField = CurrentField(kIdBreakFields);
    state.hasSummaryCheck = ::GetDlgItem(m_hWnd, kIdUseSummarised) != nullptr;
    state.summaryChecked = Checked(kIdUseSummarised);
    state.hasBreakCheck = ::GetDlgItem(m_hWnd, kIdUseBreak) != nullptr;
    state.breakChecked = Checked(kIdUseBreak);
    if (HWND functions = ::GetDlgItem(m_hWnd, kIdSummaryFunction)) {
        const LRESULT at = ::SendMessageA(functions, CB_GETCURSEL, 0, 0);
        state.function = at < 0 ? -1 : static_cast<int>(::SendMessageA(functions, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
    }
    return state;
}

std::unique_ptr<APartAssistant> ASummaryPartAssistantDlg::BuildPart(AAssistant& assistant, const RECT& rect) {
    // One snapshot of the controls serves both calls, so the tables added and the part built agree
    // on the fields in use.
    const SummaryPageState state = State();
    assistant.AddTablesOf(FieldArray(AsstSummaryFieldsInUse(state)));
    return AsstSummaryPartFromPage(state, &assistant, rect);
}

std::unique_ptr<APartAssistantDlg> AsstMakeSummaryPage(AAssistantDlg& dialog, int partType) {
    std::unique_ptr<APartAssistantDlg> page;
    if (partType == 9)
        page = std::make_unique<AGroupPartAssistantDlg>(dialog, partType);
    else if (partType == 10 || partType == 11 || partType == 31)
        page = std::make_unique<ACalcPartAssistantDlg>(dialog, partType);
    else if (partType == 29)
        page = std::make_unique<ASummaryPartAssistantDlg>(dialog, partType);
    // The window is created after the object is complete, since its set-up calls virtual methods.
    // If that fails the page is destroyed and the caller gets null, the same answer as for a step
    // not served here.
    if (page && !page->CreatePageWindow()) return nullptr;
    return page;
}

}  // namespace asst
