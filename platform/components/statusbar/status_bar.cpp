// The status-bar library: bar windows with a row of panes. Panes are laid
// out left to right in the order they were added; a pane added inside
// another (a meter's bar) lies within its parent's inner area.
#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/qrnbc70.h"
#include "platform/win_controls.h"
#include "platform/win_menus.h"

// A node in the bar's tree of panes. Callers hold its raw address as their handle, which stays
// valid from QrnbAddPane until Forget deletes the node.
struct QrnbPane {
    HWND bar = nullptr;
    QrnbPane* parent = nullptr;
    std::vector<QrnbPane*> children;
    // Requested width in pixels, 0 to 65535. For a kQrnbStretch pane at the top level it is the
    // least width, not the final one.
    int width = 0;
    uint32_t flags = 0;
    bool enabled = true;
    bool pressed = false;
    // Percentage from 0 to 100. PaintPane relies on that range to keep the fill inside the pane.
    int meter = 0;
    // Client coordinates within the bar, written by Layout or LayoutChildren. Painting, hit
    // testing and invalidation read this result, so a changed tree must be laid out again first.
    RECT rect{};
};

namespace {

constexpr char kBarClass[] = "QrnbStatusBar";
constexpr int kGap = 2;
constexpr int kTextMax = 256;

struct Bar {
    // A copy of the caller's record. Entries may be null, so each one is tested before it is
    // called.
    StatusCallbackRecord callbacks{};
    std::vector<QrnbPane*> panes;  // top level, in order
    // Borrowed from the caller and not deleted here; null selects the stock GUI font.
    HFONT font = nullptr;
};

// The live pane handles. Exported functions look a handle up here by address before they read
// through it, so a handle already removed can be refused without touching its memory.
std::set<QrnbPane*>& Panes() {
    static std::set<QrnbPane*> panes;
    return panes;
}

std::set<HWND>& Bars() {
    static std::set<HWND> bars;
    return bars;
}

// The registry is asked first because only windows created by QrnbCreateBar keep a Bar pointer in
// their extra bytes at offset 0.
Bar* BarOf(HWND window) {
    if (!Bars().count(window) || !IsWindow(window)) return nullptr;
    return reinterpret_cast<Bar*>(GetWindowLongPtrA(window, 0));
}

QrnbPane* Known(QrnbPane* pane) { return pane && Panes().count(pane) ? pane : nullptr; }

HFONT FontOf(const Bar& bar) {
    return bar.font ? bar.font : reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Font height plus 8 pixels, but at least 16: a 13-pixel font gives 21, a 6-pixel font gives 16.
// If the metrics call fails, tmHeight stays 0 and the result is 16.
int Height(HWND window, const Bar& bar) {
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, FontOf(bar));
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return std::max<int>(metrics.tmHeight + 8, 16);
}

// Places children from the left inside the parent's rectangle shrunk by 2, cutting them off at its
// right edge. For a parent from 10 to 110 the inner area is 12 to 108; two children of width 60
// get 12 to 72 and 74 to 108. A third would start at 110, beyond the edge, and gets an empty
// rectangle, which PaintPane skips.
void LayoutChildren(QrnbPane* pane) {
    RECT inner = pane->rect;
    InflateRect(&inner, -2, -2);
    int x = inner.left;
    for (QrnbPane* child : pane->children) {
        const int right = std::min<int>(x + child->width, inner.right);
        child->rect = RECT{x, inner.top, std::max<int>(right, x), inner.bottom};
        LayoutChildren(child);
        x = right + kGap;
    }
}

// Fixed panes keep their width, and stretching panes share what remains after the gaps. In a
// 600-pixel bar with panes of 50 and 70 and one stretching pane, fixed is 120 + 4 * 2 = 128, so
// the last pane gets 472 and ends at 598. In a bar too narrow for them, panes run past the right
// edge instead of shrinking.
void Layout(HWND window, Bar& bar) {
    RECT client{};
    GetClientRect(window, &client);
    int fixed = 0, stretching = 0;
    for (QrnbPane* p : bar.panes) {
        if (p->flags & kQrnbStretch) ++stretching;
        else fixed += p->width;
    }
    fixed += kGap * (static_cast<int>(bar.panes.size()) + 1);
    const int spare = std::max<int>(0, (client.right - client.left) - fixed);
    int x = client.left + kGap;
    for (QrnbPane* p : bar.panes) {
        const int width = (p->flags & kQrnbStretch) ? std::max(p->width, spare / std::max(stretching, 1)) : p->width;
        p->rect = RECT{x, client.top + 2, x + width, client.bottom - 1};
        // Must follow the assignment of p->rect, since children are placed relative to it.
        LayoutChildren(p);
        x += width + kGap;
    }
}

// Draws edge, bitmap and text in that order, then the children, so a child covers its parent's
// drawing. A meter bar is only a filled rectangle: it returns early, without asking the callbacks
// or drawing children.
void PaintPane(HDC dc, const Bar& bar, QrnbPane* pane) {
    RECT r = pane->rect;
    if (r.right <= r.left) return;
    if (pane->flags & kQrnbMeterBar) {
        RECT fill = r;
        // A bar 150 pixels wide at 40 percent is filled for 60. The product is formed in long long
        // so that it cannot overflow int before the division.
        fill.right = r.left + static_cast<int>((r.right - r.left) * static_cast<long long>(pane->meter) / 100);
        HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
        FillRect(dc, &fill, brush);
        DeleteObject(brush);
        return;
    }
    if (pane->flags & (kQrnbSunken | kQrnbButton)) {
        // A button looks raised until it is pressed, even if it also carries kQrnbSunken.
        const bool raised = (pane->flags & kQrnbButton) && !pane->pressed;
        DrawEdge(dc, &r, raised ? EDGE_RAISED : BDR_SUNKENOUTER, BF_RECT);
    }
    RECT inner = r;
    InflateRect(&inner, -3, -1);
    if (pane->flags & kQrnbBitmap && bar.callbacks.paneBitmap) {
        int a = 0, b = 0;
        // The bitmap is centred and cropped to the inner area, not scaled. It is not deleted here,
        // so it remains the callback's to manage.
        if (HBITMAP bitmap = bar.callbacks.paneBitmap(pane, &a, &b, nullptr)) {
            BITMAP info{};
            GetObjectA(bitmap, sizeof info, &info);
            HDC source = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(source, bitmap);
            const int w = std::min<int>(info.bmWidth, inner.right - inner.left);
            const int h = std::min<int>(info.bmHeight, inner.bottom - inner.top);
            BitBlt(dc, inner.left + (inner.right - inner.left - w) / 2, inner.top + (inner.bottom - inner.top - h) / 2, w,
                   h, source, 0, 0, SRCCOPY);
            // The bitmap must leave the memory DC before that is deleted, because a bitmap can be
            // selected into only one DC at a time.
            SelectObject(source, old);
            DeleteDC(source);
        }
    }
    char text[kTextMax] = {};
    if (bar.callbacks.paneText) bar.callbacks.paneText(pane, text, nullptr);
    // Ends the string even when the callback fills all 256 bytes. The callback gets no length, so
    // it must know this limit itself.
    text[kTextMax - 1] = 0;
    if (text[0]) {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(pane->enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        DrawTextA(dc, text, -1, &inner, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    for (QrnbPane* child : pane->children) PaintPane(dc, bar, child);
}

void Paint(HWND window, Bar& bar) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(window, &ps);
    RECT client{};
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ old = SelectObject(dc, FontOf(bar));
    for (QrnbPane* p : bar.panes) PaintPane(dc, bar, p);
    SelectObject(dc, old);
    EndPaint(window, &ps);
}

// Finds the deepest pane under the point. PtInRect excludes the right and bottom edges, and a
// point in a gap between top-level panes gives null.
QrnbPane* HitPane(const std::vector<QrnbPane*>& panes, POINT at) {
    for (QrnbPane* p : panes) {
        if (!PtInRect(&p->rect, at)) continue;
        QrnbPane* inner = HitPane(p->children, at);
        return inner ? inner : p;
    }
    return nullptr;
}

// Offers the pane's pop-up list; false when it has none to show.
bool RunList(HWND window, const Bar& bar, QrnbPane* pane) {
    if (!(pane->flags & kQrnbPopupList) || !bar.callbacks.listPrepare || !bar.callbacks.listItemText) return false;
    int start = -1;
    uint16_t a = 0, b = 0, c = 0;
    // Only the low 16 bits count as the number of items. start keeps -1, so no item is checked,
    // unless the callback sets it.
    const int count = LOWORD(bar.callbacks.listPrepare(pane, &start, &a, &b, &c, nullptr));
    if (count <= 0) return false;
    HMENU menu = CreatePopupMenu();
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        char text[kTextMax] = {};
        // A zero return ends the list early, so texts may hold fewer entries than count, and the
        // choice is checked against texts.
        if (!bar.callbacks.listItemText(pane, i, text, nullptr)) break;
        text[kTextMax - 1] = 0;
        texts.emplace_back(text);
        // Command ids start at 1 because TrackPopupMenu returns 0 when the menu is dismissed;
        // subtracting 1 afterwards turns that into -1.
        AppendMenuA(menu, MF_STRING | (i == start ? MF_CHECKED : 0), static_cast<UINT_PTR>(i + 1), text);
    }
    POINT at{pane->rect.left, pane->rect.top};
    ClientToScreen(window, &at);
    const int chosen = static_cast<int>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_BOTTOMALIGN, at.x, at.y, 0,
                                                       window, nullptr)) - 1;
    DestroyMenu(menu);
    // A dismissed menu is reported too, with index -1 and an empty text.
    if (bar.callbacks.listChoose) {
        const bool valid = chosen >= 0 && chosen < static_cast<int>(texts.size());
        bar.callbacks.listChoose(pane, valid ? chosen : -1, valid ? texts[chosen].c_str() : "", nullptr);
    }
    return true;
}

