/*
 * Edits a private copy of the current document's user list and replaces the document's list with
 * it only on OK. DlgPrivilegesRun checks that the user may do this and runs the dialog; opening
 * copies the stored list or makes a default one. The commands change working_ and take backup_
 * before an edit, so that a cancelled edit can be undone. List box items carry entry indexes, so
 * the box is filled again after an edit or a delete. OnOK compares the copy with the stored list,
 * asks the last questions and hands the copy over to the document.
 */
#include "users_dialog.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app_state.h"
#include "document_records.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "privileges.h"
#include "view_context.h"
#include "VLMRES_ids.h"

namespace app {

namespace {

// Set on the main window while the dialog runs, which keeps a second one from opening.
constexpr char kPrivsActiveProp[] = "FSPrivsActive";

DocumentRecord* CurrentDocument() { return CurrentView().document; }

// Whoever opens the list must be allowed to change the document's design:
// a list asks for its user's login, a design password must be unlocked.
bool MayEditUsers(DocumentRecord* doc) {
    if (!doc) return false;
    // When the document has a list, the list alone decides and the design password is not looked
    // at.
    if (APrivileges* list = DocPrivileges(doc)) return PrivHasDesignRight(list, true);
    PrivilegeServices* rights = Neighbour().privileges;
    // Without the services or without a design password there is nothing to unlock, so editing is
    // allowed.
    return !rights || !rights->HasDesignPassword(doc) || rights->DesignUnlocked(doc);
}

}  // namespace

PrivUsersDialog::PrivUsersDialog(CWnd* parent) : ADialog(kUsersTemplate, parent) {}

// Defined here and not in the header, where APrivileges is only declared: unique_ptr needs the
// complete type to delete it.
PrivUsersDialog::~PrivUsersDialog() = default;

BOOL PrivUsersDialog::OnInitDialog() {
    DocumentRecord* doc = CurrentDocument();
    if (APrivileges* list = DocPrivileges(doc)) {
        working_ = std::make_unique<APrivileges>(*list);
    } else {
        // OnOK builds the same defaults again to tell whether the user changed anything.
        working_ = std::make_unique<APrivileges>(doc);
        working_->AddDefaults();
    }
    FillList();
    return ADialog::OnInitDialog();
}

void PrivUsersDialog::FillList() {
    HWND list = ::GetDlgItem(m_hWnd, kUsersList);
    ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (size_t i = 0; i < working_->entries.size(); ++i) {
        const std::string name = working_->entries[i]->GetName();
        const LRESULT at = ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        // The box may sort the names, so a row number cannot stand for an entry index.
        if (at >= 0) ::SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
    }
    UpdateButtons();
}

void PrivUsersDialog::UpdateButtons() {
    const LRESULT n = ::SendDlgItemMessageA(m_hWnd, kUsersList, LB_GETSELCOUNT, 0, 0);
    // A list box without multiple selection answers LB_ERR, and the buttons are then left as they
    // are.
    if (n < 0) return;
    const auto enable = [&](int id, bool on) { ::EnableWindow(::GetDlgItem(m_hWnd, id), on ? TRUE : FALSE); };
    enable(kUsersEdit, n == 1);
    enable(kUsersCopy, n == 1);
    enable(kUsersDelete, n >= 1);
}

BOOL PrivUsersDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    HWND list = ::GetDlgItem(m_hWnd, kUsersList);
    // Gives the entry under the caret, or a negative value when there is none; callers test the
    // range before using it.
    const auto caretEntry = [&]() -> int {
        const LRESULT caret = ::SendMessageA(list, LB_GETCARETINDEX, 0, 0);
        if (caret < 0) return -1;
        return static_cast<int>(::SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(caret), 0));
    };
    if (id == kUsersList && code == LBN_SELCHANGE) {
        UpdateButtons();
        return TRUE;
    }
    if ((id == kUsersList && code == LBN_DBLCLK) || (id == kUsersEdit && code == BN_CLICKED)) {
        const int entry = caretEntry();
        if (entry >= 0 && static_cast<size_t>(entry) < working_->entries.size()) {
            // Read before the edit because EditEntry refills the box, which loses both selection
            // and caret. The same row is selected afterwards.
            const LRESULT caret = ::SendMessageA(list, LB_GETCARETINDEX, 0, 0);
            EditEntry(entry);
            ::SendMessageA(list, LB_SETSEL, TRUE, caret);
            ::SendMessageA(list, LB_SETCARETINDEX, static_cast<WPARAM>(caret), 0);
            ::SetFocus(list);
            // LB_SETSEL sends no LBN_SELCHANGE, so the buttons would otherwise keep the state for
            // an empty selection that FillList gave them.
            UpdateButtons();
        }
        return TRUE;
    }
    if (id == kUsersNew && code == BN_CLICKED) {
        char name[128];
        // The resource text is the format and must take one int. With three entries the new user
        // gets number 4; a longer name is cut to 127 characters.
        std::snprintf(name, sizeof name, UtilLoadText(IDS_USERS_NEW_NAME).c_str(),
                      static_cast<int>(working_->entries.size()) + 1);
        // Taken before Add, so that Cancel in the editor also removes the new user.
        backup_ = std::make_unique<APrivileges>(*working_);
        EditEntry(working_->Add(name));
        return TRUE;
    }
    if (id == kUsersCopy && code == BN_CLICKED) {
        const int entry = caretEntry();
        if (entry < 0 || static_cast<size_t>(entry) >= working_->entries.size()) return TRUE;
        // Taken before the copy is appended, for the same reason as with New.
        backup_ = std::make_unique<APrivileges>(*working_);
        working_->entries.push_back(AUserEntry::CopyUnderNewName(*working_->entries[static_cast<size_t>(entry)]));
        EditEntry(static_cast<int>(working_->entries.size()) - 1);
        return TRUE;
    }
    if (id == kUsersDelete && code == BN_CLICKED) {
        DeleteSelected();
        return TRUE;
    }
    return ADialog::OnCommand(wParam, lParam);
}

