/*
 * Wraps a Win32 button window and paints a bitmap resource on it, leaving out the pixels of one
 * key colour. The bitmap must be loaded and the window created before SizeToContent has an effect.
 * Painting happens in OnChildNotify, which gets the owner-draw message.
 */
#include "transparent_bitmap_button.h"

#include "app_state.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"
#include "util_misc.h"

namespace asst {

// Unsubclassing first restores the former window procedure, so messages sent during DestroyWindow
// no longer reach this half-destroyed object.
ATransparentBitmapButton::~ATransparentBitmapButton() {
    if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(UnsubclassWindow());
    if (m_bitmap) ::DeleteObject(m_bitmap);
}

// The style is passed on unchanged, so WM_DRAWITEM arrives only if the caller includes
// BS_OWNERDRAW. If subclassing fails, the new window is destroyed again.
BOOL ATransparentBitmapButton::Create(LPCSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    HWND window = ::CreateWindowExA(WS_EX_TRANSPARENT, "BUTTON", caption, style, rect.left, rect.top,
                                    rect.right - rect.left, rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                                    reinterpret_cast<HMENU>(static_cast<intptr_t>(static_cast<int>(id))), nullptr, nullptr);
    if (!window) return FALSE;
    if (SubclassWindow(window)) return TRUE;
    ::DestroyWindow(window);
    return FALSE;
}

bool ATransparentBitmapButton::LoadBitmaps(UINT bitmapId) {
    HBITMAP loaded = ::LoadBitmapA(app::App().resources, MAKEINTRESOURCE(bitmapId));
    if (!loaded) return false;
    // The old bitmap is released only once the new one is loaded; a failed load keeps the old one.
    if (m_bitmap) ::DeleteObject(m_bitmap);
    m_bitmap = loaded;
    return true;
}

SIZE ATransparentBitmapButton::BitmapSize() const {
    BITMAP info{};
    if (!m_bitmap || !::GetObjectA(m_bitmap, sizeof info, &info)) return SIZE{0, 0};
    return SIZE{info.bmWidth, info.bmHeight};
}

void ATransparentBitmapButton::SizeToContent() {
    const SIZE size = BitmapSize();
    if (m_hWnd && size.cx > 0) ::SetWindowPos(m_hWnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
}

LRESULT ATransparentBitmapButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // What lies behind shows where the key colour is: nothing is erased.
    if (message == WM_ERASEBKGND) return 1;
    return CWnd::WindowProc(message, wParam, lParam);
}

// Returns TRUE for a draw request even without a bitmap, in which case nothing is painted.
BOOL ATransparentBitmapButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_DRAWITEM || !lParam) return CWnd::OnChildNotify(message, wParam, lParam, result);
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    const SIZE size = BitmapSize();
    if (size.cx > 0)
        app::DrawTransparentBitmap(item->hDC, m_bitmap, item->rcItem.left, item->rcItem.top, size.cx, size.cy, m_key, 0, 0,
                                   size.cx, size.cy);
    if (result) *result = TRUE;
    return TRUE;
}

}  // namespace asst
