// The default-value and validation pages of data fields.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "field_def_dialog.h"
#include "formulas.h"
#include "list_controls.h"
#include "list_fill.h"
#include "locale_settings.h"
#include "message_box.h"
#include "names.h"
#include "option_pages.h"
#include "page_text.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "schema.h"

namespace {

// Control ids of the default-value page. The radios must stay contiguous from 200 to 209, because
// OnCommand recognises them by that range, and Load lists some of these ids as plain numbers.
enum : int {
    kRadioNone = 200, kRadioPrevious = 201, kRadioData = 202, kRadioSerial = 203, kRadioCreationDate = 204,
    kRadioCreationTime = 205, kRadioModificationDate = 206, kRadioModificationTime = 207,
    kRadioCreationFormula = 208, kRadioModificationFormula = 209,
    kFormulaText = 210, kFormulaButton = 211, kDataText = 212, kSerialStart = 213, kSerialLabel = 214,
    kSerialIncrement = 215,
};
inline constexpr int kMsgSerialStart = 32872;
inline constexpr int kMsgSerialIncrement = 32873;

// Radio -> auto-enter kind and options text.
struct RadioKind {
    int radio;
    uint8_t kind;
    int text;
};
// Kinds do not follow the order of the radio ids: radio 202 is kind 5, while radio 203 is kind 2.
// Lookups in both directions must go through this table. Kind 0 means that no record is stored.
constexpr RadioKind kRadios[] = {
    {kRadioNone, 0, 0}, {kRadioPrevious, 1, 9529}, {kRadioSerial, 2, 9528}, {kRadioCreationDate, 3, 9530},
    {kRadioCreationTime, 4, 9531}, {kRadioModificationDate, 7, 9534}, {kRadioModificationTime, 8, 9535},
    {kRadioCreationFormula, 6, 9533}, {kRadioModificationFormula, 9, 9536}, {kRadioData, 5, 9532},
};

// An unknown kind falls back to the "none" radio.
int RadioOfKind(uint8_t kind) {
    for (const RadioKind& r : kRadios)
        if (r.kind == kind) return r.radio;
    return kRadioNone;
}


// Accepts a decimal number only if it fills the whole text and fits 32 bits: "12a" fails because
// end stops at the "a", and "2147483648" fails as one more than INT32_MAX. On failure *value is
// left untouched.
bool ReadInt(const std::string& text, int32_t* value) {
    if (text.empty()) return false;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno || !end || *end || v < INT32_MIN || v > INT32_MAX) return false;
    *value = static_cast<int32_t>(v);
    return true;
}

// Without a dialog or a table record the answer is false, so the page stays editable.
bool TableProtected(AFieldDefMainDlg* dialog) {
    TableRecord* table = dialog ? schema::DocGetTable(dialog->Document(), dialog->TableId()) : nullptr;
    return table && (table->tableFlags & schema::kTableReadOnly);
}

