/*
 * Runs a modal dialog of steps that builds a find and stores it in one of the document's find
 * slots. The first panel picks the kind of find, and SetFindType then puts that kind's panels into
 * the frame. Every change in a panel ends in the dialog's UpdateState, which decides whether OK is
 * enabled and which buttons and generated texts are shown. OK enters BuildAndRun, which sets the
 * old content of the slot aside, lets the build method of the kind fill the slot, runs the find
 * and then keeps the new content or puts the old back. A description item stored with the find
 * lets LoadFind fill the panels again later. The panels belong to the dialog, not to the frame, so
 * they are taken out of the frame before they are deleted.
 */
#include "find_assistant.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "app_state.h"
#include "condition_modes.h"
#include "condition_operators.h"
#include "find_compile.h"
#include "find_dialog_shared.h"
#include "find_names.h"
#include "find_programmatic.h"
#include "find_run.h"
#include "field_list_dialog.h"
#include "find_services.h"
#include "formulas.h"
#include "list_fill.h"
#include "message_box.h"
#include "locale_settings.h"
#include "names.h"
#include "neighbour_objects.h"
#include "neighbours.h"
#include "option_pages.h"
#include "byte_order.h"
#include "platform/win_commctrl.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "qengine_sql.h"
#include "query_items.h"
#include "schema.h"
#include "sort_list.h"
#include "sql_text.h"
#include "table_helpers.h"
#include "view_context.h"
#include "vlmrexpr.h"

namespace asst {
namespace {

constexpr UINT kConditionTitle = 40016;
constexpr UINT kFirstConditionCaption = 40017;
constexpr UINT kFurtherConditionCaption = 40018;
constexpr UINT kTypeTitle = 40014;
constexpr UINT kTypeCaption = 40015;
constexpr UINT kNameTitle = 40021;
constexpr UINT kNameCaption = 40022;
// The fields a condition can be stated on: no summaries, no variables.
constexpr uint32_t kConditionFields = 33600 | 0x300;
// Serves twice: as the status a run returns when no record matched, and as the id of the question
// BuildAndRun then asks.
constexpr int kMsgNothingFound = 33008;
constexpr int kMsgFindNameOfOther = -9847;
constexpr UINT kRangeTitle = 40029;
constexpr UINT kRangeCaption = 40030;
constexpr int kRangeChoiceFirst = 40142;   // four rows of 547
constexpr int kRangeCountFormat = 40146;   // the count in 548
constexpr int kRangePercentFormat = 40147; // each percentage of 551
constexpr int kRangeWordsHighest = 40148, kRangeWordsLowest = 40149, kRangeWords = 40151;
// The fields a range can be stated on.
constexpr uint32_t kRangeFields = 336;
constexpr uint32_t kRangeDefaultCount = 10;
constexpr UINT kDuplicatesTitle = 40023, kDuplicatesCaption = 40024;
constexpr UINT kDistinctTitle = 40025, kDistinctCaption = 40026;
constexpr int kDistinctWords = 40152, kDuplicatesWords = 40153, kDuplicatesButFirstWords = 40154;
// The fields whose values can be compared.
constexpr uint32_t kValueFields = 0x750;
constexpr UINT kFormulaTitle = 40027, kFormulaCaption = 40028;
// The formula editor's template and where it sits in the panel (dialog units).
constexpr UINT kFormulaEditorTemplate = 32695;
constexpr int kFormulaEditorTop = 14;
constexpr UINT kSortTitle = 40019, kSortCaption = 40020;
constexpr int kSortAscendingWord = 40155, kSortDescendingWord = 40156;
constexpr int kSortFirstKeyWords = 40157, kSortLaterKeyWords = 40158;
// The field list's pane inside the sort panel.
// (The direction combo 106 answers its own selection through reflection.)
constexpr int kSortTable = 101, kSortOffered = 102, kSortChosen = 105, kSortClear = 110, kSortAdd = 111,
              kSortRemove = 112, kSortSummaries = 135, kSortPlacement = 141;
constexpr UINT kSqlTitle = 40012;
constexpr UINT kSqlCaption = 40161;

// The kinds the first panel offers: the row's name, description and kind.
struct FindKindRow {
    // The type goes into the list as the row's item data, and ChosenType reads it back from there.
    int nameId, descriptionId, type;
};
// ShowDescription uses the selected row as an index into this table, so the list has to show the
// rows in exactly this order.
constexpr FindKindRow kKindRows[] = {
    {40033, 40034, kFindTypeConditions},
    {40035, 40036, kFindTypeDuplicates},
    {40037, 40038, kFindTypeDistinct},
    {40039, 40040, kFindTypeRange},
    {40047, 40048, kFindTypeFormula},
    {40041, 40042, kFindTypeSql},
    {40045, 40046, kFindTypeAllRecords},
};

// The dialog now open, not owned here. The constructor sets it, and the destructor clears it only
// when it still points to the dialog being destroyed.
AFindAssistantDlg* g_running = nullptr;

// Gives an empty string when the row does not exist, which includes the -1 of a list without a
// selection.
std::string ListText(HWND list, LRESULT row) {
    const LRESULT length = ::SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0);
    if (length < 0) return {};
    // LB_GETTEXT writes a terminating zero after the text, so the buffer is one longer than the
    // length and is cut back afterwards: a text of 5 characters is read into 6 bytes.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    ::SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

// Finds a row by its item data rather than its text. The first match wins, and -1 means that no
// row carries the data.
LRESULT ListRowOfData(HWND list, LPARAM data) {
    const LRESULT count = ::SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT row = 0; row < count; ++row)
        if (::SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(row), 0) == data) return row;
    return -1;
}

// Gives the item data of the selected row, or -1 without a selection. Callers test for a negative
// value before they use it as a field id, an operator index or a kind.
LPARAM SelectedData(HWND list) {
    const LRESULT row = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
    return row < 0 ? -1 : ::SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(row), 0);
}

// Reads at most 511 characters, since the buffer also holds the terminating zero. A null window
// gives an empty string.
std::string WindowText(HWND window) {
    char text[512] = {};
    if (window) ::GetWindowTextA(window, text, sizeof text);
    return text;
}

// Succeeds only when there is a view and it has a document. The document is read after the service
// has filled the record, so the order of the two tests matters.
bool CurrentView(finds::FindView* view) { return finds::Services().CurrentView(view) && view->doc; }

// A value kind that is none of the three named ones is entered as a list.
AsstGridKind GridOf(uint16_t valueKind) {
    switch (valueKind) {
    case kOpValueSingle: return AsstGridKind::kValue;
    case kOpValueRange: return AsstGridKind::kRange;
    case kOpValueNone: return AsstGridKind::kNone;
    default: return AsstGridKind::kList;
    }
}

// The typed values as the grid of the operator's kind holds them.
std::vector<AsstValuePair> ValueRows(const std::string& text, AsstGridKind grid) {
    // No rows means that the text does not yet hold a usable value, and IsReady counts such a
    // condition as unfinished unless its operator takes no value.
    std::vector<AsstValuePair> rows;
    if (grid == AsstGridKind::kNone || text.empty()) return rows;
    if (grid == AsstGridKind::kRange) {
        // Splits at the first pair of dots: "10..20" becomes the pair "10" and "20". Without the
        // dots there is no range and no row.
        const size_t dots = text.find("..");
        if (dots == std::string::npos) return rows;
        rows.push_back({text.substr(0, dots), text.substr(dots + 2)});
        return rows;
    }
    // A single value is taken whole, even when it contains the list separator.
    if (grid == AsstGridKind::kValue) {
        rows.push_back({text, {}});
        return rows;
    }
    size_t start = 0;
    const char separator = app::Locale().listSep;
    // The comparison allows start to equal the size, which is where a trailing separator leaves
    // it. With a comma as separator, "a, b,,c," gives the rows "a", "b" and "c": leading blanks
    // are dropped and empty pieces skipped.
    while (start <= text.size()) {
        const size_t end = text.find(separator, start);
        std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        while (!piece.empty() && piece.front() == ' ') piece.erase(piece.begin());
        if (!piece.empty()) rows.push_back({piece, {}});
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return rows;
}

// The way back from ValueRows, used when a stored condition is shown again: a range is joined with
// two dots, other values with the locale's list separator.
std::string JoinedValues(const std::vector<AsstValuePair>& rows, uint16_t valueKind) {
    if (valueKind == kOpValueRange) return rows.empty() ? std::string() : rows[0].first + ".." + rows[0].second;
    std::string text;
    for (const AsstValuePair& row : rows) {
        if (!text.empty()) text += app::Locale().listSep;
        text += row.first;
    }
    return text;
}

// A name as the statement writes it: plain names as they are, others (a
// file name with its dot too) in double quotes.
std::string SqlName(const std::string& name) {
    return SqlIdentIsPlain(name) && name.find('.') == std::string::npos ? name : "\"" + name + "\"";
}

// The table as a statement converted for the document names it: by its
// driver's name where that differs from the document's.
std::string StatementTableName(DocumentRecord* doc, uint16_t tableId) {
    // A table id the document does not know gives an empty name. The driver's name wins over the
    // display name whenever SqlTableBaseName supplies one.
    const TableRecord* table = schema::DocGetTable(doc, tableId);
    if (!table) return {};
    char base[256] = {};
    return SqlName(SqlTableBaseName(table, base, sizeof base) ? base : table->displayName);
}

// A find record's content moved out, its holders kept in the slot.
finds::FindRecord TakeContent(finds::FindRecord* slot) {
    // A shallow copy: the pointers now belong to the returned record. The slot is zeroed right
    // after, so clearing or refilling it cannot free what the copy holds.
    finds::FindRecord taken = *slot;
    const uint16_t holders = slot->refCount;
    std::memset(slot, 0, sizeof *slot);
    // The count stays with the slot because views and names go on holding the slot while its
    // content changes. The copy has no holders of its own.
    slot->refCount = holders;
    taken.refCount = 0;
    return taken;
}

void PutContentBack(finds::FindRecord* slot, finds::FindRecord& saved) {
    // Clears whatever the build left in the slot before the saved content is copied over it. The
    // slot's present number of holders is kept, as the saved record carries a count of zero.
    const uint16_t holders = slot->refCount;
    finds::FindClear(slot);
    *slot = saved;
    slot->refCount = holders;
    // The pointers now belong to the slot again, so the saved record is emptied to keep them from
    // having two owners.
    std::memset(&saved, 0, sizeof saved);
}

}  // namespace

// ---- a condition panel

AsstFindConditionPanel::AsstFindConditionPanel(AFindAssistantDlg* dialog, int number)
    : ASqlAssPanel(number == 1 ? kTemplateFirstCondition : kTemplateFurtherCondition, dialog, kConditionTitle,
                   number == 1 ? kFirstConditionCaption : kFurtherConditionCaption),
      dialog_(dialog), number_(number) {
    // Creating the window runs OnInitDialog, which already needs dialog_ and number_, so this
    // comes after the members are set. The first condition has its own template, without a
    // connective.
    Create(number == 1 ? kTemplateFirstCondition : kTemplateFurtherCondition, dialog);
}

AsstFindConditionPanel::~AsstFindConditionPanel() {
    if (m_hWnd) DestroyWindow();
}

// The number follows the title, so panels titled T read "T 1", "T 2" and so on. The text is kept
// in a member because the caller gets a bare pointer, which holds until the next call.
const char* AsstFindConditionPanel::GetTitle() {
    char text[128] = {};
    std::snprintf(text, sizeof text, "%s %d", m_title.c_str(), number_);
    title_ = text;
    return title_.c_str();
}

// The caption shows the place of the step among all steps, counted from 1, while the title shows
// the number among the conditions. Outside a frame the condition's number stands in for the place.
const char* AsstFindConditionPanel::GetStepCaption() {
    char text[256] = {};
    const int position = m_pFrame ? m_pFrame->IndexOfPanel(this) + 1 : number_;
    std::snprintf(text, sizeof text, m_stepCaptionFormat.c_str(), position);
    m_stepCaption = text;
    return m_stepCaption.c_str();
}

// Only the table is chosen here. TableChosen then fills the fields, FieldChosen the operators, and
// Changed brings the summary and the dialog up to date.
BOOL AsstFindConditionPanel::OnInitDialog() {
    ASqlAssPanel::OnInitDialog();
    ListFillTables(dialog_->Document(), Item(kCondTable), 0);
    if (!ListChooseTable(Item(kCondTable), dialog_->MainTable()))
        ::SendMessageA(Item(kCondTable), CB_SETCURSEL, 0, 0);
    // A further condition starts joined by And. The first has nothing before it to be joined to,
    // so it has no connective to set.
    if (!First()) ::CheckRadioButton(m_hWnd, kCondAnd, kCondOr, kCondAnd);
    ::SendMessageA(Item(kCondValues), EM_LIMITTEXT, 200, 0);
    TableChosen();
    return TRUE;
}