// Starts at the deepest pane hit and climbs to the nearest list or button, or else to the
// top-level pane. A click on a meter's fill therefore counts for the meter. Only the pane reached
// this way is tested for being enabled.
void Click(HWND window, const Bar& bar, POINT at) {
    QrnbPane* pane = HitPane(bar.panes, at);
    while (pane && pane->parent && !(pane->flags & (kQrnbPopupList | kQrnbButton))) pane = pane->parent;
    if (!pane || !pane->enabled) return;
    // A list that was shown uses up the click; one without items falls through to paneClick.
    if (RunList(window, bar, pane)) return;
    if (bar.callbacks.paneClick) bar.callbacks.paneClick(pane, nullptr);
}

void Invalidate(QrnbPane* pane) {
    if (pane->bar) InvalidateRect(pane->bar, &pane->rect, TRUE);
}

// Deletes the whole subtree, children first. It leaves the parent's row alone, so the caller must
// unlink the pane or be discarding the row.
void Forget(QrnbPane* pane) {
    for (QrnbPane* child : pane->children) Forget(child);
    Panes().erase(pane);
    delete pane;
}

LRESULT CALLBACK BarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Bar* bar = reinterpret_cast<Bar*>(GetWindowLongPtrA(window, 0));
    // The slot is null while the window is being created and again after WM_NCDESTROY, so messages
    // at those times get default handling.
    if (!bar) return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case WM_PAINT: Paint(window, *bar); return 0;
    // Claims the erasing as done, since Paint fills the whole client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE: {
        // A frame asks the bar to size itself: keep the width, take the height.
        if (wParam == 0 && lParam == 0 && IsWindowVisible(window)) {
            RECT r{};
            GetWindowRect(window, &r);
            // The resize sends a WM_SIZE carrying the new client size in lParam, so that nested
            // message skips this branch and only lays out the panes.
            const int h = Height(window, *bar);
            if (r.bottom - r.top != h && r.right > r.left)
                SetWindowPos(window, nullptr, 0, 0, r.right - r.left, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        Layout(window, *bar);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // The casts to short keep the sign of coordinates left of or above the client area: 0xFFFF
        // becomes -1.
        Click(window, *bar, POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        return 0;
    case WM_RBUTTONUP: {
        // The owner's menu for the bar, as a right click asks it.
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ClientToScreen(window, &at);
        SendMessageA(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), MAKELPARAM(at.x, at.y));
        return 0;
    }
    // State is freed here rather than in QrnbDestroyBar, so a bar destroyed along with its parent
    // is covered as well.
    case WM_NCDESTROY: {
        for (QrnbPane* p : bar->panes) Forget(p);
        Bars().erase(window);
        SetWindowLongPtrA(window, 0, 0);
        delete bar;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

bool Registered() {
    WNDCLASSA existing{};
    if (GetClassInfoA(nullptr, kBarClass, &existing)) return true;
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = BarProc;
    wc.cbWndExtra = sizeof(void*);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kBarClass;
    return RegisterClassA(&wc) != 0;
}

}  // namespace

extern "C" {

// The new bar is hidden and has no size; it needs QrnbPlaceBar and QrnbShowBar to appear. size
// must cover the whole record, because all of it is copied.
PLATFORM_API HWND QrnbCreateBar(HWND parent, int size, const StatusCallbackRecord* callbacks) {
    if (!parent || !IsWindow(parent) || !callbacks || size < static_cast<int>(sizeof(StatusCallbackRecord)) ||
        !Registered())
        return nullptr;
    HWND window = CreateWindowExA(0, kBarClass, "", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kQrnbBarControlId)), nullptr, nullptr);
    if (!window) return nullptr;
    auto* bar = new Bar;
    bar->callbacks = *callbacks;
    SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(bar));
    Bars().insert(window);
    return window;
}

