// The order of X focus changes: the keyboard events of the desktop and our
// own requests for the keyboard are numbered by the same connection's
// request count, which tells a focus event that was already on its way
// before a later request of ours from one that came after it.
#pragma once

#include <cstdint>

struct SDL_Window;
union SDL_Event;

namespace platform::display {

// The number the next request on `window`'s X connection will carry; 0
// when it is no X window.
uint64_t NextXRequest(SDL_Window* window);
// The request number of the X event carried by a system event of SDL
// (`event` of type SDL_SYSWMEVENT); false for another event or system.
bool XEventRequest(const SDL_Event& event, uint64_t& request);

}  // namespace platform::display