// The first link of the chain from table to field to operator: each list depends on the choice in
// the one before and has to be filled after it.
void AsstFindConditionPanel::TableChosen() {
    ::SendMessageA(Item(kCondField), LB_RESETCONTENT, 0, 0);
    const uint16_t table = ListChosenTable(Item(kCondTable));
    if (table) ListFillFields(dialog_->Document(), table, m_hWnd, kCondField, kConditionFields);
    // Fields that already have a finished condition in the same And group are taken out of the
    // list. This has to follow the filling, which would bring them back.
    dialog_->RemoveUsedFields(this, Item(kCondField));
    FieldChosen();
}

// Runs after every change of the field, also when none is selected. The operator list is then left
// empty, so Condition fails and the summary is cleared.
void AsstFindConditionPanel::FieldChosen() {
    HWND operators = Item(kCondOperator);
    // The item data of an operator row is its index in the operator table, which means the same
    // for every field. It is read before the list is emptied so that the choice can be found
    // again.
    const LPARAM before = SelectedData(operators);
    ::SendMessageA(operators, LB_RESETCONTENT, 0, 0);
    const uint32_t field = FieldId();
    if (field) {
        const uint32_t typeBit = AsstTypeBit(schema::FldGetType(dialog_->Document(), field));
        const auto& table = AsstConditionOperators();
        // Lists the operators that suit the field's type, so the row number and the operator's
        // index differ. That is why the index is stored with the row.
        for (int index : AsstListOperators(typeBit, AsstSourceCaps{})) {
            const LRESULT row = ::SendMessageA(operators, LB_ADDSTRING, 0,
                                               reinterpret_cast<LPARAM>(LoadText(table[index].nameId).c_str()));
            if (row >= 0) ::SendMessageA(operators, LB_SETITEMDATA, static_cast<WPARAM>(row), index);
        }
        // The operator stays when the new field offers it, else the first.
        const LRESULT keep = before >= 0 ? ListRowOfData(operators, before) : -1;
        ::SendMessageA(operators, LB_SETCURSEL, static_cast<WPARAM>(keep >= 0 ? keep : 0), 0);
    }
    Changed();
}

// Shows the condition in words and tells the dialog. A condition without a field or operator shows
// an empty line.
void AsstFindConditionPanel::Changed() {
    AsstPanelCondition c;
    ::SetWindowTextA(Item(kCondSummary), Condition(&c) ? AsstCondReadable(c).c_str() : "");
    UpdateAddButton();
    // This also runs while the panel is being created, before the dialog has put it in its list of
    // conditions. UpdateState then works with the panels already listed.
    if (dialog_) dialog_->UpdateState();
}

void AsstFindConditionPanel::UpdateAddButton() {
    ::EnableWindow(Item(kCondAdd), IsReady() && !added_ ? TRUE : FALSE);
}

// Called for the panel that has become the last one, so that its Add button can bring a new
// condition again.
void AsstFindConditionPanel::ClearAdded() {
    added_ = false;
    UpdateAddButton();
}

// False means that the list does not offer the field, and the selection is left as it was.
bool AsstFindConditionPanel::ChooseField(uint32_t fieldId) {
    const LRESULT row = ListRowOfData(Item(kCondField), static_cast<LPARAM>(fieldId));
    if (row < 0) return false;
    ::SendMessageA(Item(kCondField), LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    // Selecting a row from code sends no LBN_SELCHANGE, so the operators have to be refilled by a
    // direct call.
    FieldChosen();
    return true;
}

bool AsstFindConditionPanel::ChooseOperator(int index) {
    const LRESULT row = ListRowOfData(Item(kCondOperator), index);
    if (row < 0) return false;
    ::SendMessageA(Item(kCondOperator), LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    // As with the field, the selection made from code sends no notification, so the summary is
    // refreshed here.
    Changed();
    return true;
}

void AsstFindConditionPanel::SetValues(const std::string& text) { ::SetWindowTextA(Item(kCondValues), text.c_str()); }

void AsstFindConditionPanel::SetOr(bool orConnective) {
    if (!First()) ::CheckRadioButton(m_hWnd, kCondAnd, kCondOr, orConnective ? kCondOr : kCondAnd);
}

// Gives 0 for no selection. A field id carries its table in the upper 16 bits, so 0 names no
// field.
uint32_t AsstFindConditionPanel::FieldId() const {
    const LPARAM data = SelectedData(Item(kCondField));
    return data < 0 ? 0 : static_cast<uint32_t>(data);
}

int AsstFindConditionPanel::Operator() const { return static_cast<int>(SelectedData(Item(kCondOperator))); }

std::string AsstFindConditionPanel::Values() const { return WindowText(Item(kCondValues)); }

// The first condition never counts as joined by Or, whatever its buttons say. The dialog relies on
// this when it groups conditions and when it joins their SQL clauses.
bool AsstFindConditionPanel::IsOr() const {
    return !First() && ::IsDlgButtonChecked(m_hWnd, kCondAnd) != BST_CHECKED;
}

// Turns the condition into one SQL clause, without the word that joins it to the one before;
// GeneratedSqlText adds that. An unfinished condition gives an empty string, which the caller
// skips.
std::string AsstFindConditionPanel::SqlClause() const {
    AsstPanelCondition p;
    if (!Condition(&p)) return {};
    const AsstConditionOperator& op = AsstConditionOperators()[p.op];
    AsstCondition c;
    c.fieldType = schema::FldGetType(dialog_->Document(), p.fieldId);
    c.operatorName = op.nameId;
    c.sqlTemplate = LoadText(op.sqlTemplateId);
    // The table name comes from the upper half of the field id: 0x00020005 belongs to table 2.
    // Table and field are each quoted on their own where they need it.
    c.column = StatementTableName(dialog_->Document(), static_cast<uint16_t>(p.fieldId >> 16)) + "." + SqlName(p.field);
    c.choices = p.choices;
    c.choiceText = p.text;
    AsstCondSource plain;
    AsstCondText text;
    // Each grid has its own way to SQL. An operator without a value needs just the column put into
    // its template, with brackets to keep it together among the other clauses.
    switch (p.grid) {
    case AsstGridKind::kNone: text.text = "(" + AsstFormatText(c.sqlTemplate, {c.column}) + ")"; break;
    case AsstGridKind::kValue: text = AsstCondSqlFromValue(c, p.rows.empty() ? "" : p.rows[0].first, plain); break;
    case AsstGridKind::kRange: {
        std::vector<std::pair<std::string, std::string>> rows;
        for (const AsstValuePair& row : p.rows) rows.emplace_back(row.first, row.second);
        text = AsstCondSqlFromRange(c, rows, plain);
        break;
    }
    case AsstGridKind::kList: {
        std::vector<std::string> values;
        for (const AsstValuePair& row : p.rows) values.push_back(row.first);
        text = AsstCondSqlFromList(c, values, plain);
        break;
    }
    }
    return text.ready ? text.text : std::string();
}

// Succeeds as soon as a field and an operator are chosen, even without values. A caller that needs
// a complete condition asks IsReady.
bool AsstFindConditionPanel::Condition(AsstPanelCondition* out) const {
    const uint32_t field = FieldId();
    const int op = Operator();
    // The operator is -1 without a selection, so it is checked against both ends of the table
    // before it serves as an index.
    if (!field || op < 0 || op >= static_cast<int>(AsstConditionOperators().size())) return false;
    const uint16_t valueKind = AsstConditionOperators()[static_cast<size_t>(op)].valueKind;
    out->grid = GridOf(valueKind);
    out->fieldId = field;
    out->op = static_cast<uint16_t>(op);
    out->table = WindowText(Item(kCondTable));
    const HWND fields = Item(kCondField);
    out->field = ListText(fields, ::SendMessageA(fields, LB_GETCURSEL, 0, 0));
    out->rows = ValueRows(Values(), out->grid);
    out->text = [](int id) { return LoadText(id); };
    return true;
}

// The sentence for the name step. A further condition starts with its And or Or word, which is why
// it uses another format with one more value in front.
std::string AsstFindConditionPanel::Readable() const {
    AsstPanelCondition c;
    if (!Condition(&c)) return {};
    const std::string values = AsstCondReadable(c);
    if (values.empty()) return {};
    const std::string op = LoadText(AsstConditionOperators()[c.op].readableId);
    if (First()) return AsstFormatText(LoadText(40206), {c.table, c.field, op, values});
    return AsstFormatText(LoadText(40207), {LoadText(IsOr() ? 40140 : 40139), c.table, c.field, op, values});
}

// An operator that takes no value is ready at once. The others need at least one row from
// ValueRows, so a range typed without its two dots is not ready.
BOOL AsstFindConditionPanel::IsReady() {
    AsstPanelCondition c;
    if (!Condition(&c)) return FALSE;
    return c.grid == AsstGridKind::kNone || !c.rows.empty() ? TRUE : FALSE;
}

// Mode 3 enters the condition into the programmatic find that BuildConditions has begun; it
// returns null whatever happens and leaves the outcome in entered_. Mode 2 returns a new
// description item, which the caller owns.
void* AsstFindConditionPanel::GetPanelData(int mode) {
    AsstPanelCondition c;
    if (mode == 3) {
        entered_ = false;
        if (!IsReady() || !Condition(&c)) return nullptr;
        // The field's own name: the condition goes to the field by its id,
        // the name only stands in the templates that name the field.
        char name[256] = {};
        schema::FldGetDisplayName(dialog_->Document(), c.fieldId, name, sizeof name, 0);
        const AsstCondText text = AsstCondFindText(c, name, app::Locale().listSep, AsstFormulaWords{});
        if (!text.ready || text.text.empty()) return nullptr;
        // An Or opens a new request before its condition is set. Conditions that follow with And
        // go into the same request.
        if (IsOr() && sorts::FindProgAddRequest() != 1) return nullptr;
        entered_ = sorts::FindProgSetCondition(c.fieldId, text.text.c_str()) == 1;
        return nullptr;
    }
    if (mode != 2 || !Condition(&c)) return nullptr;
    std::unique_ptr<AsstFieldConditionItem> item = AsstCondFieldItem(c);
    if (!item) return nullptr;
    // The connective is stored as 0 for the first condition, 1 for And and 2 for Or. LoadItem
    // reads the same numbers.
    item->connective = First() ? 0 : (IsOr() ? 2 : 1);
    return item.release();
}

// Items of another kind are ignored. Table, field, operator and values are set in this order
// because choosing one refills the lists after it.
void AsstFindConditionPanel::LoadItem(AsstQueryItem* item) {
    if (!item || item->GetKind() != kItemFieldCondition) return;
    const auto* c = static_cast<const AsstFieldConditionItem*>(item);
    // The upper 16 bits of the field id name the table. TableChosen is called by hand, since a
    // choice made from code sends no notification.
    if (ListChooseTable(Item(kCondTable), static_cast<uint16_t>(c->fieldId >> 16))) TableChosen();
    if (!ChooseField(c->fieldId)) return;
    ChooseOperator(c->op);
    if (c->op < AsstConditionOperators().size())
        SetValues(JoinedValues(c->values, AsstConditionOperators()[c->op].valueKind));
    SetOr(c->connective == 2);
    // Taken as followed by another condition, which turns the Add button off. The dialog clears
    // the mark again on the last panel.
    added_ = true;
    Changed();
}

BOOL AsstFindConditionPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (id == kCondTable && code == CBN_SELCHANGE) {
        TableChosen();
        return TRUE;
    }
    if ((id == kCondField || id == kCondOperator) && code == LBN_SELCHANGE) {
        if (id == kCondField) FieldChosen();
        else Changed();
        return TRUE;
    }
    if (id == kCondValues && code == EN_CHANGE) {
        Changed();
        return TRUE;
    }
    if (id == kCondAnd || id == kCondOr) {
        Changed();
        return TRUE;
    }
    if (id == kCondAdd) {
        // One panel adds at most one follower, and only once its own condition is complete. A
        // command that arrives although the button is off ends here.
        if (!IsReady() || added_) return TRUE;
        added_ = true;
        UpdateAddButton();
        // AddConditionPanel returns the index of the new panel, so the user lands on the condition
        // just added.
        if (dialog_) dialog_->SelectPanel(dialog_->AddConditionPanel());
        return TRUE;
    }
    return ASqlAssPanel::OnCommand(wParam, lParam);
}

// ---- the kind of find

AsstFindTypePanel::AsstFindTypePanel(AFindAssistantDlg* dialog, bool newOnly)
    : ASqlAssPanel(kTemplateFindType, dialog, kTypeTitle, kTypeCaption), dialog_(dialog), newOnly_(newOnly) {
    Create(kTemplateFindType, dialog);
}

AsstFindTypePanel::~AsstFindTypePanel() {
    if (m_hWnd) DestroyWindow();
}

BOOL AsstFindTypePanel::OnInitDialog() {
    ASqlAssPanel::OnInitDialog();
    // LB_ADDSTRING returns the row it used, or a negative value on failure. The kind is stored
    // only with a row that was really added.
    HWND kinds = Item(kFindTypeList);
    for (const FindKindRow& row : kKindRows) {
        const LRESULT at =
            ::SendMessageA(kinds, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadText(row.nameId).c_str()));
        if (at >= 0) ::SendMessageA(kinds, LB_SETITEMDATA, static_cast<WPARAM>(at), row.type);
    }
    ::SendMessageA(kinds, LB_SETCURSEL, 0, 0);
    ShowDescription();
    // The view's unnamed current find and the named finds the assistant made.
    HWND named = Item(kFindTypeNamedList);
    DocumentRecord* doc = dialog_->Document();
    finds::FindView view;
    // The current find is offered under a fixed label because it has no name. It has to belong to
    // this document, be in use, and have been made by this assistant.
    if (CurrentView(&view) && view.doc == doc && view.foundSetFind) {
        const finds::FindRecord* current = finds::FindAt(doc, *view.foundSetFind);
        if (current && current->refCount && !current->name[0] && current->kind == kKindAssistant)
            ::SendMessageA(named, LB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(LoadText(finds::kStringCurrentFind).c_str()));
    }
    // Find slots count from 1, and a slot without holders is free. Finds of other kinds are left
    // out, as LoadFind rebuilds the panels from the description the assistant stores.
    for (uint16_t i = 1; doc && i <= doc->findCount; ++i) {
        const finds::FindRecord* f = finds::FindAt(doc, i);
        if (f && f->refCount && f->name[0] && f->kind == kKindAssistant)
            ::SendMessageA(named, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f->name));
    }
    ::CheckRadioButton(m_hWnd, kFindTypeNew, kFindTypeNamed, kFindTypeNew);
    ::EnableWindow(named, FALSE);
    // The choice of a named find is open only when there is one to choose and the caller did not
    // ask for a new find.
    const bool none = ::SendMessageA(named, LB_GETCOUNT, 0, 0) <= 0;
    ::EnableWindow(Item(kFindTypeNamed), none || newOnly_ ? FALSE : TRUE);
    // With a new find demanded, both buttons are off and the choice stays on New.
    if (newOnly_) ::EnableWindow(Item(kFindTypeNew), FALSE);
    return TRUE;
}

