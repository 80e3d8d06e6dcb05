// The desktop's screen resolution, from the X resource database's Xft.dpi
// (what desktop settings write for every program to follow).
#pragma once

#include "platform/win_types.h"

namespace platform::display {

// The Xft.dpi value of a resource database text, rounded; 0 when the text
// names none or one outside 48..480.
PLATFORM_API int DpiFromResources(const char* resources);
// The desktop's resolution when the sdl backend would be chosen and its X
// server names one, else 0. Installed as the screen's resolution source.
PLATFORM_API int DesktopDpi();

}  // namespace platform::display
