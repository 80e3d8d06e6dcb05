// CFrameWnd: creation, the client pane, layout, titles and command routing
// through the active view, the frame and the application.
#include "platform/afx/afxgdi.h"
#include "platform/afx/afxmenu.h"
#include "platform/afx/afxres.h"
#include "platform/win_commctrl.h"
#include "platform/win_mdi.h"
#include "platform/win_resources.h"
#include "window_state.h"

// Creates a frame window with its title, menu and view, divides the client area, and routes
// commands. LoadFrame reads the resources and calls Create; during window creation OnCreate makes
// the view through OnCreateClient and runs the first layout. RecalcLayout gives space to the
// status bar, then the dock bars, and the pane gets what is left. Commands go to the active view,
// then the frame, then the application, until one of them handles the command.
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_CLOSE()
    ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUIMessage)
    ON_MESSAGE(WM_SYSCOLORCHANGE, OnSysColorChangeMessage)
    ON_MESSAGE(WM_INITMENUPOPUP, OnInitMenuPopupMessage)
    ON_MESSAGE(WM_MENUSELECT, OnMenuSelectMessage)
    ON_MESSAGE(WM_SETCURSOR, OnSetCursorMessage)
    ON_MESSAGE(WM_SETMESSAGESTRING, OnSetMessageString)
    ON_MESSAGE(WM_POPMESSAGESTRING, OnPopMessageString)
    ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTA, 0, 0xFFFFFFFFu, OnToolTipText)
END_MESSAGE_MAP()

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
    // A class is registered only when the caller names none. COLOR_WINDOW + 1 is the Windows
    // convention for passing a system colour as a brush.
    if (!cs.lpszClass)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, LoadCursorA(nullptr, IDC_ARROW),
                                           reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    // The title is the frame's to manage; the window system never sees the flag.
    cs.style &= ~FWS_ADDTOTITLE;
    return cs.lpszClass != nullptr;
}

BOOL CFrameWnd::Create(LPCSTR className, LPCSTR title, DWORD style, const RECT& rect, CWnd* parent,
                       LPCSTR menuName, DWORD exStyle, CCreateContext* context) {
    m_strTitle = title;
    if (style & FWS_ADDTOTITLE) m_bTitleDirty = TRUE;
    // A menu already held is kept. LoadFrame relies on this: it sets m_hMenuDefault itself and
    // passes no menu name.
    if (menuName && !m_hMenuDefault) m_hMenuDefault = ::LoadMenuA(AfxGetResourceHandle(), menuName);
    // A top-level frame gets its menu at creation, so the client it makes can find its window menu.
    HMENU menu = (style & WS_CHILD) ? nullptr : m_hMenuDefault;
    // CW_USEDEFAULT in left stands for the whole rectangle. It is the smallest int, so subtracting
    // it to get a width would overflow.
    const bool useDefault = rect.left == CW_USEDEFAULT;
    return CreateEx(exStyle, className, title, style, rect.left, useDefault ? CW_USEDEFAULT : rect.top,
                    useDefault ? CW_USEDEFAULT : rect.right - rect.left,
                    useDefault ? CW_USEDEFAULT : rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr, menu,
                    context);
}

BOOL CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context) {
    CString title;
    if (title.LoadString(resourceId)) {
        // Only the first line of the resource string is the title: "Editor\nText" gives "Editor".
        int newline = title.Find('\n');
        if (newline >= 0) title = title.Left(newline);
    }
    m_bAddToTitle = (style & FWS_ADDTOTITLE) != 0;
    HINSTANCE resources = AfxGetResourceHandle();
    m_hAccelTable = ::LoadAcceleratorsA(resources, MAKEINTRESOURCE(resourceId));
    HMENU menu = ::LoadMenuA(resources, MAKEINTRESOURCE(resourceId));
    m_hMenuDefault = menu;
    if (!Create(nullptr, title, style, rectDefault, parent, nullptr, 0, context)) {
        if (menu) ::DestroyMenu(menu);  // the frame object is gone; only the menu is left to free
        return FALSE;
    }
    OnUpdateFrameTitle(m_bAddToTitle);
    return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT cs) {
    // Returning -1 from WM_CREATE makes the window system abandon the creation.
    if (CWnd::OnCreate(cs) == -1) return -1;
    // An MDI child's creation parameters are the MDI structure that carries the context.
    auto* context = (cs->dwExStyle & WS_EX_MDICHILD) && cs->lpCreateParams
                        ? reinterpret_cast<CCreateContext*>(static_cast<MDICREATESTRUCTA*>(cs->lpCreateParams)->lParam)
                        : static_cast<CCreateContext*>(cs->lpCreateParams);
    if (!OnCreateClient(cs, context)) return -1;
    RecalcLayout();
    return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* context) {
    // A frame without a context or view class is valid and simply has no view yet.
    if (!context || !context->m_pNewViewClass) return TRUE;
    CObject* made = context->m_pNewViewClass->CreateObject();
    // The class comes from the context at run time, so it is checked before the cast below.
    // Deleting a null pointer is harmless.
    if (!made || !made->IsKindOf(RUNTIME_CLASS(CWnd))) {
        delete made;
        return FALSE;
    }
    auto* view = static_cast<CWnd*>(made);
    // The empty rectangle is enough, since RecalcLayout sizes the view. It finds the view by the
    // id AFX_IDW_PANE_FIRST.
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, AFX_IDW_PANE_FIRST,
                      context)) {
        // Freed by hand because m_bDeleteOnDestroy is set only after success. From then on the
        // view goes with its window.
        delete view;
        return FALSE;
    }
    view->m_bDeleteOnDestroy = TRUE;
    SetActiveView(view);
    return TRUE;
}

