// The names of the named menus, for the boxes that offer them.
#pragma once

#include <string>

#include "menu_maps.h"
#include "platform/win_types.h"
#include "standard_menu_names.h"

namespace app {

// Adds the names of one map to a combo box (CB_ADDSTRING) in the map's order.
void MenuMapNamesToCombo(const MenuMap* map, HWND combo);
// The standard menus' names, then those of the document's own map when given.
void MenuListNamesToCombo(const MenuMap* documentMap, HWND combo);

}  // namespace app
