// A combo box whose drop-down is a multi-column popup list of its own:
// the combo opens and closes the popup on clicks and Alt+Down, and the
// popup hands its choice back by index.
#pragma once

#include "list_controls.h"

// The popup's reports to its combo: WM_COMMAND from this id with 2
// (accept the popup's selection) or 3 (cancel).
#define SUPCOMBO_POPUP_ID 400
#define SUPCOMBO_ACCEPT 2
#define SUPCOMBO_CANCEL 3

class CMCListBox : public CListBox {
    DECLARE_DYNAMIC(CMCListBox)
public:
    CWnd* m_pOwner = nullptr;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // Hands the selection to the owner, hides the popup and gives the
    // owner the focus.
    void CloseIntoOwner();
    LRESULT OnCharacter(WPARAM ch, LPARAM lParam);
};

class ASupComboBox : public AComboBox {
    DECLARE_DYNAMIC(ASupComboBox)
public:
    ASupComboBox(short rows, short columns);
    ~ASupComboBox() override;

    // Creates (once) and fills the popup; nonzero when it exists.
    BOOL EnsurePopup();
    // The combo's items into the popup, formatted; the item count, or -1
    // without a popup or items count.
    int FillPopup();
    void SizePopup();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CMCListBox* m_pPopup = nullptr;
    short m_nRows;
    short m_nColumns;
    app::AStringHolder m_format;

private:
    void OpenPopup();
    void ClosePopup();
    void Accept();
};
