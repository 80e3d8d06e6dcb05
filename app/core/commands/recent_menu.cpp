// Recent files in the File menu.
#include "recent_menu.h"

#include <string>

#include "dispatcher.h"
#include "name_maps.h"
#include "platform/win_menus.h"

namespace app {
namespace {

constexpr UINT kMenuRecentLast = kCmdRecentFirst + 4;  // the menu shows five

bool IsRecentId(UINT id) { return id >= kCmdRecentFirst && id <= kMenuRecentLast; }

bool IsSeparatorAt(HMENU menu, int position) {
    return (GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION) & MF_SEPARATOR) != 0;
}

// Works from the end backwards, so a deletion never shifts a position still to be looked at, and
// stops at the first entry that is not a recent file.
void RemoveTrailingEntries(HMENU menu) {
    int last = GetMenuItemCount(menu) - 1;
    bool removed = false;
    while (last >= 0 && IsRecentId(GetMenuItemID(menu, last))) {
        DeleteMenu(menu, static_cast<UINT>(last--), MF_BYPOSITION);
        removed = true;
    }
    // When no recent entry was removed, a separator at the end is not this list's and stays.
    if (removed && last >= 0 && IsSeparatorAt(menu, last)) DeleteMenu(menu, static_cast<UINT>(last), MF_BYPOSITION);
}

}  // namespace

bool IsFileMenu(HMENU menu) {
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i)
        if (GetMenuItemID(menu, i) == kCmdExit) return true;
    return false;
}

void MruFillMenu(HMENU menu) {
    if (!menu) return;
    RemoveTrailingEntries(menu);
    for (UINT id = kCmdRecentFirst; id <= kMenuRecentLast; ++id) {
        const std::string name = RecentEntryName(static_cast<int>(id));
        // The first empty name ends the list, so the numbers have no gaps.
        if (name.empty()) break;
        // Added along with the first name, so an empty list leaves no separator behind.
        if (id == kCmdRecentFirst) AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        // Id 1052 gives "&3 " and the name.
        const std::string text = "&" + std::to_string(id - kCmdRecentFirst + 1) + " " + name;
        AppendMenuA(menu, MF_STRING, id, text.c_str());
    }
}

}  // namespace app
