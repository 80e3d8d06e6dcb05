// The custom menu editor (template 26398): the menus of one set in one grid
// and the items of the current menu in another, each row's kind or command
// chosen from a combo box and its name typed.
#pragma once

#include <string>

#include "menu_maps.h"

namespace app {

inline constexpr int kMenuEditorDialog = 26398;
inline constexpr int kMenuEditorKinds = 121;
inline constexpr int kMenuEditorCommands = 122;
inline constexpr int kMenuEditorAddItem = 126;
inline constexpr int kMenuEditorDeleteItem = 127;
inline constexpr int kMenuEditorAddMenu = 128;
inline constexpr int kMenuEditorDeleteMenu = 129;
inline constexpr int kMenuEditorMenusGrid = 130;
inline constexpr int kMenuEditorItemsGrid = 131;
inline constexpr int kMenuEditorName = 144;

// Edits the caller's set against the document's sets (mode 1 new, 2 copy,
// 3 existing with `stored` the set as stored). A given name becomes the
// set's name first. IDOK with the set's name set, 0 when cancelled.
int MenuEditorRun(MenuMap* sets, AMenuList* set, const std::string& name, int mode, const AMenuList* stored);

}  // namespace app