// Walks the direct children of the page only; windows nested deeper are not visited.
void EnableAll(HWND page, bool enable) {
    for (HWND child = ::GetWindow(page, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        ::EnableWindow(child, enable ? TRUE : FALSE);
}

}  // namespace

// ---- DefaultValuePage

bool DefaultValuePage::Enabled(int id) const { return ::IsWindowEnabled(::GetDlgItem(m_hWnd, id)) != FALSE; }

// A checked radio that is disabled does not count, so a default the field's type rules out reads
// as "none" here, and thereby in Validate and Store.
int DefaultValuePage::Chosen() const {
    for (const RadioKind& r : kRadios)
        if (Enabled(r.radio) && ::IsDlgButtonChecked(m_hWnd, r.radio) == BST_CHECKED) return r.radio;
    return kRadioNone;
}

// Sets every radio explicitly, so exactly one is checked afterwards. CheckDlgButton sends no
// BN_CLICKED, so this does not come back through OnCommand.
void DefaultValuePage::Choose(int radio) {
    for (const RadioKind& r : kRadios) ::CheckDlgButton(m_hWnd, r.radio, r.radio == radio ? BST_CHECKED : BST_UNCHECKED);
    // Must be set before RewriteText, which picks its string by lastRadio_ and not by the button
    // states.
    lastRadio_ = radio;
    RewriteText();
}

void DefaultValuePage::RewriteText() {
    std::string text;
    for (const RadioKind& r : kRadios)
        if (r.radio == lastRadio_) text = LoadedString(r.text);
    SendOptionsText(&text, kChangeDefaultValue);
}

// Fills the page from the dialog's edit state, block being the main dialog itself. The controls
// are emptied and enabled, those the field kind excludes are disabled, and then the stored record
// is shown.
void DefaultValuePage::Load(void* block) {
    AFieldDefMainDlg* dialog = static_cast<AFieldDefMainDlg*>(block);
    if (!dialog) return;
    // Setting an edit's text raises EN_CHANGE. While this flag is up, OnCommand neither counts
    // such a notification as a change nor moves the radio choice.
    dialog->SetPagesToldNothing(true);
    for (int id : {kFormulaText, kDataText, kSerialStart, kSerialIncrement}) SetItemText(id, "");
    // The previous field may have left controls disabled, so everything is enabled before this
    // field's exclusions are applied.
    EnableAll(m_hWnd, true);
    std::vector<int> off;
    // Lists what each field kind cannot use. Kind 146, for instance, loses the time radios 205 and
    // 207 and the serial group 203 and 213 to 215, but keeps the date radios 204 and 206.
    switch (dialog->CurrentKind()) {
    case 144: off = {204, 205, 206, 207}; break;
    case 146: off = {205, 207, 203, 213, 214, 215}; break;
    case 147: off = {204, 206, 203, 213, 214, 215}; break;
    case 148: off = {204, 205, 206, 207, 203, 213, 214, 215}; break;
    default: break;
    }
    for (int id : off) ::EnableWindow(::GetDlgItem(m_hWnd, id), FALSE);
    changes_ = 0;
    int radio = kRadioNone;
    if (schema::AutoEnterRecord* r = dialog->Edit().autoEnter) {
        radio = RadioOfKind(r->kind);
        if (r->kind == 2) {
            // The stored words are shown as signed numbers, matching the signed range ReadInt
            // accepts when they are read back.
            SetItemText(kSerialStart, std::to_string(static_cast<int32_t>(r->nextValue)));
            SetItemText(kSerialIncrement, std::to_string(static_cast<int32_t>(r->increment)));
        } else if (r->kind == 5) {
            SetItemText(kDataText, r->text);
        } else if ((r->kind == 6 || r->kind == 9) && r->formula) {
            const std::string text = FormulaDisplayText(dialog->Document(), r->formula, dialog->TableId());
            if (text.empty()) app::FatalMessageBox(3);
            SetItemText(kFormulaText, text);
        }
        // A stored default the field's type cannot take goes on the next store.
        if (!Enabled(radio)) {
            radio = kRadioNone;
            changes_ = 1;
        }
    }
    dialog->SetPagesToldNothing(false);
    Choose(radio);
    // Protection comes last. Had the controls been disabled earlier, the Enabled test above would
    // have failed for any stored kind. The change count is cleared again so that a protected table
    // has nothing pending.
    if (TableProtected(dialog)) {
        EnableAll(m_hWnd, false);
        changes_ = 0;
    }
}

// Reads both serial numbers, start first, and stops at the first bad one with the focus on its
// edit. An increment of 0 is refused. With report false only the message is dropped; the focus
// still moves.
bool DefaultValuePage::ReadSerial(int32_t* start, int32_t* increment, bool report) {
    if (!ReadInt(ItemText(kSerialStart), start)) {
        if (report) app::ShowMessageId(kMsgSerialStart, MB_ICONHAND, {INT32_MIN, INT32_MAX});
        ::SetFocus(::GetDlgItem(m_hWnd, kSerialStart));
        return false;
    }
    if (!ReadInt(ItemText(kSerialIncrement), increment) || *increment == 0) {
        if (report) app::ShowMessageId(kMsgSerialIncrement, MB_ICONHAND, {INT32_MIN, INT32_MAX});
        ::SetFocus(::GetDlgItem(m_hWnd, kSerialIncrement));
        return false;
    }
    return true;
}

// Checks only what can be wrong: a formula and the serial numbers. Other choices pass, and
// overlong data text is cut by Store and not refused here.
BOOL DefaultValuePage::Validate() {
    AFieldDefMainDlg* dialog = Dialog();
    const int radio = Chosen();
    if (radio == kRadioCreationFormula || radio == kRadioModificationFormula) {
        uint8_t* formula = nullptr;
        const int ok = FormulaPageCheck(dialog ? dialog->Document() : nullptr, ItemText(kFormulaText).c_str(), &formula,
                                        dialog ? dialog->TableId() : 0);
        // The formula was built only to see whether the text is valid; Store builds it again from
        // the text.
        if (formula) schema::FormulaFree(formula);
        if (!ok) return FALSE;
    }
    if (radio == kRadioSerial) {
        int32_t start = 0, increment = 0;
        if (!ReadSerial(&start, &increment, true)) return FALSE;
    }
    return TRUE;
}

// Turns the page into a new auto-enter record and swaps it into the edit state. The old record is
// freed only after the new one exists, so each failure path leaves it in place and reports itself
// by setting editAccepted to 0.
void DefaultValuePage::Store() {
    AFieldDefMainDlg* dialog = Dialog();
    if (!dialog) return;
    FieldDefEditState& edit = dialog->Edit();
    const int radio = Chosen();
    uint8_t kind = 0;
    for (const RadioKind& r : kRadios)
        if (r.radio == radio) kind = r.kind;
    const uint16_t segment = dialog->Document()->segment;
    schema::AutoEnterRecord* record = nullptr;
    if (kind == 6 || kind == 9) {
        uint8_t* formula = nullptr;
        if (!FormulaPageCheck(dialog->Document(), ItemText(kFormulaText).c_str(), &formula, dialog->TableId())) {
            ::SetFocus(::GetDlgItem(m_hWnd, kFormulaText));
            edit.editAccepted = 0;
            return;
        }
        record = schema::AutoEnterNew(kind, formula, segment);
        // The buffer from FormulaPageCheck belongs to this function and is released whether or not
        // a record was made.
        schema::FormulaFree(formula);
    } else if (kind == 2) {
        // For kind 2 the data is two words in this order: start value, then increment.
        int32_t words[2] = {};
        if (!ReadSerial(&words[0], &words[1], true)) {
            edit.editAccepted = 0;
            return;
        }
        record = schema::AutoEnterNew(kind, words, segment);
    } else if (kind == 5) {
        std::string text = ItemText(kDataText);
        if (text.size() > 256) text.resize(256);
        record = schema::AutoEnterNew(kind, text.c_str(), segment);
    } else if (kind != 0) {
        record = schema::AutoEnterNew(kind, nullptr, segment);
    }
    // A null record is a failure only for a real kind; with kind 0 it is the intended result and
    // clears the stored default.
    if (kind != 0 && !record) {
        app::FatalMessageBox(3);
        edit.editAccepted = 0;
        return;
    }
    schema::AutoEnterFree(edit.autoEnter);
    edit.autoEnter = record;
    Accept();
    changes_ = 0;
}

// Frees the edited record and nulls the pointer, so that a later Store or Discard does not free it
// twice.
void DefaultValuePage::Discard() {
    if (AFieldDefMainDlg* dialog = Dialog()) {
        schema::AutoEnterFree(dialog->Edit().autoEnter);
        dialog->Edit().autoEnter = nullptr;
    }
    FieldOptionPage::Discard();
}

// Handles three things in turn: clicks on the radios, typing in the edits, and the formula button.
// Typing into an edit selects the radio it belongs to, so the user need not click it first.
BOOL DefaultValuePage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    AFieldDefMainDlg* dialog = Dialog();
    const bool quiet = dialog && dialog->PagesToldNothing();
    if (id >= kRadioNone && id <= kRadioModificationFormula && code == BN_CLICKED) {
        if (!quiet) CountChange();
        Choose(id);
        // Choosing a formula radio with no formula yet opens the editor. The click is posted, not
        // sent, so this command finishes before the editor's modal run begins.
        if ((id == kRadioCreationFormula || id == kRadioModificationFormula) && ItemText(kFormulaText).empty() && !quiet)
            ::PostMessageA(m_hWnd, WM_COMMAND, MAKEWPARAM(kFormulaButton, BN_CLICKED), 0);
        return TRUE;
    }
    if (code == EN_CHANGE && !quiet) {
        CountChange();
        // Only non-empty text pulls the choice over; clearing an edit leaves the radio alone.
        // Either formula radio suits the formula text, so typing with "modification" chosen does
        // not switch to "creation".
        const bool empty = ItemText(id).empty();
        const int chosen = Chosen();
        if (id == kFormulaText && !empty && chosen != kRadioCreationFormula && chosen != kRadioModificationFormula)
            Choose(kRadioCreationFormula);
        else if (id == kDataText && !empty && chosen != kRadioData)
            Choose(kRadioData);
        else if ((id == kSerialStart || id == kSerialIncrement) && !empty && chosen != kRadioSerial)
            Choose(kRadioSerial);
        return TRUE;
    }
    // inFormulaButton_ stays set while the editor runs, so a second click, such as one posted by a
    // radio, cannot open another editor on top of it.
    if (id == kFormulaButton && code == BN_CLICKED && !inFormulaButton_ && dialog) {
        inFormulaButton_ = true;
        dialog->StoreGridOrder(1);
        std::string text = ItemText(kFormulaText);
        if (EditFormulaText(m_hWnd, dialog->Document(), dialog->TableId(), &text)) {
            SetItemText(kFormulaText, text);
            const int chosen = Chosen();
            if (chosen != kRadioCreationFormula && chosen != kRadioModificationFormula) Choose(kRadioCreationFormula);
        }
        CountChange();
        inFormulaButton_ = false;
        return TRUE;
    }
    return FieldOptionPage::OnCommand(wParam, lParam);
}

