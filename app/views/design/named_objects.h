// Design objects found by their names (the object name of message 120), for
// callers outside the views such as the demonstration player's link.
#pragma once

#include "platform/win_types.h"

namespace views {

// The object of the current view's layout page named `name` (case counts;
// of several so named, the first in the page's object list): its rectangle
// in device pixels of the view window, which is returned as `window`. A
// `view` window given is made the current view first. False when there is
// no layout or no such object.
bool ViewLocateNamedObject(HWND view, const char* name, RECT* rect, HWND* window);

}  // namespace views
