// Stepping to the next or previous view of the current document window.
#pragma once

#include "platform/win_types.h"

namespace app {

inline constexpr unsigned kCmdNextView = 4625;
inline constexpr unsigned kCmdPreviousView = 4626;
// Kind-word bit of a view kept out of the view menus and the view steps.
inline constexpr unsigned kLayoutKindHidden = 0x2000;

// Activates the nearest view after (direction > 0) or before the current one
// in the document's view order that is not hidden and that the user may see;
// false, with nothing changed, when there is none at that end.
bool ViewStep(int direction);

// Commands 4625 (next view) and 4626 (previous view) of a document window:
// the window's view is made current and stepped. True when the command is
// one of the two (done or not).
bool ViewStepCommand(HWND window, unsigned command);

}  // namespace app