void AsstFindTypePanel::ShowDescription() {
    const LRESULT row = ::SendMessageA(Item(kFindTypeList), LB_GETCURSEL, 0, 0);
    const bool valid = row >= 0 && row < static_cast<LRESULT>(std::size(kKindRows));
    ::SetWindowTextA(Item(kFindTypeText), valid ? LoadText(kKindRows[row].descriptionId).c_str() : "");
}

// Falls back to the find by conditions when no row is selected, so the result is always a kind
// SetFindType can handle.
int AsstFindTypePanel::ChosenType() const {
    const LPARAM data = SelectedData(Item(kFindTypeList));
    return data < 0 ? kFindTypeConditions : static_cast<int>(data);
}

// Only moves the selection and shows the matching description. The caller has to call SetFindType
// itself to change the panels.
void AsstFindTypePanel::ShowType(int type) {
    const LRESULT row = ListRowOfData(Item(kFindTypeList), type);
    if (row >= 0) ::SendMessageA(Item(kFindTypeList), LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    ShowDescription();
}

// Empty means a new find: either the button for named finds is not checked or no row is selected.
// The result may also be the label of the unnamed current find, which LoadFind recognises.
std::string AsstFindTypePanel::ChosenNamedFind() const {
    if (::IsDlgButtonChecked(m_hWnd, kFindTypeNamed) != BST_CHECKED) return {};
    const HWND named = Item(kFindTypeNamedList);
    const LRESULT row = ::SendMessageA(named, LB_GETCURSEL, 0, 0);
    return row < 0 ? std::string() : ListText(named, row);
}

// Starting after row -1 searches the whole list. A name that is not listed changes nothing and
// gives false.
bool AsstFindTypePanel::SelectFind(const std::string& name) {
    const HWND named = Item(kFindTypeNamedList);
    const LRESULT row = ::SendMessageA(named, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(name.c_str()));
    if (row < 0) return false;
    ::SendMessageA(named, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    ::CheckRadioButton(m_hWnd, kFindTypeNew, kFindTypeNamed, kFindTypeNamed);
    ::EnableWindow(named, TRUE);
    return true;
}

// Used when the dialog is opened to change one given find: the choice between new and named finds
// is locked, while the list of kinds stays usable.
void AsstFindTypePanel::Fix() {
    ::CheckRadioButton(m_hWnd, kFindTypeNew, kFindTypeNamed, kFindTypeNamed);
    ::EnableWindow(Item(kFindTypeNew), FALSE);
    ::EnableWindow(Item(kFindTypeNamed), FALSE);
    ::EnableWindow(Item(kFindTypeNamedList), FALSE);
}

BOOL AsstFindTypePanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    // Loading a find or starting a new one changes these same controls. A notification that comes
    // back while one is handled goes to the base class and does not start another load.
    if (handling_) return ASqlAssPanel::OnCommand(wParam, lParam);
    handling_ = true;
    BOOL handled = TRUE;
    if (id == kFindTypeList && code == LBN_SELCHANGE) {
        ShowDescription();
        dialog_->SetFindType(ChosenType());
    } else if (id == kFindTypeList && code == LBN_DBLCLK) {
        dialog_->OnNext();
    } else if (id == kFindTypeNamed) {
        HWND named = Item(kFindTypeNamedList);
        ::EnableWindow(named, TRUE);
        ::SendMessageA(named, LB_SETCURSEL, 0, 0);
        // Choosing the button selects the first named find and loads it at once, so the panels
        // match what the list shows.
        const std::string name = ChosenNamedFind();
        if (!name.empty()) dialog_->LoadFind(name);
    } else if (id == kFindTypeNamedList && code == LBN_SELCHANGE) {
        const std::string name = ChosenNamedFind();
        if (!name.empty()) dialog_->LoadFind(name);
    } else if (id == kFindTypeNew) {
        ::SendMessageA(Item(kFindTypeNamedList), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        ::EnableWindow(Item(kFindTypeNamedList), FALSE);
        // Starting new discards the panels filled from a stored find. Without this their entries
        // would carry over into the new find.
        dialog_->StartNew();
    } else {
        handled = FALSE;
    }
    handling_ = false;
    return handled ? TRUE : ASqlAssPanel::OnCommand(wParam, lParam);
}

// ---- the name

AsstFindNamePanel::AsstFindNamePanel(AFindAssistantDlg* dialog)
    : ASqlAssPanel(kTemplateFindNamePanel, dialog, kNameTitle, kNameCaption) {
    Create(kTemplateFindNamePanel, dialog);
}

AsstFindNamePanel::~AsstFindNamePanel() {
    if (m_hWnd) DestroyWindow();
}

BOOL AsstFindNamePanel::OnInitDialog() {
    ASqlAssPanel::OnInitDialog();
    ::SendMessageA(Item(kFindNameText), EM_LIMITTEXT, finds::kFindNameSize - 1, 0);
    return TRUE;
}

void AsstFindNamePanel::ShowDescription(const std::string& text) {
    ::SetWindowTextA(Item(kFindNameDescription), text.c_str());
}

// An empty result stands for a find without a name. It is returned when the box for saving is not
// checked, even when text is still in the edit.
std::string AsstFindNamePanel::Name() const {
    if (::IsDlgButtonChecked(m_hWnd, kFindNameSave) != BST_CHECKED) return {};
    // Text set from code is not held to the edit's limit, so the name is cut here too. The size
    // includes the terminating zero, hence one less.
    return WindowText(Item(kFindNameText)).substr(0, finds::kFindNameSize - 1);
}

// Checks the box for saving and shows the name. The label of the unnamed current find is no real
// name, so the edit stays empty for it.
void AsstFindNamePanel::SetName(const std::string& name) {
    // Setting the text can raise EN_CHANGE, whose handler would uncheck the box for an empty text.
    // The flag keeps the box as it was just set.
    setting_ = true;
    ::CheckDlgButton(m_hWnd, kFindNameSave, BST_CHECKED);
    const bool current = name == LoadText(finds::kStringCurrentFind);
    ::SetWindowTextA(Item(kFindNameText), current ? "" : name.c_str());
    setting_ = false;
}

BOOL AsstFindNamePanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Typing a name checks the box for saving, and emptying the edit unchecks it, so the user need
    // not touch the box.
    if (LOWORD(wParam) == kFindNameText && HIWORD(wParam) == EN_CHANGE) {
        if (!setting_)
            ::CheckDlgButton(m_hWnd, kFindNameSave,
                             WindowText(Item(kFindNameText)).empty() ? BST_UNCHECKED : BST_CHECKED);
        return TRUE;
    }
    return ASqlAssPanel::OnCommand(wParam, lParam);
}

// ---- the fields compared between records

AsstFindFieldPanel::AsstFindFieldPanel(AFindAssistantDlg* dialog, bool duplicates)
    : ASqlAssPanel(duplicates ? kTemplateFindDuplicatesPanel : kTemplateFindDistinctPanel, dialog,
                   duplicates ? kDuplicatesTitle : kDistinctTitle, duplicates ? kDuplicatesCaption : kDistinctCaption),
      dialog_(dialog), duplicates_(duplicates) {
    Create(duplicates ? kTemplateFindDuplicatesPanel : kTemplateFindDistinctPanel, dialog);
}

AsstFindFieldPanel::~AsstFindFieldPanel() {
    if (m_hWnd) DestroyWindow();
}

// The table is shown but cannot be changed: the fields compared are those of the view's main
// table.
BOOL AsstFindFieldPanel::OnInitDialog() {
    ASqlAssPanel::OnInitDialog();
    ListFillTables(dialog_->Document(), Item(kFieldsTable), 0);
    ListChooseTable(Item(kFieldsTable), dialog_->MainTable());
    ::EnableWindow(Item(kFieldsTable), FALSE);
    ListFillFields(dialog_->Document(), dialog_->MainTable(), m_hWnd, kFieldsOffered, kValueFields);
    return TRUE;
}

// Moves a row between the two lists, so a field is in one of them and never chosen twice. A
// negative row, the sign of no selection, does nothing.
void AsstFindFieldPanel::Move(int from, int to, LRESULT row) {
    const HWND source = Item(from);
    if (row < 0) return;
    // Text and item data are both read before the row is deleted, since they go with it.
    const std::string text = ListText(source, row);
    const LRESULT data = ::SendMessageA(source, LB_GETITEMDATA, static_cast<WPARAM>(row), 0);
    ::SendMessageA(source, LB_DELETESTRING, static_cast<WPARAM>(row), 0);
    const HWND target = Item(to);
    const LRESULT at = ::SendMessageA(target, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (at >= 0) {
        ::SendMessageA(target, LB_SETITEMDATA, static_cast<WPARAM>(at), data);
        ::SendMessageA(target, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
    }
    Changed();
}

// Fails when the field is not among those offered, for example because it has been chosen already.
bool AsstFindFieldPanel::Choose(uint32_t fieldId) {
    const LRESULT row = ListRowOfData(Item(kFieldsOffered), static_cast<LPARAM>(fieldId));
    if (row < 0) return false;
    Move(kFieldsOffered, kFieldsChosen, row);
    return true;
}

// Gives the ids in the order of the list, which is also the order of the keys BuildFieldValues
// makes from them.
std::vector<uint32_t> AsstFindFieldPanel::Chosen() const {
    std::vector<uint32_t> ids;
    const HWND chosen = Item(kFieldsChosen);
    const LRESULT count = ::SendMessageA(chosen, LB_GETCOUNT, 0, 0);
    for (LRESULT row = 0; row < count; ++row)
        ids.push_back(static_cast<uint32_t>(::SendMessageA(chosen, LB_GETITEMDATA, static_cast<WPARAM>(row), 0)));
    return ids;
}

// The option belongs to duplicates alone. A panel for distinct values answers false without
// looking at the button.
bool AsstFindFieldPanel::ButFirst() const {
    return duplicates_ && ::IsDlgButtonChecked(m_hWnd, kFieldsButFirst) == BST_CHECKED;
}

void AsstFindFieldPanel::Changed() {
    if (dialog_) dialog_->UpdateState();
}

BOOL AsstFindFieldPanel::IsReady() { return Chosen().empty() ? FALSE : TRUE; }

std::string AsstFindFieldPanel::Readable() const {
    const HWND chosen = Item(kFieldsChosen);
    const LRESULT count = ::SendMessageA(chosen, LB_GETCOUNT, 0, 0);
    if (count <= 0) return {};
    std::string names;
    for (LRESULT row = 0; row < count; ++row) {
        // The separator and a blank go before every name but the first: with a comma, NAME and AGE
        // read "NAME, AGE".
        if (row) names += std::string(1, app::Locale().listSep) + " ";
        names += ListText(chosen, row);
    }
    const int words = !duplicates_ ? kDistinctWords : ButFirst() ? kDuplicatesButFirstWords : kDuplicatesWords;
    return AsstFormatText(LoadText(static_cast<UINT>(words)), {WindowText(Item(kFieldsTable)), names});
}

// Only mode 2 is answered. The item, owned by the caller, has a different kind for duplicates and
// for distinct values, and LoadFind uses that kind to pick the panel.
void* AsstFindFieldPanel::GetPanelData(int mode) {
    if (mode != 2 || !IsReady()) return nullptr;
    auto item = std::make_unique<AsstFieldSetItem>(duplicates_ ? kItemFieldSetOption : kItemFieldSet);
    item->fieldIds = Chosen();
    item->option = ButFirst() ? 1 : 0;
    return item.release();
}

void AsstFindFieldPanel::LoadItem(AsstQueryItem* item) {
    if (!item || item->GetKind() != (duplicates_ ? kItemFieldSetOption : kItemFieldSet)) return;
    const auto* set = static_cast<const AsstFieldSetItem*>(item);
    // Each stored field is moved over as if chosen by hand. A field the list no longer offers is
    // passed over.
    for (uint32_t id : set->fieldIds) Choose(id);
    if (duplicates_) ::CheckDlgButton(m_hWnd, kFieldsButFirst, set->option ? BST_CHECKED : BST_UNCHECKED);
    Changed();
}

BOOL AsstFindFieldPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    // Gives -1 when nothing is selected, which Move ignores, so Add and Remove need no test of
    // their own.
    const auto selected = [this](int list) { return ::SendMessageA(Item(list), LB_GETCURSEL, 0, 0); };
    if (id == kFieldsAdd || (id == kFieldsOffered && code == LBN_DBLCLK)) {
        Move(kFieldsOffered, kFieldsChosen, selected(kFieldsOffered));
        return TRUE;
    }
    if (id == kFieldsRemove || (id == kFieldsChosen && code == LBN_DBLCLK)) {
        Move(kFieldsChosen, kFieldsOffered, selected(kFieldsChosen));
        return TRUE;
    }
    // Row 0 is moved again and again because the list gets shorter with each move. Counting
    // upwards would skip rows.
    if (id == kFieldsRemoveAll) {
        while (::SendMessageA(Item(kFieldsChosen), LB_GETCOUNT, 0, 0) > 0) Move(kFieldsChosen, kFieldsOffered, 0);
        return TRUE;
    }
    if (id == kFieldsButFirst) {
        Changed();
        return TRUE;
    }
    return ASqlAssPanel::OnCommand(wParam, lParam);
}

// ---- the highest or lowest records

AsstFindRangePanel::AsstFindRangePanel(AFindAssistantDlg* dialog)
    : ASqlAssPanel(kTemplateFindRangePanel, dialog, kRangeTitle, kRangeCaption), dialog_(dialog) {
    Create(kTemplateFindRangePanel, dialog);
}

AsstFindRangePanel::~AsstFindRangePanel() {
    if (m_hWnd) DestroyWindow();
}

BOOL AsstFindRangePanel::OnInitDialog() {
    ASqlAssPanel::OnInitDialog();
    for (int row = 0; row < 4; ++row)
        ::SendMessageA(Item(kRangeChoice), CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(LoadText(static_cast<UINT>(kRangeChoiceFirst + row)).c_str()));
    ::SendMessageA(Item(kRangeChoice), CB_SETCURSEL, 0, 0);
    // Ten rows from 10 to 100, each with its percentage as item data. SetAmount counts on the
    // steps of ten when it turns a percentage into a row.
    for (int percent = 10; percent <= 100; percent += 10) {
        const std::string text = AsstFormatText(LoadText(kRangePercentFormat), {std::to_string(percent)});
        const LRESULT row = ::SendMessageA(Item(kRangePercent), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        if (row >= 0) ::SendMessageA(Item(kRangePercent), CB_SETITEMDATA, static_cast<WPARAM>(row), percent);
    }
    ::SendMessageA(Item(kRangePercent), CB_SETCURSEL, 0, 0);
    SetAmount(kRangeDefaultCount);
    ListFillTables(dialog_->Document(), Item(kRangeTable), 0);
    ListChooseTable(Item(kRangeTable), dialog_->MainTable());
    ::EnableWindow(Item(kRangeTable), FALSE);
    ListFillFields(dialog_->Document(), dialog_->MainTable(), m_hWnd, kRangeField, kRangeFields);
    ShowAmountControls();
    return TRUE;
}

// The count and the percentage share one place in the panel, and the choice decides which control
// is seen. It has to run after each change of the choice.
void AsstFindRangePanel::ShowAmountControls() {
    const bool percent = Percent();
    ::ShowWindow(Item(kRangeCount), percent ? SW_HIDE : SW_SHOW);
    ::ShowWindow(Item(kRangeSpin), percent ? SW_HIDE : SW_SHOW);
    ::ShowWindow(Item(kRangePercent), percent ? SW_SHOW : SW_HIDE);
}

// Rows 0 and 1 ask for the highest records, 2 and 3 for the lowest. No selection counts as row 0.
int AsstFindRangePanel::Choice() const {
    const LRESULT row = ::SendMessageA(Item(kRangeChoice), CB_GETCURSEL, 0, 0);
    return row < 0 || row > 3 ? 0 : static_cast<int>(row);
}

uint32_t AsstFindRangePanel::Count() const {
    // The count is the first number in the edit's text.
    const std::string text = WindowText(Item(kRangeCount));
    // The edit may hold words around the number. "25 records" gives 25, a text without digits
    // gives 1, "0" gives 1, and "70000" is held to 65535, the most that fits the 16-bit count of a
    // find.
    const size_t digits = text.find_first_of("0123456789");
    if (digits == std::string::npos) return 1;
    const unsigned long n = std::strtoul(text.c_str() + digits, nullptr, 10);
    return n < 1 ? 1 : static_cast<uint32_t>(std::min<unsigned long>(n, 0xFFFF));
}

// Gives either the count or the percentage, depending on the choice. A percentage list without a
// selection gives 0.
uint32_t AsstFindRangePanel::Amount() const {
    if (!Percent()) return Count();
    const LPARAM percent = ::SendMessageA(Item(kRangePercent), CB_GETITEMDATA,
                                          static_cast<WPARAM>(::SendMessageA(Item(kRangePercent), CB_GETCURSEL, 0, 0)), 0);
    return percent < 0 ? 0 : static_cast<uint32_t>(std::min<LPARAM>(percent, 100));
}

uint32_t AsstFindRangePanel::FieldId() const {
    const LPARAM data = SelectedData(Item(kRangeField));
    return data < 0 ? 0 : static_cast<uint32_t>(data);
}

// The controls are switched by hand, because a selection made from code sends no CBN_SELCHANGE.
void AsstFindRangePanel::ChooseRow(int row) {
    ::SendMessageA(Item(kRangeChoice), CB_SETCURSEL, static_cast<WPARAM>(row), 0);
    ShowAmountControls();
    Changed();
}

void AsstFindRangePanel::SetAmount(uint32_t amount) {
    // The amount goes to whichever control the present choice uses. For percentages 34 becomes (34
    // + 5) / 10 = 3, the row of 30; 35 gives the row of 40; and 250 is held to the row of 100.
    if (Percent()) {
        // The nearest tenth the list offers, held to 100.
        const uint32_t tenth = std::min<uint32_t>(std::max<uint32_t>((amount + 5) / 10, 1), 10);
        ::SendMessageA(Item(kRangePercent), CB_SETCURSEL, tenth - 1, 0);
    } else {
        const std::string text =
            AsstFormatText(LoadText(kRangeCountFormat), {std::to_string(std::max<uint32_t>(amount, 1))});
        ::SetWindowTextA(Item(kRangeCount), text.c_str());
    }
    Changed();
}

bool AsstFindRangePanel::ChooseField(uint32_t fieldId) {
    const LRESULT row = ListRowOfData(Item(kRangeField), static_cast<LPARAM>(fieldId));
    if (row < 0) return false;
    ::SendMessageA(Item(kRangeField), LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    Changed();
    return true;
}

void AsstFindRangePanel::Changed() {
    if (dialog_) dialog_->UpdateState();
}

// Count never gives less than 1, so in practice the chosen field decides whether the panel is
// ready.
BOOL AsstFindRangePanel::IsReady() { return FieldId() != 0 && (Percent() || Count() >= 1) ? TRUE : FALSE; }

std::string AsstFindRangePanel::Readable() const {
    const uint32_t field = FieldId();
    if (!field) return {};
    const HWND fields = Item(kRangeField);
    const std::string amount = Percent()
                                   ? AsstFormatText(LoadText(kRangePercentFormat), {std::to_string(Amount())})
                                   : std::to_string(Amount());
    return AsstFormatText(LoadText(kRangeWords),
                          {WindowText(Item(kRangeTable)), LoadText(Choice() < 2 ? kRangeWordsHighest : kRangeWordsLowest),
                           amount, ListText(fields, ::SendMessageA(fields, LB_GETCURSEL, 0, 0))});
}

void* AsstFindRangePanel::GetPanelData(int mode) {
    if (mode != 2 || !FieldId()) return nullptr;
    auto item = std::make_unique<AsstRankingItem>();
    // The choice is stored counting from 0, as the list has it. BuildRange adds 1 for the find
    // record itself.
    item->choice = static_cast<uint16_t>(Choice());
    item->amount = Amount();
    item->fieldId = FieldId();
    return item.release();
}

void AsstFindRangePanel::LoadItem(AsstQueryItem* item) {
    if (!item || item->GetKind() != kItemRanking) return;
    const auto* ranking = static_cast<const AsstRankingItem*>(item);
    // The choice comes first because SetAmount writes to the control that belongs to it. A stored
    // choice beyond the four rows falls back to the first.
    ChooseRow(ranking->choice > 3 ? 0 : ranking->choice);
    SetAmount(ranking->amount);
    ChooseField(ranking->fieldId);
}

BOOL AsstFindRangePanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (id == kRangeChoice && code == CBN_SELCHANGE) {
        ShowAmountControls();
        Changed();
        return TRUE;
    }
    if (id == kRangeCount && code == EN_KILLFOCUS) {
        // Leaving the edit puts a count below 1 right.
        SetAmount(Count());
        return TRUE;
    }
    // These changes only need the dialog's state refreshed. The count is not rewritten while the
    // user is still typing in it.
    if ((id == kRangeCount && code == EN_CHANGE) || (id == kRangePercent && code == CBN_SELCHANGE) ||
        (id == kRangeField && code == LBN_SELCHANGE)) {
        Changed();
        return TRUE;
    }
    return ASqlAssPanel::OnCommand(wParam, lParam);
}

BOOL AsstFindRangePanel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->idFrom == static_cast<UINT_PTR>(kRangeSpin) && header->code == UDN_DELTAPOS) {
        // Up adds one, down takes one away, never below 1.
        const auto* change = reinterpret_cast<const NMUPDOWN*>(lParam);
        const uint32_t count = Count();
        SetAmount(change->iDelta > 0 ? count + 1 : (count > 1 ? count - 1 : 1));
        // A result other than zero stops the spin control from changing its own position. The
        // number in the edit is the only count kept.
        if (result) *result = 1;
        return TRUE;
    }
    return ASqlAssPanel::OnNotify(wParam, lParam, result);
}

// ---- the order of the records found

AsstFindSortPanel::AsstFindSortPanel(AFindAssistantDlg* dialog)
    : ASqlAssPanel(kTemplateFindSortPanel, dialog, kSortTitle, kSortCaption), dialog_(dialog),
      request_(std::make_unique<FieldListRequest>()) {
    // A view without a main table starts the field list on table 1.
    request_->table = dialog->MainTable() ? dialog->MainTable() : 1;
    // The pane gets the address of sort_ and stores the order there, so the request and sort_ have
    // to stay in place as long as the window is bound.
    request_->sets = &sort_;
    Create(kTemplateFindSortPanel, dialog);
}

AsstFindSortPanel::~AsstFindSortPanel() {
    // The window goes first, while WindowProc of this class can still release the pane on
    // WM_DESTROY. The order it worked on is freed after that.
    if (m_hWnd) DestroyWindow();
    if (sort_) exprDelS(sort_);
}

BOOL AsstFindSortPanel::OnInitDialog() {
    ASqlAssPanel::OnInitDialog();
    // All further calls into the pane depend on this flag. When the pane could not be set up, the
    // panel simply has no order to give.
    bound_ = FldListInitDialog(m_hWnd, request_.get()) != FALSE;
    return TRUE;
}

// The messages of the field list's own controls.
bool AsstFindSortPanel::ForPane(UINT message, WPARAM wParam, LPARAM lParam) const {
    // Picks out the messages that belong to the controls of the pane, by control and notification
    // code. Everything else stays with the panel.
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        return header && header->idFrom == static_cast<UINT_PTR>(kSortChosen);
    }
    // A command without a control handle comes from a menu or an accelerator and is not meant for
    // the pane.
    if (message != WM_COMMAND || lParam == 0) return false;
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case kSortTable:
    case kSortPlacement: return code == CBN_SELCHANGE;
    case kSortOffered:
    case kSortSummaries: return code == LBN_SELCHANGE || code == LBN_DBLCLK;
    case kSortClear:
    case kSortAdd:
    case kSortRemove: return code == BN_CLICKED;
    default: return false;
    }
}

