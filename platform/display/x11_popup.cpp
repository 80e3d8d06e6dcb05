#include "x11_popup.h"

#include <dlfcn.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace platform::display {

namespace {
// Xlib is reached through a private handle, never linked: its global names
// (XFlush and others) are also the query engine's exports, and a plug-in
// resolving one of those must find the engine's.
struct Xlib {
    decltype(&::XChangeWindowAttributes) changeAttributes = nullptr;
    decltype(&::XMapRaised) mapRaised = nullptr;
    decltype(&::XUnmapWindow) unmap = nullptr;
    decltype(&::XFlush) flush = nullptr;
    bool ok = false;
};

const Xlib& Lib() {
    static const Xlib lib = [] {
        Xlib l;
        void* h = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (!h) return l;
        l.changeAttributes = reinterpret_cast<decltype(l.changeAttributes)>(dlsym(h, "XChangeWindowAttributes"));
        l.mapRaised = reinterpret_cast<decltype(l.mapRaised)>(dlsym(h, "XMapRaised"));
        l.unmap = reinterpret_cast<decltype(l.unmap)>(dlsym(h, "XUnmapWindow"));
        l.flush = reinterpret_cast<decltype(l.flush)>(dlsym(h, "XFlush"));
        l.ok = l.changeAttributes && l.mapRaised && l.unmap && l.flush;
        return l;
    }();
    return lib;
}

bool X11Of(SDL_Window* window, Display*& x, Window& xw) {
    SDL_SysWMinfo info;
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
    if (!Lib().ok || !X11Of(window, x, xw)) return false;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    Lib().changeAttributes(x, xw, CWOverrideRedirect, &attributes);
    Lib().mapRaised(x, xw);
    Lib().flush(x);
    return true;
}

bool UnmapPopup(SDL_Window* window) {
    Display* x;
    Window xw;
    if (!Lib().ok || !X11Of(window, x, xw)) return false;
    Lib().unmap(x, xw);
    Lib().flush(x);
    return true;
}

}  // namespace platform::display
