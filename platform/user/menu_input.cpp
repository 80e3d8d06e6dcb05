// The menu loop's keyboard and mouse: arrows, Enter and Esc, mnemonics,
// and the mouse over the bar and the open pop-ups.
#include <cctype>
#include <cstdlib>

#include "menu_loop.h"
#include "platform/win_sysmenu.h"

namespace platform::user::menu_loop {
namespace {
// Esc: the innermost pop-up closes; the last one leaves the bar selected.
void EscapeMenu() {
    size_t open = active->levels.size();
    if (open > 1) {
        CloseLevels(open - 1);
    } else if (open == 1 && active->bar) {
        CloseLevels(0);
        SendSelect(active->bar, active->barHot, false);
    } else {
        active->done = true;
    }
}

// In a pop-up with columns, the item of the next column (direction 1) or
// the previous one nearest in height to the selected item; -1 at the edge.
int ItemInNextColumn(const Level& level, int direction) {
    if (level.hot < 0) return -1;
    const std::vector<RECT>& items = level.layout.items;
    const RECT& from = items[static_cast<size_t>(level.hot)];
    const Menu* m = MenuOf(level.menu);
    int best = -1, column = -1;
    for (size_t i = 0; i < items.size() && m && i < m->items.size(); ++i) {
        const RECT& r = items[i];
        bool beyond = direction > 0 ? r.left >= from.right : r.right <= from.left;
        if (!beyond || IsSeparator(m->items[i])) continue;
        int left = static_cast<int>(r.left);
        bool nearerColumn = column < 0 || (direction > 0 ? left < column : left > column);
        if (nearerColumn) {
            column = left;
            best = -1;
        }
        if (left != column) continue;
        if (best < 0 || std::abs(r.top - from.top) < std::abs(items[static_cast<size_t>(best)].top - from.top))
            best = static_cast<int>(i);
    }
    return best;
}

void CancelHover();

void MenuKey(WPARAM vk) {
    CancelHover();
    bool inPopup = !active->levels.empty();
    size_t li = inPopup ? active->levels.size() - 1 : 0;
    int hot = inPopup ? active->levels[li].hot : -1;
    const MenuEntry* hotEntry = inPopup ? Entry(active->levels[li].menu, hot) : nullptr;
    switch (vk) {
    case VK_DOWN: case VK_UP:
        if (inPopup) Step(li, vk == VK_DOWN ? 1 : -1);
        else if (active->bar && active->barHot >= 0) OpenBarPopup(active->barHot, true);
        break;
    case VK_HOME: case VK_END:
        if (!inPopup) break;
        active->levels[li].hot = -1;
        Step(li, vk == VK_HOME ? 1 : -1);
        break;
    case VK_RIGHT: case VK_LEFT: {
        int direction = vk == VK_RIGHT ? 1 : -1;
        int column = inPopup ? ItemInNextColumn(active->levels[li], direction) : -1;
        if (direction > 0 && hotEntry && hotEntry->popup) OpenCascade(li, true);
        else if (column >= 0) Select(li, column, false);
        else if (direction < 0 && active->levels.size() > 1) CloseLevels(li);
        else if (active->bar) MoveOnBar(direction, inPopup);
        break;
    }
    case VK_RETURN:
        if (inPopup) Choose(li, hot);
        else if (active->bar && active->barHot >= 0) ChooseBarItem(active->barHot, true);
        break;
    case VK_ESCAPE: EscapeMenu(); break;
    case VK_F10: active->done = true; break;
    default: break;
    }
}

}  // namespace

void Mnemonic(char key, bool starting) {
    bool inPopup = !active->levels.empty();
    HMENU handle = inPopup ? active->levels.back().menu : active->bar;
    const Menu* m = MenuOf(handle);
    if (!m) return;
    int index = MnemonicIndex(*m, key);
    if (index < 0) {
        UINT kind = (inPopup ? MF_POPUP : 0) | (m->systemOf ? MF_SYSMENU : 0);
        LRESULT r = SendMessageA(active->owner, WM_MENUCHAR, MAKEWPARAM(static_cast<unsigned char>(key), kind),
                                 reinterpret_cast<LPARAM>(handle));
        switch (HIWORD(r)) {
        case MNC_CLOSE: active->done = true; return;
        case MNC_EXECUTE: case MNC_SELECT: index = LOWORD(r); break;
        default:
            if (starting) active->done = true;
            return;
        }
        if (!Entry(handle, index)) return;
        if (HIWORD(r) == MNC_SELECT) {
            if (inPopup) Select(active->levels.size() - 1, index, false);
            else SetBarHot(index, false);
            return;
        }
    }
    if (inPopup) {
        Select(active->levels.size() - 1, index, false);
        Choose(active->levels.size() - 1, index);
    } else {
        SetBarHot(index, false);
        ChooseBarItem(index, true);
    }
}

namespace {

// Where a mouse message happened, in screen coordinates.
POINT ScreenPoint(const MSG& msg) {
    POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    bool nonClient = msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCMBUTTONDBLCLK;
    if (!nonClient) ClientToScreen(msg.hwnd, &p);
    return p;
}

int MenuItemAt(const Level& level, POINT screen) {
    POINT p = screen;
    ScreenToClient(level.window, &p);
    for (size_t i = 0; i < level.layout.items.size(); ++i)
        if (PtInRect(&level.layout.items[i], p)) return static_cast<int>(i);
    return -1;
}

// The innermost level under the point, or -1.
int LevelAt(POINT screen) {
    for (size_t i = active->levels.size(); i-- > 0;) {
        RECT r;
        GetWindowRect(active->levels[i].window, &r);
        if (PtInRect(&r, screen)) return static_cast<int>(i);
    }
    return -1;
}

enum class MenuMouse { Move, Down, Up };

MenuMouse KindOf(UINT message) {
    switch (message) {
    case WM_MOUSEMOVE: case WM_NCMOUSEMOVE: return MenuMouse::Move;
    case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_NCLBUTTONUP: case WM_NCRBUTTONUP: return MenuMouse::Up;
    default: return MenuMouse::Down;
    }
}

constexpr UINT_PTR kHoverTimerId = 0x4D48;

void CancelHover() {
    if (active->hoverTimer) KillTimer(active->hoverTimer, kHoverTimerId);
    active->hoverTimer = nullptr;
}

// The cascade that level `li` shows now agrees with its selected item.
bool CascadeMatches(size_t li) {
    const MenuEntry* e = Entry(active->levels[li].menu, active->levels[li].hot);
    HMENU shown = active->levels.size() > li + 1 ? active->levels[li + 1].menu : nullptr;
    HMENU wanted = e && e->popup && !IsDisabled(*e) ? e->popup : nullptr;
    return shown == wanted;
}

void ArmHover(size_t li) {
    CancelHover();
    if (CascadeMatches(li)) return;
    HWND window = active->levels[li].window;
    if (!SetTimer(window, kHoverTimerId, MENU_HOVER_DELAY_MS, nullptr)) return;
    active->hoverTimer = window;
    active->hoverLevel = li;
}

void HoverElapsed() {
    size_t li = active->hoverLevel;
    bool current = li < active->levels.size() && active->levels[li].window == active->hoverTimer;
    CancelHover();
    if (!current || CascadeMatches(li)) return;
    const MenuEntry* e = Entry(active->levels[li].menu, active->levels[li].hot);
    if (e && e->popup) OpenCascade(li, false);
    else CloseLevels(li + 1);
}

// Highlights without closing the cascade that is open: the hover delay does.
void Highlight(size_t li, int index) {
    Level& level = active->levels[li];
    if (level.hot == index) return;
    level.hot = index;
    InvalidateRect(level.window, nullptr, TRUE);
    SendSelect(level.menu, index, true);
}

// The mouse inside a cascade keeps its parent item selected.
void KeepParentSelected(size_t li) {
    if (li == 0) return;
    const Menu* parent = MenuOf(active->levels[li - 1].menu);
    if (!parent) return;
    for (size_t i = 0; i < parent->items.size(); ++i)
        if (parent->items[i].popup == active->levels[li].menu) {
            Highlight(li - 1, static_cast<int>(i));
            if (active->hoverTimer && active->hoverLevel == li - 1) CancelHover();
            return;
        }
}

void MouseOnLevel(size_t li, POINT screen, MenuMouse kind) {
    KeepParentSelected(li);
    if (li >= active->levels.size()) return;
    int index = MenuItemAt(active->levels[li], screen);
    const MenuEntry* e = Entry(active->levels[li].menu, index);
    if (!e || IsSeparator(*e)) return;
    if (kind == MenuMouse::Move) {
        Highlight(li, index);
        if (li < active->levels.size()) ArmHover(li);
        return;
    }
    CancelHover();
    if (kind == MenuMouse::Up && !e->popup) {
        Finish(active->levels[li].menu, *e);
        return;
    }
    bool cascade = e->popup != nullptr;  // the owner may change the menu while hearing of the selection
    Select(li, index, true);
    if (cascade) OpenCascade(li, false);
}

void MouseOnBar(int item, MenuMouse kind) {
    const MenuEntry* e = Entry(active->bar, item);
    if (!e) return;
    bool open = !active->levels.empty();
    if (kind == MenuMouse::Down && item == active->barHot && open) {
        active->done = true;  // a second click on the open item closes the menu
        return;
    }
    if (kind == MenuMouse::Up) {
        if (item == active->barHot && !e->popup) Finish(active->bar, *e);
        return;
    }
    if (item == active->barHot && (open || kind == MenuMouse::Move)) return;
    if (kind == MenuMouse::Move && !open && !active->byMouse) return;
    CloseLevels(0);
    SetBarHot(item, true);
    OpenBarPopup(item, false);
}

void MouseMessage(const MSG& msg) {
    POINT screen = ScreenPoint(msg);
    MenuMouse kind = KindOf(msg.message);
    // Only a pointer that moved selects what is under it: a pop-up opened
    // from the keyboard under a resting pointer keeps the keys' choice.
    const bool rested = active->pointerKnown && screen.x == active->pointer.x && screen.y == active->pointer.y;
    active->pointer = screen;
    active->pointerKnown = true;
    if (kind == MenuMouse::Move && rested) return;
    int li = LevelAt(screen);
    // A double click on the window's frame (the bar, its icons) ends the
    // menus and reaches the window as a double click: on a system-menu icon
    // it closes that window.
    if (msg.message == WM_NCLBUTTONDBLCLK && li < 0) {
        active->done = true;
        PostMessageA(msg.hwnd, msg.message, msg.wParam, msg.lParam);
        return;
    }
    if (li >= 0) return MouseOnLevel(static_cast<size_t>(li), screen, kind);
    int item = active->bar ? BarItemAt(active->owner, screen) : -1;
    if (item >= 0) return MouseOnBar(item, kind);
    if (kind == MenuMouse::Down) active->done = true;  // a press outside dismisses the menu
}

bool IsLetterOrDigitKey(WPARAM vk) { return (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'); }

bool IsMouseMessage(UINT m) {
    switch (m) {
    case WM_MOUSEMOVE: case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: case WM_RBUTTONDBLCLK: case WM_NCMOUSEMOVE: case WM_NCLBUTTONDOWN: case WM_NCLBUTTONUP:
    case WM_NCLBUTTONDBLCLK: case WM_NCRBUTTONDOWN: case WM_NCRBUTTONUP:
        return true;
    default: return false;
    }
}
}  // namespace

bool HandleMenuInput(const MSG& msg) {
    switch (msg.message) {
    case WM_TIMER:
        if (msg.wParam != kHoverTimerId || !msg.hwnd || msg.hwnd != active->hoverTimer) return false;
        HoverElapsed();
        return true;
    case WM_KEYDOWN: case WM_SYSKEYDOWN:
        active->echo = 0;
        // Alt pressed again leaves the menus at once, so a key pressed with
        // it (Alt+F4) reaches the window; a held Alt's repeats do not count.
        if (msg.wParam == VK_MENU) {
            if (!(msg.lParam & (1 << 30))) active->done = true;
            return true;
        }
        // Alt+letter inside the loop picks that letter's item.
        if (msg.message == WM_SYSKEYDOWN && IsLetterOrDigitKey(msg.wParam) && GetKeyState(VK_MENU) < 0) {
            active->echo = static_cast<char>(std::tolower(static_cast<int>(msg.wParam)));
            Mnemonic(active->echo, false);
        } else {
            MenuKey(msg.wParam);
        }
        return true;
    case WM_KEYUP: case WM_SYSKEYUP: return true;
    case WM_CHAR: case WM_SYSCHAR: {
        char c = static_cast<char>(msg.wParam);
        bool echoed = active->echo && std::tolower(static_cast<unsigned char>(c)) == active->echo;
        active->echo = 0;
        if (msg.wParam > ' ' && !echoed) Mnemonic(c, false);
        return true;
    }
    default:
        if (!IsMouseMessage(msg.message)) return false;
        MouseMessage(msg);
        return true;
    }
}
}  // namespace platform::user::menu_loop
