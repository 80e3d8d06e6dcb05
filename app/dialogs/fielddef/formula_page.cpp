/*
 * Edits a formula as text, either as a page of the field definition dialog or alone in the modal
 * dialog of FormulaDlgRun. The lists of fields, operators and functions insert into the edit, and
 * each change is compiled afresh to choose the icon shown. Load attaches a FormulaBlock, which
 * points to the caller's document and formula, and Store compiles the text once more and swaps the
 * result in. The block's standAlone flag decides whether the page reports to the field definition
 * dialog or sends OK and Cancel to its parent. While filling_ is set, text the page puts in itself
 * is not taken for typing.
 */
#include <cstring>
#include <string>
#include <vector>

#include "dialog_kit.h"
#include "engine_start.h"
#include "field_def_dialog.h"
#include "formulas.h"
#include "list_fill.h"
#include "locale_settings.h"
#include "message_box.h"
#include "option_pages.h"
#include "page_text.h"
#include "platform/win_controls.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "schema.h"
#include "names.h"
#include "app_state.h"

namespace {

enum : int {
    kTables = 270,
    kFields = 271,
    kOperators = 272,
    kFunctions = 273,
    kEdit = 274,
    kIcon = 275,
    kCategories = 276,
    kSyntax = 277,
};
inline constexpr int kIconBad = 29979;
inline constexpr int kIconGood = 29980;
inline constexpr int kFirstOperator = 51;
inline constexpr int kLastOperator = 62;
inline constexpr int kFirstCategory = 1197;
inline constexpr int kCategoryCount = 9;
inline constexpr int kPlaceholder = 1210;
inline constexpr int kFirstSyntax = 1211;
inline constexpr int kMsgFormulaEmpty = 32865;
inline constexpr int kMsgFormulaBad = 32866;
inline constexpr int kMsgFormulaLocked = 55648;
inline constexpr int kFormulaDialogTemplate = 26393;
inline constexpr int kFormulaPageTemplate = 32695;
inline constexpr size_t kOptionsTextMax = 253;
// Posted by the page to itself to put a locked formula's text back.
inline constexpr UINT kMsgRestoreFormula = WM_APP + 0x274;

// Can be null, so callers test it before use.
const ExpressionSettingsRecord* Settings() {
    return static_cast<const ExpressionSettingsRecord*>(app::EngineStarted().exprSettings);
}

// Empty when the settings, the language library or the string is missing.
std::string ExprString(int id) {
    const ExpressionSettingsRecord* settings = Settings();
    char text[512] = {};
    if (settings && settings->languageLibrary) LoadStringA(settings->languageLibrary, static_cast<UINT>(id), text, sizeof text);
    return text;
}


// The argument count of a function's list item (0xFFFF: any).
uint32_t ArgumentCount(LPARAM data) { return static_cast<uint32_t>(data) & 0xFFFFu; }
// A function's item data holds its index in the upper 16 bits and its argument count in the lower.
// Index 5 with 2 arguments is stored as 327682, which splits back into 5 and 2.
int FunctionIndex(LPARAM data) { return static_cast<int>((static_cast<uint32_t>(data) >> 16) & 0xFFFFu); }

}  // namespace

// With 1 the caller owns the compiled formula and must free it. With 0 the pointer is null and the
// user has already been told why.
int FormulaPageCheck(DocumentRecord* doc, const char* text, uint8_t** formula, uint16_t table) {
    *formula = nullptr;
    if (!text || !*text) {
        app::ShowMessageId(kMsgFormulaEmpty, MB_ICONHAND, {});
        return 0;
    }
    // A zero status without a formula counts as failure too, and anything left by a failed compile
    // is freed.
    if (schema::FormulaCompile(text, doc, table, 0, formula) != 0 || !*formula) {
        if (*formula) schema::FormulaFree(*formula);
        *formula = nullptr;
        app::ShowMessageId(kMsgFormulaBad, MB_ICONHAND, {});
        return 0;
    }
    return 1;
}

// The block is borrowed, not owned, and has to live as long as the page uses it.
FormulaPage::FormulaPage(UINT templateId, CWnd* parent, FormulaBlock* block)
    : FieldOptionPage(templateId, parent, kChangeFormula), block_(block) {}

