// The design surface's style commands: the style list (applying the style
// chosen to the selection or the active part), and defining or redefining
// a style from the one selected object or the active part.
#pragma once

#include "platform/win_types.h"

namespace styles {

// True when the command was one of the three and the view had a layout.
bool StyleSurfaceCommand(HWND pane, UINT command);
void InstallStyleCommands();

}  // namespace styles
