// The menu loop: a menu bar and the pop-ups open below it and beside each
// other, until an item is chosen or the menu is dismissed. TrackPopupMenu
// runs the same loop without a bar.
#include <cctype>

#include "menu_loop.h"
#include "platform/win_error.h"
#include "platform/win_hook_types.h"
#include "window_internal.h"

namespace platform::user::menu_loop {

// Runs a modal menu loop. An entry function fills a Tracker on its own stack, points `active` at
// it, opens a first pop-up or bar item, and RunLoop takes messages until `done` is set or the
// owner is gone. EndLoop then closes the pop-ups and reports the end, and only after that is
// `active` cleared. Open pop-ups form a stack in `active->levels`, outermost first. One loop runs
// at a time: the entry functions give up when `active` is already set.
Tracker* active = nullptr;

Menu* MenuOf(HMENU handle) { return FindMenu(handle); }

// A pop-up entry is reported by position and a command by id, as WM_MENUSELECT expects: a pop-up
// at index 0 goes out as 0, a command with id 900 as 900. An index of -1 sends nothing.
void SendSelect(HMENU handle, int index, bool mouse) {
    const Menu* m = MenuOf(handle);
    if (!m || index < 0 || static_cast<size_t>(index) >= m->items.size()) return;
    const MenuEntry& e = m->items[static_cast<size_t>(index)];
    UINT flags = SelectFlags(*m, e) | MF_HILITE | (mouse ? MF_MOUSESELECT : 0);
    UINT_PTR item = e.popup ? static_cast<UINT_PTR>(index) : e.id;
    SendMessageA(active->owner, WM_MENUSELECT, MAKEWPARAM(item, flags), reinterpret_cast<LPARAM>(handle));
}

namespace {
void RepaintBar() {
    if (!active->bar) return;
    if (Window* w = Find(active->owner)) DrawFrameNow(w);
}
}  // namespace

void SetBarHot(int index, bool mouse) {
    // Stored before the repaint, since ActiveBarItem reports this value and a redraw asking for it
    // must see the new item.
    active->barHot = index;
    RepaintBar();
    SendSelect(active->bar, index, mouse);
}

void CloseLevels(size_t keep) {
    while (active->levels.size() > keep) {
        HWND window = active->levels.back().window;
        // The level leaves the list first, so messages sent while its window is destroyed no
        // longer find it there.
        active->levels.pop_back();
        DestroyWindow(window);
    }
}

const MenuEntry* Entry(HMENU handle, int index) {
    const Menu* m = MenuOf(handle);
    if (!m || index < 0 || static_cast<size_t>(index) >= m->items.size()) return nullptr;
    return &m->items[static_cast<size_t>(index)];
}

namespace {
// The TPM flags count only for Anchor::Point. A 100 by 60 pop-up at (200, 100) with
// TPM_CENTERALIGN and TPM_BOTTOMALIGN goes to (150, 40).
POINT Place(const Tracker& t, Anchor anchor, const RECT& at, SIZE size) {
    if (anchor == Anchor::Below) return POINT{at.left, at.bottom};
    if (anchor == Anchor::Beside) return POINT{at.right, at.top - 1};
    POINT p{at.left, at.top};
    if (t.popupFlags & TPM_RIGHTALIGN) p.x -= size.cx;
    else if (t.popupFlags & TPM_CENTERALIGN) p.x -= size.cx / 2;
    if (t.popupFlags & TPM_BOTTOMALIGN) p.y -= size.cy;
    else if (t.popupFlags & TPM_VCENTERALIGN) p.y -= size.cy / 2;
    return p;
}
}  // namespace

namespace {
// Opens `handle` as the next level; `parentItem` is its place in the bar or
// the level above, for WM_INITMENUPOPUP.
bool OpenLevel(HMENU handle, int parentItem, Anchor anchor, const RECT& at, bool selectFirst) {
    Menu* m = MenuOf(handle);
    if (!m) return false;
    BOOL system = m->systemOf != nullptr;
    HWND owner = active->owner;
    SendMessageA(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(handle), MAKELPARAM(parentItem, system));
    // The owner's handler may have destroyed the window or the menu, so both are looked up again
    // and `m` is not used past this point.
    if (!IsWindow(owner) || !MenuOf(handle)) return false;
    Level level;
    level.menu = handle;
    // Measured after WM_INITMENUPOPUP, so that items the owner adds there are included; a menu
    // that is still empty does not open.
    level.layout = MeasurePopup(owner, handle);
    if (level.layout.items.empty()) return false;
    SIZE size = level.layout.size;
    level.window = CreateMenuWindow(owner, Place(*active, anchor, at, size), size, anchor == Anchor::Beside ? &at : nullptr);
    if (!level.window) return false;
    // PaintTrackedPopup finds a pop-up through this list, so the level must be in it before its
    // window is shown.
    active->levels.push_back(std::move(level));
    ShowWindow(active->levels.back().window, SW_SHOWNA);
    if (selectFirst) Step(active->levels.size() - 1, 1);
    return true;
}
}  // namespace

// Leaves pop-ups that are already open alone; MoveOnBar closes them itself before it calls this.
void OpenBarPopup(int index, bool selectFirst) {
    const MenuEntry* e = Entry(active->bar, index);
    if (!e || !e->popup || IsDisabled(*e)) return;
    OpenLevel(e->popup, index, Anchor::Below, BarItemScreenRect(active->owner, index), selectFirst);
}

void Select(size_t li, int index, bool mouse) {
    Level& level = active->levels[li];
    // Selecting the same item again must stop here, or CloseLevels would take away its open
    // cascade.
    if (level.hot == index) return;
    CloseLevels(li + 1);
    level.hot = index;
    InvalidateRect(level.window, nullptr, TRUE);
    SendSelect(level.menu, index, mouse);
}

namespace {
RECT ItemScreenRect(const Level& level, int index) {
    RECT r = level.layout.items[static_cast<size_t>(index)];
    MapWindowPoints(level.window, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}
}  // namespace

// Opens the cascade of the level's selected item.
void OpenCascade(size_t li, bool selectFirst) {
    const Level& level = active->levels[li];
    const MenuEntry* e = Entry(level.menu, level.hot);
    if (!e || !e->popup || IsDisabled(*e)) return;
    // When this cascade is already open it is kept, and at most gets a first selection if it has
    // none.
    if (active->levels.size() > li + 1 && active->levels[li + 1].menu == e->popup) {
        if (selectFirst && active->levels[li + 1].hot < 0) Step(li + 1, 1);
        return;
    }
    CloseLevels(li + 1);
    // ItemScreenRect returns a copy, made before OpenLevel adds a level and possibly moves the
    // storage behind `level`.
    OpenLevel(e->popup, level.hot, Anchor::Beside, ItemScreenRect(level, level.hot), selectFirst);
}

void Step(size_t li, int direction) {
    const Menu* m = MenuOf(active->levels[li].menu);
    if (!m) return;
    int n = static_cast<int>(m->items.size());
    int at = active->levels[li].hot;
    for (int i = 0; i < n; ++i) {
        // With three items, Down from 2 gives (2 + 1 + 3) % 3 = 0 and Up from 0 gives 2. Without a
        // selection the walk starts at the near end. Disabled items are not skipped, and a menu of
        // separators alone ends after n tries.
        at = at < 0 ? (direction > 0 ? 0 : n - 1) : (at + direction + n) % n;
        if (!IsSeparator(m->items[static_cast<size_t>(at)])) {
            Select(li, at, false);
            return;
        }
    }
}

void Finish(HMENU handle, const MenuEntry& e) {
    active->done = true;
    if (IsDisabled(e) || IsSeparator(e)) return;  // a disabled item closes the menu without a command
    // EndLoop takes an id of 0 for no choice and posts nothing.
    active->chosen = e.id;
    if (const Menu* m = MenuOf(handle)) active->systemTarget = m->systemOf;
}

// Enter or a click on an item: a cascade opens, a command ends the loop.
void Choose(size_t li, int index) {
    HMENU handle = active->levels[li].menu;
    const MenuEntry* e = Entry(handle, index);
    if (!e) {
        active->done = true;
        return;
    }
    if (e->popup) {
        // OpenCascade works on the level's selected item, so the selection has to come first.
        Select(li, index, false);
        OpenCascade(li, true);
        return;
    }
    Finish(handle, *e);
}

void ChooseBarItem(int index, bool selectFirst) {
    const MenuEntry* e = Entry(active->bar, index);
    if (!e) return;
    if (e->popup) OpenBarPopup(index, selectFirst);
    else Finish(active->bar, *e);
}

void MoveOnBar(int direction, bool openPopup) {
    const Menu* m = MenuOf(active->bar);
    if (!m || m->items.empty()) return;
    int n = static_cast<int>(m->items.size());
    // No hot item counts as item 0. On a bar of nine, Left from 0 gives (0 - 1 + 9) % 9 = 8, the
    // last item.
    int next = ((active->barHot < 0 ? 0 : active->barHot) + direction + n) % n;
    CloseLevels(0);
    SetBarHot(next, false);
    if (openPopup) OpenBarPopup(next, true);
}


namespace {

// The owner hears when the loop is about to wait for input.
void EnterIdle() {
    MSG pending;
    // Waiting input means the loop is not idle; PM_NOREMOVE leaves it for GetMessageA.
    if (PeekMessageA(&pending, nullptr, 0, 0, PM_NOREMOVE)) return;
    HWND shown = active->levels.empty() ? nullptr : active->levels.back().window;
    SendMessageA(active->owner, WM_ENTERIDLE, MSGF_MENU, reinterpret_cast<LPARAM>(shown));
}

void RunLoop() {
    MSG msg;
    active->pointerKnown = GetCursorPos(&active->pointer) != 0;
    while (!active->done && IsWindow(active->owner)) {
        EnterIdle();
        // The idle handler may have ended the menu or destroyed the owner; without this check
        // GetMessageA could wait for input that never comes.
        if (active->done || !IsWindow(active->owner)) break;
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            // WM_QUIT was meant for the outer message loop, so it is posted again with its exit
            // code.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // A nonzero result means a hook consumed the message, so neither the menu nor a window
        // gets it.
        if (platform::CallHookChain(WH_MSGFILTER, MSGF_MENU, 0, reinterpret_cast<LPARAM>(&msg))) continue;
        if (!HandleMenuInput(msg)) DispatchMessageA(&msg);
    }
}

// Closes what is open, tells the owner, and delivers the chosen command.
void EndLoop(bool popupMenu, bool notify) {
    // Done before the owner check, so the pop-ups go away even when the owner no longer exists.
    CloseLevels(0);
    active->barHot = -1;
    HWND owner = active->owner;
    if (!IsWindow(owner)) return;
    RepaintBar();
    SendMessageA(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    SendMessageA(owner, WM_EXITMENULOOP, popupMenu, 0);
    if (!notify || !active->chosen) return;
    // Posted rather than sent: the handler runs after the entry function has cleared `active`, and
    // can open another menu.
    if (active->systemTarget) PostMessageA(active->systemTarget, WM_SYSCOMMAND, active->chosen, 0);
    else PostMessageA(owner, WM_COMMAND, MAKEWPARAM(active->chosen, 0), 0);
}

// The window whose bar a key or a click activates: the top-level window
// of `window`, when it has a bar with items.
HWND BarOwner(HWND window) {
    HWND top = GetAncestor(window, GA_ROOT);
    Window* w = Find(top);
    if (!w || !HasMenuBar(w) || GetMenuItemCount(reinterpret_cast<HMENU>(w->id)) <= 0) return nullptr;
    return top;
}

// On false the caller returns at once without EndLoop: either nothing was started, or `active` has
// been reset here.
bool StartBar(Tracker& t, HWND owner) {
    if (active || !owner) return false;
    t.owner = owner;
    t.bar = GetMenu(owner);
    // Set before the messages go out, so an EndMenu call in a handler reaches this loop.
    active = &t;
    SendMessageA(owner, WM_ENTERMENULOOP, FALSE, 0);
    SendMessageA(owner, WM_INITMENU, reinterpret_cast<WPARAM>(t.bar), 0);
    if (!IsWindow(owner) || !IsMenu(t.bar)) {
        active = nullptr;
        return false;
    }
    return true;
}

}  // namespace
}  // namespace platform::user::menu_loop

namespace platform::user {
using namespace menu_loop;

void TrackMenuBarMouse(HWND window, POINT screen) {
    Tracker t;
    t.byMouse = true;
    if (!StartBar(t, BarOwner(window))) return;
    int item = BarItemAt(t.owner, screen);
    if (item >= 0) {
        SetBarHot(item, true);
        OpenBarPopup(item, false);
    } else {
        // RunLoop then returns immediately, but EndLoop still sends WM_EXITMENULOOP to match the
        // WM_ENTERMENULOOP from StartBar.
        t.done = true;
    }
    RunLoop();
    EndLoop(false, true);
    active = nullptr;
}

void TrackMenuBarKey(HWND window, char key) {
    Tracker t;
    if (!StartBar(t, BarOwner(window))) return;
    // The cast matters because tolower is undefined for negative char values other than EOF.
    t.echo = static_cast<char>(std::tolower(static_cast<unsigned char>(key)));
    if (key) Mnemonic(key, true);
    else SetBarHot(0, false);
    RunLoop();
    EndLoop(false, true);
    active = nullptr;
}

// If the item is a plain command, Finish has already set `done`, so RunLoop takes no message and
// EndLoop posts the command.
void TrackMenuBarItem(HWND window, int index) {
    Tracker t;
    if (!StartBar(t, BarOwner(window))) return;
    SetBarHot(index, false);
    ChooseBarItem(index, true);
    RunLoop();
    EndLoop(false, true);
    active = nullptr;
}

void TrackSystemMenu(HWND window, HMENU menu, POINT at, bool byKeyboard) {
    if (active || !IsWindow(window)) return;
    Tracker t;
    t.owner = window;
    t.byMouse = !byKeyboard;
    active = &t;
    SendMessageA(window, WM_ENTERMENULOOP, FALSE, 0);
    SendMessageA(window, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    bool shown = IsWindow(window) && IsMenu(menu) && OpenLevel(menu, 0, Anchor::Point, RECT{at.x, at.y, at.x, at.y}, byKeyboard);
    if (shown) RunLoop();
    // Runs even when nothing was shown, because the owner has already been told that a menu loop
    // began.
    EndLoop(false, true);
    active = nullptr;
}

// Only raises the flag; the windows are closed by EndLoop once RunLoop notices it.
bool EndMenuLoop() {
    if (!active) return false;
    active->done = true;
    return true;
}

// `item` is a position, not an id. Open pop-ups of this owner are searched first, then the
// window's bar; an empty bar rectangle counts as failure.
bool MenuItemScreenRect(HWND window, HMENU menu, UINT item, RECT& rect) {
    if (active && active->owner == window)
        for (const Level& level : active->levels)
            if (level.menu == menu && item < level.layout.items.size()) {
                rect = ItemScreenRect(level, static_cast<int>(item));
                return true;
            }
    if (GetMenu(window) != menu) return false;
    rect = BarItemScreenRect(window, static_cast<int>(item));
    return !IsRectEmpty(&rect);
}

int ActiveBarItem(HWND owner) { return active && active->bar && active->owner == owner ? active->barHot : -1; }

bool PaintTrackedPopup(HWND popup, HDC dc) {
    if (!active) return false;
    for (const Level& level : active->levels)
        if (level.window == popup) {
            DrawPopupItems(active->owner, level.menu, level.layout, dc, level.hot);
            return true;
        }
    return false;
}

PopupChoice RunPopupMenu(HWND owner, HMENU menu, POINT at, UINT flags) {
    PopupChoice choice;
    if (active) return choice;
    Tracker t;
    t.owner = owner;
    t.popupFlags = flags;
    active = &t;
    SendMessageA(owner, WM_ENTERMENULOOP, TRUE, 0);
    choice.ran = IsWindow(owner) && OpenLevel(menu, 0, Anchor::Point, RECT{at.x, at.y, at.x, at.y}, false);
    if (choice.ran) RunLoop();
    // No command is posted here; the choice goes back to the caller in the result.
    EndLoop(true, false);
    choice.command = t.chosen;
    choice.systemTarget = t.systemTarget;
    active = nullptr;
    return choice;
}

}  // namespace platform::user

using namespace platform::user;

extern "C" {

PLATFORM_API BOOL EndMenu(void) { return EndMenuLoop(); }

PLATFORM_API BOOL GetMenuItemRect(HWND window, HMENU menu, UINT item, LPRECT rect) {
    if (!rect || !IsMenu(menu)) return FALSE;
    return MenuItemScreenRect(window, menu, item, *rect);
}

}  // extern "C"
