// Menus as data: creating, editing and querying items.
#include <cstring>
#include <map>

#include "menu_internal.h"
#include "platform/win_error.h"
#include "platform/win_resources.h"

namespace platform::user {
namespace {

// Keeps menus in one table keyed by handle value and offers the calls that build, change and query
// them. A handle is a key and not a pointer, so a destroyed menu is simply not found. Calls on a
// single item mostly resolve it through FindItem, by position or by command, and then work on the
// returned menu and index, which hold only until that menu's items change. An item owns its
// pop-up: destroying the menu, deleting the item or replacing the pop-up destroys it, while
// RemoveMenu hands it back to the caller.
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT;

// A std::map leaves its records in place when others are added or erased; the pointers FindMenu
// gives out depend on that.
std::map<uintptr_t, Menu>& Menus() {
    static std::map<uintptr_t, Menu> menus;
    return menus;
}

HMENU NewMenu(bool popup) {
    static uintptr_t next = 0x4000;
    // The first handle is 0x4004 and each later one is 4 higher. Numbers of destroyed menus are
    // not handed out again, so an old handle cannot reach a newer menu.
    uintptr_t key = (next += 4);
    Menus()[key].popup = popup;
    return reinterpret_cast<HMENU>(key);
}

// For calls that report a bad handle through the last error; FindMenu itself leaves the last error
// alone.
Menu* NeedMenu(HMENU menu) {
    Menu* m = FindMenu(menu);
    if (!m) SetLastError(ERROR_INVALID_MENU_HANDLE);
    return m;
}

MenuEntry MakeEntry(UINT flags, UINT_PTR idOrPopup, LPCSTR item) {
    MenuEntry e;
    // MF_APPEND, MF_CHANGE, MF_DELETE and MF_REMOVE share their bits with
    // MF_OWNERDRAW, MF_HILITE, MFT_RADIOCHECK and MF_DEFAULT: only the
    // position flag is not part of the item.
    e.flags = flags & ~MF_BYPOSITION;
    // One argument serves two purposes. A pop-up item keeps id 0, so searches by command have to
    // pass over it.
    if (flags & MF_POPUP) e.popup = reinterpret_cast<HMENU>(idOrPopup);
    else e.id = idOrPopup;
    // For owner-drawn and bitmap items the pointer is a plain value and must not be read as a
    // string. Other text is copied, so the caller's buffer may go away; null leaves it empty.
    if (flags & (MF_OWNERDRAW | MF_BITMAP)) e.data = reinterpret_cast<ULONG_PTR>(item);
    else if (!(flags & (MF_SEPARATOR | MF_BITMAP)) && item) e.text = item;
    return e;
}

// Only pop-up items can fail: their handle must name a menu that exists now.
bool ValidEntry(UINT flags, UINT_PTR idOrPopup) {
    if ((flags & MF_POPUP) && !FindMenu(reinterpret_cast<HMENU>(idOrPopup))) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return false;
    }
    return true;
}

// Searches depth first in item order, so with duplicate ids the first one met wins, even one
// inside an earlier pop-up. Pop-up items themselves do not match; their contents are searched
// instead.
ItemRef SearchMenu(HMENU handle, UINT id) {
    Menu* m = FindMenu(handle);
    if (!m) return {};
    for (size_t i = 0; i < m->items.size(); ++i) {
        MenuEntry& e = m->items[i];
        if (!e.popup && e.id == id) return {m, i, handle};
        if (e.popup) {
            ItemRef inner = SearchMenu(e.popup, id);
            if (inner.menu) return inner;
        }
    }
    return {};
}

void AddTemplateItems(HMENU menu, const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
        // Only state and layout bits are taken over from the template; whether the item is a
        // separator or a pop-up is decided by the tests below.
        UINT flags = item.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_MENUBARBREAK | MF_MENUBREAK | MF_HELP);
        if (item.flags & kMenuSeparator) {
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        } else if (item.flags & kMenuPopup) {
            // Once appended, the new pop-up belongs to its item, so destroying the outermost menu
            // frees the whole tree.
            HMENU popup = CreatePopupMenu();
            AddTemplateItems(popup, item.children);
            AppendMenuA(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(popup), item.text.c_str());
        } else {
            AppendMenuA(menu, flags, item.id, item.text.c_str());
        }
    }
}

}  // namespace

// The pointer is good until that menu is destroyed; creating other menus does not move it.
Menu* FindMenu(HMENU menu) {
    auto it = Menus().find(reinterpret_cast<uintptr_t>(menu));
    return it == Menus().end() ? nullptr : &it->second;
}

void MarkSystemMenu(HMENU menu, HWND window) {
    if (Menu* m = FindMenu(menu)) m->systemOf = window;
}

