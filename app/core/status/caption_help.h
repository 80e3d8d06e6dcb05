// Caption menu help: a one-line help text for the command under the menu
// selection or the mouse, painted white on dark grey into the main
// window's caption over the title.
#pragma once

#include <string>

#include "platform/win_menus.h"
#include "platform/win_types.h"
#include "platform/win_user.h"

namespace status {

// 1 when a text was painted.
int StatusShowCommandHelp(int commandId, const char* text);
// For icon-bar hints: shows the help (or keeps the one shown) and clears it
// 5000 ms later (timer 2 of the main window).
void StatusShowHelpTimed(int commandId, const char* text);
bool StatusCaptionHelpShown();
// Repaints the caption when a help is shown; 1.
int StatusCaptionHelpClear();
// The text shown for a command: the given text, the recent file's name in
// its format, the command's string, or a blank.
std::string StatusCommandHelpText(int commandId, const char* text);
// The help string id of a WM_MENUSELECT.
int StatusMenuHelpId(UINT item, UINT flags, HMENU menu);
// Where the help is painted, in the main window's coordinates.
RECT StatusCaptionRect(HWND mainWindow);
// Forgets the start-up setting and the shown help (tests).
void StatusCaptionHelpReset();

}  // namespace status