// ---- ValidationPage

namespace {
// Control ids of the validation page. kFormulaCheck is the check box, kFormulaEdit holds the
// formula text, and kFormulaDialog is the button that opens the editor.
enum : int {
    kUnique = 140, kMember = 141, kMemberList = 142, kMemberText = 143, kNotEmpty = 145, kRange = 150,
    kRangeFrom = 151, kRangeTo = 153, kFormulaCheck = 160, kFormulaEdit = 161, kLookup = 165, kLookupTables = 166,
    kLookupFields = 167, kAdd = 169, kRemove = 170, kFormulaDialog = 171,
};
inline constexpr int kMsgLookupNeeded = 32864;
inline constexpr int kMsgMembersNeeded = 55677;
inline constexpr int kMsgRangeNeeded = 55676;
}  // namespace

bool ValidationPage::Checked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED; }
void ValidationPage::Check(int id, bool on) { ::CheckDlgButton(m_hWnd, id, on ? BST_CHECKED : BST_UNCHECKED); }

// Sums up the checked rules in a fixed order, whatever order they were checked in.
void ValidationPage::RewriteText() {
    std::string text;
    // Puts the locale's list separator and a space between parts only: with ";" as separator, two
    // parts A and B give "A; B". An empty string adds neither text nor separator.
    auto add = [&](const std::string& part) {
        if (part.empty()) return;
        if (!text.empty()) text += std::string(1, app::Locale().listSep) + " ";
        text += part;
    };
    if (Checked(kNotEmpty)) add(LoadedString(9537));
    if (Checked(kUnique)) add(LoadedString(9538));
    if (Checked(kRange)) add(LoadedString(9539));
    if (Checked(kMember)) add(LoadedString(9540));
    if (Checked(kLookup)) add(LoadedString(9541));
    if (Checked(kFormulaCheck)) add(LoadedString(9542));
    SendOptionsText(&text, kChangeValidation);
}