ItemRef FindItem(HMENU menu, UINT item, UINT flags) {
    Menu* m = FindMenu(menu);
    if (!m) return {};
    // MF_BYCOMMAND is 0, so a search by command is what happens without MF_BYPOSITION. A position
    // counts in this menu only and does not go into pop-ups. Failure is a null `menu` in the
    // result, which callers test.
    if (flags & MF_BYPOSITION) return item < m->items.size() ? ItemRef{m, item, menu} : ItemRef{};
    return SearchMenu(menu, item);
}

}  // namespace platform::user

using namespace platform::user;

extern "C" {

PLATFORM_API HMENU CreateMenu(void) { return NewMenu(false); }
PLATFORM_API HMENU CreatePopupMenu(void) { return NewMenu(true); }
PLATFORM_API BOOL IsMenu(HMENU menu) { return FindMenu(menu) != nullptr; }

PLATFORM_API BOOL DestroyMenu(HMENU menu) {
    Menu* m = NeedMenu(menu);
    if (!m) return FALSE;
    // The items are taken out and the record erased before the pop-ups are destroyed, so a nested
    // menu that leads back here finds nothing and the recursion ends.
    std::vector<MenuEntry> items = std::move(m->items);
    Menus().erase(reinterpret_cast<uintptr_t>(menu));
    for (const MenuEntry& e : items)
        if (e.popup) DestroyMenu(e.popup);
    return TRUE;
}

PLATFORM_API BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR item) {
    Menu* m = NeedMenu(menu);
    // Both checks come before the change, so a refused call leaves the menu as it was.
    if (!m || !ValidEntry(flags, idOrPopup)) return FALSE;
    m->items.push_back(MakeEntry(flags, idOrPopup, item));
    return TRUE;
}

// By position, a position past the end appends; by command, the new item
// goes before the item with that command.
PLATFORM_API BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR item) {
    Menu* m = NeedMenu(menu);
    if (!m || !ValidEntry(flags, idOrPopup)) return FALSE;
    if ((flags & MF_BYPOSITION) && (position == static_cast<UINT>(-1) || position >= m->items.size())) {
        m->items.push_back(MakeEntry(flags, idOrPopup, item));
        return TRUE;
    }
    // By position the index is in range here, so only an unknown command can fail. The item found
    // may be in a nested pop-up, and then the new one goes into that pop-up and not into `menu`.
    ItemRef at = FindItem(menu, position, flags);
    if (!at.menu) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    at.menu->items.insert(at.menu->items.begin() + static_cast<long>(at.index), MakeEntry(flags, idOrPopup, item));
    return TRUE;
}

PLATFORM_API BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR item) {
    ItemRef at = FindItem(menu, position, flags);
    if (!at.menu || !ValidEntry(flags, idOrPopup)) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    // The whole entry is replaced, so state bits not passed in `flags` are cleared.
    MenuEntry& old = at.menu->items[at.index];
    HMENU oldPopup = old.popup;
    old = MakeEntry(flags, idOrPopup, item);
    // The old pop-up goes only when it is really replaced; passing the same handle again, to
    // change the text for example, keeps it.
    if (oldPopup && oldPopup != old.popup) DestroyMenu(oldPopup);
    return TRUE;
}

PLATFORM_API BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
    ItemRef at = FindItem(menu, position, flags);
    if (!at.menu) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    // A pop-up of the item survives, and the caller must attach it elsewhere or destroy it.
    at.menu->items.erase(at.menu->items.begin() + static_cast<long>(at.index));
    return TRUE;
}

PLATFORM_API BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    ItemRef at = FindItem(menu, position, flags);
    if (!at.menu) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    // The pop-up handle is read before the erase, which destroys the entry.
    HMENU popup = at.menu->items[at.index].popup;
    at.menu->items.erase(at.menu->items.begin() + static_cast<long>(at.index));
    if (popup) DestroyMenu(popup);
    return TRUE;
}

// `enable` holds both the kind of lookup and the new state. The result is the earlier state and
// not success: 0 means the item was enabled, -1 that there is none.
PLATFORM_API BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
    ItemRef at = FindItem(menu, item, enable);
    if (!at.menu) return -1;
    UINT& flags = at.menu->items[at.index].flags;
    UINT previous = flags & (MF_GRAYED | MF_DISABLED);
    flags = (flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return static_cast<BOOL>(previous);
}

PLATFORM_API DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
    ItemRef at = FindItem(menu, item, check);
    if (!at.menu) return static_cast<DWORD>(-1);
    UINT& flags = at.menu->items[at.index].flags;
    DWORD previous = flags & MF_CHECKED;
    flags = (flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return previous;
}

