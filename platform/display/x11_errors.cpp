#include "x11_errors.h"

#include <X11/Xlib.h>

namespace platform::display {

namespace {
XErrorHandler previousHandler = nullptr;

int FilterErrors(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow) return 0;
    return previousHandler ? previousHandler(display, error) : 0;
}
}  // namespace

void IgnoreErrorsOfClosedWindows() {
    XErrorHandler current = XSetErrorHandler(FilterErrors);
    if (current != FilterErrors) previousHandler = current;
}

}  // namespace platform::display