// Lists the fields of the table chosen in the lookup combo, or of table 1 when none is chosen. The
// table being edited has its grid order stored first, before its fields are listed.
void ValidationPage::FillLookupFields() {
    AFieldDefMainDlg* dialog = Dialog();
    if (!dialog) return;
    HWND tables = ::GetDlgItem(m_hWnd, kLookupTables);
    const uint16_t chosen = ListChosenTable(tables);
    const uint16_t table = chosen ? chosen : 1;
    if (table == dialog->TableId()) dialog->StoreGridOrder(2);
    HWND fieldsList = ::GetDlgItem(m_hWnd, kLookupFields);
    // The selection is kept by position and not by field, so after a change of table the same row
    // is selected; with no earlier selection the first row is used. LB_SETCURSEL sends no
    // LBN_SELCHANGE, so refilling does not check the lookup box.
    const LRESULT keep = ::SendMessageA(fieldsList, LB_GETCURSEL, 0, 0);
    ListFillFields(dialog->Document(), table, m_hWnd, kLookupFields, 720);
    ::SendMessageA(fieldsList, LB_SETCURSEL, static_cast<WPARAM>(keep >= 0 ? keep : 0), 0);
}

// Clears the page, then shows the stored validation record, if there is one. The table combo must
// be filled and selected before FillLookupFields, which reads the chosen table from it.
void ValidationPage::Load(void* block) {
    AFieldDefMainDlg* dialog = static_cast<AFieldDefMainDlg*>(block);
    if (!dialog) return;
    // Raised before the edits are emptied, because each emptied edit can send EN_CHANGE, which
    // OnCommand would take for typing.
    dialog->SetPagesToldNothing(true);
    for (int id : {kMemberText, kRangeFrom, kRangeTo, kFormulaEdit}) SetItemText(id, "");
    ::SendDlgItemMessageA(m_hWnd, kMemberList, LB_RESETCONTENT, 0, 0);
    ListFillTables(dialog->Document(), ::GetDlgItem(m_hWnd, kLookupTables), 0);
    ::SendDlgItemMessageA(m_hWnd, kLookupTables, CB_SETCURSEL, 0, 0);
    FillLookupFields();
    for (int id : {kNotEmpty, kUnique, kRange, kMember, kLookup, kFormulaCheck}) Check(id, false);
    if (schema::ValidationRecord* r = dialog->Edit().validation) {
        Check(kNotEmpty, r->notEmpty != 0);
        Check(kUnique, r->unique != 0);
        if (r->members) {
            Check(kMember, true);
            for (uint16_t i = 0; i < r->members->count; ++i)
                ::SendDlgItemMessageA(m_hWnd, kMemberList, LB_ADDSTRING, 0,
                                      reinterpret_cast<LPARAM>(schema::ArrStrideItem(static_cast<const schema::ValueList*>(r->members), i)));
            ::SendDlgItemMessageA(m_hWnd, kMemberList, LB_SETCURSEL, 0, 0);
            OnMemberSelection();
        }
        // A range is two texts, lower bound at index 0 and upper bound at 1; a list with fewer
        // entries is not shown.
        if (r->range && r->range->count >= 2) {
            Check(kRange, true);
            SetItemText(kRangeFrom, schema::ArrStrideItem(static_cast<const schema::ValueList*>(r->range), 0));
            SetItemText(kRangeTo, schema::ArrStrideItem(static_cast<const schema::ValueList*>(r->range), 1));
        }
        if (r->formula) {
            Check(kFormulaCheck, true);
            SetItemText(kFormulaEdit, FormulaDisplayText(dialog->Document(), r->formula, dialog->TableId()));
        }
        // Both 0 and kNoFieldId mean that no lookup field is set.
        if (r->lookupField && r->lookupField != kNoFieldId) {
            Check(kLookup, true);
            // The order matters: select the table, list its fields, then select the field. Tables
            // carry their id in the high word of the item data, so table 2 is looked for as
            // 0x20000, while fields carry their full id.
            ListSelectItemData(::GetDlgItem(m_hWnd, kLookupTables), static_cast<LPARAM>(FieldIdTable(r->lookupField)) << 16);
            FillLookupFields();
            ListSelectItemData(::GetDlgItem(m_hWnd, kLookupFields), static_cast<LPARAM>(r->lookupField));
        }
    }
    dialog->SetPagesToldNothing(false);
    // Zeroed only after all the filling, so that nothing the filling itself counted remains as a
    // user change.
    changes_ = 0;
    RewriteText();
    // Runs in both directions, so a page disabled for a protected table is enabled again for the
    // next field.
    EnableAll(m_hWnd, !TableProtected(dialog));
}

