// The menu records behind HMENU handles.
#pragma once

#include <string>
#include <vector>

#include "platform/win_menus.h"

namespace platform::user {

struct MenuEntry {
    UINT flags = 0;  // MF_ type and state bits
    UINT_PTR id = 0;
    HMENU popup = nullptr;
    std::string text;
    ULONG_PTR data = 0;  // owner-drawn items: the program's value
};

struct Menu {
    bool popup = false;
    std::vector<MenuEntry> items;
};

Menu* FindMenu(HMENU menu);
// The menu and index of an item by position or (searching pop-ups) by command.
struct ItemRef {
    Menu* menu = nullptr;
    size_t index = 0;
    HMENU handle = nullptr;
};
ItemRef FindItem(HMENU menu, UINT item, UINT flags);

}  // namespace platform::user
