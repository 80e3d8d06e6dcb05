// The engine's key player (the "IPC " service): a send-keys text played as
// keyboard messages into a window of the program.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace scriptengine {

// Each stroke as the keyboard would give it (modifier downs, the key's
// down, its character, its up, modifier ups), posted to the window: 0, or 5
// for a text the player cannot read (nothing is posted then). Without a
// window nothing is posted.
uint32_t PlaySendKeys(HWND window, const char* text);

}  // namespace scriptengine