// The pane handles its own messages first, and then the dialog is refreshed, since the order may
// have changed.
LRESULT AsstFindSortPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (bound_ && ForPane(message, wParam, lParam)) {
        const LRESULT result = FldListDlgHandler(m_hWnd, message, wParam, lParam);
        if (dialog_) dialog_->UpdateState();
        return result;
    }
    // Releases the pane while the window still exists. Clearing the flag keeps Sort and ApplySort
    // from calling into it afterwards.
    if (bound_ && message == WM_DESTROY) {
        FldListOnDestroy(m_hWnd);
        bound_ = false;
    }
    return ASqlAssPanel::WindowProc(message, wParam, lParam);
}

const ExpressionList* AsstFindSortPanel::Sort() {
    // The pane stores the order it shows into the request's slot.
    if (bound_) FldListHandleMessage(m_hWnd, IDOK, nullptr, 0);
    // An order without keys counts as none. The panel keeps ownership of what it returns, so
    // BuildAndRun copies it.
    return sort_ && sorts::SortListKeyCount(sort_) > 0 ? sort_ : nullptr;
}

BOOL AsstFindSortPanel::IsReady() { return Sort() ? TRUE : FALSE; }

std::string AsstFindSortPanel::Readable() {
    const ExpressionList* sort = Sort();
    std::string text;
    // The first key and the later ones use different wordings, so the parts join into one
    // sentence. A null order gives an empty text.
    for (uint32_t key = 0; sort && key < sorts::SortListKeyCount(sort); ++key) {
        char name[256] = {};
        schema::FldGetDisplayName(dialog_->Document(), sorts::SortListKeyField(sort, key), name, sizeof name, 0);
        const int direction = sorts::SortListKeyDirection(sort, key) ? kSortAscendingWord : kSortDescendingWord;
        text += AsstFormatText(LoadText(key == 0 ? kSortFirstKeyWords : kSortLaterKeyWords),
                               {LoadText(direction), name});
    }
    return text;
}

