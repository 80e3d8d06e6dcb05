// Dialog boxes of the class library, modal and modeless, over the window
// system's dialog manager.
#pragma once

#include <string>

#include "platform/afx/afxwin.h"
#include "platform/win_dialogs.h"

class PLATFORM_API CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog() = default;
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    explicit CDialog(LPCSTR templateName, CWnd* parent = nullptr);

    // Runs the dialog until EndDialog; its result, or -1 when it cannot be
    // created.
    virtual INT_PTR DoModal();
    // A decoded template in place of a resource (kept by pointer).
    void InitModalIndirect(const platform::DialogTemplate* dialogTemplate, CWnd* parent = nullptr);
    // Modeless creation.
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    BOOL Create(LPCSTR templateName, CWnd* parent = nullptr);
    BOOL CreateIndirect(const platform::DialogTemplate* dialogTemplate, CWnd* parent = nullptr);
    void EndDialog(int result);

    virtual BOOL OnInitDialog() { return TRUE; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    BOOL PreTranslateMessage(MSG* msg) override;

    LPCSTR m_lpszTemplateName = nullptr;
    UINT m_nIDHelp = 0;
    CWnd* m_pParentWnd = nullptr;

protected:
    const platform::DialogTemplate* m_pTemplate = nullptr;
    void OnOKCommand() { OnOK(); }
    void OnCancelCommand() { OnCancel(); }
    DECLARE_MESSAGE_MAP()

private:
    HWND OwnerWindow() const;
    std::string AnswerKey() const;
    BOOL m_bModal = FALSE;
};

// The dialog procedure that binds dialogs to their CDialog objects.
PLATFORM_API INT_PTR CALLBACK AfxDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
