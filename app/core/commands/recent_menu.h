// The recent files at the end of the File menu.
#pragma once

#include "platform/win_types.h"

namespace app {

// Whether a pop-up menu is the File menu (it holds the exit command).
bool IsFileMenu(HMENU menu);

// Rebuilds the recent-file entries at the end of the menu: trailing
// entries 1050..1054 and the separator before them go; then, when files
// are remembered, a separator and "&n name" for each of preferences
// 447..451 (ids 1050..1054, the name without its folder, "&" doubled).
void MruFillMenu(HMENU menu);

}  // namespace app