// Checks each ticked rule for what it needs: a valid formula, a selected lookup field, at least
// one member, and both range bounds. The first failure ends the check, and unticked rules are
// ignored even if their controls hold text.
BOOL ValidationPage::Validate() {
    AFieldDefMainDlg* dialog = Dialog();
    if (Checked(kFormulaCheck)) {
        uint8_t* formula = nullptr;
        const int ok = FormulaPageCheck(dialog ? dialog->Document() : nullptr, ItemText(kFormulaEdit).c_str(), &formula,
                                        dialog ? dialog->TableId() : 0);
        if (formula) schema::FormulaFree(formula);
        if (!ok) return FALSE;
    }
    if (Checked(kLookup) && ::SendDlgItemMessageA(m_hWnd, kLookupFields, LB_GETCURSEL, 0, 0) < 0) {
        app::ShowMessageId(kMsgLookupNeeded, MB_ICONHAND, {});
        return FALSE;
    }
    if (Checked(kMember) && ::SendDlgItemMessageA(m_hWnd, kMemberList, LB_GETCOUNT, 0, 0) <= 0) {
        app::ShowMessageId(kMsgMembersNeeded, MB_ICONHAND, {});
        return FALSE;
    }
    if (Checked(kRange) && (ItemText(kRangeFrom).empty() || ItemText(kRangeTo).empty())) {
        app::ShowMessageId(kMsgRangeNeeded, MB_ICONHAND, {});
        return FALSE;
    }
    return TRUE;
}

