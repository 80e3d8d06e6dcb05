// Default handling of messages.
#include <cctype>
#include <cstring>
#include <unordered_map>

#include "menu_internal.h"
#include "platform/display.h"
#include "platform/text_edge.h"
#include "platform/win_sysmenu.h"
#include "window_internal.h"

namespace platform::user {
namespace {
HBRUSH Background(const Window* w) {
    HBRUSH brush = w->cls->background;
    auto value = reinterpret_cast<uintptr_t>(brush);
    // A system colour index plus one stands for that colour's brush.
    if (value > 0 && value <= COLOR_INFOBK + 1) return GetSysColorBrush(static_cast<int>(value) - 1);
    return brush;
}

HCURSOR BorderCursor(int hit) {
    switch (hit) {
    case HTLEFT: case HTRIGHT: return LoadCursorA(nullptr, IDC_SIZEWE);
    case HTTOP: case HTBOTTOM: return LoadCursorA(nullptr, IDC_SIZENS);
    case HTTOPLEFT: case HTBOTTOMRIGHT: return LoadCursorA(nullptr, IDC_SIZENWSE);
    case HTTOPRIGHT: case HTBOTTOMLEFT: return LoadCursorA(nullptr, IDC_SIZENESW);
    default: return LoadCursorA(nullptr, IDC_ARROW);
    }
}

// Alt or F10 pressed and released with no other key between selects the
// menu bar.
bool menuKeyAlone = false;

void SystemKeyDown(HWND handle, WPARAM vk, LPARAM lParam) {
    bool repeat = lParam & (1 << 30);
    // With Ctrl or Shift held the key is part of a combination.
    bool menuKey = (vk == VK_MENU || vk == VK_F10) && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_SHIFT) >= 0;
    if (!repeat || !menuKey) menuKeyAlone = menuKey;
    // Alt+F4 closes the top-level window, wherever in it the keyboard is
    // (a view, a control, an MDI child). The key message's Alt bit counts as
    // well as the live key state: a synthetic press may carry only the bit.
    if (vk == VK_F4 && ((lParam & (1 << 29)) || GetKeyState(VK_MENU) < 0)) {
        HWND root = GetAncestor(handle, GA_ROOT);
        PostMessageA(root ? root : handle, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    }
}

// Alt+character picks the bar item with that mnemonic; Alt+Space opens the
// system menu of the top-level window, so a child passes it up.
void SystemChar(HWND handle, Window* w, WPARAM ch) {
    if (ch < ' ' || GetKeyState(VK_MENU) >= 0) return;
    if (ch == ' ' && w->parent)
        SendMessageA(w->parent->handle, WM_SYSCHAR, ch, 0);
    else
        SendMessageA(handle, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(ch));
}

void AskContextMenu(HWND handle) { SendMessageA(handle, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(handle), -1); }

// The key that went down as a context-menu key, until it comes up.
WPARAM contextKeyDown = 0;

// On the key's release: whether it went down as a context-menu key.
bool ContextKeyUp(WPARAM vk) {
    const bool asked = vk != 0 && vk == contextKeyDown;
    if (asked) contextKeyDown = 0;
    return asked;
}

void SystemKeyUp(HWND handle, WPARAM vk) {
    bool alone = menuKeyAlone;
    menuKeyAlone = false;
    if (ContextKeyUp(vk)) {
        AskContextMenu(handle);
        return;
    }
    if (alone && (vk == VK_MENU || vk == VK_F10))
        SendMessageA(GetAncestor(handle, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, 0);
}

LRESULT CtlColor(UINT message, HDC dc) {
    bool field = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
    SetTextColor(dc, GetSysColor(field ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
    SetBkColor(dc, GetSysColor(field ? COLOR_WINDOW : COLOR_BTNFACE));
    int brush = field ? COLOR_WINDOW : message == WM_CTLCOLORSCROLLBAR ? COLOR_SCROLLBAR : COLOR_BTNFACE;
    return reinterpret_cast<LRESULT>(GetSysColorBrush(brush));
}

// The icons WM_SETICON gave each window, until its WM_NCDESTROY.
struct WindowIcons {
    HICON small = nullptr, big = nullptr;
};

std::unordered_map<HWND, WindowIcons>& IconsByWindow() {
    static std::unordered_map<HWND, WindowIcons> icons;
    return icons;
}

HICON* IconSlot(HWND handle, WPARAM which) {
    if (which != ICON_SMALL && which != ICON_BIG) return nullptr;
    WindowIcons& icons = IconsByWindow()[handle];
    return which == ICON_SMALL ? &icons.small : &icons.big;
}

LRESULT SetIcon(HWND handle, WPARAM which, HICON icon) {
    HICON* slot = IconSlot(handle, which);
    if (!slot) return 0;
    HICON previous = *slot;
    *slot = icon;
    if (previous != icon) RedrawWindow(handle, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    return reinterpret_cast<LRESULT>(previous);
}

LRESULT GetIcon(HWND handle, WPARAM which) {
    auto it = IconsByWindow().find(handle);
    if (it == IconsByWindow().end() || (which != ICON_SMALL && which != ICON_BIG)) return 0;
    return reinterpret_cast<LRESULT>(which == ICON_SMALL ? it->second.small : it->second.big);
}

// What the window keeps outside its record goes with it.
void ReleaseWindowExtras(HWND handle) {
    GetSystemMenu(handle, TRUE);
    IconsByWindow().erase(handle);
}
}  // namespace

// Shift+F10 and the context-menu key ask the window with the keyboard for
// its context menu, with no point (-1): the window places the menu itself.
// Shift may be let go before F10 comes up, so the combination is judged as
// the key goes down, when it is taken from the queue: a window that handles
// its key-downs itself and passes on only the releases still gets its menu.
void NoteRetrievedKey(UINT message, WPARAM vk, const KeyStates& keys) {
    if (message != WM_KEYDOWN && message != WM_SYSKEYDOWN) return;
    const bool shift = keys[VK_SHIFT] & 0x80, control = keys[VK_CONTROL] & 0x80;
    const bool contextKey = vk == VK_APPS || (vk == VK_F10 && shift && !control);
    contextKeyDown = contextKey ? vk : 0;
}
}  // namespace platform::user

using namespace platform::user;

extern "C" PLATFORM_API LRESULT DefWindowProcA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(handle);
    if (!w) return 0;
    switch (message) {
    case WM_NCCREATE:
        for (ScrollBar& bar : w->scroll) bar.max = 100;
        IconsByWindow().erase(handle);  // in case a window that had this handle never saw WM_NCDESTROY here
        return TRUE;
    case WM_NCDESTROY: ReleaseWindowExtras(handle); return 0;
    case WM_SETICON: return SetIcon(handle, wParam, reinterpret_cast<HICON>(lParam));
    case WM_GETICON: return GetIcon(handle, wParam);
    case WM_NCCALCSIZE: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (r) *r = DefaultClientRect(w, *r);
        return 0;
    }
    case WM_NCHITTEST: return NcHitTest(w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCPAINT: {
        HDC dc = GetWindowDC(handle);
        if (dc) {
            NcPaint(w, dc);
            ReleaseDC(handle, dc);
        }
        return 0;
    }
    case WM_NCACTIVATE:
        w->ncActive = wParam != 0;
        if (HasCaption(w->style) && Visible(w)) DrawFrameNow(w);
        return TRUE;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && !w->iconic) SetFocus(handle);
        return 0;
    case WM_MOUSEACTIVATE:
        if (w->parent) {
            LRESULT r = Send(w->parent, WM_MOUSEACTIVATE, wParam, lParam);
            if (r) return r;
        }
        return MA_ACTIVATE;
    case WM_SETCURSOR: {
        if (w->parent && Send(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
        int hit = static_cast<short>(LOWORD(lParam));
        if (hit == HTCLIENT) {
            if (w->cls->cursor) SetCursor(w->cls->cursor);
            return w->cls->cursor ? TRUE : FALSE;
        }
        SetCursor(BorderCursor(hit));
        return TRUE;
    }
    case WM_ERASEBKGND: {
        HBRUSH brush = Background(w);
        if (!brush) return 0;
        RECT r;
        GetClientRect(handle, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(handle, &ps);
        EndPaint(handle, &ps);
        return 0;
    }
    case WM_SETTEXT: {
        const char* text = reinterpret_cast<const char*>(lParam);
        w->text = text ? text : "";
        if (!w->parent && w->displayId) platform::display::CurrentBackend().SetTitle(w->displayId, platform::AnsiToUtf8(w->text));
        if (HasCaption(w->style)) FrameChanged(w);
        return TRUE;
    }
    case WM_GETTEXT: {
        char* out = reinterpret_cast<char*>(lParam);
        if (!out || wParam == 0) return 0;
        size_t n = std::min(w->text.size(), static_cast<size_t>(wParam - 1));
        std::memcpy(out, w->text.data(), n);
        out[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_CLOSE: DestroyWindow(handle); return 0;
    case WM_SETREDRAW:
        // Turning drawing back on does not repaint: callers invalidate.
        w->redrawOff = !wParam;
        return 0;
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            if (!(w->cls->style & CS_NOCLOSE)) Send(w, WM_CLOSE, 0, 0);
            return 0;
        case SC_MINIMIZE: ShowWindow(handle, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(handle, SW_MAXIMIZE); return 0;
        case SC_RESTORE: ShowWindow(handle, SW_RESTORE); return 0;
        case SC_MOVE: case SC_SIZE: RunKeyboardMoveSize(handle, (wParam & 0xFFF0) == SC_SIZE); return 0;
        case SC_MOUSEMENU:
            if ((wParam & 0x0F) == HTSYSMENU) OpenSystemMenu(handle, false);
            else TrackMenuBarMouse(handle, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        case SC_KEYMENU:
            if (!SystemMenuKey(handle, static_cast<char>(lParam))) TrackMenuBarKey(handle, static_cast<char>(lParam));
            return 0;
        default: return 0;
        }
    case WM_WINDOWPOSCHANGED: {
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        bool first = !w->sizeMoveSent;
        w->sizeMoveSent = true;
        if (first || !(pos->flags & SWP_NOSIZE)) {
            WPARAM kind = w->iconic ? SIZE_MINIMIZED : w->zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED;
            Send(w, WM_SIZE, kind, MAKELPARAM(w->client.right - w->client.left, w->client.bottom - w->client.top));
            if (!(w = Find(handle))) return 0;
        }
        if (first || !(pos->flags & SWP_NOMOVE))
            Send(w, WM_MOVE, 0, MAKELPARAM(w->rect.left + w->client.left, w->rect.top + w->client.top));
        return 0;
    }
    case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
        return CtlColor(message, reinterpret_cast<HDC>(wParam));
    case WM_MOUSEWHEEL: case WM_CONTEXTMENU:
        if (w->parent) return Send(w->parent, message, wParam, lParam);
        return 0;
    case WM_NCLBUTTONDOWN:
        NcLeftButtonDown(w, static_cast<int>(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_NCLBUTTONDBLCLK:
        if (wParam == HTSYSMENU) Send(w, WM_SYSCOMMAND, SC_CLOSE, lParam);
        else if (wParam == HTCAPTION && (w->style & WS_MAXIMIZEBOX))
            ShowWindow(handle, w->zoomed ? SW_RESTORE : SW_MAXIMIZE);
        return 0;
    case WM_SYSKEYDOWN: SystemKeyDown(handle, wParam, lParam); return 0;
    case WM_KEYDOWN: menuKeyAlone = false; return 0;
    case WM_KEYUP:
        if (ContextKeyUp(wParam)) AskContextMenu(handle);
        return 0;
    case WM_SYSKEYUP: SystemKeyUp(handle, wParam); return 0;
    case WM_SYSCHAR: SystemChar(handle, w, wParam); return 0;
    case WM_CANCELMODE:
        EndMenuLoop();
        if (GetCapture() == handle) ReleaseCapture();
        return 0;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_VKEYTOITEM: case WM_CHARTOITEM: return -1;
    default: return 0;
    }
}