void PrivUsersDialog::EditEntry(int index) {
    // New and Copy bring a backup from before their own change, which must not be replaced by a
    // later one.
    if (!backup_) backup_ = std::make_unique<APrivileges>(*working_);
    // Without the editor (0 or -1) nothing of the edit is kept either.
    const int result = working_->RunDialog(index);
    if (result == IDCANCEL || result <= 0 || result > 0x7FFF) RestoreBackup();
    // Dropped after each edit, or the next one would go back to this older state.
    backup_.reset();
    FillList();
}

void PrivUsersDialog::RestoreBackup() {
    // The old working list is freed here, so pointers to its entries must not be kept across this
    // call. Without a backup nothing happens.
    if (backup_) working_ = std::move(backup_);
}

void PrivUsersDialog::DeleteSelected() {
    if (ShowMessageId(IDS_USERS_DELETE_ASK, MB_YESNO | MB_ICONQUESTION, {}) != IDYES) return;
    HWND list = ::GetDlgItem(m_hWnd, kUsersList);
    const LRESULT count = ::SendMessageA(list, LB_GETCOUNT, 0, 0);
    // Item data are entry indexes: every later item follows its entry down.
    std::vector<LPARAM> data(static_cast<size_t>(count < 0 ? 0 : count));
    for (LRESULT i = 0; i < count; ++i) data[static_cast<size_t>(i)] = ::SendMessageA(list, LB_GETITEMDATA, i, 0);
    // With entries 0, 1, 2 in order and the first and last rows selected, removing entry 0 turns
    // the data into 0, 0, 1, so the last row then removes entry 1, which was entry 2. The box
    // itself is not changed during the loop, so its selection can still be read.
    for (LRESULT i = 0; i < count; ++i) {
        if (::SendMessageA(list, LB_GETSEL, static_cast<WPARAM>(i), 0) <= 0) continue;
        const LPARAM gone = data[static_cast<size_t>(i)];
        working_->RemoveAt(static_cast<int>(gone));
        for (LRESULT k = i + 1; k < count; ++k)
            if (data[static_cast<size_t>(k)] > gone) --data[static_cast<size_t>(k)];
    }
    FillList();
    ::SetFocus(list);
}

