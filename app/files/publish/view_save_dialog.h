// The view's Save As dialog: the common Save dialog with a child template
// whose hook follows the chosen type (the HTML options are offered for HTML
// pages only), and the HTML options dialog its Options button opens.
#pragma once

#include <string>

#include "html_publish.h"
#include "platform/win_types.h"
#include "view_save_as.h"

namespace publish {

// The hook of the child template: on set-up and on every change of the
// type it enables Options for the chosen type and remembers the choice;
// Options runs HtmlOptionsDialog on the record ViewSaveAsDialog was given;
// Help asks the main window for the dialog's help.
UINT_PTR CALLBACK ViewSaveHookProc(HWND child, UINT message, WPARAM wParam, LPARAM lParam);

// The type index the hook saw last (0 when the dialog was never shown).
int ViewSaveChosenIndex();

// The HTML options dialog over `owner`, on *options: OK takes the state of
// its controls (the footer without white space around it); "Keep as
// Default" takes it too, stores it as the preferences of later runs and
// leaves the dialog open. True on OK.
bool HtmlOptionsDialog(HWND owner, HtmlOptions* options);

// Asks for the name and the type of a view's Save As; the user's HTML
// options end in *options. *output is what the type list or the typed
// name's extension asks for; false when cancelled.
bool ViewSaveAsDialog(HWND frame, std::string* path, ViewOutput* output, HtmlOptions* options);

}  // namespace publish
