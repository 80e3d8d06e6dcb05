/*
 * Runs the row of view tabs in a document window: a bar window that holds one tab strip. The
 * strip's notifications reach the bar as WM_COMMAND and become view activation, renaming,
 * reordering or a context menu. The layout functions keep no window handles; they look the windows
 * up afresh through CurrentTabBar, so they act on the current view's document window alone. A
 * layout goes from height to moving the bar, showing or hiding it, placing the view pane and
 * scrolling the strip. One process-wide flag can force the height to 0, and the class must be
 * registered before a bar is created.
 */
#include "view_tabs.h"

#include <algorithm>
#include <cstring>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "child_rulers.h"
#include "child_window.h"
#include "document_records.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_gdi.h"
#include "platform/win_module.h"
#include "tab_box.h"
#include "view_activate.h"
#include "view_context.h"
#include "view_helpers.h"
#include "view_modes.h"

namespace tabbar {

namespace {

constexpr int kFontWord = 0;
constexpr int kFontHeight = 8;
constexpr char kPaneOwnerProp[] = "RARERizo";

// Keeps the low 32 bits and zero-extends them, so item data that was sign-extended on its way,
// such as 0xFFFFFFFF80001234, becomes the handle value 0x80001234.
HGLOBAL HandleOf(LPARAM data) { return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(static_cast<uint32_t>(data))); }

// The current view's document window: the window its pane names, else itself.
HWND FrameOf(HWND view) {
    if (!view) return nullptr;
    HWND named = static_cast<HWND>(::GetPropA(view, kPaneOwnerProp));
    return named ? named : view;
}

bool InDesign() {
    const void* view = app::CurrentView().view;
    return view && (app::Neighbour().views->ViewModeWord(view) & app::kModeDesign);
}

// The strip's selection activates the document window and its view.
int SelectedTab(HWND strip, LPARAM* data) {
    const LRESULT selected = ::SendMessageA(strip, LB_GETCURSEL, 0, 0);
    // LB_GETCURSEL gives LB_ERR (-1) with nothing selected; the caller's data then stays as it
    // was.
    if (selected < 0) return -1;
    *data = ::SendMessageA(strip, LB_GETITEMDATA, static_cast<WPARAM>(selected), 0);
    return static_cast<int>(selected);
}

// The bar's parent is the document window. It is activated before anything that goes by the
// current view, so a click in a background window acts on that window's view.
void OnStripCommand(HWND bar, HWND strip, UINT code, LPARAM lParam) {
    LPARAM data = 0;
    switch (code) {
    case TBXN_SELCHANGE: {
        if (SelectedTab(strip, &data) < 0) return;
        app::MdiActivateView(::GetParent(bar), false, true);
        if (!app::ViewActivate(0, HandleOf(data), false)) app::ViewRefillViewList();
        return;
    }
    case TBXN_DBLCLK: {
        const int tab = SelectedTab(strip, &data);
        if (tab < 0) return;
        app::MdiActivateView(::GetParent(bar), false, true);
        if (InDesign()) app::ViewListRename(strip, tab);
        return;
    }
    case TBXN_TABDROPPED: app::ViewListDrop(strip, POINT{LOWORD(lParam), 1}); return;
    case TBXN_RBUTTONDOWN:
    {
        // The right button on the tabs: the context menu of the window's
        // view, where the pointer is.
        app::MdiActivateView(::GetParent(bar), false, true);
        // WM_CONTEXTMENU takes screen coordinates, which is what GetCursorPos gives, so no
        // conversion is needed.
        POINT pointer{};
        ::GetCursorPos(&pointer);
        if (HWND view = app::CurrentView().window)
            ::SendMessageA(view, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(strip), MAKELPARAM(pointer.x, pointer.y));
        return;
    }
    default: return;
    }
}

// The bar owns the strip's font: WM_CREATE stores it in the extra window bytes and WM_DESTROY
// deletes it, because WM_SETFONT does not hand ownership to the control.
LRESULT CALLBACK TabBarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        RECT client{};
        ::GetClientRect(bar, &client);
        HINSTANCE instance = reinterpret_cast<LPCREATESTRUCTA>(lParam)->hInstance;
        HWND strip = ::CreateWindowExA(0, TABBOX_CLASS_NAME, "", WS_CHILD | WS_VISIBLE | kTabStripStyle, 0, 0,
                                       client.right, ViewTabsGetHeight(), bar,
                                       reinterpret_cast<HMENU>(static_cast<intptr_t>(kTabStripId)), instance, nullptr);
        LOGFONTA face{};
        face.lfHeight = kFontHeight;
        // Without a strip or a face name no font is made; the extra bytes stay zero, as Windows
        // initialises them, and WM_DESTROY has nothing to delete.
        if (strip && ::LoadStringA(app::App().resources, IDS_TABBAR_FONT_FACE, face.lfFaceName, sizeof face.lfFaceName) > 0) {
            HFONT font = ::CreateFontIndirectA(&face);
            ::SendMessageA(strip, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
            ::SetWindowLongPtrA(bar, kFontWord, reinterpret_cast<LONG_PTR>(font));
        }
        return 0;
    }
    case WM_DESTROY:
        if (HGDIOBJ font = reinterpret_cast<HGDIOBJ>(::GetWindowLongPtrA(bar, kFontWord))) ::DeleteObject(font);
        ::SetWindowLongPtrA(bar, kFontWord, 0);
        return 0;
    case WM_SIZE:
        if (HWND strip = ::GetDlgItem(bar, kTabStripId))
            ::MoveWindow(strip, 0, 0, LOWORD(lParam), ViewTabsGetHeight(), TRUE);
        return 0;
    case WM_PAINT: {
        // The empty paint pair validates the update region; without it Windows would keep sending
        // WM_PAINT.
        PAINTSTRUCT paint;
        ::BeginPaint(bar, &paint);
        ::EndPaint(bar, &paint);
        return 0;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == kTabStripId)
            OnStripCommand(bar, reinterpret_cast<HWND>(lParam) ? reinterpret_cast<HWND>(lParam)
                                                                : ::GetDlgItem(bar, kTabStripId),
                           HIWORD(wParam), lParam);
        return 0;
    default: return ::DefWindowProcA(bar, message, wParam, lParam);
    }
}

}  // namespace