FormulaPage::~FormulaPage() = default;

BOOL FormulaPage::OnInitDialog() {
    const BOOL result = FieldOptionPage::OnInitDialog();
    HINSTANCE resources = app::App().resources;
    // Both icons must be loaded before Load runs, because it ends up in ShowCompiles, which picks
    // one of them.
    bad_ = LoadIconA(resources, MAKEINTRESOURCE(kIconBad));
    good_ = LoadIconA(resources, MAKEINTRESOURCE(kIconGood));
    ::SendDlgItemMessageA(m_hWnd, kIcon, STM_SETICON, reinterpret_cast<WPARAM>(bad_), 0);
    DocumentRecord* doc = block_ && block_->document ? *block_->document : nullptr;
    // A row is selected at once because ContextTable reads the table for field names and compiling
    // from this combo.
    ListFillTables(doc, ::GetDlgItem(m_hWnd, kTables), 0);
    ::SendDlgItemMessageA(m_hWnd, kTables, CB_SETCURSEL, 0, 0);
    HWND operators = ::GetDlgItem(m_hWnd, kOperators);
    if (ListFillStringRange(operators, kFirstOperator, kLastOperator) != 0) {
        app::FatalMessageBox(3);
        return result;
    }
    if (const ExpressionSettingsRecord* settings = Settings()) {
        LPARAM data = 48;
        // The number moves on only for words really added, so empty ones leave no gap.
        for (const char* word : settings->wordOperators) {
            if (!word || !*word) continue;
            const LRESULT index = ::SendMessageA(operators, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(word));
            ::SendMessageA(operators, LB_SETITEMDATA, static_cast<WPARAM>(index), data++);
        }
    }
    HWND categories = ::GetDlgItem(m_hWnd, kCategories);
    // FillFunctions gets the combo's row as its category, so the rows have to stay in this order.
    // Row 0 applies no filter.
    for (int i = 0; i < kCategoryCount; ++i) {
        const std::string name = ExprString(kFirstCategory + i);
        ::SendMessageA(categories, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    ::SendMessageA(categories, CB_SETCURSEL, 0, 0);
    FillFunctions(0);
    // Comes last because it reads the table combo and the icons set up above.
    Load(block_);
    return result;
}

// The chosen table serves both as the source of the field list and as the context in which the
// text is compiled.
uint16_t FormulaPage::ContextTable() const {
    return ListChosenTable(::GetDlgItem(m_hWnd, kTables));
}

void FormulaPage::FillFields() {
    DocumentRecord* doc = block_ && block_->document ? *block_->document : nullptr;
    AFieldDefMainDlg* dialog = Dialog();
    if (dialog && !block_->standAlone && ContextTable() == dialog->TableId()) dialog->StoreGridOrder(2);
    ListFillFields(doc, ContextTable(), m_hWnd, kFields, 64);
}

// Rebuilds the function list for one category, or for all of them with 0. Empty names and names
// that start with the byte 1 are left out.
void FormulaPage::FillFunctions(int category) {
    HWND list = ::GetDlgItem(m_hWnd, kFunctions);
    ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
    const ExpressionSettingsRecord* settings = Settings();
    if (!settings) return;
    for (int i = 0; i < kBuiltinFunctionCount; ++i) {
        const char* name = settings->functionNames[i];
        if (!name || !*name || name[0] == '\1') continue;
        const int32_t group = settings->functionGroups[i];
        // Category n stands for bit n - 1, so category 3 is compared with 4. The test is for
        // equality, not for a shared bit.
        if (category > 0 && FunctionCategoryBits(group) != (1u << (category - 1))) continue;
        const LRESULT index = ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        // The function's own index is stored because filtering makes the row number differ from
        // it.
        const LPARAM data = static_cast<LPARAM>((static_cast<uint32_t>(i) << 16) | FunctionArgumentWord(group));
        ::SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(index), data);
    }
}

void FormulaPage::ShowSyntax() {
    const LRESULT selected = ::SendDlgItemMessageA(m_hWnd, kFunctions, LB_GETCURSEL, 0, 0);
    if (selected < 0) return;
    const LPARAM data = ::SendDlgItemMessageA(m_hWnd, kFunctions, LB_GETITEMDATA, static_cast<WPARAM>(selected), 0);
    // The syntax strings follow the function indexes: function 5 uses string 1216.
    std::string syntax = ExprString(kFirstSyntax + FunctionIndex(data));
    const std::string placeholder = ExprString(kPlaceholder);
    // The placeholder string's first character marks where an argument separator belongs; each
    // occurrence becomes the separator of the current locale.
    if (!placeholder.empty())
        for (char& c : syntax)
            if (c == placeholder[0]) c = app::Locale().listSep;
    SetItemText(kSyntax, syntax);
}

// Attaches a block and shows its formula; null only detaches the page, after which typing is
// ignored.
void FormulaPage::Load(void* block) {
    block_ = static_cast<FormulaBlock*>(block);
    if (!block_) return;
    // Lifts the read-only state that OnEditChange may have set for an earlier locked formula.
    HWND edit = ::GetDlgItem(m_hWnd, kEdit);
    ::SendMessageA(edit, EM_SETREADONLY, FALSE, 0);
    // Must come before the formula is turned into text if the list is to match the table chosen in
    // the combo.
    FillFields();
    DocumentRecord* doc = block_->document ? *block_->document : nullptr;
    const uint8_t* formula = block_->formula ? *block_->formula : nullptr;
    // Setting the text can raise EN_CHANGE at once. Without the flag that would count as a user's
    // change, or set off the message for a locked formula.
    filling_ = true;
    if (formula) {
        SetItemText(kEdit, FormulaDisplayText(doc, formula, ContextTable()));
        ::SendMessageA(edit, EM_SETSEL, 0, -1);
    } else if (::GetWindowTextLengthA(edit) > 0) {
        ::SendMessageA(edit, EM_SETSEL, 0, -1);
        // The block has no formula but the edit still holds text, which is kept, selected and
        // counted as a change.
        CountChange();
    }
    filling_ = false;
    if (block_->standAlone && ::GetWindowTextLengthA(edit) == 0) ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), FALSE);
    ShowCompiles();
    ::SetFocus(edit);
    if (!block_->standAlone) {
        // The field definition dialog gets the text as its options text, cut to 253 characters.
        std::string text = ItemText(kEdit);
        if (text.size() > kOptionsTextMax) text.resize(kOptionsTextMax);
        SendOptionsText(&text, kChangeFormula);
    }
}