// Replaces the order with a copy, so the find it came from keeps its own. Null clears the order.
// The pane is redrawn only when it is bound.
void AsstFindSortPanel::ApplySort(const ExpressionList* sort) {
    if (sort_) exprDelS(sort_);
    sort_ = sort ? sorts::SortListCopy(sort) : nullptr;
    if (bound_) FldListShowChosen(m_hWnd, kSortChosen, kSortSummaries, request_.get());
}

// ---- the formula

// The formula editor inside the formula panel: its own OK and Cancel are
// the assistant's, and each change of the formula tells the panel.
class FindFormulaPage : public FormulaPage {
public:
    FindFormulaPage(AsstFindFormulaPanel* panel, FormulaBlock* block)
        : FormulaPage(kFormulaEditorTemplate, panel, block), panel_(panel) {}

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == IDOK || id == IDCANCEL) {
            // The command is passed to the assistant's frame, so OK or Cancel raised inside the
            // editor acts on the whole dialog and does not close the editor alone.
            if (CWnd* frame = panel_->m_pFrame) ::SendMessageA(frame->m_hWnd, WM_COMMAND, id, 0);
            return TRUE;
        }
        // The base class goes first: a double click in one of its lists changes the formula, and
        // the panel should see the text after that change.
        const BOOL handled = FormulaPage::OnCommand(wParam, lParam);
        if ((id == kFormulaText && code == EN_CHANGE) || code == LBN_DBLCLK) panel_->Changed();
        return handled;
    }

private:
    // The panel creates and deletes this page, so the pointer holds for the page's whole life.
    AsstFindFormulaPanel* panel_;
};

AsstFindFormulaPanel::AsstFindFormulaPanel(AFindAssistantDlg* dialog)
    : ASqlAssPanel(kTemplateFindFormulaPanel, dialog, kFormulaTitle, kFormulaCaption), dialog_(dialog),
      doc_(dialog->Document()) {
    Create(kTemplateFindFormulaPanel, dialog);
}

// The page goes before the window it sits in, and the compiled formula last, because the page's
// block points to it.
AsstFindFormulaPanel::~AsstFindFormulaPanel() {
    if (page_) {
        if (page_->m_hWnd) page_->DestroyWindow();
        delete page_;
    }
    if (m_hWnd) DestroyWindow();
    if (formula_) schema::FormulaFree(formula_);
}