PLATFORM_API void QrnbDestroyBar(HWND bar) {
    if (BarOf(bar)) DestroyWindow(bar);
}

// An empty width collapses the bar to nothing. If bottom is not below top, the bar takes the
// height its font needs: 0, 200, 600, 0 gives a 600-pixel bar at y 200.
PLATFORM_API void QrnbPlaceBar(HWND window, int left, int top, int right, int bottom) {
    Bar* bar = BarOf(window);
    if (!bar) return;
    if (right <= left) {
        MoveWindow(window, 0, 0, 0, 0, FALSE);
        return;
    }
    const int height = bottom > top ? bottom - top : Height(window, *bar);
    MoveWindow(window, left, top, right - left, height, TRUE);
    Layout(window, *bar);
}

// Reports the rectangle in the parent's client coordinates, or four zeros for a hidden or unknown
// bar.
PLATFORM_API void QrnbBarRect(HWND window, int* left, int* top, int* right, int* bottom) {
    RECT r{};
    if (BarOf(window) && IsWindowVisible(window)) {
        GetWindowRect(window, &r);
        MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    }
    if (left) *left = r.left;
    if (top) *top = r.top;
    if (right) *right = r.right;
    if (bottom) *bottom = r.bottom;
}

PLATFORM_API int QrnbTextWidth(HWND window, const char* text) {
    Bar* bar = BarOf(window);
    if (!bar || !text) return 0;
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, FontOf(*bar));
    SIZE size{};
    GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return size.cx;
}

