/*
 * Runs the form assistant as a modal dialog of steps and turns the pages into the form's parts.
 * MakeForm creates the assistant, RunFormDialog shows the dialog for it, and CreatePage picks the
 * page class for each part type. A field page keeps its choice in the chosen list box itself:
 * completeness, table and part are read back from the item data there. Field ids and the table
 * list's item data both carry the table in their upper 16 bits, which is why the code shifts by 16
 * wherever it needs a table.
 */
#include "form_dialog.h"

#include "assistant_run.h"
#include "element_parts.h"
#include "list_fill.h"
#include "main_table_queries.h"
#include "panel_part.h"
#include "preferences.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace asst {

namespace {

constexpr int kDefaultFormLayout = 1;

// Callers shift a field id down first, so 0x00020001 is tested as 2 and passes. An unset detail
// table of -1 arrives as 0xFFFFFFFF and fails.
bool IsTableId(uint32_t table) { return table >= 1 && table <= 255; }

LRESULT Item(HWND page, int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::SendDlgItemMessageA(page, id, message, wParam, lParam);
}

}  // namespace

ABodyPartAssistantDlg::ABodyPartAssistantDlg(AAssistantDlg& dialog, int partType, UINT templateId)
    : APartAssistantDlg(dialog, partType, templateId) {
    inUse = true;
}

BOOL ABodyPartAssistantDlg::OnInitDialog() {
    // The table list is filled and selected first, because FillFields reads its selection to know
    // whose fields to offer.
    ListFillTables(Dialog().Document(), ::GetDlgItem(m_hWnd, kIdTableList), 0);
    Item(m_hWnd, kIdTableList, CB_SETCURSEL, 0);
    FillFields();
    const BOOL result = APartAssistantDlg::OnInitDialog();
    UpdatePageButtons();
    return result;
}

// Refills the offered fields and leaves the chosen list alone, so fields of several tables can be
// collected by switching tables in between.
void ABodyPartAssistantDlg::FillFields() {
    const LRESULT at = Item(m_hWnd, kIdTableList, CB_GETCURSEL);
    // Item data 0x00030000 gives table 3. Without a selection the table is 1, and the next call
    // falls back to 1 for an id outside 1 to 255 too.
    const uint16_t table =
        at >= 0 ? static_cast<uint16_t>(static_cast<uint32_t>(Item(m_hWnd, kIdTableList, CB_GETITEMDATA, at)) >> 16) : 1;
    ListFillFields(Dialog().Document(), IsTableId(table) ? table : 1, m_hWnd, kIdFieldList, kListNoVariables);
    Item(m_hWnd, kIdFieldList, LB_SETCURSEL, 0);
}

// Reads the ids from the list box at every call, in list order, so there is no second copy to keep
// in step with Add and Remove.
std::vector<uint32_t> ABodyPartAssistantDlg::ChosenFields() const {
    std::vector<uint32_t> out;
    const int count = static_cast<int>(Item(m_hWnd, kIdChosenFields, LB_GETCOUNT));
    for (int i = 0; i < count; ++i) out.push_back(static_cast<uint32_t>(Item(m_hWnd, kIdChosenFields, LB_GETITEMDATA, i)));
    return out;
}

