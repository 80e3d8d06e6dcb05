// The application object: the message loop with its idle calls, the
// pre-translation chain and start-up.
#include "platform/afx/afxext.h"
#include "platform/afx/afxgdi.h"
#include "platform/afx/afxmenu.h"
#include "platform/afx/afxres.h"
#include "platform/win_dialogs.h"
#include "platform/win_profile.h"
#include "window_state.h"

// Drives a program through one registered application object. AfxWinMain stores the start
// parameters, calls the two initialization hooks and enters Run, which alternates between idle
// calls and pumping messages until the quit message arrives. Each pumped message passes the
// pre-translation chain before it is dispatched, and the idle filter then decides whether it
// restarts idle work. The profile methods keep settings in an INI file.
IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
    ON_COMMAND(ID_CONTEXT_HELP, OnContextHelp)
END_MESSAGE_MAP()

void CWinApp::OnContextHelp() {
    CWnd* main = GetMainWnd();
    if (main && main->m_hWnd && main->IsKindOf(RUNTIME_CLASS(CFrameWnd))) static_cast<CFrameWnd*>(main)->OnContextHelp();
}

namespace {
// Not owned: the application object constructed last, or null.
CWinApp* g_app = nullptr;
}

CWinApp* AfxGetApp() { return g_app; }
CWnd* AfxGetMainWnd() { return g_app ? g_app->GetMainWnd() : nullptr; }

CWinApp::CWinApp(LPCSTR appName) : m_pszAppName(appName) { g_app = this; }
CWinApp::~CWinApp() {
    // An older object that goes away must not unregister a newer one.
    if (g_app == this) g_app = nullptr;
}

int CWinThread::Run() {
    BOOL idle = TRUE;
    LONG idleCount = 0;
    for (;;) {
        // Peeking leaves the message queued for PumpMessage. On an empty queue the default handler
        // gets count 0, returns TRUE, gets count 1 and returns FALSE; after that the loop blocks
        // in PumpMessage instead of spinning.
        while (idle && !::PeekMessageA(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE))
            if (!OnIdle(idleCount++)) idle = FALSE;
        do {
            if (!PumpMessage()) return ExitInstance();
            if (IsIdleMessage(&m_msgCur)) {
                idle = TRUE;
                idleCount = 0;
            }
        } while (::PeekMessageA(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE));
    }
}

BOOL CWinThread::PumpMessage() {
    // Zero means WM_QUIT, on which Run leaves through ExitInstance.
    if (!::GetMessageA(&m_msgCur, nullptr, 0, 0)) return FALSE;
    if (!PreTranslateMessage(&m_msgCur)) {
        ::TranslateMessage(&m_msgCur);
        ::DispatchMessageA(&m_msgCur);
    }
    return TRUE;
}

// The order counts: a bar being dragged swallows keys before any window sees them, the tooltips
// get to look at what is left, and the windows' own hooks come last.
BOOL CWinThread::PreTranslateMessage(MSG* msg) {
    if (CControlBar::PreTranslateDragKey(msg)) return TRUE;
    CWnd::FilterToolTipMessage(msg);
    CWnd* main = GetMainWnd();
    return CWnd::WalkPreTranslateTree(main ? main->m_hWnd : nullptr, msg);
}

BOOL CWinThread::IsIdleMessage(MSG* msg) {
    if (msg->message == WM_MOUSEMOVE || msg->message == WM_NCMOUSEMOVE) {
        // Only a move to a new place, or after another message, counts.
        bool same = msg->message == m_nMsgLast && msg->pt.x == m_ptCursorLast.x && msg->pt.y == m_ptCursorLast.y;
        // Stored only after the comparison above, which needs the previous place.
        m_ptCursorLast = msg->pt;
        m_nMsgLast = msg->message;
        return !same;
    }
    // Remembering other messages too makes the next mouse move count even at an unchanged place.
    m_nMsgLast = msg->message;
    return msg->message != WM_PAINT && msg->message != 0x0118;  // 0x118: the caret's blink timer
}

// Count 0 refreshes the command UI of a visible main window and its descendants; count 1 drops the
// temporary wrappers. TRUE asks for another call, so the cleanup follows the updates if no message
// comes between.
BOOL CWinThread::OnIdle(LONG count) {
    if (count <= 0) {
        if (CWnd* main = GetMainWnd(); main && main->m_hWnd && ::IsWindowVisible(main->m_hWnd)) {
            main->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
            main->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
        }
        return TRUE;
    }
    if (count == 1) {
        // A pointer to a temporary wrapper must therefore not be kept across an idle period.
        CWnd::DeleteTempMap();
        CMenu::DeleteTempMap();
        CDC::DeleteTempMap();
    }
    return FALSE;
}

LRESULT CWinThread::ProcessWndProcException(CException* e, const MSG* msg) {
    e->ReportError(MB_OK);
    // Makes the creation of the window fail.
    if (msg->message == WM_CREATE) return -1;
    if (msg->message == WM_PAINT) ::ValidateRect(msg->hwnd, nullptr);  // or it comes straight back
    return 0;
}

BOOL CWinApp::OnIdle(LONG count) { return CWinThread::OnIdle(count); }

// Starts no viewer: it keeps the last request and counts the requests.
void CWinApp::WinHelp(DWORD_PTR data, UINT command) {
    m_dwLastHelpData = data;
    m_nLastHelpCommand = command;
    ++m_nHelpRequests;
}

void CWnd::WinHelp(DWORD_PTR data, UINT command) {
    if (CWinApp* app = AfxGetApp()) app->WinHelp(data, command);
}

int CWinApp::ExitInstance() { return CWinThread::ExitInstance(); }

int AfxWinMain(HINSTANCE instance, LPCSTR, int showCommand) {
    CWinApp* app = AfxGetApp();
    if (!app) return -1;
    app->m_hInstance = instance;
    app->m_nCmdShow = showCommand;
    // A failed InitApplication skips InitInstance. After either failure a main window that already
    // exists is destroyed first, and the loop never starts.
    if (!app->InitApplication() || !app->InitInstance()) {
        if (CWnd* main = app->m_pMainWnd; main && main->m_hWnd) main->DestroyWindow();
        return app->ExitInstance();
    }
    return app->Run();
}

namespace {
// The INI file of the application's settings.
CString ProfileFile(const CWinApp& app) {
    // A profile name is used as it stands; otherwise an application named "Demo" gets "Demo.INI",
    // and one with no name "APP.INI".
    if (app.m_pszProfileName) return app.m_pszProfileName;
    CString name(app.m_pszAppName ? app.m_pszAppName : "APP");
    return name + ".INI";
}
}  // namespace

UINT CWinApp::GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue) {
    return ::GetPrivateProfileIntA(section, entry, defaultValue, ProfileFile(*this));
}

BOOL CWinApp::WriteProfileInt(LPCSTR section, LPCSTR entry, int value) {
    CString text;
    text.Format("%d", value);
    return ::WritePrivateProfileStringA(section, entry, text, ProfileFile(*this));
}

CString CWinApp::GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue) {
    // Room for 1023 characters and the terminator; a longer value comes back cut.
    char buffer[1024];
    DWORD length = ::GetPrivateProfileStringA(section, entry, defaultValue ? defaultValue : "", buffer,
                                              sizeof buffer, ProfileFile(*this));
    return CString(buffer, static_cast<int>(length));
}

BOOL CWinApp::WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value) {
    return ::WritePrivateProfileStringA(section, entry, value, ProfileFile(*this));
}