PLATFORM_API uint16_t QrnbShowBar(HWND window) {
    if (!BarOf(window)) return 0;
    // ShowWindow returns the earlier visibility, so 1 means that this call made a hidden bar
    // visible.
    return ShowWindow(window, SW_SHOWNA) ? 0 : 1;
}

PLATFORM_API uint16_t QrnbHideBar(HWND window) {
    if (!BarOf(window)) return 0;
    return ShowWindow(window, SW_HIDE) ? 1 : 0;
}

PLATFORM_API void QrnbRedrawBar(HWND window, int now) {
    Bar* bar = BarOf(window);
    if (!bar) return;
    Layout(window, *bar);
    InvalidateRect(window, nullptr, TRUE);
    if (now) UpdateWindow(window);
}

// Neither repaints nor resizes the bar; the next paint or height query picks up the font.
PLATFORM_API void QrnbSetFont(HWND window, HFONT font) {
    if (Bar* bar = BarOf(window)) bar->font = font;
}

PLATFORM_API void QrnbBarHeight(HWND window, int* height) {
    Bar* bar = BarOf(window);
    if (height) *height = bar ? Height(window, *bar) : 0;
}

// The new pane goes first in its row without previous, right after previous when that is found,
// and last when previous is not in this row.
PLATFORM_API QrnbPane* QrnbAddPane(HWND window, QrnbPane* parent, QrnbPane* previous, uint32_t width, uint32_t flags) {
    Bar* bar = BarOf(window);
    if (!bar || (parent && !Known(parent))) return nullptr;
    std::vector<QrnbPane*>& row = parent ? parent->children : bar->panes;
    auto* pane = new QrnbPane;
    pane->bar = window;
    pane->parent = parent;
    pane->width = LOWORD(width);
    pane->flags = flags;
    auto at = previous ? std::find(row.begin(), row.end(), previous) : row.end();
    row.insert(previous ? (at == row.end() ? row.end() : at + 1) : row.begin(), pane);
    Panes().insert(pane);
    Layout(window, *bar);
    InvalidateRect(window, nullptr, TRUE);
    return pane;
}