void ABodyPartAssistantDlg::AddChosen() {
    const LRESULT at = Item(m_hWnd, kIdFieldList, LB_GETCURSEL);
    if (at < 0) return;
    const auto field = static_cast<uint32_t>(Item(m_hWnd, kIdFieldList, LB_GETITEMDATA, at));
    // A field that is already chosen is not added again, and the early return also leaves the
    // selection where it was.
    for (uint32_t chosen : ChosenFields())
        if (chosen == field) return;
    char text[256] = {};
    Item(m_hWnd, kIdFieldList, LB_GETTEXT, at, reinterpret_cast<LPARAM>(text));
    const LRESULT added = Item(m_hWnd, kIdChosenFields, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // A negative answer means that the string was not added. The id stored here is what
    // ChosenFields returns later; the text is for display.
    if (added >= 0) Item(m_hWnd, kIdChosenFields, LB_SETITEMDATA, added, static_cast<LPARAM>(field));
    // Add walks down the list, and from the last field back to the first.
    const int count = static_cast<int>(Item(m_hWnd, kIdFieldList, LB_GETCOUNT));
    // With five fields, adding index 4 selects (4 + 1) % 5 = 0, and adding index 1 selects 2.
    if (count > 0) Item(m_hWnd, kIdFieldList, LB_SETCURSEL, (at + 1) % count);
}

void ABodyPartAssistantDlg::RemoveChosen() {
    const LRESULT at = Item(m_hWnd, kIdChosenFields, LB_GETCURSEL);
    if (at < 0) return;
    Item(m_hWnd, kIdChosenFields, LB_DELETESTRING, at);
    const int count = static_cast<int>(Item(m_hWnd, kIdChosenFields, LB_GETCOUNT));
    // The selection stays at its index, which now holds the following field. After the last of
    // three is removed, `at` is 2 and the count 2, so index 1 is selected.
    if (count > 0) Item(m_hWnd, kIdChosenFields, LB_SETCURSEL, at < count ? at : count - 1);
}

void ABodyPartAssistantDlg::UpdatePageButtons() {
    ::EnableWindow(::GetDlgItem(m_hWnd, kIdAddField), Item(m_hWnd, kIdFieldList, LB_GETCURSEL) >= 0);
    ::EnableWindow(::GetDlgItem(m_hWnd, kIdRemoveField), Item(m_hWnd, kIdChosenFields, LB_GETCURSEL) >= 0);
}

BOOL ABodyPartAssistantDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    // For a control's notification lParam holds the control's window; a menu or accelerator
    // command has 0 there and is passed over by these tests.
    if (lParam && id == kIdTableList && code == CBN_SELCHANGE) FillFields();
    if (lParam && ((id == kIdAddField && code == BN_CLICKED) || (id == kIdFieldList && code == LBN_DBLCLK)))
        AddChosen();
    if (lParam && ((id == kIdRemoveField && code == BN_CLICKED) || (id == kIdChosenFields && code == LBN_DBLCLK)))
        RemoveChosen();
    // Comes after the lists may have changed and runs for every command, so a plain change of
    // selection updates Add and Remove as well.
    UpdatePageButtons();
    // Forwarded as a click, so the dialog looks at OK again.
    if (lParam && (id == kIdFieldList || id == kIdChosenFields) && code == LBN_DBLCLK)
        Dialog().PageCommand(id, BN_CLICKED);
    return APartAssistantDlg::OnCommand(wParam, lParam);
}

bool ABodyPartAssistantDlg::IsComplete() const { return Item(m_hWnd, kIdChosenFields, LB_GETCOUNT) > 0; }

// Saving reports the tables of the chosen fields to the assistant. Nothing is loaded back into the
// page, and no call is refused.
bool ABodyPartAssistantDlg::Exchange(bool save, AAssistant& assistant) {
    if (!save) return true;
    CDWordArray fields;
    for (uint32_t field : ChosenFields()) fields.Add(field);
    assistant.AddTablesOf(fields);
    return true;
}

uint16_t ABodyPartAssistantDlg::ChosenTable() const {
    const std::vector<uint32_t> chosen = ChosenFields();
    // The search runs from the end of the list: fields 0x00010001 and 0x00020001 give table 2.
    // Without a usable chosen field the selected offered field decides, then the table list, and 0
    // means that there is none.
    for (auto it = chosen.rbegin(); it != chosen.rend(); ++it)
        if (IsTableId(*it >> 16)) return static_cast<uint16_t>(*it >> 16);
    const LRESULT at = Item(m_hWnd, kIdFieldList, LB_GETCURSEL);
    if (at >= 0) {
        const auto field = static_cast<uint32_t>(Item(m_hWnd, kIdFieldList, LB_GETITEMDATA, at));
        if (IsTableId(field >> 16)) return static_cast<uint16_t>(field >> 16);
    }
    const LRESULT table = Item(m_hWnd, kIdTableList, CB_GETCURSEL);
    if (table >= 0) return static_cast<uint16_t>(static_cast<uint32_t>(Item(m_hWnd, kIdTableList, CB_GETITEMDATA, table)) >> 16);
    return 0;
}

std::unique_ptr<APartAssistant> ABodyPartAssistantDlg::BuildPart(AAssistant& assistant, const RECT& rect) {
    return std::make_unique<ABodyPartAssistant>(PartType(), assistant, rect, ChosenFields(), ChosenTable());
}

LRESULT APanelPartAssistantDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Checked whenever the page is about to be shown, since the body's table may have been changed
    // on its own step in the meantime.
    if (message == WM_SHOWWINDOW && wParam) AvoidBodyTable();
    return ABodyPartAssistantDlg::WindowProc(message, wParam, lParam);
}

