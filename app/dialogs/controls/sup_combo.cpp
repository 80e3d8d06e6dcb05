/*
 * Replaces a combo box's drop-down with a separate multi-column list box. EnsurePopup creates that
 * list hidden and fills it with the combo's items, formatted and with their item data; clicks on
 * the combo or Alt+Down then show it. While it is open the popup has the focus and handles keys
 * and clicks, reporting accept or cancel to the combo as posted WM_COMMAND messages. Selections
 * pass between the two as plain indexes, so both lists must hold their items in the same order.
 * The combo's parent learns of a new choice through a posted CBN_SELCHANGE.
 */
#include "sup_combo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "dialog_classes.h"
#include "platform/afx/afxstr.h"
#include "platform/win_gdi.h"
#include "platform/win_text.h"

IMPLEMENT_DYNAMIC(CMCListBox, CListBox)
IMPLEMENT_DYNAMIC(ASupComboBox, AComboBox)

namespace {

// Bit 29 of a keystroke message's lParam is set while Alt is held down.
bool AltHeld(LPARAM lParam) { return (lParam & (1 << 29)) != 0; }

// Posted rather than sent, so the parent's handler runs only after the current message has been
// dealt with.
void PostSelChange(HWND combo) {
    PostMessageA(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
}

// Gives the combo the popup's selection; TRUE when it changed.
bool TakeSelection(HWND combo, HWND popup) {
    // With nothing selected in the popup this is LB_ERR (-1), which clears the combo's selection
    // too. CB_SETCURSEL sends no CBN_SELCHANGE itself, so a caller that must tell the parent does
    // so on a true result.
    const LRESULT chosen = SendMessageA(popup, LB_GETCURSEL, 0, 0);
    const bool changed = SendMessageA(combo, CB_GETCURSEL, 0, 0) != chosen;
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
    return changed;
}

}  // namespace

// ---- the combo

ASupComboBox::ASupComboBox(short rows, short columns) : m_nRows(rows), m_nColumns(columns) {
    char format[64] = {};
    HINSTANCE module = app::App().resources ? app::App().resources : AfxGetResourceHandle();
    // The doubled percent sign yields the plain format "%s", which shows the item text unchanged.
    // A loaded format is likewise given a single string argument in FillPopup.
    if (!LoadStringA(module, IDS_SUPCOMBO_FORMAT, format, sizeof format)) std::snprintf(format, sizeof format, "%%s");
    m_format.Assign(format);
}

ASupComboBox::~ASupComboBox() {
    if (m_pPopup) {
        // The window may already be gone, leaving m_hWnd null; then only the object remains to be
        // freed.
        if (m_pPopup->m_hWnd) m_pPopup->DestroyWindow();
        delete m_pPopup;
    }
}

BOOL ASupComboBox::EnsurePopup() {
    // Creating and filling happen once. Later calls only size the popup again, so items added to
    // the combo afterwards need a call to FillPopup.
    if (!m_pPopup) {
        RECT r{};
        GetWindowRect(&r);
        auto* popup = new CMCListBox;
        popup->m_pOwner = this;
        const DWORD style = WS_POPUP | WS_BORDER | LBS_MULTICOLUMN | LBS_HASSTRINGS | LBS_SORT | LBS_NOTIFY;
        // A provisional size; SizePopup sets the real one before this method returns.
        const int width = r.right - r.left, height = 8 * (r.bottom - r.top);
        if (!popup->CreateEx(0, "LISTBOX", "", style, r.left, r.bottom, width, height, m_hWnd,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(SUPCOMBO_POPUP_ID)))) {
            delete popup;
            return FALSE;
        }
        // Stored only after the window exists, so a failed creation can be tried again on the next
        // call, and before FillPopup, which gives up without it.
        m_pPopup = popup;
        if (HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)))
            m_pPopup->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        FillPopup();
    }
    SizePopup();
    return TRUE;
}

