// The Display and General pages of the preferences dialog. Each shows its
// settings when it starts and writes them when the container sends it
// WM_COMMAND 1 (OK) or 16661 (save as defaults) with no control.
#pragma once

#include <string>

#include "dialog_classes.h"
#include "error_report.h"
#include "prefs_dialog.h"

namespace app {

class PrefsPage : public ASubDialog {
public:
    PrefsPage(UINT templateId, CWnd* parent, PrefsDialogState* state) : ASubDialog(templateId, parent), state_(state) {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    virtual void Apply(int commandId) = 0;
    bool Checked(int id) const;
    void Check(int id, bool on);
    // Button 181 opens the current document's style editor; without a
    // current view and document it is disabled.
    void StartStylesButton();
    void RunStyles();
    PrefsDialogState* state_;
};

class PrefsDisplayPage : public PrefsPage {
public:
    PrefsDisplayPage(CWnd* parent, PrefsDialogState* state) : PrefsPage(kPrefsDisplayTemplate, parent, state) {}
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    void Apply(int commandId) override;

private:
    // Fills the unit combo for the chosen system; selects the unit of
    // `word` when keepWord, else the system's first unit.
    void FillUnits(bool keepWord, uint16_t word);
    int SystemId() const;
    // OK with a current view: the view's option bits from 63, 62, 35 and
    // 22, and its rulers in design.
    void ApplyToView();
};

inline constexpr int kPrefsFoldersButton = 500, kPrefsStylesButton = 181, kPrefsControlsButton = 185;
inline constexpr int kPrefsFoldersTemplate = 26481;
inline constexpr int kFoldersProgramEdit = 193, kFoldersWorkEdit = 194;

class PrefsGeneralPage : public PrefsPage {
public:
    PrefsGeneralPage(CWnd* parent, PrefsDialogState* state) : PrefsPage(kPrefsGeneralTemplate, parent, state) {}
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // The folders the page writes back when it is applied; the folders
    // sub-dialog edits them.
    std::string programFolder, workFolder;

protected:
    void Apply(int commandId) override;

private:
    void RunFolders();
};

// The folders sub-dialog (button 500 of the General page): the program
// folder (193) and the working folder (194), each checked when its edit
// loses the focus. OK copies both texts to the page; Cancel leaves them.
class PrefsFoldersDialog : public ADialog {
public:
    explicit PrefsFoldersDialog(PrefsGeneralPage* page);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;

private:
    // The folder check of one edit: 1 accepted, 2 an existing folder (its
    // checked text in checked_), 0 an error kept in report_.
    int CheckEdit(int editId);
    void OnEditLeft(int editId);
    // Shows the kept error and gives the focus back to the edit.
    void ShowError(int editId);
    bool CancelHasFocus() const;

    PrefsGeneralPage* page_;
    bool cancelling_ = false;
    bool reporting_ = false;
    std::string checked_;
    ErrorReportRecord report_;
};

}  // namespace app