// Each lookup depends on the one before, so a missing window leaves all later members null. A
// non-null strip therefore means that view, frame and bar exist too.
TabBarWindows CurrentTabBar() {
    TabBarWindows w;
    w.view = app::CurrentView().window;
    w.frame = FrameOf(w.view);
    w.bar = w.frame ? ::GetDlgItem(w.frame, kTabBarId) : nullptr;
    w.strip = w.bar ? ::GetDlgItem(w.bar, kTabStripId) : nullptr;
    return w;
}

int ViewTabsRegisterClass(HINSTANCE instance) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = TabBarProc;
    wc.cbWndExtra = sizeof(LONG_PTR);  // the font
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    // A system colour given as a class brush is its index plus one.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kTabBarClass;
    if (::RegisterClassA(&wc)) return 1;
    WNDCLASSA existing{};
    // Registration also fails when the class exists already; finding its class info tells that
    // case from a real failure, so a second call still gives 1.
    return ::GetClassInfoA(instance, kTabBarClass, &existing) ? 1 : 0;
}

HWND ViewTabsCreate(HWND childFrame) {
    if (!childFrame) return nullptr;
    RECT client{};
    ::GetClientRect(childFrame, &client);
    HWND bar = ::CreateWindowExA(0, kTabBarClass, "", WS_CHILD, 0, 0, client.right, ViewTabsGetHeight(), childFrame,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(kTabBarId)),
                                 ::GetModuleHandleA(nullptr), nullptr);
    // The bar is created without WS_VISIBLE; this flag asks the idle processing for the layout
    // that shows it.
    app::App().idle.viewTabBar = true;
    return bar;
}

namespace {
bool& TabBarsHidden() {
    static bool hidden = false;
    return hidden;
}
}  // namespace

int FrameShowViewTabBar(int show) {
    if (show != 0 && show != 1) return 1;
    // Set before the layout, which reads the flag through ViewTabsGetHeight: hiding gives height
    // 0, so the bar disappears and the view pane moves up.
    TabBarsHidden() = show == 0;
    ViewTabsLayout(show == 1);
    return 1;
}

// The larger of two heights wins. With a 17-pixel scroll bar the floor is 23; a tab row of 18
// gives 21 and leaves 23, a row of 24 gives 27 and is used.
int ViewTabsGetHeight() {
    if (TabBarsHidden()) return 0;
    int height = ::GetSystemMetrics(SM_CYHSCROLL) + 6;
    const TabBarWindows w = CurrentTabBar();
    if (w.view && w.frame && w.bar && w.strip) {
        const int row = TabBoxGetRowHeight(w.strip) + 3;
        if (row > height) height = row;
    }
    const app::CurrentViewContext& ctx = app::CurrentView();
    if (ctx.document && ctx.layout && (ctx.document->optionBits & kDocHideViewTabs)) return 0;
    return height;
}

