// New View and Delete View of a document window: the current view copied
// under a new name and shown, or deleted after the user agreed.
#pragma once

#include "platform/win_types.h"

namespace views {

inline constexpr UINT kCmdNewView = 4208;
inline constexpr UINT kCmdDeleteView = 4209;

// The current layout copied (objects, parts and pages) under the name
// "Copy of ..." and shown in the current window; the copy and its document
// are marked changed. 1, or 0 when nothing was copied.
int ViewDuplicateLayout();

// Asks whether the current view goes; on Yes it leaves the document (marked
// changed) and the document's first remaining view is shown. 1 when it was
// deleted, 0 when the user said No or it is the document's only view.
int ViewDeleteCurrent();

// The two commands for the view window `window`; false for other commands.
bool ViewListCommand(HWND window, UINT command, LRESULT* result);

}  // namespace views
