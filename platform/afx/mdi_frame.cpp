// CMDIFrameWnd: the MDI client, the window commands, menus shared with the
// active child, and command routing through that child first.
#include "platform/afx/afxmdi.h"
#include "platform/afx/afxmenu.h"

// Hosts the MDI client window and keeps the menu bar, title and commands of the frame in step with
// the active child. The client holds the record of which child is active, so MDIGetActive asks it
// anew each time, and titles, command routing and accelerators start from that answer. Menus reach
// the bar through MDISetMenu, which also tells the client which popup is to list the children.
// Much of this depends on m_hWndMDIClient, which CreateClient sets.
IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
    ON_WM_DESTROY()
    ON_COMMAND_EX(ID_WINDOW_ARRANGE, OnMDIWindowCmd)
    ON_COMMAND_EX(ID_WINDOW_CASCADE, OnMDIWindowCmd)
    ON_COMMAND_EX(ID_WINDOW_TILE_HORZ, OnMDIWindowCmd)
    ON_COMMAND_EX(ID_WINDOW_TILE_VERT, OnMDIWindowCmd)
    ON_UPDATE_COMMAND_UI(ID_WINDOW_ARRANGE, OnUpdateMDIWindowCmd)
    ON_UPDATE_COMMAND_UI(ID_WINDOW_CASCADE, OnUpdateMDIWindowCmd)
    ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_HORZ, OnUpdateMDIWindowCmd)
    ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_VERT, OnUpdateMDIWindowCmd)
END_MESSAGE_MAP()

HMENU CMDIFrameWnd::FindWindowMenu(HMENU menu) {
    // The window popup is known by its command ids, not by its text or place, so it is found in a
    // translated or rearranged menu too. Only the first level of popups is searched; null means
    // that no popup can hold the list of children.
    if (!menu) return nullptr;
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        HMENU popup = ::GetSubMenu(menu, i);
        if (!popup) continue;
        const int items = ::GetMenuItemCount(popup);
        for (int j = 0; j < items; ++j) {
            const UINT id = ::GetMenuItemID(popup, j);
            if (id >= AFX_IDM_WINDOW_FIRST && id <= AFX_IDM_WINDOW_LAST) return popup;
        }
    }
    return nullptr;
}

BOOL CMDIFrameWnd::OnCreateClient(LPCREATESTRUCT cs, CCreateContext*) {
    // The menu given at creation goes first; m_hMenuDefault serves when there is none.
    return CreateClient(cs, FindWindowMenu(cs->hMenu ? cs->hMenu : m_hMenuDefault));
}

BOOL CMDIFrameWnd::CreateClient(LPCREATESTRUCT, HMENU windowMenu) {
    // The client numbers its children's menu entries upwards from this id, so other commands must
    // stay clear of that range.
    CLIENTCREATESTRUCT ccs{windowMenu, AFX_IDM_FIRST_MDICHILD};
    CRect client;
    GetClientRect(client);
    m_hWndMDIClient = ::CreateWindowExA(0, MDICLIENT_CLASS_NAME, nullptr,
                                        WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL, 0, 0,
                                        client.Width(), client.Height(), m_hWnd,
                                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(AFX_IDW_PANE_FIRST)),
                                        nullptr, &ccs);
    return m_hWndMDIClient != nullptr;
}

void CMDIFrameWnd::OnDestroy() {
    // The children go with the client; the bar keeps the frame's own menu.
    if (m_hMenuDefault && ::GetMenu(m_hWnd) != m_hMenuDefault) ::SetMenu(m_hWnd, m_hMenuDefault);
    // The base class comes last, while the bar already holds the frame's own menu again.
    CFrameWnd::OnDestroy();
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* maximized) const {
    if (!m_hWndMDIClient) return nullptr;
    BOOL zoomed = FALSE;
    HWND active = reinterpret_cast<HWND>(
        ::SendMessageA(m_hWndMDIClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&zoomed)));
    // Not written when there is no client, so callers set their variable beforehand.
    if (maximized) *maximized = zoomed;
    CWnd* wnd = FromHandlePermanent(active);
    // Null also covers an active window whose object is not a CMDIChildWnd.
    return wnd && wnd->IsKindOf(RUNTIME_CLASS(CMDIChildWnd)) ? static_cast<CMDIChildWnd*>(wnd) : nullptr;
}

