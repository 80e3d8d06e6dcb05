// CFrameWnd: status-bar prompts of commands, tool-tip texts from the
// command strings, and context-help mode.
#include <algorithm>

#include "platform/afx/afxcmn.h"
#include "platform/afx/afxres.h"
#include "platform/win_menus.h"

namespace {
// The part of command string `id` before (prompt) or after (tip) the newline.
CString CommandStringPart(UINT id, bool tip) {
    CString text;
    if (!id || !text.LoadString(id)) return CString();
    const int newline = text.Find('\n');
    if (newline < 0) return tip ? CString() : text;
    return tip ? text.Mid(newline + 1) : text.Left(newline);
}

const LPCSTR kHelpCursor = MAKEINTRESOURCE(32651);

HCURSOR HelpCursor() {
    HCURSOR cursor = ::LoadCursorA(nullptr, kHelpCursor);
    return cursor ? cursor : ::LoadCursorA(nullptr, IDC_ARROW);
}
}  // namespace

void CFrameWnd::GetMessageString(UINT id, CString& message) const { message = CommandStringPart(id, false); }

CWnd* CFrameWnd::GetMessageBar() const { return GetDescendantWindow(AFX_IDW_STATUS_BAR, FALSE); }

void CFrameWnd::SetMessageText(LPCSTR text) {
    if (CWnd* bar = GetMessageBar()) bar->SetWindowText(text ? text : "");
}

void CFrameWnd::SetMessageText(UINT id) {
    CString text;
    if (id == 0 || id == AFX_IDS_IDLEMESSAGE) {
        if (!text.LoadString(AFX_IDS_IDLEMESSAGE)) text = "Ready";
        id = AFX_IDS_IDLEMESSAGE;
    } else {
        GetMessageString(id, text);
    }
    m_nIDLastMessage = id;
    SetMessageText(text);
}

LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam) {
    const UINT previous = m_nIDLastMessage;
    if (lParam) {
        SetMessageText(reinterpret_cast<LPCSTR>(lParam));
        m_nIDLastMessage = 0;
    } else {
        SetMessageText(static_cast<UINT>(wParam));
    }
    m_nIDTracking = m_nIDLastMessage;
    return previous;
}

LRESULT CFrameWnd::OnPopMessageString(WPARAM wParam, LPARAM lParam) {
    return OnSetMessageString(wParam ? wParam : AFX_IDS_IDLEMESSAGE, lParam);
}

LRESULT CFrameWnd::OnMenuSelectMessage(WPARAM wParam, LPARAM lParam) {
    const UINT item = LOWORD(wParam);
    const UINT flags = HIWORD(wParam);
    UINT prompt;
    if (flags == 0xFFFF && !lParam) prompt = AFX_IDS_IDLEMESSAGE;  // the menu closed
    else if (flags & (MF_POPUP | MF_SEPARATOR)) prompt = 0;
    else if (item >= 0xF000 && item < 0xF1F0) prompt = AFX_IDS_IDLEMESSAGE;  // system commands have none of ours
    else prompt = item;
    m_nIDTracking = prompt;
    if (prompt == 0) SetMessageText("");
    else SetMessageText(prompt);
    return 0;
}

BOOL CFrameWnd::OnToolTipText(UINT, NMHDR* header, LRESULT* result) {
    auto* info = reinterpret_cast<NMTTDISPINFOA*>(header);
    UINT id = static_cast<UINT>(header->idFrom);
    if (info->uFlags & TTF_IDISHWND) id = static_cast<UINT>(::GetDlgCtrlID(reinterpret_cast<HWND>(header->idFrom)));
    if (!id) return FALSE;
    const CString tip = CommandStringPart(id, true);
    const size_t n = std::min<size_t>(static_cast<size_t>(tip.GetLength()), sizeof info->szText - 1);
    std::copy_n(static_cast<LPCSTR>(tip), n, info->szText);
    info->szText[n] = '\0';
    info->lpszText = info->szText;
    *result = 0;
    return TRUE;
}

// --- context help -----------------------------------------------------------

void CFrameWnd::OnContextHelp() {
    if (m_bHelpMode) return;
    m_bHelpMode = TRUE;
    ::SetCursor(HelpCursor());
    ::SetCapture(m_hWnd);
    SetMessageText(AFX_IDS_HELPMODEMESSAGE);
}

LRESULT CFrameWnd::OnSetCursorMessage(WPARAM, LPARAM) {
    if (!m_bHelpMode) return Default();
    ::SetCursor(HelpCursor());  // the help cursor stays over every part of the frame
    return TRUE;
}

void CFrameWnd::ExitHelpMode() {
    if (!m_bHelpMode) return;
    m_bHelpMode = FALSE;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
    SetMessageText(AFX_IDS_IDLEMESSAGE);
}

DWORD_PTR CFrameWnd::HelpIdAt(POINT screenPoint) const {
    HWND window = ::WindowFromPoint(screenPoint);
    for (HWND w = window; w; w = ::GetParent(w)) {
        POINT client = screenPoint;
        ::ScreenToClient(w, &client);
        // A window that knows its parts (a tool bar's buttons) answers first.
        if (LRESULT id = ::SendMessageA(w, WM_HELPHITTEST, 0, MAKELPARAM(client.x, client.y))) return static_cast<DWORD_PTR>(id);
        const int control = ::GetDlgCtrlID(w);
        if ((::GetWindowLongA(w, GWL_STYLE) & WS_CHILD) && control > 0 && control < 0xE000)
            return HID_BASE_COMMAND + static_cast<DWORD_PTR>(control);
        if (w == m_hWnd) break;
    }
    return m_nIDHelp ? HID_BASE_RESOURCE + m_nIDHelp : 0;
}

BOOL CFrameWnd::ProcessHelpMsg(MSG* msg) {
    switch (msg->message) {
    case WM_LBUTTONDOWN: case WM_NCLBUTTONDOWN: {
        POINT at = msg->pt;
        if (msg->message == WM_LBUTTONDOWN) {
            at = POINT{static_cast<SHORT>(LOWORD(msg->lParam)), static_cast<SHORT>(HIWORD(msg->lParam))};
            ::ClientToScreen(msg->hwnd, &at);
        }
        const DWORD_PTR id = HelpIdAt(at);
        ExitHelpMode();
        // The window under the click may answer the help itself.
        if (!::SendMessageA(m_hWnd, WM_COMMANDHELP, 0, static_cast<LPARAM>(id)))
            WinHelp(id, id ? HELP_CONTEXT : HELP_FINDER);
        return TRUE;
    }
    case WM_RBUTTONDOWN: case WM_NCRBUTTONDOWN: ExitHelpMode(); return TRUE;
    case WM_KEYDOWN:
        if (msg->wParam == VK_ESCAPE) ExitHelpMode();
        return TRUE;
    case WM_MOUSEMOVE: case WM_SETCURSOR: case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_CHAR: case WM_KEYUP:
        return TRUE;  // the help cursor stays; nothing else reacts
    default: return FALSE;
    }
}
