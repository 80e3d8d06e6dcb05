// Keyboard accelerator tables and their translation into commands.
#include <algorithm>
#include <map>
#include <vector>

#include "menu_internal.h"
#include "window_internal.h"
#include "platform/win_error.h"
#include "platform/win_resources.h"

namespace platform::user {
namespace {

// Accelerator tables live in one process-wide map from handle value to entries, filled from an
// array, a resource or a decoded table. TranslateAcceleratorA looks up the table, takes the first
// entry that matches the key message and held modifiers, lets the window's menu veto the command,
// and then sends WM_COMMAND. The map has no lock of its own.
std::map<uintptr_t, std::vector<ACCEL>>& Tables() {
    static std::map<uintptr_t, std::vector<ACCEL>> tables;
    return tables;
}

// The pointer stays good while other tables are added or removed, as map nodes do not move; it
// ends when this table is destroyed.
std::vector<ACCEL>* FindTable(HACCEL table) {
    auto it = Tables().find(reinterpret_cast<uintptr_t>(table));
    return it == Tables().end() ? nullptr : &it->second;
}

HACCEL NewTable(std::vector<ACCEL> entries) {
    static uintptr_t next = 0x8000;
    // The first handle is 0x8004 and each later one is 4 higher, so a destroyed table's handle is
    // not handed out again to a new table.
    uintptr_t key = (next += 4);
    Tables()[key] = std::move(entries);
    return reinterpret_cast<HACCEL>(key);
}

bool AccelMatches(const ACCEL& a, const MSG& msg) {
    bool keyMessage = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    bool charMessage = msg.message == WM_CHAR || msg.message == WM_SYSCHAR;
    bool alt = msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSCHAR || KeyHeld(VK_MENU);
    if (a.fVirt & FVIRTKEY) {
        // Modifiers must match exactly in both directions: an entry for Ctrl+S does not fire while
        // Shift is also held.
        return keyMessage && a.key == msg.wParam && ((a.fVirt & FSHIFT) != 0) == KeyHeld(VK_SHIFT) &&
               ((a.fVirt & FCONTROL) != 0) == KeyHeld(VK_CONTROL) && ((a.fVirt & FALT) != 0) == alt;
    }
    // Shift and Control are not compared for character entries, because the character code already
    // reflects them.
    return charMessage && a.key == msg.wParam && ((a.fVirt & FALT) != 0) == alt;
}

// A command that is a disabled menu item of the window's menu is not sent.
bool MenuAllows(HWND window, WORD command) {
    HMENU menu = GetMenu(window);
    if (!menu) return true;
    // The window may enable or grey items in answer to this message, so it must come before the
    // flags are read.
    SendMessageA(window, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    ItemRef item = FindItem(menu, command, MF_BYCOMMAND);
    if (!item.menu) return true;
    // The item sits in a popup, which gets its own init message with its position in the top menu.
    // A popup nested deeper matches no top item, so no such message is sent for it.
    if (item.handle != menu) {
        Menu* top = FindMenu(menu);
        for (size_t i = 0; top && i < top->items.size(); ++i)
            if (top->items[i].popup == item.handle)
                SendMessageA(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(item.handle), MAKELPARAM(i, FALSE));
        // The handlers may have rebuilt the menu, which would leave the earlier reference stale.
        // If the item is gone now, nothing forbids the command.
        item = FindItem(menu, command, MF_BYCOMMAND);
        if (!item.menu) return true;
    }
    return !(item.menu->items[item.index].flags & (MF_GRAYED | MF_DISABLED));
}

}  // namespace
}  // namespace platform::user

using namespace platform::user;

extern "C" {

PLATFORM_API HACCEL CreateAcceleratorTableA(LPACCEL entries, int count) {
    if (!entries || count <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return NewTable(std::vector<ACCEL>(entries, entries + count));
}

PLATFORM_API BOOL DestroyAcceleratorTable(HACCEL table) {
    return Tables().erase(reinterpret_cast<uintptr_t>(table)) ? TRUE : FALSE;
}

PLATFORM_API int CopyAcceleratorTableA(HACCEL table, LPACCEL entries, int count) {
    std::vector<ACCEL>* t = FindTable(table);
    if (!t) {
        SetLastError(ERROR_INVALID_ACCEL_HANDLE);
        return 0;
    }
    // A null array asks for the number of entries, so a caller can size its buffer first.
    if (!entries) return static_cast<int>(t->size());
    int n = std::min(count, static_cast<int>(t->size()));
    std::copy(t->begin(), t->begin() + std::max(n, 0), entries);
    return n;
}

PLATFORM_API HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name) {
    HRSRC found = FindResourceA(instance, name, RT_ACCELERATOR);
    if (!found) return nullptr;
    auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(instance, found)));
    platform::AcceleratorTable t;
    if (!bytes || !platform::DecodeAcceleratorTable({bytes, SizeofResource(instance, found)}, t)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return platform::CreateAcceleratorsFromTable(t);
}

PLATFORM_API int TranslateAcceleratorA(HWND window, HACCEL table, LPMSG msg) {
    std::vector<ACCEL>* t = FindTable(table);
    if (!t || !msg || !IsWindow(window)) {
        SetLastError(t ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_ACCEL_HANDLE);
        return 0;
    }
    // Entry order matters: the first match ends the search. It returns 1 even when the command is
    // withheld, so the caller treats the key as used up.
    for (const ACCEL& a : *t) {
        if (!AccelMatches(a, *msg)) continue;
        if (IsWindowEnabled(window) && !IsIconic(window) && MenuAllows(window, a.cmd))
            SendMessageA(window, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}

}  // extern "C"

namespace platform {
PLATFORM_API HACCEL CreateAcceleratorsFromTable(const AcceleratorTable& table) {
    std::vector<ACCEL> entries;
    for (const Accelerator& a : table) entries.push_back(ACCEL{a.flags, a.key, a.command});
    // A table with no entries gives a null handle and takes up no handle value.
    return entries.empty() ? nullptr : NewTable(std::move(entries));
}
}  // namespace platform