void APanelPartAssistantDlg::AvoidBodyTable() {
    const uint16_t body = Dialog().GetStepTable(1);
    const LRESULT at = Item(m_hWnd, kIdTableList, CB_GETCURSEL);
    // Another table than the body's is left selected, so a choice made here survives leaving the
    // page and coming back.
    if (at < 0 || static_cast<uint16_t>(static_cast<uint32_t>(Item(m_hWnd, kIdTableList, CB_GETITEMDATA, at)) >> 16) != body)
        return;
    const uint16_t count = Dialog().Document() ? Dialog().Document()->tableCount : 1;
    // With three tables, a body on table 2 moves the list to 3, and a body on 3 wraps to 1. With a
    // single table the list stays on table 1.
    if (!ListChooseTable(::GetDlgItem(m_hWnd, kIdTableList), body >= count ? 1 : static_cast<uint16_t>(body + 1))) return;
    FillFields();
}

bool APanelPartAssistantDlg::Exchange(bool save, AAssistant& assistant) {
    (void)save;
    (void)assistant;
    // Unlike the body's step, no tables are reported to the assistant; the panel's table reaches
    // it as the detail table in BuildPart.
    return true;
}

std::unique_ptr<APartAssistant> APanelPartAssistantDlg::BuildPart(AAssistant& assistant, const RECT& rect) {
    const std::vector<uint32_t> fields = ChosenFields();
    const uint16_t main = assistant.ChooseMainTable(0);
    // The first field of another table than the main one names the rows.
    for (uint32_t field : fields) {
        const uint16_t table = static_cast<uint16_t>(field >> 16);
        if (IsTableId(table) && table != main) {
            assistant.SetDetailTable(table);
            break;
        }
    }
    // Reached without a usable detail table when no chosen field lies outside the main table. A
    // main table of 0 or 1 then gives 2, a higher one gives 1; a valid table set earlier stays.
    if (!IsTableId(static_cast<uint32_t>(assistant.GetDetailTable()))) assistant.SetDetailTable(main <= 1 ? 2 : 1);
    return std::make_unique<APanelPartAssistant>(PartType(), &assistant, rect, fields,
                                                 static_cast<uint16_t>(assistant.GetDetailTable()), -1);
}

AFormAssistantDlg::AFormAssistantDlg(AFormAssistant& assistant, DocumentRecord* doc, CWnd* owner)
    : AAssistantDlg(assistant, kFormDialogTemplate, owner, doc, AsstReadLayoutTemplates(kFormTemplatesId, kFormTemplatesType),
                    static_cast<int>(app::GetPreference(kPrefFormLayout, kDefaultFormLayout)),
                    static_cast<int>(app::GetPreference(kPrefFormStyle, 0))) {}

std::unique_ptr<AStepPage> AFormAssistantDlg::CreatePage(int partType) {
    std::unique_ptr<ABodyPartAssistantDlg> page;
    if (partType == 1 || partType == 28)
        page = std::make_unique<ABodyPartAssistantDlg>(*this, partType);
    else if (partType == 3)
        page = std::make_unique<APanelPartAssistantDlg>(*this, partType);
    else
        return AAssistantDlg::CreatePage(partType);
    // A page whose window cannot be made is destroyed here, and the caller gets null.
    if (!page->CreatePageWindow()) return nullptr;
    return page;
}

std::unique_ptr<APartAssistant> AFormAssistantDlg::MakeElementPart(const TemplateEntry& entry, AAssistant& assistant) {
    // No style table yet: the parts take no named style.
    return AsstMakeElementPart(entry, assistant, StyleWords{});
}

void AFormAssistantDlg::OnOK() {
    AAssistantDlg::OnOK();
    // The base class decides whether OK really ends the dialog, so it runs first; the choices are
    // stored after a completed OK and not otherwise.
    if (m_nResult != IDOK || !m_bEnded) return;
    app::PrefSetInt(kPrefFormLayout, static_cast<DWORD>(GetLayoutIndex()));
    app::PrefSetInt(kPrefFormStyle, static_cast<DWORD>(GetStyleIndex()));
}

namespace {

std::unique_ptr<AAssistant> MakeForm(DocumentRecord* doc) {
    auto form = std::make_unique<AFormAssistant>(doc);
    // The form is given the address of the shared queries object, a function-local static that
    // outlives the form.
    form->SetMainTableQueries(&AsstProgramTableQueries());
    return form;
}

int RunFormDialog(AAssistant& assistant, DocumentRecord* doc, HWND owner) {
    auto* form = dynamic_cast<AFormAssistant*>(&assistant);
    // An assistant of another class cannot be edited by this dialog and is reported as cancelled.
    if (!form) return IDCANCEL;
    AFormAssistantDlg dialog(*form, doc, owner ? CWnd::FromHandle(owner) : nullptr);
    return static_cast<int>(dialog.DoModal());
}

}  // namespace

void AsstRegisterFormAssistant() { RegisterViewAssistant(kKindForm, MakeForm, RunFormDialog); }

}  // namespace asst
