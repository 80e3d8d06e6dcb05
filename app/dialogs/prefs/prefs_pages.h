// The Display and General pages of the preferences dialog. Each shows its
// settings when it starts and writes them when the container sends it
// WM_COMMAND 1 (OK) or 16661 (save as defaults) with no control.
#pragma once

#include "dialog_classes.h"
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

class PrefsGeneralPage : public PrefsPage {
public:
    PrefsGeneralPage(CWnd* parent, PrefsDialogState* state) : PrefsPage(kPrefsGeneralTemplate, parent, state) {}
    BOOL OnInitDialog() override;

protected:
    void Apply(int commandId) override;
};

}  // namespace app
