// X errors that are no fault of the program, and a server that goes away.
#pragma once

namespace platform::display {

// SDL wakes a waiting event loop by sending an X event to one of its
// windows from a second connection; when that window has just been
// destroyed (the program is closing it) the server answers BadWindow, and
// Xlib's default handler would end the process with status 1. Errors about
// windows that no longer exist are ignored; every other error goes to
// Xlib's handler, which ends the program. Called before SDL starts (SDL puts
// back the handler it found when it ends, and closing its displays is when
// such errors arrive) and again after, over the one SDL installs.
void IgnoreErrorsOfClosedWindows();

// Xlib ends the program (exit status 1) from the call that finds the
// connection to the X server broken: the server has gone away. The exit runs
// the backend's destructor, and closing SDL's windows there would wait for
// the dead server's answer for ever. This notes the loss first (for
// DisplayLost) and then hands over to Xlib's handler. Called before SDL
// starts and again after, as IgnoreErrorsOfClosedWindows.
void WatchForLostDisplay();

// True once the connection to the X server has broken.
bool DisplayLost();

}  // namespace platform::display