HMENU CMDIFrameWnd::MDISetMenu(HMENU frameMenu, HMENU windowMenu) {
    // During destruction the handle may outlive the client window, so it is checked as well as
    // tested for null.
    if (!m_hWndMDIClient || !::IsWindow(m_hWndMDIClient)) return nullptr;
    // Menu and window popup go together, so that the client moves its list of children to the new
    // popup. WM_MDISETMENU does not redraw the bar, hence the DrawMenuBar after it.
    HMENU old = reinterpret_cast<HMENU>(::SendMessageA(m_hWndMDIClient, WM_MDISETMENU,
                                                       reinterpret_cast<WPARAM>(frameMenu),
                                                       reinterpret_cast<LPARAM>(windowMenu)));
    ::DrawMenuBar(m_hWnd);
    return old;
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame() {
    CMDIChildWnd* child = MDIGetActive();
    return child ? static_cast<CFrameWnd*>(child) : this;
}

void CMDIFrameWnd::OnUpdateFrameMenu(HMENU alternateMenu) {
    HMENU menu = alternateMenu ? alternateMenu : m_hMenuDefault;
    // With neither menu given, the bar stays as it is.
    if (menu) MDISetMenu(menu, FindWindowMenu(menu));
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
    // A maximised child's title is added by the client, in brackets.
    BOOL maximized = FALSE;
    CMDIChildWnd* child = MDIGetActive(&maximized);
    CString title = m_strTitle;
    if (addToTitle && child && !maximized) {
        CString childTitle;
        child->GetWindowText(childTitle);
        // "MDI Sample" with the child "Two" becomes "MDI Sample - Two"; a child with an empty
        // caption adds no dash.
        if (!childTitle.IsEmpty()) title += " - " + childTitle;
    }
    // Compared with what we last set: the client decorates the text it shows.
    if (m_strShownTitle.Compare(title) != 0) {
        m_strShownTitle = title;
        SetWindowText(title);
    }
    m_bTitleDirty = FALSE;
}

void CMDIFrameWnd::OnIdleUpdateCmdUI() {
    // The title follows the active child, whose own title may be waiting too.
    if (CMDIChildWnd* child = MDIGetActive()) child->FlushFrameTitle();
    // Marked on every idle pass, because another child may have become active or changed its
    // caption; m_strShownTitle keeps an unchanged title from being set again.
    m_bTitleDirty = TRUE;
    CFrameWnd::OnIdleUpdateCmdUI();
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
    if (CMDIChildWnd* child = MDIGetActive(); child && child->OnCmdMsg(id, code, extra, handlerInfo)) return TRUE;
    // Reached only when the child, and with it its view, has declined the command.
    return CFrameWnd::OnCmdMsg(id, code, extra, handlerInfo);
}

BOOL CMDIFrameWnd::PreTranslateMessage(MSG* msg) {
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
        // The order decides who gets a key: first the client's own keys such as Ctrl+F4 and
        // Ctrl+F6, then the active child's table, then whatever the base class translates.
        if (::TranslateMDISysAccel(m_hWndMDIClient, msg)) return TRUE;
        CMDIChildWnd* child = MDIGetActive();
        // The command goes to the frame's window, not the child's, and comes back down to the
        // child through OnCmdMsg.
        if (child && child->m_hAccelTable && ::TranslateAcceleratorA(m_hWnd, child->m_hAccelTable, msg))
            return TRUE;
    }
    return CFrameWnd::PreTranslateMessage(msg);
}

LRESULT CMDIFrameWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // DefFrameProc needs the client handle to act on picks from the list of children and to pass
    // on menu keys.
    return ::DefFrameProcA(m_hWnd, m_hWndMDIClient, message, wParam, lParam);
}

BOOL CMDIFrameWnd::OnMDIWindowCmd(UINT id) {
    switch (id) {
    case ID_WINDOW_ARRANGE: MDIIconArrange(); break;
    case ID_WINDOW_CASCADE: MDICascade(); break;
    case ID_WINDOW_TILE_HORZ: MDITile(MDITILE_HORIZONTAL); break;
    case ID_WINDOW_TILE_VERT: MDITile(MDITILE_VERTICAL); break;
    // FALSE reports the command as not handled, so routing can go on.
    default: return FALSE;
    }
    return TRUE;
}

// With no child open the window commands are greyed.
void CMDIFrameWnd::OnUpdateMDIWindowCmd(CCmdUI* ui) { ui->Enable(MDIGetActive() != nullptr); }
