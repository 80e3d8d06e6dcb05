/*
 * Runs a modal editor over one entry of a privileges list and changes that entry in place. Opening
 * builds three child pages, fills the name combo, whose item data are entry indexes, and shows the
 * entry; a page copies the entry into its controls in Show and back in Store. Choosing another
 * name or pressing OK goes through SaveEntry, which stores the pages first, then the name and
 * password, and a refusal keeps the editor on the same entry. index_ is the entry being edited and
 * current_ the visible page, and both are used as subscripts, so they must stay in range.
 */
#include "user_editor.h"

#include <algorithm>
#include <string>

#include "app_state.h"
#include "document_records.h"
#include "handle_list.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "privileges.h"
#include "tab_box.h"
#include "VLMRES_ids.h"

namespace app {

namespace {

constexpr int kPageMarginX = 10, kPageMarginY = 15;
constexpr int kTextMax = 80;  // 79 characters and the end
// Given to the password edit with EM_LIMITTEXT, which limits what can be typed but not text set by
// the program, so the mask that ShowEntry puts there is not cut.
constexpr int kPasswordLimit = 16;
constexpr int kPreferencesCommand = 5545;

// The buffer starts zeroed, so a missing control gives an empty string, and longer text is cut to
// 79 characters.
std::string ItemText(HWND dialog, int id) {
    char text[kTextMax] = {};
    ::GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

bool Checked(HWND dialog, int id) { return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void Check(HWND dialog, int id, bool on) { ::CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

}  // namespace

// ---- Pages -----------------------------------------------------------------------

bool UserViewIsHidden(uint32_t layoutKind) {
    constexpr uint32_t kHiddenKind = 0x2000, kHiddenFlag = 0x10 << 16;
    // The combined mask is 0x00102000. A kind of 0x00100001 leaves 0x00100000 and is hidden, while
    // 0x00010010 leaves 0 and is shown, because its 0x10 lies in the low word and not in the flag
    // byte.
    return (layoutKind & (kHiddenKind | kHiddenFlag)) != 0;
}

// Only items whose check changed touch the set, so refused names that are not in the list, such as
// those of a table the document does not have now, survive a save. The item data are not updated
// here; storing twice repeats the same insert or erase and gives the same set.
void StoreRefusedNames(ACheckList& list, std::set<std::string>& refused) {
    const int n = list.GetItemCount();
    for (int i = 0; i < n; ++i) {
        const bool now = list.IsChecked(i) != FALSE;
        if (now == (list.GetItemData(i) != 0)) continue;
        const CString text = list.GetItemText(i, 0);
        const std::string name = static_cast<LPCSTR>(text);
        if (now) {
            refused.erase(name);
        } else {
            refused.insert(name);
        }
    }
}

BOOL PrivTablesPage::OnInitDialog() {
    const BOOL result = ASubDialog::OnInitDialog();
    tables_.AttachItem(kUserTableList, this);
    return result;
}

void PrivTablesPage::Show(const AUserEntry& entry) {
    if (tables_.m_hWnd) {
        tables_.DeleteAllItems();
        // Without a document the loop does not run and the list stays empty; null table slots are
        // skipped.
        DocumentRecord* doc = list_ ? list_->document : nullptr;
        for (uint16_t t = 0; doc && doc->tables && t < doc->tableCount; ++t) {
            const TableRecord* table = doc->tables[t];
            if (!table) continue;
            // restrictions holds the refused names, so a table that was never mentioned in it
            // starts as allowed.
            const bool allowed = entry.restrictions.count(table->displayName) == 0;
            // The item data is the check it started with.
            tables_.AppendItem(table->displayName, allowed ? TRUE : FALSE, allowed ? 1 : 0);
        }
    }
    // Set even when the list has no window, because Store reads this check in either case.
    Check(m_hWnd, kUserCompared, entry.rights & kRightCompared);
}

void PrivTablesPage::Store(AUserEntry& entry) {
    if (tables_.m_hWnd) StoreRefusedNames(tables_, entry.restrictions);
    // Only the compared bit is replaced. PrivRightsPage::Store writes its own bits into the same
    // word, so neither page may assign the whole value.
    entry.rights = (entry.rights & ~kRightCompared) | (Checked(m_hWnd, kUserCompared) ? kRightCompared : 0);
}

BOOL PrivViewsPage::OnInitDialog() {
    const BOOL result = ASubDialog::OnInitDialog();
    views_.AttachItem(kUserViewList, this);
    return result;
}

void PrivViewsPage::Show(const AUserEntry& entry) {
    if (!views_.m_hWnd) return;
    views_.DeleteAllItems();
    DocumentRecord* doc = list_ ? list_->document : nullptr;
    auto* views = doc ? static_cast<AHandleList*>(doc->viewList) : nullptr;
    ViewsServices* services = Neighbour().views;
    // The services are needed to read a layout, so without them the page stays empty.
    for (AHandleList::Node* n = views ? views->Head() : nullptr; n && services; n = n->next) {
        auto layout = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(n->handle));
        // A successful lock is paired with the unlock at the end of the round. A handle that
        // cannot be locked is skipped before that, so the two stay balanced.
        const void* record = ::GlobalLock(layout);
        if (!record) continue;
        if (!UserViewIsHidden(services->LayoutKindWord(record))) {
            const char* name = services->LayoutName(record);
            const std::string text = name ? name : "";
            // second is to views what restrictions is to tables: the set of names refused to this
            // user.
            const bool allowed = entry.second.count(text) == 0;
            // The item data is the check it started with.
            views_.AppendItem(text.c_str(), allowed ? TRUE : FALSE, allowed ? 1 : 0);
        }
        ::GlobalUnlock(layout);
    }
}

void PrivViewsPage::Store(AUserEntry& entry) {
    // If the list was never attached, the refused views stay as they were instead of being read
    // from an empty page.
    if (views_.m_hWnd) StoreRefusedNames(views_, entry.second);
}

// Keeps the second check dependent on the first while the user clicks; Show and Store apply the
// same rule to the stored bits.
BOOL PrivRightsPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kUserDesign && HIWORD(wParam) == BN_CLICKED) {
        const bool design = Checked(m_hWnd, kUserDesign);
        ::EnableWindow(::GetDlgItem(m_hWnd, kUserFirst), design ? TRUE : FALSE);
        // Cleared as well as disabled, so that turning the design right on again starts with this
        // check off.
        if (!design) Check(m_hWnd, kUserFirst, false);
        return TRUE;
    }
    return PrivUserPage::OnCommand(wParam, lParam);
}

void PrivRightsPage::Show(const AUserEntry& entry) {
    const bool design = entry.rights & kRightDesign;
    Check(m_hWnd, kUserDesign, design);
    // An entry that has kRightPreferredEmpty without kRightDesign shows both checks off, and Store
    // then clears the leftover bit.
    Check(m_hWnd, kUserFirst, design && (entry.rights & kRightPreferredEmpty));
    ::EnableWindow(::GetDlgItem(m_hWnd, kUserFirst), design ? TRUE : FALSE);
}

void PrivRightsPage::Store(AUserEntry& entry) {
    const bool design = Checked(m_hWnd, kUserDesign);
    // Both bits are cleared first and set again from the checks, which leaves the other rights in
    // the word alone.
    entry.rights &= ~(kRightDesign | kRightPreferredEmpty);
    if (design) entry.rights |= kRightDesign;
    if (design && Checked(m_hWnd, kUserFirst)) entry.rights |= kRightPreferredEmpty;
}

// ---- The editor --------------------------------------------------------------------

PrivUserEditor::PrivUserEditor(APrivileges* list, int index, CWnd* parent)
    : ASuperDialog(kUserEditorTemplate, parent), list_(list), index_(index) {}

PrivUserEditor::~PrivUserEditor() {
    // A page's window goes before its object, so no message can reach a page that has been freed.
    // A page whose window is already gone is only freed.
    for (auto& page : pages_) {
        if (page && page->m_hWnd) page->DestroyWindow();
        page.reset();
    }
}

BOOL PrivUserEditor::OnInitDialog() {
    // Later code uses index_ as a subscript without testing it and relies on this check. The end
    // code 0 makes the users dialog put its backup back.
    if (!list_ || index_ < 0 || static_cast<size_t>(index_) >= list_->entries.size()) {
        EndModal(0);
        return TRUE;
    }
    pages_[0] = std::make_unique<PrivTablesPage>(this, list_);
    pages_[1] = std::make_unique<PrivViewsPage>(this, list_);
    pages_[2] = std::make_unique<PrivRightsPage>(this);
    const int labels[kPages] = {IDS_USER_PAGE_TABLES, IDS_USER_PAGE_VIEWS, IDS_USER_PAGE_RIGHTS};
    const UINT templates[kPages] = {kUserTablesTemplate, kUserViewsTemplate, kUserRightsTemplate};
    HWND tabs = ::GetDlgItem(m_hWnd, kUserPageList);
    // Counts only the pages that were created, while i counts the templates. If the Views page
    // fails, Tables gets row 0 and Rights row 1, and the partition below moves Rights to
    // pages_[1], so a row number is also the subscript of its page.
    int slot = 0;
    for (size_t i = 0; i < kPages; ++i) {
        if (!pages_[i]->Create(templates[i], this)) {
            pages_[i].reset();
            continue;
        }
        const std::string text = UtilLoadText(labels[i]).substr(0, 255);
        ::SendMessageA(tabs, LB_INSERTSTRING, static_cast<WPARAM>(slot++), reinterpret_cast<LPARAM>(text.c_str()));
    }
    // Pages that could not be made leave no gap in the page list.
    std::stable_partition(pages_.begin(), pages_.end(), [](const auto& p) { return p != nullptr; });
    const BOOL result = ASuperDialog::OnInitDialog();
    // The names must be in the combo before ShowEntry, which looks the entry up there.
    FillNames();
    ShowEntry(index_);
    PlacePages();
    for (auto& page : pages_)
        if (page) page->ShowWindow(SW_HIDE);
    current_ = 0;
    if (pages_[0]) pages_[0]->ShowWindow(SW_SHOW);
    ::SendMessageA(tabs, LB_SETCURSEL, 0, 0);
    // While the main window carries this property the Preferences button is disabled and hidden,
    // so its command cannot be sent from here.
    if (::GetPropA(App().mainWindow, "FSPrefsActive")) {
        if (HWND prefs = ::GetDlgItem(m_hWnd, kUserPreferences)) {
            ::EnableWindow(prefs, FALSE);
            ::ShowWindow(prefs, SW_HIDE);
        }
    }
    return result;
}

// The combo may order the names differently from the list, so each item carries its entry index as
// item data. A negative answer means the item was not added and has no data to set.
void PrivUserEditor::FillNames() {
    HWND combo = ::GetDlgItem(m_hWnd, kUserName);
    ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    for (size_t i = 0; i < list_->entries.size(); ++i) {
        const LRESULT at = ::SendMessageA(combo, CB_ADDSTRING, 0,
                                          reinterpret_cast<LPARAM>(list_->entries[i]->name.c_str()));
        if (at >= 0) ::SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
    }
}

void PrivUserEditor::ShowEntry(int index) {
    const AUserEntry& entry = *list_->entries[static_cast<size_t>(index)];
    HWND combo = ::GetDlgItem(m_hWnd, kUserName);
    // A start of -1 searches the whole combo. When nothing matches, the -1 that comes back clears
    // the selection, and the name is then written into the edit directly. CB_SETCURSEL sends no
    // CBN_SELCHANGE, so this does not lead back into ChooseOtherEntry.
    const LRESULT at = ::SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(entry.name.c_str()));
    ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    ::SetWindowTextA(combo, entry.name.c_str());
    ::SetDlgItemTextA(m_hWnd, kUserPassword, entry.GetPasswordMask().c_str());
    ::SendDlgItemMessageA(m_hWnd, kUserPassword, EM_LIMITTEXT, kPasswordLimit, 0);
    for (auto& page : pages_)
        if (page) page->Show(entry);
    UpdateOk();
}

