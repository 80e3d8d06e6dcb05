/*
 * Runs the option pages of the field definition dialog: shared handling of the four page messages,
 * then the page for a variable's type and value. A load fills the controls from the caller's
 * block, and later edits raise a change count and rewrite the options text. A store checks the
 * input, replaces the value in the block and then calls Accept, which reports the edit to the
 * dialog. The outcome travels back through the dialog's editAccepted flag, which StoreAndHide
 * reads to decide whether the page may close.
 */
#include "option_pages.h"
#include "page_text.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "error_report.h"
#include "field_def_dialog.h"
#include "field_values.h"
#include "list_controls.h"
#include "measurements.h"
#include "message_box.h"
#include "msg_args.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "schema.h"

// ---- FieldOptionPage

LRESULT FieldOptionPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Load and discard answer 1 whatever happens inside them; validate and store pass on their
    // result, where 0 means refused.
    switch (message) {
    case kMsgPageLoad: Load(reinterpret_cast<void*>(lParam)); return 1;
    case kMsgPageValidate: return Validate();
    case kMsgPageDiscard: Discard(); return 1;
    case kMsgPageStore: return StoreAndHide();
    default: break;
    }
    return ASubDialog::WindowProc(message, wParam, lParam);
}

AFieldDefMainDlg* FieldOptionPage::Dialog() const {
    // FromHandlePermanent finds only windows that already have a lasting CWnd object, and the cast
    // rejects parents of another class, so callers must expect null.
    return m_hWnd ? dynamic_cast<AFieldDefMainDlg*>(CWnd::FromHandlePermanent(::GetParent(m_hWnd))) : nullptr;
}

void FieldOptionPage::Discard() {
    changes_ = 0;
    ShowWindow(SW_HIDE);
}

LRESULT FieldOptionPage::StoreAndHide() {
    // A hidden page has nothing to store and answers 1, which lets the sender carry on.
    if (!::IsWindowVisible(m_hWnd)) return 1;
    Store();
    AFieldDefMainDlg* dialog = Dialog();
    // Store returns nothing, so the flag tells whether the edit went through. Accept may already
    // have cleared the count; setting it to 1 makes the next store report the edit again, and the
    // page stays visible.
    if (dialog && !dialog->Edit().editAccepted) {
        changes_ = 1;
        return 0;
    }
    ShowWindow(SW_HIDE);
    return 1;
}

void FieldOptionPage::Accept() {
    AFieldDefMainDlg* dialog = Dialog();
    if (!dialog) return;
    if (changes_ > 0) {
        // The count is cleared before the message goes out. SendMessage returns after the dialog
        // has handled the command, so editAccepted can be read straight afterwards. Without edits
        // no command is sent and the flag is set directly.
        changes_ = 0;
        ::SendMessageA(dialog->m_hWnd, WM_COMMAND, MAKEWPARAM(kCmdCommitRow, changeCode_), 0);
    } else {
        dialog->Edit().editAccepted = 1;
    }
}

void FieldOptionPage::SendOptionsText(const std::string* text, uint16_t code) {
    AFieldDefMainDlg* dialog = Dialog();
    if (!dialog) return;
    // The text travels as a heap copy that is not freed here; ownership goes with the message. A
    // null text is sent as a null pointer.
    char* copy = text ? strdup(text->c_str()) : nullptr;
    ::SendMessageA(dialog->m_hWnd, kMsgOptionsText, code, reinterpret_cast<LPARAM>(copy));
}

std::string FieldOptionPage::ItemText(int id) const {
    HWND item = ::GetDlgItem(m_hWnd, id);
    const int length = item ? ::GetWindowTextLengthA(item) : 0;
    // One extra character holds the terminator, and a missing control or an empty one yields an
    // empty string.
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    if (item) ::GetWindowTextA(item, text.data(), length + 1);
    return text.data();
}

void FieldOptionPage::SetItemText(int id, const std::string& text) const { ::SetDlgItemTextA(m_hWnd, id, text.c_str()); }

// ---- VariablePage

namespace {

enum : int { kVarType = 240, kVarValue = 241 };


}  // namespace

void VariablePage::Load(void* block) {
    block_ = static_cast<VariableBlock*>(block);
    AFieldDefMainDlg* dialog = Dialog();
    // Setting the edit text below raises EN_CHANGE; while this flag is on, OnCommand does not
    // count such notifications as edits. It must be switched off again once the controls are
    // filled.
    if (dialog) dialog->SetPagesToldNothing(true);
    HWND combo = ::GetDlgItem(m_hWnd, kVarType);
    ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    for (int id = 144; id <= 148; ++id) {
        const std::string name = LoadedString(id);
        // The string id is kept as item data, at the index the combo box returns, so the type can
        // be recovered without relying on the position in the list.
        const LRESULT index = ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        ::SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), id);
    }
    const uint8_t* value = block_ && block_->value ? *block_->value : nullptr;
    // The type is stored low byte first, so bytes 2 and 1 give 2 + 256 = 258. A missing value, or
    // a type without a string id, selects 144.
    const int typeId = value ? fields::FldTypeStringId(static_cast<uint32_t>(value[0] | (value[1] << 8))) : 144;
    ListSelectItemData(combo, typeId > 0 ? typeId : 144);
    SetItemText(kVarValue, value ? reinterpret_cast<const char*>(value + 2) : "");
    if (dialog) dialog->SetPagesToldNothing(false);
    // A new variable is reported on its first store even without edits.
    changes_ = value ? 0 : 1;
    // The count is set before this call and is not touched by it; only the options column is
    // refreshed.
    RewriteText();
}