BOOL AsstFindFormulaPanel::OnInitDialog() {
    ASqlAssPanel::OnInitDialog();
    // The block refers to doc_ and formula_ by address, and the page is given the block, so all
    // three are members that live as long as the page.
    block_ = std::make_unique<FormulaBlock>();
    block_->document = &doc_;
    block_->formula = &formula_;
    block_->standAlone = 1;
    page_ = new FindFormulaPage(this, block_.get());
    // Without the editor the panel still opens. Text then gives an empty string and the panel
    // never becomes ready.
    if (!page_->CreatePage(this)) return TRUE;
    // The offset is in dialog units and is converted to pixels for the font the panel uses before
    // the page is moved there.
    RECT at{0, kFormulaEditorTop, 0, 0};
    ::MapDialogRect(m_hWnd, &at);
    ::SetWindowPos(page_->m_hWnd, nullptr, 0, at.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    for (int id : {IDOK, IDCANCEL}) ::ShowWindow(::GetDlgItem(page_->m_hWnd, id), SW_HIDE);
    // The editor's field list starts on the main table.
    HWND tables = ::GetDlgItem(page_->m_hWnd, 270);
    if (ListChooseTable(tables, dialog_->MainTable()))
        ::SendMessageA(page_->m_hWnd, WM_COMMAND, MAKEWPARAM(270, CBN_SELCHANGE), reinterpret_cast<LPARAM>(tables));
    ::ShowWindow(page_->m_hWnd, SW_SHOW);
    return TRUE;
}

std::string AsstFindFormulaPanel::Text() const {
    return page_ && page_->m_hWnd ? WindowText(::GetDlgItem(page_->m_hWnd, kFormulaText)) : std::string();
}

void AsstFindFormulaPanel::SetText(const std::string& text) {
    if (!page_ || !page_->m_hWnd) return;
    // The change is reported by hand, so the page and the panel take in the new text even when the
    // edit sends no EN_CHANGE for text set from code.
    HWND edit = ::GetDlgItem(page_->m_hWnd, kFormulaText);
    ::SetWindowTextA(edit, text.c_str());
    ::SendMessageA(page_->m_hWnd, WM_COMMAND, MAKEWPARAM(kFormulaText, EN_CHANGE), reinterpret_cast<LPARAM>(edit));
}

void AsstFindFormulaPanel::Changed() {
    if (dialog_) dialog_->UpdateState();
}

// Compiles the formula as a trial and throws the result away. This happens at each refresh of the
// dialog, so OK follows the text as it is typed.
BOOL AsstFindFormulaPanel::IsReady() {
    const std::string text = Text();
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return FALSE;
    uint8_t* compiled = nullptr;
    const int status = schema::FormulaCompile(text.c_str(), doc_, dialog_->MainTable(), 0, &compiled);
    if (compiled) schema::FormulaFree(compiled);
    return status == 0 && compiled ? TRUE : FALSE;
}

void* AsstFindFormulaPanel::GetPanelData(int mode) {
    if (mode != 2) return nullptr;
    uint8_t* compiled = nullptr;
    // Compiled again from the text shown, not taken from the trial in IsReady. A formula that does
    // not compile gives no item.
    if (schema::FormulaCompile(Text().c_str(), doc_, dialog_->MainTable(), 0, &compiled) != 0 || !compiled) {
        if (compiled) schema::FormulaFree(compiled);
        return nullptr;
    }
    // The item's block: the code's length, its result type and size, the code.
    const uint16_t length = bytes::Get16(compiled + kFormulaCodeLengthAt);
    auto item = std::make_unique<AsstFormulaItem>(kItemFormula);
    // Three 16-bit words come before the code, at offsets 0, 2 and 4, so 20 bytes of code make a
    // block of 26 bytes. LoadItem reads the same layout.
    item->block.resize(6u + length);
    bytes::Put16(item->block.data(), length);
    bytes::Put16(item->block.data() + 2, static_cast<uint16_t>(bytes::Get32(compiled + kFormulaResultTypeAt)));
    bytes::Put16(item->block.data() + 4, static_cast<uint16_t>(bytes::Get32(compiled + kFormulaResultSizeAt)));
    std::memcpy(item->block.data() + 6, FormulaCode(compiled), length);
    schema::FormulaFree(compiled);
    return item.release();
}

void AsstFindFormulaPanel::LoadItem(AsstQueryItem* item) {
    if (!item || item->GetKind() != kItemFormula) return;
    const auto& block = static_cast<const AsstFormulaItem*>(item)->block;
    // The block has to hold the 6 bytes in front and as much code as its first word states.
    // Otherwise it is left alone, and no read goes past its end.
    if (block.size() < 6 || bytes::Get16(block.data()) + 6u > block.size()) return;
    std::vector<char> text(4096, '\0');
    // One byte of the buffer is kept back for the terminating zero, so the text may take 4095
    // characters.
    uint32_t room = static_cast<uint32_t>(text.size() - 1);
    if (schema::FldFormulaText(block.data() + 6, doc_, dialog_->MainTable(), 0, &room, text.data()) != 0) {
        app::FatalMessageBox(3);
        return;
    }
    SetText(text.data());
}

// ---- the SQL statement

AsstFindSqlPanel::AsstFindSqlPanel(AFindAssistantDlg* dialog)
    : ASqlAssPanel(kTemplateFindSqlPanel, dialog, kSqlTitle, kSqlCaption), dialog_(dialog) {
    Create(kTemplateFindSqlPanel, dialog);
}

AsstFindSqlPanel::~AsstFindSqlPanel() {
    if (m_hWnd) DestroyWindow();
}

BOOL AsstFindSqlPanel::OnInitDialog() {
    ASqlAssPanel::OnInitDialog();
    ListFillTables(dialog_->Document(), Item(kFindSqlTable), 0);
    if (!ListChooseTable(Item(kFindSqlTable), dialog_->MainTable()))
        ::SendMessageA(Item(kFindSqlTable), CB_SETCURSEL, 0, 0);
    TableChosen();
    return TRUE;
}

void AsstFindSqlPanel::TableChosen() {
    ::SendMessageA(Item(kFindSqlField), LB_RESETCONTENT, 0, 0);
    if (const uint16_t table = ListChosenTable(Item(kFindSqlTable)))
        ListFillFields(dialog_->Document(), table, m_hWnd, kFindSqlField, kConditionFields);
}

void AsstFindSqlPanel::InsertField() {
    HWND fields = Item(kFindSqlField);
    const LRESULT row = ::SendMessageA(fields, LB_GETCURSEL, 0, 0);
    if (row < 0) return;
    // The field is written with its table in front, in the same form the generated statement uses,
    // at the place of the caret or over the selected text.
    const std::string name =
        StatementTableName(dialog_->Document(), ListChosenTable(Item(kFindSqlTable))) + "." + SqlName(ListText(fields, row));
    ::SendMessageA(fields, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    ::SendMessageA(Item(kFindSqlText), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(name.c_str()));
    ::SetFocus(Item(kFindSqlText));
}

BOOL AsstFindSqlPanel::IsReady() { return Text().find_first_not_of(" \t\r\n") != std::string::npos ? TRUE : FALSE; }

// The buffer is sized to the statement itself, as it can be far longer than the fixed buffer of
// WindowText.
std::string AsstFindSqlPanel::Text() const {
    const HWND edit = Item(kFindSqlText);
    const int length = ::GetWindowTextLengthA(edit);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    ::GetWindowTextA(edit, text.data(), length + 1);
    text.resize(std::strlen(text.c_str()));
    return text;
}

// The flag marks the change as the program's own, so the handler does not ask the user about it.
// The second argument says whether the text counts as typed by hand.
void AsstFindSqlPanel::SetText(const std::string& text, bool edited) {
    setting_ = true;
    ::SetWindowTextA(Item(kFindSqlText), text.c_str());
    setting_ = false;
    edited_ = edited;
}

// Throws away what was typed by hand and marks the statement as generated again, so it follows the
// conditions from here on.
void AsstFindSqlPanel::Regenerate() { SetText(dialog_->GeneratedSqlText(), false); }

BOOL AsstFindSqlPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (id == kFindSqlText && code == EN_CHANGE) {
        // The question comes once: after a yes the statement counts as edited and later changes
        // pass through without it.
        if (setting_ || edited_) return TRUE;
        // The first change to a generated statement: kept by hand, or the
        // generated statement comes back.
        const int answer = finds::Services().ShowMessage(kMsgEditGeneratedText, MB_YESNO | kIconExclamation, nullptr);
        if (answer == IDYES) edited_ = true;
        else Regenerate();
        // The state depends on whether the statement is kept by hand: the tabs of the conditions
        // and the button that regenerates it change with the answer.
        dialog_->UpdateState();
        return TRUE;
    }
    if (id == kFindSqlTable && code == CBN_SELCHANGE) {
        TableChosen();
        return TRUE;
    }
    if (id == kFindSqlField && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
        InsertField();
        return TRUE;
    }
    return ASqlAssPanel::OnCommand(wParam, lParam);
}

// ---- the host

int FindAssistantHost::RunFind(uint16_t index) { return foundsets::FindRunForView(index, nullptr, 0, nullptr); }

// Brings the view back to browsing and has its window drawn again. BuildAndRun calls it after a
// failed run as well as after a good one.
void FindAssistantHost::PrepareView() {
    finds::Services().ViewPrepareBrowse();
    if (HWND window = app::CurrentView().window) InvalidateRect(window, nullptr, TRUE);
}

// One instance for the whole program, made at the first call. The dialog keeps a reference to its
// host, so any host handed to it has to outlive the dialog.
FindAssistantHost& ProgramFindAssistantHost() {
    static FindAssistantHost host;
    return host;
}

// ---- the dialog

IMPLEMENT_DYNAMIC(AFindAssistantDlg, ASqlAssPanelFrame)

AFindAssistantDlg::AFindAssistantDlg(CWnd* parent, const FindAssistantStart& start, FindAssistantHost& host)
    : ASqlAssPanelFrame(kTemplateFindAssistant, parent), start_(start), host_(host) {
    // Takes the document, main table and current find once at the start. The panels ask the dialog
    // for them, not the view.
    finds::FindView view;
    if (CurrentView(&view)) {
        doc_ = view.doc;
        mainTable_ = view.mainTable;
        currentFind_ = view.foundSetFind ? *view.foundSetFind : finds::kNoFind;
    }
    g_running = this;
}

AFindAssistantDlg::~AFindAssistantDlg() {
    while (GetPanelCount() > 0) RemovePanelAt(GetPanelCount() - 1);
    // By now the frame holds no panel any more, so none of its calls can reach one that is being
    // deleted.
    for (AsstFindConditionPanel* panel : conditions_) delete panel;
    conditions_.clear();
    delete namePanel_;
    delete sqlPanel_;
    delete rangePanel_;
    delete duplicatesPanel_;
    delete distinctPanel_;
    delete formulaPanel_;
    delete sortPanel_;
    delete typePanel_;
    if (g_running == this) g_running = nullptr;
}

AFindAssistantDlg* AFindAssistantDlg::Running() { return g_running; }

// The button is disabled as well as hidden, because a hidden button that is still enabled can be
// reached by its access key.
void AFindAssistantDlg::ShowButton(int id, bool on) {
    HWND button = ::GetDlgItem(m_hWnd, id);
    if (!button) return;
    ::EnableWindow(button, on ? TRUE : FALSE);
    ::ShowWindow(button, on ? SW_SHOW : SW_HIDE);
}

BOOL AFindAssistantDlg::OnInitDialog() {
    ASqlAssPanelFrame::OnInitDialog();
    ShowButton(558, false);
    ShowButton(kFindRemoveCondition, false);
    // The panel for the kind has to be in place before SetFindType runs, which keeps panel 0 and
    // replaces all behind it.
    typePanel_ = new AsstFindTypePanel(this, start_.newOnly);
    AddPanel(typePanel_);
    SelectPanel(0);
    SetFindType(kFindTypeConditions);
    if (!start_.name.empty()) LoadFind(start_.name);
    // A find given by its slot is loaded by its name and the choice is then locked, so the dialog
    // changes this find and no other.
    if (const finds::FindRecord* f = finds::FindAt(doc_, start_.findIndex); f && f->name[0]) {
        LoadFind(f->name);
        typePanel_->Fix();
    }
    UpdateState();
    return TRUE;
}

// Accepts null and panels that are not in the frame, so the delete methods can call it without
// checking. The panel itself is not deleted.
void AFindAssistantDlg::TakeOut(ASqlAssPanel* panel) {
    const int index = panel ? IndexOfPanel(panel) : -1;
    if (index >= 0) RemovePanelAt(index);
}

AsstFindConditionPanel* AFindAssistantDlg::NewCondition(int number) {
    return new AsstFindConditionPanel(this, number);
}

// Panels are only taken out of the frame here, not deleted, so what was entered is still there
// when the user returns to a kind.
void AFindAssistantDlg::SetFindType(int type) {
    // Set before any panel is made. Creating a panel can call UpdateState, which then meets the
    // new kind while its panel pointer is still null and has to test for that.
    type_ = type;
    while (GetPanelCount() > 1) RemovePanelAt(GetPanelCount() - 1);
    if (type == kFindTypeConditions || type == kFindTypeSql) {
        // Finds by conditions and SQL finds share these panels, so switching between the two keeps
        // the conditions. At least one panel is always present.
        if (conditions_.empty()) conditions_.push_back(NewCondition(1));
        for (AsstFindConditionPanel* panel : conditions_) AddPanel(panel);
        AddSortPanel();
        if (type == kFindTypeSql) {
            if (!sqlPanel_) sqlPanel_ = new AsstFindSqlPanel(this);
            AddPanel(sqlPanel_);
        }
        if (!namePanel_) namePanel_ = new AsstFindNamePanel(this);
        AddPanel(namePanel_);
    } else if (type == kFindTypeRange || type == kFindTypeDuplicates || type == kFindTypeDistinct) {
        if (type == kFindTypeRange && !rangePanel_) rangePanel_ = new AsstFindRangePanel(this);
        if (type == kFindTypeDuplicates && !duplicatesPanel_) duplicatesPanel_ = new AsstFindFieldPanel(this, true);
        if (type == kFindTypeDistinct && !distinctPanel_) distinctPanel_ = new AsstFindFieldPanel(this, false);
        AddPanel(type == kFindTypeRange ? static_cast<ASqlAssPanel*>(rangePanel_) : FieldPanel());
        AddSortPanel();
        if (!namePanel_) namePanel_ = new AsstFindNamePanel(this);
        AddPanel(namePanel_);
    } else if (type == kFindTypeFormula) {
        if (!formulaPanel_) formulaPanel_ = new AsstFindFormulaPanel(this);
        AddPanel(formulaPanel_);
        AddSortPanel();
        if (!namePanel_) namePanel_ = new AsstFindNamePanel(this);
        AddPanel(namePanel_);
    }
    UpdateState();
}

// True only for the SQL kind. A statement edited earlier does not count while another kind is
// chosen.
bool AFindAssistantDlg::SqlByHand() const { return type_ == kFindTypeSql && sqlPanel_ && sqlPanel_->Edited(); }

// The one place that brings tabs, buttons and generated texts in line with the panels. It is also
// called while panels are being created, so it may not expect any panel to exist.
void AFindAssistantDlg::UpdateState() {
    const bool byHand = SqlByHand();
    // A statement typed by hand stands for the conditions: their tabs are off.
    for (AsstFindConditionPanel* panel : conditions_)
        if (const int index = IndexOfPanel(panel); index >= 0) EnablePanelTab(index, byHand ? FALSE : TRUE);
    UpdateNavButtons();
    // Stays true for a find of all records, which has nothing to fill in. For conditions every
    // panel has to be ready, not only the one in view.
    bool ok = true;
    if (byHand)
        ok = sqlPanel_->IsReady();
    else if (type_ == kFindTypeConditions || type_ == kFindTypeSql)
        for (AsstFindConditionPanel* panel : conditions_) ok = ok && panel->IsReady();
    else if (type_ == kFindTypeRange)
        ok = rangePanel_ && rangePanel_->IsReady();
    else if (type_ == kFindTypeDuplicates || type_ == kFindTypeDistinct)
        ok = FieldPanel() && FieldPanel()->IsReady();
    else if (type_ == kFindTypeFormula)
        ok = formulaPanel_ && formulaPanel_->IsReady();
    ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), ok ? TRUE : FALSE);
    ASqlAssPanel* current = GetPanel(GetCurrentIndex());
    bool onCondition = false;
    for (AsstFindConditionPanel* panel : conditions_) onCondition = onCondition || panel == current;
    const bool conditionKind = type_ == kFindTypeConditions || type_ == kFindTypeSql;
    // A condition can be removed while it is the step shown and at least one other remains.
    // RemoveCondition relies on the first of these.
    ShowButton(kFindRemoveCondition, conditionKind && !byHand && conditions_.size() >= 2 && onCondition);
    ShowButton(kFindRegenerate, byHand);
    // The description is built when the name step is shown or refreshed, so it reflects all the
    // steps before it.
    if (namePanel_ && current == namePanel_) namePanel_->ShowDescription(Description());
    // As long as nobody has edited the statement, it is made anew from the conditions each time
    // its step is shown or refreshed.
    if (sqlPanel_ && current == sqlPanel_ && !byHand) sqlPanel_->Regenerate();
}

std::string AFindAssistantDlg::GeneratedSqlText() const {
    AsstClauses clauses;
    clauses.fields = "*";
    clauses.tables = StatementTableName(doc_, mainTable_);
    // Counts all condition panels, including those that give no clause yet.
    clauses.conditionPanels = static_cast<int>(conditions_.size());
    for (AsstFindConditionPanel* panel : conditions_) {
        const std::string clause = panel->SqlClause();
        if (clause.empty()) continue;
        // The connective depends on the clauses already collected, not on the panel's number. If
        // the first panel is unfinished, the second one's clause opens the list without its And or
        // Or.
        clauses.conditions.push_back(clauses.conditions.empty() ? clause : (panel->IsOr() ? " OR " : " AND ") + clause);
    }
    return AsstBuildSqlText(clauses);
}

