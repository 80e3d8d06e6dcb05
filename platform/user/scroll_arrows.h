// Arrow buttons of scroll bars, shared by the scroll-bar control and the
// bars in window frames.
#pragma once

#include "platform/win_user.h"

namespace platform::user {

// Draws an arrow button in `box`: the face, an edge that is sunk while
// pressed, and the system arrow picture, embossed in grey when disabled.
// `first` is the up or left arrow.
void DrawScrollArrow(HDC dc, const RECT& box, bool vertical, bool first, bool pressed, bool disabled);

}  // namespace platform::user