// The pages are stored before the name and password are checked, so a false result can leave the
// entry partly changed; undoing that is left to the caller's backup.
bool PrivUserEditor::SaveEntry() {
    AUserEntry& entry = *list_->entries[static_cast<size_t>(index_)];
    for (auto& page : pages_)
        if (page) page->Store(entry);
    const std::string name = ItemText(m_hWnd, kUserName);
    if (name.empty()) {
        ShowMessageId(IDS_USERS_NAME_EMPTY, MB_ICONEXCLAMATION, {});
        return false;
    }
    if (!list_->NameIsUnique(name.c_str(), index_)) {
        ShowMessageId(IDS_USERS_NAME_TAKEN, MB_ICONEXCLAMATION, {});
        return false;
    }
    // Written before the password is looked at, so a refused password leaves the new name in the
    // entry.
    entry.name = name;
    std::string password = ItemText(m_hWnd, kUserPassword);
    // An empty password skips the uniqueness test, so several users may have none.
    const bool keep = password.empty() || list_->PasswordIsUnique(password.c_str(), index_);
    if (!keep) ShowMessageId(IDS_USERS_PASSWORD_TAKEN, MB_ICONEXCLAMATION, {});
    const bool stored = keep && entry.SetPassword(password.c_str());
    std::fill(password.begin(), password.end(), '\0');
    return stored;
}