// Builds a new validation record from the ticked rules and swaps it in for the old one. The old
// record is untouched until the swap, so the failure paths that set editAccepted to 0 keep the
// earlier validation.
void ValidationPage::Store() {
    AFieldDefMainDlg* dialog = Dialog();
    if (!dialog) return;
    FieldDefEditState& edit = dialog->Edit();
    const uint16_t segment = dialog->Document()->segment;
    schema::ValidationRecord* record = nullptr;
    const bool any = Checked(kNotEmpty) || Checked(kUnique) || Checked(kRange) || Checked(kMember) || Checked(kLookup) ||
                     Checked(kFormulaCheck);
    // With nothing ticked the record stays null, and the swap below removes the stored validation.
    if (any) {
        // Tested before anything is allocated, so this path has nothing to free.
        if (Checked(kLookup) && ::SendDlgItemMessageA(m_hWnd, kLookupFields, LB_GETCURSEL, 0, 0) < 0) {
            app::ShowMessageId(kMsgLookupNeeded, MB_ICONHAND, {});
            edit.editAccepted = 0;
            return;
        }
        uint8_t* formula = nullptr;
        if (Checked(kFormulaCheck) &&
            !FormulaPageCheck(dialog->Document(), ItemText(kFormulaEdit).c_str(), &formula, dialog->TableId())) {
            ::SetFocus(::GetDlgItem(m_hWnd, kFormulaEdit));
            edit.editAccepted = 0;
            return;
        }
        record = schema::ValidationNew(segment);
        if (!record) {
            // The record that would have taken the formula does not exist, so the formula is freed
            // here.
            if (formula) schema::FormulaFree(formula);
            app::FatalMessageBox(3);
            edit.editAccepted = 0;
            return;
        }
        record->notEmpty = Checked(kNotEmpty) ? 1 : 0;
        record->unique = Checked(kUnique) ? 1 : 0;
        if (Checked(kMember)) {
            HWND list = ::GetDlgItem(m_hWnd, kMemberList);
            const int n = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
            std::vector<std::string> items;
            for (int i = 0; i < n; ++i) {
                char text[300] = {};
                ::SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
                items.emplace_back(text);
            }
            std::vector<const char*> texts;
            // These pointers refer to the strings in items, so items must be complete before this
            // loop and stay unchanged until the list is built.
            for (const std::string& item : items) texts.push_back(item.c_str());
            schema::ValidationSetList(record, schema::ValueListFromTexts(schema::kListMembers, texts.data(),
                                                                         static_cast<uint16_t>(texts.size()), segment));
        }
        // Passes the checked formula to the record; from here on this function no longer frees it
        // separately.
        if (formula) schema::FormulaSet(record, formula);
        if (Checked(kRange)) {
            std::string from = ItemText(kRangeFrom), to = ItemText(kRangeTo);
            // Each bound is cut to 254 characters without a message.
            if (from.size() > 254) from.resize(254);
            if (to.size() > 254) to.resize(254);
            const char* bounds[] = {from.c_str(), to.c_str()};
            schema::ValueList* range = schema::ValueListFromTexts(schema::kListRange, bounds, 2, segment);
            if (!range) {
                // Only the half-built record is dropped; edit.validation still holds the earlier
                // one.
                schema::ValidationFree(record);
                app::FatalMessageBox(3);
                edit.editAccepted = 0;
                return;
            }
            schema::ValidationSetRange(record, range);
        }
        if (Checked(kLookup)) {
            const LRESULT selected = ::SendDlgItemMessageA(m_hWnd, kLookupFields, LB_GETCURSEL, 0, 0);
            // The item data of a field is its whole id, so it is stored without the shift that
            // table entries need.
            record->lookupField = static_cast<uint32_t>(
                ::SendDlgItemMessageA(m_hWnd, kLookupFields, LB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
        }
    }
    schema::ValidationFree(edit.validation);
    edit.validation = record;
    Accept();
    changes_ = 0;
}

// Nulling the pointer after the free keeps a later Store or Discard from freeing the same record
// again.
void ValidationPage::Discard() {
    if (AFieldDefMainDlg* dialog = Dialog()) {
        schema::ValidationFree(dialog->Edit().validation);
        dialog->Edit().validation = nullptr;
    }
    FieldOptionPage::Discard();
}

// Copies the selected member into the edit and sets the buttons to match: a selected entry can be
// removed, not added. Without a selection the edit is emptied. Load, the add and remove buttons,
// and list clicks all come through here.
void ValidationPage::OnMemberSelection() {
    HWND list = ::GetDlgItem(m_hWnd, kMemberList);
    const LRESULT selected = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (selected >= 0 && !Checked(kMember)) Check(kMember, true);
    char text[300] = {};
    if (selected >= 0) ::SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(text));
    AFieldDefMainDlg* dialog = Dialog();
    // The flag keeps the EN_CHANGE from this SetItemText from reaching OnMemberTyping, which would
    // search the list and move the selection.
    if (dialog) dialog->SetPagesToldNothing(true);
    SetItemText(kMemberText, text);
    if (dialog) dialog->SetPagesToldNothing(false);
    ::EnableWindow(::GetDlgItem(m_hWnd, kAdd), selected < 0);
    ::EnableWindow(::GetDlgItem(m_hWnd, kRemove), selected >= 0);
}

// Keeps the list and buttons in step with the typed text. A text already in the list selects that
// entry and offers Remove; a new text clears the selection and offers Add; an empty text offers
// neither.
void ValidationPage::OnMemberTyping() {
    const std::string text = ItemText(kMemberText);
    HWND list = ::GetDlgItem(m_hWnd, kMemberList);
    if (text.empty()) {
        ::EnableWindow(::GetDlgItem(m_hWnd, kAdd), FALSE);
        ::EnableWindow(::GetDlgItem(m_hWnd, kRemove), FALSE);
        return;
    }
    if (!Checked(kMember)) Check(kMember, true);
    // Starting at -1 searches from the top. The match covers the whole string but ignores case, so
    // typing "red" finds "Red" and cannot be added as a second entry.
    const LRESULT found = ::SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(found >= 0 ? found : -1), 0);
    ::EnableWindow(::GetDlgItem(m_hWnd, kAdd), found < 0);
    ::EnableWindow(::GetDlgItem(m_hWnd, kRemove), found >= 0);
}

