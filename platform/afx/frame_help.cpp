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

const LPCSTR kHelpCursor = IDC_HELP;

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

namespace {
bool IsModifierKey(WPARAM key) { return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU; }
}  // namespace

// Help mode is a loop of its own: it keeps the mouse and the help cursor
// until a click or a key ends it, then asks for help on what was hit.
void CFrameWnd::OnContextHelp() {
    if (m_bHelpMode || !m_hWnd) return;
    m_bHelpMode = TRUE;
    ::SetCursor(HelpCursor());
    ::SetCapture(m_hWnd);
    SetMessageText(AFX_IDS_HELPMODEMESSAGE);
    DWORD_PTR context = 0;
    bool ask = false;
    MSG msg;
    const HWND self = m_hWnd;
    // A dispatched message may close the frame (and delete this object):
    // the window is checked before any member is touched again.
    while (::IsWindow(self) && m_bHelpMode && ::GetCapture() == self) {  // losing the mouse cancels
        if (!::GetMessageA(&msg, nullptr, 0, 0)) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));  // the outer loop still has to see it
            break;
        }
        if (ProcessHelpMsg(&msg, &context)) {
            ask = context != 0;
            break;
        }
    }
    if (!::IsWindow(self)) {
        if (::GetCapture() == self) ::ReleaseCapture();
        return;
    }
    ExitHelpMode();
    if (!ask) return;
    // The window under the click may answer the help itself.
    if (!::SendMessageA(m_hWnd, WM_COMMANDHELP, 0, static_cast<LPARAM>(context))) WinHelp(context, HELP_CONTEXT);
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
        if (DWORD_PTR id = WindowHelpId(w)) return id;
        if (w == m_hWnd) break;
    }
    return m_nIDHelp ? HID_BASE_RESOURCE + m_nIDHelp : 0;
}

DWORD_PTR CFrameWnd::WindowHelpId(HWND window) {
    const int control = ::GetDlgCtrlID(window);
    if (!(::GetWindowLongA(window, GWL_STYLE) & WS_CHILD) || control <= 0) return 0;
    // Framework windows (bars, panes) have ids from 0xE000 and no help of their own.
    return control < 0xE000 ? HID_BASE_CONTROL + static_cast<DWORD_PTR>(control) : 0;
}

BOOL CFrameWnd::ProcessHelpMsg(MSG* msg, DWORD_PTR* context) {
    *context = 0;
    switch (msg->message) {
    case WM_LBUTTONDOWN: case WM_NCLBUTTONDOWN: {
        POINT at = msg->pt;
        if (msg->message == WM_LBUTTONDOWN) {
            at = POINT{static_cast<SHORT>(LOWORD(msg->lParam)), static_cast<SHORT>(HIWORD(msg->lParam))};
            ::ClientToScreen(msg->hwnd, &at);
        }
        *context = HelpIdAt(at);
        return TRUE;
    }
    case WM_RBUTTONDOWN: case WM_NCRBUTTONDOWN: case WM_CANCELMODE: return TRUE;
    case WM_KEYDOWN: case WM_SYSKEYDOWN:
        if (IsModifierKey(msg->wParam)) return FALSE;  // still held from Shift+F1
        if (msg->wParam == VK_F1) {
            // F1 asks about the window with the focus.
            HWND focus = ::GetFocus();
            *context = focus ? WindowHelpId(focus) : 0;
            if (!*context && m_nIDHelp) *context = HID_BASE_RESOURCE + m_nIDHelp;
        }
        return TRUE;  // any other key ends the mode, Escape among them
    case WM_MOUSEMOVE: case WM_NCMOUSEMOVE: case WM_SETCURSOR:
        ::SetCursor(HelpCursor());
        return FALSE;
    case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_LBUTTONDBLCLK: case WM_RBUTTONDBLCLK:
    case WM_CHAR: case WM_SYSCHAR: case WM_KEYUP: case WM_SYSKEYUP:
        return FALSE;  // eaten: nothing else reacts while the mode lasts
    default:
        // Painting, timers and posted work go on as usual.
        ::TranslateMessage(msg);
        ::DispatchMessageA(msg);
        return FALSE;
    }
}