void PrivUserEditor::ChooseOtherEntry() {
    HWND combo = ::GetDlgItem(m_hWnd, kUserName);
    const LRESULT chosen = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
    // Turns the chosen row into an entry index, or -1 when nothing is chosen; the range is tested
    // before it is used.
    const int wanted = chosen < 0 ? -1 : static_cast<int>(::SendMessageA(combo, CB_GETITEMDATA, chosen, 0));
    // The name typed for the entry being edited: the edit still holds it
    // when a list item is chosen, unless the list has just replaced it.
    if (ItemText(m_hWnd, kUserName).empty()) {
        ShowMessageId(IDS_USERS_NAME_EMPTY, MB_ICONEXCLAMATION, {});
    } else if (wanted >= 0 && static_cast<size_t>(wanted) < list_->entries.size() && SaveEntry()) {
        // Moved only after SaveEntry has succeeded, because SaveEntry writes to the entry that
        // index_ names.
        index_ = wanted;
        FillNames();  // a renamed entry shows its new name in the list
        ShowEntry(index_);
        return;
    }
    // Back to the entry being edited.
    LRESULT back = -1;
    // Looks for the item by its data and not by its position, since the two may differ. If none is
    // found, back stays -1 and the selection is cleared.
    const LRESULT n = ::SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n && back < 0; ++i)
        if (::SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == index_) back = i;
    ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(back), 0);
    ::SetWindowTextA(combo, list_->entries[static_cast<size_t>(index_)]->name.c_str());
    UpdateOk();
}

