/*
 * Reads Xlib's request numbers on both sides, the one the next outgoing request will get and the
 * serial stamped on an event received through SDL, so that a caller can compare the two.
 */
#include "x11_focus_order.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace platform::display {

uint64_t NextXRequest(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return NextRequest(info.info.x11.display);
}

bool XEventRequest(const SDL_Event& event, uint64_t& request) {
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
    request = event.syswm.msg->msg.x11.event.xany.serial;
    return true;
}

}  // namespace platform::display
