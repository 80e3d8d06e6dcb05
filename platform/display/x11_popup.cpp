#include "x11_popup.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace platform::display {

bool MapPopupWithoutFocus(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* x = info.info.x11.display;
    Window xw = info.info.x11.window;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    XChangeWindowAttributes(x, xw, CWOverrideRedirect, &attributes);
    XMapRaised(x, xw);
    XFlush(x);
    return true;
}

}  // namespace platform::display