bool PrivUsersDialog::CheckBeforeStore(bool changed) {
    if (!changed) return true;
    const int withoutPassword = working_->CountEmptyPasswords(true);
    if (withoutPassword > 0) {
        // No is the default button when exactly one user lacks a password, otherwise Yes. Yes
        // removes those users, No keeps them and Cancel returns to the dialog.
        const UINT style = MB_YESNOCANCEL | MB_ICONQUESTION | (withoutPassword == 1 ? MB_DEFBUTTON2 : 0);
        const int answer = ShowMessageId(IDS_USERS_WITHOUT_PASSWORD, style, {});
        if (answer == IDCANCEL) return false;
        if (answer == IDYES) {
            // Lets a refusal below bring the removed users back.
            backup_ = std::make_unique<APrivileges>(*working_);
            working_->RemoveEmptyPasswords();
        }
    }
    // An empty list needs no designer: OnOK then leaves the document without a list.
    if (!working_->entries.empty()) {
        int refused = 0;
        if (!working_->AnyHasRight(kRightDesign)) refused = IDS_USERS_NO_DESIGNER;
        else if (!working_->AnyHasRight(kRightPreferredEmpty)) refused = IDS_USERS_NO_FIRST_USER;
        if (refused) {
            ShowMessageId(refused, MB_ICONEXCLAMATION, {});
            RestoreBackup();
            FillList();
            return false;
        }
    }
    backup_.reset();
    return true;
}

void PrivUsersDialog::OnOK() {
    DocumentRecord* doc = working_->document;
    APrivileges* stored = DocPrivileges(doc);
    bool changed = false;
    if (stored) {
        changed = !working_->Equal(*stored);
    } else {
        APrivileges defaults(doc);
        defaults.AddDefaults();
        // Without a stored list, untouched defaults or an empty list count as no change, so
        // pressing OK alone does not give the document a list.
        changed = !working_->entries.empty() && !working_->Equal(defaults);
    }
    if (!CheckBeforeStore(changed)) return;
    if (changed && doc) {
        // Must come before the delete, because currentUser is read from the stored list.
        if (stored && stored->currentUser) working_->SetCurrentUser(stored->currentUser);
        delete stored;
        // Stays null when the last user was removed.
        doc->privileges = nullptr;
        if (!working_->entries.empty()) {
            // From here the document owns the list, and a later OK deletes it as the stored one.
            APrivileges* list = working_.release();
            list->UpdateLoginRequired();
            list->flags |= 0x01;
            doc->privileges = list;
        }
        working_.reset();
        doc->changedFlags |= 0x01;
    }
    working_.reset();
    EndDialog(IDOK);
}

void PrivUsersDialog::OnCancel() {
    // The document is not touched, since only the copies were edited.
    working_.reset();
    backup_.reset();
    EndDialog(IDCANCEL);
}

int DlgPrivilegesRun(HWND parent) {
    HWND main = App().mainWindow;
    if (!main || ::GetPropA(main, kPrivsActiveProp)) return 0;
    // Tested before the property is set, so a refusal leaves no mark behind that would block the
    // next call.
    if (!MayEditUsers(CurrentDocument())) return 0;
    ::SetPropA(main, kPrivsActiveProp, reinterpret_cast<HANDLE>(1));
    PrivUsersDialog dialog(CWnd::FromHandle(parent ? parent : AppGetOwnerWindow()));
    const INT_PTR result = dialog.DoModal();
    ::RemovePropA(main, kPrivsActiveProp);
    return static_cast<int>(result);
}

}  // namespace app
