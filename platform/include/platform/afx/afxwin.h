// Windows, the application object and frame windows of the class library.
#pragma once

#include "platform/afx/afxcoll.h"
#include "platform/afx/afxmsg.h"
#include "platform/afx/afxstr.h"
#include "platform/win_user.h"

class CControlBar;
class CFrameWnd;
class CWinApp;
struct TOOLINFOA;

// Ids of the framework's own child windows and bars.
#define AFX_IDW_PANE_FIRST 0xE900
#define AFX_IDW_TOOLBAR 0xE800
#define AFX_IDW_STATUS_BAR 0xE801
#define AFX_IDW_DOCKBAR_TOP 0xE81B
#define AFX_IDW_DOCKBAR_LEFT 0xE81C
#define AFX_IDW_DOCKBAR_RIGHT 0xE81D
#define AFX_IDW_DOCKBAR_BOTTOM 0xE81E
// Frame style: append the active child's title to the frame's.
#define FWS_ADDTOTITLE 0x00008000L

// A C++ object bound to a window handle. Objects of windows the framework
// created (or subclassed) are permanent; FromHandle hands out temporary ones
// for other windows, freed at idle.
class PLATFORM_API CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)
public:
    CWnd() = default;
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    // Deletes the object once its window is gone (panes a frame created
    // from a run-time class); not for classes whose PostNcDestroy deletes.
    BOOL m_bDeleteOnDestroy = FALSE;
    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }

    static CWnd* FromHandle(HWND window);
    static CWnd* FromHandlePermanent(HWND window);
    static void DeleteTempMap();
    BOOL Attach(HWND window);
    HWND Detach();
    // Routes an existing window's messages through this object.
    BOOL SubclassWindow(HWND window);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();

    virtual BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                        void* context = nullptr);
    BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU idOrMenu, LPVOID param = nullptr);
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual BOOL DestroyWindow();

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // WM_NOTIFY: reflected to the sending control first, then this window's map.
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // A control's notification to its parent, offered back to the control
    // first; TRUE when the control's own map took it.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual BOOL PreTranslateMessage(MSG* msg);
    // Offers `msg` to the permanent objects from its window up to `stop`.
    static BOOL WalkPreTranslateTree(HWND stop, MSG* msg);
    // Runs the current message's default processing.
    LRESULT Default();

    CWnd* GetParent() const;
    CWnd* GetTopLevelParent() const;
    CFrameWnd* GetParentFrame() const;
    CWnd* GetDlgItem(int id) const;
    // The descendant with control id `id`, searched breadth first.
    CWnd* GetDescendantWindow(int id, BOOL onlyPermanent = FALSE) const;
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_EXSTYLE)); }
    BOOL ModifyStyle(DWORD remove, DWORD add);
    BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
    void MoveWindow(int x, int y, int w, int h, BOOL repaint = TRUE) { ::MoveWindow(m_hWnd, x, y, w, h, repaint); }
    void MoveWindow(LPCRECT r, BOOL repaint = TRUE) {
        MoveWindow(r->left, r->top, r->right - r->left, r->bottom - r->top, repaint);
    }
    void SetWindowText(LPCSTR text) { ::SetWindowTextA(m_hWnd, text); }
    void GetWindowText(CString& text) const;
    int GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }
    void GetClientRect(LPRECT r) const { ::GetClientRect(m_hWnd, r); }
    void GetWindowRect(LPRECT r) const { ::GetWindowRect(m_hWnd, r); }
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
    CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
    static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
    LRESULT SendMessage(UINT m, WPARAM w = 0, LPARAM l = 0) { return ::SendMessageA(m_hWnd, m, w, l); }
    BOOL PostMessage(UINT m, WPARAM w = 0, LPARAM l = 0) { return ::PostMessageA(m_hWnd, m, w, l); }
    void SendMessageToDescendants(UINT m, WPARAM w, LPARAM l, BOOL deep = TRUE, BOOL onlyPermanent = FALSE);
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) { return ::SetTimer(m_hWnd, id, elapse, proc); }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    void ScreenToClient(LPPOINT p) const { ::ScreenToClient(m_hWnd, p); }
    void ClientToScreen(LPPOINT p) const { ::ClientToScreen(m_hWnd, p); }

    // Tool tips: with them on, OnToolHitTest tells which tool is under the
    // mouse; the framework keeps one tooltip control for all windows.
    BOOL EnableToolTips(BOOL enable = TRUE);
    // The tool at `point` (client coordinates), filling `info` (its window,
    // id, rectangle, text); -1 for none. The base answers for child windows.
    virtual INT_PTR OnToolHitTest(CPoint point, TOOLINFOA* info) const;
    // Called by the message loop for mouse moves: updates the shared tool.
    static void FilterToolTipMessage(MSG* msg);
    // Help for `data` (HELP_CONTEXT: a help id), answered by the application.
    void WinHelp(DWORD_PTR data, UINT command = 0x0001);
    BOOL m_bToolTipsEnabled = FALSE;

    // Handlers of the usual window messages; each runs default processing.
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    void OnNcDestroy();
    void OnClose();
    void OnPaint();
    void OnSize(UINT type, int cx, int cy);
    void OnMove(int x, int y);
    void OnTimer(UINT_PTR id);
    void OnSetFocus(CWnd* old);
    void OnKillFocus(CWnd* next);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnKeyUp(UINT key, UINT repeat, UINT flags);
    void OnChar(UINT ch, UINT repeat, UINT flags);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnRButtonUp(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnShowWindow(BOOL show, UINT status);
    void OnGetMinMaxInfo(MINMAXINFO* info);

protected:
    // Called after the window is gone; frames delete themselves here.
    virtual void PostNcDestroy() {}
    WNDPROC m_pfnSuper = nullptr;
    DECLARE_MESSAGE_MAP()
};