namespace {
// A status window (AFX_IDW_STATUS_BAR) takes the bottom line of `client`.
void PlaceStatusBar(HWND frame, CRect& client) {
    HWND status = ::GetDlgItem(frame, AFX_IDW_STATUS_BAR);
    // A hidden status bar takes no space, so the pane reaches down to the bottom.
    if (!status || !::IsWindowVisible(status)) return;
    ::SendMessageA(status, WM_SIZE, 0, 0);  // a status control sizes itself to its font
    CRect r;
    ::GetWindowRect(status, r);
    // Falls back to 20 when the window reports no height, so the bar still gets a line.
    const int height = r.Height() > 0 ? r.Height() : 20;
    client.bottom -= height;
    ::MoveWindow(status, client.left, client.bottom, client.Width(), height, TRUE);
}
}  // namespace

// Each step shrinks client for the next, so the order decides who gets the space. With a client
// 600 high, a status bar of 20 and a top dock of 30, the pane runs from 30 to 580.
void CFrameWnd::RecalcLayout(BOOL) {
    if (!m_hWnd) return;
    CRect client;
    GetClientRect(client);
    PlaceStatusBar(m_hWnd, client);
    PlaceDockBars(client);
    if (HWND pane = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST))
        ::MoveWindow(pane, client.left, client.top, client.Width(), client.Height(), TRUE);
}

void CFrameWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // A minimized frame has no useful client area, so the last layout is kept.
    if (type != SIZE_MINIMIZED) RecalcLayout();
}

void CFrameWnd::OnClose() {
    DestroyWindow();
}

void CFrameWnd::OnUpdateFrameTitle(BOOL) {
    CString current;
    GetWindowText(current);
    // Set only when it differs, which avoids repainting the caption for nothing.
    if (current.Compare(m_strTitle) != 0) SetWindowText(m_strTitle);
    m_bTitleDirty = FALSE;
}

void CFrameWnd::OnIdleUpdateCmdUI() {
    FlushFrameTitle();
    // A child frame is skipped because GetMenu is not meaningful for child windows.
    if (!(GetStyle() & WS_CHILD)) AfxUpdateMenuCmdUI(::GetMenu(m_hWnd), this, m_bAutoMenuEnable, TRUE);
    UpdateFloatingBars();
}

LRESULT CFrameWnd::OnSysColorChangeMessage(WPARAM wParam, LPARAM lParam) {
    // Refreshed before the message is passed on, so descendants that read afxData see the new
    // colours.
    afxData.UpdateSysColors();
    // Windows sends this message only to top-level windows, so the frame has to forward it.
    SendMessageToDescendants(WM_SYSCOLORCHANGE, wParam, lParam, TRUE, TRUE);
    Invalidate();
    return 0;
}

LRESULT CFrameWnd::OnIdleUpdateCmdUIMessage(WPARAM, LPARAM) {
    OnIdleUpdateCmdUI();
    return 0;
}

// The first two stops of the route, without the application. The view comes first, so its handler
// wins over one in the frame for the same id.
BOOL CFrameWnd::RouteViewAndSelf(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
    if (CWnd* view = GetActiveView(); view && view->OnCmdMsg(id, code, extra, handlerInfo)) return TRUE;
    return CWnd::OnCmdMsg(id, code, extra, handlerInfo);
}

BOOL CFrameWnd::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
    if (RouteViewAndSelf(id, code, extra, handlerInfo)) return TRUE;
    CWinApp* app = AfxGetApp();
    // The application is asked last, and with no application object the command counts as
    // unhandled.
    return app && app->OnCmdMsg(id, code, extra, handlerInfo);
}

BOOL CFrameWnd::PreTranslateMessage(MSG* msg) {
    // Only keyboard messages can be accelerators, and a frame without a table has none. FALSE lets
    // the message go on as usual.
    if (!m_hAccelTable || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return FALSE;
    return ::TranslateAcceleratorA(m_hWnd, m_hAccelTable, msg);
}

LRESULT CFrameWnd::OnInitMenuPopupMessage(WPARAM wParam, LPARAM lParam) {
    // For this message wParam is the popup about to open, and the high word of lParam is nonzero
    // for the window menu, whose items are not program commands.
    if (!HIWORD(lParam))  // not the system menu
        AfxUpdateMenuCmdUI(reinterpret_cast<HMENU>(wParam), this, m_bAutoMenuEnable, FALSE);
    return 0;
}