PLATFORM_API void QrnbRemovePane(QrnbPane* pane) {
    if (!Known(pane)) return;
    Bar* bar = BarOf(pane->bar);
    std::vector<QrnbPane*>* row = pane->parent ? &pane->parent->children : bar ? &bar->panes : nullptr;
    if (row) row->erase(std::remove(row->begin(), row->end(), pane), row->end());
    // The window is read now because Forget frees the pane. The row was already unlinked above, as
    // Layout would otherwise walk into freed memory.
    HWND window = pane->bar;
    Forget(pane);
    if (bar) {
        Layout(window, *bar);
        InvalidateRect(window, nullptr, TRUE);
    }
}

PLATFORM_API void QrnbRedrawPane(QrnbPane* pane, int now) {
    if (!Known(pane)) return;
    Invalidate(pane);
    if (now) UpdateWindow(pane->bar);
}

PLATFORM_API void QrnbEnablePane(QrnbPane* pane, int enabled) {
    if (!Known(pane) || pane->enabled == (enabled != 0)) return;
    pane->enabled = enabled != 0;
    Invalidate(pane);
}

PLATFORM_API BOOL QrnbPaneRect(QrnbPane* pane, RECT* rect) {
    if (!Known(pane) || !rect) return FALSE;
    *rect = pane->rect;
    return TRUE;
}

PLATFORM_API int QrnbPaneEnabled(QrnbPane* pane) { return Known(pane) && pane->enabled ? 1 : 0; }
PLATFORM_API int QrnbPanePressed(QrnbPane* pane) { return Known(pane) && pane->pressed ? 1 : 0; }
PLATFORM_API int QrnbMeterPosition(QrnbPane* pane) { return Known(pane) ? pane->meter : 0; }

PLATFORM_API void QrnbSetMeter(QrnbPane* pane, int percent, int) {
    if (!Known(pane)) return;
    pane->meter = std::clamp(percent, 0, 100);
    // PaintPane draws a fill from the child's own value, so meter bars directly inside the pane
    // need a copy.
    for (QrnbPane* child : pane->children)
        if (child->flags & kQrnbMeterBar) child->meter = pane->meter;
    Invalidate(pane);
}

PLATFORM_API void QrnbPressPane(QrnbPane* pane, int pressed) {
    if (!Known(pane)) return;
    pane->pressed = pressed != 0;
    Invalidate(pane);
}

PLATFORM_API void QrnbSysColorChange() {
    // Repainting is enough, since the colours are fetched anew on each paint.
    for (HWND bar : Bars()) InvalidateRect(bar, nullptr, TRUE);
}

}  // extern "C"
