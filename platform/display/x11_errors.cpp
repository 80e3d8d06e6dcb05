#include "x11_errors.h"

#include <X11/Xlib.h>

#include <atomic>

namespace platform::display {

namespace {
XErrorHandler previousHandler = nullptr;
XIOErrorHandler previousIOHandler = nullptr;
std::atomic<bool> displayLost{false};

int FilterErrors(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow) return 0;
    return previousHandler ? previousHandler(display, error) : 0;
}

int NoteLostDisplay(Display* display) {
    // A handler installed over ours that hands back to it brings the same
    // loss here a second time: it has been handed on already.
    if (displayLost.exchange(true)) return 0;
    return previousIOHandler ? previousIOHandler(display) : 0;
}
}  // namespace

void IgnoreErrorsOfClosedWindows() {
    XErrorHandler current = XSetErrorHandler(FilterErrors);
    if (current != FilterErrors) previousHandler = current;
}

void WatchForLostDisplay() {
    XIOErrorHandler current = XSetIOErrorHandler(NoteLostDisplay);
    if (current != NoteLostDisplay) previousIOHandler = current;
}

bool DisplayLost() { return displayLost.load(); }

}  // namespace platform::display
