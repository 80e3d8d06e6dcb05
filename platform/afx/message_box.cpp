// AfxMessageBox and the application's message boxes.
#include "platform/afx/afxres.h"
#include "platform/afx/afxwin.h"
#include "platform/win_dialogs.h"
#include "platform/win_error.h"

namespace {
UINT WithDefaultIcon(UINT type) {
    if (type & MB_ICONMASK) return type;
    switch (type & MB_TYPEMASK) {
    case MB_OK: case MB_OKCANCEL: case MB_YESNO: case MB_YESNOCANCEL: return type | MB_ICONEXCLAMATION;
    default: return type;  // retry and abort boxes speak for themselves
    }
}

// The window a box belongs to: the main window's active popup (a dialog
// open over it), or the main window.
HWND BoxOwner() {
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->m_hWnd) return nullptr;
    HWND popup = ::GetLastActivePopup(main->m_hWnd);
    return popup && ::IsWindowEnabled(popup) ? popup : main->m_hWnd;
}
}  // namespace

int CWinApp::DoMessageBox(LPCSTR prompt, UINT type, UINT helpId) {
    m_dwPromptContext = helpId;
    const int answer = ::MessageBoxA(BoxOwner(), prompt, m_pszAppName ? m_pszAppName : "", WithDefaultIcon(type));
    m_dwPromptContext = 0;
    return answer;
}

int AfxMessageBox(LPCSTR text, UINT type, UINT helpId) {
    if (CWinApp* app = AfxGetApp()) return app->DoMessageBox(text, type, helpId);
    return ::MessageBoxA(BoxOwner(), text, "", WithDefaultIcon(type));
}

int AfxMessageBox(UINT promptId, UINT type, UINT helpId) {
    CString prompt;
    if (!prompt.LoadString(promptId)) {
        ::SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    if (helpId == static_cast<UINT>(-1)) helpId = HID_BASE_PROMPT + promptId;
    return AfxMessageBox(prompt, type, helpId);
}