// The window procedure of every class the framework registers.
PLATFORM_API LRESULT CALLBACK AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Registers (once per distinct set of values) a class running AfxWndProc and
// returns its name, valid for the life of the process.
// A message box for the application (see CWinApp::DoMessageBox); the
// button pressed, 0 when it cannot be shown (a missing string too).
PLATFORM_API int AfxMessageBox(LPCSTR text, UINT type = 0, UINT helpId = 0);
PLATFORM_API int AfxMessageBox(UINT promptId, UINT type = 0, UINT helpId = static_cast<UINT>(-1));
PLATFORM_API LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                                        HICON icon = nullptr);

// What a frame creates in its client area: a pane object of this class.
struct CCreateContext {
    CRuntimeClass* m_pNewViewClass = nullptr;
    CWnd* m_pCurrentFrame = nullptr;
};

class PLATFORM_API CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
public:
    static const CRect rectDefault;
    ~CFrameWnd() override;
    BOOL Create(LPCSTR className, LPCSTR title, DWORD style = WS_OVERLAPPEDWINDOW, const RECT& rect = rectDefault,
                CWnd* parent = nullptr, LPCSTR menuName = nullptr, DWORD exStyle = 0,
                CCreateContext* context = nullptr);
    // Title from string `resourceId` (text up to the first newline).
    virtual BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* parent = nullptr, CCreateContext* context = nullptr);
    virtual void OnUpdateFrameTitle(BOOL addToTitle);
    virtual void OnUpdateFrameMenu(HMENU alternateMenu) { (void)alternateMenu; }
    // Lays out bars and the pane window (id AFX_IDW_PANE_FIRST).
    virtual void RecalcLayout(BOOL notify = TRUE);
    virtual CFrameWnd* GetActiveFrame() { return this; }
    CWnd* GetActiveView() const { return m_pViewActive; }
    void SetActiveView(CWnd* view) { m_pViewActive = view; }
    void SetTitle(LPCSTR title) { m_strTitle = title; }
    CString GetTitle() const { return m_strTitle; }
    // Updates command-UI of the frame's bars (and title) now.
    virtual void OnIdleUpdateCmdUI();
    void DelayUpdateFrameTitle() { m_bTitleDirty = TRUE; }
    // Runs a delayed title update now.
    void FlushFrameTitle() {
        if (m_bTitleDirty) OnUpdateFrameTitle(m_bAddToTitle);
    }

    // Control bars: dock bars on the sides `dockStyle` allows (CBRS_ALIGN_*),
    // docking, floating, showing and the saved arrangement.
    void EnableDocking(DWORD dockStyle);
    void DockControlBar(CControlBar* bar, UINT dockBarId = 0, LPCRECT rect = nullptr);
    void FloatControlBar(CControlBar* bar, CPoint point, DWORD style = 0x2000L);
    void ShowControlBar(CControlBar* bar, BOOL show, BOOL delay);
    CControlBar* GetControlBar(UINT id) const;
    // Bar id, visibility, docked side or floating place per bar, in the
    // application's profile under "<profileName>-Bar<n>" sections.
    void SaveBarState(LPCSTR profileName) const;
    void LoadBarState(LPCSTR profileName);
    CPtrList m_listControlBars;

    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

    // The status-bar prompt of command `id`: its string up to the newline.
    virtual void GetMessageString(UINT id, CString& message) const;
    // Shows `text` (or the prompt of string `id`) in the bar with id
    // AFX_IDW_STATUS_BAR; id 0 shows the idle text.
    void SetMessageText(LPCSTR text);
    void SetMessageText(UINT id);
    CWnd* GetMessageBar() const;
    // Context help (Shift+F1): runs its own loop with the help cursor until
    // the next click or key; a click asks WinHelp(HELP_CONTEXT) about what
    // it hits, F1 about the focus window, Escape or a right click cancels.
    void OnContextHelp();
    BOOL IsHelpMode() const { return m_bHelpMode; }
    void ExitHelpMode();
    // The help id of what is at `screenPoint`: a tool's command, or a window.
    DWORD_PTR HelpIdAt(POINT screenPoint) const;

    BOOL m_bAutoMenuEnable = TRUE;
    UINT m_nIDHelp = 0;
    UINT m_nIDTracking = 0;     // the prompt being shown
    UINT m_nIDLastMessage = 0;
    CString m_strTitle;
    HACCEL m_hAccelTable = nullptr;
    HMENU m_hMenuDefault = nullptr;

    // Message handlers frames override.
    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    void OnClose();
    LRESULT OnIdleUpdateCmdUIMessage(WPARAM, LPARAM);
    LRESULT OnSysColorChangeMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnInitMenuPopupMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnMenuSelectMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetCursorMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);
    LRESULT OnPopMessageString(WPARAM wParam, LPARAM lParam);
    BOOL OnToolTipText(UINT id, NMHDR* header, LRESULT* result);

