// Multiple-document frames: the frame that owns the MDI client, and the
// child frames that live inside it and share its menu bar.
#pragma once

#include "platform/afx/afxres.h"
#include "platform/afx/afxwin.h"
#include "platform/win_mdi.h"

class CMDIChildWnd;

class PLATFORM_API CMDIFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIFrameWnd)
public:
    // Makes the MDI client with `windowMenu` as the list of children.
    virtual BOOL CreateClient(LPCREATESTRUCT cs, HMENU windowMenu);
    // The popup of `menu` that holds the window commands (or null).
    static HMENU FindWindowMenu(HMENU menu);

    void MDIActivate(CWnd* child) { ::SendMessageA(m_hWndMDIClient, WM_MDIACTIVATE, Handle(child), 0); }
    CMDIChildWnd* MDIGetActive(BOOL* maximized = nullptr) const;
    void MDIIconArrange() { ::SendMessageA(m_hWndMDIClient, WM_MDIICONARRANGE, 0, 0); }
    void MDIMaximize(CWnd* child) { ::SendMessageA(m_hWndMDIClient, WM_MDIMAXIMIZE, Handle(child), 0); }
    void MDINext() { ::SendMessageA(m_hWndMDIClient, WM_MDINEXT, 0, 0); }
    void MDIRestore(CWnd* child) { ::SendMessageA(m_hWndMDIClient, WM_MDIRESTORE, Handle(child), 0); }
    void MDICascade(int how = 0) { ::SendMessageA(m_hWndMDIClient, WM_MDICASCADE, static_cast<WPARAM>(how), 0); }
    void MDITile(int how = MDITILE_HORIZONTAL) {
        ::SendMessageA(m_hWndMDIClient, WM_MDITILE, static_cast<WPARAM>(how), 0);
    }
    // Puts `frameMenu` on the bar (and lists the children in `windowMenu`);
    // the menu it replaced.
    HMENU MDISetMenu(HMENU frameMenu, HMENU windowMenu);

    CFrameWnd* GetActiveFrame() override;
    void OnUpdateFrameTitle(BOOL addToTitle) override;
    // Shows `alternateMenu` (an active child's) or, when null, the frame's own.
    void OnUpdateFrameMenu(HMENU alternateMenu) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnIdleUpdateCmdUI() override;

    HWND m_hWndMDIClient = nullptr;

    BOOL OnMDIWindowCmd(UINT id);
    void OnUpdateMDIWindowCmd(CCmdUI* ui);
    void OnDestroy();

protected:
    BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context) override;
    DECLARE_MESSAGE_MAP()

private:
    CString m_strShownTitle;
    static WPARAM Handle(CWnd* w) { return reinterpret_cast<WPARAM>(w ? w->m_hWnd : nullptr); }
};

class PLATFORM_API CMDIChildWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIChildWnd)
public:
    ~CMDIChildWnd() override;
    // Creates the child inside `parent`'s client (the main window when null)
    // through WM_MDICREATE.
    BOOL Create(LPCSTR className, LPCSTR title, DWORD style = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                const RECT& rect = rectDefault, CMDIFrameWnd* parent = nullptr, CCreateContext* context = nullptr);
    // Title, shared menu and accelerators from resource `resourceId`.
    BOOL LoadFrame(UINT resourceId, DWORD style = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd* parent = nullptr, CCreateContext* context = nullptr) override;

    CMDIFrameWnd* GetMDIFrame() const;
    void MDIActivate();
    void MDIDestroy();
    void MDIMaximize();
    void MDIRestore();

    void OnUpdateFrameTitle(BOOL addToTitle) override;
    void OnUpdateFrameMenu(HMENU alternateMenu) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL DestroyWindow() override;

    // The menu the frame shows while this child is active (owned by the child).
    HMENU m_hMenuShared = nullptr;

    LRESULT OnMDIActivateMessage(WPARAM deactivated, LPARAM activated);
    // Commands sent to the child itself go on to the frame and the application.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    // The active state changed: menus and titles follow.
    virtual void OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated);
    DECLARE_MESSAGE_MAP()
};
