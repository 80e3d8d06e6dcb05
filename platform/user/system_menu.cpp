// Window system menus: each window's copy of the standard menu, its items
// enabled by the window's state, how it opens (caption icon, Alt+Space,
// Alt+'-' in a document window) and the keyboard move and size loop.
#include <map>

#include "menu_internal.h"
#include "platform/win_error.h"
#include "platform/win_sysmenu.h"
#include "window_internal.h"

namespace platform::user {
namespace {

// Holds one menu per window in the Copies table, built on the first GetSystemMenu call and
// destroyed on revert or when a later call finds its window gone. OpenSystemMenu fetches that
// copy, has UpdateSystemMenu enable or grey its items, and then tracks it, so item states are as
// fresh as the last opening. SystemMenuKey picks which window's menu a key opens.
// RunKeyboardMoveSize checks that the window may move or size and then runs a modal
// KeyboardMoveSize loop, in which an arrow press counts for kKeyboardStep pixels.
constexpr int kKeyboardStep = 8;

std::map<HWND, HMENU>& Copies() {
    static std::map<HWND, HMENU> copies;
    return copies;
}

// Window handles are never reused, so the copies of windows that are gone
// can be dropped whenever the table is used.
void DropCopiesOfDeadWindows() {
    for (auto it = Copies().begin(); it != Copies().end();) {
        if (IsWindow(it->first)) {
            ++it;
            continue;
        }
        // The menu goes before its entry, as the table's handle is needed to destroy it. erase
        // then gives the next entry, so only the kept branch advances.
        DestroyMenu(it->second);
        it = Copies().erase(it);
    }
}

// Documents get Ctrl+F4 as the close key and an extra Next item. An entry with null text becomes a
// separator.
HMENU StandardMenu(HWND window) {
    bool document = GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_MDICHILD;
    struct Item {
        UINT id;
        const char* text;
    };
    static const Item top[] = {{SC_RESTORE, "&Restore"},  {SC_MOVE, "&Move"},         {SC_SIZE, "&Size"},
                               {SC_MINIMIZE, "Mi&nimize"}, {SC_MAXIMIZE, "Ma&ximize"}, {0, nullptr},
                               {SC_CLOSE, "&Close\tAlt+F4"}};
    static const Item child[] = {{SC_RESTORE, "&Restore"},  {SC_MOVE, "&Move"},          {SC_SIZE, "&Size"},
                                 {SC_MINIMIZE, "Mi&nimize"}, {SC_MAXIMIZE, "Ma&ximize"},  {0, nullptr},
                                 {SC_CLOSE, "&Close\tCtrl+F4"}, {0, nullptr},          {SC_NEXTWINDOW, "Nex&t\tCtrl+F6"}};
    HMENU menu = CreatePopupMenu();
    auto add = [menu](const Item& i) { AppendMenuA(menu, i.text ? MF_STRING : MF_SEPARATOR, i.id, i.text); };
    if (document)
        for (const Item& i : child) add(i);
    else
        for (const Item& i : top) add(i);
    MarkSystemMenu(menu, window);
    return menu;
}

void Enable(HMENU menu, UINT id, bool on) { EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); }

// The search starts at the window itself, so it works both for a document and for a control nested
// inside one.
HWND MdiChildOf(HWND window) {
    for (HWND w = window; w; w = GetParent(w))
        if (GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_MDICHILD) return w;
    return nullptr;
}

// Below the caption icon, or the caption's top-left corner when there is none.
POINT MenuPlace(HWND window) {
    RECT icon = CaptionIconRect(window);
    if (!IsRectEmpty(&icon)) return POINT{icon.left, icon.bottom};
    RECT r;
    GetWindowRect(window, &r);
    return POINT{r.left, r.top + GetSystemMetrics(SM_CYCAPTION)};
}

// A maximised document's system menu sits first on the frame's bar.
bool OpenFromFrameBar(HWND child) {
    HWND frame = GetAncestor(child, GA_ROOT);
    HMENU bar = GetMenu(frame);
    HMENU first = bar ? GetSubMenu(bar, 0) : nullptr;
    const Menu* m = first ? FindMenu(first) : nullptr;
    // The first submenu may be an ordinary one such as File, so it counts only when it belongs to
    // this very document.
    if (!m || m->systemOf != child) return false;
    TrackMenuBarItem(frame, 0);
    return true;
}

// Arrows move the window, or move the edge the first arrow picked; Enter
// keeps the new place, Esc puts the window back.
class KeyboardMoveSize {
public:
    KeyboardMoveSize(HWND window, bool size) : window_(window), size_(size) { GetWindowRect(window, &origin_); }
    void Run() {
        SendMessageA(window_, WM_ENTERSIZEMOVE, 0, 0);
        SetCapture(window_);
        rect_ = origin_;
        bool keep = Loop();
        // Capture may already have gone to another window, which must not lose it here.
        if (GetCapture() == window_) ReleaseCapture();
        if (!keep) Place(origin_);
        // Messages dispatched in the loop can destroy the window, so the closing notice is sent
        // only if it still exists.
        if (IsWindow(window_)) SendMessageA(window_, WM_EXITSIZEMOVE, 0, 0);
    }

private:
    bool Loop() {
        MSG msg;
        while (IsWindow(window_) && GetMessageA(&msg, nullptr, 0, 0)) {
            switch (msg.message) {
            case WM_KEYDOWN: case WM_SYSKEYDOWN:
                if (msg.wParam == VK_RETURN) return true;
                if (msg.wParam == VK_ESCAPE) return false;
                Arrow(msg.wParam);
                break;
            // Swallowed so that the keys steering the loop do not also reach the focused window as
            // input.
            case WM_KEYUP: case WM_SYSKEYUP: case WM_CHAR: case WM_SYSCHAR: break;
            case WM_LBUTTONDOWN: case WM_NCLBUTTONDOWN: case WM_RBUTTONDOWN: return true;
            // Everything else is dispatched, so painting and timers go on during the loop.
            default: DispatchMessageA(&msg); break;
            }
            if (GetCapture() != window_) return true;  // taken away (WM_CANCELMODE)
        }
        // GetMessageA has removed the quit message from the queue; posting it again lets the outer
        // message loop end too.
        if (msg.message == WM_QUIT) PostQuitMessage(static_cast<int>(msg.wParam));
        return true;
    }
    void Arrow(WPARAM vk) {
        int dx = vk == VK_LEFT ? -kKeyboardStep : vk == VK_RIGHT ? kKeyboardStep : 0;
        int dy = vk == VK_UP ? -kKeyboardStep : vk == VK_DOWN ? kKeyboardStep : 0;
        if (!dx && !dy) return;
        RECT r = rect_;
        if (!size_) {
            OffsetRect(&r, dx, dy);
        } else {
            // The first arrow fixes the edge for the whole loop. Right, Right, Left moves the
            // right edge by 8 + 8 - 8 = 8 pixels and leaves the left edge alone.
            if (!edge_) edge_ = vk;
            if (edge_ == VK_LEFT) r.left += dx;
            if (edge_ == VK_RIGHT) r.right += dx;
            if (edge_ == VK_UP) r.top += dy;
            if (edge_ == VK_DOWN) r.bottom += dy;
            // A step below the minimum size is dropped whole; rect_ keeps the last accepted
            // rectangle.
            if (r.right - r.left < GetSystemMetrics(SM_CXMIN) || r.bottom - r.top < GetSystemMetrics(SM_CYMIN)) return;
        }
        rect_ = r;
        Place(r);
    }
    // Window rectangles are screen coordinates; a child is placed in its parent's.
    void Place(RECT r) {
        // The two mapped points are the rectangle's top-left and bottom-right corners.
        if (HWND parent = GetParent(window_); parent && (GetWindowLongA(window_, GWL_STYLE) & WS_CHILD))
            MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
        SetWindowPos(window_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    HWND window_;
    bool size_;
    RECT origin_{}, rect_{};
    WPARAM edge_ = 0;
};

}  // namespace

// Covers only the standard commands, so items a program added keep their state. A maximised window
// with all boxes gets Restore, Minimize and Close enabled and the rest greyed.
void UpdateSystemMenu(HWND window, HMENU menu) {
    Window* w = Find(window);
    if (!w || !FindMenu(menu)) return;
    DWORD style = w->style;
    bool iconic = w->iconic, zoomed = w->zoomed;
    Enable(menu, SC_RESTORE, iconic || zoomed);
    Enable(menu, SC_MOVE, !zoomed);
    Enable(menu, SC_SIZE, (style & WS_THICKFRAME) && !iconic && !zoomed);
    Enable(menu, SC_MINIMIZE, (style & WS_MINIMIZEBOX) && !iconic);
    Enable(menu, SC_MAXIMIZE, (style & WS_MAXIMIZEBOX) && !zoomed);
    Enable(menu, SC_CLOSE, !(w->cls->style & CS_NOCLOSE));
}

bool OpenSystemMenu(HWND window, bool byKeyboard) {
    HMENU menu = GetSystemMenu(window, FALSE);
    if (!menu) return false;
    UpdateSystemMenu(window, menu);
    TrackSystemMenu(window, menu, MenuPlace(window), byKeyboard);
    return true;
}

bool SystemMenuKey(HWND window, char key) {
    // Alt+Space goes to the top-level window even when the focus is inside a document; the
    // document's own menu is behind Alt+'-'.
    if (key == ' ') return OpenSystemMenu(GetAncestor(window, GA_ROOT), true);
    if (key != '-') return false;
    HWND child = MdiChildOf(window);
    if (!child) return false;
    if (GetWindowLongA(child, GWL_STYLE) & WS_MAXIMIZE) return OpenFromFrameBar(child);
    return OpenSystemMenu(child, true);
}

void RunKeyboardMoveSize(HWND window, bool size) {
    // A maximised window is refused for moving and sizing alike, and sizing also needs a thick
    // frame.
    if (!IsWindow(window) || IsZoomed(window)) return;
    if (size && !(GetWindowLongA(window, GWL_STYLE) & WS_THICKFRAME)) return;
    KeyboardMoveSize(window, size).Run();
}

}  // namespace platform::user

using namespace platform::user;

extern "C" PLATFORM_API HMENU GetSystemMenu(HWND window, BOOL bRevert) {
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    DropCopiesOfDeadWindows();
    auto it = Copies().find(window);
    // Reverting gives back null, not a menu; the next plain call builds a fresh standard one.
    if (bRevert) {
        if (it != Copies().end()) {
            DestroyMenu(it->second);
            Copies().erase(it);
        }
        return nullptr;
    }
    if (!(GetWindowLongA(window, GWL_STYLE) & WS_SYSMENU)) return nullptr;
    // The program may have destroyed the menu itself, in which case a new one replaces the stale
    // entry.
    if (it != Copies().end() && IsMenu(it->second)) return it->second;
    HMENU menu = StandardMenu(window);
    Copies()[window] = menu;
    return menu;
}
