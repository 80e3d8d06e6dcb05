// The keyboard rules of dialogs with nested pages: the visible page first,
// then Tab across page boundaries (wrapping inside the super dialog),
// Ctrl+Tab to the tab box, Escape and Enter falling through from a page to
// the dialog around it, and mnemonics of buttons and labels.
#include <cctype>
#include <cstring>

#include "dialog_classes.h"
#include "platform/win_text.h"

namespace {

bool IsClass(HWND window, const char* className) {
    char name[64];
    return GetClassNameA(window, name, sizeof name) && lstrcmpiA(name, className) == 0;
}

bool IsKind(HWND window, CRuntimeClass* cls) {
    CWnd* wnd = CWnd::FromHandlePermanent(window);
    return wnd && wnd->IsKindOf(cls);
}

HWND EdgeChild(HWND parent, bool last) {
    HWND first = GetWindow(parent, GW_CHILD);
    return last && first ? GetWindow(first, GW_HWNDLAST) : first;
}

bool Held(int key) { return GetKeyState(key) < 0; }

bool IsArrow(WPARAM key) { return key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN; }

// The candidate after `window` in the search order: its sibling, or when
// there is none the climb (wrapping at a super dialog).
HWND Step(HWND window, bool back) {
    for (;;) {
        if (HWND sibling = GetWindow(window, back ? GW_HWNDPREV : GW_HWNDNEXT)) return sibling;
        HWND parent = GetParent(window);
        if (!parent) return nullptr;
        if (IsKind(parent, RUNTIME_CLASS(ASuperDialog))) return EdgeChild(parent, back);
        window = parent;
    }
}

bool IsTarget(HWND w) {
    return IsWindowVisible(w) && IsWindowEnabled(w) && (GetWindowLongA(w, GWL_STYLE) & WS_TABSTOP);
}

// The next tab stop from `from`, entering nested pages; null when the
// search comes back to `from`.
HWND NextTabTarget(HWND from, bool back) {
    HWND candidate = Step(from, back);
    // The search ends when it comes back to where it started, or to the
    // first window it looked at (when `from` lies where it never enters);
    // the bound guards against a tree that changes under the search.
    const HWND first = candidate;
    for (int guard = 0; candidate && candidate != from && guard < 100000; ++guard) {
        if (guard > 0 && candidate == first) return nullptr;
        if (IsTarget(candidate)) return candidate;
        HWND inside = nullptr;
        if (IsKind(candidate, RUNTIME_CLASS(AModelessModalDialog)) && IsWindowVisible(candidate) &&
            IsWindowEnabled(candidate))
            inside = EdgeChild(candidate, back);
        candidate = inside ? inside : Step(candidate, back);
    }
    return nullptr;
}

// Scans a control's text from its end for "&<key>", skipping "&&" pairs.
bool TextHasMnemonic(const char* text, char key) {
    const int n = static_cast<int>(std::strlen(text));
    for (int i = n - 1; i >= 0; --i) {
        if (text[i] != '&') continue;
        if (i > 0 && text[i - 1] == '&') {
            --i;  // a doubled ampersand is a literal one
            continue;
        }
        if (i + 1 < n && text[i + 1] == key) return true;
    }
    return false;
}

}  // namespace

BOOL AModelessModalDialog::PreTranslateMessage(MSG* msg) {
    // 1. The first visible, enabled page answers first.
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (!::IsWindowVisible(child) || !::IsWindowEnabled(child)) continue;
        CWnd* page = CWnd::FromHandlePermanent(child);
        if (page && page->IsKindOf(RUNTIME_CLASS(ASubDialog))) {
            if (page->PreTranslateMessage(msg)) return TRUE;
            break;
        }
    }
    const bool super = IsKindOf(RUNTIME_CLASS(ASuperDialog));
    HWND focus = ::GetFocus();
    if (!focus) return CDialog::PreTranslateMessage(msg);
    const auto code = static_cast<UINT>(::SendMessageA(focus, WM_GETDLGCODE, 0, reinterpret_cast<LPARAM>(msg)));
    const bool keyMessage = msg->message >= WM_KEYDOWN && msg->message <= WM_SYSDEADCHAR;
    if (((code & DLGC_WANTARROWS) && keyMessage && IsArrow(msg->wParam)) || (code & DLGC_WANTALLKEYS) ||
        (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return CDialog::PreTranslateMessage(msg);

    HWND top = focus;  // the focus window's ancestor that is our child
    while (top && ::GetParent(top) != m_hWnd) top = ::GetParent(top);

    if (top && !(code & DLGC_WANTTAB) && msg->message == WM_KEYDOWN && msg->wParam == VK_TAB) {
        const bool back = Held(VK_SHIFT);
        if (HWND target = NextTabTarget(top, back)) {
            CWnd* tabBox = Held(VK_CONTROL) ? GetTabBox() : nullptr;
            if (tabBox) {
                ::SendMessageA(::GetParent(tabBox->m_hWnd), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(tabBox->m_hWnd),
                               TRUE);
                MSG query{tabBox->m_hWnd, WM_KEYDOWN, VK_TAB, 0, 0, {}};
                ::SendMessageA(tabBox->m_hWnd, WM_GETDLGCODE, VK_TAB, reinterpret_cast<LPARAM>(&query));
            } else {
                ::SendMessageA(::GetParent(target), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(target), TRUE);
            }
            return TRUE;
        }
    }

    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) return super ? CDialog::PreTranslateMessage(msg) : FALSE;

    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        const auto def = static_cast<DWORD>(SendMessage(DM_GETDEFID, 0, 0));
        if (::IsWindowEnabled(focus) && IsClass(focus, "BUTTON")) {
            ::PostMessageA(::GetParent(focus), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(focus), BN_CLICKED),
                           reinterpret_cast<LPARAM>(focus));
            return TRUE;
        }
        if (HIWORD(def) == DC_HASDEFID) {
            HWND button = ::GetDlgItem(m_hWnd, LOWORD(def));
            if (button && ::IsWindowEnabled(button)) {
                PostCommand(LOWORD(def), BN_CLICKED);
                return TRUE;
            }
        }
        return super ? CDialog::PreTranslateMessage(msg) : FALSE;
    }

    const WPARAM key = msg->wParam;
    const bool alphanumeric = (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z');
    if (alphanumeric && (msg->message == WM_SYSKEYDOWN || !(code & DLGC_WANTCHARS))) {
        for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            if (!::IsWindowVisible(child) || !::IsWindowEnabled(child)) continue;
            const bool button = IsClass(child, "BUTTON");
            const bool label = IsClass(child, "STATIC") && !(::GetWindowLongA(child, GWL_STYLE) & SS_NOPREFIX);
            if (!button && !label) continue;
            char text[256] = {};
            ::GetWindowTextA(child, text, sizeof text);
            for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (!TextHasMnemonic(text, static_cast<char>(key))) continue;
            HWND parent = ::GetParent(child);
            ::SendMessageA(parent, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(child), TRUE);
            if (button) {
                ::SendMessageA(child, WM_LBUTTONDOWN, 0, 0);
                ::SendMessageA(child, WM_LBUTTONUP, 0, 0);
            } else {
                ::SendMessageA(parent, WM_NEXTDLGCTL, 0, FALSE);
            }
            return TRUE;
        }
        return super ? CDialog::PreTranslateMessage(msg) : FALSE;
    }
    return CDialog::PreTranslateMessage(msg);
}