PLATFORM_API BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
    ItemRef from = FindItem(menu, first, flags), to = FindItem(menu, last, flags);
    // Both ends must be in the same menu and in order; otherwise nothing is changed.
    if (!from.menu || from.menu != to.menu || from.index > to.index) return FALSE;
    ItemRef target = FindItem(menu, check, flags);
    for (size_t i = from.index; i <= to.index; ++i) {
        MenuEntry& e = from.menu->items[i];
        // A target outside the range matches no item, so the range ends up unchecked and the call
        // returns FALSE.
        bool on = target.menu == from.menu && target.index == i;
        // Unchecking leaves MFT_RADIOCHECK set, which does no harm to drawing, as DrawMenuItem
        // looks at it only for checked items.
        e.flags = on ? e.flags | MF_CHECKED | MFT_RADIOCHECK : e.flags & ~MF_CHECKED;
    }
    return target.menu == from.menu && target.index >= from.index && target.index <= to.index;
}

// For a pop-up, the high byte holds its item count.
PLATFORM_API UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    ItemRef at = FindItem(menu, item, flags);
    if (!at.menu) return static_cast<UINT>(-1);
    const MenuEntry& e = at.menu->items[at.index];
    if (!e.popup) return e.flags;
    Menu* popup = FindMenu(e.popup);
    // Flags above the low byte give way to the count: a pop-up with six items gives 0x10 | 0x600 =
    // 0x610. A pop-up destroyed on its own counts as 0 items.
    return (e.flags & 0xFF) | (static_cast<UINT>(popup ? popup->items.size() : 0) << 8);
}

PLATFORM_API int GetMenuItemCount(HMENU menu) {
    Menu* m = NeedMenu(menu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

PLATFORM_API UINT GetMenuItemID(HMENU menu, int position) {
    Menu* m = FindMenu(menu);
    // The negative test comes before the cast, which would turn -1 into a huge index.
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return static_cast<UINT>(-1);
    const MenuEntry& e = m->items[static_cast<size_t>(position)];
    return e.popup ? static_cast<UINT>(-1) : static_cast<UINT>(e.id);
}

PLATFORM_API HMENU GetSubMenu(HMENU menu, int position) {
    Menu* m = FindMenu(menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
    return m->items[static_cast<size_t>(position)].popup;
}

PLATFORM_API int GetMenuStringA(HMENU menu, UINT item, LPSTR text, int size, UINT flags) {
    ItemRef at = FindItem(menu, item, flags);
    if (!at.menu) return 0;
    const std::string& s = at.menu->items[at.index].text;
    // Without a buffer the result is the length needed, not counting the final null.
    if (!text || size <= 0) return static_cast<int>(s.size());
    // One byte is kept for the final null: "&Save" into 4 bytes gives "&Sa" and returns 3.
    size_t n = std::min(s.size(), static_cast<size_t>(size - 1));
    std::memcpy(text, s.data(), n);
    text[n] = 0;
    return static_cast<int>(n);
}

// Each successful call builds a new menu, which the caller has to destroy.
PLATFORM_API HMENU LoadMenuA(HINSTANCE instance, LPCSTR name) {
    HRSRC found = FindResourceA(instance, name, RT_MENU);
    if (!found) return nullptr;
    auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(instance, found)));
    platform::MenuTemplate t;
    if (!bytes || !platform::DecodeMenuTemplate({bytes, SizeofResource(instance, found)}, t)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return platform::CreateMenuFromTemplate(t);
}

// A top-level window keeps its menu where a child keeps its id.
PLATFORM_API BOOL SetMenu(HWND window, HMENU menu) {
    // A null menu is allowed and takes the bar away. Child windows are refused because their slot
    // holds the control id.
    if (!IsWindow(window) || (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) || (menu && !IsMenu(menu))) {
        SetLastError(menu && !IsMenu(menu) ? ERROR_INVALID_MENU_HANDLE : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Must come before DrawMenuBar, which reads the menu back through GetMenu.
    SetWindowLongPtrA(window, GWL_ID, reinterpret_cast<LONG_PTR>(menu));
    return DrawMenuBar(window);  // the previous menu stays the caller's
}

PLATFORM_API HMENU GetMenu(HWND window) {
    // A child's id must not be returned as if it were a menu handle.
    if (!IsWindow(window) || (GetWindowLongA(window, GWL_STYLE) & WS_CHILD)) return nullptr;
    return reinterpret_cast<HMENU>(GetWindowLongPtrA(window, GWL_ID));
}

// Measures the bar again and redraws the frame (the client area changes
// when a bar comes or goes).
PLATFORM_API BOOL DrawMenuBar(HWND window) {
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The stored layout has to go before the frame is worked out again, or the old item rectangles
    // would be used.
    if (HMENU menu = GetMenu(window)) ForgetBarLayout(menu);
    return SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

}  // extern "C"

namespace platform {
// The outer menu is made as a bar; nested ones are made as pop-ups.
PLATFORM_API HMENU CreateMenuFromTemplate(const MenuTemplate& t) {
    HMENU menu = CreateMenu();
    AddTemplateItems(menu, t.items);
    return menu;
}
}  // namespace platform