// Describes the find in words for the name step. A formula stands for itself, and unfinished
// conditions are left out without leaving an empty line.
std::string AFindAssistantDlg::Description() const {
    std::string text;
    if (type_ == kFindTypeRange) {
        if (rangePanel_) text = rangePanel_->Readable();
    } else if (FieldPanel()) {
        text = FieldPanel()->Readable();
    } else if (type_ == kFindTypeFormula) {
        if (formulaPanel_) text = formulaPanel_->Text();
    } else {
        for (AsstFindConditionPanel* panel : conditions_) {
            const std::string line = panel->Readable();
            if (line.empty()) continue;
            if (!text.empty()) text += "\r\n";
            text += line;
        }
    }
    // The order follows the conditions on a line of its own.
    const std::string order = sortPanel_ && IndexOfPanel(sortPanel_) >= 0 ? sortPanel_->Readable() : std::string();
    if (!order.empty()) text += (text.empty() ? "" : "\r\n") + order;
    return text;
}

// Numbers follow the order of the list, counted from 1. The titles are built from the numbers, so
// the frame has to fetch them again.
void AFindAssistantDlg::RenumberPanels() {
    for (size_t i = 0; i < conditions_.size(); ++i) conditions_[i]->SetNumber(static_cast<int>(i) + 1);
    RefreshPanelTitles();
}

int AFindAssistantDlg::AddConditionPanel() {
    // Remembered before the new panel joins the list, because the new one goes directly behind it
    // and before the steps for order, SQL and name.
    AsstFindConditionPanel* last = conditions_.empty() ? nullptr : conditions_.back();
    AsstFindConditionPanel* panel = NewCondition(static_cast<int>(conditions_.size()) + 1);
    conditions_.push_back(panel);
    const int index = InsertPanelAfter(last, panel);
    UpdateState();
    return index;
}

// The last remaining condition cannot be removed. The first needs its own treatment, since its
// template differs from that of the others.
void AFindAssistantDlg::RemoveCondition() {
    if (conditions_.size() < 2) return;
    ASqlAssPanel* current = GetPanel(GetCurrentIndex());
    if (current == conditions_[0]) {
        // The second condition becomes the first, without its connective.
        const int at = IndexOfPanel(conditions_[0]);
        // The content of the second condition is saved as an item and loaded into a new panel made
        // from the first template. It is null when the second has no field or operator yet.
        std::unique_ptr<AsstQueryItem> second(static_cast<AsstQueryItem*>(conditions_[1]->GetPanelData(2)));
        // Index 0 is used in both rounds: after the first erase the second condition has moved to
        // the front.
        for (int i = 0; i < 2; ++i) {
            TakeOut(conditions_[0]);
            delete conditions_[0];
            conditions_.erase(conditions_.begin());
        }
        AsstFindConditionPanel* first = NewCondition(1);
        if (second) first->LoadItem(second.get());
        conditions_.insert(conditions_.begin(), first);
        InsertPanel(at, first);
        RenumberPanels();
        SelectPanel(at);
    } else {
        const int at = GetCurrentIndex();
        // The step before is shown first, so the frame is not left showing a panel that is about
        // to be deleted.
        SelectPanel(at - 1);
        // The cast depends on the step shown being a condition. UpdateState offers the button for
        // this command only then.
        auto* panel = static_cast<AsstFindConditionPanel*>(current);
        TakeOut(panel);
        std::erase(conditions_, panel);
        delete panel;
        RenumberPanels();
    }
    // Whichever panel is now the last must be able to add a follower again.
    conditions_.back()->ClearAdded();
    UpdateState();
}

// Looks at the And group the panel is in; an Or starts a new group. With A and B or C, the list of
// B loses the field of A, and a panel still being created, not listed yet, loses the field of C.
void AFindAssistantDlg::RemoveUsedFields(const AsstFindConditionPanel* panel, HWND fields) const {
    std::vector<uint32_t> used;
    bool passed = false;
    for (AsstFindConditionPanel* other : conditions_) {
        // An Or after the panel ends its group. An Or before or at the panel discards what was
        // collected, as that belongs to an earlier group.
        if (other->IsOr()) {
            if (passed) break;
            used.clear();
        }
        if (other == panel) {
            passed = true;
            continue;
        }
        if (other->IsReady()) used.push_back(other->FieldId());
    }
    for (uint32_t field : used)
        if (const LRESULT row = ListRowOfData(fields, static_cast<LPARAM>(field)); row >= 0)
            ::SendMessageA(fields, LB_DELETESTRING, static_cast<WPARAM>(row), 0);
}

void AFindAssistantDlg::DeleteConditions() {
    for (AsstFindConditionPanel* panel : conditions_) {
        TakeOut(panel);
        delete panel;
    }
    conditions_.clear();
}

// Null for every kind other than duplicates and distinct values. The answer follows type_, so the
// kind has to be set before a caller relies on it.
AsstFindFieldPanel* AFindAssistantDlg::FieldPanel() const {
    return type_ == kFindTypeDuplicates ? duplicatesPanel_ : type_ == kFindTypeDistinct ? distinctPanel_ : nullptr;
}

void AFindAssistantDlg::DeleteFieldPanels() {
    // The loop goes over the addresses of the two members, so each is set to null after its panel
    // is deleted.
    for (AsstFindFieldPanel** panel : {&duplicatesPanel_, &distinctPanel_}) {
        TakeOut(*panel);
        delete *panel;
        *panel = nullptr;
    }
}

// Unlike SetFindType, this deletes the panels and all that was entered in them. The panel for the
// kind stays, because LoadFind and StartNew can be running inside its own command handler.
void AFindAssistantDlg::DeleteKindPanels() {
    while (GetPanelCount() > 1) RemovePanelAt(GetPanelCount() - 1);
    DeleteConditions();
    DeleteSqlPanel();
    DeleteRangePanel();
    DeleteFieldPanels();
    DeleteFormulaPanel();
    DeleteSortPanel();
    DeleteNamePanel();
}

void AFindAssistantDlg::DeleteSortPanel() {
    TakeOut(sortPanel_);
    delete sortPanel_;
    sortPanel_ = nullptr;
}

void AFindAssistantDlg::AddSortPanel() {
    // Made once and used by all kinds that offer an order, so the order survives a change of kind.
    if (!sortPanel_) sortPanel_ = new AsstFindSortPanel(this);
    AddPanel(sortPanel_);
}

void AFindAssistantDlg::DeleteFormulaPanel() {
    TakeOut(formulaPanel_);
    delete formulaPanel_;
    formulaPanel_ = nullptr;
}

void AFindAssistantDlg::DeleteRangePanel() {
    TakeOut(rangePanel_);
    delete rangePanel_;
    rangePanel_ = nullptr;
}

void AFindAssistantDlg::DeleteSqlPanel() {
    TakeOut(sqlPanel_);
    delete sqlPanel_;
    sqlPanel_ = nullptr;
}

void AFindAssistantDlg::DeleteNamePanel() {
    TakeOut(namePanel_);
    delete namePanel_;
    namePanel_ = nullptr;
}

// Drops everything entered and builds empty panels for the kind selected in the list.
void AFindAssistantDlg::StartNew() {
    DeleteKindPanels();
    SetFindType(typePanel_->ChosenType());
}

// Fills the panels from the description stored with a find. False means that nothing was loaded:
// either there is no such find or its description is of a kind not known here.
bool AFindAssistantDlg::LoadFind(const std::string& name) {
    // The label of the unnamed current find cannot be looked up by name, so the slot remembered
    // from the view is used for it.
    const bool current = name == LoadText(finds::kStringCurrentFind);
    const uint16_t index = current ? currentFind_ : finds::FindLookupByName(doc_, name.c_str());
    const finds::FindRecord* f = finds::FindAt(doc_, index);
    if (!f || !f->refCount) {
        // A name that names no stored find: said so, and a new find begins.
        finds::Services().ShowMessage(kMsgNoStoredFind, kIconInformation, name.c_str());
        StartNew();
        return false;
    }
    const auto* item = static_cast<const AsstQueryItem*>(f->assistantItem);
    // Sorts out the kinds that are edited in a single panel. -1 leaves the find to the part below,
    // which handles conditions and SQL.
    const int valueKind = !item                                     ? -1
                          : item->GetKind() == kItemRanking         ? kFindTypeRange
                          : item->GetKind() == kItemFieldSetOption ? kFindTypeDuplicates
                          : item->GetKind() == kItemFieldSet       ? kFindTypeDistinct
                          : item->GetKind() == kItemFormula        ? kFindTypeFormula
                                                                    : -1;
    if (valueKind >= 0) {
        DeleteKindPanels();
        typePanel_->SelectFind(name);
        typePanel_->ShowType(valueKind);
        // Creates the panel for the kind, which the lines below then use without testing for null.
        SetFindType(valueKind);
        if (valueKind == kFindTypeRange) rangePanel_->LoadItem(const_cast<AsstQueryItem*>(item));
        else if (valueKind == kFindTypeFormula) formulaPanel_->LoadItem(const_cast<AsstQueryItem*>(item));
        else FieldPanel()->LoadItem(const_cast<AsstQueryItem*>(item));
        namePanel_->SetName(name);
        if (sortPanel_) sortPanel_->ApplySort(f->sort);
        UpdateState();
        return true;
    }
    // Checked before any panel is deleted, so a find that cannot be shown leaves the present
    // entries as they are.
    if (!item || (item->GetKind() != kItemConditionList && item->GetKind() != kItemSqlFind)) return false;
    const bool sql = item->GetKind() == kItemSqlFind;
    // An SQL find carries a list of conditions inside its item, so both kinds are read through the
    // same pointer. The list still belongs to the find.
    const AsstConditionListItem* list =
        sql ? &static_cast<const AsstSqlFindItem*>(item)->conditions : static_cast<const AsstConditionListItem*>(item);
    const int type = sql ? kFindTypeSql : kFindTypeConditions;
    DeleteKindPanels();
    typePanel_->SelectFind(name);
    typePanel_->ShowType(type);
    // The panels are made before SetFindType, which adds them to the frame and would start with
    // one empty condition if it found none.
    for (size_t i = 0; i < list->conditions.size(); ++i) {
        AsstFindConditionPanel* panel = NewCondition(static_cast<int>(i) + 1);
        conditions_.push_back(panel);
        panel->LoadItem(list->conditions[i].get());
    }
    SetFindType(type);
    // Loading marks each condition as followed by another, which is wrong only for the last, so
    // its Add button is given back.
    if (!conditions_.empty()) conditions_.back()->ClearAdded();
    if (sql && !static_cast<const AsstSqlFindItem*>(item)->text.empty())
        sqlPanel_->SetText(static_cast<const AsstSqlFindItem*>(item)->text, true);
    namePanel_->SetName(name);
    if (sortPanel_) sortPanel_->ApplySort(f->sort);
    UpdateState();
    return true;
}

// Compiles the conditions through a programmatic find, which gets a slot of its own, and then
// moves the result into the slot given.
bool AFindAssistantDlg::BuildConditions(finds::FindRecord* slot, const std::string& name) {
    if (sorts::FindBeginProgrammatic(doc_) != 1) return false;
    // The panels enter their conditions in order. The order matters, because an Or opens a new
    // request and the conditions after it go there.
    for (AsstFindConditionPanel* panel : conditions_) panel->GetPanelData(3);
    const uint16_t made = sorts::FindProgFinish();
    finds::FindRecord* p = finds::FindAt(doc_, made);
    if (!p) return false;
    // The slot takes what the programmatic find compiled; its request
    // matrix goes with the programmatic find.
    slot->kind = kKindAssistant;
    slot->specialKind = p->specialKind;
    // Each pointer is exchanged for null, so it has one owner at any time and releasing the
    // programmatic find does not free what the slot has taken.
    slot->specialKeys = std::exchange(p->specialKeys, nullptr);
    slot->engineFind = std::exchange(p->engineFind, nullptr);
    slot->fieldList = std::exchange(p->fieldList, nullptr);
    slot->sort = std::exchange(p->sort, nullptr);
    slot->topKey = std::exchange(p->topKey, nullptr);
    slot->topType = p->topType;
    slot->topCount = p->topCount;
    slot->topGroupField = p->topGroupField;
    // Comes after the last field has been read from the record, which may not be used once it is
    // released.
    finds::FindRelease(doc_, made);
    slot->sortTable = mainTable_;
    finds::FindCopyName(slot->name, name.c_str());
    // The description repeats the conditions as they were entered. The compiled find serves the
    // search, the description serves LoadFind.
    auto description = std::make_unique<AsstConditionListItem>();
    for (AsstFindConditionPanel* panel : conditions_)
        if (auto* c = static_cast<AsstFieldConditionItem*>(panel->GetPanelData(2)))
            description->conditions.emplace_back(c);
    // Stored as a pointer to the base item, the type LoadFind reads it back as before it asks for
    // the kind.
    slot->assistantItem = static_cast<AsstQueryItem*>(description.release());
    return slot->engineFind != nullptr;
}