protected:
    virtual BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context);
    // Routes through the active view and this frame, without the application.
    BOOL RouteViewAndSelf(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);
    // Gives the dock bars their sides of `client` and leaves the rest.
    void PlaceDockBars(CRect& client);
    // Floating bars are not descendants; they get their idle update here.
    void UpdateFloatingBars();
    void PostNcDestroy() override { delete this; }
    // One message of help mode: TRUE when it ends the mode, with the help
    // id to ask for in `context` (0: cancelled). Other messages are
    // dispatched or, for input, dropped.
    BOOL ProcessHelpMsg(MSG* msg, DWORD_PTR* context);
    // The help id of a control (HID_BASE_CONTROL + its id), or 0.
    static DWORD_PTR WindowHelpId(HWND window);
    CWnd* m_pViewActive = nullptr;
    BOOL m_bHelpMode = FALSE;
    BOOL m_bTitleDirty = TRUE;
    BOOL m_bAddToTitle = FALSE;
    DECLARE_MESSAGE_MAP()
};

class PLATFORM_API CWinThread : public CCmdTarget {
    DECLARE_DYNAMIC(CWinThread)
public:
    CWnd* m_pMainWnd = nullptr;
    MSG m_msgCur{};

    virtual BOOL InitInstance() { return FALSE; }
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual BOOL PumpMessage();
    // Idle work; return nonzero to be called again with count+1 before
    // waiting for the next message.
    virtual BOOL OnIdle(LONG count);
    // Whether `msg` ends an idle spell (input and most other messages; not
    // repeated mouse moves at the same place nor painting).
    virtual BOOL IsIdleMessage(MSG* msg);
    virtual int ExitInstance() { return static_cast<int>(m_msgCur.wParam); }
    virtual CWnd* GetMainWnd() { return m_pMainWnd; }
    // A class-library exception escaped a window procedure while handling
    // `msg`: reports it and gives the message's result (-1 refuses a
    // window's creation). The exception is deleted afterwards.
    virtual LRESULT ProcessWndProcException(CException* e, const MSG* msg);

protected:
    POINT m_ptCursorLast{-1, -1};
    UINT m_nMsgLast = 0;
};

