// The "MDICLIENT" window: it keeps the document children of a frame, their
// activation, the maximised child's place in the frame's menu bar and
// caption, and the list of children in the frame's window menu.
#include <algorithm>
#include <string>
#include <vector>

#include "control_state.h"
#include "mdi_internal.h"
#include "menu_internal.h"

namespace platform::user {

namespace {

// Keeps the state of one MDI client window and updates the frame's menus and caption as its
// children change. Messages to the client arrive in MdiClientProc, while the functions outside the
// anonymous namespace report events from children and frame and reach the same state through
// StateOf. Maximising goes round a loop: code here calls ShowWindow, the child's size change comes
// back through MdiChildSized, and that updates the maximised child, the merged menu and the
// caption. Sent messages can run application code that destroys windows, so several steps check
// handles or look the state up again.
struct MdiClient {
    HWND frame = nullptr;
    HMENU windowMenu = nullptr;
    UINT firstId = 0;
    std::vector<HWND> children;  // creation order; the id of children[i] is firstId + i
    HWND active = nullptr;
    // Set and cleared mainly from MdiChildSized. It can differ from active for a moment while the
    // maximised state passes from one child to another.
    HWND maximized = nullptr;
    HMENU frameMenu = nullptr;   // the bar the maximised child's buttons sit in
    // Owned here: Merge creates it and Unmerge destroys it. Non-null means that the buttons are
    // already in the bar.
    HMENU childSysMenu = nullptr;
    // The caption without the maximised child's part, so that the part can be added and dropped
    // again.
    std::string frameTitle;
    bool listSeparator = false;  // a separator was added to the window menu
    // Counts the "More Windows..." entry too, so the ids in use run from firstId to firstId +
    // listed - 1.
    int listed = 0;              // window-menu entries added
    int nextCascade = 0;
    DWORD scrollBars = 0;        // WS_HSCROLL/WS_VSCROLL the client was created with
    POINT scrolled{};            // how far the view has been scrolled
};

constexpr int kListedMax = MDI_MOREWINDOWSLIMIT;
constexpr UINT kMergedButtons[] = {SC_MINIMIZE, SC_RESTORE, SC_CLOSE};

// Callers pass whatever GetParent returned, so the class name is checked before the window's state
// is read as an MdiClient. The name is folded to upper case because window class names ignore
// case. Null comes back for no window or another class.
MdiClient* StateOf(HWND client) {
    char name[16] = {};
    if (!client || !GetClassNameA(client, name, sizeof name)) return nullptr;
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (lower != MDICLIENT_CLASS_NAME) return nullptr;
    return ControlState<MdiClient>(client);
}

std::string ChildTextOf(HWND w) {
    int length = GetWindowTextLengthA(w);
    // One char more than the text, for the terminator that GetWindowTextA writes; the resize below
    // drops it again.
    std::string s(static_cast<size_t>(length) + 1, '\0');
    GetWindowTextA(w, s.data(), length + 1);
    s.resize(static_cast<size_t>(length));
    return s;
}

int ChildIndexOf(const MdiClient& c, HWND child) {
    auto it = std::find(c.children.begin(), c.children.end(), child);
    return it == c.children.end() ? -1 : static_cast<int>(it - c.children.begin());
}

// Takes out of the window menu what BuildList added. If the menu has been destroyed meanwhile,
// just the bookkeeping is reset.
void RemoveList(MdiClient& c) {
    if (!c.windowMenu || !IsMenu(c.windowMenu)) {
        c.listed = 0;
        c.listSeparator = false;
        return;
    }
    // Deleting by command works because the ids are consecutive. With twelve children and nine
    // listed, listed is 10, and the tenth id removes "More Windows...".
    for (int i = 0; i < c.listed; ++i) DeleteMenu(c.windowMenu, c.firstId + static_cast<UINT>(i), MF_BYCOMMAND);
    c.listed = 0;
    if (c.listSeparator) {
        int count = GetMenuItemCount(c.windowMenu);
        // With the entries gone, the separator should be last. If something else stands there now,
        // it is left alone.
        if (count > 0 && (GetMenuState(c.windowMenu, static_cast<UINT>(count - 1), MF_BYPOSITION) & MF_SEPARATOR))
            DeleteMenu(c.windowMenu, static_cast<UINT>(count - 1), MF_BYPOSITION);
        c.listSeparator = false;
    }
}

// Rebuilds the list from scratch, so it can be called after any change of children, titles or
// activation without adding entries twice.
void BuildList(MdiClient& c) {
    RemoveList(c);
    if (!c.windowMenu || !IsMenu(c.windowMenu) || c.children.empty()) return;
    // An empty menu gets no separator, as there is nothing to divide the list from.
    if (GetMenuItemCount(c.windowMenu) > 0) {
        AppendMenuA(c.windowMenu, MF_SEPARATOR, 0, nullptr);
        c.listSeparator = true;
    }
    for (size_t i = 0; i < c.children.size() && c.listed < kListedMax; ++i) {
        std::string label = "&" + std::to_string(i + 1) + " " + ChildTextOf(c.children[i]);
        UINT flags = MF_STRING | (c.children[i] == c.active ? MF_CHECKED : MF_UNCHECKED);
        AppendMenuA(c.windowMenu, flags, c.firstId + static_cast<UINT>(i), label.c_str());
        ++c.listed;
    }
    // Its command is the id the tenth child would have in the list.
    if (c.children.size() > kListedMax) {
        AppendMenuA(c.windowMenu, MF_STRING, c.firstId + kListedMax, "More Windows...");
        ++c.listed;
    }
}

// The active child always has a place among the listed ones: one from
// further down the list changes places with the last listed.
void KeepActiveListed(MdiClient& c) {
    int index = ChildIndexOf(c, c.active);
    // This also covers no active child, where the index is -1.
    if (index < kListedMax) return;
    std::swap(c.children[static_cast<size_t>(index)], c.children[kListedMax - 1]);
    // Both ids are rewritten after the swap to keep child i at firstId + i. With nine places, an
    // active child at index 11 moves to index 8 and gets firstId + 8, and the one it displaced
    // gets firstId + 11.
    SetWindowLongPtrA(c.children[kListedMax - 1], GWL_ID, static_cast<LONG_PTR>(c.firstId + kListedMax - 1));
    SetWindowLongPtrA(c.children[static_cast<size_t>(index)], GWL_ID, static_cast<LONG_PTR>(c.firstId + static_cast<UINT>(index)));
}

void UpdateScroll(HWND client, const MdiClient& c) {
    UpdateMdiScrollBars(client, c.scrollBars, c.maximized != nullptr, c.scrolled);
}

// Builds the caption from the stored title: "Editor" with a maximised child "a.txt" gives "Editor
// - [a.txt]". The text goes straight to DefWindowProcA, past the frame's own window procedure, so
// the combined caption is not taken for a new frame title.
void ShowFrameTitle(MdiClient& c) {
    std::string text = c.frameTitle;
    if (c.maximized) text += " - [" + ChildTextOf(c.maximized) + "]";
    DefWindowProcA(c.frame, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

HMENU ChildSystemMenu() {
    HMENU menu = CreatePopupMenu();
    struct Item {
        UINT id;
        const char* text;
    } items[] = {{SC_RESTORE, "&Restore"},       {SC_MOVE, "&Move"},          {SC_SIZE, "&Size"},
                 {SC_MINIMIZE, "Mi&nimize"},     {SC_MAXIMIZE, "Ma&ximize"},  {0, nullptr},
                 {SC_CLOSE, "&Close\tCtrl+F4"},  {0, nullptr},                {SC_NEXTWINDOW, "Nex&t\tCtrl+F6"}};
    // Entries with a null text become separators.
    for (const Item& i : items) AppendMenuA(menu, i.text ? MF_STRING : MF_SEPARATOR, i.id, i.text);
    // A maximised child can't be maximised again, moved or sized, so these three are greyed.
    EnableMenuItem(menu, SC_MAXIMIZE, MF_GRAYED);
    EnableMenuItem(menu, SC_MOVE, MF_GRAYED);
    EnableMenuItem(menu, SC_SIZE, MF_GRAYED);
    return menu;
}

// Undoes Merge on the bar it was applied to, which need not be the frame's present one. Both
// handles end up null, so a second call does nothing.
void Unmerge(MdiClient& c) {
    if (c.frameMenu && IsMenu(c.frameMenu)) {
        if (c.childSysMenu && GetMenuItemCount(c.frameMenu) > 0 && GetSubMenu(c.frameMenu, 0) == c.childSysMenu)
            RemoveMenu(c.frameMenu, 0, MF_BYPOSITION);
        for (UINT id : kMergedButtons) DeleteMenu(c.frameMenu, id, MF_BYCOMMAND);
        DrawMenuBar(c.frame);
    }
    if (c.childSysMenu) DestroyMenu(c.childSysMenu);
    c.childSysMenu = nullptr;
    c.frameMenu = nullptr;
}

void Merge(MdiClient& c) {
    Unmerge(c);
    HMENU bar = GetMenu(c.frame);
    // Without a menu bar nothing is merged and childSysMenu stays null, so a later maximise tries
    // again.
    if (!bar) return;
    c.frameMenu = bar;
    c.childSysMenu = ChildSystemMenu();
    MarkSystemMenu(c.childSysMenu, c.maximized);
    // With MF_BITMAP the text parameter carries a bitmap handle, here one of the predefined
    // HBMMENU values, hence the cast.
    auto picture = [](UINT_PTR id) { return reinterpret_cast<LPCSTR>(id); };
    InsertMenuA(bar, 0, MF_BYPOSITION | MF_POPUP | MF_BITMAP, reinterpret_cast<UINT_PTR>(c.childSysMenu),
                picture(HBMMENU_SYSTEM));
    AppendMenuA(bar, MF_BITMAP | MF_RIGHTJUSTIFY, SC_MINIMIZE, picture(HBMMENU_MBAR_MINIMIZE));
    AppendMenuA(bar, MF_BITMAP | MF_RIGHTJUSTIFY, SC_RESTORE, picture(HBMMENU_MBAR_RESTORE));
    AppendMenuA(bar, MF_BITMAP | MF_RIGHTJUSTIFY, SC_CLOSE, picture(HBMMENU_MBAR_CLOSE));
    DrawMenuBar(c.frame);
}

// The window rectangle whose client area covers the whole MDI client.
RECT MaximizedRect(HWND client, HWND child) {
    RECT r;
    GetClientRect(client, &r);
    // Grows the client area by the child's borders and caption, which then lie outside the visible
    // area. For an 800 by 600 client, borders of 4 and a caption of 20, the result runs from (-4,
    // -24) to (804, 604). FALSE means that the child has no menu bar of its own.
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(child, GWL_EXSTYLE)));
    return r;
}

void FitMaximized(HWND client, HWND child) {
    RECT r = MaximizedRect(client, child);
    SetWindowPos(child, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Children in z-order (topmost first) that may take activation.
std::vector<HWND> CycleChildren(HWND client, bool skipDisabled) {
    std::vector<HWND> out;
    MdiClient* c = StateOf(client);
    for (HWND w = GetWindow(client, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        // Skips windows in the client that are not tracked as documents.
        if (c && ChildIndexOf(*c, w) < 0) continue;
        if (!IsWindowVisible(w)) continue;
        if (skipDisabled && !IsWindowEnabled(w)) continue;
        out.push_back(w);
    }
    return out;
}

// Moves activation from the old child to the new one, or to none when child is null: the old child
// is told first, then the state changes, then the new child is raised, told and focused. Handlers
// may destroy windows or activate another child, hence the repeated IsWindow and c.active checks.
void Activate(HWND client, MdiClient& c, HWND child) {
    HWND old = c.active;
    if (old == child) {
        // Activating the active child again just brings the focus back to it, and only if the
        // client lies within the active window.
        if (child && GetFocus() != child && IsChild(GetActiveWindow() ? GetActiveWindow() : c.frame, client))
            SetFocus(child);
        return;
    }
    // Decided before any message is sent, since handlers may change c.maximized.
    bool passMaximized = old && old == c.maximized && child;
    if (old && IsWindow(old)) {
        SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
        if (IsWindow(old)) SendMessageA(old, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
    }
    // Set before the ShowWindow below, because MdiChildSized would otherwise see another active
    // child and call Activate a second time.
    c.active = child;
    if (passMaximized) {
        // The maximised state goes with activation.
        ShowWindow(child, SW_MAXIMIZE);
        if (IsWindow(old)) ShowWindow(old, SW_RESTORE);
    }
    if (child) {
        SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SendMessageA(child, WM_NCACTIVATE, TRUE, 0);
        if (IsWindow(child) && c.active == child)
            SendMessageA(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
        if (IsWindow(child) && c.active == child && GetActiveWindow() == GetAncestor(client, GA_ROOT))
            SetFocus(child);
    } else if (GetActiveWindow() == GetAncestor(client, GA_ROOT)) {
        // With no child left to take it, the focus stays with the client.
        SetFocus(client);
    }
    // Must come before BuildList, which lists the first places and would otherwise miss an active
    // child further down.
    KeepActiveListed(c);
    BuildList(c);
}

// Forgets a child that is going away: its place in the list, the maximised
// state, activation passing to the next child.
void ForgetChild(HWND client, MdiClient& c, HWND child) {
    int index = ChildIndexOf(c, child);
    // A child already forgotten is ignored. WM_MDIDESTROY relies on this, as destroying the window
    // may report the same child again through MdiChildGone.
    if (index < 0) return;
    if (c.active == child) {
        std::vector<HWND> order = CycleChildren(client, false);
        HWND next = nullptr;
        for (HWND w : order)
            if (w != child) {
                next = w;
                break;
            }
        if (next && c.maximized == child) {
            // The next child is maximised in its place; the frame keeps the merged menu.
            c.maximized = nullptr;
            c.active = nullptr;
            SendMessageA(child, WM_NCACTIVATE, FALSE, 0);
            SendMessageA(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child), reinterpret_cast<LPARAM>(next));
            // Set before the maximise, so that MdiChildSized does not start an activation of its
            // own.
            c.active = next;
            ShowWindow(next, SW_MAXIMIZE);
            SetWindowPos(next, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            SendMessageA(next, WM_NCACTIVATE, TRUE, 0);
            SendMessageA(next, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child), reinterpret_cast<LPARAM>(next));
            if (GetActiveWindow() == GetAncestor(client, GA_ROOT)) SetFocus(next);
        } else {
            Activate(client, c, next);
        }
    }
    // Reached with no successor, or when the maximised child was not the active one.
    if (c.maximized == child) {
        c.maximized = nullptr;
        Unmerge(c);
        ShowFrameTitle(c);
    }
    // Looked up again because Activate may have swapped places in KeepActiveListed, and handlers
    // may have changed the list.
    index = ChildIndexOf(c, child);
    if (index < 0) return;
    c.children.erase(c.children.begin() + index);
    // Closes the gap in the ids: when index 1 of four children goes, the former children 2 and 3
    // get firstId + 1 and firstId + 2.
    for (size_t i = static_cast<size_t>(index); i < c.children.size(); ++i)
        SetWindowLongPtrA(c.children[i], GWL_ID, static_cast<LONG_PTR>(c.firstId + i));
    KeepActiveListed(c);
    BuildList(c);
    UpdateScroll(client, c);
}

// Creates the child hidden and in normal state, adds it to the list and only then shows it. The
// order matters: MdiChildSized ignores a child that is not listed yet, so a maximise during
// creation would not reach the frame.
HWND CreateChild(HWND client, MdiClient& c, const MDICREATESTRUCTA* cs) {
    if (!cs) return nullptr;
    RECT area;
    GetClientRect(client, &area);
    int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CXFRAME);
    int x = cs->x, y = cs->y, cx = cs->cx, cy = cs->cy;
    if (x == CW_USEDEFAULT) {
        // Default positions step diagonally and start over after eight: counter values 0 to 7 give
        // 0 to 7 steps, and 8 is back at the corner. A given y is ignored in this case.
        int at = c.nextCascade++ % 8;
        x = y = at * step;
    }
    if (cx == CW_USEDEFAULT) {
        cx = std::max(100, area.right * 3 / 4);
        cy = std::max(60, area.bottom * 3 / 4);
    }
    // A new child also opens maximised when another child is maximised now, so the state carries
    // over.
    bool maximize = (cs->style & WS_MAXIMIZE) || (c.maximized != nullptr);
    DWORD style = (cs->style & ~(WS_POPUP | WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE)) | WS_CHILD | WS_CLIPSIBLINGS |
                  WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    // The next free index, matching the place push_back gives the child below.
    UINT id = c.firstId + static_cast<UINT>(c.children.size());
    HWND child = CreateWindowExA(WS_EX_MDICHILD, cs->szClass, cs->szTitle, style, x, y, cx, cy, client,
                                 reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)),
                                 reinterpret_cast<HINSTANCE>(cs->hOwner), const_cast<MDICREATESTRUCTA*>(cs));
    // The child's creation handlers may have destroyed the client, and c with it, so c is not
    // touched before this check.
    if (!child || !(StateOf(client))) return child;
    c.children.push_back(child);
    if (!(cs->style & WS_MINIMIZE) && !maximize) ShowWindow(child, SW_SHOW);
    if (maximize) {
        // Restoring the former child unmerges its menu; maximising the new one merges again.
        if (c.maximized && c.maximized != child) ShowWindow(c.maximized, SW_RESTORE);
        ShowWindow(child, SW_SHOWMAXIMIZED);
    }
    // A child created minimised is shown without taking activation.
    if (cs->style & WS_MINIMIZE) ShowWindow(child, SW_SHOWMINNOACTIVE);
    else Activate(client, c, child);
    BuildList(c);
    return child;
}

// Lays the visible children that are not minimised out in a grid without gaps. The number of lines
// is the whole part of the square root of n, and the first n % lines lines take one window more:
// five windows make two lines, of three and two.
void Tile(HWND client, MdiClient& c, WPARAM how) {
    // A maximised child is restored first, as it would cover the tiled ones.
    if (c.maximized) ShowWindow(c.maximized, SW_RESTORE);
    std::vector<HWND> order = CycleChildren(client, how & MDITILE_SKIPDISABLED);
    order.erase(std::remove_if(order.begin(), order.end(), [](HWND w) { return IsIconic(w) != FALSE; }), order.end());
    if (order.empty()) return;
    RECT area;
    GetClientRect(client, &area);
    int n = static_cast<int>(order.size());
    int lines = 1;
    while ((lines + 1) * (lines + 1) <= n) ++lines;
    // Horizontal tiling makes wide windows stacked in columns; vertical
    // tiling makes tall windows side by side in rows.
    bool rows = !(how & MDITILE_HORIZONTAL);
    int placed = 0;
    for (int line = 0; line < lines; ++line) {
        int inLine = n / lines + (line < n % lines ? 1 : 0);
        for (int k = 0; k < inLine; ++k, ++placed) {
            RECT r;
            if (rows) {
                // Each edge is computed from the whole extent, so neighbours share the same
                // rounded edge and the last one ends exactly at the border. A width of 100 for
                // three windows gives edges 0, 33, 66 and 100.
                r.top = area.bottom * line / lines;
                r.bottom = area.bottom * (line + 1) / lines;
                r.left = area.right * k / inLine;
                r.right = area.right * (k + 1) / inLine;
            } else {
                r.left = area.right * line / lines;
                r.right = area.right * (line + 1) / lines;
                r.top = area.bottom * k / inLine;
                r.bottom = area.bottom * (k + 1) / inLine;
            }
            SetWindowPos(order[static_cast<size_t>(placed)], nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
}

void Cascade(HWND client, MdiClient& c, WPARAM how) {
    if (c.maximized) ShowWindow(c.maximized, SW_RESTORE);
    std::vector<HWND> order = CycleChildren(client, how & MDITILE_SKIPDISABLED);
    order.erase(std::remove_if(order.begin(), order.end(), [](HWND w) { return IsIconic(w) != FALSE; }), order.end());
    RECT area;
    GetClientRect(client, &area);
    int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CXFRAME);
    int n = static_cast<int>(order.size());
    // Leaves room for n - 1 steps, but keeps a minimum size. The loop also caps it: with a width
    // of 900, three windows and a step of 30, cx is 840 and the windows get 700.
    int cx = std::max(100, area.right - (n - 1) * step), cy = std::max(60, area.bottom - (n - 1) * step);
    // The bottom of the z-order goes to the top-left; the active child ends in front.
    for (int i = 0; i < n; ++i) {
        HWND w = order[static_cast<size_t>(n - 1 - i)];
        SetWindowPos(w, nullptr, i * step, i * step, std::min(cx, 2 * area.right / 3 + 100), std::min(cy, 2 * area.bottom / 3 + 60),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The next child with a default position continues the diagonal after the last window placed
    // here.
    c.nextCascade = n;
}

void ArrangeIcons(HWND client, MdiClient& c) {
    RECT area;
    GetClientRect(client, &area);
    int width = 160, height = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CXFRAME);
    int x = 0, y = area.bottom - height;
    for (HWND w : c.children) {
        if (!IsIconic(w)) continue;
        // Fills rows from the bottom left upwards. In a client 400 wide, two icons fit at 0 and
        // 160; the third would end at 480 and starts a new row. The x > 0 test still places one
        // icon per row when the client is narrower than an icon.
        if (x > 0 && x + width > area.right) {
            x = 0;
            y -= height;
        }
        SetWindowPos(w, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        x += width;
    }
}

// Replaces either menu, or both, and returns the frame's previous bar. A null handle leaves that
// menu as it is.
HMENU SetMenus(MdiClient& c, HMENU frameMenu, HMENU windowMenu) {
    HMENU old = GetMenu(c.frame);
    if (frameMenu && frameMenu != old) {
        bool merged = c.maximized != nullptr;
        // The buttons must leave the old bar before the switch, and Merge must follow SetMenu
        // because it reads the frame's current bar.
        if (merged) Unmerge(c);
        SetMenu(c.frame, frameMenu);
        if (merged) Merge(c);
    }
    if (windowMenu && windowMenu != c.windowMenu) {
        // The old menu's entries are removed while windowMenu still names it.
        RemoveList(c);
        c.windowMenu = windowMenu;
    }
    BuildList(c);
    return old;
}

}  // namespace

// Called by the child's default procedure when the window changes size, so
// that a ShowWindow(SW_MAXIMIZE) or SW_RESTORE from anywhere keeps the frame in step.
void MdiChildSized(HWND child, WPARAM kind) {
    HWND client = GetParent(child);
    MdiClient* c = StateOf(client);
    if (!c || ChildIndexOf(*c, child) < 0) return;
    if (kind == SIZE_MAXIMIZED) {
        if (c->maximized == child) return;
        HWND previous = c->maximized;
        // Set before the previous child is restored: the nested call for that child then finds
        // another one maximised and leaves the merged menu in place.
        c->maximized = child;
        if (previous && IsWindow(previous)) ShowWindow(previous, SW_RESTORE);
        // Restoring ran the other child's handlers, which may have destroyed the client.
        if (!(c = StateOf(client))) return;
        FitMaximized(client, child);
        if (!c->childSysMenu) Merge(*c);
        MarkSystemMenu(c->childSysMenu, child);
        ShowFrameTitle(*c);
        if (c->active != child) Activate(client, *c, child);
    } else if (c->maximized == child) {
        c->maximized = nullptr;
        Unmerge(*c);
        ShowFrameTitle(*c);
    }
    if ((c = StateOf(client))) UpdateScroll(client, *c);
}

// A child moved or appeared: the scroll range follows.
void MdiChildMoved(HWND child) {
    HWND client = GetParent(child);
    MdiClient* c = StateOf(client);
    if (c && ChildIndexOf(*c, child) >= 0) UpdateScroll(client, *c);
}

// Where a maximised child goes: its client area over the whole MDI client.
bool MdiMaximizedPlace(HWND child, RECT& place) {
    HWND client = GetParent(child);
    MdiClient* c = StateOf(client);
    if (!c || ChildIndexOf(*c, child) < 0) return false;
    place = MaximizedRect(client, child);
    return true;
}

// Windows that are not tracked children of an MDI client are ignored.
void MdiChildActivate(HWND child) {
    HWND client = GetParent(child);
    if (MdiClient* c = StateOf(client); c && ChildIndexOf(*c, child) >= 0) Activate(client, *c, child);
}

void MdiChildGone(HWND child) {
    HWND client = GetParent(child);
    if (MdiClient* c = StateOf(client)) ForgetChild(client, *c, child);
}

void MdiChildRetitled(HWND child) {
    HWND client = GetParent(child);
    MdiClient* c = StateOf(client);
    if (!c || ChildIndexOf(*c, child) < 0) return;
    // The window menu shows the titles, so its labels are rebuilt too.
    BuildList(*c);
    if (c->maximized == child) ShowFrameTitle(*c);
}

// The frame's own caption changed: remember it and add the maximised child's.
bool MdiFrameRetitled(HWND client, LPCSTR text) {
    MdiClient* c = StateOf(client);
    if (!c) return false;
    c->frameTitle = text ? text : "";
    ShowFrameTitle(*c);
    return true;
}

// A WM_COMMAND the frame did not handle: window-list entries and the merged
// system commands. True when it was one of those.
bool MdiFrameCommand(HWND client, UINT id) {
    MdiClient* c = StateOf(client);
    if (!c) return false;
    // Must be tested before the range below, which also contains this id once there are more
    // children than places; the command would otherwise activate the child with that id.
    if (id == c->firstId + kListedMax && c->children.size() > kListedMax) {
        // A copy, so the choice works on a fixed list even if children come or go meanwhile.
        std::vector<HWND> children = c->children;
        HWND chosen = ChooseMdiChild(c->frame, children, c->active);
        if (chosen && IsWindow(client)) {
            if (IsIconic(chosen)) ShowWindow(chosen, SW_RESTORE);
            SendMessageA(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(chosen), 0);
        }
        return true;
    }
    // The ids are consecutive, so the offset from firstId is the child's index.
    if (id >= c->firstId && id < c->firstId + c->children.size()) {
        HWND child = c->children[id - c->firstId];
        if (IsIconic(child)) ShowWindow(child, SW_RESTORE);
        SendMessageA(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child), 0);
        return true;
    }
    // System command ids start at 0xF000. They come from the merged buttons and popup and go on to
    // the maximised child.
    if (id >= 0xF000 && c->maximized) {
        SendMessageA(c->maximized, WM_SYSCOMMAND, id, 0);
        return true;
    }
    return false;
}

LRESULT CALLBACK MdiClientProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    MdiClient* c = TrackState<MdiClient>(w, message);
    if (!c) return DefWindowProcA(w, message, wParam, lParam);
    switch (message) {
    case WM_CREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        c->frame = GetParent(w);
        // Without a CLIENTCREATESTRUCT there is no window menu, and child ids start at 0.
        if (auto* ccs = cs ? static_cast<CLIENTCREATESTRUCT*>(cs->lpCreateParams) : nullptr) {
            c->windowMenu = ccs->hWindowMenu;
            c->firstId = ccs->idFirstChild;
        }
        c->frameTitle = ChildTextOf(c->frame);
        // Read once at creation, because showing or hiding a scroll bar changes these style bits
        // later.
        c->scrollBars = static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)) & (WS_HSCROLL | WS_VSCROLL);
        UpdateScroll(w, *c);
        return 0;
    }
    case WM_HSCROLL: case WM_VSCROLL:
        ScrollMdiClient(w, message == WM_HSCROLL ? SB_HORZ : SB_VERT, wParam, c->scrollBars, c->scrolled);
        return 0;
    case WM_MDICREATE: return reinterpret_cast<LRESULT>(CreateChild(w, *c, reinterpret_cast<MDICREATESTRUCTA*>(lParam)));
    case WM_MDIDESTROY: {
        HWND child = reinterpret_cast<HWND>(wParam);
        if (ChildIndexOf(*c, child) < 0) return 0;
        // Activation and the maximised state pass on while the child's window still exists and can
        // receive the messages about it.
        ForgetChild(w, *c, child);
        DestroyWindow(child);
        return 0;
    }
    case WM_MDIACTIVATE: {
        HWND child = reinterpret_cast<HWND>(wParam);
        if (ChildIndexOf(*c, child) >= 0) Activate(w, *c, child);
        return 0;
    }
    case WM_MDIGETACTIVE:
        // The caller's flag is optional and tells whether the active child is the maximised one.
        if (lParam) *reinterpret_cast<BOOL*>(lParam) = c->maximized != nullptr && c->maximized == c->active;
        return reinterpret_cast<LRESULT>(c->active);
    case WM_MDINEXT: {
        HWND from = wParam ? reinterpret_cast<HWND>(wParam) : c->active;
        std::vector<HWND> order = CycleChildren(w, false);
        auto at = std::find(order.begin(), order.end(), from);
        if (order.size() < 2 || at == order.end()) return 0;
        // With z-order A, B, C and A active, a zero lParam activates B and then sends A to the
        // bottom, giving B, C, A, so repeated calls visit each child. A non-zero lParam takes C
        // from the bottom, giving C, A, B.
        HWND to = lParam ? order.back() : (at + 1 == order.end() ? order.front() : *(at + 1));
        Activate(w, *c, to);
        if (!lParam) SetWindowPos(from, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return 0;
    }
    case WM_MDIMAXIMIZE:
        // Only the window state is changed here; MdiChildSized brings menu, caption and activation
        // in line.
        if (ChildIndexOf(*c, reinterpret_cast<HWND>(wParam)) >= 0) ShowWindow(reinterpret_cast<HWND>(wParam), SW_MAXIMIZE);
        return 0;
    case WM_MDIRESTORE:
        if (ChildIndexOf(*c, reinterpret_cast<HWND>(wParam)) >= 0) ShowWindow(reinterpret_cast<HWND>(wParam), SW_RESTORE);
        return 0;
    case WM_MDITILE: Tile(w, *c, wParam); return TRUE;
    case WM_MDICASCADE: Cascade(w, *c, wParam); return TRUE;
    case WM_MDIICONARRANGE: ArrangeIcons(w, *c); return 0;
    case WM_MDISETMENU: return reinterpret_cast<LRESULT>(SetMenus(*c, reinterpret_cast<HMENU>(wParam), reinterpret_cast<HMENU>(lParam)));
    case WM_MDIREFRESHMENU: BuildList(*c); DrawMenuBar(c->frame); return reinterpret_cast<LRESULT>(GetMenu(c->frame));
    case WM_SETFOCUS:
        // The client passes the focus on to the active child, unless that child is minimised.
        if (c->active && IsWindow(c->active) && !IsIconic(c->active)) SetFocus(c->active);
        return 0;
    case WM_SIZE:
        if (c->maximized) FitMaximized(w, c->maximized);
        // Resizing the child may run its handlers, so the state is looked up again.
        if ((c = StateOf(w))) UpdateScroll(w, *c);
        return DefWindowProcA(w, message, wParam, lParam);
    case WM_DESTROY:
        if (c->maximized) {
            // The menus can outlive the client, so the merged buttons and the window list are
            // taken out while their state is still at hand.
            c->maximized = nullptr;
            Unmerge(*c);
        }
        RemoveList(*c);
        return 0;
    default: return DefWindowProcA(w, message, wParam, lParam);
    }
}

void RegisterMdiClientClass() {
    WNDCLASSA wc{};
    // A class that is registered already is kept, so calling this again does nothing.
    if (GetClassInfoA(nullptr, MDICLIENT_CLASS_NAME, &wc)) return;
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = MdiClientProc;
    wc.cbWndExtra = kControlExtraBytes;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // A system colour is given as its index plus one, so that index 0 is not mistaken for no
    // brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_APPWORKSPACE + 1));
    wc.lpszClassName = MDICLIENT_CLASS_NAME;
    RegisterClassA(&wc);
}

}  // namespace platform::user
