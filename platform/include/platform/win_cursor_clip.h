// Confining the mouse cursor to a screen rectangle.
#pragma once

#include "platform/win_user.h"

extern "C" {
// Null releases the cursor. The rectangle is cut to the screen; the cursor
// moves inside at once.
PLATFORM_API BOOL ClipCursor(const RECT* rect);
// The rectangle the cursor is confined to: the screen when it is free.
PLATFORM_API BOOL GetClipCursor(LPRECT rect);
}

namespace platform {
// Moves a screen point into the cursor's rectangle; true when it moved.
// Input that positions the cursor goes through this.
PLATFORM_API bool ClampToCursorClip(POINT& point);
}  // namespace platform
