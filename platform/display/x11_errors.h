// X errors that are no fault of the program.
#pragma once

namespace platform::display {

// SDL wakes a waiting event loop by sending an X event to one of its
// windows from a second connection; when that window has just been
// destroyed (the program is closing it) the server answers BadWindow, and
// Xlib's default handler would end the process with status 1. Such errors
// are ignored; every other error goes to the handler there was before.
void IgnoreSendsToClosedWindows();

}  // namespace platform::display