// The silent counterpart of FormulaPageCheck: it only answers yes or no and frees what it
// compiled. An empty text does not count as compiling.
bool FormulaPage::Compiles(const std::string& text) {
    if (text.empty()) return false;
    DocumentRecord* doc = block_ && block_->document ? *block_->document : nullptr;
    uint8_t* compiled = nullptr;
    const int status = schema::FormulaCompile(text.c_str(), doc, ContextTable(), 0, &compiled);
    if (compiled) schema::FormulaFree(compiled);
    return status == 0 && compiled;
}

void FormulaPage::OnEditChange() {
    if (filling_ || !block_) return;
    HWND edit = ::GetDlgItem(m_hWnd, kEdit);
    // The lock matters only inside the field definition dialog; the page standing alone ignores
    // it.
    if (block_->lock && !block_->standAlone) {
        if (block_->lock == kLockReadOnly) return;
        // A locked field's formula: say so once, put the formula back and
        // keep the edit read-only.
        block_->lock = kLockReadOnly;
        ::SendMessageA(edit, EM_SETREADONLY, TRUE, 0);
        // The lock state has already been changed, so a further edit change that arrives while the
        // box is open returns at once.
        app::ShowMessageId(kMsgFormulaLocked, MB_ICONHAND, {});
        // The edit may still be inside its own text change: the formula's
        // text goes back once that is over.
        ::PostMessageA(m_hWnd, kMsgRestoreFormula, 0, 0);
        return;
    }
    CountChange();
    ShowCompiles();
}

