/*
 * Maps, unmaps and raises an SDL window by direct Xlib calls on the display and window that SDL
 * reports.
 */
#include "x11_popup.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace platform::display {

namespace {
bool X11Of(SDL_Window* window, Display*& x, Window& xw) {
    SDL_SysWMinfo info;
    // SDL reads the version in the structure before filling it in, so it must be set first.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    x = info.info.x11.display;
    xw = info.info.x11.window;
    return true;
}
}  // namespace

bool MapPopupWithoutFocus(SDL_Window* window) {
    Display* x;
    Window xw;
    if (!X11Of(window, x, xw)) return false;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    // Must come before the mapping, because that is when a window manager decides whether to take
    // charge of the window.
    XChangeWindowAttributes(x, xw, CWOverrideRedirect, &attributes);
    XMapRaised(x, xw);
    // Xlib buffers requests; without the flush the window might appear only when some later call
    // sends them.
    XFlush(x);
    return true;
}

bool UnmapPopup(SDL_Window* window) {
    Display* x;
    Window xw;
    if (!X11Of(window, x, xw)) return false;
    XUnmapWindow(x, xw);
    XFlush(x);
    return true;
}

bool RaiseWithoutFocus(SDL_Window* window) {
    Display* x;
    Window xw;
    if (!X11Of(window, x, xw)) return false;
    XRaiseWindow(x, xw);
    XFlush(x);
    return true;
}

}  // namespace platform::display