void VariablePage::RewriteText() {
    HWND combo = ::GetDlgItem(m_hWnd, kVarType);
    const LRESULT selected = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
    std::string typeName;
    if (selected >= 0) {
        char name[64] = {};
        ::SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(name));
        typeName = name;
    }
    const std::string shown = VariableTypeText(typeName);
    SendOptionsText(&shown, kChangeVariable);
}

// Reads type and text from the controls and lets the schema parser judge them as if typed into a
// field of that type. The parsed bytes are dropped: only the status and the raw text, cut to 255
// characters, leave this method.
int VariablePage::Parse(uint16_t* type, std::string* text) {
    const LRESULT selected = ::SendDlgItemMessageA(m_hWnd, kVarType, CB_GETCURSEL, 0, 0);
    const int typeId =
        selected >= 0 ? static_cast<int>(::SendDlgItemMessageA(m_hWnd, kVarType, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0)) : 144;
    *type = static_cast<uint16_t>(fields::FldTypeFromChoiceId(typeId));
    *text = ItemText(kVarValue);
    if (text->size() > 255) text->resize(255);
    // The parser needs a field record, so a temporary one carries the chosen type with widths that
    // leave room for the longest text.
    FieldRecord scratch{};
    scratch.dataType = *type;
    scratch.width = 254;
    scratch.decimals = -1;
    scratch.storageSize = 255;
    uint8_t value[300] = {};
    return schema::FldParseInputText(nullptr, &scratch, text->c_str(), value);
}

BOOL VariablePage::Validate() {
    uint16_t type = 0;
    std::string text;
    const int status = Parse(&type, &text);
    if (status == 0) return TRUE;
    app::ErrorReportRecord report;
    report.status = -902;
    // The parse status serves as the message id, so the user sees the specific reason while the
    // report itself has the general status -902.
    report.messageId = status;
    report.document = block_ && block_->document ? *block_->document : nullptr;
    app::ReportError(&report);
    return FALSE;
}

void VariablePage::Store() {
    AFieldDefMainDlg* dialog = Dialog();
    if (!Validate()) {
        // Clearing the flag is what makes StoreAndHide keep the page open.
        if (dialog) dialog->Edit().editAccepted = 0;
        return;
    }
    uint16_t type = 0;
    std::string text;
    // Validate keeps no results, so the controls are read again; the status was already found to
    // be 0.
    Parse(&type, &text);
    DocumentRecord* doc = block_ && block_->document ? *block_->document : nullptr;
    if (!doc || !block_->value) return;
    // The new string is made before the old one is freed, so a failed allocation leaves the
    // variable with its previous value.
    uint8_t* value = schema::DocNewNumberedString(type, text.c_str(), doc->segment);
    if (!value) {
        app::FatalMessageBox(3);
        if (dialog) dialog->Edit().editAccepted = 0;
        return;
    }
    schema::DocHeapFree(*block_->value);
    *block_->value = value;
    // The slot must hold the new value by now, because Accept may send the commit command to the
    // dialog at once.
    Accept();
}

BOOL VariablePage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    const AFieldDefMainDlg* dialog = Dialog();
    // A page without the dialog is never quiet, so its notifications count.
    const bool quiet = dialog && dialog->PagesToldNothing();
    if (id == kVarType && code == CBN_SELCHANGE && !quiet) {
        CountChange();
        RewriteText();
        return TRUE;
    }
    if (id == kVarValue && code == EN_CHANGE && !quiet) {
        CountChange();
        return TRUE;
    }
    return FieldOptionPage::OnCommand(wParam, lParam);
}

// ---- MemoPage

void MemoPage::Load(void*) { SendOptionsText(nullptr, 0); }

// Builds three of the pages; other indexes, such as those for the variable or summary page, give
// null, which the caller has to check.
std::unique_ptr<FieldOptionPage> MakeOptionPage(int index, CWnd* parent) {
    switch (index) {
    case kPageDefaultValue: return std::make_unique<DefaultValuePage>(parent);
    case kPageValidation: return std::make_unique<ValidationPage>(parent);
    case kPagePicture: return std::make_unique<PictureOptionPage>(parent);
    default: return nullptr;
    }
}
