// TrackPopupMenu: a pop-up menu window and the modal loop that runs it from
// the keyboard and the mouse.
#include <algorithm>
#include <cctype>
#include <string>

#include "control_state.h"
#include "menu_internal.h"
#include "platform/win_error.h"

namespace platform::user {
namespace {

constexpr int kSeparatorHeight = 8;
constexpr int kMarkWidth = 18;

struct Tracking {
    HMENU handle = nullptr;
    HWND owner = nullptr;
    int hot = -1;
    bool done = false;
    UINT_PTR chosen = 0;
    int itemHeight = 0;
};

Tracking* active = nullptr;  // one pop-up menu runs at a time

Menu& Items() { return *FindMenu(active->handle); }
bool Separator(const MenuEntry& e) { return e.flags & MF_SEPARATOR; }
bool Disabled(const MenuEntry& e) { return e.flags & (MF_GRAYED | MF_DISABLED); }

int ItemHeight(const MenuEntry& e) {
    if (Separator(e)) return kSeparatorHeight;
    if (!(e.flags & MF_OWNERDRAW)) return active->itemHeight;
    MEASUREITEMSTRUCT m{ODT_MENU, 0, static_cast<UINT>(e.id), 0, static_cast<UINT>(active->itemHeight), e.data};
    SendMessageA(active->owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&m));
    return static_cast<int>(m.itemHeight);
}

RECT ItemRect(HWND popup, int index) {
    RECT client;
    GetClientRect(popup, &client);
    int y = 0;
    const Menu& m = Items();
    for (int i = 0; i < index; ++i) y += ItemHeight(m.items[static_cast<size_t>(i)]);
    return RECT{0, y, client.right, y + ItemHeight(m.items[static_cast<size_t>(index)])};
}

int ItemAt(HWND popup, POINT p) {
    const Menu& m = Items();
    for (int i = 0; i < static_cast<int>(m.items.size()); ++i) {
        RECT r = ItemRect(popup, i);
        if (PtInRect(&r, p)) return i;
    }
    return -1;
}

void Select(HWND popup, int index) {
    active->hot = index;
    const MenuEntry& e = Items().items[static_cast<size_t>(index)];
    UINT flags = (e.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_OWNERDRAW | MF_POPUP)) | MF_HILITE;
    UINT_PTR item = e.popup ? static_cast<UINT_PTR>(index) : e.id;
    SendMessageA(active->owner, WM_MENUSELECT, MAKEWPARAM(item, flags), reinterpret_cast<LPARAM>(active->handle));
    InvalidateRect(popup, nullptr, TRUE);
}

void Step(HWND popup, int direction) {
    int n = static_cast<int>(Items().items.size());
    int at = active->hot;
    for (int i = 0; i < n; ++i) {
        at = at < 0 ? (direction > 0 ? 0 : n - 1) : (at + direction + n) % n;
        if (!Separator(Items().items[static_cast<size_t>(at)])) {
            Select(popup, at);
            return;
        }
    }
}

// Choosing a disabled item closes the menu without a command.
void Choose(int index) {
    active->done = true;
    if (index < 0) return;
    const MenuEntry& e = Items().items[static_cast<size_t>(index)];
    if (!Separator(e) && !Disabled(e) && !e.popup) active->chosen = e.id;
}

int MnemonicItem(char key) {
    const Menu& m = Items();
    for (size_t i = 0; i < m.items.size(); ++i) {
        const std::string& t = m.items[i].text;
        size_t amp = t.find('&');
        while (amp != std::string::npos && amp + 1 < t.size() && t[amp + 1] == '&') amp = t.find('&', amp + 2);
        if (amp != std::string::npos && amp + 1 < t.size() &&
            std::toupper(static_cast<unsigned char>(t[amp + 1])) == std::toupper(static_cast<unsigned char>(key)))
            return static_cast<int>(i);
    }
    return -1;
}

