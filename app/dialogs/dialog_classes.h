// The dialog class tree every dialog of the program stands on: the base
// dialog, the keyboard rules that let focus travel through nested pages,
// the tabbed super dialog with its own modal loop, its pages, the plain
// modal dialog and the font page.
#pragma once

#include <cstdint>

#include "platform/afx/afxdlg.h"
#include "platform/afx/afxhook.h"
#include "platform/win_commdlg.h"
#include "platform/win_dialog_indirect.h"
#include "view_context.h"

// Asks a dialog for its help context (answered by every ADialog).
#define DLGM_GETHELPCONTEXT 1997
// The frame in which a super dialog's pages lie.
#define IDC_PAGEFRAME 13926
// The dialogs' help button and the main frame's help command.
#define IDC_DIALOG_HELP 11
#define CMD_DIALOG_HELP 2007
// The tab box's window class (controls/tab_box.h registers it).
#define TABBOX_CLASS_NAME "TabBoxVellomar"

class ADialog : public CDialog {
    DECLARE_DYNAMIC(ADialog)
public:
    ADialog() = default;
    ADialog(UINT templateId, CWnd* parent);
    ~ADialog() override;

    // Creates the window modelessly; nonzero when a window was made.
    BOOL Create(LPCSTR templateName, CWnd* parent = nullptr);
    BOOL Create(UINT templateId, CWnd* parent = nullptr) { return Create(MAKEINTRESOURCE(templateId), parent); }

    // The dialog's data exchange: FALSE when a value does not validate (the
    // dialog has told the user). Dialogs with data override it.
    virtual BOOL UpdateData(BOOL saveAndValidate = TRUE) {
        (void)saveAndValidate;
        return TRUE;
    }

    uint32_t m_nHelpContext = 0;

protected:
    LRESULT OnGetHelpContext(WPARAM, LPARAM);
    void OnHelpButton();
    // Owner-draw requests go back to the control's own object first (its
    // DrawItem, MeasureItem or DeleteItem), then to the default handling.
    template <UINT Message>
    LRESULT OnOwnerDraw(WPARAM wParam, LPARAM lParam) {
        return ReflectOwnerDraw(Message, wParam, lParam);
    }
    LRESULT ReflectOwnerDraw(UINT message, WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

class AModelessModalDialog : public ADialog {
    DECLARE_DYNAMIC(AModelessModalDialog)
public:
    BOOL PreTranslateMessage(MSG* msg) override;
    // The dialog's tab box, or null.
    virtual CWnd* GetTabBox() { return nullptr; }
    // WM_COMMAND (code << 16 | the control's id, the control's window) posted to this dialog.
    void PostControlCommand(CWnd* control, UINT code);
    void PostCommand(UINT id, UINT code);

    app::ModalState m_modalState;

protected:
    AModelessModalDialog() = default;
    AModelessModalDialog(UINT templateId, CWnd* parent) : ADialog(templateId, parent) {}
    LRESULT OnDestroyPages(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
};

class ASuperDialog : public AModelessModalDialog {
    DECLARE_DYNAMIC(ASuperDialog)
public:
    ASuperDialog(UINT templateId, CWnd* parent);
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void EndModal(int result);
    CWnd* GetTabBox() override;

    // -1 until the dialog ends, so that a run without a window answers
    // like a plain modal run that cannot be shown.
    int32_t m_nResult = -1;
    BOOL m_bEnded = FALSE;

private:
    // One pass of the loop: idle work while nothing waits, then one message.
    void PumpOnce();
    // Runs the loop body while messages wait (scripted answers).
    void PumpPending();
};

class ASubDialog : public AModelessModalDialog {
    DECLARE_DYNAMIC(ASubDialog)
public:
    ASubDialog() = default;
    ASubDialog(UINT templateId, CWnd* parent) : AModelessModalDialog(templateId, parent) {}
    void OnOK() override;
    void OnCancel() override;
    CWnd* GetTabBox() override;

protected:
    // Page colours: the page's own default for itself and its children,
    // else whatever the page's parent answers.
    template <UINT Message>
    LRESULT OnCtlColor(WPARAM wParam, LPARAM lParam) {
        return PageColour(Message, wParam, lParam);
    }
    LRESULT PageColour(UINT message, WPARAM wParam, LPARAM lParam);
    // A shown page makes its help id the high word of the parent's help context.
    LRESULT OnShowPage(WPARAM, LPARAM);
    LRESULT OnPosChanged(WPARAM, LPARAM);
    void NoteShownPage();
    DECLARE_MESSAGE_MAP()
};

class AModalDialog : public ADialog {
    DECLARE_DYNAMIC(AModalDialog)
public:
    // With a template name the help context stays 0; else it is the id.
    AModalDialog(UINT templateId, HWND ownerWindow, CWnd* owner, LPCSTR templateName = nullptr);
    INT_PTR DoModal() override;

    LPCSTR m_lpszTemplate = nullptr;
    LPCDLGTEMPLATEA m_lpIndirectTemplate = nullptr;
    CWnd* m_pOwnerWnd = nullptr;
    // The owner given by handle (or the application's owner window), kept
    // as a handle: window objects made from handles live only until idle.
    HWND m_hOwnerWnd = nullptr;

protected:
    void PostNcDestroy() override {}
};

class ANMFontDialog : public ASubDialog {
    DECLARE_DYNAMIC(ANMFontDialog)
public:
    ANMFontDialog(const LOGFONTA* initial, DWORD flags, HDC printer, CWnd* parent);
    // Creates the page from the template named in m_cf; nonzero when made.
    BOOL CreatePage();

    CHOOSEFONTA m_cf{};
    LOGFONTA m_lf{};
    char m_szStyleName[64] = {};
};

// The common-dialog hook every font page installs; the page's messages
// reach its object through the subclassed window, so it answers 0.
UINT_PTR CALLBACK DlgCommonHook(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK FontPageDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// Moves a super dialog's page frame under its tab box's row.
void DlgPlaceTabFrame(HWND dialog, HWND frame, HWND tabBox);
// The first child, in z-order, of the given window class; null when none.
HWND DlgFindChildOfClass(HWND parent, const char* className);
// The main window of the current thread (null without an application).
CWnd* DlgGetMainWnd();

// The view assistants' text controls; null until those classes exist.
CWnd* DlgGetFramedText(CWnd* dialog, int id);
CWnd* DlgGetButtonText(CWnd* dialog, int id);
int DlgFindDefaultButtonText(CWnd* dialog, int firstId, int lastId);