void ViewTabsInvalidate() {
    const TabBarWindows w = CurrentTabBar();
    if (!w.bar || !w.strip) return;
    ::InvalidateRect(w.bar, nullptr, TRUE);
    ::InvalidateRect(w.strip, nullptr, TRUE);
}

void ViewTabsShow(int height) {
    HWND bar = CurrentTabBar().bar;
    if (!bar) return;
    if (height <= 0) {
        if (::IsWindowVisible(bar)) ::ShowWindow(bar, SW_HIDE);
        return;
    }
    if (!::IsWindowVisible(bar)) ::ShowWindow(bar, SW_SHOWNOACTIVATE);
    ViewTabsInvalidate();
}

// A missing strip does not stop the layout, but a missing view, frame or bar does. While the main
// window is minimised nothing is moved.
void ViewTabsLayout(bool repaint) {
    const TabBarWindows w = CurrentTabBar();
    if (!w.view || !w.frame || !w.bar) return;
    if (app::App().mainWindow && ::IsIconic(app::App().mainWindow)) return;
    RECT client{};
    ::GetClientRect(w.frame, &client);
    const int height = ViewTabsGetHeight();
    ::MoveWindow(w.bar, 0, 0, client.right, height > 0 ? height : 0, repaint);
    ViewTabsShow(height);
    // The view pane lies below the bar, beside and below the rulers.
    if (HWND pane = ::GetDlgItem(w.frame, app::kViewPaneId)) {
        const SIZE rulers = app::ChildRulersPlace(w.frame);
        // With a bar of 23, both rulers 20 thick and a client area of 800 by 600, the pane goes to
        // (20, 43) and measures 780 by 557. The clamps keep its size from going negative in a tiny
        // window.
        const int top = (::IsWindowVisible(w.bar) ? height : 0) + rulers.cy;
        const int left = std::min<int>(rulers.cx, client.right);
        ::MoveWindow(pane, left, top, client.right - left, client.bottom > top ? client.bottom - top : 0, repaint);
    }
    // Scrolling comes last because it measures the strip at the width just set.
    if (::IsWindowVisible(w.bar) && !::IsRectEmpty(&client) && !::IsIconic(w.frame)) ViewTabsScrollToCurrent();
}

std::optional<int> ViewTabsScrollAmount(int visibleWidth, const RECT& first, const RECT& last, const RECT& current) {
    if (last.right - first.left < visibleWidth) return std::nullopt;
    if (current.left < 0) return current.left;
    if (current.right > visibleWidth) return current.right - visibleWidth;
    return 0;
}

void ViewTabsScrollToCurrent() {
    const TabBarWindows w = CurrentTabBar();
    const app::CurrentViewContext& ctx = app::CurrentView();
    if (!w.view || !w.frame || !w.bar || !w.strip || !ctx.document || !ctx.layout) return;
    if (!::IsWindowVisible(w.bar) || !::IsWindowVisible(w.strip)) return;
    const LRESULT count = ::SendMessageA(w.strip, LB_GETCOUNT, 0, 0);
    const LRESULT current = ::SendMessageA(w.strip, LB_GETCURSEL, 0, 0);
    if (count <= 0 || current < 0) return;
    RECT client{};
    ::GetClientRect(w.strip, &client);
    int width = client.right;
    HWND arrows = ::GetDlgItem(w.strip, IDC_TABBOX_ARROWS);
    // Visible arrows take up part of the strip, so a tab below them does not count as shown.
    if (arrows && ::IsWindowVisible(arrows)) width -= ::GetSystemMetrics(SM_CXVSCROLL);
    if (width <= 0) return;
    RECT first{}, last{}, now{};
    if (::SendMessageA(w.strip, LB_GETITEMRECT, static_cast<WPARAM>(current), reinterpret_cast<LPARAM>(&now)) == LB_ERR ||
        ::SendMessageA(w.strip, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first)) == LB_ERR ||
        ::SendMessageA(w.strip, LB_GETITEMRECT, static_cast<WPARAM>(count - 1), reinterpret_cast<LPARAM>(&last)) == LB_ERR)
        return;
    const std::optional<int> amount = ViewTabsScrollAmount(width, first, last, now);
    // The strip takes LB_SETTABSTOPS as a relative scroll with the signed amount in wParam; the
    // cast through INT_PTR keeps a negative amount negative.
    if (!amount) ::SendMessageA(w.strip, LB_SETTOPINDEX, 0, 0);
    else if (*amount != 0) ::SendMessageA(w.strip, LB_SETTABSTOPS, static_cast<WPARAM>(static_cast<INT_PTR>(*amount)), 0);
}

}  // namespace tabbar
