// The bubble help library: one pop-up per registered window, shown at a
// point of that window with a text until it is ended, in the window's font
// and text colour on the tip background with a thin border.
#include <map>
#include <string>

#include "platform/qrbubn12.h"

namespace {

constexpr char kPopupClass[] = "QrBubblePopup";
constexpr int kPadX = 4, kPadY = 2;
// Placement 3 puts the bubble below and right of the point.
constexpr LONG kBelowRight = 3;

struct Registration {
    HFONT font = nullptr;
    COLORREF textColor = CLR_INVALID;
    HWND popup = nullptr;
    std::string text;
    bool shown = false;
};

std::map<HWND, Registration>& Registered() {
    static std::map<HWND, Registration> registered;
    return registered;
}

Registration* Find(HWND window) {
    auto it = Registered().find(window);
    return it == Registered().end() ? nullptr : &it->second;
}

LRESULT CALLBACK PopupProc(HWND popup, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCHITTEST: return HTTRANSPARENT;  // the pointer belongs to what lies below
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(popup, &ps);
        auto* r = reinterpret_cast<Registration*>(GetWindowLongPtrA(popup, GWLP_USERDATA));
        RECT all;
        GetClientRect(popup, &all);
        HBRUSH back = CreateSolidBrush(GetSysColor(COLOR_INFOBK));
        FillRect(dc, &all, back);
        DeleteObject(back);
        HBRUSH edge = CreateSolidBrush(RGB(0, 0, 0));
        FrameRect(dc, &all, edge);
        DeleteObject(edge);
        if (r) {
            HGDIOBJ old = r->font ? SelectObject(dc, r->font) : nullptr;
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, r->textColor == CLR_INVALID ? GetSysColor(COLOR_INFOTEXT) : r->textColor);
            RECT text{kPadX, kPadY, all.right - kPadX, all.bottom - kPadY};
            DrawTextA(dc, r->text.c_str(), -1, &text, DT_SINGLELINE | DT_LEFT | DT_VCENTER | DT_NOPREFIX);
            if (old) SelectObject(dc, old);
        }
        EndPaint(popup, &ps);
        return 0;
    }
    default: return DefWindowProcA(popup, message, wParam, lParam);
    }
}

// Registered on first use, and again when the window system was reset.
bool PopupClass() {
    WNDCLASSA wc{};
    if (GetClassInfoA(nullptr, kPopupClass, &wc)) return true;
    wc.lpfnWndProc = PopupProc;
    wc.lpszClassName = kPopupClass;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    return RegisterClassA(&wc) != 0;
}

SIZE TextSize(const Registration& r) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = r.font ? SelectObject(dc, r.font) : nullptr;
    SIZE size{0, 0};
    GetTextExtentPoint32A(dc, r.text.c_str(), static_cast<int>(r.text.size()), &size);
    if (old) SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size;
}

void Hide(Registration& r) {
    if (r.popup && IsWindow(r.popup)) ShowWindow(r.popup, SW_HIDE);
    r.shown = false;
}

}  // namespace

extern "C" {

PLATFORM_API LONG BubbleRegister(HWND window) {
    if (!window || !IsWindow(window)) return 0;
    // A handle registered before belonged to a window that is gone.
    Registered()[window] = Registration{};
    return 1;
}

PLATFORM_API LONG BubbleUnregister(HWND window) {
    Registration* r = Find(window);
    if (!r) return 0;
    if (r->popup && IsWindow(r->popup)) DestroyWindow(r->popup);
    Registered().erase(window);
    return 1;
}

PLATFORM_API LONG BubbleHelp(HWND window, LPCSTR text, LONG, LONG x, LONG y, LONG placement, LONG) {
    Registration* r = Find(window);
    if (!r || !text || !IsWindow(window) || !PopupClass()) return 0;
    if (!r->popup || !IsWindow(r->popup)) {
        // Owned by the window's top-level window, so it never outlives it.
        r->popup = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kPopupClass, nullptr,
                                   WS_POPUP, 0, 0, 1, 1, GetAncestor(window, GA_ROOT), nullptr, nullptr, nullptr);
        if (!r->popup) return 0;
        SetWindowLongPtrA(r->popup, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(r));
    }
    r->text = text;
    const SIZE size = TextSize(*r);
    POINT at{x, y};
    ClientToScreen(window, &at);
    if (placement != kBelowRight) at.y -= size.cy + 2 * kPadY;  // any other placement: above the point
    SetWindowPos(r->popup, HWND_TOPMOST, at.x, at.y, size.cx + 2 * kPadX, size.cy + 2 * kPadY,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(r->popup, nullptr, TRUE);
    UpdateWindow(r->popup);
    r->shown = true;
    return 1;
}

PLATFORM_API LONG BubbleEnd(HWND window) {
    Registration* r = Find(window);
    if (!r) return 0;
    Hide(*r);
    return 1;
}

PLATFORM_API LONG BubbleSetFont(HWND window, HFONT font) {
    Registration* r = Find(window);
    if (!r) return 0;
    r->font = font;
    return 1;
}

PLATFORM_API HFONT BubbleGetFont(HWND window) {
    Registration* r = Find(window);
    return r ? r->font : nullptr;
}

PLATFORM_API LONG BubbleSetTextColor(HWND window, COLORREF color) {
    Registration* r = Find(window);
    if (!r) return 0;
    r->textColor = color;
    return 1;
}

PLATFORM_API HWND BubbleShownWindow(HWND window) {
    Registration* r = Find(window);
    return r && r->shown && r->popup && IsWindowVisible(r->popup) ? r->popup : nullptr;
}

}  // extern "C"
