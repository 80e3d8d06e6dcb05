#include "menu_names.h"

#include "message_box.h"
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

void StrHolderLoadDefaultName(std::string* holder) {
    if (!holder) return;
    char text[256] = {};
    UtilLoadString(kStringStandardMenuName, text, sizeof text);
    *holder = text;
}

}  // namespace app
