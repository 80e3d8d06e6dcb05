/*
 * Runs a one-line edit control as a small modal loop. Run creates the window, takes the focus and
 * the mouse capture, and pumps messages until m_nEndState leaves 0 or Leaving picks out a message
 * that closes the edit. WindowProc handles the keys, clicks and focus loss and reports back
 * through m_nEndState, stepping in only while running_ is set. Afterwards Run posts the
 * interrupting message again where needed, copies the text out and restores the focus.
 */
#include "in_place_edit.h"

#include <cctype>
#include <cstring>
#include <string>

#include "app_state.h"
#include "engine_start.h"
#include "message_box.h"
#include "platform/afx/afxwin.h"
#include "platform/win_mdi.h"
#include "platform/win_menus.h"
#include "platform/win_text.h"
#include "progress_dialog.h"

namespace {

constexpr UINT kMsgLeaveA = 1013, kMsgLeaveB = 1014;
constexpr WPARAM kCmdDesign = 4321;

// Messages that end the edit without being dispatched.
bool Leaving(const MSG& m) {
    switch (m.message) {
    case WM_CLOSE:
    case WM_QUIT:
    case kMsgLeaveA:
    case kMsgLeaveB:
    case WM_INITMENUPOPUP:
        return true;
    case WM_COMMAND:
        return m.wParam == kCmdDesign || (m.wParam & 0xFFF0) == SC_CLOSE;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of a system command internally, so they are masked off:
        // 0xF063 still compares equal to SC_CLOSE, 0xF060.
        return (m.wParam & 0xFFF0) == SC_CLOSE;
    default:
        return false;
    }
}

// The MDI window keys and the main frame's accelerators; true when one of
// them translated the message.
bool FrameTranslated(MSG* m) {
    if (HWND client = app::App().mdiClient; client && TranslateMDISysAccel(client, m)) return true;
    auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    return frame && frame->m_hWnd && frame->m_hAccelTable &&
           TranslateAcceleratorA(frame->m_hWnd, frame->m_hAccelTable, m);
}

}  // namespace

AInPlaceEdit::~AInPlaceEdit() {
    // The window goes first, since the control uses the font for as long as it exists.
    if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
    if (m_hFont) DeleteObject(m_hFont);
}

bool AInPlaceEdit::Refused(char c) const {
    // An empty list puts no limit on typing.
    if (!m_allowedChars.Length()) return false;
    // Spaces and control characters skip the test, so backspace works whatever the list holds.
    // With "0123456789", '7' passes, 'x' is refused and backspace passes.
    const bool checked = IsCharAlphaNumericA(c) || std::ispunct(static_cast<unsigned char>(c));
    return checked && !std::strchr(m_allowedChars.Text(), c);
}

int AInPlaceEdit::Run(const RECT& rect, CWnd* parent, app::AStringHolder& text, const app::AStringHolder* allowed,
                      const LOGFONTA* font, UINT id) {
    m_allowedChars = allowed ? *allowed : app::AStringHolder();
    if (!Create(WS_CHILD | ES_AUTOHSCROLL, rect, parent, id)) return 0;
    if (font) {
        m_hFont = CreateFontIndirectA(font);
        SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_hFont), FALSE);
    }
    SetWindowText(text.Text());
    SetSel(0, -1);
    SendMessage(EM_SCROLLCARET, 0, 0);
    ShowWindow(SW_SHOW);
    HWND previous = ::SetFocus(m_hWnd);
    ::SetCapture(m_hWnd);
    running_ = true;
    m_nEndState = 0;
    MSG msg{};
    bool left = false;
    while (m_nEndState == 0) {
        // GetMessage returns 0 for WM_QUIT and -1 on failure; both are treated as a quit, so an
        // error cannot keep the loop spinning.
        if (::GetMessageA(&msg, nullptr, 0, 0) <= 0) msg.message = WM_QUIT;
        if (Leaving(msg)) {
            left = true;
            break;
        }
        if (!DlgIsDialogMessage(&msg)) {
            if (FrameTranslated(&msg)) {
                m_nEndState = 2;
            } else {
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
                // Dispatching may have lost the capture, and without it a click outside the edit
                // would not reach WindowProc to end it.
                if (m_nEndState == 0 && ::IsWindow(m_hWnd) && ::GetCapture() != m_hWnd) ::SetCapture(m_hWnd);
            }
        }
        if (auto end = app::EngineCalls().execEnd) end();
    }
    // Cleared before the focus is restored below: the WM_KILLFOCUS this causes would otherwise
    // turn an abandoned edit into an accepted one.
    running_ = false;
    if (left && msg.message != WM_INITMENUPOPUP) {
        // The close, quit or command takes effect after the edit.
        if (msg.message == WM_QUIT) ::PostQuitMessage(static_cast<int>(msg.wParam));
        else ::PostMessageA(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    }
    // A menu leaves the state at 0 and the other messages set 2; Run returns 0 for both.
    if (left) m_nEndState = msg.message == WM_INITMENUPOPUP ? 0 : 2;
    // Text beyond 1023 characters is cut off here.
    char buffer[1024] = {};
    if (::IsWindow(m_hWnd)) ::GetWindowTextA(m_hWnd, buffer, sizeof buffer);
    text.Assign(buffer);
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    if (previous && ::IsWindow(previous)) ::SetFocus(previous);
    return m_nEndState == 1 ? 1 : 0;
}

LRESULT AInPlaceEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (running_) {
        switch (message) {
        case WM_CHAR:
            if (wParam == VK_ESCAPE) {
                m_nEndState = 2;
                return 0;
            }
            if (wParam == VK_RETURN) {
                m_nEndState = 1;
                return 0;
            }
            if (Refused(static_cast<char>(wParam))) {
                app::UtilBeep(MB_ICONERROR);
                return 0;
            }
            break;
        case WM_LBUTTONDOWN: {
            RECT client{};
            ::GetClientRect(m_hWnd, &client);
            // Signed, because captured clicks left of or above the edit have negative coordinates:
            // 0xFFFB means -5, not 65531.
            const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if (!::PtInRect(&client, at)) {
                m_nEndState = 2;
                return 0;
            }
            break;
        }
        case WM_MOUSEMOVE: {
            RECT client{};
            ::GetClientRect(m_hWnd, &client);
            const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if (!(wParam & MK_LBUTTON) && !::PtInRect(&client, at)) {
                ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
                return 0;
            }
            ::SetCursor(::LoadCursorA(nullptr, IDC_IBEAM));
            break;
        }
        case WM_KILLFOCUS:
            // Losing the focus to another window accepts the edit.
            if (reinterpret_cast<HWND>(wParam) != m_hWnd) m_nEndState = 1;
            return 0;
        default: break;
        }
    }
    return CEdit::WindowProc(message, wParam, lParam);
}
