// The users dialog (template 26504): a copy of the current document's users
// and privileges listed in 1008, edited with Edit (1004), New (1005), Copy
// (1006) and Delete (1007), each edit guarded by a backup that the user
// editor's Cancel restores. OK stores the copy into the document when it
// changed, after the checks that keep someone able to change the design.
#pragma once

#include <memory>

#include "dialog_classes.h"

class APrivileges;

namespace app {

inline constexpr int kUsersTemplate = 26504;
inline constexpr int kUsersList = 1008;
inline constexpr int kUsersEdit = 1004, kUsersNew = 1005, kUsersCopy = 1006, kUsersDelete = 1007;

class PrivUsersDialog : public ADialog {
public:
    explicit PrivUsersDialog(CWnd* parent);
    ~PrivUsersDialog() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;

private:
    void FillList();
    void UpdateButtons();
    // Runs the user editor on entry `index` of the working list; its Cancel
    // brings the backup back.
    void EditEntry(int index);
    void DeleteSelected();
    void RestoreBackup();
    // Whether OK may go on; false keeps the dialog open.
    bool CheckBeforeStore(bool changed);

    std::unique_ptr<APrivileges> working_;
    std::unique_ptr<APrivileges> backup_;
};

// File > Access Privileges… (1029): 0 while the dialog is open (or the
// current user may not change the design), else IDOK or IDCANCEL.
int DlgPrivilegesRun(HWND parent);

}  // namespace app
