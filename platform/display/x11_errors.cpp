#include "x11_errors.h"

#include <X11/Xlib.h>

#include <atomic>

namespace platform::display {

namespace {
// The handlers there were when ours first went in (Xlib's own). SDL puts
// in handlers of its own that hand over to the ones they found, ours: the
// handler ours replace later is never taken as the one before, or an error
// would pass between the two for ever.
XErrorHandler previousHandler = nullptr;
XIOErrorHandler previousIOHandler = nullptr;
std::atomic<bool> displayLost{false};

int FilterErrors(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow) return 0;
    return previousHandler ? previousHandler(display, error) : 0;
}

int NoteLostDisplay(Display* display) {
    displayLost = true;
    return previousIOHandler ? previousIOHandler(display) : 0;
}
}  // namespace

void IgnoreErrorsOfClosedWindows() {
    XErrorHandler current = XSetErrorHandler(FilterErrors);
    if (!previousHandler && current != FilterErrors) previousHandler = current;
}

void WatchForLostDisplay() {
    XIOErrorHandler current = XSetIOErrorHandler(NoteLostDisplay);
    if (!previousIOHandler && current != NoteLostDisplay) previousIOHandler = current;
}

bool DisplayLost() { return displayLost.load(); }

}  // namespace platform::display