// Compiles the whole text each time it is called. Standing alone, OK is available only while the
// text compiles.
void FormulaPage::ShowCompiles() {
    const bool compiles = Compiles(ItemText(kEdit));
    ::SendDlgItemMessageA(m_hWnd, kIcon, STM_SETICON, reinterpret_cast<WPARAM>(compiles ? good_ : bad_), 0);
    if (block_ && block_->standAlone) ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), compiles ? TRUE : FALSE);
}

// Inserts the selected row at the caret or over the selected text. The leading space keeps it
// apart from what stands before it.
void FormulaPage::InsertFromList(int listId) {
    // A locked formula that has said so is read-only for the lists too.
    if (block_ && block_->lock == kLockReadOnly && !block_->standAlone) return;
    HWND list = ::GetDlgItem(m_hWnd, listId);
    const LRESULT selected = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (selected < 0) return;
    const LPARAM data = ::SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(selected), 0);
    std::string text = " ";
    size_t caret = 0;  // from the end of the inserted text, backwards
    // A field row carries the field's id, and the name is built from that instead of from the
    // row's text.
    if (listId == kFields) {
        char name[300] = {};
        DocumentRecord* doc = block_ && block_->document ? *block_->document : nullptr;
        schema::FldGetDisplayName(doc, static_cast<uint32_t>(data), name, sizeof name, 136);
        text += name;
    } else {
        const LRESULT length = ::SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(selected), 0);
        std::vector<char> item(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
        ::SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(item.data()));
        text += item.data();
        if (listId == kFunctions) {
            const uint32_t count = ArgumentCount(data);
            text += '(';
            // Three arguments with a comma as separator give a name followed by (,,) and a caret 3
            // back from the end, just after the opening bracket. One argument, more than 10 or an
            // open number give empty brackets with the caret between them, and no arguments leave
            // it behind them.
            if (count >= 2 && count <= 10) {
                const std::string separators(count - 1, app::Locale().listSep);
                text += separators;
                caret = separators.size() + 1;
            } else if (count != 0) {
                caret = 1;
            }
            text += ')';
        }
    }
    HWND edit = ::GetDlgItem(m_hWnd, kEdit);
    ::SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
    // EM_REPLACESEL leaves the caret behind the inserted text, so the wanted place is counted back
    // from there.
    DWORD start = 0, end = 0;
    ::SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const DWORD at = end >= caret ? static_cast<DWORD>(end - caret) : 0;
    ::SendMessageA(edit, EM_SETSEL, at, at);
    ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    ::SetFocus(edit);
    // Checks the finished text directly instead of relying on the edit's own change notice.
    OnEditChange();
}

LRESULT FormulaPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The second half of OnEditChange's answer to a locked formula. The flag keeps this text
    // change from being handled as typing.
    if (message == kMsgRestoreFormula && block_) {
        DocumentRecord* doc = block_->document ? *block_->document : nullptr;
        filling_ = true;
        SetItemText(kEdit, FormulaDisplayText(doc, block_->formula ? *block_->formula : nullptr, ContextTable()));
        filling_ = false;
        return 0;
    }
    return FieldOptionPage::WindowProc(message, wParam, lParam);
}

BOOL FormulaPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case kEdit:
        if (code == EN_CHANGE) OnEditChange();
        return TRUE;
    case kFields:
    case kOperators:
    case kFunctions:
        if (code == LBN_DBLCLK) {
            // Has to run first, because InsertFromList clears the selection that ShowSyntax reads.
            if (id == kFunctions) ShowSyntax();
            InsertFromList(id);
        } else if (code == LBN_SELCHANGE && id == kFunctions) {
            ShowSyntax();
        }
        return TRUE;
    case kCategories:
        if (code == CBN_SELCHANGE)
            FillFunctions(static_cast<int>(::SendDlgItemMessageA(m_hWnd, kCategories, CB_GETCURSEL, 0, 0)));
        return TRUE;
    case kTables:
        if (code == CBN_SELCHANGE) FillFields();
        return TRUE;
    case IDCANCEL:
        // Only the dialog that hosts the page alone is told of Cancel; elsewhere the command is
        // swallowed.
        if (block_ && block_->standAlone) ::SendMessageA(::GetParent(m_hWnd), WM_COMMAND, IDCANCEL, 0);
        return TRUE;
    default: break;
    }
    return FieldOptionPage::OnCommand(wParam, lParam);
}

