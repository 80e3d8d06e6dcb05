/*
 * Copies the keys of menu maps into a combo box, building the standard map if it does not exist
 * yet; a null map or box adds nothing.
 */
#include "menu_names.h"

#include "platform/win_controls.h"
#include "platform/win_user.h"

namespace app {

void MenuMapNamesToCombo(const MenuMap* map, HWND combo) {
    if (!map || !combo) return;
    for (const auto& entry : *map)
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.first.c_str()));
}

void MenuListNamesToCombo(const MenuMap* documentMap, HWND combo) {
    MenuMapNamesToCombo(MenuEnsureStandardMap(), combo);
    MenuMapNamesToCombo(documentMap, combo);
}

}  // namespace app