// Counts user changes and keeps each rule's check box in step with its controls. Entering
// something for a rule ticks its box, and the options text is then rewritten from the boxes.
BOOL ValidationPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    AFieldDefMainDlg* dialog = Dialog();
    const bool quiet = dialog && dialog->PagesToldNothing();
    // Notifications caused by the page's own filling skip the handling below and go straight to
    // the base class.
    if (quiet) return FieldOptionPage::OnCommand(wParam, lParam);
    switch (id) {
    case kNotEmpty: case kUnique: case kRange: case kMember: case kLookup:
        if (code == BN_CLICKED) { CountChange(); RewriteText(); }
        return TRUE;
    case kFormulaCheck:
        if (code == BN_CLICKED) {
            CountChange();
            // Ticking the formula rule without a formula opens the editor, by a posted click so
            // that this command completes first.
            if (Checked(kFormulaCheck) && ItemText(kFormulaEdit).empty())
                ::PostMessageA(m_hWnd, WM_COMMAND, MAKEWPARAM(kFormulaDialog, BN_CLICKED), 0);
            RewriteText();
        }
        return TRUE;
    case kMemberList:
        if (code == LBN_SELCHANGE) OnMemberSelection();
        return TRUE;
    case kMemberText:
        if (code == EN_CHANGE) { CountChange(); OnMemberTyping(); }
        return TRUE;
    case kRangeFrom: case kRangeTo:
        if (code == EN_CHANGE) {
            CountChange();
            // Typing a bound ticks the range rule, but emptying one does not untick it; Validate
            // then asks for the missing bound.
            if (!ItemText(id).empty() && !Checked(kRange)) { Check(kRange, true); RewriteText(); }
        }
        return TRUE;
    case kFormulaEdit:
        if (code == EN_CHANGE) {
            CountChange();
            const bool has = !ItemText(kFormulaEdit).empty();
            // Unlike the range, the formula box follows its text both ways: it is ticked with the
            // first character and unticked when the text is gone.
            if (has != Checked(kFormulaCheck)) { Check(kFormulaCheck, has); RewriteText(); }
        }
        return TRUE;
    case kLookupTables:
        // The listed fields belong to the chosen table, so a new table means a new list.
        if (code == CBN_SELCHANGE) { CountChange(); FillLookupFields(); }
        return TRUE;
    case kLookupFields:
        if (code == LBN_SELCHANGE && !Checked(kLookup)) { Check(kLookup, true); CountChange(); RewriteText(); }
        return TRUE;
    case kAdd:
        if (code == BN_CLICKED) {
            std::string text = ItemText(kMemberText);
            if (text.size() > 255) text.resize(255);
            if (!text.empty()) {
                HWND list = ::GetDlgItem(m_hWnd, kMemberList);
                // The list may place the text anywhere if it sorts, so the returned index is used
                // to select it.
                const LRESULT at = ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
                ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
                OnMemberSelection();
                CountChange();
                ::SetFocus(::GetDlgItem(m_hWnd, kMemberText));
            }
        }
        return TRUE;
    case kRemove:
        if (code == BN_CLICKED) {
            HWND list = ::GetDlgItem(m_hWnd, kMemberList);
            const LRESULT selected = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
            if (selected >= 0) {
                ::SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(selected), 0);
                const LRESULT left = ::SendMessageA(list, LB_GETCOUNT, 0, 0);
                // The selection stays at the same position unless the last entry went: of three
                // entries, removing index 1 selects 1 again and removing index 2 selects 1.
                // Removing the only entry gives -1, which clears the selection.
                const LRESULT next = selected < left ? selected : selected - 1;
                ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(next), 0);
                OnMemberSelection();
                CountChange();
                // OnMemberSelection has just disabled Remove and enabled Add, so the focus moves
                // to a button that can take it.
                if (left == 0) ::SetFocus(::GetDlgItem(m_hWnd, kAdd));
            }
        }
        return TRUE;
    case kFormulaDialog:
        if (code == BN_CLICKED && dialog) {
            dialog->StoreGridOrder(2);
            std::string text = ItemText(kFormulaEdit);
            // The text and the check box change only if the editor reports success.
            if (EditFormulaText(m_hWnd, dialog->Document(), dialog->TableId(), &text)) {
                SetItemText(kFormulaEdit, text);
                Check(kFormulaCheck, true);
                RewriteText();
            }
            CountChange();
        }
        return TRUE;
    default: break;
    }
    // Clicks and edits from controls the switch does not name still count as changes before the
    // base class sees them.
    if (code == BN_CLICKED || code == EN_CHANGE) CountChange();
    return FieldOptionPage::OnCommand(wParam, lParam);
}