// Compiles only to find out whether the text is acceptable. FormulaPageCheck tells the user when
// it is not, and the caller's formula stays as it is.
BOOL FormulaPage::Validate() {
    uint8_t* compiled = nullptr;
    DocumentRecord* doc = block_ && block_->document ? *block_->document : nullptr;
    const int ok = FormulaPageCheck(doc, ItemText(kEdit).c_str(), &compiled, ContextTable());
    if (compiled) schema::FormulaFree(compiled);
    return ok;
}

void FormulaPage::Discard() {
    ::SendDlgItemMessageA(m_hWnd, kTables, CB_SHOWDROPDOWN, FALSE, 0);
    FieldOptionPage::Discard();
}

// On a bad text the old formula is kept and, inside the field definition dialog, editAccepted is
// set to 0. On a good one the compiled formula passes to the caller's pointer.
void FormulaPage::Store() {
    AFieldDefMainDlg* dialog = block_ && !block_->standAlone ? Dialog() : nullptr;
    DocumentRecord* doc = block_ && block_->document ? *block_->document : nullptr;
    uint8_t* compiled = nullptr;
    if (!block_ || !FormulaPageCheck(doc, ItemText(kEdit).c_str(), &compiled, ContextTable())) {
        if (dialog) dialog->Edit().editAccepted = 0;
        return;
    }
    if (dialog) {
        dialog->Edit().editAccepted = 1;
        // The running-summary flag sits in the fourth byte of a compiled formula and is carried
        // over from the one being replaced, with the summary formula preferred as its source. This
        // must happen before the old formula is freed below, as both may be the same memory.
        const uint8_t* replaced = block_->summaryFormula ? block_->summaryFormula : *block_->formula;
        if (replaced && (replaced[3] & kSummaryRunning)) compiled[3] |= kSummaryRunning;
    }
    if (block_->formula) {
        if (*block_->formula) schema::FormulaFree(*block_->formula);
        *block_->formula = compiled;
    } else {
        // With no place to store the result, it is freed here so that it does not leak.
        schema::FormulaFree(compiled);
    }
    if (dialog) {
        Accept();
    } else if (block_->standAlone) {
        ::SendMessageA(::GetParent(m_hWnd), WM_COMMAND, IDOK, 0);
    }
}

// ---- the formula dialog

namespace {

// A frame that holds a single FormulaPage. The block belongs to the caller and must outlive the
// dialog.
class FormulaDialog : public ASuperDialog {
public:
    FormulaDialog(CWnd* parent, FormulaBlock* block) : ASuperDialog(kFormulaDialogTemplate, parent), block_(block) {}
    BOOL OnInitDialog() override {
        const BOOL result = DlgInitTabBox(this);
        page_ = std::make_unique<FormulaPage>(kFormulaPageTemplate, this, block_);
        // Without its page the dialog is of no use, so it ends as cancelled and FormulaDlgRun
        // returns 0.
        if (!page_->CreatePage(this)) {
            EndModal(IDCANCEL);
            return result;
        }
        ::SetWindowPos(page_->m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        page_->ShowWindow(SW_SHOW);
        // FALSE tells Windows that the focus is already set, so it stays in the formula edit where
        // Load put it.
        return FALSE;
    }
    FormulaPage* Page() { return page_.get(); }

private:
    FormulaBlock* block_;
    std::unique_ptr<FormulaPage> page_;
};

}  // namespace

// On OK the formula behind the pointer is freed and replaced by the new one, which the caller then
// owns; one passed in serves as the starting text. The block can point to locals because DoModal
// returns only after the dialog has closed.
int FormulaDlgRun(HWND parent, DocumentRecord* doc, uint8_t** formula, void** summary) {
    DocumentRecord* document = doc;
    FormulaBlock block;
    block.document = &document;
    block.formula = formula;
    block.summary = summary;
    block.standAlone = 1;
    FormulaDialog dialog(parent ? CWnd::FromHandle(parent) : nullptr, &block);
    return dialog.DoModal() == IDOK ? 1 : 0;
}