bool AFindAssistantDlg::BuildFromSql(finds::FindRecord* slot, const std::string& name) {
    if (!sqlPanel_) return false;
    // A generated statement was last written when its step was shown, and the conditions may have
    // changed since, so it is made anew.
    if (!sqlPanel_->Edited()) sqlPanel_->Regenerate();
    // Works on a copy: line breaks become blanks for the conversion only, while the description
    // below keeps the statement as it was typed.
    std::string text = sqlPanel_->Text();
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    EngineFind* find = nullptr;
    if (SQLToFnd(doc_, text.c_str(), mainTable_, &find) != 0 || !find) {
        if (find) FndFree(find);
        finds::Services().ShowMessage(kMsgNotAFind, kIconStop, nullptr);
        return false;
    }
    slot->kind = kKindAssistant;
    slot->sortTable = mainTable_;
    slot->engineFind = find;
    finds::FindCopyName(slot->name, name.c_str());
    // The description holds the conditions, and the statement when it was
    // typed by hand.
    auto description = std::make_unique<AsstSqlFindItem>();
    for (AsstFindConditionPanel* panel : conditions_)
        if (auto* c = static_cast<AsstFieldConditionItem*>(panel->GetPanelData(2)))
            description->conditions.conditions.emplace_back(c);
    // The text is stored only when typed by hand. LoadFind takes an empty text to mean a generated
    // statement.
    if (sqlPanel_->Edited()) description->text = sqlPanel_->Text();
    slot->assistantItem = static_cast<AsstQueryItem*>(description.release());
    return true;
}

bool AFindAssistantDlg::BuildRange(finds::FindRecord* slot, const std::string& name) {
    if (!rangePanel_ || !rangePanel_->IsReady()) return false;
    // The find record counts the four choices from 1, the list from 0: the first row, 0, is stored
    // as 1.
    const int choice = rangePanel_->Choice() + 1;
    const uint32_t field = rangePanel_->FieldId();
    // The wanted records have to come first in the order of the key: ascending for the lowest
    // values, descending for the highest.
    const uint32_t ascending = choice == finds::kLowestCount || choice == finds::kLowestPercent ? 1 : 0;
    ExpressionList* key = sorts::SortListFromFields(doc_, &field, 1, &ascending, 1);
    if (!key) return false;
    slot->kind = kKindAssistant;
    slot->sortTable = mainTable_;
    slot->topKey = key;
    slot->topType = static_cast<uint8_t>(choice);
    // Fits into 16 bits, since Count stops at 65535 and a percentage at 100.
    slot->topCount = static_cast<uint16_t>(rangePanel_->Amount());
    finds::FindCopyName(slot->name, name.c_str());
    slot->assistantItem = static_cast<AsstQueryItem*>(rangePanel_->GetPanelData(2));
    return true;
}

bool AFindAssistantDlg::BuildFieldValues(finds::FindRecord* slot, const std::string& name) {
    AsstFindFieldPanel* panel = FieldPanel();
    if (!panel || !panel->IsReady()) return false;
    const std::vector<uint32_t> fields = panel->Chosen();
    // The direction is the same for each field, as only equal values matter and not which comes
    // first.
    const uint32_t ascending = 1;
    ExpressionList* keys =
        sorts::SortListFromFields(doc_, fields.data(), static_cast<uint32_t>(fields.size()), &ascending, 1);
    if (!keys) return false;
    slot->kind = kKindAssistant;
    slot->sortTable = mainTable_;
    slot->specialKeys = keys;
    // The kind of find decides first. The option to leave out the first record is asked for
    // duplicates alone.
    slot->specialKind = type_ == kFindTypeDistinct ? finds::kSpecialDistinct
                        : panel->ButFirst()        ? finds::kSpecialDuplicatesButFirst
                                                   : finds::kSpecialDuplicates;
    finds::FindCopyName(slot->name, name.c_str());
    slot->assistantItem = static_cast<AsstQueryItem*>(panel->GetPanelData(2));
    return true;
}

// The find is compiled from the formula's text, while the description gets the compiled code in
// its own block. A formula that cannot serve as a find is reported, and the dialog stays open.
bool AFindAssistantDlg::BuildFormula(finds::FindRecord* slot, const std::string& name) {
    if (!formulaPanel_) return false;
    EngineFind* find = nullptr;
    if (finds::FindCompileFormula(doc_, formulaPanel_->Text().c_str(), mainTable_, &find) != 0 || !find) {
        finds::Services().ShowMessage(kMsgNotAFind, kIconStop, nullptr);
        return false;
    }
    slot->kind = kKindAssistant;
    slot->sortTable = mainTable_;
    slot->engineFind = find;
    finds::FindCopyName(slot->name, name.c_str());
    slot->assistantItem = static_cast<AsstQueryItem*>(formulaPanel_->GetPanelData(2));
    return true;
}

// Returning without EndModal leaves the dialog open with all its entries, which is what happens
// after a missing name, a name already taken or a failed build.
void AFindAssistantDlg::BuildAndRun() {
    finds::FindServices& services = finds::Services();
    const std::string name = namePanel_ ? namePanel_->Name() : std::string();
    // A find that is not run at once would be lost without a name. A find of all records stores
    // nothing, so it needs none.
    if (!start_.run && name.empty() && type_ != kFindTypeAllRecords) {
        services.ShowMessage(kMsgFindNeedsName, kIconStop, nullptr);
        return;
    }
    const std::string chosenName = typePanel_->ChosenNamedFind();
    uint16_t chosen = finds::kNoFind;
    if (!chosenName.empty())
        chosen = chosenName == LoadText(finds::kStringCurrentFind) ? currentFind_
                                                                   : finds::FindLookupByName(doc_, chosenName.c_str());
    if (!name.empty()) {
        // The name may be new or may be the one of the find being changed. If it belongs to
        // another find, the name step is shown and nothing has been touched yet.
        const uint16_t other = finds::FindLookupByName(doc_, name.c_str());
        if (other != finds::kNoFind && other != chosen) {
            if (namePanel_) SelectPanel(IndexOfPanel(namePanel_));
            services.ShowMessage(kMsgFindNameOfOther, kIconInformation, name.c_str());
            return;
        }
    }
    // The slot: the view's current find, else the named find chosen, else
    // a new one. A find it held is kept aside until the build is done.
    uint16_t slot = finds::FindAt(doc_, currentFind_) ? currentFind_ : chosen;
    if (!finds::FindAt(doc_, slot)) slot = finds::FindNewSlot(doc_, false);
    finds::FindRecord* record = finds::FindAt(doc_, slot);
    if (!record) return;
    // A slot with holders has content worth saving. A slot just made has none, and nothing is put
    // back into it later.
    const bool held = record->refCount != 0;
    const bool hadName = record->name[0] != 0;
    finds::FindRecord saved{};
    if (held) saved = TakeContent(record);
    // A hold of the build's own, so the slot cannot be freed while it is being filled and run.
    // Both ways out below release it once.
    finds::FindAddRef(doc_, slot);

    bool built = true;
    bool run = start_.run;
    if (type_ == kFindTypeConditions) {
        built = BuildConditions(finds::FindAt(doc_, slot), name);
    } else if (type_ == kFindTypeSql) {
        built = BuildFromSql(finds::FindAt(doc_, slot), name);
    } else if (type_ == kFindTypeRange) {
        built = BuildRange(finds::FindAt(doc_, slot), name);
    } else if (type_ == kFindTypeDuplicates || type_ == kFindTypeDistinct) {
        built = BuildFieldValues(finds::FindAt(doc_, slot), name);
    } else if (type_ == kFindTypeFormula) {
        built = BuildFormula(finds::FindAt(doc_, slot), name);
    } else if (type_ == kFindTypeAllRecords) {
        // Showing all records means running no find. The flag is cleared so that the step below
        // does not run the slot as well.
        host_.RunFind(finds::kNoFind);
        run = false;
    }
    // The order chosen goes into the find; without one a find keeps what
    // its build gave it.
    if (built && type_ != kFindTypeAllRecords && sortPanel_)
        if (const ExpressionList* order = sortPanel_->Sort())
            if (finds::FindRecord* r = finds::FindAt(doc_, slot)) {
                // The panel keeps its own order for another try, so the find gets a copy. An order
                // left by the build is freed before it is replaced.
                ExpressionList* copy = sorts::SortListCopy(order);
                if (r->sort) exprDelS(r->sort);
                r->sort = copy;
                built = copy != nullptr;
            }
    // A find over field values that replaces another works on what that
    // find found: it keeps its conditions.
    const bool overValues = type_ == kFindTypeRange || type_ == kFindTypeDuplicates || type_ == kFindTypeDistinct;
    if (built && overValues && held && saved.engineFind)
        if (finds::FindRecord* r = finds::FindAt(doc_, slot)) {
            // Copied, not moved: if the run fails, the saved content goes back into the slot and
            // still needs its own conditions.
            r->engineFind = FndCopyList(saved.engineFind);
            if (saved.fieldList)
                r->fieldList = static_cast<uint32_t*>(schema::DocHeapBlockCopy(saved.fieldList, doc_->segment));
            built = r->engineFind != nullptr;
        }
    int status = built ? 0 : -1;
    if (built && run) {
        // While the find runs, WindowProc keeps the mouse away from the dialog, so a second click
        // cannot start another build.
        busy_ = true;
        status = host_.RunFind(slot);
        busy_ = false;
    }
    // Looked up again by its index, as the pointer was taken before the build and the run.
    record = finds::FindAt(doc_, slot);
    if (status == 0) {
        // The find is done, so the content set aside is no longer needed and is freed.
        finds::FindClear(&saved);
        if (type_ != kFindTypeAllRecords) RecordFindStep(slot);
        const bool hasName = record->name[0] != 0;
        // A name counts as one holder of the slot. When a named find loses its name that hold is
        // released, and when an unnamed one gains a name a hold is added.
        if (hadName && !hasName) finds::FindRelease(doc_, slot);
        if (!hadName && hasName) finds::FindAddRef(doc_, slot);
        if (hadName != hasName) services.DocSetChanged(doc_);
        // Gives up the hold taken before the build. What remains are the holds of the name and of
        // the view.
        finds::FindRelease(doc_, slot);
        host_.PrepareView();
        EndModal(IDOK);
        return;
    }
    // The hold is released first. A slot nobody else holds is freed by this, while a slot that
    // held a find gets its old content back below.
    finds::FindRelease(doc_, slot);
    host_.PrepareView();
    // Looked up once more after the release, and only when there was content to restore.
    if (held && (record = finds::FindAt(doc_, slot)) != nullptr) PutContentBack(record, saved);
    if (status == kMsgNothingFound) {
        const int answer =
            services.ShowMessage(kMsgNothingFound, MB_YESNO | MB_DEFBUTTON2 | kIconQuestion, nullptr);
        // Yes leaves the dialog open so that the find can be changed. Any other answer closes it.
        if (answer != IDYES) {
            if (!name.empty()) services.ShowMessage(kMsgNamedFindKept, kIconExclamation, nullptr);
            EndModal(IDOK);
        }
    }
}

BOOL AFindAssistantDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case IDOK: BuildAndRun(); return TRUE;
    case kFindRemoveCondition: RemoveCondition(); return TRUE;
    case kFindRegenerate:
        if (sqlPanel_) sqlPanel_->Regenerate();
        // The statement is generated again, so the tabs of the conditions come back on and the
        // button for this command disappears.
        UpdateState();
        return TRUE;
    default: break;
    }
    return ASqlAssPanelFrame::OnCommand(wParam, lParam);
}

LRESULT AFindAssistantDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // HTERROR tells the system that the pointer is over no usable part of the window, so clicks do
    // nothing while a find is running.
    if (message == WM_NCHITTEST && busy_) return HTERROR;
    return ASqlAssPanelFrame::WindowProc(message, wParam, lParam);
}

// Without a view that has a document there is nothing to search, and the result is the same as if
// the user had cancelled.
int AsstRunFindAssistant(HWND owner, const FindAssistantStart& start, FindAssistantHost& host) {
    finds::FindView view;
    if (!CurrentView(&view)) return IDCANCEL;
    AFindAssistantDlg dialog(owner ? CWnd::FromHandle(owner) : nullptr, start, host);
    return static_cast<int>(dialog.DoModal());
}

}  // namespace asst
