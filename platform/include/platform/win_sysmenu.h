// Window system menus: the per-window copy of the standard menu that the
// caption icon and Alt+Space open, and the icons a window shows there.
#pragma once

#include "platform/win_menus.h"

#ifndef ICON_SMALL
#define ICON_SMALL 0
#define ICON_BIG 1
#endif

// How long the mouse rests on a cascading item before its menu opens or
// the menu of the item it left closes.
#define MENU_HOVER_DELAY_MS 400

extern "C" {
// The window's own system menu (made on first use); bRevert TRUE drops the
// copy and returns NULL. NULL for a window without WS_SYSMENU.
PLATFORM_API HMENU GetSystemMenu(HWND window, BOOL bRevert);
}