void DrawEntry(HWND popup, HDC dc, int index) {
    const MenuEntry& e = Items().items[static_cast<size_t>(index)];
    RECT r = ItemRect(popup, index);
    bool hot = index == active->hot;
    if (e.flags & MF_OWNERDRAW) {
        DRAWITEMSTRUCT d{ODT_MENU, 0, static_cast<UINT>(e.id), ODA_DRAWENTIRE,
                         static_cast<UINT>((hot ? ODS_SELECTED : 0) | (Disabled(e) ? ODS_GRAYED : 0) | ((e.flags & MF_CHECKED) ? ODS_CHECKED : 0)),
                         reinterpret_cast<HWND>(active->handle), dc, r, e.data};
        SendMessageA(active->owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&d));
        return;
    }
    if (Separator(e)) {
        RECT line{r.left + 2, r.top + kSeparatorHeight / 2 - 1, r.right - 2, r.top + kSeparatorHeight / 2 + 1};
        DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
        return;
    }
    if (hot) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(Disabled(e) ? COLOR_GRAYTEXT : hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    SetBkMode(dc, TRANSPARENT);
    if (e.flags & MF_CHECKED) {
        RECT mark{r.left + 6, r.top + (r.bottom - r.top) / 2 - 3, r.left + 12, r.top + (r.bottom - r.top) / 2 + 3};
        FillRect(dc, &mark, GetSysColorBrush(Disabled(e) ? COLOR_GRAYTEXT : hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    }
    size_t tab = e.text.find('\t');
    RECT text{r.left + kMarkWidth, r.top, r.right - 8, r.bottom};
    DrawTextA(dc, e.text.c_str(), static_cast<int>(std::min(tab, e.text.size())), &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    if (tab != std::string::npos)
        DrawTextA(dc, e.text.c_str() + tab + 1, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
}

SIZE MenuSize(HWND owner) {
    HDC dc = GetDC(owner);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    active->itemHeight = tm.tmHeight + 4;
    int width = 80, height = 0;
    const Menu& m = Items();
    for (size_t i = 0; i < m.items.size(); ++i) {
        const MenuEntry& e = m.items[i];
        height += ItemHeight(e);
        SIZE s{};
        if (!e.text.empty()) GetTextExtentPoint32A(dc, e.text.c_str(), static_cast<int>(e.text.size()), &s);
        width = std::max(width, static_cast<int>(s.cx) + kMarkWidth + 40);
    }
    SelectObject(dc, old);
    ReleaseDC(owner, dc);
    return SIZE{width + 2, height + 2};
}

POINT Place(UINT flags, int x, int y, SIZE size) {
    if (flags & TPM_RIGHTALIGN) x -= size.cx;
    else if (flags & TPM_CENTERALIGN) x -= size.cx / 2;
    if (flags & TPM_BOTTOMALIGN) y -= size.cy;
    else if (flags & TPM_VCENTERALIGN) y -= size.cy / 2;
    x = std::clamp(x, 0, std::max(0, GetSystemMetrics(SM_CXSCREEN) - static_cast<int>(size.cx)));
    y = std::clamp(y, 0, std::max(0, GetSystemMetrics(SM_CYSCREEN) - static_cast<int>(size.cy)));
    return POINT{x, y};
}

void Mouse(HWND popup, const MSG& msg) {
    POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    if (msg.hwnd != popup) {
        ClientToScreen(msg.hwnd, &p);
        ScreenToClient(popup, &p);
    }
    int index = ItemAt(popup, p);
    if (msg.message == WM_MOUSEMOVE) {
        if (index >= 0 && index != active->hot && !Separator(Items().items[static_cast<size_t>(index)])) Select(popup, index);
    } else if (msg.message == WM_LBUTTONUP || msg.message == WM_RBUTTONUP) {
        if (index >= 0) Choose(index);
    } else if (index < 0) {
        Choose(-1);  // a press outside closes the menu
    }
}

void Key(HWND popup, const MSG& msg) {
    switch (msg.wParam) {
    case VK_DOWN: Step(popup, 1); break;
    case VK_UP: Step(popup, -1); break;
    case VK_HOME: active->hot = -1; Step(popup, 1); break;
    case VK_END: active->hot = -1; Step(popup, -1); break;
    case VK_RETURN: Choose(active->hot); break;
    case VK_ESCAPE: case VK_LEFT: Choose(-1); break;
    default: break;
    }
}

void RunLoop(HWND popup) {
    MSG msg;
    while (!active->done) {
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        switch (msg.message) {
        case WM_KEYDOWN: case WM_SYSKEYDOWN: Key(popup, msg); break;
        case WM_CHAR: case WM_SYSCHAR: {
            int index = MnemonicItem(static_cast<char>(msg.wParam));
            if (index >= 0) Choose(index);
            break;
        }
        case WM_KEYUP: case WM_SYSKEYUP: break;
        case WM_MOUSEMOVE: case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_RBUTTONDOWN: case WM_RBUTTONUP:
            Mouse(popup, msg);
            break;
        default: DispatchMessageA(&msg); break;
        }
    }
}

}  // namespace

LRESULT CALLBACK MenuPopupProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT && active) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        RECT r;
        GetClientRect(w, &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_MENU));
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        for (int i = 0; i < static_cast<int>(Items().items.size()); ++i) DrawEntry(w, dc, i);
        SelectObject(dc, old);
        EndPaint(w, &ps);
        return 0;
    }
    if (message == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
    return DefWindowProcA(w, message, wParam, lParam);
}

}  // namespace platform::user

using namespace platform::user;

extern "C" PLATFORM_API BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    if (!FindMenu(menu) || !IsWindow(owner) || active) {
        SetLastError(!FindMenu(menu) ? ERROR_INVALID_MENU_HANDLE : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Tracking tracking{menu, owner};
    active = &tracking;
    SendMessageA(owner, WM_ENTERMENULOOP, TRUE, 0);
    SendMessageA(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, FALSE));
    SIZE size = MenuSize(owner);
    POINT at = Place(flags, x, y, size);
    HWND popup = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, MENU_POPUP_CLASS_NAME, "", WS_POPUP | WS_BORDER, at.x,
                                 at.y, size.cx, size.cy, owner, nullptr, nullptr, nullptr);
    if (popup) {
        ShowWindow(popup, SW_SHOWNA);
        RunLoop(popup);
        DestroyWindow(popup);
    }
    SendMessageA(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    SendMessageA(owner, WM_EXITMENULOOP, TRUE, 0);
    UINT_PTR chosen = tracking.chosen;
    active = nullptr;
    if (!popup) return FALSE;
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    if (chosen && !(flags & TPM_NONOTIFY)) PostMessageA(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return TRUE;
}
