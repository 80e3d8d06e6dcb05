// What the window manager asks of the clipboard.
#pragma once

#include "platform/win_types.h"

namespace platform::user {
// True while `owner` owns the clipboard and has formats it has not rendered.
bool ClipboardAwaitsRendering(HWND owner);
}  // namespace platform::user