class PLATFORM_API CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)
public:
    explicit CWinApp(LPCSTR appName = nullptr);
    ~CWinApp() override;
    virtual BOOL InitApplication() { return TRUE; }
    BOOL OnIdle(LONG count) override;
    int ExitInstance() override;
    // Settings in the application's INI file (m_pszProfileName, or
    // "<m_pszAppName>.INI" in the settings folder).
    UINT GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue);
    BOOL WriteProfileInt(LPCSTR section, LPCSTR entry, int value);
    CString GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue = nullptr);
    BOOL WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value);
    // Help requests of every window end here. The window system has no help
    // viewer: the request is kept for whoever shows help (and for tests).
    virtual void WinHelp(DWORD_PTR data, UINT command = 0x0001);
    // ID_CONTEXT_HELP: the main frame enters help mode.
    void OnContextHelp();
    // The message boxes of AfxMessageBox: the application's name as the
    // caption, the main window as the owner, an exclamation mark when the
    // type gives no icon. `helpId` is kept for help on the box.
    virtual int DoMessageBox(LPCSTR prompt, UINT type, UINT helpId);
    DWORD m_dwPromptContext = 0;  // the help id of the message box being shown
    DWORD_PTR m_dwLastHelpData = 0;
    UINT m_nLastHelpCommand = 0;
    int m_nHelpRequests = 0;

    LPCSTR m_pszAppName = nullptr;
    LPCSTR m_pszExeName = nullptr;
    DECLARE_MESSAGE_MAP()
public:
    LPCSTR m_pszHelpFilePath = nullptr;
    LPCSTR m_pszProfileName = nullptr;
    LPCSTR m_pszRegistryKey = nullptr;
    HINSTANCE m_hInstance = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
};

PLATFORM_API CWinApp* AfxGetApp();
PLATFORM_API CWnd* AfxGetMainWnd();
// Initialises the application object and runs its loop; the exit code.
PLATFORM_API int AfxWinMain(HINSTANCE instance, LPCSTR commandLine, int showCommand);

namespace afx_detail {
template <auto Fn>
BOOL WindowMessage(CCmdTarget* t, AfxCall& c) {
    using F = typename MemberOf<decltype(Fn)>::Type;
    auto* self = Self<Fn>(t);
    const WPARAM w = c.wParam;
    const LPARAM l = c.lParam;
    if constexpr (std::is_same_v<F, int(LPCREATESTRUCT)>) {
        c.result = (self->*Fn)(reinterpret_cast<LPCREATESTRUCT>(l));
    } else if constexpr (std::is_same_v<F, void()>) {
        (self->*Fn)();
    } else if constexpr (std::is_same_v<F, void(UINT, int, int)>) {
        (self->*Fn)(static_cast<UINT>(w), static_cast<SHORT>(LOWORD(l)), static_cast<SHORT>(HIWORD(l)));
    } else if constexpr (std::is_same_v<F, void(int, int)>) {
        (self->*Fn)(static_cast<SHORT>(LOWORD(l)), static_cast<SHORT>(HIWORD(l)));
    } else if constexpr (std::is_same_v<F, void(UINT_PTR)>) {
        (self->*Fn)(static_cast<UINT_PTR>(w));
    } else if constexpr (std::is_same_v<F, void(CWnd*)>) {
        (self->*Fn)(CWnd::FromHandle(reinterpret_cast<HWND>(w)));
    } else if constexpr (std::is_same_v<F, void(UINT, UINT, UINT)>) {
        (self->*Fn)(static_cast<UINT>(w), LOWORD(l), HIWORD(l));
    } else if constexpr (std::is_same_v<F, void(UINT, CPoint)>) {
        (self->*Fn)(static_cast<UINT>(w), CPoint(l));
    } else if constexpr (std::is_same_v<F, void(BOOL, UINT)>) {
        (self->*Fn)(static_cast<BOOL>(w), static_cast<UINT>(l));
    } else if constexpr (std::is_same_v<F, void(MINMAXINFO*)>) {
        (self->*Fn)(reinterpret_cast<MINMAXINFO*>(l));
    } else {
        static_assert(!std::is_same_v<F, F>, "no message unpacking for this handler signature");
    }
    return TRUE;
}
}  // namespace afx_detail
