// CMDIChildWnd: creation inside the MDI client, activation with the shared
// menu, titles, and closing through the client.
#include "platform/afx/afxmdi.h"
#include "window_state.h"

using afx_internal::State;

// Runs a child frame inside the MDI client: the client makes, activates, sizes and destroys the
// window on request by message. LoadFrame gathers title, menu and accelerators and ends in Create,
// which leaves the object in State().creating while the client builds the window. From then on
// WM_MDIACTIVATE leads to OnMDIActivate, which finds the frame through GetMDIFrame, changes the
// menu bar and has the frame title brought up to date.
IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CMDIChildWnd, CFrameWnd)
    ON_MESSAGE(WM_MDIACTIVATE, OnMDIActivateMessage)
END_MESSAGE_MAP()

CMDIChildWnd::~CMDIChildWnd() {
    // A menu still on some frame's bar stays there; it goes with the menu table.
    if (m_hMenuShared && ::IsMenu(m_hMenuShared)) {
        CWnd* main = AfxGetMainWnd();
        if (!main || ::GetMenu(main->m_hWnd) != m_hMenuShared) ::DestroyMenu(m_hMenuShared);
    }
}

BOOL CMDIChildWnd::PreCreateWindow(CREATESTRUCT& cs) {
    cs.style |= WS_CHILD;
    return CFrameWnd::PreCreateWindow(cs);
}

BOOL CMDIChildWnd::Create(LPCSTR className, LPCSTR title, DWORD style, const RECT& rect, CMDIFrameWnd* parent,
                          CCreateContext* context) {
    // Without a parent the main window serves, if it is an MDI frame. Its client must exist by
    // now, since the child is created inside it.
    if (!parent) {
        CWnd* main = AfxGetMainWnd();
        if (main && main->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd))) parent = static_cast<CMDIFrameWnd*>(main);
    }
    if (!parent || !parent->m_hWndMDIClient) return FALSE;
    m_strTitle = title;
    m_bAddToTitle = (style & FWS_ADDTOTITLE) != 0;
    // CW_USEDEFAULT in left alone stands for the whole rectangle; the other sides are then not
    // used for arithmetic.
    const bool useDefault = rect.left == CW_USEDEFAULT;
    // The structure runs cy, cx, y, x, so height comes before width and top before left: a
    // rectangle 10, 20, 210, 120 gives cy 100, cx 200, y 20, x 10.
    CREATESTRUCT cs{context, nullptr, nullptr, parent->m_hWndMDIClient,
                    useDefault ? CW_USEDEFAULT : static_cast<int>(rect.bottom - rect.top),
                    useDefault ? CW_USEDEFAULT : static_cast<int>(rect.right - rect.left),
                    useDefault ? CW_USEDEFAULT : static_cast<int>(rect.top), static_cast<int>(rect.left),
                    static_cast<LONG>(style), title, className, WS_EX_MDICHILD};
    if (!PreCreateWindow(cs)) return FALSE;
    // Filled from cs and not from the arguments, because PreCreateWindow may have changed class,
    // style or position.
    MDICREATESTRUCTA mdi{cs.lpszClass, cs.lpszName, nullptr, cs.x, cs.y, cs.cx, cs.cy,
                         static_cast<DWORD>(cs.style), reinterpret_cast<LPARAM>(context)};
    // The earlier value is put back afterwards, so one window may be created while another
    // creation is still going on.
    CWnd* outer = State().creating;
    State().creating = this;
    HWND window = reinterpret_cast<HWND>(
        ::SendMessageA(parent->m_hWndMDIClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mdi)));
    // If the entry no longer names this object, it was taken up during the message; otherwise the
    // window is subclassed below. The entry is restored before the failure return, which must not
    // touch the object again.
    const bool hooked = State().creating != this;
    State().creating = outer;
    if (!window) return FALSE;  // a refused creation has deleted the object
    if (!hooked) SubclassWindow(window);
    return TRUE;
}

BOOL CMDIChildWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context) {
    CString title;
    if (title.LoadString(resourceId)) {
        // Only the part before the first newline is the title: "Sheet\nSample" gives "Sheet".
        const int newline = title.Find('\n');
        if (newline >= 0) title = title.Left(newline);
    }
    HINSTANCE resources = AfxGetResourceHandle();
    // Loaded before Create, because the client can activate the child while creating it, and
    // OnMDIActivate then needs m_hMenuShared.
    m_hMenuShared = ::LoadMenuA(resources, MAKEINTRESOURCE(resourceId));
    m_hAccelTable = ::LoadAcceleratorsA(resources, MAKEINTRESOURCE(resourceId));
    // A parent of another kind becomes null here, which makes Create fall back to the main window.
    CMDIFrameWnd* frame = parent && parent->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd))
                              ? static_cast<CMDIFrameWnd*>(parent)
                              : nullptr;
    return Create(nullptr, title, style, rectDefault, frame, context);
}

CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const {
    // The direct parent is the MDI client and the frame is one step further up, hence two
    // GetParent calls.
    HWND client = ::GetParent(m_hWnd);
    CWnd* frame = client ? FromHandlePermanent(::GetParent(client)) : nullptr;
    return frame && frame->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)) ? static_cast<CMDIFrameWnd*>(frame) : nullptr;
}

void CMDIChildWnd::MDIActivate() {
    ::SendMessageA(::GetParent(m_hWnd), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CMDIChildWnd::MDIDestroy() {
    ::SendMessageA(::GetParent(m_hWnd), WM_MDIDESTROY, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CMDIChildWnd::MDIMaximize() {
    ::SendMessageA(::GetParent(m_hWnd), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CMDIChildWnd::MDIRestore() {
    ::SendMessageA(::GetParent(m_hWnd), WM_MDIRESTORE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

BOOL CMDIChildWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    // The client forgets the child (activation, window list) before it goes.
    MDIDestroy();
    // Nothing of the object is used after the message, since destroying the window may delete it.
    return TRUE;
}

LRESULT CMDIChildWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Without m_pfnSuper, messages must end in the MDI child procedure, on which the client relies
    // for activation, maximising and menu keys.
    if (m_pfnSuper) return CFrameWnd::DefWindowProc(message, wParam, lParam);
    return ::DefMDIChildProcA(m_hWnd, message, wParam, lParam);
}

BOOL CMDIChildWnd::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
    // The frame asks the application after itself.
    return RouteViewAndSelf(id, code, extra, handlerInfo);
}

BOOL CMDIChildWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (CFrameWnd::OnCommand(wParam, lParam)) return TRUE;
    if (lParam) return FALSE;  // a control's notification stays here
    CMDIFrameWnd* frame = GetMDIFrame();
    // The qualified call passes over CMDIFrameWnd::OnCmdMsg, which would ask the active child
    // first and could come straight back to the one that has just declined.
    return frame && frame->CFrameWnd::OnCmdMsg(LOWORD(wParam), CN_COMMAND, nullptr, nullptr);
}

BOOL CMDIChildWnd::PreTranslateMessage(MSG*) {
    return FALSE;  // the frame translates the active child's accelerators
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL) {
    // Without FWS_ADDTOTITLE the caption is its owner's to set.
    if (m_bAddToTitle) {
        CString current;
        GetWindowText(current);
        // Set only when different, so an unchanged caption is not redrawn.
        if (current.Compare(m_strTitle) != 0) SetWindowText(m_strTitle);
    }
    m_bTitleDirty = FALSE;
    // The frame's title may contain this child's caption, so it is renewed as well.
    if (CMDIFrameWnd* frame = GetMDIFrame()) frame->DelayUpdateFrameTitle();
}

void CMDIChildWnd::OnUpdateFrameMenu(HMENU alternateMenu) {
    if (CMDIFrameWnd* frame = GetMDIFrame()) frame->OnUpdateFrameMenu(alternateMenu ? alternateMenu : m_hMenuShared);
}

LRESULT CMDIChildWnd::OnMDIActivateMessage(WPARAM deactivated, LPARAM activated) {
    const HWND on = reinterpret_cast<HWND>(activated);
    // The child losing activation and the one gaining it both get this message; comparing with
    // m_hWnd tells them apart.
    OnMDIActivate(on == m_hWnd, FromHandle(on), FromHandle(reinterpret_cast<HWND>(deactivated)));
    return 0;
}

void CMDIChildWnd::OnMDIActivate(BOOL activate, CWnd* activated, CWnd*) {
    CMDIFrameWnd* frame = GetMDIFrame();
    if (!frame) return;
    // Going from child A to child B, A leaves the bar alone and B puts up its own menu, so the
    // frame's menu does not flash in between.
    if (activate) OnUpdateFrameMenu(nullptr);
    else if (!activated) frame->OnUpdateFrameMenu(nullptr);  // the last child went: the frame's own menu
    frame->DelayUpdateFrameTitle();
}