// Follows the empty-name test in SaveEntry: OK is available as long as the name has at least one
// character.
void PrivUserEditor::UpdateOk() {
    ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), ::GetWindowTextLengthA(::GetDlgItem(m_hWnd, kUserName)) > 0);
}

BOOL PrivUserEditor::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == kUserName && code == CBN_SELCHANGE) {
        ChooseOtherEntry();
        return TRUE;
    }
    if (id == kUserName && code == CBN_EDITCHANGE) {
        UpdateOk();
        return TRUE;
    }
    if (id == kUserPageList && code == TBXN_SELCHANGE) {
        SwitchPage();
        return TRUE;
    }
    if (id == kUserPreferences && code == BN_CLICKED) {
        // SendMessage returns only after the main window has handled the command.
        if (HWND main = App().mainWindow) ::SendMessageA(main, WM_COMMAND, kPreferencesCommand, 0);
        return TRUE;
    }
    return ASuperDialog::OnCommand(wParam, lParam);
}

void PrivUserEditor::OnOK() {
    // The base OnOK is not called, so a refused save leaves the editor open with the focus in the
    // password field.
    if (SaveEntry()) {
        FillNames();
        EndModal(IDOK);
        return;
    }
    ::SetFocus(::GetDlgItem(m_hWnd, kUserPassword));
}

void PrivUserEditor::PlacePages() {
    HWND frame = ::GetDlgItem(m_hWnd, kUserPageFrame);
    if (!frame) return;
    RECT place{};
    ::GetWindowRect(frame, &place);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&place), 2);
    // The frame is now in dialog coordinates. With left 10, top 20, right 300 and bottom 200,
    // pages start at 20,35 and may be at most 278 wide and 163 high; a page of 400 by 150 becomes
    // 278 by 150.
    const int x = place.left + kPageMarginX, y = place.top + kPageMarginY;
    for (auto& page : pages_) {
        if (!page) continue;
        RECT own{};
        ::GetClientRect(page->m_hWnd, &own);
        const int width = std::min<int>(own.right, place.right - x - 2);
        const int height = std::min<int>(own.bottom, place.bottom - y - 2);
        ::SetWindowPos(page->m_hWnd, nullptr, x, y, width, height, SWP_NOACTIVATE | SWP_NOZORDER);
    }
}

void PrivUserEditor::SwitchPage() {
    const LRESULT at = ::SendDlgItemMessageA(m_hWnd, kUserPageList, LB_GETCURSEL, 0, 0);
    // Ignores no selection, a row without a page and the page already shown, so current_ changes
    // only when there is a page to show.
    if (at < 0 || static_cast<size_t>(at) >= kPages || at == current_ || !pages_[static_cast<size_t>(at)]) return;
    if (pages_[static_cast<size_t>(current_)]) pages_[static_cast<size_t>(current_)]->ShowWindow(SW_HIDE);
    current_ = static_cast<int>(at);
    pages_[static_cast<size_t>(at)]->ShowWindow(SW_SHOW);
    ::SetFocus(::GetDlgItem(m_hWnd, kUserPageList));
}

INT_PTR PrivRunUserEditor(HWND owner, APrivileges* list, LPARAM index) {
    if (!list) return 0;
    // The index is not tested here; OnInitDialog does that and ends the dialog with 0 when it is
    // out of range.
    PrivUserEditor editor(list, static_cast<int>(index), CWnd::FromHandle(owner ? owner : AppGetOwnerWindow()));
    return editor.DoModal();
}

}  // namespace app