int ASupComboBox::FillPopup() {
    const LRESULT count = ::SendMessageA(m_hWnd, CB_GETCOUNT, 0, 0);
    if (!m_pPopup || count == CB_ERR) return -1;
    HWND popup = m_pPopup->m_hWnd;
    ::SendMessageA(popup, LB_RESETCONTENT, 0, 0);
    for (int i = 0; i < count; ++i) {
        const LRESULT length = ::SendMessageA(m_hWnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        // One extra byte holds the terminator, and an error length counts as 0 so the size never
        // wraps.
        std::string text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, '\0');
        ::SendMessageA(m_hWnd, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        // wsprintfA writes no more than 1,024 bytes including the terminator, which is exactly
        // this buffer.
        char entry[1024];
        wsprintfA(entry, m_format.Text(), text.c_str());
        // The popup is sorted, so the entry may land at an index other than `i`. The item data
        // goes to the index returned here.
        const LRESULT at = ::SendMessageA(popup, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
        if (at >= 0)
            ::SendMessageA(popup, LB_SETITEMDATA, static_cast<WPARAM>(at),
                           ::SendMessageA(m_hWnd, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
    }
    return static_cast<int>(count);
}

// Makes the popup just large enough for m_nRows by m_nColumns cells, each as wide as the widest
// entry in the combo's font. It is run again at each opening, so a changed font or item list is
// taken into account.
void ASupComboBox::SizePopup() {
    if (!m_pPopup) return;
    HWND popup = m_pPopup->m_hWnd;
    HDC dc = ::GetDC(m_hWnd);
    HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    int widest = 0;
    const int n = static_cast<int>(::SendMessageA(popup, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char text[1024] = {};
        // Entries of 1,024 characters or more would overflow the buffer; they are left out of the
        // measuring but stay in the list.
        if (::SendMessageA(popup, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) >= static_cast<LRESULT>(sizeof text)) continue;
        ::SendMessageA(popup, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        SIZE size{};
        GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
        widest = std::max<int>(widest, size.cx);
    }
    if (old) SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    const int itemHeight = static_cast<int>(::SendMessageA(popup, LB_GETITEMHEIGHT, 0, 0));
    // For 3 columns, a widest entry of 80 and a border of 1 the width is 3 * 80 + 2 = 242; 5 rows
    // of 16 give a height of 82.
    const int width = m_nColumns * widest + 2 * GetSystemMetrics(SM_CXBORDER);
    const int height = m_nRows * itemHeight + 2 * GetSystemMetrics(SM_CYBORDER);
    ::SetWindowPos(popup, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    ::SendMessageA(popup, LB_SETCOLUMNWIDTH, static_cast<WPARAM>(widest), 0);
}

// Needs an existing popup, which WindowProc checks before calling. The combo's selection is copied
// over while the popup is still hidden. The combo then keeps the mouse capture although the popup
// has the focus, so that a drag begun on the combo still arrives in its WM_MOUSEMOVE.
void ASupComboBox::OpenPopup() {
    HWND popup = m_pPopup->m_hWnd;
    SizePopup();
    ::SetCapture(m_hWnd);
    ::SendMessageA(popup, LB_SETCURSEL, static_cast<WPARAM>(::SendMessageA(m_hWnd, CB_GETCURSEL, 0, 0)), 0);
    RECT r{};
    GetWindowRect(&r);
    ::SetWindowPos(popup, HWND_TOP, r.left, r.bottom, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    ::SetFocus(popup);
    ::SetCapture(m_hWnd);
}

// Closes from the combo's side, as on a second click. The selection is read before the popup is
// hidden and the focus returns to the combo.
void ASupComboBox::ClosePopup() {
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    TakeSelection(m_hWnd, m_pPopup->m_hWnd);
    m_pPopup->ShowWindow(SW_HIDE);
    ::SetFocus(m_hWnd);
}

// Runs on the popup's posted accept, after the list box has finished with the mouse click. The
// parent is told only when the index really changed.
void ASupComboBox::Accept() {
    HWND popup = m_pPopup->m_hWnd;
    if (TakeSelection(m_hWnd, popup)) PostSelChange(m_hWnd);
    ::ShowWindow(popup, SW_HIDE);
    if (::GetCapture() == popup) ::ReleaseCapture();
}

LRESULT ASupComboBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND popup = m_pPopup ? m_pPopup->m_hWnd : nullptr;
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (!popup) return 0;  // the combo's own drop-down never opens
        ::EnableWindow(popup, TRUE);
        if (::IsWindowVisible(popup)) ClosePopup();
        else OpenPopup();
        return 0;
    case WM_MOUSEMOVE:
        // Lets the user press on the combo, drag into the list and release on an item in one
        // movement. Once the pointer is inside the popup, it gets the capture and an artificial
        // button press, which starts the list box's own tracking.
        if (popup && ::IsWindowVisible(popup) && ::GetCapture() == m_hWnd && (wParam & MK_LBUTTON)) {
            // The casts to short keep the sign, since captured coordinates can be negative: 0xFFF6
            // becomes -10, not 65526.
            POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            ::ClientToScreen(m_hWnd, &p);
            ::ScreenToClient(popup, &p);
            RECT client{};
            ::GetClientRect(popup, &client);
            if (PtInRect(&client, p)) {
                ::SetCapture(popup);
                ::SendMessageA(popup, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
            }
        }
        return 0;
    case WM_LBUTTONUP:
        // Releasing the button over the combo ends only the capture; the popup stays open for a
        // separate click.
        if (::GetCapture() == m_hWnd) ::ReleaseCapture();
        return 0;
    case WM_KILLFOCUS:
        // wParam is the window gaining the focus. If that is the popup, it has just been opened
        // and must stay. The second test covers a missing popup, where a null wParam would
        // otherwise compare equal to it.
        if (reinterpret_cast<HWND>(wParam) != popup || !popup) {
            if (::GetCapture() == m_hWnd) ::ReleaseCapture();
            if (popup && ::IsWindowVisible(popup)) ::ShowWindow(popup, SW_HIDE);
        }
        return AComboBox::WindowProc(message, wParam, lParam);
    case WM_SYSKEYDOWN:
        if (wParam == VK_DOWN && AltHeld(lParam) && popup && !::IsWindowVisible(popup)) {
            OpenPopup();
            return 0;
        }
        break;
    case WM_SETFONT:
        // The popup's size is not changed here; OpenPopup measures again before showing it.
        if (popup) ::SendMessageA(popup, WM_SETFONT, wParam, lParam);
        break;
    case WM_COMMAND:
        // Other notification codes from the popup's id end here too and do not reach the base
        // class.
        if (LOWORD(wParam) == SUPCOMBO_POPUP_ID && popup) {
            if (HIWORD(wParam) == SUPCOMBO_ACCEPT) {
                Accept();
            } else if (HIWORD(wParam) == SUPCOMBO_CANCEL) {
                ::ShowWindow(popup, SW_HIDE);
                if (::GetCapture() == popup) ::ReleaseCapture();
            }
            return 0;
        }
        break;
    case WM_GETDLGCODE:
        // Claims arrows, Tab and characters, which the dialog's keyboard handling would otherwise
        // use to move between controls.
        return AComboBox::WindowProc(message, wParam, lParam) | DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS;
    default: break;
    }
    return AComboBox::WindowProc(message, wParam, lParam);
}

// ---- the popup

void CMCListBox::CloseIntoOwner() {
    HWND owner = m_pOwner ? m_pOwner->m_hWnd : ::GetParent(m_hWnd);
    if (::GetCapture() == owner) ::ReleaseCapture();
    TakeSelection(owner, m_hWnd);
    ShowWindow(SW_HIDE);
    ::SetFocus(owner);
}

// Handles typing while the popup has the focus. Tab closes the popup and is passed on to the
// combo, Enter and Esc close it and are passed to the dialog as commands, and other characters
// look up an item by its first letter.
LRESULT CMCListBox::OnCharacter(WPARAM ch, LPARAM lParam) {
    if (!m_pOwner) return CListBox::WindowProc(WM_CHAR, ch, lParam);
    HWND combo = m_pOwner->m_hWnd;
    if (ch == '\t') {
        CloseIntoOwner();
        ::SendMessageA(combo, WM_CHAR, ch, lParam);
        return 0;
    }
    // 27 is Esc. Both keys go through CloseIntoOwner, so the popup's selection is in the combo
    // before the command is posted.
    if (ch == '\r' || ch == 27) {
        CloseIntoOwner();
        HWND top = ::GetAncestor(combo, GA_ROOT);
        // Gives null for a window without a permanent object, and the cast below is made only
        // after the class check.
        CWnd* dialog = CWnd::FromHandlePermanent(top);
        if (dialog && dialog->IsKindOf(RUNTIME_CLASS(AModelessModalDialog)))
            static_cast<AModelessModalDialog*>(dialog)->PostCommand(ch == '\r' ? IDOK : IDCANCEL, 0);
        return 0;
    }
    const char text[2] = {static_cast<char>(ch), 0};
    const LRESULT from = ::SendMessageA(m_hWnd, LB_GETCURSEL, 0, 0);
    // Searches the combo's plain texts, as the popup's entries carry the format. The search starts
    // after the current item and wraps, so repeating a letter cycles: with Apple, Avocado, Banana
    // and index 0 selected, "a" finds 1, and the next "a" finds 0.
    const LRESULT found = ::SendMessageA(combo, CB_FINDSTRING, static_cast<WPARAM>(from), reinterpret_cast<LPARAM>(text));
    if (found != CB_ERR) {
        ::SendMessageA(m_hWnd, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
        if (::SendMessageA(combo, CB_GETCURSEL, 0, 0) != found) {
            ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
            PostSelChange(combo);
        }
    }
    return 0;
}

LRESULT CMCListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND owner = m_pOwner ? m_pOwner->m_hWnd : nullptr;
    switch (message) {
    case WM_GETDLGCODE:
        return CListBox::WindowProc(message, wParam, lParam) | DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS;
    case WM_KILLFOCUS:
        // Losing the focus to another window cancels the popup. When CloseIntoOwner caused the
        // loss, the selection has already been taken and the late cancel merely hides the popup
        // again.
        if (reinterpret_cast<HWND>(wParam) != m_hWnd)
            ::PostMessageA(owner ? owner : ::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(SUPCOMBO_POPUP_ID, SUPCOMBO_CANCEL),
                           reinterpret_cast<LPARAM>(m_hWnd));
        break;
    case WM_LBUTTONUP:
        if (owner) {
            POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            RECT client{};
            ::GetClientRect(m_hWnd, &client);
            // Releasing inside the list accepts, outside it cancels. The report is posted, so the
            // base class handles the button release first and the combo then reads the final
            // selection.
            const WORD code = PtInRect(&client, p) ? SUPCOMBO_ACCEPT : SUPCOMBO_CANCEL;
            ::PostMessageA(owner, WM_COMMAND, MAKEWPARAM(SUPCOMBO_POPUP_ID, code), reinterpret_cast<LPARAM>(m_hWnd));
        }
        break;
    case WM_CHAR: return OnCharacter(wParam, lParam);
    case WM_SYSKEYDOWN:
    case WM_KEYDOWN:
        // Alt+Up closes the popup, the counterpart of Alt+Down in the combo.
        if (wParam == VK_UP && message == WM_SYSKEYDOWN && AltHeld(lParam)) {
            CloseIntoOwner();
            return 0;
        }
        // The four arrow key codes are consecutive: left, up, right, down. The base class moves
        // the selection first; the comparison afterwards then carries a real move to the combo at
        // once, while the popup stays open.
        if (wParam >= VK_LEFT && wParam <= VK_DOWN) {
            const LRESULT result = CListBox::WindowProc(message, wParam, lParam);
            if (owner && ::SendMessageA(owner, CB_GETCURSEL, 0, 0) != ::SendMessageA(m_hWnd, LB_GETCURSEL, 0, 0)) {
                TakeSelection(owner, m_hWnd);
                PostSelChange(owner);
            }
            return result;
        }
        break;
    default: break;
    }
    return CListBox::WindowProc(message, wParam, lParam);
}
